// The player's quality setting: read from the settings file, and how it meets the game's own
// detail switch and the window's default for its GL renderer.
#include <gtest/gtest.h>

#include "platform/desktop/inspector.h"
#include "platform/desktop/player_settings.h"
#include "platform/render/render_world.h"
#include "platform/runtime/log.h"

using namespace longshot;

TEST(QualitySetting, ReadsAutoOrALevelAndRefusesOthers) {
    struct Case {
        const char* text;
        int quality;
        bool problem;
    } cases[] = {{"quality = auto", -1, false}, {"quality = 2", 2, false}, {"quality = 0\nshow_frame_time = true", 0, false},
                 {"quality = 3", -1, true},      {"quality = high", -1, true}};
    for (const Case& c : cases) {
        std::vector<std::string> problems;
        const PlayerSettings s = PlayerSettings::parse(c.text, "settings", problems);
        EXPECT_EQ(s.quality, c.quality) << c.text;
        EXPECT_EQ(!problems.empty(), c.problem) << c.text;
    }
    std::vector<std::string> problems;
    EXPECT_TRUE(PlayerSettings::parse("show_frame_time = true", "settings", problems).showFrameTime);
    // The written defaults read back to the same settings.
    const PlayerSettings back = PlayerSettings::parse(PlayerSettings{}.toText(), "settings", problems);
    EXPECT_TRUE(problems.empty()) << problems.front();
    EXPECT_EQ(back.quality, -1);
    EXPECT_FALSE(back.showFrameTime);
}

TEST(QualitySetting, APinnedLevelOutranksTheGameAndTheDriverDefault) {
    log::setQuiet(true);
    {
        Engine engine;
        RenderWorld& w = RenderWorld::of(engine);
        w.setDefaultQualityLevel(0);  // a software rasteriser, nobody chose
        EXPECT_EQ(w.qualityLevel(), 0);
        w.setQualityLevel(1);         // the game's detail switch
        w.setDefaultQualityLevel(0);  // too late: a level was chosen
        EXPECT_EQ(w.qualityLevel(), 1);
    }
    {
        Engine engine;
        RenderWorld& w = RenderWorld::of(engine);
        applyQualitySetting(engine, -1);
        EXPECT_FALSE(w.qualityPinned());
        applyQualitySetting(engine, 2);
        w.setQualityLevel(0);
        w.setDefaultQualityLevel(0);
        EXPECT_EQ(w.qualityLevel(), 2);
    }
}
