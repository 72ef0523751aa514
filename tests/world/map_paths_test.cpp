// The checkpoint chain with its markers and read-out, and the path helpers around it.
#include <gmock/gmock.h>

#include "platform/audio/audio_clip.h"
#include "platform/audio/audio_system.h"
#include "platform/input/input.h"
#include "platform/render/camera.h"
#include "platform/render/particle_emitter.h"
#include "platform/render/renderer.h"
#include "platform/ui/ui_text.h"
#include "platform/ui/canvas.h"
#include "platform/ui/ui_image.h"
#include "platform/ui/ui_rect.h"
#include "world/map_paths.h"
#include "world/map_view.h"
#include "world_fixture.h"

namespace longshot::testing {
namespace {

// A chain of `n` checkpoints 20 m apart along +Z, each reached within 5 m and advanced after 3 s.
std::string chainScene(int n) {
    // Both lists are filled in one loop so that checkpoint i targets the marker Ci. chainScene(2)
    // puts C0 at z = 20 and C1 at z = 40.
    std::string points, markers;
    for (int i = 0; i < n; ++i) {
        const std::string c = "C" + std::to_string(i);
        // The comma goes in front of an element, except the first, because JSON allows none after
        // the last. The target is a scene path, so it has to match both the marker's name and its
        // parent "Map" in the text below.
        points += std::string(i ? "," : "") + R"({"Target": "/Map/)" + c + R"(", "CompletionDistance": 5, "WaitTime": 3})";
        // Markers are written as inactive, so one that a test finds active was switched on by the
        // map manager.
        markers += std::string(i ? "," : "") + R"({"name": ")" + c + R"(", "active": false, "position": [0, 0, )" +
                   std::to_string(20 * (i + 1)) + R"(], "components": [{"type": "ParticleEmitter"}]})";
    }
    // Player has no position here and starts at the origin, which is why the first read-out is 20
    // m. The audio source does not play by itself, so voices() counts from silence.
    return R"({"objects": [
        {"name": "Player"},
        {"name": "Hud", "components": [{"type": "Canvas"}], "children": [
            {"name": "Distance", "components": [{"type": "UiRect"}, {"type": "UiText"}]}]},
        {"name": "Map", "components": [
            {"type": "AudioSource", "playOnAwake": false},
            {"type": "MapManager", "_player": "/Player", "_DistanceShow": "/Hud/Distance", "audioSource": "/Map",
             "NormalColor": [1, 1, 1, 1], "HighlightedColor": [1, 0, 0, 1], "CheckPoints": [)" + points + R"(]}],
         "children": [)" + markers + "]}]}";
}

// build() has to run first in a test, since map and player are null until then. completed counts
// the end of the chain, and actions records checkpoint indices in the order in which their Action
// fired.
struct MapTest : WorldTest {
    MapManager* map = nullptr;
    SceneObject* player = nullptr;
    int completed = 0;
    std::vector<int> actions;

    // ASSERT_NE returns from the function it stands in, so this helper has to return void.
    void build(int n) {
        load(chainScene(n));
        // The manager comes from the scene text, so it is looked up after the load.
        map = MapManager::Instance();
        ASSERT_NE(map, nullptr);
        player = scene->find("/Player");
        map->OnComplete.addListener([this] { ++completed; });
        // The index is captured by value, so each listener reports its own checkpoint even after
        // the loop has ended.
        for (int i = 0; i < n; ++i)
            map->CheckPoints[static_cast<std::size_t>(i)].Action.addListener([this, i] { actions.push_back(i); });
    }
    // The lookup goes by name, so it works until a test renames the markers.
    SceneObject* marker(int i) { return scene->find("/Map/C" + std::to_string(i)); }
    Color colorOf(int i) { return marker(i)->getComponent<ParticleEmitter>()->startColor; }
    std::string readOut() { return scene->find("/Hud/Distance")->getComponent<UiText>()->text; }
    // The distance to C0 is 20 - z. The move is a jump, and the tests run a frame before they
    // expect the map to have noticed it.
    void standAt(float z) { player->transform().setPosition({0, 0, z}); }
    // This counts the voices of the whole mixer, so a test that uses it must not start other
    // sounds.
    std::size_t voices() { return AudioSystem::of(*engine).mixer().voiceCount(); }
};

