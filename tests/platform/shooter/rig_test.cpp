// The player rig, driven headless: a capsule on a ground box, a camera, a weapon holder whose
// slots hold recording test weapons.
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/input/input.h"
#include "platform/physics/physics_world.h"
#include "platform/render/camera.h"
#include "platform/runtime/engine.h"
#include "platform/runtime/log.h"
#include "platform/runtime/scene.h"
#include "platform/shooter/animation_offsets.h"
#include "platform/shooter/camera_controller.h"
#include "platform/shooter/camera_mover.h"
#include "platform/shooter/fps_player.h"
#include "platform/shooter/input_state.h"
#include "platform/shooter/look_controller.h"
#include "platform/shooter/movement_controller.h"
#include "platform/shooter/rig_weapon.h"
#include "platform/shooter/sights_controller.h"
#include "platform/shooter/weapon_holder.h"
#include "platform/shooter/weapon_pivot.h"
#include "platform/ui/canvas_group.h"

namespace longshot {
namespace {

// Records what the rig asks of it, and what the holder looked like at the time.
class TestWeapon : public Behaviour, public RigWeapon {
public:
    // The log keeps call order. Tests read `back()` for the latest request, or clear the log and
    // compare the whole vector when repeats must not slip through.
    std::vector<std::string> calls;
    // This flag and the next are copied during InitializeWeapon because the state they capture can
    // change before a test gets to look.
    bool holderSwitchingAtInit = false;
    bool activeAtInit = false;
    float kick = 0;
    RigWeaponSettings settings;

    void InitializeWeapon() override {
        calls.push_back("InitializeWeapon");
        activeAtInit = object().activeInHierarchy();
        // The holder is looked up among the parents on each call, so a weapon placed outside a
        // holder keeps the flag at false instead of crashing.
        if (auto* h = object().getComponentInParent<WeaponHolder>()) holderSwitchingAtInit = h->switching;
    }
    void CancelWeaponPull(bool neutral) override { calls.push_back(neutral ? "CancelWeaponPull(true)" : "CancelWeaponPull(false)"); }
    bool CheckForReload() override {
        calls.push_back("CheckForReload");
        return false;
    }
    // Returns a copy of the current settings, so a test that edits `settings` between frames
    // changes what the rig gets on its next request.
    RigWeaponSettings rigSettings() const override { return settings; }
    Vec3 origin() const override { return transform().position(); }
    float randZkick() const override { return kick; }
};

// Plain pointers to objects the scene holds. They are for use only while the player exists, so
// tests that destroy the player build a new Rig afterwards.
struct Rig {
    SceneObject* player = nullptr;
    SceneObject* camera = nullptr;
    SceneObject* weapons = nullptr;
    SceneObject* body = nullptr;
    FpsPlayer* fps = nullptr;
    MovementController* movement = nullptr;
    LookController* look = nullptr;
    InputState* input = nullptr;
    CameraMover* mover = nullptr;
    WeaponHolder* holder = nullptr;
    // The index equals the slot index, because each weapon is pushed as its slot is created. A
    // slot that a test adds later has no entry here.
    std::vector<TestWeapon*> guns;  // one per slot
};

// gtest builds a new fixture for each test, so the engine, scene and clock start fresh. The hooks
// do not: they are reached through static functions and outlive the engine.
struct RigTest : ::testing::Test {
    Engine engine;
    // Declared after the engine because members initialise in declaration order and this one calls
    // into it.
    Scene* scene = engine.newScene();

    RigTest() { PhysicsWorld::of(engine); }
    // Clears the shared hooks after each test. Some tests install lambdas that capture locals by
    // reference, and a hook left in place would run in the next test with dangling references.
    ~RigTest() override {
        FpsPlayer::hooks() = {};
        WeaponHolder::startSlotHook() = nullptr;
        WeaponHolder::selectableHook() = nullptr;
    }

    // The box is 1 high and centred at y = -0.5, so its top face lies at y = 0. Height checks in
    // the movement tests count from that plane.
    SceneObject* ground() {
        SceneObject* g = scene->createObject("Ground");
        // Stays inactive until position and size are set, so the volume first becomes active with
        // its final shape rather than with defaults.
        g->setActive(false);
        g->transform().setPosition(Vec3(0, -0.5f, 0));
        g->addComponent<BoxVolume>()->size = Vec3(200, 1, 200);
        g->setActive(true);
        return g;
    }

