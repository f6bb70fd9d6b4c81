/*
 * Keeps a download tree whose parts are fetched out of order but reported in order. Listings and
 * files wait in ordered queues keyed by their report position. The fetching side takes work from
 * these queues and hands back listings, completions, retries and failures. Report walks the tree
 * depth-first with an explicit stack of frames. It posts folder and file lines and fills the file
 * list only as far as finished items reach, and it resumes where it stopped on the next call. When
 * it reaches a failure it records that position and throws, and RemoveAhead then deletes whatever
 * was created beyond it.
 */
#include "backup/TFtpDownloadTree.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "backup/TFtpDownload.h"
#include "common/EMurnoError.h"
#include "common/Paths.h"
#include "common/Texts.h"

namespace {

// The position of a child in its folder's report: files first in listing order, then the
// subfolders in listing order.
std::vector<uint32_t> ChildKey(const std::vector<uint32_t>& parent, size_t position) {
    // Example: parent {0,2} and position 1 give {0,2,1}. A parent's key is a prefix of each
    // descendant's key.
    std::vector<uint32_t> key = parent;
    key.push_back(static_cast<uint32_t>(position));
    return key;
}

// The stages of one folder's report, in the order a frame passes through them.
enum TStep { cFolderLine, cListing, cFileLines, cSubFolders };

}  // namespace

TFtpDownloadTree::TFtpDownloadTree(const std::string& remote, const std::string& shown,
                                   const std::string& local) {
    TFolder root;
    root.Remote = TFtpDownload::AddSlash(remote);
    root.Shown = TFtpDownload::AddSlash(shown);
    root.Local = IncludeTrailingDelimiter(local);
    FFolders.push_back(std::move(root));
    // The root has the empty key. It is the only pending listing at first, and its frame starts at
    // the folder line.
    FPendingListings.insert({TKey{}, 0});
    FStack.push_back({0, cFolderLine, 0});
}

bool TFtpDownloadTree::NextListing(size_t& folder) {
    if (FPendingListings.empty()) {
        return false;
    }
    // The pending entry that comes first in key order is taken, so listings are handed out in
    // report order.
    folder = FPendingListings.begin()->second;
    FPendingListings.erase(FPendingListings.begin());
    TFolder& f = FFolders[folder];
    f.State = TState::Running;
    std::error_code error;
    // Recorded only when this call actually made the folder, so RemoveAhead never removes one that
    // existed before. A failure to create it is ignored here.
    if (std::filesystem::create_directories(f.Local, error)) {
        FCreatedFolders.push_back({f.Key, f.Local});
    }
    return true;
}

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
    for (const auto& entry : entries) {
        if (entry.Kind == TEntryKind::File) {
            TFile file;
            file.Folder = folder;
            file.Name = entry.Name;
            file.Line = Texts::Backup::cFileLine + shown + TFtpDownload::ShownName(entry.Name);
            file.Local = local + entry.Name;
            // Files take positions 0 to n−1 among the folder's children, so they sort before every
            // subfolder.
            file.Key = ChildKey(key, files.size());
            file.Downloadable = TFtpDownload::IsDownloadableName(entry.Name);
            // A name that may not be stored is Done at once and never queued, but it keeps its log
            // line.
            file.State = file.Downloadable ? TState::Waiting : TState::Done;
            if (file.Downloadable) {
                FPendingFiles.insert({file.Key, FFiles.size()});
            }
            files.push_back(FFiles.size());
            FFiles.push_back(std::move(file));
        } else if (entry.Kind == TEntryKind::Folder &&
                   TFtpDownload::IsDownloadableName(entry.Name)) {
            folders.push_back(&entry);
        }
    }
    std::vector<size_t> subFolders;
    for (const TListingEntry* entry : folders) {
        TFolder sub;
        sub.Remote = remote + entry->Name + "/";
        sub.Shown = shown + TFtpDownload::ShownName(entry->Name) + "/";
        sub.Local = local + entry->Name + PathDelimiter();
        // Subfolder positions continue after the files: with three files, the first subfolder gets
        // position 3.
        sub.Key = ChildKey(key, files.size() + subFolders.size());
        sub.Depth = depth + 1;
        // A folder that is too deep, or whose remote path is too long, stays in the tree but is
        // never queued for listing; Report throws when it reaches it.
        sub.TooDeep = sub.Depth > cMaxDepth || sub.Remote.size() > cMaxPathBytes;
        if (!sub.TooDeep) {
            FPendingListings.insert({sub.Key, FFolders.size()});
        }
        subFolders.push_back(FFolders.size());
        FFolders.push_back(std::move(sub));
    }
    // Looked up again only now, because the pushes above may have moved the vector's elements.
    TFolder& f = FFolders[folder];
    f.Files = std::move(files);
    f.SubFolders = std::move(subFolders);
    f.State = TState::Done;
}

