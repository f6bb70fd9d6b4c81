/*
 * Exercises TSettingsFile, the INI-style settings store: parsing and case-insensitive lookup,
 * integer parsing with several radix prefixes, and rewrites that keep the file's layout while
 * normalising it to CRLF and "key=value". Each write rewrites the whole file and replaces it with
 * one rename. The tests check that a failed write keeps the old file and leaves no temporary copy,
 * that symbolic links and user-set permissions survive, that stale copies are cleaned up, and that
 * a folder lock serialises writers. Update batches several changes into one rename and drops them
 * all if its callback throws.
 */
#include "settings/TSettingsFile.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <chrono>
#include <climits>
#include <csignal>
#include <filesystem>
#include <future>
#include <memory>
#include <set>

#include "common/EMurnoError.h"
#include "common/TFolderLock.h"
#include "settings/SettingKeys.h"
#include "support/ErrorOf.h"
#include "support/TRenameCounter.h"
#include "support/TTempDir.h"
#include "support/TestFiles.h"

namespace {

namespace fs = std::filesystem;
// Default passed to lookups, distinct from every value in the test data, so getting it back shows
// the key was not found rather than stored empty.
constexpr const char* cMissing = "<default>";

// Returns the names of every entry in a folder, used to prove a write left no temporary copy
// beside the file.
std::set<std::string> FolderEntries(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) {
        names.insert(e.path().filename().string());
    }
    return names;
}

// Returns only the permission bits (mask 07777); a failing stat is reported through EXPECT_EQ, and
// the zero-initialised struct then yields 0.
mode_t ModeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0);
    return st.st_mode & 07777;
}

// Section and key names match regardless of case; whitespace and trailing control bytes around a
// value are trimmed; one matching pair of single or double quotes is stripped, but a lone or
// mismatched quote is kept; only the first '=' splits key from value; CR, LF and CRLF all end
// lines; keys before the first header and lines starting with ';' are never found; the first
// duplicate key wins, and a repeated header for the same section is not searched; spaces inside
// brackets belong to the section name.
TEST(TSettingsFile, ParsesAndLooksUp) {
    struct {
        const char* Text;
        const char* Section;
        const char* Key;
        const char* Expected;
    } const cases[] = {
        {"[MURNO]\r\nFTPADDRESS=ftp.example.cz\r\n", "Murno", "FtpAddress", "ftp.example.cz"},
        {"[murno]\nftpaddress=small\n", "Murno", "FtpAddress", "small"},
        {"[Murno]\nFtpDir   =   /www/sub/   \n", "Murno", "FtpDir", "/www/sub/"},
        {"  \t[Murno]  \n\t FtpDir=/t/ \x01\n", "Murno", "FtpDir", "/t/"},
        {"[Murno]\nFtpDir='/a b/'\n", "Murno", "FtpDir", "/a b/"},
        {"[Murno]\nFtpDir=\"/q/\"\n", "Murno", "FtpDir", "/q/"},
        {"[Murno]\nFtpDir=''''\n", "Murno", "FtpDir", "''"},
        {"[Murno]\nFtpDir='mixed\"\n", "Murno", "FtpDir", "'mixed\""},
        {"[Murno]\nFtpDir=\"\n", "Murno", "FtpDir", "\""},
        {"[Murno]\nFtpDir=''\n", "Murno", "FtpDir", ""},
        {"[Murno]\nFtpDir=\n", "Murno", "FtpDir", ""},
        {"[Murno]\nFtpPassword=q83vEjRWeJA=\n", "Murno", "FtpPassword", "q83vEjRWeJA="},
        {"[Murno]\nFtpPassword= AAAA==  \n", "Murno", "FtpPassword", "AAAA=="},
        {"[Murno]\nk = a = b\n", "Murno", "k", "a = b"},
        {"[Murno]\rtop=5\rleft=6", "Murno", "left", "6"},
        {"[Murno]\nFtpUserName=u\r\nFtpDir=/d/\r", "Murno", "FtpDir", "/d/"},
        {"[Murno]\r\n\r\n\n\rFtpDir=/gap/\r\n", "Murno", "FtpDir", "/gap/"},
        {"FtpAddress=early\n[Murno]\n", "Murno", "FtpAddress", cMissing},
        {"FtpAddress=early\n[Murno]\nFtpAddress=late\n", "Murno", "FtpAddress", "late"},
        {";c\nFtpAddress=early\n[Murno]\n", "Murno", "FtpAddress", cMissing},
        {";c\n[Murno]\n", ";c", "", cMissing},
        {"[Murno]\n;FtpDir=/c/\n", "Murno", ";FtpDir", cMissing},
        {"[Murno]\nFtpDir=/1/\nftpdir=/2/\n[MURNO]\nFtpDir=/3/\n", "Murno", "FtpDir", "/1/"},
        {"[Murno]\na=1\n[murno]\nFtpDir=/3/\n", "Murno", "FtpDir", cMissing},
        {"[ Murno ]\nFtpDir=/x/\n", "Murno", "FtpDir", cMissing},
        {"[ Murno ]\nFtpDir=/x/\n", " Murno ", "FtpDir", "/x/"},
        {"[Murno]\njustword\n", "Murno", "", cMissing},
        {"[]\nk=v\n", "", "k", cMissing},
        {"[Other]\nFtpDir=/o/\n", "Murno", "FtpDir", cMissing},
        {"[Murno]\nFtpAddress=ftp.čeština.cz\n", "Murno", "FtpAddress", "ftp.čeština.cz"},
        {"[Murno]\nFtpDir=/w/\x01", "MURNO", "ftpDIR", "/w/"},
    };
    TTempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        // Each case overwrites the same file and opens a new TSettingsFile, so nothing from an
        // earlier case carries over.
        WriteFileBytes(dir / "murno.ini", c.Text);
        EXPECT_EQ(TSettingsFile(dir / "murno.ini").ReadString(c.Section, c.Key, cMissing),
                  c.Expected);
    }
}

