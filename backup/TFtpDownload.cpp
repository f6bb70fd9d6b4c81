#include "backup/TFtpDownload.h"

#include <filesystem>
#include <system_error>

#include "backup/TFtpAddress.h"
#include "settings/EMurnoError.h"
#include "settings/Paths.h"
#include "settings/TdmUtils.h"

TFtpDownload::TFtpDownload(TFtpClient& AFtp, TReporter& reporter, const TRegionalSettings& rs,
                           std::vector<std::string>& LFile, TSpeedMeter::TClock clock)
    : FFtp(AFtp), FReporter(reporter), FLFile(LFile), FMeter(reporter, rs, std::move(clock)) {}

TFtpDownload::~TFtpDownload() {
    FFtp.SetOnWorkBegin(nullptr);
    FFtp.SetOnWork(nullptr);
}

void TFtpDownload::Run(const std::string& host, const std::string& user,
                       const std::string& password, const std::string& ftpDir,
                       const std::string& localDir) {
    // The client works in passive mode only.
    FFtp.SetOnWorkBegin([this](TFtpClient& sender, TWorkMode mode, int64_t max) {
        FMeter.FtpWorkBegin(sender, mode, max);
    });
    FFtp.SetOnWork([this](TFtpClient& sender, TWorkMode mode, int64_t count) {
        FMeter.FtpWork(sender, mode, count);
    });
    FFtp.Connect(host, user, password);
    if (FFtp.Connected()) {
        FReporter.ToMainThread("Připojeno k " + host);
    }
    // The outer read frame stays open until the client is released.
    FFtp.BeginReadWork(0);
    FFtp.SetBinary();
    FMeter.Start();
    DownloadFolder(ftpDir, localDir);
}

std::string TFtpDownload::AddSlash(const std::string& Where) {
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
    const std::string localPath = IncludeTrailingDelimiter(ALocalPath);
    const std::string remotePath = AddSlash(ARemotePath);
    std::error_code ignored;  // a folder that cannot be made fails at its first file
    std::filesystem::create_directories(localPath, ignored);
    FReporter.ToMainThread("Adresář " + remotePath);
    FFtp.ChangeDir(remotePath);
    try {
        FFtp.List();
    } catch (const EMurnoError&) {
        // A folder that cannot be listed counts as empty; the walk goes on.
    }

    const std::vector<TListingEntry> entries = FFtp.Entries();
    std::vector<std::string> SubFolders;
    for (const auto& entry : entries) {
        if (entry.Kind == TEntryKind::File) {
            FReporter.ToMainThread("Stahuji " + remotePath + entry.Name);
            if (IsDownloadableName(entry.Name)) {
                FFtp.Get(entry.Name, localPath + entry.Name);
                FLFile.push_back(localPath + entry.Name);
            }
        } else if (entry.Kind == TEntryKind::Folder && IsDownloadableName(entry.Name)) {
            SubFolders.push_back(entry.Name);
        }
    }
    for (const auto& name : SubFolders) {
        DownloadFolder(remotePath + name, localPath + name);
    }
}
