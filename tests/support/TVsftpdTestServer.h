#pragma once

#include <memory>
#include <string>

#include "TServerProcess.h"
#include "TTempDir.h"
#include "TTestCertificates.h"

// tests/servers/vsftpd_server.py: vsftpd with explicit TLS on 127.0.0.1, serving Root() to
// TTestUser. Fill Root() before Start().
class TVsftpdTestServer {
  public:
    TVsftpdTestServer();

    // With a trailing "/".
    const std::string& Root() const { return FRoot; }
    void AddFile(const std::string& relative, const std::string& bytes) const;

    // tlsRequired: no login and no transfer without TLS; otherwise TLS is offered only.
    void Start(const TTestCertificates::TServerCert& cert, bool tlsRequired = true);
    void Stop();
    int Port() const;

    // vsftpd's log of commands and replies.
    std::string Log() const;

  private:
    TTempDir FDir;
    std::string FRoot;
    std::unique_ptr<TServerProcess> FProcess;
};