// '$', '0x', 'x' and 'X' mean hexadecimal, '%' binary and '&' octal; a sign may precede the
// prefix, and quotes with the whitespace inside them are stripped. Hex values of up to 32 bits
// wrap into int, so "$FFFFFFFF" gives -1 and "$80000000" gives INT_MIN, while decimal must fit
// exactly: "2147483648" falls back to the default 20. Trailing text, missing digits, or a digit
// outside the radix (as in "%102" or "&8") also give the default.
TEST(TSettingsFile, ReadsIntegers) {
    struct {
        const char* Value;
        int Expected;
    } const cases[] = {
        {"$40", 64},
        {"12px", 20},
        {"-7", -7},
        {"+8", 8},
        {"' \t 9'", 9},
        {"0x1F", 31},
        {"x1f", 31},
        {"X10", 16},
        {"0X10", 16},
        {"%101", 5},
        {"&17", 15},
        {"$FFFFFFFF", -1},
        {"$80000000", INT_MIN},
        {"$100000000", 20},
        {"2147483647", INT_MAX},
        {"2147483648", 20},
        {"-2147483648", INT_MIN},
        {"-2147483649", 20},
        {"-$80000000", INT_MIN},
        {"-$80000001", 20},
        {"", 20},
        {"$", 20},
        {"-", 20},
        {"0x", 20},
        {"1 2", 20},
        {"1.5", 20},
        {"%102", 20},
        {"&8", 20},
        {"0", 0},
        {"007", 7},
        {"'33'", 33},
        {"$0000000000000041", 65},
        {"abc", 20},
    };
    TTempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Value);
        // The value is wrapped in a one-key file with CRLF line ends, the form the writer itself
        // produces.
        WriteFileBytes(dir / "murno.ini", std::string("[Murno]\r\ntop=") + c.Value + "\r\n");
        EXPECT_EQ(TSettingsFile(dir / "murno.ini").ReadInteger("Murno", "top", 20), c.Expected);
    }
}

