// The desktop player end to end: scenes drawn through SDL's offscreen EGL driver (and once in a
// real X window under Xvfb), pixels read back, SDL events pushed into the queue.
#include <cmath>
#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/desktop/desktop.h"
#include "platform/desktop/gl_renderer.h"
#include "platform/desktop/xvfb.h"
#include "platform/input/input.h"
#include "platform/render/camera.h"
#include "platform/render/light.h"
#include "platform/render/mannequin.h"
#include "platform/render/material.h"
#include "platform/render/model_instance.h"
#include "platform/render/render_world.h"
#include "platform/render/renderer.h"
#include "platform/render/sprite.h"
#include "platform/render/texture.h"
#include "platform/runtime/log.h"
#include "platform/runtime/prefs_store.h"
#include "platform/ui/canvas.h"
#include "platform/ui/ui_button.h"
#include "platform/ui/ui_image.h"
#include "platform/ui/ui_rect.h"
#include "platform/ui/ui_text.h"

using namespace longshot;

namespace {

constexpr int kW = 320, kH = 180;

struct Rgb {
    int r, g, b;
};

std::filesystem::path scratch() {
    auto d = std::filesystem::temp_directory_path() / ("longshot-player-" + std::to_string(::getpid()));
    std::filesystem::create_directories(d);
    return d;
}

std::shared_ptr<Material> colourMaterial(Color c, std::string shader = "Standard") {
    auto m = std::make_shared<Material>();
    m->shader = std::move(shader);
    m->setMainColor(c);
    return m;
}

struct PlayerFixture : ::testing::Test {
    Engine engine;  // headless: silent sound, no device needed
    Scene* scene = engine.newScene();
    std::unique_ptr<DesktopPlayer> player;
    std::vector<std::uint8_t> pixels;
    int w = 0, h = 0;

    void SetUp() override { log::setQuiet(true); }

    DesktopOptions options(const std::string& driver = "offscreen") {
        DesktopOptions o;
        o.width = kW;
        o.height = kH;
        o.videoDriver = driver;
        o.showWindow = driver != "offscreen";
        o.keepLastFrame = true;
        o.vsync = false;
        o.frameCap = 0;
        o.settingsPath = scratch() / "settings";
        o.dataDir = scratch();
        return o;
    }
    void open(DesktopOptions o) {
        player = std::make_unique<DesktopPlayer>(engine, std::move(o));
        std::string error;
        if (!player->open(error)) GTEST_SKIP() << "no GL through SDL's offscreen driver: " << error;
    }
    void SetUpOpen() { open(options()); }
    void frames(int n) {
        for (int i = 0; i < n; ++i) player->step(0.02f);
        ASSERT_TRUE(player->readPixels(pixels, w, h));
    }
    // A pixel by screen position from the bottom-left corner, as the engine counts.
    Rgb at(Vec2 p) const {
        const int x = std::clamp(static_cast<int>(p.x), 0, w - 1), y = std::clamp(h - 1 - static_cast<int>(p.y), 0, h - 1);
        const std::uint8_t* q = &pixels[static_cast<std::size_t>((y * w + x) * 4)];
        return {q[0], q[1], q[2]};
    }

    Camera* camera(CameraClear clear, Color bg) {
        SceneObject* o = scene->createObject("Camera");
        o->tag = "MainCamera";
        auto* c = o->addComponent<Camera>();
        c->clearFlags = clear;
        c->backgroundColor = bg;
        return c;
    }
    MeshRenderer* cube(Vec3 at, Color c, const char* name = "Cube") {
        SceneObject* o = scene->createObject(name);
        o->transform().setPosition(at);
        auto* r = o->addComponent<MeshRenderer>();
        r->mesh = PrimitiveMesh::Box;
        r->setSharedMaterial(colourMaterial(c));
        return r;
    }
    Light* sun(float intensity) {
        SceneObject* o = scene->createObject("Sun");  // facing +Z, onto the faces the camera sees
        auto* l = o->addComponent<Light>();
        l->type = LightType::Directional;
        l->intensity = intensity;
        return l;
    }
    SceneObject* canvas() {
        SceneObject* o = scene->createObject("Canvas");
        o->addComponent<Canvas>()->scaleMode = CanvasScaleMode::ConstantPixelSize;
        return o;
    }
    template <class G>
    G* widget(SceneObject* parent, Vec2 centre, Vec2 size) {
        SceneObject* o = scene->createObject("Widget", parent);
        auto* r = o->addComponent<UiRect>();
        r->anchorMin = r->anchorMax = {0, 0};
        r->anchoredPosition = centre;
        r->sizeDelta = size;
        return o->addComponent<G>();
    }
    Vec2 project(Vec3 p) { return Vec2(Camera::main()->worldToScreenPoint(p, Vec2(kW, kH))); }
    // A white ground whose top is at y 0, seen straight down from `eye`, under a sun that casts
    // shadows down and towards +Z at 60 degrees.
    void groundUnderTheSun(Vec3 eye) {
        Camera* cam = camera(CameraClear::SolidColor, {0, 0, 0, 1});
        cam->object().transform().setPosition(eye);
        cam->object().transform().setEulerAngles({90, 0, 0});
        RenderWorld::of(engine).settings().ambientLight = {0.2f, 0.2f, 0.2f, 1};
        MeshRenderer* ground = cube({0, -0.5f, 0}, {1, 1, 1, 1}, "Ground");
        ground->object().transform().setLocalScale({20, 1, 20});
        ground->castShadows = false;
        Light* light = sun(0.8f);
        light->shadows = true;
        light->object().transform().setEulerAngles({60, 0, 0});
    }

