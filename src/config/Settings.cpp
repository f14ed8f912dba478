#include "config/Settings.h"

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "platform/engine/Log.h"
#include "platform/http/Http.h"
#include "platform/json/JsonFull.h"

namespace fs = std::filesystem;

namespace Ardentix {

namespace {

using Engine::Json::Value;

// Reads one document into a Settings copy; the first problem ends the reading.
class Reader {
public:
    Reader(Settings& out, std::string_view origin, std::string baseFolder)
        : out_(out), origin_(origin), baseFolder_(std::move(baseFolder)) {}

    SettingsStatus read(const Value& root) {
        if (!root.is_object()) return fail("", std::string("the settings must be a JSON object, found ") + typeName(root));
        for (auto it = root.begin(); it != root.end(); ++it) {
            if (!readTop(it.key(), it.value())) return status_;
        }
        return status_;
    }

private:
    static const char* typeName(const Value& v) { return Engine::Json::typeName(v); }

    SettingsStatus fail(const std::string& key, const std::string& what) {
        std::string text = "Settings " + std::string(origin_) + ": ";
        if (!key.empty()) text += "key \"" + key + "\" ";
        text += what;
        status_ = SettingsStatus::failure(std::move(text));
        return status_;
    }
    bool failed(const std::string& key, const std::string& what) {
        fail(key, what);
        return false;
    }
    bool wrongType(const std::string& key, const char* expected, const Value& v) {
        return failed(key, std::string("must be ") + expected + ", found " + typeName(v));
    }

    bool string(const std::string& key, const Value& v, std::string& out) {
        if (!v.is_string()) return wrongType(key, "a string", v);
        out = v.get<std::string>();
        return true;
    }

    static bool isHttpUrl(const std::string& url) {
        for (const char* scheme : {"https://", "http://"}) {
            const std::string_view s(scheme);
            if (url.size() > s.size() && url.compare(0, s.size(), s) == 0 && url[s.size()] != '/') return true;
        }
        return false;
    }
    static bool hasControl(const std::string& s) {
        for (unsigned char c : s)
            if (c < 0x20 || c == 0x7f) return true;
        return false;
    }

public:
    // Shared with the overrides.
    static std::optional<std::string> portalUrlError(std::string& url) {
        while (!url.empty() && url.back() == '/') url.pop_back();
        if (!isHttpUrl(url) || hasControl(url) || url.find(' ') != std::string::npos)
            return "must be an http or https URL (scheme and host, no trailing slash)";
        return std::nullopt;
    }
    static std::optional<std::string> modelServiceUrlError(const std::string& url) {
        if (!isHttpUrl(url) || hasControl(url) || url.find(' ') != std::string::npos)
            return "must be an http or https URL";
        if (url.size() < 5 || url.compare(url.size() - 5, 5, "/api/") != 0) return "must end with \"/api/\"";
        return std::nullopt;
    }

private:
    bool portalUrl(const std::string& key, const Value& v, std::string& out) {
        std::string url;
        if (!string(key, v, url)) return false;
        if (auto e = portalUrlError(url)) return failed(key, *e);
        out = std::move(url);
        return true;
    }
    bool link(const std::string& key, const Value& v, std::string& out) {
        std::string url;
        if (!string(key, v, url)) return false;
        if (!url.empty() && (!isHttpUrl(url) || hasControl(url))) return failed(key, "must be empty or an http or https URL");
        out = std::move(url);
        return true;
    }
    bool boolean(const std::string& key, const Value& v, bool& out) {
        if (!v.is_boolean()) return wrongType(key, "a boolean", v);
        out = v.get<bool>();
        return true;
    }
    bool path(const std::string& key, const Value& v, std::string& out) {
        std::string p;
        if (!string(key, v, p)) return false;
        if (hasControl(p)) return failed(key, "must be a file path");
        out = std::move(p);
        return true;
    }

