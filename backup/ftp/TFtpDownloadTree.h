#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "backup/base/TLeftBehind.h"
#include "backup/base/TReporter.h"
#include "backup/ftp/TListingParser.h"
#include "common/TErrorKind.h"

// The remote folder tree as far as it is known, with the state of every listing and file,
// and the report of the walk in depth-first pre-order: a folder's line, the lines of its
// files in listing order, then its subfolders one after the other, each with its whole
// subtree. Work may finish in any order; a line is posted only once everything before it
// has been posted, a file reaches LFile only once it and everything before it has arrived,
// and the first failure in walk order is the run's failure. No network, no threads.
class TFtpDownloadTree {
  public:
    enum class TState { Waiting, Running, Done, Failed };
    // A folder deeper than this, or whose remote path is longer, is never entered.
    static constexpr int cMaxDepth = 256;
    static constexpr size_t cMaxPathBytes = 4096;
    // A folder whose path holds a longer name (no file system takes one) is never entered.
    static constexpr size_t cMaxNameBytes = 255;
    // The longest local path Linux opens (PATH_MAX, its end included).
    static constexpr size_t cMaxLocalPathBytes = 4096;

    struct TFolder {
        std::string Remote;  // with its trailing "/" (none for the empty login folder)
        std::string Shown;   // as the log shows it
        std::string Local;   // with its trailing delimiter
        std::vector<uint32_t> Key;
        int64_t ListedTime = -1;  // as the parent's listing gave it (UTC); -1 when it did not
        int Depth = 0;
        TState State = TState::Waiting;
        bool TooDeep = false;
        bool NameTooLong = false;
        bool Retried = false;  // a failed listing has been asked for a second time
        std::string Error;     // why the folder could not be entered (Failed)
        TErrorKind ErrorKind = TErrorKind::Internal;
        std::string Unreadable;          // why its listing failed for good (Done, no entries)
        std::string Partial;             // the line of a listing that may lack entries (Done)
        std::vector<std::string> Notes;  // lines after its folder line (retries)
        size_t NotesPosted = 0;
        std::vector<size_t> Files;
        std::vector<size_t> SubFolders;
    };
    struct TFile {
        size_t Folder = 0;
        std::string Name;         // the listing's own bytes
        std::string Line;         // the log line
        std::string Local;        // its path in the local mirror, which names it in the archive
        std::string Stored;       // where its bytes go: Local, or a spare name (see SpareName)
        int64_t ListedSize = -1;  // as the folder's listing gave it; -1 when it did not
        int64_t ListedTime = -1;  // the same for its time (UTC)
        TTimePrecision ListedPrecision = TTimePrecision::None;
        std::vector<uint32_t> Key;
        bool Downloadable = false;
        // Listed as a link: never walked into; kept as a link where the listing gives the
        // target, otherwise asked for as a file.
        bool Link = false;
        bool Created = false;  // the local file is ours
        bool Reused = false;   // an earlier archive holds it: not fetched
        std::string LeftOut;   // why it is not in the archive (Done): a refusal of this file
        TState State = TState::Waiting;
        std::string Error;
        TErrorKind ErrorKind = TErrorKind::Internal;
        std::vector<std::string> Notes;  // lines after its file line (retries)
        size_t NotesPosted = 0;
    };

    // sftp: names are requested over SFTP, which carries any byte but NUL.
    TFtpDownloadTree(const std::string& remote, const std::string& shown, const std::string& local,
                     bool sftp = false);

    const TFolder& Folder(size_t index) const { return FFolders[index]; }
    const TFile& File(size_t index) const { return FFiles[index]; }

    // The earliest folder in walk order still to be listed; its local folder is created
    // (the outcome is not looked at: a folder that cannot be made fails at its first file).
    bool NextListing(size_t& folder);
    // The earliest file in walk order still to be fetched.
    bool NextFile(size_t& file);

