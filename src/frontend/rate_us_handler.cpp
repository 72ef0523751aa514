/*
 * Lights the stars up to the one clicked, offers the store or the feedback button to match, and
 * records the answer in the preferences. RateUSDone() and EmailSendDone() are the two ways to
 * finish, and both store the same RateUsDone key.
 */
#include "frontend/rate_us_handler.h"

#include "platform/device/device.h"
#include "platform/runtime/engine.h"
#include "platform/runtime/guard.h"
#include "platform/runtime/prefs_store.h"
#include "platform/runtime/registry.h"
#include "platform/runtime/scene_object.h"
#include "shared/progress_keys.h"

namespace longshot {

namespace {
// Index 3 is the fourth star: from there on the player is sent to the store.
constexpr int kFirstHappyStar = 3;
}  // namespace

void RateUsHandler::ClickedStarIndex(int index) {
    guarded([&] {
        // All stars go dark first, so that choosing a lower rating after a higher one leaves no
        // extra star lit.
        for (Ref<SceneObject>& s : StarsArray) need(s, "star").setActive(false);
        // The index counts from 0 and is included: index 2 lights three stars and, being below 3,
        // shows the feedback button.
        for (int i = 0; i <= index; ++i) at(StarsArray, i).setActive(true);
        const bool happy = index >= kFirstHappyStar;
        need(RateUsButton, "RateUsButton").setActive(happy);
        need(FeedBackButton, "FeedBackButton").setActive(!happy);
    }, "ClickedStarIndex");
}

void RateUsHandler::RateUSDone() {
    guarded([&] {
        Device& device = Device::of(engine());
        device.openUrl(device.storePage() + device.applicationId());
        engine().prefs().setString(keys::RateUsDone, keys::Done);
        // Hides the parent, and this object with it, whereas EmailSendDone() hides only this
        // object.
        need(object().parent(), "the dialog (parent object)").setActive(false);
    }, "RateUSDone");
}

void RateUsHandler::EmailSendDone() {
    guarded([&] {
        object().setActive(false);
        engine().prefs().setString(keys::RateUsDone, keys::Done);
    }, "EmailSendDone");
}

void RateUsHandler::Setplayerpref() {
    // Rated is a separate key; setting it neither closes the dialog nor touches RateUsDone.
    guarded([&] { engine().prefs().setInt(keys::Rated, 1); }, "Setplayerpref");
}

LONGSHOT_REGISTER(RateUsHandler) {
    registerComponent<RateUsHandler, Behaviour>("RateUsHandler")
        .field("StarsArray", &RateUsHandler::StarsArray)
        .field("RateUsButton", &RateUsHandler::RateUsButton)
        .field("FeedBackButton", &RateUsHandler::FeedBackButton)
        .op("ClickedStarIndex", &RateUsHandler::ClickedStarIndex)
        .op("RateUSDone", &RateUsHandler::RateUSDone)
        .op("EmailSendDone", &RateUsHandler::EmailSendDone)
        .op("Setplayerpref", &RateUsHandler::Setplayerpref);
}

}  // namespace longshot
