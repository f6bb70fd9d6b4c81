#include "backup/run/TRunLog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>
#include <utility>

#include "backup/archive/TArchiveName.h"
#include "backup/archive/TArchiveRetention.h"
#include "backup/run/TLogText.h"
#include "common/Paths.h"
#include "common/TLocalFailure.h"
#include "common/Texts.h"
#include "settings/TLocalTime.h"
#include "settings/TTextFormat.h"
#include "settings/TdmUtils.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* cExtension = ".log";
// More runs than this in one second are a loop gone wrong, not a user.
constexpr int cMostNumbers = 1000;

}  // namespace

TRunLog::TRunLog(std::shared_ptr<TReporter> inner, const std::string& appDataDir,
                 const std::string& user, const std::string& stamp, TRegionalSettings rs)
    : FInner(std::move(inner)), FRegionalSettings(std::move(rs)) {
    const std::string folder = Folder(appDataDir);
    const std::string name = TArchiveName::FileName(user, stamp, cExtension);
    const std::string path = folder + name;
    std::error_code ignored;  // a folder that cannot be made shows when the file is opened
    fs::create_directories(fs::u8path(folder), ignored);
    fs::permissions(fs::u8path(folder), fs::perms::owner_all, fs::perm_options::replace, ignored);
    std::lock_guard guard(FLock);
    // The user name must not lead the record into another folder.
    if (!TdmUtils::IsValidFileName(name)) {
        FInner->WriteLine(Fail(path, EINVAL));
        return;
    }
    // Two runs in the same second (a backup and the restore right after it, or a run that
    // failed at once) each get their own record, numbered like archives, so neither is read
    // as the other's.
    std::string numbered = path;
    for (int number = 1; number <= cMostNumbers; ++number) {
        numbered = TArchiveName::Numbered(path, number);
        FHandle = ::open(fs::u8path(numbered).c_str(),
                         O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0600);
        if (FHandle >= 0 || errno != EEXIST) {
            break;
        }
    }
    if (FHandle < 0 || ::fchmod(FHandle, 0600) != 0) {
        FInner->WriteLine(Fail(numbered, errno));
        return;
    }
    FPath = numbered;
    for (const std::string& old :
         TArchiveRetention::Surplus(folder, user, cExtension, cKept,
                                    fs::u8path(numbered).filename().string(), FRegionalSettings)) {
        fs::remove(fs::u8path(old), ignored);
    }
}

TRunLog::~TRunLog() {
    if (FHandle >= 0) {
        ::close(FHandle);
    }
}

std::string TRunLog::Failure() const {
    std::lock_guard guard(FLock);
    return FFailure;
}

bool TRunLog::Written() const {
    std::lock_guard guard(FLock);
    return FFailure.empty() && FBytes > 0;
}

std::string TRunLog::Fail(const std::string& path, int error) {
    if (FHandle >= 0) {
        ::close(FHandle);
        FHandle = -1;
    }
    FFailure = Texts::Backup::RunLogNotWritten(path, TLocalFailure::Reason(error));
    return FFailure;
}

std::string TRunLog::Folder(const std::string& appDataDir) {
    return IncludeTrailingDelimiter(appDataDir) + "logs" + PathDelimiter();
}

void TRunLog::WriteLine(const std::string& message) {
    std::string failure;
    {
        std::lock_guard guard(FLock);
        if (FHandle >= 0) {
            const std::string lines = TLogText::Lines(
                TTextFormat::LogStamp(FRegionalSettings, TLocalTime::Now()), message);
            size_t done = 0;
            while (done < lines.size()) {
                const ssize_t n = ::write(FHandle, lines.data() + done, lines.size() - done);
                if (n < 0 && errno == EINTR) {
                    continue;
                }
                if (n <= 0) {
                    failure = Fail(FPath, n < 0 ? errno : ENOSPC);
                    break;
                }
                done += static_cast<size_t>(n);
            }
            FBytes += static_cast<int64_t>(done);
        }
    }
    FInner->WriteLine(message);
    if (!failure.empty()) {
        FInner->WriteLine(failure);  // said once, after the line that did not go in
    }
}

void TRunLog::PostSpeed(const std::string& speed) {
    FInner->PostSpeed(speed);
}

void TRunLog::SetRunning(bool running) {
    FInner->SetRunning(running);
}
