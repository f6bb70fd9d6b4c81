#pragma once

#include <curl/curl.h>

#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "backup/base/TCurlHandle.h"
#include "backup/ftp/TFtpClientErrorText.h"
#include "backup/ftp/TFtpListingBudget.h"

// One FTP request: a URL and what travels with it.
struct TFtpClientRequest {
    std::string Url;
    bool NoBody = false;        // no data connection: folder changes, commands only
    std::string CustomRequest;  // the listing command, or empty
    std::vector<std::string> Quote;
    std::vector<std::string> PostQuote;
    std::string* Text = nullptr;  // listing text goes here
    int File = -1;                // file contents go here
    std::string FilePath;         // the path of File, for the text of a failed write
    // The file is asked for by its whole path ("RETR /www/a.txt") from whatever folder the
    // connection is in, without changing folders; otherwise the connection enters the
    // URL's folder first and asks for the bare name.
    bool ByPath = false;
    // The file is asked for from this byte on (REST) and its data appended; 0: whole.
    int64_t ResumeFrom = 0;
    // An upload (STOR, or an SFTP write) of SourceSize bytes taken from Source, which fills
    // the buffer and returns how many bytes it put there (0 at the end) or throws. Folders
    // missing on the way to the URL's folder are made, one level at a time.
    std::function<size_t(char* buffer, size_t size)> Source;
    int64_t SourceSize = -1;
    // The request takes a new connection, and (ForbidReuse) closes it afterwards: its Quote
    // leaves it in a folder libcurl does not know.
    bool FreshConnect = false;
    bool ForbidReuse = false;
    // The first VerifyBytes bytes that arrive are the end of what File already holds (from
    // byte VerifyFrom on): compared, not written. A resumed transfer proves with them that
    // it goes on with the same file from the right place.
    int64_t VerifyFrom = 0;
    int64_t VerifyBytes = 0;
    // The server's modification time of the file is asked for (SFTP: one stat request more;
    // the listing there shows times to the minute only).
    bool FileTime = false;
};

// What the overlap of a resumed transfer showed.
enum class TResumeCheck {
    None,         // nothing to compare
    Confirmed,    // the overlap matched what the file held
    Changed,      // it did not, or the file ended inside it: the file is another one now
    RestIgnored,  // the server sent the file from its start instead of from the offset
};

// One request on one libcurl easy handle, from its options to its outcome. The constructor
// puts the request's options and this object's callbacks on the handle; the destructor takes
// them all off again, so that the handle never points at a freed list, error buffer or
// object, whichever way the request ended. The handle must have left its multi handle
// before the destructor runs. Pinned in memory: libcurl holds its address.
class TFtpClientTransfer {
  public:
    // Called for every batch of received bytes (reply lines, listings, file contents); an
    // exception it throws stops the request and comes out of Finish.
    using TOnBytes = std::function<void(size_t bytes)>;

    TFtpClientTransfer(CURL* handle, const TFtpClientRequest& request, long dataStallSeconds,
                       TOnBytes onBytes);
    ~TFtpClientTransfer();
    TFtpClientTransfer(const TFtpClientTransfer&) = delete;
    TFtpClientTransfer& operator=(const TFtpClientTransfer&) = delete;

    CURL* Handle() const { return FHandle; }
    // After libcurl has reported the request done with rc: returns on success, otherwise
    // throws the handler's exception or an EMurnoError with the text of the failure.
    void Finish(CURLcode rc) const;
    // Text and kind of the failure for rc, as Finish would throw it.
    std::string ErrorText(CURLcode rc) const;
    TErrorKind ErrorKind(CURLcode rc) const;

    // Code of the refusal (4xx, 5xx) the server sent last, when no other reply followed
    // it, or 0: a request that failed with 0 lost its connection or never got a reply.
    int LastErrorCode() const { return FLastErrorCode; }
    const std::string& LastErrorReply() const { return FLastErrorReply; }
    const std::vector<std::string>& ReplyLines() const { return FReplyLines; }
    // The data connection delivered nothing for the stall limit and was given up.
    bool DataStalled() const { return FDataStalled; }
    bool HandlerFailed() const { return FHandlerError != nullptr; }
    // After the request ended with rc: whether the overlap (TFtpClientRequest::VerifyBytes)
    // matched.
    TResumeCheck ResumeCheck(CURLcode rc) const;
    std::exception_ptr HandlerError() const { return FHandlerError; }

  private:
    TFtpFailure Failure(CURLcode rc) const;
    bool Received(size_t bytes);
    // Takes the part of data that belongs to the overlap; false once it fails to match.
    bool Verify(char*& data, size_t& bytes);
    // Whether File holds exactly these bytes at offset.
    bool FileHolds(int64_t offset, const std::string& bytes) const;

    static size_t HeaderCallback(char* data, size_t size, size_t count, void* self);
    static size_t WriteCallback(char* data, size_t size, size_t count, void* self);
    static size_t ReadCallback(char* data, size_t size, size_t count, void* self);
    static int ProgressCallback(void* self, curl_off_t dlTotal, curl_off_t dlNow,
                                curl_off_t ulTotal, curl_off_t ulNow);

    CURL* FHandle;
    long FDataTimeout;
    TOnBytes FOnBytes;
    TCurlHandle::TSlist FQuote;
    TCurlHandle::TSlist FPostQuote;
    TCurlHandle::TSlist FPreQuote;  // the REST of a resumed FTP transfer
    char FErrorBuffer[CURL_ERROR_SIZE] = "";
    std::string* FSinkText;
    TFtpListingBudget FListingBudget;  // bounds what FSinkText takes
    int FSinkFile;
    std::string FSinkPath;
    std::function<size_t(char*, size_t)> FSource;
    int64_t FVerifyFrom;
    int64_t FVerifyBytes;
    std::string FOverlap;  // what has come of the overlap so far
    TResumeCheck FResumeCheck = TResumeCheck::None;

    std::vector<std::string> FReplyLines;
    int FLastErrorCode = 0;
    std::string FLastErrorReply;
    std::string FLocalError;
    TErrorKind FLocalKind = TErrorKind::LocalFile;
    std::exception_ptr FHandlerError;
    bool FDataPhase = false;
    bool FDataStalled = false;
    curl_off_t FLastDataBytes = 0;
    int64_t FLastDataTick = 0;
};
