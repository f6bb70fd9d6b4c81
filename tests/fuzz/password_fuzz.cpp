// Base64 and the stored form of a password: any text read from the settings file as a
// stored password, and any bytes as a password to store. Input "stored NUL password".
#include <cstddef>
#include <cstdint>
#include <string>

#include "TFuzzCheck.h"
#include "TFuzzInput.h"
#include "common/EMurnoError.h"
#include "settings/TBase64.h"
#include "settings/TPasswordCodec.h"

namespace {

// A fixed key as TPasswordKey would hold one.
const std::string cKey = "0123456789abcdef0123456789abcdef";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const TFuzzInput input(data, size);
    const auto parts = input.Parts(2);
    const std::string& stored = parts[0];
    const std::string& password = parts[1];

    const std::string encoded = TBase64::Encode(input.Bytes());
    TFuzzCheck::That(encoded.size() == (size + 2) / 3 * 4, "Base64 is four characters per three");
    TFuzzCheck::That(TBase64::DecodeLenient(encoded) == input.Bytes(), "Base64 round-trips");
    const std::string decoded = TBase64::DecodeLenient(input.Bytes());
    TFuzzCheck::That(decoded.size() <= size / 4 * 3 + 2, "decoding never grows");

    try {
        const std::string clear = TPasswordCodec::FromFish(stored, cKey);
        const size_t record = (TBase64::DecodeLenient(stored).size() + 7) / 8 * 8;
        TFuzzCheck::That(clear.empty() || clear.size() + 4 <= record,
                         "the length field cannot reach past the record");
    } catch (const EMurnoError&) {
        // Text that is no stored password is refused with a message.
    }

    const std::string fish = TPasswordCodec::ToFish(password, cKey);
    TFuzzCheck::That(TPasswordCodec::FromFish(fish, cKey) == password, "a password round-trips");
    TFuzzCheck::That(fish.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                            "0123456789+/=") == std::string::npos,
                     "a stored password is plain Base64, safe as a settings value");
    return 0;
}
