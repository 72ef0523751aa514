#pragma once
// Types a string into the text widget on its own object, letter by letter at a set rate.
// Typing a new string starts over from an empty text. With the widget's rich text on, markup
// tags are not typed: they are all present from the start, so bold or coloured words stay
// marked up while they grow.
#include <string>
#include <vector>

#include "platform/runtime/component.h"
#include "platform/runtime/handle.h"
#include "platform/tween/rich_text.h"

namespace longshot {

class UiText;

class TextTyper : public Behaviour {
public:
    float lettersPerSecond = 30;  // 0 or less: the whole text at once
    bool realTime = false;        // keep typing while the time scale is 0

    void TypeText(const std::string& text);
    // Shows the rest of the text now.
    void Finish();
    bool typing() const { return typing_; }

protected:
    void update() override;

private:
    double now() const;
    void show(int letters);

    Ref<UiText> label_;
    std::string text_;
    std::vector<TextPiece> pieces_;  // views into text_
    int visible_ = 0;
    int shown_ = 0;
    double started_ = 0;
    bool typing_ = false;
};

}  // namespace longshot
