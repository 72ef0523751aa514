// The weapon pictures of the armory's strip and the briefing are drawn from the weapons' own
// models, so that they always match what the 3D display and the level show. Each model is drawn
// side on, muzzle to the right, twice (on black and on white); the difference between the two
// gives every pixel's coverage, so the picture keeps soft edges on any backdrop.
//
// LONGSHOT_WRITE_WEAPON_PICTURES=1 writes content/assets/frontend/ui/weapon<N>.png; otherwise the
// test checks that the pictures in the tree are the ones the models give now.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

#include "platform/desktop/desktop.h"
#include "platform/render/camera.h"
#include "platform/render/texture.h"
#include "platform/runtime/log.h"
#include "platform/runtime/scene_object.h"

namespace longshot {
namespace {

namespace fs = std::filesystem;

constexpr int kW = 256, kH = 128;

struct Picture {
    const char* model;
    // The model's extent in its own axes (length along z, height along y) and centre.
    float length, height;
    float cy, cz;
    // Laid on its side (the bow, which stands taller than it is long), so it fills the picture.
    bool lying = false;
};

// Shop order: weapon n of the armory.
const Picture kPictures[] = {
    {"pistol", 0.222f, 0.174f, 0.017f, 0.049f},
    {"shotgun", 1.14f, 0.155f, 0.0375f, 0.21f},
    {"pump_shotgun", 0.81f, 0.182f, 0.011f, 0.175f},
    {"burst_rifle", 0.75f, 0.27f, 0.015f, 0.145f},
    {"sniper_rifle", 1.27f, 0.235f, 0.0575f, 0.285f},
    {"sniper_rifle_heavy", 1.505f, 0.379f, -0.0145f, 0.4025f},
    {"assault_rifle", 1.08f, 0.265f, 0.0025f, 0.21f},
    {"knife", 0.29f, 0.06f, 0.0f, 0.085f},
    {"bow", 0.323f, 1.246f, 0.0f, -0.1415f, true},
    {"grenade", 0.077f, 0.101f, 0.0535f, -0.0085f},
};

std::string sceneText(const Picture& p) {
    // Orthographic, 2:1: the view is 4 * size wide and 2 * size high.
    const float across = p.lying ? p.height : p.length, up = p.lying ? p.length : p.height;
    const float size = std::max(across * 1.12f / 4.0f, up * 1.2f / 2.0f);
    // Turned a quarter to the right, the model's z runs along the screen's x.
    char buf[2048];
    std::snprintf(buf, sizeof buf, R"({
      "objects": [
        {"name": "Look", "components": [{"type": "SceneRenderSettings", "ambientLight": [0.6, 0.62, 0.68, 1]}]},
        {"name": "Cam", "tag": "MainCamera", "position": [0, 0, -4],
         "components": [{"type": "Camera", "orthographic": true, "orthographicSize": %.4f, "clearFlags": "SolidColor",
                         "backgroundColor": [0, 0, 0, 1], "nearClip": 0.1, "farClip": 10}]},
        {"name": "Key", "rotation": [30, 25, 0], "components": [{"type": "Light", "intensity": 1.2, "fields": {"type": "Directional"}}]},
        {"name": "Stand", "rotation": [0, 0, %d], "children": [
          {"name": "Weapon", "rotation": [0, 90, 0], "position": [%.4f, %.4f, 0],
           "components": [{"type": "ModelInstance", "model": "models/%s.glb", "castShadows": false, "receiveShadows": false}]}]}
      ]
    })",
                  size, p.lying ? 90 : 0, -p.cz, -p.cy, p.model);
    return buf;
}

struct WeaponPictures : ::testing::Test {
    std::unique_ptr<Engine> engine;
    std::unique_ptr<DesktopPlayer> player;

    void SetUp() override {
        log::setQuiet(true);
        EngineOptions o;
        o.contentDir = LONGSHOT_SOURCE_DIR "/content";
        o.headless = true;
        engine = std::make_unique<Engine>(std::move(o));
    }
    void TearDown() override {
        if (player) player->close();
    }
    bool open() {
        DesktopOptions d;
        d.width = kW;
        d.height = kH;
        d.videoDriver = "offscreen";
        d.showWindow = false;
        d.keepLastFrame = true;
        d.vsync = false;
        d.frameCap = 0;
        const fs::path scratch = fs::temp_directory_path() / ("longshot-weapon-pictures-" + std::to_string(::getpid()));
        fs::create_directories(scratch);
        d.settingsPath = scratch / "settings";
        d.dataDir = scratch;
        player = std::make_unique<DesktopPlayer>(*engine, d);
        std::string error;
        return player->open(error);
    }
    std::vector<std::uint8_t> draw(Color background) {
        engine->findObject("/Cam")->getComponent<Camera>()->backgroundColor = background;
        player->step(0.02f);
        player->step(0.02f);
        std::vector<std::uint8_t> px;
        int w = 0, h = 0;
        EXPECT_TRUE(player->readPixels(px, w, h));
        EXPECT_EQ(w, kW);
        EXPECT_EQ(h, kH);
        return px;
    }
};

