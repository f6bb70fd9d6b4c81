/*
 * Shows the configured sites with each one's last result, date, archive size and next run, and the
 * selected site's history with a summary of its newest run. Selecting a site attaches a TdmUtils
 * profile for its config folder to the main window, so the window's own backup runs for that site.
 * Add, duplicate, rename, remove and schedule go through Change, which refuses during a run, shows
 * an EMurnoError and refreshes the list. Backing up all sites queues their names: StartNextOfAll
 * starts one run, and the window's RunEnded signal resumes the queue. Overdue and after-run alerts
 * go to desktop notifications and to mail through TAlertSender.
 */
#include "app/TSitesPanel.h"

#include <QDateTime>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <chrono>

#include "app/TAlertsDialog.h"
#include "app/TDialogService.h"
#include "app/TRunText.h"
#include "app/TScheduleDialog.h"
#include "app/fmain.h"
#include "common/EMurnoError.h"
#include "common/Texts.h"
#include "settings/SettingKeys.h"
#include "settings/TSettingsCheck.h"
#include "settings/TSettingsFile.h"
#include "sites/TDesktopNotifier.h"
#include "sites/TSchedule.h"
#include "sites/TScheduler.h"
#include "sites/TSiteAlerts.h"
#include "sites/TSystemdScheduler.h"

namespace {

namespace S = Texts::Sites;

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

// A time of 0 means no run and shows as blank. Any other value is seconds since the epoch, shown
// in local time.
QString When(int64_t time) {
    return time == 0 ? QString() : QDateTime::fromSecsSinceEpoch(time).toString("d. M. yyyy H:mm");
}

// ResultIcon, ResultColour and ResultText each map the three results, with a fallback after the
// switch for any other value.
QStyle::StandardPixmap ResultIcon(TSiteResult result) {
    switch (result) {
        case TSiteResult::Done:
            return QStyle::SP_DialogApplyButton;
        case TSiteResult::Incomplete:
            return QStyle::SP_MessageBoxWarning;
        case TSiteResult::Failed:
            return QStyle::SP_MessageBoxCritical;
    }
    return QStyle::SP_MessageBoxCritical;
}

QColor ResultColour(TSiteResult result) {
    switch (result) {
        case TSiteResult::Done:
            return QColor(0x2e, 0x7d, 0x32);
        case TSiteResult::Incomplete:
            return QColor(0xb2, 0x5e, 0x00);
        case TSiteResult::Failed:
            return QColor(0xc6, 0x28, 0x28);
    }
    return {};
}

const char* ResultText(TSiteResult result) {
    switch (result) {
        case TSiteResult::Done:
            return S::ResultDone;
        case TSiteResult::Incomplete:
            return S::ResultIncomplete;
        case TSiteResult::Failed:
            return S::ResultFailed;
    }
    return S::ResultFailed;
}

void ShowResult(QTreeWidgetItem* item, int column, TSiteResult result, const QStyle* style) {
    item->setText(column, QString::fromUtf8(ResultText(result)));
    item->setIcon(column, style->standardIcon(ResultIcon(result)));
    item->setForeground(column, ResultColour(result));
}

// The run as the window's end summary tells it.
TRunSummary Summary(const TSiteRun& run) {
    TRunSummary summary;
    // Done maps to Success, Incomplete to Partial, and any other result to Failure.
    summary.Outcome = run.Result == TSiteResult::Done         ? TRunOutcome::Success
                      : run.Result == TSiteResult::Incomplete ? TRunOutcome::Partial
                                                              : TRunOutcome::Failure;
    summary.Files = run.Files;
    summary.Bytes = run.Bytes;
    summary.ArchivePath = run.ArchivePath;
    summary.ArchiveBytes = run.ArchiveBytes;
    summary.DurationMs = run.DurationMs;
    summary.Reason = run.Reason;
    return summary;
}

// A history that cannot be read shows as empty; the next run rewrites it or says why not.
std::vector<TSiteRun> RunsOf(const TSite& site) {
    try {
        // Runs are treated as oldest first: LastRun takes the back, and ShowHistory reverses them.
        return TSiteHistory(site.ConfigDir).Runs();
    } catch (const EMurnoError&) {
        return {};
    }
}

TSiteRun LastRun(const TSite& site) {
    const std::vector<TSiteRun> runs = RunsOf(site);
    // A default run has Time 0, which Refresh reads as never run.
    return runs.empty() ? TSiteRun{} : runs.back();
}

// The schedule as the list shows it where the system cannot tell the next run.
std::string ScheduleText(const TSchedule& schedule) {
    // Hours are unpadded and minutes padded, so 7 and 5 give "7:05".
    const std::string time = std::to_string(schedule.Hour) + ":" +
                             (schedule.Minute < 10 ? "0" : "") + std::to_string(schedule.Minute);
    switch (schedule.Kind) {
        case TSchedule::TKind::Off:
            return {};
        case TSchedule::TKind::Daily:
            return S::Daily(time);
        case TSchedule::TKind::Weekly:
            // Weekday is 1-based, matching the weekday combo of TScheduleDialog.
            return S::Weekly(S::Weekdays[static_cast<size_t>(schedule.Weekday - 1)], time);
    }
    return {};
}

}  // namespace

