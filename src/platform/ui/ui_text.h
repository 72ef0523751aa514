#pragma once
// A text label.
#include <string>
#include <string_view>

#include "platform/ui/ui_graphic.h"

namespace longshot {

enum class TextAnchor { UpperLeft, UpperCenter, UpperRight, MiddleLeft, MiddleCenter, MiddleRight, LowerLeft, LowerCenter, LowerRight };

class UiText : public UiGraphic {
public:
    std::string text;
    std::string font;  // a font asset path; empty: the default font
    int fontSize = 14;
    TextAnchor alignment = TextAnchor::UpperLeft;
    bool richText = true;
    std::string style;  // a text style of the canvas' theme; empty: drawn as set here

    // The characters shown: the text without its markup when rich text is on.
    std::string displayedText() const { return richText ? stripRichText(text) : text; }

    // Removes the markup tags <b>, <i>, <color=...>, <size=...>, <material=...> and their closing
    // tags, and <quad .../>. Anything else that looks like a tag is text and stays.
    static std::string stripRichText(std::string_view text);
};

}  // namespace longshot
