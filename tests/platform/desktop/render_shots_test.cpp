// Pictures through the real renderer compared with reference images kept beside this file, so a
// change that breaks the picture is caught: a skinned character close up, a level-like overview
// with sun shadows, and a scope's narrow view. The comparison allows small differences (driver
// rounding, a texel of shadow edge); LONGSHOT_UPDATE_REFERENCES=1 writes new references.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "platform/desktop/desktop.h"
#include "platform/desktop/level_scene.h"
#include "platform/runtime/log.h"

using namespace longshot;
namespace fs = std::filesystem;

namespace {

// References are compared at exactly this size, so changing either number means writing every
// reference again. At 480 by 270 there are 129600 pixels and 388800 colour channels, so the 1 %
// limit in compare() allows 3888 channels to be far off.
constexpr int kW = 480, kH = 270;

fs::path referenceDir() { return fs::path(LONGSHOT_SOURCE_DIR) / "tests/platform/desktop/reference"; }

// The player is built on the engine and declared after it, so it is destroyed first.
struct Shots : ::testing::Test {
    Engine engine;
    std::unique_ptr<DesktopPlayer> player;

    void SetUp() override {
        log::setQuiet(true);
        engine.newScene("Shots");
    }
    // Each test calls this before building its scene. The quality level is set before the player
    // exists, because a level already chosen wins over a default that a window sets later, and the
    // picture must not depend on the machine's GL renderer.
    void open(int quality) {
        RenderWorld::of(engine).setQualityLevel(quality);
        DesktopOptions o;
        o.width = kW;
        o.height = kH;
        o.videoDriver = "offscreen";
        o.showWindow = false;
        o.keepLastFrame = true;
        o.vsync = false;
        o.frameCap = 0;
        // The process id keeps runs side by side from sharing a settings file, and the player's
        // own settings stay out of the picture.
        const fs::path scratch = fs::temp_directory_path() / ("longshot-shots-" + std::to_string(::getpid()));
        fs::create_directories(scratch);
        o.settingsPath = scratch / "settings";
        o.dataDir = scratch;
        player = std::make_unique<DesktopPlayer>(engine, o);
        std::string error;
        if (!player->open(error)) GTEST_SKIP() << "no GL through SDL's offscreen driver: " << error;
    }

    // Runs frames and compares the last one with the reference of that name.
    void compare(const std::string& name, int frames) {
        // The step is a fixed 0.02 rather than measured time, so animation reaches the same pose
        // on a fast or slow machine.
        for (int i = 0; i < frames; ++i) player->step(0.02f);
        std::vector<std::uint8_t> px;
        int w = 0, h = 0;
        ASSERT_TRUE(player->readPixels(px, w, h));
        auto shot = std::make_shared<Texture>(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const std::uint8_t* p = &px[static_cast<std::size_t>((y * w + x) * 4)];
                shot->setPixel(x, y, {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, 1});
            }
        const fs::path ref = referenceDir() / (name + ".png");
        std::string error;
        const char* update = std::getenv("LONGSHOT_UPDATE_REFERENCES");
        // Only the exact value "1" writes; "0" or an empty value still compares. The run then ends
        // as skipped, so writing a reference never counts as having matched one.
        if (update && std::string(update) == "1") {
            ASSERT_TRUE(shot->savePng(ref, error)) << error;
            GTEST_SKIP() << "wrote " << ref;
        }
        auto expected = Texture::loadImage(ref, error);
        ASSERT_TRUE(expected) << error << " (LONGSHOT_UPDATE_REFERENCES=1 writes it)";
        // Both sizes must agree before the loop below, which uses one offset for both pixel
        // arrays.
        ASSERT_EQ(expected->width(), w);
        ASSERT_EQ(expected->height(), h);
        double sum = 0;
        int far = 0;
        // Four bytes make a pixel and c stops at 2, so alpha is left out.
        for (std::size_t i = 0; i < px.size(); i += 4)
            for (int c = 0; c < 3; ++c) {
                const int d = std::abs(static_cast<int>(shot->pixels()[i + static_cast<std::size_t>(c)]) -
                                       static_cast<int>(expected->pixels()[i + static_cast<std::size_t>(c)]));
                sum += d;
                if (d > 48) ++far;
            }
        const double mean = sum / (static_cast<double>(w) * h * 3);
        const double farShare = far / (static_cast<double>(w) * h * 3);
        // The two limits catch different damage. Every channel off by 3 gives a mean of 3 and
        // fails the first, though no channel is far off. With 2 % of channels off by 60 and the
        // rest equal, the mean is only 1.2, but the share fails the second.
        if (mean > 2.0 || farShare > 0.01) {
            const fs::path got = fs::temp_directory_path() / (name + "-actual.png");
            shot->savePng(got, error);
            ADD_FAILURE() << name << ": mean difference " << mean << " (at most 2), " << farShare * 100
                          << " % of channels off by more than 48 (at most 1 %); the picture is in " << got;
        }
    }
};

}  // namespace

TEST_F(Shots, SkinnedCharacterCloseUp) {
    open(1);
    Scene& s = *engine.activeScene();
    levelscene::Options o;
    o.props = 0;
    o.characters = 0;
    o.particles = 0;
    levelscene::Built b = levelscene::build(engine, o);
    SceneObject* figure = levelscene::character(s, makeMannequin(), levelscene::walker(), {0, 0, 0}, 160, 1);
    (void)figure;
    b.camera->transform().setPosition({0.4f, 1.35f, 2.4f});
    b.camera->transform().lookAt({0, 1.0f, 0});
    // 18 steps of 0.02 put the walk at 0.36 s; another count shows another pose and needs a new
    // reference.
    compare("character_close_up", 18);  // mid-stride
}

TEST_F(Shots, LevelOverviewWithSunShadows) {
    open(1);
    levelscene::Options o;
    o.props = 250;
    o.characters = 16;
    levelscene::Built b = levelscene::build(engine, o);
    b.camera->transform().setPosition({0, 9, -14});
    b.camera->transform().setEulerAngles({22, 0, 0});
    compare("level_overview", 10);
}

TEST_F(Shots, ScopeViewOfAFarTarget) {
    open(0);
    levelscene::Options o;
    o.props = 250;
    o.characters = 0;
    o.particles = 0;
    levelscene::Built b = levelscene::build(engine, o);
    // The figure stands 78 units ahead of the camera, from z -8 to z 70, and one to the side, so
    // only the narrow field of view makes it large enough to judge.
    levelscene::character(*engine.activeScene(), makeMannequin({0.5f, 0.15f, 0.12f, 1}), levelscene::walker(), {1, 0, 70}, 200, 1);
    b.camera->fieldOfView = 5;
    b.camera->transform().setPosition({0, 1.6f, -8});
    b.camera->transform().lookAt({1, 1.1f, 70});
    compare("scope_view", 6);
}
