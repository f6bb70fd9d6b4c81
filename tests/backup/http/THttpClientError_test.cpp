/*
 * Checks how a libcurl result code, the OS errno and any TLS text become one transport error: a
 * socket-style number with a fixed description, or the TLS text. It also checks that the kind
 * derived from that number matches TCurlErrorKind, which the FTP/SFTP side uses for the same
 * libcurl outcome.
 */
#include "backup/http/THttpClientError.h"

#include "backup/base/TCurlErrorKind.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace {

using TError = THttpClientError::TError;

TEST(THttpClientErrorTest, LibcurlOutcomesAsTransportErrors) {
    struct TCase {
        CURLcode Code;
        long OsErrno;
        std::string TlsText;
        TError Expected;
    };
    for (const TCase& c : {
             // The table pins several rules. An errno refines a generic code: a failed connect is
             // "refused" by default but "unreachable" with ENETUNREACH or EHOSTUNREACH. A callback
             // abort counts as a timeout. A TLS connect error whose errno is a reset, broken pipe
             // or abort is reported as that lost connection. Otherwise TLS failures use libcurl's
             // TLS text when there is any, so ETIMEDOUT with TLS text still gives 10091 and that
             // text. CURLE_OK gives 0 and an empty description.
             TCase{CURLE_OK, 0, "", {0, ""}},
             TCase{CURLE_COULDNT_RESOLVE_HOST, 0, "", {11001, "Host not found"}},
             TCase{CURLE_COULDNT_CONNECT, ECONNREFUSED, "", {10061, "Connection refused"}},
             TCase{CURLE_COULDNT_CONNECT, 0, "", {10061, "Connection refused"}},
             TCase{CURLE_COULDNT_CONNECT, ENETUNREACH, "", {10051, "Network is unreachable"}},
             TCase{CURLE_COULDNT_CONNECT, EHOSTUNREACH, "", {10065, "No route to host"}},
             TCase{CURLE_OPERATION_TIMEDOUT, 0, "", {10060, "Connection timed out"}},
             TCase{CURLE_ABORTED_BY_CALLBACK, 0, "", {10060, "Connection timed out"}},
             TCase{CURLE_PARTIAL_FILE, 0, "", {10054, "Connection reset by peer"}},
             TCase{CURLE_GOT_NOTHING, 0, "", {10054, "Connection reset by peer"}},
             TCase{CURLE_RECV_ERROR, ECONNRESET, "", {10054, "Connection reset by peer"}},
             TCase{CURLE_SEND_ERROR, ECONNABORTED, "", {10053, "Software caused connection abort"}},
             TCase{CURLE_PEER_FAILED_VERIFICATION,
                   0,
                   "certificate has expired",
                   {10091, "certificate has expired"}},
             TCase{CURLE_SSL_CONNECT_ERROR, 0, "", {10091, "Network subsystem is unusable"}},
             TCase{CURLE_SSL_CONNECT_ERROR, ECONNRESET, "", {10054, "Connection reset by peer"}},
             TCase{CURLE_SSL_CONNECT_ERROR, EPIPE, "", {10054, "Connection reset by peer"}},
             TCase{CURLE_SSL_CONNECT_ERROR,
                   ECONNABORTED,
                   "",
                   {10053, "Software caused connection abort"}},
             TCase{CURLE_SSL_CONNECT_ERROR,
                   ETIMEDOUT,
                   "wrong version number",
                   {10091, "wrong version number"}},
             TCase{CURLE_FAILED_INIT, 0, "", {10091, "Network subsystem is unusable"}},
             TCase{CURLE_URL_MALFORMAT, 0, "", {10022, "Invalid argument"}},
             TCase{CURLE_OUT_OF_MEMORY, 0, "", {10055, "No buffer space available"}},
             TCase{CURLE_WEIRD_SERVER_REPLY, 0, "", {10053, "Software caused connection abort"}},
             TCase{CURLE_WEIRD_SERVER_REPLY, EMFILE, "", {10024, "Too many open files"}},
         }) {
        // FromCurl is a pure mapping, so no handle or connection is needed to test it.
        const TError error = THttpClientError::FromCurl(c.Code, c.OsErrno, c.TlsText);
        EXPECT_EQ(error.Number, c.Expected.Number) << curl_easy_strerror(c.Code) << c.OsErrno;
        EXPECT_EQ(error.Description, c.Expected.Description) << curl_easy_strerror(c.Code);
    }
}

// The HTTP side and the FTP/SFTP side decide by one rule what a libcurl outcome is: wherever
// the FTP side retries (a lost connection), the HTTP side's number stands for the same kind.
TEST(THttpClientErrorTest, KindAgreesWithTheFtpSideOnCutOffHandshakes) {
    // The loop covers every pairing of the two handshake codes with no errno or a reset, pipe or
    // abort errno. It passes fixed TLS words so that the text cannot be what decides the kind;
    // only the number and errno should.
    for (const CURLcode code : {CURLE_SSL_CONNECT_ERROR, CURLE_PEER_FAILED_VERIFICATION}) {
        for (const long osErrno : {0L, long{ECONNRESET}, long{EPIPE}, long{ECONNABORTED}}) {
            const TError error = THttpClientError::FromCurl(code, osErrno, "tls words");
            // Kind works from the number alone, so the number FromCurl picks must already carry
            // the whole distinction the FTP side makes from code and errno.
            EXPECT_EQ(THttpClientError::Kind(error.Number), TCurlErrorKind::Of(code, osErrno))
                << curl_easy_strerror(code) << " errno " << osErrno;
        }
    }
}

}  // namespace
