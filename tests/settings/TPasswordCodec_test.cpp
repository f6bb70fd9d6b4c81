/*
 * Checks TPasswordCodec's stored form of a password. The record is a 4-byte little-endian byte
 * count, then the password bytes, then zero padding to 8-byte blocks; it is enciphered with
 * TBlowfish and Base64-encoded. ToFish writes this form and FromFish reverses it. The tests fix
 * the output sizes, the padding and a byte-exact match with OpenSSL. They also show that decoding
 * skips characters outside the alphabet, reports malformed text before it looks at the key, and
 * lets the length field alone decide the result.
 */
#include "settings/TPasswordCodec.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "settings/TBase64.h"
#include "settings/TBlowfish.h"
#include "support/ErrorOf.h"
#include "support/OpensslBlowfish.h"
#include "support/SecretMatch.h"
#include "support/TestData.h"

namespace {

const std::string cKey = "x7#Qm!pL2@vR9$kT4&z";  // 19 printable characters, like a real key

// A stored form made by hand from a record, to reach length fields ToFish never writes.
std::string StoredRecord(int32_t lengthField, const std::string& rest, const std::string& key) {
    // Writes the field low byte first after a cast to uint32_t, so a negative value is stored as
    // its two's complement; for example, -1 becomes ff ff ff ff.
    std::string record;
    for (int i = 0; i < 4; ++i) {
        record += static_cast<char>(static_cast<uint32_t>(lengthField) >> (8 * i));
    }
    record += rest;
    // Pads to a multiple of 8: a 9-byte record gains 7 zeros, while an 8-byte record gains none.
    record.append((8 - record.size() % 8) % 8, '\0');
    const TBlowfish bf(key);
    for (size_t i = 0; i < record.size(); i += 8) {
        bf.EncipherBlock(reinterpret_cast<uint8_t*>(record.data() + i));
    }
    return TBase64::Encode(record);
}

// The record is 4+n bytes rounded up to 8, then Base64 gives 4 characters per started 3 bytes. For
// example, n=5..12 makes 16 bytes, which is 6 groups or 24 characters, and n=21..28 makes 32
// bytes, which is 11 groups or 44 characters. The content of the password never changes the size.
TEST(TPasswordCodec, StoredLengthDependsOnlyOnByteCount) {
    struct {
        size_t From, To, Length;
    } const cases[] = {{1, 4, 12}, {5, 12, 24}, {13, 20, 32}, {21, 28, 44}, {29, 36, 56}};
    for (const auto& c : cases) {
        for (size_t n = c.From; n <= c.To; ++n) {
            SCOPED_TRACE(n);
            EXPECT_EQ(TPasswordCodec::ToFish(std::string(n, 'p'), cKey).size(), c.Length);
            EXPECT_EQ(TPasswordCodec::ToFish(Noise(n, static_cast<unsigned>(n)), cKey).size(),
                      c.Length);
        }
    }
}

// An 8-byte record ends in a 2-byte group, giving one "=". A 16-byte record ends in a 1-byte
// group, giving "==". A 24-byte record divides by 3 and has no padding.
TEST(TPasswordCodec, PaddingFollowsTheBlockCount) {
    struct {
        size_t N;
        const char* Tail;  // last three characters, "x" standing for any alphabet character
    } const cases[] = {{4, "xx="}, {12, "x=="}, {20, "xxx"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.N);
        const std::string stored = TPasswordCodec::ToFish(std::string(c.N, 'a'), cKey);
        const std::string tail = stored.substr(stored.size() - 3);
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(tail[i] == '=', c.Tail[i] == '=') << stored;
        }
    }
}

TEST(TPasswordCodec, MatchesOpensslOnTheWholeRecord) {
    const std::string key = "0123456789abcdef";
    // The length prefix counts bytes, so the multibyte UTF-8 in "Příliš" is counted by its
    // encoding. A 16-byte key is used because the OpenSSL tool takes only keys of that length.
    for (const std::string pw : {"a", "heslo", "twelve bytes", "exactly-20-bytes-pw!", "Příliš"}) {
        SCOPED_TRACE(pw.size());
        std::string record;
        for (int i = 0; i < 4; ++i) {
            record += static_cast<char>(pw.size() >> (8 * i));
        }
        record += pw;
        record.append((8 - record.size() % 8) % 8, '\0');
        EXPECT_EQ(TPasswordCodec::ToFish(pw, key),
                  TBase64::Encode(OpensslBlowfishEcb(key, record)));
    }
}

TEST(TPasswordCodec, RoundTripsEveryLengthAndByte) {
    for (size_t n = 1; n <= 80; ++n) {
        SCOPED_TRACE(n);
        const std::string pw = Noise(n, static_cast<unsigned>(1000 + n));
        EXPECT_TRUE(
            SameSecret(TPasswordCodec::FromFish(TPasswordCodec::ToFish(pw, cKey), cKey), pw));
    }
    const std::string czech = "Příliš žluťoučký kůň úpěl ďábelské ódy";
    EXPECT_TRUE(
        SameSecret(TPasswordCodec::FromFish(TPasswordCodec::ToFish(czech, cKey), cKey), czech));
    // N counts bytes: two two-byte letters fill the block exactly like four ASCII ones.
    EXPECT_EQ(TPasswordCodec::ToFish("žž", cKey).size(), 12u);
    EXPECT_EQ(TPasswordCodec::ToFish("žž", cKey).back(), '=');
}

