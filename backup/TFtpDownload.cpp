/*
 * Drives one FTP download. Run installs work handlers on the client that feed both the speed meter
 * and the optional progress meter, then connects, opens the outer read frame and walks the remote
 * tree. Walk enters each folder, lists it, fetches its files in listing order and only then
 * recurses into its subfolders, so all of a folder's files arrive before any deeper folder is
 * touched. Every fetched local path is appended to the caller's list. The destructor takes the
 * handlers off the client, because the client outlives this object.
 */
#include "backup/TFtpDownload.h"

#include <cstdint>
#include <filesystem>
#include <system_error>

#include "backup/TFtpAddress.h"
#include "common/EMurnoError.h"
#include "common/Paths.h"
#include "common/TText.h"
#include "common/Texts.h"
#include "settings/TdmUtils.h"

namespace {}  // namespace

TFtpDownload::TFtpDownload(TFtpClient& AFtp, TReporter& reporter, const TRegionalSettings& rs,
                           std::vector<std::string>& LFile, TSpeedMeter::TClock clock)
    : FFtp(AFtp), FReporter(reporter), FLFile(LFile), FMeter(reporter, rs, std::move(clock)) {}

TFtpDownload::~TFtpDownload() {
    // Cleared so that the client can never call lambdas that capture this object after it is
    // destroyed.
    FFtp.SetOnWorkBegin(nullptr);
    FFtp.SetOnWork(nullptr);
}

void TFtpDownload::Run(const TRunSettings& settings, const std::string& localDir) {
    // The client works in passive mode only.
    FFtp.SetOnWorkBegin([this](TFtpClient& sender, TWorkMode mode, int64_t max) {
        FMeter.FtpWorkBegin(sender, mode, max);
        // Reset together with the client's running count, so that the next deltas start again from
        // zero.
        FCounted = 0;
    });
    FFtp.SetOnWork([this](TFtpClient& sender, TWorkMode mode, int64_t count) {
        FMeter.FtpWork(sender, mode, count);
        if (FProgress != nullptr) {
            // The client reports running totals, so only the growth since the last call is added:
            // totals of 4096 and then 10000 add 4096 and then 5904.
            FProgress->AddBytes(count - FCounted);
            FCounted = count;
        }
    });
    FFtp.Connect(settings.FtpAddress, settings.FtpUserName, settings.FtpPassword);
    if (FFtp.Connected()) {
        FReporter.ToMainThread(Texts::Backup::cConnectedTo + settings.FtpAddress);
    }
    // The outer read frame stays open until the client is released.
    FFtp.BeginReadWork(0);
    FFtp.SetBinary();
    FMeter.Start();
    if (FProgress != nullptr) {
        FProgress->StartDownload();
    }
    DownloadFolder(settings.FtpDir, localDir);
    if (FProgress != nullptr) {
        FProgress->WalkDone();
    }
}

std::string TFtpDownload::AddSlash(const std::string& Where) {
    // An empty path stays empty rather than becoming "/": "a" becomes "a/", "a/" is returned as it
    // is.
    if (Where.empty() || Where.back() == '/') {
        return Where;
    }
    return Where + "/";
}

bool TFtpDownload::IsDownloadableName(const std::string& name) {
    return TdmUtils::IsValidFileName(name) && !TFtpAddress::HasControlByte(name) && name != "." &&
           name != "..";
}

void TFtpDownload::DownloadFolder(const std::string& ARemotePath, const std::string& ALocalPath) {
    Walk(ARemotePath, ShownName(ARemotePath), ALocalPath);
}

void TFtpDownload::Walk(const std::string& remote, const std::string& shown,
                        const std::string& local) {
    const std::string localPath = IncludeTrailingDelimiter(local);
    const std::string remotePath = AddSlash(remote);
    const std::string shownPath = AddSlash(shown);
    std::error_code ignored;  // a folder that cannot be made fails at its first file
    std::filesystem::create_directories(localPath, ignored);
    FReporter.ToMainThread(Texts::Backup::cFolderLine + shownPath);
    // A folder that cannot be entered throws out of the whole walk, unlike a failed listing just
    // below.
    FFtp.ChangeDir(remotePath);
    try {
        FFtp.List();
    } catch (const EMurnoError&) {
        // A folder that cannot be listed counts as empty; the walk goes on.
    }

    // Taken as a copy because the recursive Walk calls below list other folders and replace the
    // client's entries.
    const std::vector<TListingEntry> entries = FFtp.Entries();
    std::vector<std::string> SubFolders;
    for (const auto& entry : entries) {
        if (entry.Kind == TEntryKind::File) {
            FReporter.ToMainThread(Texts::Backup::cFileLine + shownPath + ShownName(entry.Name));
            // A file whose name fails the check is still logged, but it is never requested and
            // never reaches the file list.
            if (IsDownloadableName(entry.Name)) {
                if (FProgress != nullptr) {
                    FProgress->FileFound(0);  // the listing gives no sizes
                }
                FFtp.Get(entry.Name, localPath + entry.Name);
                FLFile.push_back(localPath + entry.Name);
                if (FProgress != nullptr) {
                    FProgress->FileDone();
                }
            }
        } else if (entry.Kind == TEntryKind::Folder && IsDownloadableName(entry.Name)) {
            // Subfolders are walked only after every file of this folder. Remote and local paths
            // use the listing's own bytes, and ShownName is used only for the log.
            SubFolders.push_back(entry.Name);
        }
    }
    for (const auto& name : SubFolders) {
        Walk(remotePath + name, shownPath + ShownName(name), localPath + name);
    }
}

std::string TFtpDownload::ShownName(const std::string& name) {
    if (TText::IsUtf8(name)) {
        return name;
    }
    std::string shown;
    for (unsigned char c : name) {
        // ASCII bytes are kept. Any other byte becomes the two-byte UTF-8 form of the same code
        // point, so 0xE9 becomes 0xC3 0xA9.
        if (c < 0x80) {
            shown += static_cast<char>(c);
        } else {
            shown += static_cast<char>(0xC0 | (c >> 6));
            shown += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return shown;
}
