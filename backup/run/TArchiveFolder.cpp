#include "backup/run/TArchiveFolder.h"

#include <stdlib.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <filesystem>
#include <system_error>

#include "common/EMurnoError.h"
#include "common/Paths.h"
#include "common/TLocalFailure.h"
#include "common/Texts.h"
#include "settings/TdmUtils.h"

namespace fs = std::filesystem;

namespace {

constexpr char cPrefix[] = ".murno-";
constexpr char cSuffix[] = ".tmp";
constexpr size_t cUniquePart = 6;  // the XXXXXX of mkstemps

// The path with links and "..", as far as it exists, resolved; the rest appended as written.
fs::path Resolved(const std::string& path) {
    std::error_code ignored;
    const fs::path resolved = fs::weakly_canonical(fs::absolute(fs::u8path(path)), ignored);
    return resolved.empty() ? fs::u8path(path) : resolved;
}

bool IsInside(const fs::path& inner, const fs::path& outer) {
    auto o = outer.begin();
    auto i = inner.begin();
    for (; o != outer.end(); ++o, ++i) {
        if (o->empty()) {
            continue;  // the empty last part of a path that ends in a delimiter
        }
        if (i == inner.end() || *i != *o) {
            return false;
        }
    }
    return true;
}

// Makes and removes a file of the writer's temporary name: whatever stops that stops the
// archive too.
void ProbeWrite(const std::string& folder) {
    std::error_code made;
    fs::create_directories(fs::u8path(folder), made);
    std::string probe = IncludeTrailingDelimiter(folder) + cPrefix + "XXXXXX" + cSuffix;
    const int fd = ::mkstemps(probe.data(), static_cast<int>(sizeof cSuffix - 1));
    if (fd < 0) {
        const int error = errno;
        throw TLocalFailure::Of(error, Texts::Local::cTargetNotWritable,
                                IncludeTrailingDelimiter(folder));
    }
    ::close(fd);
    ::unlink(probe.c_str());
}

}  // namespace

void TArchiveFolder::Check(const std::string& folder, const std::string& tmpDir,
                           const std::string& ftpUserName) {
    // The archive's own name pattern; the stamp holds no character that a name refuses.
    if (!TdmUtils::IsValidFileName(ftpUserName + "-.zip") || ftpUserName.empty()) {
        throw EMurnoError(TErrorKind::Settings, Texts::Local::UserNotInFileName(ftpUserName));
    }
    if (IsInside(Resolved(folder), Resolved(tmpDir))) {
        throw EMurnoError(TErrorKind::Settings, Texts::Local::TargetInsideTmp(folder, tmpDir));
    }
    ProbeWrite(folder);
}

bool TArchiveFolder::IsTemporaryName(const std::string& fileName) {
    const size_t prefix = sizeof cPrefix - 1;
    const size_t suffix = sizeof cSuffix - 1;
    if (fileName.size() != prefix + cUniquePart + suffix ||
        fileName.compare(0, prefix, cPrefix) != 0 ||
        fileName.compare(prefix + cUniquePart, suffix, cSuffix) != 0) {
        return false;
    }
    for (size_t i = prefix; i < prefix + cUniquePart; ++i) {
        if (!std::isalnum(static_cast<unsigned char>(fileName[i]))) {
            return false;
        }
    }
    return true;
}

void TArchiveFolder::RemoveStaleTemporaries(const std::string& folder, TReporter& reporter) {
    std::error_code error;
    fs::directory_iterator it(fs::u8path(folder), error);
    if (error) {
        return;  // no folder yet: nothing was left in it
    }
    for (const fs::directory_entry& entry : it) {
        if (!IsTemporaryName(entry.path().filename().string())) {
            continue;
        }
        std::error_code typeError;
        if (!fs::is_regular_file(entry.symlink_status(typeError)) || typeError) {
            continue;
        }
        const std::string path = entry.path().string();
        std::error_code removeError;
        if (fs::remove(entry.path(), removeError)) {
            reporter.WriteLine(Texts::Local::StaleTemporaryRemoved(path));
        } else if (removeError) {
            reporter.WriteLine(Texts::Local::StaleTemporaryNotRemoved(
                path, TLocalFailure::Reason(removeError.value())));
        }
    }
}
