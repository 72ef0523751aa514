// `longshot autoplay`: the bot, the level table and the command. See autoplay.h and
// docs/autoplay.md.
//
// The bot knows the game only as a player does, plus what it reads to check the outcome: it
// clicks the menu's buttons by their paths through the UI's pointer routing, drives the rig
// through the input service (axes and keys) and its look angles, and reads the mission's
// components by their registered names (fields such as "GameDone" or "TotalHeadShots"), so it
// plays whatever build it is part of and says per level which piece it found missing.
#include "app/autoplay.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <unistd.h>
#include <memory>

#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include "app/app_files.h"
#include "platform/analytics/analytics_service.h"
#include "platform/desktop/desktop.h"
#include "platform/device/device.h"
#include "platform/enemy/enemy_health.h"
#include "platform/enemy/enemy_hit_box.h"
#include "platform/input/input.h"
#include "platform/navigation/navigation_world.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/volume.h"
#include "platform/runtime/engine.h"
#include "platform/runtime/layers.h"
#include "platform/runtime/log.h"
#include "platform/runtime/paths.h"
#include "platform/runtime/prefs_store.h"
#include "platform/runtime/registry.h"
#include "platform/runtime/value_io.h"
#include "platform/shooter/ammo_display.h"
#include "platform/shooter/camera_controller.h"
#include "platform/shooter/fps_player.h"
#include "platform/shooter/movement_controller.h"
#include "platform/shooter/input_state.h"
#include "platform/shooter/look_controller.h"
#include "platform/shooter/rig_weapon.h"
#include "platform/shooter/weapon_holder.h"
#include "platform/ui/ui_system.h"
#include "shared/progress_keys.h"
#include "shared/scene_table.h"
#include "weapons/weapon_behavior.h"
#include "world/map_paths.h"
#include "world/stealth.h"

namespace longshot {

namespace fs = std::filesystem;

// ---- the level table ---------------------------------------------------------------------------

namespace {

struct ModeInfo {
    const char* prefix;  // of the level's name
    int first, last;     // numbers as the menu shows them
    int offset;          // shown number - stored number (zombie levels are stored by index)
    const char* card;    // the menu's mode card under /Canvas/Panels/Modes
    const char* list;    // the level list panel
    const char* start;   // the briefing's start button
};

// Shop weapon numbers (holder slot - 1): the always-owned rifle, and the scoped rifle of still
// missions.
constexpr int kFreeWeapon = 6;
constexpr int kStillWeapon = 4;

// Indexed by "Mode".
const ModeInfo kModes[4] = {
    {"story", 1, 10, 0, "Story", "StoryLevels", "LevelStartButton"},
    {"challenge", 0, 9, 0, "Challenge", "Challenges", "ChallengeStartButton"},
    {"still", 1, 12, 0, "StillMissions", "StillLevels", "StillMissionsStartButton"},
    {"zombie", 1, 10, 1, "Zombie", "ZombieLevels", "ZombieStartButton"},
};

// The progress key that completing the level writes.
std::string unlockKey(const AutoplayLevel& l) {
    switch (l.mode) {
        case 0: return keys::LevelPrefix + std::to_string(l.stored + 1);
        case 1: return keys::ChallengePrefix + std::to_string(l.stored + 1);
        case 2: return keys::StillLevelPrefix + std::to_string(l.stored + 1);
        default: return keys::ZombieLevelPrefix + std::to_string(l.stored + 2);
    }
}

// The key that unlocks the level's own button (none for the first of a mode).
std::optional<std::string> ownUnlockKey(const AutoplayLevel& l) {
    if (l.stored + kModes[l.mode].offset == kModes[l.mode].first) return std::nullopt;
    switch (l.mode) {
        case 0: return keys::LevelPrefix + std::to_string(l.stored);
        case 1: return keys::ChallengePrefix + std::to_string(l.stored);
        case 2: return keys::StillLevelPrefix + std::to_string(l.stored);
        default: return keys::ZombieLevelPrefix + std::to_string(l.stored + 1);
    }
}

// The key that opens the mode's card (none for the story).
std::optional<std::string> modeUnlockKey(int mode) {
    switch (mode) {
        case 1: return std::string(keys::ZombieLevelPrefix) + "11";
        case 2: return std::string(keys::LevelPrefix) + "11";
        case 3: return std::string(keys::StillLevelPrefix) + "13";
        default: return std::nullopt;
    }
}

// The button that picks the level in its list.
std::string levelButton(const AutoplayLevel& l) {
    const std::string list = std::string("/Canvas/Panels/") + kModes[l.mode].list + "/";
    if (l.mode == 1) return list + "Challenge" + std::to_string(l.stored);
    if (l.mode == 3) return list + std::to_string(l.stored + 1);
    return list + std::to_string(l.stored);
}

}  // namespace

std::string AutoplayLevel::name() const {
    if (mode < 0 || mode > 3) return "?";
    return fmt::format("{}_{:02}", kModes[mode].prefix, stored + kModes[mode].offset);
}

int AutoplayLevel::scene() const {
    switch (mode) {
        case 0: return scenes::storyScene(stored);
        case 1: return scenes::challengeScene(stored);
        case 2: return stored >= 1 && stored <= 12 ? scenes::stillScene(stored) : -1;
        case 3: return scenes::zombieScene(stored + 1);
        default: return -1;
    }
}

std::optional<AutoplayLevel> parseAutoplayLevel(std::string_view text, std::string& why) {
    const auto sep = text.find_first_of("_:");
    const std::string_view prefix = text.substr(0, sep);
    const std::string_view digits = sep == std::string_view::npos ? std::string_view{} : text.substr(sep + 1);
    for (int m = 0; m < 4; ++m) {
        if (prefix != kModes[m].prefix) continue;
        int n = 0;
        bool ok = !digits.empty() && digits.size() <= 3;
        for (char c : digits) {
            if (c < '0' || c > '9') ok = false;
            else n = n * 10 + (c - '0');
        }
        if (!ok || n < kModes[m].first || n > kModes[m].last) {
            why = fmt::format("\"{}\": {} levels are numbered {} to {} ({}_{:02} … {}_{:02})", text, kModes[m].prefix,
                              kModes[m].first, kModes[m].last, kModes[m].prefix, kModes[m].first, kModes[m].prefix,
                              kModes[m].last);
            return std::nullopt;
        }
        return AutoplayLevel{m, n - kModes[m].offset};
    }
    why = fmt::format("\"{}\" is not a level: write story_01 … story_10, challenge_00 … challenge_09, still_01 … "
                      "still_12 or zombie_01 … zombie_10",
                      text);
    return std::nullopt;
}

std::vector<AutoplayLevel> allAutoplayLevels() {
    std::vector<AutoplayLevel> out;
    for (int m : {0, 2, 3, 1})
        for (int n = kModes[m].first; n <= kModes[m].last; ++n) out.push_back({m, n - kModes[m].offset});
    return out;
}

// ---- reading the game's components by their registered names ------------------------------------

namespace {

Component* firstOf(Engine& e, std::string_view type, bool includeInactive = false) {
    const TypeInfo* t = Registry::instance().find(type);
    return t ? e.findFirst(*t, includeInactive) : nullptr;
}

std::optional<json::Value> readField(Component* c, std::string_view path) {
    if (!c) return std::nullopt;
    std::string error;
    auto target = resolveFieldPath(*c, path, error);
    if (!target) return std::nullopt;
    return toJson(*target->type, target->addr);
}

double number(Component* c, std::string_view path, double fallback = 0) {
    auto v = readField(c, path);
    return v && v->isNumber() ? v->asNumber() : fallback;
}

bool flag(Component* c, std::string_view path) {
    auto v = readField(c, path);
    return v && v->isBool() && v->asBool();
}

SceneObject* objectField(Component* c, std::string_view path) {
    if (!c) return nullptr;
    std::string error;
    auto target = resolveFieldPath(*c, path, error);
    if (!target) return nullptr;
    if (target->type->kind == FieldKind::ObjectRef) return static_cast<Ref<SceneObject>*>(target->addr)->get();
    if (target->type->kind == FieldKind::ComponentRef && target->type->refGet)
        if (Component* r = target->type->refGet(target->addr)) return &r->object();
    return nullptr;
}

bool shown(const SceneObject* o) { return o && o->activeInHierarchy() && !o->destroyPending(); }

bool isUnder(const SceneObject* o, const SceneObject* root) {
    for (; o; o = o->parent())
        if (o == root) return true;
    return false;
}

float wrapDegrees(float a) {
    while (a > 180) a -= 360;
    while (a < -180) a += 360;
    return a;
}

// ---- the frame driver: headless, or through the desktop player for pictures --------------------

class Frames {
public:
    Frames(Engine& engine, float dt) : engine_(engine), dt_(dt) {}

