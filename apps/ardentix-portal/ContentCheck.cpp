/*
 * Checks a content folder against what the portal needs and collects the problems as lines of text
 * instead of stopping at the first. checkContent drives a Checker, which holds the store and the
 * list of problems that its methods add to. JSON is mostly read through need, which reports a file
 * it cannot use and returns null, so callers just skip what depends on it. The folder itself must
 * be found valid first; after that the top-level, project, model and material checks do not depend
 * on one another. Libraries and their items are reached through the projects that list them.
 */
#include "ardentix-portal/ContentCheck.h"

#include <set>

#include <nlohmann/json.hpp>

#include "ardentix-portal/ContentFixture.h"
#include "ardentix-portal/ContentStore.h"

namespace Ardentix::Portal {

namespace {

using Json = nlohmann::ordered_json;

struct Checker {
    ContentStore store;
    std::vector<std::string> problems;

    explicit Checker(const std::string& dir) : store(dir) {}

    void problem(const std::string& where, const std::string& what) { problems.push_back(where + ": " + what); }

    // A JSON file that must exist and have the given shape ("object" or "array").
    std::shared_ptr<const Json> need(const std::vector<std::string>& path, bool object) {
        // Joins the path with slashes for the message, as in projects/7/project.json.
        std::string where;
        for (const auto& s : path) where += (where.empty() ? "" : "/") + s;
        // The store returns null both for a missing file and for one that does not parse. This
        // flag tells them apart in the message.
        bool invalid = false;
        auto value = store.json(path, &invalid);
        if (!value) {
            problem(where, invalid ? "not valid JSON" : "missing");
            return nullptr;
        }
        // A null result always means that the problem has been reported, so callers must not
        // report it again.
        if (object ? !value->is_object() : !value->is_array()) {
            problem(where, object ? "not a JSON object" : "not a JSON array");
            return nullptr;
        }
        return value;
    }
    // An absent file is fine and gives null without a report. A file that exists must hold an
    // array, because need is called with object set to false.
    std::shared_ptr<const Json> optional(const std::vector<std::string>& path) {
        return store.isFile(path) ? need(path, false) : nullptr;
    }
    // The order of the tests matters: contains is meaningful for objects, and operator[] on a
    // const object requires the member to exist.
    static bool isInt(const Json& o, const char* m) { return o.is_object() && o.contains(m) && o[m].is_number_integer(); }
    static bool isText(const Json& o, const char* m) { return o.is_object() && o.contains(m) && o[m].is_string(); }

    void file(const std::vector<std::string>& path, const std::string& where, const std::string& what) {
        if (!store.isFile(path)) problem(where, what);
    }

    void checkTop() {
        if (auto portal = need({"portal.json"}, true)) {
            // A missing identity_keys becomes a null value, which fails the object test below and
            // gives the same message as an empty list. The conditional yields a temporary, and
            // binding it to the const reference keeps it alive.
            const auto& keys = (*portal).contains("identity_keys") ? (*portal)["identity_keys"] : Json();
            // checkIdentity refuses a key that is not in this list, so without an entry here no
            // app could get through it.
            if (!keys.is_object() || !keys.contains("accepted") || !keys["accepted"].is_array() || keys["accepted"].empty())
                problem("portal.json", "identity_keys.accepted must list at least one key");
        }
        if (auto company = need({"company.json"}, true)) {
            // apikey has to be text because checkCompanyKey refuses every key when it is not.
            if (!isInt(*company, "id") || !isText(*company, "apikey") || !isText(*company, "name") ||
                !isText(*company, "primary_color"))
                problem("company.json", "needs an integer id and the texts name, primary_color and apikey");
            if (!company->contains("details") || !(*company)["details"].is_object())
                problem("company.json", "details must be an object");
        }
        file({"logo.png"}, "logo.png", "missing");
        file({"demo", "bundle.glb"}, "demo/bundle.glb", "missing");
        if (auto accounts = need({"accounts.json"}, false)) {
            std::set<std::string> emails;
            std::set<std::int64_t> ids;
            for (const auto& a : *accounts) {
                if (!isInt(a, "id") || !isText(a, "email") || !isText(a, "password")) {
                    problem("accounts.json", "every account needs an integer id, an email and a password");
                    // Leaves a malformed account out of the sets, since reading its id or email
                    // below would throw.
                    continue;
                }
                // insert reports false for a value already in the set. An account that repeats
                // both its id and its address still gives one line, because the second test is
                // skipped when the first one hits.
                if (!ids.insert(a["id"].get<std::int64_t>()).second || !emails.insert(a["email"].get<std::string>()).second)
                    problem("accounts.json", "account ids and e-mail addresses must be unique");
            }
            if (accounts->empty()) problem("accounts.json", "no demo account");
        }
    }

