/*
 * Decides once per local calendar day whether a prize is due, books it in the preferences and then
 * updates the widgets. Days are handled as whole day numbers, so "the next day" is plain integer
 * arithmetic whatever the month or year.
 */
#include "platform/widgets/daily_reward.h"

#include <algorithm>
#include <ctime>
#include <string>
#include <variant>

#include "platform/runtime/engine.h"
#include "platform/runtime/log.h"
#include "platform/runtime/registry.h"
#include "platform/runtime/scene_object.h"
#include "platform/ui/ui_text.h"

namespace longshot {
namespace {

// One function-local static serves the whole process, which is how one override reaches every
// reward.
DailyReward::Calendar& calendarOverride() {
    static DailyReward::Calendar c;
    return c;
}

std::chrono::sys_days localToday() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    using namespace std::chrono;
    // `tm_year` counts from 1900 and `tm_mon` from 0, so 124 and 2 mean March 2024.
    return sys_days{year{local.tm_year + 1900} / month{static_cast<unsigned>(local.tm_mon + 1)} /
                    day{static_cast<unsigned>(local.tm_mday)}};
}

}  // namespace

void DailyReward::setCalendar(Calendar calendar) { calendarOverride() = std::move(calendar); }

std::chrono::sys_days DailyReward::today() {
    const Calendar& c = calendarOverride();
    return c ? c() : localToday();
}

void DailyReward::start() {
    if (claimOnStart) Claim();
}

void DailyReward::Claim() {
    // Cleared before the early return, so a refused claim reads as 0.
    paid_ = 0;
    PrefsStore& prefs = engine().prefs();
    const int day = static_cast<int>(today().time_since_epoch().count());

    const auto stored = prefs.get(kDayKey);
    // A stored value that isn't an int counts as no earlier payment.
    const int* last = stored ? std::get_if<int>(&*stored) : nullptr;
    if (last && day <= *last) return;

    // With day 100 stored and a streak of 3, day 101 gives 4 and day 103 gives 1.
    const int streak = last && day == *last + 1 ? std::max(0, prefs.getInt(kStreakKey, 0)) + 1 : 1;
    // Streak 5 with three prizes uses index 2. An empty table pays 0 but still books the day.
    const int prize = prizes.empty() ? 0 : prizes[static_cast<std::size_t>(std::min<int>(streak, static_cast<int>(prizes.size())) - 1)];

    // The day is marked paid before the coins arrive: a crash between the two writes then loses
    // one prize rather than paying the same day again at the next start.
    prefs.setInt(kDayKey, day);
    prefs.setInt(kStreakKey, streak);
    prefs.setInt("Coins", prefs.getInt("Coins", 0) + prize);
    paid_ = prize;
    log::info("daily reward: day {} of the streak pays {} coins", streak, prize);

    if (UiText* t = prizeText.get()) t->text = std::to_string(prize);
    if (SceneObject* p = panel.get()) p->setActive(true);
}

LONGSHOT_REGISTER(DailyReward) {
    registerComponent<DailyReward, Behaviour>("DailyReward")
        .field("prizes", &DailyReward::prizes)
        .field("prizeText", &DailyReward::prizeText)
        .field("panel", &DailyReward::panel)
        .field("claimOnStart", &DailyReward::claimOnStart)
        .op("Claim", &DailyReward::Claim);
}

}  // namespace longshot
