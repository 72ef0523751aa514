/*
 * Checks a store of typed preferences, first against a contract shared by the memory and SQLite
 * backends, then for what only a file can offer. The contract tests run a table of operations on
 * each backend and compare the result by type as well as by value. The file tests cover reopening,
 * several connections, threads and processes on one file, a writer killed in the middle of its
 * work, and files that are damaged or cannot be used. Each fixture owns a temporary directory that
 * is removed with it. Tests that fork talk to their child over pipes, so the order of writes is
 * known and not left to timing.
 */
#include "platform/runtime/prefs_store.h"

#include <atomic>
#include <bit>
#include <cmath>
#include <csignal>
#include <fstream>
#include <functional>
#include <limits>
#include <random>
#include <thread>

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "platform/runtime/log.h"

namespace longshot {
namespace {

namespace fs = std::filesystem;

class TempDir {
public:
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "longshot-prefs-XXXXXX").string();
        // A constructor cannot use the ASSERT macros, which return from the function, so failure
        // is reported by throwing.
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TempDir() {
        // The error code version is used because an exception leaving a destructor would end the
        // program.
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    // A copy would remove the same directory when it is destroyed, while the original still uses
    // it.
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// Reads the file as raw bytes. A file that cannot be opened gives an empty string and no error.
std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFile(const fs::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

// Floats compare by bit pattern so that -0.0 and the exact value round trip are both checked.
bool sameValue(const PrefValue& a, const PrefValue& b) {
    // Values of different types are unequal even if they look alike, such as int 3 and string "3".
    if (a.index() != b.index()) return false;
    // The index check above guarantees that b holds a float too, so this get cannot throw.
    if (const float* f = std::get_if<float>(&a)) return std::bit_cast<uint32_t>(*f) == std::bit_cast<uint32_t>(std::get<float>(b));
    return a == b;
}

struct MemoryBackend {
    // The directory is ignored. The parameter is there so that the fixture can open both backends
    // in the same way.
    static std::unique_ptr<PrefsStore> open(const fs::path&) { return makeMemoryPrefsStore(); }
};
struct SqliteBackend {
    static std::unique_ptr<PrefsStore> open(const fs::path& dir) { return openSqlitePrefsStore(dir / "prefs.db"); }
};

template <class Backend> class PrefsStoreContract : public ::testing::Test {
protected:
    // Declared before the store, so the directory exists when the store opens and is removed only
    // after the store has closed.
    TempDir dir;
    std::unique_ptr<PrefsStore> store = Backend::open(dir.path());
};
using Backends = ::testing::Types<MemoryBackend, SqliteBackend>;
// Every TYPED_TEST of this suite runs once with each of the two backends.
TYPED_TEST_SUITE(PrefsStoreContract, Backends);

struct Op {
    enum Kind { Set, Delete, DeleteAll } kind;
    std::string key;
    // Used only by Set. For the two kinds of deletion it stays at the default int 0.
    PrefValue value = 0;
};
Op set(std::string key, PrefValue v) { return {Op::Set, std::move(key), std::move(v)}; }
Op del(std::string key) { return {Op::Delete, std::move(key)}; }
Op delAll() { return {Op::DeleteAll, ""}; }

// The operations run in order on an emptied store, then the key is looked up. An empty expect
// means that the key must be missing.
struct Case {
    const char* name;
    std::vector<Op> ops;
    std::string key;
    std::optional<PrefValue> expect;
};

// If a key or value were pasted into a statement, the quote would end the literal and the rest
// would run as SQL. The row using it expects the text back unchanged.
const std::string kSqlish = "'); DELETE FROM prefs; --";

// In the row with NUL the length is given as 9, because a plain C string would end at the NUL. It
// counts four single bytes, one character of two bytes and one of three.
const std::vector<Case> kCases = {
    {"missing key", {}, "Coins", std::nullopt},
    {"int", {set("Coins", 500)}, "Coins", 500},
    {"float", {set("CurrentXP", 2.5f)}, "CurrentXP", 2.5f},
    {"string", {set("Audio", std::string("On"))}, "Audio", std::string("On")},
    {"overwrite keeps the last", {set("Coins", 1), set("Coins", 2)}, "Coins", 2},
    {"int replaced by string", {set("Mode", 3), set("Mode", std::string("3"))}, "Mode", std::string("3")},
    {"string replaced by float", {set("Mode", std::string("x")), set("Mode", 0.5f)}, "Mode", 0.5f},
    {"keys are case-sensitive", {set("Coins", 1), set("coins", 2), set("COINS", 3)}, "Coins", 1},
    {"other case is another key", {set("Level4", std::string("Done"))}, "level4", std::nullopt},
    {"delete", {set("Tutorial", std::string("Done")), del("Tutorial")}, "Tutorial", std::nullopt},
    {"delete of another key", {set("Coins", 7), del("Coin"), del("coins")}, "Coins", 7},
    {"delete all", {set("Coins", 7), set("Audio", std::string("On")), delAll()}, "Coins", std::nullopt},
    {"set after delete all", {set("Coins", 7), delAll(), set("Coins", 8)}, "Coins", 8},
    {"int extremes low", {set("n", std::numeric_limits<int>::min())}, "n", std::numeric_limits<int>::min()},
    {"int extremes high", {set("n", std::numeric_limits<int>::max())}, "n", std::numeric_limits<int>::max()},
    {"float not exact in decimal", {set("f", 0.1f)}, "f", 0.1f},
    {"float smallest subnormal", {set("f", std::numeric_limits<float>::denorm_min())}, "f",
     std::numeric_limits<float>::denorm_min()},
    {"float largest", {set("f", std::numeric_limits<float>::max())}, "f", std::numeric_limits<float>::max()},
    {"float negative zero", {set("f", -0.0f)}, "f", -0.0f},
    {"float infinity", {set("f", -std::numeric_limits<float>::infinity())}, "f",
     -std::numeric_limits<float>::infinity()},
    {"empty string is a value", {set("s", std::string())}, "s", std::string()},
    {"empty key", {set("", 4)}, "", 4},
    {"string with NUL and UTF-8", {set("s", std::string("a\0b \xC3\xA4\xE2\x82\xAC", 9))}, "s",
     std::string("a\0b \xC3\xA4\xE2\x82\xAC", 9)},
    {"key and value that look like SQL", {set(kSqlish, kSqlish), set("Coins", 1)}, kSqlish, kSqlish},
    {"long string", {set("s", std::string(100000, 'z'))}, "s", std::string(100000, 'z')},
};

TYPED_TEST(PrefsStoreContract, OperationTable) {
    // None of the rows stores these three defaults, so a returned default cannot be mistaken for a
    // stored value.
    constexpr int kIntDef = -7;
    constexpr float kFloatDef = -7.5f;
    const std::string kStringDef = "default";
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        PrefsStore& s = *this->store;
        // One store serves the whole table, so each row has to start by removing what the row
        // before left.
        s.deleteAll();
        for (const Op& op : c.ops) {
            switch (op.kind) {
                case Op::Set: s.set(op.key, op.value); break;
                case Op::Delete: s.deleteKey(op.key); break;
                case Op::DeleteAll: s.deleteAll(); break;
            }
        }
        std::optional<PrefValue> got = s.get(c.key);
        ASSERT_EQ(got.has_value(), c.expect.has_value());
        if (got) {
            EXPECT_TRUE(sameValue(*got, *c.expect)) << describe(*got) << " vs " << describe(*c.expect);
        }
        EXPECT_EQ(s.hasKey(c.key), c.expect.has_value());

        // Every typed get of a missing key or of another type yields the caller's default.
        const int* i = c.expect ? std::get_if<int>(&*c.expect) : nullptr;
        // At most one of the three pointers is set. For the row "float" it is this one, so
        // getFloat must give 2.5 while getInt gives -7 and getString gives "default".
        const float* f = c.expect ? std::get_if<float>(&*c.expect) : nullptr;
        const std::string* str = c.expect ? std::get_if<std::string>(&*c.expect) : nullptr;
        EXPECT_EQ(s.getInt(c.key, kIntDef), i ? *i : kIntDef);
        EXPECT_EQ(std::bit_cast<uint32_t>(s.getFloat(c.key, kFloatDef)), std::bit_cast<uint32_t>(f ? *f : kFloatDef));
        EXPECT_EQ(s.getString(c.key, kStringDef), str ? *str : kStringDef);
    }
}

TYPED_TEST(PrefsStoreContract, KeysListsEveryKeyInByteOrder) {
    PrefsStore& s = *this->store;
    for (const char* k : {"b", "\xC3\xA4", "B", "a", "Level10", "Level2"}) s.setInt(k, 1);
    s.deleteKey("a");
    // Capitals sort before small letters, and "Level10" before "Level2" because '1' is less than
    // '2'. The key starting with byte C3 comes last, which holds only if bytes are compared as
    // unsigned.
    EXPECT_EQ(s.keys(), (std::vector<std::string>{"B", "Level10", "Level2", "b", "\xC3\xA4"}));
    s.deleteAll();
    EXPECT_TRUE(s.keys().empty());
}

// SQLite stores a bound NaN as NULL, so in that backend a NaN does not come back as a float by
// itself. The type must survive as well, so getInt still has to return its default.
TYPED_TEST(PrefsStoreContract, NaNStaysAFloat) {
    PrefsStore& s = *this->store;
    s.setFloat("f", std::numeric_limits<float>::quiet_NaN());
    EXPECT_TRUE(std::isnan(s.getFloat("f", 1.0f)));
    EXPECT_EQ(s.getInt("f", 3), 3);
    auto v = s.get("f");
    ASSERT_TRUE(v && std::holds_alternative<float>(*v));
    EXPECT_TRUE(std::isnan(std::get<float>(*v)));
}

TEST(PrefsDescribe, ShowsTheType) {
    EXPECT_EQ(describe(5), "5");
    EXPECT_EQ(describe(2.5f), "2.5");
    // A whole float keeps its ".0", which tells it apart from the int 3.
    EXPECT_EQ(describe(3.0f), "3.0");
    // The shortest digits that identify the float are expected, not the longer expansion it would
    // have as a double.
    EXPECT_EQ(describe(0.1f), "0.1");
    EXPECT_EQ(describe(std::string("On")), "\"On\"");
    EXPECT_EQ(describe(std::string("say \"hi\"")), "\"say \\\"hi\\\"\"");
}

class SqlitePrefs : public ::testing::Test {
protected:
    void SetUp() override {
        log::setQuiet(true);
        log::clearJournal();
    }
    // The quiet setting belongs to the log and not to the fixture, so it has to be undone for the
    // tests that follow.
    void TearDown() override { log::setQuiet(false); }

    // The prefix ties the result to this store's file. The write-ahead log and shared memory files
    // are left out, so that one move counts once.
    std::vector<fs::path> damagedFiles() const {
        std::vector<fs::path> out;
        for (const auto& e : fs::directory_iterator(dir.path()))
            if (e.path().filename().string().starts_with("prefs.db.damaged-") &&
                !e.path().filename().string().ends_with("-wal") && !e.path().filename().string().ends_with("-shm"))
                out.push_back(e.path());
        return out;
    }

    // Must stay ahead of file, whose initializer uses the path of this directory.
    TempDir dir;
    fs::path file = dir.path() / "prefs.db";
};

TEST_F(SqlitePrefs, ValuesAndTypesSurviveReopening) {
    {
        auto s = openSqlitePrefsStore(file);
        s->setInt("Coins", 1500);
        s->setFloat("CurrentXP", 0.3f);
        s->setString("Audio", "Off");
        s->setInt("gone", 1);
        s->deleteKey("gone");
    }
    // Set to some text beforehand to show that a normal opening empties the notice and does not
    // just leave it alone.
    std::string notice = "stale";
    auto s = openSqlitePrefsStore(file, &notice);
    EXPECT_EQ(notice, "");
    EXPECT_TRUE(damagedFiles().empty());
    EXPECT_EQ(s->getInt("Coins"), 1500);
    EXPECT_EQ(s->getFloat("CurrentXP"), 0.3f);
    EXPECT_EQ(s->getString("Audio"), "Off");
    EXPECT_FALSE(s->hasKey("gone"));
    EXPECT_EQ(s->keys(), (std::vector<std::string>{"Audio", "Coins", "CurrentXP"}));
}

TEST_F(SqlitePrefs, TwoStoresOnOneFileSeeEachOthersWrites) {
    auto a = openSqlitePrefsStore(file);
    auto b = openSqlitePrefsStore(file);
    // Reading the key before it exists also checks that a miss is not remembered: the next read
    // through the same store must find the 10.
    EXPECT_EQ(b->getInt("Coins", -1), -1);
    a->setInt("Coins", 10);
    EXPECT_EQ(b->getInt("Coins", -1), 10);
    b->setInt("Coins", 20);
    EXPECT_EQ(a->getInt("Coins", -1), 20);
    b->setString("Audio", "On");
    a->deleteAll();
    EXPECT_TRUE(b->keys().empty());
}

// Another copy of the game reading the file while this one starts: the store waits for it
// rather than giving up.
TEST_F(SqlitePrefs, OpensWhileAnotherConnectionIsReading) {
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &other), SQLITE_OK);
    // Inside an open transaction the SELECT takes a shared lock, which is kept until the COMMIT
    // even though the table is empty.
    ASSERT_EQ(sqlite3_exec(other, "CREATE TABLE unrelated(x); BEGIN; SELECT * FROM unrelated;", nullptr, nullptr,
                           nullptr),
              SQLITE_OK);
    // The lock is released from a second thread after 300 ms, while this thread is already trying
    // to open the store.
    std::thread reader([other] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
    });
    std::string notice;
    auto s = openSqlitePrefsStore(file, &notice);
    // The thread still uses the connection, so it has to finish before the connection is closed.
    reader.join();
    sqlite3_close(other);
    EXPECT_EQ(notice, "");
    s->setInt("Coins", 5);
    EXPECT_EQ(openSqlitePrefsStore(file)->getInt("Coins"), 5);
}

