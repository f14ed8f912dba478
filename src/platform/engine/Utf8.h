#pragma once
// Text from outside (server answers, files, exception messages quoting them) is not trusted to be
// UTF-8. These helpers make it valid before it reaches a log line, a UI text or a JSON writer.
#include <cstddef>
#include <string>
#include <string_view>

namespace Engine::Utf8 {

// True when the text is well-formed UTF-8 (no overlong forms, surrogates or code points past U+10FFFF).
bool isValid(std::string_view text);

// The text with every ill-formed sequence replaced by U+FFFD (one per maximal bad subsequence).
// Valid text comes back unchanged.
std::string sanitize(std::string_view text);

// A short quote of outside text for messages: sanitised, control characters other than tab shown
// as blanks, and cut after at most `maxBytes` bytes on a character boundary, followed by
// " ... (N bytes)" with the full length when it was cut.
std::string excerpt(std::string_view text, std::size_t maxBytes = 160);

}  // namespace Engine::Utf8
