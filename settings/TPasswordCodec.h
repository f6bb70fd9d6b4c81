#pragma once

#include <string>

// A password's stored form: the record (length as 4 little-endian bytes, the password's
// bytes, zero fill to a whole block) enciphered block by block with Blowfish under the
// password key, then Base64. There is no check value, so a wrong key is never detected.
class TPasswordCodec {
  public:
    // "" for "". Throws EMurnoError "Empty passphrase is not allowed in constructor".
    static std::string ToFish(const std::string& what, const std::string& key);
    // "" for "" and for a record whose length field is zero or negative. Throws EMurnoError
    // "Invalid stream operation" when the text holds no Base64 byte, then the empty-key
    // error, then "Stream read error" when the length field exceeds the deciphered bytes.
    static std::string FromFish(const std::string& what, const std::string& key);
};
