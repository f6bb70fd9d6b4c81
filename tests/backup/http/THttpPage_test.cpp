/*
 * Checks that THttpPage tells HTML bodies from plain ones and reads a page's title as readable
 * text. Entities are decoded, line breaks, tabs and indentation become single spaces, control
 * characters are dropped, and the text is trimmed. A missing or unclosed title gives an empty
 * string.
 */
#include "backup/http/THttpPage.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(THttpPageTest, TitleIsReadAsAPersonSeesIt) {
    const struct {
        const char* Name;
        std::string Body;
        bool Html;
        std::string Title;
    } cases[] = {
        {"nginx", "<html>\r\n<head><title>404 Not Found</title></head>\r\n<body></body></html>",
         true, "404 Not Found"},
        {"Apache",
         "<!DOCTYPE HTML PUBLIC \"-//IETF//DTD HTML 2.0//EN\">\n<HTML><HEAD>\n"
         "<TITLE>500 Internal Server Error</TITLE>\n</HEAD><BODY></BODY></HTML>",
         true, "500 Internal Server Error"},
        {"entities and line breaks",
         "<title lang=cs>\n  Chyba &amp; &lt;omyl&gt;\r\n\tstrana\x1b"
         "</title>",
         true, "Chyba & <omyl> strana"},
        {"no title", "<html><body>Not Found</body></html>", true, ""},
        {"a title cut off", "<html><title>404 Not Fo", true, ""},
        {"plain text", "db-20261217.sql", false, ""},
        {"a file name with angle brackets", "a<b>.sql", false, ""},
    };
    // IsHtml and Title are judged separately. A file name with angle brackets is neither HTML nor
    // a title source.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(THttpPage::IsHtml(c.Body), c.Html);
        EXPECT_EQ(THttpPage::Title(c.Body), c.Title);
    }
}

TEST(THttpPageTest, ALongTitleIsCutBetweenCharacters) {
    // A title of 119 letters and then ž comes back as the 119 letters and an ellipsis. The
    // multibyte ž is dropped whole rather than split.
    const std::string title = THttpPage::Title("<title>" + std::string(119, 'a') + "ž</title>");
    EXPECT_EQ(title, std::string(119, 'a') + "…");
}

}  // namespace