    void pushMouse(Uint32 type, int x, int yFromBottom) {
        SDL_Event e{};
        e.type = type;
        const int y = kH - 1 - yFromBottom;
        if (type == SDL_MOUSEMOTION) {
            e.motion.x = x, e.motion.y = y;
        } else {
            e.button.button = SDL_BUTTON_LEFT;
            e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
            e.button.clicks = 1;
            e.button.x = x, e.button.y = y;
        }
        ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
    }
};

}  // namespace

// Colours are lit in linear light and written gamma-encoded (2.2).
float lin(float srgb) { return std::pow(srgb, 2.2f); }
float out(float linear) { return 255.0f * std::pow(std::min(linear, 1.0f), 1 / 2.2f); }

// Progress that cannot be saved is said along the bottom of the window until a write saves again.
TEST_F(PlayerFixture, UnsavedProgressShowsANoticeUntilItIsSaved) {
    SetUpOpen();
    camera(CameraClear::SolidColor, {0, 0, 0, 1});
    const std::filesystem::path blocker = scratch() / "not-a-directory";
    std::ofstream(blocker) << "x";
    engine.setPrefs(openSqlitePrefsStore(blocker / "prefs.db"));  // kept in memory only
    ASSERT_FALSE(engine.prefs().saveError().empty());
    frames(1);
    const Rgb band = at({kW / 2.0f, 2}), above = at({kW / 2.0f, kH / 2.0f});
    EXPECT_GT(band.r, 80);
    EXPECT_LT(band.g, 40);
    EXPECT_EQ(above.r, 0);

    engine.setPrefs(makeMemoryPrefsStore());
    frames(1);
    EXPECT_EQ(at({kW / 2.0f, 2}).r, 0);
}

TEST_F(PlayerFixture, TheSettingsFilesQualityIsTheLevelDrawn) {
    for (const char* text : {"quality = auto\n", "quality = 2\n"}) {  // auto first: a pin stays with the engine
        SCOPED_TRACE(text);
        std::ofstream(scratch() / "settings") << text;
        open(options());
        RenderWorld& world = RenderWorld::of(engine);
        EXPECT_EQ(world.qualityPinned(), std::string(text) != "quality = auto\n");
        if (world.qualityPinned()) {
            world.setQualityLevel(0);  // the game's detail switch does not undo the player's choice
            EXPECT_EQ(world.qualityLevel(), 2);
        }
        player.reset();
    }
    std::filesystem::remove(scratch() / "settings");  // the later tests choose their own levels
}

TEST_F(PlayerFixture, ClearsToTheCameraColourOrTheSkyGradient) {
    SetUpOpen();
    Camera* cam = camera(CameraClear::SolidColor, {0.2f, 0.4f, 0.6f, 1});
    frames(2);
    EXPECT_NEAR(at({kW / 2.0f, kH - 2.0f}).r, 51, 2);
    EXPECT_NEAR(at({kW / 2.0f, kH - 2.0f}).g, 102, 2);
    EXPECT_NEAR(at({kW / 2.0f, kH - 2.0f}).b, 153, 2);

    // A sky material: its top colour at the top of a level view, the bottom colour below.
    auto sky = std::make_shared<Material>();
    sky->setColor("_TopColor", {0, 0, 1, 1});
    sky->setColor("_BottomColor", {1, 1, 0, 1});
    RenderWorld::of(engine).settings().skybox.reset(sky);
    cam->clearFlags = CameraClear::Sky;
    cam->fieldOfView = 170;  // the top row looks almost straight up
    frames(1);
    const Rgb top = at({kW / 2.0f, kH - 1.0f}), bottom = at({kW / 2.0f, 0});
    EXPECT_GT(top.b, 200);
    EXPECT_LT(top.r, 40);
    EXPECT_GT(bottom.r, 200);
    EXPECT_LT(bottom.b, 40);
}

