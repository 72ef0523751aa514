/*
 * Reveals a string by rebuilding the label from its pieces whenever the letter count changes.
 * TypeText splits the string and notes the start time, update turns the elapsed time into a count,
 * and show or Finish writes to the label.
 */
#include "platform/widgets/text_typer.h"

#include <cmath>

#include "platform/runtime/engine.h"
#include "platform/runtime/guard.h"
#include "platform/runtime/registry.h"
#include "platform/ui/ui_text.h"

namespace longshot {

void TextTyper::TypeText(const std::string& text) {
    UiText& label = need(object().getComponent<UiText>(), "text widget on the typer's object");
    label_.reset(&label);
    text_ = text;
    pieces_ = splitText(text_, label.richText);
    visible_ = visibleCount(pieces_);
    started_ = now();
    typing_ = true;
    // No letter count is -1, so the show(0) below is not skipped as a repeat and clears the old
    // text.
    shown_ = -1;
    if (lettersPerSecond <= 0) {
        Finish();
        return;
    }
    show(0);
}

void TextTyper::Finish() {
    if (!typing_) return;
    typing_ = false;
    if (UiText* label = label_.get()) label->text = text_;
}

// At 30 letters per second, 0.5 s gives 15; the tiny addition keeps a product like 14.9999999 from
// flooring to 14.
void TextTyper::update() {
    if (!typing_) return;
    if (!label_) {
        typing_ = false;
        return;
    }
    // From the clock, not a per-frame count: the letters keep pace whatever the frame rate.
    const double letters = std::floor((now() - started_) * lettersPerSecond + 1e-6);
    if (letters >= visible_) {
        Finish();
        return;
    }
    show(static_cast<int>(letters));
}

double TextTyper::now() const {
    const Clock& clock = engine().clock();
    return realTime ? clock.realTime() : clock.time();
}

void TextTyper::show(int letters) {
    if (letters == shown_) return;
    shown_ = letters;
    std::string out;
    out.reserve(text_.size());
    int k = 0;
    // Markup short-circuits the test, so k counts only visible pieces.
    for (const TextPiece& p : pieces_)
        if (p.markup || k++ < letters) out += p.text;
    label_->text = std::move(out);
}

LONGSHOT_REGISTER(TextTyper) {
    registerComponent<TextTyper, Behaviour>("TextTyper")
        .field("lettersPerSecond", &TextTyper::lettersPerSecond)
        .field("realTime", &TextTyper::realTime)
        .op("TypeText", &TextTyper::TypeText)
        .op("Finish", &TextTyper::Finish);
}

}  // namespace longshot
