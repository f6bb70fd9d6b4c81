#include "app/fPreferences.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <utility>
#include <vector>

#include "app/TDialogService.h"
#include "common/EMurnoError.h"
#include "common/TText.h"
#include "common/Texts.h"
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

// The scheme a typed address may start with, when it names one of the protocol choices:
// "ftps://host/path" gives "ftps"; anything else gives "".
std::string SchemeOf(const std::string& typed) {
    const size_t end = typed.find("://");
    if (end == std::string::npos) {
        return "";
    }
    const std::string scheme = TText::LowerAscii(typed.substr(0, end));
    const TSettingRow& row = TSettingsTable::Row(SettingKeys::FtpProtocol);
    return scheme != "auto" && TSettingsTable::IsChoice(row, scheme) ? scheme : "";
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
    for (const char* choice : TSettingsTable::Row(SettingKeys::FtpProtocol).Choices) {
        ui->cmbFtpProtocol->addItem(QString::fromUtf8(choice));
    }
    ui->lblScriptWarning->setText(QString::fromUtf8(Texts::Window::PlainHttpWarning));
    connect(ui->edtFtpAddress, &QLineEdit::editingFinished, this,
            &TfrmPreferences::edtFtpAddressExit);
    connect(ui->edtBackupScript, &QLineEdit::textChanged, this,
            &TfrmPreferences::edtBackupScriptChange);
}

TfrmPreferences::~TfrmPreferences() = default;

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
            throw EMurnoError(
                Texts::Window::DamagedStoredPassword(key, dmUtils.AppCfgFile(), e.what()));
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
    ui->edtFtpAddress->setFocus();
}

void TfrmPreferences::btnOKClick() {
    using namespace SettingKeys;
    const struct {
        QLineEdit* Edit;
        const char* Key;
    } fields[] = {
        {ui->edtFtpAddress, FtpAddress},     {ui->edtFtpUserName, FtpUserName},
        {ui->edtFtpPassword, FtpPassword},   {ui->edtFTPDir, FtpDir},
        {ui->edtBackupScript, BackupScript}, {ui->edtBackupPasswd, BackupPassword},
        {ui->edtDbBackupDir, DbBackupDir},   {ui->edtTargetDir, TargetDir},
    };
    edtFtpAddressExit();
    // A blank remote folder is corrected in the edit itself, so the user sees what is stored.
    const TSettingRow& ftpDir = TSettingsTable::Row(FtpDir);
    SetText(ui->edtFTPDir, TSettingsTable::Normalized(ftpDir, Text(ui->edtFTPDir)));
    try {
        // Every value is checked and both passwords are encoded before the one write, so a
        // failure leaves the file as it was.
        std::vector<std::pair<const char*, std::string>> stored;
        for (const auto& field : fields) {
            const TSettingRow& row = TSettingsTable::Row(field.Key);
            std::string value = TSettingsTable::ToStore(row, Text(field.Edit));
            if (row.Kind == TSettingKind::Password) {
                value = dmUtils.ToFish(value);
            }
            stored.emplace_back(field.Key, std::move(value));
        }
        stored.emplace_back(FtpProtocol, ui->cmbFtpProtocol->currentText().toStdString());
        TSettingsFile(dmUtils.AppCfgFile()).Update([&stored](TSettingsFile::TBatch& batch) {
            for (const auto& [key, value] : stored) {
                batch.WriteString(Section, key, value);
            }
        });
    } catch (const EMurnoError& e) {
        // The dialog stays open so nothing typed is lost.
        FDialogs->Error(this, Texts::Window::PreferencesErrorCaption, e.what());
        return;
    }
    accept();
}

void TfrmPreferences::btnBrowseClick() {
    const auto chosen =
        FDialogs->PickFolder(this, Texts::Window::PickTargetDir, Text(ui->edtTargetDir));
    if (chosen) {
        SetText(ui->edtTargetDir, TSettingsTable::Normalized(SettingKeys::TargetDir, *chosen));
    }
}

void TfrmPreferences::edtFtpAddressExit() {
    const std::string typed = Text(ui->edtFtpAddress);
    const std::string scheme = SchemeOf(typed);
    if (scheme.empty()) {
        return;
    }
    // "sftp://host:2222/www/" is taken apart: the protocol to its choice, the path to the
    // web folder, the host (with its port) stays in the address.
    std::string rest = typed.substr(typed.find("://") + 3);
    const size_t slash = rest.find('/');
    if (slash != std::string::npos) {
        const std::string path = rest.substr(slash);
        if (path.size() > 1) {
            SetText(ui->edtFTPDir, path);
        }
        rest.resize(slash);
    }
    ui->cmbFtpProtocol->setCurrentText(QString::fromStdString(scheme));
    SetText(ui->edtFtpAddress, rest);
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
    // Room for the frame and title bar the window manager adds.
    const QSize room = screen->availableGeometry().size() - QSize(8, 40);
    if (width() <= room.width() && height() <= room.height()) {
        return;
    }
    // A small screen or a large scale: the designed layout scrolls inside what fits.
    auto* content = new QWidget;
    content->setFixedSize(size());
    const QList<QWidget*> widgets = findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    for (QWidget* widget : widgets) {
        const bool hidden = widget->isHidden();
        const QRect place = widget->geometry();
        widget->setParent(content);
        widget->setGeometry(place);
        widget->setHidden(hidden);
    }
    auto* area = new QScrollArea(this);
    area->setObjectName(QStringLiteral("scrContent"));
    area->setFrameShape(QFrame::NoFrame);
    area->setWidget(content);
    // Wide enough for the content and the vertical scroll bar, where the screen allows.
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    setFixedSize(std::min(width() + bar, room.width()), std::min(height(), room.height()));
    area->setGeometry(rect());
}
