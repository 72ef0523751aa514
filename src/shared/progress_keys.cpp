/*
 * Maps a finished level to the progress key to write.
 */
#include "shared/progress_keys.h"

namespace longshot::keys {

std::string completionKey(int mode, int storedLevel) {
    switch (mode) {
        case StoryMode: return level(storedLevel + 1);
        case ChallengeMode: return challenge(storedLevel + 1);
        case StillMode: return stillLevel(storedLevel + 1);
        // Index 4 gives "ZombieLevel6". No upper limit applies: story level 10 gives "Level11".
        case ZombieMode: return zombieLevel(storedLevel + 2);
        default: return {};
    }
}

}  // namespace longshot::keys