TSitesPanel::TSitesPanel(TfrmMain& window, std::string rootConfigDir,
                         std::shared_ptr<TDialogService> dialogs,
                         std::shared_ptr<TScheduler> scheduler, QWidget* parent)
    : QWidget(parent),
      FWindow(window),
      FList(std::move(rootConfigDir)),
      FDialogs(std::move(dialogs)),
      FScheduler(std::move(scheduler)),
      FRs(TRegionalSettings::FromSystem()),
      FSiteView(new QTreeWidget(this)),
      FHistoryView(new QTreeWidget(this)),
      FLastSummary(new QLabel(this)),
      FBackupAll(new QPushButton(QString::fromUtf8(S::BackupAll), this)),
      FSender(new TAlertSender(this)) {
    setObjectName("pnlSites");
    FSiteView->setObjectName("lstSites");
    FHistoryView->setObjectName("lstHistory");
    FLastSummary->setObjectName("lblLastSummary");
    FBackupAll->setObjectName("btnBackupAll");
    FLastSummary->setWordWrap(true);
    FLastSummary->setTextInteractionFlags(Qt::TextSelectableByMouse);
    FSiteView->setRootIsDecorated(false);
    FHistoryView->setRootIsDecorated(false);
    FSiteView->setHeaderLabels({QString::fromUtf8(S::ColumnSite),
                                QString::fromUtf8(S::ColumnResult),
                                QString::fromUtf8(S::ColumnWhen), QString::fromUtf8(S::ColumnSize),
                                QString::fromUtf8(S::ColumnNext)});
    FHistoryView->setHeaderLabels({QString::fromUtf8(S::ColumnWhen),
                                   QString::fromUtf8(S::ColumnResult),
                                   QString::fromUtf8(S::ColumnArchive)});

    auto* buttons = new QHBoxLayout;
    // Member-function pointers let one loop create and connect every button, in the array's order.
    const std::pair<const char*, void (TSitesPanel::*)()> actions[] = {
        {S::Add, &TSitesPanel::AddClick},
        {S::Duplicate, &TSitesPanel::DuplicateClick},
        {S::Rename, &TSitesPanel::RenameClick},
        {S::Remove, &TSitesPanel::RemoveClick},
        {S::Schedule, &TSitesPanel::ScheduleClick},
        {Texts::Alerts::AlertsButton, &TSitesPanel::AlertsClick},
    };
    for (const auto& [text, click] : actions) {
        auto* button = new QPushButton(QString::fromUtf8(text), this);
        connect(button, &QPushButton::clicked, this, click);
        buttons->addWidget(button);
    }
    buttons->addStretch();
    buttons->addWidget(FBackupAll);
    connect(FBackupAll, &QPushButton::clicked, this, &TSitesPanel::BackupAllClick);

    auto* historyButtons = new QHBoxLayout;
    auto* openFolder = new QPushButton(QString::fromUtf8(Texts::Window::OpenFolder), this);
    auto* openRecord = new QPushButton(QString::fromUtf8(S::OpenRecord), this);
    openFolder->setObjectName("btnHistoryFolder");
    openRecord->setObjectName("btnHistoryRecord");
    connect(openFolder, &QPushButton::clicked, this, &TSitesPanel::OpenArchiveFolderClick);
    connect(openRecord, &QPushButton::clicked, this, &TSitesPanel::OpenRecordClick);
    historyButtons->addWidget(openFolder);
    historyButtons->addWidget(openRecord);
    historyButtons->addStretch();

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(FSiteView, 3);
    layout->addLayout(buttons);
    layout->addWidget(FLastSummary);
    layout->addWidget(new QLabel(QString::fromUtf8(S::History), this));
    layout->addWidget(FHistoryView, 2);
    layout->addLayout(historyButtons);

    // Both prompts are stored as std::function members, and the click handlers call them rather
    // than Qt directly. Cancel gives nullopt, while an accepted empty name is passed on as "".
    FAskName = [this](const std::string& title, const std::string& offered) {
        bool ok = false;
        const QString name = QInputDialog::getText(this, Q(title), QString::fromUtf8(S::NamePrompt),
                                                   QLineEdit::Normal, Q(offered), &ok);
        return ok ? std::optional<std::string>(name.toStdString()) : std::nullopt;
    };
    FAskSchedule = [this](const TSchedule& present) { return TScheduleDialog::Ask(this, present); };
    // Every change of selection reloads the history and may attach the new site's profile to the
    // window.
    connect(FSiteView, &QTreeWidget::currentItemChanged, this, [this] { ShowHistory(); });
    connect(FHistoryView, &QTreeWidget::itemDoubleClicked, this, [this] { OpenRecordClick(); });
    connect(&FWindow, &TfrmMain::RunEnded, this, &TSitesPanel::RunEnded);
    // Refresh fills FSites, which AlertOverdue reads through FSites.front(), so it runs first.
    Refresh();
    AlertOverdue();
}

