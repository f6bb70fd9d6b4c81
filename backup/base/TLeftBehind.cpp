#include "backup/base/TLeftBehind.h"

#include "common/Texts.h"

void TLeftOut::Add(const std::string& path, bool folder) {
    // Each call is counted, but only the first cNamedAtMost paths are kept: a sixth path makes
    // Count 6 while Named stays at 5.
    ++(folder ? Folders : Files);
    if (Named.size() < cNamedAtMost) {
        Named.push_back(path);
    }
}

std::vector<std::string> TLeftBehindText::Lines(const TDumpLeft& dump, const TLeftOut& leftOut) {
    namespace T = Texts::Backup;
    std::vector<std::string> lines;
    if (dump.Left) {
        // Without a folder the line only says a dump may be left somewhere, even when a name came
        // back.
        lines.push_back(dump.Folder.empty() ? T::cEndDumpMayBeLeftSomewhere
                        : dump.Name.empty() ? T::EndDumpMayBeLeft(dump.Folder)
                                            : T::EndDumpLeft(dump.Name, dump.Folder));
    }
    if (leftOut.Count() > 0) {
        lines.push_back(T::EndLeftOut(leftOut.Named, leftOut.Count()));
    }
    return lines;
}
