// The browser build of the viewer, served from --web-root at the server's root, so the page, the
// portal and the model service share one origin. Only plain files directly inside the web root are
// served (one path segment, no hidden files, nothing a link leads out of the folder to). With
// --web-results DIR, a page driven by a test may POST what its script wrote (dumps, screenshots,
// its outcome) to /web-results/NAME; names are plain file names, written atomically into DIR.
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <regex>

#include "ardentix-portal/ServerImpl.h"

namespace Ardentix::Portal {

namespace fs = std::filesystem;

namespace {

const char* contentType(const std::string& name) {
    const std::string ext = fs::path(name).extension().string();
    if (ext == ".html") return "text/html; charset=utf-8";
    if (ext == ".js") return "text/javascript; charset=utf-8";
    if (ext == ".wasm") return "application/wasm";
    if (ext == ".json") return "application/json";
    if (ext == ".css") return "text/css; charset=utf-8";
    if (ext == ".png") return "image/png";
    if (ext == ".svg") return "image/svg+xml";
    if (ext == ".ico") return "image/x-icon";
    return "application/octet-stream";
}

constexpr std::size_t kMaxResult = 32u << 20;
const std::regex kResultName("[A-Za-z0-9][A-Za-z0-9_.-]{0,99}\\.(png|json|txt)");

}  // namespace

void ServerImpl::registerWebRoutes() {
    if (!options.webRoot.empty()) {
        std::error_code ec;
        const fs::path root = fs::weakly_canonical(options.webRoot, ec);
        auto serve = [this, root](Call& call, const std::string& name) {
            std::error_code e;
            const fs::path file = fs::weakly_canonical(root / name, e);
            // The resolved file must still be inside the root (a link may point elsewhere).
            const auto rel = file.lexically_relative(root);
            if (e || rel.empty() || rel.begin()->string() == ".." || !fs::is_regular_file(file, e)) {
                sendEnvelope(call.res, 404, "Not found.");
                return;
            }
            std::ifstream in(file, std::ios::binary);
            std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            if (!in.good() && !in.eof()) {
                log("cannot read " + file.string());
                sendEnvelope(call.res, 500, "Internal server error.");
                return;
            }
            call.res.set_header("Cache-Control", "no-cache");
            call.res.set_header("X-Content-Type-Options", "nosniff");
            sendBytes(call.res, std::move(bytes), contentType(name));
        };
        addRoute("GET", "/", "web.index", [serve](Call& call) { serve(call, "index.html"); });
        addRoute("GET", "/([A-Za-z0-9_-][A-Za-z0-9_.-]*)", "web.file", [serve](Call& call) { serve(call, call.groups[0]); });
    }
    if (!options.webResultsDir.empty()) {
        addRoute("POST", "/web-results/([^/]+)", "web.results", [this](Call& call) {
            const std::string& name = call.groups[0];
            if (!std::regex_match(name, kResultName)) {
                sendEnvelope(call.res, 422, "A result needs a plain file name ending in .png, .json or .txt.");
                return;
            }
            if (call.req.body.size() > kMaxResult) {
                sendEnvelope(call.res, 413, "A result may be at most 32 MiB.");
                return;
            }
            std::error_code ec;
            fs::create_directories(options.webResultsDir, ec);
            const fs::path target = fs::path(options.webResultsDir) / name;
            const fs::path temp = fs::path(options.webResultsDir) / ("." + name + ".part");
            {
                std::ofstream out(temp, std::ios::binary | std::ios::trunc);
                out.write(call.req.body.data(), static_cast<std::streamsize>(call.req.body.size()));
                out.flush();
                if (!out) {
                    fs::remove(temp, ec);
                    sendEnvelope(call.res, 500, "The result could not be stored.");
                    return;
                }
            }
            fs::rename(temp, target, ec);
            if (ec) {
                fs::remove(temp, ec);
                sendEnvelope(call.res, 500, "The result could not be stored.");
                return;
            }
            sendEnvelope(call.res, 200, "Stored.");
        });
    }
}

}  // namespace Ardentix::Portal
