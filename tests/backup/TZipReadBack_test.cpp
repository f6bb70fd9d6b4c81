/*
 * Writes a real archive of four source files for each table case, spoils its bytes or the writer's
 * list of entries, and then runs the read-back check against both. The archive is rebuilt from the
 * same sources on every pass, so no case sees an earlier case's damage. A case passes when the
 * thrown message, after the fixed "shown.zip" prefix, names the expected fault, or when nothing is
 * thrown and the reason is empty.
 */
#include "backup/TZipReadBack.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "backup/TZipWriter.h"
#include "common/EMurnoError.h"
#include "support/TTempDir.h"
#include "support/TZipLayout.h"
#include "support/TestFiles.h"

namespace {

// The fixed seed gives the same incompressible bytes on every run, so the offsets of entry 1 stay
// the same across cases.
std::string Noise(std::size_t size) {
    std::mt19937 gen(5);
    std::string s(size, '\0');
    for (char& c : s) {
        c = static_cast<char>(gen());
    }
    return s;
}

// Repeats a compressible Czech line until it has at least size bytes, then cuts the result to
// exactly size.
std::string Text(std::size_t size) {
    std::string s;
    for (int line = 0; s.size() < size; ++line) {
        s += "<p>Řádek " + std::to_string(line) + " webové stránky.</p>\n";
    }
    s.resize(size);
    return s;
}

// Changing one low bit is enough to make any checked field or checksum differ.
void Flip(std::string& bytes, std::uint64_t at) {
    bytes[at] = static_cast<char>(bytes[at] ^ 0x01);
}

struct TCase {
    std::string Title;
    TZipLimits Limits;
    // Spoils the archive's bytes or the list of what was written.
    std::function<void(std::string&, const TZipLayout&, std::vector<TZipEntry>&)> Spoil;
    std::string Reason;  // "" when the read-back passes
};

// Every part the read-back reads is checked: a change in any of them is found and named.
TEST(TZipReadBackTest, FindsEveryKindOfDamage) {
    // This is entry 1 of the files below, and every spoiler that touches a single entry aims at
    // it.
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
             // The local CRC, the central CRC and the written list are all changed the same way,
             // so every header check agrees and only inflating the data can show the mismatch.
             Flip(s, z.Locals[1].Offset + 14);
             std::uint64_t central = z.End.CdOffset;
             // The first central record is 46 bytes plus its name, so for "a.txt" the second
             // record starts 51 bytes past CdOffset, and its CRC is 16 bytes further on, provided
             // the first record has no extra field or comment.
             central += 46 + z.Centrals[0].Name.size();
             Flip(s, central + 16);
             w[1].Crc ^= 0x01;
         },
         "rozbalená položka \"" + b + "\" nemá zapsanou délku nebo CRC-32"},
    };
    TTempDir dir;
    const std::vector<std::pair<std::string, std::string>> files = {
        {"a.txt", Text(3000)}, {b, Noise(5000)}, {"empty.txt", ""}, {"c.txt", Text(20000)}};
    for (const auto& [name, contents] : files) {
        WriteFileBytes(dir / ("src/" + name), contents);
    }
    for (const TCase& c : table) {
        SCOPED_TRACE(c.Title);
        const std::string archive = dir / "a.zip";
        TZipWriter writer(archive, c.Limits);
        writer.Open();
        for (const auto& f : files) {
            writer.Append(dir / ("src/" + f.first), f.first, f.first);
        }
        std::vector<TZipEntry> written = writer.Close();
        std::string bytes = ReadFileBytes(archive);
        // The layout is parsed from the intact bytes, so spoilers work from the original offsets.
        c.Spoil(bytes, TZipLayout::Parse(bytes), written);
        WriteFileBytes(archive, bytes);

        std::string error;
        try {
            TZipReadBack::Verify(archive, "shown.zip", written);
        } catch (const EMurnoError& e) {
            error = e.what();
        }
        EXPECT_EQ(error, c.Reason.empty()
                             ? ""
                             : "Archiv \"shown.zip\" neprošel kontrolou po zápisu: " + c.Reason);
    }
}

}  // namespace
