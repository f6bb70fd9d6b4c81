/*
 * Keeps a TTempDir that holds the served folder "root/" and the server logs. Start launches
 * sshd_server.py on that folder with the test user's name and password and the given host keys,
 * and Stop ends it. Port dereferences FProcess, so it needs a Start not followed by Stop.
 */
#include "TSshdTestServer.h"

#include <filesystem>

#include "TTestUser.h"
#include "TestFiles.h"

TSshdTestServer::TSshdTestServer() : FRoot(FDir / "root/") {
    std::filesystem::create_directories(FRoot);
}

// relative is appended with no separator added, since FRoot already ends in "/".
void TSshdTestServer::AddFile(const std::string& relative, const std::string& bytes) const {
    WriteFileBytes(FRoot + relative, bytes);
}

void TSshdTestServer::Start(const std::string& hostKeyFile, bool logOpens) {
    Start(std::vector<std::string>{hostKeyFile}, logOpens);
}

void TSshdTestServer::Start(const std::vector<std::string>& hostKeyFiles, bool logOpens) {
    std::vector<std::string> argv = {"/usr/bin/python3",
                                     SourcePath("tests/servers/sshd_server.py")};
    argv.insert(argv.end(), {"--root", FRoot, "--user", TTestUser::Name, "--password",
                             TTestUser::Password, "--log", FDir / "sshd.log"});
    if (logOpens) {
        // The SFTP log file is named only when logOpens is set.
        argv.insert(argv.end(), {"--sftp-log", FDir / "sftp.log"});
    }
    for (const std::string& key : hostKeyFiles) {
        // Each key gets its own "--host-key" switch, in the order given.
        argv.insert(argv.end(), {"--host-key", key});
    }
    // Calling Start again replaces FProcess: the new server starts before the old one is destroyed
    // and stopped.
    FProcess = std::make_unique<TServerProcess>(argv);
}

void TSshdTestServer::Stop() {
    FProcess.reset();
}

int TSshdTestServer::Port() const {
    return FProcess->Port();
}

std::string TSshdTestServer::Log() const {
    return ReadFileBytes(FDir / "sshd.log");
}

std::string TSshdTestServer::SftpLog() const {
    return ReadFileBytes(FDir / "sftp.log");
}
