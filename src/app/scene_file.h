#pragma once
// Opening a scene file that is not in the build table: a designer's test scene, a tester's
// fixture. Its prefabs and assets still come from the engine's content directory.
#include <filesystem>
#include <string>

#include "platform/runtime/engine.h"

namespace longshot {

// Parses `file` and activates it now, replacing the active scene (build index -1). Null with
// `error` set (every load error on its own line) when the file cannot be read or has errors;
// the current scene then stays. Must be called outside a frame.
Scene* openSceneFile(Engine& engine, const std::filesystem::path& file, std::string& error);

}  // namespace longshot
