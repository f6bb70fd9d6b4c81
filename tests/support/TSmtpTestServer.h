#pragma once

#include <string>
#include <vector>

#include "TServerProcess.h"
#include "TTempDir.h"

// tests/servers/smtp_server.py (aiosmtpd) on a free port of 127.0.0.1: STARTTLS or TLS with
// the given certificate, or plain without one; with a user, AUTH is required.
class TSmtpTestServer {
  public:
    struct TOptions {
        std::string CertFile;  // empty: no TLS at all
        std::string KeyFile;
        bool ImplicitTls = false;
        std::string User;
        std::string Password;
    };
    explicit TSmtpTestServer(const TOptions& options);

    int Port() const { return FProcess.Port(); }
    // How many messages were accepted so far.
    int Count() const;
    // The n-th accepted message (from 1), decoded; "" for a part it does not have.
    std::string Raw(int n) const;
    std::string Envelope(int n) const;
    std::string Subject(int n) const;
    std::string Body(int n) const;
    std::string Attachment(int n) const;
    // "ok <user>" or "refused <user>", one line per login tried.
    std::string Logins() const;

  private:
    std::string Read(const std::string& name) const;
    static std::vector<std::string> Argv(const std::string& folder, const TOptions& options);

    TTempDir FDir;
    TServerProcess FProcess;
};
