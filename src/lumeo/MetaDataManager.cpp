#include "lumeo/MetaDataManager.h"

#include <algorithm>
#include <charconv>
#include <limits>

#include "lumeo/LumeoAuthentication.h"
#include "lumeo/LumeoCommunication.h"
#include "lumeo/RoutineHosts.h"
#include "platform/engine/Log.h"
#include "platform/engine/Scene.h"
#include "platform/files/Files.h"
#include "platform/engine/Utf8.h"
#include "platform/http/Http.h"
#include "platform/json/JsonFull.h"

namespace Ardentix::Lumeo {

using Engine::Json::Value;
using RawValue = std::shared_ptr<const Value>;

// --- values ---

MetaType metaTypeOf(const MetaValue& value) {
    switch (value.index()) {
        case 0: return MetaType::String;
        case 1: return MetaType::Int;
        case 2: return MetaType::Float;
        case 3: return MetaType::Bool;
        default: return MetaType::Raw;
    }
}

bool metaEquals(const MetaValue& a, const MetaValue& b) {
    if (a.index() != b.index()) return false;
    if (const RawValue* ra = std::get_if<RawValue>(&a)) {
        const RawValue& rb = std::get<RawValue>(b);
        if (!*ra || !rb) return !*ra && !rb;
        return **ra == *rb;
    }
    return a == b;
}

MetaValue metaValueFromJson(const Value& json) {
    if (json.is_number_integer()) {
        const bool fits = json.is_number_unsigned()
                              ? json.get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())
                              : json.get<std::int64_t>() >= std::numeric_limits<std::int32_t>::min() &&
                                    json.get<std::int64_t>() <= std::numeric_limits<std::int32_t>::max();
        if (fits) return MetaValue(std::in_place_type<std::int32_t>, static_cast<std::int32_t>(json.get<std::int64_t>()));
    } else if (json.is_number_float()) {
        return MetaValue(std::in_place_type<float>, static_cast<float>(json.get<double>()));
    } else if (json.is_string()) {
        return MetaValue(std::in_place_type<std::string>, json.get<std::string>());
    } else if (json.is_boolean()) {
        return MetaValue(std::in_place_type<bool>, json.get<bool>());
    }
    return MetaValue(std::in_place_type<RawValue>, std::make_shared<const Value>(json));
}

Value metaValueToJson(const MetaValue& value) {
    switch (value.index()) {
        case 0: return std::get<std::string>(value);
        case 1: return std::get<std::int32_t>(value);
        case 2: {
            // The float's shortest decimal form, so 0.1f goes out as 0.1.
            char text[32];
            const auto end = std::to_chars(text, text + sizeof text, std::get<float>(value)).ptr;
            double d = std::get<float>(value);
            std::from_chars(text, end, d);
            return d;
        }
        case 3: return std::get<bool>(value);
        default: {
            const RawValue& raw = std::get<RawValue>(value);
            return raw ? Value(Engine::Json::write(*raw)) : Value("null");
        }
    }
}

void MetaServerProperty::Update(const MetaValue& newValue) {
    if (metaEquals(value, newValue)) return;
    value = newValue;
    type = metaTypeOf(value);
    dirty = true;
}

// --- elements ---

bool MetaServerObject::dirty() const {
    return std::any_of(properties.begin(), properties.end(), [](const auto& p) { return p && p->dirty; });
}

std::shared_ptr<MetaServerProperty> MetaServerObject::GetProperty(std::string_view property) const {
    for (const auto& p : properties)
        if (p && p->key == property) return p;
    return nullptr;
}

bool MetaServerObject::TryGetProperty(std::string_view property, std::shared_ptr<MetaServerProperty>& out) const {
    out = GetProperty(property);
    return out != nullptr;
}

bool MetaServerObject::Contains(const std::vector<std::string>& names) const {
    return std::all_of(names.begin(), names.end(), [&](const std::string& n) { return GetProperty(n) != nullptr; });
}

