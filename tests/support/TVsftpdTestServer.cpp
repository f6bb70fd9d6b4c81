/*
 * Runs the vsftpd_server.py script as a child server process that serves a root folder inside its
 * own temporary folder. Files are put there beforehand through AddFile. Start passes the
 * certificate, the test user's credentials and a log path; Port and Stop act on the process Start
 * made, and Log reads that log file back.
 */
#include "TVsftpdTestServer.h"

#include <filesystem>

#include "TTestUser.h"
#include "TestFiles.h"

// The trailing slash lets AddFile append a relative path directly, so "a/b.txt" gives
// .../root/a/b.txt.
TVsftpdTestServer::TVsftpdTestServer() : FRoot(FDir / "root/") {
    std::filesystem::create_directories(FRoot);
}

void TVsftpdTestServer::AddFile(const std::string& relative, const std::string& bytes) const {
    WriteFileBytes(FRoot + relative, bytes);
}

void TVsftpdTestServer::Start(const TTestCertificates::TServerCert& cert, bool tlsRequired) {
    std::vector<std::string> argv = {"/usr/bin/python3",
                                     SourcePath("tests/servers/vsftpd_server.py"),
                                     "--root",
                                     FRoot,
                                     "--user",
                                     TTestUser::Name,
                                     "--password",
                                     TTestUser::Password,
                                     "--cert",
                                     cert.CertFile,
                                     "--key",
                                     cert.KeyFile,
                                     "--log",
                                     FDir / "vsftpd.log"};
    if (!tlsRequired) {
        argv.push_back("--tls-optional");
    }
    FProcess = std::make_unique<TServerProcess>(argv);
}

void TVsftpdTestServer::Stop() {
    FProcess.reset();
}

int TVsftpdTestServer::Port() const {
    // Needs a prior Start, since FProcess stays empty until then.
    return FProcess->Port();
}

std::string TVsftpdTestServer::Log() const {
    return ReadFileBytes(FDir / "vsftpd.log");
}