// Pairs each SettingKeys constant with the spelling it must have in the file and its default. A
// missing file returns the defaults, including 20 for top and left and "/www/" for FtpDir. A file
// holding every name returns its own value for each key.
TEST(TSettingsFile, EveryKeyHasItsNameAndDefault) {
    using namespace SettingKeys;
    const std::string dataDir = "/home/u/Documents/Murno/";
    struct {
        const char* Key;
        const char* NameInFile;
        std::string Default;
    } const texts[] = {
        {FtpAddress, "FtpAddress", ""},     {FtpUserName, "FtpUserName", ""},
        {FtpPassword, "FtpPassword", ""},   {FtpDir, "FtpDir", DefaultFtpDir},
        {BackupScript, "BackupScript", ""}, {BackupPassword, "BackupPassword", ""},
        {DbBackupDir, "DbBackupDir", ""},   {TargetDir, "TargetDir", dataDir},
    };
    TTempDir dir;
    // Opening a path that does not exist is not an error; every read then returns the caller's
    // default.
    const TSettingsFile missing(dir / "absent.ini");
    std::string file = "[Murno]\r\n";
    for (const auto& t : texts) {
        EXPECT_EQ(missing.ReadString(Section, t.Key, t.Default), t.Default) << t.Key;
        file += std::string(t.NameInFile) + "=value of " + t.NameInFile + "\r\n";
    }
    EXPECT_EQ(missing.ReadInteger(Section, Top, DefaultTop), 20);
    EXPECT_EQ(missing.ReadInteger(Section, Left, DefaultLeft), 20);
    EXPECT_STREQ(DefaultFtpDir, "/www/");

    // top=31 and left=-4 check that the Top and Left constants find these lower-case names and
    // that a negative value reads back.
    WriteFileBytes(dir / "murno.ini", file + "top=31\r\nleft=-4\r\n");
    const TSettingsFile stored(dir / "murno.ini");
    for (const auto& t : texts) {
        EXPECT_EQ(stored.ReadString(Section, t.Key, t.Default),
                  std::string("value of ") + t.NameInFile);
    }
    EXPECT_EQ(stored.ReadInteger(Section, Top, DefaultTop), 31);
    EXPECT_EQ(stored.ReadInteger(Section, Left, DefaultLeft), -4);
    EXPECT_STREQ(Section, "Murno");
}

// The starting file has LF and bare CR line ends, padded "key = value" lines, comments, a blank
// line, a key before any section and a line without '='. After one write, every line is re-emitted
// with CRLF as "key=value" with the padding dropped. Quotes around values are kept, comments and
// blank lines stay in place, and the line without '=' becomes an empty key with that text as its
// value.
TEST(TSettingsFile, RewritesTheWholeFileInItsLayout) {
    TTempDir dir;
    const std::string path = dir / "murno.ini";
    WriteFileBytes(path,
                   ";vytvořeno ručně\n  top = $40 \n[Other]\nb = 2\n;about murno\n\n"
                   "[MURNO]\r;c\rtop=5\nFtpDir = '/w/'\nno equals here\n");
    TSettingsFile settings(path);
    EXPECT_EQ(settings.ReadInteger("Murno", "top", 20), 5);

    // A key missing from an existing section is appended at the end of that section, which here is
    // the last one.
    settings.WriteInteger("Murno", "left", -7);
    const std::string kept =
        ";vytvořeno ručně\r\ntop=$40\r\n[Other]\r\nb=2\r\n;about murno\r\n\r\n"
        "[MURNO]\r\n;c\r\n";
    EXPECT_EQ(ReadFileBytes(path),
              kept + "top=5\r\nFtpDir='/w/'\r\n=no equals here\r\nleft=-7\r\n");

    // Matching is case-insensitive for writes too, so "TOP" in "murno" replaces the existing line
    // while the file keeps the spelling "top". A new section is appended after a blank line, and a
    // write with an empty section or an empty key changes nothing.
    settings.WriteString("murno", "TOP", "64");
    settings.WriteString("New", "k", "v");
    settings.WriteString("", "k", "lost");
    settings.WriteString("New", "", "lost");
    const std::string expected =
        kept + "top=64\r\nFtpDir='/w/'\r\n=no equals here\r\nleft=-7\r\n\r\n[New]\r\nk=v\r\n";
    EXPECT_EQ(ReadFileBytes(path), expected);
    // Reading back through a fresh object confirms the stored text "64" parses as the integer.
    EXPECT_EQ(TSettingsFile(path).ReadInteger("Murno", "top", 20), 64);
}

