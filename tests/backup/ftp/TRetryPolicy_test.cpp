/*
 * Tests which failed FTP and SFTP requests are retried and how long each wait is. A failure is
 * described as the client gathers it and turned into an error kind by TFtpClientErrorText::Kind;
 * only that kind reaches TRetryPolicy, so both are checked together. The policy counts attempts
 * per operation key, and AfterFailure returns the wait before the next attempt, or nothing when
 * the operation ends.
 */
#include "backup/ftp/TRetryPolicy.h"

#include <gtest/gtest.h>

#include "backup/ftp/TFtpClientErrorText.h"

#include <string>
#include <vector>

namespace {

using std::chrono::milliseconds;

// What a failed request gathered, as the client collects it.
struct TFailure {
    CURLcode Code = CURLE_OK;
    int ServerCode = 0;  // the server's last refusal, 0 if none came
    // With CURLE_ABORTED_BY_CALLBACK this flag separates a stalled data connection, which is
    // transient, from a cancel, which is not.
    bool DataStalled = false;
};

// The kind the client gives such a failure; reply: the server's words with its code.
TErrorKind KindOf(const TFailure& failure, const std::string& reply = "") {
    TFtpFailure f;
    f.Code = failure.Code;
    f.ServerCode = failure.ServerCode;
    // The reply text travels only with a server code, so a text given with code 0 is dropped.
    f.ServerReply = failure.ServerCode != 0 ? reply : "";
    f.DataStalled = failure.DataStalled;
    return TFtpClientErrorText::Kind(f);
}

TEST(RetryPolicy, TransientFaultsAreTheConnectionsNotTheRequests) {
    struct TCase {
        const char* Name;
        TFailure Failure;
        bool Transient;
    };
    // The same curl code can fall either way: a 450 is transient on a passive-mode request or RETR
    // but final on a folder change. Broken SSH sessions and handshakes are transient, while SFTP's
    // missing file, denied access, failed login and untrusted host key are final.
    const std::vector<TCase> cases = {
        {"connection dropped while receiving", {CURLE_RECV_ERROR, 0, false}, true},
        {"connection dropped while sending", {CURLE_SEND_ERROR, 0, false}, true},
        {"server closed without a word", {CURLE_GOT_NOTHING, 0, false}, true},
        {"file cut short", {CURLE_PARTIAL_FILE, 0, false}, true},
        {"reply timeout", {CURLE_OPERATION_TIMEDOUT, 0, false}, true},
        {"no reconnection yet", {CURLE_COULDNT_CONNECT, 0, false}, true},
        {"data connection not opened", {CURLE_FTP_CANT_GET_HOST, 0, false}, true},
        {"data connection stalled", {CURLE_ABORTED_BY_CALLBACK, 0, true}, true},
        {"421 closing", {CURLE_FTP_COULDNT_RETR_FILE, 421, false}, true},
        {"425 data connection not opened", {CURLE_FTP_COULDNT_RETR_FILE, 425, false}, true},
        {"426 transfer aborted", {CURLE_PARTIAL_FILE, 426, false}, true},
        {"550 no such file", {CURLE_REMOTE_FILE_NOT_FOUND, 550, false}, false},
        {"553 name not allowed", {CURLE_FTP_COULDNT_RETR_FILE, 553, false}, false},
        {"530 login refused", {CURLE_LOGIN_DENIED, 530, false}, false},
        {"450 on a folder change", {CURLE_REMOTE_ACCESS_DENIED, 450, false}, false},
        {"450 to a passive-mode request (connection still busy)",
         {CURLE_FTP_WEIRD_PASV_REPLY, 450, false},
         true},
        {"450 to RETR (file busy)", {CURLE_FTP_COULDNT_RETR_FILE, 450, false}, true},
        {"cancel or handler stop", {CURLE_ABORTED_BY_CALLBACK, 0, false}, false},
        {"local write failed", {CURLE_WRITE_ERROR, 0, false}, false},
        {"out of memory", {CURLE_OUT_OF_MEMORY, 0, false}, false},
        {"malformed address", {CURLE_URL_MALFORMAT, 0, false}, false},
        {"SSH session broke off", {CURLE_SSH, 0, false}, true},
        {"SSH handshake broke off", {CURLE_FAILED_INIT, 0, false}, true},
        {"SFTP no such file", {CURLE_REMOTE_FILE_NOT_FOUND, 0, false}, false},
        {"SFTP permission denied", {CURLE_REMOTE_ACCESS_DENIED, 0, false}, false},
        {"SSH authentication failed", {CURLE_LOGIN_DENIED, 0, false}, false},
        {"SSH host key not trusted", {CURLE_PEER_FAILED_VERIFICATION, 0, false}, false},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(TRetryPolicy::IsTransient(KindOf(c.Failure)), c.Transient) << c.Name;
    }
}

TEST(RetryPolicy, OnlyTooManyConnectionsMakesAFirstLoginTransient) {
    struct TCase {
        TFailure Failure;
        const char* Reply;
        bool Transient;
    };
    // A 421 with any text, or a 530 whose reply says too many users, may be tried again. A plain
    // 530, a refused connection and a timeout are final for a first login, although the last two
    // count as transient under IsTransient.
    const std::vector<TCase> cases = {
        {{CURLE_LOGIN_DENIED, 421, false}, "Too many connections.", true},
        {{CURLE_LOGIN_DENIED, 421, false}, "Server is going down for maintenance.", true},
        {{CURLE_LOGIN_DENIED, 530, false}, "Too many users logged in, try again later.", true},
        {{CURLE_LOGIN_DENIED, 530, false}, "Authentication failed.", false},
        {{CURLE_COULDNT_CONNECT, 0, false}, "Connection refused", false},
        {{CURLE_OPERATION_TIMEDOUT, 0, false}, "Read timed out.", false},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(TRetryPolicy::IsTransientLogin(KindOf(c.Failure, c.Reply)), c.Transient)
            << c.Reply;
    }
}

// One operation's failures in turn: the waits double, the attempts are counted, and the
// last allowed attempt or the first final failure ends it.
TEST(RetryPolicy, WaitsDoubleUntilTheAttemptsAreUsed) {
    struct TStep {
        bool Transient;
        long DelayMs;  // -1: no further attempt
        int NextAttempt;
    };
    struct TCase {
        const char* Name;
        int Retries;
        long BaseMs;
        std::vector<TStep> Steps;
    };
    // Each transient failure doubles the wait from the base, capped at 60000 ms, so the seventh
    // wait with base 1000 is 60000, not 64000. With r retries there are r+1 attempts. The last
    // attempt's failure and any final failure give no wait, yet the attempt count still advances.
    const std::vector<TCase> cases = {
        {"no retries", 0, 1000, {{true, -1, 2}}},
        {"retries 2: three attempts", 2, 1000, {{true, 1000, 2}, {true, 2000, 3}, {true, -1, 4}}},
        {"default five",
         5,
         1000,
         {{true, 1000, 2},
          {true, 2000, 3},
          {true, 4000, 4},
          {true, 8000, 5},
          {true, 16000, 6},
          {true, -1, 7}}},
        {"final failure after a transient one", 5, 1000, {{true, 1000, 2}, {false, -1, 3}}},
        {"shortened base", 3, 20, {{true, 20, 2}, {true, 40, 3}, {true, 80, 4}, {true, -1, 5}}},
        {"waits stop growing at a minute",
         100,
         1000,
         {{true, 1000, 2},
          {true, 2000, 3},
          {true, 4000, 4},
          {true, 8000, 5},
          {true, 16000, 6},
          {true, 32000, 7},
          {true, 60000, 8},
          {true, 60000, 9}}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TRetryPolicy policy(c.Retries, milliseconds(c.BaseMs));
        EXPECT_EQ(policy.MaxAttempts(), c.Retries + 1);
        // A fresh key starts at attempt 1 before any failure.
        const TRetryPolicy::TKey op{1, 7};
        EXPECT_EQ(policy.NextAttempt(op), 1);
        for (const TStep& step : c.Steps) {
            const auto delay = policy.AfterFailure(op, step.Transient);
            EXPECT_EQ(delay ? delay->count() : -1, step.DelayMs);
            EXPECT_EQ(policy.NextAttempt(op), step.NextAttempt);
        }
    }
}

TEST(RetryPolicy, EachOperationHasAttemptsOfItsOwn) {
    // With one retry, a key gets one wait and then none, while another key still has its own
    // retry. A negative retry count leaves a single attempt.
    TRetryPolicy policy(1, milliseconds(10));
    const TRetryPolicy::TKey listing{0, 3};
    const TRetryPolicy::TKey file{1, 3};
    EXPECT_TRUE(policy.AfterFailure(listing, true));
    EXPECT_FALSE(policy.AfterFailure(listing, true));
    EXPECT_EQ(policy.AfterFailure(file, true), milliseconds(10));
    EXPECT_EQ(policy.NextAttempt(file), 2);
    EXPECT_EQ(TRetryPolicy(-4).MaxAttempts(), 1);
}

}  // namespace
