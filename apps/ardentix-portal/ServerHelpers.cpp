// Request and response helpers of the route files.
#include <filesystem>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "ardentix-portal/ServerImpl.h"

namespace fs = std::filesystem;

namespace Ardentix::Portal {

std::string header(const httplib::Request& req, const char* name) {
    return req.has_header(name) ? req.get_header_value(name) : std::string();
}

std::optional<std::string> param(const httplib::Request& req, const char* name) {
    if (req.has_param(name)) return req.get_param_value(name);
    if (req.is_multipart_form_data() && req.has_file(name)) return req.get_file_value(name).content;
    return std::nullopt;
}

std::vector<std::string> params(const httplib::Request& req, const char* name) {
    std::vector<std::string> values;
    auto range = req.params.equal_range(name);
    for (auto it = range.first; it != range.second; ++it) values.push_back(it->second);
    if (req.is_multipart_form_data()) {
        auto files = req.files.equal_range(name);
        for (auto it = files.first; it != files.second; ++it) values.push_back(it->second.content);
    }
    return values;
}

std::string bearerToken(const httplib::Request& req) {
    const std::string value = header(req, "Authorization");
    if (value.size() <= 7) return {};
    std::string scheme = value.substr(0, 7);
    for (auto& c : scheme) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (scheme != "bearer ") return {};
    auto token = value.substr(7);
    while (!token.empty() && (token.back() == ' ' || token.back() == '\t')) token.pop_back();
    while (!token.empty() && (token.front() == ' ' || token.front() == '\t')) token.erase(token.begin());
    return token;
}

std::string contentTypeFor(const std::string& filename) {
    std::string ext = fs::path(filename).extension().string();
    for (auto& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (ext == ".png") return "image/png";
    if (ext == ".jpg" || ext == ".jpeg") return "image/jpeg";
    if (ext == ".pdf") return "application/pdf";
    if (ext == ".json") return "application/json";
    if (ext == ".txt") return "text/plain";
    return "application/octet-stream";
}

void sendJson(httplib::Response& res, int status, const Json& body) {
    res.status = status;
    // Text quoted from a request may be no UTF-8: replaced, never thrown.
    res.set_content(body.dump(-1, ' ', false, Json::error_handler_t::replace), "application/json");
}

void sendEnvelope(httplib::Response& res, int status, const std::string& message) {
    Json body = Json::object();
    body["status"] = status;
    body["message"] = message;
    sendJson(res, status, body);
}

void sendEnvelope(httplib::Response& res, int status, const std::string& message, const Json& data) {
    Json body = Json::object();
    body["status"] = status;
    body["message"] = message;
    body["data"] = data;
    sendJson(res, status, body);
}

void sendServiceMessage(httplib::Response& res, int status, const std::string& message) {
    Json body = Json::object();
    body["message"] = message;
    sendJson(res, status, body);
}

void sendServiceData(httplib::Response& res, const Json& data) {
    Json body = Json::object();
    body["message"] = "OK";
    body["data"] = data;
    sendJson(res, 200, body);
}

void sendBytes(httplib::Response& res, std::string bytes, const std::string& contentType) {
    res.status = 200;
    res.body = std::move(bytes);
    res.set_header("Content-Type", contentType);
}

namespace {
bool isUtf8(const std::string& s) {
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        std::size_t n = c < 0x80 ? 1 : (c >= 0xC2 && c <= 0xDF) ? 2 : (c >= 0xE0 && c <= 0xEF) ? 3 : (c >= 0xF0 && c <= 0xF4) ? 4 : 0;
        if (n == 0 || i + n > s.size()) return false;
        for (std::size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        if (n >= 3) {
            const auto d = static_cast<unsigned char>(s[i + 1]);
            if ((c == 0xE0 && d < 0xA0) || (c == 0xED && d > 0x9F) || (c == 0xF0 && d < 0x90) || (c == 0xF4 && d > 0x8F))
                return false;  // overlong, surrogate or past U+10FFFF
        }
        i += n;
    }
    return true;
}
}  // namespace

bool parametersAreUtf8(const httplib::Request& req) {
    for (const auto& [name, value] : req.params)
        if (!isUtf8(name) || !isUtf8(value)) return false;
    return true;
}

}  // namespace Ardentix::Portal
