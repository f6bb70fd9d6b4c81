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
    Start(std::vector<std::string>{hostKeyFile});
}

void TSshdTestServer::Start(const std::vector<std::string>& hostKeyFiles) {
    std::vector<std::string> argv = {"/usr/bin/python3",
                                     SourcePath("tests/servers/sshd_server.py"),
                                     "--root",
                                     FRoot,
                                     "--user",
                                     TTestUser::Name,
                                     "--password",
                                     TTestUser::Password,
                                     "--log",
                                     FDir / "sshd.log"};
    for (const std::string& key : hostKeyFiles) {
        argv.insert(argv.end(), {"--host-key", key});
    }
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
