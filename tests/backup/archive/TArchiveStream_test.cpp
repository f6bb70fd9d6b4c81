#include "backup/archive/TArchiveStream.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include "backup/base/ECancelled.h"
#include "common/EMurnoError.h"
#include "support/TTempDir.h"
#include "support/TZipCheck.h"
#include "support/TestFiles.h"

namespace {

namespace fs = std::filesystem;
using TClock = std::chrono::steady_clock;

std::string Noise(std::size_t size, unsigned seed) {
    std::mt19937 gen(seed);
    std::string s(size, '\0');
    for (char& c : s) {
        c = static_cast<char>(gen());
    }
    return s;
}

std::string Text(std::size_t size) {
    std::string s;
    for (int line = 0; s.size() < size; ++line) {
        s += "<p>Řádek " + std::to_string(line * 7919 % 100003) + " webové stránky.</p>\n";
    }
    s.resize(size);
    return s;
}

// A text file of size bytes, written a MiB at a time.
void WriteLargeText(const std::string& path, std::size_t size) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream out(path, std::ios::binary);
    const std::string block = Text(1 << 20);
    for (std::size_t done = 0; done < size; done += block.size()) {
        out.write(block.data(), static_cast<std::streamsize>(std::min(block.size(), size - done)));
        out << done;  // no two MiB alike
    }
}

