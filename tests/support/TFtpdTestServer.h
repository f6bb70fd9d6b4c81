#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "TServerProcess.h"
#include "TTempDir.h"
#include "TTestCertificates.h"

// ProFTPD or Pure-FTPd (tests/servers/proftpd_server.py, pureftpd_server.py; the programs
// scripts/install-deps.sh unpacks into /opt/murno-peers) on 127.0.0.1, serving Root() to
// TTestUser jailed into it, as shared hostings run them: the user's files are its own, the
// server reads them as that user. Fill Root() before Start().
class TFtpdTestServer {
  public:
    enum class TKind { ProFtpd, PureFtpd };

    explicit TFtpdTestServer(TKind kind);

    // With a trailing "/"; the server shows it as "/".
    const std::string& Root() const { return FRoot; }
    void AddFile(const std::string& relative, const std::string& bytes) const;

    // Without a certificate: plain FTP only. With one: explicit TLS, required unless
    // tlsRequired is false.
    void Start(const std::optional<TTestCertificates::TServerCert>& cert, bool tlsRequired = true);
    // Pure-FTPd only, before Start(): the entries one listing may hold (its -L; 10,000
    // unless set).
    void SetListingCap(int entries) { FListingCap = entries; }
    // ProFTPD only, before Start(): a command whose results are hidden from everyone ("LIST"
    // then answers with an empty listing), and the arguments (a regular expression) for
    // which every command is refused with 550.
    void Deny(const std::string& command) { FDenied.push_back(command); }
    void DenyArguments(const std::string& regex) { FDeniedArguments = regex; }
    void Stop();
    int Port() const;

    // ProFTPD's log of commands and replies (Pure-FTPd logs to syslog only: empty).
    std::string Log() const;

  private:
    TKind FKind;
    TTempDir FDir;
    std::string FRoot;
    std::unique_ptr<TServerProcess> FProcess;
    int FListingCap = 0;
    std::vector<std::string> FDenied;
    std::string FDeniedArguments;
};
