/*
 * Uses the openssl command-line tool as a second Blowfish. The input blocks are byte-swapped per
 * 32-bit word and written to a temporary file. The tool enciphers them in ECB without padding, and
 * the output file is swapped back before it is returned.
 */
#include "OpensslBlowfish.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

#include "HexText.h"
#include "TTempDir.h"
#include "TestFiles.h"

namespace {

// Reverses each 4-byte group in place, e.g. 01 02 03 04 05 06 07 08 becomes 04 03 02 01 08 07 06
// 05; callers pass whole 8-byte blocks, so no short group remains.
std::string SwapHalves(std::string blocks) {
    for (size_t i = 0; i + 4 <= blocks.size(); i += 4) {
        std::reverse(blocks.begin() + static_cast<long>(i),
                     blocks.begin() + static_cast<long>(i + 4));
    }
    return blocks;
}

}  // namespace

std::string OpensslBlowfishEcb(const std::string& key16, const std::string& blocks) {
    if (key16.size() != 16 || blocks.size() % 8 != 0) {
        throw std::invalid_argument("16-byte key and whole blocks expected");
    }
    TTempDir dir;
    WriteFileBytes(dir / "in", SwapHalves(blocks));
    // Blowfish needs the legacy provider loaded. Standard error goes to a file so its text can be
    // quoted when the command fails.
    const std::string command =
        "openssl enc -bf-ecb -provider legacy -provider default -nopad -K " + ToHex(key16) +
        " -in '" + (dir / "in") + "' -out '" + (dir / "out") + "' 2>'" + (dir / "err") + "'";
    if (std::system(command.c_str()) != 0) {
        throw std::runtime_error("openssl enc failed: " + ReadFileBytes(dir / "err"));
    }
    // Swapping again restores the store's byte order, since the word reversal is its own inverse.
    return SwapHalves(ReadFileBytes(dir / "out"));
}
