// The skin as drawn: styled widgets through the desktop player's painter, pixels read back.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "platform/desktop/desktop.h"
#include "platform/render/camera.h"
#include "platform/runtime/log.h"
#include "platform/ui/canvas.h"
#include "platform/ui/ui_button.h"
#include "platform/ui/ui_image.h"
#include "platform/ui/ui_rect.h"
#include "platform/ui/ui_text.h"

using namespace longshot;

namespace {

// The tests place widgets around (160, 90), the middle of this window, and sample fixed pixels, so
// a new size means new coordinates.
constexpr int kW = 320, kH = 180;

EngineOptions withContent() {
    EngineOptions o;
    o.contentDir = std::filesystem::path(LONGSHOT_SOURCE_DIR) / "content";
    return o;
}

// Members are destroyed in reverse order, so the player goes before the engine it draws from.
struct SkinFixture : ::testing::Test {
    Engine engine{withContent()};
    Scene* scene = engine.newScene();
    std::unique_ptr<DesktopPlayer> player;
    std::vector<std::uint8_t> pixels;
    int w = 0, h = 0;
    SceneObject* canvas = nullptr;

    void SetUp() override {
        log::setQuiet(true);
        SceneObject* cam = scene->createObject("Camera");
        cam->tag = "MainCamera";
        auto* c = cam->addComponent<Camera>();
        c->clearFlags = CameraClear::SolidColor;
        c->backgroundColor = {1, 1, 1, 1};  // a white sky: the hardest background for white texts
        canvas = scene->createObject("Canvas");
        // One canvas unit is one pixel in this mode, which lets the tests use widget coordinates
        // directly as arguments to lum().
        canvas->addComponent<Canvas>()->scaleMode = CanvasScaleMode::ConstantPixelSize;

        DesktopOptions o;
        o.width = kW, o.height = kH, o.videoDriver = "offscreen", o.showWindow = false, o.keepLastFrame = true;
        o.vsync = false, o.frameCap = 0;
        const auto dir = std::filesystem::temp_directory_path() / ("longshot-skin-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        o.settingsPath = dir / "settings", o.dataDir = dir;
        player = std::make_unique<DesktopPlayer>(engine, std::move(o));
        std::string error;
        // A skip inside SetUp keeps the test body from running, so the tests may use the player
        // without checking it.
        if (!player->open(error)) GTEST_SKIP() << "no GL through SDL's offscreen driver: " << error;
    }
    // Only the last frame is read back. A change to a widget shows in lum() only after another
    // call to this.
    void frames(int n) {
        for (int i = 0; i < n; ++i) player->step(0.02f);
        ASSERT_TRUE(player->readPixels(pixels, w, h));
    }
    // Brightness (0..255) at a screen point from the bottom-left corner.
    int lum(int x, int y) const {
        // Rows are stored from the top while y counts from the bottom, hence the flip: in a 320 by
        // 180 frame, (80, 90) is row 89, and its bytes start at (89 * 320 + 80) * 4 = 114240.
        // Nothing checks the range, so the point must lie inside the frame.
        const std::uint8_t* q = &pixels[static_cast<std::size_t>(((h - 1 - y) * w + x) * 4)];
        return (q[0] + q[1] + q[2]) / 3;
    }
    template <class G>
    G* widget(SceneObject* parent, Vec2 centre, Vec2 size, const char* name = "Widget") {
        SceneObject* o = scene->createObject(name, parent);
        auto* r = o->addComponent<UiRect>();
        // Both anchors sit in the parent's bottom-left corner, so the position is in screen pixels
        // and sizeDelta is the full size. A centre of (80, 90) with size 120 by 120 covers x 20 to
        // 140 and y 30 to 150.
        r->anchorMin = r->anchorMax = {0, 0};
        r->anchoredPosition = centre;
        r->sizeDelta = size;
        return o->addComponent<G>();
    }
};

}  // namespace

TEST_F(SkinFixture, PanelsAreDarkWithARimAndAShadowAndHudTextsCarryAnOutline) {
    auto* panel = widget<UiImage>(canvas, {80, 90}, {120, 120});
    panel->style = "panel";
    auto* hud = widget<UiText>(canvas, {240, 90}, {120, 60});
    hud->style = "hud";
    hud->text = "88";
    hud->alignment = TextAnchor::MiddleCenter;
    frames(2);
    EXPECT_LT(lum(80, 90), 80) << "the panel's navy face";
    // The panel's left edge is at x 20, so this compares a point 2 px inside it, on the rim, with
    // one 10 px inside, on the face. The shadow check below looks 4 px under the bottom edge at y
    // 30.
    EXPECT_GT(lum(80 - 58, 90), lum(80 - 50, 90) + 40) << "a light rim around the face";
    EXPECT_LT(lum(80, 90 - 64), 235) << "the drop shadow below the panel";
    EXPECT_GT(lum(5, 5), 245) << "the sky far from everything";
    // White glyphs on white: only the outline makes them visible.
    int dark = 0;
    // Counts the dark pixels among the 5000 in a 100 by 50 box around the text's centre.
    for (int x = 190; x < 290; ++x)
        for (int y = 65; y < 115; ++y) dark += lum(x, y) < 60;
    EXPECT_GT(dark, 30);

    panel->style = "no such style";  // drawn as set on the widget: a plain white rectangle
    frames(1);
    EXPECT_GT(lum(80, 90), 245);
}

TEST_F(SkinFixture, StyledButtonsShowTheirStatePictureAndShrinkWhilePressed) {
    auto* image = widget<UiImage>(canvas, {160, 90}, {200, 80}, "Go");
    auto* button = image->object().addComponent<UiButton>();
    button->style = "primary";
    frames(2);
    // The button spans x 60 to 260, so x 64 is just inside its left edge. Pressed, it is 188 px
    // wide and starts at x 66, which leaves the point at x 63 showing sky.
    const int normalEdge = lum(160 - 96, 90), normalFace = lum(160, 90);
    EXPECT_LT(normalEdge, 230) << "the button reaches its rectangle's edge";

    button->setPressed(true);
    frames(1);
    // 0.94 of 200 px leaves 6 px of sky on each side.
    EXPECT_GT(lum(160 - 97, 90), 240);
    EXPECT_NE(lum(160, 90), normalFace) << "the pressed picture is darker";

    // The press is released first, so the picture measured next is the disabled one.
    button->setPressed(false);
    button->interactable = false;
    frames(1);
    // The channels are read one by one because the average from lum() cannot tell grey from amber.
    // Grey has red and blue close together; amber has far more red.
    const std::uint8_t* q = &pixels[static_cast<std::size_t>(((h - 1 - 90) * w + 160) * 4)];
    EXPECT_LT(std::abs(q[0] - q[2]), 60) << "disabled is grey, not amber";
}

// Every pixel's angle around the centre decides whether the fill should cover it, and that is
// compared with the black actually drawn on the white sky. The cases use all four origins and both
// directions, with sweeps below and above half a turn.
TEST_F(SkinFixture, RadialFillsCoverExactlyTheirSweepOfTheRectangle) {
    const Vec2 centre{160, 90}, size{200, 120};
    auto* image = widget<UiImage>(canvas, centre, size);
    image->color = {0, 0, 0, 1};
    image->type = ImageType::Filled;
    image->fillMethod = FillMethod::Radial360;
    struct Case {
        float fill;
        int origin;  // 0 bottom, 1 right, 2 top, 3 left
        bool clockwise;
    };
    const Case cases[] = {{0.3f, 0, true}, {0.7f, 1, false}, {0.55f, 2, true}, {0.95f, 3, false}, {0.1f, 3, true}, {0.6f, 0, false}};
    // Angles run anticlockwise from the right with y upwards, indexed by origin, so bottom is -90
    // degrees.
    const float pi = 3.14159265f, starts[4] = {-pi / 2, 0, pi / 2, pi};
    for (const Case& c : cases) {
        image->fillAmount = c.fill;
        image->fillOrigin = c.origin;
        image->fillClockwise = c.clockwise;
        frames(1);
        const float start = starts[c.origin], dir = c.clockwise ? -1.0f : 1.0f, span = 2 * pi * c.fill;
        // Unit vectors along the two straight edges of the sweep. For 0.3 clockwise from the
        // bottom, the sweep is 108 degrees and runs from -90 through the left side to -198.
        const Vec2 edges[2] = {{std::cos(start), std::sin(start)}, {std::cos(start + dir * span), std::sin(start + dir * span)}};
        int wrong = 0, checked = 0;
        // The rectangle covers x 60 to 260 and y 30 to 150; staying 2 px inside keeps its blended
        // border out of the count.
        for (int x = 62; x < 258; ++x)
            for (int y = 32; y < 148; ++y) {
                const Vec2 d = Vec2(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f) - centre;
                bool nearEdge = std::hypot(d.x, d.y) < 3;
                // With e of length 1, the cross product is the distance in pixels from the edge's
                // line, and the positive dot product limits this to the edge's own side of the
                // centre. Pixels this close may be partly covered, so they are not judged.
                for (const Vec2& e : edges)
                    nearEdge = nearEdge || (d.x * e.x + d.y * e.y > 0 && std::abs(d.x * e.y - d.y * e.x) < 2);
                if (nearEdge) continue;
                // The angle travelled from the start in the fill's direction, brought into 0 to 2
                // pi; fmod keeps the sign of its input, hence the added turn. In the first case a
                // pixel straight left gives -270, then 90 degrees, which is below 108 and must be
                // dark. One straight right gives 270 and must stay white.
                const float t = std::fmod(std::fmod(dir * (std::atan2(d.y, d.x) - start), 2 * pi) + 2 * pi, 2 * pi);
                wrong += (t < span) != (lum(x, y) < 128);
                ++checked;
            }
        EXPECT_EQ(wrong, 0) << "fill " << c.fill << " from " << c.origin << (c.clockwise ? " clockwise" : " anticlockwise") << ", of " << checked;
    }
}

TEST_F(SkinFixture, ATextIsLaidOutAgainWhenAnythingItDependsOnChanges) {
    auto* text = widget<UiText>(canvas, {160, 90}, {300, 60});
    text->color = {0, 0, 0, 1};
    text->fontSize = 24;
    text->alignment = TextAnchor::MiddleLeft;
    // Dark pixels in the left and right halves of the text's rectangle.
    auto ink = [&] {
        std::pair<int, int> n{0, 0};
        for (int x = 10; x < 310; ++x)
            for (int y = 60; y < 120; ++y)
                if (lum(x, y) < 128) (x < 160 ? n.first : n.second) += 1;
        return n;
    };
    text->text = "II";
    frames(2);
    // Kept as the measure for the size check at the end, which uses the same two letters.
    const auto narrow = ink();
    EXPECT_GT(narrow.first, 0);
    EXPECT_EQ(narrow.second, 0);

    text->text = "WWWW WWWW WWWW";
    frames(1);
    EXPECT_GT(ink().second, 0) << "the new words, not the old ones";

    text->text = "II";
    text->alignment = TextAnchor::MiddleRight;
    frames(1);
    EXPECT_EQ(ink().first, 0) << "moved to the right";
    EXPECT_GT(ink().second, 0);

    text->color = {1, 1, 1, 1};
    frames(1);
    EXPECT_EQ(ink().second, 0) << "white on white";

    // Black again before hiding, so that finding no ink can only come from the inactive object.
    text->color = {0, 0, 0, 1};
    text->object().setActive(false);
    frames(1);
    EXPECT_EQ(ink().second, 0) << "hidden";
    text->object().setActive(true);
    text->fontSize = 48;
    frames(1);
    // Doubling the font size from 24 to 48 makes strokes about twice as long and twice as thick,
    // so roughly four times the ink; asking for more than double leaves room for rounding. The old
    // count is from the left half, where the text stood then.
    EXPECT_GT(ink().second, narrow.first * 2) << "bigger";
}