std::vector<std::shared_ptr<MetaServerProperty>> MetaServerObject::GetProperties(const std::vector<std::string>& names) const {
    std::vector<std::shared_ptr<MetaServerProperty>> out;
    for (const auto& p : properties)
        if (p && std::find(names.begin(), names.end(), p->key) != names.end()) out.push_back(p);
    return out;
}

void MetaServerObject::AppPropertyValue(const std::string& propertyKey, MetaValue value, bool runtime) {
    if (auto existing = GetProperty(propertyKey)) {
        existing->Update(value);
        return;
    }
    properties.push_back(std::make_shared<MetaServerProperty>(propertyKey, std::move(value), runtime));
}

// --- the store ---

std::vector<std::shared_ptr<MetaSceneObject>>* MetaDataManager::listOf(const Engine::Scene* scene, bool create) {
    if (!scene || !scene->isAlive()) return nullptr;
    for (auto& entry : mapping)
        if (entry.scene.get() == scene) return &entry.objects;
    if (!create) return nullptr;
    mapping.push_back({const_cast<Engine::Scene*>(scene), {}});
    return &mapping.back().objects;
}

std::vector<std::shared_ptr<MetaServerObject>> MetaDataManager::GetRetrievedObjects(const Engine::Scene* scene) {
    std::vector<std::shared_ptr<MetaServerObject>> out;
    if (auto* list = listOf(scene, false))
        for (const auto& o : *list) out.push_back(o->ServerObject);
    return out;
}

std::shared_ptr<MetaServerObject> MetaDataManager::GetRetrievedObject(const Engine::Scene* scene, std::string_view name) {
    if (auto* list = listOf(scene, false))
        for (const auto& o : *list)
            if (o->ServerObject && o->ServerObject->key == name) return o->ServerObject;
    return nullptr;
}

void MetaDataManager::ProcessElement(Engine::Scene* scene, const std::string& key, const Value& properties) {
    auto* list = listOf(scene, true);
    if (!list) return;
    auto it = std::find_if(list->begin(), list->end(), [&](const auto& o) { return o->key == key; });
    if (it != list->end()) list->erase(it);
    auto object = std::make_shared<MetaServerObject>(key);
    if (properties.is_object())
        for (const auto& [name, value] : properties.items()) object->AppPropertyValue(name, metaValueFromJson(value), false);
    list->push_back(std::make_shared<MetaSceneObject>(key, object));
}

void MetaDataManager::ClearCache() { mapping.clear(); }

bool MetaDataManager::RetrieveFromLocalFile(Engine::Scene* scene, const std::string& filepath) {
    if (!Engine::Files::isFile(filepath)) return false;
    const auto text = Engine::Files::readText(filepath);
    if (!text.ok()) return false;
    const auto doc = Engine::Json::parse(text.data);
    if (!doc.ok() || !doc.value().is_object()) return false;
    mapping.clear();
    for (const auto& [key, properties] : doc.value().items()) ProcessElement(scene, key, properties);
    return true;
}

void MetaDataManager::startRoutine(Engine::Routine routine) {
    if (MaterialObtainer* host = MaterialObtainer::Instance()) host->startRoutine(std::move(routine));
}

// --- retrieval ---

namespace {
void fail(const OnMetaReceived& cb, Engine::Scene* scene) {
    if (cb) cb(false, scene);
}
}  // namespace

void MetaDataManager::RetrieveAllMetaData(Engine::Scene* scene, OnMetaReceived onMetaReceived) {
    RetrieveElementSpecificMetaData(scene, {}, std::move(onMetaReceived));
}

void MetaDataManager::RetrieveElementSpecificMetaData(Engine::Scene* scene, std::vector<std::string> elements,
                                                      OnMetaReceived onMetaReceived) {
    const LumeoAuthentication* identity = scene ? LumeoAuthentication::Get(scene) : nullptr;
    if (!identity) return fail(onMetaReceived, scene);
    startRoutine(RetrieveElementSpecificMetaDataAsync(scene, identity->Key, std::move(elements), std::move(onMetaReceived)));
}

