#pragma once
// The links the menu shares, from content/settings/links.json (all optional):
//   {"share": "https://.../app?id=games.longshot.mission"}
// The store page itself is a device setting (content/settings/device.json, "storePage").
#include <filesystem>
#include <string>

namespace longshot {

struct MenuLinks {
    std::string share;
    // Problems are logged with the file, line and column; the defaults stay.
    static MenuLinks load(const std::filesystem::path& contentDir);
};

}  // namespace longshot
