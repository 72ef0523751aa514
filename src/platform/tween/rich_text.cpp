/*
 * Cuts a string into views in one pass: with rich text on, a bracketed run that the text widget
 * would strip completely becomes one markup piece, and the rest is cut into single UTF-8
 * sequences. The pieces point into the caller's text, which has to outlive them unchanged.
 */
#include "platform/tween/rich_text.h"

#include "platform/ui/ui_text.h"

namespace longshot {
namespace {

// Length of the UTF-8 sequence that starts with `lead`; a stray continuation byte counts alone
// so that broken input still advances.
std::size_t sequenceLength(unsigned char lead) {
    if (lead >= 0xF0) return 4;
    if (lead >= 0xE0) return 3;
    if (lead >= 0xC0) return 2;
    return 1;
}

}  // namespace

std::vector<TextPiece> splitText(std::string_view text, bool richText) {
    std::vector<TextPiece> pieces;
    pieces.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        if (richText && text[i] == '<') {
            const std::size_t close = text.find('>', i);
            if (close != std::string_view::npos) {
                const std::string_view tag = text.substr(i, close - i + 1);
                if (UiText::stripRichText(tag).empty()) {
                    pieces.push_back({tag, true});
                    i = close + 1;
                    continue;
                }
            }
        }
        // A sequence cut short by the end of the text shrinks to the bytes left, so i never passes
        // the end.
        const std::size_t n = std::min(sequenceLength(static_cast<unsigned char>(text[i])), text.size() - i);
        pieces.push_back({text.substr(i, n), false});
        i += n;
    }
    return pieces;
}

int visibleCount(const std::vector<TextPiece>& pieces) {
    int n = 0;
    for (const auto& p : pieces) n += p.markup ? 0 : 1;
    return n;
}

}  // namespace longshot