    bool openWindow(std::string& why) {
        DesktopOptions o;
        o.showWindow = std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY");
        if (!o.showWindow) o.videoDriver = "offscreen";
        o.vsync = false;
        o.frameCap = 0;
        o.fullscreen = false;
        o.keepLastFrame = true;
        o.title = "Longshot autoplay";
        if (!desktopAvailable(o, why)) return false;
        window_ = std::make_unique<DesktopPlayer>(engine_, o);
        if (!window_->open(why)) {
            window_.reset();
            return false;
        }
        return true;
    }
    bool windowed() const { return window_ != nullptr; }

    void step() {
        if (window_) {
            if (!window_->step(dt_)) closed_ = true;
        } else {
            engine_.frame(dt_);
        }
    }
    bool closed() const { return closed_ || engine_.quitRequested(); }
    float dt() const { return dt_; }

    bool picture(const fs::path& file, std::string& why) {
        if (!window_) {
            why = "no window";
            return false;
        }
        return window_->saveScreenshot(file, why);
    }

private:
    Engine& engine_;
    float dt_;
    std::unique_ptr<DesktopPlayer> window_;
    bool closed_ = false;
};

// ---- the bot -------------------------------------------------------------------------------------

enum class Plan { Win, DieToEnemies, SpendAmmo, Caught };

struct LevelRun {
    AutoplayLevel level;
    Plan plan = Plan::Win;
    std::string tag;  // picture names: "story_01" or "story_01_fail"
};

class Bot {
public:
    Bot(Engine& engine, Frames& frames, const AutoplayOptions& o, std::ostream& err)
        : e_(engine), frames_(frames), o_(o), err_(err) {}

    // From the splash to the menu's home panel, past the first-run tutorial overlay.
    bool boot(std::string& why) {
        e_.loadScene(scenes::Splash);
        if (!waitFor([&] { return sceneIs(scenes::Menu) && firstOf(e_, "MenuManager"); }, 12)) {
            why = fmt::format("the menu did not replace the splash within 12 s (active scene {})", activeIndex());
            return false;
        }
        return settleMenu(why);
    }

    AutoplayRow play(const LevelRun& run) {
        AutoplayRow row;
        static const char* kPlanNames[] = {"", " (killed)", " (no ammo)", " (caught)"};
        row.level = run.level.name() + kPlanNames[static_cast<int>(run.plan)];
        row.scene = run.level.scene();
        run_ = &run;
        rowp_ = &row;
        try {
            playInner(run, row);
        } catch (const std::exception& ex) {
            problem(std::string("the bot stopped: ") + ex.what());
        }
        if (row.result.empty()) row.result = "stuck";
        row.asExpected = row.problems.empty();
        rowp_ = nullptr;
        return row;
    }

private:
    // ---- time and waiting ----

    void frame() {
        const int before = activeIndex();
        const auto t0 = std::chrono::steady_clock::now();
        frames_.step();
        // The frame that brings a level scene in finishes its parse and activates it: what a
        // player feels of the load once the loading panel goes.
        if (rowp_ && activeIndex() != before && activeIndex() >= scenes::MissionA) {
            const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
            rowp_->loadMs = std::max(rowp_->loadMs, ms);
        }
        if (frames_.closed()) throw std::runtime_error("the window was closed or the game quit");
    }
    void runSeconds(double s) {
        for (int i = 0, n = std::max(1, static_cast<int>(std::ceil(s / frames_.dt()))); i < n; ++i) frame();
    }
    template <class F>
    bool waitFor(F done, double seconds) {
        for (int i = 0, n = static_cast<int>(std::ceil(seconds / frames_.dt())); i < n; ++i) {
            if (done()) return true;
            frame();
        }
        return done();
    }
    int activeIndex() const { return e_.activeScene() ? e_.activeScene()->buildIndex() : -1; }
    bool sceneIs(int index) const { return activeIndex() == index; }

    void problem(std::string what) {
        if (rowp_) rowp_->problems.push_back(std::move(what));
    }

    // ---- clicking ----

    // Presses the button at `path` through the pointer routing, retrying for `seconds` while it
    // is not there yet (a panel still sliding in, a scene still loading).
    bool click(const std::string& path, double seconds, std::string& why) {
        bool clicked = false;
        waitFor(
            [&] {
                SceneObject* o = e_.findObject(path);
                if (!o) {
                    why = "there is no " + path;
                    return false;
                }
                ClickResult r;
                e_.runCall([&] { r = UiSystem::of(e_).clickObject(*o); });
                if (!r.clicked()) {
                    why = "the click on " + path + " failed: " + r.message;
                    return false;
                }
                clicked = true;
                return true;
            },
            seconds);
        if (clicked) runSeconds(0.3);
        return clicked;
    }
    bool clickOrReport(const std::string& path, double seconds = 4) {
        std::string why;
        if (click(path, seconds, why)) return true;
        problem(why);
        return false;
    }

    // The first-run tutorial overlay of the home panel guides without blocking; the bot taps
    // through its steps as a new player does, each step taking its few seconds.
    bool settleMenu(std::string& why) {
        static const char* kSteps[] = {"Complete/Frame/Ok", "Panel/Step2", "Panel/Step1", "Panel/Step0"};
        const std::string base = "/Canvas/Panels/Home/TutorialOverlay/";
        for (int attempt = 0; attempt < 6; ++attempt) {
            runSeconds(0.3);
            if (!sceneIs(scenes::Menu) &&
                !waitFor([&] { return sceneIs(scenes::Menu) && firstOf(e_, "MenuManager"); }, 12)) {
                why = fmt::format("the menu did not come back (active scene {})", activeIndex());
                return false;
            }
            if (!shown(e_.findObject(base + "Panel")) && !shown(e_.findObject(base + "Complete"))) return true;
            for (const char* step : kSteps) {
                if (!shown(e_.findObject(base + step))) continue;
                std::string ignored;
                if (click(base + step, 1, ignored) && step != kSteps[0]) runSeconds(4.1);
                break;
            }
        }
        return true;
    }

