#pragma once

#include <string>
#include <string_view>
#include <vector>

// Hides passwords in outside text before a person or a file sees it. A server may echo a
// request back (an error page quoting "…?zal=…", a reply naming the login), so a password can
// come back as typed (in any ASCII case), percent-encoded, form-encoded ("+" for a blank),
// HTML-escaped, or in Base64 (alone or as the "user:password" of basic authentication).
// Every such form becomes cMask, and so does the whole value of the dump request's query.
class TSecretMask {
  public:
    static constexpr const char* cMask = "********";

    // An empty secret hides nothing; user names are only used with the secrets in Base64.
    void AddSecret(const std::string& secret, const std::vector<std::string>& users = {});
    bool Empty() const { return FSecrets.empty(); }

    std::string Masked(std::string_view text) const;

  private:
    std::vector<std::string> FSecrets;
    std::vector<std::string> FBase64Forms;
};
