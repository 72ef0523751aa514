#include "platform/runtime/prefs_store.h"

#include <chrono>
#include <cmath>
#include <ctime>
#include <limits>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>
#include <type_traits>
#include <utility>

#include <fmt/format.h>
#include <sqlite3.h>

#include "platform/runtime/log.h"

namespace longshot {

namespace fs = std::filesystem;

void PrefsStore::set(const std::string& key, const PrefValue& value) {
    std::visit(
        [&](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, int>)
                setInt(key, v);
            else if constexpr (std::is_same_v<T, float>)
                setFloat(key, v);
            else
                setString(key, v);
        },
        value);
}

std::string describe(const PrefValue& v) {
    if (const int* i = std::get_if<int>(&v)) return fmt::format("{}", *i);
    if (const float* f = std::get_if<float>(&v)) {
        // Shortest text that reads back as the same float; a whole number keeps a ".0" so that
        // a float never reads like an int in the prefs listing.
        std::string s = fmt::format("{}", *f);
        if (std::isfinite(*f) && s.find_first_of(".e") == std::string::npos) s += ".0";
        return s;
    }
    std::string out = "\"";
    for (char c : std::get<std::string>(v)) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    out += '"';
    return out;
}

namespace {

class MemoryPrefsStore final : public PrefsStore {
public:
    bool persistent() const override { return false; }
    int getInt(const std::string& key, int def) const override { return typed<int>(key, def); }
    float getFloat(const std::string& key, float def) const override { return typed<float>(key, def); }
    std::string getString(const std::string& key, const std::string& def) const override {
        return typed<std::string>(key, def);
    }

    void setInt(const std::string& key, int value) override { values_[key] = value; }
    void setFloat(const std::string& key, float value) override { values_[key] = value; }
    void setString(const std::string& key, const std::string& value) override { values_[key] = value; }

    bool hasKey(const std::string& key) const override { return values_.contains(key); }
    void deleteKey(const std::string& key) override { values_.erase(key); }
    void deleteAll() override { values_.clear(); }

    std::optional<PrefValue> get(const std::string& key) const override {
        auto it = values_.find(key);
        if (it == values_.end()) return std::nullopt;
        return it->second;
    }

    std::vector<std::string> keys() const override {
        std::vector<std::string> out;
        out.reserve(values_.size());
        for (const auto& [k, v] : values_) out.push_back(k);
        return out;
    }

private:
    template <class T> T typed(const std::string& key, const T& def) const {
        auto it = values_.find(key);
        if (it == values_.end()) return def;
        const T* v = std::get_if<T>(&it->second);
        return v ? *v : def;
    }

    // std::string orders like memcmp, the same byte order the SQLite store lists keys in.
    std::map<std::string, PrefValue> values_;
};

// The `type` column; the stored value's own SQLite type is checked as well, so a row written by
// hand with a mismatching value reads as missing instead of as garbage.
enum StoredType : int { kInt = 0, kFloat = 1, kString = 2 };

constexpr int kBusyTimeoutMs = 5000;

// Leaves a statement reset after each use: a stepped-but-not-reset SELECT keeps its read
// transaction open, which would hide other processes' later writes and block checkpoints.
class Use {
public:
    explicit Use(sqlite3_stmt* s) : s_(s) {}
    ~Use() {
        sqlite3_reset(s_);
        sqlite3_clear_bindings(s_);
    }
    Use(const Use&) = delete;
    Use& operator=(const Use&) = delete;
    sqlite3_stmt* operator*() const { return s_; }

private:
    sqlite3_stmt* s_;
};

void bindText(sqlite3_stmt* s, int index, const std::string& text) {
    // SQLITE_STATIC is safe: every use rebinds, and Use clears the bindings before the string dies.
    sqlite3_bind_text(s, index, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
}

std::string columnText(sqlite3_stmt* s, int col) {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s, col));
    return p ? std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(s, col))) : std::string();
}

// Why an open failed decides what happens to the file: a damaged or unreadable file is moved
// aside, while a file that is merely busy (another copy of the game mid-recovery) or a full disk
// must be left alone, or a healthy store would be thrown away.
enum class OpenFailure { Damaged, Unavailable };

struct OpenError {
    OpenFailure kind = OpenFailure::Unavailable;
    std::string reason;
    int code = SQLITE_OK;
};

OpenFailure classify(int rc, const fs::path& file) {
    switch (rc & 0xff) {
        case SQLITE_CORRUPT:
        case SQLITE_NOTADB:
        case SQLITE_READONLY:
            return OpenFailure::Damaged;
        case SQLITE_CANTOPEN: {
            std::error_code ec;
            return fs::exists(file, ec) ? OpenFailure::Damaged : OpenFailure::Unavailable;
        }
        default:
            return OpenFailure::Unavailable;
    }
}

