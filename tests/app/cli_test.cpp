/*
 * Runs the command line in process: each test passes an argument list to runCli and checks the
 * exit code and the text left in two string streams. The exit codes follow one scheme: 0 for
 * success, 1 when a request was understood but failed, 2 when the arguments or a scenario file
 * cannot be used. Every test gets its own temporary directory, which holds the preference store
 * and any content it writes. State lasts between calls within a test, so the order of calls
 * matters, while the streams hold only the latest call's text. Tests that change environment
 * variables or the SQLite file system put them back, because those belong to the whole process.
 */
#include "app/cli.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/runtime/log.h"
#include "platform/runtime/sqlite_fault_vfs.h"

namespace longshot {
namespace {

namespace fs = std::filesystem;

class CliTest : public ::testing::Test {
protected:
    void SetUp() override {
        log::setQuiet(true);
        // The process id and test name together keep tests that run in parallel out of each
        // other's stores.
        dir = fs::temp_directory_path() /
              ("longshot-cli-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A run that died before TearDown may have left a directory under the same name, since
        // process ids are reused.
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override {
        fs::remove_all(dir);
        log::setQuiet(false);
    }

    // Both streams are emptied first, so a message needed after a later call must be copied before
    // that call.
    int cli(std::vector<std::string> args) {
        out.str("");
        err.str("");
        return runCli(args, out, err);
    }
    // The option goes in front of the action, giving for example prefs --data-dir <dir>/data get
    // Coins. SetUp does not create the data directory, so the first command that writes has to.
    int prefs(std::vector<std::string> args) {
        args.insert(args.begin(), {"prefs", "--data-dir", (dir / "data").string()});
        return cli(std::move(args));
    }
    fs::path write(const std::string& name, const std::string& text) {
        const fs::path p = dir / name;
        fs::create_directories(p.parent_path());
        // The stream is a temporary that closes at the end of the statement, so the text is on
        // disk before the path is returned.
        std::ofstream(p) << text;
        return p;
    }

    fs::path dir;
    std::ostringstream out, err;
};

// ---- prefs -----------------------------------------------------------------------------------------

TEST_F(CliTest, PrefsRoundTripKeepsTypes) {
    ASSERT_EQ(prefs({"set", "Coins", "--int", "5"}), 0) << err.str();
    ASSERT_EQ(prefs({"set", "Debt", "--int", "-12"}), 0) << err.str();
    ASSERT_EQ(prefs({"set", "CurrentXP", "--float", "2.5"}), 0) << err.str();
    // A float with a whole value and a string of digits are the cases where a type could get lost;
    // list must show them as 3.0 and "5".
    ASSERT_EQ(prefs({"set", "Whole", "--float", "3"}), 0) << err.str();
    ASSERT_EQ(prefs({"set", "Audio", "--string", "On"}), 0) << err.str();
    ASSERT_EQ(prefs({"set", "Five", "--string", "5"}), 0) << err.str();

    ASSERT_EQ(prefs({"list"}), 0);
    // Rows come out sorted by key, not in the order they were set: Audio was set fifth and is
    // listed first.
    EXPECT_EQ(out.str(),
              "Audio\tstring\t\"On\"\n"
              "Coins\tint\t5\n"
              "CurrentXP\tfloat\t2.5\n"
              "Debt\tint\t-12\n"
              "Five\tstring\t\"5\"\n"
              "Whole\tfloat\t3.0\n");

    struct Get {
        const char* key;
        const char* printed;
    };
    for (const Get& g : {Get{"Coins", "5\n"}, Get{"Debt", "-12\n"}, Get{"CurrentXP", "2.5\n"}, Get{"Audio", "On\n"}}) {
        EXPECT_EQ(prefs({"get", g.key}), 0) << g.key;
        EXPECT_EQ(out.str(), g.printed) << g.key;
    }

    // Setting again replaces the value and its type.
    ASSERT_EQ(prefs({"set", "Coins", "--string", "many"}), 0);
    ASSERT_EQ(prefs({"get", "Coins"}), 0);
    EXPECT_EQ(out.str(), "many\n");

    ASSERT_EQ(prefs({"delete", "Coins"}), 0);
    // A missing key exits with 1, not 2: the command line was well formed, but there was nothing
    // to print.
    EXPECT_EQ(prefs({"get", "Coins"}), 1);
    EXPECT_NE(err.str().find("no key \"Coins\""), std::string::npos) << err.str();
    EXPECT_EQ(prefs({"delete", "Coins"}), 0);  // deleting what is gone is not an error

    ASSERT_EQ(prefs({"delete-all"}), 0);
    ASSERT_EQ(prefs({"list"}), 0);
    EXPECT_EQ(out.str(), "");
}

TEST_F(CliTest, PrefsDataDirComesFromTheEnvironmentToo) {
    const fs::path data = dir / "from-env";
    ::setenv("LONGSHOT_DATA_DIR", data.c_str(), 1);
    // The result is kept and checked only after the variable is unset, because a failed ASSERT
    // leaves the test at once and would pass the variable on to later tests.
    const int set = cli({"prefs", "set", "Mode", "--int", "2"});
    ::unsetenv("LONGSHOT_DATA_DIR");
    ASSERT_EQ(set, 0) << err.str();
    EXPECT_TRUE(fs::exists(data / "prefs.sqlite3"));
    // Reading back through the option shows that both ways of naming the directory reach the same
    // store.
    ASSERT_EQ(cli({"prefs", "get", "Mode", "--data-dir", data.string()}), 0) << err.str();
    EXPECT_EQ(out.str(), "2\n");
}

TEST_F(CliTest, PrefsSetRefusesValuesThatAreNotOfTheType) {
    // 3000000000 is a whole number but exceeds the 32-bit maximum of 2147483647, and 1e999 is
    // beyond the range of a double; both must be refused rather than clamped or wrapped.
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"set", "A", "--int", "5x"},
             {"set", "A", "--int", "2.5"},
             {"set", "A", "--int", "3000000000"},
             {"set", "A", "--int", ""},
             {"set", "A", "--float", "abc"},
             {"set", "A", "--float", "1e999"},
             {"set", "A", "5"},                         // no type
             {"set", "A", "--int", "--float", "5"},     // two types
         }) {
        EXPECT_EQ(prefs(args), 2) << args.back();
    }
    // All the attempts used the same store, so an empty list shows that no refused value was
    // written.
    ASSERT_EQ(prefs({"list"}), 0);
    EXPECT_EQ(out.str(), "");
}

TEST_F(CliTest, PrefsListEscapesTabsAndNewlines) {
    ASSERT_EQ(prefs({"set", "two\nlines", "--string", "a\tb\nc"}), 0) << err.str();
    ASSERT_EQ(prefs({"list"}), 0);
    // The listing is one row per key with tabs between columns, so a raw tab or newline in a key
    // or value would break the row. Each is written as a backslash and a letter instead.
    EXPECT_EQ(out.str(), "two\\nlines\tstring\t\"a\\tb\\nc\"\n");
    ASSERT_EQ(prefs({"get", "two\nlines"}), 0);
    EXPECT_EQ(out.str(), "a\tb\nc\n") << "get prints the bare value";
}

// The store's file system, through a fault-injecting SQLite VFS installed as the default.
class CliPrefsFaults : public CliTest {
protected:
    // The fault file system must be the default before a command opens the store, as SQLite picks
    // its VFS when a database is opened.
    void SetUp() override {
        CliTest::SetUp();
        testing_faults::faultVfs(true);
    }
    // The fault settings are static and would carry over into later tests. The second argument of
    // 1 makes the unix VFS the default again.
    void TearDown() override {
        testing_faults::Faults::readOnlyUnder.clear();
        testing_faults::Faults::diskFull = false;
        sqlite3_vfs_register(sqlite3_vfs_find("unix"), 1);
        CliTest::TearDown();
    }
};

TEST_F(CliPrefsFaults, WritesThatAreNotSavedExitOneWithTheReason) {
    // Saved before the faults begin, so the later reads have a known value to find.
    ASSERT_EQ(prefs({"set", "Coins", "--int", "5"}), 0) << err.str();

    testing_faults::Faults::diskFull = true;
    EXPECT_EQ(prefs({"set", "Coins", "--int", "6"}), 1);
    EXPECT_NE(err.str().find("could not set \"Coins\""), std::string::npos) << err.str();
    EXPECT_NE(err.str().find("full"), std::string::npos) << err.str();
    EXPECT_EQ(prefs({"delete", "Coins"}), 1);
    EXPECT_EQ(prefs({"delete-all"}), 1);
    testing_faults::Faults::diskFull = false;

    // A store that may not be written is read where it is and never moved aside.
    testing_faults::Faults::readOnlyUnder = (dir / "data").string();
    // Still 5: the failed set to 6, the delete and the delete-all left the stored value as it was.
    ASSERT_EQ(prefs({"get", "Coins"}), 0) << err.str();
    EXPECT_EQ(out.str(), "5\n");
    EXPECT_EQ(prefs({"set", "Coins", "--int", "7"}), 1);
    EXPECT_NE(err.str().find("read-only"), std::string::npos) << err.str();
    for (const auto& e : fs::directory_iterator(dir / "data"))
        EXPECT_EQ(e.path().filename().string().find("damaged"), std::string::npos) << e.path();
    testing_faults::Faults::readOnlyUnder.clear();
    // Read once more with the restriction lifted, to show that the refused set to 7 did not reach
    // the store either.
    ASSERT_EQ(prefs({"get", "Coins"}), 0);
    EXPECT_EQ(out.str(), "5\n");
}

// ---- scenario --------------------------------------------------------------------------------------

TEST_F(CliTest, ScenarioPrintsFailuresAndASummaryAndExitsByOutcome) {
    // This file writes the preference it then expects, so it passes on any store.
    const fs::path passing = write("pass.json", R"([{"prefs": {"Coins": 5}}, {"expect": {"pref": "Coins", "equals": 5}},
                                                    {"print": {"pref": "Coins"}}])");
    const fs::path failing = write("fail.json", "[\n{\"expect\": {\"pref\": \"Coins\", \"equals\": 6}}]");
    const fs::path broken = write("broken.json", R"([{"expect": {"pref": "Coins"}}])");
    const std::string data = (dir / "data").string();