// A view whose cameras do not clear it whole (a depth-only or no clear), or that has no camera,
// starts each frame black: nothing of the frame before shows through.
TEST_F(PlayerFixture, AViewNoCameraClearsStartsBlack) {
    SetUpOpen();
    Camera* cam = camera(CameraClear::SolidColor, {1, 0, 0, 1});
    RenderWorld::of(engine).settings().ambientLight = {1, 1, 1, 1};
    cube({0, 0, 5}, {0, 1, 0, 1});
    const Vec2 beside{8, kH / 2.0f};
    frames(1);
    ASSERT_GT(at(beside).r, 250);
    for (CameraClear clear : {CameraClear::Depth, CameraClear::Nothing}) {
        cam->clearFlags = clear;
        frames(1);
        const Rgb p = at(beside), c = at(project({0, 0, 4.5f}));
        EXPECT_EQ(p.r + p.g + p.b, 0) << static_cast<int>(clear);
        EXPECT_GT(c.g, 200) << static_cast<int>(clear);  // what the camera drew stays
        cam->clearFlags = CameraClear::SolidColor;
        frames(1);
    }
    cam->object().setActive(false);
    frames(1);
    const Rgb p = at({kW / 2.0f, kH / 2.0f});
    EXPECT_EQ(p.r + p.g + p.b, 0);  // no camera: nothing but black
}

// Every sky pixel against the sky's formula for its view ray: the gradient by height, and the
// sun's disc and glow where the sun stands in view; no seam where the sun's part of the sky meets
// the rest, at the scaled view of quality 0 and the whole one of quality 1.
TEST_F(PlayerFixture, SkyPixelsFollowTheGradientAndTheSunsGlowForTheirRays) {
    for (int quality : {0, 1}) {
        SCOPED_TRACE(quality);
        RenderWorld::of(engine).setQualityLevel(quality);
        SetUpOpen();
        Camera* cam = camera(CameraClear::Sky, {0, 0, 0, 1});
        const Color top{0.2f, 0.35f, 0.8f, 1}, horizon{0.85f, 0.75f, 0.6f, 1}, bottom{0.3f, 0.28f, 0.25f, 1};
        auto sky = std::make_shared<Material>();
        sky->setColor("_TopColor", top);
        sky->setColor("_HorizonColor", horizon);
        sky->setColor("_BottomColor", bottom);
        sky->setFloat("_SunSize", 3);
        RenderWorld::of(engine).settings().skybox.reset(sky);
        RenderWorld::of(engine).settings().fog = false;
        Light* l = sun(1);
        const Vec3 towards = glm::normalize(Vec3(0.25f, 0.3f, 1));  // up and to the right
        l->object().transform().lookAt(-towards);
        for (float pitch : {-12.0f, -65.0f}) {  // a little up, with the sun; near the top
            SCOPED_TRACE(pitch);
            cam->object().transform().setEulerAngles({pitch, 0, 0});
            frames(1);

            const float cosDisc = std::cos(1.5f * kDeg2Rad);
            auto expected = [&](Vec3 d) {
                const float hgt = d.y;
                Vec3 rgb = hgt >= 0 ? glm::mix(Vec3(gl::linear(horizon)), Vec3(gl::linear(top)), std::pow(std::clamp(hgt, 0.0f, 1.0f), 0.6f))
                                    : glm::mix(Vec3(gl::linear(horizon)), Vec3(gl::linear(bottom)), std::clamp(-hgt * 3, 0.0f, 1.0f));
                const float c = glm::dot(d, towards);
                rgb += Vec3(4.0f) * std::pow(std::max(c, 0.0f), 64.0f) * 0.35f + Vec3(4.0f) * (c > cosDisc ? 1.0f : 0.0f);
                return Vec3(out(rgb.x), out(rgb.y), out(rgb.z));
            };
            int checked = 0, off = 0;
            float worst = 0;
            for (int y = 0; y < kH; ++y)
                for (int x = 0; x < kW; ++x) {
                    const Vec3 d = cam->screenPointToRay({x + 0.5f, y + 0.5f}, Vec2(kW, kH)).direction;
                    if (std::abs(std::acos(std::clamp(glm::dot(d, towards), -1.0f, 1.0f)) - 1.5f * kDeg2Rad) < 1.5f * kDeg2Rad) continue;  // the disc's edge
                    const Rgb p = at({static_cast<float>(x), static_cast<float>(y)});
                    const Vec3 e = expected(d);
                    const float diff = std::max({std::abs(p.r - e.x), std::abs(p.g - e.y), std::abs(p.b - e.z)});
                    worst = std::max(worst, diff);
                    ++checked;
                    if (diff > 3) ++off;
                }
            EXPECT_GT(checked, kW * kH * 9 / 10);
            EXPECT_EQ(off, 0) << "worst difference " << worst;
            if (pitch == -12.0f) {
                const Rgb disc = at(project(cam->object().transform().position() + towards * 100.0f));
                EXPECT_GT(disc.r + disc.g + disc.b, 3 * 250);
            }
        }
        player.reset();
        scene = engine.newScene();
    }
}

