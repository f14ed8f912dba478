#include "ardentix-portal/StateStore.h"

#include <sqlite3.h>

#include "ardentix-portal/Security.h"

namespace Ardentix::Portal {

namespace {

// A prepared statement that finalises itself.
class Statement {
public:
    Statement(sqlite3* db, const char* sql) {
        if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK) stmt_ = nullptr;
    }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool ok() const { return stmt_ != nullptr; }
    Statement& bind(int index, std::int64_t value) {
        if (stmt_) sqlite3_bind_int64(stmt_, index, value);
        return *this;
    }
    Statement& bind(int index, const std::string& value) {
        if (stmt_) sqlite3_bind_text(stmt_, index, value.data(), int(value.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Statement& bindBlob(int index, const std::string& value) {
        if (stmt_) sqlite3_bind_blob(stmt_, index, value.data(), int(value.size()), SQLITE_TRANSIENT);
        return *this;
    }
    // SQLITE_ROW, SQLITE_DONE or an error code.
    int step() { return stmt_ ? sqlite3_step(stmt_) : SQLITE_ERROR; }
    bool run() { return step() == SQLITE_DONE; }
    std::int64_t integer(int column) const { return sqlite3_column_int64(stmt_, column); }
    std::string text(int column) const {
        auto* p = sqlite3_column_blob(stmt_, column);
        return p ? std::string(static_cast<const char*>(p), std::size_t(sqlite3_column_bytes(stmt_, column))) : std::string();
    }

private:
    sqlite3_stmt* stmt_ = nullptr;
};

const char* kSchema = R"sql(
PRAGMA journal_mode = WAL;
PRAGMA foreign_keys = ON;
CREATE TABLE IF NOT EXISTS accounts(
  id INTEGER PRIMARY KEY,
  email TEXT NOT NULL UNIQUE COLLATE NOCASE,
  salt BLOB NOT NULL,
  hash BLOB NOT NULL,
  iterations INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS tokens(
  digest TEXT PRIMARY KEY,
  account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  issued_at INTEGER NOT NULL,
  expires_at INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS temporary_links(
  digest TEXT PRIMARY KEY,
  project_id INTEGER NOT NULL,
  filename TEXT NOT NULL,
  expires_at INTEGER NOT NULL,
  used INTEGER NOT NULL DEFAULT 0);
CREATE TABLE IF NOT EXISTS floor_configurations(
  project_id INTEGER PRIMARY KEY,
  account_id INTEGER,
  configuration TEXT NOT NULL,
  saved_at INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS metadata_edits(
  model_id INTEGER NOT NULL,
  element TEXT NOT NULL,
  property TEXT NOT NULL,
  value TEXT NOT NULL,
  updated_at INTEGER NOT NULL,
  seq INTEGER NOT NULL,
  PRIMARY KEY(model_id, element, property));
)sql";

}  // namespace

StateStore::~StateStore() { close(); }

void StateStore::close() {
    std::lock_guard lock(mutex_);
    if (db_) {
        sqlite3_close_v2(db_);
        db_ = nullptr;
    }
}

bool StateStore::exec(const char* sql) { return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

bool StateStore::open(const std::string& path, std::string* error) {
    std::lock_guard lock(mutex_);
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr) !=
        SQLITE_OK) {
        if (error) *error = "cannot open state database: " + std::string(db_ ? sqlite3_errmsg(db_) : "out of memory");
        sqlite3_close_v2(db_);
        db_ = nullptr;
        return false;
    }
    sqlite3_busy_timeout(db_, 5000);
    // The schema is a fixed text, not built from input.
    if (!exec(kSchema)) {
        if (error) *error = "cannot create state schema: " + std::string(sqlite3_errmsg(db_));
        sqlite3_close_v2(db_);
        db_ = nullptr;
        return false;
    }
    return true;
}

bool StateStore::seedAccount(std::int64_t id, const std::string& email, const std::string& password) {
    std::lock_guard lock(mutex_);
    if (!db_) return false;
    {
        Statement find(db_, "SELECT email, salt, hash, iterations FROM accounts WHERE id = ?1");
        find.bind(1, id);
        if (find.step() == SQLITE_ROW) {
            Security::PasswordHash stored{find.text(1), find.text(2), int(find.integer(3))};
            if (find.text(0) == email && Security::verifyPassword(password, stored)) return true;
        }
    }
    const auto hashed = Security::hashPassword(password);
    if (hashed.hash.empty()) return false;
    // An account that moved to another e-mail address takes it over from any stale holder.
    Statement clear(db_, "DELETE FROM accounts WHERE email = ?1 AND id <> ?2");
    clear.bind(1, email).bind(2, id).run();
    Statement upsert(db_,
                     "INSERT INTO accounts(id, email, salt, hash, iterations) VALUES(?1, ?2, ?3, ?4, ?5) "
                     "ON CONFLICT(id) DO UPDATE SET email = excluded.email, salt = excluded.salt, "
                     "hash = excluded.hash, iterations = excluded.iterations");
    upsert.bind(1, id).bind(2, email).bindBlob(3, hashed.salt).bindBlob(4, hashed.hash).bind(5, std::int64_t(hashed.iterations));
    return upsert.run();
}

void StateStore::removeAccountsExcept(const std::vector<std::int64_t>& ids) {
    std::lock_guard lock(mutex_);
    if (!db_) return;
    std::vector<std::int64_t> stale;
    {
        Statement all(db_, "SELECT id FROM accounts");
        while (all.step() == SQLITE_ROW) {
            const auto id = all.integer(0);
            bool keep = false;
            for (auto k : ids) keep = keep || k == id;
            if (!keep) stale.push_back(id);
        }
    }
    for (auto id : stale) {
        Statement tokens(db_, "DELETE FROM tokens WHERE account_id = ?1");
        tokens.bind(1, id).run();
        Statement del(db_, "DELETE FROM accounts WHERE id = ?1");
        del.bind(1, id).run();
    }
}

std::optional<std::int64_t> StateStore::verifyLogin(const std::string& email, const std::string& password) {
    std::optional<std::int64_t> id;
    Security::PasswordHash stored;
    {
        std::lock_guard lock(mutex_);
        if (!db_) return std::nullopt;
        Statement find(db_, "SELECT id, salt, hash, iterations FROM accounts WHERE email = ?1");
        find.bind(1, email);
        if (find.step() == SQLITE_ROW) {
            id = find.integer(0);
            stored = {find.text(1), find.text(2), int(find.integer(3))};
        }
    }
    if (!id) {
        // Spend the same work for an unknown address as for a wrong password.
        static const auto dummy = Security::hashPassword("unused");
        Security::verifyPassword(password, dummy);
        return std::nullopt;
    }
    if (!Security::verifyPassword(password, stored)) return std::nullopt;
    return id;
}

std::string StateStore::issueToken(std::int64_t accountId, std::int64_t now, std::int64_t lifetimeSeconds) {
    const std::string token = Security::randomHex(32);
    if (token.empty()) return {};
    std::lock_guard lock(mutex_);
    if (!db_) return {};
    Statement purge(db_, "DELETE FROM tokens WHERE expires_at <= ?1");
    purge.bind(1, now).run();
    Statement insert(db_, "INSERT INTO tokens(digest, account_id, issued_at, expires_at) VALUES(?1, ?2, ?3, ?4)");
    insert.bind(1, Security::sha256Hex(token)).bind(2, accountId).bind(3, now).bind(4, now + lifetimeSeconds);
    return insert.run() ? token : std::string();
}

std::optional<std::int64_t> StateStore::accountForToken(const std::string& token, std::int64_t now) {
    if (token.empty()) return std::nullopt;
    std::lock_guard lock(mutex_);
    if (!db_) return std::nullopt;
    Statement find(db_, "SELECT account_id FROM tokens WHERE digest = ?1 AND expires_at > ?2");
    find.bind(1, Security::sha256Hex(token)).bind(2, now);
    if (find.step() == SQLITE_ROW) return find.integer(0);
    return std::nullopt;
}

std::string StateStore::createTemporaryLink(std::int64_t projectId, const std::string& filename, std::int64_t now,
                                            std::int64_t lifetimeSeconds) {
    const std::string token = Security::randomHex(20);
    if (token.empty()) return {};
    std::lock_guard lock(mutex_);
    if (!db_) return {};
    Statement purge(db_, "DELETE FROM temporary_links WHERE expires_at <= ?1 - 86400");
    purge.bind(1, now).run();
    Statement insert(db_, "INSERT INTO temporary_links(digest, project_id, filename, expires_at) VALUES(?1, ?2, ?3, ?4)");
    insert.bind(1, Security::sha256Hex(token)).bind(2, projectId).bind(3, filename).bind(4, now + lifetimeSeconds);
    return insert.run() ? token : std::string();
}

StateStore::LinkUse StateStore::useTemporaryLink(const std::string& token, std::int64_t projectId, std::int64_t now) {
    LinkUse use;
    std::lock_guard lock(mutex_);
    if (!db_) return use;
    const std::string digest = Security::sha256Hex(token);
    Statement find(db_, "SELECT filename, expires_at, used FROM temporary_links WHERE digest = ?1 AND project_id = ?2");
    find.bind(1, digest).bind(2, projectId);
    if (find.step() != SQLITE_ROW) return use;
    use.filename = find.text(0);
    if (find.integer(2) != 0) {
        use.state = LinkState::Used;
        return use;
    }
    if (find.integer(1) <= now) {
        use.state = LinkState::Expired;
        return use;
    }
    Statement mark(db_, "UPDATE temporary_links SET used = 1 WHERE digest = ?1 AND used = 0");
    mark.bind(1, digest);
    use.state = mark.run() && sqlite3_changes(db_) == 1 ? LinkState::Valid : LinkState::Used;
    return use;
}

bool StateStore::saveFloorsConfiguration(std::int64_t projectId, std::int64_t accountId, const std::string& text,
                                         std::int64_t now) {
    std::lock_guard lock(mutex_);
    if (!db_) return false;
    Statement upsert(db_,
                     "INSERT INTO floor_configurations(project_id, account_id, configuration, saved_at) "
                     "VALUES(?1, ?2, ?3, ?4) ON CONFLICT(project_id) DO UPDATE SET account_id = excluded.account_id, "
                     "configuration = excluded.configuration, saved_at = excluded.saved_at");
    upsert.bind(1, projectId).bind(2, accountId).bind(3, text).bind(4, now);
    return upsert.run();
}

std::optional<std::string> StateStore::floorsConfiguration(std::int64_t projectId) {
    std::lock_guard lock(mutex_);
    if (!db_) return std::nullopt;
    Statement find(db_, "SELECT configuration FROM floor_configurations WHERE project_id = ?1");
    find.bind(1, projectId);
    if (find.step() == SQLITE_ROW) return find.text(0);
    return std::nullopt;
}

bool StateStore::saveMetadataEdits(std::int64_t modelId, const std::vector<MetadataEdit>& edits, std::int64_t now) {
    std::lock_guard lock(mutex_);
    if (!db_) return false;
    if (!exec("BEGIN IMMEDIATE")) return false;
    std::int64_t seq = 0;
    {
        Statement max(db_, "SELECT COALESCE(MAX(seq), 0) FROM metadata_edits WHERE model_id = ?1");
        max.bind(1, modelId);
        if (max.step() == SQLITE_ROW) seq = max.integer(0);
    }
    bool ok = true;
    for (const auto& edit : edits) {
        // A changed value keeps its first position; new properties go last.
        Statement upsert(db_,
                         "INSERT INTO metadata_edits(model_id, element, property, value, updated_at, seq) "
                         "VALUES(?1, ?2, ?3, ?4, ?5, ?6) ON CONFLICT(model_id, element, property) DO UPDATE SET "
                         "value = excluded.value, updated_at = excluded.updated_at");
        upsert.bind(1, modelId).bind(2, edit.element).bind(3, edit.property).bind(4, edit.valueJson).bind(5, now).bind(6, ++seq);
        if (!upsert.run()) {
            ok = false;
            break;
        }
    }
    exec(ok ? "COMMIT" : "ROLLBACK");
    return ok;
}

std::vector<StateStore::MetadataEdit> StateStore::metadataEdits(std::int64_t modelId) {
    std::vector<MetadataEdit> edits;
    std::lock_guard lock(mutex_);
    if (!db_) return edits;
    Statement all(db_, "SELECT element, property, value FROM metadata_edits WHERE model_id = ?1 ORDER BY seq");
    all.bind(1, modelId);
    while (all.step() == SQLITE_ROW) edits.push_back({all.text(0), all.text(1), all.text(2)});
    return edits;
}

}  // namespace Ardentix::Portal
