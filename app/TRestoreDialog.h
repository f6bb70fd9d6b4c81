#pragma once

#include <QDialog>

#include "app/TRestoreChoice.h"

class QDialogButtonBox;
class QLineEdit;
class QRadioButton;
class TDialogService;

// The choice before a restore: the archive (proposed: the newest of this site; another ZIP
// through the service's file picker) and what of it goes back: its files and database
// (the default), only the files, or only the database.
class TRestoreDialog : public QDialog {
    Q_OBJECT

  public:
    TRestoreDialog(TDialogService& dialogs, const TRestoreChoice& proposed,
                   QWidget* parent = nullptr);

    TRestoreChoice Choice() const;
    void btnPickArchiveClick();

  private:
    // Continuing needs an archive.
    void ShowReady();

    TDialogService& FDialogs;
    QLineEdit* FArchive;
    QRadioButton* FBoth;
    QRadioButton* FFilesOnly;
    QRadioButton* FDatabaseOnly;
    QDialogButtonBox* FButtons;
};
