/*
 * Replaces a file's content through a hidden temporary file beside it. The target is first
 * resolved through a symbolic link and its permission bits are read. TDurableWrite then fills the
 * temporary file, it is renamed over the target, and the folder is synced last so that the rename
 * itself lasts.
 */
#include "common/TAtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "common/TDurableWrite.h"

namespace {

std::string ResolvedTarget(const std::string& path) {
    std::error_code ec;
    const std::filesystem::path p(path);
    if (!std::filesystem::is_symlink(p, ec)) {
        return path;
    }
    // canonical resolves the whole chain of links; when it fails, as for a link whose target is
    // missing, the path itself is used.
    const auto target = std::filesystem::canonical(p, ec);
    return ec ? path : target.string();
}

}  // namespace

bool TAtomicFile::Replace(const std::string& path, const std::string& bytes, mode_t newFileMode) {
    const std::string target = ResolvedTarget(path);
    const std::filesystem::path targetPath(target);
    std::string folder = targetPath.parent_path().string();
    if (folder.empty()) {
        folder = ".";
    }

    mode_t mode = newFileMode;
    struct stat st {};
    // Masking with 07777 keeps the permission, set-id and sticky bits and drops the file type; a
    // missing or non-regular target falls back to newFileMode.
    if (::stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        mode = st.st_mode & 07777;
    }

    // The temporary file lies in the target's own folder, so the rename stays within one file
    // system and is atomic.
    std::string temp = folder + "/." + targetPath.filename().string() + ".XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool ok = TDurableWrite::WriteAndClose(fd, mode, bytes) &&
                    ::rename(temp.c_str(), target.c_str()) == 0;
    if (!ok) {
        ::unlink(temp.c_str());
        return false;
    }
    TDurableWrite::SyncFolder(folder);
    return true;
}
