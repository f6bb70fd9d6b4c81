/*
 * Turns a password into its stored text and back: ToFish builds the length-prefixed record,
 * enciphers each 8-byte block with a TBlowfish made from the key and Base64-encodes the result;
 * FromFish reverses those steps. Each record buffer is a TWipedBytes, wiped on return or throw.
 */
#include "settings/TPasswordCodec.h"

#include <openssl/crypto.h>

#include <cstdint>

#include "common/EMurnoError.h"
#include "common/Texts.h"
#include "settings/TBase64.h"
#include "settings/TBlowfish.h"

namespace {

constexpr size_t cLengthField = 4;

// Wipes a buffer that held a password once it goes out of scope.
class TWipedBytes {
  public:
    std::string Bytes;
    ~TWipedBytes() { OPENSSL_cleanse(Bytes.data(), Bytes.size()); }
};

uint8_t* BlockAt(std::string& bytes, size_t offset) {
    return reinterpret_cast<uint8_t*>(bytes.data() + offset);
}

void PadToBlocks(std::string& bytes) {
    const size_t rest = bytes.size() % TBlowfish::cBlockSize;
    if (rest != 0) {
        bytes.append(TBlowfish::cBlockSize - rest, '\0');
    }
}

}  // namespace

std::string TPasswordCodec::ToFish(const std::string& what, const std::string& key) {
    // Checked before the key, so an empty password gives "" even with an empty key.
    if (what.empty()) {
        return {};
    }
    const TBlowfish cipher(key);
    TWipedBytes record;
    record.Bytes.reserve(cLengthField + what.size() + TBlowfish::cBlockSize);
    const auto length = static_cast<uint32_t>(what.size());
    for (size_t i = 0; i < cLengthField; ++i) {
        record.Bytes += static_cast<char>(length >> (8 * i));
    }
    record.Bytes += what;
    // "abc" gives a record of 4 + 3 = 7 bytes, padded to 8: one block, 12 Base64 characters.
    PadToBlocks(record.Bytes);
    for (size_t i = 0; i < record.Bytes.size(); i += TBlowfish::cBlockSize) {
        cipher.EncipherBlock(BlockAt(record.Bytes, i));
    }
    return TBase64::Encode(record.Bytes);
}

std::string TPasswordCodec::FromFish(const std::string& what, const std::string& key) {
    if (what.empty()) {
        return {};
    }
    TWipedBytes record;
    record.Bytes = TBase64::DecodeLenient(what);
    if (record.Bytes.empty()) {
        throw EMurnoError(TErrorKind::Settings, Texts::Settings::InvalidStreamOperation);
    }
    const TBlowfish cipher(key);
    // Decoded bytes that are not a whole number of blocks are zero-filled and still deciphered.
    PadToBlocks(record.Bytes);
    for (size_t i = 0; i < record.Bytes.size(); i += TBlowfish::cBlockSize) {
        cipher.DecipherBlock(BlockAt(record.Bytes, i));
    }
    uint32_t field = 0;
    for (size_t i = 0; i < cLengthField; ++i) {
        field |= static_cast<uint32_t>(static_cast<uint8_t>(record.Bytes[i])) << (8 * i);
    }
    const auto length = static_cast<int32_t>(field);
    // The field is read as signed, so deciphered bytes whose top bit is set give "" rather than an
    // error.
    if (length <= 0) {
        return {};
    }
    // Padding leaves at least 8 bytes, so the subtraction cannot go below zero.
    if (static_cast<size_t>(length) > record.Bytes.size() - cLengthField) {
        throw EMurnoError(TErrorKind::Settings, Texts::Settings::StreamReadError);
    }
    return record.Bytes.substr(cLengthField, static_cast<size_t>(length));
}
