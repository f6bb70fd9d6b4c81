#pragma once

#include <string>
#include <vector>

#include "backup/TFtpClient.h"
#include "backup/TProgressMeter.h"
#include "backup/TReporter.h"
#include "backup/TSpeedMeter.h"
#include "settings/TRegionalSettings.h"
#include "settings/TRunSettings.h"

// The FTP stage of a backup: connects, then copies a remote folder tree depth-first into
// a local folder, logging every folder ("Adresář ") and file ("Stahuji "), posting the
// average speed, and appending the local path of every downloaded file to LFile.
// Symbolic links, devices and the listed folder's own entries are passed over.
class TFtpDownload {
  public:
    TFtpDownload(TFtpClient& AFtp, TReporter& reporter, const TRegionalSettings& rs,
                 std::vector<std::string>& LFile,
                 TSpeedMeter::TClock clock = TSpeedMeter::SteadyClock());
    // Takes its work handlers off the client, which may outlive it (the dump removal
    // after the walk still uses the session; the speed is posted while this object lives).
    ~TFtpDownload();
    TFtpDownload(const TFtpDownload&) = delete;
    TFtpDownload& operator=(const TFtpDownload&) = delete;

    // Connects with the FTP values of settings, logs "Připojeno k " + address, opens the outer
    // read frame, switches to binary, starts the speed measurement and downloads the FTP
    // folder into localDir. Errors pass on.
    void Run(const TRunSettings& settings, const std::string& localDir);

    void DownloadFolder(const std::string& ARemotePath, const std::string& ALocalPath);
    // Files found and received and the bytes received go to meter too (it must outlive this).
    void SetProgress(TProgressMeter* meter) { FProgress = meter; }

    // Where ARemotePath lacks a trailing "/", one is added; an empty path stays empty.
    static std::string AddSlash(const std::string& Where);
    // A name as the log shows it: UTF-8 as it is, any other bytes one character each
    // (Latin-1). Requests and local files always use the listing's own bytes.
    static std::string ShownName(const std::string& name);
    // A name the walk may request and store: valid for the local file system and free of
    // control bytes, and for a file neither "." nor "..".
    static bool IsDownloadableName(const std::string& name);

  private:
    void Walk(const std::string& remote, const std::string& shown, const std::string& local);

    TFtpClient& FFtp;
    TReporter& FReporter;
    std::vector<std::string>& FLFile;
    TSpeedMeter FMeter;
    TProgressMeter* FProgress = nullptr;
    int64_t FCounted = 0;  // bytes of the client's running count already given to FProgress
};
