#pragma once
// Slows down guessing: failed sign-ins are counted per account (e-mail, any case) and per client
// (address). Once either reaches its limit within the window, sign-ins for it are refused for the
// lock time, whatever the password, and the caller answers 429 with Retry-After. A successful
// sign-in clears the account's count; a client's count only expires.
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace Ardentix::Portal {

struct SignInLimits {
    int perAccount = 5;                 // failures of one account
    int perClient = 20;                 // failures from one address, over all accounts
    std::int64_t windowSeconds = 900;   // failures older than this are forgotten
    std::int64_t lockSeconds = 60;      // how long a sign-in is refused once a limit is reached
};

class SignInThrottle {
public:
    explicit SignInThrottle(SignInLimits limits = {}) : limits_(limits) {}
    void setLimits(SignInLimits limits);

    // Seconds until a sign-in for this account from this client may be tried again; none when it may now.
    std::optional<std::int64_t> retryAfter(const std::string& email, const std::string& client, std::int64_t now);
    void failed(const std::string& email, const std::string& client, std::int64_t now);
    void succeeded(const std::string& email);

private:
    struct Record {
        std::vector<std::int64_t> failures;  // times within the window
        std::int64_t lockedUntil = 0;
    };
    static void expire(Record& r, std::int64_t now, std::int64_t window);
    static void count(Record& r, std::int64_t now, int limit, const SignInLimits& limits);

    SignInLimits limits_;
    std::mutex mutex_;
    std::map<std::string, Record> accounts_;
    std::map<std::string, Record> clients_;
};

}  // namespace Ardentix::Portal