    bool readTop(const std::string& key, const Value& v) {
        Settings& s = out_;
        if (key == "portalUrls") return portalUrls(v);
        if (key == "branch") {
            if (!v.is_string()) return wrongType(key, "a string", v);
            auto b = branchFromName(v.get<std::string>());
            if (!b) return failed(key, "must be one of \"Develop\", \"Testing\", \"Acceptance\", \"Production\"");
            s.branch = *b;
            return true;
        }
        if (key == "appIdentityKey") {
            std::string k;
            if (!string(key, v, k)) return false;
            bool alnum = k.size() == 32;
            for (unsigned char c : k) alnum = alnum && std::isalnum(c) && c < 0x80;
            if (!alnum) return failed(key, "must be 32 letters or digits");
            s.appIdentityKey = std::move(k);
            return true;
        }
        if (key == "companies") return companies(v);
        if (key == "selectedCompany") return string(key, v, s.selectedCompany);
        if (key == "encryptionKey") {
            std::string k;
            if (!string(key, v, k)) return false;
            bool ascii = true;
            for (unsigned char c : k) ascii = ascii && c >= 0x20 && c < 0x7f;
            if (!ascii || (k.size() != 16 && k.size() != 24 && k.size() != 32))
                return failed(key, "must be 16, 24 or 32 printable ASCII characters (has " + std::to_string(k.size()) +
                                       " bytes)");
            s.encryptionKey = std::move(k);
            return true;
        }
        if (key == "modelServiceUrl") {
            std::string url;
            if (!string(key, v, url)) return false;
            if (auto e = modelServiceUrlError(url)) return failed(key, *e);
            s.modelServiceUrl = std::move(url);
            return true;
        }
        if (key == "markerSheetUrl") return link(key, v, s.markerSheetUrl);
        if (key == "markerSheetUrlWintorpe") return link(key, v, s.markerSheetUrlWintorpe);
        if (key == "storeUrlAndroid") return link(key, v, s.storeUrlAndroid);
        if (key == "storeUrlIos") return link(key, v, s.storeUrlIos);
        if (key == "storeUrlAndroidWintorpe") return link(key, v, s.storeUrlAndroidWintorpe);
        if (key == "storeUrlIosWintorpe") return link(key, v, s.storeUrlIosWintorpe);
        if (key == "mapSearchUrl") {
            std::string url;
            if (!link(key, v, url)) return false;
            if (!url.empty() && url.find("{q}") == std::string::npos) return failed(key, "must contain the placeholder \"{q}\"");
            s.mapSearchUrl = std::move(url);
            return true;
        }
        if (key == "developmentBuild") return boolean(key, v, s.developmentBuild);
        if (key == "caBundle") {
            std::string p;
            if (!path(key, v, p)) return false;
            if (!p.empty()) {
                fs::path file(p);
                if (file.is_relative() && !baseFolder_.empty()) file = fs::path(baseFolder_) / file;
                std::error_code ec;
                if (!fs::is_regular_file(file, ec)) return failed(key, "names no readable file: \"" + file.string() + "\"");
                p = file.lexically_normal().string();
            }
            s.caBundle = std::move(p);
            return true;
        }
        if (key == "demoAccount") return demoAccount(v);
        if (key == "analyticsLogFile") return path(key, v, s.analyticsLogFile);
        if (key == "ar") return ar(v);
        return failed(key, "is unknown");
    }

    bool portalUrls(const Value& v) {
        if (!v.is_object()) return wrongType("portalUrls", "an object", v);
        for (auto it = v.begin(); it != v.end(); ++it) {
            const std::string key = "portalUrls." + it.key();
            auto b = branchFromName(it.key());
            if (!b) return failed(key, "is unknown (the branches are Develop, Testing, Acceptance, Production)");
            if (!portalUrl(key, it.value(), out_.portalUrls[static_cast<std::size_t>(*b)])) return false;
        }
        return true;
    }

