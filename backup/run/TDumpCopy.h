#pragma once

#include <string>

// Where the walk has put its copy of the database dump. The dump may be deleted from the
// host only once that copy exists: a dump folder outside the downloaded folder is never
// in the archive, and deleting the dump there would destroy the only copy.
class TDumpCopy {
  public:
    // The local path that the walk of remote folder ftpDir into localDir (with its trailing
    // delimiter) gives the file name in remote folder dumpDir; empty when dumpDir does not
    // lie inside ftpDir. Paths relative to the login folder count as if it were "/", the
    // usual root of a hosting account; a path with ".." never matches.
    static std::string LocalPath(const std::string& ftpDir, const std::string& dumpDir,
                                 const std::string& name, const std::string& localDir);
};
