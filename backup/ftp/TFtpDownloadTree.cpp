/*
 * Keeps the remote tree that the download has found and turns listings and transfers, which end in
 * any order, back into a report in walk order. Each folder and file has a key, the list of its
 * positions from the top folder down, and ordering by key gives depth-first pre-order. The pending
 * listing and file sets are ordered by key, so NextListing and NextFile always give out the
 * earliest work in walk order. Listed adds a listing's entries and queues those that can be
 * fetched or entered, while the other calls record outcomes. Report walks an explicit stack of
 * frames, stops at the first unfinished item and resumes there on its next call; a failure throws
 * through Fail, and RemoveAhead then deletes what was made after it.
 */
#include "backup/ftp/TFtpDownloadTree.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "backup/ftp/TRemoteName.h"
#include "common/EMurnoError.h"
#include "common/Paths.h"
#include "common/TErrnoKind.h"
#include "common/TText.h"
#include "common/Texts.h"

namespace {

// The position of a child in its folder's report: files first in listing order, then the
// subfolders in listing order.
std::vector<uint32_t> ChildKey(const std::vector<uint32_t>& parent, size_t position) {
    // Parent {0, 2} with position 3 gives {0, 2, 3}. A parent's key is a prefix of its children's
    // keys and sorts before them, and position numbers grow through a folder's files and then its
    // subfolders.
    std::vector<uint32_t> key = parent;
    key.push_back(static_cast<uint32_t>(position));
    return key;
}

// The stages one folder's frame passes through in Report, in order.
enum TStep { cFolderLine, cListing, cFileLines, cSubFolders };

// The length of the longest part between slashes: for "a/bcd/" the parts are "a", "bcd" and "", so
// 3. An empty path gives 0.
size_t LongestName(const std::string& path) {
    size_t longest = 0;
    size_t start = 0;
    for (size_t slash = path.find('/'); start <= path.size(); slash = path.find('/', start)) {
        const size_t end = slash == std::string::npos ? path.size() : slash;
        longest = std::max(longest, end - start);
        start = end + 1;
    }
    return longest;
}

// The start of a path too long to show whole, cut at a character boundary.
std::string Shortened(const std::string& path) {
    // Lengths are counted in bytes, and only a path longer than 120 bytes is shortened.
    constexpr size_t cShown = 120;
    if (path.size() <= cShown) {
        return path;
    }
    size_t cut = cShown;
    // Steps back over UTF-8 continuation bytes (10xxxxxx), so the cut falls before the lead byte
    // of a split character and leaves no part of it.
    while (cut > 0 && (static_cast<unsigned char>(path[cut]) & 0xC0) == 0x80) {
        --cut;
    }
    return path.substr(0, cut) + "…";
}

}  // namespace

TFtpDownloadTree::TFtpDownloadTree(const std::string& remote, const std::string& shown,
                                   const std::string& local, bool sftp)
    : FSftp(sftp) {
    TFolder root;
    root.Remote = TRemoteName::AddSlash(remote);
    root.Shown = TRemoteName::AddSlash(shown);
    root.Local = IncludeTrailingDelimiter(local);
    // The root is checked like any subfolder, except that its depth is 0 and its name length is
    // checked part by part.
    root.NameTooLong = LongestName(root.Remote) > cMaxNameBytes;
    root.TooDeep = root.Remote.size() > cMaxPathBytes;
    const bool enter = !root.NameTooLong && !root.TooDeep;
    FFolders.push_back(std::move(root));
    if (enter) {
        // The empty key sorts before every other key, so the root's listing is the first one given
        // out.
        FPendingListings.insert({TKey{}, 0});
    }
    // The report starts at the root's folder line even when the root is never entered; its line
    // then throws the failure.
    FStack.push_back({0, cFolderLine, 0});
}

bool TFtpDownloadTree::NextListing(size_t& folder) {
    if (FPendingListings.empty()) {
        return false;
    }
    folder = FPendingListings.begin()->second;
    FPendingListings.erase(FPendingListings.begin());
    TFolder& f = FFolders[folder];
    f.State = TState::Running;
    std::error_code error;
    // create_directories gives true only when it made something, so a folder that existed before
    // is never recorded and RemoveAhead never deletes it.
    if (std::filesystem::create_directories(f.Local, error)) {
        FCreatedFolders.push_back({f.Key, f.Local});
    }
    return true;
}

