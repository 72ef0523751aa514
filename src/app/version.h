#pragma once
namespace longshot {
// The version of the game, from the project's CMake version.
const char* versionString();
}  // namespace longshot