// Copies of the game starting together on a new file all race to switch its journal mode; SQLite
// answers some of them busy without waiting, and none may end up on a throwaway memory store.
TEST_F(SqlitePrefs, StoresStartingTogetherAllOpenTheFile) {
    constexpr int kRounds = 50, kCopies = 4;
    int fellBack = 0;
    for (int round = 0; round < kRounds; ++round) {
        // Each round needs a new file, since the race exists only while the database is being set
        // up.
        fs::path f = dir.path() / fmt::format("together{}.db", round);
        std::atomic<int> ready{0};
        // Each thread writes only to its own element, so the array needs no lock. It is read after
        // the joins.
        std::string notices[kCopies];
        std::vector<std::thread> copies;
        for (int k = 0; k < kCopies; ++k)
            copies.emplace_back([&, k] {
                // Each thread counts itself in and spins until all four have arrived, so that the
                // openings start as close together as possible.
                ++ready;
                while (ready < kCopies) std::this_thread::yield();
                auto s = openSqlitePrefsStore(f, &notices[k]);
                s->setInt(fmt::format("copy{}", k), k);
            });
        for (auto& t : copies) t.join();
        for (const auto& n : notices) fellBack += n.empty() ? 0 : 1;
        // A copy that ended up on a memory store would have lost its key, and fewer than four
        // would be found here.
        EXPECT_EQ(openSqlitePrefsStore(f)->keys().size(), static_cast<std::size_t>(kCopies));
    }
    EXPECT_EQ(fellBack, 0);
}

