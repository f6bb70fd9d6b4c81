#include "app/fPreferences.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSpinBox>
#include <QStyle>
#include <utility>
#include <vector>

#include "app/TDialogService.h"
#include "app/TTrustQuestion.h"
#include "backup/base/ECancelled.h"
#include "backup/ftp/TFtpAddress.h"
#include "backup/http/THttpAddress.h"
#include "backup/run/TServerTrust.h"
#include "backup/trust/EUntrustedServer.h"
#include "backup/trust/TIdentityText.h"
#include "common/EMurnoError.h"
#include "common/TText.h"
#include "common/Texts.h"
#include "settings/TFtpProtocol.h"
#include "settings/TSettingsFile.h"
#include "settings/TSettingsTable.h"
#include "settings/TdmUtils.h"
#include "ui_fPreferences.h"

namespace {

std::string Text(const QLineEdit* edit) {
    return edit->text().toStdString();
}

void SetText(QLineEdit* edit, const std::string& text) {
    edit->setText(QString::fromStdString(text));
}

// A number setting takes exactly the range the settings table allows.
void SetUp(QSpinBox* spin, QLabel* label, const char* key, const char* caption) {
    const TSettingRow& row = TSettingsTable::Row(key);
    spin->setRange(row.Least, row.Most);
    label->setText(QString::fromUtf8(caption));
}

}  // namespace

TfrmPreferences::TfrmPreferences(const TdmUtils& utils, std::shared_ptr<TDialogService> dialogs,
                                 QWidget* parent)
    : QDialog(parent),
      ui(std::make_unique<Ui::TfrmPreferences>()),
      dmUtils(utils),
      FDialogs(std::move(dialogs)) {
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(size());
    FitScreen(parent);
    connect(ui->btnOK, &QPushButton::clicked, this, &TfrmPreferences::btnOKClick);
    connect(ui->btnStorno, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->btnBrowse, &QPushButton::clicked, this, &TfrmPreferences::btnBrowseClick);
    ui->btnTest->setText(QString::fromUtf8(Texts::Window::TestConnection));
    connect(ui->btnTest, &QPushButton::clicked, this, &TfrmPreferences::btnTestClick);
    // Enter presses the focused button; only elsewhere does it press OK.
    for (QPushButton* button : {ui->btnOK, ui->btnStorno, ui->btnBrowse, ui->btnTest}) {
        button->setAutoDefault(true);
    }
    for (const char* choice : TSettingsTable::Row(SettingKeys::FtpProtocol).Choices) {
        ui->cmbFtpProtocol->addItem(QString::fromUtf8(choice));
    }
    ui->lblScriptWarning->setText(QString::fromUtf8(Texts::Window::PlainHttpWarning));
    SetUp(ui->spnKeepArchives, ui->lblKeepArchives, SettingKeys::KeepArchives,
          Texts::Window::KeepArchivesLabel);
    SetUp(ui->spnFtpConnections, ui->lblFtpConnections, SettingKeys::FtpConnections,
          Texts::Window::FtpConnectionsLabel);
    SetUp(ui->spnRetries, ui->lblRetries, SettingKeys::Retries, Texts::Window::RetriesLabel);
    connect(ui->edtFtpAddress, &QLineEdit::editingFinished, this,
            &TfrmPreferences::edtFtpAddressExit);
    connect(ui->edtBackupScript, &QLineEdit::textChanged, this,
            &TfrmPreferences::edtBackupScriptChange);
}

TfrmPreferences::~TfrmPreferences() {
    StopCheck();
}

