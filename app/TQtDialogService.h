/*
 * Implements TDialogService with QMessageBox, QFileDialog and QDesktopServices; the boxes and
 * pickers are modal and return once closed.
 */
#pragma once

#include "app/TDialogService.h"

// The real message boxes and folder picker of the desktop.
class TQtDialogService : public TDialogService {
  public:
    void Error(QWidget* parent, const std::string& caption, const std::string& text) override;
    void Information(QWidget* parent, const std::string& caption, const std::string& text) override;
    bool Confirm(QWidget* parent, const std::string& caption, const std::string& text,
                 TDefaultAnswer byDefault) override;
    bool ErrorAsk(QWidget* parent, const std::string& caption, const std::string& text,
                  const std::string& question) override;
    bool OpenFolder(const std::string& folder) override;
    std::optional<std::string> PickFolder(QWidget* parent, const std::string& title,
                                          const std::string& startFolder) override;
    // Nothing when the picker is cancelled; otherwise the chosen file's path with native
    // separators.
    std::optional<std::string> PickFile(QWidget* parent, const std::string& title,
                                        const std::string& startFolder,
                                        const std::string& filter) override;
    // Nothing when the restore dialog is not accepted; otherwise the choice read from it.
    std::optional<TRestoreChoice> ChooseRestore(QWidget* parent,
                                                const TRestoreChoice& proposed) override;
};
