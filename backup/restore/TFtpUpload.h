#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "backup/archive/TZipRecords.h"
#include "backup/base/TReporter.h"
#include "backup/ftp/TFtpClient.h"
#include "backup/ftp/TRetryPolicy.h"

// Puts entries of an archive onto the host over a logged-in session (FTP, FTPS or SFTP), on
// up to a number of connections at once, each streamed from the archive without unpacking
// it. Every file goes up under a temporary name in its folder and is renamed over its
// target only once it is complete, so that a visitor never gets a half-written file; folders
// missing on the way are made. Its time is then set to the entry's (MFMT, or the SFTP
// attributes), and a replaced file's permissions are given back; a server that offers
// neither time gets one log line. A transient failure starts
// the file again after the policy's back-off; a server that refuses one file leaves it out
// with a line and the rest go on. A cancel or a failure of the run removes the temporary
// names it made. Nothing else on the host is touched.
class TFtpUpload {
  public:
    struct TFile {
        TZipEntry Entry;
        std::string Folder;  // the remote folder, with its trailing "/"
        std::string Name;
        std::string Shown;  // as the log names it
        // The permission bits of the file it replaces, given back after the rename (a
        // wp-config.php kept at 0600 must not come back readable to all); -1: the server's.
        int Mode = -1;
    };

    TFtpUpload(TFtpClient& ftp, TReporter& reporter, TRetryPolicy policy, int connections);

    // Throws the failure that ends the run (after the clean-up), ECancelled on a cancel.
    void Run(const std::string& archivePath, const std::vector<TFile>& files);

    // The files the server refused, each named with its reason in the log.
    int LeftOut() const { return FLeftOut; }
    std::uint64_t Bytes() const { return FBytes; }

    // The name a file goes up under. It keeps the file's own ending, so that a web server
    // asked for it meanwhile runs a script as a script instead of showing its text.
    static std::string TemporaryName(const std::string& name);

  private:
    void Transfer(const std::string& archivePath, const std::vector<TFile>& files);
    // Deletes the temporary names of files that did not finish; never throws.
    void RemoveTemporaries(const std::vector<TFile>& files) noexcept;
    std::vector<std::string> AfterUpload(const TFile& file) const;

    TFtpClient& FFtp;
    TReporter& FReporter;
    TRetryPolicy FPolicy;
    int FConnections;
    std::vector<size_t> FUnfinished;  // files whose temporary name may exist
    bool FTimesNoted = false;
    int FLeftOut = 0;
    std::uint64_t FBytes = 0;
};
