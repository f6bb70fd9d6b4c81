/*
 * Packs downloaded files into a ZIP archive named from the FTP user and a time stamp, in the job's
 * target folder or else the application data folder. The packer rewrites the list in place to
 * names relative to the download folder and reports the start line, each name and the compose
 * line. It reports the final lines only on success. The archive is written under a temporary name
 * and renamed only at the end, so every failure, cancel or full disk must leave neither file
 * behind. One test first streams files into a TArchiveStream while they download and then finishes
 * it with the same Pack. Archives are checked with three independent readers, and the success
 * tests also check the exact reporter lines.
 */
#include "backup/archive/TArchivePacker.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "backup/base/ECancelled.h"
#include "common/EMurnoError.h"
#include "common/Paths.h"
#include "support/TRecordingReporter.h"
#include "support/TTempDir.h"
#include "support/TZipCheck.h"
#include "support/TZipLayout.h"
#include "support/TestData.h"
#include "support/TestFiles.h"

namespace {

namespace fs = std::filesystem;

// These lines open, and then follow, the list of file names in every packing log.
const std::string cStart = "Komprimuji soubory ...";
const std::string cCompose = "Vytvářím ZIP archiv (to může nějakou dobu trvat) ...";
// The finished-archive line and this one appear only on success.
const std::string cDone = "Záloha dat byla dokončena";

// A Unix socket file: it exists, but nobody can open it for reading, not even root.
void MakeSocketFile(const std::string& path) {
    // Binding creates the socket file on disk, and the file stays after the descriptor is closed.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // sun_path needs room for the terminating null, so the path must be strictly shorter.
    ASSERT_LT(path.size(), sizeof addr.sun_path);
    std::strcpy(addr.sun_path, path.c_str());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ::close(fd);
}

std::vector<std::string> FilesIn(const std::string& dir) {
    std::vector<std::string> names;
    // Names are sorted so directory order does not matter in comparisons.
    for (const auto& e : fs::directory_iterator(dir)) {
        names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

bool TemporaryArchiveLarger(const std::string& dir, std::uintmax_t size) {
    std::error_code error;
    // The error code keeps iteration from throwing while the packer is renaming or deleting its
    // temporary file.
    for (const auto& e : fs::directory_iterator(dir, error)) {
        if (e.path().extension() == ".tmp" && e.file_size(error) > size) {
            return true;
        }
    }
    return false;
}

class TArchivePackerTest : public ::testing::Test {
  protected:
    TArchivePackerTest() {
        // Paths keep a trailing slash because the code joins them by plain concatenation.
        Job.AppDataDir = Root / "Murno/";
        Job.TmpDir = Job.AppDataDir + "tmp/";
        Job.FtpUserName = "webuser";
        // The archive name is the user name, a dash and this stamp, giving
        // webuser-2_7_2024-8_05_09.zip.
        Job.Stamp = "2_7_2024-8_05_09";
        fs::create_directories(Job.TmpDir);
    }

    // Files in download order, as full paths.
    std::vector<std::string> Download(
        const std::vector<std::pair<std::string, std::string>>& files) {
        std::vector<std::string> list;
        for (const auto& [name, contents] : files) {
            WriteFileBytes(Job.TmpDir + name, contents);
            list.push_back(Job.TmpDir + name);
        }
        return list;
    }

    std::vector<std::string> ExpectedLog(const std::vector<std::string>& names,
                                         const std::string& archive) {
        // On failure the archive is empty, and the log stops after the compose line.
        std::vector<std::string> log = {cStart};
        log.insert(log.end(), names.begin(), names.end());
        log.push_back(cCompose);
        if (!archive.empty()) {
            // The final message puts the archive path on its own line after a CRLF.
            log.push_back("Data byla zkomprimována do \r\n" + archive);
            log.push_back(cDone);
        }
        return log;
    }

    TTempDir Root;
    TPackJob Job;
    TRecordingReporter Reporter;
};

TEST_F(TArchivePackerTest, PacksEveryFileUnderItsRelativeName) {
    // 120 + 1 + 120 + 4 gives a 245-byte name, longer than some tools' limits.
    const std::string longName = std::string(120, 'a') + "/" + std::string(120, 'b') + ".txt";
    ASSERT_GT(longName.size(), 200u);
    const std::vector<std::pair<std::string, std::string>> files = {
        {"index.html", "<html>ahoj</html>"},
        {"sub/page.html", "<p>stránka</p>"},
        {"images/logo.png", Noise(30000, 11)},
        {"empty.txt", ""},
        {"složka/čeština.txt", "Příliš žluťoučký kůň"},
        {longName, "long"},
    };
    std::vector<std::string> list = Download(files);
    TArchivePacker packer(Reporter);
    const std::string archive = packer.Pack(list, Job);

    std::vector<std::string> names;
    std::vector<TZipCheck::TExpected> expected;
    for (const auto& [name, contents] : files) {
        names.push_back(name);
        expected.push_back({name, Job.TmpDir + name});
    }
    EXPECT_EQ(archive, Job.AppDataDir + "webuser-2_7_2024-8_05_09.zip");
    // Pack turned the full paths into the relative names, in the same order.
    EXPECT_EQ(list, names);
    EXPECT_EQ(Reporter.Lines(), ExpectedLog(names, archive));
    for (auto reader :
         {TZipCheck::TReader::Unzip, TZipCheck::TReader::SevenZip, TZipCheck::TReader::Python}) {
        EXPECT_EQ(TZipCheck::Verify(reader, archive, expected), "")
            << TZipCheck::ReaderName(reader);
    }
    // Nothing of the writer is left beside the archive, and the temporary folder can go.
    EXPECT_EQ(FilesIn(Job.AppDataDir),
              (std::vector<std::string>{"tmp", "webuser-2_7_2024-8_05_09.zip"}));
    // Removing the download folder must succeed once packing has finished.
    fs::remove_all(Job.TmpDir);
    EXPECT_FALSE(fs::exists(Job.TmpDir));
}

TEST_F(TArchivePackerTest, ArchiveGoesToTheTargetFolder) {
    struct TCase {
        std::string TargetDir;
        std::string ExpectedDir;
    };
    const std::vector<TCase> table = {
        {"", Job.AppDataDir},
        {Root / "zalohy/a/b", Root / "zalohy/a/b/"},
        {Root / "jinam/", Root / "jinam/"},
    };
    for (const auto& c : table) {
        // Pack rewrites the list, so each pass downloads afresh and gets a new list of full paths.
        std::vector<std::string> list = Download({{"a.txt", "a"}});
        TPackJob job = Job;
        job.TargetDir = c.TargetDir;
        const std::string archive = TArchivePacker(Reporter).Pack(list, job);
        EXPECT_EQ(archive, c.ExpectedDir + "webuser-2_7_2024-8_05_09.zip");
        EXPECT_EQ(TZipCheck::Verify(TZipCheck::TReader::Python, archive,
                                    {{"a.txt", Job.TmpDir + "a.txt"}}),
                  "");
    }
}

TEST_F(TArchivePackerTest, EmptyListGivesAnEmptyArchive) {
    std::vector<std::string> list;
    const std::string archive = TArchivePacker(Reporter).Pack(list, Job);
    // An empty list still gives a valid archive of 22 bytes: a signature followed by 18 zero
    // bytes.
    EXPECT_EQ(ReadFileBytes(archive), std::string("PK\x05\x06", 4) + std::string(18, '\0'));
    EXPECT_EQ(TZipCheck::Verify(TZipCheck::TReader::Python, archive, {}), "");
    EXPECT_EQ(Reporter.Lines(), ExpectedLog({}, archive));
}

TEST_F(TArchivePackerTest, TakenNameGetsASuffixAndTheEarlierArchiveStays) {
    const std::string path = Job.AppDataDir + "webuser-2_7_2024-8_05_09.zip";
    const std::string earlier = Noise(100000, 11);
    WriteFileBytes(path, earlier);
    std::vector<std::string> list = Download({{"a.txt", "a"}});
    // A taken name gets "-2" before the extension rather than overwriting the file.
    const std::string numbered = Job.AppDataDir + "webuser-2_7_2024-8_05_09-2.zip";
    EXPECT_EQ(TArchivePacker(Reporter).Pack(list, Job), numbered);
    EXPECT_EQ(
        TZipCheck::Verify(TZipCheck::TReader::Python, numbered, {{"a.txt", Job.TmpDir + "a.txt"}}),
        "");
    EXPECT_TRUE(ReadFileBytes(path) == earlier) << "the earlier archive was changed";
}

struct TFailureCase {
    std::string Title;
    // Arrange changes the job or the list before packing, and Message builds the exact error
    // expected for that job.
    std::function<void(TArchivePackerTest&, TPackJob&, std::vector<std::string>&)> Arrange;
    std::function<std::string(const TPackJob&)> Message;
};

class TArchivePackerFailure : public TArchivePackerTest,
                              public ::testing::WithParamInterface<int> {};

const std::string cArchiveName = "webuser-2_7_2024-8_05_09.zip";

std::vector<TFailureCase> FailureCases() {
    return {
        {"user name with a folder separator",
         [](TArchivePackerTest&, TPackJob& job, std::vector<std::string>&) {
             // A separator in the user name would place the archive outside the folder, and
             // creating it there fails.
             job.FtpUserName = "../web";
         },
         [](const TPackJob& job) {
             return "Unable to create file \"" + job.AppDataDir + "../web-2_7_2024-8_05_09.zip\"";
         }},
        {"target folder below a file",
         [](TArchivePackerTest&, TPackJob& job, std::vector<std::string>&) {
             WriteFileBytes(job.AppDataDir + "blocker", "x");
             // A regular file where a folder should be makes creating the target fail, with the
             // Czech reason quoted.
             job.TargetDir = job.AppDataDir + "blocker/sub";
         },
         [](const TPackJob& job) {
             return "Unable to create file \"" + job.AppDataDir + "blocker/sub/" + cArchiveName +
                    "\": část cesty není složka";
         }},
        {"listed file missing",
         [](TArchivePackerTest&, TPackJob& job, std::vector<std::string>& list) {
             // Inserting it at position 1 makes a later file follow the failing one; the message
             // gives the name relative to the download folder.
             list.insert(list.begin() + 1, job.TmpDir + "sub/gone.html");
         },
         [](const TPackJob&) { return std::string("File \"sub/gone.html\" does not exist."); }},
        {"listed name is a folder",
         [](TArchivePackerTest&, TPackJob& job, std::vector<std::string>& list) {
             fs::create_directories(job.TmpDir + "folder");
             // A listed folder is reported the same way as a file that is not there.
             list.push_back(job.TmpDir + "folder");
         },
         [](const TPackJob&) { return std::string("File \"folder\" does not exist."); }},
        {"file that cannot be opened",
         [](TArchivePackerTest&, TPackJob& job, std::vector<std::string>& list) {
             // Opening a socket file fails even for root, so this case holds under any user.
             MakeSocketFile(job.TmpDir + "b.sock");
             list.insert(list.begin() + 1, job.TmpDir + "b.sock");
         },
         [](const TPackJob&) { return std::string("Unable to open file \"b.sock\""); }},
        {"FIFO in a file's place",
         [](TArchivePackerTest&, TPackJob& job, std::vector<std::string>& list) {
             ASSERT_EQ(::mkfifo((job.TmpDir + "pipe").c_str(), 0644), 0);
             list.push_back(job.TmpDir + "pipe");
         },
         [](const TPackJob&) { return std::string("Unable to open file \"pipe\""); }},
    };
}

TEST_P(TArchivePackerFailure, StopsWithTheMessageAndLeavesNothing) {
    // Each parameter is an index into a freshly built table, because the cases hold lambdas and
    // are not stored between tests.
    const TFailureCase c = FailureCases()[GetParam()];
    SCOPED_TRACE(c.Title);
    std::vector<std::string> list =
        Download({{"first.txt", "první soubor"}, {"second.bin", Noise(40000, 11)}});
    TPackJob job = Job;
    c.Arrange(*this, job, list);
    std::vector<std::string> names;
    for (const auto& path : list) {
        // The expected log names are the list entries with the download folder's prefix removed.
        names.push_back(path.substr(job.TmpDir.size()));
    }
    const auto before = FilesIn(Job.AppDataDir);

    try {
        TArchivePacker(Reporter).Pack(list, job);
        FAIL() << "no error";
    } catch (const EMurnoError& e) {
        EXPECT_EQ(std::string(e.what()), c.Message(job));
    }
    // The log holds every listed name, including those after the failing entry, followed by the
    // compose line but no final lines.
    EXPECT_EQ(Reporter.Lines(), ExpectedLog(names, ""));

    // Neither an archive nor a temporary file: a failed packing leaves nothing behind.
    EXPECT_EQ(FilesIn(Job.AppDataDir), before);
}

// Test names may contain only letters, digits and underscores, so every other character of the
// title becomes '_'.
INSTANTIATE_TEST_SUITE_P(Cases, TArchivePackerFailure,
                         ::testing::Range(0, static_cast<int>(FailureCases().size())),
                         [](const ::testing::TestParamInfo<int>& testCase) {
                             std::string name = FailureCases()[testCase.param].Title;
                             for (char& c : name) {
                                 c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             }
                             return name;
                         });

// A file size limit makes the kernel refuse writes past it, as a full disk would.
TEST_F(TArchivePackerTest, WriteFailureIsAStreamWriteError) {
    // One MiB of noise cannot compress below the 100 KiB limit, so the write must fail.
    std::vector<std::string> list = Download({{"a.txt", "a"}, {"big.bin", Noise(1 << 20, 11)}});
    const std::string archive = Job.AppDataDir + cArchiveName;
    constexpr rlim_t cLimit = 100 * 1024;
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    // Ignoring SIGXFSZ makes the oversized write return an error rather than end the process.
    const auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = old;
    limited.rlim_cur = cLimit;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    std::string message;
    try {
        TArchivePacker(Reporter).Pack(list, Job);
    } catch (const EMurnoError& e) {
        message = e.what();
    }
    ::setrlimit(RLIMIT_FSIZE, &old);
    ::signal(SIGXFSZ, oldHandler);

    // The path of the unfinished archive and the system's reason come with it.
    EXPECT_EQ(message.rfind("Stream write error \"" + Job.AppDataDir + ".murno-", 0), 0u)
        << message;
    EXPECT_TRUE(message.ends_with(".tmp\": soubor přesáhl největší dovolenou velikost")) << message;
    EXPECT_EQ(Reporter.Lines(), ExpectedLog({"a.txt", "big.bin"}, ""));
    // No archive of Murno's name and no temporary file: only the download folder remains.
    EXPECT_FALSE(fs::exists(archive));
    EXPECT_EQ(FilesIn(Job.AppDataDir), std::vector<std::string>{"tmp"});
}

// The files go into the archive while they download; the packing lines still come after
// the download's, and the archive gets its name (with the stamp taken when packing begins)
// only at the end. Files listed but not handed over during the download are added then.
TEST_F(TArchivePackerTest, FilesStreamedDuringTheDownloadAreLoggedWhenPackingBegins) {
    const std::vector<std::pair<std::string, std::string>> files = {
        {"index.html", "<html>ahoj</html>"},
        {"media/foto.jpg", Noise(3 * 1024 * 1024 + 5, 11)},
        {"empty.txt", ""},
        {"složka/čeština.txt", "Příliš žluťoučký kůň"},
        {"dump.sql", "INSERT INTO t VALUES (1);"},
    };
    TPackJob job = Job;
    // The stamp is still empty while files stream in; it is set only before Pack, which takes it
    // when packing begins.
    job.Stamp = "";
    // The stream writes its temporary archive in the folder the finished archive will go to.
    TArchiveStream stream(TArchivePacker::ArchiveDir(job));
    std::vector<std::string> list;
    std::vector<std::string> downloadLines;
    std::vector<TZipCheck::TExpected> expected;
    std::vector<std::string> names;
    for (std::size_t i = 0; i < files.size(); ++i) {
        const auto& [name, contents] = files[i];
        WriteFileBytes(job.TmpDir + name, contents);
        downloadLines.push_back("soubor " + name);
        Reporter.WriteLine(downloadLines.back());
        list.push_back(job.TmpDir + name);
        // The last file is not handed to the stream, so Pack must add it from the list.
        if (i + 1 < files.size()) {
            stream.Add(job.TmpDir + name, name);
        }
        names.push_back(name);
        expected.push_back({name, job.TmpDir + name});
    }
    // The pause gives the stream time to write, so the checks below look at a temporary archive
    // that is already in use.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // Streaming reports nothing; the packing lines appear only once Pack runs.
    EXPECT_EQ(Reporter.Lines(), downloadLines);
    EXPECT_EQ(FilesIn(job.AppDataDir).size(), 2u);  // tmp and the temporary archive
    for (const std::string& name : FilesIn(job.AppDataDir)) {
        EXPECT_NE(fs::path(name).extension(), ".zip");
    }

    job.Stamp = "2_7_2024-8_05_09";
    // The sizes checked below show that the streamed files end up in this same archive under their
    // relative names.
    const std::string archive = TArchivePacker(Reporter).Pack(list, job, stream);
    EXPECT_EQ(archive, job.AppDataDir + cArchiveName);
    EXPECT_EQ(list, names);
    std::vector<std::string> log = downloadLines;
    const auto packing = ExpectedLog(names, archive);
    log.insert(log.end(), packing.begin(), packing.end());
    EXPECT_EQ(Reporter.Lines(), log);
    EXPECT_EQ(FilesIn(job.AppDataDir), (std::vector<std::string>{"tmp", cArchiveName}));
    for (auto reader :
         {TZipCheck::TReader::Unzip, TZipCheck::TReader::SevenZip, TZipCheck::TReader::Python}) {
        EXPECT_EQ(TZipCheck::Verify(reader, archive, expected), "")
            << TZipCheck::ReaderName(reader);
    }
}

// A file system that fills up while packing: a full disk with its folder, and neither an
// archive nor its temporary file stays behind.
TEST_F(TArchivePackerTest, FullFileSystemWhilePackingLeavesNoArchive) {
    const std::string full = Root / "full";
    fs::create_directories(full);
    // A 512 KiB tmpfs fills up on the 2 MiB noise file; mounting needs root.
    ASSERT_EQ(::mount("tmpfs", full.c_str(), "tmpfs", 0, "size=512k"), 0) << "needs root";
    struct TUnmount {
        std::string Path;
        // The detach unmount runs in the destructor, so the mount goes even when an assertion ends
        // the test early.
        ~TUnmount() { ::umount2(Path.c_str(), MNT_DETACH); }
    } unmount{full};
    std::vector<std::string> list =
        Download({{"a.txt", "a"}, {"fotky/big.jpg", Noise(2 << 20, 11)}, {"z.txt", "z"}});
    TPackJob job = Job;
    job.TargetDir = full;
    std::string message;
    try {
        TArchivePacker(Reporter).Pack(list, job);
    } catch (const EMurnoError& e) {
        message = e.what();
    }
    // A full disk is named as such, with the folder and the room left there.
    EXPECT_EQ(message.rfind("Na disku se složkou " + full + " došlo místo. Volné místo: ", 0), 0u)
        << message;
    EXPECT_NE(message.find(" MiB. (Stream write error \"" + full + "/.murno-"), std::string::npos)
        << message;
    EXPECT_TRUE(message.ends_with(".tmp\": na disku není místo)")) << message;
    EXPECT_EQ(Reporter.Lines(), ExpectedLog({"a.txt", "fotky/big.jpg", "z.txt"}, ""));
    EXPECT_EQ(FilesIn(full), std::vector<std::string>{});
}

// A cancel in the middle of a large file ends packing within two seconds, leaving nothing.
TEST_F(TArchivePackerTest, CancelWhilePackingALargeFileStopsWithinTwoSeconds) {
    {
        std::ofstream big(Job.TmpDir + "dump.sql", std::ios::binary);
        std::string block;
        // Each line's number varies, so a block is about 1 MiB of varied rows.
        for (int i = 0; block.size() < (1 << 20); ++i) {
            block += "INSERT INTO `wp_posts` VALUES (" + std::to_string(i * 7919 % 100003) +
                     ",'stránka');\n";
        }
        for (int i = 0; i < 96; ++i) {
            big << block << i;  // no two MiB alike
        }
    }
    std::vector<std::string> list = Download({{"index.html", "<html/>"}});
    list.push_back(Job.TmpDir + "dump.sql");
    std::atomic<bool> cancel = false;
    TPackJob job = Job;
    job.Cancelled = [&] { return cancel.load(); };
    std::chrono::steady_clock::time_point cancelledAt;
    // The cancel comes once the temporary archive has grown past the small file.
    std::thread canceller([&] {
        // The wait lasts at most 3000 × 10 ms = 30 s; once it ends, the cancel is sent whether or
        // not the archive grew.
        for (int i = 0; i < 3000 && !TemporaryArchiveLarger(Job.AppDataDir, 1 << 20); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        cancelledAt = std::chrono::steady_clock::now();
        // The time is taken before the flag is set, so the measured delay covers the whole stop.
        cancel = true;
    });
    std::string message;
    try {
        TArchivePacker(Reporter).Pack(list, job);
    } catch (const ECancelled& e) {
        message = e.what();
    }
    const auto stopped = std::chrono::steady_clock::now();
    canceller.join();
    EXPECT_EQ(message, "Komprimace byla přerušena");
    // The limit measures from the cancel until Pack returned, including the cleanup of the
    // temporary file.
    EXPECT_LT(std::chrono::duration<double>(stopped - cancelledAt).count(), 2.0);
    EXPECT_EQ(Reporter.Lines(), ExpectedLog({"index.html", "dump.sql"}, ""));
    EXPECT_EQ(FilesIn(Job.AppDataDir), std::vector<std::string>{"tmp"});
}

}  // namespace
