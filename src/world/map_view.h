#pragma once
// The mission map as the player sees it: a user-interface panel that shows the checkpoint
// chain as seen by the overhead map camera. The current checkpoint's marker is drawn in the
// map's highlighted colour and the next one in its normal colour (passed ones are hidden, as in
// the world), the player is a marker of its own, and a dotted path runs from the player to the
// current checkpoint. The view follows the map camera's position and orthographic size, so the
// `MapControl` on that camera pans and zooms it within `minZoom` and `maxZoom`. Points outside
// the view are held at the panel's edge.
//
// The map camera only frames the view: leave its Camera disabled so it does not draw the world
// over the player's view.
#include <vector>

#include "platform/runtime/component.h"
#include "platform/runtime/handle.h"
#include "platform/runtime/math.h"

namespace longshot {

class Camera;
class MapManager;
class UiImage;
class UiRect;

class MissionMapView : public Behaviour {
public:
    Ref<MapManager> Map;      // none: the scene's MapManager
    Ref<Camera> MapCamera;    // the overhead camera whose view the panel shows
    float MarkerSize = 16;    // canvas units
    float PlayerSize = 12;
    float DotSize = 4;
    int LineDots = 12;
    Color PlayerColor{0.2f, 0.6f, 1, 1};
    Color LineColor{1, 1, 1, 0.8f};

    // Where a world point lands on the panel (anchored position from the panel's centre), and
    // whether it lies inside the view.
    Vec2 project(const Vec3& world, bool* inside = nullptr) const;

protected:
    void start() override;
    void lateUpdate() override;

private:
    UiImage* widget(const char* name, float size, const Color& c);
    void place(UiImage& image, Vec2 at, bool shown);

    std::vector<Ref<UiImage>> markers_;
    std::vector<Ref<UiImage>> dots_;
    Ref<UiImage> player_;
};

}  // namespace longshot
