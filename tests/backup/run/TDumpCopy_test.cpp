/*
 * Checks TDumpCopy::LocalPath, which maps a dump folder on FTP to its copy under the local
 * download folder. A path comes back only when the dump folder is the walked FTP folder or lies
 * beneath it, after missing leading slashes, doubled slashes and "." segments are evened out.
 * Otherwise, including any ".." and names that only share a prefix, it returns "".
 */
#include "backup/run/TDumpCopy.h"

#include <gtest/gtest.h>

namespace {

TEST(TDumpCopyTest, FindsTheCopyOnlyForADumpFolderInsideTheDownloadedFolder) {
    struct TCase {
        const char* FtpDir;
        const char* DumpDir;
        const char* Expected;  // "" when the walk never brings the dump home
    };
    const TCase cases[] = {
        {"/www/", "/www/zalohy-db/", "/tmp/m/zalohy-db/dump.sql"},
        {"/www", "/www/zalohy-db", "/tmp/m/zalohy-db/dump.sql"},
        {"www/", "/www/zalohy-db/", "/tmp/m/zalohy-db/dump.sql"},
        {"/www/", "www/a/b/", "/tmp/m/a/b/dump.sql"},
        {"/www/", "/www/", "/tmp/m/dump.sql"},
        {"", "/zalohy/", "/tmp/m/zalohy/dump.sql"},
        {"/", "zalohy", "/tmp/m/zalohy/dump.sql"},
        {"//www/./", "/www//db/", "/tmp/m/db/dump.sql"},
        // Outside the walk, beside it, or a name that only begins alike.
        {"/www/", "/zalohy/", ""},
        {"/www/web/", "/www/", ""},
        {"/www/", "/wwwdb/", ""},
        {"/www/", "/www/../zalohy/", ""},
        {"/www/../www/", "/www/db/", ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.FtpDir) + " | " + c.DumpDir);
        EXPECT_EQ(TDumpCopy::LocalPath(c.FtpDir, c.DumpDir, "dump.sql", "/tmp/m/"), c.Expected);
    }
}

}  // namespace
