/*
 * Counts kills and headshots during a run, ends headshot challenges when their goal is reached,
 * and plays the reward tally at the end. The mode and challenge are read from the preferences
 * store, and that choice decides what each event does. Totals are cleared in awake, raised by the
 * event methods and read again by the results. ShowResults chains four text tweens, and the end of
 * the last one reveals the Continue object. In challenge 8 the counter is instead refreshed every
 * frame from the weapon in hand.
 */
#include "mission/stats_controller.h"

#include <charconv>
#include <functional>

#include "frontend/rewards.h"
#include "mission/gameplay_manager.h"
#include "platform/runtime/engine.h"
#include "platform/runtime/guard.h"
#include "platform/runtime/registry.h"
#include "platform/shooter/fps_player.h"
#include "platform/tween/tweens.h"
#include "platform/ui/ui_text.h"
#include "shared/progress_keys.h"
#include "shared/qx_attributes.h"
#include "shared/single_instance.h"
#include "weapons/weapon_behavior.h"

namespace longshot {

namespace {

// Still and zombie missions have no row in the reward list, so ShowResults gives them these flat
// amounts whatever the mission number.
constexpr float kStillAndZombieBonus = 1000;
constexpr float kStillAndZombieXp = 5;
constexpr int kAmmoChallenge = 8;  // its counter shows the ammunition used

// Looks the manager up on each call, so no pointer to it is kept here between events.
GamePlayManager& runManager() { return need(GamePlayManager::Instance(), "GamePlayManager"); }

// Both keys have to match, because the challenge number is a separate entry that is not cleared
// here when another mode is stored.
bool inChallenge(const PrefsStore& p, int challenge) {
    return p.getInt(keys::Mode, 0) == keys::ChallengeMode && p.getInt(keys::CurrentChallenge, 0) == challenge;
}

}  // namespace

std::string statText(std::int32_t value) { return std::to_string(value); }

// Without a precision, std::to_chars writes the shortest text that reads back as the same float:
// 1000 becomes "1000", where std::to_string would give "1000.000000". It adds no terminating zero,
// so the string is cut at the returned end pointer.
std::string statText(float value) {
    char buf[32];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    return ec == std::errc() ? std::string(buf, end) : std::to_string(value);
}

StatsController* StatsController::Instance() { return findInstance(GlobalRefrence); }

// The totals are also registered fields, so they are cleared here to start the run from zero
// whatever they held before.
void StatsController::awake() {
    LevelBonus = 0;
    TotalKills = 0;
    TotalHeadShots = 0;
    TotalScore = 0;
    XPGain = 0;
    _50mKills = 0;
    _200mKills = 0;
    // The selection does not change during a run: read once, not from the store every frame.
    showsAmmo_ = inChallenge(engine().prefs(), kAmmoChallenge);
    // UIParent is used only in challenge mode, so scenes of the other modes can leave it unset.
    if (engine().prefs().getInt(keys::Mode, 0) == keys::ChallengeMode) need(UIParent, "UIParent").setActive(true);
    // Found once for the whole run; challenges 7 and 9 read the health lost from it.
    Player = engine().findFirst<FpsPlayer>();
}

void StatsController::KillEvent() { ++TotalKills; }

// The total rises before any test, in every mode, because the results show it. In challenge 0 the
// third headshot makes it 3, puts "3" on the counter and completes the run in the same call.
void StatsController::HeadShotEvent() {
    ++TotalHeadShots;
    const PrefsStore& p = engine().prefs();
    if (p.getInt(keys::Mode, 0) != keys::ChallengeMode) return;
    // Challenges that count headshots up to a goal; challenge 4 ends on the first one.
    int goal = 0;
    switch (p.getInt(keys::CurrentChallenge, 0)) {
        case 0: goal = 3; break;
        case 2: goal = 5; break;
        case 4: runManager().GameComplete(); return;
        case 6: goal = 7; break;
        // Without this return the other challenges would reach the test below with a goal of 0,
        // which the first headshot already meets.
        default: return;
    }
    need(Display, "Display").text = statText(TotalHeadShots);
    if (TotalHeadShots >= goal) runManager().GameComplete();
}

void StatsController::CheckChallengeCompletion() {
    // Each step reads the selection afresh: a completion may change what the store holds.
    auto challenge = [&](int c) { return inChallenge(engine().prefs(), c); };
    if (challenge(0)) runManager().GameComplete();
    if (challenge(1) && _50mKills <= 2) runManager().GameComplete();
    if (challenge(2)) runManager().GameComplete();
    if (challenge(4)) {
        // Challenge 4 shows its kills here, whereas HeadShotEvent completes it without touching
        // the counter.
        need(Display, "Display").text = statText(TotalKills);
        if (TotalHeadShots <= 0) runManager().GameComplete();
    }
    if (challenge(6)) {
        need(Display, "Display").text = statText(TotalHeadShots);
        if (TotalHeadShots >= 7) runManager().GameComplete();
    }
    if (challenge(7) && need(Player, "Player").TotalHealthLost <= 60) runManager().GameComplete();
    if (challenge(9) && need(Player, "Player").TotalHealthLost <= 80) runManager().GameComplete();
    // Whatever the challenge, reaching its end condition completes the mission.
    runManager().GameComplete();
}

void StatsController::AmmoUsed(int /*Total*/) { runManager().GameComplete(); }

void StatsController::ShowResults() {
    const PrefsStore& p = engine().prefs();
    const int mode = p.getInt(keys::Mode, 0);
    if (mode == keys::StoryMode || mode == keys::ChallengeMode) {
        // Challenge rows follow the story rows they share (challenge 3 shows story level 10's).
        const int row = mode == keys::StoryMode ? p.getInt(keys::CurrentLevel, 0) - 1 : p.getInt(keys::CurrentChallenge, 0) + 6;
        // Story level 1 reads row 0 and level 10 row 9; challenge 0 reads row 6 and challenge 9
        // row 15. Serving both ranges therefore takes a list of 16 rows.
        const Data& data = at(need(runManager().RewardData.get(), "RewardData").RewardsList, row);
        LevelBonus = static_cast<float>(data.BonusReward);
        // The total is the bonus alone: headshots are displayed in the tally but add no score.
        TotalScore = LevelBonus;
        XPGain = data.Xp;
    } else if (mode == keys::StillMode || mode == keys::ZombieMode) {
        LevelBonus = kStillAndZombieBonus;
        TotalScore = kStillAndZombieBonus;
        XPGain = kStillAndZombieXp;
    }

    UiText& bonus = need(Bonus, "Bonus");
    UiText& headShots = need(HeadShots, "HeadShots");
    UiText& total = need(Total, "Total");
    UiText& xp = need(XP, "XP");
    Tweens& tweens = Tweens::of(engine());
    tweens.textTo(bonus, statText(LevelBonus), 1.0f, true, ScrambleMode::All)
        .then(tweens.textTo(headShots, statText(TotalHeadShots), 0.7f, true, ScrambleMode::All))
        .then(tweens.textTo(total, statText(TotalScore), 0.5f, true, ScrambleMode::All))
        .then(tweens.textTo(xp, statText(XPGain), 0.4f, true, ScrambleMode::All))
        .onComplete([self = Ref<StatsController>(this)] {
            // The tally outlasts this call, so the callback goes through a Ref and does nothing if
            // the controller has gone in the meantime.
            if (StatsController* s = self.get()) s->ContinueEnable();
        });
}

void StatsController::ContinueEnable() { need(Continue, "Continue").setActive(true); }

void StatsController::ShowAmmo() {
    // The weapon is found on one frame and the counter starts on the next. A weapon the player has
    // put away (the empty hands the rig starts with, or a switch of weapons) is looked for again,
    // so the counter follows the weapon in hand.
    WeaponBehavior* gun = Gun.get();
    // Both cases end in a fresh search and an early return, so the counter keeps its last text for
    // that frame.
    if (!gun || !gun->isActiveAndEnabled()) {
        Gun = engine().findFirst<WeaponBehavior>();
        return;
    }
    need(Display, "Display").text = statText(static_cast<std::int32_t>(gun->AmmoUsed));
}

void StatsController::lateUpdate() {
    // The flag worked out in awake spares the other challenges and modes the weapon search on
    // every frame.
    if (showsAmmo_) ShowAmmo();
}

LONGSHOT_REGISTER(StatsController) {
    // showsAmmo_ is left out of the registration because awake derives it from the stored
    // selection.
    registerComponent<StatsController, QX_Behaviour>("StatsController")
        .annotate(qxClassHeader("Stats Controller"))
        .field("LevelBonus", &StatsController::LevelBonus)
        .field("TotalKills", &StatsController::TotalKills)
        .field("TotalHeadShots", &StatsController::TotalHeadShots)
        .field("TotalScore", &StatsController::TotalScore)
        .field("XPGain", &StatsController::XPGain)
        .field("_50mKills", &StatsController::_50mKills)
        .field("_200mKills", &StatsController::_200mKills)
        .field("Bonus", &StatsController::Bonus)
        .field("HeadShots", &StatsController::HeadShots)
        .field("Total", &StatsController::Total)
        .field("XP", &StatsController::XP)
        .field("Continue", &StatsController::Continue)
        .field("UIParent", &StatsController::UIParent)
        .field("Display", &StatsController::Display)
        .field("Player", &StatsController::Player)
        .field("Gun", &StatsController::Gun)
        .op("KillEvent", &StatsController::KillEvent)
        .op("HeadShotEvent", &StatsController::HeadShotEvent)
        .op("CheckChallengeCompletion", &StatsController::CheckChallengeCompletion)
        .op("AmmoUsed", &StatsController::AmmoUsed)
        .op("ShowResults", &StatsController::ShowResults)
        .op("ContinueEnable", &StatsController::ContinueEnable)
        .op("ShowAmmo", &StatsController::ShowAmmo);
}

}  // namespace longshot
