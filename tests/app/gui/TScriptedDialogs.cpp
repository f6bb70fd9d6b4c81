/*
 * Stands in for the person at the screen. Each method first appends a TShown record to Shown, then
 * answers from the front of its own queue (Answers, Folders, Files or Restores), taking one entry
 * per call, so a test queues answers in the order the windows will ask. When Confirm, PickFolder,
 * PickFile or ChooseRestore find their queue empty, they fail the test through QTest::qFail and
 * return false or nullopt. ErrorAsk declines instead, and Error, Information and OpenFolder need
 * nothing queued.
 */
#include "TScriptedDialogs.h"

#include <QTest>

void TScriptedDialogs::Error(QWidget*, const std::string& caption, const std::string& text) {
    Shown.push_back({"error", caption, text, "", ""});
}

void TScriptedDialogs::Information(QWidget*, const std::string& caption, const std::string& text) {
    Shown.push_back({"information", caption, text, "", ""});
}

bool TScriptedDialogs::Confirm(QWidget*, const std::string& caption, const std::string& text,
                               TDefaultAnswer byDefault) {
    // The default answer is kept so a test can check which answer Enter would choose; other
    // records keep Yes.
    Shown.push_back({"question", caption, text, "", "", byDefault});
    if (Answers.empty()) {
        QTest::qFail(("unexpected question: " + text).c_str(), __FILE__, __LINE__);
        return false;
    }
    const bool answer = Answers.front();
    Answers.pop_front();
    return answer;
}

std::optional<std::string> TScriptedDialogs::PickFolder(QWidget*, const std::string& title,
                                                        const std::string& startFolder) {
    Shown.push_back({"folder", title, "", startFolder, ""});
    if (Folders.empty()) {
        QTest::qFail("unexpected folder picker", __FILE__, __LINE__);
        return std::nullopt;
    }
    auto folder = Folders.front();
    Folders.pop_front();
    return folder;
}

bool TScriptedDialogs::ErrorAsk(QWidget*, const std::string& caption, const std::string& text,
                                const std::string& question) {
    // Answers is shared with Confirm, so mixed questions take from one queue in call order.
    Shown.push_back({"error", caption, text, "", question});
    // The error is the point of the box; a test that queued no answer declines the offer.
    if (Answers.empty()) {
        return false;
    }
    const bool answer = Answers.front();
    Answers.pop_front();
    return answer;
}

bool TScriptedDialogs::OpenFolder(const std::string& folder) {
    Shown.push_back({"open", "", "", folder, ""});
    return FileManager;
}

std::optional<std::string> TScriptedDialogs::PickFile(QWidget*, const std::string& title,
                                                      const std::string& startFolder,
                                                      const std::string& filter) {
    // The filter goes into the Text field, which is where tests read it back.
    Shown.push_back({"file", title, filter, startFolder, ""});
    if (Files.empty()) {
        QTest::qFail("unexpected file picker", __FILE__, __LINE__);
        return std::nullopt;
    }
    auto file = Files.front();
    Files.pop_front();
    return file;
}

std::optional<TRestoreChoice> TScriptedDialogs::ChooseRestore(QWidget*,
                                                              const TRestoreChoice& proposed) {
    Shown.push_back({"restore", "", "", proposed.Archive, ""});
    // Shown keeps only the archive, so the whole proposed choice is kept here for checks.
    Proposed.push_back(proposed);
    if (Restores.empty()) {
        QTest::qFail("unexpected restore choice", __FILE__, __LINE__);
        return std::nullopt;
    }
    auto choice = Restores.front();
    Restores.pop_front();
    // A queued nullopt means cancelled. A queued choice with an empty Archive takes the proposed
    // one: queued files-only with "" against a proposed "a.zip" returns "a.zip" with files only.
    if (choice && choice->Archive.empty()) {
        choice->Archive = proposed.Archive;
    }
    return choice;
}
