#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "backup/TFtpAddress.h"
#include "backup/TListingParser.h"

enum class TWorkMode { Read };

// An FTP session on one libcurl handle: passive mode (PASV), one control connection reused
// for every request, reconnecting and logging in again by itself when a failed request
// has dropped it. Every failure is an EMurnoError whose text is the server's reply text
// (without the code) or, when the server said nothing, the text of the connection failure.
// The password is handed to libcurl only and never appears in an error.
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

    // Called on the calling thread from inside the client's reads (see BeginReadWork).
    void SetOnWorkBegin(TWorkBeginHandler handler) { FOnWorkBegin = std::move(handler); }
    void SetOnWork(TWorkHandler handler) { FOnWork = std::move(handler); }

    // Opens the control connection and logs in ("host", "host:port" or "[IPv6]:port"),
    // then asks for the feature list to choose between MLSD and LIST.
    void Connect(const std::string& host, const std::string& user, const std::string& password);
    bool Connected() const;
    // Sends QUIT, waits briefly for its reply and closes the connection.
    void Disconnect();

    // Read frames: the outermost one resets the running count of received bytes and calls
    // the work-begin handler; while any frame is open every batch of received bytes (reply
    // lines, listings, file contents) calls the work handler with the new running total.
    void BeginReadWork(int64_t expectedSize);
    void EndReadWork();

    // Files are transferred as image type: byte for byte, no line-end conversion.
    void SetBinary();

    // Enters a folder: an absolute path as given, a relative one from the login folder.
    void ChangeDir(const std::string& path);
    const std::string& CurrentDir() const { return FCurrentDir; }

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

    // The listing command chosen at connect time ("MLSD", "LIST -a" or "LIST").
    const std::string& ListCommand() const { return FListCommand; }

  private:
    struct TRequest;

    void Perform(const TRequest& request);
    int Run();
    std::string ErrorText(int code, const char* curlText) const;
    // Counts received bytes and calls the work handler; false when the handler failed.
    bool Received(size_t bytes);
    void RequireConnection() const;

    static size_t HeaderCallback(char* data, size_t size, size_t count, void* self);
    static size_t WriteCallback(char* data, size_t size, size_t count, void* self);
    static int ProgressCallback(void* self, int64_t dlTotal, int64_t dlNow, int64_t ulTotal,
                                int64_t ulNow);

    void* FCurl = nullptr;
    void* FMulti = nullptr;
    bool FConnectionOpen = false;
    std::unique_ptr<TFtpAddress> FAddress;
    long FReplyTimeout = 60;
    long FDataTimeout = 60;

    std::string FCurrentDir;
    std::string FCurrentUrl;
    std::string FListCommand;
    std::vector<TListingEntry> FEntries;

    TWorkBeginHandler FOnWorkBegin;
    TWorkHandler FOnWork;
    int FReadDepth = 0;
    int64_t FReadCount = 0;

    // State of the request in progress.
    std::vector<std::string> FReplyLines;
    int FLastErrorCode = 0;
    std::string FLastErrorReply;
    std::string FLocalError;
    std::string* FSinkText = nullptr;
    int FSinkFile = -1;
    std::exception_ptr FHandlerError;
    bool FDataPhase = false;
    bool FDataStalled = false;
    int64_t FLastDataBytes = 0;
    int64_t FLastDataTick = 0;
};
