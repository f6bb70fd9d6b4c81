#pragma once

#include <memory>
#include <string>
#include <vector>

#include "TServerProcess.h"
#include "TTempDir.h"

// tests/servers/ftp_server.py on 127.0.0.1 with a fresh root folder and a command log.
// Fill Root() before Start(); extra switches are passed straight to the script.
class TFtpTestServer {
  public:
    static constexpr const char* User = "webuser";
    static constexpr const char* Password = "pw-Secret-42";

    TFtpTestServer();

    // Root folder of the served tree, with a trailing "/".
    const std::string& Root() const { return FRoot.Path(); }
    // Writes a file below the root, creating its folders.
    void AddFile(const std::string& relative, const std::string& bytes) const;
    void AddFolder(const std::string& relative) const;

    void Start(const std::vector<std::string>& switches = {});
    void Stop();
    int Port() const;
    // "127.0.0.1:<port>"
    std::string Address() const;

    // Every command received so far, in order (PASS shown masked).
    std::vector<std::string> Commands() const;
    // Only the commands that start with one of these words.
    std::vector<std::string> Commands(const std::vector<std::string>& words) const;

  private:
    TTempDir FRoot;
    TTempDir FLogDir;
    std::unique_ptr<TServerProcess> FProcess;
};
