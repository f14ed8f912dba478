/*
 * Turns textual fault rules into structures and works out which faults apply to a request. A rule
 * text is split at its colons, checked and stored in a shared entry together with its own hit
 * counter. For each request, the rule list is copied under the mutex and then walked in order
 * outside it, matching method and path and collecting effects into one decision. Rule order
 * therefore matters: delays and body damage accumulate, while a status or a dropped connection
 * ends the walk.
 */
#include "ardentix-portal/Faults.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace Ardentix::Portal {

namespace {

// Empty pieces are kept, so "a::b" gives three parts, and an empty text still gives one. The
// result is therefore never empty, and callers may use back() on it.
std::vector<std::string> split(const std::string& text, char sep) {
    std::vector<std::string> parts;
    std::string::size_type start = 0;
    while (true) {
        auto pos = text.find(sep, start);
        parts.push_back(text.substr(start, pos == std::string::npos ? std::string::npos : pos - start));
        if (pos == std::string::npos) break;
        start = pos + 1;
    }
    return parts;
}

std::string lower(std::string s) {
    // The unsigned char parameter matters, since passing a negative char to tolower is undefined.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

// The whole text must be consumed, so "50ms" fails, as do a leading space, a plus sign and a
// number too large for long. A minus sign is accepted here, which is why the rule parser checks
// for negative values itself.
bool parseLong(const std::string& text, long& out) {
    if (text.empty()) return false;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && ptr == text.data() + text.size();
}

bool kindNeedsArg(FaultKind kind) {
    return kind == FaultKind::Delay || kind == FaultKind::Status || kind == FaultKind::FailFirst;
}

}  // namespace

std::optional<FaultKind> parseFaultKind(const std::string& name) {
    const std::string n = lower(name);
    if (n == "delay") return FaultKind::Delay;
    if (n == "status") return FaultKind::Status;
    if (n == "truncate" || n == "truncated") return FaultKind::Truncate;
    if (n == "garbage") return FaultKind::Garbage;
    if (n == "close" || n == "drop") return FaultKind::Close;
    if (n == "fail-first" || n == "failfirst" || n == "fail_first") return FaultKind::FailFirst;
    return std::nullopt;
}

const char* faultKindName(FaultKind kind) {
    switch (kind) {
        case FaultKind::Delay: return "delay";
        case FaultKind::Status: return "status";
        case FaultKind::Truncate: return "truncate";
        case FaultKind::Garbage: return "garbage";
        case FaultKind::Close: return "close";
        case FaultKind::FailFirst: return "fail-first";
    }
    return "status";
}

std::string formatFaultRule(const FaultRule& rule) {
    std::string text = rule.route + ":" + faultKindName(rule.kind);
    // An argument of zero is left out where it is optional, so a truncate rule for "*" prints as
    // "*:truncate", which parses back to the same rule.
    if (kindNeedsArg(rule.kind) || rule.arg != 0) {
        text += ':';  // appended apart: GCC 12 warns (-Wrestrict) on ":" + std::string
        text += std::to_string(rule.arg);
    }
    return text;
}

std::optional<FaultRule> parseFaultRule(const std::string& text, std::string* error) {
    auto fail = [&](const std::string& message) -> std::optional<FaultRule> {
        if (error) *error = message;
        return std::nullopt;
    };
    const auto parts = split(text, ':');
    if (parts.size() < 2) return fail("fault rule '" + text + "' must be ROUTE-PATTERN:KIND[:ARG]");

    FaultRule rule;
    std::size_t routeParts = 0;
    // The text is read from its end because the route may itself contain colons. "/a:b:delay:50"
    // has no kind in last place but "delay" before it, giving route "/a:b" and argument 50. A kind
    // name in last place wins, so "/x:status:close" is a close rule for the route "/x:status".
    if (auto kind = parseFaultKind(parts.back())) {
        rule.kind = *kind;
        routeParts = parts.size() - 1;
    } else if (parts.size() >= 3 && parseFaultKind(parts[parts.size() - 2])) {
        rule.kind = *parseFaultKind(parts[parts.size() - 2]);
        if (!parseLong(parts.back(), rule.arg))
            return fail("fault rule '" + text + "': argument '" + parts.back() + "' is not an integer");
        routeParts = parts.size() - 2;
    } else {
        return fail("fault rule '" + text + "': unknown kind (delay, status, truncate, garbage, close, fail-first)");
    }
    for (std::size_t i = 0; i < routeParts; ++i) rule.route += (i ? ":" : "") + parts[i];
    if (rule.route.empty()) return fail("fault rule '" + text + "': empty route pattern");
    // Only one part follows the route when the argument was omitted, so "/x:delay" is rejected
    // here instead of running with the default of zero.
    if (kindNeedsArg(rule.kind) && routeParts == parts.size() - 1)
        return fail("fault rule '" + text + "': kind " + faultKindName(rule.kind) + " needs an argument");
    if (rule.arg < 0) return fail("fault rule '" + text + "': negative argument");
    if (rule.kind == FaultKind::Status && (rule.arg < 100 || rule.arg > 599))
        return fail("fault rule '" + text + "': status must be between 100 and 599");
    return rule;
}

bool globMatch(const std::string& pattern, const std::string& text) {
    // Iterative wildcard match with back-tracking to the last '*'.
    std::size_t p = 0, t = 0, star = std::string::npos, mark = 0;
    while (t < text.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
            ++p;
            ++t;
        } else if (p < pattern.size() && pattern[p] == '*') {
            // Only the latest star is remembered, and it first matches nothing. On a later
            // mismatch it takes one more character and matching resumes behind it: for "/a*c" and
            // "/abcbc", the first "c" leaves text over, so the star grows until the last "c" fits.
            star = p++;
            mark = t;
        } else if (star != std::string::npos) {
            p = star + 1;
            t = ++mark;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    // Pattern characters left over after trailing stars mean that the text was too short, as with
    // "/a?" against "/a".
    return p == pattern.size();
}

void FaultSet::replace(std::vector<FaultRule> rules) {
    std::vector<std::shared_ptr<Entry>> entries;
    // New entries start with a hit count of zero, so replacing the rules with identical ones
    // restarts their fail-first counts. They are built before the lock is taken to keep it short.
    for (auto& rule : rules) entries.push_back(std::make_shared<Entry>(std::move(rule)));
    std::lock_guard lock(mutex_);
    entries_ = std::move(entries);
}

void FaultSet::add(FaultRule rule) {
    auto entry = std::make_shared<Entry>(std::move(rule));
    std::lock_guard lock(mutex_);
    entries_.push_back(std::move(entry));
}

void FaultSet::clear() {
    std::lock_guard lock(mutex_);
    entries_.clear();
}

std::vector<FaultRule> FaultSet::rules() const {
    std::lock_guard lock(mutex_);
    std::vector<FaultRule> out;
    for (const auto& e : entries_) out.push_back(e->rule);
    return out;
}

FaultDecision FaultSet::decide(const std::string& method, const std::string& path) {
    std::vector<std::shared_ptr<Entry>> entries;
    {
        std::lock_guard lock(mutex_);
        // Copying the shared pointers keeps each entry alive if the rules are replaced during the
        // walk, while concurrent requests still count on the same hit counters.
        entries = entries_;
    }
    FaultDecision decision;
    for (const auto& entry : entries) {
        const auto& rule = entry->rule;
        std::string pattern = rule.route;
        // A space separates a method only when the pattern starts with neither "/" nor "*", so
        // "GET /x" limits the method while "/a b" stays a path containing a space. A GET rule also
        // covers HEAD.
        if (auto space = pattern.find(' '); space != std::string::npos && pattern[0] != '/' && pattern[0] != '*') {
            const std::string ruleMethod = pattern.substr(0, space);
            pattern = pattern.substr(space + 1);
            const bool sameMethod = ruleMethod == method || (ruleMethod == "GET" && method == "HEAD");
            if (!sameMethod) continue;
        }
        if (!globMatch(pattern, path)) continue;
        switch (rule.kind) {
            case FaultKind::Delay: decision.delayMs += rule.arg; break;
            case FaultKind::Status: decision.status = int(rule.arg); return decision;
            case FaultKind::Close: decision.close = true; return decision;
            case FaultKind::FailFirst:
                // fetch_add returns the count before this request, so an argument of 2 fails the
                // requests that see 0 and 1. The third goes on to the later rules.
                if (entry->hits.fetch_add(1) < rule.arg) {
                    decision.status = 503;
                    return decision;
                }
                break;
            case FaultKind::Garbage: decision.garbage = true; break;
            case FaultKind::Truncate: decision.truncateAt = rule.arg > 0 ? rule.arg : -1; break;
        }
    }
    return decision;
}

}  // namespace Ardentix::Portal
