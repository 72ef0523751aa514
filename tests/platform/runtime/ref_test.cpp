#include <gtest/gtest.h>

#include "platform/runtime/engine.h"
#include "platform/runtime/guard.h"
#include "platform/runtime/log.h"
#include "recorder.h"

namespace longshot {
namespace {

using testing::Recorder;

// Following a Ref whose target has gone throws like need(), so a guard logs it and the frame goes
// on; it never reads freed memory or null.
TEST(RefTest, FollowingAReferenceWithoutTargetThrowsAndTheGuardLogsIt) {
    log::setQuiet(true);
    Engine engine;
    Scene* s = engine.newScene();
    SceneObject* target = s->createObject("Target");
    Ref<SceneObject> gone(target);
    Ref<SceneObject> unset;
    EXPECT_EQ(gone->name, "Target");
    EXPECT_EQ(&*gone, target);

    target->destroy();
    engine.runFrames(1);
    ASSERT_TRUE(gone.dangling());
    EXPECT_THROW((void)gone->name, MissingReference);
    EXPECT_THROW((void)*gone, MissingReference);
    EXPECT_THROW((void)unset->name, MissingReference);
    EXPECT_FALSE(gone);  // the checks that do not follow still read empty
    EXPECT_EQ(gone.get(), nullptr);

    auto* user = static_cast<Recorder*>(s->createObject("User")->addComponent(std::make_unique<Recorder>()));
    int updates = 0;
    user->onUpdate = [&](Recorder&) {
        ++updates;
        (void)gone->name;
    };
    log::clearJournal();
    engine.runFrames(2);
    EXPECT_EQ(updates, 2);
    EXPECT_EQ(log::countLines("on /User failed in update: the referenced object has been destroyed"), 2);
}

}  // namespace
}  // namespace longshot