// Blocking one-byte messages between the test and its child process.
struct Pipe {
    // The value -1 marks an end as closed, so closing it by hand and again in the destructor does
    // no harm.
    int fd[2] = {-1, -1};
    Pipe() {
        if (pipe(fd) != 0) throw std::runtime_error("pipe failed");
    }
    ~Pipe() {
        closeRead();
        closeWrite();
    }
    void closeRead() {
        if (fd[0] >= 0) close(fd[0]);
        fd[0] = -1;
    }
    // A reader sees the end of the pipe only when every process has closed its write end, so each
    // side closes the ends it does not use.
    void closeWrite() {
        if (fd[1] >= 0) close(fd[1]);
        fd[1] = -1;
    }
    bool send(char c) { return write(fd[1], &c, 1) == 1; }
    // Also returns false when the other process has gone, since read then gives 0 bytes. A crashed
    // partner thus shows up as a failed step and not as a hang.
    bool expect(char c) {
        char got = 0;
        return read(fd[0], &got, 1) == 1 && got == c;
    }
};

// The child never opens a store before forking, so no SQLite state crosses the fork.
TEST_F(SqlitePrefs, AnotherProcessSeesWritesAtOnce) {
    // The two processes take turns: 'a' after the parent stores 1, 'b' after the child's string is
    // set, 'c' after the parent stores 42, and 'd' after the child has deleted its string.
    Pipe toChild, toParent;
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        toChild.closeWrite();
        toParent.closeRead();
        // A failed assertion in the child would not reach the parent's results, so the child
        // reports through its exit code. The values 10 to 13 tell which step failed first.
        int code = 0;
        {
            auto s = openSqlitePrefsStore(file);
            if (!toChild.expect('a')) code = 10;
            else if (s->getInt("fromParent", 0) != 1) code = 11;
            // The writes and replies go on even after a failed check. The parent waits for each
            // reply and would otherwise stop before it reads the exit code.
            s->setString("fromChild", "hello");
            toParent.send('b');
            // The same open store must see the parent's later write: nothing is cached.
            if (!code && !toChild.expect('c')) code = 12;
            else if (!code && s->getInt("fromParent", 0) != 42) code = 13;
            s->deleteKey("fromChild");
            toParent.send('d');
        }
        // _exit runs no destructors, which is why the store sits in an inner block and is closed
        // by now.
        _exit(code);
    }
    toChild.closeRead();
    toParent.closeWrite();
    auto s = openSqlitePrefsStore(file);
    s->setInt("fromParent", 1);
    toChild.send('a');
    ASSERT_TRUE(toParent.expect('b'));
    EXPECT_EQ(s->getString("fromChild"), "hello");
    s->setInt("fromParent", 42);
    toChild.send('c');
    ASSERT_TRUE(toParent.expect('d'));
    EXPECT_FALSE(s->hasKey("fromChild"));
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(SqlitePrefs, KilledWriterLosesNoAcknowledgedWrite) {
    Pipe acks;
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        acks.closeRead();
        auto s = openSqlitePrefsStore(file);
        // There is no end condition: the child keeps writing until the parent kills it.
        for (int i = 0;; ++i) {
            s->setInt(fmt::format("k{}", i), i * 3);
            s->setString("last", std::to_string(i));
            // The number is sent only after both sets have returned, which is what makes it an
            // acknowledgement. A write this small to a pipe is not split, so the parent never
            // reads half a number.
            if (write(acks.fd[1], &i, sizeof i) != sizeof i) _exit(1);
        }
    }
    // Without this the parent would hold a write end itself, and the loop that drains the pipe
    // after the kill would never see its end.
    acks.closeWrite();
    std::vector<int> acked;
    int i = 0;
    while (acked.size() < 40 && read(acks.fd[0], &i, sizeof i) == sizeof i) acked.push_back(i);
    // SIGKILL cannot be caught, so the child gets no chance to close its store or finish a write.
    kill(pid, SIGKILL);
    // Acknowledgements already in the pipe count too: their writes returned before the kill.
    while (read(acks.fd[0], &i, sizeof i) == sizeof i) acked.push_back(i);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // The child must have died from the signal. A normal exit would mean that it stopped by itself
    // after a failed write to the pipe.
    ASSERT_TRUE(WIFSIGNALED(status));
    ASSERT_GE(acked.size(), 40u);

    std::string notice;
    auto s = openSqlitePrefsStore(file, &notice);
    EXPECT_EQ(notice, "");
    // The value follows from the key, so k5 must hold 15, and a missing key shows up as -1.
    for (int k : acked) EXPECT_EQ(s->getInt(fmt::format("k{}", k), -1), k * 3) << "k" << k;
    // The child may have stored a further number and been killed before acknowledging it, so a
    // higher value than the last acknowledged one is fine.
    EXPECT_GE(std::stoi(s->getString("last", "-1")), acked.back());
}

