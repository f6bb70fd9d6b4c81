#pragma once

#include <QDialog>
#include <memory>
#include <thread>
#include <vector>

#include "backup/base/TCancel.h"
#include "backup/base/TServerIdentity.h"
#include "backup/run/TConnectionCheck.h"
#include "settings/TRunSettings.h"

class TDialogService;
class TdmUtils;

namespace Ui {
class TfrmPreferences;
}

// The Preferences dialog: loads the connection, folder and run settings (archives kept,
// connections, retries), checks them on OK and writes them all back in one rewrite of the
// file. One object per opening.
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
    // Checks the values as typed, not yet saved, off the window's thread; the result comes
    // back in a message box. Closing the dialog cancels the check.
    void btnTestClick();
    // An address typed with a scheme ("ftp://", "ftps://", "sftp://") is taken apart into the
    // protocol choice, the host and, when it names one, the web folder. An unknown scheme is
    // left as typed; OK refuses it.
    void edtFtpAddressExit();
    // Warns while the script address is plain http: its password would travel in clear.
    void edtBackupScriptChange();

    // Also cancels a running connection check.
    void done(int result) override;

  private:
    // As edtFtpAddressExit; throws EMurnoError for a scheme that names no protocol.
    void TakeSchemeApart();
    // The values as typed, checked like OK checks them, passwords in clear. Throws
    // EMurnoError with the reason when a value cannot work.
    TRunSettings TypedSettings();
    // Ends a check's thread and gives the button back; false when the dialog ended it.
    bool EndCheck();
    void ShowCheck(const std::vector<TCheckLine>& lines);
    void AskTrust(const TRunSettings& typed, const TServerIdentity& identity);
    void StopCheck();
    // Keeps the dialog within the screen of parent (at 200 % a 1366 × 768 screen is smaller
    // than the dialog's design).
    void FitScreen(QWidget* parent);

    std::unique_ptr<Ui::TfrmPreferences> ui;
    const TdmUtils& dmUtils;
    std::shared_ptr<TDialogService> FDialogs;
    TCancelPtr FCheckCancel;
    std::thread FCheckThread;
    bool FTestHadFocus = false;  // the focus goes back to the button after its check
};
