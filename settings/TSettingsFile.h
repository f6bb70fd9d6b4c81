#pragma once

#include <string>
#include <vector>

// One INI settings file, opened for one use: the constructor reads and parses the file,
// every write rewrites it whole. Section names and keys match without regard to ASCII case;
// the first match in file order wins. Comment lines (";") survive every rewrite.
class TSettingsFile {
  public:
    // Reads the file if it exists; a missing file reads as empty. Throws EMurnoError
    // "Unable to open file \"<path>\"" when the file exists but cannot be read.
    explicit TSettingsFile(const std::string& fileName);

    // The value without one pair of matching outer quotes; defaultValue only when the
    // section or the key is missing.
    std::string ReadString(const std::string& section, const std::string& key,
                           const std::string& defaultValue) const;
    // Decimal, or "$"/"x"/"0x" hexadecimal, "%" binary, "&" octal; defaultValue for
    // anything else.
    int ReadInteger(const std::string& section, const std::string& key, int defaultValue) const;

    // Replace or append the entry, then rewrite the file. An empty section or key stores
    // nothing but still rewrites. Throws EMurnoError "Unable to create file \"<path>\"".
    void WriteString(const std::string& section, const std::string& key, const std::string& value);
    void WriteInteger(const std::string& section, const std::string& key, int value);

    const std::string& FileName() const { return FFileName; }

  private:
    struct TEntry {
        std::string Key;  // the whole line for a comment
        std::string Value;
        bool Comment = false;
    };
    struct TSection {
        std::string Name;  // the whole line for a comment standing before the first section
        bool Comment = false;
        std::vector<TEntry> Entries;
    };

    void Parse(const std::string& text);
    std::string Layout() const;
    void UpdateFile() const;
    // Index of the first match, or npos.
    size_t FindSection(const std::string& name) const;
    static size_t FindEntry(const TSection& section, const std::string& key);

    std::string FFileName;
    std::vector<TSection> FSections;
};
