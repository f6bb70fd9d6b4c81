// The worker packs files while they download: compression overlaps the transfers, the
// archive is the one a packing after the download would write, and a run that ends early
// leaves neither an archive nor its temporary file.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "backup/archive/TArchivePacker.h"
#include "backup/base/TCancel.h"
#include "backup/run/TFtpThread.h"
#include "settings/SettingKeys.h"
#include "settings/TSettingsFile.h"
#include "support/TFtpTestServer.h"
#include "support/TRecordingReporter.h"
#include "support/TTempDir.h"
#include "support/TZipCheck.h"
#include "support/TZipLayout.h"
#include "support/TestData.h"
#include "support/TestFiles.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr std::size_t cMediaFiles = 6;
constexpr std::size_t cMediaSize = 1 << 20;
// The last file of the walk; a server may be told to hold its data back.
constexpr const char* cLastFile = "posledni.bin";

// Names of the temporary archives in folder and their total size.
std::pair<std::vector<std::string>, std::uintmax_t> TemporaryArchives(const std::string& folder) {
    std::pair<std::vector<std::string>, std::uintmax_t> found;
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(folder, ignored)) {
        if (entry.path().extension() == ".tmp") {
            found.first.push_back(entry.path().filename().string());
            found.second += fs::file_size(entry.path(), ignored);
        }
    }
    return found;
}

// What a run leaves in the data folder besides the lock and the run records.
std::vector<std::string> LeftInDataFolder(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name != ".murno-backup.lock" && name != "logs") {
            names.push_back(name);
        }
    }
    return names;
}

// The log lines from the one after `first` up to the one before `last`.
std::vector<std::string> LinesBetween(const std::vector<std::string>& lines,
                                      const std::string& first, const std::string& last) {
    const auto begin = std::find(lines.begin(), lines.end(), first);
    const auto end = std::find(begin, lines.end(), last);
    return begin == lines.end() ? std::vector<std::string>{}
                                : std::vector<std::string>(begin + 1, end);
}

// Notes, at the first line that starts with `start`, which temporary archives exist.
class TLineWatchReporter : public TRecordingReporter {
  public:
    explicit TLineWatchReporter(std::string start, std::string folder)
        : FStart(std::move(start)), FFolder(std::move(folder)) {}
    void WriteLine(const std::string& message) override {
        if (message.rfind(FStart, 0) == 0 && Seen.empty()) {
            Seen = TemporaryArchives(FFolder).first;
        }
        TRecordingReporter::WriteLine(message);
    }
    std::vector<std::string> Seen;  // read once the run has ended

  private:
    std::string FStart;
    std::string FFolder;
};

class BackupRunPackingTest : public ::testing::Test {
  protected:
    BackupRunPackingTest() {
        Server.AddFile("www/index.html", "<html><body>Pekařství</body></html>\n");
        Server.AddFile("www/empty.txt", "");
        for (int i = 0; i < 40; ++i) {
            std::string text;
            for (int line = 0; line < 20 + i * 7; ++line) {
                text += "<p>řádek " + std::to_string(line * i) + " stránky</p>\n";
            }
            Server.AddFile(
                "www/clanky/c" + std::to_string(i / 10) + "/clanek" + std::to_string(i) + ".php",
                text);
        }
        for (std::size_t i = 0; i < cMediaFiles; ++i) {
            Server.AddFile("www/media/foto" + std::to_string(i) + ".jpg",
                           Noise(cMediaSize, static_cast<unsigned>(i)));
        }
        Server.AddFile("www/zz/" + std::string(cLastFile), Noise(300 * 1024 + 7, 99));
        Options.FtpReplySeconds = 20;
        Options.FtpDataStallSeconds = 20;
    }

