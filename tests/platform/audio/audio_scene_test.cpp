/*
 * Checks the whole path from content files to sound: a JSON description is synthesised into a
 * clip, a scene text refers to it by path, and an event list in that scene starts the source. The
 * recorded output then shows that the delay was kept to the sample.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "audio_fixture.h"
#include "platform/runtime/registry.h"

namespace longshot {
namespace {

namespace fs = std::filesystem;

// A trigger for the scene's event list, as a designer's button would be.
class SceneTrigger : public Component {
public:
    EventList OnFire;
};
LONGSHOT_REGISTER(AudioSceneTrigger) {
    registerComponent<SceneTrigger>("AudioSceneTrigger").field("OnFire", &SceneTrigger::OnFire);
}

TEST(AudioSceneTest, ASceneFileSetsUpASourceWithASynthesisedClipAndAnEventListPlaysIt) {
    log::setQuiet(true);
    // The process id keeps test runs at the same time out of each other's directory.
    const fs::path dir = fs::temp_directory_path() / ("longshot-audio-scene-" + std::to_string(::getpid()));
    fs::create_directories(dir / "sounds");
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // scene loads.
    std::ofstream(dir / "sounds/hum.clip.json") << R"({"synth": {"wave": "square", "duration": 1, "volume": 0.25, "attack": 0, "decay": 0}})";

    EngineOptions options;
    options.contentDir = dir;
    Engine e(std::move(options));
    auto b = std::make_unique<testing::RecordingBackend>();
    testing::RecordingBackend* rec = b.get();
    e.addService(std::make_unique<AudioSystem>(std::move(b)));
    e.loadSceneText(R"({"scene": "T", "objects": [
        {"name": "Speaker", "components": [
            {"type": "AudioSource", "clip": "sounds/hum.clip.json", "loop": true, "playOnAwake": false},
            {"type": "AudioSceneTrigger", "OnFire": [
                {"target": "/Speaker", "component": "AudioSource", "op": "PlayDelayed", "arg": 0.02}]}]}]})");
    auto* s = e.findFirst<AudioSource>();
    ASSERT_NE(s, nullptr);
    EXPECT_FALSE(s->isPlaying());
    e.findFirst<SceneTrigger>()->OnFire.invoke();
    EXPECT_TRUE(s->isPlaying());
    e.runFrames(2);
    // The delay of 0.02 s is 960 frames from clock zero, so frame 959 is the last silent one.
    EXPECT_EQ(rec->left(testing::kFramesPerTick - 1), 0.0f);
    EXPECT_FLOAT_EQ(rec->left(testing::kFramesPerTick), 0.25f);  // a square wave starts high
    fs::remove_all(dir);
}

}  // namespace
}  // namespace longshot
