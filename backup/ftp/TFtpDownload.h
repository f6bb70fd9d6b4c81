#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "backup/base/TProgressMeter.h"
#include "backup/base/TReporter.h"
#include "backup/ftp/TFtpClient.h"
#include "backup/ftp/TFtpDownloadPool.h"
#include "backup/ftp/TFtpDownloadTree.h"
#include "backup/ftp/TRetryPolicy.h"
#include "backup/ftp/TSpeedMeter.h"
#include "settings/TRegionalSettings.h"
#include "settings/TRunSettings.h"

// The FTP stage of a backup: connects, then copies a remote folder tree into a local folder,
// logging every folder ("Adresář ") and file ("Stahuji "), posting the average speed, and
// appending the local path of every downloaded file to LFile. Symbolic links are never
// walked into: one whose target the listing gives becomes a local link (archived as a link),
// any other is asked for as a file; devices and the listed folder's own entries are passed
// over. An MLSD that may leave links out (ProFTPD's) has the folder's long listing read too,
// and the links only that shows join the folder (TListingMerge).
// A file or subfolder the server refuses is left out with a line naming it and the reason.
// A listing the server cuts short is asked for again in two parts (TListingParts); a folder
// they do not cover whole is unreadable, never archived in part.
//
// Listings run ahead of the transfers and everything runs on up to "FtpConnections"
// connections at once; the log, LFile and the outcome are exactly those of a depth-first
// pre-order walk done one request at a time (see TFtpDownloadTree). A folder nested deeper
// than 256 levels, or with a remote path longer than 4096 bytes, ends the run.
//
// A listing, folder change or retrieval that fails for a transient reason (TRetryPolicy) is
// started again on a fresh connection after a back-off, up to "Retries" times, while the
// other connections go on working; a retrieval goes on from where it broke off when the
// server offers REST STREAM (or over SFTP), otherwise it starts again from its first byte.
// A resumed retrieval starts a little before the break and is trusted only where those bytes
// match what arrived before and the server's size is still the listed one; otherwise the
// file comes again from its first byte, with a line naming it. Each retry is one log line
// after the folder's or file's own line.
//
// Names are requested with their exact bytes: over SFTP any name, over FTP folder names
// with control bytes too. A file name with control bytes over FTP (libcurl sends it only as
// a listing command, whose data it converts as text) and a folder name holding CR or LF
// (which no FTP command carries) are left out with their own line.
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
    // folder into localDir on settings.FtpConnections connections at once (1 to 10; a
    // server that refuses extra connections lowers the number for the run with one log
    // line). Errors pass on.
    void Run(const TRunSettings& settings, const std::string& localDir);

    // The walk of a connected session. Afterwards the session's current folder is the last
    // folder entered.
    void DownloadFolder(const std::string& ARemotePath, const std::string& ALocalPath);
    // The first back-off of a retry (then doubled each time); tests shorten it.
    void SetRetryDelay(std::chrono::milliseconds delay) { FRetryDelay = delay; }
    // Files found and received and the bytes received go to meter too (it must outlive this).
    void SetProgress(TProgressMeter* meter) { FProgress = meter; }

    // Each downloaded file as it joins LFile, in LFile's order, on the walk's thread.
    using TOnFile = std::function<void(const std::string& localPath)>;
    void SetOnFile(TOnFile onFile) { FOnFile = std::move(onFile); }

    // The bytes of every file listed so far (as the listings give sizes), after each listing,
    // on the walk's thread; a throw ends the walk.
    using TOnListed = std::function<void(int64_t listedBytes)>;
    void SetOnListed(TOnListed onListed) { FOnListed = std::move(onListed); }
    // Asked once for each listed file, by the local path it would get: whether an earlier
    // archive holds it unchanged at this size and listed time. A file it takes is not
    // fetched; it joins LFile in its place all the same and goes to onReused instead of
    // onFile (no local file exists).
    using TReuse = std::function<bool(const std::string& localPath, const TListingEntry& listed)>;
    void SetReuse(TReuse reuse, TOnFile onReused) {
        FReuse = std::move(reuse);
        FOnReused = std::move(onReused);
    }
    // Files taken from an earlier archive, and their listed bytes.
    int64_t ReusedFiles() const { return FReusedFiles; }
    int64_t ReusedBytes() const { return FReusedBytes; }

    // Folders whose listing failed (other than 450, an empty folder), even where asked for a
    // second time: each is logged with the server's reason and counts as empty, the walk
    // goes on. A run with any is incomplete.
    int UnreadableFolders() const { return FLeftOut.Folders; }
    // Files the server refused to send (or whose names cannot be asked for): each is logged
    // with the reason and left out, the walk goes on. A run with any is incomplete.
    int LeftOutFiles() const { return FLeftOut.Files; }
    // Both, with the first few paths, for the end of the run.
    const TLeftOut& LeftOut() const { return FLeftOut; }

    // LFile and onFile name each file by its path in the local mirror, which names it in the
    // archive. A name the local file system cannot hold (over 255 bytes, a path over
    // PATH_MAX) is downloaded under a spare name instead: where the file's bytes are.
    std::string StoredPath(const std::string& localPath) const;

    // A resumed transfer starts this many bytes before the end of what has arrived and
    // compares them with the local file first.
    static constexpr int64_t cResumeOverlap = 64 * 1024;

  private:
    class TOpenFiles;

    void Dispatch(TFtpDownloadTree& tree, TFtpDownloadPool& pool, TOpenFiles& files);
    void Take(TFtpDownloadTree& tree, TFtpDownloadPool& pool, TOpenFiles& files,
              TFtpDownloadPool::TDone& done, int working);
    // A failed request that the policy tries again: noted in the tree and put aside until
    // its back-off ends. False when its failure is final.
    // A refusal for too many connections shrinks the pool; true when done was one.
    bool ShrinkOnRefusal(TFtpDownloadPool& pool, const TFtpDownloadPool::TDone& done, int working);
    void TakeListing(TFtpDownloadTree& tree, const TFtpDownloadPool::TDone& done, bool tooMany);
    // A listing of a folder that the server cut short, asked for in parts (TListingParts).
    void TakePart(TFtpDownloadTree& tree, const TFtpDownloadPool::TDone& done);
    // partial: the line of a listing that may lack entries (TFtpDownloadTree::ListedInPart).
    void TakeEntries(TFtpDownloadTree& tree, size_t node, const std::vector<TListingEntry>& entries,
                     const std::string& partial = {});
    // A full listing whose links lack targets or that may lack links: false, or true when a
    // long listing that names them is asked for first (TListingMerge).
    bool AskForTargets(TFtpDownloadTree& tree, const TFtpDownloadPool::TDone& done);
    void TakeFile(TFtpDownloadTree& tree, TOpenFiles& files, const TFtpDownloadPool::TDone& done,
                  bool tooMany);
    bool Retry(TFtpDownloadTree& tree, const TFtpDownloadPool::TDone& done);
    // The request of a listing, and of a file (false when the file failed before it).
    void ListingRequest(size_t node, const std::string& remote, TFtpClientRequest& request) const;
    bool FileRequest(TFtpDownloadTree& tree, TOpenFiles& files, size_t node,
                     TFtpClientRequest& request);
    // A resumed file that did not go on with the same bytes comes again from byte 0, with
    // a line naming it; true when done was one.
    bool ResumeFailed(TFtpDownloadTree& tree, TOpenFiles& files,
                      const TFtpDownloadPool::TDone& done);
    // The files of a folder just listed that an earlier archive holds unchanged.
    void TakeReused(TFtpDownloadTree& tree, size_t folder,
                    const std::vector<TListingEntry>& entries);
    // Requests whose back-off has ended go back to the tree's waiting work.
    void ReleaseDue(TFtpDownloadTree& tree);
    // The file's local copy could not be written (errno says why): the walk ends there.
    static void FileNotWritten(TFtpDownloadTree& tree, size_t node);

    // A folder being listed in parts: the command of the part it waits for, the parts come
    // so far and the server's reply that cut the first listing short.
    // A folder listed in full whose links came without targets (MLSD on ProFTPD and
    // Pure-FTPd), or by an MLSD that may leave links out (ProFTPD's), waits in the same way
    // for a long listing that names them (Targets): Forward then holds the first listing.
    struct TPart {
        std::string Command;
        std::string Forward;
        std::string Reply;
        bool Targets = false;
    };

    TFtpClient& FFtp;
    TReporter& FReporter;
    std::vector<std::string>& FLFile;
    TSpeedMeter FMeter;
    int FConnections = TRunSettings().FtpConnections;
    std::chrono::milliseconds FRetryDelay = TRetryPolicy::cBaseDelay;
    TRetryPolicy FPolicy;
    // Requests waiting out their back-off, by the time they may start again.
    std::multimap<TFtpDownloadPool::TTime, TRetryPolicy::TKey> FDelayed;
    std::map<size_t, TPart> FParts;  // by folder
    // The pool's line is posted once every request started before the first refusal has
    // ended, so that it names the number of connections the server really takes.
    bool FShrunk = false;
    bool FShrinkReported = false;
    uint64_t FShrinkMark = 0;
    int FRefusalsInARow = 0;
    TLeftOut FLeftOut;
    TProgressMeter* FProgress = nullptr;
    TOnFile FOnFile;
    TOnListed FOnListed;
    int64_t FListedBytes = 0;
    TReuse FReuse;
    TOnFile FOnReused;
    std::set<std::string> FReusedPaths;  // until handed on
    int64_t FReusedFiles = 0;
    int64_t FReusedBytes = 0;
    int64_t FCounted = 0;        // bytes of the client's running count already given to FProgress
    std::set<size_t> FNoResume;  // files whose server ignored REST
    std::map<std::string, std::string> FStored;  // local path -> spare name, where they differ
};
