/*
 * Runs a whole backup with the backup script pointed at one page of an echoing PHP server per
 * parameter, the FTP user and password handed to that server through its environment. Afterwards
 * neither the script password nor the FTP password may appear, in any form FormsOf builds, in the
 * reporter's log, the run's record file or the summary's reason. The log and the record must still
 * hold the parameter's line describing what came back, and the log must contain no HTML markup.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "backup/run/TBackupRun.h"
#include "common/TText.h"
#include "settings/SettingKeys.h"
#include "settings/TBase64.h"
#include "settings/TSettingsFile.h"
#include "support/TRecordingReporter.h"
#include "support/TSampleHosting.h"
#include "support/TServerProcess.h"
#include "support/TTempDir.h"
#include "support/TestFiles.h"

namespace {

// Blank, "&", "=", "+", "/", "?" and a letter outside ASCII: every encoding differs from it.
const std::string cScriptPassword = "Tajné heslo&x=1+2/?";

// Reads the file as raw bytes; a path that cannot be opened gives an empty string.
std::string ReadAll(const std::string& path) {
    std::ifstream in(std::filesystem::u8path(path), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// As PHP's htmlspecialchars and Apache's error pages write text into a page.
std::string HtmlEscaped(const std::string& text) {
    // One pass over the text, so the "&" of an inserted entity is not escaped again, e.g. "a&<"
    // gives "a&amp;&lt;".
    std::string escaped;
    for (const char ch : text) {
        switch (ch) {
            case '&':
                escaped += "&amp;";
                break;
            case '<':
                escaped += "&lt;";
                break;
            case '>':
                escaped += "&gt;";
                break;
            case '"':
                escaped += "&quot;";
                break;
            case '\'':
                escaped += "&#039;";
                break;
            default:
                escaped += ch;
        }
    }
    return escaped;
}

// The forms a page may give a password back in.
std::vector<std::pair<std::string, std::string>> FormsOf(const std::string& name,
                                                         const std::string& secret) {
    // Form encoding writes a blank as "+"; each search starts again from the front, which is safe
    // since "+" never makes a new "%20".
    std::string form = TText::PercentEncode(secret);
    std::string spaceAsPlus = form;
    for (size_t at = spaceAsPlus.find("%20"); at != std::string::npos;
         at = spaceAsPlus.find("%20")) {
        spaceAsPlus.replace(at, 3, "+");
    }
    return {
        {name + " as typed", secret},
        {name + " percent-encoded", form},
        {name + " percent-encoded, lower case", TText::LowerAscii(form)},
        {name + " form-encoded", spaceAsPlus},
        {name + " HTML-escaped", HtmlEscaped(secret)},
        {name + " percent-encoded, HTML-escaped", HtmlEscaped(form)},
        {name + " in Base64", TBase64::Encode(secret)},
        {name + " in Base64 with the user",
         TBase64::Encode(std::string(TSampleHosting::cFtpUser) + ":" + secret)},
        {name + " in Base64 one byte in", TBase64::Encode("x" + secret).substr(2, 8)},
        {name + " in Base64 two bytes in", TBase64::Encode("xy" + secret).substr(3, 8)},
    };
}

struct TPageCase {
    const char* Script;    // below the echoing web server's root
    const char* Expected;  // a line of the log that says what came back
};

// Makes gtest show the script's name for a failing parameter.
void PrintTo(const TPageCase& page, std::ostream* out) {
    *out << page.Script;
}

class TSecretMaskingTest : public ::testing::TestWithParam<TPageCase> {
  protected:
    // Both passwords are stored through ToFish; the long timeouts leave room for slow answers from
    // the page server.
    TSecretMaskingTest()
        : Pages({"/usr/bin/python3", SourcePath("tests/servers/php_server.py"), "--docroot",
                 SourcePath("tests/servers/echo_pages"), "--env",
                 std::string("MURNO_ECHO_FTP_PASSWORD=") + TSampleHosting::cFtpPassword, "--env",
                 std::string("MURNO_ECHO_FTP_USER=") + TSampleHosting::cFtpUser}) {
        Hosting.ConfigureOwner(DmUtils);
        namespace K = SettingKeys;
        TSettingsFile ini(DmUtils.AppCfgFile());
        ini.WriteString(K::Section, K::BackupPassword, DmUtils.ToFish(cScriptPassword));
        Options.Http.ReceiveTimeoutMs = 20000;
        Options.FtpReplySeconds = 20;
    }

    // Points the backup script at the given page of the echoing server, on the server's own port.
    void UseScript(const std::string& script) {
        TSettingsFile(DmUtils.AppCfgFile())
            .WriteString(SettingKeys::Section, SettingKeys::BackupScript,
                         "http://127.0.0.1:" + std::to_string(Pages.Port()) + "/" + script);
    }

    TSampleHosting Hosting;
    TTempDir Dirs;
    TdmUtils DmUtils{Dirs / "cfg", Dirs / "data"};
    TRegionalSettings Rs;
    TWorkerOptions Options;
    TServerProcess Pages;
};

TEST_P(TSecretMaskingTest, NoFormOfEitherPasswordReachesAnyOutput) {
    UseScript(GetParam().Script);
    auto reporter = std::make_shared<TRecordingReporter>();
    TBackupRun worker(DmUtils, reporter, Rs, Options);
    worker.Execute();

    const std::string log = reporter->Log();
    // An empty path means no record was written, and there would be nothing to search.
    ASSERT_FALSE(worker.Result().LogPath.empty());
    const std::string record = ReadAll(worker.Result().LogPath);
    ASSERT_EQ(reporter->Summaries().size(), 1u);
    const std::string reason = reporter->Summaries()[0].Reason;

    // The page did come back and was read: the run says what it was. (The log is never
    // printed: with a fault here it would show the passwords.)
    EXPECT_NE(log.find(GetParam().Expected), std::string::npos);
    EXPECT_NE(record.find(GetParam().Expected), std::string::npos);
    auto forms = FormsOf("script password", cScriptPassword);
    for (const auto& form : FormsOf("FTP password", TSampleHosting::cFtpPassword)) {
        forms.push_back(form);
    }
    // Each form is looked for in all three outputs, and a failure names only the form, never its
    // text.
    for (const auto& [name, form] : forms) {
        EXPECT_EQ(log.find(form), std::string::npos) << name << " in the log";
        EXPECT_EQ(record.find(form), std::string::npos) << name << " in the record";
        EXPECT_EQ(reason.find(form), std::string::npos) << name << " in the summary";
    }
    // A page is summarised, never pasted.
    for (const char* markup : {"<html", "<title", "<pre>", "<!DOCTYPE"}) {
        EXPECT_EQ(log.find(markup), std::string::npos) << markup;
    }
}

INSTANTIATE_TEST_SUITE_P(
    EchoingPages, TSecretMaskingTest,
    ::testing::Values(
        TPageCase{"e404.php", "Skript odpověděl 404 Not Found (stránka „"},
        TPageCase{"e500.php", "Skript odpověděl 500 Internal Server Error (stránka „"},
        TPageCase{"page200.php", "Skript odpověděl webovou stránkou (stránka „"},
        TPageCase{"text200.php", "Chyba: /text200.php?zal=********"},
        // Apache's and nginx's page layouts, quoting the request target.
        TPageCase{"apache403.php", "Skript odpověděl 403 Forbidden (stránka „403 Forbidden“)"},
        TPageCase{"nginx414.php", "Skript odpověděl 414 Request-URI Too Long (stránka „414 "},
        // PHP's built-in server quotes the whole request target in its own 404 page.
        TPageCase{"missing.php", "Skript odpověděl 404 Not Found (stránka „404 Not Found“)"}),
    [](const ::testing::TestParamInfo<TPageCase>& page) {
        // The script name up to its first dot, e.g. "apache403.php" gives "apache403", as the
        // test's name.
        std::string name = page.param.Script;
        return name.substr(0, name.find('.'));
    });

}  // namespace