// Pending files are taken in key order, so a file of an earlier folder goes before any file of a
// later one.
bool TFtpDownloadTree::NextFile(size_t& file) {
    if (FPendingFiles.empty()) {
        return false;
    }
    file = FPendingFiles.begin()->second;
    FPendingFiles.erase(FPendingFiles.begin());
    FFiles[file].State = TState::Running;
    return true;
}

void TFtpDownloadTree::Listed(size_t folder, const std::vector<TListingEntry>& entries) {
    // Copies, not references: the vectors grow below.
    const TKey key = FFolders[folder].Key;
    const std::string remote = FFolders[folder].Remote;
    const std::string shown = FFolders[folder].Shown;
    const std::string local = FFolders[folder].Local;
    const int depth = FFolders[folder].Depth;

    std::vector<size_t> files;
    std::vector<const TListingEntry*> folders;
    // Only the top folder's names are kept, and the whole listing is kept before any filtering,
    // for SpareName to avoid.
    if (folder == 0) {
        for (const auto& entry : entries) {
            FTopNames.insert(entry.Name);
        }
    }
    for (const auto& entry : entries) {
        if (TRemoteName::IsOwnEntry(entry.Name)) {
            continue;
        }
        // A link whose target the listing gives is kept as a link; any other is asked for
        // as a file: the server serves what it points to, and a link to a folder (or into a
        // loop) is refused as one file instead of being walked.
        const bool doubtful = entry.Doubt != TEntryDoubt::None;
        // Doubtful entries of any kind become files, so each gets a line and a reason for being
        // left out instead of being dropped silently.
        if (doubtful || entry.Kind == TEntryKind::File || entry.Kind == TEntryKind::Link) {
            TFile file;
            file.Folder = folder;
            file.Name = entry.Name;
            file.Line = Texts::Backup::cFileLine + shown + TRemoteName::ShownName(entry.Name);
            file.Local = local + entry.Name;
            // A name over 255 bytes, or a local path of 4096 bytes or more, is stored under a
            // spare name in the top folder; Local still names the file's place in the archive.
            const bool holdable =
                entry.Name.size() <= cMaxNameBytes && file.Local.size() < cMaxLocalPathBytes;
            file.Stored = holdable ? file.Local : SpareName(FFiles.size());
            file.Link = entry.Kind == TEntryKind::Link;
            // A link's listed size is not kept; -1 marks it as unknown.
            file.ListedSize = file.Link ? -1 : entry.Size;
            file.ListedTime = entry.Time;
            file.ListedPrecision = entry.Precision;
            // Files take positions 0, 1, 2 and so on, counting only the files kept so far.
            file.Key = ChildKey(key, files.size());
            file.Downloadable = !doubtful && TRemoteName::IsDownloadableName(entry.Name, FSftp);
            // A file that cannot be fetched is Done at once and never enters the pending set.
            file.State = file.Downloadable ? TState::Waiting : TState::Done;
            if (doubtful) {
                file.LeftOut = DoubtReason(entry.Doubt);
            } else if (file.Downloadable && file.Link && !entry.Target.empty()) {
                file.Line = Texts::Backup::LinkLine(shown + TRemoteName::ShownName(entry.Name),
                                                    TRemoteName::ShownName(entry.Target));
                KeepLink(file, entry.Target);
            } else if (file.Downloadable) {
                FPendingFiles.insert({file.Key, FFiles.size()});
            } else {
                file.LeftOut = UnusableNameReason(entry.Name, Texts::Backup::cWhatFileName);
            }
            files.push_back(FFiles.size());
            FFiles.push_back(std::move(file));
        } else if (entry.Kind == TEntryKind::Folder) {
            folders.push_back(&entry);
        }
    }
    // Subfolders take positions after all the files: with three files the first subfolder gets
    // position 3.
    std::vector<size_t> subFolders;
    for (const TListingEntry* entry : folders) {
        TFolder sub;
        sub.Remote = remote + entry->Name + "/";
        sub.Shown = shown + TRemoteName::ShownName(entry->Name) + "/";
        sub.Local = local + entry->Name + PathDelimiter();
        sub.Key = ChildKey(key, files.size() + subFolders.size());
        sub.ListedTime = entry->Time;
        sub.Depth = depth + 1;
        sub.NameTooLong = entry->Name.size() > cMaxNameBytes;
        sub.TooDeep = sub.Depth > cMaxDepth || sub.Remote.size() > cMaxPathBytes;
        if (!TRemoteName::IsEnterableName(entry->Name, FSftp)) {
            // Never entered, but named and counted like a folder that could not be read.
            sub.Unreadable = UnusableNameReason(entry->Name, Texts::Backup::cWhatPath);
            sub.State = TState::Done;
        } else if (!sub.TooDeep && !sub.NameTooLong) {
            FPendingListings.insert({sub.Key, FFolders.size()});
        }
        subFolders.push_back(FFolders.size());
        FFolders.push_back(std::move(sub));
    }
    // The reference is taken only now, because push_back above may have moved FFolders.
    TFolder& f = FFolders[folder];
    f.Files = std::move(files);
    f.SubFolders = std::move(subFolders);
    f.State = TState::Done;
}

