// Parse errors quote what the parser read last; that must never carry raw answer bytes or a whole
// answer into messages, and writing never throws on strings that are no UTF-8.
#include <gtest/gtest.h>

#include <string>

#include "platform/engine/Utf8.h"
#include "platform/json/JsonFull.h"

namespace {

TEST(JsonOutsideText, ParseErrorsAreValidUtf8AndShort) {
    const std::string cases[] = {
        std::string("\xFF\xFE garbage"),
        std::string("{\"data\": \"\xC3\x28\"}"),            // invalid UTF-8 inside a string
        "{\"data\": \"" + std::string(100000, 'a'),       // unterminated long string
        std::string("[1, 2, \x80\x80\x80]"),
    };
    for (const std::string& text : cases) {
        const Engine::Json::Document doc = Engine::Json::parse(text);
        ASSERT_FALSE(doc.ok()) << text.substr(0, 20);
        EXPECT_FALSE(doc.error().empty());
        EXPECT_TRUE(Engine::Utf8::isValid(doc.error())) << doc.error();
        EXPECT_LE(doc.error().size(), 240u) << doc.error().substr(0, 80);
    }
}

TEST(JsonOutsideText, WritingReplacesInvalidBytesInsteadOfThrowing) {
    Engine::Json::Value v = Engine::Json::Value::object();
    v["message"] = std::string("bad \xFF byte");
    v[std::string("key \xC0")] = 1;
    std::string compact, pretty;
    ASSERT_NO_THROW(compact = Engine::Json::write(v));
    ASSERT_NO_THROW(pretty = Engine::Json::writePretty(v));
    EXPECT_TRUE(Engine::Utf8::isValid(compact)) << compact;
    EXPECT_TRUE(Engine::Utf8::isValid(pretty));
    EXPECT_TRUE(Engine::Json::parse(compact).ok());
}

}  // namespace