void TfrmPreferences::FormShow() {
    using namespace SettingKeys;
    const TSettingsFile ini(dmUtils.AppCfgFile());
    const auto text = [&ini](const char* key) {
        return TSettingsTable::Read(ini, TSettingsTable::Row(key));
    };
    // A damaged stored password is named with its key and file, so the user can remove it.
    const auto decoded = [this, &text](const char* key) {
        try {
            return dmUtils.FromFish(text(key));
        } catch (const EMurnoError& e) {
            throw EMurnoError(TErrorKind::Settings, Texts::Window::DamagedStoredPassword(
                                                        key, dmUtils.AppCfgFile(), e.what()));
        }
    };
    SetText(ui->edtFtpAddress, text(FtpAddress));
    SetText(ui->edtFtpUserName, text(FtpUserName));
    SetText(ui->edtFtpPassword, decoded(FtpPassword));
    SetText(ui->edtFTPDir, text(FtpDir));
    SetText(ui->edtBackupScript, text(BackupScript));
    SetText(ui->edtBackupPasswd, decoded(BackupPassword));
    SetText(ui->edtDbBackupDir, text(DbBackupDir));
    ui->cmbFtpProtocol->setCurrentText(
        QString::fromStdString(TSettingsTable::Normalized(FtpProtocol, text(FtpProtocol))));
    edtFtpAddressExit();
    edtBackupScriptChange();
    // Without a stored target the data folder is shown, which is where the archives go.
    SetText(ui->edtTargetDir, ini.ReadString(Section, TargetDir, dmUtils.AppDataDir()));
    ui->chkIncremental->setChecked(
        TSettingsTable::ReadInteger(ini, TSettingsTable::Row(Incremental)) != 0);
    ui->spnKeepArchives->setValue(
        TSettingsTable::ReadInteger(ini, TSettingsTable::Row(KeepArchives)));
    ui->spnFtpConnections->setValue(
        TSettingsTable::ReadInteger(ini, TSettingsTable::Row(FtpConnections)));
    ui->spnRetries->setValue(TSettingsTable::ReadInteger(ini, TSettingsTable::Row(Retries)));
    ui->edtFtpAddress->setFocus();
}

void TfrmPreferences::btnOKClick() {
    using namespace SettingKeys;
    try {
        const TRunSettings typed = TypedSettings();
        // Every value is checked and both passwords are encoded before the one write, so a
        // failure leaves the file as it was.
        const std::pair<const char*, std::string> stored[] = {
            {FtpAddress, typed.FtpAddress},
            {FtpUserName, typed.FtpUserName},
            {FtpPassword, dmUtils.ToFish(typed.FtpPassword)},
            {FtpDir, typed.FtpDir},
            {BackupScript, typed.BackupScript},
            {BackupPassword, dmUtils.ToFish(typed.BackupPassword)},
            {DbBackupDir, typed.DbBackupDir},
            {TargetDir, typed.TargetDir},
            {FtpProtocol, TFtpProtocolName::Name(typed.FtpProtocol)},
            {Incremental, typed.Incremental ? "1" : "0"},
            {KeepArchives, std::to_string(typed.KeepArchives)},
            {FtpConnections, std::to_string(typed.FtpConnections)},
            {Retries, std::to_string(typed.Retries)},
        };
        TSettingsFile(dmUtils.AppCfgFile()).Update([&stored](TSettingsFile::TBatch& batch) {
            for (const auto& [key, value] : stored) {
                batch.WriteString(Section, key, value);
            }
        });
    } catch (const EMurnoError& e) {
        // The dialog stays open so nothing typed is lost.
        FDialogs->Error(this, Texts::Window::ErrorCaption, e.what());
        return;
    }
    accept();
}

TRunSettings TfrmPreferences::TypedSettings() {
    using namespace SettingKeys;
    // A blank remote folder is corrected in the edit itself, so the user sees what is stored.
    SetText(ui->edtFTPDir, TSettingsTable::Normalized(FtpDir, Text(ui->edtFTPDir)));
    TakeSchemeApart();
    const auto value = [](const QLineEdit* edit, const char* key) {
        return TSettingsTable::ToStore(TSettingsTable::Row(key), Text(edit));
    };
    TRunSettings typed;
    typed.FtpAddress = value(ui->edtFtpAddress, FtpAddress);
    typed.FtpUserName = value(ui->edtFtpUserName, FtpUserName);
    typed.FtpPassword = value(ui->edtFtpPassword, FtpPassword);
    typed.FtpDir = value(ui->edtFTPDir, FtpDir);
    typed.BackupScript = value(ui->edtBackupScript, BackupScript);
    typed.BackupPassword = value(ui->edtBackupPasswd, BackupPassword);
    typed.DbBackupDir = value(ui->edtDbBackupDir, DbBackupDir);
    typed.TargetDir = value(ui->edtTargetDir, TargetDir);
    typed.FtpProtocol = TFtpProtocolName::Parse(ui->cmbFtpProtocol->currentText().toStdString());
    typed.Incremental = ui->chkIncremental->isChecked();
    typed.KeepArchives = ui->spnKeepArchives->value();
    typed.FtpConnections = ui->spnFtpConnections->value();
    typed.Retries = ui->spnRetries->value();
    // Addresses that no run could use are refused now rather than at the first backup; an
    // empty one is reported as missing when a backup starts.
    if (!typed.FtpAddress.empty()) {
        TFtpAddress{typed.FtpAddress};
    }
    if (!typed.BackupScript.empty()) {
        THttpAddress{typed.BackupScript};
    }
    return typed;
}

