/*
 * Turns a command line into one game run, a check of content files, a batch of scenarios, an
 * autoplay session or an edit of the preferences store, and the outcome into an exit code. runCli
 * ties the options to local variables, lets CLI11 fill them, then calls the function for the
 * subcommand that was parsed. The run, scenario and prefs commands first resolve the data
 * directory and open the log in it, then open the store from the same paths. A run builds an
 * Engine, loads its scene and hands over to the desktop loop or to the headless one, which a
 * signal can stop through one global flag.
 */
#include "app/cli.h"

#include <atomic>
#include <charconv>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <iostream>
#include <limits>
#include <optional>

#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include "app/app_files.h"
#include "app/autoplay.h"
#include "app/player.h"
#include "app/scenario_runner.h"
#include "app/scene_file.h"
#include "app/validate.h"
#include "app/version.h"
#include "platform/analytics/analytics_service.h"
#include "platform/desktop/desktop.h"
#include "platform/runtime/log.h"
#include "platform/runtime/paths.h"
#include "platform/runtime/prefs_store.h"
#include "shared/qx_attributes.h"

namespace longshot {

namespace fs = std::filesystem;

namespace {

// ---- stopping a run by signal ----------------------------------------------------------------

std::atomic<bool> g_stop{false};
// A handler can interrupt the program between any two instructions. An atomic that took a lock
// could then wait for the very code it interrupted, so such a platform fails to compile.
static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler needs a lock-free flag");

// It only stores the flag, which is allowed in a signal handler; logging or closing files is not,
// so that is left to the code after the loop. C linkage gives it the form sigaction expects.
extern "C" void onStopSignal(int) { g_stop.store(true); }

// SIGINT and SIGTERM end the run at the next frame boundary, so scenes unload and the store and
// log close as on a normal quit. The handler resets itself: a second Ctrl-C kills a stuck run.
class StopSignals {
public:
    // Clears the flag before the handlers go in: a stop from an earlier run in this process must
    // not end the new one, and clearing it afterwards could lose a signal that had just arrived.
    StopSignals() {
        g_stop = false;
        struct sigaction sa {};
        sa.sa_handler = onStopSignal;
        sigemptyset(&sa.sa_mask);
        // The reset works per signal: after one SIGINT, a first SIGTERM still only sets the flag,
        // while a second SIGINT takes the default action.
        sa.sa_flags = SA_RESETHAND;
        sigaction(SIGINT, &sa, &oldInt_);
        sigaction(SIGTERM, &sa, &oldTerm_);
    }
    // Puts back the handling that was in place before. The flag keeps its value, because
    // runCommand reads it after this object is gone to say why the run ended.
    ~StopSignals() {
        sigaction(SIGINT, &oldInt_, nullptr);
        sigaction(SIGTERM, &oldTerm_, nullptr);
    }
    // A copy would restore the old handlers a second time, possibly while the other object still
    // needs its own.
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

private:
    struct sigaction oldInt_ {};
    struct sigaction oldTerm_ {};
};

// ---- options ---------------------------------------------------------------------------------

struct RunOptions {
    bool headless = false;
    int scene = 0;
    // When this is not empty, `scene` is ignored.
    std::string sceneFile;  // instead of a build index
    std::int64_t frames = 0;
    double seconds = 0;
    // Whether the option was given at all, filled in by runCli after parsing. `frames` = 0 alone
    // cannot tell "--frames 0", which runs no frame headless, from a run without a limit.
    bool hasFrames = false, hasSeconds = false;
    float dt = 0.02f;
    std::uint64_t seed = 1;
    std::string dataDir;
    std::string screenshot;
};

// One set of options for all the files of a batch; each file's engine starts again from the same
// seed and delta.
struct ScenarioOptions {
    std::vector<std::string> files;
    std::string dataDir;
    std::uint64_t seed = 1;
    float dt = 0.02f;
    bool fresh = false;
};

// Shared by all prefs subcommands: list and delete-all use only the directory, get and delete add
// the key, and set uses the rest. At most one of the flags can be true, as the parser excludes the
// other pairs.
struct PrefsOptions {
    std::string dataDir;
    std::string key;
    std::string value;
    bool asInt = false, asFloat = false, asString = false;
};

// An empty text counts as "not given", so that resolveDataPaths picks the directory itself instead
// of working with an empty path.
std::optional<fs::path> dataDirOverride(const std::string& d) {
    if (d.empty()) return std::nullopt;
    return fs::path(d);
}

// Commands call this before anything else that may log. They take the store's path from the
// returned value, so that log and store come from one resolution of the directory.
DataPaths openLog(const std::string& dataDir) {
    DataPaths paths = resolveDataPaths(dataDirOverride(dataDir));
    log::openFile(logFile(paths));
    return paths;
}

// The longest --seconds: about 31 years of frames, so that the frame count fits every counter.
constexpr double kMaxSeconds = 1e9;

// ---- run ---------------------------------------------------------------------------------------

// The inspector shows the class headers and toolbar groups that the game attaches to its types.
InspectorHooks inspectorHooks() {
    InspectorHooks h;
    h.classHeader = [](const TypeInfo& t) -> std::string {
        // Starts at the type itself and climbs through its bases, so the nearest header wins and a
        // derived class can replace an inherited one.
        for (const TypeInfo* k = &t; k; k = k->base())
            if (const auto* a = k->annotation<QX_ClassHeaderAttribute>()) return a->header;
        return {};
    };
    // A field's annotations are of mixed types, hence the dynamic_cast; the first toolbar
    // attribute gives the title, and a field without one gives an empty text.
    h.fieldGroup = [](const TypeInfo&, const FieldInfo& f) -> std::string {
        for (const auto& a : f.annotations)
            if (const auto* bar = dynamic_cast<const QX_EditorToolbarAttribute*>(a.get())) return bar->title;
        return {};
    };
    return h;
}

// Settles the window question first, because the engine's options depend on it, then builds the
// engine, loads the scene and runs. Returns 1 when the scene does not load or a screenshot has no
// window to render in; a windowed run returns what runDesktop gives.
int runCommand(const RunOptions& o, std::ostream& err) {
    const DataPaths paths = openLog(o.dataDir);

    DesktopOptions desktop;
    desktop.dataDir = paths.dataDir;
    desktop.inspectorHooks = inspectorHooks();
    if (!o.screenshot.empty()) {
        desktop.screenshotPath = o.screenshot;
        // The last frame is the one written, so there must be at least one: "--frames 0" still
        // renders 1. The cast to int loses nothing, as the parser caps --frames at the largest
        // int.
        desktop.screenshotFrames = o.hasFrames ? static_cast<int>(std::max<std::int64_t>(1, o.frames)) : 1;
    } else if (o.hasFrames) {
        desktop.maxFrames = static_cast<std::uint64_t>(o.frames);
    } else if (o.hasSeconds) {
        desktop.maxFrames = static_cast<std::uint64_t>(std::ceil(o.seconds / o.dt));
    }
    bool windowed = false;
    if (!o.headless) {
        std::string why;
        windowed = desktopAvailable(desktop, why);
        // Having no display is not an error. The run goes on without a window and says so both on
        // `err` and in the log.
        if (!windowed) {
            err << "longshot: no window (" << why << "); running headless\n";
            log::info("no window ({}): running headless", why);
        }
    }

    EngineOptions eo;
    // A screenshot run keeps headless timing (fixed frames, loads waited for, silent sound) in
    // its window, so that it repeats.
    eo.headless = !windowed || !o.screenshot.empty();
    eo.fixedDelta = o.dt;
    eo.seed = o.seed;
    eo.prefs = openSqlitePrefsStore(prefsFile(paths));
    Engine engine(std::move(eo));
    // Set before any scene loads, so the directory is known from the first thing a scene does.
    AnalyticsService::of(engine).setDirectory(paths.dataDir);

    if (!o.sceneFile.empty()) {
        std::string error;
        if (!openSceneFile(engine, o.sceneFile, error)) {
            log::error("{}", error);
            err << "longshot: the scene could not be loaded: " << error << '\n';
            return 1;
        }
    } else {
        engine.loadScene(o.scene);
        const Scene* scene = engine.activeScene();
        // The success of the load is read from its effect: no active scene, or one with another
        // build index, means that the requested scene did not load.
        if (!scene || scene->buildIndex() != o.scene) {
            err << fmt::format("longshot: scene {} could not be loaded (see the log above; the build table lists {} scene{})\n",
                               o.scene, engine.sceneTable().size(), engine.sceneTable().size() == 1 ? "" : "s");
            return 1;
        }
    }

    // The desktop has its own loop and got its limits through `desktop`; everything below is for
    // runs without a window.
    if (windowed) return runDesktop(engine, desktop);
    // Also reached with --headless, which skips the search for a window.
    if (!o.screenshot.empty()) {
        err << "longshot: a screenshot needs a window or the offscreen video driver\n";
        return 1;
    }

    RunLimits limits;
    // A limit stays unset unless its option was given. With "--frames 0" it is set to 0, and
    // runLoop stops before the first frame.
    if (o.hasFrames) limits.frames = o.frames;
    if (o.hasSeconds) limits.seconds = o.seconds;
    // With a limit the run is a batch job and goes as fast as it can; without one it is a game
    // session and keeps real time.
    HeadlessPlayer player(o.dt, !o.hasFrames && !o.hasSeconds);
    std::int64_t frames = 0;
    {
        // The block keeps the handlers in place for the loop only; during the shutdown that
        // follows, signals act as they did before the run. `frames` is declared outside because
        // the log line needs it.
        StopSignals signals;
        frames = runLoop(engine, player, limits, g_stop);
    }
    // A signal is named first, even if the game asked to quit in the same frame. Both count as a
    // normal end, so the exit code stays 0.
    log::info("run ended after {} frame{}{}", frames, frames == 1 ? "" : "s",
              g_stop.load() ? " (stopped by signal)" : engine.quitRequested() ? " (the game quit)" : "");
    return 0;
}

// ---- scenario ------------------------------------------------------------------------------------

int scenarioCommand(const ScenarioOptions& o, std::ostream& out, std::ostream& err) {
    const DataPaths paths = openLog(o.dataDir);
    const fs::path store = prefsFile(paths);
    // Done once, before any store is open. Later files of the batch therefore still start on what
    // the earlier ones saved.
    if (o.fresh) {
        std::string why;
        if (!removePrefsStore(store, why)) {
            err << "longshot scenario: cannot delete the store for --fresh: " << why << '\n';
            return 2;
        }
    }
    int passed = 0, failed = 0;
    int code = 0;
    for (const std::string& file : o.files) {
        // Every file starts like a new launch of the game on the same store.
        EngineOptions eo;
        eo.headless = true;
        eo.fixedDelta = o.dt;
        eo.seed = o.seed;
        eo.prefs = openSqlitePrefsStore(store);
        // Local to the loop body, so the engine of one file is destroyed before the next pass
        // opens the store again.
        Engine engine(std::move(eo));
        AnalyticsService::of(engine).setDirectory(paths.dataDir);
        // Declared after the engine it works on, and so destroyed before it.
        ScenarioRunner runner(engine, out);
        const ScenarioResult r = runner.runFile(file);
        passed += r.passed;
        failed += r.failed;
        // An error ends the batch and the remaining files do not run, whereas failed expectations
        // are only counted and the next file follows. The counts of the broken file are already in
        // the totals.
        if (r.error) {
            err << *r.error << '\n';
            code = 2;
            break;
        }
    }
    out << fmt::format("{} passed, {} failed\n", passed, failed) << std::flush;
    // An error outranks failures: 2 failed checks and then an error give exit code 2, while the
    // failures alone give 1.
    if (code) return code;
    return failed > 0 ? 1 : 0;
}

// ---- prefs -------------------------------------------------------------------------------------

// The whole text must be the number: "5x" or "" is refused rather than read as 5 or 0.
template <class T>
std::optional<T> parseNumber(const std::string& s) {
    T v{};
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // from_chars stops at the first character that does not fit, so "5x" leaves `p` short of the
    // end. A value out of range sets `ec`: 2147483648 is refused as an int rather than wrapped,
    // and so is "-1" for an unsigned type.
    if (ec != std::errc() || p != s.data() + s.size() || s.empty()) return std::nullopt;
    // from_chars also reads "inf" and "nan" as floating-point values, which would pass the test
    // above.
    if constexpr (std::is_floating_point_v<T>)
        if (!std::isfinite(v)) return std::nullopt;
    return v;
}

// What `prefs get` prints: a string exactly as stored, so that a script can use it directly.
// `prefs list` shows strings through describe() instead.
std::string rawValue(const PrefValue& v) {
    if (auto* s = std::get_if<std::string>(&v)) return *s;
    return describe(v);
}

const char* typeName(const PrefValue& v) {
    if (std::holds_alternative<int>(v)) return "int";
    if (std::holds_alternative<float>(v)) return "float";
    return "string";
}

enum class PrefsAction { List, Get, Set, Delete, DeleteAll };

// Carries out one action on the store and returns the exit code: 2 for a value that does not
// parse, 1 for a missing key or a store that cannot be opened or saved, 0 otherwise.
int prefsCommand(PrefsAction action, const PrefsOptions& o, std::ostream& out, std::ostream& err) {
    const DataPaths paths = openLog(o.dataDir);
    const fs::path file = prefsFile(paths);
    std::string notice;
    auto store = openSqlitePrefsStore(file, &notice);
    // The store falls back to memory so that the game can still start; for this tool that would
    // mean reporting writes that never reach the disk.
    if (!store->persistent()) {
        err << "longshot prefs: " << notice << '\n';
        return 1;
    }
    // A write that did not reach the disk is a failure of the command, with the store's reason.
    auto saved = [&](const std::string& what) {
        // Call this after the write, as it looks at the store's last save error. `what` completes
        // the sentence "could not ... in", and the result is the command's exit code.
        if (store->saveError().empty()) return 0;
        err << fmt::format("longshot prefs: could not {} in {}: {}\n", what, file.string(), store->saveError());
        return 1;
    };
    switch (action) {
        case PrefsAction::List:
            for (const std::string& key : store->keys())
                if (auto v = store->get(key))
                    out << escapeText(key) << '\t' << typeName(*v) << '\t' << describe(*v) << '\n';
            return 0;
        case PrefsAction::Get: {
            auto v = store->get(o.key);
            // A missing key prints nothing to `out` and gives 1, so a script can tell it from an
            // empty string, which prints an empty line and gives 0.
            if (!v) {
                err << fmt::format("longshot prefs: no key \"{}\" in {}\n", o.key, file.string());
                return 1;
            }
            out << rawValue(*v) << '\n';
            return 0;
        }
        case PrefsAction::Set: {
            // The value is parsed before the store is touched, so a refused one changes nothing.
            // The last branch is --string, because runCli rejects a `set` without a type.
            if (o.asInt) {
                auto v = parseNumber<int>(o.value);
                if (!v) {
                    err << fmt::format("longshot prefs: \"{}\" is not a 32-bit integer\n", o.value);
                    return 2;
                }
                store->setInt(o.key, *v);
            } else if (o.asFloat) {
                // Parsed directly as a float, so "1e39", which a double could hold, is out of
                // range here.
                auto v = parseNumber<float>(o.value);
                if (!v) {
                    err << fmt::format("longshot prefs: \"{}\" is not a finite float\n", o.value);
                    return 2;
                }
                store->setFloat(o.key, *v);
            } else {
                store->setString(o.key, o.value);
            }
            return saved(fmt::format("set \"{}\"", escapeText(o.key)));
        }
        // The key is not looked up first; the exit code tells only whether the change was saved.
        case PrefsAction::Delete: store->deleteKey(o.key); return saved(fmt::format("delete \"{}\"", escapeText(o.key)));
        case PrefsAction::DeleteAll: store->deleteAll(); return saved("delete every key");
    }
    return 0;
}

// ---- the command line ------------------------------------------------------------------------------

// Numbers on the command line: the whole text must be a finite number within the bounds, which
// the message gives as written ("from 0.0001 to 1"), never as the largest double in full.
CLI::Validator numberIn(double lo, double hi, const char* bounds) {
    // CLI11 takes an empty result as acceptance and any other text as the error. "--dt 2" gives:
    // expected a number from 0.0001 to 1, found "2". Only the pointer `bounds` is captured, so
    // pass a string literal or something else that outlives the parser.
    return CLI::Validator(
        [lo, hi, bounds](std::string& text) -> std::string {
            const auto v = parseNumber<double>(text);
            if (!v || *v < lo || *v > hi) return fmt::format("expected a number {}, found \"{}\"", bounds, text);
            return {};
        },
        bounds);
}

// Parses as T itself rather than through a double, which could not hold every 64-bit seed exactly.
// "1.5" is refused because parsing stops at the dot. The bounds text is local, so the lambda keeps
// a copy.
template <class T>
CLI::Validator wholeIn(T lo, T hi) {
    const std::string bounds = fmt::format("from {} to {}", lo, hi);
    return CLI::Validator(
        [lo, hi, bounds](std::string& text) -> std::string {
            const auto v = parseNumber<T>(text);
            if (!v || *v < lo || *v > hi) return fmt::format("expected a whole number {}, found \"{}\"", bounds, text);
            return {};
        },
        bounds);
}

// CLI11 keeps a reference to `into` and writes to it while parsing, so the string must live as
// long as the parser.
void addDataDir(CLI::App* sub, std::string& into) {
    sub->add_option("--data-dir", into,
                    "Directory of the preferences store and the log (default: $LONGSHOT_DATA_DIR, else "
                    "$XDG_DATA_HOME/longshot)");
}

}  // namespace

int runCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    CLI::App app{"Longshot: a first-person shooting-mission game.\nWithout a command, `longshot` is `longshot run`.",
                 "longshot"};
    app.set_version_flag("--version", std::string("longshot ") + versionString());
    // None is allowed, for the short form without a command; two at once are not.
    app.require_subcommand(0, 1);

