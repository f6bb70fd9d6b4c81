#pragma once

#include <cstddef>
#include <string>

#include "common/TErrorKind.h"

// A file this program makes new: creation fails when a file of that name already exists, so
// nothing is overwritten or followed through a planted link. Closed when the object goes.
class TExclusiveFile {
  public:
    enum class TResult { Created, Exists, Failed };

    TExclusiveFile() = default;
    ~TExclusiveFile();
    TExclusiveFile(const TExclusiveFile&) = delete;
    TExclusiveFile& operator=(const TExclusiveFile&) = delete;

    // Creates path with the permission bits mode (before the umask), open for reading too (a
    // resumed download compares what it already holds). Failed leaves the reason in
    // ErrorText().
    TResult Create(const std::string& path, unsigned mode);
    // Appends size bytes; false (reason in ErrorText()) when they could not all be written.
    bool Write(const char* data, size_t size);
    // Closes the file; false when the close reports a failed delayed write.
    bool Close();
    // Closes the file and removes it: a half-written file is not left behind.
    void Discard();
    // Hands the open file's descriptor to a caller that writes it itself (a transfer's sink)
    // and must close it; this object then owns nothing.
    int Release();
    const std::string& ErrorText() const { return FErrorText; }
    TErrorKind ErrorKind() const { return FErrorKind; }

  private:
    void RememberError();

    int FHandle = -1;
    std::string FPath;
    std::string FErrorText;
    TErrorKind FErrorKind = TErrorKind::LocalFile;
};
