/*
 * Normalises a log message's line breaks to LF, escapes control bytes, and puts the stamp in
 * front.
 */
#include "backup/run/TLogText.h"

#include "common/TText.h"

std::string TLogText::Escaped(std::string_view text) {
    return TText::EscapedControls(text, true);
}

std::string TLogText::Lines(const std::string& stamp, std::string_view message) {
    if (message.empty()) {
        return "\n";
    }
    std::string text;
    text.reserve(message.size());
    for (size_t i = 0; i < message.size(); ++i) {
        if (message[i] == '\r') {
            text += '\n';
            // A CR LF pair counts once, so "a\r\nb" and "a\rb" both give "a\nb".
            if (i + 1 < message.size() && message[i + 1] == '\n') {
                ++i;
            }
        } else {
            text += message[i];
        }
    }
    return stamp + ": " + Escaped(text) + '\n';
}
