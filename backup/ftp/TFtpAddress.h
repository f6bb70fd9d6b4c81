#pragma once

#include <string>

#include "settings/TFtpProtocol.h"

// Where the FTP server is and how its folders and files are named in libcurl URLs.
// The configured address may carry a port, as host:port or [IPv6]:port; without one the
// port is the protocol's (21, or 22 for SFTP). Only characters that can name a host are
// accepted, so the address cannot change which URL is requested.
class TFtpAddress {
  public:
    explicit TFtpAddress(const std::string& address, TFtpProtocol protocol = TFtpProtocol::Ftp);

    const std::string& Host() const { return FHost; }
    int Port() const { return FPort; }
    TFtpProtocol Protocol() const { return FProtocol; }

    // "ftp://host:port/" (or "sftp://") plus the folder: an absolute path keeps its leading
    // "/" (so the server gets exactly that path in one CWD), a relative one is taken from
    // the login folder (for SFTP the home folder, "~/"). Every segment is percent-encoded;
    // the URL ends in "/".
    std::string FolderUrl(const std::string& path) const;
    // A folder URL on which libcurl's one folder change carries the path exactly, its
    // trailing "/" included: "/www/" gives "CWD /www/", "www/sub/" gives "CWD www/sub/".
    // An empty path gives no folder change at all. Only FTP URLs change folders.
    std::string ExactFolderUrl(const std::string& path) const;
    // A folder URL (as returned by FolderUrl) joined with one file name.
    static std::string FileUrl(const std::string& folderUrl, const std::string& name);
    // A file of a folder as an SFTP command ("rm") names it: the path in double quotes
    // (names may hold spaces), '"' and '\\' escaped; a relative folder is the home folder's.
    static std::string SftpCommandPath(const std::string& folder, const std::string& name);

  private:
    std::string FHost;  // IPv6 literals without brackets
    int FPort = 21;
    TFtpProtocol FProtocol;
};
