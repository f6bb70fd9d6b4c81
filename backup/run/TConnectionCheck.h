#pragma once

#include <string>
#include <vector>

#include "backup/base/TCancel.h"
#include "backup/http/THttpClient.h"
#include "settings/TRunSettings.h"

// One result of a connection check, worded for the person who asked for it.
struct TCheckLine {
    bool Ok = false;
    std::string Text;
};

struct TConnectionCheckOptions {
    long FtpReplySeconds = 10;
    // The whole FTP part (login and listing of the web folder) ends by this time.
    long FtpTotalSeconds = 20;
    THttpOptions Http = DefaultHttp();
    // The profile's settings folder, whose trust files (TTrustStore) say which FTPS and SFTP
    // servers are trusted; the login goes over the protocol of the settings like a backup's.
    std::string AppCfgDir;

    static THttpOptions DefaultHttp() {
        THttpOptions http;
        http.ReceiveTimeoutMs = 10000;
        http.TotalTimeoutMs = 15000;
        return http;
    }
};

// Checks settings before they are saved, without making a backup: the FTP login, that the web
// folder can be entered and listed, and that the dump script's address answers. The script is
// asked without its password and without any query, which its own code answers with a refusal
// and no dump; any complete HTTP reply counts as an answer. Bounded in time by the options;
// a cancel request ends it within about a second.
class TConnectionCheck {
  public:
    explicit TConnectionCheck(TConnectionCheckOptions options = {}, TCancelPtr cancel = nullptr);

    // One line per check, in order: login, web folder, script. Throws ECancelled, and
    // EUntrustedServer (carrying what the server presented) when an FTPS or SFTP server is
    // not trusted: the caller may ask the same question a backup's failure asks, trust it
    // (TServerTrust::Trust) and run the check again to try the password.
    std::vector<TCheckLine> Run(const TRunSettings& settings);

    // The script's address as the check asks it: without query and fragment, so that nothing
    // typed there can make the request a dump request.
    static std::string ScriptProbeUrl(const std::string& script);

  private:
    std::vector<TCheckLine> CheckFtp(const TRunSettings& settings);
    TCheckLine CheckScript(const std::string& script);
    void ThrowIfCancelled() const;

    TConnectionCheckOptions FOptions;
    TCancelPtr FCancel;
};
