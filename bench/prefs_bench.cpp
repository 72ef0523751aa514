// The preferences store against bare SQLite doing the same work with the same durability, so the
// store's own overhead shows as the ratio of the two.
#include <filesystem>
#include <stdexcept>
#include <string>

#include <sqlite3.h>
#include <stdlib.h>

#include <benchmark/benchmark.h>

#include "platform/runtime/log.h"
#include "platform/runtime/prefs_store.h"

namespace {

namespace fs = std::filesystem;

// Each benchmark declares this before its store or connection, so it is destroyed after them and
// the directory is removed once the database is closed.
class TempDir {
public:
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "longshot-prefs-bench-XXXXXX").string();
        // mkdtemp writes the unique name over the X characters in place, which is why the pattern
        // is a mutable string that then becomes the path.
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TempDir() {
        std::error_code ec;
        // The error_code overload reports failure without throwing, as a destructor must not
        // throw.
        fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// sqlite3_step answers ROW or DONE when it succeeds, so these pass as well as OK.
void must(int rc, sqlite3* db) {
    if (rc != SQLITE_OK && rc != SQLITE_ROW && rc != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db));
}

// An autocommitted connection configured like the store: WAL, synchronous=FULL.
class Bare {
public:
    explicit Bare(const fs::path& file) {
        must(sqlite3_open(file.c_str(), &db_), db_);
        // This runs before the statements are prepared, since preparing them needs the table.
        // CREATE TABLE has no IF NOT EXISTS, so the file must be new; a TempDir per benchmark sees
        // to that.
        must(sqlite3_exec(db_, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;"
                               "CREATE TABLE prefs(key TEXT PRIMARY KEY NOT NULL, type INTEGER NOT NULL, value)",
                          nullptr, nullptr, nullptr),
             db_);
        must(sqlite3_prepare_v2(db_,
                                "INSERT INTO prefs(key, type, value) VALUES(?1, ?2, ?3) ON CONFLICT(key) "
                                "DO UPDATE SET type = excluded.type, value = excluded.value",
                                -1, &upsert_, nullptr),
             db_);
        must(sqlite3_prepare_v2(db_, "SELECT type, value FROM prefs WHERE key = ?1", -1, &select_, nullptr), db_);
    }
    ~Bare() {
        // The statements go first: sqlite3_close refuses to close a connection that still has
        // prepared statements.
        sqlite3_finalize(upsert_);
        sqlite3_finalize(select_);
        sqlite3_close(db_);
    }
    // No transaction is opened, so each step commits, and syncs, by itself.
    void upsert(const std::string& key, int value) {
        // SQLITE_STATIC makes SQLite keep the pointer without copying the text. That holds here
        // because the step is done before the caller's key can go away, and the next call binds
        // again before it steps.
        sqlite3_bind_text(upsert_, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
        sqlite3_bind_int(upsert_, 2, 0);
        sqlite3_bind_int(upsert_, 3, value);
        must(sqlite3_step(upsert_), db_);
        // A stepped statement must be reset before its parameters can be bound again.
        sqlite3_reset(upsert_);
    }
    int select(const std::string& key) {
        sqlite3_bind_text(select_, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
        // A missing key reads as 0. Result columns count from 0, so 1 is the value, while bound
        // parameters count from 1.
        int v = sqlite3_step(select_) == SQLITE_ROW ? sqlite3_column_int(select_, 1) : 0;
        sqlite3_reset(select_);
        return v;
    }

private:
    sqlite3* db_ = nullptr;
    sqlite3_stmt* upsert_ = nullptr;
    sqlite3_stmt* select_ = nullptr;
};

const std::string kKey = "Coins";

void BM_StoreSetIntDurable(benchmark::State& state) {
    longshot::log::setQuiet(true);
    TempDir dir;
    auto store = longshot::openSqlitePrefsStore(dir.path() / "prefs.db");
    int i = 0;
    // The value changes on each pass, so no write repeats what is already stored.
    for (auto _ : state) store->setInt(kKey, ++i);
}
BENCHMARK(BM_StoreSetIntDurable)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

void BM_BareUpsertDurable(benchmark::State& state) {
    TempDir dir;
    Bare bare(dir.path() / "bare.db");
    int i = 0;
    for (auto _ : state) bare.upsert(kKey, ++i);
}
BENCHMARK(BM_BareUpsertDurable)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

void BM_StoreGetInt(benchmark::State& state) {
    longshot::log::setQuiet(true);
    TempDir dir;
    auto store = longshot::openSqlitePrefsStore(dir.path() / "prefs.db");
    // The lookup then runs against 101 keys and not a table of one row; the bare version is filled
    // the same way.
    for (int k = 0; k < 100; ++k) store->setInt("Level" + std::to_string(k), k);
    store->setInt(kKey, 500);
    for (auto _ : state) benchmark::DoNotOptimize(store->getInt(kKey));
}
BENCHMARK(BM_StoreGetInt)->Unit(benchmark::kMicrosecond);

void BM_BareSelect(benchmark::State& state) {
    TempDir dir;
    Bare bare(dir.path() / "bare.db");
    for (int k = 0; k < 100; ++k) bare.upsert("Level" + std::to_string(k), k);
    bare.upsert(kKey, 500);
    for (auto _ : state) benchmark::DoNotOptimize(bare.select(kKey));
}
BENCHMARK(BM_BareSelect)->Unit(benchmark::kMicrosecond);

}  // namespace
