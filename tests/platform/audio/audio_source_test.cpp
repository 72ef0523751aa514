/*
 * Drives AudioSource through whole engine ticks and checks it from two sides: the state it reports
 * (isPlaying, time) and the samples the recording back end kept. Each test builds its own engine,
 * so its audio clock and its recording both begin at zero. Clips hold one constant value, which
 * lets a test tell from a sample's level which sources were heard and at what gain.
 */
#include <gtest/gtest.h>

#include "audio_fixture.h"
#include "platform/audio/audio_listener.h"
#include "platform/runtime/registry.h"

namespace longshot {
namespace {

using testing::AudioScene;
using testing::constantClip;
using testing::kFramesPerTick;
using testing::kRate;

TEST(AudioSourceTest, ScheduledPlayStartsWhenTheAudioClockReachesItsTime) {
    AudioScene a;
    AudioSource* s = a.source(constantClip(1.0, 0.5f));
    a.engine.runFrames(1);
    ASSERT_DOUBLE_EQ(a.system->dspTime(), 0.02);

    const double at = 0.05;  // frame 2400, in the middle of the third tick
    // Until the clock reaches the start, the source counts as playing but its time stays at 0. The
    // third tick covers frames 1920 to 2879, so the clip has run 480 frames, or 0.01 s, when that
    // tick ends.
    s->PlayScheduled(at);
    a.engine.runFrames(1);  // mixed up to 1920
    EXPECT_TRUE(s->isPlaying());
    EXPECT_FLOAT_EQ(s->time(), 0.0f);
    a.engine.runFrames(1);  // up to 2880
    EXPECT_NEAR(s->time(), (2880 - 2400) / double(kRate), 1e-6);
    a.engine.runFrames(1);
    EXPECT_NEAR(s->time(), (3840 - 2400) / double(kRate), 1e-6);

    // Silence up to the scheduled sample, the clip from it on.
    EXPECT_EQ(a.rec->left(2399), 0.0f);
    EXPECT_EQ(a.rec->left(2400), 0.5f);
}

TEST(AudioSourceTest, GlobalPauseHoldsEverySourceExceptThoseIgnoringIt) {
    AudioScene a;
    AudioSource* held = a.source(constantClip(1.0, 0.1f), "Held");
    AudioSource* free = a.source(constantClip(1.0, 0.2f), "Free");
    // Looping keeps both sources alive for the whole test, so a change in level can only come from
    // the pause.
    held->loop = free->loop = true;
    free->ignoreListenerPause = true;
    held->Play();
    free->Play();
    a.engine.runFrames(5);
    // Read just before the pause, as the later checks are relative to these positions.
    const float heldAt = held->time(), freeAt = free->time();

    a.system->setPaused(true);
    AudioSource* late = a.source(constantClip(1.0, 0.4f), "Late");
    late->Play();  // started during the pause: waits for the resume
    a.engine.runFrames(5);
    EXPECT_FLOAT_EQ(held->time(), heldAt);
    EXPECT_TRUE(held->isPlaying());
    EXPECT_NEAR(free->time(), freeAt + 0.1f, 1e-5);
    EXPECT_FLOAT_EQ(late->time(), 0.0f);
    EXPECT_NEAR(a.system->dspTime(), 0.2, 1e-9);  // the clock runs on
    // Frame 6720 lies in the eighth tick, inside the pause, which covers the sixth to the tenth.
    EXPECT_FLOAT_EQ(a.rec->left(7 * kFramesPerTick), 0.2f);  // only the free source is heard

    a.system->setPaused(false);
    a.engine.runFrames(1);
    EXPECT_NEAR(held->time(), heldAt + 0.02f, 1e-5);
    EXPECT_NEAR(late->time(), 0.02f, 1e-5);
    // The first frame after the resume holds all three sources: 0.1 + 0.2 + 0.4.
    EXPECT_FLOAT_EQ(a.rec->left(10 * kFramesPerTick), 0.7f);
}

TEST(AudioSourceTest, PitchAndClipRateSetHowLongAClipPlays) {
    struct Case {
        int clipRate;
        float pitch;
        int ticks;  // 0.02 s each
    };
    // The clip lasts 0.2 s at any clip rate, since constantClip sizes it in seconds; only pitch
    // changes the tick count. At pitch 2 each tick uses up 0.04 s of the clip, so it ends after 5
    // ticks.
    const Case cases[] = {
        {kRate, 1.0f, 10}, {kRate, 2.0f, 5}, {kRate, 0.5f, 20}, {kRate / 2, 1.0f, 10}, {kRate / 2, 2.0f, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "rate " << c.clipRate << " pitch " << c.pitch);
        AudioScene a;
        AudioSource* s = a.source(constantClip(0.2, 0.5f, c.clipRate));
        s->pitch = c.pitch;
        s->Play();
        // Stops one tick short of the end to show the source still playing, then runs the last
        // tick. time() counts seconds of the clip, not of the clock, hence the factor of pitch;
        // once the clip has ended it reads 0.
        a.engine.runFrames(c.ticks - 1);
        EXPECT_TRUE(s->isPlaying());
        EXPECT_NEAR(s->time(), 0.02 * (c.ticks - 1) * c.pitch, 1e-5);
        a.engine.runFrames(1);
        EXPECT_FALSE(s->isPlaying());
        EXPECT_FLOAT_EQ(s->time(), 0.0f);
    }
}

TEST(AudioSourceTest, PitchZeroHoldsTheClipSilent) {
    AudioScene a;
    AudioSource* s = a.source(constantClip(0.2, 0.5f));
    s->Play();
    a.engine.runFrames(2);
    s->pitch = 0;  // what a weapon does to its sources while the game is paused
    a.engine.runFrames(3);
    EXPECT_NEAR(s->time(), 0.04f, 1e-6);
    EXPECT_TRUE(s->isPlaying());
    // Frame 2880 opens the fourth tick, well after the pitch change. The held clip gives silence
    // there, not its constant 0.5.
    EXPECT_EQ(a.rec->left(3 * kFramesPerTick), 0.0f);
}

TEST(AudioSourceTest, OneShotsLayerOverTheSourceAtItsVolume) {
    AudioScene a;
    // The source has no clip of its own: one-shots bring theirs and need only its volume.
    AudioSource* s = a.source(nullptr);
    s->volume = 0.5f;
    s->PlayOneShot(AssetRef<AudioClip>(constantClip(0.02, 0.4f)));
    s->PlayOneShot(AssetRef<AudioClip>(constantClip(0.1, 0.2f)), 2.0f);
    EXPECT_FALSE(s->isPlaying());  // one-shots are not the source's clip
    a.engine.runFrames(2);
    // Each one-shot is scaled by the source's volume and its own factor: 0.2 + 0.2 = 0.4. The
    // first lasts exactly one tick, so at frame 960 only the second's 0.2 is left.
    EXPECT_FLOAT_EQ(a.rec->left(0), 0.5f * 0.4f + 0.5f * 0.2f * 2.0f);
    EXPECT_FLOAT_EQ(a.rec->left(kFramesPerTick), 0.5f * 0.2f * 2.0f);  // the short one ended

    s->Stop();  // also ends one-shots
    a.engine.runFrames(1);
    EXPECT_EQ(a.rec->left(2 * kFramesPerTick), 0.0f);
}

TEST(AudioSourceTest, PauseHoldsAndUnPauseResumes) {
    AudioScene a;
    AudioSource* s = a.source(constantClip(1.0, 0.5f));
    s->Play();
    a.engine.runFrames(2);
    s->Pause();
    // Unlike the global pause, a source's own pause makes isPlaying() false, though its position
    // is kept.
    EXPECT_FALSE(s->isPlaying());
    a.engine.runFrames(3);
    EXPECT_NEAR(s->time(), 0.04f, 1e-6);
    s->UnPause();
    EXPECT_TRUE(s->isPlaying());
    a.engine.runFrames(1);
    EXPECT_NEAR(s->time(), 0.06f, 1e-6);
}

TEST(AudioSourceTest, TakingTheClipAwayOrDisablingTheSourceStopsIt) {
    AudioScene a;
    AudioSource* cleared = a.source(constantClip(1.0, 0.1f), "Cleared");
    AudioSource* disabled = a.source(constantClip(1.0, 0.2f), "Disabled");
    cleared->Play();
    disabled->Play();
    a.engine.runFrames(1);
    // Both changes are made between ticks, and the first frame of the next tick must already be
    // silent.
    cleared->clip.reset();
    disabled->setEnabled(false);
    a.engine.runFrames(1);
    EXPECT_FALSE(cleared->isPlaying());
    EXPECT_FALSE(disabled->isPlaying());
    EXPECT_EQ(a.rec->left(kFramesPerTick), 0.0f);

    disabled->Play();  // refused: nothing is queued for a disabled source
    EXPECT_FALSE(disabled->isPlaying());
}

TEST(AudioSourceTest, MutedAndMasterVolumeScaleWhatIsHeard) {
    AudioScene a;
    AudioSource* muted = a.source(constantClip(1.0, 0.3f), "Muted");
    AudioSource* loud = a.source(constantClip(1.0, 0.8f), "Loud");
    muted->mute = true;
    muted->Play();
    loud->Play();
    a.system->setMasterVolume(0.5f);
    a.engine.runFrames(1);
    // The muted 0.3 adds nothing, and the master volume halves the other: 0.8 × 0.5 = 0.4.
    EXPECT_FLOAT_EQ(a.rec->left(0), 0.4f);
    EXPECT_NEAR(muted->time(), 0.02f, 1e-6);  // muted sources keep their place
}

TEST(AudioSourceTest, SpatialSourcesFallOffWithDistanceAndPanTowardsTheirSide) {
    AudioScene a;
    SceneObject* ear = a.scene->createObject("Ear");
    ear->addComponent<AudioListener>();
    ear->transform().setEulerAngles(Vec3(0, 90, 0));  // facing +X: its right is -Z
    AudioSource* s = a.source(constantClip(1.0, 0.8f));
    s->spatialBlend = 1;
    s->object().transform().setPosition(Vec3(0, 0, -4));  // 4 m to the listener's right
    // Full volume up to 2 m, then minDistance / distance: at 4 m the gain is 2 / 4, so the right
    // channel gets 0.4. The source is squarely to one side, which leaves the left channel at zero.
    s->minDistance = 2;
    s->Play();
    a.engine.runFrames(1);
    EXPECT_NEAR(a.rec->left(0), 0.0f, 1e-5);
    EXPECT_NEAR(a.rec->right(0), 0.8f * 2 / 4, 1e-5);
}

TEST(AudioSourceTest, PlayOnAwakePlaysWhenEnabledAndOperationsAreRegistered) {
    AudioScene a;
    SceneObject* o = a.scene->createObject("Auto");
    // Inactive while the clip is set, because playOnAwake acts at the moment of enabling and needs
    // the clip by then.
    o->setActive(false);
    auto* s = o->addComponent<AudioSource>();
    s->clip = AssetRef<AudioClip>(constantClip(1.0, 0.1f));
    EXPECT_FALSE(s->isPlaying());
    o->setActive(true);
    EXPECT_TRUE(s->isPlaying());

    const TypeInfo* t = typeOf<AudioSource>();
    ASSERT_NE(t, nullptr);
    for (const char* op : {"Play", "PlayDelayed", "PlayScheduled", "Stop", "Pause", "UnPause", "PlayOneShot"})
        EXPECT_NE(t->findOp(op), nullptr) << op;
    // Called through the registry, as an event list would do it. The argument carries a plain
    // Asset, so the clip pointer is cast to the base type first.
    t->findOp("PlayOneShot")->call(*s, Arg(std::static_pointer_cast<Asset>(constantClip(0.02, 0.5f))));
    a.engine.runFrames(1);
    // The one-shot's 0.5 lies over the 0.1 of the clip started on enabling.
    EXPECT_FLOAT_EQ(a.rec->left(0), 0.6f);
}

TEST(AudioSystemTest, HeadlessEnginesGetTheSilentBackendWhoseClockFollowsRealTime) {
    log::setQuiet(true);
    Engine e;
    // No audio service was added to this engine, so of() has to supply one, and a second call must
    // return the same object.
    AudioSystem& sys = AudioSystem::of(e);
    EXPECT_EQ(sys.backendName(), "silent");
    EXPECT_EQ(&AudioSystem::of(e), &sys);
    e.clock().timeScale = 0;  // the audio clock ignores the time scale
    e.runFrames(7);
    EXPECT_EQ(sys.mixer().framesMixed(), 7u * 960u);
}

}  // namespace
}  // namespace longshot