    // Follows the references from project.json to the files they name. When project.json itself
    // cannot be used, the documents, floors and libraries of the project are not examined either.
    void checkProject(std::int64_t id) {
        const std::string p = std::to_string(id), where = "projects/" + p;
        auto record = need({"projects", p, "project.json"}, true);
        if (!record) return;
        // The integer test runs first, so get is not called on a missing or textual id. Such an id
        // is reported with the same message as a wrong one.
        if (!isInt(*record, "id") || (*record)["id"].get<std::int64_t>() != id)
            problem(where, "project.json id differs from the folder name");
        if (!record->contains("screenshots") || !(*record)["screenshots"].is_array()) {
            problem(where, "screenshots must be an array");
        } else {
            for (const auto& s : (*record)["screenshots"])
                if (!s.is_string() || !store.isFile({"projects", p, "screenshots", s.get<std::string>()}))
                    problem(where, "screenshot " + s.dump() + " has no file");
        }
        if (!record->contains("versions") || !(*record)["versions"].is_array() || (*record)["versions"].empty()) {
            problem(where, "versions must be a non-empty array");
        } else {
            // The version text doubles as a folder name: version "2.0" of project 7 needs
            // projects/7/versions/2.0/bundle.glb.
            for (const auto& v : (*record)["versions"])
                if (!isText(v, "version") ||
                    !store.isFile({"projects", p, "versions", v["version"].get<std::string>(), "bundle.glb"}))
                    problem(where, "version " + (isText(v, "version") ? v["version"].get<std::string>() : v.dump()) +
                                       " has no bundle.glb");
        }
        // Filled from the documents and read by the floor check, so the documents must be handled
        // first. Without a documents.json it stays empty, and a floor that names a plan is then
        // reported.
        std::set<std::int64_t> documentIds;
        if (auto docs = optional({"projects", p, "documents.json"})) {
            for (const auto& d : *docs) {
                if (!isInt(d, "id") || !isText(d, "filename") || !isText(d, "type")) {
                    problem(where, "a document needs an integer id, a filename and a type");
                    // A malformed document is not recorded, so a floor that refers to it is
                    // reported as well.
                    continue;
                }
                documentIds.insert(d["id"].get<std::int64_t>());
                file({"projects", p, "documents", d["filename"].get<std::string>()}, where,
                     "document " + d["filename"].get<std::string>() + " has no file");
            }
        }
        if (auto floors = optional({"projects", p, "floors.json"})) {
            for (const auto& f : *floors) {
                // A plan is optional: a floor without an integer content_id passes once its id and
                // name are right.
                if (!isInt(f, "id") || !isText(f, "name"))
                    problem(where, "a floor needs an integer id and a name");
                else if (isInt(f, "content_id") && !documentIds.count(f["content_id"].get<std::int64_t>()))
                    problem(where, "floor " + std::to_string(f["id"].get<std::int64_t>()) + " names a missing plan document");
            }
        }
        // A library is examined again for each project that lists it, so a problem in a shared
        // library can appear more than once in the result.
        if (auto libraries = optional({"projects", p, "libraries.json"})) {
            for (const auto& l : *libraries) {
                if (!l.is_number_integer()) {
                    problem(where, "libraries.json must hold integer ids");
                    continue;
                }
                const std::string lid = std::to_string(l.get<std::int64_t>());
                auto library = need({"libraries", lid, "library.json"}, true);
                if (!library) continue;
                if (library->contains("item_ids") && (*library)["item_ids"].is_array()) {
                    for (const auto& item : (*library)["item_ids"]) {
                        // An item id that is not an integer is looked up as "?", a name no number
                        // can give, so the two checks below report it.
                        const std::string iid = item.is_number_integer() ? std::to_string(item.get<std::int64_t>()) : "?";
                        need({"library-items", iid, "item.json"}, true);
                        file({"library-items", iid, "bundle.glb"}, "library-items/" + iid, "missing bundle.glb");
                    }
                } else {
                    problem("libraries/" + lid, "item_ids must be an array");
                }
            }
        }
    }