    bool number(const std::string& key, const Value& v, double low, double high, double& out) {
        if (!v.is_number()) return wrongType(key, "a number", v);
        const double x = v.get<double>();
        if (!(x > low && x <= high)) return failed(key, "must be more than " + trim(low) + " and at most " + trim(high));
        out = x;
        return true;
    }
    bool integer(const std::string& key, const Value& v, int low, int high, int& out) {
        if (!v.is_number_integer()) return wrongType(key, "an integer", v);
        const auto x = v.get<std::int64_t>();
        if (x < low || x > high)
            return failed(key, "must lie between " + std::to_string(low) + " and " + std::to_string(high));
        out = static_cast<int>(x);
        return true;
    }
    static std::string trim(double x) {
        std::ostringstream s;
        s << x;
        return s.str();
    }

    // Member by member: keys an overlay leaves out keep their values.
    bool ar(const Value& v) {
        if (!v.is_object()) return wrongType("ar", "an object", v);
        ArSettings& a = out_.ar;
        for (auto it = v.begin(); it != v.end(); ++it) {
            const std::string key = "ar." + it.key();
            const std::string& name = it.key();
            const Value& m = it.value();
            bool ok = true;
            if (name == "camera") ok = path(key, m, a.camera);
            else if (name == "cameraWidth") ok = integer(key, m, 16, 8192, a.cameraWidth);
            else if (name == "cameraHeight") ok = integer(key, m, 16, 8192, a.cameraHeight);
            else if (name == "cameraFps") ok = number(key, m, 0, 240, a.cameraFps);
            else if (name == "cameraFieldOfView") ok = number(key, m, 1, 170, a.cameraFieldOfView);
            else if (name == "cameraIntrinsics") {
                if (!m.is_array() || (!m.empty() && m.size() != 4))
                    return failed(key, "must be empty or an array of 4 numbers (fx, fy, cx, cy in pixels)");
                std::vector<double> k;
                for (const Value& x : m) {
                    if (!x.is_number()) return failed(key, "must hold numbers only");
                    k.push_back(x.get<double>());
                }
                if (!k.empty() && !(k[0] > 0 && k[1] > 0)) return failed(key, "focal lengths (fx, fy) must be more than 0");
                a.cameraIntrinsics = std::move(k);
            } else if (name == "markerFamily") {
                ok = string(key, m, a.markerFamily);
                if (ok && a.markerFamily != "tag36h11" && a.markerFamily != "tag25h9" && a.markerFamily != "tag16h5")
                    ok = failed(key, "must be one of \"tag36h11\", \"tag25h9\", \"tag16h5\"");
            } else if (name == "markerId") ok = integer(key, m, 0, 586, a.markerId);
            else if (name == "markerSize") ok = number(key, m, 0, 1, a.markerSize);
            else if (name == "modelScale") ok = number(key, m, 0, 10, a.modelScale);
            else if (name == "trackingHoldSeconds") {
                if (!m.is_number() || m.get<double>() < 0) return failed(key, "must be a number of seconds, 0 or more");
                a.trackingHoldSeconds = m.get<double>();
            } else return failed(key, "is unknown");
            if (!ok) return false;
        }
        return true;
    }

    bool demoAccount(const Value& v) {
        if (!v.is_object()) return wrongType("demoAccount", "an object", v);
        for (auto it = v.begin(); it != v.end(); ++it) {
            const std::string key = "demoAccount." + it.key();
            if (it.key() == "email") {
                if (!string(key, it.value(), out_.demoAccount.email)) return false;
            } else if (it.key() == "password") {
                if (!string(key, it.value(), out_.demoAccount.password)) return false;
            } else {
                return failed(key, "is unknown");
            }
        }
        return true;
    }

    bool companies(const Value& v) {
        if (!v.is_array()) return wrongType("companies", "an array", v);
        if (v.empty()) return failed("companies", "must hold at least one company preset");
        std::vector<CompanyPreset> list;
        for (std::size_t i = 0; i < v.size(); ++i) {
            CompanyPreset c;
            if (!company("companies[" + std::to_string(i) + "]", v[i], c)) return false;
            list.push_back(std::move(c));
        }
        out_.companies = std::move(list);
        return true;
    }

