#pragma once

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "app/TDialogService.h"

// Stands in for the person at the screen: records every message box and folder picker the
// windows open and gives the answers queued by the test. A question without a queued answer
// fails the test rather than guessing.
class TScriptedDialogs : public TDialogService {
  public:
    struct TShown {
        // "error", "information", "question", "error-question", "folder", "file", "open",
        // "restore"
        std::string Kind;
        std::string Caption;
        std::string Text;
        std::string StartFolder;  // also the folder asked to be opened, the archive proposed
        std::string Question;     // the question after an error's text
        TDefaultAnswer Default = TDefaultAnswer::Yes;  // of a question
    };

    void Error(QWidget* parent, const std::string& caption, const std::string& text) override;
    void Information(QWidget* parent, const std::string& caption, const std::string& text) override;
    bool Confirm(QWidget* parent, const std::string& caption, const std::string& text,
                 TDefaultAnswer byDefault) override;
    bool ErrorAsk(QWidget* parent, const std::string& caption, const std::string& text,
                  const std::string& question) override;
    bool OpenFolder(const std::string& folder) override;
    std::optional<std::string> PickFolder(QWidget* parent, const std::string& title,
                                          const std::string& startFolder) override;
    std::optional<std::string> PickFile(QWidget* parent, const std::string& title,
                                        const std::string& startFolder,
                                        const std::string& filter) override;
    // Answers with the next queued choice; a queued empty Archive keeps the proposed one.
    std::optional<TRestoreChoice> ChooseRestore(QWidget* parent,
                                                const TRestoreChoice& proposed) override;

    std::deque<bool> Answers;
    // Whether a file manager opens a folder, as on a desktop that has one.
    bool FileManager = true;
    std::deque<std::optional<std::string>> Folders;
    std::deque<std::optional<std::string>> Files;
    std::deque<std::optional<TRestoreChoice>> Restores;
    // The choice each restore proposed, in order.
    std::vector<TRestoreChoice> Proposed;
    std::vector<TShown> Shown;
};
