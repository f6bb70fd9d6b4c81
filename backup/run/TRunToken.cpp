/*
 * Creates random run tokens and recognises dump file names that end in a given token.
 */
#include "backup/run/TRunToken.h"

#include <random>
#include <regex>

std::string TRunToken::New() {
    static constexpr std::string_view cAlphabet = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device source;
    // Every character is an independent uniform pick from the 36 in the alphabet, drawn straight
    // from random_device.
    std::uniform_int_distribution<size_t> pick(0, cAlphabet.size() - 1);
    std::string token;
    for (size_t i = 0; i < cLength; ++i) {
        token += cAlphabet[pick(source)];
    }
    return token;
}

bool TRunToken::NamesDumpOf(std::string_view name, std::string_view token) {
    // The script's pattern: db-YYYYMMDD-HHMMSS-<token>.sql, or .sql.part while it writes.
    static const std::regex cDumpName("db-[0-9]{8}-[0-9]{6}-([a-z0-9]{16})\\.sql(\\.part)?");
    std::match_results<std::string_view::const_iterator> found;
    // The length check comes first, so a token of the wrong size never matches; group 1 holds the
    // 16 characters just before ".sql".
    return token.size() == cLength &&
           std::regex_match(name.begin(), name.end(), found, cDumpName) && found[1].str() == token;
}
