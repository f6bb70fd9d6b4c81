/*
 * Maps a remote dump folder to the local folder that the walk copies it into. The match is made by
 * folder names rather than by string, so "/a//b/" and "a/./b" compare equal.
 */
#include "backup/run/TDumpCopy.h"

#include <vector>

#include "common/Paths.h"

namespace {

// The folder names of a remote path; false when it steps up with "..".
bool Segments(const std::string& path, std::vector<std::string>& names) {
    size_t start = 0;
    // The <= lets the part after the last slash be read; a trailing slash or an empty path yields
    // an empty name, which is dropped.
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) {
            end = path.size();
        }
        const std::string name = path.substr(start, end - start);
        if (name == "..") {
            return false;
        }
        if (!name.empty() && name != ".") {
            names.push_back(name);
        }
        start = end + 1;
    }
    return true;
}

}  // namespace

std::string TDumpCopy::LocalPath(const std::string& ftpDir, const std::string& dumpDir,
                                 const std::string& name, const std::string& localDir) {
    std::vector<std::string> walked;
    std::vector<std::string> dump;
    if (!Segments(ftpDir, walked) || !Segments(dumpDir, dump) || dump.size() < walked.size()) {
        return "";
    }
    std::string local = localDir;
    // Example: ftpDir "/www", dumpDir "/www/db" and name "d.sql" give localDir, then "db" and the
    // delimiter, then "d.sql"; the names shared with ftpDir add nothing.
    for (size_t i = 0; i < dump.size(); ++i) {
        if (i < walked.size()) {
            if (dump[i] != walked[i]) {
                return "";
            }
        } else {
            local += dump[i] + PathDelimiter();
        }
    }
    return local + name;
}