TEST_F(PlayerFixture, LitCubeShowsItsColourAtItsProjectedCentre) {
    SetUpOpen();
    camera(CameraClear::SolidColor, {0, 0, 0, 1});
    RenderWorld::of(engine).settings().ambientLight = {0.2f, 0.2f, 0.2f, 1};
    cube({0, 0, 5}, {1, 0.5f, 0, 1});
    Light* light = sun(0.6f);
    frames(2);
    const Vec2 centre = project({0, 0, 5});
    const Rgb lit = at(centre);
    // Lit in linear light and written gamma-encoded: colour × (ambient 0.2 + sun 0.6).
    const float received = lin(0.2f) + 0.6f;
    EXPECT_NEAR(lit.r, out(received), 4);
    EXPECT_NEAR(lit.g, out(lin(0.5f) * received), 4);
    EXPECT_LT(lit.b, 4);
    EXPECT_EQ(at({2, 2}).r, 0);  // nothing drawn beside it

    light->object().setActive(false);
    frames(1);
    EXPECT_NEAR(at(centre).r, 51, 4);  // ambient only: 0.2 back out of linear light
}

TEST_F(PlayerFixture, FarMeshesDrawTheirSimplerStandIns) {
    SetUpOpen();
    camera(CameraClear::SolidColor, {0, 0, 0, 1})->farClip = 1500;
    auto capsule = std::make_shared<Mesh>(*Mesh::primitive(PrimitiveMesh::Capsule));
    capsule->lods.clear();
    capsule->buildLods();
    ASSERT_FALSE(capsule->lods.empty());
    MeshRenderer* r = cube({0, 0, 4}, {1, 1, 1, 1}, "Capsule");
    r->sharedMesh.reset(capsule);
    auto* gl = dynamic_cast<GlRenderer*>(RenderWorld::of(engine).backEnd());
    ASSERT_NE(gl, nullptr);
    frames(1);
    EXPECT_EQ(gl->counts().simplified, 0);
    EXPECT_EQ(gl->counts().triangles, capsule->triangleCount());
    r->object().transform().setPosition({0, 0, 600});
    frames(1);
    EXPECT_EQ(gl->counts().simplified, 1);
    EXPECT_EQ(gl->counts().triangles, capsule->lods.back().mesh->triangleCount());
}

TEST_F(PlayerFixture, ClosedAndOpenCastersThrowSunShadowsWhicheverWayTheyFace) {
    RenderWorld::of(engine).setQualityLevel(1);  // sun shadows
    SetUpOpen();
    groundUnderTheSun({0, 12, 0});
    cube({-3, 2, 0}, {1, 1, 1, 1});  // closed: one side of it casts
    for (float x : {0.0f, 3.0f}) {   // open quads, one facing the sun and one facing away
        MeshRenderer* q = cube({x, 2, 0}, {1, 1, 1, 1}, "Card");
        q->mesh = PrimitiveMesh::Quad;
        q->object().transform().setEulerAngles({x == 0 ? 90.0f : -90.0f, 0, 0});
    }
    frames(2);
    auto* gl = dynamic_cast<GlRenderer*>(RenderWorld::of(engine).backEnd());
    ASSERT_NE(gl, nullptr);
    ASSERT_TRUE(gl->counts().shadows);
    const int lit = at(project({0, 0, -3})).r;
    const float reach = 2.0f / std::tan(60.0f * kDeg2Rad);  // how far a point 2 m up throws its shadow
    for (float x : {-3.0f, 0.0f, 3.0f}) EXPECT_LT(at(project({x, 0, reach})).r, lit - 40) << "caster at x " << x;
}

