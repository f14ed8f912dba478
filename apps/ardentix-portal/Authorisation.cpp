// Who may call: the application identity key, the bearer token, the company API key, the model key.
#include <httplib.h>
#include <nlohmann/json.hpp>

#include "ardentix-portal/Security.h"
#include "ardentix-portal/ServerImpl.h"

namespace Ardentix::Portal {

// Answers the request itself when it returns false, so the caller must send nothing more. The
// outdated list is tried before the accepted one: a key that stands in both gets 426 and the
// request to update.
bool ServerImpl::checkIdentity(Call& call) {
    const std::string key = header(call.req, "x-identity-key");
    auto config = requiredJson({"portal.json"});
    // A missing or malformed list counts as empty, so a faulty portal.json leads to a refused key
    // and not to an accepted one.
    auto listed = [&](const char* list) {
        if (!config->is_object() || !config->contains("identity_keys")) return false;
        const auto& keys = (*config)["identity_keys"];
        if (!keys.is_object() || !keys.contains(list) || !keys[list].is_array()) return false;
        for (const auto& k : keys[list])
            if (k.is_string() && Security::constantTimeEquals(k.get<std::string>(), key)) return true;
        return false;
    };
    if (key.empty()) {
        sendEnvelope(call.res, 401, "The application identity key is missing.");
        return false;
    }
    if (listed("outdated")) {
        sendEnvelope(call.res, 426, "This version of the app is no longer supported. Please update the app.");
        return false;
    }
    if (!listed("accepted")) {
        sendEnvelope(call.res, 401, "The application identity key is not valid.");
        return false;
    }
    return true;
}

// Goes from the bearer token to an account id and from there to the entry in accounts.json. An
// empty result means the answer has been sent. A token whose account is no longer listed gets the
// same 401 as an unknown token.
std::optional<Account> ServerImpl::signedIn(Call& call, bool requireIdentity) {
    if (requireIdentity && !checkIdentity(call)) return std::nullopt;
    const auto accountId = state.accountForToken(bearerToken(call.req), now());
    if (accountId) {
        auto accounts = requiredJson({"accounts.json"});
        if (accounts->is_array()) {
            for (std::size_t i = 0; i < accounts->size(); ++i) {
                const auto& a = (*accounts)[i];
                // The result carries the accounts document together with the index, and the index
                // has a meaning only for that same array.
                if (a.is_object() && a.contains("id") && a["id"].is_number_integer() && a["id"].get<std::int64_t>() == *accountId)
                    return Account{*accountId, accounts, i};
            }
        }
    }
    sendEnvelope(call.res, 401, "Unauthenticated.");
    return std::nullopt;
}

// The key is checked before the id, so a caller without a valid key gets 401 whatever company is
// in the path and learns nothing about which id exists. An empty header is refused before the
// comparison, so it cannot match an empty apikey.
bool ServerImpl::checkCompanyKey(Call& call, std::int64_t companyIdInPath) {
    auto company = requiredJson({"company.json"});
    const std::string key = header(call.req, "x-api-key");
    const bool valid = company->is_object() && company->contains("apikey") && (*company)["apikey"].is_string() && !key.empty() &&
                       Security::constantTimeEquals((*company)["apikey"].get<std::string>(), key);
    if (!valid) {
        sendEnvelope(call.res, 401, "The company API key is missing or not valid.");
        return false;
    }
    if (companyIdInPath != companyId()) {
        sendEnvelope(call.res, 404, "Company not found.");
        return false;
    }
    return true;
}

// Looks through the numbered model folders until a key equals the bearer token. The first match
// wins, so keys must be unique, which checkModels tests. Folders with a missing or malformed
// model.json are passed over. Without a usable kind or project_id the model keeps the defaults of
// Model.
std::optional<Model> ServerImpl::modelFromKey(Call& call) {
    const std::string key = bearerToken(call.req);
    // Skips the search for an empty token, which could otherwise match a model whose key is an
    // empty text.
    if (!key.empty()) {
        for (auto id : content.numericFolders({"models"})) {
            auto model = content.json({"models", std::to_string(id), "model.json"});
            if (!model || !model->is_object() || !model->contains("key") || !(*model)["key"].is_string()) continue;
            if (!Security::constantTimeEquals((*model)["key"].get<std::string>(), key)) continue;
            Model m;
            m.id = id;
            if (model->contains("kind") && (*model)["kind"].is_string()) m.kind = (*model)["kind"].get<std::string>();
            if (model->contains("project_id") && (*model)["project_id"].is_number_integer())
                m.projectId = (*model)["project_id"].get<std::int64_t>();
            return m;
        }
    }
    sendServiceMessage(call.res, 401, "Unauthenticated.");
    return std::nullopt;
}

}  // namespace Ardentix::Portal
