/*
 * Tests TDumpRequest::DoDatabaseBackup against a local THttpTestServer whose path chooses the
 * reply: /body/ returns the hex-encoded bytes in decoded form, /chunked and /close change the
 * framing, /status sets the status, /short, /silent and /huge break the transfer, and /echo names
 * the hex of the password it received. A request either returns a TDumpResult or throws
 * EDumpFailed. The Shown helper writes the exception's Lines after the request's own log lines, so
 * each case compares one complete log. The cases cover a missing address, how a reply names the
 * dump, refused names, error kinds, and how the password is appended and encoded.
 */
#include "backup/run/TDumpRequest.h"
#include "backup/run/EDumpFailed.h"
#include "backup/run/TDumpReply.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "common/EMurnoError.h"
#include "settings/TdmUtils.h"
#include "support/THttpTestServer.h"
#include "support/TRecordingReporter.h"
#include "support/TServerProcess.h"
#include "support/TTempDir.h"

namespace {

using testing::ElementsAreArray;
using testing::HasSubstr;
using testing::Not;

// Every request that is sent logs this line first, before its outcome.
const std::string cWaiting = "Čekám na ukončení zálohy databáze (max. dvě minuty)";
const std::string cFailed = "Záloha databáze se nepovedla!";
// Follows the echoed reply when the body names no usable file, while cFailed is used for transport
// or status failures.
const std::string cRefused = "Záloha databáze se nepovedla! Špatně zadané heslo?";
const std::string cPassword = "tajne-heslo";
// The explanations below the failure lines.
const std::string cHintScript =
    "Script nevrátil název souboru se zálohou: zkontrolujte adresu a heslo scriptu v Nastavení.";
// These hints follow " — " after a "Chyba: ..." line; cHintScript instead stands on its own line
// after cRefused.
const std::string cHintReset =
    "Server ukončil spojení předčasně: zkuste zálohu zopakovat, případně zkontrolujte script na "
    "serveru.";
const std::string cHintTimeout =
    "Server neodpověděl včas: zkontrolujte adresu serveru v Nastavení, připojení k internetu a "
    "firewall.";
const std::string cHintResolve =
    "Název serveru se nepodařilo najít: zkontrolujte adresu serveru v Nastavení a připojení k "
    "internetu.";
const std::string cHintTooLong =
    "Odpověď scriptu je příliš dlouhá na název souboru: zkontrolujte adresu scriptu v Nastavení.";
const std::string cHintRefused =
    "Server odmítl spojení: zkontrolujte adresu a port serveru v Nastavení a zda server běží.";

// Hex-encoding lets any reply body, including control characters and line ends, travel in the URL
// path.
std::string Hex(const std::string& bytes) {
    return THttpTestServer::Hex(bytes);
}

// The request as a run shows it: the lines of a failure follow those the request logged.
// The result; nothing when the request failed.
std::optional<TDumpResult> Shown(TRecordingReporter& reporter, const std::string& address,
                                 const std::string& password) {
    TDumpRequest request(reporter, THttpOptions{1000, "", ""});
    try {
        return request.DoDatabaseBackup(address, password);
    } catch (const EDumpFailed& failure) {
        // Writing the failure's lines into the same reporter makes the expected log read as the
        // request's lines followed by the failure's.
        for (const std::string& line : failure.Lines()) {
            reporter.WriteLine(line);
        }
        return std::nullopt;
    }
}

class TDumpRequestTest : public testing::Test {
  protected:
    // Unlike Shown, EDumpFailed escapes from here, so Run is used only where success is expected.
    TDumpResult Run(const std::string& address, const std::string& password) {
        THttpOptions options;
        options.ReceiveTimeoutMs = 1000;
        TDumpRequest request(Reporter, options);
        return request.DoDatabaseBackup(address, password);
    }
    // The request line of the only request the server received.
    std::string RequestLine() const {
        const std::string requests = Server.Requests();
        // A GET has no body, so with exactly one request the first blank line ends the recorded
        // text.
        EXPECT_EQ(requests.find("\r\n\r\n"), requests.size() - 4) << "not exactly one request";
        return requests.substr(0, requests.find("\r\n"));
    }