class SqlitePrefsStore final : public PrefsStore {
public:
    bool persistent() const override { return true; }
    static std::unique_ptr<SqlitePrefsStore> open(const fs::path& file, OpenError& err) {
        std::unique_ptr<SqlitePrefsStore> store(new SqlitePrefsStore(file));
        if (!store->init(err)) return nullptr;
        return store;
    }

    ~SqlitePrefsStore() override {
        for (sqlite3_stmt* s : {get_, has_, upsert_, delete_, deleteAll_, keys_}) sqlite3_finalize(s);
        sqlite3_close(db_);
    }

    int getInt(const std::string& key, int def) const override {
        std::lock_guard lock(mutex_);
        Use q(get_);
        if (!lookup(q, key) || sqlite3_column_int(*q, 0) != kInt) return def;
        if (sqlite3_column_type(*q, 1) != SQLITE_INTEGER) return def;
        sqlite3_int64 v = sqlite3_column_int64(*q, 1);
        if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) return def;
        return static_cast<int>(v);
    }

    float getFloat(const std::string& key, float def) const override {
        std::lock_guard lock(mutex_);
        Use q(get_);
        if (!lookup(q, key) || sqlite3_column_int(*q, 0) != kFloat) return def;
        return readFloat(*q).value_or(def);
    }

    std::string getString(const std::string& key, const std::string& def) const override {
        std::lock_guard lock(mutex_);
        Use q(get_);
        if (!lookup(q, key) || sqlite3_column_int(*q, 0) != kString) return def;
        if (sqlite3_column_type(*q, 1) != SQLITE_TEXT) return def;
        return columnText(*q, 1);
    }

    void setInt(const std::string& key, int value) override {
        std::lock_guard lock(mutex_);
        Use q(upsert_);
        bindText(*q, 1, key);
        sqlite3_bind_int(*q, 2, kInt);
        sqlite3_bind_int(*q, 3, value);
        finishWrite(q, "save", key);
    }

    void setFloat(const std::string& key, float value) override {
        std::lock_guard lock(mutex_);
        Use q(upsert_);
        bindText(*q, 1, key);
        sqlite3_bind_int(*q, 2, kFloat);
        // SQLite has no NaN: it would turn one into NULL anyway, so NULL under kFloat means NaN.
        if (std::isnan(value))
            sqlite3_bind_null(*q, 3);
        else
            sqlite3_bind_double(*q, 3, static_cast<double>(value));  // exact: every float is a double
        finishWrite(q, "save", key);
    }

    void setString(const std::string& key, const std::string& value) override {
        std::lock_guard lock(mutex_);
        Use q(upsert_);
        bindText(*q, 1, key);
        sqlite3_bind_int(*q, 2, kString);
        bindText(*q, 3, value);
        finishWrite(q, "save", key);
    }

    bool hasKey(const std::string& key) const override {
        std::lock_guard lock(mutex_);
        Use q(has_);
        bindText(*q, 1, key);
        return stepRow(q, key);
    }

    void deleteKey(const std::string& key) override {
        std::lock_guard lock(mutex_);
        Use q(delete_);
        bindText(*q, 1, key);
        finishWrite(q, "delete", key);
    }

    void deleteAll() override {
        std::lock_guard lock(mutex_);
        Use q(deleteAll_);
        finishWrite(q, "delete", "every key");
    }

    std::optional<PrefValue> get(const std::string& key) const override {
        std::lock_guard lock(mutex_);
        Use q(get_);
        if (!lookup(q, key)) return std::nullopt;
        switch (sqlite3_column_int(*q, 0)) {
            case kInt:
                if (sqlite3_column_type(*q, 1) == SQLITE_INTEGER) {
                    sqlite3_int64 v = sqlite3_column_int64(*q, 1);
                    if (v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max())
                        return PrefValue(static_cast<int>(v));
                }
                break;
            case kFloat:
                if (auto f = readFloat(*q)) return PrefValue(*f);
                break;
            case kString:
                if (sqlite3_column_type(*q, 1) == SQLITE_TEXT) return PrefValue(columnText(*q, 1));
                break;
        }
        return std::nullopt;
    }

    std::vector<std::string> keys() const override {
        std::lock_guard lock(mutex_);
        Use q(keys_);
        std::vector<std::string> out;
        int rc;
        while ((rc = sqlite3_step(*q)) == SQLITE_ROW) out.push_back(columnText(*q, 0));
        if (rc != SQLITE_DONE) readFailed("list the keys");
        return out;
    }

