/*
 * Checks the path from the text of a settings file to the values, key bindings and styled text
 * that the desktop player uses. Settings text is parsed into a PlayerSettings plus a list of
 * problems, where a bad line costs only its own value. The file tests add the disk around that:
 * loading with a log message, writing defaults and changing one value in place. SdlInput is then
 * built from such settings to show which game keys a physical key feeds. The last test covers the
 * markup parser for interface text, which shares no state with the rest.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/desktop/player_settings.h"
#include "platform/desktop/sdl_input.h"
#include "platform/desktop/ui_painter.h"
#include "platform/runtime/log.h"

using namespace longshot;

namespace {

// Anything left by an earlier process with the same id is removed first, since the tests rely on
// files being absent at the start. The name keeps tests apart within one process, the id keeps
// processes apart.
std::filesystem::path tempDir(const std::string& name) {
    auto d = std::filesystem::temp_directory_path() / ("longshot-desktop-" + name + "-" + std::to_string(::getpid()));
    std::filesystem::remove_all(d);
    std::filesystem::create_directories(d);
    return d;
}

// A file that cannot be opened reads as an empty string, so callers assert that the write
// succeeded before they read.
std::string readFile(const std::filesystem::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

TEST(PlayerSettings, ReadsEveryKindOfValueAndKeepsDefaultsForTheRest) {
    std::vector<std::string> problems;
    const auto s = PlayerSettings::parse(
        "# comment\n"
        "mouse_sensitivity = 2.5   # trailing comment\n"
        "INVERT_Y = yes\n"
        "vsync = off\n"
        "frame_cap = 144\n"
        "bind.reload = T\n"
        "bind.fire = mouse1\n",
        "settings", problems);
    // The message after << is evaluated only when the check fails, so front() is never called on
    // an empty list.
    EXPECT_TRUE(problems.empty()) << problems.front();
    EXPECT_FLOAT_EQ(s.mouseSensitivity, 2.5f);
    EXPECT_FLOAT_EQ(s.stickSensitivity, 1.0f);
    EXPECT_TRUE(s.invertY);
    EXPECT_EQ(s.vsync, VsyncMode::Off);
    EXPECT_EQ(s.frameCap, 144);
    EXPECT_TRUE(s.muteWhenUnfocused);
    EXPECT_EQ(s.physicalKeyFor("reload"), "T");
    // The file says "mouse1"; the name comes back in its standard spelling. Likewise INVERT_Y
    // above matches its key in any case.
    EXPECT_EQ(s.physicalKeyFor("fire"), "Mouse1");
    EXPECT_EQ(s.physicalKeyFor("jump"), "Space");
}

TEST(PlayerSettings, EachBrokenLineNamesFileLineAndProblemAndKeepsItsDefault) {
    struct Case {
        const char* line;
        const char* message;
    };
    const Case cases[] = {
        {"mouse_sensitivity = fast", "settings:2: mouse_sensitivity must be a number"},
        {"mouse_sensitivity = -1", "settings:2: mouse_sensitivity must be a number from 0.01 to 100"},
        {"invert_y = maybe", "settings:2: invert_y must be true or false"},
        {"vsync = sometimes", "settings:2: vsync must be on, off or adaptive"},
        {"frame_cap = 60.5", "settings:2: frame_cap must be a whole number"},
        {"fullscren = true", "settings:2: unknown setting \"fullscren\" (did you mean \"fullscreen\"?)"},
        {"bind.reload = NotAKey", "settings:2: bind.reload: \"NotAKey\" is not a key name"},
        {"bind.teleport = T", "settings:2: unknown action \"teleport\""},
        {"just some words", "settings:2: expected `key = value`"},
        {"stick_sensitivity =", "settings:2: \"stick_sensitivity\" has no value"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> problems;
        const auto s = PlayerSettings::parse(std::string("\n") + c.line + "\n", "settings", problems);
        ASSERT_EQ(problems.size(), 1u) << c.line;
        // Searching backwards from position 0 can match only at the start, so this is a "begins
        // with" test and a message may go on after the expected part.
        EXPECT_EQ(problems[0].rfind(c.message, 0), 0u) << problems[0];
        const PlayerSettings d;
        EXPECT_EQ(s.mouseSensitivity, d.mouseSensitivity) << c.line;
        EXPECT_EQ(s.stickSensitivity, d.stickSensitivity) << c.line;
        EXPECT_EQ(s.invertY, d.invertY) << c.line;
        EXPECT_EQ(s.vsync, d.vsync) << c.line;
        EXPECT_EQ(s.physicalKeyFor("reload"), "R") << c.line;
    }
}

TEST(PlayerSettings, BrokenFileLogsOneMessageAndMissingFileNone) {
    log::setQuiet(true);
    const auto dir = tempDir("load");
    // The counts below are over the whole journal, so it must start empty. Quiet logging still
    // records lines there.
    log::clearJournal();
    EXPECT_EQ(PlayerSettings::load(dir / "absent").frameCap, 0);
    EXPECT_EQ(log::countLines("settings"), 0);

    std::ofstream(dir / "settings") << "frame_cap = lots\n\xff\xfe garbage\nmouse_sensitivity = 3\n";
    const auto s = PlayerSettings::load(dir / "settings");
    EXPECT_EQ(log::countLines((dir / "settings").string() + ":1: frame_cap"), 1);
    EXPECT_EQ(log::countLines("1 more problems"), 1);
    EXPECT_FLOAT_EQ(s.mouseSensitivity, 3.0f);
    EXPECT_EQ(s.frameCap, 0);
}

TEST(PlayerSettings, DefaultsFileReadsBackAsDefaultsAndUpdatesKeepTheRest) {
    const auto dir = tempDir("write");
    // The directory "sub" does not exist yet, so writing the defaults has to create it.
    const auto file = dir / "sub" / "settings";
    ASSERT_TRUE(PlayerSettings::writeDefaultsIfMissing(file));
    std::vector<std::string> problems;
    PlayerSettings::parse(readFile(file), "settings", problems);
    EXPECT_TRUE(problems.empty());

    std::ofstream(file, std::ios::app) << "mouse_sensitivity = 4 # mine\n";
    ASSERT_TRUE(PlayerSettings::updateValue(file, "fullscreen", "true"));
    ASSERT_TRUE(PlayerSettings::writeDefaultsIfMissing(file));  // leaves an existing file alone
    const std::string text = readFile(file);
    EXPECT_NE(text.find("# Longshot player settings"), std::string::npos);
    const auto s = PlayerSettings::parse(text, "settings", problems);
    EXPECT_TRUE(s.fullscreen);
    EXPECT_FLOAT_EQ(s.mouseSensitivity, 4.0f);
}

TEST(SdlInputBindings, ReboundActionMovesItsKeyToTheNewPlace) {
    PlayerSettings s;
    for (auto& b : s.bindings)
        if (b.action == "reload") b.physicalKey = "T";
    // The bindings are changed before this object is built from them. The game goes on asking for
    // R, so pressing T now feeds both T itself and R, in that order, while the physical R key
    // feeds nothing.
    const SdlInput in(s);
    auto feeds = [&](const char* physical) { return in.keysFor(SDL_GetScancodeFromName(physical)); };
    EXPECT_EQ(feeds("T"), (std::vector<std::string>{Input::canonicalKey("T"), Input::canonicalKey("R")}));
    EXPECT_TRUE(feeds("R").empty());
    EXPECT_EQ(feeds("W"), std::vector<std::string>{Input::canonicalKey("W")});
    EXPECT_EQ(feeds("Left Shift"), std::vector<std::string>{Input::canonicalKey("Left Shift")});
}

TEST(RichText, SplitsMarkupIntoRuns) {
    const Color w{1, 1, 1, 1};
    struct Case {
        const char* text;
        std::vector<TextRun> runs;
    };
    // The base size is 14 and a run ends wherever the style changes. In the short colour #00F8
    // each digit counts out of 15, so blue is 15/15 = 1 and alpha 8/15. Italic and quad tags
    // vanish without a run of their own, while unknown, malformed or unclosed tags stay in the
    // text as written.
    const Case cases[] = {
        {"plain", {{"plain", w, 14, false}}},
        {"a <color=#FF0000>red</color> b", {{"a ", w, 14, false}, {"red", {1, 0, 0, 1}, 14, false}, {" b", w, 14, false}}},
        {"<color=lime>go</color>", {{"go", {0, 1, 0, 1}, 14, false}}},
        {"<color=#00F8>x</color>", {{"x", {0, 0, 1, 8 / 15.0f}, 14, false}}},
        {"<b>big</b> <size=28>huge</size>", {{"big", w, 14, true}, {" ", w, 14, false}, {"huge", w, 28, false}}},
        {"<i>slant</i><quad size=5/>", {{"slant", w, 14, false}}},
        {"1 < 2 <tag> <color=nope>", {{"1 < 2 <tag> <color=nope>", w, 14, false}}},
        {"unclosed <color=red", {{"unclosed <color=red", w, 14, false}}},
    };
    for (const Case& c : cases) EXPECT_EQ(parseRichText(c.text, w, 14), c.runs) << c.text;
}
