#pragma once

#include <curl/curl.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "backup/base/TCurlHandle.h"
#include "backup/ftp/TFtpAddress.h"
#include "backup/ftp/TFtpClientTransfer.h"
#include "backup/ftp/TListingParser.h"

class TSecureTransport;

enum class TWorkMode { Read };

// An FTP session on libcurl: passive mode (PASV), control connections kept open and reused
// for every request, reconnecting and logging in again by itself when a failed request has
// dropped one. Every failure is an EMurnoError whose text is the server's reply text
// (without the code) or, when the server said nothing, the text of the connection failure.
// The password is handed to libcurl only and never appears in an error.
//
// The session's multi handle owns its connections. A pool of transfers (TFtpDownload) adds
// further easy handles made by NewConnectionHandle to Multi(): they share the logged-in
// connection and open more of the same kind when it is busy.
class TFtpClient {
  public:
    using TWorkBeginHandler =
        std::function<void(TFtpClient& ASender, TWorkMode AWorkMode, int64_t AWorkCountMax)>;
    using TWorkHandler =
        std::function<void(TFtpClient& ASender, TWorkMode AWorkMode, int64_t AWorkCount)>;

    TFtpClient();
    ~TFtpClient();
    TFtpClient(const TFtpClient&) = delete;
    TFtpClient& operator=(const TFtpClient&) = delete;

    // Limits in seconds, taken at Connect: waiting for a reply on the control connection
    // ("Read timed out."), and a data connection that delivers nothing at all. Both
    // default to 60.
    void SetTimeouts(long replySeconds, long dataStallSeconds);
    long DataStallSeconds() const { return FDataTimeout; }

    // Called between the waits on the network, at least every 100 ms while a request of the
    // session or of a pool on it runs; what it throws (a cancel, a time limit) ends the
    // request and comes out of the call that made it.
    using TAbortCheck = std::function<void()>;
    void SetAbortCheck(TAbortCheck check) { FAbortCheck = std::move(check); }
    const TAbortCheck& AbortCheck() const { return FAbortCheck; }
    void CheckAbort() const {
        if (FAbortCheck) {
            FAbortCheck();
        }
    }

    // Called on the calling thread from inside the client's reads (see BeginReadWork).
    void SetOnWorkBegin(TWorkBeginHandler handler) { FOnWorkBegin = std::move(handler); }
    void SetOnWork(TWorkHandler handler) { FOnWork = std::move(handler); }

    // How every connection is protected and the server's identity checked (taken at
    // Connect); without one, plain FTP. The host and port given to Connect must be the
    // transport's.
    void SetTransport(std::shared_ptr<TSecureTransport> transport);
    bool IsSftp() const;
    // After a request of the session or a pool on it failed with rc: throws
    // EUntrustedServer (or EMurnoError) when the transport was the reason.
    void CheckTransport(CURLcode rc) const;

    // Opens the control connection and logs in ("host", "host:port" or "[IPv6]:port"),
    // then asks for the feature list to choose between MLSD and LIST (FTP; an SFTP
    // folder read gives a long listing by itself).
    void Connect(const std::string& host, const std::string& user, const std::string& password);
    bool Connected() const;
    // Sends QUIT on every open connection, waits briefly for the replies and closes them.
    void Disconnect();

    // Read frames: the outermost one resets the running count of received bytes and calls
    // the work-begin handler; while any frame is open every batch of received bytes (reply
    // lines, listings, file contents, on any connection of the session) calls the work
    // handler with the new running total.
    void BeginReadWork(int64_t expectedSize);
    void EndReadWork();
    // Counts bytes received by a request of this session; throws what the handler throws.
    void CountReceived(size_t bytes);

    // Files are transferred as image type: byte for byte, no line-end conversion.
    void SetBinary();

    // Enters a folder: an absolute path as given, a relative one from the login folder.
    void ChangeDir(const std::string& path);
    const std::string& CurrentDir() const { return FCurrentDir; }
    // Takes note of a folder that another request of the session has entered.
    void NoteCurrentDir(const std::string& path);

    // Lists the current folder (MLSD, or "LIST -a" falling back to plain "LIST"); a 450
    // reply is an empty folder, a listing cut off by a broken connection is asked for once
    // more. On any failure Entries() is empty and the error is thrown.
    void List();
    const std::vector<TListingEntry>& Entries() const { return FEntries; }

    // Retrieves a file of the current folder into a new local file. The local file is
    // created before anything is sent; when it exists the result is the error
    // "Destination file already exists." and nothing is sent. A file left by a failed
    // retrieval stays on disk.
    void Get(const std::string& remoteName, const std::string& localPath);

    // Deletes a file of the current folder.
    void Delete(const std::string& name);

    // The listing command chosen at connect time ("MLSD", "LIST -a" or "LIST"); a pool
    // that learns "-a" is refused tells the session so.
    const std::string& ListCommand() const { return FListCommand; }
    // The server's feature list offers "REST STREAM", or the session is SFTP: a broken
    // retrieval may go on.
    bool ResumesTransfers() const { return FRestStream; }
    // The server's feature list offers MFMT, or the session is SFTP: an uploaded file's
    // modification time can be set.
    bool SetsFileTimes() const { return FSetsTimes; }
    void SetListCommand(const std::string& command) { FListCommand = command; }

    // For a pool of transfers on this session (after Connect): the multi handle that owns
    // the connections, a new easy handle configured exactly like the session's own, and the
    // URLs of folders and files.
    CURLM* Multi() const { return FMulti.get(); }
    TCurlHandle::TEasy NewConnectionHandle() const;
    const TFtpAddress& Address() const;
    // Opens a new local file for a retrieval (the "already exists" rule of Get); the
    // descriptor belongs to the caller.
    static int CreateLocalFile(const std::string& localPath);
    // Throws when the server could not be asked for this name or path.
    static void RejectControlBytes(const std::string& text, const char* what);
    // A multi handle's loop in two halves: let libcurl work (returns the number of requests
    // still running), then wait up to a short slice for any of its sockets.
    static int Work(CURLM* multi);
    static void Poll(CURLM* multi);

  private:
    // The one place where an easy handle gets the session's options: server, login,
    // passive mode, timeouts. Options of transport security belong here too.
    void Configure(CURL* handle, const std::string& user, const std::string& password) const;
    // Runs one request to its end on the session's own handle.
    CURLcode Run(TFtpClientTransfer& transfer);
    // Runs one request on the session's own handle and throws its failure.
    void Perform(const TFtpClientRequest& request, std::vector<std::string>* replyLines = nullptr);
    void RequireConnection() const;

    std::shared_ptr<TSecureTransport> FTransport;
    TCurlHandle::TMulti FMulti;
    TCurlHandle::TEasy FCurl;
    bool FConnectionOpen = false;
    std::unique_ptr<TFtpAddress> FAddress;
    long FReplyTimeout = 60;
    long FDataTimeout = 60;

    std::string FCurrentDir;
    std::string FCurrentUrl;
    std::string FListCommand;
    bool FRestStream = false;
    bool FSetsTimes = false;
    std::vector<TListingEntry> FEntries;

    TAbortCheck FAbortCheck;
    TWorkBeginHandler FOnWorkBegin;
    TWorkHandler FOnWork;
    int FReadDepth = 0;
    int64_t FReadCount = 0;
};
