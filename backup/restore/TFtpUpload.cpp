/*
 * Uploads zip entries to an FTP or SFTP server over a pool of parallel connections. Each file goes
 * up under a temporary name, and a list of commands run after the transfer renames it into place
 * and sets its time and mode. Run wraps Transfer. Transfer queues the files, starts jobs while the
 * pool has room, and sorts each result into done, retried after a back-off, left out, or fatal.
 * FUnfinished holds the files that were started but not completed; RemoveTemporaries deletes their
 * temporaries both after a normal end and after a throw.
 */
#include "backup/restore/TFtpUpload.h"

#include <chrono>
#include <ctime>
#include <deque>
#include <memory>
#include <utility>

#include "backup/archive/TZipEntryReader.h"
#include "backup/base/TProgressMeter.h"
#include "backup/ftp/TFtpAddress.h"
#include "backup/ftp/TFtpDownloadPool.h"
#include "backup/ftp/TFtpFailureKind.h"
#include "backup/ftp/TRetry.h"
#include "common/EMurnoError.h"
#include "common/Texts.h"

namespace {

using TClock = std::chrono::steady_clock;

// gmtime_r gives the broken-down time in UTC, whatever the local zone.
std::tm Utc(std::int64_t time) {
    const auto seconds = static_cast<std::time_t>(time);
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    return parts;
}

// "YYYYMMDDHHMMSS" in UTC, as MFMT takes it.
std::string MfmtTime(std::int64_t time) {
    const std::tm t = Utc(time);
    char text[32];
    // Example: time 0 gives "19700101000000".
    std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02d", t.tm_year + 1900, t.tm_mon + 1,
                  t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
    return text;
}

// An RFC 1123 date, which libcurl's SFTP "mtime" reads whatever the locale.
std::string HttpTime(std::int64_t time) {
    static constexpr const char* cDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* cMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const std::tm t = Utc(time);
    char text[48];
    // Uses fixed English names rather than strftime, so the locale cannot change the output. Time
    // 0 gives "Thu, 01 Jan 1970 00:00:00 GMT".
    std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d GMT", cDays[t.tm_wday],
                  t.tm_mday, cMonths[t.tm_mon], t.tm_year + 1900, t.tm_hour, t.tm_min, t.tm_sec);
    return text;
}

std::string Octal(int mode) {
    char text[16];
    // Keeps only the permission and special bits as four octal digits: 0100755 gives "0755".
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode) & 07777u);
    return text;
}

}  // namespace

TFtpUpload::TFtpUpload(TFtpClient& ftp, TReporter& reporter, TRetryPolicy policy, int connections)
    : FFtp(ftp), FReporter(reporter), FPolicy(std::move(policy)), FConnections(connections) {}

// The temporary sits in the target's own folder, because the job's URL uses the same folder, so
// the rename stays inside that folder.
std::string TFtpUpload::TemporaryName(const std::string& name) {
    return ".murno-part-" + name;
}

void TFtpUpload::Run(const std::string& archivePath, const std::vector<TFile>& files) {
    // Cleared so that entries left from an earlier run are not deleted again.
    FUnfinished.clear();
    try {
        Transfer(archivePath, files);
    } catch (...) {
        // After any exception, the temporaries of files started but not finished are deleted
        // before the exception is rethrown.
        RemoveTemporaries(files);
        throw;
    }
    RemoveTemporaries(files);  // of the files the server refused
}

std::vector<std::string> TFtpUpload::AfterUpload(const TFile& file) const {
    const std::string temporary = TemporaryName(file.Name);
    // A leading '*' makes libcurl ignore that command's failure. In both branches the rename is
    // the only command without one, so it alone can fail the upload.
    if (FFtp.IsSftp()) {
        // An SFTP rename does not replace a file: the old one goes first, for a moment.
        const std::string target = TFtpAddress::SftpCommandPath(file.Folder, file.Name);
        std::vector<std::string> commands = {
            "*rm " + target,
            "rename " + TFtpAddress::SftpCommandPath(file.Folder, temporary) + " " + target,
            "*mtime \"" + HttpTime(file.Entry.ModTime) + "\" " + target};
        // A negative Mode means no mode is set.
        if (file.Mode >= 0) {
            commands.push_back("*chmod " + Octal(file.Mode) + " " + target);
        }
        return commands;
    }
    std::vector<std::string> commands = {"RNFR " + temporary, "RNTO " + file.Name};
    if (FFtp.SetsFileTimes()) {
        // A time the server will not take is no reason to upload the file again.
        commands.push_back("*MFMT " + MfmtTime(file.Entry.ModTime) + " " + file.Name);
    }
    // Neither is a server that cannot change permissions: the file is whole either way.
    if (file.Mode >= 0) {
        commands.push_back("*SITE CHMOD " + Octal(file.Mode) + " " + file.Name);
    }
    return commands;
}

