#pragma once

#include <curl/curl.h>

#include <chrono>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "backup/base/TCurlHandle.h"
#include "backup/ftp/TFtpClient.h"
#include "backup/ftp/TFtpClientTransfer.h"

// Up to a number of requests at once on the connections of one FTP session, all driven from
// one libcurl multi handle on the calling thread. The session's multi handle owns the
// connections: a request takes an idle one (the session's own logged-in connection first)
// and libcurl opens another, logged in the same way, only when all are busy. A server that
// refuses an extra connection as one too many makes the pool smaller for the rest of the
// session.
class TFtpDownloadPool {
  public:
    enum class TKind { Listing, File };
    // One request and what it is for.
    struct TJob {
        TKind Kind = TKind::Listing;
        size_t Node = 0;  // the caller's folder or file
        TFtpClientRequest Request;
        uint64_t Sequence = 0;  // set by Start: 1 for the first job, then counting up
    };
    struct TDone {
        TJob Job;
        std::string Text;  // a listing's text
        CURLcode Code = CURLE_OK;
        std::string Error;                       // text of the failure
        TErrorKind Kind = TErrorKind::Internal;  // its kind
        int LastErrorCode = 0;                   // the server's last refusal, 0 if none came
        // A listing whose data phase had begun (the reply to PASV came): a failure after
        // it is the listing's, one before it the folder change's or the login's.
        bool PastFolderChange = false;
        // A new connection that the server refused as one too many; the job may be
        // started again once another request has made room.
        bool TooManyConnections = false;
        // The server's end-of-listing reply says it cut the listing short (Pure-FTPd: "226
        // Output truncated to 10000 matches"); the reply as it came.
        std::string Truncated;
        std::exception_ptr HandlerError;  // thrown by the session's byte counting
        // A resumed file: whether what came goes on with what the local file holds, and
        // the file's whole size on the server as the transfer learned it (-1: unknown).
        TResumeCheck ResumeCheck = TResumeCheck::None;
        int64_t RemoteSize = -1;
        int64_t FileTime = -1;  // the server's time of a file asked for, UTC seconds
    };
    using TTime = std::chrono::steady_clock::time_point;

    TFtpDownloadPool(TFtpClient& session, int connections);
    // Any request still running is stopped; the connections stay with the session.
    ~TFtpDownloadPool();
    TFtpDownloadPool(const TFtpDownloadPool&) = delete;
    TFtpDownloadPool& operator=(const TFtpDownloadPool&) = delete;

    bool HasRoom() const { return FBusy < FLimit; }
    int Busy() const { return FBusy; }
    int Limit() const { return FLimit; }
    // The sequence number of the job started last, and of the oldest job still running
    // (the largest number there is when none runs).
    uint64_t LastSequence() const { return FSequence; }
    uint64_t OldestRunning() const;
    // Lowers the number of requests at once (never below one).
    void Shrink(int limit);

    void Start(TJob job);
    // Stops every running request; their jobs are dropped.
    void Abort();
    // Lets the running requests work until at least one has finished, or until `until` has
    // come (waiting also when none runs, the session's abort check still called); returns
    // the finished ones.
    std::vector<TDone> Wait(std::optional<TTime> until = std::nullopt);

  private:
    struct TSlot;

    TFtpClient& FSession;
    std::vector<std::unique_ptr<TSlot>> FSlots;
    int FLimit;
    int FBusy = 0;
    uint64_t FSequence = 0;
};
