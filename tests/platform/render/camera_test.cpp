/*
 * Checks how a Camera maps between world, viewport and screen space, and how cameras are chosen,
 * listed and drawn. Each test gets a fresh Engine and Scene from the fixture and hangs its cameras
 * on new scene objects. The projection tests pass the screen size into the calls, with angles and
 * aspects chosen so that the expected numbers can be worked out by hand. The last tests go through
 * RenderWorld: one reads its sorted camera list, the other installs a recording back end and lets
 * engine.frame() call it.
 */
#include <gtest/gtest.h>

#include "platform/render/camera.h"
#include "platform/render/render_world.h"
#include "platform/runtime/engine.h"

using namespace longshot;

namespace {

// Members are initialised in the order they are declared, so `engine` must stay above `scene`,
// whose initialiser calls it.
struct CameraFixture : ::testing::Test {
    Engine engine;
    Scene* scene = engine.newScene();
    // Depth is set only after the component exists, so the ordering tests need a list that follows
    // the present depth, not the one at creation.
    Camera* addCamera(const char* name, float depth = 0, const char* tag = "Untagged") {
        SceneObject* o = scene->createObject(name);
        o->tag = tag;
        auto* c = o->addComponent<Camera>();
        c->depth = depth;
        return c;
    }
};

void expectNear(Vec3 got, Vec3 want, float eps = 1e-3f) {
    EXPECT_NEAR(got.x, want.x, eps);
    EXPECT_NEAR(got.y, want.y, eps);
    EXPECT_NEAR(got.z, want.z, eps);
}

}  // namespace

// Worked case {10, 5, 10}: x is 10 of a half-width of 20, y is 5 of a half-height of 10, both
// halfway out, so 0.5 + 0.5 / 2 = 0.75. At depth -10 the division flips both signs and gives 0.25.
TEST_F(CameraFixture, ProjectsPointsInFrontAndBehind) {
    Camera* cam = addCamera("Cam");
    cam->fieldOfView = 90;  // tan(45°) = 1: the view's half-height at distance d is d
    const Vec2 wide{1600, 800};  // aspect 2: half-width at distance d is 2d
    struct Case {
        Vec3 world;
        Vec3 viewport;
    } cases[] = {
        {{0, 0, 10}, {0.5f, 0.5f, 10}},
        {{20, 0, 10}, {1.0f, 0.5f, 10}},    // right edge
        {{0, -10, 10}, {0.5f, 0.0f, 10}},   // bottom edge
        {{10, 5, 10}, {0.75f, 0.75f, 10}},
        {{0, 0, -10}, {0.5f, 0.5f, -10}},   // straight behind: centre, negative depth
        {{10, 5, -10}, {0.25f, 0.25f, -10}},  // behind the camera: mirrored through the centre
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "world " << c.world.x << "," << c.world.y << "," << c.world.z);
        expectNear(cam->worldToViewportPoint(c.world, wide), c.viewport);
        expectNear(cam->worldToScreenPoint(c.world, wide), {c.viewport.x * 1600, c.viewport.y * 800, c.viewport.z});
    }
}

TEST_F(CameraFixture, FollowsItsTransform) {
    Camera* cam = addCamera("Cam");
    cam->transform().setPosition({5, 0, 0});
    cam->transform().setEulerAngles({0, 90, 0});  // looks along +X
    const Vec3 v = cam->worldToViewportPoint({15, 0, 0}, {800, 800});
    expectNear(v, {0.5f, 0.5f, 10});
    const Vec3 behind = cam->worldToViewportPoint({-5, 0, 0}, {800, 800});
    EXPECT_LT(behind.z, 0);
}

