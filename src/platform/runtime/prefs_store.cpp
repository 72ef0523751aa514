#include "platform/runtime/prefs_store.h"

#include <algorithm>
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

void PrefsStore::reportSave(std::string error) {
    if (error == saveError_) return;
    saveError_ = std::move(error);
    if (saveHook_) saveHook_(saveError_);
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
    return "\"" + escapeText(std::get<std::string>(v)) + "\"";
}

std::string escapeText(std::string_view text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\t': out += "\\t"; break;
            case '\r': out += "\\r"; break;
            default:
                if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
                    out += fmt::format("\\x{:02x}", static_cast<unsigned char>(c));
                else
                    out += c;
        }
    }
    return out;
}

namespace {

class MemoryPrefsStore final : public PrefsStore {
public:
    MemoryPrefsStore() = default;
    // A fallback for a store that could not be opened: nothing it holds will be saved.
    explicit MemoryPrefsStore(std::string unsaved) { reportSave(std::move(unsaved)); }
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

// Why an open failed decides what happens to the file: a damaged file is moved aside, while a
// file that is merely busy (another copy of the game mid-recovery), on a full disk or not
// writable must be left alone, or a healthy store would be thrown away.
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
            return OpenFailure::Damaged;
        case SQLITE_CANTOPEN: {
            // A directory in the place of the file can never become a store.
            std::error_code ec;
            return fs::is_directory(file, ec) ? OpenFailure::Damaged : OpenFailure::Unavailable;
        }
        default:
            return OpenFailure::Unavailable;
    }
}

// Whether this process may write `path`, asked through the VFS the store uses (root passes
// permission bits, not a read-only file system).
bool writable(sqlite3_vfs* vfs, const fs::path& path) {
    int ok = 0;
    if (vfs->xAccess(vfs, path.c_str(), SQLITE_ACCESS_READWRITE, &ok) != SQLITE_OK) return false;
    return ok != 0;
}

// A stored row read back with its type; a row whose value does not match its type column
// (written by hand, say) reads as missing instead of as garbage.
std::optional<PrefValue> rowValue(sqlite3_stmt* s, int typeCol) {
    const int valueCol = typeCol + 1;
    switch (sqlite3_column_int(s, typeCol)) {
        case kInt:
            if (sqlite3_column_type(s, valueCol) == SQLITE_INTEGER) {
                sqlite3_int64 v = sqlite3_column_int64(s, valueCol);
                if (v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max())
                    return PrefValue(static_cast<int>(v));
            }
            break;
        case kFloat:
            switch (sqlite3_column_type(s, valueCol)) {
                case SQLITE_FLOAT: return PrefValue(static_cast<float>(sqlite3_column_double(s, valueCol)));
                // SQLite has no NaN: it stores one as NULL, so NULL under kFloat means NaN.
                case SQLITE_NULL: return PrefValue(std::numeric_limits<float>::quiet_NaN());
                default: break;
            }
            break;
        case kString:
            if (sqlite3_column_type(s, valueCol) == SQLITE_TEXT) return PrefValue(columnText(s, valueCol));
            break;
    }
    return std::nullopt;
}

class SqlitePrefsStore final : public PrefsStore {
public:
    bool persistent() const override { return true; }
    bool readOnly() const override { return readOnly_; }

    // `readOnly`: the file is known not to be writable, so it is opened for reading only.
    // `readOnly`: the file may not be written (for `why`), so it is opened for reading only.
    static std::unique_ptr<SqlitePrefsStore> open(const fs::path& file, const SqlitePrefsOptions& options,
                                                  bool readOnly, OpenError& err, std::string why = {}) {
        std::unique_ptr<SqlitePrefsStore> store(new SqlitePrefsStore(file, options));
        if (readOnly) store->readOnlyReason_ = std::move(why);
        if (!(readOnly ? store->initReadOnly(err) : store->init(err))) return nullptr;
        return store;
    }
    const std::string& readOnlyReason() const { return readOnlyReason_; }

