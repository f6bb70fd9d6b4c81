#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

// A reply of the dump script to a restore request: the line "murno-restore 1", then
// "key=value" lines. Anything else (an empty body, a page) comes from a script that does not
// know restore requests.
class TRestoreReply {
  public:
    static constexpr std::string_view cHead = "murno-restore 1";

    // The fields, or nothing when the body is not such a reply.
    static std::optional<TRestoreReply> Read(std::string_view body);

    // The field's text, empty when the reply has no such field.
    std::string Text(const std::string& key) const;
    // The field as a number not below 0; nothing when it is missing or not a number.
    std::optional<long long> Number(const std::string& key) const;

  private:
    std::map<std::string, std::string> FFields;
};
