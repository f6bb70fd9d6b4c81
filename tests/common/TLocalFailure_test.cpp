/*
 * Checks how TLocalFailure::Of turns an errno, an action and a path into an EMurnoError. Each
 * errno picks a kind and a Czech reason, and an errno without its own reason falls back to its
 * number and the system's text. A second test fills a small tmpfs mount to get a real ENOSPC. It
 * then checks that ENOSPC and EDQUOT both give DiskFull with the folder, the room still needed and
 * the free room, and what FreeBytes returns for a full and a missing path.
 */
#include "common/TLocalFailure.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "support/TTempDir.h"
#include "support/TTmpfsMount.h"

namespace {

TEST(TLocalFailure, EachReasonHasItsKindAndCzechWords) {
    const struct {
        int Error;
        TErrorKind Kind;
        std::string Text;
    } cases[] = {
        {EACCES, TErrorKind::LocalPermission,
         "Unable to create file \"/z/a.zip\": přístup odepřen"},
        {EPERM, TErrorKind::LocalPermission, "Unable to create file \"/z/a.zip\": přístup odepřen"},
        {EROFS, TErrorKind::LocalPermission,
         "Unable to create file \"/z/a.zip\": disk je jen pro čtení"},
        {ENOTDIR, TErrorKind::LocalFile,
         "Unable to create file \"/z/a.zip\": část cesty není složka"},
        {ENOENT, TErrorKind::LocalFile,
         "Unable to create file \"/z/a.zip\": soubor nebo složka neexistuje"},
        {EFBIG, TErrorKind::LocalFile,
         "Unable to create file \"/z/a.zip\": soubor přesáhl největší dovolenou velikost"},
        {EIO, TErrorKind::LocalFile,
         "Unable to create file \"/z/a.zip\": chyba čtení nebo zápisu na disku"},
        {EXDEV, TErrorKind::LocalFile,
         "Unable to create file \"/z/a.zip\": systémová chyba " + std::to_string(EXDEV) +
             " (Invalid cross-device link)"},
    };
    for (const auto& c : cases) {
        // Tags any failure with the errno, so the case that broke is visible.
        SCOPED_TRACE(c.Error);
        const EMurnoError error = TLocalFailure::Of(c.Error, "Unable to create file", "/z/a.zip");
        EXPECT_EQ(error.Kind(), c.Kind);
        EXPECT_EQ(std::string(error.what()), c.Text);
    }
}

// A real full disk: the errno the kernel gives, the folder named, and the room it lacks.
TEST(TLocalFailure, AFullDiskNamesTheFolderAndTheRoomNeeded) {
    TTempDir dir;
    const std::string full = dir / "full";
    TTmpfsMount mount(full, "size=64k");
    ASSERT_TRUE(mount.Mounted()) << mount.Error();
    const int fd = ::open((full + "/big").c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    const std::string block(4096, 'x');
    int error = 0;
    // 64 blocks of 4096 bytes are 256 KiB, four times the 64k mount, so a write fails before the
    // loop ends; the loop stops at the first failing write.
    for (int i = 0; i < 64 && error == 0; ++i) {
        if (::write(fd, block.data(), block.size()) < 0) {
            error = errno;
        }
    }
    ::close(fd);
    ASSERT_EQ(error, ENOSPC);

    for (const int quota : {ENOSPC, EDQUOT}) {
        // 3 * 1024 * 1024 + 1 is 3145729 bytes, just over 3 MiB; the expected text says 4 MiB, so
        // the room needed is rounded up to whole MiB.
        const EMurnoError failure =
            TLocalFailure::Of(quota, "Stream write error", full + "/big", 3 * 1024 * 1024 + 1);
        EXPECT_EQ(failure.Kind(), TErrorKind::DiskFull);
        const std::string reason =
            quota == ENOSPC ? "na disku není místo" : "překročena disková kvóta";
        EXPECT_EQ(std::string(failure.what()),
                  "Na disku se složkou " + full +
                      " došlo místo. Záloha potřebuje ještě 4 MiB. Volné místo: 0 MiB. (Stream "
                      "write error \"" +
                      full + "/big\": " + reason + ")");
    }
    EXPECT_EQ(TLocalFailure::FreeBytes(full), 0);
    // A missing path gives -1, unlike the 0 of a full disk.
    EXPECT_EQ(TLocalFailure::FreeBytes(dir / "missing"), -1);
}

}  // namespace
