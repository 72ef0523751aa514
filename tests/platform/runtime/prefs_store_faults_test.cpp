// The store under faults: a file that may not be written, a full disk, a lock held by another
// process past the busy timeout, a damaged file with rows still readable.
#include <fstream>
#include <string>

#include <sched.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "platform/runtime/log.h"
#include "platform/runtime/prefs_store.h"
#include "platform/runtime/sqlite_fault_vfs.h"

namespace longshot {
namespace {

namespace fs = std::filesystem;

using namespace testing_faults;

// Gives each test its own directory and a store file in it, opened through a SQLite VFS that can
// be made to fail. The switches in Faults are static, so they act on any store using that VFS,
// including ones already open.
class PrefsFaults : public ::testing::Test {
protected:
    void SetUp() override {
        log::setQuiet(true);
        log::clearJournal();
        std::string pattern = (fs::temp_directory_path() / "longshot-prefs-faults-XXXXXX").string();
        ASSERT_TRUE(mkdtemp(pattern.data()));
        dir = pattern;
        file = dir / "prefs.db";
        options.vfs = faultVfs();
        // Kept short so that the test with a held lock gets its error after about a tenth of a
        // second.
        options.busyTimeoutMs = 100;
    }
    void TearDown() override {
        // Reset here and not at the end of the tests, because a failed ASSERT returns early and
        // the next test would inherit the fault.
        Faults::readOnlyUnder.clear();
        Faults::diskFull = false;
        std::error_code ec;
        // The overload with an error code does not throw, so a failed cleanup does not end the
        // run.
        fs::remove_all(dir, ec);
        log::setQuiet(false);
    }
    // Finds the stores that were set aside as damaged. Their -wal and -shm companions are skipped,
    // so one moved store counts as one.
    std::vector<fs::path> movedAside() const {
        std::vector<fs::path> out;
        for (const auto& e : fs::directory_iterator(dir))
            if (const std::string name = e.path().filename().string();
                name.find(".damaged-") != std::string::npos && !name.ends_with("-wal") && !name.ends_with("-shm"))
                out.push_back(e.path());
        return out;
    }
    std::unique_ptr<PrefsStore> open(std::string* notice = nullptr) { return openSqlitePrefsStore(file, notice, options); }