    ~SqlitePrefsStore() override {
        for (sqlite3_stmt* s : {get_, upsert_, delete_, deleteAll_, keys_}) sqlite3_finalize(s);
        sqlite3_close(db_);
    }

    int getInt(const std::string& key, int def) const override { return typed<int>(key, def); }
    float getFloat(const std::string& key, float def) const override { return typed<float>(key, def); }
    std::string getString(const std::string& key, const std::string& def) const override {
        return typed<std::string>(key, def);
    }
    bool hasKey(const std::string& key) const override { return get(key).has_value(); }

    void setInt(const std::string& key, int value) override { change(key, PrefValue(value)); }
    void setFloat(const std::string& key, float value) override { change(key, PrefValue(value)); }
    void setString(const std::string& key, const std::string& value) override { change(key, PrefValue(value)); }
    void deleteKey(const std::string& key) override { change(key, std::nullopt); }

    void deleteAll() override {
        std::string error;
        {
            std::lock_guard lock(mutex_);
            unsaved_.clear();
            unsavedDeleteAll_ = true;
            error = save("delete every key");
        }
        reportSave(std::move(error));
    }

    std::optional<PrefValue> get(const std::string& key) const override {
        std::lock_guard lock(mutex_);
        if (auto it = unsaved_.find(key); it != unsaved_.end()) return it->second;
        if (unsavedDeleteAll_) return std::nullopt;
        Use q(get_);
        bindText(*q, 1, key);
        const int rc = sqlite3_step(*q);
        if (rc == SQLITE_ROW) return rowValue(*q, 0);
        if (rc != SQLITE_DONE) readFailed(fmt::format("read {}", key));
        return std::nullopt;
    }

    std::vector<std::string> keys() const override {
        std::lock_guard lock(mutex_);
        std::vector<std::string> out;
        if (!unsavedDeleteAll_) {
            Use q(keys_);
            int rc;
            while ((rc = sqlite3_step(*q)) == SQLITE_ROW) {
                std::string key = columnText(*q, 0);
                if (!unsaved_.contains(key) && rowValue(*q, 1)) out.push_back(std::move(key));
            }
            if (rc != SQLITE_DONE) readFailed("list the keys");
        }
        for (const auto& [key, value] : unsaved_)
            if (value) out.push_back(key);
        std::sort(out.begin(), out.end());
        return out;
    }

    // Copies rows read from a damaged store into this fresh one, in one transaction.
    void adopt(const std::vector<std::pair<std::string, PrefValue>>& rows) {
        std::string error;
        {
            std::lock_guard lock(mutex_);
            for (const auto& [key, value] : rows) unsaved_[key] = value;
            error = save(fmt::format("keep {} values of the damaged store", rows.size()));
        }
        reportSave(std::move(error));
    }

private:
    SqlitePrefsStore(fs::path file, const SqlitePrefsOptions& options)
        : file_(std::move(file)), vfsName_(options.vfs), busyTimeoutMs_(options.busyTimeoutMs) {}

    template <class T>
    T typed(const std::string& key, const T& def) const {
        const auto v = get(key);
        const T* t = v ? std::get_if<T>(&*v) : nullptr;
        return t ? *t : def;
    }

    // Every write goes through here: the change is kept in memory first, so that it reads back
    // for the rest of the session whatever happens, then everything unsaved is saved together.
    // The outcome is reported once the lock is released, so that the hook may read the store.
    void change(const std::string& key, std::optional<PrefValue> value) {
        std::string error;
        {
            std::lock_guard lock(mutex_);
            unsaved_[key] = std::move(value);
            error = save(fmt::format("{} {}", unsaved_[key] ? "save" : "delete", key));
        }
        reportSave(std::move(error));
    }

