#include "platform/system/UrlOpener.h"

#ifndef __EMSCRIPTEN__
#include <spawn.h>
#include <sys/wait.h>
#endif

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

#include "platform/engine/Log.h"

extern char** environ;

namespace Engine::System {
namespace {
struct State {
    std::function<void(const std::string&)> sink;
    std::string program = "xdg-open";
    std::vector<pid_t> children;
};
State& state() {
    static State s;
    return s;
}

#ifndef __EMSCRIPTEN__
// Handlers return quickly (they start the browser and exit); collect them without waiting.
void reapChildren() {
    auto& kids = state().children;
    std::erase_if(kids, [](pid_t pid) {
        int status = 0;
        pid_t r = ::waitpid(pid, &status, WNOHANG);
        return r == pid || (r < 0 && errno == ECHILD);
    });
}
#endif
}  // namespace

std::string urlScheme(std::string_view url) {
    auto colon = url.find(':');
    if (colon == std::string_view::npos || colon == 0) return {};
    std::string scheme;
    for (std::size_t i = 0; i < colon; ++i) {
        auto c = static_cast<unsigned char>(url[i]);
        bool ok = std::isalpha(c) || (i > 0 && (std::isdigit(c) || c == '+' || c == '-' || c == '.'));
        if (!ok || c >= 128) return {};
        scheme += static_cast<char>(std::tolower(c));
    }
    return scheme;
}

bool isOpenableUrl(std::string_view url) {
    std::string scheme = urlScheme(url);
    if (scheme != "http" && scheme != "https" && scheme != "mailto" && scheme != "tel") return false;
    return std::none_of(url.begin(), url.end(), [](char c) {
        auto u = static_cast<unsigned char>(c);
        return u < 0x20 || u == 0x7F;
    });
}

bool openUrl(std::string_view url) {
    if (!isOpenableUrl(url)) {
        // The URL itself is not logged: links may carry temporary credentials.
        std::string scheme = urlScheme(url);
        Engine::Log::warning("Refused to open a URL with " +
                             (scheme.empty() ? std::string("no scheme") : "the scheme \"" + scheme + "\""));
        return false;
    }
    State& s = state();
    std::string text(url);
    if (s.sink) {
        s.sink(text);
        return true;
    }
#ifdef __EMSCRIPTEN__
    // The browser build opens links through the page (its start-up installs the sink).
    Engine::Log::warning("Cannot open a URL: no handler in this build");
    return false;
#else
    reapChildren();
    std::string program = s.program;
    char* argv[] = {program.data(), text.data(), nullptr};
    pid_t pid = 0;
    int err = ::posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ);
    if (err != 0) {
        Engine::Log::warning("Cannot start " + program + " to open a URL: " + std::strerror(err));
        return false;
    }
    s.children.push_back(pid);
    return true;
#endif
}

void setUrlSink(std::function<void(const std::string&)> sink) { state().sink = std::move(sink); }
void setUrlHandlerProgram(std::string program) { state().program = std::move(program); }

UrlRecorder::UrlRecorder() {
    setUrlSink([this](const std::string& url) { urls_.push_back(url); });
}

UrlRecorder::~UrlRecorder() { setUrlSink(nullptr); }

}  // namespace Engine::System