const TSite& TSitesPanel::Selected() const {
    // Tree rows match FSites indices because Refresh builds one item per site in order. With no
    // current row, the first site stands in.
    const int row = FSiteView->indexOfTopLevelItem(FSiteView->currentItem());
    return FSites.at(row < 0 ? 0 : static_cast<size_t>(row));
}

void TSitesPanel::Select(const std::string& name) {
    for (size_t i = 0; i < FSites.size(); ++i) {
        // An unknown name leaves the selection unchanged.
        if (FSites[i].Name == name) {
            FSiteView->setCurrentItem(FSiteView->topLevelItem(static_cast<int>(i)));
            return;
        }
    }
}

void TSitesPanel::Refresh() {
    // The selected name is taken before the reload so the same site can be selected again
    // afterwards.
    const std::string selected = FSiteView->currentItem() ? Selected().Name : std::string();
    FSites = FList.Sites();
    // Blocking signals keeps clear() and the rebuild from firing currentItemChanged while rows and
    // FSites disagree. ShowHistory runs once at the end instead.
    const QSignalBlocker quiet(FSiteView);
    FSiteView->clear();
    for (const TSite& site : FSites) {
        auto* item = new QTreeWidgetItem(FSiteView);
        item->setText(0, Q(site.Name));
        const TSiteRun last = LastRun(site);
        if (last.Time != 0) {
            ShowResult(item, 1, last.Result, style());
            item->setText(2, When(last.Time));
            if (!last.ArchivePath.empty()) {
                item->setText(3, Q(TRunText::Bytes(FRs, last.ArchiveBytes)));
            }
        }
        // The scheduler's own next-run text wins. When it is empty, or there is no scheduler, the
        // stored schedule is described instead, which is blank when off.
        const std::string next = FScheduler ? FScheduler->NextRun(site) : std::string();
        item->setText(4, Q(next.empty() ? ScheduleText(TSiteAlerts::StoredSchedule(site)) : next));
    }
    // When the remembered site is gone, as after a rename or removal, Select finds nothing in the
    // rebuilt tree and the first row is chosen.
    Select(selected.empty() ? FSites.front().Name : selected);
    if (FSiteView->currentItem() == nullptr) {
        FSiteView->setCurrentItem(FSiteView->topLevelItem(0));
    }
    for (int column = 0; column < FSiteView->columnCount(); ++column) {
        FSiteView->resizeColumnToContents(column);
    }
    ShowHistory();
}

