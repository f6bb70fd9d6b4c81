/*
 * Checks that TZipReadBack::Verify finds each kind of damage in a written archive and throws
 * EMurnoError whose message names that damage. Each case writes the same four files with
 * TZipWriter. A Spoil function then changes the archive bytes, found through TZipLayout, or the
 * list of written entries. Verify runs twice: once reading the entry data itself, and once given
 * records from a TZipReadAlong. The second test starts from the writer's own read-along records
 * and changes one field at a time, expecting the messages the data themselves would give.
 */
#include "backup/archive/TZipReadBack.h"

#include <gtest/gtest.h>

#include <functional>

#include "backup/archive/TZipReadAlong.h"
#include "backup/archive/TZipWriter.h"
#include "common/EMurnoError.h"
#include "support/TTempDir.h"
#include "support/TZipLayout.h"
#include "support/TestData.h"
#include "support/TestFiles.h"

namespace {

// Toggling the lowest bit changes any field or name byte it falls in while keeping the length the
// same.
void Flip(std::string& bytes, std::uint64_t at) {
    bytes[at] = static_cast<char>(bytes[at] ^ 0x01);
}

// The data of every entry written, read back by a TZipReadAlong from the archive as it is on
// disk now: a change made before the read-along got to the data.
std::vector<TZipDataRead> ReadAlong(const std::string& archive,
                                    const std::vector<TZipEntry>& written) {
    // Replays the written entries into a read-along after the fact. Each entry's data start right
    // after its local header.
    TZipReadAlong reader(archive);
    for (const TZipEntry& e : written) {
        reader.Started(e.Method, e.Offset + TZipRecords::LocalHeader(e).size());
        reader.Completed(e.CompressedSize);
    }
    // The file is already complete, so one InFile with its full size lets Finish read every entry
    // without waiting; the empty argument means no cancel check.
    reader.InFile(ReadFileBytes(archive).size());
    return reader.Finish({});
}

// One damage case. Limits sets when ZIP64 records are written, and the table uses {4096, 3} to
// force them.
struct TCase {
    std::string Title;
    TZipLimits Limits;
    // Spoils the archive's bytes or the list of what was written.
    std::function<void(std::string&, const TZipLayout&, std::vector<TZipEntry>&)> Spoil;
    std::string Reason;  // "" when the read-back passes
};

// Every part the read-back reads is checked: a change in any of them is found and named, both
// when the read-back reads the data itself and when it takes the records of a read-along.
TEST(TZipReadBackTest, FindsEveryKindOfDamage) {
    // Most cases spoil the second file written, index 1 in Locals and in the written list.
    const std::string b = "b/noise.bin";
    const std::vector<TCase> table = {
        {"intact", {}, [](auto&, auto&, auto&) {}, ""},
        {"intact with ZIP64 records", {4096, 3}, [](auto&, auto&, auto&) {}, ""},
        {"cut short",
         {},
         [](std::string& s, auto&, auto&) { s.pop_back(); },
         "chybí záznam konce archivu"},
        {"name in a local header",
         {},
         [](std::string& s, const TZipLayout& z, auto&) { Flip(s, z.Locals[1].Offset + 30); },
         "místní hlavička položky \"" + b + "\" nesouhlasí s ústředním adresářem"},
        {"CRC-32 in a local header",
         {},
         [](std::string& s, const TZipLayout& z, auto&) { Flip(s, z.Locals[1].Offset + 14); },
         "místní hlavička položky \"" + b + "\" nesouhlasí s ústředním adresářem"},
        {"CRC-32 in the central directory",
         {},
         [](std::string& s, const TZipLayout& z, auto&) { Flip(s, z.End.CdOffset + 16); },
         "ústřední adresář nesouhlasí se zapsanými položkami"},
        {"one entry more written than listed",
         {},
         [](auto&, auto&, std::vector<TZipEntry>& w) { w.push_back(w.back()); },
         "ústřední adresář nesouhlasí se zapsanými položkami"},
        {"deflate data that cannot be inflated",
         {},
         [](std::string& s, const TZipLayout& z, auto&) {
             s[z.Locals[1].DataOffset] = '\xFF';  // a final block of the reserved type
         },
         "data položky \"" + b + "\" nelze rozbalit"},
        {"data that do not give their CRC-32",
         {},
         [](std::string& s, const TZipLayout& z, std::vector<TZipEntry>& w) {
             // The CRC-32 is changed in the local header (offset 14), in the second central header
             // and in the written list. All three then agree, and only the data's own CRC-32
             // differs.
             Flip(s, z.Locals[1].Offset + 14);
             std::uint64_t central = z.End.CdOffset;
             // The second central header starts after the first one's 46 fixed bytes, its name and
             // its extra field. The first entry has no comment, so nothing else lies between.
             central += 46 + z.Centrals[0].Name.size() + z.Centrals[0].Extra.size();
             Flip(s, central + 16);
             w[1].Crc ^= 0x01;
         },
         "rozbalená položka \"" + b + "\" nemá zapsanou délku nebo CRC-32"},
    };
    // The sources are written once and serve every case: a short text, incompressible noise in a
    // subdirectory, an empty file and a longer text.
    TTempDir dir;
    const std::vector<std::pair<std::string, std::string>> files = {
        {"a.txt", Text(3000)}, {b, Noise(5000, 5)}, {"empty.txt", ""}, {"c.txt", Text(20000)}};
    for (const auto& [name, contents] : files) {
        WriteFileBytes(dir / ("src/" + name), contents);
    }
    for (const TCase& c : table) {
        SCOPED_TRACE(c.Title);
        const std::string archive = dir / "a.zip";
        // Each case writes a fresh archive at the same path, replacing the previous one.
        TZipWriter writer(archive, c.Limits);
        writer.Open();
        for (const auto& f : files) {
            writer.Append(dir / ("src/" + f.first), f.first, f.first);
        }
        std::vector<TZipEntry> written = writer.Close();
        std::string bytes = ReadFileBytes(archive);
        // The layout is parsed from the unspoiled bytes, so the offsets Spoil uses are the true
        // ones.
        c.Spoil(bytes, TZipLayout::Parse(bytes), written);
        WriteFileBytes(archive, bytes);

        // With alongside set, the read-along reads the already spoiled file, so it must report the
        // same damage a read at the end finds.
        for (const bool alongside : {false, true}) {
            SCOPED_TRACE(alongside ? "data read along" : "data read at the end");
            std::string error;
            try {
                TZipReadBack::Verify(
                    archive, "shown.zip", written, {},
                    alongside ? ReadAlong(archive, written) : std::vector<TZipDataRead>{});
            } catch (const EMurnoError& e) {
                error = e.what();
            }
            // The message starts with the shown name, not the path, followed by the case's reason;
            // an empty reason means nothing may be thrown.
            EXPECT_EQ(error, c.Reason.empty() ? ""
                                              : "Archiv \"shown.zip\" neprošel kontrolou po "
                                                "zápisu: " +
                                                    c.Reason);
        }
    }
}

// Records of a read-along that do not agree with the headers fail the check as the data
// themselves would.
TEST(TZipReadBackTest, RecordsOfTheReadAlongMustAgreeWithTheHeaders) {
    const std::string name = "b/text.txt";
    using TSpoil = std::function<void(std::vector<TZipDataRead>&)>;
    const std::vector<std::pair<TSpoil, std::string>> table = {
        {[](auto&) {}, ""},
        {[](auto& r) { r[1].Broken = true; }, "data položky \"" + name + "\" nelze rozbalit"},
        {[](auto& r) { r[1].DataStart += 1; }, "data položky \"" + name + "\" nelze rozbalit"},
        {[](auto& r) { r[1].Length -= 1; }, "data položky \"" + name + "\" nelze rozbalit"},
        {[](auto& r) { r[1].Method = 0; }, "data položky \"" + name + "\" nelze rozbalit"},
        {[](auto& r) { r[1].Size += 1; },
         "rozbalená položka \"" + name + "\" nemá zapsanou délku nebo CRC-32"},
        {[](auto& r) { r[1].Crc ^= 0x01; },
         "rozbalená položka \"" + name + "\" nemá zapsanou délku nebo CRC-32"},
        {[](auto& r) { r.pop_back(); }, "ústřední adresář nesouhlasí se zapsanými položkami"},
    };
    TTempDir dir;
    const std::string archive = dir / "a.zip";
    WriteFileBytes(dir / "src/a.txt", Text(3000));
    WriteFileBytes(dir / "src/b.txt", Text(70000));
    TZipWriter writer(archive);
    // Read-along is switched on before Open, so the writer records each entry's data as they reach
    // the file.
    writer.ReadAlong();
    writer.Open();
    writer.Append(dir / "src/a.txt", "a.txt", "a.txt");
    writer.Append(dir / "src/b.txt", name, name);
    const std::vector<TZipEntry> written = writer.Close();
    ASSERT_EQ(writer.DataRead().size(), 2u);
    for (std::size_t i = 0; i < table.size(); ++i) {
        SCOPED_TRACE(i);
        // A fresh copy for each case, so one spoil never carries into the next.
        std::vector<TZipDataRead> records = writer.DataRead();
        // Every spoil touches the second record. A wrong DataStart, Length, Method or Broken is
        // expected to read as data that cannot be inflated. A wrong Size or Crc reads as unpacked
        // data that do not match. A missing record reads as the central directory disagreeing with
        // the entries.
        table[i].first(records);
        std::string error;
        try {
            TZipReadBack::Verify(archive, "shown.zip", written, {}, records);
        } catch (const EMurnoError& e) {
            error = e.what();
        }
        EXPECT_EQ(error,
                  table[i].second.empty()
                      ? ""
                      : "Archiv \"shown.zip\" neprošel kontrolou po zápisu: " + table[i].second);
    }
}

}  // namespace
