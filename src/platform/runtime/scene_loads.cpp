/*
 * Maps build indices to scene files and decides when a parsed scene is handed to the engine. An
 * immediate load parses and activates on the spot, or, inside a frame or scene change, waits in
 * the single slot pending_ until perform() runs. A background load parses on its own thread into
 * the SceneLoad's result_, and perform() joins that thread before touching the result, so
 * activation stays on the thread calling perform(). Both paths keep the current scene when the new
 * one has errors.
 */
#include "platform/runtime/scene_loads.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "platform/runtime/assets.h"
#include "platform/runtime/engine.h"
#include "platform/runtime/json.h"
#include "platform/runtime/log.h"
#include "platform/runtime/scene_loader.h"

namespace longshot {

SceneLoad::SceneLoad() = default;

SceneLoad::~SceneLoad() {
    // Destroying a std::thread that is still joinable ends the program, so the join has to come
    // before the members go.
    if (worker_.joinable()) worker_.join();
}

SceneLoads::SceneLoads(Engine& engine, std::filesystem::path contentDir)
    : engine_(engine), contentDir_(std::move(contentDir)) {
    readTable();
}

SceneLoads::~SceneLoads() { shutDown(); }

void SceneLoads::shutDown() {
    // Set before the joins so that no new worker can be added to the list being emptied. A second
    // call finds nothing to join.
    shuttingDown_ = true;
    for (auto& l : background_)
        if (l->worker_.joinable()) l->worker_.join();
    background_.clear();
}

void SceneLoads::readTable() {
    const auto file = contentDir_ / "scenes" / "build.json";
    std::ifstream in(file);
    // A missing table is accepted silently and leaves every index without a file.
    if (!in) return;
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string text = ss.str();
    auto parsed = json::parse(text);
    if (!parsed || !parsed.value->isArray()) {
        log::error("{}: the build table must be a JSON array of scene file names", file.string());
        return;
    }
    // A refused entry keeps its place, so the build indices after it stay what the table says;
    // it names no file, so loading it fails with the message logged here.
    for (const auto& item : parsed.value->items()) {
        if (!item.isString()) {
            log::error("{}:{}:{}: expected a scene file name", file.string(), item.pos().line, item.pos().column);
            table_.emplace_back();
            continue;
        }
        std::string why;
        if (!resolveContentPath(contentDir_, (std::filesystem::path("scenes") / item.asString()).generic_string(), why)) {
            log::error("{}:{}:{}: scene {}: {}", file.string(), item.pos().line, item.pos().column,
                       json::dump(item), why);
            table_.emplace_back();
            continue;
        }
        table_.push_back(item.asString());
    }
}

// An empty path means there is nothing to load. With the table ["A.json", 5, "B.json"], index 1
// gives an empty path and index 2 still gives B.json.
std::filesystem::path SceneLoads::scenePath(int buildIndex) const {
    if (buildIndex < 0 || static_cast<std::size_t>(buildIndex) >= table_.size()) return {};
    if (table_[static_cast<std::size_t>(buildIndex)].empty()) return {};  // refused when the table was read
    return contentDir_ / "scenes" / table_[static_cast<std::size_t>(buildIndex)];
}

void SceneLoads::load(int buildIndex) {
    if (shuttingDown_) return;
    if (engine_.inFrame_ || engine_.changingScene_ > 0) {
        // One slot, so the latest request wins: load(2) and then load(5) in the same frame loads
        // only 5.
        pending_ = buildIndex;
        return;
    }
    loadNow(buildIndex);
    // Asked for by the new scene's own notifications: it follows once that activation is complete.
    for (int hops = 0; pending_ && !engine_.inFrame_ && hops < 100; ++hops) {
        // Emptied before loading, so a request made during that load is kept for the next round.
        // After 100 rounds a remaining request stays in pending_ for perform().
        const int next = *pending_;
        pending_.reset();
        loadNow(next);
    }
}

void SceneLoads::loadNow(int buildIndex) {
    const auto file = scenePath(buildIndex);
    if (file.empty()) {
        log::error("there is no scene with build index {} (the build table has {})", buildIndex, table_.size());
        return;
    }
    auto scene = engine_.parseSceneFile(file);
    if (!scene) {
        log::error("scene {} ({}) has errors; the current scene stays", buildIndex, file.string());
        return;
    }
    scene->setBuildIndex(buildIndex);
    engine_.activate(std::move(scene));
}

std::shared_ptr<SceneLoad> SceneLoads::loadAsync(int buildIndex, bool hold) {
    auto load = std::make_shared<SceneLoad>();
    load->buildIndex_ = buildIndex;
    load->released_ = !hold;
    if (shuttingDown_) {
        load->failed_ = true;
        // Failures come back as a handle with failed() set, not as null.
        return load;
    }
    const auto file = scenePath(buildIndex);
    if (file.empty()) {
        log::error("there is no scene with build index {} (the build table has {})", buildIndex, table_.size());
        load->failed_ = true;
        return load;
    }
    // The worker gets a plain pointer: were it to hold the last shared reference, the destructor
    // would run on the worker and join itself.
    SceneLoad* raw = load.get();
    const auto content = contentDir_;
    load->worker_ = std::thread([raw, file, content] {
        SceneLoader loader(content);
        // Parsing fills the first 0.9 of the bar: half parsed shows as 0.45.
        loader.progress = [raw](float p) { raw->progress_ = 0.9f * std::clamp(p, 0.0f, 1.0f); };
        auto result = std::make_unique<SceneLoadResult>(loader.loadFile(file));
        raw->result_ = std::move(result);
        raw->progress_ = 0.9f;
        // Stored last, since result_ itself is not atomic and must be complete once parsed_ reads
        // true.
        raw->parsed_ = true;
    });
    // The list shares ownership, so the load goes on even if the caller drops the handle.
    background_.push_back(load);
    return load;
}

void SceneLoads::perform() {
    if (pending_) {
        const int index = *pending_;
        pending_.reset();
        const Scene* before = engine_.activeScene();
        loadNow(index);
        // An unchanged scene means the load failed, and a background load may then use this frame.
        if (engine_.activeScene() != before) return;
    }
    for (std::size_t i = 0; i < background_.size();) {
        auto load = background_[i];
        // Headless runs wait for the parse once released, so a run repeats on any machine.
        const bool ready = load->parsed_ || (engine_.headless() && load->released_);
        if (!load->released_ || !ready) {
            // A held or unparsed load does not block those queued behind it.
            ++i;
            continue;
        }
        if (load->worker_.joinable()) load->worker_.join();
        // Removed before activation, whose notifications may start further loads and change this
        // list.
        background_.erase(background_.begin() + static_cast<std::ptrdiff_t>(i));
        auto& r = *load->result_;
        for (auto& e : r.errors) log::error("{}", e.format());
        if (!r.scene) {
            log::error("scene {} has errors; the current scene stays", load->buildIndex_);
            load->failed_ = true;
            continue;
        }
        r.scene->setBuildIndex(load->buildIndex_);
        engine_.activate(std::move(r.scene));
        load->progress_ = 1.0f;
        load->activated_ = true;
        return;
    }
}

}  // namespace longshot