void TSitesPanel::ShowHistory() {
    const TSite& site = Selected();
    // The window backs up the selected site; a running backup keeps its own.
    if (!FWindow.Running() &&
        (FProfiles.empty() || FProfiles.back().AppCfgDir() != site.ConfigDir)) {
        FProfiles.push_back(TdmUtils::WithConfigDir(site.ConfigDir));
        FWindow.AttachUtils(FProfiles.back());
    }
    std::vector<TSiteRun> runs = RunsOf(site);
    // Newest first, so row i of the history view is FRuns[i], which SelectedRun relies on.
    FRuns.assign(runs.rbegin(), runs.rend());
    FHistoryView->clear();
    for (const TSiteRun& run : FRuns) {
        auto* item = new QTreeWidgetItem(FHistoryView);
        item->setText(0, When(run.Time));
        ShowResult(item, 1, run.Result, style());
        item->setText(2, Q(run.ArchivePath));
    }
    if (!FRuns.empty()) {
        FHistoryView->setCurrentItem(FHistoryView->topLevelItem(0));
    }
    FLastSummary->setText(FRuns.empty() ? QString::fromUtf8(S::NeverRun)
                                        : Q(TRunText::Summary(FRs, Summary(FRuns.front()))));
}

const TSiteRun* TSitesPanel::SelectedRun() const {
    const int row = FHistoryView->indexOfTopLevelItem(FHistoryView->currentItem());
    return row < 0 ? nullptr : &FRuns.at(static_cast<size_t>(row));
}

// The change returns the name to select. If it throws, the error is shown, nothing is selected and
// false is returned. Refresh runs either way, so whatever part succeeded is visible.
bool TSitesPanel::Change(const std::function<std::string()>& change) {
    if (FWindow.Running() || BackingUpAll()) {
        FDialogs->Information(this, Texts::Window::cCaptionWarning, S::NoChangeWhileRunning);
        return false;
    }
    std::string select;
    bool changed = false;
    try {
        select = change();
        changed = true;
    } catch (const EMurnoError& error) {
        FDialogs->Error(this, Texts::Window::ErrorCaption, error.what());
    }
    Refresh();
    if (!select.empty()) {
        Select(select);
    }
    return changed;
}

void TSitesPanel::AddClick() {
    if (const auto name = FAskName(S::AddTitle, {})) {
        Change([&] { return FList.Add(*name).Name; });
    }
}

void TSitesPanel::DuplicateClick() {
    const std::string from = Selected().Name;
    if (const auto name = FAskName(S::DuplicateTitle, S::CopyName(from))) {
        Change([&] { return FList.Duplicate(from, *name).Name; });
    }
}

void TSitesPanel::RenameClick() {
    // The site is copied because Selected() refers into FSites, which Change's Refresh replaces.
    const TSite site = Selected();
    if (const auto name = FAskName(S::RenameTitle, site.Name)) {
        Change([&] {
            const TSite renamed = FList.Rename(site.Name, *name);
            // The timer calls the tool by the site's name: it is written again.
            const auto schedule = TSiteAlerts::StoredSchedule(site);
            // Only a schedule that is not off has a scheduler entry to rewrite for the new name.
            if (FScheduler && schedule.Kind != TSchedule::TKind::Off) {
                FScheduler->Apply(renamed, schedule);
            }
            return renamed.Name;
        });
    }
}

