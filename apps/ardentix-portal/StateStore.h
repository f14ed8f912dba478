#pragma once
// The portal's state in SQLite: accounts, issued tokens, temporary links, saved floor layouts,
// metadata edits. Every statement is prepared with bound parameters; one connection, serialised.
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct sqlite3;

namespace Ardentix::Portal {

class StateStore {
public:
    StateStore() = default;
    ~StateStore();
    StateStore(const StateStore&) = delete;
    StateStore& operator=(const StateStore&) = delete;

    bool open(const std::string& path, std::string* error);
    void close();

    // Creates or updates an account; the password is re-hashed only when it changed.
    bool seedAccount(std::int64_t id, const std::string& email, const std::string& password);
    // Removes accounts (and their tokens) whose id is not listed.
    void removeAccountsExcept(const std::vector<std::int64_t>& ids);
    std::optional<std::int64_t> verifyLogin(const std::string& email, const std::string& password);

    // Returns the new token (only its digest is stored); empty on failure.
    std::string issueToken(std::int64_t accountId, std::int64_t now, std::int64_t lifetimeSeconds);
    std::optional<std::int64_t> accountForToken(const std::string& token, std::int64_t now);

    std::string createTemporaryLink(std::int64_t projectId, const std::string& filename, std::int64_t now,
                                    std::int64_t lifetimeSeconds);
    enum class LinkState { Unknown, Used, Expired, Valid };
    struct LinkUse {
        LinkState state = LinkState::Unknown;
        std::string filename;
    };
    // Marks the link used; a link answers Valid once.
    LinkUse useTemporaryLink(const std::string& token, std::int64_t projectId, std::int64_t now);

    bool saveFloorsConfiguration(std::int64_t projectId, std::int64_t accountId, const std::string& text, std::int64_t now);
    std::optional<std::string> floorsConfiguration(std::int64_t projectId);

    struct MetadataEdit {
        std::string element;
        std::string property;
        std::string valueJson;
    };
    // Stores all edits or none.
    bool saveMetadataEdits(std::int64_t modelId, const std::vector<MetadataEdit>& edits, std::int64_t now);
    std::vector<MetadataEdit> metadataEdits(std::int64_t modelId);

private:
    bool exec(const char* sql);
    sqlite3* db_ = nullptr;
    std::mutex mutex_;
};

}  // namespace Ardentix::Portal