    TTempDir Dirs;
    TdmUtils DmUtils{Dirs / "cfg", Dirs / "data"};
    TRecordingReporter Reporter;
    THttpTestServer Server;
};

TEST_F(TDumpRequestTest, WithoutAnAddressNothingIsRequested) {
    // Whatever password is stored, an empty address returns Skipped with two lines, and the check
    // after the loop proves the server saw none of the three.
    for (const std::string& stored : {std::string(), std::string("!!!!"), std::string("x")}) {
        TRecordingReporter reporter;
        TDumpRequest request(reporter);
        EXPECT_EQ(request.DoDatabaseBackup("", stored), TDumpResult::Skipped());
        EXPECT_THAT(reporter.Lines(),
                    ElementsAreArray({"Adresa scriptu pro vytvoření zálohy databáze nebyla zadána.",
                                      "Databáze NEBUDE zálohována"}));
    }
    EXPECT_EQ(Server.Requests(), "");
}

struct TOutcomeCase {
    const char* Name;
    std::string Address;  // "{s}" stands for the test server's origin
    std::string Result;   // the dump's name; empty for a failure
    // After cWaiting, a received body is logged with each line end turned into CR LF, followed by
    // the failure lines if any.
    std::vector<std::string> LinesAfterWaiting;
};

TEST_F(TDumpRequestTest, LogsEachOutcome) {
    const std::string name = "db_2024-07-02.sql.gz";
    const std::string closedPort = std::to_string(TServerProcess::FreePort());
    // A name followed only by line ends is accepted: "\r\n\n" counts as two ends and still yields
    // the name. A second non-empty line or a leading empty line is refused. CR LF counts as one
    // end, while LF then CR counts as two.
    const std::vector<TOutcomeCase> cases = {
        {"bare name", "{s}/body/" + Hex(name), name, {name + "\r\n"}},
        {"name and LF", "{s}/body/" + Hex(name + "\n"), name, {name + "\r\n"}},
        {"name and CR LF", "{s}/body/" + Hex(name + "\r\n"), name, {name + "\r\n"}},
        {"name and CR", "{s}/body/" + Hex(name + "\r"), name, {name + "\r\n"}},
        {"name and two line ends", "{s}/body/" + Hex(name + "\r\n\n"), name, {name + "\r\n\r\n"}},
        {"LF then CR is two line ends",
         "{s}/body/" + Hex(name + "\n\r"),
         name,
         {name + "\r\n\r\n"}},
        {"chunked name", "{s}/chunked/" + Hex(name + "\n"), name, {name + "\r\n"}},
        {"name ended by close", "{s}/close/" + Hex(name), name, {name + "\r\n"}},
        {"two lines",
         "{s}/body/" + Hex("a.sql\nb.sql"),
         "",
         {"a.sql\r\nb.sql\r\n", cRefused, cHintScript}},
        {"two lines split by CR",
         "{s}/body/" + Hex("a.sql\rb.sql\r\n"),
         "",
         {"a.sql\r\nb.sql\r\n", cRefused, cHintScript}},
        {"empty line first",
         "{s}/body/" + Hex("\n" + name),
         "",
         {"\r\n" + name + "\r\n", cRefused, cHintScript}},
        {"empty body", "{s}/body/", "", {"", cRefused, cHintScript}},
        {"status 204", "{s}/status/204", "", {"", cRefused, cHintScript}},
        {"404 page",
         "{s}/status/404",
         "",
         {cFailed, "Skript odpověděl 404 Not Found: zkontrolujte adresu skriptu."}},
        {"name with a slash",
         "{s}/body/" + Hex("db/" + name),
         "",
         {"db/" + name + "\r\n", cRefused, cHintScript}},
        {"error message",
         "{s}/body/" + Hex("Error: wrong password"),
         "",
         {"Error: wrong password\r\n", cRefused, cHintScript}},
        {"reply cut short",
         "{s}/short",
         "",
         {cFailed, "Chyba: Connection reset by peer — " + cHintReset}},
        {"silent server",
         "{s}/silent",
         "",
         {cFailed, "Chyba: Connection timed out — " + cHintTimeout}},
        {"reply longer than a file name",
         "{s}/huge/30000000",
         "",
         {cFailed, "Chyba: Message too long — " + cHintTooLong}},
        {"unknown host",
         "http://murno-backup.invalid/dump.php",
         "",
         {cFailed, "Chyba: Host not found — " + cHintResolve}},
        {"closed port",
         "http://127.0.0.1:" + closedPort + "/dump.php",
         "",
         {cFailed, "Chyba: Connection refused — " + cHintRefused}},
    };
    const std::string stored = cPassword;
    for (const TOutcomeCase& c : cases) {
        SCOPED_TRACE(c.Name);
        std::string address = c.Address;
        // Only a leading "{s}" is replaced, so the unknown-host and closed-port addresses are used
        // as written.
        if (address.rfind("{s}", 0) == 0) {
            address.replace(0, 3, Server.Origin());
        }
        TRecordingReporter reporter;
        EXPECT_EQ(Shown(reporter, address, stored),
                  c.Result.empty() ? std::nullopt : std::optional(TDumpResult::Dump(c.Result)));

        std::vector<std::string> expected = {cWaiting};
        expected.insert(expected.end(), c.LinesAfterWaiting.begin(), c.LinesAfterWaiting.end());
        EXPECT_THAT(reporter.Lines(), ElementsAreArray(expected));
        // The log must never reveal the password, the query parameter name or the full address.
        EXPECT_THAT(reporter.Log(), Not(HasSubstr(cPassword)));
        EXPECT_THAT(reporter.Log(), Not(HasSubstr("zal=")));
        EXPECT_THAT(reporter.Log(), Not(HasSubstr(address)));
    }
}

// Names that would make the worker delete something other than a dump are refused like any
// other reply that names no file: nothing is downloaded or deleted on their account.
TEST_F(TDumpRequestTest, RefusesNamesThatCouldNameSomethingElse) {
    // The reply as the log shows it: control characters escaped.
    const std::pair<std::string, std::string> replies[] = {{".", "."},
                                                           {"..", ".."},
                                                           {" ", " "},
                                                           {"\t", "\\x09"},
                                                           {" db.sql", " db.sql"},
                                                           {"db.sql ", "db.sql "},
                                                           {"db.sql\t", "db.sql\\x09"}};
    // Names that are only dots or blanks, or that carry blanks at either end, are refused, and
    // tabs in them appear as \x09 escapes.
    for (const auto& [reply, shown] : replies) {
        SCOPED_TRACE("[" + reply + "]");
        TRecordingReporter reporter;
        EXPECT_EQ(Shown(reporter, Server.Origin() + "/body/" + Hex(reply), cPassword),
                  std::nullopt);
        EXPECT_THAT(reporter.Lines(),
                    ElementsAreArray({cWaiting, shown + "\r\n", cRefused, cHintScript}));
    }
    // Inner spaces and leading dots are allowed as long as the name is neither "." nor "..".
    for (const std::string name : {"db.sql", "a b.sql", ".db", "...x"}) {
        EXPECT_TRUE(TDumpReply::IsDumpName(name)) << name;
    }
}

// A failure carries the kind of what went wrong, and its text is the line that says it.
TEST_F(TDumpRequestTest, AFailureThrowsItsKind) {
    struct TCase {
        std::string Address;  // after the test server's origin, unless it has a scheme
        TErrorKind Kind;
        std::string Text;
    };
    const std::string closed =
        "http://127.0.0.1:" + std::to_string(TServerProcess::FreePort()) + "/dump.php";
    const std::vector<TCase> cases = {
        {closed, TErrorKind::ConnectionRefused, "Chyba: Connection refused"},
        {"/status/404", TErrorKind::ScriptFailed,
         "Skript odpověděl 404 Not Found: zkontrolujte adresu skriptu."},
        {"/body/" + Hex("Error: wrong password"), TErrorKind::ScriptFailed, cRefused},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Text);
        TRecordingReporter reporter;
        TDumpRequest request(reporter, THttpOptions{1000, "", ""});
        // Addresses that already start with "http:" are used unchanged.
        const std::string address =
            c.Address.starts_with("http:") ? c.Address : Server.Origin() + c.Address;
        try {
            request.DoDatabaseBackup(address, cPassword);
            ADD_FAILURE() << "no failure";
        } catch (const EDumpFailed& failure) {
            EXPECT_EQ(failure.Kind(), c.Kind);
            // The text is the bare line without its hint: "Chyba: Connection refused" carries no "
            // — " part.
            EXPECT_EQ(failure.what(), c.Text);
        }
    }
}