    // ---- unlocking through the game's keys ----

    // Writes the progress keys a player who got this far would hold; says which.
    void unlockFor(const AutoplayLevel& l) {
        PrefsStore& p = e_.prefs();
        std::vector<std::string> written;
        auto put = [&](const std::string& key) {
            if (p.hasKey(key)) return;
            p.setString(key, keys::Done);
            written.push_back(key);
        };
        // The mode chain: story → still → zombie → challenge.
        const int chain[4] = {0, 2, 3, 1};
        for (int step : chain) {
            if (step == l.mode) break;
            if (auto k = modeUnlockKey(step == 0 ? 2 : step == 2 ? 3 : 1)) put(*k);
        }
        if (auto k = ownUnlockKey(l)) put(*k);
        // The weapon: the free rifle, or in a still mission the scoped rifle, bought through its
        // ownership key and chosen as the shop's choice does.
        const int weapon = l.mode == 2 ? kStillWeapon : kFreeWeapon;
        if (weapon != kFreeWeapon && !p.hasKey(keys::weaponIsUnlock(weapon))) {
            p.setString(keys::weaponIsUnlock(weapon), keys::UnLocked);
            written.push_back(keys::weaponIsUnlock(weapon));
        }
        p.setInt(keys::CurrentSelectedGun, weapon);
        if (!written.empty() && rowp_) {
            std::string list;
            for (auto& k : written) list += (list.empty() ? "" : ", ") + k;
            log::info("autoplay: {} unlocked through {}", l.name(), list);
        }
    }

    // ---- the menu ----

    bool startFromMenu(const AutoplayLevel& l) {
        if (!sceneIs(scenes::Menu)) {
            // The last level did not find its way back: start again from the menu.
            rowp_->notes.push_back(fmt::format("the bot was left in scene {}; it loaded the menu", activeIndex()));
            e_.loadScene(scenes::Menu);
            std::string why;
            if (!settleMenu(why)) {
                problem(why);
                return false;
            }
        }
        // The menu reads the unlocks at its creation: a key written now needs a fresh menu.
        const bool hadButton = !ownUnlockKey(l) || e_.prefs().hasKey(*ownUnlockKey(l));
        const bool hadMode = !modeUnlockKey(l.mode) || e_.prefs().getString(*modeUnlockKey(l.mode), "") == keys::Done;
        unlockFor(l);
        if (!hadButton || !hadMode) {
            e_.loadScene(scenes::Menu);
            std::string why;
            if (!settleMenu(why)) {
                problem(why);
                return false;
            }
        }
        if (!clickOrReport("/Canvas/Panels/Home/Play")) return false;
        if (!clickOrReport(std::string("/Canvas/Panels/Modes/") + kModes[l.mode].card)) return false;
        if (!clickOrReport(levelButton(l))) return false;
        if (!clickOrReport(std::string("/Canvas/Panels/Briefing/") + kModes[l.mode].start)) return false;
        if (!waitFor([&] { return sceneIs(l.scene()); }, 12)) {
            problem(fmt::format("the start button did not bring scene {} within 12 s (active scene {})", l.scene(),
                                activeIndex()));
            return false;
        }
        return true;
    }

    // ---- in the level ----

    struct Aim {
        EnemyHealth* health = nullptr;
        Vec3 point{0};
        float distance = 0;
        bool visible = false;
        bool headOnly = false;  // only the head shows above its cover
    };

    FpsPlayer* rig() {
        FpsPlayer* p = e_.findFirst<FpsPlayer>();
        if (p) p->resolveParts();
        return p;
    }

    Vec3 eye(FpsPlayer& p) {
        if (p.cameraController) return p.cameraController->transform().position();
        return p.transform().position() + Vec3(0, 1.6f, 0);
    }

    bool wantsHead() const {
        const AutoplayLevel& l = run_->level;
        return l.mode == 1 && (l.stored == 0 || l.stored == 2 || l.stored == 4 || l.stored == 6);
    }

    // The first head box and the first body box of an enemy.
    std::pair<EnemyHitBox*, EnemyHitBox*> boxesOf(EnemyHealth& h) {
        EnemyHitBox* head = nullptr;
        EnemyHitBox* body = nullptr;
        for (EnemyHitBox* b : h.object().getComponentsInChildren<EnemyHitBox>()) {
            if (b->isHead && !head) head = b;
            if (!b->isHead && !body) body = b;
        }
        return {head, body};
    }

    static Vec3 centreOf(const EnemyHitBox& b) {
        const Volume* v = b.object().getComponent<Volume>();
        return v ? v->worldCenter() : b.object().transform().position();
    }

    static bool isCivilian(const SceneObject* o) {
        for (; o; o = o->parent())
            if (o->tag == "Civilian") return true;
        return false;
    }

    // Whether the aiming ray from `from` meets the enemy first, on the weapon's mask as the
    // automatic fire casts it (trigger volumes included: one in the way stops the automatic fire
    // as surely as a wall, and the bot walks on as a player would).
    bool lineOfSight(const Vec3& from, const Vec3& to, const SceneObject& enemy) {
        const Vec3 d = to - from;
        const float len = glm::length(d);
        if (len < 1e-3f) return true;
        auto hit = PhysicsWorld::of(e_).raycast(from, d / len, len + 0.5f, sightMask_);
        return !hit || (hit->object && isUnder(hit->object.get(), &enemy));
    }

    // The enemy to fight: a visible one before a hidden one, the nearest first. The aim point is
    // the head when the level counts headshots or the enemy is near enough for the head to be a
    // sure hit (a head hit counts twice), else the body.
    static constexpr float kHeadRange = 15;
    Aim pickTarget(FpsPlayer& p) {
        Aim best;
        sightMask_ = kAllLayers & ~layerBit(kCharacterLayer);
        if (auto* w = dynamic_cast<WeaponBehavior*>(p.currentWeapon()); w && w->bulletMask)
            sightMask_ = w->bulletMask & ~layerBit(kCharacterLayer);
        const Vec3 from = eye(p);
        for (EnemyHealth* h : e_.findAll<EnemyHealth>()) {
            // Bystanders carry an enemy health too, so that shooting one can fail a level.
            if (h->dead() || h->hitPoints <= 0 || isCivilian(&h->object())) continue;
            auto [head, body] = boxesOf(*h);
            Vec3 bodyPoint = body ? centreOf(*body) : h->object().transform().position() + Vec3(0, 1.2f, 0);
            const float distance = glm::length(bodyPoint - from);
            Aim a{h, bodyPoint, distance, false};
            const bool headFirst = head && (wantsHead() || distance < kHeadRange || tryOtherPart(h));
            if (headFirst && lineOfSight(from, centreOf(*head), h->object())) {
                a.point = centreOf(*head);
                a.visible = true;
            } else if (lineOfSight(from, bodyPoint, h->object())) {
                a.visible = true;
            } else if (head && lineOfSight(from, centreOf(*head), h->object())) {
                a.point = centreOf(*head);
                a.visible = true;
                a.headOnly = true;
            }
            // A mark that has shrugged off every part tried goes to the back of the queue.
            auto stubborn = [&](const EnemyHealth* e) {
                auto it = misses_.find(e);
                return it != misses_.end() && it->second >= 2 * kMissesBeforeSwitch;
            };
            const bool better = !best.health || (a.visible && !best.visible) ||
                                (a.visible == best.visible && stubborn(best.health) && !stubborn(h)) ||
                                (a.visible == best.visible && stubborn(best.health) == stubborn(h) && a.distance < best.distance);
            if (better) best = a;
        }
        return best;
    }