TEST(TPasswordCodec, IgnoresCharactersOutsideTheAlphabet) {
    const std::string pw = "s3cret-Heslo";
    const std::string stored = TPasswordCodec::ToFish(pw, cKey);
    for (const std::string noise : {" ", "\t", "\r\n", "\n", "*", "\xC3\xA9", "\x01"}) {
        // The noise is inserted at every position, including after the last character. It covers
        // whitespace, CR LF, "*", a two-byte UTF-8 letter and a control byte, all of which
        // decoding must skip.
        for (size_t at = 0; at <= stored.size(); ++at) {
            std::string damaged = stored;
            damaged.insert(at, noise);
            EXPECT_TRUE(SameSecret(TPasswordCodec::FromFish(damaged, cKey), pw)) << at;
        }
    }
}

TEST(TPasswordCodec, PaddingMattersOnlyWhereThereWasSome) {
    // For n=4 and n=12 the stored form ends in "=", so removing the padding must break decoding or
    // change the result. For n=13 and n=20 the record is 24 bytes with no padding, and the result
    // must stay the same.
    for (size_t n : {4u, 12u, 13u, 20u}) {
        SCOPED_TRACE(n);
        const std::string pw = Noise(n, 7);
        std::string stored = TPasswordCodec::ToFish(pw, cKey);
        const bool padded = stored.back() == '=';
        stored.erase(stored.find_last_not_of('=') + 1);
        std::string decoded;
        const std::string error =
            ErrorOf([&] { decoded = TPasswordCodec::FromFish(stored, cKey); });
        if (padded) {
            EXPECT_TRUE(error == "Stream read error" || (error.empty() && decoded != pw)) << error;
        } else {
            EXPECT_EQ(error, "");
            EXPECT_TRUE(SameSecret(decoded, pw));
        }
    }
}

TEST(TPasswordCodec, EmptyAndBrokenInput) {
    struct {
        const char* What;
        std::string Key;
        const char* Error;
    } const cases[] = {
        {"!!!!", cKey, "Invalid stream operation"},
        {"A", cKey, "Invalid stream operation"},
        {"AB", cKey, "Invalid stream operation"},  // a short group counts only before "="
        {"ABC", cKey, "Invalid stream operation"},
        {"====", cKey, "Invalid stream operation"},
        {"A===", cKey, "Invalid stream operation"},
        {"ÄÖÜ ..\r\n", cKey, "Invalid stream operation"},
        {"=AAAAAAAA", cKey, "Invalid stream operation"},  // data ends at the first "="
        {"!!!!", "", "Invalid stream operation"},         // decoding is checked before the key
        {"AAAAAAAAAAAA", "", "Empty passphrase is not allowed in constructor"},
        {"AB=", "", "Empty passphrase is not allowed in constructor"},  // one byte: decodes
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        EXPECT_EQ(ErrorOf([&] { TPasswordCodec::FromFish(c.What, c.Key); }), c.Error);
    }
    // Empty input with an empty key returns "" in both directions without building a cipher. A
    // non-empty password with an empty key does throw.
    EXPECT_EQ(TPasswordCodec::ToFish("", ""), "");
    EXPECT_EQ(TPasswordCodec::FromFish("", ""), "");
    EXPECT_EQ(ErrorOf([] { TPasswordCodec::ToFish("x", ""); }),
              "Empty passphrase is not allowed in constructor");
}

// A field of 0 or below gives an empty result. A field no larger than the bytes that follow gives
// that prefix, so 3 with "abcd" gives "abc". A field larger than the data fails: 5 with "abcd" has
// only 4 bytes, since 4+4 needs no padding, so it gives "Stream read error".
TEST(TPasswordCodec, LengthFieldDecidesTheResult) {
    struct {
        int32_t Field;
        std::string Rest;
        const char* Error;
        std::string Result;
    } const cases[] = {
        {0, "abcd", "", ""},
        {-1, "abcd", "", ""},
        {INT32_MIN, "", "", ""},
        {4, "abcd", "", "abcd"},
        {3, "abcd", "", "abc"},
        {5, "abcd", "Stream read error", ""},
        {12, "abcd", "Stream read error", ""},
        {INT32_MAX, "abcdefghijkl", "Stream read error", ""},
        {12, "abcdefghijkl", "", "abcdefghijkl"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Field);
        std::string result = "unset";
        const std::string error = ErrorOf(
            [&] { result = TPasswordCodec::FromFish(StoredRecord(c.Field, c.Rest, cKey), cKey); });
        EXPECT_EQ(error, c.Error);
        if (error.empty()) {
            EXPECT_EQ(result, c.Result);
        }
    }
}

// Decoding with the wrong key never produces a distinct wrong-key error. The garbage length field
// either overruns the data ("Stream read error") or yields some other string. Across 300 passwords
// of 1 to 40 bytes, at least one must hit the read error.
TEST(TPasswordCodec, AnotherKeyNeverReportsAWrongKey) {
    const std::string otherKey = "another-19-char-key";
    int readErrors = 0;
    for (unsigned i = 1; i <= 300; ++i) {
        const std::string pw = Noise(1 + i % 40, i);
        std::string decoded;
        const std::string error = ErrorOf([&] {
            decoded = TPasswordCodec::FromFish(TPasswordCodec::ToFish(pw, cKey), otherKey);
        });
        if (error.empty()) {
            EXPECT_FALSE(SameSecret(decoded, pw)) << i;
        } else {
            EXPECT_EQ(error, "Stream read error") << i;
            ++readErrors;
        }
    }
    EXPECT_GT(readErrors, 0);
}

}  // namespace
