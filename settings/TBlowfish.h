#pragma once

#include <openssl/blowfish.h>

#include <cstdint>
#include <string>

// Blowfish on 8-byte blocks as the password store uses it: each 4-byte half of a block is a
// little-endian number, left half first. The key schedule runs once per object.
class TBlowfish {
  public:
    static constexpr size_t cBlockSize = 8;
    static constexpr size_t cMaxKeyLength = 56;

    // Uses at most the first 56 key bytes. Throws EMurnoError
    // "Empty passphrase is not allowed in constructor" for an empty key.
    explicit TBlowfish(const std::string& key);
    ~TBlowfish();
    TBlowfish(const TBlowfish&) = delete;
    TBlowfish& operator=(const TBlowfish&) = delete;

    void EncipherBlock(uint8_t* block) const;
    void DecipherBlock(uint8_t* block) const;

  private:
    BF_KEY FSchedule;
};
