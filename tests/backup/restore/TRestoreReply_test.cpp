// Only a reply in the script's restore format counts; anything else is what an older script
// (or a page in front of it) sends.
#include "backup/restore/TRestoreReply.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

TEST(RestoreReply, ReadsFieldsOnlyAfterTheHead) {
    struct TCase {
        const char* Name;
        std::string Body;
        bool Read;
        std::string Offset;               // the field "offset" when read
        std::optional<long long> Number;  // "offset" as a number
    };
    // The first line must be exactly "murno-restore 1"; each later line splits at its first '=',
    // CR LF is accepted and the last line end is optional. One bad line, with no '=' or an empty
    // key, rejects the whole reply, as does another version in the head. Number gives none for
    // "-4", "12x" or "a=b" even though Text returns them.
    const TCase cases[] = {
        {"fields", "murno-restore 1\noffset=120\nsize=300\n", true, "120", 120},
        {"line ends CR LF", "murno-restore 1\r\noffset=7\r\n", true, "7", 7},
        {"head alone", "murno-restore 1\n", true, "", std::nullopt},
        {"no line end at the end", "murno-restore 1\noffset=9", true, "9", 9},
        {"value with '='", "murno-restore 1\noffset=a=b\n", true, "a=b", std::nullopt},
        {"negative number", "murno-restore 1\noffset=-4\n", true, "-4", std::nullopt},
        {"number with tail", "murno-restore 1\noffset=12x\n", true, "12x", std::nullopt},
        {"empty body of an older script", "", false, "", std::nullopt},
        {"dump name of an older script", "db-20261217-120000-abcdefghij012345.sql", false, "",
         std::nullopt},
        {"page", "<html><body>Forbidden</body></html>", false, "", std::nullopt},
        {"another version", "murno-restore 2\noffset=1\n", false, "", std::nullopt},
        {"line without '='", "murno-restore 1\nnonsense\n", false, "", std::nullopt},
        {"empty key", "murno-restore 1\n=5\n", false, "", std::nullopt},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const auto reply = TRestoreReply::Read(c.Body);
        ASSERT_EQ(reply.has_value(), c.Read);
        if (reply) {
            EXPECT_EQ(reply->Text("offset"), c.Offset);
            EXPECT_EQ(reply->Number("offset"), c.Number);
            // An absent key reads as empty text, the same as "offset" in the head-only case.
            EXPECT_EQ(reply->Text("missing"), "");
        }
    }
}

}  // namespace
