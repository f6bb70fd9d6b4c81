/*
 * Checks TBlowfish's one-block encipher and decipher against published vectors and against the
 * OpenSSL command line, and checks its key rules. Encipher and Decipher walk a copy of a string in
 * cBlockSize steps and change each block in place. The vector test swaps the byte order of each
 * 4-byte half before and after, because the class reads halves little-endian. The last two tests
 * show that key bytes past the 56th are ignored and that an empty key throws EMurnoError.
 */
#include "settings/TBlowfish.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "common/EMurnoError.h"
#include "support/HexText.h"
#include "support/OpensslBlowfish.h"

namespace {

// Published vectors write each half big-endian; the store reads halves little-endian.
std::string SwapHalves(std::string block) {
    // Each 4-byte half is reversed on its own; for example, bytes 01 23 45 67 89 ab cd ef become
    // 67 45 23 01 ef cd ab 89. The block must be exactly 8 bytes.
    std::reverse(block.begin(), block.begin() + 4);
    std::reverse(block.begin() + 4, block.end());
    return block;
}

// Takes the string by value, so the caller's copy is untouched; its length is expected to be a
// multiple of cBlockSize.
std::string Encipher(const TBlowfish& bf, std::string blocks) {
    for (size_t i = 0; i < blocks.size(); i += TBlowfish::cBlockSize) {
        bf.EncipherBlock(reinterpret_cast<uint8_t*>(blocks.data() + i));
    }
    return blocks;
}

std::string Decipher(const TBlowfish& bf, std::string blocks) {
    for (size_t i = 0; i < blocks.size(); i += TBlowfish::cBlockSize) {
        bf.DecipherBlock(reinterpret_cast<uint8_t*>(blocks.data() + i));
    }
    return blocks;
}

struct TVector {
    const char* Key;
    const char* Plain;
    const char* Cipher;
};

// Eric Young's published Blowfish vectors: fixed 8-byte keys and the variable-key set.
const TVector cVectors[] = {
    {"0000000000000000", "0000000000000000", "4ef997456198dd78"},
    {"ffffffffffffffff", "ffffffffffffffff", "51866fd5b85ecb8a"},
    {"3000000000000000", "1000000000000001", "7d856f9a613063f2"},
    {"1111111111111111", "1111111111111111", "2466dd878b963c9d"},
    {"0123456789abcdef", "1111111111111111", "61f9c3802281b096"},
    {"fedcba9876543210", "0123456789abcdef", "0aceab0fc6a0a28d"},
    {"f0", "fedcba9876543210", "f9ad597c49db005e"},
    {"f0e1d2c3", "fedcba9876543210", "be1e639408640f05"},
    {"f0e1d2c3b4a5968778695a4b3c2d1e0f0011223344556677", "fedcba9876543210", "05044b62fa52d080"},
};

// Key lengths of 1, 4, 8 and 24 bytes cover short, usual and long keys. Deciphering must also
// return the swapped plaintext, so both directions are checked.
TEST(TBlowfish, MatchesPublishedVectorsWithLittleEndianHalves) {
    for (const TVector& v : cVectors) {
        SCOPED_TRACE(v.Key);
        const TBlowfish bf(FromHex(v.Key));
        const std::string block = SwapHalves(FromHex(v.Plain));
        const std::string cipher = Encipher(bf, block);
        EXPECT_EQ(ToHex(SwapHalves(cipher)), v.Cipher);
        EXPECT_EQ(Decipher(bf, cipher), block);
    }
}

TEST(TBlowfish, MatchesOpensslCommandLine) {
    const std::string key = "Kl1c-k_hesl8m:)!";  // the tool only takes 16-byte keys
    std::string blocks;
    // The byte values come from i*37+5, cut to char, so they wrap modulo 256 and vary across the
    // range. The two extra blocks, all zero and all 0xff, bring the input to 80 bytes, which is 10
    // blocks.
    for (int i = 0; i < 64; ++i) {
        blocks += static_cast<char>(i * 37 + 5);
    }
    blocks += std::string(8, '\0') + std::string(8, '\xff');
    const TBlowfish bf(key);
    EXPECT_EQ(ToHex(Encipher(bf, blocks)), ToHex(OpensslBlowfishEcb(key, blocks)));
}

TEST(TBlowfish, UsesOnlyTheFirst56KeyBytes) {
    const std::string key56(56, 'k');
    const std::string block = "8 bytes!";
    const std::string under56 = Encipher(TBlowfish(key56), block);
    // Adding bytes after the 56th leaves the ciphertext unchanged, while changing byte 56 itself
    // (index 55) alters it, so the key is cut at exactly 56 bytes.
    EXPECT_EQ(Encipher(TBlowfish(key56 + "x"), block), under56);
    EXPECT_EQ(Encipher(TBlowfish(key56 + "0123456789abcdef"), block), under56);
    EXPECT_NE(Encipher(TBlowfish(std::string(55, 'k') + "x"), block), under56);
}

TEST(TBlowfish, RefusesEmptyKey) {
    try {
        TBlowfish bf("");
        FAIL() << "no error";
    } catch (const EMurnoError& e) {
        EXPECT_STREQ(e.what(), "Empty passphrase is not allowed in constructor");
    }
}

}  // namespace
