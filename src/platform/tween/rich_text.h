#pragma once
// A text cut into the pieces that a reveal walks through one at a time: each visible character
// (a whole UTF-8 sequence, so a reveal never shows half a letter) and, with rich text on, each
// markup tag, which shows nothing and is therefore never revealed letter by letter.
#include <string_view>
#include <vector>

namespace longshot {

struct TextPiece {
    std::string_view text;
    bool markup = false;
};

// Tags are those the text widget hides when drawing rich text; anything else that looks like a
// tag is ordinary characters.
std::vector<TextPiece> splitText(std::string_view text, bool richText);

// How many pieces are visible characters.
int visibleCount(const std::vector<TextPiece>& pieces);

}  // namespace longshot