// The link is made at Stored and points at the listed target exactly as given. A failure marks the
// file as Failed with its errno kind, and success stamps the link's time.
void TFtpDownloadTree::KeepLink(TFile& file, const std::string& target) {
    // Nothing is fetched and nothing followed: a link into a loop or to nowhere is kept too.
    std::error_code error;
    std::filesystem::create_symlink(std::filesystem::u8path(target),
                                    std::filesystem::u8path(file.Stored), error);
    if (error) {
        file.State = TState::Failed;
        file.ErrorKind = TErrnoKind::Of(error.value());
        file.Error = Texts::Backup::CannotWriteFile(file.Stored, error.message());
        return;
    }
    file.Created = true;
    file.State = TState::Done;
    StampTime(file.Stored, file.ListedTime);
}

// File 7 gets ".murno-long-name-7", with '~' added until no name in the top folder's listing
// matches it.
std::string TFtpDownloadTree::SpareName(size_t file) const {
    std::string name = ".murno-long-name-" + std::to_string(file);
    while (FTopNames.count(name) > 0) {
        name += '~';
    }
    return FFolders[0].Local + name;
}

// None gives an empty string, which means no reason.
std::string TFtpDownloadTree::DoubtReason(TEntryDoubt doubt) {
    switch (doubt) {
        case TEntryDoubt::None:
            break;
        case TEntryDoubt::LinkSplit:
            return Texts::Backup::cLinkSplitUnknown;
        case TEntryDoubt::OnlyInLongListing:
            return Texts::Backup::cOnlyInLongListing;
    }
    return {};
}

// The checks run in order: a name that cannot be sent at all, then control bytes (FTP only), and
// otherwise a name the local file system cannot store.
std::string TFtpDownloadTree::UnusableNameReason(const std::string& name,
                                                 const std::string& what) const {
    if (!TRemoteName::IsRequestable(name, FSftp)) {
        return Texts::Backup::LineBreakInName(what);
    }
    if (!FSftp && TText::HasControl(name)) {
        return Texts::Backup::HasControlBytes(what);
    }
    return Texts::Backup::cNameNotStorable;
}

// Once set, Retried stays set. The folder goes back into the pending set under its own key, so it
// is listed again in walk order.
void TFtpDownloadTree::ListAgain(size_t folder, bool retry) {
    TFolder& f = FFolders[folder];
    f.Retried = f.Retried || retry;
    f.State = TState::Waiting;
    FPendingListings.insert({f.Key, folder});
}

// Listing with no entries makes the folder Done with no children; the reason set next makes Report
// post it and count the folder as left out.
void TFtpDownloadTree::ListingFailed(size_t folder, const std::string& reason) {
    Listed(folder, {});
    FFolders[folder].Unreadable = reason;
}

void TFtpDownloadTree::ListedInPart(size_t folder, const std::vector<TListingEntry>& entries,
                                    const std::string& line) {
    Listed(folder, entries);
    // Set after Listed, which does not touch Partial.
    FFolders[folder].Partial = line;
}

// Report throws this error when it reaches the folder's listing step, after the folder's line and
// any notes.
void TFtpDownloadTree::EntryFailed(size_t folder, TErrorKind kind, const std::string& error) {
    TFolder& f = FFolders[folder];
    f.State = TState::Failed;
    f.Error = error;
    f.ErrorKind = kind;
}

