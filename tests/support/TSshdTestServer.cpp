#include "TSshdTestServer.h"

#include <filesystem>

#include "TTestUser.h"
#include "TestFiles.h"

TSshdTestServer::TSshdTestServer() : FRoot(FDir / "root/") {
    std::filesystem::create_directories(FRoot);
}

void TSshdTestServer::AddFile(const std::string& relative, const std::string& bytes) const {
    WriteFileBytes(FRoot + relative, bytes);
}

void TSshdTestServer::Start(const std::string& hostKeyFile) {
    FProcess = std::make_unique<TServerProcess>(std::vector<std::string>{
        "/usr/bin/python3", SourcePath("tests/servers/sshd_server.py"), "--root", FRoot, "--user",
        TTestUser::Name, "--password", TTestUser::Password, "--host-key", hostKeyFile, "--log",
        FDir / "sshd.log"});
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
