/*
 * Builds the modal dialog in which the archive to restore and the restore scope are chosen. The
 * constructor fills the widgets from a proposed TRestoreChoice. The pick button asks
 * TDialogService for a file and writes the result into the path field. Choice() reads the widgets
 * back into a TRestoreChoice. Continue is enabled only while the trimmed path is non-empty, and
 * this is checked again on every text change.
 */
#include "app/TRestoreDialog.h"

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "app/TDialogService.h"
#include "common/Texts.h"

namespace {

// Turns the UTF-8 C strings of Texts into QString.
QString U(const char* text) {
    return QString::fromUtf8(text);
}

}  // namespace

// Every widget gets this dialog as its Qt parent, so the dialog deletes them, and the raw pointer
// fields never own anything.
TRestoreDialog::TRestoreDialog(TDialogService& dialogs, const TRestoreChoice& proposed,
                               QWidget* parent)
    : QDialog(parent),
      FDialogs(dialogs),
      FArchive(new QLineEdit(QString::fromStdString(proposed.Archive), this)),
      FBoth(new QRadioButton(U(Texts::RestoreWindow::cBoth), this)),
      FFilesOnly(new QRadioButton(U(Texts::RestoreWindow::cFilesOnly), this)),
      FDatabaseOnly(new QRadioButton(U(Texts::RestoreWindow::cDatabaseOnly), this)),
      FButtons(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this)) {
    namespace T = Texts::RestoreWindow;
    setObjectName(QStringLiteral("TRestoreDialog"));
    setWindowTitle(U(T::cChooseCaption));
    FArchive->setObjectName(QStringLiteral("edtArchive"));
    FArchive->setPlaceholderText(U(Texts::Restore::cNoArchiveYet));
    FArchive->setMinimumWidth(420);
    auto* pick = new QPushButton(U(T::cPickArchive), this);
    pick->setObjectName(QStringLiteral("btnPickArchive"));
    connect(pick, &QPushButton::clicked, this, &TRestoreDialog::btnPickArchiveClick);
    connect(FArchive, &QLineEdit::textChanged, this, &TRestoreDialog::ShowReady);
    FBoth->setObjectName(QStringLiteral("rbBoth"));
    FFilesOnly->setObjectName(QStringLiteral("rbFilesOnly"));
    FDatabaseOnly->setObjectName(QStringLiteral("rbDatabaseOnly"));
    // Maps the proposal onto the three options. Files only or database only select their own
    // button. Both true or both false select Both, so {Files=false, Database=false} opens with
    // Both checked.
    if (proposed.Files && !proposed.Database) {
        FFilesOnly->setChecked(true);
    } else if (!proposed.Files && proposed.Database) {
        FDatabaseOnly->setChecked(true);
    } else {
        FBoth->setChecked(true);
    }
    // The standard Ok and Cancel buttons keep their roles, so accepted and rejected still reach
    // accept and reject; only their captions are replaced.
    FButtons->button(QDialogButtonBox::Ok)->setText(U(T::cContinue));
    FButtons->button(QDialogButtonBox::Cancel)->setText(U(T::cCancel));
    connect(FButtons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(FButtons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* archiveRow = new QHBoxLayout;
    // Stretch factor 1 gives the extra width to the path field while the pick button keeps its
    // size.
    archiveRow->addWidget(FArchive, 1);
    archiveRow->addWidget(pick);
    auto* what = new QVBoxLayout;
    for (QRadioButton* option : {FBoth, FFilesOnly, FDatabaseOnly}) {
        what->addWidget(option);
    }
    auto* form = new QFormLayout;
    form->addRow(U(T::cArchiveLabel), archiveRow);
    form->addRow(U(T::cWhatLabel), what);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(FButtons);
    // Called once here so Continue starts disabled when the proposed archive is empty; after that,
    // textChanged keeps it current.
    ShowReady();
}

// Each scope flag is false only when the opposite single option is checked. Both therefore yields
// Files=true and Database=true, and the three buttons can never yield both false.
TRestoreChoice TRestoreDialog::Choice() const {
    TRestoreChoice choice;
    choice.Archive = FArchive->text().trimmed().toStdString();
    choice.Files = !FDatabaseOnly->isChecked();
    choice.Database = !FFilesOnly->isChecked();
    return choice;
}

void TRestoreDialog::btnPickArchiveClick() {
    // The picker starts in the folder of the typed path. An empty field passes an empty start and
    // leaves the choice to the service, and a relative path is resolved by QFileInfo against the
    // current directory.
    const QString current = FArchive->text().trimmed();
    const std::string start =
        current.isEmpty() ? std::string() : QFileInfo(current).absolutePath().toStdString();
    const auto picked = FDialogs.PickFile(this, Texts::RestoreWindow::cPickArchiveTitle, start,
                                          Texts::RestoreWindow::cArchiveFilter);
    // A cancelled picker returns nothing and leaves the field untouched. setText fires
    // textChanged, which re-runs ShowReady.
    if (picked) {
        FArchive->setText(QString::fromStdString(*picked));
    }
}

void TRestoreDialog::ShowReady() {
    // A path of only spaces counts as empty, the same trimming Choice() applies.
    FButtons->button(QDialogButtonBox::Ok)->setEnabled(!FArchive->text().trimmed().isEmpty());
}
