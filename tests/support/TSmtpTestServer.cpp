/*
 * Starts smtp_server.py with a TTempDir as its output folder and reads back what it writes there:
 * numbered files for each accepted message, plus a logins file. Each reader returns "" for a file
 * that does not exist.
 */
#include "TSmtpTestServer.h"

#include <filesystem>

#include "TestFiles.h"

// FDir is declared before FProcess, so its path exists when Argv builds the command.
TSmtpTestServer::TSmtpTestServer(const TOptions& options) : FProcess(Argv(FDir.Path(), options)) {}

std::vector<std::string> TSmtpTestServer::Argv(const std::string& folder, const TOptions& options) {
    std::vector<std::string> argv = {"/usr/bin/python3",
                                     MURNO_SOURCE_DIR "/tests/servers/smtp_server.py", folder};
    // KeyFile is passed only together with a non-empty CertFile; "--tls" is added whether or not a
    // certificate was given.
    if (!options.CertFile.empty()) {
        argv.insert(argv.end(), {"--cert", options.CertFile, "--key", options.KeyFile});
    }
    if (options.ImplicitTls) {
        argv.push_back("--tls");
    }
    if (!options.User.empty()) {
        // Password is passed only with a non-empty User.
        argv.insert(argv.end(), {"--user", options.User, "--password", options.Password});
    }
    return argv;
}

int TSmtpTestServer::Count() const {
    int count = 0;
    // Counts mail-1.eml, mail-2.eml, and so on up to the first missing number, so a message
    // numbered after a gap is not counted.
    while (std::filesystem::exists(FDir / ("mail-" + std::to_string(count + 1) + ".eml"))) {
        ++count;
    }
    return count;
}

std::string TSmtpTestServer::Read(const std::string& name) const {
    const std::string path = FDir / name;
    return std::filesystem::exists(path) ? ReadFileBytes(path) : std::string();
}

std::string TSmtpTestServer::Raw(int n) const {
    return Read("mail-" + std::to_string(n) + ".eml");
}
std::string TSmtpTestServer::Envelope(int n) const {
    return Read("envelope-" + std::to_string(n) + ".txt");
}
std::string TSmtpTestServer::Subject(int n) const {
    return Read("subject-" + std::to_string(n) + ".txt");
}
std::string TSmtpTestServer::Body(int n) const {
    return Read("body-" + std::to_string(n) + ".txt");
}
std::string TSmtpTestServer::Attachment(int n) const {
    return Read("attachment-" + std::to_string(n) + ".txt");
}
std::string TSmtpTestServer::Logins() const {
    return Read("logins.txt");
}