// The query is appended as "?zal=" to the address exactly as given, even after an existing query
// or trailing spaces. The password is percent-encoded byte by byte, except for A-Z, a-z, 0-9 and
// "-_.~", so the UTF-8 pair \xC5\xBD becomes %C5%BD.
TEST_F(TDumpRequestTest, AppendsTheQueryToTheAddressAsStored) {
    struct TCase {
        const char* Name;
        std::string Path;
        std::string Password;
        std::string ExpectedTarget;
    };
    const std::vector<TCase> cases = {
        {"empty password", "/body/41", "", "/body/41?zal="},
        {"plain password", "/body/41", cPassword, "/body/41?zal=" + cPassword},
        {"address with a query", "/body/41?a=1", "x", "/body/41?a=1?zal=x"},
        {"address kept untrimmed", "/body/41%20 ", "x", "/body/41%20 ?zal=x"},
        {"unreserved characters as they are", "/body/41", "Az09-_.~", "/body/41?zal=Az09-_.~"},
        {"other characters encoded", "/body/41", "a b&c=d#e+f%g\r\nh/\xC5\xBD",
         "/body/41?zal=a%20b%26c%3Dd%23e%2Bf%25g%0D%0Ah%2F%C5%BD"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Requests pile up on the shared server across cases, so only the text added by this case
        // is examined.
        const size_t before = Server.Requests().size();
        TRecordingReporter reporter;
        // Shown swallows any failure, because only the request sent matters here, not its outcome.
        Shown(reporter, Server.Origin() + c.Path, c.Password);
        const std::string requests = Server.Requests().substr(before);
        EXPECT_EQ(requests.substr(0, requests.find("\r\n")),
                  "GET " + c.ExpectedTarget + " HTTP/1.0");
        EXPECT_EQ(requests.find("\r\n\r\n"), requests.size() - 4) << "one request only";
    }
}

TEST_F(TDumpRequestTest, ScriptReceivesThePasswordExactly) {
    for (const std::string& password :
         {std::string("Az09-_.~"), std::string("a b&zal=x#y+z%41%\n\xC5\xBD\"'<>")}) {
        SCOPED_TRACE(password);
        // /echo names the hex of the password it decoded, so a literal "%41" or a line end in the
        // password must arrive unchanged.
        EXPECT_EQ(Run(Server.Origin() + "/echo", password), TDumpResult::Dump(Hex(password)));
    }
}

TEST_F(TDumpRequestTest, AddressWithoutSchemeIsPlainHttp) {
    const std::string origin = Server.Origin().substr(std::string("http://").size());
    EXPECT_EQ(Run(origin + "/body/" + Hex("d.sql"), cPassword), TDumpResult::Dump("d.sql"));
    EXPECT_EQ(RequestLine(), "GET /body/" + Hex("d.sql") + "?zal=" + cPassword + " HTTP/1.0");
}

}  // namespace