std::vector<std::string> FilesIn(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) {
        names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Waits (at most 30 s) until the temporary archive in dir is larger than size.
void WaitUntilTemporaryLarger(const std::string& dir, std::uintmax_t size) {
    for (int i = 0; i < 3000; ++i) {
        std::error_code error;
        for (const auto& e : fs::directory_iterator(dir, error)) {
            if (e.path().extension() == ".tmp" && e.file_size(error) > size) {
                return;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

class TArchiveStreamTest : public ::testing::Test {
  protected:
    TTempDir Root;
    std::string Src = Root / "tmp/";
    std::string Out = Root / "out/";
    std::string Archive = Root / "out/user-1_1_2025-0_00_00.zip";
};

// A download thread writes files one after another and hands each over when it is
// complete; the archive exists only as a temporary file until Finish() names it.
TEST_F(TArchiveStreamTest, FilesGoInAsTheyArriveAndTheArchiveIsNamedAtTheEnd) {
    const std::vector<std::pair<std::string, std::string>> files = {
        {"index.html", Text(20000)},
        {"empty.txt", ""},
        {"media/foto.jpg", Noise(3 * 1024 * 1024 + 1, 3)},
        {"sub/page.php", Text(1)},
        {"složka/čeština.txt", Text(1 << 20)},
        {"dump.sql", Text(5 * 1024 * 1024 + 17)},
    };
    TArchiveStream stream(Out);
    ASSERT_FALSE(stream.TemporaryPath().empty());
    std::vector<std::string> during;
    std::thread download([&] {
        for (const auto& [name, contents] : files) {
            WriteFileBytes(Src + name, contents);
            stream.Add(Src + name, name);
        }
        during = FilesIn(Out);
    });
    download.join();
    EXPECT_EQ(stream.Count(), files.size());
    ASSERT_EQ(during.size(), 1u);
    EXPECT_EQ(Out + during[0], stream.TemporaryPath());
    EXPECT_EQ(fs::path(during[0]).extension(), ".tmp");

    EXPECT_EQ(stream.Finish(Archive), Archive);
    EXPECT_EQ(FilesIn(Out), std::vector<std::string>{"user-1_1_2025-0_00_00.zip"});
    std::vector<TZipCheck::TExpected> expected;
    for (const auto& f : files) {
        expected.push_back({f.first, Src + f.first});
    }
    for (auto reader :
         {TZipCheck::TReader::Unzip, TZipCheck::TReader::SevenZip, TZipCheck::TReader::Python}) {
        EXPECT_EQ(TZipCheck::Verify(reader, Archive, expected), "")
            << TZipCheck::ReaderName(reader);
    }
}

// Asked to, the stream removes each file once it is in the archive, but only from Finish()
// on: until then every file stays, even when it is packed already.
TEST_F(TArchiveStreamTest, PackedFilesAreRemovedFromFinishOn) {
    const std::vector<std::pair<std::string, std::string>> files = {
        {"dump.sql", Text(3 * 1024 * 1024 + 17)},
        {"empty.txt", ""},
        {"index.html", Text(20000)},
        {"media/foto.jpg", Noise(300000, 3)},
    };
    std::vector<TZipCheck::TExpected> expected;
    for (const auto& [name, contents] : files) {
        WriteFileBytes(Root / ("copy/" + name), contents);
        expected.push_back({name, Root / ("copy/" + name)});
    }
    TArchiveStream stream(Out);
    stream.RemovePackedFiles();
    for (const auto& [name, contents] : files) {
        WriteFileBytes(Src + name, contents);
        stream.Add(Src + name, name);
    }
    for (int i = 0; i < 3000 && stream.Watch({}).Files < static_cast<int>(files.size()); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(stream.Watch({}).Files, static_cast<int>(files.size()));
    for (const auto& f : files) {
        EXPECT_TRUE(fs::exists(Src + f.first)) << f.first;
    }
    const std::string more = Text(5000);
    WriteFileBytes(Src + "later.txt", more);
    WriteFileBytes(Root / "copy/later.txt", more);
    expected.push_back({"later.txt", Root / "copy/later.txt"});
    stream.Add(Src + "later.txt", "later.txt");

    EXPECT_EQ(stream.Finish(Archive), Archive);
    for (const auto& e : expected) {
        EXPECT_FALSE(fs::exists(Src + e.Name)) << e.Name;
    }
    EXPECT_EQ(TZipCheck::Verify(TZipCheck::TReader::Python, Archive, expected), "");
}

// Failures surface in Finish() as a sequential packing would raise them: every file is
// looked up before any is written, so a missing file wins over an earlier unreadable one.
TEST_F(TArchiveStreamTest, FinishRaisesTheFailureASequentialPackingWould) {
    struct TCase {
        std::string Title;
        std::vector<std::string> Names;  // "@" marks a socket, "-" a file never written
        std::string Message;
    };
    const std::vector<TCase> table = {
        {"unreadable", {"a.txt", "@b.sock", "c.txt"}, "Unable to open file \"@b.sock\""},
        {"missing", {"a.txt", "-gone.txt"}, "File \"-gone.txt\" does not exist."},
        {"missing after unreadable",
         {"a.txt", "@b.sock", "c.txt", "-gone.txt"},
         "File \"-gone.txt\" does not exist."},
    };
    for (const TCase& c : table) {
        SCOPED_TRACE(c.Title);
        fs::remove_all(Src);
        fs::create_directories(Src);
        TArchiveStream stream(Out);
        for (const std::string& name : c.Names) {
            if (name[0] == '@') {
                const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
                sockaddr_un addr{};
                addr.sun_family = AF_UNIX;
                std::strcpy(addr.sun_path, (Src + name).c_str());
                ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
                ::close(fd);
            } else if (name[0] != '-') {
                WriteFileBytes(Src + name, Noise(200000, 1));
            }
            stream.Add(Src + name, name);
        }
        try {
            stream.Finish(Archive);
            ADD_FAILURE() << "no error";
        } catch (const EMurnoError& e) {
            EXPECT_EQ(std::string(e.what()), c.Message);
        }
        EXPECT_EQ(FilesIn(Out), std::vector<std::string>{});
    }
}

TEST_F(TArchiveStreamTest, FolderThatCannotHoldTheArchiveIsReportedByFinish) {
    WriteFileBytes(Root / "blocker", "x");
    const std::string archive = Root / "blocker/sub/a.zip";
    TArchiveStream stream(Root / "blocker/sub");
    EXPECT_EQ(stream.TemporaryPath(), "");
    WriteFileBytes(Src + "a.txt", "a");
    stream.Add(Src + "a.txt", "a.txt");
    try {
        stream.Finish(archive);
        FAIL() << "no error";
    } catch (const EMurnoError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Unable to create file \"" + archive + "\": část cesty není složka");
        EXPECT_EQ(e.Kind(), TErrorKind::LocalFile);
    }
}

// Wherever a stop arrives, it takes effect within two seconds and nothing is left.
TEST_F(TArchiveStreamTest, CancelAndAbortStopWithinTwoSecondsAndLeaveNothing) {
    WriteLargeText(Src + "big.sql", 96u << 20);
    enum class TWay { CancelWhileAdding, CancelWhileFinishing, AbortWhileAdding, Destroy };
    for (TWay way : {TWay::CancelWhileAdding, TWay::CancelWhileFinishing, TWay::AbortWhileAdding,
                     TWay::Destroy}) {
        SCOPED_TRACE(static_cast<int>(way));
        std::atomic<bool> cancel = false;
        TClock::time_point stopAt;
        std::string error;
        {
            TArchiveStream stream(Out, [&] { return cancel.load(); });
            WriteFileBytes(Src + "small.txt", Text(1000));
            stream.Add(Src + "small.txt", "small.txt");
            stream.Add(Src + "big.sql", "big.sql");
            WaitUntilTemporaryLarger(Out, 1 << 20);
            ASSERT_EQ(FilesIn(Out).size(), 1u) << "packing still going";
            stopAt = TClock::now();
            switch (way) {
                case TWay::CancelWhileAdding:
                    cancel = true;
                    break;
                case TWay::CancelWhileFinishing: {
                    std::thread canceller([&] {
                        WaitUntilTemporaryLarger(Out, 4 << 20);
                        stopAt = TClock::now();
                        cancel = true;
                    });
                    try {
                        stream.Finish(Archive);
                    } catch (const ECancelled& e) {
                        error = e.what();
                    }
                    canceller.join();
                    break;
                }
                case TWay::AbortWhileAdding:
                    stream.Abort();
                    break;
                case TWay::Destroy:
                    break;
            }
            if (way == TWay::CancelWhileAdding) {
                try {
                    stream.Finish(Archive);
                } catch (const ECancelled& e) {
                    error = e.what();
                }
            }
        }
        const double seconds = std::chrono::duration<double>(TClock::now() - stopAt).count();
        EXPECT_LT(seconds, 2.0);
        if (way == TWay::CancelWhileAdding || way == TWay::CancelWhileFinishing) {
            EXPECT_EQ(error, "Komprimace byla přerušena");
        }
        EXPECT_EQ(FilesIn(Out), std::vector<std::string>{});
    }
}

}  // namespace
