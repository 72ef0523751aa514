#pragma once
// `longshot autoplay`: a bot that plays levels from the menu as a player would and checks that
// each ends as it must. It starts the game from the splash on a fresh store, clicks through the
// menu with the UI's pointer routing, and in the level drives the player rig: it walks the
// navigation mesh towards enemies and checkpoints, turns the view onto enemies so that the
// automatic fire shoots them, zooms in far fights and reloads. At the end it reads the results
// screen, the coins paid and the unlock written. docs/autoplay.md describes it.
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace CLI {
class App;
}

namespace longshot {

// A level as the store names it: mode 0 story (1..10), 1 challenge (index 0..9), 2 still
// mission (1..12), 3 zombie (index 0..9, the level number - 1).
struct AutoplayLevel {
    int mode = 0;
    int stored = 1;

    // "story_01", "challenge_00", "still_12", "zombie_10": the mode and the number the menu's
    // level button shows (zombie levels: the stored index + 1).
    std::string name() const;
    int scene() const;  // build index
    bool operator==(const AutoplayLevel&) const = default;
};

// "story_3", "story_03", "challenge_0", "still_12", "zombie_10" (prefix and the number the menu
// shows); null with the reason in `why`.
std::optional<AutoplayLevel> parseAutoplayLevel(std::string_view text, std::string& why);
// Every level in the game's play order: story, still missions, zombie levels, challenges.
std::vector<AutoplayLevel> allAutoplayLevels();

struct AutoplayOptions {
    std::vector<std::string> levels;
    bool all = false;
    bool fail = false;          // also prove one failure path per mode
    std::string screenshots;    // directory; empty: none
    std::string dataDir;        // empty: a new temporary directory
    std::uint64_t seed = 1;
    float dt = 0.02f;
    double levelSeconds = 240;  // game seconds a level may take before the bot gives up
};

// One line of the table.
struct AutoplayRow {
    std::string level;
    int scene = -1;
    double seconds = 0;  // game time from the level's start to its result
    int shots = 0, hits = 0, headshots = 0;
    float healthLost = 0;
    std::string result;  // "complete", "failed", ...
    bool asExpected = false;
    std::vector<std::string> problems;  // why it did not end as it must
    std::vector<std::string> notes;     // what the bot had to do that a player should not need to
    double loadMs = 0;                  // wall time of the frame that finished loading the level scene
};

// Runs the levels; prints the table to `out` and problems to `err`. 0 when every level ended
// as it must, 1 otherwise, 2 for bad options.
int runAutoplay(const AutoplayOptions& options, std::ostream& out, std::ostream& err);

// The subcommand with its options; the caller runs runAutoplay when it was parsed.
CLI::App* addAutoplayCommand(CLI::App& app, AutoplayOptions& options);

}  // namespace longshot
