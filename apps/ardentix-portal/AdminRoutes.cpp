// Administration: fault rules and inspection of saved state, behind the admin key.
#include <httplib.h>
#include <nlohmann/json.hpp>

#include "ardentix-portal/Security.h"
#include "ardentix-portal/ServerImpl.h"

namespace Ardentix::Portal {

void ServerImpl::registerAdminRoutes() {
    // Returns false after it has already sent the answer, so a handler must then return without
    // writing another. Without a configured admin key the routes answer 404, as if they did not
    // exist. That test comes first so that an empty header is not compared with an empty key.
    auto guard = [this](Call& call) {
        if (options.adminKey.empty()) {
            sendEnvelope(call.res, 404, "Not found.");
            return false;
        }
        if (!Security::constantTimeEquals(options.adminKey, header(call.req, "x-admin-key"))) {
            sendEnvelope(call.res, 401, "The admin key is missing or not valid.");
            return false;
        }
        return true;
    };
    auto listRules = [this](Call& call) {
        Json rules = Json::array();
        for (const auto& rule : faults.rules()) rules.push_back(formatFaultRule(rule));
        Json body = Json::object();
        body["rules"] = rules;
        sendJson(call.res, 200, body);
    };

    // Handlers run after this function has returned, so guard and listRules, which are locals, are
    // captured by value. The captured this means the server object has to outlive its routes.
    addRoute("GET", "/admin/faults", "admin.faults", [guard, listRules](Call& call) {
        if (guard(call)) listRules(call);
    });
    addRoute("DELETE", "/admin/faults", "admin.faults", [this, guard, listRules](Call& call) {
        if (!guard(call)) return;
        faults.clear();
        listRules(call);
    });
    addRoute("POST", "/admin/faults", "admin.faults", [this, guard, listRules](Call& call) {
        if (!guard(call)) return;
        // With exceptions switched off, invalid JSON gives a discarded value that is neither array
        // nor object, so it ends in the 422 below.
        auto body = Json::parse(call.req.body, nullptr, false);
        // A bare array always replaces the rules. Rules are added to the present ones only when
        // the object form says replace is false. A replace member that is not a boolean is
        // ignored.
        bool replace = true;
        const Json* list = nullptr;
        if (body.is_array()) {
            list = &body;
        } else if (body.is_object() && body.contains("rules") && body["rules"].is_array()) {
            list = &body["rules"];
            if (body.contains("replace") && body["replace"].is_boolean()) replace = body["replace"].get<bool>();
        }
        if (!list) {
            sendEnvelope(call.res, 422, "Expected {\"rules\": [...], \"replace\": true} or an array of rules.");
            return;
        }
        // The whole list is parsed before the fault rules are touched, so one bad entry leaves the
        // rules in force unchanged. An empty list is accepted and, when replacing, removes them
        // all.
        std::vector<FaultRule> parsed;
        for (const auto& entry : *list) {
            std::string error;
            std::optional<FaultRule> rule;
            if (entry.is_string()) {
                rule = parseFaultRule(entry.get<std::string>(), &error);
            } else if (entry.is_object() && entry.contains("route") && entry["route"].is_string() && entry.contains("kind") &&
                       entry["kind"].is_string()) {
                // The object form is rewritten as text so that one parser handles both: route "a",
                // kind "b" and arg 5 become "a:b:5". An arg that is not an integer is left out.
                std::string text = entry["route"].get<std::string>() + ":" + entry["kind"].get<std::string>();
                if (entry.contains("arg") && entry["arg"].is_number_integer())
                    text += ":" + std::to_string(entry["arg"].get<long>());
                rule = parseFaultRule(text, &error);
            } else {
                error = "a rule is a \"ROUTE:KIND[:ARG]\" text or {\"route\", \"kind\", \"arg\"}";
            }
            if (!rule) {
                sendEnvelope(call.res, 422, error);
                return;
            }
            parsed.push_back(*rule);
        }
        if (replace) {
            faults.replace(std::move(parsed));
        } else {
            for (auto& rule : parsed) faults.add(std::move(rule));
        }
        listRules(call);
    });
    addRoute("GET", R"(/admin/projects/(\d+)/floors-configuration)", "admin.floors", [this, guard](Call& call) {
        if (!guard(call)) return;
        auto id = ContentStore::parseId(call.groups[0]);
        // An id that does not parse and a project without a saved configuration end in the same
        // 404.
        auto saved = id ? state.floorsConfiguration(*id) : std::nullopt;
        if (!saved) {
            sendEnvelope(call.res, 404, "No floors configuration saved for this project.");
            return;
        }
        sendBytes(call.res, *saved, "application/json");
    });
}

}  // namespace Ardentix::Portal
