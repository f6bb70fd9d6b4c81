/*
 * Sorts an errno value into a TErrorKind: no room or quota, refused access or read-only, else a
 * general local failure.
 */
#include "common/TErrnoKind.h"

#include <cerrno>

TErrorKind TErrnoKind::Of(int error) {
    switch (error) {
        case ENOSPC:
        case EDQUOT:
            return TErrorKind::DiskFull;
        case EACCES:
        case EPERM:
        case EROFS:
            return TErrorKind::LocalPermission;
        default:  // the system's numbers are an open set
            return TErrorKind::LocalFile;
    }
}
