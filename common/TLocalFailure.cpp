/*
 * Turns the errno value of a failed local file operation into an EMurnoError. Its kind comes from
 * TErrnoKind, and its text names the action, the path and a reason taken from Texts::Local. For a
 * full disk or quota, the text also gives the folder, the bytes still needed and the bytes free
 * there.
 */
#include "common/TLocalFailure.h"

#include <sys/statvfs.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "common/TErrnoKind.h"
#include "common/Texts.h"

EMurnoError TLocalFailure::Of(int error, const std::string& what, const std::string& path,
                              int64_t needed) {
    const TErrorKind kind = TErrnoKind::Of(error);
    if (kind == TErrorKind::DiskFull) {
        const std::string folder = FolderOf(path);
        return EMurnoError(kind, Texts::Local::DiskFull(folder, needed, FreeBytes(folder)) + " (" +
                                     what + " \"" + path + "\": " + Reason(error) + ")");
    }
    // For example, Of(EACCES, "Stream write error", "/d/f") gives kind LocalPermission and the
    // text Stream write error "/d/f": followed by the cDenied reason.
    return EMurnoError(kind, what + " \"" + path + "\": " + Reason(error));
}

std::string TLocalFailure::Reason(int error) {
    namespace T = Texts::Local;
    switch (error) {
        case ENOSPC:
            return T::cNoSpace;
        case EDQUOT:
            return T::cQuota;
        case EFBIG:
            return T::cTooBig;
        case EACCES:
        case EPERM:
            return T::cDenied;
        case EROFS:
            return T::cReadOnly;
        case ENOENT:
            return T::cMissing;
        case ENOTDIR:
            return T::cNotAFolder;
        case EISDIR:
            return T::cIsAFolder;
        case EEXIST:
            return T::cExists;
        case ENAMETOOLONG:
            return T::cNameTooLong;
        case EIO:
            return T::cIo;
        case EMFILE:
        case ENFILE:
            return T::cTooManyOpen;
        case ELOOP:
            return T::cLinkLoop;
        case EINVAL:
            return T::cInvalid;
        default:
            // Any other number keeps both its value and the system's strerror text, so the reader
            // still learns something.
            return T::OtherError(error, std::strerror(error));
    }
}

int64_t TLocalFailure::FreeBytes(const std::string& folder) {
    struct statvfs info {};
    if (::statvfs(std::filesystem::u8path(folder).c_str(), &info) != 0) {
        return -1;
    }
    // f_bavail counts the blocks left to unprivileged writers and f_frsize their size: 1000 blocks
    // of 4096 bytes give 4096000.
    return static_cast<int64_t>(info.f_bavail) * static_cast<int64_t>(info.f_frsize);
}

std::string TLocalFailure::FolderOf(const std::string& path) {
    // A path ending in '/' already names a folder.
    if (!path.empty() && path.back() == '/') {
        return path;
    }
    const std::filesystem::path parent = std::filesystem::u8path(path).parent_path();
    // A bare name such as "a.txt" has no parent, so its folder is the current one, ".".
    return parent.empty() ? std::string(".") : parent.string();
}
