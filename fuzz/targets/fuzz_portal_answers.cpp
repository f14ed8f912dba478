// Answers of the customer portal as the session reads them: the user settings, the envelope of
// other answers, project tiles with their version rule, documents, team members, colours.
#include <stdexcept>

#include "FuzzSupport.h"
#include "platform/json/JsonFull.h"
#include "session/Company.h"
#include "session/DataInterface.h"
#include "session/DocumentManager.h"
#include "session/HtmlColor.h"
#include "session/TeamManager.h"

ARDENTIX_FUZZ_QUIET_LOG

namespace {
// The readers report bad records by throwing std::runtime_error (their callers catch it); anything
// else escaping, or any memory or undefined-behaviour fault, is a finding.
template <class F>
void guarded(F&& f) {
    try {
        f();
    } catch (const std::runtime_error&) {
    }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace Ardentix;
    const auto text = fuzzText(data, size);
    (void)parseHtmlColor(text);
    Engine::Json::Document doc = Engine::Json::parse(text);
    if (!doc.ok()) return 0;
    const Engine::Json::Value& v = doc.value();
    guarded([&] { (void)Data::Interface::CompanyData::fromJson(v); });
    guarded([&] { (void)Data::Interface::Rootobject::fromJson(v); });
    guarded([&] { (void)Company::GetVersion(&v); });
    const Engine::Json::Value* list = v.is_object() ? Engine::Json::member(v, "data") : &v;
    if (list && list->is_array()) {
        for (const auto& item : *list) {
            guarded([&] { (void)Company::processProject(item); });
            guarded([&] { (void)DocumentManager::processDocument(item); });
            guarded([&] { (void)TeamManager::processUser(item); });
            guarded([&] { (void)Data::Interface::Project::fromJson(item); });
        }
    }
    (void)Engine::Json::write(v);
    return 0;
}
