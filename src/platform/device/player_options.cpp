/*
 * Holds the installed factory and the options it made for the engine last asked about; asking for
 * another engine replaces them.
 */
#include "platform/device/player_options.h"

namespace longshot {

namespace {
struct Made {
    PlayerOptions::Factory factory;
    const Engine* engine = nullptr;
    std::unique_ptr<PlayerOptions> options;
};
Made& made() {
    static Made m;
    return m;
}
}  // namespace

void PlayerOptions::setFactory(Factory factory) {
    Made& m = made();
    m.factory = std::move(factory);
    m.engine = nullptr;
    m.options.reset();
}

PlayerOptions* PlayerOptions::of(Engine& engine) {
    Made& m = made();
    // A null result is remembered as well, so a factory that declines is not asked again for the
    // same engine.
    if (m.engine != &engine) {
        m.engine = &engine;
        m.options = m.factory ? m.factory(engine) : nullptr;
    }
    return m.options.get();
}

}  // namespace longshot
