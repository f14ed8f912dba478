// Outside text made valid UTF-8 before it reaches the log, the UI or a JSON writer.
#include <gtest/gtest.h>

#include <string>

#include "platform/engine/Log.h"
#include "platform/engine/Utf8.h"
#include "support/LogCapture.h"

namespace {

const std::string kBad = "\xEF\xBF\xBD";  // U+FFFD

TEST(Utf8, SanitizeReplacesEachMaximalBadSequenceAndKeepsGoodText) {
    struct Case {
        std::string in, out;
    };
    const Case cases[] = {
        {"plain ascii", "plain ascii"},
        {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8F\xA0", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8F\xA0"},  // é € 🏠
        {"last read: '\xFF'", "last read: '" + kBad + "'"},
        {"\xC0\xAF", kBad + kBad},                            // overlong form: two bad bytes
        {"\xED\xA0\x80", kBad + kBad + kBad},                 // a surrogate is no character
        {"\xF4\x90\x80\x80", kBad + kBad + kBad + kBad},      // past U+10FFFF
        {"ab\xE2\x82", "ab" + kBad},                          // cut in the middle of a character
        {"\xE2\x82" "x", kBad + "x"},                         // truncated sequence followed by ASCII
        {"\x80\x80", kBad + kBad},                            // lone continuation bytes
        {std::string("a\0b", 3), std::string("a\0b", 3)},    // NUL is valid UTF-8
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Engine::Utf8::sanitize(c.in), c.out) << c.in;
        EXPECT_TRUE(Engine::Utf8::isValid(Engine::Utf8::sanitize(c.in))) << c.in;
        EXPECT_EQ(Engine::Utf8::isValid(c.in), c.in == c.out) << c.in;
    }
}

TEST(Utf8, ExcerptIsShortValidAndSaysHowLongTheWholeWas) {
    EXPECT_EQ(Engine::Utf8::excerpt("short answer"), "short answer");
    EXPECT_EQ(Engine::Utf8::excerpt("line one\nline\x01two\ttab"), "line one line two\ttab");

    std::string body(5000, 'x');
    body[3] = '\xFF';
    const std::string quoted = Engine::Utf8::excerpt(body, 40);
    EXPECT_EQ(quoted, "xxx" + kBad + std::string(34, 'x') + " ... (5000 bytes)");
    EXPECT_TRUE(Engine::Utf8::isValid(quoted));

    // Never cut inside a character.
    std::string euros;
    for (int i = 0; i < 50; ++i) euros += "\xE2\x82\xAC";
    const std::string cut = Engine::Utf8::excerpt(euros, 10);
    EXPECT_EQ(cut, "\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC ... (150 bytes)");
}

TEST(Utf8, LogLinesAndSubscribersSeeValidText) {
    TestSupport::LogCapture log;
    Engine::Log::error("Could not read the answer: last read: '\xFF\xFE'");
    ASSERT_EQ(log.messages().size(), 1u);
    EXPECT_EQ(log.messages()[0].text, "Could not read the answer: last read: '" + kBad + kBad + "'");
}

}  // namespace