TEST_F(CameraFixture, RaysAndInverseProjectionAgree) {
    Camera* cam = addCamera("Cam");
    cam->transform().setPosition({1, 2, 3});
    cam->transform().setEulerAngles({10, 30, 0});
    const Vec2 screen{1280, 720};
    const ViewRay centre = cam->screenPointToRay({640, 360}, screen);
    expectNear(centre.direction, cam->transform().forward());
    for (Vec2 px : {Vec2{0, 0}, Vec2{1280, 720}, Vec2{100, 600}}) {
        const ViewRay r = cam->screenPointToRay(px, screen);
        const Vec3 far = r.at(50);
        const Vec3 back = cam->worldToScreenPoint(far, screen);
        EXPECT_NEAR(back.x, px.x, 0.05f);
        EXPECT_NEAR(back.y, px.y, 0.05f);
        // The 7 is depth along the camera's forward axis, not length along the ray, so it comes
        // back unchanged as z even for a pixel in the corner.
        const Vec3 w = cam->viewportToWorldPoint({px.x / screen.x, px.y / screen.y, 7}, screen);
        EXPECT_NEAR(cam->worldToViewportPoint(w, screen).z, 7, 1e-3f);
    }
}

TEST_F(CameraFixture, OrthographicProjectionIgnoresDepth) {
    Camera* cam = addCamera("Map");
    cam->orthographic = true;
    cam->orthographicSize = 10;
    const Vec2 screen{200, 100};  // half-width 20, half-height 10
    expectNear(cam->worldToViewportPoint({10, 5, 3}, screen), {0.75f, 0.75f, 3});
    expectNear(cam->worldToViewportPoint({10, 5, 300}, screen), {0.75f, 0.75f, 300});
    // The inverse of the cases above: without perspective the ray's origin moves and its direction
    // stays. x = (0.75 - 0.5) * 2 * 20 = 10.
    const ViewRay r = cam->viewportPointToRay({0.75f, 0.75f}, screen);
    expectNear(r.direction, {0, 0, 1});
    EXPECT_NEAR(r.origin.x, 10, 1e-3f);
}

TEST_F(CameraFixture, MainIsTheTaggedEnabledCameraAndListIsByDepth) {
    Camera* ui = addCamera("Ui", 5);
    Camera* weapon = addCamera("Weapon", 1, "MainCamera");
    Camera* world = addCamera("World", -1, "MainCamera");
    EXPECT_EQ(Camera::main(), weapon);  // the first tagged one
    weapon->setEnabled(false);
    EXPECT_EQ(Camera::main(), world);
    weapon->setEnabled(true);
    auto list = RenderWorld::of(engine).cameras();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0], world);
    EXPECT_EQ(list[1], weapon);
    EXPECT_EQ(list[2], ui);
    // Deactivating the object is enough to take its camera off the list; the component's own
    // enabled flag is not touched.
    ui->object().setActive(false);
    EXPECT_EQ(RenderWorld::of(engine).cameras().size(), 2u);
    EXPECT_EQ(Camera::current(), nullptr);  // nothing is being drawn between frames
}

namespace {
// The world takes ownership of the back end, so the names go into a vector that the test keeps.
// That vector must live as long as frames are drawn.
struct RecordingBackEnd : RenderBackEnd {
    std::vector<std::string>* drawn;
    explicit RecordingBackEnd(std::vector<std::string>* d) : drawn(d) {}
    void drawCamera(RenderWorld&, Camera& c) override {
        drawn->push_back(c.object().name + (Camera::current() == &c ? "+current" : ""));
    }
};
}  // namespace

// B is added first but has the greater depth, so the expected order can only come from sorting.
TEST_F(CameraFixture, BackEndDrawsEachCameraAsCurrent) {
    addCamera("B", 2);
    addCamera("A", 1);
    std::vector<std::string> drawn;
    RenderWorld::of(engine).setBackEnd(std::make_unique<RecordingBackEnd>(&drawn));
    engine.frame();
    EXPECT_EQ(drawn, (std::vector<std::string>{"A+current", "B+current"}));
    EXPECT_EQ(Camera::current(), nullptr);
}