// In a chain of three, C0 is current and takes HighlightedColor, C1 is next and takes NormalColor,
// and C2 stays dark until the chain moves on.
TEST_F(MapTest, MarkersShowTheCurrentHighlightedAndTheNextPlain) {
    build(3);
    EXPECT_TRUE(marker(0)->activeSelf());
    EXPECT_TRUE(marker(1)->activeSelf());
    EXPECT_FALSE(marker(2)->activeSelf());
    EXPECT_EQ(colorOf(0), (Color{1, 0, 0, 1}));
    EXPECT_EQ(colorOf(1), (Color{1, 1, 1, 1}));
    EXPECT_EQ(map->TotalPaths, 3);
    frames(1);
    EXPECT_EQ(readOut(), "20m") << "the read-out follows the player";
    // From z = -5.5 it is 25.5 m to C0. The read-out drops the fraction, where rounding would give
    // 26m.
    standAt(-5.5f);
    frames(1);
    EXPECT_EQ(readOut(), "25m");
}

TEST_F(MapTest, ArrivalNeedsLessThanTheRadiusAndAdvancesExactlyOnceAfterTheWait) {
    build(3);
    // Ten seconds of sound outlast the 3 s wait, so a clip started again on a later frame would
    // show up as a second voice.
    map->CheckPoints[0].Clip.reset(AudioClip::fromSamples(48000, 1, std::vector<float>(48000 * 10, 0.1f)));
    standAt(15.0f);  // 5.0 m short
    frames(3);
    EXPECT_EQ(readOut(), "5m");
    EXPECT_TRUE(marker(0)->activeSelf()) << "5.0 m is not inside a radius of 5";
    // The distance of 4.99 m passes the strict comparison with 5, and with its fraction cut it
    // reads 4m.
    standAt(15.01f);  // 4.99 m short
    frames(1);
    EXPECT_EQ(readOut(), "4m");
    // Arrival hides the marker at once, while CurrentPath stays at 0 until WaitTime has run out.
    EXPECT_FALSE(marker(0)->activeSelf());
    EXPECT_TRUE(map->advancePending());
    // Together the two waits bracket the 3 s: nothing has moved at 2.9 s, and the advance is done
    // by 3.1 s.
    seconds(2.9);
    EXPECT_EQ(map->CurrentPath, 0);
    EXPECT_EQ(voices(), 1u) << "the clip plays once however long the player stays";
    seconds(0.2);
    EXPECT_EQ(map->CurrentPath, 1);
    // The player still stands inside C0's radius and about 25 m from C1, so a further advance
    // could only come from C0 being counted twice.
    seconds(5);
    EXPECT_EQ(map->CurrentPath, 1) << "exactly one advance";
    EXPECT_THAT(actions, ::testing::ElementsAre(0));
    EXPECT_TRUE(marker(1)->activeSelf());
    EXPECT_TRUE(marker(2)->activeSelf());
    EXPECT_EQ(colorOf(1), (Color{1, 0, 0, 1}));
    EXPECT_EQ(colorOf(2), (Color{1, 1, 1, 1}));
}

// With one checkpoint the first is also the last, so arrival goes straight to OnComplete instead
// of starting the 3 s wait.
TEST_F(MapTest, TheLastCheckpointCompletesAtOnceAndOnlyOnce) {
    build(1);
    EXPECT_TRUE(marker(0)->activeSelf());
    standAt(20);
    frames(1);
    EXPECT_TRUE(map->Done);
    EXPECT_EQ(completed, 1) << "no wait at the last checkpoint";
    EXPECT_FALSE(marker(0)->activeSelf());
    EXPECT_TRUE(actions.empty()) << "the last checkpoint's own Action is not used";
    // Five seconds is longer than WaitTime, so a delayed second completion would have shown by
    // now.
    seconds(5);
    EXPECT_EQ(completed, 1);
    EXPECT_EQ(readOut(), "");
}

