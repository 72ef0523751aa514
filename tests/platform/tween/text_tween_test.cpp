/*
 * Drives text tweens frame by frame on a single label and checks what it shows along the way and
 * at the end. Each tween lasts 1 s, which is 50 frames of 0.02 s, so with a linear ease the number
 * of revealed characters is the length times the frame over 50, rounded down. The tests set that
 * ease explicitly wherever they count characters. What lies beyond the revealed part depends on
 * the scramble mode, on whether markup is recognised, and on the engine's seed.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "platform/runtime/engine.h"
#include "platform/runtime/scene_object.h"
#include "platform/tween/tweens.h"
#include "platform/ui/ui_text.h"

namespace longshot {
namespace {

class TextTweenTest : public ::testing::Test {
protected:
    // Comes first because the members below are initialised from it, in the order they are
    // declared.
    Engine engine;
    Scene* scene = engine.newScene();
    Tweens& tweens = Tweens::of(engine);
    UiText& label = *scene->createObject("Bonus")->addComponent<UiText>();
};

// True for an empty string, so a fully revealed text passes. The characters are read as unsigned
// because the <cctype> functions are undefined for negative values.
bool allIn(const std::string& s, int (*pred)(int)) {
    for (unsigned char c : s)
        if (!pred(c)) return false;
    return true;
}

TEST_F(TextTweenTest, RevealsLeftToRightOverScrambledLettersAndDigitsAndEndsExact) {
    label.text = "0";
    tweens.textTo(label, "1234567890", 1, false, ScrambleMode::All).setEase(Ease::Linear);

    for (int frame = 1; frame < 50; ++frame) {
        engine.frame();
        // Integer division rounds down as the tween does: frame 14 gives 2 characters, frame 15
        // gives 3.
        const int revealed = frame * 10 / 50;
        SCOPED_TRACE("frame " + std::to_string(frame) + ": " + label.text);
        // The label has its full length from the first frame, although it started with one
        // character. Stopping here also keeps the `substr` calls below within range.
        ASSERT_EQ(label.text.size(), 10u);
        EXPECT_EQ(label.text.substr(0, static_cast<std::size_t>(revealed)), std::string("1234567890").substr(0, static_cast<std::size_t>(revealed)));
        EXPECT_TRUE(allIn(label.text.substr(static_cast<std::size_t>(revealed)), std::isalnum));
    }
    engine.frame();
    EXPECT_EQ(label.text, "1234567890");
}

TEST_F(TextTweenTest, ScrambleModesDrawFromTheirOwnAlphabets) {
    struct Case {
        ScrambleMode mode;
        int (*allowed)(int);
    };
    const Case cases[] = {
        {ScrambleMode::All, std::isalnum},
        {ScrambleMode::Uppercase, std::isupper},
        {ScrambleMode::Lowercase, std::islower},
        {ScrambleMode::Numerals, std::isdigit},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        // A target of punctuation only, so every unrevealed position is plainly scrambled.
        tweens.textTo(label, std::string(40, '-'), 1, false, c.mode).setEase(Ease::Linear);
        // 40 * 2 / 50 = 1.6, so one position is revealed and 39 are left to test the alphabet.
        engine.runFrames(2);  // 1 of 40 positions revealed
        ASSERT_EQ(label.text.size(), 40u);
        EXPECT_EQ(label.text[0], '-');
        EXPECT_TRUE(allIn(label.text.substr(1), c.allowed)) << label.text;
        // Completes the 50 frames, so this tween is finished before the next case starts one on
        // the same label.
        engine.runFrames(48);
        EXPECT_EQ(label.text, std::string(40, '-'));
    }
}

TEST_F(TextTweenTest, WithoutScramblingTheTextGrowsFromTheLeft) {
    label.text = "old text";
    tweens.textTo(label, "ABCDEFGHIJ", 1, false, ScrambleMode::None).setEase(Ease::Linear);
    engine.runFrames(15);
    // 10 * 15 / 50 = 3 characters. The old text is gone as well; it does not linger behind the
    // revealed part.
    EXPECT_EQ(label.text, "ABC");
    engine.runFrames(35);
    EXPECT_EQ(label.text, "ABCDEFGHIJ");
}

TEST_F(TextTweenTest, RichTextKeepsMarkupWholeAndNeverScramblesIt) {
    const std::string target = "<b>12</b> <color=#ff0000>3456</color>";
    tweens.textTo(label, target, 1, true, ScrambleMode::All).setEase(Ease::Linear);
    engine.runFrames(30);  // 4 of 7 characters (the space counts) revealed
    const std::string& t = label.text;
    // Only visible characters are replaced, one for one, so the text keeps its length and the
    // offsets below can be taken from the target.
    ASSERT_EQ(t.size(), target.size()) << t;
    EXPECT_EQ(t.substr(0, 5), "<b>12");
    EXPECT_EQ(t.substr(5, 5), "</b> ");  // whitespace stays where it will be
    EXPECT_EQ(t.substr(10, 15), "<color=#ff0000>");
    // The visible characters are 1, 2, the space, 3, 4, 5 and 6. 7 * 30 / 50 = 4.2 reveals four of
    // them, so 3 is the last one shown and the three after it are scrambled.
    EXPECT_EQ(t[25], '3');
    EXPECT_TRUE(allIn(t.substr(26, 3), std::isalnum)) << t;
    // The closing tag is already there while the characters before it are scrambled, so the markup
    // is balanced on every frame.
    EXPECT_EQ(t.substr(29), "</color>");
    engine.runFrames(20);
    EXPECT_EQ(label.text, target);
}

TEST_F(TextTweenTest, WithRichTextOffTagsAreOrdinaryCharacters) {
    tweens.textTo(label, "<b>1</b>", 1, false, ScrambleMode::All).setEase(Ease::Linear);
    engine.runFrames(25);  // 4 of 8 characters revealed
    EXPECT_EQ(label.text.substr(0, 4), "<b>1");
    // The remaining "</b>" is scrambled like any other text, brackets and slash included.
    EXPECT_TRUE(allIn(label.text.substr(4), std::isalnum)) << label.text;
    engine.runFrames(25);
    EXPECT_EQ(label.text, "<b>1</b>");
}

TEST_F(TextTweenTest, TheSameSeedScramblesTheSameWay) {
    // Each run builds its own engine, so the seed is the only thing that can differ between two
    // results. The text is returned by value, because the label goes away with the engine.
    auto run = [](std::uint64_t seed) {
        EngineOptions o;
        o.seed = seed;
        Engine e(std::move(o));
        auto& l = *e.newScene()->createObject("L")->addComponent<UiText>();
        Tweens::of(e).textTo(l, std::string(20, '-'), 1, false, ScrambleMode::All);
        // Stops at 10 of 50 frames, while part of the text is still scrambled. At the end all runs
        // would show the same target and the seed would make no difference.
        e.runFrames(10);
        return l.text;
    };
    EXPECT_EQ(run(7), run(7));
    EXPECT_NE(run(7), run(8));
}

}  // namespace
}  // namespace longshot
