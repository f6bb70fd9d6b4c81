#pragma once

#include <memory>
#include <string>
#include <vector>

#include "TServerProcess.h"
#include "TTempDir.h"

class TdmUtils;

// A hosting account on 127.0.0.1: the sample web site (tests/servers/sample_site.py) served
// by the test FTP server, and PHP's built-in web server running the sample database-backup
// script, which writes its dumps into the site's folder "zalohy-db/".
class TSampleHosting {
  public:
    static constexpr const char* cFtpUser = "pekarstvi";
    static constexpr const char* cFtpPassword = "Ftp-heslo.7";
    static constexpr const char* cScriptPassword = "Skript-heslo.3";
    static constexpr const char* cFtpDir = "/www/";
    static constexpr const char* cDumpDir = "/www/zalohy-db/";

    // ftpOptions: further switches of tests/servers/ftp_server.py.
    explicit TSampleHosting(const std::vector<std::string>& ftpOptions = {});

    std::string FtpAddress() const;  // "127.0.0.1:<port>"
    // Writes the account owner's settings (FTP, script, folders) into the profile of utils.
    void ConfigureOwner(const TdmUtils& utils) const;
    std::string ScriptUrl() const;
    const std::string& WebFolder() const { return FWebFolder; }
    // Names of the dumps now lying on the host.
    std::vector<std::string> Dumps() const;
    // Names of every dump the script has written so far.
    std::vector<std::string> WrittenDumps() const;
    void StopFtp();
    // Every command the FTP server has received so far, one per line, PASS masked.
    std::vector<std::string> FtpCommands() const;
    // Serves the same site from a fresh FTP server with these extra switches of
    // ftp_server.py (the address changes).
    void RestartFtp(const std::vector<std::string>& switches);
    // A fresh web server for the script (the address changes): a request still running on
    // the old one ends with it.
    void RestartWeb();

    // What an archive of the site must hold, one "<sha256> <size> <name>" line per file,
    // sorted: the site as generated, plus the dump of the given name when it is not empty.
    std::vector<std::string> ExpectedArchive(const std::string& dumpName) const;
    // The same lines for an archive, read with Python's zipfile (CRCs checked).
    static std::vector<std::string> ArchiveContents(const std::string& archive);

  private:
    TTempDir FRoot;
    std::string FWebFolder;
    std::string FDumpFolder;
    std::string FDumpCopies;
    std::vector<std::string> FSite;
    std::unique_ptr<TServerProcess> FFtp;
    std::unique_ptr<TServerProcess> FWeb;
};
