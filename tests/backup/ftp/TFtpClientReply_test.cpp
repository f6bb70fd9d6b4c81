/*
 * Tests the reply helpers of TFtpClientReply on literal lines, with no server involved. Each test
 * is a table of lines or codes and the decision expected from them. Feature lines are the ones
 * that start with a blank; only they decide what a server offers, never words that happen to
 * appear inside a reply text.
 */
#include "backup/ftp/TFtpClientReply.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using TRetry = TFtpClientReply::TListRetry;

// Only a line of three digits followed by a blank is a final reply: it gives that code, with the
// rest of the line as its text. Any other line gives code 0 and comes back whole as its text.
TEST(TFtpClientReplyTest, CodeOfFinalReplyLinesOnly) {
    struct TCase {
        std::string Line;
        int Code;
        std::string Text;
    };
    for (const TCase& c : {
             TCase{"226 Transfer complete.", 226, "Transfer complete."},
             TCase{"550 ", 550, ""},
             TCase{"211-Features:", 0, "211-Features:"},  // first line of a multi-line reply
             TCase{" MLST type*;size*;", 0, " MLST type*;size*;"},
             TCase{"22 short", 0, "22 short"},
             TCase{"2x6 letters", 0, "2x6 letters"},
             TCase{"226", 0, "226"},
             TCase{"", 0, ""},
         }) {
        // For "550 " the text after the blank is empty. "226" without the blank is no final reply
        // at all.
        EXPECT_EQ(TFtpClientReply::Code(c.Line), c.Code) << c.Line;
        EXPECT_EQ(TFtpClientReply::Text(c.Line), c.Text) << c.Line;
    }
}

TEST(TFtpClientReplyTest, FeatureListChoosesTheListingCommand) {
    struct TCase {
        std::vector<std::string> Lines;
        std::string Command;
    };
    // Case does not matter, and an MLST feature chooses MLSD just as an MLSD feature does. A
    // refused or empty FEAT reply falls back to "LIST -a".
    for (const TCase& c : {
             TCase{{"211-Features:", " MLST type*;size*;modify*;", " UTF8", "211 End"}, "MLSD"},
             TCase{{"211-Features:", " mlsd", "211 End"}, "MLSD"},
             TCase{{"211-Features:", " SIZE", " MDTM", " UTF8", "211 End"}, "LIST -a"},
             TCase{{"500 FEAT not understood"}, "LIST -a"},
             // Only feature lines count, not the words of a reply text.
             TCase{{"211-MLST support follows", " REST STREAM", "211 End"}, "LIST -a"},
             TCase{{}, "LIST -a"},
         }) {
        EXPECT_EQ(TFtpClientReply::ListCommand(c.Lines), c.Command)
            << ::testing::PrintToString(c.Lines);
    }
}

// A broken connection (code 0) is asked again with the same command. A 501 or 550 to "LIST -a" is
// asked again as plain LIST. A 550 to plain LIST or to MLSD is not asked again, and neither is any
// 426.
TEST(TFtpClientReplyTest, FailedListingIsAskedForOnceMoreOnlyWhereThatCanHelp) {
    struct TCase {
        int Code;
        std::string Command;
        TRetry Retry;
    };
    for (const TCase& c : {
             TCase{0, "MLSD", TRetry::Again},  // the connection broke off
             TCase{0, "LIST -a", TRetry::Again},
             TCase{501, "LIST -a", TRetry::PlainList},
             TCase{550, "LIST -a", TRetry::PlainList},
             TCase{550, "LIST", TRetry::None},
             TCase{550, "MLSD", TRetry::None},
             TCase{426, "LIST -a", TRetry::None},
             TCase{426, "MLSD", TRetry::None},
         }) {
        EXPECT_EQ(TFtpClientReply::AfterFailedListing(c.Code, c.Command), c.Retry)
            << c.Code << " " << c.Command;
    }
}

TEST(TFtpClientReplyTest, RefusalsThatSpeakOfTooManyConnections) {
    struct TCase {
        int Code;
        std::string Text;
        bool TooMany;
    };
    // A 421 counts whatever its text says. A 530 counts only when its text speaks of a limit, and
    // a 550 about too many files does not count.
    for (const TCase& c : {
             TCase{421, "Too many connections (4) from this IP", true},
             TCase{421, "Service not available, closing control connection.", true},
             TCase{530,
                   "Sorry, the maximum number of clients (3) for this user are already "
                   "connected.",
                   true},
             TCase{530, "Too many users, sorry", true},
             TCase{530, "Login limit reached", true},
             TCase{530, "Authentication failed.", false},
             TCase{530, "Login incorrect.", false},
             TCase{550, "Too many files", false},
         }) {
        EXPECT_EQ(TFtpClientReply::TooManyConnections(c.Code, c.Text), c.TooMany) << c.Text;
    }
}

// A request on a new connection sees the greeting and login first; one on a connection in
// use starts with its own commands. Only a refusal among the first is about the login.
TEST(TFtpClientReplyTest, OnlyRefusalsAmongTheLoginRepliesAreAtLogin) {
    struct TCase {
        const char* Name;
        std::vector<std::string> Lines;
        bool AtLogin;
    };
    // A refusal counts as at login when it follows the greeting or the password reply. It does not
    // count after a 230, or in lines that begin with another command's reply such as 250. An empty
    // list gives false.
    for (const TCase& c : {
             TCase{"greeting", {"421 Too many connections."}, true},
             TCase{"password", {"220 Ready.", "331 Password?", "530 Too many users."}, true},
             TCase{
                 "multi-line greeting", {"220-Welcome", " to us", "220 Ready.", "421 Bye."}, true},
             TCase{"after the login",
                   {"220 Ready.", "331 P", "230 In.", "257 \"/\"", "421 Bye."},
                   false},
             TCase{"connection in use",
                   {"250 \"/www\" is the current directory.", "421 Bye."},
                   false},
             TCase{"no refusal", {"220 Ready.", "331 P", "230 In."}, false},
             TCase{"nothing came", {}, false},
         }) {
        EXPECT_EQ(TFtpClientReply::RefusedAtLogin(c.Lines), c.AtLogin) << c.Name;
    }
}

TEST(TFtpClientReplyTest, FeatureListOffersResumedRetrievals) {
    // Only a feature line reading " REST STREAM", in any case, counts.
    EXPECT_TRUE(TFtpClientReply::OffersRestStream(
        {"211-Features supported:", " MDTM", " REST STREAM", " SIZE", "211 End FEAT."}));
    EXPECT_TRUE(TFtpClientReply::OffersRestStream({"211-Features:", " rest stream", "211 End"}));
    EXPECT_FALSE(TFtpClientReply::OffersRestStream({"211-Features:", " MDTM", " SIZE", "211 End"}));
    // Only a feature line counts, not a reply that mentions it.
    EXPECT_FALSE(TFtpClientReply::OffersRestStream({"211 REST STREAM"}));
}

}  // namespace
