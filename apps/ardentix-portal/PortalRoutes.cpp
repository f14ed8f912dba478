// The customer portal's API under "/api/v2/", the company logo and the temporary document links.
#include <algorithm>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "ardentix-portal/ServerImpl.h"

namespace Ardentix::Portal {

namespace {

// Joined in front of the patterns that addRoute compiles as regular expressions. The text holds no
// characters special to a regex, so it matches itself literally.
const std::string kApi = "/api/v2/";

// An optional non-negative integer query value; false when present but not one.
bool queryIndex(const httplib::Request& req, const char* name, std::optional<std::int64_t>& out) {
    // A missing value leaves out empty and still returns true, so the caller can tell "not given"
    // from "malformed". With "?from=abc" parseId finds no number, the result is false, and the
    // project list answers 422.
    auto text = param(req, name);
    if (!text) return true;
    out = ContentStore::parseId(*text);
    return out.has_value();
}

// A request that names no platform counts as Android. The comparison is exact, so "Android" with a
// capital is refused like any other name; the callers then answer 404, as for a missing file.
bool platformServed(const httplib::Request& req) {
    auto platform = param(req, "platform");
    return !platform || *platform == "android";
}

// The presence check comes first because reading a missing key of a const JSON object is
// undefined. A value of another type gives the fallback too, so one odd record in a list does not
// throw.
std::string textMember(const Json& object, const char* name, const std::string& fallback = {}) {
    if (object.is_object() && object.contains(name) && object[name].is_string()) return object[name].get<std::string>();
    return fallback;
}

bool idListed(const Json& list, std::int64_t id) {
    if (!list.is_array()) return false;
    return std::any_of(list.begin(), list.end(),
                       [id](const Json& v) { return v.is_number_integer() && v.get<std::int64_t>() == id; });
}

}  // namespace

// Fills the route table that dispatch searches. The handlers are stored and run long after this
// method has returned, so they capture the local helper lambdas by value; capturing those by
// reference would leave them dangling. Patterns must match the whole path, which keeps "contents",
// "contents/view/NAME" and "contents/LINK" apart whatever their order here.
void ServerImpl::registerPortalRoutes() {
    // The record of a project of this company, or null when there is none.
    auto project = [this](const std::string& idText) -> std::shared_ptr<const Json> {
        // The folder name is rebuilt from the parsed number instead of being taken from the path
        // text, so the list route and the single-project routes reach the same folder for the same
        // id.
        auto id = ContentStore::parseId(idText);
        if (!id) return nullptr;
        bool invalid = false;
        // The invalid flag separates a project.json that cannot be parsed from one that does not
        // exist: the first is a content error and ends as a 500, the second is an ordinary 404.
        auto record = content.json({"projects", std::to_string(*id), "project.json"}, &invalid);
        if (invalid || (record && !record->is_object()))
            throw ContentError("project " + std::to_string(*id) + ": project.json is not a JSON object");
        if (!record) return nullptr;
        // A project of another company is reported as if it did not exist. With company 5, a
        // record with "company_id": 6 gives null, while a record without an integer company_id is
        // accepted.
        if (record->contains("company_id") && (*record)["company_id"].is_number_integer() &&
            (*record)["company_id"].get<std::int64_t>() != companyId())
            return nullptr;
        return record;
    };
    // Writes the 404 itself, so a handler that gets null must return without answering again. It
    // reads the project id from the first group, which is why the project patterns capture the id
    // first.
    auto projectOr404 = [project](Call& call) -> std::shared_ptr<const Json> {
        auto record = project(call.groups[0]);
        if (!record) sendEnvelope(call.res, 404, "Project not found.");
        return record;
    };
    auto projectFolder = [](const Call& call) { return std::to_string(*ContentStore::parseId(call.groups[0])); };
    // The document record of a project with that file name, or null.
    auto document = [this](const std::string& folder, const std::string& filename) -> std::optional<Json> {
        // Scans the list from the start and returns a copy of the first match, since the array is
        // a temporary that ends with the loop. A record without a file name counts as "", which
        // the routes cannot ask for because their pattern needs at least one character.
        for (const auto& doc : optionalArray({"projects", folder, "documents.json"}))
            if (textMember(doc, "filename") == filename) return doc;
        return std::nullopt;
    };

    // Sign-in with e-mail and password.
    addRoute("POST", kApi + "authorize", "authorize.signin", [this](Call& call) {
        if (!checkIdentity(call)) return;
        const auto email = param(call.req, "email");
        const auto password = param(call.req, "password");
        // Empty fields are turned away before the throttle is asked, so an incomplete form is not
        // counted as a failed sign-in.
        if (!email || !password || email->empty() || password->empty()) {
            sendEnvelope(call.res, 422, "The email and password fields are required.");
            return;
        }
        // Guessing is slowed down per account and per client; while a lock holds, not even the right
        // password is tried.
        const std::string client = call.req.remote_addr;
        // The wait is in whole seconds and goes out twice, in the Retry-After header for programs
        // and in the message for people. This check must stay ahead of verifyLogin for the lock to
        // hold.
        if (const auto wait = signIns.retryAfter(*email, client, now())) {
            call.res.set_header("Retry-After", std::to_string(*wait));
            sendEnvelope(call.res, 429,
                         "Too many failed sign-ins. Try again in " + std::to_string(*wait) +
                             (*wait == 1 ? " second." : " seconds."));
            return;
        }
        const auto account = state.verifyLogin(*email, *password);
        // The answer does not say whether the address or the password was wrong. The failure is
        // counted under both the account and the client address, the same pair that retryAfter is
        // asked about.
        if (!account) {
            signIns.failed(*email, client, now());
            sendEnvelope(call.res, 401, "Invalid email address or password.");
            return;
        }
        // Only the account is passed here, not the client address, so signing in to one account
        // cannot clear what was counted against that address.
        signIns.succeeded(*email);
        const std::string token = state.issueToken(*account, now(), tokenLifetime());
        // issueToken reports failure with an empty string; without this test the client would get
        // a 200 and a token it cannot use.
        if (token.empty()) {
            sendEnvelope(call.res, 500, "Could not issue a token.");
            return;
        }
        sendEnvelope(call.res, 200, "Signed in.", token);
    });

    // Token check.
    addRoute("GET", kApi + "authorize", "authorize.check", [this](Call& call) {
        if (!signedIn(call)) return;
        // Hands back the token the request came with. No new one is issued, so calling this route
        // is no way to renew a sign-in.
        sendEnvelope(call.res, 200, "Token is valid.", bearerToken(call.req));
    });

    // User and company settings with permissions.
    addRoute("GET", kApi + "user", "user", [this](Call& call) {
        auto account = signedIn(call);
        if (!account) return;
        // This refers into the account list reached through account, so account has to stay in
        // scope for as long as a is used.
        const Json& a = (*account->accounts)[account->index];
        const auto company = requiredJson({"company.json"});
        // The fallback stands in for a missing key only. An account without "language" is sent as
        // "nl", but one with "language": null is sent with null.
        auto member = [&a](const char* name, Json fallback) { return a.contains(name) ? a[name] : fallback; };

        Json user = Json::object();
        user["id"] = account->id;
        user["name"] = member("name", "");
        user["email"] = member("email", "");
        user["language"] = member("language", "nl");
        user["created_at"] = member("created_at", "2023-01-01 00:00:00");
        user["updated_at"] = member("updated_at", "2023-01-01 00:00:00");
        user["company_id"] = (*company)["id"];
        user["created_by"] = nullptr;
        user["activated"] = 1;
        user["deleted_at"] = nullptr;
        user["role_id"] = member("role_id", 2);
        user["delete_token"] = nullptr;
        user["activation_code_expires_at"] = nullptr;
        user["function"] = member("function", nullptr);
        user["phone_number"] = member("phone_number", nullptr);
        user["deleted_by"] = nullptr;

        // The company record without its API key and the contact details.
        Json companyRecord = Json::object();
        // The API key authorises the company-level routes by itself, so it must not reach every
        // signed-in user. The details are given out by the company.details route instead.
        for (const auto& [key, value] : company->items())
            if (key != "apikey" && key != "details") companyRecord[key] = value;

        // Entries that are not strings are dropped and a missing list becomes an empty one, so the
        // client can rely on getting an array of strings.
        Json permissions = Json::array();
        if (a.contains("permissions") && a["permissions"].is_array())
            for (const auto& p : a["permissions"])
                if (p.is_string()) permissions.push_back(p);

        Json data = Json::object();
        data["user"] = user;
        data["company"] = companyRecord;
        data["permissions"] = permissions;
        sendEnvelope(call.res, 200, "OK", data);
    });

    // Company logo: a public upload.
    addRoute("GET", R"(/uploads/company_(\d+)/logo\.png)", "logo", [this](Call& call) {
        auto id = ContentStore::parseId(call.groups[0]);
        // companyId is read only when the number in the path could be parsed. The number of any
        // other company gives the same 404 as a missing logo file.
        auto bytes = id && *id == companyId() ? content.bytes({"logo.png"}) : std::nullopt;
        if (!bytes) {
            sendEnvelope(call.res, 404, "Not found.");
            return;
        }
        sendBytes(call.res, std::move(*bytes), "image/png");
    });

    // The printable AR marker sheets: public pages of the editions' web site.
    addRoute("GET", R"(/markers/([A-Za-z0-9_-]+\.(?:pdf|png)))", "markers", [this](Call& call) {
        // The pattern admits one name without slashes and with a single dot before pdf or png, so
        // the captured text names one file directly inside the markers folder.
        auto bytes = content.bytes({"markers", call.groups[0]});
        if (!bytes) {
            sendEnvelope(call.res, 404, "Not found.");
            return;
        }
        sendBytes(call.res, std::move(*bytes), contentTypeFor(call.groups[0]));
    });

    // Paged project list: projects [from, to) in id order.
    addRoute("GET", kApi + "project/list", "project.list", [this, project](Call& call) {
        if (!signedIn(call)) return;
        std::optional<std::int64_t> from, to;
        if (!queryIndex(call.req, "from", from) || !queryIndex(call.req, "to", to)) {
            sendEnvelope(call.res, 422, "from and to must be non-negative integers.");
            return;
        }
        const std::int64_t first = from.value_or(0);
        // Equal values are allowed and give an empty page; only a range that runs backwards is
        // refused.
        if (to && *to < first) {
            sendEnvelope(call.res, 422, "to must not be smaller than from.");
            return;
        }
        std::vector<std::shared_ptr<const Json>> projects;
        // Projects are filtered before they are counted, so from and to are positions in the list
        // of this company's projects, not project ids. One broken project.json makes the whole
        // list fail, because project throws.
        for (auto id : content.numericFolders({"projects"}))
            if (auto record = project(std::to_string(id))) projects.push_back(record);
        const auto total = std::int64_t(projects.size());
        // The end is cut to the number of projects. With 5 projects, from=2 and to=10 give end 5
        // and the entries 2, 3 and 4; from=7 skips the loop and gives an empty array, not an
        // error.
        const std::int64_t end = std::min(total, to.value_or(total));
        Json data = Json::array();
        for (std::int64_t i = first; i < end; ++i) data.push_back(*projects[std::size_t(i)]);
        sendEnvelope(call.res, 200, "OK", data);
    });

    addRoute("GET", kApi + R"(project/(\d+)/screenshot/([^/]+))", "project.screenshot",
             [this, projectOr404, projectFolder](Call& call) {
                 // The order matters: the sign-in is checked before anything is said about the
                 // project, and projectOr404 has to accept the id before projectFolder
                 // dereferences the parsed number.
                 if (!signedIn(call) || !projectOr404(call)) return;
                 auto bytes = content.bytes({"projects", projectFolder(call), "screenshots", call.groups[1]});
                 if (!bytes) {
                     sendEnvelope(call.res, 404, "Screenshot not found.");
                     return;
                 }
                 sendBytes(call.res, std::move(*bytes), contentTypeFor(call.groups[1]));
             });

    addRoute("GET", kApi + R"(project/(\d+)/download)", "project.download", [this, projectOr404, projectFolder](Call& call) {
        if (!signedIn(call)) return;
        auto record = projectOr404(call);
        if (!record) return;
        const auto version = param(call.req, "version");
        if (!version || version->empty()) {
            sendEnvelope(call.res, 422, "The version field is required.");
            return;
        }
        // The version becomes a folder name, so it must first appear in the project's own record.
        // A folder that exists on disk but is not listed there is not served.
        bool known = false;
        if (record->contains("versions") && (*record)["versions"].is_array())
            for (const auto& v : (*record)["versions"]) known = known || textMember(v, "version") == *version;
        // An unlisted version, another platform and a missing bundle end in the same 404, and the
        // file is read only once the first two have been ruled out.
        auto bytes = known && platformServed(call.req)
                         ? content.bytes({"projects", projectFolder(call), "versions", *version, "bundle.glb"})
                         : std::nullopt;
        if (!bytes) {
            sendEnvelope(call.res, 404, "Version not found.");
            return;
        }
        sendBytes(call.res, std::move(*bytes), "application/octet-stream");
    });

    // Company-level requests, authorised by the company API key alone.
    addRoute("GET", kApi + R"(company/(\d+)/demo/download)", "company.demo.download", [this](Call& call) {
        // A number that does not parse is passed on as -1. Parsed ids are not negative, so it
        // cannot be mistaken for a real company.
        if (!checkCompanyKey(call, ContentStore::parseId(call.groups[0]).value_or(-1))) return;
        auto bytes = platformServed(call.req) ? content.bytes({"demo", "bundle.glb"}) : std::nullopt;
        if (!bytes) {
            sendEnvelope(call.res, 404, "No demo model.");
            return;
        }
        sendBytes(call.res, std::move(*bytes), "application/octet-stream");
    });
    addRoute("GET", kApi + R"(company/(\d+)/demo)", "company.details", [this](Call& call) {
        if (!checkCompanyKey(call, ContentStore::parseId(call.groups[0]).value_or(-1))) return;
        auto company = requiredJson({"company.json"});
        // The details are an optional part of company.json, so their absence is a 404, while a
        // missing company.json makes requiredJson throw and ends as a 500.
        if (!company->contains("details") || !(*company)["details"].is_object()) {
            sendEnvelope(call.res, 404, "No company details.");
            return;
        }
        sendEnvelope(call.res, 200, "OK", (*company)["details"]);
    });

    // Documents, temporary links and document downloads.
    addRoute("GET", kApi + R"(project/(\d+)/contents)", "project.contents", [this, projectOr404, projectFolder](Call& call) {
        if (!signedIn(call) || !projectOr404(call)) return;
        // A project without documents.json has an empty list and still answers 200; a file that is
        // not an array is a content error.
        sendEnvelope(call.res, 200, "OK", optionalArray({"projects", projectFolder(call), "documents.json"}));
    });
    addRoute("GET", kApi + R"(project/(\d+)/contents/view/([^/]+))", "project.contents.view",
             [this, projectOr404, projectFolder, document](Call& call) {
                 if (!signedIn(call) || !projectOr404(call)) return;
                 const std::string folder = projectFolder(call);
                 const std::string& filename = call.groups[1];
                 // The document must be listed and also exist on disk. Checking both now keeps a
                 // link from being handed out that could only lead to a 404.
                 if (!document(folder, filename) || !content.isFile({"projects", folder, "documents", filename})) {
                     sendEnvelope(call.res, 404, "Document not found.");
                     return;
                 }
                 // The folder name was written from a number, so stoll cannot fail on it. The link
                 // is stored with the project and the file name; when it is opened, the path
                 // supplies the project and the stored link supplies the name.
                 const std::string link = state.createTemporaryLink(std::stoll(folder), filename, now(), temporaryLinkLifetime());
                 if (link.empty()) {
                     sendEnvelope(call.res, 500, "Could not create a temporary link.");
                     return;
                 }
                 sendEnvelope(call.res, 200, "OK", link);
             });
    addRoute("GET", kApi + R"(project/(\d+)/contents/download/([^/]+))", "project.contents.download",
             [this, projectOr404, projectFolder, document](Call& call) {
                 if (!signedIn(call) || !projectOr404(call)) return;
                 const std::string folder = projectFolder(call);
                 // The file is read only when documents.json lists it, so a file that was merely
                 // dropped into the folder answers 404.
                 auto bytes = document(folder, call.groups[1]) ? content.bytes({"projects", folder, "documents", call.groups[1]})
                                                               : std::nullopt;
                 if (!bytes) {
                     sendEnvelope(call.res, 404, "Document not found.");
                     return;
                 }
                 sendBytes(call.res, std::move(*bytes), contentTypeFor(call.groups[1]));
             });
    // Opened in a browser without headers: the link itself is the authorisation, once.
    addRoute("GET", kApi + R"(project/(\d+)/contents/([^/]+))", "project.contents.templink", [this, projectFolder](Call& call) {
        const std::string folder = projectFolder(call);
        const auto use = state.useTemporaryLink(call.groups[1], std::stoll(folder), now());
        // A link that was never issued is told apart from one that no longer works: the first
        // gives 404, and every state other than Valid gives 410.
        if (use.state == StateStore::LinkState::Unknown) {
            sendEnvelope(call.res, 404, "This link is not valid.");
            return;
        }
        if (use.state != StateStore::LinkState::Valid) {
            sendEnvelope(call.res, 410, "This link has expired.");
            return;
        }
        auto bytes = content.bytes({"projects", folder, "documents", use.filename});
        if (!bytes) {
            sendEnvelope(call.res, 404, "Document not found.");
            return;
        }
        sendBytes(call.res, std::move(*bytes), contentTypeFor(use.filename));
        call.res.set_header("Content-Disposition", "inline; filename=\"" + use.filename + "\"");
        // The link is meant for one use, so browsers and proxies are told not to keep a copy that
        // could be shown again later.
        call.res.set_header("Cache-Control", "no-store");
    });

    addRoute("GET", kApi + R"(project/(\d+)/team)", "project.team", [this, projectOr404, projectFolder](Call& call) {
        if (!signedIn(call) || !projectOr404(call)) return;
        sendEnvelope(call.res, 200, "OK", optionalArray({"projects", projectFolder(call), "team.json"}));
    });

    // Libraries with their items.
    auto library = [this](std::int64_t id) {
        // A project that lists a library without a library.json is broken content, so this throws
        // and the request ends as a 500, not a 404.
        auto record = requiredJson({"libraries", std::to_string(id), "library.json"});
        if (!record->is_object()) throw ContentError("library " + std::to_string(id) + " is not a JSON object");
        return record;
    };
    addRoute("GET", kApi + R"(project/(\d+)/libraries)", "project.libraries",
             [this, projectOr404, projectFolder, library](Call& call) {
                 if (!signedIn(call) || !projectOr404(call)) return;
                 const std::string folder = projectFolder(call);
                 Json data = Json::array();
                 for (const auto& idValue : optionalArray({"projects", folder, "libraries.json"})) {
                     if (!idValue.is_number_integer())
                         throw ContentError("libraries.json of project " + folder + " holds a non-integer id");
                     const auto id = idValue.get<std::int64_t>();
                     auto record = library(id);
                     // The record is copied without "item_ids" because the full item records take
                     // their place under "items" below. The pivot is set after the copy, so it
                     // replaces a member of that name in library.json.
                     Json out = Json::object();
                     for (const auto& [key, value] : record->items())
                         if (key != "item_ids") out[key] = value;
                     Json pivot = Json::object();
                     pivot["project_id"] = std::stoll(folder);
                     pivot["library_id"] = id;
                     out["pivot"] = pivot;
                     Json items = Json::array();
                     if (record->contains("item_ids") && (*record)["item_ids"].is_array()) {
                         for (const auto& itemId : (*record)["item_ids"]) {
                             if (!itemId.is_number_integer())
                                 throw ContentError("library " + std::to_string(id) + " holds a non-integer item id");
                             // Each item's record is copied whole into the answer. One listed item
                             // without an item.json fails the entire request, since requiredJson
                             // throws.
                             items.push_back(
                                 *requiredJson({"library-items", std::to_string(itemId.get<std::int64_t>()), "item.json"}));
                         }
                     }
                     out["items"] = items;
                     data.push_back(out);
                 }
                 Json body = Json::object();
                 // The body is sent as it stands, so this number has to be kept equal to the HTTP
                 // status given to sendJson.
                 body["status"] = 200;
                 body["message"] = "OK";
                 body["success"] = true;
                 body["data"] = data;
                 sendJson(call.res, 200, body);
             });

    // Item bundles; requested with the "Authorization" header only.
    addRoute("GET", kApi + R"(project/(\d+)/library/(\d+)/item/(\d+)/download)", "project.library.item.download",
             [this, projectOr404, projectFolder, library](Call& call) {
                 if (!signedIn(call, false) || !projectOr404(call)) return;
                 const auto libraryId = ContentStore::parseId(call.groups[1]);
                 const auto itemId = ContentStore::parseId(call.groups[2]);
                 std::optional<std::string> bytes;
                 // The item must belong to the library and the library to the project. If project
                 // 3 lists library 7 and that holds item 12, then 3/7/12 is served and 3/7/13
                 // answers 404. The project's list is checked before library is called, so an
                 // unlisted number gives a 404 instead of a content error.
                 if (libraryId && itemId && platformServed(call.req) &&
                     idListed(optionalArray({"projects", projectFolder(call), "libraries.json"}), *libraryId)) {
                     auto record = library(*libraryId);
                     if (record->contains("item_ids") && idListed((*record)["item_ids"], *itemId))
                         bytes = content.bytes({"library-items", std::to_string(*itemId), "bundle.glb"});
                 }
                 if (!bytes) {
                     sendEnvelope(call.res, 404, "Library item not found.");
                     return;
                 }
                 sendBytes(call.res, std::move(*bytes), "application/octet-stream");
             });

    // Floors, and the saving of the floor layout.
    addRoute("GET", kApi + R"(project/(\d+)/floors)", "project.floors", [this, projectOr404, projectFolder](Call& call) {
        // These are the floors from the content folder. Saving a layout does not change them; what
        // was saved is kept in the state and read by the floors/saved route.
        if (!signedIn(call) || !projectOr404(call)) return;
        sendEnvelope(call.res, 200, "OK", optionalArray({"projects", projectFolder(call), "floors.json"}));
    });
    addRoute(
        "POST", kApi + R"(project/(\d+)/floors/save)", "project.floors.save", [this, projectOr404, projectFolder](Call& call) {
            auto account = signedIn(call);
            if (!account || !projectOr404(call)) return;
            const auto text = param(call.req, "configuration_json");
            if (!text) {
                sendEnvelope(call.res, 422, "The configuration_json field is required.");
                return;
            }
            // With exceptions turned off, bad text gives a discarded value, which can be answered
            // with 422; a thrown parse error would reach dispatch and become a 500.
            const auto parsed = Json::parse(*text, nullptr, false);
            if (parsed.is_discarded() || !parsed.is_object() || !parsed.contains("floorIds") || !parsed["floorIds"].is_object()) {
                sendEnvelope(call.res, 422, "configuration_json must be a JSON object with a floorIds object.");
                return;
            }
            const auto projectId = std::stoll(projectFolder(call));
            // The text is stored just as it was received; the parsed form serves only to check it.
            // The id of the signed-in user is saved with it, which is why account is kept above.
            if (!state.saveFloorsConfiguration(projectId, account->id, *text, now())) {
                sendEnvelope(call.res, 500, "Could not save the floors configuration.");
                return;
            }
            Json data = Json::object();
            data["project_id"] = projectId;
            sendEnvelope(call.res, 200, "Floors configuration saved.", data);
        });
    // What was last saved for a project, for the signed-in user (the admin route needs the admin key).
    addRoute("GET", kApi + R"(project/(\d+)/floors/saved)", "project.floors.saved", [this, projectOr404, projectFolder](Call& call) {
        if (!signedIn(call) || !projectOr404(call)) return;
        auto saved = state.floorsConfiguration(std::stoll(projectFolder(call)));
        // Parsed again so that the layout goes into the answer as JSON and not as one quoted
        // string. Stored text that does not parse is answered like a project with nothing saved.
        const auto parsed = saved ? Json::parse(*saved, nullptr, false) : Json();
        if (!saved || parsed.is_discarded()) {
            sendEnvelope(call.res, 404, "No floors configuration saved for this project.");
            return;
        }
        sendEnvelope(call.res, 200, "OK", parsed);
    });
}

}  // namespace Ardentix::Portal
