// The armed kill camera: the freezing hit, the followed bullet, the slow motion and the impact.
#include "platform/enemy/enemy_agent.h"
#include "platform/navigation/nav_agent.h"
#include "platform/ui/canvas_group.h"
#include "weapons/auto_shoot.h"
#include "weapons/kill_camera.h"
#include "weapon_fixture.h"

namespace longshot {
namespace {

// Adds the kill-camera parts to the weapon world: the action camera and freeze components on one
// object, a letterbox camera that starts switched off, and a pool holding the followed bullet.
// Each test creates its gun, calls killCameraScene and only then begins, so the links are in place
// when the scene starts running.
struct KillCamera : WeaponWorld {
    PlayActionCam* action = nullptr;
    FreezeScene* freeze = nullptr;
    ObjectPool* pool = nullptr;

    void killCameraScene() {
        SceneObject* m = scene->createObject("KillCamera");
        action = m->addComponent<PlayActionCam>();
        freeze = m->addComponent<FreezeScene>();
        freeze->Player = fps;
        freeze->lockScreen = look;
        SceneObject* cam = scene->createObject("KillCam");
        cam->setActive(false);
        freeze->Cam = cam;

        // The kill-camera bullet: a small fast body that reports its contacts.
        SceneObject* bullet = scene->createObject("CamBullet");
        // The template stays off because it is only there to be copied; the copies from the pool
        // are the ones that fly.
        bullet->setActive(false);
        bullet->addComponent<SphereVolume>()->radius = 0.05f;
        auto* b = bullet->addComponent<Body>();
        b->useGravity = false;
        b->mass = 0.05f;
        bullet->addComponent<CustomDamage>();
        SceneObject* riding = scene->createObject("Camera", bullet);
        riding->setActive(false);
        riding->addComponent<LerpCam>();

        SceneObject* p = scene->createObject("Pool");
        // The pool object is off while its entries are filled in and goes on at the end, so the
        // pool never becomes active with an empty table.
        p->setActive(false);
        pool = p->addComponent<ObjectPool>();
        // The kill camera switches the weapon to pool index 19, so the table needs 20 entries even
        // though just the last one is filled.
        pool->entries.resize(20);
        pool->entries[19].prefab = bullet;
        pool->entries[19].count = 2;
        p->setActive(true);
    }
};

TEST_F(KillCamera, TheFirstHitOnAHitBoxFiresTheFollowedBulletInsteadOfDamaging) {
    WeaponBehavior* w = gun([](WeaponBehavior& g) {
        g.semiAuto = true;
        g.damage = 30;
        g.projectileForce = 1.5f;  // the kill-camera bullet's launch impulse
        g.useWeaponKick = false;   // a kick would lift the first shot over a box this far
    });
    killCameraScene();
    EnemyHealth* e = enemy(30);
    begin();
    // Both flags arm the sequence. FirstBullet is used up by the freezing hit, while ActionCam
    // stays set, as the checks further down show.
    action->ActionCam = action->FirstBullet = true;
    freeze->TargetEnemy = &e->object();

    holdFire(1);
    EXPECT_FLOAT_EQ(e->hitPoints, 100) << "the freezing hit does no damage";
    engine.runSeconds(0.1);  // the shot that follows the freeze waits out the fire rate
    EXPECT_TRUE(fps->bulletTime);
    EXPECT_EQ(w->projectilePoolIndex, 19);
    // The freeze changes the weapon itself: besides the pool index, its fire rate becomes 0.101,
    // which is why the wait above is needed before the followed bullet exists.
    EXPECT_FLOAT_EQ(w->fireRate, 0.101f);
    EXPECT_TRUE(freeze->Cam->activeSelf());
    EXPECT_FALSE(look->enabled());
    ASSERT_TRUE(w->CamBullet);
    EXPECT_EQ(freeze->Projectile.get(), w->CamBullet.get());
    EXPECT_TRUE(freeze->CalculateDistance);
    EXPECT_FALSE(action->FirstBullet);
    EXPECT_TRUE(action->ActionCam) << "nothing clears the arming";

    // The bullet flies; the slow motion follows its distance; the impact kills.
    for (int i = 0; i < 1500 && !e->dead(); ++i) frames(1);
    EXPECT_TRUE(e->dead());
    EXPECT_FALSE(freeze->CalculateDistance);
    EXPECT_FALSE(fps->bulletTime);
    EXPECT_FLOAT_EQ(fps->bulletTimeSpeed, 0.1f) << "the last band it passed";
}

// The view moves between the freezing hit and the bullet's launch (the shot's kick, the player's
// hand): the followed bullet still flies to where the hit met the frozen target, nose first, with
// its riding camera behind it.
TEST_F(KillCamera, TheFollowedBulletFliesToTheFrozenTargetWhereverTheViewTurned) {
    WeaponBehavior* w = gun([](WeaponBehavior& g) {
        g.semiAuto = true;
        g.projectileForce = 1.5f;
        g.kickUp = 7;  // a hard kick: the view climbs well over the box
    });
    killCameraScene();
    EnemyHealth* e = enemy(30);
    auto* animator = e->object().addComponent<Animator>();
    e->animator = animator;
    begin();
    action->ActionCam = action->FirstBullet = true;
    freeze->TargetEnemy = &e->object();
    // The chest position is taken before the shot. The target is frozen from the hit on, so this
    // stays the point the bullet has to reach.
    const Vec3 chest = e->object().findChild("Chest")->transform().position();

    holdFire(1);
    EXPECT_FLOAT_EQ(e->hitPoints, 100);
    EXPECT_FALSE(animator->enabled()) << "frozen";
    // The view is turned again before every frame, so it is off the target in whichever frame the
    // bullet is launched. The limit of 300 frames makes a bullet that never comes fail at the
    // assertion below instead of looping forever.
    for (int i = 0; i < 300 && !w->CamBullet; ++i) {
        camera->transform().setLocalRotation(euler(-4, 3, 0));  // 2 m high and 1.5 m aside at 30 m
        frames(1);
    }
    ASSERT_TRUE(w->CamBullet);
    SceneObject* bullet = w->CamBullet.get();
    const Vec3 v = bullet->getComponent<Body>()->velocity();
    ASSERT_GT(glm::length(v), 1);
    const Vec3 toChest = glm::normalize(chest - bullet->transform().position());
    // Half a degree over 30 m is about 0.26 m, far less than the roughly 2 m by which the turned
    // view misses.
    EXPECT_GT(glm::dot(glm::normalize(v), toChest), std::cos(glm::radians(0.5f))) << "aimed at the hit";
    EXPECT_GT(glm::dot(glm::normalize(v), bullet->transform().forward()), 0.999f) << "nose first";

    // The impact undoes the freeze in two steps: the animator comes back at once so that the body
    // can fall, while the letterbox camera and the slow motion last for kLetterboxAfterImpact
    // more. The extra 0.1 s puts the check just past that moment.
    for (int i = 0; i < 1500 && !e->dead(); ++i) frames(1);
    EXPECT_TRUE(e->dead()) << "the impact kills the frozen target";
    EXPECT_TRUE(animator->enabled()) << "and lets it fall";
    EXPECT_TRUE(freeze->Cam->activeSelf()) << "the letterbox stays over the fall";
    engine.runSeconds(FreezeScene::kLetterboxAfterImpact + 0.1);
    EXPECT_FALSE(freeze->Cam->activeSelf()) << "and goes before the results";
    EXPECT_FALSE(fps->bulletTime) << "and ends the slow motion";
}

TEST_F(KillCamera, SlowMotionBandsAreOpenAndKeepTheirLastValue) {
    gun();
    killCameraScene();
    begin(0.1);
    SceneObject* enemyObj = scene->createObject("Target");
    SceneObject* bullet = scene->createObject("Bullet");
    freeze->TargetEnemy = enemyObj;
    freeze->Projectile = bullet;
    freeze->CalculateDistance = true;
    auto* lerp = scene->createObject("Rider")->addComponent<LerpCam>();
    freeze->LerpCameraScript = lerp;
    // The order of the cases matters, because a distance outside the bands changes nothing: 50
    // still expects 0.1 and a true Lerp only because the near distances before it set them.
    struct Case {
        float d, speed;
        bool lerp;
    } cases[] = {{30, 0.6f, false}, {17, 0.6f, false}, {35, 0.6f, false}, {20, 0.6f, false},
                 {10, 0.1f, true},  {15, 0.1f, true},  {0, 0.1f, true},   {50, 0.1f, true}};
    // 0.35 is neither of the band speeds, so the first case passes only if the speed was really
    // written.
    fps->bulletTimeSpeed = 0.35f;
    for (const Case& c : cases) {
        // The target stays at the origin, so the bullet's z is the distance between them.
        bullet->transform().setPosition(Vec3(0, 0, c.d));
        frames(1);
        EXPECT_FLOAT_EQ(freeze->Distance, c.d);
        EXPECT_FLOAT_EQ(fps->bulletTimeSpeed, c.speed) << c.d;
        EXPECT_EQ(lerp->Lerp, c.lerp) << c.d;
    }
    // With measuring off, the bullet moves to 30, a distance that gave 0.6 before. Distance
    // remains at the 50 of the last case, which shows that the update was skipped.
    freeze->CalculateDistance = false;
    bullet->transform().setPosition(Vec3(0, 0, 30));
    frames(1);
    EXPECT_FLOAT_EQ(freeze->Distance, 50) << "the last measured distance stays";
}

TEST_F(KillCamera, FreezeStopsTheTargetKeepsItsBodyAndSwitchesAutomaticFireOff) {
    gun();
    killCameraScene();
    SceneObject* shooter = scene->createObject("AutoShoot");
    auto* autoShoot = shooter->addComponent<AutoShoot>();
    EnemyHealth* e = enemy(20);
    auto* agent = e->object().addComponent<EnemyAgent>();
    auto* animator = e->object().addComponent<Animator>();
    e->animator = animator;
    begin(0.1);
    // Checked before the freeze, so that the false below can only come from Freeze().
    EXPECT_TRUE(autoShoot->canUse);
    freeze->TargetEnemy = &e->object();
    // Called directly, without a shot, to separate what the freeze does from what the weapon does
    // around it.
    freeze->Freeze();
    EXPECT_FALSE(autoShoot->canUse);
    EXPECT_FALSE(animator->enabled());
    // The longer removal delay keeps the body in the scene while the camera sequence plays.
    EXPECT_FLOAT_EQ(agent->removalDelay, 15);
    EXPECT_TRUE(freeze->Cam->activeSelf());
}

}  // namespace
}  // namespace longshot