    EXPECT_EQ(cli({"scenario", passing.string(), "--data-dir", data}), 0) << err.str();
    EXPECT_EQ(out.str(), "print: 5\n1 passed, 0 failed\n");

    // The store carries over from file to file like from launch to launch.
    EXPECT_EQ(cli({"scenario", passing.string(), failing.string(), "--data-dir", data}), 1);
    // The 5 seen here was written by the first file. Steps count from 1, and the failure line
    // comes before the summary.
    EXPECT_EQ(out.str(), "print: 5\n" + failing.string() + ":2: step 1: expected pref \"Coins\" = int 6, seen int 5\n" +
                             "1 passed, 1 failed\n");

    // An expect step with no condition makes the file unusable, which exits with 2, unlike an
    // expectation that does not hold. Position 1:2 is the step's opening brace, right after the
    // bracket.
    EXPECT_EQ(cli({"scenario", broken.string(), "--data-dir", data}), 2);
    EXPECT_NE(err.str().find(broken.string() + ":1:2: step 1 (expect):"), std::string::npos) << err.str();

    EXPECT_EQ(cli({"scenario", (dir / "absent.json").string(), "--data-dir", data}), 2);
    EXPECT_NE(err.str().find("absent.json: cannot open"), std::string::npos) << err.str();
}

