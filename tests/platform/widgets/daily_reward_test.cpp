/*
 * Checks that the daily reward pays once per calendar day, keeps its streak over restarts and adds
 * to the coins already stored. Each test opens sessions over one SQLite file in its own temporary
 * directory. Opening a session sets the date, builds an engine with the reward and its widgets,
 * and runs the frame in which the reward claims. Results are then read from the reward, its
 * widgets and the engine's prefs.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "platform/runtime/engine.h"
#include "platform/runtime/prefs_store.h"
#include "platform/runtime/scene_object.h"
#include "platform/ui/ui_text.h"
#include "platform/widgets/daily_reward.h"

namespace longshot {
namespace {

using namespace std::chrono;

// Each case runs "sessions": a fresh Engine on the same SQLite file, as a restart of the game
// would, with the calendar set to a given day.
class DailyRewardTest : public ::testing::Test {
protected:
    std::filesystem::path dir;
    sys_days day = sys_days{2024y / March / 30};

    void SetUp() override {
        // The process id and the test name keep tests that run side by side from sharing a store.
        dir = std::filesystem::temp_directory_path() /
              ("longshot-daily-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        // The callback reads day at each call, so assigning the member is enough to change the
        // date.
        DailyReward::setCalendar([this] { return day; });
    }
    void TearDown() override {
        // The calendar is static and outlives the fixture. Left in place, the callback would hold
        // a pointer to a destroyed object.
        DailyReward::setCalendar({});
        std::filesystem::remove_all(dir);
    }

    struct Session {
        // Owns the engine that the pointers below lead into, so they are good for as long as the
        // session is. Moving a session keeps them valid, because the engine itself stays where it
        // is on the heap.
        std::unique_ptr<Engine> engine;
        DailyReward* reward = nullptr;
        UiText* prizeText = nullptr;
        SceneObject* panel = nullptr;
        int coins() const { return engine->prefs().getInt("Coins", 0); }
        int streak() const { return engine->prefs().getInt(DailyReward::kStreakKey, 0); }
    };

    // Opens the store, builds the reward with its widgets and runs one frame, so that it claims
    // at start.
    Session open(sys_days today) {
        day = today;
        EngineOptions o;
        o.prefs = openSqlitePrefsStore(dir / "prefs.sqlite");
        Session s;
        s.engine = std::make_unique<Engine>(std::move(o));
        Scene* scene = s.engine->newScene();
        s.panel = scene->createObject("DailyPanel");
        // The hidden panel and the "-" text are start values that a payment changes, so a session
        // without one can be told apart.
        s.panel->setActive(false);
        s.prizeText = scene->createObject("Prize")->addComponent<UiText>();
        s.prizeText->text = "-";
        s.reward = scene->createObject("Daily")->addComponent<DailyReward>();
        // The prizes and widgets have to be set before the frame below, since the claim happens in
        // it.
        s.reward->prizes = {100, 200, 300};
        s.reward->prizeText = s.prizeText;
        s.reward->panel = s.panel;
        s.engine->runFrames(1);
        return s;
    }
};

TEST_F(DailyRewardTest, PaysOncePerCalendarDayAcrossARestart) {
    {
        // The block ends the session and destroys its engine before the next one opens the same
        // file, as quitting the game would.
        Session s = open(day);
        EXPECT_EQ(s.reward->paid(), 100);
        EXPECT_EQ(s.prizeText->text, "100");
        EXPECT_TRUE(s.panel->activeSelf());
        EXPECT_EQ(s.coins(), 100);
        // A refused claim sets paid() back to 0 and does not leave the 100 from before.
        s.reward->Claim();  // again the same day, same run
        EXPECT_EQ(s.reward->paid(), 0);
        EXPECT_EQ(s.coins(), 100);
    }
    {
        Session s = open(day);  // restarted, still the same day
        EXPECT_EQ(s.reward->paid(), 0);
        EXPECT_EQ(s.coins(), 100);
        EXPECT_FALSE(s.panel->activeSelf());
        EXPECT_EQ(s.prizeText->text, "-");
    }
    {
        Session s = open(day + days{1});
        EXPECT_EQ(s.reward->paid(), 200);
        EXPECT_EQ(s.coins(), 300);
        EXPECT_EQ(s.streak(), 2);
    }
}

TEST_F(DailyRewardTest, NeverPaysTwiceForOneDayWhenTheClockMovesBack) {
    // A copy, because open() overwrites day.
    const sys_days first = day;
    // The returned sessions are dropped at once; they serve to store two payments, 100 + 200 = 300
    // coins, with first + 1 as the last day paid.
    open(first);
    open(first + days{1});
    const struct {
        sys_days today;
        int paid;
        int coins;
    } runs[] = {
        {first, 0, 300},               // back one day: already paid
        {first - days{30}, 0, 300},    // far back
        {first + days{1}, 0, 300},     // forward again to the day last paid
        {first + days{2}, 300, 600},   // the next new day continues the streak
    };
    for (const auto& r : runs) {
        Session s = open(r.today);
        EXPECT_EQ(s.reward->paid(), r.paid);
        EXPECT_EQ(s.coins(), r.coins);
    }
}

TEST_F(DailyRewardTest, AMissedDayStartsTheStreakAgainAndALongStreakRepeatsTheLastPrize) {
    // A gap puts the streak back to 1 and so to the first prize. With three prizes, streaks of 4
    // and 5 go on counting but pay the last one, 300.
    const struct {
        int dayOffset;
        int paid;
        int streak;
    } runs[] = {
        {0, 100, 1}, {1, 200, 2}, {3, 100, 1},  // day 2 missed
        {4, 200, 2}, {5, 300, 3}, {6, 300, 4}, {7, 300, 5},
    };
    const sys_days first = day;
    int coins = 0;
    for (const auto& r : runs) {
        SCOPED_TRACE("day +" + std::to_string(r.dayOffset));
        Session s = open(first + days{r.dayOffset});
        // The runs share one store, so the expected total grows with them: 100, 300, 400 after the
        // missed day, then 600.
        coins += r.paid;
        EXPECT_EQ(s.reward->paid(), r.paid);
        EXPECT_EQ(s.streak(), r.streak);
        EXPECT_EQ(s.coins(), coins);
    }
}

TEST_F(DailyRewardTest, AddsToTheCoinsAlreadyStored) {
    {
        EngineOptions o;
        o.prefs = openSqlitePrefsStore(dir / "prefs.sqlite");
        // An engine without a reward stores the balance and is closed, so the session below finds
        // it as an earlier run would have left it: 750 + 100 = 850.
        Engine e(std::move(o));
        e.prefs().setInt("Coins", 750);
    }
    Session s = open(day);
    EXPECT_EQ(s.coins(), 850);
}

}  // namespace
}  // namespace longshot
