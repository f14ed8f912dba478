#include "platform/engine/Log.h"

#include "platform/engine/Utf8.h"

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Engine {

const char* logKindName(LogKind kind) {
    switch (kind) {
        case LogKind::Info: return "info";
        case LogKind::Warning: return "warning";
        case LogKind::Error: return "error";
        case LogKind::Assertion: return "assertion";
        case LogKind::Exception: return "exception";
    }
    return "info";
}

namespace {
struct LogState {
    std::vector<std::pair<LogSubscription, std::function<void(const LogMessage&)>>> listeners;
    LogSubscription nextId = 1;
    bool console = true;
    bool verbose = false;
    std::unique_ptr<std::ofstream> file;
    int dispatchDepth = 0;
};

LogState& state() {
    static LogState s;
    return s;
}
}  // namespace

namespace Log {
void write(LogKind kind, std::string_view raw, const SceneObject* context) {
    LogState& s = state();
    // Messages often quote outside text; every line and every subscriber sees valid UTF-8.
    std::string cleaned;
    std::string_view text = raw;
    if (!Utf8::isValid(raw)) {
        cleaned = Utf8::sanitize(raw);
        text = cleaned;
    }
    if (s.console) {
        std::fprintf(stderr, "[%s] %.*s\n", logKindName(kind), static_cast<int>(text.size()), text.data());
    }
    if (s.file) {
        *s.file << '[' << logKindName(kind) << "] " << text << '\n';
        s.file->flush();
    }
    if (s.dispatchDepth > 0) return;
    ++s.dispatchDepth;
    LogMessage message{kind, text, context};
    // Copy ids first: a listener may unsubscribe while being called.
    for (std::size_t i = 0; i < s.listeners.size(); ++i) {
        auto listener = s.listeners[i].second;
        if (listener) listener(message);
    }
    --s.dispatchDepth;
}

void info(std::string_view text, const SceneObject* context) { write(LogKind::Info, text, context); }
void warning(std::string_view text, const SceneObject* context) { write(LogKind::Warning, text, context); }
void error(std::string_view text, const SceneObject* context) { write(LogKind::Error, text, context); }
void assertion(std::string_view text, const SceneObject* context) { write(LogKind::Assertion, text, context); }
void exception(std::string_view text, const SceneObject* context) { write(LogKind::Exception, text, context); }

void detail(std::string_view text, const SceneObject* context) {
    LogState& s = state();
    const bool console = s.console;
    s.console = console && s.verbose;
    write(LogKind::Info, text, context);
    s.console = console;
}

void setVerbose(bool verbose) { state().verbose = verbose; }

LogSubscription subscribe(std::function<void(const LogMessage&)> listener) {
    LogState& s = state();
    LogSubscription id = s.nextId++;
    s.listeners.emplace_back(id, std::move(listener));
    return id;
}

void unsubscribe(LogSubscription id) {
    auto& listeners = state().listeners;
    for (auto it = listeners.begin(); it != listeners.end(); ++it) {
        if (it->first == id) {
            listeners.erase(it);
            return;
        }
    }
}

void setConsoleOutput(bool enabled) { state().console = enabled; }

void setLogFile(const std::string& path) {
    LogState& s = state();
    s.file.reset();
    if (!path.empty()) s.file = std::make_unique<std::ofstream>(path, std::ios::app);
}
}  // namespace Log

}  // namespace Engine
