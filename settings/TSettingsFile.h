#pragma once

#include <functional>
#include <string>
#include <vector>

// One INI settings file, opened for one use: the constructor reads and parses the file
// (one leading UTF-8 byte order mark is skipped), every write or batch of writes rewrites it
// whole. Section names and keys match without regard to ASCII case;
// the first match in file order wins. Comment lines (";") survive every rewrite. Each rewrite
// first removes temporary copies that a killed earlier rewrite left beside the file.
class TSettingsFile {
  public:
    // Changes made inside one Update; the file is rewritten once, when the change returns.
    class TBatch {
      public:
        // As TSettingsFile::WriteString and WriteInteger, without the rewrite.
        void WriteString(const std::string& section, const std::string& key,
                         const std::string& value);
        void WriteInteger(const std::string& section, const std::string& key, int value);

      private:
        friend class TSettingsFile;
        explicit TBatch(TSettingsFile& file) : FFile(file) {}
        TSettingsFile& FFile;
    };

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
    // Runs change, then rewrites the file once. When change or the rewrite throws, the
    // object's values are as before and the file is untouched; the error passes on.
    void Update(const std::function<void(TBatch&)>& change);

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
    void Store(const std::string& section, const std::string& key, const std::string& value);
    std::string Layout() const;
    void UpdateFile() const;
    // Index of the first match, or npos.
    size_t FindSection(const std::string& name) const;
    static size_t FindEntry(const TSection& section, const std::string& key);

    std::string FFileName;
    std::vector<TSection> FSections;
};