void TFtpDownloadTree::NoteFolder(size_t folder, std::string line) {
    FFolders[folder].Notes.push_back(std::move(line));
}

void TFtpDownloadTree::NoteFile(size_t file, std::string line) {
    FFiles[file].Notes.push_back(std::move(line));
}

// The count of posted notes lives in the folder or file, so each note is written once even over
// several Report calls.
void TFtpDownloadTree::PostNotes(TReporter& reporter, const std::vector<std::string>& notes,
                                 size_t& posted) {
    for (; posted < notes.size(); ++posted) {
        reporter.WriteLine(notes[posted]);
    }
}

void TFtpDownloadTree::FileCreated(size_t file) {
    FFiles[file].Created = true;
}

void TFtpDownloadTree::FileDone(size_t file) {
    FFiles[file].State = TState::Done;
}

// Only a file that is still waiting can be reused; one already running or finished is left as it
// is.
void TFtpDownloadTree::Reuse(size_t file) {
    TFile& f = FFiles[file];
    if (f.State != TState::Waiting || !f.Downloadable) {
        return;
    }
    FPendingFiles.erase({f.Key, file});
    f.State = TState::Done;
    f.Reused = true;
    // The file-line prefix is replaced and the rest of the line is kept.
    f.Line = Texts::Backup::cReusedLine +
             f.Line.substr(std::string_view(Texts::Backup::cFileLine).size());
}

// The file goes back into the pending set under its own key, so it is fetched again in walk order.
void TFtpDownloadTree::FetchAgain(size_t file) {
    TFile& f = FFiles[file];
    f.State = TState::Waiting;
    FPendingFiles.insert({f.Key, file});
}

// A file this run created is deleted. Downloadable turns false so the file never reaches LFile,
// and Done lets the walk go on past it.
void TFtpDownloadTree::FileLeftOut(size_t file, const std::string& reason) {
    TFile& f = FFiles[file];
    if (f.Created) {
        std::error_code ignored;
        std::filesystem::remove(f.Stored, ignored);
        f.Created = false;
    }
    f.Downloadable = false;
    f.LeftOut = reason;
    f.State = TState::Done;
}

void TFtpDownloadTree::FileFailed(size_t file, TErrorKind kind, const std::string& error) {
    TFile& f = FFiles[file];
    f.State = TState::Failed;
    f.Error = error;
    f.ErrorKind = kind;
}

