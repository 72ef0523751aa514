#include <algorithm>

#include "frontend/menu_fixture.h"
#include "frontend/menu_navigator.h"
#include "shared/progress_keys.h"
#include "shared/scene_table.h"

namespace longshot {
namespace {

struct Navigator : MenuFixture {
    MenuNavigator& nav() { return *engine->findObject("/Navigator")->getComponent<MenuNavigator>(); }
    bool candidate(const std::string& path) {
        const auto all = nav().candidates();
        UiButton* b = object(path).getComponent<UiButton>();
        return std::find(all.begin(), all.end(), b) != all.end();
    }
};

TEST_F(Navigator, OnlyButtonsATapCouldReachTakePart) {
    prefs().setInt(keys::Coins, 5000);
    engine->loadScene(scenes::Menu);
    EXPECT_TRUE(candidate("/Canvas/Panels/Home/Play"));
    EXPECT_FALSE(candidate("/Canvas/Panels/Modes/Story"));  // on a hidden panel
    click("/Canvas/Panels/Home/Shop");
    click("/Canvas/Panels/Shop/Gun3");
    click("/Canvas/Panels/Shop/Buy");
    EXPECT_TRUE(candidate("/Canvas/Panels/Shop/PopUp/Frame/No"));
    EXPECT_FALSE(candidate("/Canvas/Panels/Shop/Back"));  // under the purchase question
    EXPECT_FALSE(candidate("/Canvas/Panels/Shop/Gun2"));

    // Stepping back closes the pop-up first, then leaves the panel by its back button.
    nav().Cancel();
    EXPECT_FALSE(object("/Canvas/Panels/Shop/PopUp").activeSelf());
    EXPECT_TRUE(shown("Shop"));
    nav().Cancel();
    EXPECT_TRUE(shown("Home"));
    nav().Cancel();  // home has no back button: the menu's Back asks before quitting
    EXPECT_TRUE(shown("Quit"));
}

TEST_F(Navigator, ArrowsMoveToTheNearestButtonThatWay) {
    for (int n = 2; n <= 10; ++n) prefs().setString(keys::level(n), keys::Done);
    engine->loadScene(scenes::Menu);
    menu().EnablePanel(2);
    nav().Move(0, -1);  // the first key shows the focus on the largest button: the first tile
    ASSERT_NE(nav().focused(), nullptr);
    EXPECT_EQ(nav().focused()->object().name, "1");
    nav().Move(1, 0);
    EXPECT_EQ(nav().focused()->object().name, "2");
    nav().Move(0, -1);
    EXPECT_EQ(nav().focused()->object().name, "7");  // straight below, not the nearest corner
    nav().Move(-1, 0);
    EXPECT_EQ(nav().focused()->object().name, "6");
    nav().Move(-1, 0);  // nothing further left on that row: the back button, low on the left
    EXPECT_EQ(nav().focused()->object().name, "Back");
    nav().Move(-1, 0);  // nothing at all that way: the focus stays
    EXPECT_EQ(nav().focused()->object().name, "Back");
}

}  // namespace
}  // namespace longshot
