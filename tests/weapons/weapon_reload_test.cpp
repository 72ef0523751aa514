// Set-up, reload and recoil.
#include <cmath>

#include "weapon_fixture.h"

namespace longshot {
namespace {

using WeaponReload = WeaponWorld;

TEST_F(WeaponReload, SetUpClampsTheMagazineAndTheReloadStep) {
    struct Case {
        int bulletsLeft, bulletsToReload;
        float meleeSwingDelay;
        int wantLeft, wantToReload;
    } cases[] = {
        {45, 30, 0, 30, 30},   // more than a magazine: full
        {-3, 30, 0, 0, 30},    // negative: empty
        {10, 50, 0, 10, 30},   // a step above the magazine reloads whole magazines
        {0, 1, 0.4f, 30, 1},   // a melee weapon starts full
    };
    // Puts each case into a slot of its own, so the index of a gun is also the index of its case.
    for (const Case& c : cases) {
        WeaponBehavior* w = gun([&](WeaponBehavior& g) {
            g.bulletsLeft = c.bulletsLeft;
            g.bulletsToReload = c.bulletsToReload;
            g.meleeSwingDelay = c.meleeSwingDelay;
        });
        (void)w;
    }
    begin(0.1);
    for (std::size_t i = 0; i < guns.size(); ++i) {
        // Only slot 0 is selected; start the others as the holder would.
        holder->selectWeapon(static_cast<int>(i));
        // The newly selected gun needs a frame to run its set-up before its values are read.
        frames(1);
        SCOPED_TRACE(i);
        EXPECT_EQ(guns[i]->bulletsLeft, cases[i].wantLeft);
        EXPECT_EQ(guns[i]->bulletsToReload, cases[i].wantToReload);
        // The three guns without a swing delay end with a range of 800, and the melee weapon with
        // 100.
        EXPECT_FLOAT_EQ(guns[i]->range, cases[i].meleeSwingDelay == 0 ? 800 : 100) << "a blade keeps its reach";
    }
}

TEST_F(WeaponReload, UsedAmmunitionCountsFromThirty) {
    WeaponBehavior* w = gun([](WeaponBehavior& g) { g.ammo = 150; });
    begin(0.1);
    w->ammo = 120;
    w->bulletsLeft = 20;
    w->GetUsedAmmo();
    // 150 - 120 = 30 rounds have left the reserve and 30 - 20 = 10 are gone from the magazine,
    // which makes 40.
    EXPECT_EQ(w->AmmoUsed, 40);
}

// The magazine has room for 25 more, but the reserve holds 10, so the reload ends at 15 with
// nothing left.
TEST_F(WeaponReload, AWholeMagazineOfFivePlusTenLeavesFifteenAndFailsTheMissionThatFrame) {
    WeaponBehavior* w = gun([](WeaponBehavior& g) {
        g.bulletsLeft = 5;
        g.ammo = 10;
        g.reloadTime = 1.0f;
    });
    begin();
    press(&InputState::reloadPress);
    EXPECT_TRUE(sights->reloading);
    int frame = 0;
    // Checks before each frame that the mission has not failed yet, which pins the failure to the
    // frame that loads the bullets. The limit of 200 frames, or 4 s, ends the loop if the reload
    // never does.
    while (w->bulletsLeft != 15 && frame < 200) {
        EXPECT_EQ(failures, 0);
        frames(1);
        ++frame;
    }
    EXPECT_EQ(w->bulletsLeft, 15);
    EXPECT_EQ(w->ammo, 0);
    EXPECT_FALSE(sights->reloading);
    EXPECT_GE(failures, 1) << "at the end of the very frame that emptied the reserve";
    // The reload time of 1 s equals 50 frames of 0.02 s.
    EXPECT_NEAR(frame * 0.02, 1.0, 0.05);
}

TEST_F(WeaponReload, OneByOneLoadsTheFirstAtOnceAndEndsWithAnEmptyStep) {
    WeaponBehavior* w = gun([](WeaponBehavior& g) {
        g.bulletsPerClip = 8;
        g.bulletsToReload = 1;
        g.bulletsLeft = 6;
        g.ammo = 20;
        g.reloadTime = 0.5f;
    });
    begin();
    press(&InputState::reloadPress);
    EXPECT_EQ(w->bulletsLeft, 7) << "the first bullet loads at once";
    EXPECT_TRUE(sights->reloading);
    // 26 frames are 0.52 s, just past one step of 0.5 s. The second bullet has gone in, so the
    // reserve is down from 20 to 18.
    frames(26);
    EXPECT_EQ(w->bulletsLeft, 8);
    EXPECT_EQ(w->ammo, 18);
    EXPECT_TRUE(w->lastReload) << "the last-bullet animation plays";
    EXPECT_TRUE(w->WeaponAnimatorComponent->GetBool("Neutral"));
    EXPECT_TRUE(sights->reloading) << "one empty step follows with the flag set";
    // Another 0.5 s completes the empty step. The reload flag drops, no bullet is added, and the
    // counter of loaded bullets returns to 0.
    frames(25);
    EXPECT_FALSE(sights->reloading);
    EXPECT_EQ(w->bulletsLeft, 8);
    EXPECT_EQ(w->ammo, 18);
    EXPECT_EQ(w->bulletsReloaded, 0);
}

// The same actions are tried at 0.5 s, where they must be refused, and again after the two
// seconds, where they must work.
TEST_F(WeaponReload, NoReloadAndNoRaiseInTheLevelsFirstTwoSeconds) {
    WeaponBehavior* w = gun([](WeaponBehavior& g) { g.bulletsLeft = 3; });
    gun();
    begin(0.5);
    press(&InputState::reloadPress);
    EXPECT_FALSE(sights->reloading);
    EXPECT_EQ(w->bulletsLeft, 3);
    holder->selectWeapon(1);
    frames(1);
    EXPECT_FALSE(guns[1]->WeaponAnimatorComponent->GetBool("Ready"));
    EXPECT_FLOAT_EQ(guns[1]->startTime, 0);

    engine.runSeconds(2);
    holder->selectWeapon(0);
    frames(1);
    EXPECT_TRUE(w->WeaponAnimatorComponent->GetBool("Ready"));
    EXPECT_GT(w->startTime, 2);
    // Gives the raised weapon a second to become ready before the reload is asked for.
    engine.runSeconds(1);
    press(&InputState::reloadPress);
    EXPECT_TRUE(sights->reloading);
}

TEST_F(WeaponReload, TheSixthShotOfAStringClimbsTheViewByTwoPointOneTwo) {
    WeaponBehavior* w = gun([](WeaponBehavior& g) {
        g.useViewClimb = true;
        // With the up and side climb at zero, the change in recoilX comes from the string's growth
        // alone.
        g.useRecoilIncrease = true;
        g.viewClimbUp = 0;
        g.viewClimbSide = 0;
        g.viewClimbRight = 1;
    });
    begin();
    struct Case {
        // A string of 6 gives 3.74 / 1.75, about 2.14, while strings of 4 and 2 stay at the base
        // of 1.2. The view moves by half of that: about 1.07 and 0.6.
        int justFired;
        float d;
    } cases[] = {{6, std::pow(3.0f, 1.2f) / 1.75f}, {4, 1.2f}, {2, 1.2f}};
    for (const Case& c : cases) {
        // Cleared before each kick, so the value read is that of one kick.
        look->recoilX = 0;
        w->bulletsJustFired = c.justFired;
        w->WeaponKick();
        EXPECT_NEAR(look->recoilX, c.d * 0.5f, 1e-4f) << c.justFired;
    }
    EXPECT_NEAR(std::pow(3.0f, 1.2f) / 1.75f, 2.12f, 0.02f);

    look->dzAiming = true;
    look->recoilX = 0;
    w->WeaponKick();
    EXPECT_FLOAT_EQ(look->recoilX, 0) << "no view climb in aim-deadzone mode";
}

TEST_F(WeaponReload, AfterSprintingAPistolMayFireAfterAFifthOfASecondOthersAfterTwoFifths) {
    for (bool pistol : {true, false}) {
        SCOPED_TRACE(pistol);
        WeaponBehavior* w = gun([&](WeaponBehavior& g) { g.PistolSprintAnim = pistol; });
        begin();
        // Puts the gun into the state of a sprint that has just ended, with shooting still
        // blocked. The next frame must lift the block and record the time.
        w->sprintState = false;
        w->canShoot = false;
        frames(1);  // the first frame without sprinting
        EXPECT_TRUE(w->canShoot);
        const float ended = w->recoveryTime;
        EXPECT_NEAR(ended, w->now() - 0.02f, 0.021f);
        input->fireHold = true;
        int shots = 0;
        const int before = w->bulletsLeft;
        int firstFrame = -1;
        // Steps one frame at a time until the first bullet leaves. The limit of 40 frames, or 0.8
        // s, is twice the longer wait.
        for (int i = 0; i < 40 && shots == 0; ++i) {
            frames(1);
            shots = before - w->bulletsLeft;
            if (shots) firstFrame = i;
        }
        input->fireHold = false;
        // Turns the frame index into time: the pistol should fire after about 10 frames and the
        // other gun after about 20.
        EXPECT_NEAR((firstFrame + 1) * 0.02f, pistol ? 0.2f : 0.4f, 0.03f);
        player->destroy();
        // The second pass needs a fresh rig, which gun() builds only when player is null.
        player = nullptr;
        guns.clear();
        frames(1);
    }
}

}  // namespace
}  // namespace longshot
