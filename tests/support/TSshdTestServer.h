#pragma once

#include <memory>
#include <string>
#include <vector>

#include "TServerProcess.h"
#include "TTempDir.h"

// tests/servers/sshd_server.py: OpenSSH's sshd on 127.0.0.1 with a host key of the test's
// choosing (TTestHostKeys), giving TTestUser SFTP access to Root(). Fill Root() before
// Start(). SFTP paths are absolute: RemotePath("www/a.txt").
class TSshdTestServer {
  public:
    TSshdTestServer();

    // With a trailing "/".
    const std::string& Root() const { return FRoot; }
    void AddFile(const std::string& relative, const std::string& bytes) const;
    // The absolute path the server knows a file of Root() by.
    std::string RemotePath(const std::string& relative) const { return FRoot + relative; }

    // logOpens: the SFTP server logs every file it opens, for SftpLog().
    void Start(const std::string& hostKeyFile, bool logOpens = false);
    // A server with several host keys (of different types), in the order sshd offers them.
    void Start(const std::vector<std::string>& hostKeyFiles, bool logOpens = false);
    void Stop();
    int Port() const;
    // sshd's own log: connections, logins, refusals.
    std::string Log() const;
    // The SFTP server's log of opened files ('open "<path>" flags READ ...'); empty unless
    // started with logOpens.
    std::string SftpLog() const;

  private:
    TTempDir FDir;
    std::string FRoot;
    std::unique_ptr<TServerProcess> FProcess;
};
