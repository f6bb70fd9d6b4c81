// The low-level Blowfish calls are deprecated in OpenSSL 3 but, unlike the EVP cipher, they
// need no legacy provider at run time.
#define OPENSSL_SUPPRESS_DEPRECATED

#include "settings/TBlowfish.h"

#include <openssl/crypto.h>

#include <algorithm>

#include "common/EMurnoError.h"
#include "common/Texts.h"

namespace {

// Reads four bytes with the first as the lowest: bytes 01 02 03 04 give 0x04030201.
BF_LONG LoadLittleEndian(const uint8_t* p) {
    return static_cast<BF_LONG>(p[0]) | static_cast<BF_LONG>(p[1]) << 8 |
           static_cast<BF_LONG>(p[2]) << 16 | static_cast<BF_LONG>(p[3]) << 24;
}

void StoreLittleEndian(BF_LONG v, uint8_t* p) {
    for (int i = 0; i < 4; ++i) {
        p[i] = static_cast<uint8_t>(v >> (8 * i));
    }
}

}  // namespace

TBlowfish::TBlowfish(const std::string& key) {
    if (key.empty()) {
        throw EMurnoError(TErrorKind::Settings, Texts::Settings::EmptyPassphrase);
    }
    // A key longer than 56 bytes is cut, so a 60-byte key uses only its first 56.
    const int length = static_cast<int>(std::min(key.size(), cMaxKeyLength));
    BF_set_key(&FSchedule, length, reinterpret_cast<const unsigned char*>(key.data()));
}

TBlowfish::~TBlowfish() {
    // Wipes the derived subkeys so they do not stay behind in freed memory.
    OPENSSL_cleanse(&FSchedule, sizeof FSchedule);
}

// Works in place on 8 bytes: the two little-endian halves go through BF_encrypt and are written
// back in the same byte order.
void TBlowfish::EncipherBlock(uint8_t* block) const {
    BF_LONG halves[2] = {LoadLittleEndian(block), LoadLittleEndian(block + 4)};
    BF_encrypt(halves, &FSchedule);
    StoreLittleEndian(halves[0], block);
    StoreLittleEndian(halves[1], block + 4);
}

// The inverse of EncipherBlock under the same schedule and with the same byte order.
void TBlowfish::DecipherBlock(uint8_t* block) const {
    BF_LONG halves[2] = {LoadLittleEndian(block), LoadLittleEndian(block + 4)};
    BF_decrypt(halves, &FSchedule);
    StoreLittleEndian(halves[0], block);
    StoreLittleEndian(halves[1], block + 4);
}
