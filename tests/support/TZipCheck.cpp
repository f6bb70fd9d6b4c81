/*
 * Checks a written archive with one of three outside readers: unzip, 7z or a Python script. Each
 * path first runs the reader's own integrity test and then compares contents with the original
 * files. Any failure returns the command's exit code and output, and an empty string means
 * success. Helpers escape names for the Python manifest and compare an extracted tree against the
 * expected list.
 */
#include "TZipCheck.h"

#include <filesystem>

#include "TCommand.h"
#include "TTempDir.h"
#include "TestFiles.h"

namespace {

namespace fs = std::filesystem;

// Escapes only quotes and backslashes, so a"b becomes "a\"b"; other characters are written as they
// are.
std::string JsonString(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
        }
        out += c;
    }
    return out + "\"";
}

// Every expected file must come out byte for byte, and nothing else may come out.
std::string CompareExtracted(const std::string& dir,
                             const std::vector<TZipCheck::TExpected>& expected) {
    std::string problems;
    std::size_t files = 0;
    // Counts regular files at any depth, so an extra file in a subfolder still shows up as a count
    // mismatch.
    for (const auto& item : fs::recursive_directory_iterator(dir)) {
        files += item.is_regular_file() ? 1 : 0;
    }
    if (files != expected.size()) {
        problems += "extracted " + std::to_string(files) + " files, expected " +
                    std::to_string(expected.size()) + "\n";
    }
    for (const auto& e : expected) {
        const std::string path = dir + "/" + e.Name;
        // u8path reads the name as UTF-8, so non-ASCII entry names map to the right file on disk.
        if (!fs::is_regular_file(fs::u8path(path))) {
            problems += "missing " + e.Name + "\n";
        } else if (ReadFileBytes(path) != ReadFileBytes(e.File)) {
            problems += "contents differ: " + e.Name + "\n";
        }
    }
    return problems;
}

std::string Failed(const TCommand& c) {
    return "exit " + std::to_string(c.ExitCode) + ": " + c.Output;
}

}  // namespace

const char* TZipCheck::ReaderName(TReader reader) {
    switch (reader) {
        case TReader::Unzip:
            return "unzip";
        case TReader::SevenZip:
            return "7z";
        default:
            // Any other value, which means Python, falls through to this name.
            return "python zipfile";
    }
}

std::string TZipCheck::Verify(TReader reader, const std::string& archive,
                              const std::vector<TExpected>& expected) {
    TTempDir work;
    const std::string out = work / "out";
    const std::string a = TCommand::Quote(archive);
    if (reader == TReader::Unzip) {
        // Debian's unzip rewrites non-ASCII names of archives made on MS-DOS as if they were
        // in an OEM code page, whatever the UTF-8 flag says; so unzip checks the data, in
        // archive order, and the other readers check the names.
        const TCommand test = TCommand::Run("unzip -t " + a);
        if (test.ExitCode != 0 || test.Output.find("No errors detected") == std::string::npos) {
            return Failed(test);
        }
        // The concatenation follows the order of expected, so expected must list the entries in
        // archive order for this to match the piped output.
        std::string all;
        for (const auto& e : expected) {
            all += ReadFileBytes(e.File);
        }
        const TCommand piped = TCommand::Run("unzip -p " + a);
        return piped.ExitCode != 0   ? Failed(piped)
               : piped.Output != all ? std::string("piped contents differ")
                                     : std::string();
    }
    if (reader == TReader::SevenZip) {
        const TCommand test = TCommand::Run("7z t " + a);
        if (test.ExitCode != 0 || test.Output.find("Everything is Ok") == std::string::npos) {
            return Failed(test);
        }
        // -y answers yes to every prompt, and -o names the output folder, with no space after it.
        const TCommand x = TCommand::Run("7z x -y -bd " + a + " -o" + TCommand::Quote(out));
        return x.ExitCode != 0 ? Failed(x) : CompareExtracted(out, expected);
    }
    // For example, one entry a.txt taken from /tmp/x gives [{"name":"a.txt","file":"/tmp/x"}].
    std::string manifest = "[";
    for (std::size_t i = 0; i < expected.size(); ++i) {
        manifest += (i ? "," : "") + std::string("{\"name\":") + JsonString(expected[i].Name) +
                    ",\"file\":" + JsonString(expected[i].File) + "}";
    }
    WriteFileBytes(work / "manifest.json", manifest + "]");
    const TCommand py = TCommand::Run(
        "/usr/bin/python3 " + TCommand::Quote(SourcePath("tests/backup/archive/zip_verify.py")) +
        " " + a + " " + TCommand::Quote(work / "manifest.json"));
    // The script passes only when it exits with 0 and its output starts with "OK ".
    return py.ExitCode == 0 && py.Output.rfind("OK ", 0) == 0 ? std::string() : Failed(py);
}