TEST_F(CliTest, ScenarioFreshStartsFromAnEmptyStore) {
    const std::string data = (dir / "data").string();
    ASSERT_EQ(prefs({"set", "Coins", "--int", "99"}), 0);
    const fs::path check = write("fresh.json", R"([{"expect": {"pref": "Coins", "missing": true}}])");
    // The order matters: without the flag the stored 99 makes the check fail, which proves that
    // the pass on the next line comes from --fresh.
    EXPECT_EQ(cli({"scenario", check.string(), "--data-dir", data}), 1);
    EXPECT_EQ(cli({"scenario", check.string(), "--fresh", "--data-dir", data}), 0) << out.str();
}

// ---- validate --------------------------------------------------------------------------------------

TEST_F(CliTest, ValidateListsEveryErrorOrSummarises) {
    write("content/scenes/good.scene.json", R"({"scene": "Good", "objects": [{"name": "A"}]})");
    write("content/scenes/bad.scene.json",
          "{\"scene\": \"Bad\", \"objects\": [\n  {\"name\": \"A\", \"layer\": 40},\n  {\"name\": \"B\", \"components\": [{\"type\": \"NoSuchType\"}]}]}");
    write("content/scenes/notes.json", "not json, and not checked");

    EXPECT_EQ(cli({"validate", (dir / "content/scenes/good.scene.json").string()}), 0);
    EXPECT_EQ(out.str(), "1 file checked, no errors\n");

    EXPECT_EQ(cli({"validate", (dir / "content").string()}), 1);
    const std::string text = out.str();
    EXPECT_NE(text.find("bad.scene.json:2:"), std::string::npos) << text;
    EXPECT_NE(text.find("bad.scene.json:3:"), std::string::npos) << text;
    EXPECT_NE(text.find("unknown component type \"NoSuchType\""), std::string::npos) << text;
    EXPECT_EQ(text.find("notes.json"), std::string::npos) << text;
    // Two files, not three: notes.json lacks the .scene.json ending, so it is neither checked nor
    // counted.
    EXPECT_NE(text.find("2 errors in 1 of 2 files\n"), std::string::npos) << text;

    EXPECT_EQ(cli({"validate", (dir / "missing").string()}), 1);

    // A directory named like a scene file is reported, named or met on the way.
    fs::create_directories(dir / "content/scenes/odd.scene.json");
    EXPECT_EQ(cli({"validate", (dir / "content/scenes/odd.scene.json").string()}), 1);
    EXPECT_NE(out.str().find("odd.scene.json: is a directory, not a file"), std::string::npos) << out.str();
    // Skipping the directory quietly would leave nothing to check and could read as success.
    EXPECT_EQ(out.str().find("0 files checked, no errors"), std::string::npos) << out.str();
    // With the bad file gone, the directory is the only thing left that can make the next call
    // exit with 1.
    fs::remove(dir / "content/scenes/bad.scene.json");
    EXPECT_EQ(cli({"validate", (dir / "content").string()}), 1);
    EXPECT_NE(out.str().find("odd.scene.json: is a directory, not a file"), std::string::npos) << out.str();
}

