#include "backup/ftp/TFtpListingBudget.h"

#include <algorithm>

bool TFtpListingBudget::Take(const char* data, size_t bytes) {
    FBytes += bytes;
    // MLSD and LIST end their lines in LF or CR LF; a bare CR is no line end any server uses.
    FLines += static_cast<size_t>(std::count(data, data + bytes, '\n'));
    return FBytes <= cMaxBytes && FLines <= cMaxLines;
}
