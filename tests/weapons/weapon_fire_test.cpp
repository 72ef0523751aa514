// Firing and hit resolution as a player sees them: bullets spent, damage dealt, effects shown.
#include <cmath>

#include "platform/enemy/enemy_health.h"
#include "weapons/custom_damage.h"
#include "weapon_fixture.h"

namespace longshot {
namespace {

using WeaponFire = WeaponWorld;

// At 10 m a spread of 0.02 moves a pellet about 0.2 m sideways, well inside the box's 2 m half
// width, so the loss is 8 * 5 = 40 points. The 1000 hit points keep the body far from dying.
TEST_F(WeaponFire, EightPelletsAtFleshSpendOneBulletAndShowThreeBloodEffects) {
    WeaponBehavior* w = gun([](WeaponBehavior& g) {
        g.projectileCount = 8;
        g.shotSpread = 0.02f;
        g.semiAuto = true;
        g.damage = 5;
    });
    SceneObject* body = target("Body", 10, "Flesh");
    auto* hp = body->addComponent<CustomDamageSystem>();
    hp->hitPoints = 1000;
    begin();
    const int before = w->bulletsLeft;
    holdFire(1);
    EXPECT_EQ(w->bulletsLeft, before - 1);
    EXPECT_FLOAT_EQ(hp->hitPoints, 1000 - 8 * 5) << "every pellet hits";
    EXPECT_EQ(activeEffects(), 3);
    EXPECT_TRUE(ImpactEffects::of(engine).marks().empty()) << "flesh takes no marks";
}

TEST_F(WeaponFire, AWaterHitResolvesASecondCastBeyondWithoutEffects) {
    WeaponBehavior* w = gun([](WeaponBehavior& g) { g.semiAuto = true; });
    // Layer 18 is part of the bullet mask that gun() sets, so the shot meets the water at 5 m
    // before the fish at 12 m.
    target("Water", 5, "Water", 18, Vec3(4, 4, 0.2f));
    SceneObject* below = target("Fish", 12, "Untagged", 0);
    auto* hp = below->addComponent<CustomDamageSystem>();
    begin();
    holdFire(1);
    EXPECT_FLOAT_EQ(hp->hitPoints, 100 - static_cast<float>(w->damage));
    EXPECT_EQ(activeEffects(), 1) << "only the water surface shows an effect";
    // Two surfaces were hit, but the shot leaves one mark in total.
    EXPECT_EQ(ImpactEffects::of(engine).marks().size(), 1u);
}

TEST_F(WeaponFire, AnAutomaticWeaponFiresAtItsRateWhateverTheFrameRateAndSemiOncePerPress) {
    WeaponBehavior* autoGun = gun([](WeaponBehavior& g) {
        // The three runs use about ten bullets each and the semi-automatic part two more, so 100
        // rounds last without a reload.
        g.bulletsLeft = g.bulletsPerClip = g.bulletsToReload = 100;
        g.fireRate = 0.1f;
    });
    begin();
    for (float dt : {1.0f / 30, 1.0f / 60, 1.0f / 240}) {
        SCOPED_TRACE(dt);
        engine.setFixedDelta(dt);
        const int before = autoGun->bulletsLeft;
        // Turns one second into frames: 30, 60 or 240. At 0.1 s a shot, ten bullets are expected
        // whichever step is used.
        holdFire(static_cast<int>(std::lround(1.0f / dt)));  // one second
        EXPECT_NEAR(before - autoGun->bulletsLeft, 10, 1);
        // Half a second without fire lets the wait after the last shot run out before the next run
        // counts.
        engine.runSeconds(0.5);
    }
    engine.setFixedDelta(0.02f);

    autoGun->semiAuto = true;
    const int before = autoGun->bulletsLeft;
    // Thirty frames of 0.02 s last 0.6 s, time for about six automatic shots, yet a single bullet
    // may go.
    holdFire(30);
    EXPECT_EQ(autoGun->bulletsLeft, before - 1) << "one shot per press";
    holdFire(3);
    EXPECT_EQ(autoGun->bulletsLeft, before - 2) << "releasing fire clears the press";
}

TEST_F(WeaponFire, ABurstFiresItsShotsPerPressAndASecondPressDuringItIsIgnored) {
    WeaponBehavior* w = gun([](WeaponBehavior& g) {
        g.burstFire = true;
        g.burstShots = 3;
        g.fireRate = 0.06f;
    });
    begin();
    holdFire(1);
    // Three shots 0.06 s apart take less than the 0.24 s waited here, so the burst is over and the
    // magazine has gone from 30 to 27.
    frames(12);
    EXPECT_EQ(w->bulletsLeft, 27);
    EXPECT_FALSE(w->burstState);

    // The second press comes two frames, or 0.04 s, after the first, which is inside the burst's
    // first 0.06 s gap. Had it started another burst, the count would fall below 24.
    input->fireHold = true;
    frames(1);
    input->fireHold = false;
    frames(1);
    input->fireHold = true;  // a second press while the burst runs
    frames(1);
    input->fireHold = false;
    frames(12);
    EXPECT_EQ(w->bulletsLeft, 24);
}

TEST_F(WeaponFire, InSlowMotionTwoFireCallsCloserThanTheFireRateGiveOneShot) {
    WeaponBehavior* w = gun([](WeaponBehavior& g) { g.fireRate = 0.101f; });
    begin();
    engine.clock().timeScale = 0.5f;
    const int before = w->bulletsLeft;
    w->Fire();
    frames(1);  // 0.01 scaled seconds
    w->Fire();
    frames(1);
    EXPECT_EQ(w->bulletsLeft, before - 1);
    // With the two frames before it this makes 12 frames, or 0.12 scaled seconds since the first
    // shot, which is past 0.101.
    frames(10);
    w->Fire();
    frames(1);
    EXPECT_EQ(w->bulletsLeft, before - 2) << "once the fire rate has passed";
    engine.clock().timeScale = 1;
}

TEST_F(WeaponFire, SprayGrowsOnlyWithTheRecoilIncreaseAndZoomNarrowsIt) {
    WeaponBehavior* w = gun([](WeaponBehavior& g) { g.shotSpread = 0.1f; });
    begin();
    // Samples the random direction 400 times and keeps the largest sideways value, which comes
    // close to the limit of the spread.
    auto maxSide = [&] {
        float m = 0;
        for (int i = 0; i < 400; ++i) m = std::max(m, std::abs(w->SprayDirection().x));
        return m;
    };
    EXPECT_NEAR(maxSide(), 0.1f, 0.01f);
    w->useRecoilIncrease = true;
    EXPECT_NEAR(maxSide(), 0.12f, 0.01f) << "1.2 before the string grows";
    w->bulletsJustFired = 6;
    // 3 to the power 1.2 is about 3.74, and half of that times 0.1 gives a limit near 0.187.
    EXPECT_NEAR(maxSide(), 0.1f * std::pow(3.0f, 1.2f) / 2, 0.01f);
    // The string length stays at 6, but without the increase it no longer counts. The zoom is thus
    // measured alone: 0.1 / 3 is about 0.033.
    w->useRecoilIncrease = false;
    fps->zoomed = true;
    EXPECT_NEAR(maxSide(), 0.1f / 3, 0.004f);
}

TEST_F(WeaponFire, CustomDamageSystemFiresItsDeathListOnce) {
    gun();
    SceneObject* crate = target("Crate", 8);
    auto* hp = crate->addComponent<CustomDamageSystem>();
    int died = 0;
    hp->onDie.addListener([&] { ++died; });
    begin();
    EXPECT_FLOAT_EQ(hp->initialHitPoints, 100);
    hp->ApplyDamage(30);
    // 70 points are left after the first hit. The 500 must stop at 0 instead of going to -430, and
    // the later hits must neither lower it nor run the death list again.
    hp->ApplyDamage(500);
    EXPECT_FLOAT_EQ(hp->hitPoints, 0);
    hp->ApplyDamage(10);
    holdFire(3);
    EXPECT_EQ(died, 1);
    EXPECT_FLOAT_EQ(hp->hitPoints, 0);
}

TEST_F(WeaponFire, AHitOnAnEnemyHitBoxHurtsItsHealthAndAMeleeSwingLandsAfterItsDelay) {
    WeaponBehavior* rifle = gun([](WeaponBehavior& g) {
        g.damage = 30;
        g.semiAuto = true;
    });
    EnemyHealth* e = enemy(10);
    begin();
    holdFire(1);
    EXPECT_FLOAT_EQ(e->hitPoints, 70);

    frames(5);
    // A swing delay turns the same gun into a melee weapon. Its reach of 1.5 m covers the new
    // enemy at 1.2 m but not the first one at 10 m.
    rifle->meleeSwingDelay = 0.2f;
    rifle->range = 1.5f;
    EnemyHealth* near = enemy(1.2f);
    holdFire(1);
    EXPECT_FLOAT_EQ(near->hitPoints, 100) << "the swing has not landed yet";
    // holdFire(1) has already used two frames. Twelve more make 0.28 s, past the 0.2 s delay.
    frames(12);
    EXPECT_FLOAT_EQ(near->hitPoints, 70);
}

TEST_F(WeaponFire, TheFireModeButtonCyclesTheModesOncePerPress) {
    struct Mode {
        bool semi, burst;
    };
    auto mode = [](WeaponBehavior& w) { return Mode{w.semiAuto, w.burstFire}; };
    WeaponBehavior* cycling = gun([](WeaponBehavior& g) {
        g.fireModeSelectable = true;
        g.burstAndAuto = true;
        g.semiAuto = true;
    });
    WeaponBehavior* toggling = gun([](WeaponBehavior& g) {
        g.fireModeSelectable = true;
        g.semiAuto = true;
    });
    begin();
    // semi -> burst -> auto -> semi
    const Mode cycle[] = {{false, true}, {false, false}, {true, false}};
    for (const Mode& want : cycle) {
        press(&InputState::fireModePress);
        // A frame with the button up separates the presses; without it the next one would look
        // like the same press still held.
        frames(1);
        EXPECT_EQ(mode(*cycling).semi, want.semi);
        EXPECT_EQ(mode(*cycling).burst, want.burst);
    }
    // Held down, the button switches once.
    input->fireModePress = true;
    // The loop ended in semi-automatic. If each of the five frames counted as a press, the mode
    // would end at automatic, so burst proves a single step.
    frames(5);
    input->fireModePress = false;
    frames(1);
    EXPECT_FALSE(cycling->semiAuto);
    EXPECT_TRUE(cycling->burstFire);

    holder->selectWeapon(1);
    engine.runSeconds(1);
    press(&InputState::fireModePress);
    frames(1);
    EXPECT_FALSE(toggling->semiAuto) << "semi-automatic to automatic";
    EXPECT_FALSE(toggling->burstFire);
    press(&InputState::fireModePress);
    frames(1);
    EXPECT_TRUE(toggling->semiAuto) << "and back";

    // No switch while reloading.
    toggling->bulletsLeft = 10;
    press(&InputState::reloadPress);
    // The refused switch below means something only if a reload is really running, which needs the
    // magazine under its 30 rounds.
    ASSERT_TRUE(sights->reloading);
    press(&InputState::fireModePress);
    EXPECT_TRUE(toggling->semiAuto);
}

TEST_F(WeaponFire, InAPauseNoInputIsHandledAndOnlyThePitchesFollowTheClock) {
    WeaponBehavior* w = gun();
    begin();
    engine.clock().timeScale = 0;
    input->fireHold = true;
    input->reloadPress = true;
    // A magazine of 10 leaves room for a reload, so the pause is what holds it back.
    w->bulletsLeft = 10;
    frames(5);
    EXPECT_EQ(w->bulletsLeft, 10);
    EXPECT_FALSE(sights->reloading);
    EXPECT_FLOAT_EQ(w->otherfx->pitch, 0);
    EXPECT_FLOAT_EQ(w->firefx->pitch, 0);
    // Clears the buttons before the clock runs again, so they are not acted on afterwards.
    input->fireHold = input->reloadPress = false;
    engine.clock().timeScale = 1;
}

}  // namespace
}  // namespace longshot