    void Configure() {
        using namespace SettingKeys;
        TSettingsFile file(dmUtils.AppCfgFile());
        file.WriteString(Section, FtpAddress, Server.Address());
        file.WriteString(Section, FtpUserName, TFtpTestServer::User);
        file.WriteString(Section, FtpPassword, dmUtils.ToFish(TFtpTestServer::Password));
        file.WriteString(Section, FtpDir, "/www/");
        file.WriteString(Section, FtpConnections, "4");
    }

    std::string DataFolder() const { return dmUtils.AppDataDir(); }

    TFtpTestServer Server;
    TTempDir Profile;
    TdmUtils dmUtils{Profile / "config", Profile / "Dokumenty/Murno"};
    TRegionalSettings rs;
    TWorkerOptions Options;
};

// While the last file is still on its way, the files before it are already in the
// temporary archive: the packing step has not begun, the download has not ended.
TEST_F(BackupRunPackingTest, CompressesWhileTheDownloadIsStillRunning) {
    Server.Start({"--stall-data", cLastFile});
    Configure();
    auto reporter = std::make_shared<TRecordingReporter>();
    const auto cancel = std::make_shared<TCancel>();
    std::thread run([&] { TFtpThread::Run(dmUtils, reporter, rs, Options, cancel); });

    // Deflate cannot make noise smaller: the media files alone fill this much.
    const std::uintmax_t mediaBytes = cMediaFiles * cMediaSize;
    std::uintmax_t packed = 0;
    std::vector<std::string> temporary;
    const auto deadline = std::chrono::steady_clock::now() + 15s;
    while (packed < mediaBytes && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(20ms);
        std::tie(temporary, packed) = TemporaryArchives(DataFolder());
    }
    const std::string logAtThatMoment = reporter->Log();
    cancel->Request();
    run.join();

    EXPECT_GE(packed, mediaBytes) << reporter->Log();
    EXPECT_EQ(temporary.size(), 1u);
    EXPECT_EQ(logAtThatMoment.find("Soubory staženy"), std::string::npos) << logAtThatMoment;
    EXPECT_EQ(logAtThatMoment.find("Komprimuji soubory ..."), std::string::npos);
    EXPECT_NE(reporter->Log().find("Zálohování bylo přerušeno"), std::string::npos)
        << reporter->Log();
    EXPECT_EQ(LeftInDataFolder(DataFolder()), std::vector<std::string>{});
}

// A transfer that fails after earlier files went into the temporary archive ends the run
// with its error; the clean-up removes the temporary archive and no archive is named.
TEST_F(BackupRunPackingTest, FailureInTheMiddleOfTheDownloadLeavesNoArchive) {
    Server.Start({"--stall-data", cLastFile});
    Options.FtpDataStallSeconds = 3;
    Configure();
    auto reporter = std::make_shared<TLineWatchReporter>("Kritická chyba: ", DataFolder());
    const TRunResult result = TFtpThread::Run(dmUtils, reporter, rs, Options);

    EXPECT_TRUE(result.ArchivePath.empty());
    EXPECT_NE(reporter->Log().find("Kritická chyba: Přenos dat se zastavil"), std::string::npos)
        << reporter->Log();
    EXPECT_EQ(reporter->Seen.size(), 1u) << "the temporary archive existed when the run failed";
    EXPECT_EQ(LeftInDataFolder(DataFolder()), std::vector<std::string>{});
    EXPECT_EQ(reporter->Log().find("Komprimuji soubory ..."), std::string::npos);
}

