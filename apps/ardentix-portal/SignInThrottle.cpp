#include "ardentix-portal/SignInThrottle.h"

#include <algorithm>
#include <cctype>

namespace Ardentix::Portal {

namespace {
std::string accountKey(const std::string& email) {
    std::string key = email;
    for (auto& c : key) c = char(std::tolower(static_cast<unsigned char>(c)));
    return key;
}
}  // namespace

void SignInThrottle::setLimits(SignInLimits limits) {
    std::lock_guard<std::mutex> lock(mutex_);
    limits_ = limits;
}

void SignInThrottle::expire(Record& r, std::int64_t now, std::int64_t window) {
    r.failures.erase(std::remove_if(r.failures.begin(), r.failures.end(), [&](std::int64_t t) { return t <= now - window; }),
                     r.failures.end());
}

void SignInThrottle::count(Record& r, std::int64_t now, int limit, const SignInLimits& limits) {
    expire(r, now, limits.windowSeconds);
    r.failures.push_back(now);
    if (static_cast<int>(r.failures.size()) >= limit) {
        r.lockedUntil = now + limits.lockSeconds;
        r.failures.clear();  // after the wait a full allowance again
    }
}

std::optional<std::int64_t> SignInThrottle::retryAfter(const std::string& email, const std::string& client,
                                                       std::int64_t now) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::int64_t until = 0;
    if (auto it = accounts_.find(accountKey(email)); it != accounts_.end()) until = std::max(until, it->second.lockedUntil);
    if (auto it = clients_.find(client); it != clients_.end()) until = std::max(until, it->second.lockedUntil);
    if (until <= now) return std::nullopt;
    return until - now;
}

void SignInThrottle::failed(const std::string& email, const std::string& client, std::int64_t now) {
    std::lock_guard<std::mutex> lock(mutex_);
    count(accounts_[accountKey(email)], now, limits_.perAccount, limits_);
    count(clients_[client], now, limits_.perClient, limits_);
    // Forget clients and accounts that have nothing left to remember.
    for (auto* records : {&accounts_, &clients_}) {
        for (auto it = records->begin(); it != records->end();) {
            expire(it->second, now, limits_.windowSeconds);
            if (it->second.failures.empty() && it->second.lockedUntil <= now) {
                it = records->erase(it);
            } else {
                ++it;
            }
        }
    }
}

void SignInThrottle::succeeded(const std::string& email) {
    std::lock_guard<std::mutex> lock(mutex_);
    accounts_.erase(accountKey(email));
}

}  // namespace Ardentix::Portal
