#include "app/TQtDialogService.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>
#include <QUrl>

namespace {

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

}  // namespace

void TQtDialogService::Error(QWidget* parent, const std::string& caption, const std::string& text) {
    QMessageBox::critical(parent, Q(caption), Q(text), QMessageBox::Ok);
}

void TQtDialogService::Information(QWidget* parent, const std::string& caption,
                                   const std::string& text) {
    QMessageBox::information(parent, Q(caption), Q(text), QMessageBox::Ok);
}

bool TQtDialogService::Confirm(QWidget* parent, const std::string& caption, const std::string& text,
                               TDefaultAnswer byDefault) {
    return QMessageBox::question(
               parent, Q(caption), Q(text), QMessageBox::Yes | QMessageBox::No,
               byDefault == TDefaultAnswer::No ? QMessageBox::No : QMessageBox::Yes) ==
           QMessageBox::Yes;
}

bool TQtDialogService::ErrorAsk(QWidget* parent, const std::string& caption,
                                const std::string& text, const std::string& question) {
    QMessageBox box(QMessageBox::Critical, Q(caption), Q(text), QMessageBox::Yes | QMessageBox::No,
                    parent);
    box.setInformativeText(Q(question));
    box.setDefaultButton(QMessageBox::Yes);
    return box.exec() == QMessageBox::Yes;
}

void TQtDialogService::OpenFolder(const std::string& folder) {
    QDesktopServices::openUrl(QUrl::fromLocalFile(Q(folder)));
}

std::optional<std::string> TQtDialogService::PickFolder(QWidget* parent, const std::string& title,
                                                        const std::string& startFolder) {
    const QString chosen = QFileDialog::getExistingDirectory(parent, Q(title), Q(startFolder));
    if (chosen.isEmpty()) {
        return std::nullopt;
    }
    return QDir::toNativeSeparators(chosen).toStdString();
}
