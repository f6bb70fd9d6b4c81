/*
 * Tests TArchivePacker by writing files into a download folder, packing them and checking the ZIP,
 * the posted report lines and what stays on disk. The fixture's job puts the data folder in a
 * fresh temporary root with the download folder inside it. Download writes the files and returns
 * the list that Pack consumes, and ExpectedLog rebuilds the lines a run should post. Finished
 * archives are read back by three separate ZIP readers. Failure cases run as a parameterised suite
 * and inspect the partial archive's local entries through TZipLayout, and one test caps the file
 * size so that a write fails partway.
 */
#include "backup/TArchivePacker.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>

#include "common/EMurnoError.h"
#include "common/Paths.h"
#include "support/TRecordingReporter.h"
#include "support/TTempDir.h"
#include "support/TZipCheck.h"
#include "support/TZipLayout.h"
#include "support/TestFiles.h"

namespace {

namespace fs = std::filesystem;

// The fixed lines the packer posts: the first before any file name, the second after all names and
// before the ZIP is written, the third only when the archive is complete.
const std::string cStart = "Komprimuji soubory ...";
const std::string cCompose = "Vytvářím ZIP archiv (to může nějakou dobu trvat) ...";
const std::string cDone = "Záloha dat byla dokončena";

// Seeded with a constant, so every call yields the same bytes for a given size and a test can
// regenerate the contents it wrote.
std::string Noise(std::size_t size) {
    std::mt19937 gen(11);
    std::string s(size, '\0');
    for (char& c : s) {
        c = static_cast<char>(gen());
    }
    return s;
}

// A Unix socket file: it exists, but nobody can open it for reading, not even root.
void MakeSocketFile(const std::string& path) {
    // bind creates the socket file at the path, and it stays after the descriptor is closed. A
    // failed ASSERT only returns from this helper, so the calling test goes on.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // sun_path must hold the path and its terminator, which keeps the strcpy below within bounds.
    ASSERT_LT(path.size(), sizeof addr.sun_path);
    std::strcpy(addr.sun_path, path.c_str());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ::close(fd);
}

// Sorted, so a comparison does not depend on the order the directory yields; only the folder's own
// entries are listed, not those of subfolders.
std::vector<std::string> FilesIn(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) {
        names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

class TArchivePackerTest : public ::testing::Test {
  protected:
    // AppDataDir ends in a slash, so TmpDir and the archive path can be built by plain
    // concatenation. The archive name is FtpUserName, a dash, Stamp and ".zip", which gives
    // cArchiveName.
    TArchivePackerTest() {
        Job.AppDataDir = Root / "Murno/";
        Job.TmpDir = Job.AppDataDir + "tmp/";
        Job.FtpUserName = "webuser";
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

    // An empty archive path stands for a failed run: the failure tests expect every listed name
    // and the compose line, but nothing after them, so names are posted before any entry is
    // written.
    std::vector<std::string> ExpectedLog(const std::vector<std::string>& names,
                                         const std::string& archive) {
        std::vector<std::string> log = {cStart};
        log.insert(log.end(), names.begin(), names.end());
        log.push_back(cCompose);
        if (!archive.empty()) {
            log.push_back("Data byla zkomprimována do \r\n" + archive);
            log.push_back(cDone);
        }
        return log;
    }

    TTempDir Root;
    TPackJob Job;
    TRecordingReporter Reporter;
};

// The long name is over 200 bytes and lies in a folder, and the set covers an empty file, binary
// contents and non-ASCII names.
TEST_F(TArchivePackerTest, PacksEveryFileUnderItsRelativeName) {
    const std::string longName = std::string(120, 'a') + "/" + std::string(120, 'b') + ".txt";
    ASSERT_GT(longName.size(), 200u);
    const std::vector<std::pair<std::string, std::string>> files = {
        {"index.html", "<html>ahoj</html>"},
        {"sub/page.html", "<p>stránka</p>"},
        {"images/logo.png", Noise(30000)},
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
    // Pack rewrites the list in place: the full paths passed in come back as the names relative to
    // TmpDir.
    EXPECT_EQ(list, names);
    EXPECT_EQ(Reporter.Lines(), ExpectedLog(names, archive));
    // Each reader checks the entries against the files still in TmpDir, and the reader's name is
    // shown when one of them fails.
    for (auto reader :
         {TZipCheck::TReader::Unzip, TZipCheck::TReader::SevenZip, TZipCheck::TReader::Python}) {
        EXPECT_EQ(TZipCheck::Verify(reader, archive, expected), "")
            << TZipCheck::ReaderName(reader);
    }
    // Nothing of the writer is left beside the archive, and the temporary folder can go.
    EXPECT_EQ(FilesIn(Job.AppDataDir),
              (std::vector<std::string>{"tmp", "webuser-2_7_2024-8_05_09.zip"}));
    // Removing the download folder is the last step, because Verify above compares the entries
    // with the files in it.
    fs::remove_all(Job.TmpDir);
    EXPECT_FALSE(fs::exists(Job.TmpDir));
}

// An empty TargetDir falls back to AppDataDir, a missing nested target is created, and a trailing
// slash makes no difference.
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
    // With no files, the archive is exactly these 22 bytes and carries no entries, and the start
    // and compose lines are still posted along with the result lines.
    EXPECT_EQ(ReadFileBytes(archive), std::string("PK\x05\x06", 4) + std::string(18, '\0'));
    EXPECT_EQ(TZipCheck::Verify(TZipCheck::TReader::Python, archive, {}), "");
    EXPECT_EQ(Reporter.Lines(), ExpectedLog({}, archive));
}

TEST_F(TArchivePackerTest, SameNameReplacesTheEarlierArchive) {
    const std::string path = Job.AppDataDir + "webuser-2_7_2024-8_05_09.zip";
    // A 100000-byte file already holds the archive's name, and the packed archive replaces it and
    // verifies as holding only a.txt.
    WriteFileBytes(path, Noise(100000));
    std::vector<std::string> list = Download({{"a.txt", "a"}});
    EXPECT_EQ(TArchivePacker(Reporter).Pack(list, Job), path);
    EXPECT_EQ(
        TZipCheck::Verify(TZipCheck::TReader::Python, path, {{"a.txt", Job.TmpDir + "a.txt"}}), "");
}

// Arrange changes the job or the list after the two standard files are downloaded, and Message
// builds the expected error text from the changed job.
struct TFailureCase {
    std::string Title;
    std::function<void(TArchivePackerTest&, TPackJob&, std::vector<std::string>&)> Arrange;
    std::function<std::string(const TPackJob&)> Message;
    // What the failed run leaves where the archive would be: absent, or its local entries.
    bool ArchiveExists;
    std::vector<std::string> EntriesLeft;
};

class TArchivePackerFailure : public TArchivePackerTest,
                              public ::testing::WithParamInterface<int> {};

const std::string cArchiveName = "webuser-2_7_2024-8_05_09.zip";

// Rebuilt on every call. The test body, the Range bound and the name generator all index it, so
// the order of the cases is what ties each parameter to its case.
std::vector<TFailureCase> FailureCases() {
    return {
        {"user name with a folder separator",
         [](TArchivePackerTest&, TPackJob& job, std::vector<std::string>&) {
             // The separator makes the archive path point outside the data folder; the expected
             // error is that this file cannot be created, and nothing new appears in the data
             // folder.
             job.FtpUserName = "../web";
         },
         [](const TPackJob& job) {
             return "Unable to create file \"" + job.AppDataDir + "../web-2_7_2024-8_05_09.zip\"";
         },
         false,
         {}},
        {"target folder below a file",
         [](TArchivePackerTest&, TPackJob& job, std::vector<std::string>&) {
             // A regular file stands where a folder of the target path must go, so the target
             // folder cannot be made.
             WriteFileBytes(job.AppDataDir + "blocker", "x");
             job.TargetDir = job.AppDataDir + "blocker/sub";
         },
         [](const TPackJob& job) {
             return "Unable to create file \"" + job.AppDataDir + "blocker/sub/" + cArchiveName +
                    "\"";
         },
         false,
         {}},
        {"listed file missing",
         [](TArchivePackerTest&, TPackJob& job, std::vector<std::string>& list) {
             // Inserted after first.txt, yet no entry is left, so the missing file is found before
             // any entry is written, while the file already exists on disk.
             list.insert(list.begin() + 1, job.TmpDir + "sub/gone.html");
         },
         [](const TPackJob&) { return std::string("File \"sub/gone.html\" does not exist."); },
         true,
         {}},
        {"listed name is a folder",
         [](TArchivePackerTest&, TPackJob& job, std::vector<std::string>& list) {
             fs::create_directories(job.TmpDir + "folder");
             list.push_back(job.TmpDir + "folder");
         },
         [](const TPackJob&) { return std::string("File \"folder\" does not exist."); },
         true,
         {}},
        {"file that cannot be opened",
         [](TArchivePackerTest&, TPackJob& job, std::vector<std::string>& list) {
             // Unlike the missing file, this one fails only when its turn comes: first.txt is
             // already in the archive.
             MakeSocketFile(job.TmpDir + "b.sock");
             list.insert(list.begin() + 1, job.TmpDir + "b.sock");
         },
         [](const TPackJob&) { return std::string("Unable to open file \"b.sock\""); },
         true,
         {"first.txt"}},
        {"FIFO in a file's place",
         [](TArchivePackerTest&, TPackJob& job, std::vector<std::string>& list) {
             // Appended last, so both downloaded files are written before the FIFO's open fails.
             ASSERT_EQ(::mkfifo((job.TmpDir + "pipe").c_str(), 0644), 0);
             list.push_back(job.TmpDir + "pipe");
         },
         [](const TPackJob&) { return std::string("Unable to open file \"pipe\""); },
         true,
         {"first.txt", "second.bin"}},
    };
}

TEST_P(TArchivePackerFailure, StopsWithTheMessageAndLeavesWhatWasWritten) {
    const TFailureCase c = FailureCases()[GetParam()];
    SCOPED_TRACE(c.Title);
    std::vector<std::string> list =
        Download({{"first.txt", "první soubor"}, {"second.bin", Noise(40000)}});
    TPackJob job = Job;
    c.Arrange(*this, job, list);
    std::vector<std::string> names;
    for (const auto& path : list) {
        // The relative names include whatever Arrange added, which matches the report lines the
        // packer posts for the whole list.
        names.push_back(path.substr(job.TmpDir.size()));
    }
    // Snapshot of the data folder, used to show that a run which creates no archive adds nothing
    // there either.
    const auto before = FilesIn(Job.AppDataDir);

    try {
        TArchivePacker(Reporter).Pack(list, job);
        FAIL() << "no error";
    } catch (const EMurnoError& e) {
        EXPECT_EQ(std::string(e.what()), c.Message(job));
    }
    EXPECT_EQ(Reporter.Lines(), ExpectedLog(names, ""));

    // The same path rule the fixture relies on: the target folder, or the data folder when it is
    // empty, then the user name, the stamp and ".zip".
    const std::string archive =
        IncludeTrailingDelimiter(job.TargetDir.empty() ? job.AppDataDir : job.TargetDir) +
        job.FtpUserName + "-" + job.Stamp + ".zip";
    if (!c.ArchiveExists) {
        EXPECT_FALSE(fs::exists(archive));
        EXPECT_EQ(FilesIn(Job.AppDataDir), before);
        return;
    }
    const std::string bytes = ReadFileBytes(archive);
    const auto locals = TZipLayout::ParseLocals(bytes);
    std::vector<std::string> left;
    for (const auto& l : locals) {
        left.push_back(l.Name);
    }
    EXPECT_EQ(left, c.EntriesLeft);
    // Headers and data of the entries before the failure, and not one byte more.
    const std::uint64_t end =
        locals.empty() ? 0 : locals.back().DataOffset + locals.back().CompressedSize;
    EXPECT_EQ(bytes.size(), end);
}

INSTANTIATE_TEST_SUITE_P(Cases, TArchivePackerFailure,
                         ::testing::Range(0, static_cast<int>(FailureCases().size())),
                         [](const ::testing::TestParamInfo<int>& param) {
                             // Non-alphanumeric characters of the title become underscores, so the
                             // title can serve as a test name.
                             std::string name = FailureCases()[param.param].Title;
                             for (char& c : name) {
                                 c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             }
                             return name;
                         });

// A file size limit makes the kernel refuse writes past it, as a full disk would.
TEST_F(TArchivePackerTest, WriteFailureIsAStreamWriteError) {
    // a.txt fits under the 100 KiB limit, but the 1 MiB big.bin cannot, so the failure happens in
    // the second entry.
    std::vector<std::string> list = Download({{"a.txt", "a"}, {"big.bin", Noise(1 << 20)}});
    const std::string archive = Job.AppDataDir + cArchiveName;
    constexpr rlim_t cLimit = 100 * 1024;
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    // With SIGXFSZ ignored, a write past the limit fails with an error instead of ending the
    // process.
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

    EXPECT_EQ(message, "Stream write error");
    EXPECT_EQ(Reporter.Lines(), ExpectedLog({"a.txt", "big.bin"}, ""));
    const std::string bytes = ReadFileBytes(archive);
    EXPECT_GT(bytes.size(), 0u);
    // The partial archive is at most the limit, and it still holds the complete first entry.
    EXPECT_LE(bytes.size(), cLimit);
    // What was written before the failure is intact: the first entry is complete.
    const auto locals = TZipLayout::ParseLocals(bytes);
    ASSERT_GE(locals.size(), 1u);
    EXPECT_EQ(locals[0].Name, "a.txt");
}

}  // namespace