    // These options belong to the subcommand, so the short form without "run" takes the defaults
    // and accepts none of them.
    RunOptions run;
    CLI::App* runCmd = app.add_subcommand("run", "Run the game from a scene, in a window when a display is available");
    runCmd->add_flag("--headless", run.headless, "Run without a window");
    runCmd->add_option("--screenshot", run.screenshot,
                       "Render --frames frames (default 1), write the last one to this PNG file and stop");
    CLI::Option* sceneOpt = runCmd->add_option("--scene", run.scene, "Build index of the first scene")
                                ->check(wholeIn<int>(0, std::numeric_limits<int>::max()))
                                ->capture_default_str();
    runCmd->add_option("--scene-file", run.sceneFile, "Start from this scene file instead of a build index")
        ->excludes(sceneOpt);
    CLI::Option* framesOpt =
        runCmd->add_option("--frames", run.frames, "Run this many frames as fast as possible, then stop")
            ->check(wholeIn<std::int64_t>(0, std::numeric_limits<int>::max()));
    CLI::Option* secondsOpt =
        runCmd->add_option("--seconds", run.seconds, "Run this many seconds of game time at --dt as fast as possible, then stop")
            ->check(numberIn(0, kMaxSeconds, "from 0 to 1e9"));
    // Exclusion works in both directions, so one call covers either order. A run therefore has at
    // most one of the two limits.
    framesOpt->excludes(secondsOpt);
    runCmd->add_option("--dt", run.dt, "Real seconds per frame")->check(numberIn(1e-4, 1.0, "from 0.0001 to 1"))->capture_default_str();
    runCmd->add_option("--seed", run.seed, "Seed of the random generator")
        ->check(wholeIn<std::uint64_t>(0, std::numeric_limits<std::uint64_t>::max()))
        ->capture_default_str();
    addDataDir(runCmd, run.dataDir);