void TFtpDownloadTree::ListAgain(size_t folder, bool retry) {
    TFolder& f = FFolders[folder];
    // Once set, Retried stays set across later calls.
    f.Retried = f.Retried || retry;
    f.State = TState::Waiting;
    // Queued again under its own key, so it keeps its place in report order.
    FPendingListings.insert({f.Key, folder});
}

void TFtpDownloadTree::ListingFailed(size_t folder, const std::string& reason) {
    Listed(folder, {});
    // The empty listing finishes the folder. The reason then makes Report log and count it instead
    // of passing over it as empty.
    FFolders[folder].Unreadable = reason;
}

void TFtpDownloadTree::EntryFailed(size_t folder, const std::string& error) {
    TFolder& f = FFolders[folder];
    f.State = TState::Failed;
    f.Error = error;
}

void TFtpDownloadTree::FileCreated(size_t file) {
    FFiles[file].Created = true;
}

void TFtpDownloadTree::FileDone(size_t file) {
    FFiles[file].State = TState::Done;
}

void TFtpDownloadTree::FetchAgain(size_t file) {
    TFile& f = FFiles[file];
    f.State = TState::Waiting;
    // Re-queued under the same key, ahead of any file that follows it in report order.
    FPendingFiles.insert({f.Key, file});
}

void TFtpDownloadTree::FileFailed(size_t file, const std::string& error) {
    TFile& f = FFiles[file];
    f.State = TState::Failed;
    f.Error = error;
}

// Returns false when the next item in report order is not finished yet, and true once the whole
// tree is posted. The stack keeps the position between calls.
bool TFtpDownloadTree::Report(TReporter& reporter, std::vector<std::string>& LFile) {
    while (!FStack.empty()) {
        TFrame& frame = FStack.back();
        TFolder& folder = FFolders[frame.Folder];
        switch (frame.Step) {
            case cFolderLine:
                if (folder.TooDeep) {
                    // Throws before the folder line is posted, so a folder that is too deep is
                    // never logged as entered.
                    Fail(folder.Key, Texts::Backup::FolderTooDeep(folder.Shown));
                }
                reporter.ToMainThread(Texts::Backup::cFolderLine + folder.Shown);
                FLastFolder = folder.Remote;
                frame.Step = cListing;
                [[fallthrough]];
            case cListing:
                if (folder.State == TState::Waiting || folder.State == TState::Running) {
                    // The folder line has already been posted and the step has advanced, so a
                    // later call resumes here without posting it again.
                    return false;
                }
                if (folder.State == TState::Failed) {
                    Fail(folder.Key, folder.Error);
                }
                if (!folder.Unreadable.empty()) {
                    // Not silently empty: the archive would lack its files without a word.
                    ++FUnreadable;
                    reporter.ToMainThread(
                        Texts::Backup::FolderUnreadable(folder.Shown, folder.Unreadable));
                }
                frame.Step = cFileLines;
                frame.Index = 0;
                [[fallthrough]];
            case cFileLines:
                while (frame.Index < folder.Files.size()) {
                    TFile& file = FFiles[folder.Files[frame.Index]];
                    // The line of a file comes before its transfer ends, as it would one by
                    // one; an emptied line has been posted.
                    if (!file.Line.empty()) {
                        reporter.ToMainThread(file.Line);
                        file.Line.clear();
                    }
                    if (file.State == TState::Failed) {
                        Fail(file.Key, file.Error);
                    }
                    if (file.State != TState::Done) {
                        // Stops with this file's line already posted; the next call resumes at the
                        // same index.
                        return false;
                    }
                    if (file.Downloadable) {
                        // Only downloadable files join the list, in report order.
                        LFile.push_back(file.Local);
                    }
                    ++frame.Index;
                }
                frame.Step = cSubFolders;
                frame.Index = 0;
                [[fallthrough]];
            case cSubFolders:
                if (frame.Index < folder.SubFolders.size()) {
                    const size_t sub = folder.SubFolders[frame.Index++];
                    FStack.push_back({sub, cFolderLine, 0});  // invalidates frame
                } else {
                    FStack.pop_back();
                }
                // Goes back to the top of the loop, which takes the stack's new last frame instead
                // of the stale reference.
                break;
        }
    }
    return true;
}

void TFtpDownloadTree::Fail(const TKey& key, const std::string& error) {
    FFailed = true;
    // Remembered so RemoveAhead can delete what lies beyond this point in report order.
    FFailedKey = key;
    throw EMurnoError(error);
}

void TFtpDownloadTree::RemoveAhead() const {
    if (!FFailed) {
        return;
    }
    std::error_code ignored;
    for (const TFile& file : FFiles) {
        // A created file with a greater key was fetched ahead of the report and never reported, so
        // it is removed. Files at or before the failure stay.
        if (file.Created && file.Key > FFailedKey) {
            std::filesystem::remove(file.Local, ignored);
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