// Writes to a file that does not yet exist store the value verbatim, with no quoting, trimming or
// escaping, so spaces in a key or value stay and a CRLF inside a value reaches the file as is; an
// empty section or key leaves no content.
TEST(TSettingsFile, WritesRawValuesAndEmptyFiles) {
    struct {
        const char* Section;
        const char* Key;
        const char* Value;
        const char* File;
    } const cases[] = {
        {"Murno", "FtpAddress", "a", "[Murno]\r\nFtpAddress=a\r\n"},
        {"Murno", "FtpPassword", "q83vEjRWeJA=", "[Murno]\r\nFtpPassword=q83vEjRWeJA=\r\n"},
        {"Murno", " spaced key ", " v ", "[Murno]\r\n spaced key = v \r\n"},
        {"Murno", "FtpDir", "a\r\nb=c", "[Murno]\r\nFtpDir=a\r\nb=c\r\n"},
        {"", "k", "v", ""},
        {"Murno", "", "v", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.File);
        TTempDir dir;
        TSettingsFile(dir / "murno.ini").WriteString(c.Section, c.Key, c.Value);
        EXPECT_EQ(ReadFileBytes(dir / "murno.ini"), c.File);
    }
    // A line break inside a value splits it at the next load.
    TTempDir dir;
    TSettingsFile(dir / "murno.ini").WriteString("Murno", "FtpDir", "a\r\nb=c");
    const TSettingsFile reread(dir / "murno.ini");
    EXPECT_EQ(reread.ReadString("Murno", "FtpDir", cMissing), "a");
    EXPECT_EQ(reread.ReadString("Murno", "b", cMissing), "c");
}

// A path that is a directory fails already in the constructor with "Unable to open file". A path
// under a regular file constructs fine and reads defaults; only the write fails, with "Unable to
// create file".
TEST(TSettingsFile, ReportsFilesItCannotOpenOrCreate) {
    TTempDir dir;
    fs::create_directory(dir / "murno.ini");
    EXPECT_EQ(ErrorOf([&] { TSettingsFile settings(dir / "murno.ini"); }),
              "Unable to open file \"" + (dir / "murno.ini") + "\"");

    WriteFileBytes(dir / "plain", "not a folder");
    const std::string underFile = dir / "plain/murno.ini";
    TSettingsFile settings(underFile);
    EXPECT_EQ(settings.ReadString("Murno", "FtpDir", cMissing), cMissing);
    EXPECT_EQ(ErrorOf([&] { settings.WriteString("Murno", "FtpDir", "/x/"); }),
              "Unable to create file \"" + underFile + "\"");
}

// Missing parent folders are created, and the new file gets 0600 with nothing else left beside it
// in its folder.
TEST(TSettingsFile, CreatesMissingFoldersAndOwnerOnlyFiles) {
    TTempDir dir;
    const std::string path = dir / "a/b/murno.ini";
    // Clearing the umask shows that the 0600 comes from the writer itself, not from the process
    // mask.
    const mode_t oldMask = ::umask(0);
    TSettingsFile(path).WriteInteger("Murno", "top", 1);
    ::umask(oldMask);
    EXPECT_EQ(ModeOf(path), 0600u);
    EXPECT_EQ(FolderEntries(dir / "a/b"), std::set<std::string>{"murno.ini"});

    // A file the user opened up keeps the permissions it had.
    ::chmod(path.c_str(), 0640);
    // Rewriting an existing file keeps its permissions instead of resetting them to 0600.
    TSettingsFile(path).WriteInteger("Murno", "top", 2);
    EXPECT_EQ(ModeOf(path), 0640u);
}

TEST(TSettingsFile, FailedWriteKeepsTheOldFile) {
    TTempDir dir;
    const std::string path = dir / "murno.ini";
    const std::string old = "[Murno]\r\nFtpAddress=old.example.cz\r\n";
    WriteFileBytes(path, old);
    TSettingsFile settings(path);

    // A full disk, simulated by a file-size limit (root ignores permissions, not limits).
    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // SIGXFSZ is ignored so that exceeding the 16-byte limit makes the write fail with an error
    // instead of terminating the process. The limit and handler are restored before the checks
    // run.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    small.rlim_cur = 16;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const std::string error =
        ErrorOf([&] { settings.WriteString("Murno", "FtpAddress", std::string(4096, 'n')); });
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    // The failed write reports "Unable to create file", keeps the old bytes and leaves no
    // temporary copy in the folder.
    EXPECT_EQ(error, "Unable to create file \"" + path + "\"");
    EXPECT_EQ(ReadFileBytes(path), old);
    EXPECT_EQ(FolderEntries(dir.Path()), std::set<std::string>{"murno.ini"});
}