// One way of spoiling a store. The function gets a path where nothing exists yet and has to leave
// a file there.
struct Damage {
    const char* name;
    std::function<void(const fs::path&)> make;
};

// Writes about 200 kB of values, so that half the file still holds many pages. The store closes on
// return, before the caller cuts the file.
void fillStore(const fs::path& file) {
    auto s = openSqlitePrefsStore(file);
    for (int i = 0; i < 2000; ++i) s->setString(fmt::format("key{}", i), std::string(100, 'x'));
}

const std::vector<Damage> kDamage = {
    {"garbage bytes",
     [](const fs::path& f) {
         // The fixed seed gives the same bytes on every run.
         std::mt19937 rng(7);
         std::string bytes(5000, '\0');
         for (char& c : bytes) c = static_cast<char>(rng());
         writeFile(f, bytes);
     }},
    {"truncated database",
     [](const fs::path& f) {
         fillStore(f);
         fs::resize_file(f, fs::file_size(f) / 2);
     }},
    {"truncated inside the header",
     [](const fs::path& f) {
         fillStore(f);
         // A SQLite file starts with a header of 100 bytes, so this cut leaves no complete page
         // and no row to recover.
         fs::resize_file(f, 50);
     }},
    {"a database with another prefs table",
     [](const fs::path& f) {
         sqlite3* db = nullptr;
         sqlite3_open(f.c_str(), &db);
         // This is a valid database, but its prefs table has columns of another kind. It is
         // expected to be treated like a damaged file.
         sqlite3_exec(db, "CREATE TABLE prefs(name TEXT, data BLOB)", nullptr, nullptr, nullptr);
         sqlite3_close(db);
     }},
};