// Hard shadows (quality 1) step from lit to shadowed; soft ones (quality 2) fade over a few
// texels of the map, so pixels along the edge lie in between. (The camera is low: a texel of the
// map is about 2 pixels across.)
TEST_F(PlayerFixture, SoftShadowsFadeAtTheirEdgesAndHardOnesStep) {
    SetUpOpen();
    groundUnderTheSun({0, 2.2f, 0.95f});
    cube({0, 1, 0}, {1, 1, 1, 1});  // its shadow's sides run along z at x = ±0.5
    for (int quality : {1, 2}) {
        RenderWorld::of(engine).setQualityLevel(quality);
        frames(2);
        const Vec2 left = project({-1.5f, 0, 0.95f}), right = project({1.5f, 0, 0.95f});
        const int lit = at(left).r, dark = at(project({0, 0, 0.95f})).r;
        ASSERT_GT(lit, dark + 40) << "quality " << quality;
        int between = 0;
        for (int x = static_cast<int>(left.x); x <= static_cast<int>(right.x); ++x) {
            const int r = at({static_cast<float>(x), left.y}).r;
            between += r > dark + 8 && r < lit - 8;
        }
        // One filtered tap would fade over a single texel, 2 pixels each side here; the four
        // taps of soft shadows over four.
        if (quality == 1) EXPECT_EQ(between, 0);
        else EXPECT_GE(between, 10);
    }
}

// The ground under the camera is the rasteriser's tail when drawn by its far side; without the
// shadow lookup it goes first, with it after what stands on it.
TEST_F(PlayerFixture, TheGroundUnderTheCameraGoesFirstUnlessItReadsTheShadowMap) {
    RenderWorld::of(engine).setQualityLevel(0);
    SetUpOpen();
    Camera* cam = camera(CameraClear::SolidColor, {0, 0, 0, 1});
    cam->object().transform().setPosition({0, 2, -6});
    cam->object().transform().setEulerAngles({15, 0, 0});
    MeshRenderer* ground = cube({0, -0.5f, 0}, {0.4f, 0.6f, 0.3f, 1}, "Ground");
    ground->object().transform().setLocalScale({60, 1, 60});
    for (float x : {-2.0f, 0.0f, 2.0f}) cube({x, 0.5f, 2}, {0.8f, 0.5f, 0.3f, 1});
    Light* light = sun(0.8f);
    light->shadows = true;
    light->object().transform().setEulerAngles({50, 20, 0});
    auto* gl = dynamic_cast<GlRenderer*>(RenderWorld::of(engine).backEnd());
    ASSERT_NE(gl, nullptr);
    if (!gl->softwareRasteriser()) GTEST_SKIP() << "the order holds for a software rasteriser only";
    for (int quality : {0, 1}) {
        SCOPED_TRACE(quality);
        RenderWorld::of(engine).setQualityLevel(quality);
        GlFrameCapture cap;
        gl->captureNextFrame(&cap);
        frames(1);
        ASSERT_EQ(gl->counts().shadows, quality == 1);
        std::vector<const GlFrameCapture::Group*> opaque;
        for (const auto& g : cap.groups)
            if (!g.blended) opaque.push_back(&g);
        ASSERT_EQ(opaque.size(), 4u);
        auto isGround = [](const GlFrameCapture::Group* g) { return g->instances.size() == 1 && g->instances[0][0][0] > 50; };
        EXPECT_TRUE(isGround(quality == 0 ? opaque.front() : opaque.back()));
    }
}

