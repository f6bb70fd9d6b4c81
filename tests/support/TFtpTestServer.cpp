/*
 * Runs the Python FTP test server over a temporary root folder and reads back the commands it
 * logged. Files and folders are placed under Root() before Start. Start passes the root, the
 * credentials and the log path to the script, followed by any extra switches. Port and Address act
 * on the process Start made, so they need Start to have run first.
 */
#include "TFtpTestServer.h"

#include <filesystem>
#include <fstream>

#include "TestFiles.h"

TFtpTestServer::TFtpTestServer() = default;

// Root() ends in "/", so relative is appended without a separator, e.g. "a/b.txt".
void TFtpTestServer::AddFile(const std::string& relative, const std::string& bytes) const {
    WriteFileBytes(Root() + relative, bytes);
}

void TFtpTestServer::AddFolder(const std::string& relative) const {
    // Creates every missing parent folder as well.
    std::filesystem::create_directories(Root() + relative);
}

void TFtpTestServer::Start(const std::vector<std::string>& switches) {
    std::vector<std::string> argv = {"/usr/bin/python3",
                                     SourcePath("tests/servers/ftp_server.py"),
                                     "--root",
                                     Root(),
                                     "--user",
                                     User,
                                     "--password",
                                     Password,
                                     "--log",
                                     FLogDir / "commands.log"};
    argv.insert(argv.end(), switches.begin(), switches.end());
    FProcess = std::make_unique<TServerProcess>(argv);
}

void TFtpTestServer::Stop() {
    // Releasing the process object ends the server; Port and Address need a running one.
    FProcess.reset();
}

int TFtpTestServer::Port() const {
    return FProcess->Port();
}

std::string TFtpTestServer::Address() const {
    return "127.0.0.1:" + std::to_string(Port());
}

std::vector<std::string> TFtpTestServer::Commands() const {
    std::vector<std::string> lines;
    // The log is re-read on each call, so the result holds the commands logged up to that moment;
    // a missing log gives an empty list.
    std::ifstream in(FLogDir / "commands.log", std::ios::binary);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

std::vector<std::string> TFtpTestServer::Commands(const std::vector<std::string>& words) const {
    std::vector<std::string> picked;
    for (const auto& line : Commands()) {
        // The first word is the text before the first space, or the whole line when there is none;
        // e.g. "RETR a.txt" matches "RETR". A word listed twice adds its lines twice.
        const std::string word = line.substr(0, line.find(' '));
        for (const auto& w : words) {
            if (word == w) {
                picked.push_back(line);
            }
        }
    }
    return picked;
}