    bool company(const std::string& at, const Value& v, CompanyPreset& c) {
        if (!v.is_object()) return wrongType(at, "an object", v);
        for (const char* required : {"appName", "companyID"}) {
            if (!v.contains(required)) return failed(at + "." + required, "is missing");
        }
        for (auto it = v.begin(); it != v.end(); ++it) {
            const std::string& name = it.key();
            const std::string key = at + "." + name;
            const Value& m = it.value();
            bool ok = true;
            if (name == "appName") {
                ok = string(key, m, c.appName);
                if (ok && c.appName.empty()) ok = failed(key, "must not be empty");
            } else if (name == "companyID") {
                if (!m.is_number_integer()) return wrongType(key, "an integer", m);
                const auto id = m.get<std::int64_t>();
                if (id < 0 || id > INT32_MAX) return failed(key, "must be a non-negative 32-bit integer");
                c.companyID = static_cast<std::int32_t>(id);
            } else if (name == "companyApiKey") {
                ok = string(key, m, c.companyApiKey);
            } else if (name == "primaryColor") {
                ok = color(key, m, c.primaryColor);
            } else if (name == "logo") {
                ok = path(key, m, c.logo);
            } else if (name == "bundleId") {
                ok = string(key, m, c.bundleId);
            } else if (name == "customStartScreen") {
                ok = string(key, m, c.customStartScreen);
            } else if (name == "icon") {
                ok = path(key, m, c.icon);
            } else if (name == "splashImages") {
                if (!m.is_array()) return wrongType(key, "an array of strings", m);
                c.splashImages.clear();
                for (std::size_t i = 0; ok && i < m.size(); ++i) {
                    std::string p;
                    ok = path(key + "[" + std::to_string(i) + "]", m[i], p);
                    c.splashImages.push_back(std::move(p));
                }
            } else {
                return failed(key, "is unknown");
            }
            if (!ok) return false;
        }
        return true;
    }

    bool color(const std::string& key, const Value& v, glm::vec4& out) {
        if (!v.is_array() || (v.size() != 3 && v.size() != 4))
            return failed(key, std::string("must be an array of 3 or 4 numbers (RGBA, 0..1), found ") + typeName(v));
        glm::vec4 c{0, 0, 0, 1};
        for (std::size_t i = 0; i < v.size(); ++i) {
            if (!v[i].is_number()) return failed(key, "must hold numbers only");
            const double x = v[i].get<double>();
            if (!(x >= 0.0 && x <= 1.0)) return failed(key, "components must lie between 0 and 1");
            c[static_cast<int>(i)] = static_cast<float>(x);
        }
        out = c;
        return true;
    }

    Settings& out_;
    std::string_view origin_;
    std::string baseFolder_;
    SettingsStatus status_;
};

SettingsStatus finalCheck(const Settings& s, std::string_view origin) {
    const std::string where = "Settings " + std::string(origin) + ": ";
    if (!s.companies.empty() && !s.selectedCompanyPreset())
        return SettingsStatus::failure(where + "key \"selectedCompany\" names no preset in \"companies\": \"" +
                                       s.selectedCompany + "\"");
    return {};
}

std::string readWholeFile(const std::string& path, bool& ok) {
    std::ifstream in(path, std::ios::binary);
    ok = static_cast<bool>(in);
    if (!ok) return {};
    std::ostringstream text;
    text << in.rdbuf();
    ok = !in.bad();
    return text.str();
}

std::string executableFolder() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : exe.parent_path().string();
}

struct Current {
    std::optional<Settings> settings;
};
Current& current() {
    static Current c;
    return c;
}

}  // namespace

const std::string& Settings::portalUrl(Branch b) const {
    const auto i = static_cast<std::int32_t>(b);
    if (i < 0 || i >= static_cast<std::int32_t>(portalUrls.size())) return portalUrls[0];
    return portalUrls[static_cast<std::size_t>(i)];
}

