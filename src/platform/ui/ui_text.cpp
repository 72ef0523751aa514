/*
 * Holds the rich-text filter behind `UiText::displayedText()` and registers the label's fields and
 * its anchor enum under the names scenes use. The filter makes one pass over the text and judges
 * each bracketed run on its own, so tags need not be paired or nested correctly.
 */
#include "platform/ui/ui_text.h"

#include <cctype>

#include "platform/runtime/registry.h"

namespace longshot {

namespace {

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Takes what stands between the angle brackets and ignores case. An opening tag with a value needs
// at least one character after the '=', so "color=red" is markup and "color=" stays as text.
bool isMarkup(std::string_view inner) {
    const std::string t = lower(inner);
    if (!t.empty() && t[0] == '/') {
        const std::string n = t.substr(1);
        return n == "b" || n == "i" || n == "color" || n == "size" || n == "material";
    }
    if (t == "b" || t == "i") return true;
    for (const char* v : {"color=", "size=", "material="})
        if (t.rfind(v, 0) == 0 && t.size() > std::string_view(v).size()) return true;
    return t.rfind("quad ", 0) == 0 || t == "quad" || t == "quad/";
}

}  // namespace

std::string UiText::stripRichText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == '<') {
            const std::size_t close = text.find('>', i + 1);
            if (close != std::string_view::npos && isMarkup(text.substr(i + 1, close - i - 1))) {
                i = close + 1;
                continue;
            }
        }
        // Only the '<' is kept when a run is not markup, and the scan goes on right behind it.
        // "a<<b>c" therefore becomes "a<c".
        out.push_back(text[i++]);
    }
    return out;
}

LONGSHOT_REGISTER(UiText) {
    registerEnum<TextAnchor>("TextAnchor", {{"UpperLeft", 0}, {"UpperCenter", 1}, {"UpperRight", 2}, {"MiddleLeft", 3},
                                            {"MiddleCenter", 4}, {"MiddleRight", 5}, {"LowerLeft", 6}, {"LowerCenter", 7},
                                            {"LowerRight", 8}});
    registerComponent<UiText, UiGraphic>("UiText")
        .field("text", &UiText::text)
        .field("font", &UiText::font)
        .field("fontSize", &UiText::fontSize)
        .field("alignment", &UiText::alignment)
        .field("richText", &UiText::richText)
        .field("style", &UiText::style);
}

}  // namespace longshot
