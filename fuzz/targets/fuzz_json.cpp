// The JSON layer every reader sits on: parsing (depth limit, bad UTF-8), look-ups ignoring case,
// typed reads, writing back, and the UTF-8 helpers that clean outside text.
#include "FuzzSupport.h"
#include "platform/engine/Utf8.h"
#include "platform/json/JsonFull.h"

ARDENTIX_FUZZ_QUIET_LOG

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto text = fuzzText(data, size);
    const std::string clean = Engine::Utf8::sanitize(text);
    if (!Engine::Utf8::isValid(clean)) __builtin_trap();
    if (!Engine::Utf8::isValid(Engine::Utf8::excerpt(text, 40))) __builtin_trap();

    Engine::Json::Document doc = Engine::Json::parse(text);
    if (!Engine::Utf8::isValid(doc.error())) __builtin_trap();
    if (!doc.ok()) return 0;
    const Engine::Json::Value& v = doc.value();
    (void)Engine::Json::typeName(v);
    if (v.is_object()) {
        for (auto it = v.begin(); it != v.end(); ++it) {
            (void)Engine::Json::member(v, it.key(), Engine::Json::Case::Ignore);
            (void)Engine::Json::readString(v, it.key());
            (void)Engine::Json::readInt(v, it.key(), 0, Engine::Json::Case::Ignore);
            (void)Engine::Json::readFloat(v, it.key());
            (void)Engine::Json::readBool(v, it.key());
            int i = 0;
            float f = 0;
            Engine::Json::Record(v).get(it.key(), i);
            Engine::Json::Record(v).get(it.key(), f);
        }
    }
    // What is written parses back to the same document.
    const std::string written = Engine::Json::write(v);
    Engine::Json::Document again = Engine::Json::parse(written);
    if (!again.ok() || Engine::Json::write(again.value()) != written) __builtin_trap();
    (void)Engine::Json::writePretty(v);
    return 0;
}
