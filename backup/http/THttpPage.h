#pragma once

#include <string>

// What a person is told about a web page a server sent instead of the expected reply: never
// the page itself (it may quote the request, password and all), only its title.
class THttpPage {
  public:
    // The body looks like an HTML page rather than a line of text.
    static bool IsHtml(const std::string& body);
    // The text of the first <title> element: entities for the common characters decoded,
    // blanks and line breaks collapsed, control characters dropped, at most cMaxTitle bytes
    // (cut on a character boundary); empty when there is none or it is not closed.
    static std::string Title(const std::string& body);

    static constexpr size_t cMaxTitle = 120;
};
