#pragma once
// Fault rules for reliability tests: per route pattern, delay, fail or damage the answers.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace Ardentix::Portal {

enum class FaultKind {
    Delay,      // wait `arg` milliseconds (less when the rules are replaced or cleared), then answer normally
    Status,     // answer with status `arg` and an error envelope
    Truncate,   // announce the full length, send `arg` bytes (half when 0), then close
    Garbage,    // status 200 with bytes that are not the answer
    Close,      // close the connection without answering
    FailFirst,  // answer the first `arg` matching requests with status 503
};

struct FaultRule {
    std::string route;  // glob over the request path ('*' any run of characters, '?' one); "METHOD /path" limits the method
    FaultKind kind = FaultKind::Status;
    long arg = 0;
};

// Parses "ROUTE-PATTERN:KIND[:ARG]"; kinds: delay, status, truncate, garbage, close, fail-first.
std::optional<FaultRule> parseFaultRule(const std::string& text, std::string* error = nullptr);
std::optional<FaultKind> parseFaultKind(const std::string& name);
const char* faultKindName(FaultKind kind);
std::string formatFaultRule(const FaultRule& rule);

// Whether a glob pattern ('*', '?') matches the whole text.
bool globMatch(const std::string& pattern, const std::string& text);

// What the server must do with one request after the rules have been consulted.
struct FaultDecision {
    long delayMs = 0;
    std::optional<int> status;  // answer with this status instead of the handler
    bool close = false;
    bool garbage = false;
    std::optional<long> truncateAt;  // bytes of the body to send (-1: half)
};

class FaultSet {
public:
    void replace(std::vector<FaultRule> rules);
    void add(FaultRule rule);
    void clear();
    std::vector<FaultRule> rules() const;
    // Requests the current rules matched.
    long hits() const;
    FaultDecision decide(const std::string& method, const std::string& path);
    // A delayed answer: waits `ms` milliseconds, or until the rules are replaced or cleared, or wake().
    void delay(long ms);
    // Ends the delays in progress (a stopping server).
    void wake();

private:
    struct Entry {
        FaultRule rule;
        std::atomic<long> hits{0};
        explicit Entry(FaultRule r) : rule(std::move(r)) {}
    };
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::uint64_t version_ = 0;  // counts replace, clear and wake
    std::vector<std::shared_ptr<Entry>> entries_;
};

}  // namespace Ardentix::Portal