    bool still() const { return run_->level.mode == 2; }

    // A player sees whether a round told: when the mark's health has not moved since the last
    // round fired at it, that round missed. After a few misses on the body in a row the aim
    // goes to the head, and back, as a player tries another part of a stubborn mark.
    void noteShot() {
        // The mark may have been removed since: held by reference, and the map's key is only
        // compared, never followed.
        const EnemyHealth* h = settledOn_.get();
        if (h && h == shotAt_.get() && h->hitPoints >= shotAtHp_) ++misses_[h];
        else if (h) misses_[h] = 0;
        shotAt_ = settledOn_;
        shotAtHp_ = h ? h->hitPoints : 0;
    }
    bool tryOtherPart(const EnemyHealth* h) const {
        auto it = misses_.find(h);
        return it != misses_.end() && (it->second / kMissesBeforeSwitch) % 2 == 1;
    }

    // The weapon's spread half-angle (radians) for the next round as the weapon draws it: a
    // third through the scope, a fifth for a selectable semi, times the recoil growth.
    float spreadOf(FpsPlayer& p) {
        Component* w = weaponComponent(p.currentWeapon());
        if (!w) return 0.01f;
        float s = static_cast<float>(number(w, "shotSpread", 0.01));
        s *= zoomed_ ? 1.f / 3 : 1.f;
        return s * (flag(w, "useRecoilIncrease") ? 1.2f : 1.f);
    }

    // Whether no living bystander stands near the line from the eye to the aim point: within
    // the spread's reach there plus a body's width and a stride.
    bool lineClear(FpsPlayer& p, const Aim& a) {
        const Vec3 from = eye(p);
        const Vec3 d = a.point - from;
        const float len = glm::length(d);
        if (len < 1e-3f) return true;
        const Vec3 dir = d / len;
        const float spread = spreadOf(p) * 1.42f;  // the square's corner
        for (EnemyHealth* h : e_.findAll<EnemyHealth>()) {
            if (h->dead() || h->hitPoints <= 0 || !isCivilian(&h->object())) continue;
            for (EnemyHitBox* b : h->object().getComponentsInChildren<EnemyHitBox>()) {
                const Vec3 c = centreOf(*b) - from;
                const float along = glm::dot(c, dir);
                if (along < 0 || along > len + 30) continue;
                const float off = glm::length(c - dir * along);
                if (off < spread * along + kBystanderMargin) return false;
            }
        }
        return true;
    }

    // One frame of a fight: shoot what is in sight from where the bot stands, aiming down the
    // sights; with nothing in sight walk the level's checkpoint chain, or towards the nearest
    // enemy, reloading on the way.
    void fight(FpsPlayer& p, AmmoDisplay* am, bool hand) {
        Aim a = pickTarget(p);
        if (trace_ && e_.frameIndex() % 50 == 0) {
            const Vec3 at = p.transform().position();
            const std::optional<Vec3> cp = checkpoint();
            log::info("autoplay trace: at {:.1f},{:.1f},{:.1f} hp {:.0f} target {} {} {:.1f} m; checkpoint {}; weapon slot {}",
                      at.x, at.y, at.z, p.hitPoints, a.health ? a.health->object().path() : "-",
                      a.visible ? "in sight" : "hidden", a.distance,
                      cp ? fmt::format("{:.1f},{:.1f},{:.1f}", cp->x, cp->y, cp->z) : "-",
                      p.weaponHolder ? p.weaponHolder->currentWeaponIndex : -1);
            if (a.health)
                log::info("autoplay trace: target hp {:.0f} aim point {:.2f},{:.2f},{:.2f}", a.health->hitPoints, a.point.x, a.point.y, a.point.z);
            if (Component* pac = firstOf(e_, "PlayActionCam"))
                log::info("autoplay trace: kill camera armed {} first bullet {}", flag(pac, "ActionCam"), flag(pac, "FirstBullet"));
            if (p.cameraController) {
                const Transform& c = p.cameraController->transform();
                auto hit = PhysicsWorld::of(e_).raycast(c.position(), c.forward(), 800);
                log::info("autoplay trace: the camera ray meets {} ({}) at {:.1f} m", hit && hit->object ? hit->object->path() : "-",
                          hit && hit->volume && hit->volume->isTrigger ? "trigger" : "solid", hit ? hit->distance : 0.f);
            }
        }
        // A sniper on a vantage point kneels: a crouched shooter's spread is a quarter smaller.
        if (still() && p.movement && !p.movement->crouched && e_.clock().time() - crouchTry_ > 1) {
            pressKey("C");
            crouchTry_ = e_.clock().time();
        }
        if (a.health && a.visible) {
            holdZoom(a.distance > 6);
            // A far head above cover is a poor mark: close in on it, still firing. A still
            // mission's shooter keeps to the vantage point.
            move(p, !still() && a.headOnly && a.distance > kHeadRange && !wantsHead() ? 1.f : 0.f, 0);
            // Short bursts: a long one climbs out of every aim. Between bursts the crosshair
            // rests just above the target, so that the automatic fire pauses.
            const double now = e_.clock().time();
            const bool pausing = now < burstPause_;
            const bool on = turnTo(p, pausing ? a.point + Vec3(0, 0.25f + 0.06f * a.distance, 0) : a.point);
            // Through a scope the breath is held while the crosshair is on the target, and the
            // trigger waits until the view has rested on it a moment (the sway dies down) and no
            // bystander walks near the line of fire.
            const bool far = a.distance > 30;
            holdBreath(on && !pausing && far);
            if (!on || pausing || a.health != settledOn_.get()) settledSince_ = now, settledOn_ = a.health;
            const bool settled = !far || now - settledSince_ >= kSettle;
            const bool clear = lineClear(p, a);
            if (hand) pulseFire(p, on && !pausing && settled && clear);
            else if (!clear) turnTo(p, a.point + Vec3(0, 0.25f + 0.06f * a.distance, 0));
            if (!pausing) {
                Component* w = weaponComponent(p.currentWeapon());
                const double fired = number(w, "bulletsJustFired");
                const double before = number(w, "shotsBeforeRecoil", 1e9);
                // The spread starts to grow after the round past `shotsBeforeRecoil`, and settles
                // once the weapon has rested for its fire interval and a fifth of a second.
                if (flag(w, "useRecoilIncrease") && fired >= before + 1)
                    burstPause_ = now + number(w, "fireRate", 0.1) + 0.22;
            }
            walkedLastCheck_ = false;
            return;
        }
        holdZoom(false);
        holdBreath(false);
        holdFire(p, false);
        if (am) magazineSize_ = std::max(magazineSize_, am->bulletsLeft);
        if (am && am->ammo > 0 && am->bulletsLeft * 2 < magazineSize_ && e_.clock().time() - topUp_ > 3) {
            pressKey("R");
            topUp_ = e_.clock().time();
        }
        if (still()) {
            // From the vantage point: watch the nearest target until it steps out of cover.
            if (a.health) turnTo(p, a.point, 180);
            move(p, 0, 0);
        } else if (a.health && a.distance < 3) {
            // Too close to see: the aiming ray starts beyond an enemy at arm's length. Back off
            // facing it.
            turnTo(p, a.point);
            move(p, -1, 0);
        } else if (std::optional<Vec3> cp = checkpoint()) {
            walkTo(p, *cp);
        } else if (a.health) {
            walkTo(p, a.health->object().transform().position());
        } else {
            move(p, 0, 0);
        }
    }

