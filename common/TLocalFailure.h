#pragma once

#include <cstdint>
#include <string>

#include "common/EMurnoError.h"

// A failure of the local file system, as the person reads it: what failed, the path, and the
// system's reason in Czech; a full disk (or quota) names the folder and the room it lacks.
// The kind follows errno (TErrnoKind).
class TLocalFailure {
  public:
    // error: errno; what: the failed action ("Stream write error"); path: the file or folder.
    // needed: bytes the run still has to write there, when known (< 0: unknown).
    static EMurnoError Of(int error, const std::string& what, const std::string& path,
                          int64_t needed = -1);
    // The system's reason for errno in Czech words.
    static std::string Reason(int error);
    // Bytes that an unprivileged writer may still put into the folder's file system; -1 when
    // it cannot be asked.
    static int64_t FreeBytes(const std::string& folder);
    // The folder a path lies in (the path itself when it ends in a delimiter).
    static std::string FolderOf(const std::string& path);
};
