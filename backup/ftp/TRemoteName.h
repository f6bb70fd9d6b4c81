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

// A name the walk may request and store: valid for the local file system and free of
// control bytes, and for a file neither "." nor "..".
bool IsDownloadableName(const std::string& name);

}  // namespace TRemoteName