    // Presses the trigger every other frame, so that a semi-automatic or bolt weapon fires too.
    void pulseFire(FpsPlayer& p, bool on = true) {
        pulse_ = !pulse_;
        holdFire(p, on && pulse_);
    }

    // A working security camera of the level, if it has one.
    DoneCCTVPlayerDetection* watchingCamera() {
        for (DoneCCTVPlayerDetection* c : e_.findAll<DoneCCTVPlayerDetection>())
            if (c->IsCamWorking && c->isActiveAndEnabled() && c->object().getComponent<Volume>()) return c;
        return nullptr;
    }

    // Walks into the camera's view and waits there to be seen.
    void walkIntoView(FpsPlayer& p) {
        DoneCCTVPlayerDetection* cam = camera_.get();
        if (!cam) return;
        const Volume* view = cam->object().getComponent<Volume>();
        const Vec3 goal = view ? view->worldCenter() : cam->object().transform().position();
        if (cam->PlayerDetected) move(p, 0, 0);
        else walkTo(p, goal);
    }

    // Turns the view towards `point` at a player's pace; true when the crosshair is on it.
    bool turnTo(FpsPlayer& p, const Vec3& point, float degreesPerSecond = 540) {
        LookController* look = p.look.get();
        if (!look) return false;
        const Vec3 d = point - eye(p);
        const float flat = std::sqrt(d.x * d.x + d.z * d.z);
        const float wantH = std::atan2(d.x, d.z) * kRad2Deg;
        const float wantV = std::atan2(d.y, flat) * kRad2Deg;
        const float step = degreesPerSecond * frames_.dt();
        // The error as the camera sees it, so that recoil and scope sway on top of the look
        // angles are worked against as a player's hand would.
        float seenH = look->horizontalAngle, seenV = look->verticalAngle;
        if (p.cameraController) {
            const Vec3 f = p.cameraController->transform().forward();
            seenH = std::atan2(f.x, f.z) * kRad2Deg;
            seenV = std::atan2(f.y, std::sqrt(f.x * f.x + f.z * f.z)) * kRad2Deg;
        }
        const float dh = wrapDegrees(wantH - seenH);
        const float dv = wantV - seenV;
        const float h = look->horizontalAngle + std::clamp(dh, -step, step);
        const float v = look->verticalAngle + std::clamp(dv, -step, step);
        e_.runCall([&] {
            look->setAngles(h, v);
            look->apply();
        });
        return std::abs(dh) <= step && std::abs(dv) <= step;
    }

    void lookAtSky(FpsPlayer& p) {
        if (LookController* look = p.look.get()) {
            const float h = look->horizontalAngle, v = 80;
            e_.runCall([&] {
                look->setAngles(h, v);
                look->apply();
            });
        }
    }

    void move(FpsPlayer& p, float forward, float side) {
        InputState* in = p.input.get();
        if (in && !in->readDevice) {
            in->moveY = forward;
            in->moveX = side;
            return;
        }
        Input& input = Input::of(e_);
        if (forward != 0) input.injectAxis("Vertical", forward, 1);
        if (side != 0) input.injectAxis("Horizontal", side, 1);
    }

    void holdFire(FpsPlayer& p, bool on) {
        InputState* in = p.input.get();
        if (in && !in->readDevice) {
            in->firePress = on && !in->fireHold;
            in->fireHold = on;
            return;
        }
        Input::of(e_).setVirtualButton("Fire1", on);
    }

    void holdZoom(bool on) {
        if (on == zoomed_) return;
        zoomed_ = on;
        Input::of(e_).feedPointerButton(1, on);
    }

    void holdBreath(bool on) {
        if (on == breath_) return;
        breath_ = on;
        Input::of(e_).feedKey("Left Shift", on);
    }

    void pressKey(const char* name) { Input::of(e_).injectKey(name, 1); }

    // Walks the navigation mesh towards `goal`: the view turns to the next corner and the stick
    // pushes forward; a blocked walk sidesteps and jumps.
    void walkTo(FpsPlayer& p, const Vec3& goal) {
        const Vec3 at = p.transform().position();
        NavPath path = NavigationWorld::of(e_).findPath(at, goal);
        Vec3 next = goal;
        for (const Vec3& c : path.corners) {
            const Vec3 d = c - at;
            if (std::sqrt(d.x * d.x + d.z * d.z) > 0.7f) {
                next = c;
                break;
            }
        }
        const Vec3 eyeAt = eye(p);
        turnTo(p, Vec3(next.x, eyeAt.y, next.z), 360);
        const double now = e_.clock().time();
        if (now - stuckCheckAt_ > 1.0) {
            const Vec3 moved = at - stuckFrom_;
            stuck_ = std::sqrt(moved.x * moved.x + moved.z * moved.z) < 0.3f && walkedLastCheck_;
            stuckFrom_ = at;
            stuckCheckAt_ = now;
            walkedLastCheck_ = true;
            if (stuck_) {
                ++stuckCount_;
                pressKey("Space");
            }
        }
        move(p, 1, stuck_ ? ((stuckCount_ % 2) ? 1.f : -1.f) : 0.f);
    }

    // The checkpoint the level's map leads to now, if it has a chain still to walk.
    std::optional<Vec3> checkpoint() {
        MapManager* map = e_.findFirst<MapManager>();
        if (!map || map->Done || map->CurrentPath < 0 || map->CurrentPath >= static_cast<int>(map->CheckPoints.size()))
            return std::nullopt;
        SceneObject* target = map->CheckPoints[map->CurrentPath].Target.get();
        if (!target) return std::nullopt;
        return target->transform().position();
    }

    AmmoDisplay* ammo(FpsPlayer& p) {
        return p.ammoCounter ? p.ammoCounter->getComponent<AmmoDisplay>() : nullptr;
    }

    void picture(const std::string& moment) {
        if (o_.screenshots.empty() || !frames_.windowed()) return;
        const fs::path file = fs::path(o_.screenshots) / fmt::format("{}_{}.png", run_->tag, moment);
        std::string why;
        if (frames_.picture(file, why)) pictures_.push_back(file.string());
        else err_ << fmt::format("longshot autoplay: no picture {}: {}\n", file.string(), why);
    }

    Component* manager() { return firstOf(e_, "GamePlayManager"); }
    Component* stats() { return firstOf(e_, "StatsController"); }

