/*
 * Builds the command line of the ProFTPD or Pure-FTPd wrapper script from settings made before
 * Start, and keeps the server process. The root folder lies inside a temporary folder and is
 * created at construction, so files can be added before Start. Port needs Start first, and Log
 * reads ProFTPD's log file.
 */
#include "TFtpdTestServer.h"

#include <filesystem>

#include "TTestUser.h"
#include "TestFiles.h"

// FDir is declared before FRoot, so it already exists when FRoot is built from it.
TFtpdTestServer::TFtpdTestServer(TKind kind) : FKind(kind), FRoot(FDir / "root/") {
    std::filesystem::create_directories(FRoot);
}

void TFtpdTestServer::AddFile(const std::string& relative, const std::string& bytes) const {
    WriteFileBytes(FRoot + relative, bytes);
}

void TFtpdTestServer::Start(const std::optional<TTestCertificates::TServerCert>& cert,
                            bool tlsRequired) {
    const char* script = FKind == TKind::ProFtpd ? "tests/servers/proftpd_server.py"
                                                 : "tests/servers/pureftpd_server.py";
    std::vector<std::string> argv = {
        "/usr/bin/python3", SourcePath(script), "--root",     FRoot,
        "--user",           TTestUser::Name,    "--password", TTestUser::Password};
    // Only the ProFTPD script is given a log path.
    if (FKind == TKind::ProFtpd) {
        argv.insert(argv.end(), {"--log", FDir / "proftpd.log"});
    }
    // Each denied command gets its own --deny pair, in the order Deny was called.
    for (const std::string& command : FDenied) {
        argv.insert(argv.end(), {"--deny", command});
    }
    if (!FDeniedArguments.empty()) {
        argv.insert(argv.end(), {"--deny-arguments", FDeniedArguments});
    }
    // A cap of 0 or less passes nothing, leaving the server's default.
    if (FListingCap > 0) {
        argv.insert(argv.end(), {"--max-entries", std::to_string(FListingCap)});
    }
    if (cert) {
        argv.insert(argv.end(), {"--cert", cert->CertFile, "--key", cert->KeyFile});
        // With a certificate, TLS stays required unless --tls-optional is added.
        if (!tlsRequired) {
            argv.push_back("--tls-optional");
        }
    }
    FProcess = std::make_unique<TServerProcess>(argv);
}

void TFtpdTestServer::Stop() {
    FProcess.reset();
}

int TFtpdTestServer::Port() const {
    return FProcess->Port();
}

std::string TFtpdTestServer::Log() const {
    const std::string log = FDir / "proftpd.log";
    // A missing log, as with Pure-FTPd, gives an empty string.
    return std::filesystem::exists(log) ? ReadFileBytes(log) : std::string();
}
