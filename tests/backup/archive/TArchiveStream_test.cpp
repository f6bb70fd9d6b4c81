/*
 * Tests that a TArchiveStream packs files into a temporary ".tmp" file in its output folder while
 * they are still being added, and gives it the final archive name only in Finish(). The tests also
 * cover removing packed sources, which failure Finish() reports, stopping by cancel, abort or
 * destruction, copying entries from an earlier archive, numbering a taken name, and storing
 * symbolic links. The fixture gives each test a fresh temporary root, with "tmp/" as the source
 * folder and "out/" as the output folder. The helpers write large files, list folders, wait for
 * the temporary file to grow and read an entry's raw stored bytes.
 */
#include "backup/archive/TArchiveStream.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "backup/archive/TZipDirectory.h"
#include "backup/base/ECancelled.h"
#include "common/EMurnoError.h"
#include "support/TProcessRun.h"
#include "support/TTempDir.h"
#include "support/TZipCheck.h"
#include "support/TestData.h"
#include "support/TestFiles.h"

namespace {

namespace fs = std::filesystem;
using TClock = std::chrono::steady_clock;

// A text file of size bytes, written a MiB at a time.
void WriteLargeText(const std::string& path, std::size_t size) {
    // The parent folders are made first, so the ofstream can open a path whose folders do not
    // exist yet.
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream out(path, std::ios::binary);
    // One MiB of text is written per round, and the last round is cut to the bytes still needed.
    const std::string block = Text(1 << 20);
    for (std::size_t done = 0; done < size; done += block.size()) {
        out.write(block.data(), static_cast<std::streamsize>(std::min(block.size(), size - done)));
        // Appending the running offset in decimal makes each block differ from the one before, and
        // adds those few digits to the file's length.
        out << done;  // no two MiB alike
    }
}

// The names are sorted so that tests can compare them with a vector whatever order the directory
// iteration gives.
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
    // This makes 3000 rounds of 10 ms, which is 30 s; on timeout it just returns, and the caller's
    // next assertion shows the result.
    for (int i = 0; i < 3000; ++i) {
        std::error_code error;
        // The error_code overloads keep the scan from throwing when the folder or the temporary
        // file is missing at that moment.
        for (const auto& e : fs::directory_iterator(dir, error)) {
            if (e.path().extension() == ".tmp" && e.file_size(error) > size) {
                return;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// Src and Out end in "/", so a relative name can be appended to them directly.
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
    // The files cover text, an empty file, binary noise just over 3 MiB, nested folders, non-ASCII
    // names and a text of just over 5 MiB.
    const std::vector<std::pair<std::string, std::string>> files = {
        {"index.html", Text(20000)},
        {"empty.txt", ""},
        {"media/foto.jpg", Noise(3 * 1024 * 1024 + 1, 3)},
        {"sub/page.php", Text(1)},
        {"složka/čeština.txt", Text(1 << 20)},
        {"dump.sql", Text(5 * 1024 * 1024 + 17)},
    };
    TArchiveStream stream(Out);
    // A non-empty temporary path right after construction shows that the stream opens its
    // temporary file before any Add().
    ASSERT_FALSE(stream.TemporaryPath().empty());
    std::vector<std::string> during;
    // Each file is handed to Add() only once it has been written whole, as a download thread would
    // do.
    std::thread download([&] {
        for (const auto& [name, contents] : files) {
            WriteFileBytes(Src + name, contents);
            stream.Add(Src + name, name);
        }
        // The output folder is listed after the last Add() but before Finish(), so it shows what
        // exists while packing is still open.
        during = FilesIn(Out);
    });
    download.join();
    EXPECT_EQ(stream.Count(), files.size());
    ASSERT_EQ(during.size(), 1u);
    EXPECT_EQ(Out + during[0], stream.TemporaryPath());
    EXPECT_EQ(fs::path(during[0]).extension(), ".tmp");

    // The final name is free, so Finish() returns it unchanged.
    EXPECT_EQ(stream.Finish(Archive), Archive);
    EXPECT_EQ(FilesIn(Out), std::vector<std::string>{"user-1_1_2025-0_00_00.zip"});
    std::vector<TZipCheck::TExpected> expected;
    for (const auto& f : files) {
        expected.push_back({f.first, Src + f.first});
    }
    // Three independent readers each check every entry against its source file.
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
    // Copies are kept under "copy/" because the stream deletes the sources that the check needs.
    std::vector<TZipCheck::TExpected> expected;
    for (const auto& [name, contents] : files) {
        WriteFileBytes(Root / ("copy/" + name), contents);
        expected.push_back({name, Root / ("copy/" + name)});
    }
    TArchiveStream stream(Out);
    // This turns on the removal of sources; the rest of the test checks when that removal happens.
    stream.RemovePackedFiles();
    for (const auto& [name, contents] : files) {
        WriteFileBytes(Src + name, contents);
        stream.Add(Src + name, name);
    }
    // Polls for up to 30 s until Watch reports all four files packed, so the check below runs when
    // the files are surely already in the archive.
    for (int i = 0; i < 3000 && stream.Watch({}).Files < static_cast<int>(files.size()); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(stream.Watch({}).Files, static_cast<int>(files.size()));
    // The files are packed, yet every source still exists, because removal waits for Finish().
    for (const auto& f : files) {
        EXPECT_TRUE(fs::exists(Src + f.first)) << f.first;
    }
    const std::string more = Text(5000);
    WriteFileBytes(Src + "later.txt", more);
    WriteFileBytes(Root / "copy/later.txt", more);
    expected.push_back({"later.txt", Root / "copy/later.txt"});
    // A file added after the others were packed must also be packed and removed by Finish().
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
    // Each case's file names, in the order they are added, and the message Finish() must raise.
    struct TCase {
        std::string Title;
        std::vector<std::string> Names;  // "@" marks a socket, "-" a file never written
        std::string Message;
    };
    // An unreadable socket alone gives an open error and a missing file alone gives a not-exist
    // error. With both present, the missing file's error wins even though it is added last.
    const std::vector<TCase> table = {
        {"unreadable", {"a.txt", "@b.sock", "c.txt"}, "Unable to open file \"@b.sock\""},
        {"missing", {"a.txt", "-gone.txt"}, "File \"-gone.txt\" does not exist."},
        {"missing after unreadable",
         {"a.txt", "@b.sock", "c.txt", "-gone.txt"},
         "File \"-gone.txt\" does not exist."},
    };
    for (const TCase& c : table) {
        SCOPED_TRACE(c.Title);
        // The source folder is recreated for each case, because bind() fails on a socket path that
        // already exists.
        fs::remove_all(Src);
        fs::create_directories(Src);
        TArchiveStream stream(Out);
        for (const std::string& name : c.Names) {
            if (name[0] == '@') {
                // A Unix socket bound to a path exists in the file system but cannot be read like
                // a regular file.
                const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
                sockaddr_un addr{};
                addr.sun_family = AF_UNIX;
                std::strcpy(addr.sun_path, (Src + name).c_str());
                ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
                ::close(fd);
            } else if (name[0] != '-') {
                WriteFileBytes(Src + name, Noise(200000, 1));
            }
            // Names marked "-" are still added, though no file was written for them.
            stream.Add(Src + name, name);
        }
        try {
            stream.Finish(Archive);
            ADD_FAILURE() << "no error";
        } catch (const EMurnoError& e) {
            EXPECT_EQ(std::string(e.what()), c.Message);
        }
        // After the failure the output folder is empty: no archive and no temporary file is left
        // behind.
        EXPECT_EQ(FilesIn(Out), std::vector<std::string>{});
    }
}

TEST_F(TArchiveStreamTest, FolderThatCannotHoldTheArchiveIsReportedByFinish) {
    // "blocker" is a regular file, so "blocker/sub" can never be created as a folder.
    WriteFileBytes(Root / "blocker", "x");
    const std::string archive = Root / "blocker/sub/a.zip";
    TArchiveStream stream(Root / "blocker/sub");
    // Construction does not throw; the empty temporary path shows that the failure is kept and
    // raised only in Finish().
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
    // The 96 MiB file keeps packing busy long enough for a stop to arrive in the middle of it.
    WriteLargeText(Src + "big.sql", 96u << 20);
    enum class TWay { CancelWhileAdding, CancelWhileFinishing, AbortWhileAdding, Destroy };
    for (TWay way : {TWay::CancelWhileAdding, TWay::CancelWhileFinishing, TWay::AbortWhileAdding,
                     TWay::Destroy}) {
        SCOPED_TRACE(static_cast<int>(way));
        std::atomic<bool> cancel = false;
        TClock::time_point stopAt;
        std::string error;
        {
            // The stream polls this predicate to learn that it should stop.
            TArchiveStream stream(Out, [&] { return cancel.load(); });
            WriteFileBytes(Src + "small.txt", Text(1000));
            stream.Add(Src + "small.txt", "small.txt");
            stream.Add(Src + "big.sql", "big.sql");
            // Waiting until the temporary file passes 1 MiB makes sure that packing is under way
            // before the stop.
            WaitUntilTemporaryLarger(Out, 1 << 20);
            ASSERT_EQ(FilesIn(Out).size(), 1u) << "packing still going";
            stopAt = TClock::now();
            switch (way) {
                case TWay::CancelWhileAdding:
                    cancel = true;
                    break;
                case TWay::CancelWhileFinishing: {
                    // The canceller waits until the temporary file passes 4 MiB, so the cancel
                    // lands while Finish() is busy packing on this thread.
                    std::thread canceller([&] {
                        WaitUntilTemporaryLarger(Out, 4 << 20);
                        // The start of timing moves to the moment of the cancel, so the wait
                        // before it is not counted.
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
                // Abort() is called with no Finish(); in the Destroy case the stream just goes out
                // of scope, and its destructor has to stop the packing.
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
        // The timing ends after the scope closes, so it includes the stream's destruction.
        const double seconds = std::chrono::duration<double>(TClock::now() - stopAt).count();
        EXPECT_LT(seconds, 2.0);
        if (way == TWay::CancelWhileAdding || way == TWay::CancelWhileFinishing) {
            // Both cancel cases must raise ECancelled with this exact message.
            EXPECT_EQ(error, "Komprimace byla přerušena");
        }
        EXPECT_EQ(FilesIn(Out), std::vector<std::string>{});
    }
}

// An entry's stored bytes as they lie in the archive, after its local header.
std::string StoredData(const std::string& archive, const TZipEntry& e) {
    const std::string bytes = ReadFileBytes(archive);
    // Reads a little-endian 16-bit field of the ZIP header at the given offset.
    const auto u16 = [&](std::size_t at) {
        return static_cast<std::size_t>(static_cast<unsigned char>(bytes[at]) |
                                        static_cast<unsigned char>(bytes[at + 1]) << 8);
    };
    // The local file header has 30 fixed bytes, followed by the name (its length at +26) and the
    // extra field (its length at +28). For example, with offset 100, a 14-byte name and no extra
    // field, the data starts at 144.
    const std::size_t data = e.Offset + 30 + u16(e.Offset + 26) + u16(e.Offset + 28);
    return bytes.substr(data, e.CompressedSize);
}

// Entries of an earlier archive go into a new one with their stored bytes, CRC, sizes and
// time unchanged beside files packed anew, and both archives read back whole with any
// reader; a folder is an entry of its own; a name that is taken is never replaced but
// numbered; damaged data of an entry are told apart from intact ones.
TEST_F(TArchiveStreamTest, CopiedEntriesKeepTheirBytesAndTakenNamesGetANumber) {
    const std::vector<std::pair<std::string, std::string>> files = {
        {"index.html", Text(20000)}, {"media/foto.jpg", Noise(300000, 3)}, {"prázdný.txt", ""}};
    for (const auto& [name, contents] : files) {
        WriteFileBytes(Src + name, contents);
    }
    // The empty folder has a non-ASCII name and is added with a trailing "/", which makes it a
    // folder entry: three files and one folder give the 4 entries.
    fs::create_directories(Src + "cache/prázdná");
    TArchiveStream first(Out);
    for (const auto& [name, contents] : files) {
        first.Add(Src + name, name);
    }
    first.Add(Src + "cache/prázdná/", "cache/prázdná/");
    ASSERT_EQ(first.Finish(Archive), Archive);
    const std::string firstBytes = ReadFileBytes(Archive);
    const auto base = TZipDirectory::Read(Archive);
    ASSERT_EQ(base.size(), 4u);
    ASSERT_TRUE(base.at("cache/prázdná/").IsFolder());
    struct stat st {};
    ASSERT_EQ(::stat((Src + "media/foto.jpg").c_str(), &st), 0);
    // A packed entry keeps the source file's modification time.
    EXPECT_EQ(base.at("media/foto.jpg").ModTime, st.st_mtime);

    WriteFileBytes(Src + "new.txt", Text(3000));
    TArchiveStream second(Out);
    for (const auto& [name, entry] : base) {
        // Each entry is copied from the first archive instead of being read from its source file.
        second.AddCopy(name, {Archive, entry});
    }
    second.Add(Src + "new.txt", "new.txt");
    const std::string numbered = Out + "user-1_1_2025-0_00_00-2.zip";
    // The name is taken, so Finish() returns it with "-2" added, and the existing archive stays
    // byte for byte as it was.
    ASSERT_EQ(second.Finish(Archive), numbered);
    EXPECT_EQ(ReadFileBytes(Archive), firstBytes);
    const auto copied = TZipDirectory::Read(numbered);
    ASSERT_EQ(copied.size(), 5u);
    for (const auto& [name, entry] : base) {
        SCOPED_TRACE(name);
        const TZipEntry& c = copied.at(name);
        EXPECT_EQ(c.Crc, entry.Crc);
        EXPECT_EQ(c.Size, entry.Size);
        EXPECT_EQ(c.CompressedSize, entry.CompressedSize);
        EXPECT_EQ(c.Method, entry.Method);
        EXPECT_EQ(c.ModTime, entry.ModTime);
        EXPECT_EQ(c.DosTime, entry.DosTime);
        EXPECT_EQ(c.DosDate, entry.DosDate);
        // Equal raw stored bytes show that the entry was copied, not decompressed and packed
        // again.
        EXPECT_EQ(StoredData(numbered, c), StoredData(Archive, entry));
        EXPECT_TRUE(TZipDirectory::DataIntact(numbered, c));
    }
    for (const auto& [archive, folder] :
         {std::pair{Archive, Root / "unzipped-1"}, std::pair{numbered, Root / "unzipped-2"}}) {
        // Both archives must extract with unzip, including the empty folder.
        const TProcessRun unzip = TProcessRun::Run({"/usr/bin/unzip", "-q", archive, "-d", folder});
        ASSERT_EQ(unzip.ExitCode, 0) << unzip.Err;
        EXPECT_TRUE(fs::is_directory(folder + "/cache/prázdná"));
        for (const auto& [name, contents] : files) {
            EXPECT_EQ(ReadFileBytes(folder + "/" + name), contents) << archive << " " << name;
        }
    }
    EXPECT_EQ(ReadFileBytes(Root / "unzipped-2/new.txt"), ReadFileBytes(Src + "new.txt"));

    // A third archive of the same name is numbered on; a damaged entry no longer reads intact.
    TArchiveStream third(Out);
    third.Add(Src + "new.txt", "new.txt");
    // With the plain name and "-2" both taken, the next archive gets "-3".
    EXPECT_EQ(third.Finish(Archive), Out + "user-1_1_2025-0_00_00-3.zip");
    std::string damaged = firstBytes;
    const TZipEntry& foto = base.at("media/foto.jpg");
    const std::string stored = StoredData(Archive, foto);
    // The stored bytes of foto.jpg are located in the first archive, and the byte at their middle
    // is changed by XOR.
    const std::size_t at = firstBytes.find(stored) + stored.size() / 2;
    damaged[at] = static_cast<char>(damaged[at] ^ 0x5A);
    WriteFileBytes(Archive, damaged);
    EXPECT_FALSE(TZipDirectory::DataIntact(Archive, foto));
    // The damage stays within one entry: the other entry still reads as intact.
    EXPECT_TRUE(TZipDirectory::DataIntact(Archive, base.at("index.html")));
}

}  // namespace

// A link goes in as a link, exactly as "zip -y" writes one (made by Unix, mode lrwxrwxrwx,
// its target as the stored data), whatever it points to, and the archive's read-back
// accepts it; unzip and Python's zipfile restore it as a link, 7z lists it.
TEST_F(TArchiveStreamTest, LinksGoInAsLinksAsZipYWritesThem) {
    WriteFileBytes(Src + "real.txt", "R");
    // The targets include a plain file, the link's own folder, an absolute path that does not
    // exist, a relative path upward and a non-ASCII name.
    const std::vector<std::pair<std::string, std::string>> links = {
        {"link.txt", "real.txt"},  {"loop", "."},      {"dangling", "/nowhere"},
        {"sub/up", "../real.txt"}, {"odkaz", "cíl ž"},  // zip -y marks no name as UTF-8: the target
                                                        // only
    };
    fs::create_directories(Src + "sub");
    for (const auto& [name, target] : links) {
        // create_symlink takes the target first and the link path second.
        fs::create_symlink(target, Src + name);
    }
    TArchiveStream stream(Out);
    // The regular file is packed too, but the description below lists only the link entries.
    stream.Add(Src + "real.txt", "real.txt");
    for (const auto& [name, target] : links) {
        stream.Add(Src + name, name);
    }
    ASSERT_EQ(stream.Finish(Archive), Archive);

    // "name system mode method data" of each link entry, from Python's zipfile.
    const auto describe = [](const std::string& archive) {
        // Python prints a line only for entries whose Unix mode in the upper 16 bits of
        // external_attr has the symbolic-link file type.
        const TProcessRun run = TProcessRun::Run(
            {"/usr/bin/python3", "-c",
             "import sys, zipfile\n"
             "z = zipfile.ZipFile(sys.argv[1])\n"
             "for i in sorted(z.infolist(), key=lambda i: i.filename):\n"
             "    if (i.external_attr >> 16) & 0o170000 == 0o120000:\n"
             "        print(i.filename, i.create_system, oct(i.external_attr >> 16),\n"
             "              i.compress_type, z.read(i).decode())\n",
             archive});
        EXPECT_EQ(run.ExitCode, 0) << run.Err;
        return run.Out;
    };
    // The shell runs zip from Src, so names are stored relative to it. "sh" fills $0, and Src, as
    // $1, is shifted away before "$@" passes the archive path and the link names.
    std::vector<std::string> zipArgs = {
        "/bin/sh", "-c", "cd \"$1\" && shift && zip -q -y -X \"$@\"",
        "sh",      Src,  Root / "zip-y.zip"};
    for (const auto& [name, target] : links) {
        zipArgs.push_back(name);
    }
    const TProcessRun zip = TProcessRun::Run(zipArgs);
    ASSERT_EQ(zip.ExitCode, 0) << zip.Err;
    // The stream's link entries must describe exactly like the ones "zip -y" writes.
    EXPECT_EQ(describe(Archive), describe(Root / "zip-y.zip"));
    // The fields read: made by Unix (3), mode 0o120777, method 0 (stored), and the target text as
    // the data.
    EXPECT_NE(describe(Archive).find("link.txt 3 0o120777 0 real.txt"), std::string::npos)
        << describe(Archive);

    // unzip restores the links as links.
    const std::string restored = Root / "restored/";
    const TProcessRun unzip = TProcessRun::Run({"/usr/bin/unzip", "-q", Archive, "-d", restored});
    ASSERT_EQ(unzip.ExitCode, 0) << unzip.Err;
    for (const auto& [name, target] : links) {
        EXPECT_TRUE(fs::is_symlink(restored + name)) << name;
        EXPECT_EQ(fs::read_symlink(restored + name).string(), target) << name;
    }
    EXPECT_EQ(ReadFileBytes(restored + "real.txt"), "R");
    // "unzip -Z" lists entries with a mode string, which shows the link type.
    const TProcessRun list = TProcessRun::Run({"/usr/bin/unzip", "-Z", Archive});
    EXPECT_NE(list.Out.find("lrwxrwxrwx"), std::string::npos) << list.Out;
    const TProcessRun sevenZip = TProcessRun::Run({"/usr/bin/7z", "l", Archive});
    EXPECT_EQ(sevenZip.ExitCode, 0) << sevenZip.Out;
    EXPECT_NE(sevenZip.Out.find("dangling"), std::string::npos) << sevenZip.Out;
}
