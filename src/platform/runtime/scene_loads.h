#pragma once
// Scene loads by build index: the build table, immediate loads that wait for the end of the
// frame, and background loads parsed on a worker thread and activated once released.
#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace longshot {

class Engine;
struct SceneLoadResult;

// A background scene load: parsed on a worker thread, activated once released and parsed.
class SceneLoad {
public:
    SceneLoad();
    SceneLoad(const SceneLoad&) = delete;
    SceneLoad& operator=(const SceneLoad&) = delete;
    // Whoever lets go of it last waits for its parse, so no worker outlives it.
    ~SceneLoad();

    int buildIndex() const { return buildIndex_; }
    // 0 to 0.9 while parsing, 0.9 when parsed and held, 1 once activated.
    float progress() const { return progress_.load(); }
    bool isDone() const { return activated_.load(); }
    bool failed() const { return failed_.load(); }
    bool released() const { return released_.load(); }
    void release() { released_ = true; }
    void hold() { released_ = false; }

private:
    friend class SceneLoads;
    int buildIndex_ = -1;
    std::atomic<float> progress_{0};
    std::atomic<bool> released_{false}, parsed_{false}, activated_{false}, failed_{false};
    std::thread worker_;
    std::unique_ptr<SceneLoadResult> result_;
};

// The engine's loads. Activation itself is the engine's: this part decides what to load and when.
class SceneLoads {
public:
    SceneLoads(Engine& engine, std::filesystem::path contentDir);
    SceneLoads(const SceneLoads&) = delete;
    SceneLoads& operator=(const SceneLoads&) = delete;
    ~SceneLoads();

    // Build index to file, read from content/scenes/build.json.
    const std::vector<std::string>& table() const { return table_; }
    std::filesystem::path scenePath(int buildIndex) const;

    // Loads a build index now, or (inside a frame or a scene change) at the end of the frame.
    void load(int buildIndex);
    std::shared_ptr<SceneLoad> loadAsync(int buildIndex, bool hold);
    // At the end of a frame: at most one scene is activated, so every activated scene gets a
    // frame of its own; the immediate load goes first.
    void perform();
    // The engine ends: loads are refused from now on and the workers are waited for.
    void shutDown();

private:
    void readTable();
    void loadNow(int buildIndex);

    Engine& engine_;
    std::filesystem::path contentDir_;
    std::vector<std::string> table_;
    std::optional<int> pending_;
    std::vector<std::shared_ptr<SceneLoad>> background_;
    bool shuttingDown_ = false;
};

}  // namespace longshot
