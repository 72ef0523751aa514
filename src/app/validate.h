#pragma once
// `longshot validate`: checks scene, prefab and data asset files without running them.
#include <filesystem>
#include <iosfwd>
#include <vector>

namespace longshot {

// Checks each path: a file as it is, a directory recursively (*.scene.json, *.prefab.json,
// *.asset.json). Every error goes to `out` as "file:line:column: path: message", then a one-line
// summary. Returns 0 when there were none, 1 otherwise.
int validatePaths(const std::vector<std::filesystem::path>& paths, const std::filesystem::path& contentDir,
                  std::ostream& out);

}  // namespace longshot