    // A rig standing with its feet at `feet`; `slots` test weapons under the holder.
    Rig rig(Vec3 feet = Vec3(0), int slots = 2) {
        Rig r;
        r.player = scene->createObject("Player");
        // The player is inactive during assembly, which keeps the children inactive in the
        // hierarchy too. Components can then be added in sequence without any of them running
        // against a half-built rig.
        r.player->setActive(false);
        r.player->tag = "Player";
        r.player->layer = 13;
        // The capsule is 2 high and centred on the object, so the object sits 1 above the feet.
        // With feet at y = 0 a standing player therefore reads y = 1.
        r.player->transform().setPosition(feet + Vec3(0, 1, 0));
        auto* capsule = r.player->addComponent<CapsuleVolume>();
        capsule->radius = 0.4f;
        capsule->height = 2;
        r.player->addComponent<Body>();
        r.input = r.player->addComponent<InputState>();
        r.fps = r.player->addComponent<FpsPlayer>();
        r.movement = r.player->addComponent<MovementController>();
        r.look = r.player->addComponent<LookController>();
        r.player->addComponent<SightsController>();
        r.mover = r.player->addComponent<CameraMover>();

        r.camera = scene->createObject("MainCamera", r.player);
        r.camera->tag = "MainCamera";
        r.camera->transform().setLocalPosition(Vec3(0, 0.8f, 0));
        r.camera->addComponent<Camera>();
        r.camera->addComponent<CameraController>();
        SceneObject* pivot = scene->createObject("WeaponPivot", r.camera);
        pivot->addComponent<WeaponPivot>();
        pivot->addComponent<AnimationOffsets>();
        r.weapons = scene->createObject("Weapons", pivot);
        r.holder = r.weapons->addComponent<WeaponHolder>();
        // Slots are created in index order under the holder, and tests address them by that order
        // through `slot(i)`.
        for (int i = 0; i < slots; ++i) {
            SceneObject* s = scene->createObject("Slot" + std::to_string(i), r.weapons);
            r.guns.push_back(s->addComponent<TestWeapon>());
        }
        r.body = scene->createObject("Body", r.player);
        // Wired before activation, so the camera controller has its body reference from the first
        // moment it can run.
        r.camera->getComponent<CameraController>()->thirdPersonBody = r.body;
        // Brings the whole rig to life in one step. Fields that the first frame reads may still be
        // changed after `rig()` returns, as long as no frame has run.
        r.player->setActive(true);
        return r;
    }
};

// ---- bullet time -----------------------------------------------------------------------------

TEST_F(RigTest, BulletTimeEasesTheClockTowardsItsSpeedAndBackWithTheFixedStep) {
    for (float speed : {0.1f, 0.35f, 0.6f}) {
        SCOPED_TRACE(speed);
        // Each speed gets its own rig, which is destroyed at the end of the pass, so two players
        // never steer the one clock together.
        Rig r = rig();
        r.fps->bulletTimeSpeed = speed;
        r.fps->setBulletTime(true);
        engine.runFrames(1);
        const float first = engine.clock().timeScale;
        EXPECT_LT(first, 1.0f);
        EXPECT_GT(first, speed) << "eases, does not jump";
        float last = first;
        for (int i = 0; i < 200; ++i) {
            engine.runFrames(1);
            // Less-or-equal rather than less, because the scale stops changing once it has reached
            // the target, well before the 200 frames are over.
            EXPECT_LE(engine.clock().timeScale, last);
            // The physics step has to shrink along with the clock at every point of the ease, not
            // only at its end. At a scale of 0.35 the step is 0.02 * 0.35 = 0.007.
            EXPECT_NEAR(engine.clock().fixedDeltaTime, 0.02f * engine.clock().timeScale, 1e-6f);
            last = engine.clock().timeScale;
        }
        // The ease has to land on the target itself. A curve that only creeps closer would fail
        // this near-exact comparison.
        EXPECT_FLOAT_EQ(engine.clock().timeScale, speed);

        r.fps->setBulletTime(false);
        engine.runFrames(1);
        EXPECT_GT(engine.clock().timeScale, speed);
        EXPECT_LT(engine.clock().timeScale, 1.0f);
        engine.runFrames(200);
        EXPECT_FLOAT_EQ(engine.clock().timeScale, 1.0f);
        EXPECT_FLOAT_EQ(engine.clock().fixedDeltaTime, 0.02f);
        r.player->destroy();
        // One frame after the destroy lets the old rig go before the next pass builds its own.
        engine.runFrames(1);
    }
}

TEST_F(RigTest, BulletTimeLeavesAPauseAloneAndAPeriodEndsByItself) {
    Rig r = rig();
    // A time scale of 0 stands for a pause. The check after the frames is exact, since even a
    // small step towards the bullet time speed would set the game moving again.
    engine.clock().timeScale = 0;
    r.fps->setBulletTime(true);
    engine.runFrames(20);
    EXPECT_EQ(engine.clock().timeScale, 0.0f) << "bullet time must not end a pause";

    engine.clock().timeScale = 1;
    // Ends the first half by hand: the clock is back at 1 and bullet time is off, so the timed
    // period below starts from normal speed.
    r.fps->setBulletTime(false);
    r.fps->bulletTimePeriod(0.5f);
    engine.runFrames(10);  // 0.2 s of real time
    EXPECT_TRUE(r.fps->bulletTime);
    EXPECT_LT(engine.clock().timeScale, 1.0f);
    // 200 frames are 4 s of real time, enough for the rest of the 0.5 s period and for the ease
    // back to full speed.
    engine.runFrames(200);
    EXPECT_FALSE(r.fps->bulletTime);
    EXPECT_FLOAT_EQ(engine.clock().timeScale, 1.0f);
}

TEST_F(RigTest, TheClockIsLeftAloneWithoutBulletTime) {
    // The returned pointers are not needed. The scene holds the rig, and its player runs on each
    // frame with bullet time off.
    rig();
    engine.clock().timeScale = 0.5f;  // somebody else's slow motion
    engine.runFrames(10);
    EXPECT_EQ(engine.clock().timeScale, 0.5f);
}

// ---- weapon holder ---------------------------------------------------------------------------

TEST_F(RigTest, HolderSelectsTheHookSlotAtStartAndInitialisesItsWeapon) {
    struct Case {
        const char* name;
        bool installHook;
        int hookSlot;
        int expected;
    } cases[] = {
        {"no hook: slot 0", false, 0, 0},
        {"hook slot 2", true, 2, 2},
        {"hook slot 1", true, 1, 1},
        {"slot beyond the holder: slot 0", true, 7, 0},
        {"negative slot: slot 0", true, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The hook must be in place before the rig runs its first frame, because that is when the
        // holder asks for its start slot. The lambda captures `c` by reference, which holds as
        // long as the hook is replaced or cleared before the case goes away.
        WeaponHolder::startSlotHook() = c.installHook ? std::function<int(const WeaponHolder&)>([&](const WeaponHolder&) { return c.hookSlot; }) : nullptr;
        Rig r = rig(Vec3(0), 3);
        engine.runFrames(1);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(r.holder->slot(i)->activeSelf(), i == c.expected) << "slot " << i;
            // The last entry counts, not just any entry: the chosen weapon's most recent request
            // must be its initialisation, and no other weapon may end on one.
            const bool initialised = !r.guns[i]->calls.empty() && r.guns[i]->calls.back() == "InitializeWeapon";
            EXPECT_EQ(initialised, i == c.expected) << "slot " << i;
        }
        TestWeapon* chosen = r.guns[c.expected];
        EXPECT_TRUE(chosen->activeAtInit) << "activated before it is initialised";
        EXPECT_TRUE(chosen->holderSwitchingAtInit);
        EXPECT_EQ(r.holder->currentWeaponIndex, c.expected);
        // TestWeapon has two bases, so the comparison is made on its RigWeapon part, the interface
        // the player hands out.
        EXPECT_EQ(r.fps->currentWeapon(), static_cast<RigWeapon*>(chosen));
        r.player->destroy();
        engine.runFrames(1);
    }
}

TEST_F(RigTest, ThePlayerPicksWeaponsByDigitAndCyclesOverTheSelectableSlots) {
    ground();
    Rig r = rig(Vec3(0), 5);
    // With the device not read, the input fields hold what the test writes, and no frame
    // overwrites them.
    r.input->readDevice = false;
    engine.runSeconds(0.6);  // the selection at start is over
    EXPECT_EQ(r.holder->currentWeaponIndex, 0);
    // Writes the chosen field for a single frame and then puts back -1, the value for no press.
    // The wait afterwards lets the switch finish, so the next pick is not made in the middle of
    // one.
    auto pick = [&](int InputState::*field, int value) {
        r.input->*field = value;
        engine.runFrames(1);
        r.input->*field = -1;
        engine.runSeconds(0.6);  // the switch is over
    };
    pick(&InputState::slotPress, 3);
    EXPECT_EQ(r.holder->currentWeaponIndex, 3);
    pick(&InputState::slotPress, 9);  // no such slot: nothing happens
    EXPECT_EQ(r.holder->currentWeaponIndex, 3);

    // The game's ownership rule: only slots 0, 1 and 3 may be picked.
    WeaponHolder::selectableHook() = [](const WeaponHolder&, int slot) { return slot == 0 || slot == 1 || slot == 3; };
    // The same pattern as `pick` for the boolean presses: one frame down, then up, then a wait for
    // the switch to end.
    auto press = [&](bool InputState::*flag) {
        r.input->*flag = true;
        engine.runFrames(1);
        r.input->*flag = false;
        engine.runSeconds(0.6);
    };
    // From slot 3 the next one is 4, which the rule refuses, so the search wraps round to 0.
    press(&InputState::nextWeaponPress);
    EXPECT_EQ(r.holder->currentWeaponIndex, 0) << "past the last slot to the first";
    press(&InputState::nextWeaponPress);
    EXPECT_EQ(r.holder->currentWeaponIndex, 1);
    press(&InputState::previousWeaponPress);
    EXPECT_EQ(r.holder->currentWeaponIndex, 0);
    // Going back from 0 wraps to 4, which is refused, and settles on 3. Refused slots are skipped;
    // they do not end the search.
    press(&InputState::previousWeaponPress);
    EXPECT_EQ(r.holder->currentWeaponIndex, 3);
    pick(&InputState::slotPress, 2);
    EXPECT_EQ(r.holder->currentWeaponIndex, 3) << "not owned";

    // With the player's switching turned off, a press that would otherwise move from 3 to 0 has no
    // effect.
    r.holder->playerSwitching = false;
    press(&InputState::nextWeaponPress);
    EXPECT_EQ(r.holder->currentWeaponIndex, 3);
}

TEST_F(RigTest, WithoutAHookTheHolderStartsOnItsStartSlot) {
    ground();
    Rig made = rig(Vec3(0), 3);
    // Works after `rig()` because activation alone does not pick the slot; the first frame does.
    made.holder->startSlot = 2;  // before the first frame, when the holder starts
    engine.runFrames(2);
    EXPECT_EQ(made.holder->currentWeaponIndex, 2);
}

TEST_F(RigTest, SwitchingCancelsTheOldWeaponsPullAndEndsAfterTheSwitchTime) {
    Rig r = rig();
    // 40 frames are 0.8 s, long enough for the selection at start to finish, so the `switching`
    // flag seen below belongs to the new switch.
    engine.runFrames(40);
    EXPECT_FALSE(r.holder->switching);
    // The checks that follow run without a frame in between: cancelling the pull, hiding the old
    // slot and raising `switching` all happen inside this call.
    r.holder->selectWeapon(1);
    EXPECT_EQ(r.guns[0]->calls.back(), "CancelWeaponPull(false)");
    EXPECT_FALSE(r.holder->slot(0)->activeSelf());
    EXPECT_TRUE(r.holder->switching);
    engine.runSeconds(r.holder->switchTime + 0.05);
    EXPECT_FALSE(r.holder->switching);
}

TEST_F(RigTest, AnEmptySlotGivesNoCurrentWeapon) {
    Rig r = rig();
    // Becomes the third child of the holder, index 2, after the two weapon slots. It carries no
    // weapon component, so the slot can be activated and still yield no weapon.
    SceneObject* empty = scene->createObject("Empty", r.weapons);
    engine.runFrames(1);
    r.holder->selectWeapon(2);
    EXPECT_TRUE(empty->activeSelf());
    EXPECT_EQ(r.fps->currentWeapon(), nullptr);
}

TEST_F(RigTest, TheCrosshairFollowsTheWeaponsWishAtTheHipAndWhileAiming) {
    Rig r = rig();
    SceneObject* cross = scene->createObject("Crosshair");
    r.fps->crosshair = cross;
    // The rule behind the rows: without an active weapon the crosshair shows, whatever the
    // settings say. With one, `zoomed` decides which wish counts, `aiming` when set and `atHip`
    // otherwise. In the second row the hip wish is true but the player is zoomed, so the false
    // aiming wish hides it.
    struct Case {
        bool weapon, zoomed, atHip, aiming, shown;
    } cases[] = {
        {true, false, true, false, true},  {true, true, true, false, false}, {true, true, false, true, true},
        {true, false, false, true, false}, {false, true, false, false, true},
    };
    // Lets the holder select slot 0 first; the loop then switches that slot on and off to give or
    // take away the weapon.
    engine.runFrames(1);
    for (const Case& c : cases) {
        r.guns[0]->settings.showAimingCrosshair = c.atHip;
        r.guns[0]->settings.showZoomedCrosshair = c.aiming;
        r.holder->slot(0)->setActive(c.weapon);
        r.fps->zoomed = c.zoomed;
        r.fps->refreshCrosshair();
        EXPECT_EQ(cross->activeSelf(), c.shown) << c.weapon << c.zoomed << c.atHip << c.aiming;
    }
}

// ---- camera mover ----------------------------------------------------------------------------

TEST_F(RigTest, CinemaViewHidesThePlayersPartsAndASecondToggleRestoresThem) {
    Rig r = rig();
    SceneObject* controls = scene->createObject("Controls");
    controls->addComponent<CanvasGroup>();
    r.mover->onScreenControls = controls->addComponent<CanvasGroupManager>();
    SceneObject* cine = scene->createObject("Cinema");
    Camera* cineCam = cine->addComponent<Camera>();
    // Starts disabled so that the toggle is what turns it on, and the second toggle has a state to
    // return to.
    cineCam->setEnabled(false);
    r.mover->setCinemaCamera(cine);
    engine.runFrames(2);
    Camera* playerCam = r.camera->getComponent<Camera>();

    r.mover->toggleCinemaView();
    EXPECT_TRUE(r.mover->cinemaView);
    EXPECT_FALSE(playerCam->enabled());
    EXPECT_FALSE(r.weapons->activeSelf());
    EXPECT_FALSE(r.body->activeSelf());
    EXPECT_EQ(controls->getComponent<CanvasGroup>()->alpha, 0.0f);
    EXPECT_TRUE(cineCam->enabled());
    // The result is null even though the cinema camera is enabled by now: being enabled does not
    // by itself make a camera the main one.
    EXPECT_EQ(Camera::main(), nullptr) << "the player's camera no longer draws";
    EXPECT_EQ(r.guns[0]->calls.back(), "CancelWeaponPull(false)");

    r.mover->toggleCinemaView();
    EXPECT_FALSE(r.mover->cinemaView);
    EXPECT_TRUE(playerCam->enabled());
    EXPECT_TRUE(r.weapons->activeSelf());
    EXPECT_TRUE(r.body->activeSelf());
    EXPECT_EQ(controls->getComponent<CanvasGroup>()->alpha, 1.0f);
    EXPECT_FALSE(cineCam->enabled());
    EXPECT_TRUE(cine->activeSelf()) << "the cinema camera's object may be the caller; it stays active";
}

TEST_F(RigTest, CinemaViewRestoresAPartThatWasAlreadyHidden) {
    Rig r = rig();
    engine.runFrames(1);
    // Hidden by someone else before the view changes. The second toggle has to bring back the
    // state each part had, not simply activate every part, or this body would reappear.
    r.body->setActive(false);
    r.mover->toggleCinemaView();
    r.mover->toggleCinemaView();
    EXPECT_FALSE(r.body->activeSelf());
    EXPECT_TRUE(r.weapons->activeSelf());
}

TEST_F(RigTest, MoveToPlacesTheRigWithItsLookAngles) {
    ground();
    Rig r = rig();
    engine.runFrames(5);
    // All checks follow without a frame, so position, look angles and camera direction must be in
    // place when the call returns.
    r.mover->moveTo(Vec3(10, 1, -4), 90, 20);
    EXPECT_EQ(r.player->transform().position(), Vec3(10, 1, -4));
    EXPECT_FLOAT_EQ(r.look->horizontalAngle, 90);
    EXPECT_FLOAT_EQ(r.look->verticalAngle, 20);
    const Vec3 f = r.camera->transform().forward();
    // Heading 90 faces +X and a positive vertical angle looks up, so the forward vector is (cos
    // 20, sin 20, 0), about (0.94, 0.34, 0).
    EXPECT_NEAR(f.x, std::cos(20 * kDeg2Rad), 1e-4f);
    EXPECT_NEAR(f.y, std::sin(20 * kDeg2Rad), 1e-4f);
}

// ---- damage ----------------------------------------------------------------------------------

TEST_F(RigTest, DamageRunsTheHitHookAndLowersHitPoints) {
    // Damage joins TotalHealthLost in every row, even when no hit points go. A player at 10 hit by
    // 25 goes to -15, but one at 0.5 already counts as downed: the result is 0, not -9.5. With
    // negative values shown, a downed player keeps the -3 it had.
    struct Case {
        const char* name;
        float hitPoints;
        float damage;
        bool invulnerable;
        bool negativeShown;
        bool loseHook;  // the game decides the loss: here it takes double
        float expectedHitPoints;
    } cases[] = {
        {"plain hit", 120, 30, false, false, false, 90},
        {"down to below zero", 10, 25, false, false, false, -15},
        {"invulnerable", 50, 30, true, false, false, 50},
        {"the game's loss rule", 50, 10, false, false, true, 30},
        {"a downed player reads 0", 0.5f, 10, false, false, false, 0},
        {"a downed player may show below zero", -3, 10, false, true, false, -3},
    };
    // One rig serves all the rows, so each pass sets the hit points, the running total and both
    // flags again before it deals damage.
    Rig r = rig();
    engine.runFrames(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> lostSeenByHook;
        FpsPlayer::hooks().hit = [&](FpsPlayer& p, float damage) {
            EXPECT_FLOAT_EQ(damage, c.damage);
            lostSeenByHook.push_back(p.TotalHealthLost);
        };
        // When installed, this replaces the built-in loss: 50 - 2 * 10 = 30. The total still grows
        // by the plain damage of 10, because it is counted outside the hook.
        FpsPlayer::hooks().loseHitPoints = c.loseHook ? std::function<void(FpsPlayer&, float)>(
                                                            [](FpsPlayer& p, float d) { p.hitPoints -= 2 * d; })
                                                      : nullptr;
        r.fps->hitPoints = c.hitPoints;
        r.fps->TotalHealthLost = 5;
        r.fps->invulnerable = c.invulnerable;
        r.fps->showNegativeHitPoints = c.negativeShown;
        r.fps->applyDamage(c.damage);
        EXPECT_FLOAT_EQ(r.fps->hitPoints, c.expectedHitPoints);
        EXPECT_FLOAT_EQ(r.fps->TotalHealthLost, 5 + c.damage);
        // Must stop the test on failure, since the next line reads element 0. It also proves the
        // hit hook runs once per hit, for an invulnerable player too.
        ASSERT_EQ(lostSeenByHook.size(), 1u);
        EXPECT_FLOAT_EQ(lostSeenByHook[0], 5 + c.damage) << "the hook sees the grown total";
    }
}

TEST_F(RigTest, HitNoticeShowsForItsDuration) {
    Rig r = rig();
    SceneObject* notice = scene->createObject("HitNotice");
    notice->setActive(false);
    r.fps->hitNotice = notice;
    r.fps->showHitNotice();
    EXPECT_TRUE(notice->activeSelf());
    // The extra 0.05 s is more than two frames, so the check does not depend on the exact frame on
    // which the notice goes away.
    engine.runSeconds(r.fps->hitNoticeDuration + 0.05);
    EXPECT_FALSE(notice->activeSelf());
}

// ---- look ------------------------------------------------------------------------------------

TEST_F(RigTest, LookAnglesClampToTheirLimits) {
    // The expected angles include the sensitivity of 2 set below: a look input of 200 turns 400
    // degrees, which wraps to 40, and 1000 asks for 2000 degrees up, which stops at 85.
    struct Case {
        const char* name;
        float lookX, lookY;
        float minX, maxX;
        float expectedH, expectedV;
    } cases[] = {
        {"up past the limit", 0, 1000, -360, 360, 0, 85},
        {"down past the limit", 0, -1000, -360, 360, 0, -85},
        {"right past a horizontal limit", 1000, 0, -30, 30, 30, 0},
        {"left past a horizontal limit", -1000, 0, -30, 30, -30, 0},
        {"free turning wraps", 200, 0, -360, 360, 40, 0},  // 400 degrees
    };
    Rig r = rig();
    r.input->readDevice = false;
    r.look->sensitivity = 2;
    engine.runFrames(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        r.look->minimumX = c.minX;
        r.look->maximumX = c.maxX;
        // Comes after the limits are set, so each case starts from zero under its own range rather
        // than from the previous case's angle.
        r.look->setAngles(0, 0);
        r.input->lookX = c.lookX;
        r.input->lookY = c.lookY;
        // Exactly one frame sees the input. A second would add the same turn again and spoil the
        // wrap case.
        engine.runFrames(1);
        r.input->lookX = r.input->lookY = 0;
        EXPECT_NEAR(r.look->horizontalAngle, c.expectedH, 1e-3f);
        EXPECT_FLOAT_EQ(r.look->verticalAngle, c.expectedV);
        // Euler angles are compared in the range 0 to 360, so an expected heading of -30 becomes
        // 330.
        EXPECT_NEAR(r.player->transform().eulerAngles().y, std::fmod(c.expectedH + 360, 360.0f), 1e-2f);
    }
}

TEST_F(RigTest, RecoilClimbsTheViewAndRecovers) {
    Rig r = rig();
    engine.runFrames(1);
    // The recoil fields hold the climb still to be worked in. As they drain to zero the look
    // angles take up the full amount, here 10 up and 4 to the left, and the view stays there.
    r.look->recoilY = 10;
    r.look->recoilX = -4;
    engine.runFrames(1);
    EXPECT_GT(r.look->verticalAngle, 0);
    EXPECT_LT(r.look->verticalAngle, 10) << "worked in over time, not at once";
    engine.runFrames(100);
    EXPECT_NEAR(r.look->recoilY, 0, 1e-3f);
    EXPECT_NEAR(r.look->recoilX, 0, 1e-3f);
    EXPECT_NEAR(r.look->verticalAngle, 10, 1e-2f);
    EXPECT_NEAR(r.look->horizontalAngle, -4, 1e-2f);

    // Recoil cannot push the view past its limit.
    r.look->setAngles(0, 80);
    // 80 + 30 would be 110. The view stops at 85 instead, the same limit that holds for look
    // input.
    r.look->recoilY = 30;
    engine.runFrames(100);
    EXPECT_FLOAT_EQ(r.look->verticalAngle, 85);
}

TEST_F(RigTest, ACameraKickEasesBackToTheView) {
    Rig r = rig();
    engine.runFrames(1);
    r.look->setAngles(0, 10);
    Transform& cam = r.camera->transform();
    // The kick goes straight onto the camera's rotation and leaves the look angles alone, so these
    // still say 10 up. That is euler(-10, 0, 0), because pitch in the rotation is negative
    // upwards.
    cam.setLocalRotation(cam.localRotation() * euler(-8, 3, 0));
    engine.runFrames(1);
    EXPECT_GT(angleBetween(cam.localRotation(), euler(-10, 0, 0)), 1.0f) << "the kick is kept a while";
    engine.runFrames(100);
    // By now the camera has to be back on the look angles to within a small fraction of a degree,
    // although nothing removed the kick explicitly.
    EXPECT_LT(angleBetween(cam.localRotation(), euler(-10, 0, 0)), 0.05f);
}

// ---- movement --------------------------------------------------------------------------------

TEST_F(RigTest, MovementStandsWalksJumpsAndLands) {
    ground();
    Rig r = rig(Vec3(0, 0.5f, 0));  // starts a little above the ground
    engine.runFrames(30);
    // Stops the test here if the player never settled, because the walking and jumping checks
    // below mean little without ground contact.
    ASSERT_TRUE(r.movement->grounded);
    EXPECT_NEAR(r.player->transform().position().y, 1.0f, 0.03f) << "the feet rest on the ground";
    EXPECT_EQ(r.movement->fallingDistance, 0);

    // W through the default bindings, for one second of walking.
    const Vec3 before = r.player->transform().position();
    // Held for 50 frames of 0.02 s, which is one second, so the distance walked can be compared
    // directly with the speed. The tolerance of 0.3 leaves room for starting up.
    Input::of(engine).injectKey("W", 50);
    engine.runFrames(50);
    const Vec3 walked = r.player->transform().position() - before;
    EXPECT_NEAR(walked.z, r.movement->walkSpeed * 1.0f, 0.3f);
    EXPECT_NEAR(walked.x, 0, 1e-3f);
    EXPECT_TRUE(r.movement->grounded);
    engine.runFrames(2);

    // Measured again after the walk, so peak and landing height are compared with the spot the
    // player jumps from.
    const float groundY = r.player->transform().position().y;
    Input::of(engine).injectKey("Space", 1);
    engine.runFrames(5);
    EXPECT_FALSE(r.movement->grounded);
    EXPECT_TRUE(r.movement->jumping);
    float peak = groundY;
    bool fell = false;
    // Limited to 100 frames, so a player that never lands fails the check below instead of hanging
    // the test.
    for (int i = 0; i < 100 && !r.movement->grounded; ++i) {
        engine.runFrames(1);
        peak = std::max(peak, r.player->transform().position().y);
        // Remembered across frames because the falling distance is 0 again once the player stands
        // on the ground.
        fell = fell || r.movement->fallingDistance > 0;
    }
    EXPECT_TRUE(r.movement->grounded) << "landed";
    EXPECT_FALSE(r.movement->jumping);
    EXPECT_TRUE(fell);
    EXPECT_NEAR(peak - groundY, r.movement->jumpHeight, 0.15f);
    EXPECT_NEAR(r.player->transform().position().y, groundY, 0.03f);
}

TEST_F(RigTest, WhatTheCapsuleIgnoresNeitherLiftsNorStopsIt) {
    // Ejected shells fall through the player's capsule, which ignores them; standing on them
    // lifted a firing player one case at a time.
    ground();
    Rig r = rig();
    engine.runFrames(10);
    auto* capsule = r.player->getComponent<CapsuleVolume>();
    // The first two boxes lie within the capsule's radius of 0.4; the third is out in front. Each
    // is a 0.2 cube resting on the ground, so a player standing on one would read 1.2, far outside
    // the tolerance of 0.03.
    for (float x : {0.0f, 0.15f, 1.0f}) {
        SceneObject* shell = scene->createObject("Shell");
        shell->setActive(false);
        shell->transform().setPosition(Vec3(x, 0.1f, 0));
        auto* box = shell->addComponent<BoxVolume>();
        box->size = Vec3(0.2f, 0.2f, 0.2f);
        shell->setActive(true);
        // Set before the next frame runs, so the overlapping boxes are never seen by a physics
        // step as something to push against.
        PhysicsWorld::of(engine).ignoreCollision(*box, *capsule);
    }
    engine.runFrames(20);
    EXPECT_NEAR(r.player->transform().position().y, 1.0f, 0.03f) << "still on the ground";

    r.input->readDevice = false;
    r.look->setAngles(90, 0);  // walk through the case at x = 1
    r.input->moveY = 1;
    engine.runFrames(50);
    EXPECT_GT(r.player->transform().position().x, 2.0f);
    EXPECT_NEAR(r.player->transform().position().y, 1.0f, 0.03f);
}

TEST_F(RigTest, WalkingFollowsTheHeadingAndStopsAtAWall) {
    ground();
    Rig r = rig();
    SceneObject* wall = scene->createObject("Wall");
    wall->setActive(false);
    wall->transform().setPosition(Vec3(3, 1, 0));
    wall->addComponent<BoxVolume>()->size = Vec3(1, 4, 10);
    wall->setActive(true);
    r.input->readDevice = false;
    engine.runFrames(10);
    r.look->setAngles(90, 0);  // facing +X, towards the wall
    r.input->moveY = 1;
    engine.runFrames(100);
    const Vec3 p = r.player->transform().position();
    // The wall is 1 thick around x = 3, so its near face is at 2.5. The capsule's radius of 0.4
    // leaves its centre at 2.1.
    EXPECT_NEAR(p.x, 3 - 0.5f - 0.4f, 0.05f) << "stopped by the wall's face";
    EXPECT_NEAR(p.z, 0, 0.02f);
}

TEST_F(RigTest, CrouchAndProneLowerTheHeightFactorAndTheCamera) {
    ground();
    Rig r = rig();
    r.input->readDevice = false;
    engine.runFrames(10);
    const float standingY = r.player->transform().position().y;
    auto* capsule = r.player->getComponent<CapsuleVolume>();

    // Raised for one frame only and cleared by hand, since device reading is off and the test
    // controls how long the press lasts.
    r.input->crouchPress = true;
    engine.runFrames(1);
    r.input->crouchPress = false;
    EXPECT_TRUE(r.movement->crouched);
    engine.runFrames(50);
    EXPECT_FLOAT_EQ(r.movement->heightFactor, r.movement->crouchHeightFactor);
    EXPECT_NEAR(capsule->height, 2 * r.movement->crouchHeightFactor, 1e-4f);
    // The camera stood at 0.8 and must end below 0.1, so crouching lowers it by more than 0.7.
    EXPECT_LT(r.camera->transform().localPosition().y, 0.8f - 0.7f);
    // The player's own position stays put while the capsule shrinks, so lowering shows in the
    // capsule and the camera, not in the transform.
    EXPECT_NEAR(r.player->transform().position().y, standingY, 0.03f) << "the feet stay on the ground";
    EXPECT_TRUE(r.movement->grounded);

    r.input->pronePress = true;
    engine.runFrames(1);
    r.input->pronePress = false;
    engine.runFrames(50);
    EXPECT_TRUE(r.movement->prone);
    // Crouched and prone exclude each other: going prone from a crouch clears the crouch.
    EXPECT_FALSE(r.movement->crouched);
    EXPECT_FLOAT_EQ(r.movement->heightFactor, r.movement->proneHeightFactor);

    r.input->jumpPress = true;  // stands up rather than jumping
    engine.runFrames(1);
    r.input->jumpPress = false;
    EXPECT_FALSE(r.movement->prone);
    EXPECT_TRUE(r.movement->risenFromProne);
    EXPECT_TRUE(r.movement->grounded);
    engine.runFrames(50);
    EXPECT_FLOAT_EQ(r.movement->heightFactor, 1.0f);
    // Set only while rising. It is true right after the press and has to be false again once the
    // height factor is back at 1.
    EXPECT_FALSE(r.movement->risenFromProne);
}

TEST_F(RigTest, NoStandingUpUnderALowCeiling) {
    ground();
    Rig r = rig();
    r.input->readDevice = false;
    engine.runFrames(5);
    r.movement->setCrouched(true);
    engine.runFrames(50);
    // Added only after the player has crouched. Its underside is at 1.6 - 0.1 = 1.5, below the 2
    // that a standing capsule needs, so it would cut into a player still upright.
    SceneObject* ceiling = scene->createObject("Ceiling");
    ceiling->setActive(false);
    ceiling->transform().setPosition(Vec3(0, 1.6f, 0));
    ceiling->addComponent<BoxVolume>()->size = Vec3(10, 0.2f, 10);
    ceiling->setActive(true);
    engine.runFrames(1);
    // A refused request leaves the state as it was, and the caller can read that at once, without
    // waiting for a frame.
    r.movement->setCrouched(false);
    EXPECT_TRUE(r.movement->crouched);
}

TEST_F(RigTest, WaterVolumesMakeThePlayerUnderwater) {
    ground();
    Rig r = rig();
    SceneObject* water = scene->createObject("Water");
    water->setActive(false);
    water->tag = "Water";
    water->transform().setPosition(Vec3(10, 1, 0));
    auto* box = water->addComponent<BoxVolume>();
    box->size = Vec3(6, 4, 6);
    // As a trigger the box reports contact without blocking, so the player can be inside it.
    box->isTrigger = true;
    water->setActive(true);
    engine.runFrames(5);
    EXPECT_FALSE(r.movement->underwater);
    // The box covers x from 7 to 13 and y from -1 to 3. The start at x = 0 is outside; this
    // position is its centre, with the whole capsule, which reaches up to y = 2, below the
    // surface.
    r.mover->moveTo(Vec3(10, 1, 0), 0, 0);
    engine.runFrames(3);
    EXPECT_TRUE(r.movement->inWater);
    EXPECT_TRUE(r.movement->underwater);
    EXPECT_TRUE(r.movement->lowerGunForSwim);
}

TEST_F(RigTest, HidingTheWeaponCancelsItsPullAndShowingItChecksForReload) {
    Rig r = rig();
    engine.runFrames(2);
    TestWeapon* gun = r.guns[0];
    // Drops the initialisation logged at start, so the comparison at the end covers only what
    // hiding and showing cause.
    gun->calls.clear();
    r.movement->hideWeapon = true;
    engine.runFrames(2);
    r.movement->hideWeapon = false;
    engine.runFrames(2);
    // The whole log is compared, and two frames ran in each state, so each change must call the
    // weapon once and not on every frame.
    EXPECT_EQ(gun->calls, (std::vector<std::string>{"CancelWeaponPull(false)", "CheckForReload"}));
}

// ---- aiming ----------------------------------------------------------------------------------

TEST_F(RigTest, ZoomPressAimsAndAClearedFlagWaitsForTheNextPress) {
    ground();
    Rig r = rig();
    r.input->readDevice = false;
    engine.runFrames(5);
    // Hold and press are separate inputs: press marks the frame the button goes down, hold lasts
    // until it is released.
    r.input->zoomHold = r.input->zoomPress = true;
    engine.runFrames(1);
    r.input->zoomPress = false;
    EXPECT_TRUE(r.fps->zoomed);
    engine.runFrames(60);
    EXPECT_NEAR(r.camera->getComponent<Camera>()->fieldOfView, r.guns[0]->settings.zoomFOV, 0.1f);

    // The button is still held here. If hold alone were enough to aim, the sights would come back
    // on the next frame and undo what the reload did.
    r.fps->zoomed = false;  // a reload leaves the sights
    engine.runFrames(3);
    EXPECT_FALSE(r.fps->zoomed);
    r.input->zoomHold = false;
    engine.runFrames(1);
    r.input->zoomHold = r.input->zoomPress = true;
    engine.runFrames(1);
    EXPECT_TRUE(r.fps->zoomed);

    // Takes effect while the button is still down, so losing the ability to zoom ends aiming
    // without a release.
    r.guns[0]->settings.canZoom = false;
    engine.runFrames(1);
    EXPECT_FALSE(r.fps->zoomed);
}

// ---- the prefab ------------------------------------------------------------------------------

}  // namespace
}  // namespace longshot
