#pragma once

#include <QDialog>
#include <string>

#include "app/TAlertSender.h"
#include "backup/alert/TMailSettings.h"
#include "sites/TSite.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

// The alert settings: the e-mail for every site, the web address of one site, and a test
// button for each channel (desktop notification, e-mail, web address) that sends a test
// alert with what is typed now and shows how it went.
class TAlertsDialog : public QDialog {
    Q_OBJECT

  public:
    // rootConfigDir: the folder of the site list; site: whose web address is edited.
    TAlertsDialog(QWidget* parent, std::string rootConfigDir, TSite site);

    TMailSettings Mail() const;
    std::string WebAddress() const;

    void TestDesktopClick();
    void TestMailClick();
    void TestWebClick();
    // Stores the settings and closes; a failure to store is shown and keeps the dialog open.
    void accept() override;

  private:
    void ShowResult(const std::vector<std::string>& problems);
    void SecurityChanged();

    std::string FRootConfigDir;
    TSite FSite;
    TAlertSender FSender;
    QLineEdit* FServer;
    QSpinBox* FPort;
    QComboBox* FSecurity;
    QLineEdit* FUser;
    QLineEdit* FPassword;
    QLineEdit* FRecipient;
    QLineEdit* FCaFile;
    QLineEdit* FWebAddress;
    QLabel* FResult;
};
