#pragma once

#include <QWidget>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/TAlertSender.h"
#include "backup/alert/TAlertDelivery.h"
#include "settings/TRegionalSettings.h"
#include "settings/TdmUtils.h"
#include "sites/TAlert.h"
#include "sites/TSchedule.h"
#include "sites/TSite.h"
#include "sites/TSiteHistory.h"
#include "sites/TSiteList.h"

class QLabel;
class QPushButton;
class QTreeWidget;
class TDialogService;
class TScheduler;
class TfrmMain;

// The list of sites beside the main window: per site its last result, when, the archive's
// size and the next scheduled run; the selected site is the one the window backs up, and its
// past runs are listed below. "Zálohovat vše" backs up every site in turn.
class TSitesPanel : public QWidget {
    Q_OBJECT

  public:
    // Asks the person for a site's name (title, the name offered); nothing when cancelled.
    using TAskName = std::function<std::optional<std::string>(const std::string& title,
                                                              const std::string& offered)>;

    // rootConfigDir: the first site's settings folder; the window must outlive the panel.
    TSitesPanel(TfrmMain& window, std::string rootConfigDir,
                std::shared_ptr<TDialogService> dialogs, std::shared_ptr<TScheduler> scheduler,
                QWidget* parent = nullptr);

    void SetAskName(TAskName ask) { FAskName = std::move(ask); }
    // Asks for the selected site's schedule, starting from its present one.
    using TAskSchedule = std::function<std::optional<TSchedule>(const TSchedule& present)>;
    void SetAskSchedule(TAskSchedule ask) { FAskSchedule = std::move(ask); }

    // The sites as listed, and the selected one.
    const std::vector<TSite>& Sites() const { return FSites; }
    const TSite& Selected() const;
    void Select(const std::string& name);

    void AddClick();
    void DuplicateClick();
    void RenameClick();
    void RemoveClick();
    // Stores the schedule the person chose and hands it to the system's scheduler; where that
    // cannot keep it, shows the crontab line instead.
    void ScheduleClick();
    // The alert settings: e-mail for all sites, the selected site's web address, tests.
    void AlertsClick();
    void BackupAllClick();
    void OpenArchiveFolderClick();
    void OpenRecordClick();

    // Reads the sites and their histories again.
    void Refresh();
    // True while "Zálohovat vše" has sites left.
    bool BackingUpAll() const { return !FQueue.empty() || FAllRunning; }

  private:
    void ShowHistory();
    void RunEnded();
    // On the desktop: the run that ended badly, scheduled sites without a fresh backup.
    void Alert(const std::vector<TAlert>& alerts);
    void AlertOverdue();
    // The e-mail and web address alerts, sent off the window's thread; failures go to the log.
    void Deliver(const std::function<std::vector<std::string>(const TAlertDelivery&)>& job);
    void StartNextOfAll();
    // Performs a change of the list (unless a backup runs) and selects the site whose name
    // it returns; a failure is shown and changes nothing. True when the change was made.
    bool Change(const std::function<std::string()>& change);
    const TSiteRun* SelectedRun() const;

    TfrmMain& FWindow;
    TSiteList FList;
    std::shared_ptr<TDialogService> FDialogs;
    std::shared_ptr<TScheduler> FScheduler;
    TAskName FAskName;
    TAskSchedule FAskSchedule;
    TRegionalSettings FRs;
    std::vector<TSite> FSites;
    std::vector<TSiteRun> FRuns;  // of the selected site, newest first
    // The window keeps a pointer to the profile it backs up: every profile handed to it
    // lives as long as the panel.
    std::deque<TdmUtils> FProfiles;
    std::deque<std::string> FQueue;     // names of the sites "Zálohovat vše" has still to run
    std::vector<std::string> FSkipped;  // sites "Zálohovat vše" passed by for lack of settings
    bool FAllRunning = false;
    QTreeWidget* FSiteView;
    QTreeWidget* FHistoryView;
    QLabel* FLastSummary;
    QPushButton* FBackupAll;
    TAlertSender* FSender;
};