    std::vector<std::string> validatePathsArg;
    CLI::App* validateCmd = app.add_subcommand("validate", "Check scene, prefab and data asset files");
    validateCmd->add_option("paths", validatePathsArg, "Files or directories (default: the whole content directory)");

    PrefsOptions prefs;
    CLI::App* prefsCmd = app.add_subcommand("prefs", "Read and change the preferences store");
    prefsCmd->require_subcommand(1);
    addDataDir(prefsCmd, prefs.dataDir);
    CLI::App* listCmd = prefsCmd->add_subcommand("list", "Every key with its type and value");
    CLI::App* getCmd = prefsCmd->add_subcommand("get", "Print a key's value (exit 1 when it is missing)");
    // get, set and delete all write to the same `key`; only one of them can be parsed, so they do
    // not clash.
    getCmd->add_option("key", prefs.key, "Key")->required();
    CLI::App* setCmd = prefsCmd->add_subcommand("set", "Set a key to an int, a float or a string");
    setCmd->add_option("key", prefs.key, "Key")->required();
    setCmd->add_option("value", prefs.value, "Value")->required();
    CLI::Option* intFlag = setCmd->add_flag("--int", prefs.asInt, "The value is an int");
    CLI::Option* floatFlag = setCmd->add_flag("--float", prefs.asFloat, "The value is a float");
    CLI::Option* stringFlag = setCmd->add_flag("--string", prefs.asString, "The value is a string");
    // With the next line this covers all three pairs of flags. That none was given cannot be
    // expressed here and is tested after parsing.
    intFlag->excludes(floatFlag)->excludes(stringFlag);
    floatFlag->excludes(stringFlag);
    CLI::App* deleteCmd = prefsCmd->add_subcommand("delete", "Delete a key");
    deleteCmd->add_option("key", prefs.key, "Key")->required();
    CLI::App* deleteAllCmd = prefsCmd->add_subcommand("delete-all", "Delete every key");
    // Lets options of `prefs` follow the subcommand, as in "prefs get KEY --data-dir DIR".
    for (CLI::App* sub : {listCmd, getCmd, setCmd, deleteCmd, deleteAllCmd}) sub->fallthrough();

