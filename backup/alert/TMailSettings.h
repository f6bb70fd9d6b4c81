#pragma once

#include <string>

// How the e-mail reaches the mail server: STARTTLS on the submission port, or TLS from the
// first byte (smtps). Clear text is never offered.
enum class TMailSecurity {
    StartTls,
    Tls,
};

// Where alerts are mailed, one setting for all sites of the person.
struct TMailSettings {
    static constexpr int cStartTlsPort = 587;
    static constexpr int cTlsPort = 465;

    std::string Server;  // host name or address; empty: no e-mail alerts
    int Port = cStartTlsPort;
    TMailSecurity Security = TMailSecurity::StartTls;
    std::string User;      // empty: the server takes mail without a login
    std::string Password;  // in clear only in memory
    std::string Recipient;
    // A PEM file of an authority trusted besides the system's (a company's own mail server);
    // empty: the system's authorities alone.
    std::string CaFile;

    bool Enabled() const { return !Server.empty() && !Recipient.empty(); }
};
