#pragma once

#include <string>

// The separator for local paths; remote FTP paths use "/" as well.
inline constexpr char PathDelimiter() {
    return '/';
}

// A local folder path ends in a delimiter: one is appended unless the path already ends in
// a backslash or a forward slash; an empty path becomes the delimiter alone.
inline std::string IncludeTrailingDelimiter(const std::string& path) {
    if (!path.empty() && (path.back() == '\\' || path.back() == '/')) {
        return path;
    }
    return path + PathDelimiter();
}
