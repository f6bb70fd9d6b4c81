#include "backup/run/TRunLog.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>

#include "backup/archive/TArchiveName.h"
#include "backup/archive/TArchiveRetention.h"
#include "backup/run/TLogText.h"
#include "common/Paths.h"
#include "common/Texts.h"
#include "settings/TLocalTime.h"
#include "settings/TTextFormat.h"
#include "settings/TdmUtils.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* cExtension = ".log";

}  // namespace

TRunLog::TRunLog(std::shared_ptr<TReporter> inner, const std::string& appDataDir,
                 const std::string& user, const std::string& stamp, TRegionalSettings rs)
    : FInner(std::move(inner)), FRegionalSettings(std::move(rs)) {
    const std::string folder = Folder(appDataDir);
    const std::string name = TArchiveName::FileName(user, stamp, cExtension);
    const std::string path = folder + name;
    std::error_code ignored;  // a folder that cannot be made shows when the file is opened
    fs::create_directories(fs::u8path(folder), ignored);
    // The user name must not lead the record into another folder.
    if (!TdmUtils::IsValidFileName(name)) {
        FInner->ToMainThread(Texts::Backup::RunLogNotWritten(path, std::strerror(EINVAL)));
        return;
    }
    // A run in the same second (one that failed at once) adds to the same record.
    errno = 0;
    FFile.open(fs::u8path(path), std::ios::binary | std::ios::app);
    if (!FFile) {
        FInner->ToMainThread(Texts::Backup::RunLogNotWritten(path, std::strerror(errno)));
        return;
    }
    FPath = path;
    for (const std::string& old :
         TArchiveRetention::Surplus(folder, user, cExtension, cKept, name, FRegionalSettings)) {
        fs::remove(fs::u8path(old), ignored);
    }
}

std::string TRunLog::Folder(const std::string& appDataDir) {
    return IncludeTrailingDelimiter(appDataDir) + "logs" + PathDelimiter();
}

void TRunLog::ToMainThread(const std::string& message) {
    {
        std::lock_guard guard(FLock);
        if (FFile.is_open()) {
            FFile << TLogText::Lines(TTextFormat::LogStamp(FRegionalSettings, TLocalTime::Now()),
                                     message);
            FFile.flush();
        }
    }
    FInner->ToMainThread(message);
}

void TRunLog::PostSpeed(const std::string& speed) {
    FInner->PostSpeed(speed);
}

void TRunLog::SetRunning(bool running) {
    FInner->SetRunning(running);
}