// ---- the command line itself -------------------------------------------------------------------------

TEST_F(CliTest, VersionHelpAndUsageErrors) {
    EXPECT_EQ(cli({"--version"}), 0);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(out.str().rfind("longshot ", 0), 0u) << out.str();
    EXPECT_EQ(cli({"--help"}), 0);
    for (const char* sub : {"run", "validate", "prefs", "scenario"}) EXPECT_NE(out.str().find(sub), std::string::npos) << sub;
    EXPECT_EQ(cli({"scenario", "--help"}), 0);
    EXPECT_NE(out.str().find("--fresh"), std::string::npos);

    EXPECT_EQ(cli({"frobnicate"}), 2);
    // A run length is given in frames or in seconds, not both.
    EXPECT_EQ(cli({"run", "--frames", "3", "--seconds", "1"}), 2);
    EXPECT_EQ(cli({"scenario"}), 2);
    EXPECT_EQ(cli({"prefs"}), 2);
}

TEST_F(CliTest, NumbersThatAreNotFiniteOrDoNotFitAreUsageErrorsWithReadableBounds) {
    // Each list ends with the refused value, because the loop looks for args.back() in the
    // message.
    const std::vector<std::vector<std::string>> refused = {
        {"run", "--dt", "nan"},
        {"run", "--dt", "inf"},
        {"run", "--dt", "0"},
        {"run", "--seconds", "nan"},
        {"run", "--seconds", "-inf"},
        {"run", "--seconds", "1e300"},
        {"run", "--frames", "99999999999999999999999"},
        {"run", "--frames", "-1"},
        {"run", "--frames", "3000000000"},
        {"run", "--scene", "99999999999"},
        {"run", "--seed", "-1"},
        {"scenario", "x.json", "--dt", "nan"},
    };
    for (const auto& args : refused) {
        EXPECT_EQ(cli(args), 2) << args[1] << " " << args.back();
        // A limit such as the largest double, written out digit by digit, takes over 300
        // characters; the cap keeps messages short enough to read.
        EXPECT_LT(err.str().size(), 400u) << err.str();
        EXPECT_EQ(err.str().find("179769313"), std::string::npos) << err.str();
        // This also separates causes that share exit code 2: x.json is never created, but the
        // message must name nan, not just the absent file.
        EXPECT_NE(err.str().find(args.back()), std::string::npos) << err.str();
    }
    // 2 is finite and parses well, so only the range check can refuse it, and the message must
    // state both ends of the range.
    EXPECT_EQ(cli({"run", "--dt", "2"}), 2);
    EXPECT_NE(err.str().find("from 0.0001 to 1"), std::string::npos) << err.str();
}