// Each call goes on from the frames left by the last call. It returns false at the first folder or
// file not yet finished, so nothing later is posted before it.
bool TFtpDownloadTree::Report(TReporter& reporter, std::vector<std::string>& LFile) {
    while (!FStack.empty()) {
        TFrame& frame = FStack.back();
        TFolder& folder = FFolders[frame.Folder];
        switch (frame.Step) {
            case cFolderLine:
                // Fail throws, so the folder's line is never posted and no later step runs.
                if (folder.NameTooLong) {
                    // Asked for, such a path would reach libcurl's command limit ("Out of
                    // memory") or a local file system's name limit.
                    Fail(folder.Key, TErrorKind::Protocol,
                         Texts::Backup::FolderPathTooLong(Shortened(folder.Shown),
                                                          LongestName(folder.Remote)));
                }
                if (folder.TooDeep) {
                    Fail(folder.Key, TErrorKind::Protocol,
                         Texts::Backup::FolderTooDeep(folder.Shown));
                }
                reporter.WriteLine(Texts::Backup::cFolderLine + folder.Shown);
                FLastFolder = folder.Remote;
                frame.Step = cListing;
                [[fallthrough]];
            case cListing:
                PostNotes(reporter, folder.Notes, folder.NotesPosted);
                // Notes made so far are posted even while the listing is still waiting or running.
                if (folder.State == TState::Waiting || folder.State == TState::Running) {
                    return false;
                }
                if (folder.State == TState::Failed) {
                    Fail(folder.Key, folder.ErrorKind, folder.Error);
                }
                if (!folder.Unreadable.empty()) {
                    // Not silently empty: the archive would lack its files without a word.
                    FLeftOut.Add(folder.Shown, true);
                    reporter.WriteLine(
                        Texts::Backup::FolderUnreadable(folder.Shown, folder.Unreadable));
                }
                if (!folder.Partial.empty()) {
                    FLeftOut.Add(folder.Shown, true);
                    reporter.WriteLine(folder.Partial);
                }
                frame.Step = cFileLines;
                frame.Index = 0;
                [[fallthrough]];
            case cFileLines:
                // A file's line and notes are posted before its transfer ends, but the walk moves
                // past it only once it is Done.
                while (frame.Index < folder.Files.size()) {
                    TFile& file = FFiles[folder.Files[frame.Index]];
                    // The line of a file comes before its transfer ends, as it would one by
                    // one; an emptied line has been posted.
                    if (!file.Line.empty()) {
                        reporter.WriteLine(file.Line);
                        file.Line.clear();
                    }
                    PostNotes(reporter, file.Notes, file.NotesPosted);
                    if (file.State == TState::Failed) {
                        Fail(file.Key, file.ErrorKind, file.Error);
                    }
                    if (file.State != TState::Done) {
                        return false;
                    }
                    if (!file.LeftOut.empty()) {
                        // Not silently missing: the line names the file and the reason.
                        const std::string shown = folder.Shown + TRemoteName::ShownName(file.Name);
                        FLeftOut.Add(shown, false);
                        reporter.WriteLine(Texts::Backup::FileLeftOut(shown, file.LeftOut));
                        file.LeftOut.clear();
                    }
                    // Left-out files have Downloadable cleared and never reach LFile.
                    if (file.Downloadable) {
                        LFile.push_back(file.Local);
                    }
                    ++frame.Index;
                }
                // The folder's path, with its trailing delimiter, stands for an empty folder in
                // the archive.
                if (IsEmptyToArchive(folder)) {
                    StampTime(folder.Local, folder.ListedTime);
                    LFile.push_back(folder.Local);
                }
                frame.Step = cSubFolders;
                frame.Index = 0;
                [[fallthrough]];
            case cSubFolders:
                // Each call pushes at most one subfolder; when the loop runs again, that
                // subfolder's frame is the one on top.
                if (frame.Index < folder.SubFolders.size()) {
                    const size_t sub = folder.SubFolders[frame.Index++];
                    FStack.push_back({sub, cFolderLine, 0});  // invalidates frame
                } else {
                    FStack.pop_back();
                }
                break;
        }
    }
    return true;
}

bool TFtpDownloadTree::IsEmptyToArchive(const TFolder& folder) const {
    // An unreadable folder is not known to be empty; the top folder is the archive itself.
    if (folder.Key.empty() || !folder.Unreadable.empty() || !folder.Partial.empty() ||
        !folder.SubFolders.empty()) {
        return false;
    }
    // A folder whose files all cannot be fetched counts as empty, because none of them reaches
    // LFile.
    return std::none_of(folder.Files.begin(), folder.Files.end(),
                        [this](size_t file) { return FFiles[file].Downloadable; });
}

// A negative time means none was listed, and the folder or file keeps its current time.
void TFtpDownloadTree::StampTime(const std::string& local, int64_t time) {
    if (time < 0) {
        return;
    }
    // Access and modification times are both set to the listed time.
    const timespec times[2] = {{static_cast<time_t>(time), 0}, {static_cast<time_t>(time), 0}};
    // A time that cannot be set leaves the time of the download, as where none is listed.
    (void)::utimensat(AT_FDCWD, local.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

// The key marks where the walk failed, for RemoveAhead.
void TFtpDownloadTree::Fail(const TKey& key, TErrorKind kind, const std::string& error) {
    FFailed = true;
    FFailedKey = key;
    throw EMurnoError(kind, error);
}

// Does nothing unless Fail has run. Keys greater than the failed one come later in walk order:
// with a failed key of {1}, {1, 0} and {2} are removed, while {0, 5} is kept.
void TFtpDownloadTree::RemoveAhead() const {
    if (!FFailed) {
        return;
    }
    std::error_code ignored;
    for (const TFile& file : FFiles) {
        if (file.Created && file.Key > FFailedKey) {
            std::filesystem::remove(file.Stored, ignored);
        }
    }
    // Deepest first: a later folder's key is greater than its parent's.
    std::vector<std::pair<TKey, std::string>> folders = FCreatedFolders;
    std::sort(folders.rbegin(), folders.rend());
    for (const auto& [key, path] : folders) {
        if (key > FFailedKey) {
            std::filesystem::remove_all(path, ignored);
        }
    }
}
