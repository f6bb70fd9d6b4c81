/*
 * Edits the program's settings. FormShow fills the fields from the settings file and decodes the
 * two stored passwords. OK encodes the passwords again and writes every field back before closing
 * the dialog. Folder choice and error messages go through the injected TDialogService, and every
 * file path comes from TdmUtils.
 */
#include "settings/fPreferences.h"

#include <QPushButton>

#include "app/TDialogService.h"
#include "common/EMurnoError.h"
#include "settings/SettingKeys.h"
#include "settings/TSettingRules.h"
#include "settings/TSettingsFile.h"
#include "settings/TdmUtils.h"
#include "ui_fPreferences.h"

namespace {

std::string Text(const QLineEdit* edit) {
    return edit->text().toStdString();
}

void SetText(QLineEdit* edit, const std::string& text) {
    edit->setText(QString::fromStdString(text));
}

}  // namespace

TfrmPreferences::TfrmPreferences(const TdmUtils& utils, std::shared_ptr<TDialogService> dialogs,
                                 QWidget* parent)
    : QDialog(parent),
      ui(std::make_unique<Ui::TfrmPreferences>()),
      dmUtils(utils),
      FDialogs(std::move(dialogs)) {
    ui->setupUi(this);
    // A fixed-size dialog with only a title and a close button; setFixedSize takes the size that
    // setupUi produced.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(size());
    connect(ui->btnOK, &QPushButton::clicked, this, &TfrmPreferences::btnOKClick);
    // Storno rejects the dialog without writing anything.
    connect(ui->btnStorno, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->btnBrowse, &QPushButton::clicked, this, &TfrmPreferences::btnBrowseClick);
}

TfrmPreferences::~TfrmPreferences() = default;

void TfrmPreferences::FormShow() {
    using namespace SettingKeys;
    TSettingsFile ini(dmUtils.AppCfgFile());
    // A damaged stored password is named with its key and file, so the user can remove it.
    const auto decoded = [this, &ini](const char* key) {
        try {
            // The rethrown text includes e.what(), so the cause stays visible next to the key and
            // file name.
            return dmUtils.FromFish(ini.ReadString(Section, key, ""));
        } catch (const EMurnoError& e) {
            throw EMurnoError(std::string("Uložené heslo \"") + key + "\" v souboru " +
                              dmUtils.AppCfgFile() + " je poškozené (" + e.what() +
                              "). Smažte ho ze souboru a zadejte heslo znovu.");
        }
    };
    SetText(ui->edtFtpAddress, ini.ReadString(Section, FtpAddress, ""));
    SetText(ui->edtFtpUserName, ini.ReadString(Section, FtpUserName, ""));
    SetText(ui->edtFtpPassword, decoded(FtpPassword));
    // Missing keys take defaults: DefaultFtpDir for the FTP folder and the data folder for the
    // target folder.
    SetText(ui->edtFTPDir, ini.ReadString(Section, FtpDir, DefaultFtpDir));
    SetText(ui->edtBackupScript, ini.ReadString(Section, BackupScript, ""));
    SetText(ui->edtBackupPasswd, decoded(BackupPassword));
    SetText(ui->edtDbBackupDir, ini.ReadString(Section, DbBackupDir, ""));
    SetText(ui->edtTargetDir, ini.ReadString(Section, TargetDir, dmUtils.AppDataDir()));
    ui->edtFtpAddress->setFocus();
}

void TfrmPreferences::btnOKClick() {
    using namespace SettingKeys;
    // The FTP folder is normalised first and shown back in the field, so the visible value matches
    // what will be stored even if saving then fails.
    SetText(ui->edtFTPDir, TSettingRules::FtpDirToStore(Text(ui->edtFTPDir)));
    try {
        // Both passwords are encoded before the first write, so a failure leaves the file
        // as it was.
        const std::string ftpPassword = dmUtils.ToFish(Text(ui->edtFtpPassword));
        const std::string backupPassword = dmUtils.ToFish(Text(ui->edtBackupPasswd));
        TSettingsFile ini(dmUtils.AppCfgFile());
        ini.WriteString(Section, FtpAddress, Text(ui->edtFtpAddress));
        ini.WriteString(Section, FtpUserName, Text(ui->edtFtpUserName));
        ini.WriteString(Section, FtpPassword, ftpPassword);
        ini.WriteString(Section, FtpDir, Text(ui->edtFTPDir));
        ini.WriteString(Section, BackupScript, Text(ui->edtBackupScript));
        ini.WriteString(Section, BackupPassword, backupPassword);
        ini.WriteString(Section, DbBackupDir, Text(ui->edtDbBackupDir));
        // A typed target folder is normalised only for storage here, not shown back in the field
        // as the browse result is.
        ini.WriteString(Section, TargetDir,
                        TSettingRules::TargetDirToStore(Text(ui->edtTargetDir)));
    } catch (const EMurnoError& e) {
        // The dialog stays open so nothing typed is lost.
        FDialogs->Error(this, "Chyba ...", e.what());
        return;
    }
    // accept() is reached only when every encode and write returned without throwing.
    accept();
}

void TfrmPreferences::btnBrowseClick() {
    const auto chosen = FDialogs->PickFolder(
        this, "Vyberte adresář do kterého se budou ukládat zálohy", Text(ui->edtTargetDir));
    if (chosen) {
        // The picked folder is normalised before it is displayed, by the same rule OK applies to
        // typed text.
        SetText(ui->edtTargetDir, TSettingRules::TargetDirToStore(*chosen));
    }
}