TEST_F(SqlitePrefs, DamagedFileIsMovedAsideAndAFreshStoreOpens) {
    for (const Damage& d : kDamage) {
        SCOPED_TRACE(d.name);
        for (const auto& e : fs::directory_iterator(dir.path())) fs::remove_all(e.path());
        log::clearJournal();
        d.make(file);
        // Read before the store is opened, because opening moves the file away and puts a new one
        // in its place.
        std::string original = readFile(file);

        std::string notice;
        auto s = openSqlitePrefsStore(file, &notice);
        ASSERT_TRUE(s);
        auto moved = damagedFiles();
        ASSERT_EQ(moved.size(), 1u);
        EXPECT_TRUE(readFile(moved[0]) == original) << "the moved file is not the original";
        EXPECT_NE(notice.find(file.string()), std::string::npos) << notice;
        EXPECT_NE(notice.find(moved[0].string()), std::string::npos) << notice;
        EXPECT_EQ(log::countLines(moved[0].string()), 1);
        // The rows that can still be read are kept (only a cut past the header leaves some).
        const std::size_t kept = s->keys().size();
        // The search text stops at "value", so it fits both the singular and the plural.
        EXPECT_NE(notice.find(fmt::format("keeping the {} value", kept)), std::string::npos) << notice;
        if (std::string(d.name) != "truncated database") {
            EXPECT_EQ(kept, 0u);
        }
        s->setInt("Coins", 5);
        s.reset();
        // The fresh store must open without a notice and must not be set aside itself, so the
        // count of damaged files stays at one.
        auto again = openSqlitePrefsStore(file, &notice);
        EXPECT_EQ(notice, "");
        EXPECT_EQ(again->getInt("Coins"), 5);
        EXPECT_EQ(damagedFiles().size(), 1u);
    }
}

