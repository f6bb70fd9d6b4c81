/*
 * Checks that a ProFTPD folder holding only links that cannot be resolved still gets backed up in
 * each of three cases: the server answers the long listing, hides it, or refuses its "-la"
 * argument. The three links are a dangling one and a pair pointing at each other. When the long
 * listing is read, the links are recreated locally. Otherwise no link appears, and each of the two
 * folders is named once with the reason. Count reads the server's log to prove each folder was
 * listed exactly once by each command.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>

#include "backup/ftp/TFtpDownload.h"
#include "common/Texts.h"
#include "support/TFtpdTestServer.h"
#include "support/TRecordingReporter.h"
#include "support/TTempDir.h"
#include "support/TTestUser.h"
#include "support/TestFiles.h"

// ProFTPD's MLSD leaves out every link it cannot resolve (to nothing, into a loop) without a
// word: each folder it lists is read by its long listing too, and a folder whose long listing
// fails is named as one that may lack them.

using ::testing::Contains;

namespace {

namespace fs = std::filesystem;

// How many commands of the server's log start with command (its ExtendedLog quotes each).
int Count(const std::string& log, const std::string& command) {
    std::istringstream lines(log);
    int count = 0;
    for (std::string line; std::getline(lines, line);) {
        // A log line counts once however often the quoted command appears in it, so "LIST -la"
        // matches both a bare long listing and one with more arguments.
        count += line.find("\"" + command) != std::string::npos ? 1 : 0;
    }
    return count;
}

}  // namespace

TEST(FtpOmittedLinks, ProftpdFoldersOfOnlyUnresolvableLinksKeepThemOrAreNamed) {
    // Selects how the server treats the long listing, set through Deny or DenyArguments before
    // Start.
    enum class TLongListing { Read, Hidden, Refused };
    struct TCase {
        const char* Name;
        TLongListing Long;
        const char* Reason;  // of the folders' lines where it cannot be read
    };
    const TCase cases[] = {
        {"long listing read", TLongListing::Read, ""},
        {"long listing hidden (empty)", TLongListing::Hidden, Texts::Backup::cLongListingHides},
        {"long listing refused", TLongListing::Refused, "-la: Forbidden command argument"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TFtpdTestServer server(TFtpdTestServer::TKind::ProFtpd);
        server.AddFile("www/a.txt", "A");
        fs::create_directories(server.Root() + "www/only-links");
        // Neither "nowhere" nor the a/b loop resolves, so MLSD omits all three entries and only
        // the long listing can reveal them.
        fs::create_symlink("nowhere", server.Root() + "www/only-links/dangling");
        fs::create_symlink("b", server.Root() + "www/only-links/a");
        fs::create_symlink("a", server.Root() + "www/only-links/b");
        if (c.Long == TLongListing::Hidden) {
            server.Deny("LIST");
        } else if (c.Long == TLongListing::Refused) {
            server.DenyArguments("^-la");
        }
        server.Start(std::nullopt);
        TRunSettings settings;
        settings.FtpAddress = "127.0.0.1:" + std::to_string(server.Port());
        settings.FtpUserName = TTestUser::Name;
        settings.FtpPassword = TTestUser::Password;
        settings.FtpDir = "/www/";
        TFtpClient ftp;
        TRecordingReporter reporter;
        TRegionalSettings regional;
        std::vector<std::string> lfile;
        TTempDir tmp;
        TFtpDownload download(ftp, reporter, regional, lfile);
        download.Run(settings, tmp.Path());

        const std::string log = server.Log();
        EXPECT_EQ(ReadFileBytes(tmp / "a.txt"), "A");
        // One MLSD and one long listing per folder, nothing more.
        EXPECT_EQ(Count(log, "MLSD"), 2) << log;
        // The long listing is still sent for both /www/ and /www/only-links/ when it is hidden or
        // refused; only its result differs.
        EXPECT_EQ(Count(log, "LIST -la"), 2) << log;
        const auto lines = reporter.Lines();
        if (c.Long == TLongListing::Read) {
            // The targets must be copied as written, not followed.
            EXPECT_EQ(fs::read_symlink(tmp / "only-links/dangling"), "nowhere");
            EXPECT_EQ(fs::read_symlink(tmp / "only-links/a"), "b");
            EXPECT_EQ(fs::read_symlink(tmp / "only-links/b"), "a");
            EXPECT_EQ(download.UnreadableFolders(), 0) << reporter.Log();
            EXPECT_THAT(lines, Contains("Odkaz /www/only-links/a -> b"));
        } else {
            // symlink_status does not follow the link, so a dangling link would still exist; false
            // here means no link was made at all.
            EXPECT_FALSE(fs::exists(fs::symlink_status(tmp / "only-links/dangling")));
            EXPECT_EQ(download.UnreadableFolders(), 2) << reporter.Log();
            for (const std::string folder : {"/www/", "/www/only-links/"}) {
                const std::string start = "Ve složce " + folder + " mohou chybět odkazy";
                EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                        [&](const std::string& line) {
                                            // This is a prefix test, and the count of exactly 1
                                            // rejects a folder named twice or named without the
                                            // case's reason.
                                            return line.rfind(start, 0) == 0 &&
                                                   line.find(c.Reason) != std::string::npos;
                                        }),
                          1)
                    << folder << "\n"
                    << reporter.Log();
            }
        }
        // Links missing from a listing do not count as left-out files in any case.
        EXPECT_EQ(download.LeftOutFiles(), 0) << reporter.Log();
        EXPECT_THAT(lfile, Contains(tmp / "a.txt"));
    }
}