// The archive streamed during the download holds the entries in the order of the download
// lines, and entry for entry the same headers and deflated bytes as the archive that the
// packing step writes from the finished download folder. Packing reports its progress up to
// every file and byte.
TEST_F(BackupRunPackingTest, StreamedArchiveEqualsTheArchiveOfAPackingAfterTheDownload) {
    Server.Start();
    Configure();
    auto reporter = std::make_shared<TRecordingReporter>();
    const TRunResult result = TFtpThread::Run(dmUtils, reporter, rs, Options);
    ASSERT_FALSE(result.ArchivePath.empty()) << reporter->Log();

    const auto lines = reporter->Lines();
    const std::vector<std::string> packed = LinesBetween(
        lines, "Komprimuji soubory ...", "Vytvářím ZIP archiv (to může nějakou dobu trvat) ...");
    std::vector<std::string> downloaded;
    for (const std::string& line : lines) {
        if (line.rfind("Stahuji /www/", 0) == 0) {
            downloaded.push_back(line.substr(std::string("Stahuji /www/").size()));
        }
    }
    ASSERT_EQ(packed.size(), 2 + 40 + cMediaFiles + 1) << reporter->Log();
    EXPECT_EQ(packed, downloaded);

    const std::string webFolder = Server.Root() + "www/";
    std::vector<std::string> list;
    std::vector<TZipCheck::TExpected> expected;
    for (const std::string& name : packed) {
        list.push_back(webFolder + name);
        expected.push_back({name, webFolder + name});
    }
    TRecordingReporter sequentialLog;
    TPackJob job;
    job.TmpDir = webFolder;
    job.AppDataDir = Profile / "sequential/";
    job.FtpUserName = "sekvencne";
    job.Stamp = "1_1_2025-0_00_00";
    const std::string sequential = TArchivePacker(sequentialLog).Pack(list, job);

    EXPECT_EQ(TZipCheck::Verify(TZipCheck::TReader::Python, result.ArchivePath, expected), "");
    const std::string streamedBytes = ReadFileBytes(result.ArchivePath);
    const std::string sequentialBytes = ReadFileBytes(sequential);
    const TZipLayout streamed = TZipLayout::Parse(streamedBytes);
    const TZipLayout reference = TZipLayout::Parse(sequentialBytes);
    ASSERT_EQ(streamed.Locals.size(), reference.Locals.size());
    for (std::size_t i = 0; i < streamed.Locals.size(); ++i) {
        const TZipLayout::TLocal& s = streamed.Locals[i];
        const TZipLayout::TLocal& r = reference.Locals[i];
        SCOPED_TRACE(r.Name);
        EXPECT_EQ(s.Name, r.Name);
        EXPECT_EQ(s.Name, TArchiveStream::EntryName(packed[i]));
        EXPECT_EQ(std::tie(s.Version, s.Flags, s.Method, s.Crc, s.CompressedSize, s.Size),
                  std::tie(r.Version, r.Flags, r.Method, r.Crc, r.CompressedSize, r.Size));
        EXPECT_EQ(streamedBytes.compare(s.DataOffset, s.CompressedSize, sequentialBytes,
                                        r.DataOffset, r.CompressedSize),
                  0);
        EXPECT_EQ(streamed.Centrals[i].Name, r.Name);
    }

    std::int64_t totalBytes = 0;
    for (const std::string& name : packed) {
        totalBytes += static_cast<std::int64_t>(fs::file_size(webFolder + name));
    }
    std::vector<TProgress> packing;
    for (const TProgress& p : reporter->Progress()) {
        if (p.Phase == TProgressPhase::Packing) {
            packing.push_back(p);
        }
    }
    ASSERT_FALSE(packing.empty());
    const auto files = static_cast<std::int64_t>(packed.size());
    for (std::size_t i = 0; i < packing.size(); ++i) {
        EXPECT_EQ(packing[i].FilesFound, files);
        EXPECT_EQ(packing[i].BytesFound, totalBytes);
        EXPECT_LE(packing[i].BytesDone, totalBytes);
        if (i > 0) {
            EXPECT_GE(packing[i].FilesDone, packing[i - 1].FilesDone);
            EXPECT_GE(packing[i].BytesDone, packing[i - 1].BytesDone);
        }
    }
    EXPECT_EQ(packing.back().FilesDone, files);
    EXPECT_EQ(packing.back().BytesDone, totalBytes);
    EXPECT_EQ(LeftInDataFolder(DataFolder()),
              std::vector<std::string>{fs::path(result.ArchivePath).filename().string()});
}

}  // namespace