    // Writes the unsaved changes in one transaction and returns why that failed ("" when it did
    // not). On failure they stay in memory, the reason is logged, and the next write tries again.
    std::string save(const std::string& what) {
        std::string error;
        if (readOnly_) {
            error = fmt::format("the store is read-only ({})", readOnlyReason_);
        } else if (!writeUnsaved(error)) {
            if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        } else {
            unsaved_.clear();
            unsavedDeleteAll_ = false;
            if (failing_) log::info("preferences store {}: progress is saved again", file_.string());
            failing_ = false;
            return {};
        }
        failing_ = true;
        log::error("preferences store {}: progress could not be saved (could not {}: {}); the values stay for this "
                   "session and the next change tries again",
                   file_.string(), what, error);
        return error;
    }

    bool writeUnsaved(std::string& error) {
        auto step = [&](sqlite3_stmt* s) {
            const int rc = sqlite3_step(s);
            if (rc == SQLITE_DONE) return true;
            error = sqlite3_errmsg(db_);
            return false;
        };
        auto exec = [&](const char* sql) {
            if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK) return true;
            error = sqlite3_errmsg(db_);
            return false;
        };
        // IMMEDIATE takes the write lock up front, waiting out another process's short write.
        if (!exec("BEGIN IMMEDIATE")) return false;
        if (unsavedDeleteAll_) {
            Use q(deleteAll_);
            if (!step(*q)) return false;
        }
        for (const auto& [key, value] : unsaved_) {
            if (!value) {
                Use q(delete_);
                bindText(*q, 1, key);
                if (!step(*q)) return false;
                continue;
            }
            Use q(upsert_);
            bindText(*q, 1, key);
            if (const int* i = std::get_if<int>(&*value)) {
                sqlite3_bind_int(*q, 2, kInt);
                sqlite3_bind_int(*q, 3, *i);
            } else if (const float* f = std::get_if<float>(&*value)) {
                sqlite3_bind_int(*q, 2, kFloat);
                if (std::isnan(*f))
                    sqlite3_bind_null(*q, 3);
                else
                    sqlite3_bind_double(*q, 3, static_cast<double>(*f));  // exact: every float is a double
            } else {
                sqlite3_bind_int(*q, 2, kString);
                bindText(*q, 3, std::get<std::string>(*value));
            }
            if (!step(*q)) return false;
        }
        return exec("COMMIT");
    }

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

    // Checks by reading only, so that a file that is rejected is moved aside exactly as it was
    // found. Fills `hasTable`.
    bool check(OpenError& err, bool& hasTable) {
        auto check = pragmaRows("PRAGMA quick_check", err, "cannot be read");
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
        hasTable = !columns->empty();
        return true;
    }

    bool configure(OpenError& err) {
        bool hasTable = false;
        if (!check(err, hasTable)) return false;
        auto mode = pragmaRows("PRAGMA journal_mode=WAL", err, "cannot be switched to write-ahead logging");
        if (!mode) return false;
        if (mode->empty() || (*mode)[0] != "wal")
            log::warn("preferences store {}: write-ahead logging unavailable, using journal mode {}",
                      file_.string(), mode->empty() ? "?" : (*mode)[0]);
        // FULL: a set has reached the disk when it returns, which is the store's promise.
        if (!exec("PRAGMA synchronous=FULL", err, "cannot be configured")) return false;
        if (!hasTable &&
            !exec("CREATE TABLE IF NOT EXISTS prefs(key TEXT PRIMARY KEY NOT NULL, type INTEGER NOT NULL, value)",
                  err, "cannot create its table"))
            return false;
        return true;
    }

    bool openDb(int flags, OpenError& err, const std::string& name) {
        // Our own mutex serialises the connection, so SQLite's per-connection one is redundant.
        int rc = sqlite3_open_v2(name.c_str(), &db_, flags | SQLITE_OPEN_NOMUTEX,
                                 vfsName_.empty() ? nullptr : vfsName_.c_str());
        if (rc != SQLITE_OK) return fail(err, rc, "cannot be opened");
        sqlite3_extended_result_codes(db_, 1);
        // Two copies of the game on one store wait for each other's short write locks.
        sqlite3_busy_timeout(db_, busyTimeoutMs_);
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
        if (!openDb(SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, err, file_.string())) return false;
        // SQLite falls back to reading when the file turns out not to be writable.
        if (sqlite3_db_readonly(db_, "main") == 1) {
            sqlite3_close(db_);
            db_ = nullptr;
            return initReadOnly(err);
        }

        // Switching the journal mode needs a lock that SQLite will not wait for (it answers busy
        // at once to avoid a deadlock), so two copies of the game starting together retry here.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(busyTimeoutMs_);
        for (;;) {
            err = {};
            if (configure(err)) break;
            int primary = err.code & 0xff;
            if ((primary != SQLITE_BUSY && primary != SQLITE_LOCKED) || std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return prepareStatements(err);
    }

    // A file this process may not write: read it where it is and never change it.
    bool initReadOnly(OpenError& err) {
        readOnly_ = true;
        if (readOnlyReason_.empty()) readOnlyReason_ = "the file or its directory cannot be written";
        bool hasTable = false;
        if (!openDb(SQLITE_OPEN_READONLY, err, file_.string()) || !check(err, hasTable)) {
            // A write-ahead log that cannot be shared from a read-only directory: read the file
            // as it stands on disk.
            if (err.kind == OpenFailure::Damaged) return false;
            sqlite3_close(db_);
            db_ = nullptr;
            err = {};
            const std::string uri = "file:" + file_.string() + "?immutable=1";
            if (!openDb(SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, err, uri) || !check(err, hasTable)) return false;
        }
        // An empty file that cannot be written holds no table: reads then find nothing, and
        // writes are refused before they reach it.
        if (!hasTable &&
            !exec("CREATE TEMP TABLE prefs(key TEXT PRIMARY KEY NOT NULL, type INTEGER NOT NULL, value)", err,
                  "cannot be read"))
            return false;
        return prepareStatements(err);
    }

    bool prepareStatements(OpenError& err) {
        return prepare("SELECT type, value FROM prefs WHERE key = ?1", &get_, err) &&
               prepare("INSERT INTO prefs(key, type, value) VALUES(?1, ?2, ?3) "
                       "ON CONFLICT(key) DO UPDATE SET type = excluded.type, value = excluded.value",
                       &upsert_, err) &&
               prepare("DELETE FROM prefs WHERE key = ?1", &delete_, err) &&
               prepare("DELETE FROM prefs", &deleteAll_, err) &&
               prepare("SELECT key, type, value FROM prefs ORDER BY key", &keys_, err);
    }

    void readFailed(const std::string& what) const {
        log::error("preferences store {}: could not {}: {}", file_.string(), what, sqlite3_errmsg(db_));
    }

    fs::path file_;
    std::string vfsName_;
    int busyTimeoutMs_;
    sqlite3* db_ = nullptr;
    sqlite3_stmt* get_ = nullptr;
    sqlite3_stmt* upsert_ = nullptr;
    sqlite3_stmt* delete_ = nullptr;
    sqlite3_stmt* deleteAll_ = nullptr;
    sqlite3_stmt* keys_ = nullptr;
    bool readOnly_ = false;
    std::string readOnlyReason_;
    // Changes not yet saved (a value, or nullopt for a deleted key), read before the file.
    std::map<std::string, std::optional<PrefValue>> unsaved_;
    bool unsavedDeleteAll_ = false;
    bool failing_ = false;  // the last save failed
    mutable std::mutex mutex_;
};

// Reads every row that can still be read from a damaged store, read-only. A damaged page ends
// the scan; what came before it is kept.
std::vector<std::pair<std::string, PrefValue>> salvageRows(const fs::path& file, const SqlitePrefsOptions& options) {
    std::vector<std::pair<std::string, PrefValue>> rows;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, options.vfs.empty() ? nullptr : options.vfs.c_str()) !=
        SQLITE_OK) {
        sqlite3_close(db);
        return rows;
    }
    // Lets SQLite read a file shorter than its header says (a cut-off copy) instead of refusing
    // it whole; the connection is read-only, so nothing can be written through the schema.
    sqlite3_exec(db, "PRAGMA writable_schema=ON", nullptr, nullptr, nullptr);
    sqlite3_stmt* s = nullptr;
    // By rowid, not through the key index, which may be damaged where the table is not.
    if (sqlite3_prepare_v2(db, "SELECT key, type, value FROM prefs NOT INDEXED", -1, &s, nullptr) == SQLITE_OK) {
        while (sqlite3_step(s) == SQLITE_ROW) {
            if (sqlite3_column_type(s, 0) != SQLITE_TEXT) continue;
            if (auto v = rowValue(s, 1)) rows.emplace_back(columnText(s, 0), std::move(*v));
        }
    }
    sqlite3_finalize(s);
    sqlite3_close(db);
    // A key index that was damaged may have let a key in twice: the later row wins, as it would have.
    std::map<std::string, PrefValue> unique;
    for (auto& [k, v] : rows) unique[k] = std::move(v);
    return {unique.begin(), unique.end()};
}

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

