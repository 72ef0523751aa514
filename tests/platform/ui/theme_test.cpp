/*
 * Loads UI themes from files, cuts pictures into nine slices and presses a styled button to check
 * how styles reach the widgets. The shipped theme comes from the source tree, while faulty ones
 * are strings written to a scratch directory and read back through the same loader, which returns
 * null and fills an error text. Slicing is tested as a plain function without an engine. The last
 * test needs a whole canvas, since a label finds its theme and its button through the objects
 * above it.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/render/render_world.h"
#include "platform/runtime/engine.h"
#include "platform/runtime/log.h"
#include "platform/ui/canvas.h"
#include "platform/ui/ui_button.h"
#include "platform/ui/ui_image.h"
#include "platform/ui/ui_rect.h"
#include "platform/ui/ui_text.h"
#include "platform/ui/ui_theme.h"

using namespace longshot;
namespace fs = std::filesystem;

namespace {

// The source directory is a macro set by the build, so the tests find the content whatever the
// working directory is.
const fs::path kContent = fs::path(LONGSHOT_SOURCE_DIR) / "content";

// A theme file in a scratch directory with one 8x8 picture beside it.
struct ScratchTheme {
    // The process id keeps test processes that run at the same time out of each other's directory,
    // which the destructor deletes.
    fs::path dir = fs::temp_directory_path() / ("theme_test_" + std::to_string(::getpid()));
    ScratchTheme() {
        fs::create_directories(dir);
        std::ofstream(dir / "pic.json") << R"({"generate": "solid", "size": [8, 8], "color": "#FFFFFF"})";
    }
    ~ScratchTheme() { fs::remove_all(dir); }
    // Each call writes a new file, t0, t1 and so on, so no load can pick up an earlier text. The
    // stream is a temporary that closes at the end of its statement, so the text is on disk before
    // loadFile() reads it.
    std::shared_ptr<UiTheme> load(const std::string& text, std::string& error) {
        const fs::path f = dir / ("t" + std::to_string(counter++) + ".theme.json");
        std::ofstream(f) << text;
        return UiTheme::loadFile(f, error);
    }
    int counter = 0;
};

}  // namespace

TEST(UiTheme, TheShippedThemeLoadsWithEveryPictureItNames) {
    std::string error;
    auto theme = UiTheme::loadFile(kContent / UiTheme::kDefaultPath, error);
    // Stops the test on failure, because the checks below dereference the theme.
    ASSERT_TRUE(theme) << error;
    // The styles the skin's page promises to scene authors.
    for (const char* s : {"panel", "panelLight", "banner", "plate", "bar", "barFill", "barFillDanger", "icon", "dim"})
        EXPECT_TRUE(theme->image(s)) << s;
    for (const char* s : {"primary", "secondary", "danger", "round"}) {
        const UiButtonStyle* b = theme->button(s);
        ASSERT_TRUE(b) << s;
        EXPECT_TRUE(b->image.sprite) << s;
        EXPECT_TRUE(b->pressed) << s;
        // Below 1 means that the button shrinks while it is pressed; 1 would show no change in
        // size.
        EXPECT_LT(b->pressScale, 1.0f) << s;
    }
    for (const char* s : {"title", "heading", "body", "caption", "button", "buttonDark", "hud", "hudSmall", "coins", "warning", "outlined",
                          "outlinedDark"})
        EXPECT_TRUE(theme->text(s)) << s;
    EXPECT_GT(theme->text("hud")->outline.width, 0) << "HUD texts need an outline to read over the sky";
    EXPECT_EQ(theme->text("outlined")->size, 0) << "keeps the widget's own size";
    EXPECT_TRUE(fs::exists(theme->boldFont)) << theme->boldFont;
    // Sliced pictures are clamped so their borders do not bleed across.
    EXPECT_EQ(theme->image("panel")->sprite->texture->wrap, TextureWrap::Clamp);
}

TEST(UiTheme, BadThemesSayWhereAndWhat) {
    ScratchTheme scratch;
    // Pairs a faulty theme with a piece of the message it must cause. A pressScale of 0, for
    // example, has to be reported as "buttons.go.pressScale", so the author can go straight to the
    // field. Unknown fields are errors too and are not skipped.
    struct Case {
        const char* text;
        const char* expected;
    } cases[] = {
        {R"({"images": {"panel": {"sprite": "missing.png"}}})", "images.panel.sprite"},
        {R"({"images": {"panel": {"colour": "#FFFFFF"}}})", "unknown field \"colour\""},
        {R"({"images": {"panel": {"color": "#GG0000"}}})", "images.panel.color"},
        {R"({"images": {"panel": {"slice": [1, 2, 3]}}})", "[left, bottom, right, top]"},
        {R"({"buttons": {"go": {"hover": "pic.json"}}})", "needs an \"image\""},
        {R"({"buttons": {"go": {"image": {}, "pressScale": 0}}})", "buttons.go.pressScale"},
        {R"({"texts": {"hud": {"size": -3}}})", "texts.hud.size"},
        {R"({"texts": {"hud": {"bold": "yes"}}})", "texts.hud.bold"},
        {R"({"skins": {}})", "unknown field \"skins\""},
        {R"({"images": []})", "images"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string error;
        EXPECT_FALSE(scratch.load(c.text, error));
        EXPECT_NE(error.find(c.expected), std::string::npos) << error;
        EXPECT_NE(error.find(".theme.json"), std::string::npos) << "names the file: " << error;
    }
    // The counter-check: a correct theme loads through the same helper, so the failures above come
    // from the texts and not from the scratch setup.
    std::string error;
    auto ok = scratch.load(R"({"images": {"p": {"sprite": "pic.json", "slice": [2, 2, 2, 2]}}, "texts": {"t": {"size": 12}}})", error);
    ASSERT_TRUE(ok) << error;
    EXPECT_EQ(ok->image("p")->slice, Vec4(2, 2, 2, 2));
}

TEST(UiTheme, NineSlicesKeepCornersAndShrinkThemWhenTheRectangleIsSmall) {
    // A 64 px picture with 16 px borders, drawn at 1 screen pixel per sprite pixel.
    const auto pieces = sliceNine({100, 50, 200, 100}, {64, 64}, {16, 16, 16, 16}, 1);
    ASSERT_EQ(pieces.size(), 9u);
    EXPECT_EQ(pieces[0].rect, (ScreenRect{100, 50, 16, 16}));    // bottom-left corner
    EXPECT_EQ(pieces[4].rect, (ScreenRect{116, 66, 168, 68}));   // centre stretches
    EXPECT_EQ(pieces[8].rect, (ScreenRect{284, 134, 16, 16}));   // top-right corner
    // Borders take 16 / 64 = 0.25 of the picture on each side, so the centre samples from 0.25 to
    // 0.75.
    EXPECT_FLOAT_EQ(pieces[4].uv.x, 0.25f);
    EXPECT_FLOAT_EQ(pieces[4].uv.z, 0.75f);

    // Twice the border scale on a 40 px high rectangle: 32 + 32 does not fit, both halve to 20;
    // the middle row is then empty and left out.
    const auto small = sliceNine({0, 0, 200, 40}, {64, 64}, {16, 16, 16, 16}, 2);
    ASSERT_EQ(small.size(), 6u);
    EXPECT_EQ(small[0].rect, (ScreenRect{0, 0, 32, 20}));
    EXPECT_EQ(small[3].rect, (ScreenRect{0, 20, 32, 20}));

    EXPECT_EQ(sliceNine({0, 0, 10, 10}, {64, 64}, {0, 0, 0, 0}, 1).size(), 1u);  // not sliced: whole
    EXPECT_TRUE(sliceNine({0, 0, 0, 10}, {64, 64}, {16, 16, 16, 16}, 1).empty());
}

TEST(UiTheme, APressedStyledButtonScalesItselfAndItsLabelAndUnknownStylesAreReportedOnce) {
    EngineOptions options;
    // The canvas is given no theme of its own, so the label should end up with the default one
    // from this content directory.
    options.contentDir = kContent;
    Engine engine(std::move(options));
    Scene* scene = engine.newScene();
    RenderWorld::of(engine).setScreenSize({800, 600});
    SceneObject* canvas = scene->createObject("Canvas");
    auto* c = canvas->addComponent<Canvas>();
    SceneObject* go = scene->createObject("Go", canvas);
    go->addComponent<UiRect>();
    go->addComponent<UiImage>();
    auto* button = go->addComponent<UiButton>();
    button->style = "primary";
    SceneObject* label = scene->createObject("Label", go);
    label->addComponent<UiRect>();
    label->addComponent<UiText>()->style = "button";
    engine.frame();

    const UiTheme* theme = UiTheme::forObject(*label);
    ASSERT_TRUE(theme) << "the canvas falls back to the default theme";
    EXPECT_EQ(theme, c->activeTheme());
    // Starts at 0 so that the check for 1 proves the function writes the scale even when it finds
    // no pressed button.
    float scale = 0;
    EXPECT_FALSE(pressingButton(*label, theme, scale));
    EXPECT_EQ(scale, 1);
    button->setPressed(true);
    // The label asks and the button on its parent answers, which is how the text shrinks together
    // with the picture under it.
    EXPECT_EQ(pressingButton(*label, theme, scale), button);
    EXPECT_FLOAT_EQ(scale, theme->button("primary")->pressScale);
    // The button is still pressed here; taking away the style alone brings the scale back to 1.
    button->style.clear();  // an unstyled button presses by its tint only
    EXPECT_FALSE(pressingButton(*label, theme, scale));
    EXPECT_EQ(scale, 1);

    log::clearJournal();
    EXPECT_FALSE(theme->image("glossy", label));
    EXPECT_FALSE(theme->image("glossy", label));
    EXPECT_EQ(log::countLines("no image style \"glossy\""), 1);
    // The label passed as second argument supplies the path in the message, so an author can see
    // which widget names the missing style.
    EXPECT_EQ(log::countLines("/Canvas/Go/Label: no image style"), 1);
}
