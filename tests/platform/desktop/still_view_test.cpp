// A window that gets no input turns nothing: the first pointer position a window learns (SDL
// reports where the pointer already is when the window maps under it) is a position, not a
// motion from (0, 0), so the look axes that turn the player's view read 0 frame after frame.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/desktop/desktop.h"
#include "platform/input/input.h"
#include "platform/render/camera.h"
#include "platform/runtime/log.h"
#include "platform/desktop/xvfb.h"

extern char** environ;

using namespace longshot;

namespace {

std::filesystem::path scratch() {
    auto d = std::filesystem::temp_directory_path() / ("longshot-still-" + std::to_string(::getpid()));
    std::filesystem::create_directories(d);
    return d;
}

struct StillView : ::testing::Test {
    Engine engine;
    std::unique_ptr<DesktopPlayer> player;

    void SetUp() override {
        log::setQuiet(true);
        engine.newScene();
        SceneObject* cam = engine.activeScene()->createObject("Camera");
        cam->tag = "MainCamera";
        cam->addComponent<Camera>();
    }
    void TearDown() override {
        if (player) player->close();
    }
    bool open(const std::string& driver, std::string& error) {
        DesktopOptions o;
        o.width = 320;
        o.height = 180;
        o.videoDriver = driver;
        o.showWindow = driver != "offscreen";
        o.vsync = false;
        o.frameCap = 0;
        o.settingsPath = scratch() / "settings";
        o.dataDir = scratch();
        player = std::make_unique<DesktopPlayer>(engine, std::move(o));
        return player->open(error);
    }
    // Frames with the pointer free, then kept in the window (the mouse steers the view), then
    // free again: the look axes and the pointer's motion stay 0 throughout.
    void expectStill(int framesEach) {
        Input& in = Input::of(engine);
        for (bool confined : {false, true, false}) {
            in.setPointerConfined(confined);
            for (int i = 0; i < framesEach; ++i) {
                player->step(0.02f);
                SCOPED_TRACE("frame " + std::to_string(i) + (confined ? ", pointer confined" : ", pointer free"));
                ASSERT_EQ(in.getAxis("Mouse X"), 0.0f);
                ASSERT_EQ(in.getAxis("Mouse Y"), 0.0f);
                ASSERT_EQ(in.pointerDelta(), Vec2(0, 0));
            }
        }
    }
};

TEST_F(StillView, ARealWindowUnderXWithNoInputDoesNotTurnTheView) {
    Xvfb x;
    if (!x.skip.empty()) GTEST_SKIP() << x.skip;
    const char* before = std::getenv("DISPLAY");
    const std::string saved = before ? before : "";
    setenv("DISPLAY", x.display.c_str(), 1);
    std::string error;
    const bool opened = open("x11", error);
    if (!opened) {
        if (saved.empty()) unsetenv("DISPLAY");
        else setenv("DISPLAY", saved.c_str(), 1);
        GTEST_SKIP() << "no window under Xvfb: " << error;
    }
    EXPECT_EQ(player->videoDriver(), "x11");
    // The window maps under the pointer (the screen's centre): SDL tells where it is.
    expectStill(100);
    player->close();
    if (saved.empty()) unsetenv("DISPLAY");
    else setenv("DISPLAY", saved.c_str(), 1);
}

TEST_F(StillView, TheFirstPointerPositionIsAPlaceNotAMotion) {
    std::string error;
    if (!open("offscreen", error)) GTEST_SKIP() << "no GL through SDL's offscreen driver: " << error;
    Input& in = Input::of(engine);
    auto move = [](int x, int y) {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.x = x, e.motion.y = y;
        ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
    };
    move(200, 100);
    player->step(0.02f);
    EXPECT_EQ(in.pointerPosition(), Vec2(200, 80));  // counted from the bottom
    EXPECT_EQ(in.pointerDelta(), Vec2(0, 0));
    EXPECT_EQ(in.getAxis("Mouse X"), 0.0f);
    move(210, 100);  // a real motion after it counts
    player->step(0.02f);
    EXPECT_EQ(in.pointerDelta(), Vec2(10, 0));
    player->step(0.02f);
    EXPECT_EQ(in.pointerDelta(), Vec2(0, 0));
    expectStill(20);
}

}  // namespace
