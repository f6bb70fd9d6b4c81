/*
 * Tests TZipWriter end to end. It checks header fields byte by byte, reading by independent unzip
 * tools through TZipCheck, the empty archive, replacing an existing file, ZIP64 records under
 * lowered limits, files compressed in pieces, read-along records and peak memory. The fixture
 * writes sources under a temporary src/ directory, and Pack adds them with Add and Write to one
 * fixed out.zip; other tests drive Open, Append and Close directly. TZipLayout::Parse splits
 * archive bytes into local headers, central headers and end records for field checks. Helpers set
 * and read modification times, build the expected extended timestamp field and inflate raw deflate
 * data.
 */
#include "backup/archive/TZipWriter.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <zlib.h>

#include <ctime>
#include <fstream>

#include "backup/archive/TZipReadBack.h"
#include "common/EMurnoError.h"
#include "support/TTempDir.h"
#include "support/TZipCheck.h"
#include "support/TZipLayout.h"
#include "support/TestData.h"
#include "support/TestFiles.h"

namespace {

// Sets a file's modification time to a local wall-clock moment.
void SetLocalMTime(const std::string& path, int y, int mo, int d, int h, int mi, int s) {
    std::tm tm{};
    // tm_year counts from 1900 and tm_mon from 0.
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = s;
    // -1 lets mktime work out whether daylight saving applies on that date, so the fields are
    // taken as local wall-clock time.
    tm.tm_isdst = -1;
    // Access and modification times are both set to the same moment.
    const timespec times[2] = {{std::mktime(&tm), 0}, {std::mktime(&tm), 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// Seconds since the epoch, the value the timestamp field carries.
std::time_t ModTime(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mtime;
}

// The extended timestamp field as Info-ZIP writes it: "UT", 5 bytes, flags 1, the time.
std::string UtField(std::time_t t) {
    // The literal holds NUL bytes, so its length is given explicitly. The data size 5 covers one
    // flag byte and four time bytes.
    std::string field("UT\x05\x00\x01", 5);
    // Appends the low 32 bits of the time little-endian; for example, 0x01020304 gives the bytes
    // 04 03 02 01.
    for (int shift = 0; shift < 32; shift += 8) {
        field += static_cast<char>((static_cast<std::uint64_t>(t) >> shift) & 0xFF);
    }
    return field;
}

std::string Inflate(const std::string& deflated, std::size_t size) {
    z_stream z{};
    // Negative window bits select raw deflate, with no zlib header or trailer.
    EXPECT_EQ(inflateInit2(&z, -MAX_WBITS), Z_OK);
    // One spare output byte, so output longer than the expected size shows as a mismatch instead
    // of fitting exactly.
    std::string out(size + 1, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(deflated.data()));
    z.avail_in = static_cast<uInt>(deflated.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    const int status = inflate(&z, Z_FINISH);
    EXPECT_EQ(status, Z_STREAM_END);
    EXPECT_EQ(z.avail_in, 0u) << "bytes after the end of the deflate stream";
    out.resize(z.total_out);
    inflateEnd(&z);
    return out;
}

struct TFixtureFile {
    std::string Name;
    std::string Contents;
};

class TZipWriterTest : public ::testing::Test {
  protected:
    // Each file goes under src/, and its entry name is its path below src/.
    std::vector<TZipCheck::TExpected> WriteFiles(const std::vector<TFixtureFile>& files) {
        std::vector<TZipCheck::TExpected> expected;
        for (const auto& f : files) {
            WriteFileBytes(Dir / ("src/" + f.Name), f.Contents);
            expected.push_back({f.Name, Dir / ("src/" + f.Name)});
        }
        return expected;
    }
    // Every call writes the same out.zip, so a second Pack replaces the first archive.
    std::string Pack(const std::vector<TZipCheck::TExpected>& expected, TZipLimits limits = {}) {
        const std::string archive = Dir / "out.zip";
        TZipWriter writer(archive, limits);
        for (const auto& e : expected) {
            writer.Add(e.File, e.Name, e.Name);
        }
        writer.Write();
        return archive;
    }

    TTempDir Dir;
};

TEST_F(TZipWriterTest, HeaderFieldsByteForByte) {
    const std::string noise = Noise(5000, 1);
    const auto expected = WriteFiles({
        {"empty.txt", ""},
        {"noise.bin", noise},
        {"sub/page.html", Text(3000)},
        {"složka/žluťoučký kůň.txt", "123456789"},
        {"old.txt", "x"},
    });
    for (const auto& e : expected) {
        SetLocalMTime(e.File, 2024, 7, 2, 8, 5, 11);
    }
    // old.txt gets a moment before 1980, the earliest date the header's date field can hold.
    SetLocalMTime(expected[4].File, 1975, 3, 1, 12, 0, 0);

    const std::string bytes = ReadFileBytes(Pack(expected));
    const TZipLayout z = TZipLayout::Parse(bytes);

    struct TWant {
        std::uint16_t Version, Flags, Method, Time, Date;
    };
    // The DOS time keeps hours in bits 11–15, minutes in 5–10 and seconds halved in 0–4. 11
    // seconds become 5, which reads back as 10 seconds.
    const std::uint16_t t = (8 << 11) | (5 << 5) | 5;     // 08:05:10, two-second steps
    // The DOS date keeps years since 1980 in bits 9–15, the month in 5–8 and the day in 0–4, so
    // 2024 is 44.
    const std::uint16_t d = (44 << 9) | (7 << 5) | 2;     // 2024-07-02
    // A date before 1980 is clamped to 1980-01-01, and want[4] expects time 0 as well.
    const std::uint16_t d1980 = (0 << 9) | (1 << 5) | 1;  // before 1980: the earliest date
    // Only the empty file is stored (method 0, version 10); the others are deflated with version
    // 20. Flag 0x800, bit 11, marks the UTF-8 name of the one entry with non-ASCII characters.
    const std::vector<TWant> want = {
        {10, 0, 0, t, d},     {20, 0, 8, t, d},     {20, 0, 8, t, d},
        {20, 0x800, 8, t, d}, {20, 0, 8, 0, d1980},
    };
    ASSERT_EQ(z.Locals.size(), expected.size());
    ASSERT_EQ(z.Centrals.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const auto& l = z.Locals[i];
        const auto& c = z.Centrals[i];
        const std::string contents = ReadFileBytes(expected[i].File);
        SCOPED_TRACE(expected[i].Name);
        EXPECT_EQ(l.Name, expected[i].Name);
        EXPECT_EQ(l.Version, want[i].Version);
        EXPECT_EQ(l.Flags, want[i].Flags);
        EXPECT_EQ(l.Method, want[i].Method);
        EXPECT_EQ(l.Time, want[i].Time);
        EXPECT_EQ(l.Date, want[i].Date);
        EXPECT_EQ(l.Size, contents.size());
        // An empty file's CRC-32 is 0. zlib's crc32 treats 0 as the starting value, so it needs no
        // separate initial call.
        EXPECT_EQ(l.Crc, contents.empty()
                             ? 0u
                             : crc32(0, reinterpret_cast<const Bytef*>(contents.data()),
                                     static_cast<uInt>(contents.size())));
        // The extended timestamp: the file's moment as UTC seconds.
        EXPECT_EQ(l.Extra, UtField(ModTime(expected[i].File)));
        // The stored compressed size and data offset give exactly the entry's data bytes, which
        // inflate back to the file.
        const std::string data = bytes.substr(l.DataOffset, l.CompressedSize);
        if (contents.empty()) {
            EXPECT_EQ(l.CompressedSize, 0u);
        } else {
            EXPECT_EQ(Inflate(data, contents.size()), contents);
        }
        // The central header repeats the local one and adds its own fixed values.
        EXPECT_EQ(c.MadeBy, l.Version);
        EXPECT_EQ(c.Version, l.Version);
        EXPECT_EQ(c.Flags, l.Flags);
        EXPECT_EQ(c.Method, l.Method);
        EXPECT_EQ(c.Time, l.Time);
        EXPECT_EQ(c.Date, l.Date);
        EXPECT_EQ(c.Crc, l.Crc);
        EXPECT_EQ(c.CompressedSize, l.CompressedSize);
        EXPECT_EQ(c.Size, l.Size);
        EXPECT_EQ(c.Name, l.Name);
        EXPECT_EQ(c.Extra, l.Extra);
        EXPECT_EQ(c.CommentLength, 0);
        EXPECT_EQ(c.Disk, 0);
        EXPECT_EQ(c.Internal, 0);
        EXPECT_EQ(c.External, 0x20u);
        EXPECT_EQ(c.Offset, l.Offset);
    }
    // The check value of the CRC-32 used by ZIP.
    EXPECT_EQ(z.Locals[3].Crc, 0xCBF43926u);
    // Incompressible data are still deflated, a little larger than the file.
    EXPECT_GT(z.Locals[1].CompressedSize, noise.size());
    // The empty entry has no data: the next header follows its name at once.
    EXPECT_EQ(z.Locals[1].Offset, z.Locals[0].DataOffset);
    // The first local header starts the file, with nothing before it.
    EXPECT_EQ(z.Locals[0].Offset, 0u);

    EXPECT_FALSE(z.HasZip64End);
    EXPECT_EQ(z.End.Disk, 0);
    EXPECT_EQ(z.End.CdDisk, 0);
    EXPECT_EQ(z.End.EntriesHere, expected.size());
    EXPECT_EQ(z.End.Entries, expected.size());
    // The central directory begins right after the last entry's data.
    EXPECT_EQ(z.End.CdOffset, z.LocalsEnd);
    EXPECT_EQ(z.End.CommentLength, 0);
    // The classic end record is 22 bytes with an empty comment, so it must end the file.
    EXPECT_EQ(z.End.CdOffset + z.End.CdSize + 22, bytes.size());
}

TEST_F(TZipWriterTest, IndependentReadersGetEveryFileBack) {
    std::string mixed;
    for (unsigned i = 0; mixed.size() < 3 * 1024 * 1024; ++i) {
        // Every third block is noise seeded by i and the rest is text, until at least 3 MiB, so
        // the file mixes stretches that shrink with stretches that do not.
        mixed += i % 3 == 0 ? Noise(70000, i) : Text(90000);
    }
    const auto expected = WriteFiles({
        {"index.html", Text(20000)},
        {"empty.txt", ""},
        {"images/logo.png", Noise(100000, 7)},
        {"a/b/c/deep.css", Text(1)},
        {"data/mixed.bin", mixed},
        {"složka/žluťoučký kůň.txt", Text(500)},
        {"exactly16k.bin", Noise(16384, 9)},
    });
    const std::string archive = Pack(expected);
    for (auto reader :
         {TZipCheck::TReader::Unzip, TZipCheck::TReader::SevenZip, TZipCheck::TReader::Python}) {
        // An empty string means that reader got every file back unchanged.
        EXPECT_EQ(TZipCheck::Verify(reader, archive, expected), "")
            << TZipCheck::ReaderName(reader);
    }
}

TEST_F(TZipWriterTest, NoEntriesGiveTheEndRecordAlone) {
    const std::string archive = Pack({});
    // With no entries, the archive is just the 22-byte end record: its signature followed by 18
    // zero bytes.
    EXPECT_EQ(ReadFileBytes(archive), std::string("PK\x05\x06", 4) + std::string(18, '\0'));
    EXPECT_EQ(TZipCheck::Verify(TZipCheck::TReader::Python, archive, {}), "");
}

TEST_F(TZipWriterTest, ReplacesAnExistingArchive) {
    // A larger stale archive stands at the target path; the size check below shows none of its
    // bytes remain.
    WriteFileBytes(Dir / "out.zip", Noise(200000, 3));
    const auto expected = WriteFiles({{"a.txt", "abc"}});
    const std::string archive = Pack(expected);
    EXPECT_EQ(TZipCheck::Verify(TZipCheck::TReader::Python, archive, expected), "");
    EXPECT_LT(ReadFileBytes(archive).size(), 200u);
}

TEST_F(TZipWriterTest, LargeArchivesGetZip64RecordsOnlyBeyondTheLimits) {
    const auto expected = WriteFiles({
        {"small.txt", "small"},
        {"big.bin", Noise(5000, 5)},
        {"empty.txt", ""},
        {"after.txt", Text(3000)},
    });
    // Sizes from 4096 and three entries count as beyond the classic limits.
    const TZipLimits limits{4096, 3};
    // Under these limits, big.bin's 5000 bytes and the fourth entry count as beyond the classic
    // limits.
    const TZipLayout big = TZipLayout::Parse(ReadFileBytes(Pack(expected, limits)));
    for (auto reader :
         {TZipCheck::TReader::Unzip, TZipCheck::TReader::SevenZip, TZipCheck::TReader::Python}) {
        EXPECT_EQ(TZipCheck::Verify(reader, Dir / "out.zip", expected), "")
            << TZipCheck::ReaderName(reader);
    }
    ASSERT_EQ(big.Centrals.size(), 4u);
    EXPECT_TRUE(big.HasZip64End);
    // The classic end record holds the all-ones markers, and the real count and offset are in the
    // ZIP64 end record.
    EXPECT_EQ(big.End.Entries, 0xFFFF);
    EXPECT_EQ(big.End.CdOffset, 0xFFFFFFFFu);
    // small.txt: nothing beyond the limits.
    EXPECT_EQ(big.Locals[0].Version, 20);
    EXPECT_EQ(big.Centrals[0].Extra, UtField(ModTime(expected[0].File)));
    // big.bin: 64-bit sizes in both headers.
    EXPECT_EQ(big.Locals[1].Version, 45);
    EXPECT_EQ(big.Locals[1].Size, 0xFFFFFFFFu);
    // The ZIP64 field is a 4-byte tag and length plus two 8-byte sizes, 20 bytes, followed by the
    // 9-byte timestamp field. U64 at offset 4 reads the first size, the unpacked one.
    EXPECT_EQ(big.Locals[1].Extra.size(), 20u + 9u);
    EXPECT_EQ(TZipLayout::U64(big.Locals[1].Extra, 4), 5000u);
    EXPECT_EQ(big.Locals[1].Extra.substr(20), UtField(ModTime(expected[1].File)));
    EXPECT_EQ(big.Centrals[1].Extra.size(), 20u + 9u);
    // empty.txt and after.txt start beyond 4096: 64-bit offset in the central header only.
    for (std::size_t i : {2u, 3u}) {
        EXPECT_EQ(big.Locals[i].Extra, UtField(ModTime(expected[i].File)));
        // The local header carries version 45 but no ZIP64 field. The central header adds a
        // 12-byte one: tag, length and the 8-byte offset.
        EXPECT_EQ(big.Locals[i].Version, 45);
        EXPECT_EQ(big.Centrals[i].Offset, 0xFFFFFFFFu);
        ASSERT_EQ(big.Centrals[i].Extra.size(), 12u + 9u);
        EXPECT_EQ(big.Centrals[i].Extra.substr(12), big.Locals[i].Extra);
        EXPECT_EQ(TZipLayout::U64(big.Centrals[i].Extra, 4), big.Locals[i].Offset);
    }

    // Default limits, writing over the same out.zip. Every central extra field is then only the
    // 9-byte timestamp.
    const TZipLayout classic = TZipLayout::Parse(ReadFileBytes(Pack(expected)));
    EXPECT_FALSE(classic.HasZip64End);
    for (const auto& c : classic.Centrals) {
        EXPECT_EQ(c.Extra.size(), 9u);
        EXPECT_EQ(c.Extra.substr(0, 5), std::string("UT\x05\x00\x01", 5));
        EXPECT_NE(c.Version, 45);
    }
}

// Files are compressed in pieces of 1 MiB on several threads: sizes around the piece
// boundaries come out whole, with the CRC-32 of the whole file in both headers.
TEST_F(TZipWriterTest, LargeFilesJoinedFromPiecesAreOneEntryEach) {
    constexpr std::size_t cMiB = 1024 * 1024;
    const auto expected = WriteFiles({
        {"below.bin", Noise(cMiB - 1, 21)},
        {"exact.txt", Text(cMiB)},
        {"above.bin", Noise(cMiB + 1, 22)},
        {"two.txt", Text(2 * cMiB)},
        {"small.txt", Text(100)},
        {"dump.sql", Text(5 * cMiB + 3)},
    });
    const std::string archive = Pack(expected);
    const TZipLayout z = TZipLayout::Parse(ReadFileBytes(archive));
    ASSERT_EQ(z.Locals.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const std::string contents = ReadFileBytes(expected[i].File);
        // The CRC-32 of the whole file, not of any single piece, must appear in both headers.
        EXPECT_EQ(z.Locals[i].Crc, crc32(0, reinterpret_cast<const Bytef*>(contents.data()),
                                         static_cast<uInt>(contents.size())))
            << expected[i].Name;
        EXPECT_EQ(z.Centrals[i].Crc, z.Locals[i].Crc);
    }
    for (auto reader :
         {TZipCheck::TReader::Unzip, TZipCheck::TReader::SevenZip, TZipCheck::TReader::Python}) {
        EXPECT_EQ(TZipCheck::Verify(reader, archive, expected), "")
            << TZipCheck::ReaderName(reader);
    }
}

// Read along, every entry's data are read back from the file while the writing goes on: the
// records say where each entry's data are, and what they inflate to is what was packed, also
// for entries of many pieces and in ZIP64 archives; the archive's bytes are the same as
// without reading along.
TEST_F(TZipWriterTest, ReadingAlongRecordsEveryEntryAsWritten) {
    constexpr std::size_t cMiB = 1024 * 1024;
    const auto expected = WriteFiles({
        {"empty.txt", ""},
        {"index.html", Text(20000)},
        {"dump.sql", Text(3 * cMiB + 5)},
        {"images/logo.png", Noise(100000, 7)},
        {"empty2.txt", ""},
        {"a/b/c/deep.css", Text(1)},
    });
    for (const TZipLimits limits : {TZipLimits{}, TZipLimits{4096, 3}}) {
        SCOPED_TRACE(limits.Zip64Size);
        // The archive packed without read-along goes to out.zip, and the read-along run writes
        // along.zip, so their bytes can be compared.
        const std::string plain = ReadFileBytes(Pack(expected, limits));
        const std::string archive = Dir / "along.zip";
        TZipWriter writer(archive, limits);
        writer.ReadAlong();
        writer.Open();
        for (const auto& e : expected) {
            writer.Append(e.File, e.Name, e.Name);
        }
        const std::vector<TZipEntry> written = writer.Close();
        EXPECT_EQ(ReadFileBytes(archive), plain);
        const std::vector<TZipDataRead>& read = writer.DataRead();
        ASSERT_EQ(read.size(), written.size());
        for (std::size_t i = 0; i < written.size(); ++i) {
            SCOPED_TRACE(written[i].Name);
            const TZipEntry& e = written[i];
            const std::string contents = ReadFileBytes(expected[i].File);
            EXPECT_FALSE(read[i].Broken);
            EXPECT_EQ(read[i].Method, e.Method);
            // LocalHeader rebuilds the entry's local header, so its size plus the entry offset is
            // where the data begin.
            EXPECT_EQ(read[i].DataStart, e.Offset + TZipRecords::LocalHeader(e).size());
            EXPECT_EQ(read[i].Length, e.CompressedSize);
            EXPECT_EQ(read[i].Size, contents.size());
            EXPECT_EQ(read[i].Crc, crc32(0, reinterpret_cast<const Bytef*>(contents.data()),
                                         static_cast<uInt>(contents.size())));
        }
        EXPECT_NO_THROW(TZipReadBack::Verify(archive, "along.zip", written, {}, read));
    }
}

// Pieces in flight are bounded, so a file far larger than the bound packs in bounded memory.
TEST_F(TZipWriterTest, MemoryStaysBoundedWhateverTheFileSize) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's shadow memory says nothing about the packer's own";
#endif
    const std::string big = Dir / "src/big.sql";
    {
        ::mkdir((Dir / "src").c_str(), 0755);
        std::ofstream out(big, std::ios::binary);
        const std::string block = Text(1 << 20);
        // 160 blocks of 1 MiB each followed by a counter, about 160 MiB in all.
        for (int i = 0; i < 160; ++i) {
            out << block << i;
        }
    }
    Pack({{"big.sql", big}});
    rusage usage{};
    ASSERT_EQ(::getrusage(RUSAGE_SELF, &usage), 0);
    // On Linux, ru_maxrss is in KiB, so the bound is 64 MiB, far below the file's size.
    EXPECT_LT(usage.ru_maxrss, 64 * 1024) << "peak resident KiB";
}

}  // namespace