TEST_F(PlayerFixture, FiguresSharingAMeshShareADrawEachInItsOwnPose) {
    SetUpOpen();
    Camera* cam = camera(CameraClear::SolidColor, {0, 0, 0, 1});
    cam->object().transform().setPosition({0, 1, -6});
    RenderWorld::of(engine).settings().ambientLight = {1, 1, 1, 1};
    auto model = makeMannequin({1, 0, 0, 1}, {1, 0, 0, 1});
    auto* gl = dynamic_cast<GlRenderer*>(RenderWorld::of(engine).backEnd());
    ASSERT_NE(gl, nullptr);
    auto figure = [&](float x, float lean) {
        SceneObject* o = scene->createObject("Figure");
        o->setActive(false);
        o->transform().setPosition({x, 0, 0});
        o->addComponent<ModelInstance>()->model.reset(model);
        o->setActive(true);
        // Each figure's own pose: the second leans over from the hips.
        SceneObject* hips = o->findChild("Mannequin/Hips");
        EXPECT_NE(hips, nullptr);
        if (hips) hips->transform().setLocalEulerAngles({0, 0, lean});
        return o;
    };
    figure(-1.5f, 0);
    frames(1);
    const int oneFigure = gl->counts().drawCalls;
    figure(1.5f, 40);
    frames(1);
    EXPECT_EQ(gl->counts().drawCalls, oneFigure);  // the second joined the first one's draws
    EXPECT_EQ(gl->counts().meshes, 2 * gl->counts().drawCalls);
    // Both stand where they are, the second leaning: its head has left the upright spot.
    EXPECT_GT(at(project({-1.5f, 1.0f, 0})).r, 100);
    EXPECT_GT(at(project({1.5f, 1.0f, 0})).r, 100);
    const Rgb uprightHead = at(project({-1.5f, 1.7f, 0})), leaningHeadSpot = at(project({1.5f, 1.7f, 0}));
    EXPECT_GT(uprightHead.r, 100);
    EXPECT_LT(leaningHeadSpot.r, 60);
}

TEST_F(PlayerFixture, PointSpotAndFurtherDirectionalLightsReachByRangeAndCone) {
    SetUpOpen();
    camera(CameraClear::SolidColor, {0, 0, 0, 1});
    RenderWorld::of(engine).settings().ambientLight = {0, 0, 0, 1};
    cube({0, 0, 5}, {1, 1, 1, 1}, "Lit");        // its face towards the camera at z 4.5
    cube({-6, 0, 12}, {1, 1, 1, 1}, "Beyond");    // out of every light's reach
    SceneObject* lamp = scene->createObject("Lamp");
    lamp->transform().setPosition({0, 0, 2.5f});  // 2 m in front of the face
    auto* l = lamp->addComponent<Light>();
    struct Case {
        const char* name;
        LightType type;
        float range, yaw;
        float received;  // linear light on the face
    };
    // Point and spot: (1 - distance / range)²; the spot only inside its cone.
    for (const Case c : {Case{"point", LightType::Point, 10, 0, 0.64f}, Case{"point out of range", LightType::Point, 1.5f, 0, 0},
                         Case{"spot at the face", LightType::Spot, 10, 0, 0.64f}, Case{"spot turned away", LightType::Spot, 10, 180, 0},
                         Case{"second directional", LightType::Directional, 0, 0, 0.5f}}) {
        l->type = c.type;
        l->range = c.range;
        l->spotAngle = 60;
        l->intensity = c.type == LightType::Directional ? 0.5f : 1.0f;
        lamp->transform().setEulerAngles({0, c.yaw, 0});
        frames(1);
        EXPECT_NEAR(at(project({0, 0, 4.5f})).r, out(c.received), 4) << c.name;
        EXPECT_NEAR(at(project({-6, 0, 11.5f})).r, out(c.type == LightType::Directional ? 0.5f : 0), 4) << c.name;
    }
    // Beside a sun, a further directional light adds its own share.
    Light* s = sun(0.25f);
    s->shadows = true;
    frames(1);
    EXPECT_NEAR(at(project({0, 0, 4.5f})).r, out(0.75f), 4);
}

TEST_F(PlayerFixture, FogDarkensTheFarCubeByItsMode) {
    SetUpOpen();
    camera(CameraClear::SolidColor, {0, 0, 0, 1});
    RenderWorld::of(engine).settings().ambientLight = {1, 1, 1, 1};
    cube({-1.5f, 0, 5}, {1, 1, 1, 1}, "Near");
    MeshRenderer* far = cube({12, 0, 80}, {1, 1, 1, 1}, "Far");
    far->object().transform().setLocalScale({6, 6, 6});
    RenderSettings& fog = RenderWorld::of(engine).settings();
    fog.fog = true;
    fog.fogColor = {0, 0, 0, 1};
    struct Case {
        FogMode mode;
        float density;
    };
    for (const Case c : {Case{FogMode::Linear, 0}, Case{FogMode::Exponential, 0.02f}, Case{FogMode::ExponentialSquared, 0.02f}}) {
        fog.fogMode = c.mode;
        fog.fogDensity = c.density;
        fog.fogStartDistance = 0;
        fog.fogEndDistance = 100;
        frames(1);
        // The face seen is 3 units nearer than the cube's centre.
        const float nearDist = glm::length(Vec3(-1.5f, 0, 4.5f)), farDist = glm::length(Vec3(12, 0, 77));
        const Rgb n = at(project({-1.5f, 0, 4.5f})), f = at(project({12, 0, 77}));
        EXPECT_NEAR(n.r, out(fog.fogFactor(nearDist)), 6) << static_cast<int>(c.mode);
        EXPECT_NEAR(f.r, out(fog.fogFactor(farDist)), 6) << static_cast<int>(c.mode);
        EXPECT_LT(f.r + 40, n.r) << static_cast<int>(c.mode);
    }
}

