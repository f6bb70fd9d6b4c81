#pragma once

#include <optional>
#include <string>

class QWidget;

// The button a question's Enter presses. A question that stops, changes or trusts
// something defaults to "Ne", so a hurried Enter leaves things as they are.
enum class TDefaultAnswer { Yes, No };

// Every message box and folder picker of the windows goes through this service, so the
// windows can be driven without a person at the screen.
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
    // Shows a folder in the desktop's file manager.
    virtual void OpenFolder(const std::string& folder) = 0;
    // The platform's folder picker; nothing when the user cancels.
    virtual std::optional<std::string> PickFolder(QWidget* parent, const std::string& title,
                                                  const std::string& startFolder) = 0;
};