void TFtpUpload::Transfer(const std::string& archivePath, const std::vector<TFile>& files) {
    // The note is written once per object, and only when there are files.
    if (!files.empty() && !FFtp.SetsFileTimes() && !FTimesNoted) {
        FTimesNoted = true;
        FReporter.WriteLine(Texts::Restore::cTimesNotKept);
    }
    struct TWaiting {
        size_t File;
        TClock::time_point From;
    };
    std::deque<TWaiting> waiting;
    for (size_t i = 0; i < files.size(); ++i) {
        // Every path is checked before any upload starts, so a bad name fails the run with nothing
        // sent.
        TFtpClient::RejectControlBytes(files[i].Folder + files[i].Name,
                                       Texts::Backup::cWhatFileName);
        // time_point::min marks a file as ready at once.
        waiting.push_back({i, TClock::time_point::min()});
    }
    std::int64_t total = 0;
    for (const TFile& file : files) {
        total += static_cast<std::int64_t>(file.Entry.Size);
    }
    // Counted per file put up whole: a file started again after a failure counts once.
    TProgressMeter progress(FReporter);
    progress.StartUpload(static_cast<std::int64_t>(files.size()), total);
    TFtpDownloadPool pool(FFtp, FConnections);
    // Makes the "Uploading" line and the FUnfinished entry happen once per file, even across
    // retries.
    std::vector<bool> started(files.size(), false);
    while (!waiting.empty() || pool.Busy() > 0) {
        const auto now = TClock::now();
        std::optional<TClock::time_point> next;
        // The scan stops when the pool is full. Entries still in back-off are skipped, but the
        // earliest of their times is kept in next.
        for (auto it = waiting.begin(); it != waiting.end() && pool.HasRoom();) {
            if (it->From > now) {
                next = next ? std::min(*next, it->From) : it->From;
                ++it;
                continue;
            }
            const TFile& file = files[it->File];
            if (!started[it->File]) {
                started[it->File] = true;
                FUnfinished.push_back(it->File);
                FReporter.WriteLine(Texts::Restore::Uploading(file.Shown));
            }
            // A fresh reader for each attempt, so a retried file is read again from its start. The
            // shared_ptr keeps the reader alive inside the Source callback.
            auto reader = std::make_shared<TZipEntryReader>(archivePath, file.Entry);
            TFtpDownloadPool::TJob job;
            job.Kind = TFtpDownloadPool::TKind::File;
            job.Node = it->File;
            job.Request.Url = TFtpAddress::FileUrl(FFtp.Address().FolderUrl(file.Folder),
                                                   TemporaryName(file.Name));
            job.Request.Source = [reader](char* buffer, size_t size) {
                return reader->Read(buffer, size);
            };
            job.Request.SourceSize = static_cast<int64_t>(file.Entry.Size);
            job.Request.PostQuote = AfterUpload(file);
            pool.Start(std::move(job));
            it = waiting.erase(it);
        }
        if (pool.Busy() == 0) {
            if (next) {
                pool.Wait(next);  // sits out a back-off, the abort check still called
            }
            continue;
        }
        for (TFtpDownloadPool::TDone& done : pool.Wait(next)) {
            const size_t index = done.Job.Node;
            const TFile& file = files[index];
            if (done.HandlerError) {
                std::rethrow_exception(done.HandlerError);  // a cancel, or a damaged entry
            }
            if (done.Code == CURLE_OK) {
                // FBytes counts only files that completed.
                FBytes += file.Entry.Size;
                std::erase(FUnfinished, index);
                progress.AddDone(1, static_cast<std::int64_t>(file.Entry.Size));
                continue;
            }
            // The limit drops to the number of connections still busy, and the file goes back to
            // the front with no delay and no retry spent.
            if (done.TooManyConnections) {
                pool.Shrink(pool.Busy());
                FReporter.WriteLine(Texts::Restore::FewerConnections(pool.Limit()));
                waiting.push_front({index, TClock::time_point::min()});
                continue;
            }
            const auto again = TRetry::AfterFailure(FPolicy, {1, index}, TRetryPolicy::IsTransient,
                                                    done.Kind, done.Error);
            // When AfterFailure grants a retry, the file rejoins the back of the queue once the
            // notice's delay has passed.
            if (again) {
                FReporter.WriteLine(again->Line);
                FReporter.Retrying(again->Notice);
                waiting.push_back({index, TClock::now() + again->Notice.Delay});
            } else if (TFtpFailureKind::IsRefusalOfOne(done.Kind)) {
                ++FLeftOut;
                FReporter.WriteLine(Texts::Restore::UploadLeftOut(file.Shown, done.Error));
                progress.AddDone(1, 0);
            } else {
                // Any other failure ends the whole upload; Run's catch then does the clean-up.
                throw EMurnoError(done.Kind, Texts::Restore::UploadFailed(file.Shown, done.Error));
            }
        }
    }
}

// Each file's errors are swallowed, so one failed delete does not stop the others.
void TFtpUpload::RemoveTemporaries(const std::vector<TFile>& files) noexcept {
    if (FUnfinished.empty()) {
        return;
    }
    // The clean-up runs also after a cancel, which the abort check would throw again.
    const TFtpClient::TAbortCheck check = FFtp.AbortCheck();
    // The check is restored once the loop has finished.
    FFtp.SetAbortCheck(nullptr);
    for (const size_t index : FUnfinished) {
        try {
            // The change of folder comes first, because Delete takes only the bare temporary name.
            FFtp.ChangeDir(files[index].Folder);
            FFtp.Delete(TemporaryName(files[index].Name));
        } catch (const std::exception&) {
            // Never made (the upload failed before it began), or the host is gone.
        }
    }
    // Cleared so that a second call finds nothing left to delete.
    FUnfinished.clear();
    FFtp.SetAbortCheck(check);
}
