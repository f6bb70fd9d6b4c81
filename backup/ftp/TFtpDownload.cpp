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
    TFtpDownloadTree tree(ARemotePath, TRemoteName::ShownName(ARemotePath), ALocalPath);
    TOpenFiles files;  // outlives the pool, which may still write into them
    TFtpDownloadPool pool(FFtp, FConnections);
    FDelayed.clear();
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
    FUnreadable = tree.UnreadableFolders();
    FLeftOutFiles = tree.LeftOutFiles();
    FFtp.NoteCurrentDir(tree.LastFolder());
}

void TFtpDownload::Dispatch(TFtpDownloadTree& tree, TFtpDownloadPool& pool, TOpenFiles& files) {
    using TKind = TFtpDownloadPool::TKind;
    const TFtpAddress& address = FFtp.Address();
    size_t node = 0;
    while (pool.HasRoom()) {
        TFtpDownloadPool::TJob job;
        if (tree.NextListing(node)) {
            const std::string& remote = tree.Folder(node).Remote;
            if (TText::HasControl(remote)) {
                tree.EntryFailed(node, TErrorKind::Protocol,
                                 Texts::Backup::HasControlBytes(Texts::Backup::cWhatPath));
                continue;
            }
            job.Kind = TKind::Listing;
            job.Request.Url = address.ExactFolderUrl(remote);
            if (remote.empty() && job.Request.Url.rfind("ftp://", 0) == 0) {
                // An empty folder setting is still a folder change, which the server may
                // refuse; libcurl itself sends none for an empty path.
                job.Request.Quote = {"CWD "};
            }
            job.Request.CustomRequest = FFtp.ListCommand();
        } else if (tree.NextFile(node)) {
            const TFtpDownloadTree::TFile& file = tree.File(node);
            int fd = files.Find(node);
            if (fd < 0) {
                try {
                    fd = TFtpClient::CreateLocalFile(file.Local);
                } catch (const EMurnoError& error) {
                    tree.FileFailed(node, error.Kind(), error.what());
                    continue;
                }
                files.Add(node, fd);
                tree.FileCreated(node);
            }
            job.Kind = TKind::File;
            job.Request.Url =
                TFtpAddress::FileUrl(address.FolderUrl(tree.Folder(file.Folder).Remote), file.Name);
            job.Request.File = fd;
            job.Request.FilePath = file.Local;
            if (FFtp.ResumesTransfers()) {
                // What a broken attempt has written stays; the rest is appended.
                job.Request.ResumeFrom = lseek(fd, 0, SEEK_CUR);
            }
            // No folder change per file: any connection fetches any file.
            job.Request.ByPath = true;
            // An SFTP listing gives times to the minute; the file's attributes to the second.
            job.Request.FileTime = FFtp.IsSftp();
        } else {
            return;
        }
        job.Node = node;
        pool.Start(std::move(job));
    }
}

void TFtpDownload::Take(TFtpDownloadTree& tree, TFtpDownloadPool& pool, TOpenFiles& files,
                        TFtpDownloadPool::TDone& done, int working) {
    if (done.HandlerError) {
        std::rethrow_exception(done.HandlerError);
    }
    const bool tooMany = ShrinkOnRefusal(pool, done, working);
    if (done.Code != CURLE_OK && !tooMany && Retry(tree, files, done)) {
        return;
    }
    if (done.Job.Kind == TFtpDownloadPool::TKind::Listing) {
        TakeListing(tree, done, tooMany);
    } else {
        TakeFile(tree, files, done, tooMany);
    }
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
    if (done.Code == CURLE_OK && !done.Truncated.empty()) {
        // What came is a part only: never archived as if it were the whole folder.
        tree.ListingFailed(node, Texts::Backup::ListingTruncated(done.Truncated));
    } else if (done.Code == CURLE_OK) {
        std::vector<TListingEntry> entries = TListingParser::Parse(done.Text);
        for (const TListingEntry& entry : entries) {
            const bool fetched = entry.Kind == TEntryKind::File || entry.Kind == TEntryKind::Link;
            if (fetched && TRemoteName::IsDownloadableName(entry.Name)) {
                if (FProgress != nullptr) {
                    FProgress->FileFound(0);  // listings carry no sizes the walk keeps
                }
                FListedBytes += entry.Size > 0 ? entry.Size : 0;
            }
        }
        tree.Listed(node, entries);
        if (FOnListed) {
            FOnListed(FListedBytes);
        }
        if (FReuse) {
            TakeReused(tree, node, entries);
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
        const int64_t listed = tree.File(node).ListedSize;
        if (measured && listed >= 0 && received.st_size != listed) {
            tree.NoteFile(node, Texts::Backup::SizeChanged(listed, received.st_size));
        }
        TFtpDownloadTree::StampTime(
            tree.File(node).Local, done.FileTime >= 0 ? done.FileTime : tree.File(node).ListedTime);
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
        const bool fetched = entry.Kind == TEntryKind::File || entry.Kind == TEntryKind::Link;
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

bool TFtpDownload::Retry(TFtpDownloadTree& tree, TOpenFiles& files,
                         const TFtpDownloadPool::TDone& done) {
    const bool listing = done.Job.Kind == TFtpDownloadPool::TKind::Listing;
    const size_t node = done.Job.Node;
    const TRetryPolicy::TKey key{static_cast<int>(done.Job.Kind), node};
    auto next =
        TRetry::AfterFailure(FPolicy, key, TRetryPolicy::IsTransient, done.Kind, done.Error);
    if (!next) {
        return false;
    }
    if (listing) {
        tree.NoteFolder(node, std::move(next->Line));
    } else {
        tree.NoteFile(node, std::move(next->Line));
        // Without REST the file comes again from its first byte, into the same local file.
        if (!FFtp.ResumesTransfers() && !files.Rewind(node)) {
            FileNotWritten(tree, node);
            return true;
        }
    }
    FDelayed.emplace(std::chrono::steady_clock::now() + next->Delay, key);
    return true;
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
