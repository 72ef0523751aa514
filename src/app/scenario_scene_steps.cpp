// Scenario steps on scenes and time: loading a scene, running frames and seconds, the fixed delta
// and the seed; expecting the active scene and the time scale.
#include "app/scenario_steps.h"

#include <cmath>
#include <filesystem>
#include <limits>

#include <fmt/format.h>

#include "app/scene_file.h"
#include "platform/runtime/scene_loader.h"

namespace longshot::scenario {

using json::Kind;
using json::Value;

// Upper bound that the "dt" shape check applies to the double from the file, before it is narrowed
// to float.
constexpr double kMaxDt = 1.0;  // as on the command line; the clock clamps a frame to 0.1 s anyway

// Each registration pairs a run function with a shape check. The run functions read their body
// without testing it again, because the runner has put the whole file through the checks before
// the first step runs; loosening a check therefore means revisiting the run function beside it.
void registerSceneSteps(ScenarioRunner& r) {
    // {"load": 4}: the scene at once, then its first frame. {"load": "fixtures/door.scene.json"}:
    // a scene file outside the build table, relative to the scenario file.
    r.registerStep(
        "load",
        [](ScenarioRunner& r, const Value& body) {
            if (body.isString()) {
                std::filesystem::path file(body.asString());
                // With the scenario file "tests/a.json", "fixtures/door.scene.json" becomes
                // "tests/fixtures/door.scene.json". An absolute path is used as it stands.
                if (file.is_relative()) file = std::filesystem::path(r.fileName()).parent_path() / file;
                std::string error;
                if (!openSceneFile(r.engine(), file, error)) fail(fmt::format("the scene did not load: {}", error));
                r.engine().frame();
                return;
            }
            // The cast loses nothing, since the shape check has held the index to the range of
            // int.
            const int index = static_cast<int>(body.asInt());
            Engine& e = r.engine();
            const auto file = e.scenePath(index);
            if (file.empty())
                fail(fmt::format("there is no scene with build index {} (the build table lists {})", index,
                                 e.sceneTable().size()));
            // Success is judged by whether the active scene's pointer differs after loadScene().
            // The old pointer is only compared, not followed, because the load may have ended that
            // scene.
            const Scene* before = e.activeScene();
            e.loadScene(index);
            if (e.activeScene() == before) {
                std::string detail;
                // The file is validated only after a failed load, to gather the reasons; each one
                // goes on its own indented line of the message.
                for (auto& err : SceneLoader(e.contentDir()).validateFile(file)) detail += "\n  " + err.format();
                fail(fmt::format("scene {} ({}) did not load{}", index, file.string(), detail));
            }
            e.frame();
        },
        [](ScenarioRunner&, const Value& body) {
            if (body.isString()) {
                // An empty path would otherwise be joined to the scenario file's folder and name
                // the folder itself.
                if (body.asString().empty()) fail("expected a build index or a scene file path, found an empty string");
                return;
            }
            // Tested ahead of nonNegativeInt() so that 2.5 or true gets a message naming both
            // accepted forms. A negative index such as -1 passes this test and is refused by the
            // call below.
            if (!body.isInteger())
                fail("expected a build index or a scene file path, found " + json::describeFound(body));
            nonNegativeInt(body, "build index");
        });

    // Zero is accepted by the check, so {"frames": 0} is a valid step.
    r.registerStep(
        "frames", [](ScenarioRunner& r, const Value& body) { r.engine().runFrames(static_cast<int>(body.asInt())); },
        [](ScenarioRunner&, const Value& body) { nonNegativeInt(body, "frames"); });

    // Real seconds at the fixed delta, like a headless run.
    r.registerStep(
        "seconds",
        [](ScenarioRunner& r, const Value& body) {
            // The frame count must fit, or the run would quietly run no frame at all.
            const double frames = std::ceil(body.asNumber() / r.engine().fixedDelta() - 1e-6);
            // This check sits in the run function because the frame count depends on the delta in
            // force, which an earlier "dt" step may have changed. At dt 0.25, 0.6 seconds is 2.4
            // and rounds up to 3 frames, while 1e9 seconds makes 4e9 frames and is refused. The
            // 1e-6 taken off first keeps a tiny rounding excess in the division from adding a
            // frame.
            if (frames > std::numeric_limits<int>::max())
                fail(fmt::format("seconds: {} at dt {} makes {:.3g} frames, more than {}", json::dump(body),
                                 r.engine().fixedDelta(), frames, std::numeric_limits<int>::max()));
            r.engine().runSeconds(body.asNumber());
        },
        [](ScenarioRunner&, const Value& body) { nonNegativeNumber(body, "seconds"); });

    r.registerStep(
        "dt", [](ScenarioRunner& r, const Value& body) { r.engine().setFixedDelta(static_cast<float>(body.asNumber())); },
        [](ScenarioRunner&, const Value& body) {
            const double dt = nonNegativeNumber(body, "dt");
            // The last test catches a value such as 1e-60, which is above 0 as a double but
            // becomes 0 as the float handed to setFixedDelta(); "seconds" divides by that delta.
            if (dt <= 0 || dt > kMaxDt || static_cast<float>(dt) <= 0)
                fail("dt: expected a number above 0 and at most 1, found " + json::describeFound(body));
        });

    r.registerStep(
        "seed", [](ScenarioRunner& r, const Value& body) { r.engine().random().reseed(static_cast<std::uint64_t>(body.asInt())); },
        [](ScenarioRunner&, const Value& body) {
            // nonNegativeInt() is not used here because a seed may be larger than an int:
            // 4294967296 is accepted.
            if (!body.isInteger() || body.asInt() < 0)
                fail("seed: expected a whole number of 0 or more, found " + json::describeFound(body));
        });

    // {"scene": N}: the build index of the active scene.
    r.registerExpectation(
        "scene",
        [](ScenarioRunner& r, const Value& body) -> ScenarioRunner::Verdict {
            const int want = static_cast<int>(body.find("scene")->asInt());
            const Scene* s = r.engine().activeScene();
            // With no active scene the value is -1, which cannot equal the wanted index because
            // the check refuses negatives, so the expectation fails.
            const int seen = s ? s->buildIndex() : -1;
            ScenarioRunner::Verdict v;
            v.passed = seen == want;
            v.expected = fmt::format("scene {}", want);
            v.seen = s ? fmt::format("scene {} ({})", seen, s->name()) : "no scene";
            return v;
        },
        [](ScenarioRunner&, const Value& body) {
            // Establishes that "scene" is present, which both the next line and the expectation
            // rely on when they dereference find().
            ScenarioRunner::checkMembers(body, {"scene"});
            nonNegativeInt(*body.find("scene"), "scene");
        });

    // {"timescale": X}
    r.registerExpectation(
        "timescale",
        [](ScenarioRunner& r, const Value& body) -> ScenarioRunner::Verdict {
            const double want = body.find("timescale")->asNumber();
            const float seen = r.engine().clock().timeScale;
            ScenarioRunner::Verdict v;
            // The clock holds a float and the file gives a double, so 0.1 would not compare equal:
            // as a float it is about 0.1000000015.
            v.passed = std::fabs(seen - want) <= kFloatTolerance;
            v.expected = fmt::format("timescale {}", want);
            v.seen = fmt::format("timescale {}", seen);
            return v;
        },
        [](ScenarioRunner&, const Value& body) {
            ScenarioRunner::checkMembers(body, {"timescale"});
            // Only the kind is checked, not the range, so a negative number is legal and is simply
            // compared.
            ScenarioRunner::member(body, "timescale", Kind::Number);
        });
}

}  // namespace longshot::scenario
