/*
 * Starts the Python HTTP test server, which records request heads and TLS server names in files of
 * a temporary folder, and reads those files back. The server starts in the constructor. An empty
 * certificate path means plain HTTP.
 */
#include "THttpTestServer.h"

#include <filesystem>
#include <vector>

#include "TestFiles.h"

namespace {

// Only the certificate path decides on TLS; a key passed without a certificate is dropped.
std::vector<std::string> ServerArgs(const TTempDir& dir, const std::string& certFile,
                                    const std::string& keyFile) {
    std::vector<std::string> args = {"/usr/bin/python3",
                                     SourcePath("tests/servers/http_server.py"),
                                     "--record",
                                     dir / "requests",
                                     "--sni",
                                     dir / "names"};
    if (!certFile.empty()) {
        args.insert(args.end(), {"--cert", certFile, "--key", keyFile});
    }
    return args;
}

// A file the server has not written yet reads as empty.
std::string ReadIfPresent(const std::string& path) {
    return std::filesystem::exists(path) ? ReadFileBytes(path) : std::string();
}

}  // namespace

// Empty certificate and key paths select plain HTTP.
THttpTestServer::THttpTestServer() : THttpTestServer("", "") {}

THttpTestServer::THttpTestServer(const std::string& certFile, const std::string& keyFile)
    : FTls(!certFile.empty()), FProcess(ServerArgs(FDir, certFile, keyFile)) {}

std::string THttpTestServer::Origin() const {
    return std::string(FTls ? "https" : "http") + "://127.0.0.1:" + std::to_string(Port());
}

std::string THttpTestServer::Requests() const {
    return ReadIfPresent(FDir / "requests");
}

std::string THttpTestServer::ServerNames() const {
    return ReadIfPresent(FDir / "names");
}

// Two lowercase digits per byte, e.g. bytes 0x01 0xAB give "01ab".
std::string THttpTestServer::Hex(const std::string& bytes) {
    static constexpr char cDigits[] = "0123456789abcdef";
    std::string out;
    for (const char c : bytes) {
        // The unsigned cast keeps byte >> 4 within 0..15 for bytes above 0x7F.
        const auto byte = static_cast<unsigned char>(c);
        out += cDigits[byte >> 4];
        out += cDigits[byte & 0x0F];
    }
    return out;
}