    // A listing arrived: its files and folders join the tree in listing order.
    void Listed(size_t folder, const std::vector<TListingEntry>& entries);
    // A listing to be asked for once more: as its one retry, or (retry false) because it
    // never reached the server.
    void ListAgain(size_t folder, bool retry);
    // A listing that failed for good: the folder counts as empty; reason says why.
    void ListingFailed(size_t folder, const std::string& reason);
    // A listing that arrived but may lack entries: what it holds joins the tree, and the
    // folder counts as one left out, with line as its reason.
    void ListedInPart(size_t folder, const std::vector<TListingEntry>& entries,
                      const std::string& line);
    // The folder could not be entered: the walk ends there with this error.
    void EntryFailed(size_t folder, TErrorKind kind, const std::string& error);

    // A line about the folder's listing or the file's transfer (a retry), posted after the
    // folder's or the file's own line, in the order the notes were made.
    void NoteFolder(size_t folder, std::string line);
    void NoteFile(size_t file, std::string line);

    // The local file has been created (and so may be removed after a failure).
    void FileCreated(size_t file);
    void FileDone(size_t file);
    // A file still waiting that an earlier archive holds unchanged: done without a transfer,
    // its line says so.
    void Reuse(size_t file);
    // Gives a local file or folder a listed time (UTC seconds; nothing when negative), so
    // that the archive carries the server's time.
    static void StampTime(const std::string& local, int64_t time);
    // A file to be fetched once more (nothing of it has been written).
    void FetchAgain(size_t file);
    void FileFailed(size_t file, TErrorKind kind, const std::string& error);
    // The server refused this one file: its local file goes, the walk goes on and its line
    // names the reason.
    void FileLeftOut(size_t file, const std::string& reason);

    // Posts every line whose turn has come and appends the finished files to LFile, and each
    // folder below the top that holds nothing to archive as its local path with the trailing
    // delimiter (with the listed time, where there is one, as its modification time). True
    // once the whole walk has been reported; throws the first failure in walk order.
    bool Report(TReporter& reporter, std::vector<std::string>& LFile);
    // After a failure reported by Report: removes the local files and folders made for
    // the part of the walk after the failure, as a walk one by one would never have
    // reached them.
    void RemoveAhead() const;

    // The last folder whose line was posted.
    const std::string& LastFolder() const { return FLastFolder; }
    // Folders whose listing failed for good, as far as reported; each has had its line.
    int UnreadableFolders() const { return FLeftOut.Folders; }
    // Files left out, as far as reported; each has had its line.
    int LeftOutFiles() const { return FLeftOut.Files; }
    // Both, with the first few paths.
    const TLeftOut& LeftOut() const { return FLeftOut; }

  private:
    using TKey = std::vector<uint32_t>;
    struct TFrame {
        size_t Folder;
        int Step;
        size_t Index;
    };

    // A listed link with its target becomes a local link, done without a transfer.
    void KeepLink(TFile& file, const std::string& target);
    [[noreturn]] void Fail(const TKey& key, TErrorKind kind, const std::string& error);
    // Where a file whose local path the file system cannot hold (a name over 255 bytes, a
    // path over PATH_MAX) is kept: a name in the top folder that the top folder's listing
    // does not hold.
    std::string SpareName(size_t file) const;
    // Why an entry the listings could not tell is left out.
    static std::string DoubtReason(TEntryDoubt doubt);
    std::string UnusableNameReason(const std::string& name, const std::string& what) const;
    bool IsEmptyToArchive(const TFolder& folder) const;

    static void PostNotes(TReporter& reporter, const std::vector<std::string>& notes,
                          size_t& posted);

    bool FSftp;
    std::set<std::string> FTopNames;  // the top folder's listing
    std::vector<TFolder> FFolders;
    std::vector<TFile> FFiles;
    std::set<std::pair<TKey, size_t>> FPendingListings;
    std::set<std::pair<TKey, size_t>> FPendingFiles;
    std::vector<std::pair<TKey, std::string>> FCreatedFolders;

    std::vector<TFrame> FStack;
    std::string FLastFolder;
    TLeftOut FLeftOut;
    bool FFailed = false;
    TKey FFailedKey;
};
