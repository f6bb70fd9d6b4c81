#pragma once

#include <QDialog>
#include <memory>

class TDialogService;
class TdmUtils;

namespace Ui {
class TfrmPreferences;
}

// The Preferences dialog: loads the eight connection and folder settings, checks them on OK
// and writes them all back in one rewrite of the file. One object per opening.
class TfrmPreferences : public QDialog {
    Q_OBJECT

  public:
    TfrmPreferences(const TdmUtils& dmUtils, std::shared_ptr<TDialogService> dialogs,
                    QWidget* parent = nullptr);
    ~TfrmPreferences() override;

    // Fills the edits from the settings file. Throws EMurnoError when a stored password
    // cannot be decoded; the dialog must then not be shown.
    void FormShow();

    void btnOKClick();
    void btnBrowseClick();
    // An address typed with a scheme ("ftp://", "ftps://", "sftp://") is taken apart into the
    // protocol choice, the host and, when it names one, the web folder.
    void edtFtpAddressExit();
    // Warns while the script address is plain http: its password would travel in clear.
    void edtBackupScriptChange();

  private:
    // Keeps the dialog within the screen of parent (at 200 % a 1366 × 768 screen is smaller
    // than the dialog's design).
    void FitScreen(QWidget* parent);

    std::unique_ptr<Ui::TfrmPreferences> ui;
    const TdmUtils& dmUtils;
    std::shared_ptr<TDialogService> FDialogs;
};
