/*
 * Reads the menu's links from the settings file, starting from the defaults and replacing them
 * only with values of the right type. No problem with the file's content stops the caller.
 */
#include "frontend/links.h"

#include <fstream>
#include <sstream>

#include "platform/runtime/json.h"
#include "platform/runtime/log.h"

namespace longshot {

MenuLinks MenuLinks::load(const std::filesystem::path& contentDir) {
    MenuLinks links;
    const auto file = contentDir / "settings" / "links.json";
    std::ifstream in{file};
    // The file is optional, so failing to open it is not logged.
    if (!in) return links;
    std::stringstream ss;
    ss << in.rdbuf();
    json::ParseResult r = json::parse(ss.str());
    if (!r) {
        log::warn("links: {}:{}:{}: {}", file.string(), r.error->pos.line, r.error->pos.column, r.error->message);
        return links;
    }
    if (!r.value->isObject()) {
        log::warn("links: {} is not a settings object", file.string());
        return links;
    }
    for (const auto& m : r.value->members()) {
        // A bad member is skipped alone; those after it are still read.
        if (m.key == "share" && m.value.isString()) links.share = m.value.asString();
        else log::warn("links: {}:{}:{}: unknown or mistyped setting \"{}\"", file.string(), m.keyPos.line, m.keyPos.column, m.key);
    }
    return links;
}

}  // namespace longshot
