#pragma once

#include <string>
#include <vector>

// A known_hosts file read as OpenSSH reads it: CR LF or LF line ends, blank lines and
// comments, host patterns ("*", "?", "!" negation, lists), hashed names ("|1|salt|hash"),
// the "@revoked" marker. A line that cannot be read (a broken key, a type that does not
// match its key, a marker not known) is passed over and hides nothing after it; no line is
// too long.
class TKnownHosts {
  public:
    struct TKey {
        std::string Blob;  // the key in SSH wire format
        bool Revoked = false;
        bool operator==(const TKey&) const = default;
    };

    // Every key the text holds for a server named as known_hosts names it ("host" or
    // "[host]:port"), in the file's order.
    static std::vector<TKey> KeysFor(const std::string& text, const std::string& name);

  private:
    static bool HostsMatch(const std::string& patterns, const std::string& name);
    static bool HashedMatch(const std::string& hashed, const std::string& name);
    static bool Glob(const char* pattern, const char* text);
};