private:
    explicit SqlitePrefsStore(fs::path file) : file_(std::move(file)) {}

    bool fail(OpenError& err, int rc, const std::string& what) {
        err.kind = classify(rc, file_);
        err.code = rc;
        err.reason = fmt::format("{}: {}", what, db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc));
        return false;
    }

    bool exec(const char* sql, OpenError& err, const char* what) {
        int rc = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
        return rc == SQLITE_OK || fail(err, rc, what);
    }

    bool prepare(const char* sql, sqlite3_stmt** out, OpenError& err) {
        int rc = sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, out, nullptr);
        return rc == SQLITE_OK || fail(err, rc, "preparing its statements failed");
    }

    // Runs a one-column pragma and returns its rows, or nullopt after filling `err`.
    std::optional<std::vector<std::string>> pragmaRows(const char* sql, OpenError& err, const char* what) {
        sqlite3_stmt* s = nullptr;
        int rc = sqlite3_prepare_v2(db_, sql, -1, &s, nullptr);
        if (rc != SQLITE_OK) {
            fail(err, rc, what);
            return std::nullopt;
        }
        std::vector<std::string> rows;
        while ((rc = sqlite3_step(s)) == SQLITE_ROW) rows.push_back(columnText(s, 0));
        sqlite3_finalize(s);
        if (rc != SQLITE_DONE) {
            fail(err, rc, what);
            return std::nullopt;
        }
        return rows;
    }

    bool configure(OpenError& err) {
        // Everything is checked by reading only, so a file that is rejected is moved aside
        // exactly as it was found.
        auto check = pragmaRows("PRAGMA quick_check", err, "is not a readable database");
        if (!check) return false;
        if (check->empty() || (*check)[0] != "ok") {
            err = {OpenFailure::Damaged,
                   fmt::format("failed its integrity check: {}", check->empty() ? "no result" : (*check)[0])};
            return false;
        }
        auto columns = pragmaRows("SELECT name FROM pragma_table_info('prefs') ORDER BY cid", err,
                                  "cannot read its table layout");
        if (!columns) return false;
        if (!columns->empty() && *columns != std::vector<std::string>{"key", "type", "value"}) {
            err = {OpenFailure::Damaged, "holds a prefs table of an unknown layout"};
            return false;
        }

        auto mode = pragmaRows("PRAGMA journal_mode=WAL", err, "cannot be switched to write-ahead logging");
        if (!mode) return false;
        if (mode->empty() || (*mode)[0] != "wal")
            log::warn("preferences store {}: write-ahead logging unavailable, using journal mode {}",
                      file_.string(), mode->empty() ? "?" : (*mode)[0]);
        // FULL: a set has reached the disk when it returns, which is the store's promise.
        if (!exec("PRAGMA synchronous=FULL", err, "cannot be configured")) return false;
        if (columns->empty() &&
            !exec("CREATE TABLE IF NOT EXISTS prefs(key TEXT PRIMARY KEY NOT NULL, type INTEGER NOT NULL, value)",
                  err, "cannot create its table"))
            return false;
        return true;
    }

    bool init(OpenError& err) {
        std::error_code ec;
        if (file_.has_parent_path()) fs::create_directories(file_.parent_path(), ec);
        if (ec) {
            err = {OpenFailure::Unavailable,
                   fmt::format("cannot create its directory {}: {}", file_.parent_path().string(), ec.message())};
            return false;
        }
        // Our own mutex serialises the connection, so SQLite's per-connection one is redundant.
        int rc = sqlite3_open_v2(file_.c_str(), &db_,
                                 SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
        if (rc != SQLITE_OK) return fail(err, rc, "cannot be opened");
        sqlite3_extended_result_codes(db_, 1);
        // Two copies of the game on one store wait for each other's short write locks.
        sqlite3_busy_timeout(db_, kBusyTimeoutMs);
        if (sqlite3_db_readonly(db_, "main") == 1) {
            err = {OpenFailure::Damaged, "cannot be opened for writing"};
            return false;
        }

        // Switching the journal mode needs a lock that SQLite will not wait for (it answers busy
        // at once to avoid a deadlock), so two copies of the game starting together retry here.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBusyTimeoutMs);
        for (;;) {
            err = {};
            if (configure(err)) break;
            int primary = err.code & 0xff;
            if ((primary != SQLITE_BUSY && primary != SQLITE_LOCKED) || std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }

        return prepare("SELECT type, value FROM prefs WHERE key = ?1", &get_, err) &&
               prepare("SELECT 1 FROM prefs WHERE key = ?1", &has_, err) &&
               prepare("INSERT INTO prefs(key, type, value) VALUES(?1, ?2, ?3) "
                       "ON CONFLICT(key) DO UPDATE SET type = excluded.type, value = excluded.value",
                       &upsert_, err) &&
               prepare("DELETE FROM prefs WHERE key = ?1", &delete_, err) &&
               prepare("DELETE FROM prefs", &deleteAll_, err) &&
               prepare("SELECT key FROM prefs ORDER BY key", &keys_, err);
    }

    // Steps a keyed SELECT; true when it produced a row.
    bool stepRow(const Use& q, const std::string& key) const {
        int rc = sqlite3_step(*q);
        if (rc == SQLITE_ROW) return true;
        if (rc != SQLITE_DONE) readFailed(fmt::format("read {}", key));
        return false;
    }

    bool lookup(const Use& q, const std::string& key) const {
        bindText(*q, 1, key);
        return stepRow(q, key);
    }

    static std::optional<float> readFloat(sqlite3_stmt* s) {
        switch (sqlite3_column_type(s, 1)) {
            case SQLITE_FLOAT: return static_cast<float>(sqlite3_column_double(s, 1));
            case SQLITE_NULL: return std::numeric_limits<float>::quiet_NaN();
            default: return std::nullopt;
        }
    }

    // The interface has no way to report a failed write, so it is logged loudly: the value is
    // not stored and the next read will say so.
    void finishWrite(const Use& q, const char* verb, const std::string& what) {
        int rc = sqlite3_step(*q);
        if (rc != SQLITE_DONE)
            log::error("preferences store {}: could not {} {}: {}", file_.string(), verb, what, sqlite3_errmsg(db_));
    }

    void readFailed(const std::string& what) const {
        log::error("preferences store {}: could not {}: {}", file_.string(), what, sqlite3_errmsg(db_));
    }

    fs::path file_;
    sqlite3* db_ = nullptr;
    sqlite3_stmt* get_ = nullptr;
    sqlite3_stmt* has_ = nullptr;
    sqlite3_stmt* upsert_ = nullptr;
    sqlite3_stmt* delete_ = nullptr;
    sqlite3_stmt* deleteAll_ = nullptr;
    sqlite3_stmt* keys_ = nullptr;
    mutable std::mutex mutex_;
};

std::string utcStamp() {
    std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm tm{};
    gmtime_r(&now, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%dT%H%M%SZ", &tm);
    return buf;
}

fs::path withSuffix(const fs::path& p, const std::string& suffix) {
    fs::path out = p;
    out += suffix;
    return out;
}

// Renames the store and its companion files out of the way. The write-ahead log goes with it:
// left behind, it would be replayed into the fresh store.
std::optional<fs::path> moveAside(const fs::path& file, std::string& why) {
    std::string base = ".damaged-" + utcStamp();
    fs::path dest = withSuffix(file, base);
    std::error_code ec;
    for (int n = 1; fs::exists(dest, ec) || fs::exists(withSuffix(dest, "-wal"), ec); ++n)
        dest = withSuffix(file, fmt::format("{}-{}", base, n));
    fs::rename(file, dest, ec);
    if (ec) {
        why = ec.message();
        return std::nullopt;
    }
    for (const char* companion : {"-wal", "-shm", "-journal"}) {
        fs::path c = withSuffix(file, companion);
        if (fs::exists(c, ec)) fs::rename(c, withSuffix(dest, companion), ec);
    }
    return dest;
}

}  // namespace

std::unique_ptr<PrefsStore> makeMemoryPrefsStore() { return std::make_unique<MemoryPrefsStore>(); }

std::unique_ptr<PrefsStore> openSqlitePrefsStore(const fs::path& file, std::string* notice) {
    if (notice) notice->clear();
    auto report = [&](log::Level level, const std::string& message) {
        log::write(level, message);
        if (notice) *notice = message;
    };
    auto toMemory = [&](const std::string& why) -> std::unique_ptr<PrefsStore> {
        report(log::Level::Error,
               fmt::format("preferences store {} is unavailable ({}); keeping preferences in memory "
                           "for this run, they will not be saved",
                           file.string(), why));
        return makeMemoryPrefsStore();
    };

    OpenError err;
    if (auto store = SqlitePrefsStore::open(file, err)) return store;
    if (err.kind == OpenFailure::Unavailable) return toMemory(err.reason);

    std::string renameError;
    auto dest = moveAside(file, renameError);
    if (!dest)
        return toMemory(fmt::format("it {}, and moving it aside failed: {}", err.reason, renameError));

    std::string moved = fmt::format("preferences store {} {}; moved it to {} and started a fresh store",
                                    file.string(), err.reason, dest->string());
    OpenError again;
    if (auto store = SqlitePrefsStore::open(file, again)) {
        report(log::Level::Warn, moved);
        return store;
    }
    log::warn("{}", moved);
    return toMemory(fmt::format("the fresh store failed too: {}", again.reason));
}

}  // namespace longshot