    fs::path dir, file;
    SqlitePrefsOptions options;
};

TEST_F(PrefsFaults, AStoreThatMayNotBeWrittenIsReadWhereItIsAndRefusesWrites) {
    {
        auto s = open();
        s->setInt("Coins", 1500);
        s->setString("Audio", "Off");
    }
    // The file alone, then the file and its directory.
    for (const fs::path& under : {file, dir}) {
        SCOPED_TRACE(under.string());
        Faults::readOnlyUnder = under.string();
        std::string notice;
        auto s = open(&notice);
        // Both hold together here: the values come from the file and not from a memory fallback,
        // but changes cannot go back into it.
        EXPECT_TRUE(s->persistent());
        EXPECT_TRUE(s->readOnly());
        EXPECT_NE(notice.find("read-only"), std::string::npos) << notice;
        EXPECT_TRUE(movedAside().empty());
        EXPECT_EQ(s->getInt("Coins"), 1500);
        EXPECT_EQ(s->keys(), (std::vector<std::string>{"Audio", "Coins"}));

        std::vector<std::string> seen;
        // Registered after opening, so the hook does not see the read-only state that already
        // existed, only the change when the first write fails.
        s->onSaveStateChanged([&](const std::string& reason) { seen.push_back(reason); });
        s->setInt("Coins", 1600);
        EXPECT_NE(s->saveError().find("read-only"), std::string::npos) << s->saveError();
        EXPECT_EQ(seen.size(), 1u);
        EXPECT_EQ(s->getInt("Coins"), 1600) << "the value stays for the session";
        s->deleteKey("Audio");
        EXPECT_FALSE(s->hasKey("Audio"));
        // The log is not cleared between the two rounds. The failed set and the failed delete give
        // two lines in the first round, and the count keeps growing in the second, hence "at
        // least".
        EXPECT_GE(log::countLines("progress could not be saved"), 2);
    }
    Faults::readOnlyUnder.clear();
    // The changed values lived only in the stores of the loop, which are gone. Once the fault is
    // lifted, the file shows its old contents.
    auto s = open();
    EXPECT_FALSE(s->readOnly());
    EXPECT_EQ(s->getInt("Coins"), 1500) << "the file was not changed";
    EXPECT_EQ(s->getString("Audio"), "Off");
}

TEST_F(PrefsFaults, AnEmptyFileThatMayNotBeWrittenReadsAsEmpty) {
    // This leaves a file of zero bytes, which SQLite takes for an empty database, so there is no
    // table to read yet.
    std::ofstream(file).flush();
    Faults::readOnlyUnder = file.string();
    auto s = open();
    EXPECT_TRUE(s->readOnly());
    EXPECT_TRUE(s->keys().empty());
    s->setInt("Coins", 5);
    EXPECT_FALSE(s->saveError().empty());
    EXPECT_EQ(fs::file_size(file), 0u);
}

TEST_F(PrefsFaults, AFullDiskKeepsTheValuesForTheSessionAndTheNextWriteSavesThem) {
    auto s = open();
    s->setInt("Coins", 10);
    std::vector<std::string> seen;
    int coinsSeenByTheHook = 0;
    s->onSaveStateChanged([&](const std::string& reason) {
        seen.push_back(reason);
        // The hook runs inside the write that failed, and the check for 20 below requires the new
        // value to be readable by then.
        coinsSeenByTheHook = s->getInt("Coins");  // the hook may read the store
    });

    Faults::diskFull = true;
    s->setInt("Coins", 20);
    s->setString("Level", "5");
    // Deleting a key that does not exist is a write too. With the two sets it makes the three log
    // lines expected below.
    s->deleteKey("Gone");
    EXPECT_NE(s->saveError().find("full"), std::string::npos) << s->saveError();
    EXPECT_EQ(s->getInt("Coins"), 20);
    EXPECT_EQ(s->getString("Level"), "5");
    EXPECT_EQ(s->keys(), (std::vector<std::string>{"Coins", "Level"}));
    EXPECT_EQ(openSqlitePrefsStore(file, nullptr, options)->getInt("Coins"), 10) << "nothing reached the file";
    EXPECT_EQ(log::countLines("progress could not be saved"), 3);
    EXPECT_EQ(seen.size(), 1u) << "the hook hears of the change of state, not of every write";
    EXPECT_EQ(coinsSeenByTheHook, 20);

    Faults::diskFull = false;
    // Writing an unrelated key also saves what is still pending, so Coins and Level reach the file
    // without being set again.
    s->setInt("Kills", 1);
    EXPECT_EQ(s->saveError(), "");
    EXPECT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen.back(), "");
    // The store is closed first, so the values checked next can only come from the file.
    s.reset();
    auto again = open();
    EXPECT_EQ(again->getInt("Coins"), 20);
    EXPECT_EQ(again->getString("Level"), "5");
    EXPECT_EQ(again->getInt("Kills"), 1);
}

TEST_F(PrefsFaults, DeleteAllThatCannotBeSavedHidesTheStoredKeysUntilSaved) {
    auto s = open();
    s->setInt("A", 1);
    s->setInt("B", 2);
    Faults::diskFull = true;
    s->deleteAll();
    s->setInt("C", 3);
    EXPECT_EQ(s->keys(), (std::vector<std::string>{"C"}));
    EXPECT_FALSE(s->hasKey("A"));
    Faults::diskFull = false;
    // This write has to carry the pending deletion with it as well as C. If only the new values
    // were saved, A and B would be back after reopening.
    s->setInt("D", 4);
    s.reset();
    EXPECT_EQ(open()->keys(), (std::vector<std::string>{"C", "D"}));
}

TEST_F(PrefsFaults, ALockHeldPastTheBusyTimeoutIsReportedAndTheNextWriteTriesAgain) {
    auto s = open();
    s->setInt("Coins", 1);
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &other), SQLITE_OK);
    // BEGIN IMMEDIATE takes the write lock at once, without having to change anything. The next
    // set waits out the timeout of 100 ms and then reports the lock.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    s->setInt("Coins", 2);
    EXPECT_NE(s->saveError().find("locked"), std::string::npos) << s->saveError();
    EXPECT_EQ(s->getInt("Coins"), 2);
    sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    s->setInt("Kills", 3);
    EXPECT_EQ(s->saveError(), "");
    s.reset();
    EXPECT_EQ(open()->getInt("Coins"), 2);
}

TEST_F(PrefsFaults, ATruncatedStoreIsMovedAsideKeepingTheRowsThatCanBeRead) {
    {
        auto s = open();
        for (int i = 0; i < 400; ++i) s->setString(fmt::format("key{:03}", i), std::string(100, 'x'));
    }
    // Cutting the file in half leaves the header and the earlier pages readable, so some of the
    // 400 rows survive and some are lost.
    fs::resize_file(file, fs::file_size(file) / 2);
    std::string notice;
    auto s = open(&notice);
    ASSERT_EQ(movedAside().size(), 1u);
    const std::size_t kept = s->keys().size();
    // How many rows survive depends on how SQLite laid out its pages, so only bounds are checked.
    // The notice must then name the exact number found in the store.
    EXPECT_GT(kept, 50u);
    EXPECT_LT(kept, 400u);
    EXPECT_NE(notice.find(fmt::format("keeping the {} values", kept)), std::string::npos) << notice;
    EXPECT_EQ(s->getString("key000"), std::string(100, 'x'));
    s.reset();
    EXPECT_EQ(open()->keys().size(), kept) << "the kept rows were saved in the fresh store";
}