    ScenarioOptions scenario;
    CLI::App* scenarioCmd = app.add_subcommand("scenario", "Run scenario files (docs/scenarios.md)");
    scenarioCmd->add_option("files", scenario.files, "Scenario files, run in order")->required();
    addDataDir(scenarioCmd, scenario.dataDir);
    scenarioCmd->add_option("--seed", scenario.seed, "Seed of the random generator at the start of each file")
        ->check(wholeIn<std::uint64_t>(0, std::numeric_limits<std::uint64_t>::max()))
        ->capture_default_str();
    scenarioCmd->add_option("--dt", scenario.dt, "Real seconds per frame")
        ->check(numberIn(1e-4, 1.0, "from 0.0001 to 1"))
        ->capture_default_str();
    scenarioCmd->add_flag("--fresh", scenario.fresh, "Delete the store first, as on a fresh install");

    AutoplayOptions autoplay;
    CLI::App* autoplayCmd = addAutoplayCommand(app, autoplay);

    // CLI11 expects the program name first. The pointers refer to the strings in `args`, which
    // outlive the parse.
    std::vector<const char*> argv{"longshot"};
    for (const std::string& a : args) argv.push_back(a.c_str());
    try {
        app.parse(static_cast<int>(argv.size()), argv.data());
        // Thrown inside the try block, so that it is reported in the same way as the parser's own
        // errors.
        if (setCmd->parsed() && !prefs.asInt && !prefs.asFloat && !prefs.asString)
            throw CLI::ValidationError("prefs set", "give the value's type: --int, --float or --string");
    } catch (const CLI::ParseError& e) {
        // --help and --version arrive here as exceptions too, with code 0. Any other code of
        // CLI11's becomes 2.
        return app.exit(e, out, err) == 0 ? 0 : 2;
    }