const CompanyPreset* Settings::selectedCompanyPreset() const {
    for (const auto& c : companies)
        if (c.appName == selectedCompany) return &c;
    return nullptr;
}

ParsedSettings Settings::parse(std::string_view jsonText, const Settings& base, std::string_view origin,
                                 const std::string& baseFolder) {
    ParsedSettings result;
    auto doc = Engine::Json::parse(jsonText);
    if (!doc) {
        result.status = SettingsStatus::failure("Settings " + std::string(origin) + ": not valid JSON: " + doc.error());
        return result;
    }
    Settings copy = base;
    Reader reader(copy, origin, baseFolder);
    result.status = reader.read(doc.value());
    if (result.status) result.status = finalCheck(copy, origin);
    if (result.status) result.settings = std::move(copy);
    return result;
}

ParsedSettings Settings::fromFile(const std::string& path, const Settings& base) {
    const std::string origin = "\"" + path + "\"";
    bool ok = false;
    const std::string text = readWholeFile(path, ok);
    if (!ok) return {SettingsStatus::failure("Settings " + origin + ": the file cannot be read"), std::nullopt};
    return parse(text, base, origin, fs::path(path).parent_path().string());
}

SettingsStatus Settings::applyOverrides(const SettingsOverrides& overrides) {
    std::string portal;
    if (overrides.portalUrl) {
        portal = *overrides.portalUrl;
        if (auto e = Reader::portalUrlError(portal)) return SettingsStatus::failure("--portal-url " + *e);
    }
    if (overrides.modelServiceUrl) {
        if (auto e = Reader::modelServiceUrlError(*overrides.modelServiceUrl))
            return SettingsStatus::failure("--model-service-url " + *e);
    }
    // One portal for every branch: whichever branch the build selects talks to it.
    if (overrides.portalUrl)
        for (auto& url : portalUrls) url = portal;
    if (overrides.modelServiceUrl) modelServiceUrl = *overrides.modelServiceUrl;
    return {};
}

const Settings& Settings::current() {
    if (!Ardentix::current().settings) load();
    return *Ardentix::current().settings;
}

void Settings::setCurrent(Settings settings) {
    Engine::Http::setCaBundle(settings.caBundle);
    Ardentix::current().settings = std::move(settings);
}

SettingsStatus Settings::load(const std::string& configFile, const SettingsOverrides& overrides, bool logFailure) {
    auto shipped = fromFile(shippedPath(), Settings{});
    if (!shipped.status) {
        if (logFailure) Engine::Log::error(shipped.status.error);
        setCurrent(Settings{});
        return shipped.status;
    }
    Settings settings = std::move(*shipped.settings);
    if (!configFile.empty()) {
        auto overlay = fromFile(configFile, settings);
        if (!overlay.status) {
            if (logFailure) Engine::Log::error(overlay.status.error + "; the shipped settings stay");
            setCurrent(std::move(settings));
            return overlay.status;
        }
        settings = std::move(*overlay.settings);
    }
    Settings withOverrides = settings;
    if (auto st = withOverrides.applyOverrides(overrides); !st) {
        if (logFailure) Engine::Log::error(st.error);
        setCurrent(std::move(settings));
        return st;
    }
    setCurrent(std::move(withOverrides));
    return {};
}

std::string Settings::shippedPath() {
    if (const char* env = std::getenv("ARDENTIX_SETTINGS"); env && *env) return env;
    const std::string folder = executableFolder();
    if (!folder.empty()) {
        std::error_code ec;
        for (const fs::path& candidate : {fs::path(folder) / "settings.json",
                                         fs::path(folder) / ".." / "share" / "ardentix" / "settings.json"}) {
            if (fs::is_regular_file(candidate, ec)) return candidate.lexically_normal().string();
        }
    }
    return ARDENTIX_SHIPPED_SETTINGS;
}

}  // namespace Ardentix
