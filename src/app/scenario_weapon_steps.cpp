// Scenario steps that play a weapon as a player would: turn the view onto an object, hold the
// fire button, pick a weapon slot, and read the ammo counter on screen.
//
//   {"aim": "/Target"}                                   (or {"aim": {"object": "/Target", "offset": [0, 0.5, 0]}})
//   {"fire": {"frames": 10}}                             holds the fire button, then lets go
//   {"select_weapon": 7}                                 the holder's slot, as the player's choice
//   {"expect": {"ammo": "30 / 240"}}                     the main ammo counter's text
//   {"expect": {"ammo": {"magazine": 30, "reserve": 240}}}
#include <cmath>
#include <string>

#include "app/scenario_runner.h"
#include "platform/input/input.h"
#include "platform/physics/volume.h"
#include "platform/runtime/engine.h"
#include "platform/runtime/registry.h"
#include "platform/shooter/ammo_display.h"
#include "platform/shooter/camera_controller.h"
#include "platform/shooter/fps_player.h"
#include "platform/shooter/input_state.h"
#include "platform/shooter/look_controller.h"
#include "platform/shooter/weapon_holder.h"
#include "platform/ui/ui_text.h"

namespace longshot {
namespace {

using json::Kind;
using json::Value;

// Throws instead of returning null, so the aim, fire and select_weapon steps can use the result
// untested. resolveParts runs before the caller reads a part, because look, cameraController,
// input and weaponHolder are each taken from the player right after this call. The callers still
// test the single parts for null.
FpsPlayer* rigPlayer(ScenarioRunner& r) {
    FpsPlayer* p = r.engine().findFirst<FpsPlayer>();
    if (!p) throw ScenarioError("there is no player rig in the loaded scenes");
    p->resolveParts();
    return p;
}

// Serves the "aim" step twice: its check calls it only for the exceptions, its run for the value.
// Exactly three numbers pass, so [0, 0.5, 0] becomes Vec3(0, 0.5, 0), while [0, 0.5] throws.
Vec3 vec3(const Value& v) {
    if (!v.isArray() || v.size() != 3) throw ScenarioError("\"offset\" must be [x, y, z]");
    for (const Value& e : v.items())
        if (!e.isNumber()) throw ScenarioError("\"offset\" must be [x, y, z] of numbers");
    const auto& e = v.items();
    return Vec3(static_cast<float>(e[0].asNumber()), static_cast<float>(e[1].asNumber()),
                static_cast<float>(e[2].asNumber()));
}

// Where to look on an object: the centre of its first volume, else its position.
Vec3 aimPoint(const SceneObject& o) {
    // The search covers the object and its children, and the first volume found decides, so with
    // several volumes the "offset" member is the way to reach another spot.
    if (const Volume* v = o.getComponentInChildren<Volume>(true)) return v->worldCenter();
    return o.transform().position();
}

// A target that cannot be found is recorded as a failure of the step and the view stays as it was.
// A missing rig, look controller or camera throws instead, since no aim step could work without
// them.
void aimAt(ScenarioRunner& r, const Value& step, const std::string& form, Vec3 offset) {
    std::string why;
    SceneObject* target = r.findObject(form, why);
    if (!target) {
        r.recordFailure(step, "an object to aim at: " + form, why);
        return;
    }
    FpsPlayer* p = rigPlayer(r);
    LookController* look = p->look.get();
    CameraController* cam = p->cameraController.get();
    if (!look || !cam) throw ScenarioError("the player rig has no look controller or camera");
    // Measured from the camera, not from the player's own position, so that the line of sight
    // passes through the point. The offset is added along the world axes and does not turn with
    // the target.
    const Vec3 from = cam->transform().position();
    const Vec3 d = aimPoint(*target) + offset - from;
    const float flat = std::sqrt(d.x * d.x + d.z * d.z);
    // Yaw counts from +z towards +x, pitch from the horizontal upwards. A difference of (1, 0, 1)
    // gives yaw 45 and pitch 0, and (0, 1, 1) gives yaw 0 and pitch 45. With the target straight
    // above, flat is 0 and atan2 still yields 90, where a plain division would fail.
    const float horizontal = std::atan2(d.x, d.z) * kRad2Deg;
    const float vertical = std::atan2(d.y, flat) * kRad2Deg;
    r.engine().runCall([&] {
        look->setAngles(horizontal, vertical);
        look->apply();
    });
}

// Does not use rigPlayer, which throws: the expectation reports a missing rig or counter as what
// it saw. `why` is written only when the result is null.
AmmoDisplay* mainCounter(ScenarioRunner& r, std::string& why) {
    FpsPlayer* p = r.engine().findFirst<FpsPlayer>();
    if (!p) {
        why = "there is no player rig";
        return nullptr;
    }
    AmmoDisplay* d = p->ammoCounter ? p->ammoCounter->getComponent<AmmoDisplay>() : nullptr;
    if (!d) why = "the player rig has no ammo counter";
    return d;
}

void installWeaponSteps(ScenarioRunner& runner) {
    runner.registerStep(
        "aim",
        [](ScenarioRunner& r, const Value& body) {
            // The run function reads members without testing them, because the check function
            // after it demands "object" as a string and a well-formed "offset". A plain string
            // body means no offset.
            if (body.isString()) return aimAt(r, body, body.asString(), Vec3(0));
            const Value* off = body.find("offset");
            aimAt(r, body, body.find("object")->asString(), off ? vec3(*off) : Vec3(0));
        },
        [](ScenarioRunner&, const Value& body) {
            if (body.isString()) return ScenarioRunner::checkObjectForm(body);
            ScenarioRunner::checkMembers(body, {"object"}, {"offset"});
            ScenarioRunner::checkObjectForm(ScenarioRunner::member(body, "object", Kind::String));
            if (const Value* off = body.find("offset")) vec3(*off);
        });

    runner.registerStep(
        "fire",
        [](ScenarioRunner& r, const Value& body) {
            // The check below limits the number to 1..100000, so the cast to int loses nothing.
            const int frames = static_cast<int>(body.find("frames")->asInt());
            FpsPlayer* p = rigPlayer(r);
            InputState* in = p->input.get();
            if (!in) throw ScenarioError("the player rig has no input state");
            // An input state that reads the device gets the press as an injected key, otherwise
            // its fire flags are set by hand. Both ways run one frame more than asked, 11 for
            // {"frames": 10}, so the release is played within this step.
            if (in->readDevice) {
                // Through the device, as the mouse button would: held for the frames, then up.
                Input::of(r.engine()).injectKey("Mouse0", frames);
                r.engine().runFrames(frames + 1);
                return;
            }
            in->fireHold = true;
            for (int i = 0; i < frames; ++i) {
                // Only the first frame counts as the press, the later ones as holding: three
                // frames give true, false, false. With a single frame the press is still set after
                // the loop, which is why both flags are cleared below.
                in->firePress = i == 0;
                r.engine().runFrames(1);
            }
            in->fireHold = in->firePress = false;
            r.engine().runFrames(1);
        },
        [](ScenarioRunner&, const Value& body) {
            ScenarioRunner::checkMembers(body, {"frames"});
            const Value& f = ScenarioRunner::member(body, "frames", Kind::Number);
            if (!f.isInteger() || f.asInt() < 1 || f.asInt() > 100000)
                throw ScenarioError("\"frames\" must be a whole number from 1 to 100000");
        });

    runner.registerStep(
        "select_weapon",
        [](ScenarioRunner& r, const Value& body) {
            const int slot = static_cast<int>(body.asInt());
            FpsPlayer* p = rigPlayer(r);
            WeaponHolder* h = p->weaponHolder.get();
            if (!h) throw ScenarioError("the player rig has no weapon holder");
            // The upper limit depends on the loaded holder, so it can only be tested here and not
            // in the check. Slots count from 0: with 8 slots, 7 is the last one accepted.
            if (slot >= h->slotCount())
                throw ScenarioError("the weapon holder has " + std::to_string(h->slotCount()) + " slots, not slot " +
                                    std::to_string(slot));
            r.engine().runCall([&] { h->selectWeapon(slot); });
            r.engine().runFrames(1);
        },
        [](ScenarioRunner&, const Value& body) {
            if (!body.isInteger() || body.asInt() < 0 || body.asInt() > 1000)
                throw ScenarioError("\"select_weapon\" takes a slot number from 0");
        });

    runner.registerExpectation(
        "ammo",
        [](ScenarioRunner& r, const Value& body) {
            ScenarioRunner::Verdict v;
            const Value& want = *body.find("ammo");
            std::string why;
            AmmoDisplay* d = mainCounter(r, why);
            const UiText* text = d ? d->text.get() : nullptr;
            // Falls back to a text on the display's own object when its text field is not set.
            // With neither, the shown text counts as empty.
            if (d && !text) text = d->object().getComponent<UiText>();
            const std::string shown = text ? text->text : std::string();
            if (want.isString()) {
                v.expected = "ammo counter \"" + want.asString() + "\"";
                // The text must match exactly, spaces included: "30/240" does not meet "30 / 240".
                // Testing `d` keeps a missing counter from passing when the wanted text is empty.
                v.passed = d && shown == want.asString();
            } else {
                const Value* m = want.find("magazine");
                const Value* res = want.find("reserve");
                v.expected = "ammo counter" + (m ? " magazine " + std::to_string(m->asInt()) : std::string()) +
                             (res ? " reserve " + std::to_string(res->asInt()) : std::string());
                // This form compares the display's numbers, not its text. A member left out is not
                // compared, so {"magazine": 30} passes with any reserve.
                v.passed = d && (!m || d->bulletsLeft == m->asInt()) && (!res || d->ammo == res->asInt());
            }
            v.seen = d ? "\"" + shown + "\" (magazine " + std::to_string(d->bulletsLeft) + ", reserve " +
                             std::to_string(d->ammo) + ")"
                       : why;
            return v;
        },
        [](ScenarioRunner&, const Value& body) {
            ScenarioRunner::checkMembers(body, {"ammo"});
            const Value& want = *body.find("ammo");
            if (want.isString()) return;
            if (!want.isObject()) throw ScenarioError("\"ammo\" takes the counter's text or {\"magazine\", \"reserve\"}");
            ScenarioRunner::checkMembers(want, {}, {"magazine", "reserve"});
            for (const char* k : {"magazine", "reserve"})
                if (const Value* n = want.find(k); n && !n->isInteger())
                    throw ScenarioError(std::string("\"") + k + "\" must be a whole number");
        });
}

}  // namespace

// Hands over only the installer; the steps are registered on whichever runner it is later called
// with.
LONGSHOT_REGISTER(ScenarioWeaponSteps) { ScenarioRunner::addExtension(installWeaponSteps); }

}  // namespace longshot