    // A separate block, so that an exception from a running command gives 1 and is not taken for a
    // usage error.
    try {
        if (runCmd->parsed() || app.get_subcommands().empty()) {
            // Counts how often the option appeared, since its value alone cannot show whether it
            // was given.
            run.hasFrames = framesOpt->count() > 0;
            run.hasSeconds = secondsOpt->count() > 0;
            return runCommand(run, err);
        }
        if (validateCmd->parsed()) {
            std::vector<fs::path> paths(validatePathsArg.begin(), validatePathsArg.end());
            if (paths.empty()) paths.push_back(contentDir());
            return validatePaths(paths, contentDir(), out);
        }
        if (scenarioCmd->parsed()) return scenarioCommand(scenario, out, err);
        if (autoplayCmd->parsed()) return runAutoplay(autoplay, out, err);
        if (prefsCmd->parsed()) {
            // List needs no test of its own: `prefs` requires exactly one subcommand, so it is
            // what remains.
            PrefsAction action = PrefsAction::List;
            if (getCmd->parsed()) action = PrefsAction::Get;
            else if (setCmd->parsed()) action = PrefsAction::Set;
            else if (deleteCmd->parsed()) action = PrefsAction::Delete;
            else if (deleteAllCmd->parsed()) action = PrefsAction::DeleteAll;
            return prefsCommand(action, prefs, out, err);
        }
    } catch (const std::exception& e) {
        err << "longshot: " << e.what() << '\n';
        return 1;
    }
    return 0;
}

int runCli(int argc, char** argv) {
    // Skips the program name, but only if there is one: with argc 0 the range is empty instead of
    // starting past its end.
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    return runCli(args, std::cout, std::cerr);
}

}  // namespace longshot
