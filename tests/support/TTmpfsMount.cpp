/*
 * Mounts tmpfs on the folder in the constructor and unmounts it in the destructor. A refused mount
 * is recorded with the errno text instead of throwing.
 */
#include "support/TTmpfsMount.h"

#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

TTmpfsMount::TTmpfsMount(const std::string& folder, const std::string& options, bool readOnly)
    : FFolder(folder) {
    std::filesystem::create_directories(folder);
    const unsigned long flags = readOnly ? MS_RDONLY : 0;
    FMounted = ::mount("tmpfs", folder.c_str(), "tmpfs", flags, options.c_str()) == 0;
    if (!FMounted) {
        FError = std::string("mount tmpfs on ") + folder + ": " + std::strerror(errno);
    }
}

TTmpfsMount::~TTmpfsMount() {
    // MNT_DETACH lets the unmount go through even while files there are still open.
    if (FMounted) {
        ::umount2(FFolder.c_str(), MNT_DETACH);
    }
}
