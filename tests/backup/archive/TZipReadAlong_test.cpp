#include "backup/archive/TZipReadAlong.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <string>

#include "backup/archive/TDeflateStream.h"
#include "backup/base/ECancelled.h"
#include "support/TTempDir.h"
#include "support/TestData.h"

namespace {

using TBytes = std::vector<std::uint8_t>;

std::uint32_t Crc(const TBytes& data) {
    return static_cast<std::uint32_t>(crc32_z(crc32(0, nullptr, 0), data.data(), data.size()));
}

// Appends to a file the way the archive's writer does, through a handle of its own.
class TGrowingFile {
  public:
    explicit TGrowingFile(const std::string& path)
        : FHandle(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644)) {}
    ~TGrowingFile() { ::close(FHandle); }
    void Append(const TBytes& bytes) {
        EXPECT_EQ(::pwrite(FHandle, bytes.data(), bytes.size(), static_cast<off_t>(FSize)),
                  static_cast<ssize_t>(bytes.size()));
        FSize += bytes.size();
    }
    std::uint64_t Size() const { return FSize; }

  private:
    int FHandle;
    std::uint64_t FSize = 0;
};

// Entries are read from the file as it grows, each only as far as the writer says the file
// holds it, never past its end into what follows; what the file holds is what counts, not
// what was meant to be written.
TEST(TZipReadAlongTest, ReadsEachEntryFromTheFileAsItGrows) {
    const TBytes text = AsBytes(Text(3 * 1024 * 1024 + 11));  // more than one block of the reader
    TBytes deflated;
    TDeflateStream().Compress({}, text, true, deflated);
    const TBytes stored = AsBytes(Text(5000));
    const TBytes header(30, 'H');
    for (const bool spoiled : {false, true}) {
        SCOPED_TRACE(spoiled ? "a byte changed in the file" : "intact");
        TTempDir dir;
        const std::string path = dir / "a.zip";
        TGrowingFile file(path);
        TZipReadAlong reader(path);
        file.Append(header);
        reader.Started(8, file.Size());
        const std::size_t half = deflated.size() / 2;
        file.Append(TBytes(deflated.begin(), deflated.begin() + static_cast<long>(half)));
        reader.InFile(file.Size());
        TBytes rest(deflated.begin() + static_cast<long>(half), deflated.end());
        if (spoiled) {
            rest[rest.size() / 2] ^= 0x10;
        }
        file.Append(rest);
        reader.Completed(deflated.size());
        file.Append(header);
        reader.Started(0, file.Size());
        file.Append(stored);
        reader.Completed(stored.size());
        reader.InFile(file.Size());
        file.Append(TBytes(100, 'C'));  // the central directory: not entry data
        reader.InFile(file.Size());

        const std::vector<TZipDataRead> read = reader.Finish({});
        ASSERT_EQ(read.size(), 2u);
        EXPECT_EQ(read[0].Method, 8);
        EXPECT_EQ(read[0].DataStart, header.size());
        EXPECT_EQ(read[0].Length, deflated.size());
        if (spoiled) {
            EXPECT_TRUE(read[0].Broken || read[0].Crc != Crc(text) || read[0].Size != text.size());
        } else {
            EXPECT_FALSE(read[0].Broken);
            EXPECT_EQ(read[0].Size, text.size());
            EXPECT_EQ(read[0].Crc, Crc(text));
        }
        EXPECT_EQ(read[1].Method, 0);
        EXPECT_EQ(read[1].DataStart, 2 * header.size() + deflated.size());
        EXPECT_EQ(read[1].Length, stored.size());
        EXPECT_FALSE(read[1].Broken);
        EXPECT_EQ(read[1].Size, stored.size());
        EXPECT_EQ(read[1].Crc, Crc(stored));
    }
}

// An entry whose bytes never reach the file keeps Finish() waiting until the cancel.
TEST(TZipReadAlongTest, FinishWaitingForTheFileEndsOnCancel) {
    TTempDir dir;
    const std::string path = dir / "a.zip";
    TGrowingFile file(path);
    TZipReadAlong reader(path);
    reader.Started(8, 0);
    reader.Completed(1000);
    int polls = 0;
    EXPECT_THROW(reader.Finish([&] { return ++polls == 3; }), ECancelled);
    EXPECT_EQ(polls, 3);
}

}  // namespace
