/*
 * Builds each message box on the stack, makes its text selectable and runs it modally, turning the
 * button pressed into the return value. The pickers return nothing when the platform dialog gives
 * back an empty path. The restore choice comes from a modal TRestoreDialog that is handed this
 * service.
 */
#include "app/TQtDialogService.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>
#include <QUrl>

#include "app/TRestoreDialog.h"

namespace {

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

// A fingerprint or a path in a box can be selected and copied, also without a mouse.
int Show(QMessageBox& box) {
    box.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    return box.exec();
}

}  // namespace

void TQtDialogService::Error(QWidget* parent, const std::string& caption, const std::string& text) {
    QMessageBox box(QMessageBox::Critical, Q(caption), Q(text), QMessageBox::Ok, parent);
    Show(box);
}

void TQtDialogService::Information(QWidget* parent, const std::string& caption,
                                   const std::string& text) {
    QMessageBox box(QMessageBox::Information, Q(caption), Q(text), QMessageBox::Ok, parent);
    Show(box);
}

bool TQtDialogService::Confirm(QWidget* parent, const std::string& caption, const std::string& text,
                               TDefaultAnswer byDefault) {
    QMessageBox box(QMessageBox::Question, Q(caption), Q(text), QMessageBox::Yes | QMessageBox::No,
                    parent);
    box.setDefaultButton(byDefault == TDefaultAnswer::No ? QMessageBox::No : QMessageBox::Yes);
    // Any result but Yes returns false.
    return Show(box) == QMessageBox::Yes;
}

bool TQtDialogService::ErrorAsk(QWidget* parent, const std::string& caption,
                                const std::string& text, const std::string& question) {
    QMessageBox box(QMessageBox::Critical, Q(caption), Q(text), QMessageBox::Yes | QMessageBox::No,
                    parent);
    box.setInformativeText(Q(question));
    // Unlike Confirm, Enter here presses Yes.
    box.setDefaultButton(QMessageBox::Yes);
    return Show(box) == QMessageBox::Yes;
}

bool TQtDialogService::OpenFolder(const std::string& folder) {
    // A folder or a file opens in the desktop's handler for it; false when none could be started,
    // which ShowFolder and ShowFile turn into a box with the path.
    return QDesktopServices::openUrl(QUrl::fromLocalFile(Q(folder)));
}

std::optional<std::string> TQtDialogService::PickFolder(QWidget* parent, const std::string& title,
                                                        const std::string& startFolder) {
    const QString chosen = QFileDialog::getExistingDirectory(parent, Q(title), Q(startFolder));
    // getExistingDirectory returns an empty string on cancel, so an empty result means no choice.
    if (chosen.isEmpty()) {
        return std::nullopt;
    }
    // Converted to the platform's separators before it leaves Qt, as PickFile does too.
    return QDir::toNativeSeparators(chosen).toStdString();
}

std::optional<std::string> TQtDialogService::PickFile(QWidget* parent, const std::string& title,
                                                      const std::string& startFolder,
                                                      const std::string& filter) {
    const QString chosen =
        QFileDialog::getOpenFileName(parent, Q(title), Q(startFolder), Q(filter));
    if (chosen.isEmpty()) {
        return std::nullopt;
    }
    return QDir::toNativeSeparators(chosen).toStdString();
}

std::optional<TRestoreChoice> TQtDialogService::ChooseRestore(QWidget* parent,
                                                              const TRestoreChoice& proposed) {
    // Modal and built on the stack; it starts from the proposed choice.
    TRestoreDialog dialog(*this, proposed, parent);
    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    // Read after exec returns, while the dialog still exists.
    return dialog.Choice();
}
