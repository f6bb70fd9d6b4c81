/*
 * Tests TFtpAddress. It parses "host[:port]", including bracketed or bare IPv6, and rejects any
 * input that could change the URL built from it. It builds FTP and SFTP folder and file URLs with
 * percent-encoded path segments, and quotes paths for SFTP commands. The tests also cover TText's
 * percent encoding and its control-byte check.
 */
#include "backup/ftp/TFtpAddress.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "common/EMurnoError.h"
#include "common/TText.h"

namespace {

// The port defaults to 21. Unbracketed IPv6 is taken whole as the host, and a non-ASCII host name
// is kept as typed.
TEST(FtpAddress, HostAndPort) {
    struct TCase {
        std::string address, host;
        int port;
    };
    for (const TCase& c :
         {TCase{"ftp.example.cz", "ftp.example.cz", 21}, TCase{"127.0.0.1:2121", "127.0.0.1", 2121},
          TCase{"[::1]:990", "::1", 990}, TCase{"[2001:db8::7]", "2001:db8::7", 21},
          TCase{"2001:db8::7", "2001:db8::7", 21}, TCase{"ftp.háčky.cz", "ftp.háčky.cz", 21}}) {
        const TFtpAddress a(c.address);
        EXPECT_EQ(a.Host(), c.host) << c.address;
        EXPECT_EQ(a.Port(), c.port) << c.address;
    }
}

// Rejected inputs include an empty address, URL delimiters, a space, port 0 or above 65535,
// non-digits or nothing after ":", unbalanced or trailing brackets, a non-hex IPv6 group, and
// CR/LF.
TEST(FtpAddress, RejectsWhatCouldChangeTheUrl) {
    for (const std::string bad :
         {"", "host/path", "user@host", "host?x", "host#x", "ho st", "host:0", "host:65536",
          "host:21x", "host:", "[::1", "[::1]x", "[::g]:21", "host\r\n"}) {
        EXPECT_THROW(TFtpAddress{bad}, EMurnoError) << bad;
    }
}

TEST(FtpAddress, FolderAndFileUrls) {
    const TFtpAddress a("127.0.0.1:2121");
    struct TCase {
        std::string path, url;
    };
    // An absolute path keeps its leading "/" after the one that ends the authority, giving
    // "//www/". A missing trailing "/" is added, and an empty path leaves just the authority's
    // "/". Each segment is percent-encoded while "/" is kept, so "č" becomes %C4%8D and "%"
    // becomes %25.
    for (const TCase& c :
         {TCase{"/www/", "ftp://127.0.0.1:2121//www/"}, TCase{"/www", "ftp://127.0.0.1:2121//www/"},
          TCase{"/", "ftp://127.0.0.1:2121//"}, TCase{"", "ftp://127.0.0.1:2121/"},
          TCase{"db/", "ftp://127.0.0.1:2121/db/"},
          TCase{"/a b/č;%/", "ftp://127.0.0.1:2121//a%20b/%C4%8D%3B%25/"}}) {
        EXPECT_EQ(a.FolderUrl(c.path), c.url) << c.path;
    }
    // An IPv6 host goes back into brackets in the URL.
    EXPECT_EQ(TFtpAddress("[::1]:21").FolderUrl("/x/"), "ftp://[::1]:21//x/");
    // libcurl drops the last "/" of the path: the walk's URLs carry one more.
    for (const auto& [path, url] : std::vector<std::pair<std::string, std::string>>{
             {"/www/", "ftp://127.0.0.1:2121//www//"},
             {"/www", "ftp://127.0.0.1:2121//www/"},
             {"www/sub/", "ftp://127.0.0.1:2121/www/sub//"},
             {"/", "ftp://127.0.0.1:2121///"},
             {"", "ftp://127.0.0.1:2121/"}}) {
        // A path ending in "/" gets one extra "/", so "/www/" becomes "//www//". A path without
        // one gets just one, so "/www" becomes "//www/". An empty path still gives the bare "/".
        EXPECT_EQ(a.ExactFolderUrl(path), url) << path;
    }
    // The file name is percent-encoded, so "?", "#" and ";" cannot be read as query, fragment or
    // parameters.
    EXPECT_EQ(TFtpAddress::FileUrl("ftp://h:21//www/", "a?b#c;d.txt"),
              "ftp://h:21//www/a%3Fb%23c%3Bd.txt");
}

// The protocol chooses the default port and the URL's scheme; an SFTP path is absolute
// for libcurl, so a relative folder is the home folder's ("~/").
TEST(FtpAddress, ProtocolChoosesPortAndScheme) {
    // SFTP defaults to port 22 with a single "/" before an absolute path. FTPS keeps the ftp
    // scheme and port 21, and Auto uses the given port.
    struct TCase {
        TFtpProtocol protocol;
        std::string address, path, url;
    };
    for (const TCase& c : {
             TCase{TFtpProtocol::Sftp, "example.cz", "/www/", "sftp://example.cz:22/www/"},
             TCase{TFtpProtocol::Sftp, "example.cz:2222", "/a b/", "sftp://example.cz:2222/a%20b/"},
             TCase{TFtpProtocol::Sftp, "example.cz", "www/", "sftp://example.cz:22/~/www/"},
             TCase{TFtpProtocol::Sftp, "example.cz", "", "sftp://example.cz:22/~/"},
             TCase{TFtpProtocol::Sftp, "[::1]", "/", "sftp://[::1]:22/"},
             TCase{TFtpProtocol::Ftps, "example.cz", "/www/", "ftp://example.cz:21//www/"},
             TCase{TFtpProtocol::Auto, "example.cz:990", "www", "ftp://example.cz:990/www/"},
         }) {
        EXPECT_EQ(TFtpAddress(c.address, c.protocol).FolderUrl(c.path), c.url) << c.url;
    }
}

// The result is wrapped in double quotes, with '"' and '\' escaped by a backslash. A "/" is
// inserted after a folder that lacks one, and an empty folder leaves the name alone.
TEST(FtpAddress, SftpCommandPathIsQuoted) {
    struct TCase {
        std::string folder, name, quoted;
    };
    for (const TCase& c : {
             TCase{"/www/db dumps/", "dump 1.sql", "\"/www/db dumps/dump 1.sql\""},
             TCase{"/www/db", "a.sql", "\"/www/db/a.sql\""},
             TCase{"", "a.sql", "\"a.sql\""},
             TCase{"zalohy/", "say \"hi\" \\ back.sql", "\"zalohy/say \\\"hi\\\" \\\\ back.sql\""},
         }) {
        EXPECT_EQ(TFtpAddress::SftpCommandPath(c.folder, c.name), c.quoted) << c.name;
    }
}

// Unreserved characters pass through and every other byte becomes upper-case %XX, including 0xFF.
// UTF-8 letters are not control bytes, but CR, LF, NUL, 0x1F and DEL are. The 3-argument
// std::string keeps the NUL inside "a\0b".
TEST(FtpAddress, EncodeAndControlBytes) {
    EXPECT_EQ(TText::PercentEncode("AZaz09-._~"), "AZaz09-._~");
    EXPECT_EQ(TText::PercentEncode("/;+&=@:\"\\\xff"), "%2F%3B%2B%26%3D%40%3A%22%5C%FF");
    EXPECT_FALSE(TText::HasControl("žluťoučký kůň ~!"));
    for (const std::string& bad :
         std::vector<std::string>{"a\rb", "a\nb", std::string("a\0b", 3), "\x1f", "\x7f"}) {
        EXPECT_TRUE(TText::HasControl(bad));
    }
}

}  // namespace