// The same faults on a real file system: a small tmpfs, mounted in a mount namespace of its own
// by a child process (where the machine allows it), remounted read-only, then filled up. The
// child answers with the number of the first check that failed, 0 when all held, 77 to skip.
int onTmpfs() {
    // Making a mount namespace needs privileges that many machines do not give. The recursive
    // private flag keeps the mounts below from spreading to the rest of the system.
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return 77;
    std::string pattern = (fs::temp_directory_path() / "longshot-prefs-tmpfs-XXXXXX").string();
    if (!mkdtemp(pattern.data())) return 77;
    const fs::path dir = pattern, file = dir / "prefs.db";
    if (mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=256k") != 0) return 77;
    int check = 0;
    // The counter goes up before the test, so the first check is number 1 and 0 stays free for
    // success. Throwing unwinds the try block, which closes its stores before the handler
    // unmounts.
    auto expect = [&](bool ok) {
        ++check;
        if (!ok) throw check;
    };
    try {
        {
            auto s = openSqlitePrefsStore(file);
            s->setInt("Coins", 5);
            expect(s->saveError().empty());
        }
        // The store above is closed by its block, because a file system cannot be remounted
        // read-only while a file on it is open for writing.
        expect(mount("tmpfs", dir.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, "size=256k") == 0);
        {
            std::string notice;
            auto s = openSqlitePrefsStore(file, &notice);
            expect(s->readOnly() && s->persistent());
            expect(s->getInt("Coins") == 5);
            s->setInt("Coins", 6);
            expect(!s->saveError().empty() && s->getInt("Coins") == 6);
            // This check runs once for each directory entry, so the numbers of the checks after it
            // depend on how many files the store has left there.
            for (const auto& e : fs::directory_iterator(dir)) expect(e.path().filename().string().find("damaged") == std::string::npos);
        }
        expect(mount("tmpfs", dir.c_str(), "tmpfs", MS_REMOUNT, "size=256k") == 0);
        auto s = openSqlitePrefsStore(file);
        expect(!s->readOnly() && s->getInt("Coins") == 5);
        // Writes blocks of 4096 bytes until one fails. Each is flushed at once, since a buffered
        // write would not show that the space has run out.
        auto fill = [&] {
            std::ofstream filler(dir / "filler", std::ios::binary);
            const std::string block(4096, 'f');
            while (filler.write(block.data(), static_cast<std::streamsize>(block.size())) && filler.flush()) {
            }
        };
        fill();
        // Long enough that saving it needs new space in the file system, which the filler has used
        // up.
        const std::string big(20000, 'x');
        s->setString("Big", big);
        expect(s->saveError().find("full") != std::string::npos);
        expect(s->getString("Big") == big);
        fs::remove(dir / "filler");
        // With the filler gone, this small write also has to bring the pending Big value to the
        // file.
        s->setInt("Kills", 1);
        expect(s->saveError().empty());
        s.reset();
        expect(openSqlitePrefsStore(file)->getString("Big") == big);
        // Started on a full disk, the store cannot be opened for writing: it is read in place.
        fill();
        auto full = openSqlitePrefsStore(file);
        expect(full->persistent() && full->getString("Big") == big);
        full->setInt("Kills", 2);
        expect(!full->saveError().empty() && full->getInt("Kills") == 2);
    } catch (int failed) {
        // A lazy unmount detaches the tree at once and does not fail because something on it is
        // still in use.
        umount2(dir.c_str(), MNT_DETACH);
        return failed;
    }
    umount2(dir.c_str(), MNT_DETACH);
    fs::remove(dir);
    return 0;
}

TEST(PrefsOnTmpfs, AReadOnlyAndAFullFileSystemLoseNothing) {
    log::setQuiet(true);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    // _exit keeps the child from going on with the remaining tests or running the parent's exit
    // handlers. The private mount namespace goes away with the process.
    if (pid == 0) _exit(onTmpfs());
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    log::setQuiet(false);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "this machine does not allow a private tmpfs";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "check " << WEXITSTATUS(status) << " failed";
}

}  // namespace
}  // namespace longshot
