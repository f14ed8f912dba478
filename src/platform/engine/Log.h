#pragma once
// The platform log: one stream of messages at five kinds, written to stderr (and a file when set),
// with subscriptions that see every message.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace Engine {

class SceneObject;

enum class LogKind { Info, Warning, Error, Assertion, Exception };

const char* logKindName(LogKind kind);

struct LogMessage {
    LogKind kind;
    std::string_view text;
    const SceneObject* context = nullptr;
};

using LogSubscription = std::uint64_t;

namespace Log {
void info(std::string_view text, const SceneObject* context = nullptr);
void warning(std::string_view text, const SceneObject* context = nullptr);
void error(std::string_view text, const SceneObject* context = nullptr);
void assertion(std::string_view text, const SceneObject* context = nullptr);
void exception(std::string_view text, const SceneObject* context = nullptr);
void write(LogKind kind, std::string_view text, const SceneObject* context = nullptr);
// An information message about the app's inner workings (each material made, each camera
// switched): subscribers and the log file get it, the console only when verbose.
void detail(std::string_view text, const SceneObject* context = nullptr);
void setVerbose(bool verbose);

// Every message goes to each subscriber, in subscription order. Subscribers may log themselves
// (such nested messages are written but not dispatched again to avoid loops).
LogSubscription subscribe(std::function<void(const LogMessage&)> listener);
void unsubscribe(LogSubscription id);

// stderr output can be silenced (tests, benchmarks); subscribers still get every message.
void setConsoleOutput(bool enabled);
// Appends every line to this file as well; an empty path stops it.
void setLogFile(const std::string& path);
}  // namespace Log

}  // namespace Engine

// Misuse of an engine API by app code: an assertion message in debug builds.
#ifndef NDEBUG
#define ENGINE_ASSERT(cond, msg)                                                      \
    do {                                                                              \
        if (!(cond)) ::Engine::Log::assertion(std::string("Assertion failed: ") + (msg)); \
    } while (0)
#else
#define ENGINE_ASSERT(cond, msg) \
    do {                         \
    } while (0)
#endif
