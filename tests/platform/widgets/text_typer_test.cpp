/*
 * Steps the engine by a known number of frames and compares the label's text after each stretch,
 * so the tests pin down when each letter appears. TypeText() clears or fills the label at once,
 * and the frames that follow add the letters.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/runtime/engine.h"
#include "platform/runtime/guard.h"
#include "platform/runtime/scene_object.h"
#include "platform/ui/ui_text.h"
#include "platform/widgets/text_typer.h"

namespace longshot {
namespace {

// Frames of 0.02 s; ten letters a second is one letter every five frames.
class TextTyperTest : public ::testing::Test {
protected:
    Engine engine;
    SceneObject& target = *engine.newScene()->createObject("ObjectiveTarget");
    UiText& label = *target.addComponent<UiText>();
    TextTyper& typer = *target.addComponent<TextTyper>();

    void SetUp() override {
        typer.lettersPerSecond = 10;
        // Leftover text makes the clearing visible: a label that merely started empty would pass
        // the first check anyway.
        label.text = "authored";
    }
};

TEST_F(TextTyperTest, TypesOneLetterAtATimeAtItsRate) {
    typer.TypeText("Hello");
    EXPECT_EQ(label.text, "");
    const struct {
        int frames;
        const char* shown;
    } steps[] = {{4, ""}, {1, "H"}, {4, "H"}, {1, "He"}, {5, "Hel"}, {10, "Hello"}, {50, "Hello"}};
    // The frame counts add up from row to row: 4, 5, 9, 10, 15, 25 and 75. Checking just before
    // and on frames 5 and 10 catches a letter that comes early or late.
    for (const auto& s : steps) {
        engine.runFrames(s.frames);
        EXPECT_EQ(label.text, s.shown) << "at frame " << engine.clock().frameCount();
    }
    EXPECT_FALSE(typer.typing());
}

TEST_F(TextTyperTest, TypingANewStringStartsOver) {
    typer.TypeText("Secure the area");
    engine.runFrames(20);
    EXPECT_EQ(label.text, "Secu");
    // The new string must drop both the old letters and the old progress, so its first letter
    // again takes five full frames.
    typer.TypeText("Go");
    EXPECT_EQ(label.text, "");
    engine.runFrames(5);
    EXPECT_EQ(label.text, "G");
    engine.runFrames(5);
    EXPECT_EQ(label.text, "Go");
}

TEST_F(TextTyperTest, MarkupIsPresentFromTheStartWithRichText) {
    label.richText = true;
    typer.TypeText("<b>Hi</b> you");
    EXPECT_EQ(label.text, "<b></b>");
    engine.runFrames(5);
    EXPECT_EQ(label.text, "<b>H</b>");
    // Tags cost no time but the space does: 20 frames in all give four letters, H, i, the space
    // and y.
    engine.runFrames(15);
    EXPECT_EQ(label.text, "<b>Hi</b> y");
    engine.runFrames(10);
    EXPECT_EQ(label.text, "<b>Hi</b> you");
}

TEST_F(TextTyperTest, ScaledTypingWaitsWhileTimeIsStoppedRealTimeTypingDoesNot) {
    for (bool realTime : {false, true}) {
        SCOPED_TRACE(realTime ? "real time" : "scaled time");
        typer.realTime = realTime;
        engine.clock().timeScale = 0;
        typer.TypeText("Paused");
        // Ten frames are 0.2 s of real time, enough for two letters, while scaled time stands
        // still.
        engine.runFrames(10);
        EXPECT_EQ(label.text, realTime ? "Pa" : "");
        engine.clock().timeScale = 1;
    }
}

TEST_F(TextTyperTest, ANonPositiveRateShowsTheWholeTextAtOnce) {
    typer.lettersPerSecond = 0;
    typer.TypeText("Now");
    // No frame has run, so TypeText() itself must have set the whole text.
    EXPECT_EQ(label.text, "Now");
}

TEST_F(TextTyperTest, WithoutATextWidgetTypingEndsThatCall) {
    SceneObject& bare = *engine.activeScene()->createObject("Bare");
    auto& lone = *bare.addComponent<TextTyper>();
    // Adding the typer without a text widget is accepted; the exception comes from the call that
    // needs one.
    EXPECT_THROW(lone.TypeText("x"), MissingReference);
}

}  // namespace
}  // namespace longshot
