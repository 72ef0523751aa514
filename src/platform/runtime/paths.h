#pragma once
// Where the game keeps its files, after the XDG base directory rules: relative values of the
// XDG variables are ignored.
#include <filesystem>
#include <optional>

namespace longshot {

struct DataPaths {
    std::filesystem::path dataDir;    // the store and the analytics log
    std::filesystem::path configDir;  // player settings of the desktop player
    std::filesystem::path stateDir;   // the log
};

// dataDirOverride: the --data-dir option; else LONGSHOT_DATA_DIR; else $XDG_DATA_HOME/longshot;
// else ~/.local/share/longshot. With an override the log goes beside the store.
DataPaths resolveDataPaths(const std::optional<std::filesystem::path>& dataDirOverride);

// Directory of the game's content (scenes, prefabs, assets): LONGSHOT_CONTENT_DIR, else the one
// next to the executable (../share/longshot/content or ./content), else the source tree's.
std::filesystem::path contentDir();

}  // namespace longshot
