/*
 * Builds one image per checkpoint, a row of path dots and a player image in start(), then moves
 * and hides or shows them in lateUpdate(). Each frame, world positions go through project(), which
 * turns them into panel coordinates, and place() applies the result. No images are created after
 * start(), so the number of markers and dots is fixed by the checkpoint list and LineDots as they
 * were then.
 */
#include "world/map_view.h"

#include <algorithm>
#include <string>

#include "platform/render/camera.h"
#include "platform/runtime/engine.h"
#include "platform/runtime/guard.h"
#include "platform/runtime/registry.h"
#include "platform/ui/ui_image.h"
#include "platform/ui/ui_rect.h"
#include "world/map_paths.h"

namespace longshot {

// The image ignores raycasts, so it does not take pointer input meant for whatever lies under it.
UiImage* MissionMapView::widget(const char* name, float size, const Color& c) {
    SceneObject* o = object().scene()->createObject(name, &object());
    auto* r = o->addComponent<UiRect>();
    r->sizeDelta = {size, size};
    auto* img = o->addComponent<UiImage>();
    img->color = c;
    img->raycastTarget = false;
    return img;
}

void MissionMapView::start() {
    // An assigned Map wins over the shared instance. The choice is stored back in Map because
    // lateUpdate() reads only that field.
    MapManager& map = need(Map ? Map.get() : MapManager::Instance(), "MapManager");
    Map = &map;
    for (std::size_t i = 0; i < map.CheckPoints.size(); ++i)
        markers_.emplace_back(widget(("Checkpoint " + std::to_string(i)).c_str(), MarkerSize, map.NormalColor));
    for (int i = 0; i < LineDots; ++i) dots_.emplace_back(widget("Path", DotSize, LineColor));
    // Last, so it draws over the path and the markers.
    player_ = widget("Player", PlayerSize, PlayerColor);
}

Vec2 MissionMapView::project(const Vec3& world, bool* inside) const {
    const Camera& cam = need(MapCamera, "MapCamera");
    const UiRect& panel = need(object().getComponent<UiRect>(), "UiRect of the map panel");
    const Vec2 half = panel.rectSize() * 0.5f;
    const Transform& t = cam.object().transform();
    // The inverse rotation puts the point in the camera's own axes, so x and y run along the view
    // and depth is dropped.
    const Vec3 local = glm::inverse(t.rotation()) * (world - t.position());
    const float aspect = half.y > 0 ? half.x / half.y : 1.0f;
    // The floor keeps a zero or negative orthographic size from dividing by zero or mirroring the
    // map. For a 200 by 100 panel and size 10, half is (100, 50) and aspect 2, so local (10, 5)
    // gives v (0.5, 0.5) and lands at (50, 25).
    const float size = std::max(cam.orthographicSize, 1e-3f);
    Vec2 v{local.x / (size * aspect), local.y / size};  // -1..1 across the view
    // Tested before the clamp, after which every point would count as inside.
    if (inside) *inside = std::abs(v.x) <= 1 && std::abs(v.y) <= 1;
    v = glm::clamp(v, Vec2(-1), Vec2(1));
    return v * half;
}

void MissionMapView::place(UiImage& image, Vec2 at, bool shown) {
    if (image.object().activeSelf() != shown) image.object().setActive(shown);
    if (auto* r = image.object().getComponent<UiRect>()) r->anchoredPosition = at;
}

void MissionMapView::lateUpdate() {
    MapManager& map = need(Map, "MapManager");
    // Bounded by both lists, since the checkpoint list may have changed length since start().
    for (std::size_t i = 0; i < markers_.size() && i < map.CheckPoints.size(); ++i) {
        UiImage* m = markers_[i].get();
        SceneObject* target = map.CheckPoints[i].Target.get();
        if (!m) continue;
        // The map shows what the world shows: the current and next markers, until they are reached.
        const bool shown = target && target->activeInHierarchy();
        m->color = static_cast<int>(i) == map.CurrentPath ? map.HighlightedColor : map.NormalColor;
        place(*m, shown ? project(target->transform().position()) : Vec2(0), shown);
    }
    SceneObject* player = map._player.get();
    const Vec2 from = player ? project(player->transform().position()) : Vec2(0);
    if (UiImage* p = player_.get()) place(*p, from, player != nullptr);
    // A finished mission or an index outside the list leaves no current checkpoint, which hides
    // the dots below.
    SceneObject* current = !map.Done && map.CurrentPath >= 0 && static_cast<std::size_t>(map.CurrentPath) < map.CheckPoints.size()
                               ? map.CheckPoints[static_cast<std::size_t>(map.CurrentPath)].Target.get()
                               : nullptr;
    const bool path = player && current && current->activeInHierarchy();
    const Vec2 to = path ? project(current->transform().position()) : Vec2(0);
    for (std::size_t i = 0; i < dots_.size(); ++i) {
        UiImage* d = dots_[i].get();
        if (!d) continue;
        // Dividing by the count plus one keeps dots off both ends: 12 dots sit at 1/13 to 12/13 of
        // the way.
        const float f = (static_cast<float>(i) + 1) / (static_cast<float>(dots_.size()) + 1);
        place(*d, from + (to - from) * f, path);
    }
}

LONGSHOT_REGISTER(MissionMapView) {
    registerComponent<MissionMapView, Behaviour>("MissionMapView")
        .field("Map", &MissionMapView::Map)
        .field("MapCamera", &MissionMapView::MapCamera)
        .field("MarkerSize", &MissionMapView::MarkerSize)
        .field("PlayerSize", &MissionMapView::PlayerSize)
        .field("DotSize", &MissionMapView::DotSize)
        .field("LineDots", &MissionMapView::LineDots)
        .field("PlayerColor", &MissionMapView::PlayerColor)
        .field("LineColor", &MissionMapView::LineColor);
}

}  // namespace longshot