void MetaDataManager::RetrieveAllMetaData(Engine::Scene* scene, const std::string& key, OnMetaReceived onMetaReceived) {
    RetrieveElementSpecificMetaData(scene, key, {}, std::move(onMetaReceived));
}

void MetaDataManager::RetrieveElementSpecificMetaData(Engine::Scene* scene, const std::string& key,
                                                      std::vector<std::string> elements, OnMetaReceived onMetaReceived) {
    if (!scene || !LumeoAuthentication::Get(scene)) return fail(onMetaReceived, scene);
    startRoutine(RetrieveElementSpecificMetaDataAsync(scene, key, std::move(elements), std::move(onMetaReceived)));
}

void MetaDataManager::RetrieveAllMetaData(Engine::Scene* scene, const std::string& key, int, int, int,
                                          OnMetaReceived onMetaReceived) {
    startRoutine(RetrieveElementSpecificMetaDataAsync(scene, key, {}, std::move(onMetaReceived)));
}

void MetaDataManager::RetrieveElementSpecificMetaData(Engine::Scene* scene, const std::string& key, int, int, int,
                                                      std::vector<std::string> elements, OnMetaReceived onMetaReceived) {
    startRoutine(RetrieveElementSpecificMetaDataAsync(scene, key, std::move(elements), std::move(onMetaReceived)));
}

Engine::Routine MetaDataManager::RetrieveAllMetaDataAsync(Engine::Ref<Engine::Scene> scene) {
    const LumeoAuthentication* identity = scene ? LumeoAuthentication::Get(scene.get()) : nullptr;
    if (!identity) co_return;
    co_await RetrieveElementSpecificMetaDataAsync(scene, identity->Key, {}, nullptr);
}

Engine::Routine MetaDataManager::RetrieveAllMetaDataAsync(Engine::Ref<Engine::Scene> scene, std::string key) {
    if (!scene || !LumeoAuthentication::Get(scene.get())) co_return;
    co_await RetrieveElementSpecificMetaDataAsync(scene, std::move(key), {}, nullptr);
}

Engine::Routine MetaDataManager::RetrieveElementSpecificDataAsync(Engine::Ref<Engine::Scene> scene,
                                                                  std::vector<std::string> elements) {
    const LumeoAuthentication* identity = scene ? LumeoAuthentication::Get(scene.get()) : nullptr;
    if (!identity) co_return;
    co_await RetrieveElementSpecificMetaDataAsync(scene, identity->Key, std::move(elements), nullptr);
}

Engine::Routine MetaDataManager::RetrieveElementSpecificDataAsync(Engine::Ref<Engine::Scene> scene, std::string key,
                                                                  std::vector<std::string> elements) {
    if (!scene || !LumeoAuthentication::Get(scene.get())) co_return;
    co_await RetrieveElementSpecificMetaDataAsync(scene, std::move(key), std::move(elements), nullptr);
}

