#pragma once

#include <string>

// The openssl command-line tool as an independent Blowfish: ECB, no padding, the key used
// at 16 bytes (the tool's fixed key length). Blocks are given and returned in the
// little-endian-halves order of the password store; the byte swapping to the cipher's own
// big-endian order happens here.
std::string OpensslBlowfishEcb(const std::string& key16, const std::string& blocks);