TEST(TSettingsFile, FailedRenameLeavesNoTemporaryFile) {
    TTempDir dir;
    const std::string path = dir / "murno.ini";
    // The object is built while the path is free. A non-empty directory then takes the path, so
    // the final rename cannot replace it. The write must fail, remove its temporary copy and leave
    // the directory's content untouched.
    TSettingsFile settings(path);
    // Something the new file cannot replace appears at the path after opening.
    WriteFileBytes(dir / "murno.ini/keep", "x");
    EXPECT_EQ(ErrorOf([&] { settings.WriteString("Murno", "top", "1"); }),
              "Unable to create file \"" + path + "\"");
    EXPECT_EQ(FolderEntries(dir.Path()), std::set<std::string>{"murno.ini"});
    EXPECT_EQ(ReadFileBytes(dir / "murno.ini/keep"), "x");
}

// Writing through a symbolic link updates the file the link points to and keeps the link itself,
// with no temporary copy left in either folder.
TEST(TSettingsFile, RewriteThroughASymbolicLinkKeepsTheLink) {
    TTempDir dir;
    WriteFileBytes(dir / "real/murno.ini", "[Murno]\r\ntop=1\r\n");
    fs::create_directory(dir / "cfg");
    fs::create_symlink(dir / "real/murno.ini", dir / "cfg/murno.ini");
    TSettingsFile(dir / "cfg/murno.ini").WriteInteger("Murno", "top", 2);
    EXPECT_TRUE(fs::is_symlink(dir / "cfg/murno.ini"));
    EXPECT_EQ(ReadFileBytes(dir / "real/murno.ini"), "[Murno]\r\ntop=2\r\n");
    EXPECT_EQ(FolderEntries(dir / "real"), std::set<std::string>{"murno.ini"});
    EXPECT_EQ(FolderEntries(dir / "cfg"), std::set<std::string>{"murno.ini"});
}

TEST(TSettingsFile, BatchOfChangesIsOneRewrite) {
    TTempDir dir;
    const std::string path = dir / "murno.ini";
    WriteFileBytes(path, "; kept\r\n[Murno]\r\ntop=1\r\n");
    TSettingsFile settings(path);
    // TRenameCounter counts renames onto the path. Update must apply all three changes with one
    // rewrite: the comment is kept, the new key is appended to its section and the new section
    // goes at the end. A plain WriteString afterwards is one more rewrite.
    TRenameCounter renames(path);
    settings.Update([](TSettingsFile::TBatch& batch) {
        batch.WriteString("Murno", "FtpAddress", "ftp.example.cz");
        batch.WriteInteger("Murno", "top", 7);
        batch.WriteString("Jiny", "x", "y");
    });
    EXPECT_EQ(renames.Count(), 1);
    EXPECT_EQ(ReadFileBytes(path),
              "; kept\r\n[Murno]\r\ntop=7\r\nFtpAddress=ftp.example.cz\r\n\r\n[Jiny]\r\nx=y\r\n");
    settings.WriteString("Murno", "top", "8");
    EXPECT_EQ(renames.Count(), 2);
}

TEST(TSettingsFile, BatchThatThrowsChangesNothing) {
    TTempDir dir;
    const std::string path = dir / "murno.ini";
    const std::string old = "[Murno]\r\ntop=1\r\n";
    WriteFileBytes(path, old);
    TSettingsFile settings(path);
    TRenameCounter renames(path);
    // When the Update callback throws, the exception passes out unchanged, nothing is renamed, the
    // file is untouched and the object's in-memory values stay as before the batch.
    EXPECT_EQ(ErrorOf([&] {
                  settings.Update([](TSettingsFile::TBatch& batch) {
                      batch.WriteInteger("Murno", "top", 2);
                      throw EMurnoError(TErrorKind::Cancelled, "stop");
                  });
              }),
              "stop");
    EXPECT_EQ(renames.Count(), 0);
    EXPECT_EQ(ReadFileBytes(path), old);
    EXPECT_EQ(settings.ReadInteger("Murno", "top", 0), 1);
    // A later write starts from the values before the failed batch.
    settings.WriteString("Murno", "left", "3");
    EXPECT_EQ(ReadFileBytes(path), "[Murno]\r\ntop=1\r\nleft=3\r\n");
}

