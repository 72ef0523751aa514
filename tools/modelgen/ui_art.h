#pragma once
// The user-interface pictures: rounded 9-slice panels and buttons in their states, a shadow,
// and the icons, drawn with anti-aliased shapes and written as PNG bytes.
#include <string>
#include <vector>

namespace modelgen {

struct UiPicture {
    std::string name;  // file name without ".png"
    std::vector<unsigned char> png;
};

std::vector<UiPicture> uiPictures();

}  // namespace modelgen
