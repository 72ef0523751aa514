/*
 * Runs the weapon shop inside the full menu scene, mostly by tapping its buttons, and compares the
 * chosen index, the displayed model, the labels and the stored preferences. Balance, unlocked
 * weapons and the equipped gun live in the preferences, while the labels are copies that may lag
 * behind them, so the tests check the two separately. Preferences outlast a scene load, which lets
 * a test store keys and load the menu again to see how it starts with them.
 */
#include "frontend/menu_fixture.h"
#include "frontend/trainer_main_menu.h"
#include "frontend/weapon_navigation_new.h"
#include "platform/ui/ui_image.h"
#include "shared/progress_keys.h"
#include "shared/scene_table.h"

namespace longshot {
namespace {

// The shop is looked up through its instance on each use, so no reference is held across a scene
// load.
struct Shop : MenuFixture {
    WeaponNavigationNew& shop() { return *WeaponNavigationNew::Instance(); }
    const std::string S = "/Canvas/Panels/Shop/";
    // Needs the menu loaded with the Home panel showing. A failed assertion here leaves this
    // helper but not the calling test, which goes on to its next line.
    void openShop() {
        click("/Canvas/Panels/Home/Shop");
        ASSERT_TRUE(shown("Shop"));
    }
    // Returns the index of the active model, or -1 if there is none. The loop goes on after a
    // match so that a second active model is reported; in that case the higher index is returned.
    int shownModel() {
        int found = -1;
        for (std::size_t i = 0; i < shop().WeaponArray.size(); ++i)
            if (shop().WeaponArray[i]->activeSelf()) {
                EXPECT_EQ(found, -1) << "two models shown";
                found = static_cast<int>(i);
            }
        return found;
    }
};

TEST_F(Shop, AFreshStoreOpensOnTheFreeWeaponWhileTheBriefingShowsWeaponZero) {
    engine->loadScene(scenes::Menu);
    EXPECT_EQ(shop().CurrentIndex, 6);
    EXPECT_EQ(prefs().getString(keys::weaponIsUnlock(6)), keys::UnLocked);
    openShop();
    EXPECT_EQ(shownModel(), 6);
    EXPECT_TRUE(object(S + "Select").activeSelf());
    EXPECT_FALSE(object(S + "Buy").activeSelf());
    EXPECT_TRUE(object("/WeaponDisplay").activeInHierarchy());
    // The labels read a missing balance as 500; the menu had already stored 0.
    prefs().deleteKey(keys::Coins);
    // Deleting the key is not the same as storing 0: the label falls back to 500 when there is no
    // stored value.
    shop().UpdateCoins();
    EXPECT_EQ(textOf(S + "Specs/Balance/Coins"), "500");

    // Nothing has been equipped in this test, so the briefing shows gun 0 although the shop stands
    // on index 6.
    menu().EnablePanel(2);
    click("/Canvas/Panels/StoryLevels/1");
    EXPECT_EQ(object("/Canvas/Panels/Briefing/Frame/WeaponBox/CurrentGun").getComponent<UiImage>()->sprite.get(),
              menu().Guns[0].get());
    engine->runFrames(1);
    EXPECT_FALSE(object("/WeaponDisplay").activeSelf());
}

TEST_F(Shop, BrowsingWrapsAndShowsEachWeaponsSpecification) {
    engine->loadScene(scenes::Menu);
    openShop();
    const int last = static_cast<int>(shop().WeaponArray.size()) - 1;
    // Next from 6 reaches 7 without wrapping only if a weapon 7 exists.
    ASSERT_GT(last, 6);
    click(S + "Next");
    EXPECT_EQ(shop().CurrentIndex, 7);
    EXPECT_EQ(shownModel(), 7);
    // Jumps straight to the last weapon so that a single tap on Next tests the wrap.
    shop().CustomGunSelect(last);
    click(S + "Next");
    EXPECT_EQ(shop().CurrentIndex, 0);  // from the last index back to the first
    EXPECT_EQ(shownModel(), 0);
    click(S + "Previous");
    EXPECT_EQ(shop().CurrentIndex, 6);  // from 0 to 6, not to the last index

    click(S + "Gun3");
    // The expected values are read from the shop's own table, so retuning a weapon does not break
    // these checks.
    const Spec& s = shop().Specs[3];
    EXPECT_FLOAT_EQ(object(S + "Specs/PowerRow/BarBack/Fill").getComponent<UiImage>()->fillAmount, s.Fill);
    EXPECT_EQ(textOf(S + "Specs/RangeRow/Value"), percentText(s.Range));
    EXPECT_EQ(textOf(S + "Name"), s.Name);
    EXPECT_FALSE(object(S + "Select").activeSelf());
    EXPECT_TRUE(object(S + "Buy").activeSelf());
    engine->runSeconds(1.1);  // the price labels scramble into place
    EXPECT_EQ(textOf(S + "Buy/GunPrice"), std::to_string(shop().Prices[3]));
    EXPECT_EQ(textOf(S + "PopUp/Frame/GunPrice2"), std::to_string(shop().Prices[3]));

    // A whole number is written without decimals, while a fraction keeps its digit.
    EXPECT_EQ(percentText(75), "75%");
    EXPECT_EQ(percentText(12.5f), "12.5%");
}

TEST_F(Shop, AnExactPricePurchaseLeavesNothingAndTheLabelsCatchUpLater) {
    engine->loadScene(scenes::Menu);
    const int price = 4500;
    // Stops here if the scene's price changes, since the question text below spells out 4500.
    ASSERT_EQ(shop().Prices[3], price);
    // The balance equals the price, so this is the edge where a purchase still succeeds: 4500 -
    // 4500 leaves 0.
    prefs().setInt(keys::Coins, price);
    openShop();
    click(S + "Gun3");
    click(S + "Buy");
    EXPECT_TRUE(object(S + "PopUp").activeSelf());
    // The turntable is hidden while the question is open and returns once it is answered.
    EXPECT_FALSE(object("/WeaponDisplay/Turntable").activeSelf());
    EXPECT_EQ(textOf(S + "PopUp/Frame/Question"), "Do You Want To Buy This Gun For 4500");
    click(S + "PopUp/Frame/Yes");
    EXPECT_EQ(prefs().getInt(keys::Coins), 0);
    EXPECT_TRUE(prefs().hasKey(keys::weaponIsUnlock(3)));
    EXPECT_EQ(prefs().getInt(keys::SecondTimeDone), 1);  // the guide hears of the purchase
    EXPECT_EQ(textOf(S + "Specs/Balance/Coins"), std::to_string(price));  // shown before paying
    EXPECT_FALSE(object(S + "PopUp").activeSelf());
    EXPECT_TRUE(object("/WeaponDisplay/Turntable").activeSelf());
    EXPECT_TRUE(object(S + "Select").activeSelf());
    // The default of -1 keeps a missing key from being read as a gun index.
    EXPECT_NE(prefs().getInt(keys::CurrentSelectedGun, -1), 3);  // buying does not equip
    click(S + "Select");
    EXPECT_EQ(prefs().getInt(keys::CurrentSelectedGun), 3);
    EXPECT_EQ(menu().CurrentGunImg->sprite.get(), menu().Guns[3].get());
}

TEST_F(Shop, ABalanceShortOfThePriceOnlyShowsTheNotice) {
    // 3999 is below the price of 4500, so Buy opens the notice instead of the question.
    prefs().setInt(keys::Coins, 3999);
    engine->loadScene(scenes::Menu);
    openShop();
    click(S + "Gun3");
    click(S + "Buy");
    EXPECT_FALSE(object(S + "PopUp").activeSelf());
    EXPECT_TRUE(object(S + "NotEnough").activeSelf());
    EXPECT_EQ(prefs().getInt(keys::Coins), 3999);
    // Misses by a single coin: 3999 against 4000. The refusal must also leave the balance
    // untouched.
    EXPECT_FALSE(shop().CheckBuyAvailability(4000));
    EXPECT_EQ(prefs().getInt(keys::Coins), 3999);
    EXPECT_FALSE(prefs().hasKey(keys::weaponIsUnlock(3)));
    click(S + "NotEnough/Frame/Ok");
    EXPECT_FALSE(object(S + "NotEnough").activeSelf());
}

TEST_F(Shop, TheCounterReanimatesToTheStoredBalanceEveryThreeSeconds) {
    engine->loadScene(scenes::Menu);
    prefs().setInt(keys::Coins, 1234);
    // With a refresh every three seconds, 6.1 s holds at least two: one to pick up 1234 and
    // another that finds it unchanged.
    engine->runSeconds(6.1);
    EXPECT_EQ(textOf("/Canvas/TopBar/CoinPill/Coins"), "1234");
    engine->runSeconds(2.0);
    EXPECT_EQ(textOf("/Canvas/TopBar/CoinPill/Coins"), "1234");  // an unchanged balance stays readable
    prefs().deleteKey(keys::Coins);
    // With the key gone, the counter falls back to 500, as the shop's label does.
    engine->runSeconds(6.0);
    EXPECT_EQ(textOf("/Canvas/TopBar/CoinPill/Coins"), "500");
}

TEST_F(Shop, TheGuideWithNoKeysShowsOnlyItsFirstHint) {
    engine->loadScene(scenes::Menu);
    engine->runFrames(1);
    TrainerMainMenu& guide = *TrainerMainMenu::Instance();
    EXPECT_TRUE(object("/Canvas/Panels/Home/PlayHint").activeSelf());
    for (const char* hint : {"/Canvas/Panels/Shop/AssaultHint", "/Canvas/Panels/Modes/ChallengeHint",
                             "/Canvas/Panels/Shop/SniperHint", "/Canvas/Panels/StoryLevels/GenericHint"})
        EXPECT_FALSE(object(hint).activeSelf()) << hint;
    // With no keys stored the guide must not block the menu: the mission button works and the
    // background keeps its plain white tint.
    EXPECT_TRUE(guide.MissionButton->interactable);
    EXPECT_EQ(guide.BgImage->color, (Color{1, 1, 1, 1}));
    EXPECT_TRUE(shown("Home"));

    // A stored "BuySniper" steers the player into the shop with only the sniper to pick.
    prefs().setInt(keys::BuySniper, 1);
    prefs().setInt(keys::FirstTimeDone, 1);
    // The keys were stored after the first load, so the menu is loaded again for the guide to
    // start with them.
    engine->loadScene(scenes::Menu);
    engine->runFrames(1);
    EXPECT_TRUE(shown("Shop"));
    EXPECT_FALSE(object("/Canvas/Panels/Home/PlayHint").activeSelf());
    EXPECT_TRUE(object("/Canvas/Panels/Shop/SniperHint").activeSelf());
    EXPECT_EQ(WeaponNavigationNew::Instance()->CurrentIndex, 3);
    EXPECT_TRUE(interactable("/Canvas/Panels/Shop/Gun3"));
    // Gun 3 can be tapped and gun 2 cannot, which keeps the player on the guided purchase.
    EXPECT_FALSE(interactable("/Canvas/Panels/Shop/Gun2"));
    EXPECT_TRUE(object("/WeaponDisplay").activeSelf());

    // With "TrainingDone" every hint stays hidden.
    prefs().setInt(keys::TrainingDone, 1);
    // BuySniper and FirstTimeDone are still stored, so this also shows that TrainingDone outranks
    // them.
    engine->loadScene(scenes::Menu);
    engine->runFrames(1);
    EXPECT_FALSE(object("/Canvas/Panels/Home/PlayHint").activeSelf());
    EXPECT_FALSE(object("/Canvas/Panels/Shop/SniperHint").activeSelf());
}

}  // namespace
}  // namespace longshot
