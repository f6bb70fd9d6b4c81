/*
 * Makes one folder per process on the first call to Path, under /dev/shm when that is a directory
 * and otherwise under the temporary folder. The function-local static removes it with its contents
 * at normal exit.
 */
#include "TFuzzFolder.h"

#include <cstdlib>
#include <string>
#include <system_error>

namespace {

class TOwnedFolder {
  public:
    TOwnedFolder() {
        std::error_code ec;
        const bool shm = std::filesystem::is_directory("/dev/shm", ec);
        std::string pattern =
            (shm ? std::filesystem::path("/dev/shm") : std::filesystem::temp_directory_path()) /
            "murno-fuzz-XXXXXX";
        // mkdtemp fills in the XXXXXX inside pattern itself.
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::abort();
        }
        FPath = pattern;
    }
    ~TOwnedFolder() {
        std::error_code ec;
        std::filesystem::remove_all(FPath, ec);
    }
    TOwnedFolder(const TOwnedFolder&) = delete;
    TOwnedFolder& operator=(const TOwnedFolder&) = delete;

    std::filesystem::path FPath;
};

}  // namespace

const std::filesystem::path& TFuzzFolder::Path() {
    static const TOwnedFolder folder;
    return folder.FPath;
}
