#pragma once

#include <string>

// Names as the server lists them: how the log shows them and which ones the walk may store.
namespace TRemoteName {

// Where the path lacks a trailing "/", one is added; an empty path stays empty.
std::string AddSlash(const std::string& path);

// A name as the log shows it: UTF-8 as it is, any other bytes one character each
// (Latin-1), on one line with its control characters escaped. Requests and local files
// always use the listing's own bytes.
std::string ShownName(const std::string& name);

// "." and "..": a folder's own entries, never fetched.
bool IsOwnEntry(const std::string& name);

// A name that a request can carry byte for byte: over FTP any but CR, LF and NUL (which
// end or cut a command line), over SFTP any but NUL.
bool IsRequestable(const std::string& name, bool sftp);

// A file name the walk may request and store: one name (no "/") and, on Windows, one the
// local file system holds; over FTP free of control bytes (libcurl puts them into no
// retrieval), over SFTP of NUL. Names Windows refuses (":", "*", "?" ...) are stored as they
// are on the other systems. Never "." or "..".
bool IsDownloadableName(const std::string& name, bool sftp);
// A folder name the walk may enter: the same, but over FTP only CR and LF are excluded (a
// folder change of our own carries the other control bytes).
bool IsEnterableName(const std::string& name, bool sftp);

}  // namespace TRemoteName
