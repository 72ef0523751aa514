// Automatic fire, target sensing, the zoom steps, the scope overlay and the held breath.
#include "platform/ui/ui_text.h"
#include "weapons/auto_shoot.h"
#include "weapons/sights.h"
#include "weapon_fixture.h"

namespace longshot {
namespace {

using Sensing = WeaponWorld;

// Runs the same scene at 30 and at 240 frames a second and compares the bullets spent in one
// second. The 200 rounds outlast both runs, so no reload breaks the count.
TEST_F(Sensing, AutomaticFireEmptiesAMagazineAtTheSamePaceWhateverTheFrameRate) {
    int spent[2] = {0, 0};
    int run = 0;
    for (float dt : {1.0f / 30, 1.0f / 240}) {
        WeaponBehavior* w = gun([](WeaponBehavior& g) {
            g.bulletsLeft = 200;
            g.bulletsPerClip = 200;
            g.bulletsToReload = 200;
            g.semiAuto = true;  // the automatic fire ignores the fire mode
        });
        player->addComponent<AutoShoot>();
        EnemyHealth* e = enemy(15, 1e9f);
        begin();
        // The step changes only after begin(), so the start-up runs at the 0.02 step restored
        // below. The count starts here too, because shots may already have been fired during
        // begin().
        engine.setFixedDelta(dt);
        const int before = w->bulletsLeft;
        engine.runSeconds(1.0);
        spent[run++] = before - w->bulletsLeft;
        engine.setFixedDelta(0.02f);
        player->destroy();
        e->object().destroy();
        // A null player makes the next gun() build a new rig, and the cleared list makes its slots
        // count from 0 again.
        player = nullptr;
        guns.clear();
        frames(1);
    }
    // One shot per 0.097 s gives about 10.3 a second, so 9 to 12 shots pass. The second run must
    // then lie within one shot of the first.
    EXPECT_NEAR(spent[0], 1.0 / 0.097, 2);
    EXPECT_NEAR(spent[1], spent[0], 1);
}

// Calls buildRig() directly, since gun() would put a weapon into slot 0.
TEST_F(Sensing, WithoutAWeaponNothingIsFiredAndTheUnarmedRayIsUsed) {
    buildRig();
    auto* a = player->addComponent<AutoShoot>();
    enemy(15);
    begin(0.1);
    EXPECT_FLOAT_EQ(a->unarmedCrosshairRange, 50);
    EXPECT_EQ(a->unarmedCrosshairMask, 8193u);
    EXPECT_EQ(fps->currentWeapon(), nullptr);
    frames(5);  // nothing to fire; nothing fails
}

TEST_F(Sensing, HitCheckActsOnceAndDeactivatesAllObjectsWhenTheRayLeaves) {
    gun();
    auto* check = player->addComponent<HitCheck>();
    check->Range = 50;
    // The ground and ordinary targets are on layer 0, so with this mask the check looks for the
    // sign's layer alone.
    check->layerMask = layerBit(24);
    SceneObject* sign = target("Sign", 10, "Untagged", 24);
    auto* ray = sign->addComponent<BeingHitByRay>();
    int acted = 0;
    ray->Action.addListener([&] { ++acted; });
    SceneObject* marker = scene->createObject("Marker");
    check->AllObjects.emplace_back(marker);
    begin(0.1);
    frames(3);
    EXPECT_EQ(acted, 1);
    EXPECT_EQ(check->CurrentHitObject, "Sign");
    EXPECT_TRUE(marker->activeSelf());

    look->setAngles(90, 0);  // the crosshair leaves the sign
    frames(1);
    EXPECT_FALSE(marker->activeSelf());
    look->setAngles(0, 0);
    frames(2);
    // Looking back at the sign does not run Action again. Disabling and enabling the component
    // below arms it for one more run.
    EXPECT_EQ(acted, 1) << "once per activation";
    ray->setEnabled(false);
    ray->setEnabled(true);
    frames(1);
    EXPECT_EQ(acted, 2);
}

TEST_F(Sensing, BothZoomComponentsCycleTheirMagnifications) {
    WeaponBehavior* a = gun();
    WeaponBehavior* b = gun();
    SceneObject* ui = scene->createObject("Zoom");
    ui->setActive(false);
    auto* label = ui->addComponent<UiText>();
    auto* cross = scene->createObject("Cross")->addComponent<CustomCrossHair>();
    cross->Sniper01 = a;
    cross->Sniper02 = b;
    cross->Zoom = label;
    auto* zs = scene->createObject("ZoomSwitch")->addComponent<ZoomSwitch>();
    zs->Guns = {Ref<WeaponBehavior>(a)};
    ui->setActive(true);
    begin(0.1);
    // Creation ran before the references were set: apply it as the scene would.
    a->zoomFOV = b->zoomFOV = 20;
    // Both guns start at 20, so the first call gives 4X at 15. The fourth wraps round to 2X at 20,
    // and the fifth shows that the cycle starts over.
    const char* rifle[] = {"4X", "6X", "8X", "2X", "4X"};
    const float rifleFov[] = {15, 12, 7, 20, 15};
    for (int i = 0; i < 5; ++i) {
        cross->SetFOV();
        EXPECT_EQ(label->text, rifle[i]);
        EXPECT_FLOAT_EQ(a->zoomFOV, rifleFov[i]);
        EXPECT_FLOAT_EQ(b->zoomFOV, rifleFov[i]);
    }
    // The label is handed over only now, after the other component has finished with it. This
    // cycle has its own values: 3X at 35 first, back to 2X at 40 on the fourth call.
    zs->Zoom = label;
    const char* guns[] = {"3X", "4X", "6X", "2X", "3X"};
    const float gunFov[] = {35, 30, 25, 40, 35};
    for (int i = 0; i < 5; ++i) {
        zs->SetFOV();
        EXPECT_EQ(label->text, guns[i]);
        EXPECT_FLOAT_EQ(a->zoomFOV, gunFov[i]);
    }
    // Step 7 lies outside the cycle. The counter still moves to 8, but the field of view keeps the
    // 35 left by the loop's fifth call.
    zs->CurrentActive = 7;
    zs->SetFOV();
    EXPECT_EQ(zs->CurrentActive, 8) << "an unknown step only counts on";
    EXPECT_FLOAT_EQ(a->zoomFOV, 35);
}

TEST_F(Sensing, TheScopeOverlayShowsOnlyForHolderSlotsFiveAndSix) {
    // Seven guns fill slots 0 to 6, so the two scoped slots are tried along with five that must
    // not show the overlay.
    for (int i = 0; i < 7; ++i) gun();
    SceneObject* overlay = scene->createObject("Scope");
    auto* weaponCam = scene->createObject("WeaponCam")->addComponent<Camera>();
    auto* cross = scene->createObject("Cross")->addComponent<CustomCrossHair>();
    cross->Player = fps;
    cross->Weapon = holder;
    cross->WeaponCam = weaponCam;
    cross->Objects = {Ref<SceneObject>(overlay)};
    begin(0.1);
    for (int slot = 0; slot < 7; ++slot) {
        holder->selectWeapon(slot);
        frames(1);
        input->zoomHold = true;
        press(&InputState::zoomPress);
        // Stops here if the zoom did not start, because the hidden overlay expected for slots 0 to
        // 4 would otherwise prove nothing.
        ASSERT_TRUE(fps->zoomed);
        const bool scope = slot == 5 || slot == 6;
        EXPECT_EQ(overlay->activeSelf(), scope) << slot;
        EXPECT_EQ(weaponCam->enabled(), !scope) << slot;
        EXPECT_TRUE(guns[slot]->weaponMesh->activeSelf()) << "the weapon camera hides the model";
        input->zoomHold = false;
        frames(1);
        EXPECT_FALSE(overlay->activeSelf());
    }
}

// WeaponCam stays unset here, so the weapon model itself is switched off while the scope is up and
// must come back when the zoom ends.
TEST_F(Sensing, WithoutAWeaponCameraTheScopeHidesTheModel) {
    for (int i = 0; i < 6; ++i) gun();
    SceneObject* overlay = scene->createObject("Scope");
    auto* cross = scene->createObject("Cross")->addComponent<CustomCrossHair>();
    cross->Player = fps;
    cross->Weapon = holder;
    cross->Objects = {Ref<SceneObject>(overlay)};
    begin(0.1);
    holder->selectWeapon(5);
    frames(1);
    input->zoomHold = true;
    press(&InputState::zoomPress);
    EXPECT_TRUE(overlay->activeSelf());
    EXPECT_FALSE(guns[5]->weaponMesh->activeSelf());
    input->zoomHold = false;
    frames(1);
    EXPECT_TRUE(guns[5]->weaponMesh->activeSelf());
}

// Follows one long hold of the breath key: held at 1 s, recovering at 4.2 s, swaying harder at 5
// s, and back to normal at 6 s although the key is still down.
TEST_F(Sensing, HoldingTheBreathSteadiesTheScopeForFourSecondsThenItSwaysHarder) {
    for (int i = 0; i < 6; ++i) gun();
    auto* sway = player->addComponent<ScopeSway>();
    begin(0.1);
    holder->selectWeapon(5);
    frames(1);
    input->zoomHold = true;
    press(&InputState::zoomPress);
    engine.runSeconds(0.5);
    // Adds the sizes of both axes, since one of them alone may be passing through zero at this
    // moment.
    EXPECT_GT(std::abs(sway->offset().x) + std::abs(sway->offset().y), 0);
    input->holdBreathHold = true;
    engine.runSeconds(1);
    EXPECT_EQ(sway->breath(), ScopeSway::Breath::Held);
    EXPECT_LT(sway->factor(), 0.15f);
    engine.runSeconds(3.2);
    EXPECT_EQ(sway->breath(), ScopeSway::Breath::Recovering);
    engine.runSeconds(0.8);
    EXPECT_GT(sway->factor(), 1.5f);
    engine.runSeconds(1.0);
    EXPECT_EQ(sway->breath(), ScopeSway::Breath::Normal) << "still held: it must be let go first";
    input->holdBreathHold = false;
    // The release needs a frame of its own to be noticed. Without it the key would look held
    // throughout and no new breath would start.
    frames(1);
    input->holdBreathHold = true;
    frames(2);
    EXPECT_EQ(sway->breath(), ScopeSway::Breath::Held);
}

}  // namespace
}  // namespace longshot