void TfrmPreferences::btnBrowseClick() {
    const auto chosen =
        FDialogs->PickFolder(this, Texts::Window::PickTargetDir, Text(ui->edtTargetDir));
    if (chosen) {
        SetText(ui->edtTargetDir, TSettingsTable::Normalized(SettingKeys::TargetDir, *chosen));
    }
}

void TfrmPreferences::edtFtpAddressExit() {
    try {
        TakeSchemeApart();
    } catch (const EMurnoError&) {
        // Left as typed while the person edits; OK and the check name the unknown scheme.
    }
}

void TfrmPreferences::TakeSchemeApart() {
    // "sftp://host:2222/www/" is taken apart: the protocol to its choice, the path to the
    // web folder, the host (with its port) stays in the address.
    const TTypedAddress typed = TFtpProtocolName::Split(Text(ui->edtFtpAddress));
    if (!typed.HasScheme) {
        return;
    }
    if (typed.Path.size() > 1) {
        SetText(ui->edtFTPDir, typed.Path);
    }
    ui->cmbFtpProtocol->setCurrentText(QString::fromUtf8(TFtpProtocolName::Name(typed.Protocol)));
    SetText(ui->edtFtpAddress, typed.Address);
}

void TfrmPreferences::btnTestClick() {
    TRunSettings typed;
    try {
        typed = TypedSettings();
        if (typed.FtpAddress.empty()) {
            throw EMurnoError(TErrorKind::Settings,
                              TSettingsTable::Row(SettingKeys::FtpAddress).Missing);
        }
    } catch (const EMurnoError& e) {
        FDialogs->Error(this, Texts::Window::ErrorCaption, e.what());
        return;
    }
    StopCheck();
    // While the check runs the disabled button loses the focus, and a second Enter meant
    // for it must not press OK or Storno and close the dialog.
    FTestHadFocus = ui->btnTest->hasFocus();
    if (FTestHadFocus) {
        setFocus();  // not the next button in the chain, which Enter would press
    }
    ui->btnTest->setEnabled(false);
    ui->btnOK->setDefault(false);  // after the focus moved: moving it makes OK the default again
    ui->btnTest->setText(QString::fromUtf8(Texts::Window::TestingConnection));
    FCheckCancel = std::make_shared<TCancel>();
    TConnectionCheckOptions options;
    options.AppCfgDir = dmUtils.AppCfgDir();
    FCheckThread = std::thread(
        [this, typed = std::move(typed), options = std::move(options), cancel = FCheckCancel] {
            std::vector<TCheckLine> lines;
            try {
                lines = TConnectionCheck(options, cancel).Run(typed);
            } catch (const ECancelled&) {
                return;  // the dialog is closing and wants no answer
            } catch (const EUntrustedServer& e) {
                // Asked as a backup asks; once trusted, the check runs again and tries the
                // password.
                QMetaObject::invokeMethod(
                    this, [this, typed, identity = e.Identity()] { AskTrust(typed, identity); },
                    Qt::QueuedConnection);
                return;
            } catch (const std::exception& e) {
                lines.push_back({false, e.what()});
            }
            // The dialog joins this thread before it goes, so it is still there to post to.
            QMetaObject::invokeMethod(
                this, [this, lines = std::move(lines)] { ShowCheck(lines); }, Qt::QueuedConnection);
        });
}