Engine::Routine MetaDataManager::RetrieveElementSpecificMetaDataAsync(Engine::Ref<Engine::Scene> scene, std::string auth,
                                                                      std::vector<std::string> elements,
                                                                      OnMetaReceived onMetaReceived) {
    auto* list = listOf(scene.get(), true);
    if (!list) {
        fail(onMetaReceived, scene.get());
        co_return;
    }
    std::vector<std::string> kept;
    for (const auto& e : elements)
        if (std::none_of(list->begin(), list->end(), [&](const auto& o) { return o->key == e; })) kept.push_back(e);
    if (!elements.empty() && kept.empty()) {
        if (onMetaReceived) onMetaReceived(true, scene.get());
        co_return;
    }

    Engine::Http::Form form;
    for (const auto& e : kept) form.add("elements[]", e);
    auto request = Engine::Http::Request::post(LumeoCommunication::GetDownloadMetadataURL(0, 0, 0), form);
    request.setTimeout(LumeoCommunication::requestTimeOut);
    request.setHeader("Authorization", "Bearer " + auth);
    request.setHeader("Accept", "Application/json");
    co_await request.send();

    const auto doc = Engine::Json::parse(request.text());
    const std::string code = std::to_string(request.responseCode());
    if (request.result() != Engine::Http::Result::Success || !doc.ok() || !doc.value().is_object()) {
        const Value* message = doc.ok() && doc.value().is_object() ? Engine::Json::member(doc.value(), "message") : nullptr;
        if (message && request.result() != Engine::Http::Result::Success)
            Engine::Log::error("Failed to download metadata from the server, message: " +
                               Engine::Utf8::excerpt(message->is_string() ? message->get<std::string>() : Engine::Json::write(*message)) +
                               ", code: " + code);
        else
            Engine::Log::error("Failed to download metadata information from service! code: " + code);
        fail(onMetaReceived, scene.get());
        co_return;
    }
    obtained_ = std::make_shared<const Value>(doc.value());
    if (const Value* data = Engine::Json::member(*obtained_, "data"); data && data->is_object() && scene) {
        for (const auto& [key, properties] : data->items()) {
            if (!properties.is_object()) {
                Engine::Log::warning("Metadata of element " + key + " is not an object; it was skipped.");
                continue;
            }
            ProcessElement(scene.get(), key, properties);
        }
    }
    if (onMetaReceived) onMetaReceived(true, scene.get());
}

// --- changing ---

void MetaDataManager::UpdateMetadataValue(Engine::Scene* scene, const std::string& retrievalKey, const std::string& propertyKey,
                                          MetaValue value) {
    if (!listOf(scene, false)) return;
    auto object = std::make_shared<MetaServerObject>(retrievalKey);
    object->AppPropertyValue(propertyKey, std::move(value), true);
    UpdateMetadataObject(scene, std::make_shared<MetaSceneObject>(retrievalKey, object));
}

void MetaDataManager::UpdateMetadataObject(Engine::Scene* scene, std::shared_ptr<MetaSceneObject> Metadata) {
    if (!Metadata || !Metadata->ServerObject) return;
    auto* list = listOf(scene, false);
    if (!list) {
        list = listOf(scene, true);
        if (!list) return;
        list->push_back(Metadata);
    } else {
        auto it = std::find_if(list->begin(), list->end(), [&](const auto& o) { return o->key == Metadata->key; });
        if (it != list->end() && (*it)->ServerObject) {
            MetaServerObject& existing = *(*it)->ServerObject;
            for (const auto& property : Metadata->ServerObject->properties) {
                if (!property) continue;
                if (auto mine = existing.GetProperty(property->key))
                    mine->Update(property->value);
                else
                    existing.properties.push_back(property);
            }
        } else {
            list->push_back(Metadata);
        }
    }
    startRoutine(UpdateSceneSpecificMetadataAsync(scene));
}

std::string MetaDataManager::BuildUpdateText(const Engine::Scene* scene) {
    Value outer = Value::object();
    if (auto* list = listOf(scene, false)) {
        for (const auto& entry : *list) {
            if (!entry->dirty()) continue;
            Value element = Value::object();
            for (const auto& property : entry->ServerObject->properties) {
                if (!property) continue;
                element[property->key] = metaValueToJson(property->value);
                property->dirty = false;
            }
            outer[entry->key] = std::move(element);
        }
    }
    return Engine::Json::write(outer);
}

Engine::Routine MetaDataManager::UpdateSceneSpecificMetadataAsync(Engine::Ref<Engine::Scene> scene) {
    const LumeoAuthentication* identity = scene ? LumeoAuthentication::Get(scene.get()) : nullptr;
    if (!identity || !listOf(scene.get(), false)) co_return;
    Engine::Http::Form form;
    form.add("metadata", BuildUpdateText(scene.get()));
    auto request = Engine::Http::Request::post(LumeoCommunication::GetUpdateMetadataURL(0, 0, 0), form);
    request.setTimeout(LumeoCommunication::requestTimeOut);
    request.setHeader("Authorization", "Bearer " + identity->Key);
    request.setHeader("Accept", "Application/json");
    co_await request.send();
}

}  // namespace Ardentix::Lumeo