std::unique_ptr<PrefsStore> openSqlitePrefsStore(const fs::path& file, std::string* notice,
                                                 const SqlitePrefsOptions& options) {
    if (notice) notice->clear();
    auto report = [&](log::Level level, const std::string& message) {
        log::write(level, message);
        if (notice) *notice = message;
    };
    auto toMemory = [&](const std::string& why) -> std::unique_ptr<PrefsStore> {
        const std::string message = fmt::format(
            "preferences store {} is unavailable ({}); keeping preferences in memory for this run, they will not be saved",
            file.string(), why);
        report(log::Level::Error, message);
        return std::make_unique<MemoryPrefsStore>(message);
    };

    sqlite3_vfs* vfs = sqlite3_vfs_find(options.vfs.empty() ? nullptr : options.vfs.c_str());
    if (!vfs) return toMemory(fmt::format("no SQLite VFS named \"{}\"", options.vfs));

    // A store that exists but may not be written is the player's progress all the same: it is
    // read where it is, never moved aside.
    std::error_code ec;
    const bool exists = fs::is_regular_file(file, ec);
    const fs::path dir = file.has_parent_path() ? file.parent_path() : fs::path(".");
    const bool readOnly = exists && (!writable(vfs, file) || !writable(vfs, dir));

    auto readOnlyNotice = [&](const SqlitePrefsStore& store) {
        report(log::Level::Warn, fmt::format("preferences store {} is read-only ({}): values can be read, changes "
                                             "will not be saved",
                                             file.string(), store.readOnlyReason()));
    };
    OpenError err;
    if (auto store = SqlitePrefsStore::open(file, options, readOnly, err)) {
        if (store->readOnly()) readOnlyNotice(*store);
        return store;
    }
    if (err.kind == OpenFailure::Unavailable && exists && !readOnly) {
        // A store that cannot be opened for writing now (a full disk, say) still holds the
        // player's progress: read it rather than start the session from nothing.
        OpenError readErr;
        const std::string why = err.code != SQLITE_OK ? sqlite3_errstr(err.code) : err.reason;
        if (auto store = SqlitePrefsStore::open(file, options, true, readErr, "it cannot be opened for writing: " + why)) {
            readOnlyNotice(*store);
            return store;
        }
    }
    if (err.kind == OpenFailure::Unavailable || readOnly) return toMemory(err.reason);

    std::string renameError;
    auto dest = moveAside(file, renameError);
    if (!dest) return toMemory(fmt::format("it {}, and moving it aside failed: {}", err.reason, renameError));

    const auto rows = salvageRows(*dest, options);
    OpenError again;
    auto store = SqlitePrefsStore::open(file, options, false, again);
    if (!store) {
        log::warn("preferences store {} {}; moved it to {}", file.string(), err.reason, dest->string());
        return toMemory(fmt::format("the fresh store failed too: {}", again.reason));
    }
    if (!rows.empty()) store->adopt(rows);
    report(log::Level::Warn,
           fmt::format("preferences store {} {}; moved it to {} and started a fresh store, keeping the {} value{} "
                       "that could still be read",
                       file.string(), err.reason, dest->string(), rows.size(), rows.size() == 1 ? "" : "s"));
    return store;
}

}  // namespace longshot