TEST_F(CliTest, RunStopsAfterItsFramesAndFailsWithoutItsScene) {
    // The build table lists one scene, so 0 is the only valid index and the request for scene 3
    // below must fail.
    write("content/scenes/build.json", R"(["only.scene.json"])");
    write("content/scenes/only.scene.json", R"({"scene": "Only", "objects": []})");
    ::setenv("LONGSHOT_CONTENT_DIR", (dir / "content").c_str(), 1);
    const std::string data = (dir / "data").string();
    const int ok = cli({"run", "--headless", "--frames", "5", "--data-dir", data});
    // Half a second in steps of 0.05 comes to about ten frames, so the run ends by game time
    // without a frame count.
    const int seconds = cli({"run", "--headless", "--seconds", "0.5", "--dt", "0.05", "--data-dir", data});
    // This call has to stay last of the three, since the message check below reads err, which
    // holds only the latest call's text.
    const int missing = cli({"run", "--headless", "--scene", "3", "--frames", "1", "--data-dir", data});
    ::setenv("LONGSHOT_CONTENT_DIR", LONGSHOT_SOURCE_DIR "/content", 1);
    EXPECT_EQ(ok, 0) << err.str();
    EXPECT_EQ(seconds, 0) << err.str();
    EXPECT_EQ(missing, 1);
    EXPECT_NE(err.str().find("scene 3 could not be loaded"), std::string::npos) << err.str();
    EXPECT_TRUE(fs::exists(dir / "data" / "longshot.log"));
}

TEST_F(CliTest, RunOpensASceneFileOutsideTheBuildTable) {
    write("content/scenes/build.json", R"(["only.scene.json"])");
    write("content/scenes/only.scene.json", R"({"scene": "Only", "objects": []})");
    // It lies in qa, outside the content directory, and build.json does not list it, so only its
    // path can lead to it.
    const fs::path test = write("qa/test.scene.json", R"({"scene": "Test", "objects": [{"name": "A"}]})");
    const fs::path broken = write("qa/broken.scene.json", R"({"scene": "B", "objects": [{"name": "A", "layer": 40}]})");
    ::setenv("LONGSHOT_CONTENT_DIR", (dir / "content").c_str(), 1);
    const std::string data = (dir / "data").string();
    const int ok = cli({"run", "--headless", "--scene-file", test.string(), "--frames", "3", "--data-dir", data});
    // Copied now because the next call empties err.
    const std::string okErr = err.str();
    const int bad = cli({"run", "--headless", "--scene-file", broken.string(), "--frames", "1", "--data-dir", data});
    const std::string badErr = err.str();
    // A scene index and a scene file contradict each other, which is a usage error (2), whereas a
    // scene file with errors in it is a failed run (1).
    const int both = cli({"run", "--headless", "--scene", "0", "--scene-file", test.string(), "--data-dir", data});
    ::setenv("LONGSHOT_CONTENT_DIR", LONGSHOT_SOURCE_DIR "/content", 1);
    EXPECT_EQ(ok, 0) << okErr;
    EXPECT_EQ(bad, 1);
    EXPECT_NE(badErr.find("broken.scene.json has errors"), std::string::npos) << badErr;
    EXPECT_NE(badErr.find(":1:"), std::string::npos) << badErr;
    EXPECT_EQ(both, 2);
}

}  // namespace
}  // namespace longshot