TEST_F(PlayerFixture, TextPixelsLieInsideTheTextRectangle) {
    SetUpOpen();
    camera(CameraClear::SolidColor, {0, 0, 0, 1});
    SceneObject* c = canvas();
    auto* text = widget<UiText>(c, {160, 90}, {200, 40});
    text->text = "Hello <color=#FF0000>red</color>";
    text->fontSize = 24;
    text->alignment = TextAnchor::MiddleCenter;
    frames(1);
    int inside = 0, outside = 0, red = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const Rgb p = at({static_cast<float>(x), static_cast<float>(y)});
            if (p.r + p.g + p.b < 200) continue;
            const bool in = x >= 60 && x < 260 && y >= 70 && y < 110;
            (in ? inside : outside)++;
            if (in && p.r > 150 && p.g < 60) ++red;
        }
    EXPECT_GT(inside, 150);
    EXPECT_EQ(outside, 0);
    EXPECT_GT(red, 30);  // the tagged word in its own colour
}

TEST_F(PlayerFixture, PointerOverButtonShowsHighlightedPictureAndClickRunsItsList) {
    SetUpOpen();
    camera(CameraClear::SolidColor, {0, 0, 0, 1});
    SceneObject* c = canvas();
    auto* image = widget<UiImage>(c, {100, 90}, {80, 40});
    image->setSprite(Sprite::ofTexture(Texture::solid(4, 4, {1, 0, 0, 1})));
    auto* button = image->object().addComponent<UiButton>();
    button->transition = ButtonTransition::SpriteSwap;
    button->highlightedSprite.reset(Sprite::ofTexture(Texture::solid(4, 4, {0, 1, 0, 1})));
    int clicks = 0;
    button->onClick.addListener([&] { ++clicks; });

    pushMouse(SDL_MOUSEMOTION, 250, 20);  // away from it
    frames(2);
    EXPECT_GT(at({100, 90}).r, 200);
    EXPECT_LT(at({100, 90}).g, 30);

    pushMouse(SDL_MOUSEMOTION, 100, 90);
    frames(2);
    EXPECT_LT(at({100, 90}).r, 30);
    EXPECT_GT(at({100, 90}).g, 200);
    EXPECT_EQ(clicks, 0);

    pushMouse(SDL_MOUSEBUTTONDOWN, 100, 90);
    pushMouse(SDL_MOUSEBUTTONUP, 100, 90);
    frames(1);
    EXPECT_EQ(clicks, 1);

    // A press beside it and a release on it is no click.
    pushMouse(SDL_MOUSEBUTTONDOWN, 250, 20);
    frames(1);
    pushMouse(SDL_MOUSEBUTTONUP, 100, 90);
    frames(1);
    EXPECT_EQ(clicks, 1);
}

TEST_F(PlayerFixture, GamepadSticksMoveTheLookAndTheWalkAndRestHandsThemBack) {
    SetUpOpen();
    Input& in = Input::of(engine);
    auto axis = [&](Uint8 which, Sint16 value) {
        SDL_Event e{};
        e.type = SDL_CONTROLLERAXISMOTION;
        e.caxis.which = 7;
        e.caxis.axis = which;
        e.caxis.value = value;
        ASSERT_EQ(SDL_PushEvent(&e), 1);
    };
    axis(SDL_CONTROLLER_AXIS_RIGHTX, 32767);
    axis(SDL_CONTROLLER_AXIS_RIGHTY, -32767);  // pushed up: look up
    axis(SDL_CONTROLLER_AXIS_LEFTY, -32767);   // pushed forward: walk forward
    axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
    frames(1);
    EXPECT_GT(in.getAxis("Mouse X"), 0.2f);
    EXPECT_GT(in.getAxis("Mouse Y"), 0.2f);
    EXPECT_NEAR(in.getAxis("Vertical"), 1.0f, 0.01f);
    EXPECT_TRUE(in.getButton("Fire1"));

    axis(SDL_CONTROLLER_AXIS_RIGHTX, 2000);  // inside the dead zone
    axis(SDL_CONTROLLER_AXIS_RIGHTY, 0);
    axis(SDL_CONTROLLER_AXIS_LEFTY, 0);
    axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 0);
    frames(1);
    EXPECT_EQ(in.getAxis("Mouse X"), 0.0f);
    EXPECT_EQ(in.getAxis("Vertical"), 0.0f);
    EXPECT_FALSE(in.getButton("Fire1"));
}