TEST_F(WeaponPictures, MatchTheModels) {
    const char* write = std::getenv("LONGSHOT_WRITE_WEAPON_PICTURES");
    const bool writing = write && std::string(write) == "1";
    engine->loadSceneText(sceneText(kPictures[0]), "weapon-picture");
    if (!open()) GTEST_SKIP() << "no GL through SDL's offscreen driver";
    for (std::size_t n = 0; n < std::size(kPictures); ++n) {
        SCOPED_TRACE(kPictures[n].model);
        engine->loadSceneText(sceneText(kPictures[n]), "weapon-picture");
        player->step(0.02f);
        const std::vector<std::uint8_t> black = draw({0, 0, 0, 1});
        const std::vector<std::uint8_t> white = draw({1, 1, 1, 1});
        ASSERT_EQ(black.size(), white.size());
        // Coverage and colour of the model alone.
        std::vector<Color> model(static_cast<std::size_t>(kW * kH));
        int covered = 0;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                const std::size_t i = static_cast<std::size_t>((y * kW + x) * 4);
                float spread = 0;
                for (int c = 0; c < 3; ++c) spread += (white[i + c] - black[i + c]) / 255.0f;
                const float a = std::clamp(1.0f - spread / 3.0f, 0.0f, 1.0f);
                Color c{0, 0, 0, 0};
                if (a > 0.004f) {
                    c = {std::min(1.0f, black[i] / 255.0f / a), std::min(1.0f, black[i + 1] / 255.0f / a),
                         std::min(1.0f, black[i + 2] / 255.0f / a), a};
                    if (a > 0.5f) ++covered;
                }
                model[static_cast<std::size_t>(y * kW + x)] = c;
            }
        // The skin's look: the weapon lifted to light steel over a dark two-pixel outline, so it
        // reads on the dark tiles.
        Texture picture(kW, kH);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                float outline = 0;
                for (int dy = -2; dy <= 2; ++dy)
                    for (int dx = -2; dx <= 2; ++dx) {
                        const int sx = x + dx, sy = y + dy;
                        if (sx < 0 || sy < 0 || sx >= kW || sy >= kH || dx * dx + dy * dy > 5) continue;
                        outline = std::max(outline, model[static_cast<std::size_t>(sy * kW + sx)].a);
                    }
                const Color m = model[static_cast<std::size_t>(y * kW + x)];
                const Color edge{0.06f, 0.08f, 0.12f, 1};
                const auto lift = [](float v) { return 0.42f + 0.58f * v; };
                const float a = m.a + outline * (1 - m.a);
                Color c{0, 0, 0, 0};
                if (a > 0) {
                    const auto mix = [&](float mv, float ev) { return (lift(mv) * m.a + ev * outline * (1 - m.a)) / a; };
                    c = {mix(m.r, edge.r), mix(m.g, edge.g), mix(m.b, edge.b), a};
                }
                picture.setPixel(x, y, c);
            }
        // A model that did not draw (a missing file, a camera looking past it) leaves an empty picture.
        EXPECT_GT(covered, kW * kH / 200);
        const fs::path file = fs::path(LONGSHOT_SOURCE_DIR) / "content/assets/frontend/ui" / ("weapon" + std::to_string(n) + ".png");
        std::string error;
        if (writing) {
            ASSERT_TRUE(picture.savePng(file, error)) << error;
            continue;
        }
        auto stored = Texture::loadImage(file, error);
        ASSERT_TRUE(stored) << error << " (LONGSHOT_WRITE_WEAPON_PICTURES=1 writes it)";
        ASSERT_EQ(stored->width(), kW);
        ASSERT_EQ(stored->height(), kH);
        // Coverage agrees closely; drivers may round an edge pixel differently.
        int far = 0;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                if (std::abs(stored->pixel(x, y).a - picture.pixel(x, y).a) > 0.25f) ++far;
        EXPECT_LT(far, kW * kH / 100);
    }
}

}  // namespace
}  // namespace longshot