    void playInner(const LevelRun& run, AutoplayRow& row) {
        const AutoplayLevel& l = run.level;
        PrefsStore& prefs = e_.prefs();
        const std::string key = unlockKey(l);
        // Each level draws from its own seed, so that it plays the same alone or in any list.
        e_.random().reseed(o_.seed * 1000003u + static_cast<std::uint64_t>(l.mode * 100 + l.stored) * 7919u +
                           static_cast<std::uint64_t>(run.plan));
        if (!startFromMenu(l)) return;
        // What the level's completion should change, read before it runs.
        const bool firstCompletion = !prefs.hasKey(key);
        const int coinsBefore = prefs.getInt(keys::Coins, 0);

        runSeconds(0.3);
        if (!manager()) {
            problem("the level has no GamePlayManager");
            return;
        }
        // Challenges and zombie levels begin from their objective panel.
        if (l.mode == 1 || l.mode == 3) {
            SceneObject* panel = objectField(firstOf(e_, "ModeManager"), "ObjectivePanel");
            if (!panel) panel = e_.findObject("/Canvas/ObjectivePanel");
            if (shown(panel)) {
                if (!clickOrReport(panel->path() + "/Start")) return;
            } else if (!firstOf(e_, "ModeManager", true)) {
                problem("the scene has no ModeManager to set up the mode");
            }
        }
        if (!stats()) problem("the level has no StatsController (no kill counting in this build or scene)");
        if (!firstOf(e_, "AutoShoot") && run.plan == Plan::Win)
            problem("the rig has no AutoShoot: automatic fire is missing, the bot holds the trigger instead");

        // The chosen weapon should be in the hands; a player who finds another picks it with its
        // number key.
        const int wantedSlot = e_.prefs().getInt(keys::CurrentSelectedGun, kFreeWeapon) + 1;
        if (FpsPlayer* p = rig(); p && p->weaponHolder && p->weaponHolder->currentWeaponIndex != wantedSlot) {
            const int slot = wantedSlot;
            const int startIndex = p->weaponHolder->currentWeaponIndex;
            const std::string key = slot == 10 ? "0" : std::to_string(slot);
            waitFor(
                [&] {
                    if (p->weaponHolder->currentWeaponIndex == slot) return true;
                    if (e_.frameIndex() % 10 == 0) pressKey(key.c_str());
                    return false;
                },
                3);
            runSeconds(0.6);
            // An opening camera flight may hold the weapons back; the run keeps asking.
            row.notes.push_back(fmt::format("the level started with {}; the bot picked slot {} with key {}",
                                            startIndex == 0 ? "empty hands" : fmt::format("slot {}", startIndex), slot, key));
        }
        picture("start");
        const bool hand = !firstOf(e_, "AutoShoot");
        camera_ = {};
        magazineSize_ = 0;
        topUp_ = -10;
        burstPause_ = -10;
        crouchTry_ = -10;
        shotAt_ = {};
        settledOn_ = {};
        misses_.clear();
        const double start = e_.clock().time();
        bool firstKill = false;
        std::map<const EnemyHealth*, float> lastHp;
        int lastMagazine = -1;
        double lastReload = -10;
        stuckFrom_ = Vec3(1e9f);
        stuckCheckAt_ = start;
        stuckCount_ = 0;
        walkedLastCheck_ = false;
        zoomed_ = false;

        for (;;) {
            Component* gm = manager();
            if (!gm) {
                problem("the GamePlayManager went away during the run");
                return;
            }
            if (flag(gm, "GameDone")) break;
            if (e_.clock().time() - start > o_.levelSeconds) {
                problem(fmt::format("the level did not end within {} s of game time", o_.levelSeconds));
                row.result = "timeout";
                break;
            }
            FpsPlayer* p = rig();
            if (!p) {
                problem("the level has no player rig");
                return;
            }
            if (p->hitPoints < 1) {
                // A hit that takes the last 10 or more hit points downs the player without failing
                // the mission, and from then on no hit can fail it: the run cannot end.
                problem(fmt::format("the player went down to {:.0f} hit points and the mission did not fail",
                                    p->hitPoints));
                row.result = "downed";
                break;
            }
            if (WeaponHolder* holder = p->weaponHolder.get();
                holder && holder->currentWeaponIndex != wantedSlot && !holder->switching && e_.frameIndex() % 25 == 0)
                pressKey(wantedSlot == 10 ? "0" : std::to_string(wantedSlot).c_str());
            AmmoDisplay* am = ammo(*p);
            const bool magazineEmpty = am && am->bulletsLeft == 0;
            switch (run.plan) {
                case Plan::Win: fight(*p, am, hand); break;
                case Plan::DieToEnemies: {
                    // Walk up to the enemies with the muzzle to the sky, firing a round now and
                    // then so that they hear it, and let them shoot.
                    holdZoom(false);
                    holdFire(*p, std::fmod(e_.clock().time() - start, 2.0) < 0.05);
                    Aim a = pickTarget(*p);
                    if (a.health && a.distance > 5) walkTo(*p, a.health->object().transform().position());
                    else move(*p, 0, 0);
                    if (trace_ && e_.frameIndex() % 50 == 0)
                        log::info("autoplay trace: t {:.1f} at {:.1f},{:.1f},{:.1f} target {} {:.1f} m", e_.clock().time() - start,
                                  p->transform().position().x, p->transform().position().y, p->transform().position().z,
                                  a.health ? a.health->object().path() : "-", a.distance);
                    lookAtSky(*p);
                    break;
                }
                case Plan::SpendAmmo:
                    // Fire every round at the sky, reloading until the reserve is gone.
                    lookAtSky(*p);
                    pulseFire(*p);
                    break;
                case Plan::Caught:
                    if (!camera_) {
                        camera_ = watchingCamera();
                        if (!camera_) {
                            // No camera to walk into here: back to the menu, the caller tries the
                            // next level.
                            row.result = "no camera";
                            e_.loadScene(scenes::Menu);
                            std::string why;
                            if (!settleMenu(why)) problem(why);
                            return;
                        }
                    }
                    holdFire(*p, false);
                    walkIntoView(*p);
                    break;
            }
            if (am) {
                if (lastMagazine >= 0 && am->bulletsLeft < lastMagazine) {
                    row.shots += lastMagazine - am->bulletsLeft;
                    noteShot();
                    if (trace_ && p->cameraController) {
                        const Transform& c = p->cameraController->transform();
                        auto hit = PhysicsWorld::of(e_).raycast(c.position(), c.forward(), 800, kAllLayers & ~layerBit(kCharacterLayer), QueryTriggers::Ignore);
                        Component* w = weaponComponent(p->currentWeapon());
                        const Vec3 wf = w ? w->object().transform().forward() : Vec3(0);
                        log::info("autoplay trace: shot at t {:.2f}: camera ray {} at {:.1f}; hp {:.0f}; weapon off by {:.3f} deg; range {:.0f}", e_.clock().time() - start,
                                  hit && hit->object ? hit->object->path() : "-", hit ? hit->distance : 0.f, p->hitPoints,
                                  std::acos(std::clamp(glm::dot(wf, c.forward()), -1.f, 1.f)) * kRad2Deg, number(w, "range"));
                        if (auto* wb = dynamic_cast<WeaponBehavior*>(p->currentWeapon())) {
                            auto bh = PhysicsWorld::of(e_).raycast(c.position(), wf, 800, wb->bulletMask);
                            log::info("autoplay trace: the weapon's own ray meets {} ({}) at {:.1f}", bh && bh->object ? bh->object->path() : "-",
                                      bh && bh->volume && bh->volume->isTrigger ? "trigger" : "solid", bh ? bh->distance : 0.f);
                        }
                    }
                }
                lastMagazine = am->bulletsLeft;
                if (magazineEmpty && am->ammo > 0 && e_.clock().time() - lastReload > 1.0) {
                    pressKey("R");
                    lastReload = e_.clock().time();
                }
            }
            frame();
            for (EnemyHealth* h : e_.findAll<EnemyHealth>()) {
                auto it = lastHp.find(h);
                if (it != lastHp.end() && h->hitPoints < it->second) ++row.hits;
                lastHp[h] = h->hitPoints;
                if (h->dead() && !firstKill) {
                    firstKill = true;
                    picture("kill");
                }
            }
            if (!firstKill && number(stats(), "TotalKills") > 0) {
                firstKill = true;
                picture("kill");
            }
        }
        // How a lost run was lost, read as it ends: the ammunition rule fails a player whose
        // reserve is gone (the magazine may still hold rounds), the damage rule a badly wounded
        // one, and a camera that caught the player shows it.
        std::string how;
        if (FpsPlayer* p = rig()) {
            holdFire(*p, false);
            row.healthLost = p->TotalHealthLost;
            AmmoDisplay* am = ammo(*p);
            if (camera_ && camera_->PlayerDetected) how = "caught";
            else if (p->hitPoints < 10) how = "killed";
            else if (Component* w = weaponComponent(p->currentWeapon()); w && number(w, "ammo", 1) <= 0)
                how = "no ammo";
            else if (!w && am && am->ammo <= 0)
                how = "no ammo";
            if (trace_) log::info("autoplay trace: lost with hp {} weapon ammo {} magazine {}", p->hitPoints,
                                  number(weaponComponent(p->currentWeapon()), "ammo", -1),
                                  number(weaponComponent(p->currentWeapon()), "bulletsLeft", -1));
        }
        holdZoom(false);
        row.seconds = e_.clock().time() - start;
        row.headshots = static_cast<int>(number(stats(), "TotalHeadShots"));
        if (row.result == "timeout" || row.result == "downed") return;
        static const char* kPlanHow[] = {"", "killed", "no ammo", "caught"};
        if (run.plan != Plan::Win && flag(manager(), "GameDone") && !flag(manager(), "IsCompleted") &&
            how != kPlanHow[static_cast<int>(run.plan)])
            problem(fmt::format("the level was lost ({}), not {}", how.empty() ? "by a level event" : how,
                                kPlanHow[static_cast<int>(run.plan)]));
        finish(run, row, firstCompletion, coinsBefore, key);
    }