void TSitesPanel::RemoveClick() {
    const TSite site = Selected();
    // The first site skips the confirmation and goes straight to FList.Remove. Other sites need a
    // yes, with No as the default answer.
    if (site.Id != TSiteList::cFirstId &&
        !FDialogs->Confirm(this, Texts::Window::QuestionCaption, S::RemoveQuestion(site.Name),
                           TDefaultAnswer::No)) {
        return;
    }
    Change([&] {
        FList.Remove(site.Name);  // the first site is refused with the reason
        if (FScheduler) {
            FScheduler->Remove(site);
        }
        // Clearing the current item makes Refresh forget the removed name. The first site's name,
        // read before the reload, is then selected.
        FSiteView->setCurrentItem(nullptr);
        return FSites.front().Name;
    });
}

void TSitesPanel::ScheduleClick() {
    const TSite site = Selected();
    const auto chosen = FAskSchedule(TSiteAlerts::StoredSchedule(site));
    // Nothing is written when the dialog is cancelled or there is no scheduler.
    if (!chosen || FScheduler == nullptr) {
        return;
    }
    bool manual = false;
    const bool changed = Change([&] {
        // The choice is stored in the site's murno.ini before the scheduler applies it. manual
        // records that a non-off schedule could not be installed.
        TSettingsFile(site.ConfigDir + "murno.ini")
            .WriteString(SettingKeys::Section, SettingKeys::Schedule, chosen->ToStored());
        FScheduler->Apply(site, *chosen);
        manual = chosen->Kind != TSchedule::TKind::Off && !FScheduler->Available();
        return site.Name;
    });
    // When it could not be installed, the line to set it up by hand is shown. Otherwise, for a
    // non-off schedule, the person is asked, with Yes as the default, whether to keep timers
    // running while logged out.
    if (changed && manual) {
        FDialogs->Information(this, Texts::Window::cCaptionWarning,
                              S::NoUserSystemd(FScheduler->ManualLine(site, *chosen)));
    } else if (changed && chosen->Kind != TSchedule::TKind::Off &&
               FDialogs->Confirm(this, Texts::Window::QuestionCaption, S::LingerQuestion,
                                 TDefaultAnswer::Yes)) {
        try {
            TSystemdScheduler::KeepRunningLoggedOut();
        } catch (const EMurnoError& error) {
            FDialogs->Error(this, Texts::Window::ErrorCaption, error.what());
        }
    }
}

void TSitesPanel::BackupAllClick() {
    if (FWindow.Running() || BackingUpAll()) {
        return;
    }
    for (const TSite& site : FSites) {
        // Sites are queued by name in list order. The button stays disabled until StartNextOfAll
        // drains the queue.
        FQueue.push_back(site.Name);
    }
    FSkipped.clear();
    FBackupAll->setEnabled(false);
    StartNextOfAll();
}

void TSitesPanel::StartNextOfAll() {
    FAllRunning = false;
    while (!FQueue.empty()) {
        const std::string name = FQueue.front();
        FQueue.pop_front();
        // Selecting the site attaches its profile through ShowHistory before the window's backup
        // click uses it.
        Select(name);
        const TSite& site = Selected();
        // A site without its settings would stop the queue with a question: it waits instead.
        if (!TSettingsCheck::MissingSetting(TSettingsFile(site.ConfigDir + "murno.ini")).empty()) {
            FSkipped.push_back(name);
            continue;
        }
        FAllRunning = true;
        // If the window did not become busy, the run did not start and the loop moves on to the
        // next site.
        FWindow.pnlBackupClick();
        if (FWindow.Busy()) {
            return;  // the run has started
        }
        FAllRunning = false;
    }
    // Reached once the queue is empty. Skipped names are joined with ", ", for example "a, b", and
    // reported in one message.
    FBackupAll->setEnabled(true);
    Refresh();
    if (!FSkipped.empty()) {
        std::string names;
        for (const std::string& name : FSkipped) {
            names += (names.empty() ? "" : ", ") + name;
        }
        FSkipped.clear();
        FDialogs->Information(this, Texts::Window::cCaptionWarning, S::SkippedSites(names));
    }
}

