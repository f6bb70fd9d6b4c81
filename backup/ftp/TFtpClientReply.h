#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/TErrorKind.h"

// Reading the control connection's reply lines: pure functions, no connection needed.
class TFtpClientReply {
  public:
    // The three-digit code of a final reply line ("226 Transfer complete."), or 0 for a
    // continuation line, a line of a multi-line reply, or anything that is no reply.
    static int Code(std::string_view line);
    // The text of a final reply line after its code and blank ("226 Done" gives "Done").
    static std::string Text(std::string_view line);

    // The listing command that the reply lines of "FEAT" allow: "MLSD" when a feature line
    // (" MLST ...", " MLSD", in any case) names MLST or MLSD, otherwise "LIST -a".
    static std::string ListCommand(const std::vector<std::string>& featReplyLines);

    // True when the reply lines of "FEAT" name "REST STREAM": a retrieval may resume.
    static bool OffersRestStream(const std::vector<std::string>& featReplyLines);
    // The feature list offers MFMT: a file's modification time can be set.
    static bool OffersMfmt(const std::vector<std::string>& featReplyLines);

    // What to do once about a listing that failed with the server's last refusal code
    // (0: no refusal came, the connection failed): ask again on a fresh connection, ask
    // again with plain "LIST" (a server that does not take "-a" refuses the whole command
    // with 5xx), or give up.
    enum class TListRetry { None, Again, PlainList };
    static TListRetry AfterFailedListing(int lastErrorCode, const std::string& listCommand);

    // True when the reply lines of one request end in a refusal of a new connection's
    // greeting or login: nothing but the greeting and the request for a password came first.
    static bool RefusedAtLogin(const std::vector<std::string>& replyLines);

    // True for a refusal that means the server takes no further connection from this user
    // now: 421 at any point of logging in, or 530 whose text speaks of too many connections
    // or users. Other refusals (a wrong password) are not about the count.
    static bool TooManyConnections(int code, std::string_view text);

    // The kind of a refusal (4xx, 5xx) with its text: 421 closes for now, 425 could not open
    // the data connection for now, 426 broke the transfer off, 530 refuses the login (or one
    // connection too many), 522 and 534 want another security; any other refusal is final for
    // that request.
    static TErrorKind Kind(int code, std::string_view text);

    // True when a listing's closing reply says the server left entries out ("226 Output
    // truncated to 10000 matches"): the listing is not the whole folder.
    static bool SaysTruncated(std::string_view line);
};
