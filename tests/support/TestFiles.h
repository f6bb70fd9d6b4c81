#pragma once

#include <string>

// A path inside the source tree, e.g. SourcePath("tests/servers/ftp_server.py").
std::string SourcePath(const std::string& relative);
std::string ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::string& bytes);