// A UTF-8 byte order mark is skipped only as the very first three bytes. A second mark makes the
// first line no longer the Murno header, and a mark inside a value is kept as part of it. A
// rewrite never writes the mark.
TEST(TSettingsFile, OneLeadingByteOrderMarkIsSkipped) {
    const std::string bom = "\xEF\xBB\xBF";
    const struct {
        std::string Text;
        std::string Address;
    } cases[] = {
        {bom + "[Murno]\r\nFtpAddress=a.cz\r\n", "a.cz"},
        {bom + "[murno]\nFtpAddress = b.cz", "b.cz"},
        {bom + bom + "[Murno]\r\nFtpAddress=c.cz\r\n", cMissing},  // only one is a mark
        {"[Murno]\r\nFtpAddress=" + bom + "d.cz\r\n", bom + "d.cz"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Address);
        TTempDir dir;
        WriteFileBytes(dir / "murno.ini", c.Text);
        EXPECT_EQ(TSettingsFile(dir / "murno.ini").ReadString("Murno", "FtpAddress", cMissing),
                  c.Address);
    }
    // A rewrite writes the file as always, without the mark.
    TTempDir dir;
    WriteFileBytes(dir / "murno.ini", bom + "[Murno]\r\ntop=1\r\n");
    TSettingsFile(dir / "murno.ini").WriteInteger("Murno", "top", 2);
    EXPECT_EQ(ReadFileBytes(dir / "murno.ini"), "[Murno]\r\ntop=2\r\n");
}

// A copy left by a killed writer goes with the next write however fresh it is: no live writer
// holds the folder's lock then. Old copies go even without the lock.
TEST(TSettingsFile, StaleTemporaryCopiesAreRemovedByTheNextWrite) {
    TTempDir dir;
    const std::string path = dir / "murno.ini";
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(1);
    // Only names made of a dot, the file name, a dot and exactly six letters or digits count as
    // copies of this file. A seventh or missing character, a '-', a missing leading dot or another
    // file's name keeps the file. The hour-old ones and the fresh one alike are removed, because
    // no writer holds the lock.
    const struct {
        const char* Name;
        bool Old;
        bool Removed;
    } files[] = {
        {".murno.ini.a1B2c3", true, true},   {".murno.ini.ZZZZZZ", true, true},
        {".murno.ini.a1B2c3x", true, false}, {".murno.ini.a1B2c", true, false},
        {".murno.ini.a1-2c3", true, false},  {"murno.ini.a1B2c3", true, false},
        {".other.ini.a1B2c3", true, false},  {".murno.ini.Fresh1", false, true},
        {".other.ini.Fresh2", false, false},
    };
    for (const auto& f : files) {
        WriteFileBytes(dir / f.Name, "left behind");
        if (f.Old) {
            fs::last_write_time(dir / f.Name, old);
        }
    }
    // A directory with a matching name is never removed, however old.
    fs::create_directory(dir / ".murno.ini.Folder");
    fs::last_write_time(dir / ".murno.ini.Folder", old);

    TSettingsFile(path).WriteInteger("Murno", "top", 1);
    for (const auto& f : files) {
        EXPECT_EQ(fs::exists(dir / f.Name), !f.Removed) << f.Name;
    }
    EXPECT_TRUE(fs::is_directory(dir / ".murno.ini.Folder"));
    EXPECT_EQ(ReadFileBytes(path), "[Murno]\r\ntop=1\r\n");
}

// The copy of a writer still at work stays: the next writer waits for the folder's lock.
TEST(TSettingsFile, AWriterWaitsForTheOneAtWork) {
    TTempDir dir;
    const std::string path = dir / "murno.ini";
    // The test holds the folder lock itself, as a writer at work would, beside a matching copy.
    // The other writer must stay blocked and leave that copy alone, then finish once the lock is
    // released.
    auto busy = std::make_unique<TFolderLock>(dir.Path());
    ASSERT_TRUE(busy->Held());
    WriteFileBytes(dir / ".murno.ini.Live01", "being written");
    auto next = std::async(std::launch::async,
                           [&] { TSettingsFile(path).WriteInteger("Murno", "top", 1); });
    // A timeout after 300 ms shows the write is still waiting for the lock.
    EXPECT_EQ(next.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
    EXPECT_TRUE(fs::exists(dir / ".murno.ini.Live01"));
    busy.reset();
    // get rethrows any error the background write raised, so a failure there fails this test.
    next.get();
    EXPECT_EQ(ReadFileBytes(path), "[Murno]\r\ntop=1\r\n");
}

}  // namespace