TEST_F(MapTest, EditorCommandsNameAndFillTheChain) {
    build(3);
    // The scene gave each checkpoint a distance of 5, so a 9 on the last one shows that the batch
    // value reached the end of the list.
    map->BatchCompletionDistance = 9;
    map->ObjectiveCompletion();
    map->UpdateNames();
    EXPECT_EQ(map->CheckPoints[2].CompletionDistance, 9);
    EXPECT_EQ(map->CheckPoints[2].Name, "CheckPoint 2");
    // UpdateNames renames the target object too, to the bare index. After this call marker() no
    // longer finds the checkpoints under their C names.
    EXPECT_EQ(map->CheckPoints[2].Target->name, "2");
    // An emptied target is filled again from the map's children by index, so the order of the
    // children has to match the order of the checkpoints.
    map->CheckPoints[1].Target = nullptr;
    map->UpdateTargets();
    EXPECT_EQ(map->CheckPoints[1].Target.get(), map->object().child(1));
}

// ---- path helpers -------------------------------------------------------------------------------

TEST_F(WorldTest, UpdatePathHopsThroughItsTargetsStartingAfterCurrentIndex) {
    std::vector<Ref<SceneObject>> targets;
    for (int i = 0; i < 3; ++i) targets.emplace_back(make("T" + std::to_string(i), nullptr, {float(i) * 10, 0, 0}));
    SceneObject* hopper = make("Hopper");
    // The object stays inactive while the fields are set, so the path starts with its targets,
    // index and wait already in place.
    hopper->setActive(false);
    auto* path = hopper->addComponent<UpdatePath>();
    path->Targets = targets;
    // Index 2 is the last of three targets, so the first hop goes to 3, which wraps to 0.
    path->CurrentIndex = 2;
    path->WaitTime = 1;
    hopper->setActive(true);
    // Just over one WaitTime allows a single hop. The next second brings the hop to index 1, at x
    // = 10.
    seconds(1.02);
    EXPECT_EQ(path->CurrentIndex, 0) << "past the end it wraps to the first";
    EXPECT_EQ(hopper->transform().position(), Vec3(0, 0, 0));
    seconds(1);
    EXPECT_EQ(hopper->transform().position(), Vec3(10, 0, 0));
    // Distances run between neighbours, from 0 to 10 and from 10 to 20. Three targets give two
    // entries, with none for the way back to the first.
    path->CalculateDistances();
    EXPECT_THAT(path->Distances, ::testing::ElementsAre(10.0f, 10.0f));
}

TEST_F(WorldTest, ManualPathSetterAndTheGuideLine) {
    SceneObject* a = make("A", nullptr, {3, 7, 4});
    auto* setter = make("Marker")->addComponent<ManualPathSetter>();
    setter->Targets = {a};
    // The list holds one target, so 1 is the first index past its end and the setter stays at the
    // origin.
    setter->SetNewPath(1);
    EXPECT_EQ(setter->transform().position(), Vec3(0)) << "outside the list: nothing";
    setter->SetNewPath(0);
    EXPECT_EQ(setter->transform().position(), Vec3(3, 7, 4));

    SceneObject* player = make("Player", nullptr, {-2, 5, 9});
    SceneObject* guide = make("Guide");
    auto* line = guide->addComponent<LineRenderer>();
    auto* start = guide->addComponent<UpdateStartPoint>();
    start->Line = line;
    start->Player = player;
    start->NewTarget(a);
    start->Height = 0.5f;
    frames(1);
    // The target's point comes first and the player's second. Height replaces both y values, so 7
    // and 5 each become 0.5 and the line lies flat.
    EXPECT_THAT(line->positions, ::testing::ElementsAre(Vec3(3, 0.5f, 4), Vec3(-2, 0.5f, 9)));
}