    int expectedReward(const AutoplayLevel& l) {
        if (l.mode != 0) return 1000;
        return static_cast<int>(number(manager(), fmt::format("RewardData.RewardsList[{}].BonusReward", l.stored - 1), -1));
    }

    // The results: the panels in their order, the coins and the unlock; then back to the menu.
    void finish(const LevelRun& run, AutoplayRow& row, bool firstCompletion, int coinsBefore, const std::string& key) {
        Component* gm = manager();
        const bool completed = flag(gm, "IsCompleted");
        row.result = completed ? "complete" : "failed";
        const bool wanted = run.plan == Plan::Win;
        if (completed != wanted) problem(fmt::format("the level ended {}, not {}", row.result, wanted ? "complete" : "failed"));
        const int reward = completed && firstCompletion ? expectedReward(run.level) : 0;
        PrefsStore& prefs = e_.prefs();
        if (completed) {
            // The results screen tallies, then shows its continue control.
            SceneObject* cont = nullptr;
            const bool tallied = waitFor(
                [&] {
                    cont = objectField(stats(), "Continue");
                    return shown(cont);
                },
                12);
            picture("results");
            if (!tallied) {
                problem("the results screen did not show its continue control within 12 s");
                return;
            }
            const int coins = prefs.getInt(keys::Coins, 0);
            if (coins - coinsBefore != reward)
                problem(fmt::format("coins went from {} to {}, not up by {}", coinsBefore, coins, reward));
            if (prefs.getString(key, "") != keys::Done) problem(fmt::format("the unlock \"{}\" was not written", key));
            if (!clickOrReport(cont->path())) return;
            SceneObject* after = objectField(manager(), "Panel_Refrences[5]");
            if (!waitFor([&] { return shown(after); }, 10)) {
                std::string panels;
                for (int i = 0; i < 7; ++i)
                    if (shown(objectField(manager(), fmt::format("Panel_Refrences[{}]", i)))) panels += " " + std::to_string(i);
                problem(fmt::format("the after-completion panel did not show within 10 s of the results' continue (panels shown:{}; time scale {})",
                                    panels.empty() ? " none" : panels, e_.clock().timeScale));
                return;
            }
            if (!clickOrReport(after->path() + "/Home")) return;
        } else {
            SceneObject* banner = objectField(gm, "Panel_Refrences[2]");
            const bool seen = waitFor([&] { return shown(banner); }, 8);
            picture("results");
            if (!seen) {
                problem("the mission-failed banner did not show");
                return;
            }
            if (prefs.getInt(keys::Coins, 0) != coinsBefore) problem("a failed run changed the coins");
            if (firstCompletion && prefs.hasKey(key)) problem(fmt::format("a failed run wrote \"{}\"", key));
            SceneObject* after = objectField(manager(), "Panel_Refrences[6]");
            // The failure banner's continue control leads on to the after-failure panel.
            waitFor(
                [&] {
                    if (shown(after)) return true;
                    SceneObject* c = e_.findObject(banner->path() + "/Continue");
                    if (shown(c)) {
                        ClickResult r;
                        e_.runCall([&] { r = UiSystem::of(e_).clickObject(*c); });
                    }
                    return false;
                },
                12);
            if (!shown(after)) {
                problem("the after-failure panel did not show");
                return;
            }
            if (!clickOrReport(after->path() + "/Home")) return;
        }
        if (!waitFor([&] { return sceneIs(scenes::Menu) && firstOf(e_, "MenuManager"); }, 8)) {
            problem("Home did not bring the menu back");
            return;
        }
        std::string why;
        if (!settleMenu(why)) problem(why);
    }

public:
    const std::vector<std::string>& pictures() const { return pictures_; }

private:
    Engine& e_;
    Frames& frames_;
    const AutoplayOptions& o_;
    std::ostream& err_;
    const LevelRun* run_ = nullptr;
    AutoplayRow* rowp_ = nullptr;
    std::vector<std::string> pictures_;
    Vec3 stuckFrom_{0};
    double stuckCheckAt_ = 0;
    bool stuck_ = false;
    bool walkedLastCheck_ = false;
    int stuckCount_ = 0;
    bool zoomed_ = false;
    bool pulse_ = false;
    LayerMask sightMask_ = kAllLayers;
    bool breath_ = false;
    int magazineSize_ = 0;
    double topUp_ = -10;
    double burstPause_ = -10;
    double settledSince_ = 0;
    double crouchTry_ = -10;
    Ref<EnemyHealth> shotAt_;
    float shotAtHp_ = 0;
    std::map<const EnemyHealth*, int> misses_;
    static constexpr int kMissesBeforeSwitch = 3;
    Ref<EnemyHealth> settledOn_;
    static constexpr double kSettle = 0.35;
    static constexpr float kBystanderMargin = 0.9f;
    Ref<DoneCCTVPlayerDetection> camera_;
    bool trace_ = std::getenv("LONGSHOT_AUTOPLAY_TRACE") != nullptr;
};

void printTable(const std::vector<AutoplayRow>& rows, std::ostream& out) {
    out << fmt::format("{:<20} {:>5} {:>8} {:>6} {:>5} {:>9} {:>11}  {}\n", "level", "scene", "seconds", "shots", "hits",
                       "headshots", "health lost", "result");
    for (const AutoplayRow& r : rows) {
        out << fmt::format("{:<20} {:>5} {:>8.1f} {:>6} {:>5} {:>9} {:>11.0f}  {}{}\n", r.level, r.scene, r.seconds, r.shots,
                           r.hits, r.headshots, r.healthLost, r.result, r.asExpected ? "" : "  ✗");
        for (const std::string& p : r.problems) out << "    - " << p << '\n';
        for (const std::string& n : r.notes) out << "    · " << n << '\n';
    }
}

}  // namespace

// ---- the command ---------------------------------------------------------------------------------

int runAutoplay(const AutoplayOptions& o, std::ostream& out, std::ostream& err) {
    std::vector<LevelRun> runs;
    if (o.all)
        for (const AutoplayLevel& l : allAutoplayLevels()) runs.push_back({l, Plan::Win, l.name()});
    for (const std::string& text : o.levels) {
        std::string why;
        auto l = parseAutoplayLevel(text, why);
        if (!l) {
            err << "longshot autoplay: " << why << '\n';
            return 2;
        }
        if (!o.all) runs.push_back({*l, Plan::Win, l->name()});
    }
    if (o.fail) {
        // One failure per mode, each kind at least once: caught by a security camera (or killed
        // where the level has none), the reserve spent, killed twice.
        runs.push_back({{0, 1}, Plan::Caught, "story_01_fail"});
        runs.push_back({{2, 1}, Plan::SpendAmmo, "still_01_fail"});
        runs.push_back({{3, 0}, Plan::DieToEnemies, "zombie_01_fail"});
        runs.push_back({{1, 0}, Plan::DieToEnemies, "challenge_00_fail"});
    }
    if (runs.empty()) runs.push_back({{0, 1}, Plan::Win, "story_01"});

    // A fresh store: in the given directory (its old store deleted), else in a new temporary one,
    // so that the player's own progress is never touched.
    fs::path dir = o.dataDir;
    if (dir.empty()) {
        std::error_code ec;
        dir = fs::temp_directory_path(ec) / fmt::format("longshot-autoplay-{}-{}", static_cast<long>(std::time(nullptr)), static_cast<long>(::getpid()));
        fs::create_directories(dir, ec);
        if (ec) {
            err << "longshot autoplay: cannot make a data directory " << dir.string() << ": " << ec.message() << '\n';
            return 2;
        }
    }
    const DataPaths paths = resolveDataPaths(dir);
    log::openFile(logFile(paths));
    std::string why;
    if (!removePrefsStore(prefsFile(paths), why)) {
        err << "longshot autoplay: cannot start from a fresh store: " << why << '\n';
        return 2;
    }
    if (!o.screenshots.empty()) {
        std::error_code ec;
        fs::create_directories(o.screenshots, ec);
        if (ec) {
            err << "longshot autoplay: cannot make " << o.screenshots << ": " << ec.message() << '\n';
            return 2;
        }
    }

    EngineOptions eo;
    eo.headless = true;
    eo.fixedDelta = o.dt;
    eo.seed = o.seed;
    eo.prefs = openSqlitePrefsStore(prefsFile(paths));
    Engine engine(std::move(eo));
    AnalyticsService::of(engine).setDirectory(paths.dataDir);
    // No network: no ads cover the screen, the same run on every machine.
    Device::of(engine).setNetworkOverride(false);

    Frames frames(engine, o.dt);
    if (!o.screenshots.empty() && !frames.openWindow(why)) {
        err << "longshot autoplay: no pictures (" << why << "); playing headless\n";
    }

    const auto wallStart = std::chrono::steady_clock::now();
    Bot bot(engine, frames, o, err);
    std::vector<AutoplayRow> rows;
    if (!bot.boot(why)) {
        err << "longshot autoplay: " << why << '\n';
        return 1;
    }
    bool allGood = true;
    for (const LevelRun& run : runs) {
        if (run.plan == Plan::Caught) {
            // The first level of the mode that has a working security camera is lost to it; with
            // none in the mode, the first level is lost to the enemies instead.
            AutoplayRow row;
            for (AutoplayLevel l = run.level; l.stored + kModes[l.mode].offset <= kModes[l.mode].last; ++l.stored) {
                row = bot.play({l, Plan::Caught, l.name() + "_fail"});
                if (row.result != "no camera") break;
            }
            if (row.result == "no camera") {
                row = bot.play({run.level, Plan::DieToEnemies, run.tag});
                row.notes.push_back(fmt::format("no {} level has a working security camera; the bot let the enemies "
                                                "kill it instead", kModes[run.level.mode].prefix));
            }
            rows.push_back(row);
        } else {
            rows.push_back(bot.play(run));
        }
        allGood = allGood && rows.back().asExpected;
        log::info("autoplay: {} {}", rows.back().level, rows.back().result);
    }
    printTable(rows, out);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    int good = 0;
    for (auto& r : rows) good += r.asExpected ? 1 : 0;
    out << fmt::format("{} of {} ended as they must, in {:.1f} s\n", good, rows.size(), wall);
    const auto slowest = std::max_element(rows.begin(), rows.end(),
                                          [](const AutoplayRow& a, const AutoplayRow& b) { return a.loadMs < b.loadMs; });
    if (slowest != rows.end() && slowest->loadMs > 0)
        out << fmt::format("longest level load: {:.0f} ms ({}, scene {})\n", slowest->loadMs, slowest->level,
                           slowest->scene);
    if (!bot.pictures().empty()) out << fmt::format("pictures: {}\n", fs::path(o.screenshots).string());
    out << std::flush;
    return allGood ? 0 : 1;
}

CLI::App* addAutoplayCommand(CLI::App& app, AutoplayOptions& o) {
    CLI::App* sub = app.add_subcommand("autoplay", "Play levels from the menu as a player would and check how each ends");
    sub->add_option("levels", o.levels, "Levels: story_01 … story_10, challenge_00 … challenge_09, still_01 … still_12, zombie_01 … zombie_10");
    sub->add_flag("--all", o.all, "Every level, in the game's play order");
    sub->add_flag("--fail", o.fail, "Also prove one failure path per mode");
    sub->add_option("--screenshots", o.screenshots, "Write a picture at each level's start, first kill and results here");
    sub->add_option("--data-dir", o.dataDir, "Directory of the (fresh) store and the log (default: a new temporary one)");
    sub->add_option("--seed", o.seed, "Seed of the random generator")->capture_default_str();
    sub->add_option("--level-seconds", o.levelSeconds, "Game seconds a level may take")
        ->check(CLI::Range(1.0, 3600.0))
        ->capture_default_str();
    return sub;
}

}  // namespace longshot
