/*
 * Opens a scene in three stages, path checks, parsing and activation, and stops at the first that
 * fails. The active scene is replaced only after parsing has succeeded.
 */
#include "app/scene_file.h"

#include <system_error>

#include <fmt/format.h>

namespace longshot {

Scene* openSceneFile(Engine& engine, const std::filesystem::path& file, std::string& error) {
    std::error_code ec;
    // Tested before existence, because a directory exists too and would otherwise reach the
    // parser.
    if (std::filesystem::is_directory(file, ec)) {
        error = fmt::format("{}: is a directory, not a scene file", file.string());
        return nullptr;
    }
    if (!std::filesystem::exists(file, ec)) {
        error = fmt::format("{}: no such scene file", file.string());
        return nullptr;
    }
    std::vector<std::string> errors;
    auto scene = engine.parseSceneFile(file, &errors);
    if (!scene) {
        error = fmt::format("{} has errors", file.string());
        for (const std::string& e : errors) error += "\n  " + e;
        return nullptr;
    }
    return engine.activate(std::move(scene));
}

}  // namespace longshot
