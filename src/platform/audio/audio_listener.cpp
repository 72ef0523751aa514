/*
 * Puts a listener on its engine's audio system while it is enabled, and takes it off again when it
 * is disabled.
 */
#include "platform/audio/audio_listener.h"

#include "platform/audio/audio_system.h"
#include "platform/runtime/registry.h"

namespace longshot {

void AudioListener::onEnable() { AudioSystem::of(engine()).addListener(*this); }
void AudioListener::onDisable() { AudioSystem::of(engine()).removeListener(*this); }

LONGSHOT_REGISTER(AudioListener) {
    registerComponent<AudioListener, Behaviour>("AudioListener");
}

}  // namespace longshot