TEST_F(PlayerFixture, KeysFeedTheGameThroughTheBindingsAndF1OpensTheInspector) {
    DesktopOptions o = options();
    std::ofstream(o.settingsPath) << "bind.reload = T\n";
    open(o);
    auto key = [&](SDL_Scancode sc, Uint32 type) {
        SDL_Event e{};
        e.type = type;
        e.key.keysym.scancode = sc;
        e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        ASSERT_EQ(SDL_PushEvent(&e), 1);
    };
    Input& in = Input::of(engine);
    key(SDL_SCANCODE_T, SDL_KEYDOWN);
    frames(1);
    EXPECT_TRUE(in.getKeyDown("R"));
    key(SDL_SCANCODE_T, SDL_KEYUP);
    key(SDL_SCANCODE_R, SDL_KEYDOWN);
    frames(1);
    EXPECT_FALSE(in.getKey("R"));

    EXPECT_FALSE(player->inspectorOpen());
    key(SDL_SCANCODE_F1, SDL_KEYDOWN);
    scene->createObject("Selected")->addComponent<Camera>();
    frames(2);
    EXPECT_TRUE(player->inspectorOpen());
}

TEST_F(PlayerFixture, ScreenshotRunWritesTheLastOfItsFrames) {
    camera(CameraClear::SolidColor, {0, 1, 0, 1});
    DesktopOptions o = options();
    o.keepLastFrame = false;
    o.screenshotPath = scratch() / "shot.png";
    o.screenshotFrames = 3;
    std::filesystem::remove(o.screenshotPath);
    std::string why;
    if (!desktopAvailable(o, why)) GTEST_SKIP() << why;
    ASSERT_EQ(runDesktop(engine, o), 0);
    std::string error;
    auto shot = Texture::loadImage(o.screenshotPath, error);
    ASSERT_TRUE(shot) << error;
    EXPECT_EQ(shot->width(), kW);
    EXPECT_EQ(shot->height(), kH);
    EXPECT_NEAR(shot->pixel(10, 10).g, 1.0f, 0.01f);
    EXPECT_EQ(engine.clock().frameCount(), 3u);
}

TEST(DesktopAvailability, NoDisplayAndNoOffscreenRequestMeansHeadless) {
    const char* display = std::getenv("DISPLAY");
    const std::string saved = display ? display : "";
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    const std::string savedDriver = driver ? driver : "";
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("SDL_VIDEODRIVER");
    std::string why;
    EXPECT_FALSE(desktopAvailable(why));
    EXPECT_NE(why.find("no display"), std::string::npos) << why;
    DesktopOptions dummy;
    dummy.videoDriver = "dummy";
    EXPECT_FALSE(desktopAvailable(dummy, why));
    EXPECT_NE(why.find("no OpenGL"), std::string::npos) << why;
    if (!saved.empty()) setenv("DISPLAY", saved.c_str(), 1);
    if (!savedDriver.empty()) setenv("SDL_VIDEODRIVER", savedDriver.c_str(), 1);
}

// A real X window: an Xvfb of the test's own, started and stopped here.
TEST_F(PlayerFixture, RealWindowUnderXvfbDrawsTheSameScene) {
    Xvfb x;
    if (!x.skip.empty()) GTEST_SKIP() << x.skip;
    setenv("DISPLAY", x.display.c_str(), 1);

    open(options("x11"));
    if (IsSkipped()) return;
    EXPECT_EQ(player->videoDriver(), "x11");
    camera(CameraClear::SolidColor, {0, 0, 0.5f, 1});
    RenderWorld::of(engine).settings().ambientLight = {0.2f, 0.2f, 0.2f, 1};
    cube({0, 0, 5}, {1, 0, 0, 1});
    sun(0.8f);
    frames(3);
    EXPECT_EQ(w, kW);
    EXPECT_NEAR(at({kW / 2.0f, kH - 2.0f}).b, 128, 2);
    EXPECT_NEAR(at(project({0, 0, 5})).r, out(lin(0.2f) + 0.8f), 4);
    player->close();
    unsetenv("DISPLAY");
}
