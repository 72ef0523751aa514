/*
 * Builds small canvases in a real engine and checks their layout, which widget receives a press
 * and what a click runs. The fixture sets an 800x600 screen and a canvas of constant pixel size,
 * so canvas units match screen pixels and widget positions can be used as tap points. Its buttons
 * add their names to the shared list clicks, which tests compare after sending taps, pointer
 * events or object clicks. Later siblings lie on top of earlier ones, so the order of creation
 * matters wherever widgets overlap.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/input/input.h"
#include "platform/render/render_world.h"
#include "platform/runtime/engine.h"
#include "platform/runtime/registry.h"
#include "platform/ui/canvas.h"
#include "platform/ui/canvas_group.h"
#include "platform/ui/ui_button.h"
#include "platform/ui/ui_image.h"
#include "platform/ui/ui_rect.h"
#include "platform/ui/ui_system.h"
#include "platform/ui/ui_text.h"

using namespace longshot;

namespace {

struct UiFixture : ::testing::Test {
    Engine engine;
    Scene* scene = engine.newScene();
    SceneObject* canvas = nullptr;
    std::vector<std::string> clicks;

    void SetUp() override {
        RenderWorld::of(engine).setScreenSize({800, 600});
        canvas = scene->createObject("Canvas");
        auto* c = canvas->addComponent<Canvas>();
        c->scaleMode = CanvasScaleMode::ConstantPixelSize;
    }
    UiSystem& ui() { return UiSystem::of(engine); }

    // A widget centred at (x, y) in canvas units from the bottom-left corner.
    SceneObject* widget(SceneObject* parent, const char* name, Vec2 centre, Vec2 size) {
        // With both anchors on one point the parent's size plays no part and sizeDelta is the full
        // size. A {100, 50} button at {400, 300} covers x 350 to 450 and y 275 to 325.
        SceneObject* o = scene->createObject(name, parent);
        auto* r = o->addComponent<UiRect>();
        r->anchorMin = r->anchorMax = {0, 0};
        r->anchoredPosition = centre;
        r->sizeDelta = size;
        o->addComponent<UiImage>();
        return o;
    }
    UiButton* button(SceneObject* parent, const char* name, Vec2 centre, Vec2 size = {100, 50}) {
        SceneObject* o = widget(parent, name, centre, size);
        auto* b = o->addComponent<UiButton>();
        // The listener keeps the name as a pointer and turns it into a string at the click, so
        // callers must pass text that lives as long as the button, such as a literal.
        b->onClick.addListener([this, name] { clicks.push_back(name); });
        return b;
    }
    // A full-screen panel with a group.
    CanvasGroup* panel(const char* name) {
        // Anchors in opposite corners with a sizeDelta of 0 give exactly the parent's rectangle.
        // The panel gets no picture of its own, so a test that wants it to catch presses has to
        // put a widget inside.
        SceneObject* o = scene->createObject(name, canvas);
        auto* r = o->addComponent<UiRect>();
        r->anchorMin = {0, 0};
        r->anchorMax = {1, 1};
        r->sizeDelta = {0, 0};
        return o->addComponent<CanvasGroup>();
    }
};

}  // namespace

TEST_F(UiFixture, LaysOutRectanglesFromAnchorsAndPivotAtTwoScreenSizes) {
    auto* c = canvas->getComponent<Canvas>();
    // Replaces the fixture's constant pixel size, since this test is about scaling.
    c->scaleMode = CanvasScaleMode::ScaleWithScreenSize;
    c->referenceResolution = {800, 600};
    c->matchWidthOrHeight = 0;  // follow the width

    SceneObject* bar = scene->createObject("Bar", canvas);  // stretched along the top
    auto* barRect = bar->addComponent<UiRect>();
    barRect->anchorMin = {0, 1};
    barRect->anchorMax = {1, 1};
    barRect->pivot = {0.5f, 1};
    // Between two different anchors sizeDelta is added to the span: 800 - 20 = 780 wide. The pivot
    // on the top edge makes the 40 units hang down from 600, so the bar starts at y = 560.
    barRect->sizeDelta = {-20, 40};  // 10 in from each side
    SceneObject* icon = scene->createObject("Icon", bar);  // bottom-left corner of the bar
    auto* iconRect = icon->addComponent<UiRect>();
    iconRect->anchorMin = iconRect->anchorMax = {0, 0};
    iconRect->pivot = {0, 0};
    // Counted from the bar's corner and not the screen's: 10 + 5 = 15 and 560 + 5 = 565.
    iconRect->anchoredPosition = {5, 5};
    iconRect->sizeDelta = {30, 30};
    SceneObject* centre = scene->createObject("Centre", canvas);  // centred, scaled by its transform
    auto* centreRect = centre->addComponent<UiRect>();
    centreRect->sizeDelta = {100, 50};
    // Scales about the pivot in the middle: 100x50 becomes 200x100 around (400, 300), so the
    // corner lies at (300, 250).
    centre->transform().setLocalScale({2, 2, 1});

    struct Case {
        Vec2 screen;
        ScreenRect bar, icon, centre;
    } cases[] = {
        {{800, 600}, {10, 560, 780, 40}, {15, 565, 30, 30}, {300, 250, 200, 100}},
        // Twice the reference width: everything doubles.
        {{1600, 1200}, {20, 1120, 1560, 80}, {30, 1130, 60, 60}, {600, 500, 400, 200}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.screen.x << "x" << k.screen.y);
        // The screen size is passed in, so the rectangles are computed for it directly, without
        // resizing the screen or running a frame.
        EXPECT_EQ(barRect->screenRect(k.screen), k.bar);
        EXPECT_EQ(iconRect->screenRect(k.screen), k.icon);
        EXPECT_EQ(centreRect->screenRect(k.screen), k.centre);
    }
    EXPECT_EQ(barRect->rectSize({1600, 1200}), Vec2(780, 40));  // canvas units do not change

    // Matching height on a wide screen: the height decides the scale.
    c->matchWidthOrHeight = 1;
    // The height equals the reference height, so the scale is 1 and the 200 px rectangle sits
    // around x = 800, from 700 on. Following the width would double it to 400.
    EXPECT_EQ(centreRect->screenRect({1600, 600}), (ScreenRect{700, 250, 200, 100}));
}

TEST_F(UiFixture, PlacesAnElementAtAScreenPoint) {
    // With a size of 20 the centre and the corner are 10 apart, so placing the corner on the point
    // by mistake would show.
    SceneObject* icon = widget(canvas, "Icon", {0, 0}, {20, 20});
    auto* r = icon->getComponent<UiRect>();
    r->setScreenPosition({123, 45});
    EXPECT_EQ(r->screenRect().center(), Vec2(123, 45));
}

TEST_F(UiFixture, ThePressGoesToTheTopmostWidget) {
    // Under covers x 350 to 450 and Over 370 to 470, so 410 hits both and 355 just the lower one.
    button(canvas, "Under", {400, 300});
    UiButton* over = button(canvas, "Over", {420, 300});  // later: drawn on top
    ui().tap({410, 300});
    EXPECT_EQ(clicks, std::vector<std::string>{"Over"});
    ui().tap({355, 300});  // only the lower one is there
    EXPECT_EQ(clicks, (std::vector<std::string>{"Over", "Under"}));
    // The raycast lists both widgets under the point, although a tap reaches just the first in
    // front.
    EXPECT_EQ(ui().raycastAll({410, 300}).size(), 2u);

    over->object().setActive(false);  // hidden widgets never receive
    ui().tap({410, 300});
    EXPECT_EQ(clicks.back(), "Under");
    over->object().setActive(true);
    over->setEnabled(false);  // a disabled button leaves its picture catching the press
    clicks.clear();
    ui().tap({410, 300});
    EXPECT_TRUE(clicks.empty());
}

TEST_F(UiFixture, GroupsDecideWhetherPressesPassAndButtonsWork) {
    button(canvas, "Back", {400, 300});
    CanvasGroup* g = panel("Popup");
    // Must be created before Ok. Added later it would lie on top of the button and catch the press
    // at (400, 100) as well.
    SceneObject* cover = widget(&g->object(), "Dim", {400, 300}, {800, 600});
    UiButton* ok = button(&g->object(), "Ok", {400, 100});
    (void)cover;

    struct Case {
        bool blocks, interactable;
        const char* atBack;  // what a press on the back button's spot clicks
        const char* atOk;
    } cases[] = {
        {true, true, "", "Ok"},       // the dimmer covers the back button
        {false, true, "Back", ""},    // presses fall through the whole panel
        {true, false, "", ""},        // caught by the panel, whose buttons are off
        {false, false, "Back", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "blocks " << c.blocks << " interactable " << c.interactable);
        g->blocksRaycasts = c.blocks;
        g->interactable = c.interactable;
        clicks.clear();
        ui().tap({400, 300});
        // The check for an empty list comes first because back() on an empty vector is undefined.
        // The list is cleared before each tap, so "" means that this tap clicked nothing.
        EXPECT_EQ(clicks.empty() ? "" : clicks.back(), std::string(c.atBack));
        clicks.clear();
        ui().tap({400, 100});
        EXPECT_EQ(clicks.empty() ? "" : clicks.back(), std::string(c.atOk));
    }
    g->interactable = false;
    // The button's own interactable flag was not touched; its state follows from the group above
    // it.
    EXPECT_EQ(ok->state(), UiButton::State::Disabled);
}

TEST_F(UiFixture, CanvasGroupManagerSwitchesItsGroup) {
    button(canvas, "Back", {400, 300});
    CanvasGroup* g = panel("Crosshair");
    button(&g->object(), "Front", {400, 300});
    auto* m = g->object().addComponent<CanvasGroupManager>();

    m->DeactiveGroup();
    EXPECT_EQ(g->alpha, 0);
    EXPECT_FALSE(g->interactable);
    EXPECT_FALSE(g->blocksRaycasts);
    // Front lies exactly over Back, so reaching Back shows that the whole group lets presses
    // through.
    ui().tap({400, 300});
    EXPECT_EQ(clicks, std::vector<std::string>{"Back"});

    m->ActivateGroup();
    EXPECT_EQ(g->alpha, 1);
    EXPECT_TRUE(g->interactable);
    EXPECT_TRUE(g->blocksRaycasts);
    ui().tap({400, 300});
    EXPECT_EQ(clicks.back(), "Front");

    // By name, as event lists call it.
    const TypeInfo* t = Registry::instance().find("CanvasGroupManager");
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(t->fields.empty());  // the switch has no fields of its own
    // Looks the operation up by its text name and calls it with an empty argument. Alpha was 1
    // after ActivateGroup(), so the 0 below proves that this call did the work.
    t->findOp("DeactiveGroup")->call(*m, Arg{});
    EXPECT_EQ(g->alpha, 0);

    // Without a CanvasGroup on the same object there is nothing to switch, and the call throws
    // instead of passing quietly.
    auto* lonely = scene->createObject("NoGroup")->addComponent<CanvasGroupManager>();
    EXPECT_THROW(lonely->ActivateGroup(), std::runtime_error);
}

TEST_F(UiFixture, ClickObjectSaysWhyAPressFailed) {
    // Over has the same rectangle as Under and is created later, so it hides it completely. Far is
    // centred at x = 2000 on a screen 800 wide.
    UiButton* under = button(canvas, "Under", {400, 300});
    UiButton* over = button(canvas, "Over", {400, 300});
    UiButton* far = button(canvas, "Far", {2000, 300});
    SceneObject* label = widget(canvas, "Label", {100, 100}, {50, 50});

    // A covered button is not clicked, and neither is the one covering it. The result names the
    // object in the way, both as a reference and by its path in the message.
    auto r = ui().clickObject(under->object());
    EXPECT_EQ(r.status, ClickResult::Status::Covered);
    EXPECT_EQ(r.hit.get(), &over->object());
    EXPECT_NE(r.message.find("/Canvas/Over"), std::string::npos) << r.message;
    EXPECT_TRUE(clicks.empty());

    EXPECT_TRUE(ui().clickObject(over->object()).clicked());
    EXPECT_EQ(clicks, std::vector<std::string>{"Over"});
    EXPECT_EQ(ui().clickObject(far->object()).status, ClickResult::Status::OffScreen);
    EXPECT_EQ(ui().clickObject(*label).status, ClickResult::Status::NotAButton);

    // From here each step changes one thing and builds on the last. Under can be clicked at the
    // end of this group because Over has become inactive by then.
    over->interactable = false;
    EXPECT_EQ(ui().clickObject(over->object()).status, ClickResult::Status::NotInteractable);
    over->object().setActive(false);
    EXPECT_EQ(ui().clickObject(over->object()).status, ClickResult::Status::Hidden);
    EXPECT_TRUE(ui().clickObject(under->object()).clicked());

    // The button is still active and interactable, but presses land on its picture, so without a
    // raycast target the point is empty.
    under->object().getComponent<UiImage>()->raycastTarget = false;  // nothing catches the press
    EXPECT_EQ(ui().clickObject(under->object()).status, ClickResult::Status::NothingThere);

    CanvasGroup* g = panel("Faded");
    UiButton* inside = button(&g->object(), "Inside", {100, 500});
    // Alpha 0 on the group counts as hidden, although the button and its parents are all active.
    g->alpha = 0;
    EXPECT_EQ(ui().clickObject(inside->object()).status, ClickResult::Status::Hidden);
}

TEST_F(UiFixture, SelectedIsTheButtonJustPressed) {
    button(canvas, "3", {100, 100});
    ui().tap({100, 100});
    // An assertion that stops the test, because the next line reads through the pointer.
    ASSERT_NE(UiSystem::currentSelected(), nullptr);
    EXPECT_EQ(UiSystem::currentSelected()->name, "3");
    ui().tap({700, 500});  // a press on nothing
    EXPECT_EQ(UiSystem::currentSelected(), nullptr);
}

TEST_F(UiFixture, PressNeedsReleaseOverTheSameButton) {
    button(canvas, "A", {100, 100});
    button(canvas, "B", {300, 100});
    // Press and release are sent separately here, which tap() does not allow. A must not click
    // because the release was elsewhere, and B must not because the press was.
    ui().pointerDown({100, 100});
    ui().pointerUp({300, 100});  // dragged off
    EXPECT_TRUE(clicks.empty());
}

TEST_F(UiFixture, InputPointerDrivesHoverAndClicks) {
    UiButton* b = button(canvas, "Play", {400, 300});
    Input& in = Input::of(engine);
    // The result is not used; the call makes sure the UI system is there before the frames that
    // bring it the pointer.
    ui();
    // The move is fed to the input first and takes effect on the widgets in the next frame, so
    // each step here is followed by a frame before the checks.
    in.feedPointerMove({400, 300});
    engine.frame();
    EXPECT_EQ(ui().hovered(), b);
    EXPECT_EQ(b->state(), UiButton::State::Highlighted);
    EXPECT_EQ(b->tint(), b->highlightedColor);

    in.injectPointerPress({400, 300}, 2);
    engine.frame();
    EXPECT_EQ(b->state(), UiButton::State::Pressed);
    EXPECT_TRUE(clicks.empty());  // the click comes on release
    // After the first frame the pointer was still down. These two frames take the press past its
    // release, which is when the click is counted.
    engine.runFrames(2);
    EXPECT_EQ(clicks, std::vector<std::string>{"Play"});
}

TEST_F(UiFixture, ButtonRunsItsClickListThenCodeListenersFromASceneFile) {
    // Start has two list entries that act on the inactive Panel: the first turns it on, the second
    // calls its group switch. Both targets are paths, and the second also names the component.
    engine.loadSceneText(R"({"scene": "Menu", "objects": [
        {"name": "Canvas", "components": [{"type": "Canvas", "scaleMode": "ConstantPixelSize"}], "children": [
            {"name": "Start", "components": [
                {"type": "UiRect", "anchorMin": [0, 0], "anchorMax": [0, 0], "anchoredPosition": [50, 50], "sizeDelta": [40, 40]},
                {"type": "UiImage", "color": "#FF0000"},
                {"type": "UiButton", "onClick": [
                    {"target": "/Canvas/Panel", "op": "SetActive", "arg": true},
                    {"target": "/Canvas/Panel", "component": "CanvasGroupManager", "op": "DeactiveGroup"}
                ]}
            ]},
            {"name": "Panel", "active": false, "components": [
                {"type": "CanvasGroup"}, {"type": "CanvasGroupManager"}
            ]}
        ]}]})");
    SceneObject* start = engine.findObject("/Canvas/Start");
    SceneObject* panelObj = engine.findObject("/Canvas/Panel");
    ASSERT_TRUE(start && panelObj);
    bool panelActiveWhenListened = false;
    // Records what the listener sees at the moment it is called. True is possible only if the list
    // had already activated the panel, which proves the order.
    start->getComponent<UiButton>()->onClick.addListener([&] { panelActiveWhenListened = panelObj->activeSelf(); });
    EXPECT_TRUE(ui().clickObject(*start).clicked());
    EXPECT_TRUE(panelObj->activeSelf());
    EXPECT_TRUE(panelActiveWhenListened);
    // Shows that the second entry ran as well and was able to reach the component.
    EXPECT_EQ(panelObj->getComponent<CanvasGroup>()->alpha, 0);

    // A programmatic click runs the list whatever the button's state.
    panelObj->setActive(false);
    // clickObject() would refuse this button as not interactable; click() skips that check and
    // runs the list, which activates the panel again.
    start->getComponent<UiButton>()->interactable = false;
    start->getComponent<UiButton>()->click();
    EXPECT_TRUE(panelObj->activeSelf());
}

TEST(UiTextTest, StripsRichTextMarkupOnly) {
    // Known tags are removed whatever their letter case, and the text between them stays. Anything
    // else is kept as typed: unknown names, a color tag without a value, loose angle brackets and
    // a tag that is not closed by the end of the text.
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"<b>Level</b> 4", "Level 4"},
        {"<color=#FF0000>50</color>/<size=20>60</size>", "50/60"},
        {"<I>x</i>", "x"},
        {"a < b > c", "a < b > c"},
        {"<unknown>kept</unknown>", "<unknown>kept</unknown>"},
        {"<color>not a tag", "<color>not a tag"},
        {"open <b", "open <b"},
        {"<quad material=1 size=20>x", "x"},
    };
    for (const Case& c : cases) EXPECT_EQ(UiText::stripRichText(c.in), c.out) << c.in;
}
