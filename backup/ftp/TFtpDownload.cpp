#include "backup/ftp/TFtpDownload.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <stdexcept>

#include "backup/ftp/TFtpAddress.h"
#include "backup/ftp/TFtpClientReply.h"
#include "backup/ftp/TFtpFailureKind.h"
#include "backup/ftp/TFtpLogin.h"
#include "backup/ftp/TListingMerge.h"
#include "backup/ftp/TListingParts.h"
#include "backup/ftp/TRemoteName.h"
#include "backup/ftp/TRetry.h"
#include "common/EMurnoError.h"
#include "common/TErrnoKind.h"
#include "common/TText.h"
#include "common/Texts.h"

// The local files of transfers under way, closed on every path.
class TFtpDownload::TOpenFiles {
  public:
    TOpenFiles() = default;
    ~TOpenFiles() {
        for (const auto& [file, fd] : FFds) {
            close(fd);
        }
    }
    TOpenFiles(const TOpenFiles&) = delete;
    TOpenFiles& operator=(const TOpenFiles&) = delete;

    // The descriptor of a file already open, or -1.
    int Find(size_t file) const {
        const auto it = FFds.find(file);
        return it == FFds.end() ? -1 : it->second;
    }
    void Add(size_t file, int fd) { FFds[file] = fd; }
    // Closes the file; false when its data did not reach the disk.
    bool Close(size_t file) {
        const auto it = FFds.find(file);
        if (it == FFds.end()) {
            return true;
        }
        const int fd = it->second;
        FFds.erase(it);
        return close(fd) == 0;
    }
    // Empties the file for a fetch from its first byte; false (errno says why) when it cannot.
    bool Rewind(size_t file) {
        const int fd = Find(file);
        return ftruncate(fd, 0) == 0 && lseek(fd, 0, SEEK_SET) == 0;
    }

  private:
    std::map<size_t, int> FFds;
};

TFtpDownload::TFtpDownload(TFtpClient& AFtp, TReporter& reporter, const TRegionalSettings& rs,
                           std::vector<std::string>& LFile, TSpeedMeter::TClock clock)
    : FFtp(AFtp), FReporter(reporter), FLFile(LFile), FMeter(reporter, rs, std::move(clock)) {}

TFtpDownload::~TFtpDownload() {
    FFtp.SetOnWorkBegin(nullptr);
    FFtp.SetOnWork(nullptr);
}

