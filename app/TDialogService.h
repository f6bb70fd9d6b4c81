#pragma once

#include <optional>
#include <string>

#include "common/Texts.h"

class QWidget;

// The button a question's Enter presses. A question that stops, changes or trusts
// something defaults to "Ne", so a hurried Enter leaves things as they are.
enum class TDefaultAnswer { Yes, No };

// Every message box and folder picker of the windows goes through this service, so the
// windows can be driven without a person at the screen. The text of every box can be
// selected and copied, by mouse and by keyboard (a fingerprint, a path).
class TDialogService {
  public:
    virtual ~TDialogService() = default;

    // A message box with an OK button and an error icon.
    virtual void Error(QWidget* parent, const std::string& caption, const std::string& text) = 0;
    // A message box with an OK button and an information icon.
    virtual void Information(QWidget* parent, const std::string& caption,
                             const std::string& text) = 0;
    // A message box with Yes and No buttons; true for Yes.
    virtual bool Confirm(QWidget* parent, const std::string& caption, const std::string& text,
                         TDefaultAnswer byDefault) = 0;
    // An error box with Yes and No: text first, then question; true for Yes.
    virtual bool ErrorAsk(QWidget* parent, const std::string& caption, const std::string& text,
                          const std::string& question) = 0;
    // Shows a folder in the desktop's file manager (a file in its program); false when none
    // could be started.
    virtual bool OpenFolder(const std::string& folder) = 0;
    // As OpenFolder; without a file manager the folder's path is shown in a box it can be
    // copied from.
    void ShowFolder(QWidget* parent, const std::string& folder) {
        if (!OpenFolder(folder)) {
            Information(parent, Texts::Window::FolderCaption,
                        std::string(Texts::Window::NoFileManager) + "\n" + folder);
        }
    }
    // Opens a file (a run's record) in the desktop's program for it; without one its path is
    // shown in a box it can be copied from.
    void ShowFile(QWidget* parent, const std::string& file) {
        if (!OpenFolder(file)) {
            Information(parent, Texts::Window::RecordCaption,
                        std::string(Texts::Window::NoFileViewer) + "\n" + file);
        }
    }
    // The platform's folder picker; nothing when the user cancels.
    virtual std::optional<std::string> PickFolder(QWidget* parent, const std::string& title,
                                                  const std::string& startFolder) = 0;
};