TEST_F(SqlitePrefs, DirectoryInThePlaceOfTheFileIsMovedAside) {
    // SQLite cannot open a directory as a database, and the store is expected to move it aside as
    // it does a damaged file.
    fs::create_directory(file);
    std::string notice;
    auto s = openSqlitePrefsStore(file, &notice);
    EXPECT_EQ(damagedFiles().size(), 1u);
    EXPECT_NE(notice.find("moved it to"), std::string::npos) << notice;
    s->setInt("Coins", 5);
    EXPECT_EQ(openSqlitePrefsStore(file)->getInt("Coins"), 5);
}

TEST_F(SqlitePrefs, UnusableLocationFallsBackToMemoryAndTouchesNothing) {
    // A regular file stands where the store's directory would have to be, so no database can be
    // created below it.
    fs::path blocker = dir.path() / "plain";
    writeFile(blocker, "not a directory");
    std::string notice;
    auto s = openSqlitePrefsStore(blocker / "prefs.db", &notice);
    ASSERT_TRUE(s);
    EXPECT_NE(notice.find("in memory"), std::string::npos) << notice;
    EXPECT_EQ(log::countLines("in memory"), 1);
    s->setInt("Coins", 5);
    EXPECT_EQ(s->getInt("Coins"), 5);
    // The file in the way is not a damaged store, so it must be neither moved nor changed.
    EXPECT_EQ(readFile(blocker), "not a directory");
}

}  // namespace
}  // namespace longshot
