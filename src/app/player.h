#pragma once
// The frame loop of the executable and the players that drive it. A player decides how long a
// frame lasts and whether to go on: the headless player uses the fixed delta, either as fast as
// it can or paced to real time; the window player (later) measures real time, polls the window's
// events and presents. runLoop is the same for both.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>

#include "platform/runtime/engine.h"

namespace longshot {

class Player {
public:
    virtual ~Player() = default;
    // Before each frame: the real delta the frame advances by, or nothing to end the run
    // (the window was closed). May wait to keep real time.
    virtual std::optional<float> beginFrame(Engine& engine) = 0;
    // After each frame (a window presents here).
    virtual void endFrame(Engine& engine) {}
};

class HeadlessPlayer final : public Player {
public:
    // `paced`: one frame per `delta` of wall-clock time; otherwise as fast as frames run.
    HeadlessPlayer(float delta, bool paced) : delta_(delta), paced_(paced) {}
    std::optional<float> beginFrame(Engine& engine) override;

private:
    float delta_;
    bool paced_;
    std::optional<std::chrono::steady_clock::time_point> next_;
};

// When a run ends by itself. Without either limit it goes on until the game quits, the player
// stops or `stop` is set.
struct RunLimits {
    std::optional<std::int64_t> frames;
    std::optional<double> seconds;  // real seconds, as the frames' real deltas add up
};

// Runs frames on the current scene until a limit is reached, the game asks to quit, the player
// ends the run or `stop` becomes true (a signal handler sets it). Returns the frames run.
std::int64_t runLoop(Engine& engine, Player& player, const RunLimits& limits, const std::atomic<bool>& stop);

}  // namespace longshot
