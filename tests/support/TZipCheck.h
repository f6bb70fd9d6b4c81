#pragma once

#include <string>
#include <vector>

// Opens an archive with an independent reader and compares every entry with the file it
// came from. Returns an empty text when all is well, otherwise what went wrong.
struct TZipCheck {
    enum class TReader { Unzip, SevenZip, Python };
    struct TExpected {
        std::string Name;  // entry name in the archive
        std::string File;  // the original file
    };

    static std::string Verify(TReader reader, const std::string& archive,
                              const std::vector<TExpected>& expected);
    static const char* ReaderName(TReader reader);
};
