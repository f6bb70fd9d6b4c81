// A settings file as a person or an editor may leave it: read it, read values from it,
// rewrite it, and read the rewrite back.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>

#include "TFuzzCheck.h"
#include "TFuzzFolder.h"
#include "common/TText.h"
#include "settings/TSettingsFile.h"

namespace {

std::string FileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A value that comes back from the file exactly as written: reading trims blanks at both
// ends and removes one pair of outer quotes, and a line end would start a new line.
bool ComesBackWhole(const std::string& value) {
    const auto blank = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
    if (value.empty()) {
        return true;
    }
    const bool quoted = value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
                        value.back() == value.front();
    return !blank(value.front()) && !blank(value.back()) && !quoted &&
           value.find_first_of("\r\n") == std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string path = (TFuzzFolder::Path() / "murno.ini").string();
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << text;
    }

    TSettingsFile file(path);
    // The program's own section, a section the input may name on its first line, and a key
    // named like the input's first line up to "=".
    const auto lines = TText::SplitLines(text);
    const std::string firstLine = lines.empty() ? "" : lines.front();
    const std::string key = firstLine.substr(0, firstLine.find('='));
    for (const std::string& section : {std::string("Murno"), firstLine, key}) {
        TFuzzCheck::That(file.ReadString(section, key, "").size() <= size,
                         "a value is part of the file");
        file.ReadInteger(section, key, 0);
    }

    // The last line of the input as a value: a rewrite keeps it, and a second rewrite of the
    // rewritten file changes nothing.
    const std::string value = lines.empty() ? "" : lines.back();
    file.WriteString("FuzzSection", "FuzzKey", value);
    const std::string rewritten = FileText(path);
    TFuzzCheck::That(rewritten.size() <= 3 * size + value.size() + 64,
                     "a rewrite grows by line ends only");

    TSettingsFile reread(path);
    if (ComesBackWhole(value)) {
        TFuzzCheck::That(reread.ReadString("FuzzSection", "FuzzKey", "?") == value,
                         "a written value reads back");
    }
    reread.WriteString("FuzzSection", "FuzzKey", reread.ReadString("FuzzSection", "FuzzKey", ""));
    TFuzzCheck::That(FileText(path) == rewritten || !ComesBackWhole(value),
                     "a rewritten file is rewritten the same");
    return 0;
}
