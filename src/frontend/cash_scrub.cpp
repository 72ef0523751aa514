#include "frontend/cash_scrub.h"

#include <string>

#include "platform/runtime/engine.h"
#include "platform/runtime/guard.h"
#include "platform/runtime/prefs_store.h"
#include "platform/runtime/registry.h"
#include "platform/runtime/scene_object.h"
#include "platform/tween/tweens.h"
#include "platform/ui/ui_text.h"
#include "shared/progress_keys.h"

namespace longshot {

void CashScrub::awake() {
    Target.reset(object().getComponent<UiText>());
    Actual();
}

void CashScrub::Actual() {
    guarded([&] {
        const std::string coins = std::to_string(engine().prefs().getInt(keys::Coins, 500));
        UiText& target = need(Target, "Target");
        // A counter that already shows the balance stays readable: re-scrambling the same
        // digits every 3 s would leave it unreadable most of the time.
        Tweens& tweens = Tweens::of(engine());
        if (target.text != coins && !tweens.isTweening(static_cast<Tracked*>(&target)))
            tweens.textTo(target, coins, 3.0f, true, ScrambleMode::All);
        invoke(&CashScrub::Actual, 3.0f);
    }, "Actual");
}

LONGSHOT_REGISTER(CashScrub) {
    registerComponent<CashScrub, Behaviour>("CashScrub")
        .field("Target", &CashScrub::Target)
        .op("Actual", &CashScrub::Actual);
}

}  // namespace longshot