void TSitesPanel::Alert(const std::vector<TAlert>& alerts) {
    // Without a session bus no notification is attempted.
    if (!TDesktopNotifier::SessionBusAvailable()) {
        return;
    }
    for (const TAlert& alert : alerts) {
        // The window itself shows the failure too: a service that is missing costs nothing.
        TDesktopNotifier::Show(alert);
    }
}

void TSitesPanel::Deliver(
    const std::function<std::vector<std::string>(const TAlertDelivery&)>& job) {
    // The delivery is built from the first site's folder. The job captures it and the job itself
    // by value, and problems it returns are written to the window's log.
    const TAlertDelivery delivery(FSites.front().ConfigDir);
    FSender->Send([delivery, job] { return job(delivery); },
                  [this](const std::vector<std::string>& problems) {
                      for (const std::string& problem : problems) {
                          FWindow.ShowLogLine(problem);
                      }
                  });
}

void TSitesPanel::AlertsClick() {
    TAlertsDialog dialog(this, FSites.front().ConfigDir, Selected());
    dialog.exec();
}

void TSitesPanel::AlertOverdue() {
    // Now is taken as whole seconds since the epoch, the unit passed to OverdueSites.
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    try {
        const std::vector<TAlert> alerts = TSiteAlerts::OverdueSites(FSites.front().ConfigDir, now);
        Alert(alerts);
        // Each overdue alert is shown on the desktop and also sent by mail.
        Deliver([alerts](const TAlertDelivery& delivery) { return delivery.Mail(alerts); });
    } catch (const EMurnoError&) {
        // An unreadable history is shown as empty in the list already.
    }
}

void TSitesPanel::RunEnded() {
    // A run that has started again is left to end first, and this handler runs once more when it
    // does.
    if (FWindow.Running()) {
        return;  // a run started again after the server was trusted
    }
    // The profile handed to the window last is the one that ran.
    for (const TSite& site : FSites) {
        // Only the site whose folder matches the last attached profile gets after-run alerts.
        if (!FProfiles.empty() && site.ConfigDir == FProfiles.back().AppCfgDir()) {
            const TSiteRun run = LastRun(site);
            const std::vector<TAlert> alerts = TSiteAlerts::AfterRun(site, run);
            Alert(alerts);
            Deliver([site, run, alerts](const TAlertDelivery& delivery) {
                return delivery.AfterRun(site, run, alerts);
            });
        }
    }
    AlertOverdue();
    Refresh();
    // The next site starts from a zero-delay timer, after this signal has returned.
    if (FAllRunning) {
        // Still busy with the queue until the next site has started or the queue is done.
        QTimer::singleShot(0, this, [this] { StartNextOfAll(); });
    }
}

void TSitesPanel::OpenArchiveFolderClick() {
    const TSiteRun* run = SelectedRun();
    // Nothing happens without a selected history row or when that run has no archive path.
    if (run != nullptr && !run->ArchivePath.empty()) {
        FDialogs->ShowFolder(this, QFileInfo(Q(run->ArchivePath)).absolutePath().toStdString());
    }
}

void TSitesPanel::OpenRecordClick() {
    const TSiteRun* run = SelectedRun();
    // Nothing happens without a selected row or when that run has no record path.
    if (run != nullptr && !run->RecordPath.empty()) {
        FDialogs->ShowFile(this, run->RecordPath);
    }
}