TEST_F(WorldTest, MapControlPansWithTheFingerAndZoomsWithinItsLimits) {
    SceneObject* o = make("MapCamera", nullptr, {0, 50, 0});
    auto* cam = o->addComponent<Camera>();
    cam->orthographic = true;
    // The size starts half a unit from either limit, so a few frames of scrolling are enough to
    // run into each one.
    cam->orthographicSize = 10.5f;
    auto* control = o->addComponent<MapControl>();
    control->minZoom = 10;
    control->maxZoom = 11;
    frames(1);
    Input& in = Input::of(*engine);
    // Positive scroll shrinks the orthographic size, which zooms in, and negative scroll enlarges
    // it.
    in.injectAxis("Mouse Scroll Wheel", 1, 3);
    frames(3);
    EXPECT_FLOAT_EQ(cam->orthographicSize, 10) << "zooming in stops at minZoom";
    in.injectAxis("Mouse Scroll Wheel", -1, 5);
    frames(5);
    EXPECT_FLOAT_EQ(cam->orthographicSize, 11) << "zooming out stops at maxZoom";
    // The pointer has to be down for the drag to count. The camera moves against the finger, from
    // x = 0 to -2, so the ground under it seems to go along.
    in.injectPointerPress({100, 100}, 2);
    in.injectAxis("Mouse X", 2, 1);
    frames(1);
    EXPECT_NEAR(o->transform().position().x, -2, 1e-4) << "the map follows the finger";
}

}  // namespace
}  // namespace longshot::testing

namespace longshot::testing {
namespace {

TEST_F(MapTest, TheMapPanelShowsTheChainThePlayerAndThePathAndZooms) {
    build(3);
    SceneObject* mapCam = make("MapCamera", nullptr, {0, 50, 20});
    mapCam->transform().setEulerAngles({90, 0, 0});
    auto* cam = mapCam->addComponent<Camera>();
    // The view reads its positions through this camera even though the component is disabled.
    cam->setEnabled(false);
    cam->orthographic = true;
    cam->orthographicSize = 40;
    SceneObject* canvas = make("MapCanvas");
    canvas->addComponent<Canvas>()->scaleMode = CanvasScaleMode::ConstantPixelSize;
    SceneObject* panelObject = make("Panel", canvas);
    // The panel is 200 units high, so its half of 100 units stands for the camera's 40 m, which
    // makes 2.5 units to the metre.
    panelObject->addComponent<UiRect>()->sizeDelta = {200, 200};
    auto* view = panelObject->addComponent<MissionMapView>();
    view->MapCamera = cam;
    // Three dots split the line from the player to C0 into four equal parts. From -50 to 0 the
    // first dot falls at -37.5.
    view->LineDots = 3;
    frames(2);
    // A missing icon and a hidden one both give 999, far outside the panel's range of -100 to 100,
    // so neither can pass for a real position.
    auto at = [&](const char* name) {
        SceneObject* o = panelObject->findChild(name);
        return o && o->activeSelf() ? o->getComponent<UiRect>()->anchoredPosition : Vec2(999);
    };
    // The camera looks down at z = 20 from above: +x right, +z up on the panel, 40 m half height.
    EXPECT_NEAR(at("Checkpoint 0").y, 0, 1e-3) << "C0 sits at z = 20, the view's centre";
    EXPECT_NEAR(at("Checkpoint 1").y, 50, 1e-3) << "C1 at z = 40: 20 m up of 40 m = half the panel's half";
    EXPECT_EQ(at("Checkpoint 2"), Vec2(999)) << "C2 is neither current nor next";
    // The player stands at z = 0, 20 m below the centre: -20 / 40 * 100 = -50.
    EXPECT_NEAR(at("Player").y, -50, 1e-3);
    EXPECT_EQ(panelObject->findChild("Checkpoint 0")->getComponent<UiImage>()->color, (Color{1, 0, 0, 1}));
    EXPECT_NEAR(at("Path").y, -37.5f, 1e-3) << "the first dot, a quarter of the way to C0";
    // Half the size doubles the scale to 5 units per metre, so C1 and the player, each 20 m from
    // the centre, land at 100 and -100.
    cam->orthographicSize = 20;
    frames(1);
    EXPECT_NEAR(at("Checkpoint 1").y, 100, 1e-3) << "zoomed in: the point beyond the view stays on the edge";
    EXPECT_NEAR(at("Player").y, -100, 1e-3);
}

}  // namespace
}  // namespace longshot::testing