void TFtpDownload::Run(const TRunSettings& settings, const std::string& localDir) {
    // The client works in passive mode only.
    FFtp.SetOnWorkBegin([this](TFtpClient& sender, TWorkMode mode, int64_t max) {
        FMeter.FtpWorkBegin(sender, mode, max);
        FCounted = 0;
    });
    FFtp.SetOnWork([this](TFtpClient& sender, TWorkMode mode, int64_t count) {
        FMeter.FtpWork(sender, mode, count);
        if (FProgress != nullptr) {
            FProgress->AddBytes(count - FCounted);
            FCounted = count;
        }
    });
    FConnections = settings.FtpConnections;
    FPolicy = TRetryPolicy(settings.Retries, FRetryDelay);
    // The worker may have logged in already (before the dump request).
    if (!FFtp.Connected()) {
        TFtpLogin::Connect(FFtp, settings.FtpAddress, settings.FtpUserName, settings.FtpPassword,
                           FPolicy, FReporter);
    }
    if (FFtp.Connected()) {
        FReporter.WriteLine(Texts::Backup::cConnectedTo + settings.FtpAddress);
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

void TFtpDownload::DownloadFolder(const std::string& ARemotePath, const std::string& ALocalPath) {
    TFtpDownloadTree tree(ARemotePath, TRemoteName::ShownName(ARemotePath), ALocalPath,
                          FFtp.IsSftp());
    TOpenFiles files;  // outlives the pool, which may still write into them
    TFtpDownloadPool pool(FFtp, FConnections);
    FDelayed.clear();
    FParts.clear();
    size_t handedOn = FLFile.size();
    for (;;) {
        ReleaseDue(tree);
        Dispatch(tree, pool, files);
        bool finished = false;
        try {
            finished = tree.Report(FReporter, FLFile);
            for (; handedOn < FLFile.size(); ++handedOn) {
                const auto reused = FReusedPaths.find(FLFile[handedOn]);
                if (reused != FReusedPaths.end()) {
                    FReusedPaths.erase(reused);
                    if (FOnReused) {
                        FOnReused(FLFile[handedOn]);
                    }
                } else if (FOnFile) {
                    FOnFile(FLFile[handedOn]);
                }
            }
        } catch (const EMurnoError&) {
            pool.Abort();
            tree.RemoveAhead();
            throw;
        }
        if (finished) {
            break;
        }
        if (pool.Busy() == 0 && FDelayed.empty()) {
            throw std::logic_error("TFtpDownload: the walk waits for nothing");
        }
        std::optional<TFtpDownloadPool::TTime> until;
        if (!FDelayed.empty()) {
            until = FDelayed.begin()->first;
        }
        std::vector<TFtpDownloadPool::TDone> batch = pool.Wait(until);
        // Connections known to work: those still busy and those that have just succeeded.
        const int working =
            pool.Busy() + static_cast<int>(std::count_if(batch.begin(), batch.end(), [](auto& d) {
                return d.Code == CURLE_OK;
            }));
        for (TFtpDownloadPool::TDone& done : batch) {
            Take(tree, pool, files, done, working);
        }
        if (FShrunk && !FShrinkReported && pool.OldestRunning() > FShrinkMark) {
            FShrinkReported = true;
            FReporter.WriteLine(Texts::Backup::PoolShrunk(pool.Limit()));
        }
    }
    FLeftOut = tree.LeftOut();
    FFtp.NoteCurrentDir(tree.LastFolder());
}

void TFtpDownload::Dispatch(TFtpDownloadTree& tree, TFtpDownloadPool& pool, TOpenFiles& files) {
    using TKind = TFtpDownloadPool::TKind;
    const bool sftp = FFtp.IsSftp();
    size_t node = 0;
    while (pool.HasRoom()) {
        TFtpDownloadPool::TJob job;
        if (tree.NextListing(node)) {
            const std::string& remote = tree.Folder(node).Remote;
            if (!TRemoteName::IsRequestable(remote, sftp)) {
                tree.EntryFailed(node, TErrorKind::Protocol,
                                 Texts::Backup::LineBreakInName(Texts::Backup::cWhatPath));
                continue;
            }
            job.Kind = TKind::Listing;
            ListingRequest(node, remote, job.Request);
        } else if (tree.NextFile(node)) {
            job.Kind = TKind::File;
            if (!FileRequest(tree, files, node, job.Request)) {
                continue;
            }
            // An SFTP listing gives times to the minute; the file's attributes to the second.
            job.Request.FileTime = FFtp.IsSftp();
        } else {
            return;
        }
        job.Node = node;
        pool.Start(std::move(job));
    }
}

void TFtpDownload::ListingRequest(size_t node, const std::string& remote,
                                  TFtpClientRequest& request) const {
    const TFtpAddress& address = FFtp.Address();
    const auto part = FParts.find(node);
    request.CustomRequest = part == FParts.end() ? FFtp.ListCommand() : part->second.Command;
    if (!FFtp.IsSftp() && TText::HasControl(remote)) {
        // libcurl puts no control byte of a URL into a command: the folder change is a
        // command of our own, on a new connection (where libcurl changes no folder) that is
        // closed afterwards, as it is left in a folder libcurl does not know.
        request.Url = address.FolderUrl("");
        request.Quote = {"CWD " + remote};
        request.FreshConnect = true;
        request.ForbidReuse = true;
        return;
    }
    request.Url = address.ExactFolderUrl(remote);
    if (remote.empty() && request.Url.rfind("ftp://", 0) == 0) {
        // An empty folder setting is still a folder change, which the server may
        // refuse; libcurl itself sends none for an empty path.
        request.Quote = {"CWD "};
    }
}

bool TFtpDownload::FileRequest(TFtpDownloadTree& tree, TOpenFiles& files, size_t node,
                               TFtpClientRequest& request) {
    const TFtpDownloadTree::TFile& file = tree.File(node);
    int fd = files.Find(node);
    if (fd < 0) {
        try {
            fd = TFtpClient::CreateLocalFile(file.Stored);
        } catch (const EMurnoError& error) {
            tree.FileFailed(node, error.Kind(), error.what());
            return false;
        }
        files.Add(node, fd);
        tree.FileCreated(node);
    }
    request.File = fd;
    request.FilePath = file.Stored;
    // What a broken attempt has written stays; the transfer goes on a little before its end
    // and first proves that the server sends the same bytes there (TResumeCheck).
    const int64_t held = lseek(fd, 0, SEEK_CUR);
    const bool resumes = FFtp.ResumesTransfers() && FNoResume.count(node) == 0;
    int64_t from = 0;
    if (resumes && held > cResumeOverlap) {
        from = held - cResumeOverlap;
        request.VerifyFrom = from;
        request.VerifyBytes = held - from;
    } else if (held > 0 && !files.Rewind(node)) {
        FileNotWritten(tree, node);
        return false;
    }
    const std::string& folder = tree.Folder(file.Folder).Remote;
    if (FFtp.IsSftp() || !TText::HasControl(folder)) {
        request.Url = TFtpAddress::FileUrl(FFtp.Address().FolderUrl(folder), file.Name);
        request.ResumeFrom = from;
        // No folder change per file: any connection fetches any file.
        request.ByPath = true;
        return true;
    }
    // A folder whose path holds control bytes, which libcurl puts into no command of a URL:
    // entered by a command of our own on a new connection (where libcurl changes no folder),
    // closed afterwards as it is left in a folder libcurl does not know. The file's own name
    // is free of them (TRemoteName::IsDownloadableName).
    request.Url = TFtpAddress::FileUrl(FFtp.Address().FolderUrl(""), file.Name);
    request.Quote = {"CWD " + folder};
    request.ResumeFrom = from;
    request.FreshConnect = true;
    request.ForbidReuse = true;
    return true;
}

void TFtpDownload::Take(TFtpDownloadTree& tree, TFtpDownloadPool& pool, TOpenFiles& files,
                        TFtpDownloadPool::TDone& done, int working) {
    if (done.HandlerError) {
        std::rethrow_exception(done.HandlerError);
    }
    if (done.Job.Kind == TFtpDownloadPool::TKind::File && ResumeFailed(tree, files, done)) {
        return;
    }
    const bool tooMany = ShrinkOnRefusal(pool, done, working);
    if (done.Code != CURLE_OK && !tooMany && Retry(tree, done)) {
        return;
    }
    if (done.Job.Kind == TFtpDownloadPool::TKind::Listing) {
        TakeListing(tree, done, tooMany);
    } else {
        TakeFile(tree, files, done, tooMany);
    }
}

bool TFtpDownload::ResumeFailed(TFtpDownloadTree& tree, TOpenFiles& files,
                                const TFtpDownloadPool::TDone& done) {
    const size_t node = done.Job.Node;
    const TFtpDownloadTree::TFile& file = tree.File(node);
    // A resumed file whose size on the server is no longer the listed one has changed since
    // the listing: what is on disk may be of another version.
    const bool resized = done.Code == CURLE_OK && done.Job.Request.VerifyBytes > 0 &&
                         done.RemoteSize >= 0 && file.ListedSize >= 0 &&
                         done.RemoteSize != file.ListedSize;
    const TResumeCheck check = resized ? TResumeCheck::Changed : done.ResumeCheck;
    const std::string shown = tree.Folder(file.Folder).Shown + TRemoteName::ShownName(file.Name);
    switch (check) {
        case TResumeCheck::None:
        case TResumeCheck::Confirmed:
            return false;
        case TResumeCheck::Changed:
            tree.NoteFile(node, Texts::Backup::FileChangedRefetch(shown));
            break;
        case TResumeCheck::RestIgnored:
            // Its REST cannot be trusted for this file again.
            FNoResume.insert(node);
            tree.NoteFile(node, Texts::Backup::RestIgnoredRefetch(shown));
            break;
    }
    // Whatever is on disk is of doubtful origin: the file comes again from its first byte.
    if (!files.Rewind(node)) {
        FileNotWritten(tree, node);
        return true;
    }
    tree.FetchAgain(node);
    return true;
}

bool TFtpDownload::ShrinkOnRefusal(TFtpDownloadPool& pool, const TFtpDownloadPool::TDone& done,
                                   int working) {
    // A server that caps the number of our connections refuses every extra one until the
    // pool is small enough; refusals without end mean that not even one is let in.
    FRefusalsInARow = done.TooManyConnections ? FRefusalsInARow + 1 : 0;
    const bool tooMany = done.TooManyConnections && FRefusalsInARow <= FConnections;
    if (tooMany) {
        pool.Shrink(working);
        if (!FShrunk) {
            FShrunk = true;
            FShrinkMark = pool.LastSequence();
        }
    }
    return tooMany;
}

void TFtpDownload::TakeListing(TFtpDownloadTree& tree, const TFtpDownloadPool::TDone& done,
                               bool tooMany) {
    const size_t node = done.Job.Node;
    using TListRetry = TFtpClientReply::TListRetry;
    const auto part = FParts.find(node);
    if (part != FParts.end() && part->second.Targets && done.Code != CURLE_OK && !tooMany) {
        // Without their targets the links are asked for as files, as the server serves them;
        // a folder whose MLSD may lack links is not known to be whole.
        const std::string listing = std::move(part->second.Forward);
        FParts.erase(part);
        const std::string partial =
            TListingParser::MayOmitLinks(listing)
                ? Texts::Backup::FolderMayLackLinks(tree.Folder(node).Shown, done.Error)
                : std::string();
        TakeEntries(tree, node, TListingParser::Parse(listing), partial);
    } else if (done.Code == CURLE_OK && part != FParts.end()) {
        TakePart(tree, done);
    } else if (done.Code == CURLE_OK && !done.Truncated.empty()) {
        // What came is a part only: never archived as if it were the whole folder.
        FParts[node] = {TListingParts::cForward, {}, done.Truncated};
        tree.ListAgain(node, false);
    } else if (done.Code == CURLE_OK) {
        if (!AskForTargets(tree, done)) {
            TakeEntries(tree, node, TListingParser::Parse(done.Text));
        }
    } else if (tooMany) {
        tree.ListAgain(node, false);
    } else if (!done.PastFolderChange) {
        // A subfolder the server will not let us into is one folder left out; the web
        // folder itself (or a failure of another kind) ends the run.
        if (node != 0 && TFtpFailureKind::IsRefusalOfOne(done.Kind)) {
            tree.ListingFailed(node, done.Error);
        } else {
            tree.EntryFailed(node, done.Kind, done.Error);
        }
    } else {
        const std::string& command = done.Job.Request.CustomRequest;
        const TListRetry retry = TFtpClientReply::AfterFailedListing(done.LastErrorCode, command);
        if (retry != TListRetry::None && !tree.Folder(node).Retried) {
            if (retry == TListRetry::PlainList) {
                FFtp.SetListCommand("LIST");
            }
            tree.ListAgain(node, true);
        } else {
            tree.ListingFailed(node, done.Error);
        }
    }
}

void TFtpDownload::TakePart(TFtpDownloadTree& tree, const TFtpDownloadPool::TDone& done) {
    const size_t node = done.Job.Node;
    TPart& part = FParts[node];
    const bool cut = !done.Truncated.empty();
    if (part.Targets) {
        const std::string mlsd = std::move(part.Forward);
        FParts.erase(node);
        std::vector<TListingEntry> listed = TListingParser::Parse(mlsd);
        const std::vector<TListingEntry> shown = TListingParser::Parse(done.Text);
        const std::string partial =
            TListingParser::MayOmitLinks(mlsd) && !TListingMerge::Covers(listed, shown)
                ? Texts::Backup::FolderMayLackLinks(tree.Folder(node).Shown,
                                                    Texts::Backup::cLongListingHides)
                : std::string();
        TakeEntries(tree, node, TListingMerge::Merge(std::move(listed), shown), partial);
    } else if (part.Command == TListingParts::cForward && !cut) {
        // The folder has shrunk below the cap since: this listing is all of it.
        FParts.erase(node);
        TakeEntries(tree, node, TListingParser::Parse(done.Text));
    } else if (part.Command == TListingParts::cForward) {
        part.Command = TListingParts::cBackward;
        part.Forward = done.Text;
        tree.ListAgain(node, false);
    } else {
        auto merged = TListingParts::Merge(part.Forward, done.Text, cut);
        const std::string reply = part.Reply;
        FParts.erase(node);
        if (merged) {
            TakeEntries(tree, node, *merged);
        } else {
            tree.ListingFailed(node, Texts::Backup::ListingTruncated(reply));
        }
    }
}

bool TFtpDownload::AskForTargets(TFtpDownloadTree& tree, const TFtpDownloadPool::TDone& done) {
    if (done.Job.Request.CustomRequest != "MLSD") {
        return false;  // a long listing names its links' targets where the server knows them
    }
    const std::vector<TListingEntry> entries = TListingParser::Parse(done.Text);
    const bool untargeted = std::any_of(entries.begin(), entries.end(), [](const auto& entry) {
        return entry.Kind == TEntryKind::Link && entry.Target.empty();
    });
    // A folder whose MLSD may lack links has its long listing read even where MLSD shows
    // none: a folder of only such links would otherwise look empty.
    if (!untargeted && !TListingParser::MayOmitLinks(done.Text)) {
        return false;
    }
    FParts[done.Job.Node] = {TListingParts::cForward, done.Text, {}, true};
    tree.ListAgain(done.Job.Node, false);
    return true;
}

void TFtpDownload::TakeEntries(TFtpDownloadTree& tree, size_t node,
                               const std::vector<TListingEntry>& entries,
                               const std::string& partial) {
    for (const TListingEntry& entry : entries) {
        // A link whose target is listed is kept as a link, not fetched.
        const bool fetched = entry.Doubt == TEntryDoubt::None &&
                             (entry.Kind == TEntryKind::File ||
                              (entry.Kind == TEntryKind::Link && entry.Target.empty()));
        if (fetched && TRemoteName::IsDownloadableName(entry.Name, FFtp.IsSftp())) {
            if (FProgress != nullptr) {
                FProgress->FileFound(0);  // listings carry no sizes the walk keeps
            }
            FListedBytes += entry.Size > 0 ? entry.Size : 0;
        }
    }
    if (partial.empty()) {
        tree.Listed(node, entries);
    } else {
        tree.ListedInPart(node, entries, partial);
    }
    if (FOnListed) {
        FOnListed(FListedBytes);
    }
    if (FReuse) {
        TakeReused(tree, node, entries);
    }
}

void TFtpDownload::TakeFile(TFtpDownloadTree& tree, TOpenFiles& files,
                            const TFtpDownloadPool::TDone& done, bool tooMany) {
    const size_t node = done.Job.Node;
    if (tooMany) {
        // Nothing of the file has come yet; it starts again from its beginning.
        if (!files.Rewind(node)) {
            FileNotWritten(tree, node);
            return;
        }
        tree.FetchAgain(node);
        return;
    }
    struct stat received {};
    const bool measured = fstat(files.Find(node), &received) == 0;
    const bool closed = files.Close(node);
    if (done.Code != CURLE_OK) {
        // The server refusing this one file (permission denied, not a regular file, gone)
        // costs that file only; any other failure ends the run, except that of a link whose
        // retries are spent (an SFTP server may fail the read of a link to a folder in a way
        // that looks like a broken session): a link never ends a run.
        if (TFtpFailureKind::IsRefusalOfOne(done.Kind) || tree.File(node).Link) {
            tree.FileLeftOut(node, done.Error);
        } else {
            tree.FileFailed(node, done.Kind, done.Error);
        }
    } else if (!closed) {
        FileNotWritten(tree, node);
    } else {
        // The end of a file is the end of its data connection, announced by the server: a
        // length other than the listing's is a file that changed on a live site, which the
        // copy keeps as it came; the user learns which files those were.
        const TFtpDownloadTree::TFile& file = tree.File(node);
        const int64_t listed = file.ListedSize;
        if (measured && listed >= 0 && received.st_size != listed) {
            tree.NoteFile(node, Texts::Backup::SizeChanged(tree.Folder(file.Folder).Shown +
                                                               TRemoteName::ShownName(file.Name),
                                                           listed, received.st_size));
        }
        TFtpDownloadTree::StampTime(file.Stored,
                                    done.FileTime >= 0 ? done.FileTime : file.ListedTime);
        if (file.Stored != file.Local) {
            FStored[file.Local] = file.Stored;
        }
        tree.FileDone(node);
        if (FProgress != nullptr) {
            FProgress->FileDone();
        }
    }
}

void TFtpDownload::TakeReused(TFtpDownloadTree& tree, size_t folder,
                              const std::vector<TListingEntry>& entries) {
    // The tree keeps the listing's files and links in the listing's order, as TFtpDownloadTree
    // takes them.
    std::vector<const TListingEntry*> files;
    for (const TListingEntry& entry : entries) {
        const bool fetched = entry.Kind == TEntryKind::File || entry.Kind == TEntryKind::Link ||
                             entry.Doubt != TEntryDoubt::None;
        if (fetched && !TRemoteName::IsOwnEntry(entry.Name)) {
            files.push_back(&entry);
        }
    }
    const std::vector<size_t>& nodes = tree.Folder(folder).Files;
    for (size_t i = 0; i < nodes.size() && i < files.size(); ++i) {
        const TFtpDownloadTree::TFile& file = tree.File(nodes[i]);
        // A link's listed size and time are the link's own, not its target's.
        if (!file.Downloadable || file.Link || !FReuse(file.Local, *files[i])) {
            continue;
        }
        tree.Reuse(nodes[i]);
        FReusedPaths.insert(file.Local);
        const int64_t bytes = std::max<int64_t>(files[i]->Size, 0);
        ++FReusedFiles;
        FReusedBytes += bytes;
        if (FProgress != nullptr) {
            FProgress->FileReused(bytes);
        }
    }
}

bool TFtpDownload::Retry(TFtpDownloadTree& tree, const TFtpDownloadPool::TDone& done) {
    const bool listing = done.Job.Kind == TFtpDownloadPool::TKind::Listing;
    const size_t node = done.Job.Node;
    const TRetryPolicy::TKey key{static_cast<int>(done.Job.Kind), node};
    auto next =
        TRetry::AfterFailure(FPolicy, key, TRetryPolicy::IsTransient, done.Kind, done.Error);
    if (!next) {
        return false;
    }
    // A file goes on where it broke off, or comes again from its first byte (FileRequest).
    if (listing) {
        tree.NoteFolder(node, std::move(next->Line));
    } else {
        tree.NoteFile(node, std::move(next->Line));
    }
    FReporter.Retrying(next->Notice);
    FDelayed.emplace(std::chrono::steady_clock::now() + next->Notice.Delay, key);
    return true;
}

std::string TFtpDownload::StoredPath(const std::string& localPath) const {
    const auto stored = FStored.find(localPath);
    return stored == FStored.end() ? localPath : stored->second;
}

void TFtpDownload::FileNotWritten(TFtpDownloadTree& tree, size_t node) {
    const int error = errno;
    tree.FileFailed(node, TErrnoKind::Of(error),
                    Texts::Backup::CannotWriteFile(tree.File(node).Local, std::strerror(error)));
}

void TFtpDownload::ReleaseDue(TFtpDownloadTree& tree) {
    const auto now = std::chrono::steady_clock::now();
    while (!FDelayed.empty() && FDelayed.begin()->first <= now) {
        const auto [kind, node] = FDelayed.begin()->second;
        FDelayed.erase(FDelayed.begin());
        if (kind == static_cast<int>(TFtpDownloadPool::TKind::Listing)) {
            // Marked as retried: the one further try of a broken listing has been had.
            tree.ListAgain(node, true);
        } else {
            tree.FetchAgain(node);
        }
    }
}