bool TfrmPreferences::EndCheck() {
    if (!FCheckThread.joinable()) {
        return false;  // the dialog was closed after the check had ended
    }
    StopCheck();
    ui->btnTest->setText(QString::fromUtf8(Texts::Window::TestConnection));
    ui->btnTest->setEnabled(true);
    ui->btnOK->setDefault(true);
    if (FTestHadFocus) {
        ui->btnTest->setFocus();
    }
    return true;
}

void TfrmPreferences::AskTrust(const TRunSettings& typed, const TServerIdentity& identity) {
    if (!EndCheck()) {
        return;
    }
    if (!TTrustQuestion::Ask(*FDialogs, this, identity)) {
        FDialogs->Error(this, Texts::Window::TestConnection, TIdentityText::Refusal(identity));
        return;
    }
    try {
        TServerTrust(typed, dmUtils.AppCfgDir()).Trust(identity);
    } catch (const EMurnoError& e) {
        FDialogs->Error(this, Texts::Window::TestConnection, e.what());
        return;
    }
    btnTestClick();
}

void TfrmPreferences::ShowCheck(const std::vector<TCheckLine>& lines) {
    if (!EndCheck()) {
        return;
    }
    std::string text;
    bool allOk = true;
    for (const TCheckLine& line : lines) {
        text += (text.empty() ? "" : "\n") + line.Text;
        allOk = allOk && line.Ok;
    }
    if (allOk) {
        FDialogs->Information(this, Texts::Window::TestConnection, text);
    } else {
        FDialogs->Error(this, Texts::Window::TestConnection, text);
    }
}

void TfrmPreferences::StopCheck() {
    if (FCheckCancel) {
        FCheckCancel->Request();
    }
    if (FCheckThread.joinable()) {
        FCheckThread.join();
    }
}

void TfrmPreferences::done(int result) {
    StopCheck();
    QDialog::done(result);
}

void TfrmPreferences::edtBackupScriptChange() {
    const std::string typed = TText::LowerAscii(Text(ui->edtBackupScript));
    ui->lblScriptWarning->setVisible(typed.rfind("http://", 0) == 0);
}

void TfrmPreferences::FitScreen(QWidget* parent) {
    const QScreen* screen = parent != nullptr ? parent->screen() : QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        return;
    }
    // Room for the frame and title bar the window manager adds (as for the main window).
    const QSize room = screen->availableGeometry().size() - QSize(16, 40);
    if (width() <= room.width() && height() <= room.height()) {
        return;
    }
    // A small screen or a large scale: the fields scroll inside what fits, while OK and
    // Storno stay in a row of their own below them, always in view.
    const QList<QWidget*> kept = {ui->btnOK, ui->btnStorno};
    auto* content = new QWidget;
    QRect used;
    const QList<QWidget*> widgets = findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    for (QWidget* widget : widgets) {
        if (kept.contains(widget)) {
            continue;
        }
        const bool hidden = widget->isHidden();
        const QRect place = widget->geometry();
        used |= place;
        widget->setParent(content);
        widget->setGeometry(place);
        widget->setHidden(hidden);
    }
    const int margin = used.left();
    content->setFixedSize(used.right() + 1 + margin, used.bottom() + 1 + margin);
    auto* area = new QScrollArea(this);
    area->setObjectName(QStringLiteral("scrContent"));
    area->setFrameShape(QFrame::NoFrame);
    area->setWidget(content);
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    const int row = ui->btnOK->height() + 2 * margin;
    // Wide enough for the fields and the vertical scroll bar, where the screen allows.
    setFixedSize(std::min(content->width() + bar, room.width()),
                 std::min(content->height() + row, room.height()));
    area->setGeometry(0, 0, width(), height() - row);
    const int top = height() - row + margin;
    int right = width() - margin;
    for (QPushButton* button : {ui->btnStorno, ui->btnOK}) {
        right -= button->width();
        button->move(right, top);
        right -= margin;
    }
    // The buttons keep their place at the start of the tab chain.
    setTabOrder(ui->btnOK, ui->btnStorno);
    setTabOrder(ui->btnStorno, ui->edtFtpAddress);
}
