// Answers of the model service: material records (and the texture objects inside them, which are
// validated before they are queued) and saved model changes.
#include <stdexcept>

#include "FuzzSupport.h"
#include "lumeo/LumeoTexture.h"
#include "lumeo/LumeoTextureDownloader.h"
#include "lumeo/MaterialProperty.h"
#include "lumeo/ModelChanges.h"
#include "platform/json/JsonFull.h"

// Parses one input as JSON and hands its payload to the readers: an array goes record by record
// through material building and texture validation, an object goes to ModelChanges. Input that
// does not parse ends the run early.
ARDENTIX_FUZZ_QUIET_LOG

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace Ardentix::Lumeo;
    Engine::Json::Document doc = Engine::Json::parse(fuzzText(data, size));
    if (!doc.ok()) return 0;
    const Engine::Json::Value& v = doc.value();
    const Engine::Json::Value* payload = v.is_object() ? Engine::Json::member(v, "data", Engine::Json::Case::Ignore) : nullptr;
    // An answer with no "data" member, or whose root is no object, is itself the payload.
    if (!payload) payload = &v;

    if (payload->is_array()) {
        for (const auto& record : *payload) {
            if (const Engine::Json::Value* props = Engine::Json::member(record, "properties")) {
                MaterialProperty definition(*props);
                (void)definition.GenerateNonTexturedMaterialInstance(Engine::Json::readString(record, "name"));
                definition.AddTexturesToMaterial();
            }
            LumeoTexture probe;
            (void)LumeoTexture::validate(record, probe);
        }
    }
    if (payload->is_object()) {
        // Only std::runtime_error counts as a refusal of bad data; another exception type escapes
        // the target and shows up as a finding.
        try {
            (void)ModelChanges::FromJson(*payload);
        } catch (const std::runtime_error&) {
        }
    }
    LumeoTextureDownloader::ClearAndStopDownload();
    return 0;
}