    void checkModels() {
        // Keys are collected across all models because modelFromKey takes the first match: with a
        // shared key the later model could not be reached.
        std::set<std::string> keys;
        for (auto id : store.numericFolders({"models"})) {
            const std::string m = std::to_string(id), where = "models/" + m;
            auto model = need({"models", m, "model.json"}, true);
            if (!model) continue;
            // A missing or empty key is reported here and not put into the set, so two models
            // without a key are not also called duplicates.
            if (!isText(*model, "key") || (*model)["key"].get<std::string>().empty())
                problem(where, "key must be a non-empty text");
            else if (!keys.insert((*model)["key"].get<std::string>()).second)
                problem(where, "key is used by another model");
            // A kind that is absent or not text becomes an empty string, which fails the
            // comparison below.
            const std::string kind = isText(*model, "kind") ? (*model)["kind"].get<std::string>() : "";
            if (kind != "project" && kind != "library") problem(where, "kind must be \"project\" or \"library\"");
            // Metadata and changes may be absent. The optional method does not fit here because it
            // expects an array, while these two files hold objects.
            if (store.isFile({"models", m, "metadata.json"})) need({"models", m, "metadata.json"}, true);
            if (store.isFile({"models", m, "changes.json"})) need({"models", m, "changes.json"}, true);
        }
    }

    // Content without a materials.json passes. When the file exists, each texture it describes is
    // compared with the files in the textures folder.
    void checkMaterials() {
        if (!store.isFile({"materials", "materials.json"})) return;
        auto materials = need({"materials", "materials.json"}, false);
        if (!materials) return;
        for (const auto& material : *materials) {
            if (!isText(material, "name")) {
                problem("materials.json", "a material needs a name");
                continue;
            }
            const std::string name = material["name"].get<std::string>();
            if (name.find_first_of(" &#%+?") != std::string::npos)
                problem("materials.json", "material name '" + name + "' holds a character that URLs cannot carry unescaped");
            // A material without a list of properties is accepted, and so is a property without
            // media, since neither names a texture.
            if (!material.contains("properties") || !material["properties"].is_array()) continue;
            for (const auto& property : material["properties"]) {
                if (!property.is_object() || !property.contains("media")) continue;
                const auto& media = property["media"];
                const std::string where = "material " + name;
                if (!media.is_array() || media.empty() || !media[0].is_object()) {
                    problem(where, "media must be a non-empty array of objects");
                    continue;
                }
                // Only the first media entry is examined.
                const auto& m = media[0];
                // The property's value names the texture file and may be text or a number. dump
                // turns the number 42 into "42", so with the extension png the file is
                // textures/42.png.
                const std::string id =
                    property.contains("value")
                        ? (property["value"].is_string() ? property["value"].get<std::string>() : property["value"].dump())
                        : "?";
                // For mipmaps only its presence is required here. Its value is interpreted below.
                if (!isText(m, "extension") || !isInt(m, "width") || !isInt(m, "height") || !isInt(m, "size") ||
                    !m.contains("mipmaps") || !m.contains("compressions") || !m["compressions"].is_array()) {
                    problem(where, "texture " + id + ": media needs size, extension, mipmaps, width, height, compressions");
                    continue;
                }
                file({"textures", id + "." + m["extension"].get<std::string>()}, where,
                     "texture " + id + " has no plain image file");
                // Both true and the integer 1 mean that the file holds mipmaps; other values mean
                // that it does not. This changes the size expected for ETC data.
                const bool mipmaps = (m["mipmaps"].is_boolean() && m["mipmaps"].get<bool>()) ||
                                     (m["mipmaps"].is_number_integer() && m["mipmaps"].get<int>() == 1);
                for (const auto& c : m["compressions"]) {
                    if (!c.is_string()) continue;
                    std::string ext = c.get<std::string>();
                    // Two compression names differ from the extension of their file: etc2_rgba1 is
                    // stored as .etc2 and etc_rgb4 as .etc. Other names serve as the extension
                    // unchanged.
                    if (ext == "etc2_rgba1") ext = "etc2";
                    if (ext == "etc_rgb4") ext = "etc";
                    // Reads the whole file because its length is needed. ETC data must have
                    // exactly the size that width, height and mipmaps give, while for other
                    // extensions it is enough that the file exists.
                    auto bytes = store.bytes({"textures", id + "." + ext});
                    if (!bytes)
                        problem(where, "texture " + id + " has no ." + ext + " file");
                    else if ((ext == "etc" || ext == "etc2") &&
                             bytes->size() != etcDataSize(m["width"].get<int>(), m["height"].get<int>(), mipmaps))
                        problem(where, "texture " + id + "." + ext + " does not match width, height and mipmaps");
                }
            }
        }
    }
};

}  // namespace

// An empty result means that no problem was found. A folder the store cannot use gives a single
// line, since checking on would only report its files as missing.
std::vector<std::string> checkContent(const std::string& contentDir) {
    Checker checker(contentDir);
    if (!checker.store.valid()) return {"content folder not found: " + contentDir};
    checker.checkTop();
    // Takes just the folders with a numeric name, so other folders under projects are passed over
    // without a report.
    for (auto id : checker.store.numericFolders({"projects"})) checker.checkProject(id);
    checker.checkModels();
    checker.checkMaterials();
    return checker.problems;
}

}  // namespace Ardentix::Portal
