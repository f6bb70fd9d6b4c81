// The files of an archive go back onto vsftpd (FTPS) and OpenSSH's sshd (SFTP) as they do
// onto pyftpdlib: edited files replaced, deleted ones and their folders made again, the
// host's own files left alone, a replaced file's permissions kept, no temporary name left
// behind; where the server can set a file's time, a second plan finds nothing to upload,
// and where it cannot, the log says so.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "backup/archive/TZipDirectory.h"
#include "backup/run/TFtpThread.h"
#include "backup/run/TRestoreRun.h"
#include "backup/trust/TSshHostKey.h"
#include "backup/trust/TTrustStore.h"
#include "common/Texts.h"
#include "settings/SettingKeys.h"
#include "settings/TBase64.h"
#include "settings/TSettingsFile.h"
#include "support/TProcessRun.h"
#include "support/TRecordingReporter.h"
#include "support/TSshdTestServer.h"
#include "support/TTempDir.h"
#include "support/TTestCertificates.h"
#include "support/TTestHostKeys.h"
#include "support/TTestUser.h"
#include "support/TVsftpdTestServer.h"
#include "support/TestFiles.h"

namespace fs = std::filesystem;
using ::testing::Contains;

namespace {

// RoundTrip later requires a restored file's time to lie within a day (86400 s) of this value, so
// a server that stamped the time of the upload instead would fail that check.
constexpr std::time_t cOldTime = 1500000000;  // 2017: far from the time of any upload

// Collects the regular files below folder as paths relative to it, sorted so that two lists
// compare in order; folders themselves add nothing. The iterator throws if folder does not exist.
std::vector<std::string> FilesBelow(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) {
            names.push_back(fs::relative(entry.path(), folder).string());
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Each test starts one server over a prepared site, writes the settings with Configure, trusts the
// host key where needed, and then calls RoundTrip, which does the backup, the edits and the
// restore.
class RestorePeers : public ::testing::Test {
  protected:
    RestorePeers() {
        Options.FtpReplySeconds = 20;
        Options.FtpDataStallSeconds = 20;
        // The FTPS server's certificate is checked against the test authority, and the short retry
        // delay keeps the five retries that Configure allows quick.
        Options.FtpCaFile = Certs.CaFile();
        Options.FtpRetryDelay = std::chrono::milliseconds(50);
    }

    void Set(const char* key, const std::string& value) const {
        TSettingsFile(Utils.AppCfgFile()).WriteString(SettingKeys::Section, key, value);
    }
    // Writes the settings that both the backup run and the restore run read: a loopback address at
    // the given port, the test user with the password stored through ToFish, the remote web
    // folder, the protocol, three connections and five retries.
    void Configure(int port, const std::string& www, const std::string& protocol) const {
        using namespace SettingKeys;
        Set(FtpAddress, "127.0.0.1:" + std::to_string(port));
        Set(FtpUserName, TTestUser::Name);
        Set(FtpPassword, Utils.ToFish(TTestUser::Password));
        Set(FtpDir, www);
        Set(FtpProtocol, protocol);
        Set(FtpConnections, "3");
        Set(Retries, "5");
    }
    void TrustHostKey(const std::string& privateKey, int port) const {
        std::istringstream pub(ReadFileBytes(privateKey + ".pub"));
        std::string type;
        std::string blob;
        pub >> type >> blob;
        TServerIdentity key = TSshHostKey::FromBlob(TBase64::DecodeLenient(blob));
        key.Host = "127.0.0.1";
        key.Port = port;
        TTrustStore(Utils.AppCfgDir()).Trust(key);
    }

    // The site has a file three folders deep, a name with spaces and a 2 MiB file. Every file gets
    // cOldTime as its access and modification time.
    static void MakeSite(const std::string& www) {
        WriteFileBytes(www + "index.php", "<?php echo 'Pekařství';\n");
        WriteFileBytes(www + "deep/x/y/z.txt", "deep inside");
        WriteFileBytes(www + "name with spaces.txt", "spaces");
        WriteFileBytes(www + "big.bin", std::string(2 * 1024 * 1024, 'b'));
        for (const std::string& name : FilesBelow(www)) {
            const utimbuf old{cOldTime, cOldTime};
            utime((www + name).c_str(), &old);
        }
    }
    static std::time_t ModTime(const std::string& path) {
        // If stat fails, the zeroed struct makes this return 0.
        struct stat status {};
        stat(path.c_str(), &status);
        return status.st_mtime;
    }

    // Backs the site up, changes it, restores it; returns the log of the restore.
    std::string RoundTrip(const std::string& www, bool setsTimes) {
        auto reporter = std::make_shared<TRecordingReporter>();
        const std::string archive = TFtpThread::Run(Utils, reporter, Regional, Options).ArchivePath;
        EXPECT_FALSE(archive.empty()) << reporter->Log();
        // Without an archive there is nothing to restore, so the rest is skipped.
        if (archive.empty()) {
            return {};
        }
        // Each change lands in a different list of the plan: index.php edited and made owner-only,
        // the deep tree deleted, and extra.txt added as the host's own file.
        WriteFileBytes(www + "index.php", "<?php echo 'hacked, and longer';\n");
        fs::permissions(www + "index.php", fs::perms::owner_read | fs::perms::owner_write);
        fs::remove_all(www + "deep");
        WriteFileBytes(www + "extra.txt", "the host's own");

        reporter = std::make_shared<TRecordingReporter>();
        TRestoreRequest request;
        request.Archive = archive;
        // Only files are restored; the database is left out of the plan.
        request.Database = false;
        TRestoreRun run(Utils, reporter, Regional, Options);
        const TRestorePlan& plan = run.Prepare(request);
        EXPECT_EQ(plan.New, std::vector<std::string>{"deep/x/y/z.txt"});
        EXPECT_EQ(plan.Different, std::vector<std::string>{"index.php"});
        EXPECT_EQ(plan.OnlyOnHost, std::vector<std::string>{"extra.txt"});
        const TRestoreResult result = run.Execute();
        const std::string log = reporter->Log();
        EXPECT_TRUE(result.Done) << result.Reason << "\n" << log;

        TTempDir unpacked;
        // Unpacks the archive with the system unzip, so that every archived file is compared byte
        // for byte with what the restore left on the host.
        const TProcessRun unzip =
            TProcessRun::Run({"/usr/bin/unzip", "-q", archive, "-d", unpacked.Path()});
        EXPECT_EQ(unzip.ExitCode, 0) << unzip.Err;
        for (const std::string& name : FilesBelow(unpacked.Path())) {
            EXPECT_EQ(ReadFileBytes(www + name), ReadFileBytes(unpacked.Path() + name)) << name;
        }
        for (const std::string& name : FilesBelow(www)) {
            EXPECT_EQ(name.find(".murno-part-"), std::string::npos) << name;
        }
        EXPECT_EQ(ReadFileBytes(www + "extra.txt"), "the host's own");
        // The replaced file keeps the permissions it had on the host, not the server's default.
        EXPECT_EQ(fs::status(www + "index.php").permissions(),
                  fs::perms::owner_read | fs::perms::owner_write);

        // True for sshd and false for vsftpd: each test passes what its server can do with file
        // times.
        if (setsTimes) {
            // The entry's time, as exactly as the backup's listing gave it.
            const auto entries = TZipDirectory::Read(archive);
            for (const std::string name : {"index.php", "deep/x/y/z.txt"}) {
                EXPECT_EQ(ModTime(www + name), entries.at(name).ModTime) << name;
                EXPECT_LE(std::abs(ModTime(www + name) - cOldTime), 86400) << name;
            }
            TRestoreRun again(Utils, std::make_shared<TRecordingReporter>(), Regional, Options);
            // With times and contents now matching the archive, a second plan of the same request
            // must find nothing new and nothing different.
            const TRestorePlan& second = again.Prepare(request);
            EXPECT_TRUE(second.New.empty() && second.Different.empty()) << log;
        } else {
            EXPECT_THAT(reporter->Lines(), Contains(Texts::Restore::cTimesNotKept)) << log;
        }
        return log;
    }

    TTestCertificates Certs;
    TTestHostKeys Keys;
    TTempDir Profile;
    TdmUtils Utils{Profile / "config", Profile / "data"};
    TRegionalSettings Regional;
    TWorkerOptions Options;
};

TEST_F(RestorePeers, Vsftpd) {
    TVsftpdTestServer server;
    MakeSite(server.Root() + "www/");
    // TLS is required, so the run must use FTPS; this server cannot set times, so the restore log
    // is expected to say so.
    server.Start(Certs.Trusted(), true);
    Configure(server.Port(), server.Root() + "www/", "ftps");
    RoundTrip(server.Root() + "www/", false);
    // On any failure, the server's own log is attached to help explain it.
    if (HasFailure()) {
        ADD_FAILURE() << "vsftpd logged:\n" << server.Log();
    }
}

TEST_F(RestorePeers, Sshd) {
    TSshdTestServer server;
    MakeSite(server.Root() + "www/");
    const std::string key = Keys.PrivateKey("first");
    server.Start(key);
    // The remote folder comes from RemotePath rather than Root(), because sshd sees the site under
    // a path of its own.
    Configure(server.Port(), server.RemotePath("www/"), "sftp");
    TrustHostKey(key, server.Port());
    RoundTrip(server.Root() + "www/", true);
    if (HasFailure()) {
        ADD_FAILURE() << "sshd logged:\n" << server.Log();
    }
}

}  // namespace
