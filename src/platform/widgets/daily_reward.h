#pragma once
// Pays a prize into "Coins" once per calendar day and shows it. Consecutive days build a
// streak that walks through the prize table (the last entry repeats once the streak is longer
// than the table); a missed day starts the streak again at the first entry.
//
// Its bookkeeping lives in the preferences store:
//   "DailyRewardDay"     int  the calendar day last paid, in days since 1970-01-01
//   "DailyRewardStreak"  int  consecutive days paid, ending with that day
// A day at or before the stored day pays nothing, so setting the clock back never pays a day
// twice, and the stored day is never moved back.
#include <chrono>
#include <functional>
#include <vector>

#include "platform/runtime/component.h"
#include "platform/runtime/handle.h"

namespace longshot {

class UiText;

class DailyReward : public Behaviour {
public:
    static constexpr const char* kDayKey = "DailyRewardDay";
    static constexpr const char* kStreakKey = "DailyRewardStreak";

    std::vector<int> prizes{100};  // coins for streak day 1, 2, ...
    Ref<UiText> prizeText;         // shows the prize paid, in decimal
    Ref<SceneObject> panel;        // shown when a prize is paid
    bool claimOnStart = true;

    // Pays today's prize unless today has been paid already.
    void Claim();
    // The prize that the last Claim paid; 0 when it paid nothing.
    int paid() const { return paid_; }

    // The calendar day of the device's local time. Tests and the scenario runner replace it for
    // every daily reward at once; an empty function restores the device's clock.
    using Calendar = std::function<std::chrono::sys_days()>;
    static void setCalendar(Calendar calendar);
    static std::chrono::sys_days today();

protected:
    void start() override;

private:
    int paid_ = 0;
};

}  // namespace longshot
