/*
 * Runs the engine inside an SDL window with an OpenGL context. Opening loads the settings, then
 * brings up video, window, context, ImGui, renderer and input in that order, because each needs
 * the ones before it; closing releases them while the context they depend on still lives. A step
 * drains the events, runs one engine frame, paints the UI and the inspector over it, takes a
 * picture if one is wanted, swaps and waits for the frame cap. The public class forwards to Impl,
 * which holds the state, and a separate probe tests with a throwaway window whether all this can
 * work here.
 */
#include <SDL.h>
#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>
#include <epoxy/gl.h>
#include <imgui.h>
#include <stb_image_write.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <thread>

#include "platform/audio/audio_system.h"
#include "platform/desktop/desktop.h"
#include "platform/desktop/gl_renderer.h"
#include "platform/desktop/inspector.h"
#include "platform/desktop/player_settings.h"
#include "platform/desktop/sdl_input.h"
#include "platform/desktop/ui_batching.h"
#include "platform/desktop/ui_painter.h"
#include "platform/device/device.h"
#include "platform/input/input.h"
#include "platform/render/render_world.h"
#include "platform/runtime/log.h"
#include "platform/runtime/paths.h"

namespace longshot {

namespace {

using SteadyClock = std::chrono::steady_clock;

// A variable that is set but empty counts as no display.
bool hasDisplay() {
    auto set = [](const char* v) {
        const char* s = std::getenv(v);
        return s && *s;
    };
    return set("DISPLAY") || set("WAYLAND_DISPLAY");
}

// The driver to ask SDL for: the caller's, else SDL_VIDEODRIVER's, else the display's (x11 for
// DISPLAY, wayland for WAYLAND_DISPLAY alone), else offscreen for a screenshot without a
// display. Naming the display's driver matters: left to itself SDL tries the next driver when the
// display does not answer (a loaded machine), and would end up drawing offscreen without a word.
std::string chooseDriver(const DesktopOptions& o) {
    if (!o.videoDriver.empty()) return o.videoDriver;
    if (const char* env = std::getenv("SDL_VIDEODRIVER"); env && *env) return env;
    auto set = [](const char* v) {
        const char* s = std::getenv(v);
        return s && *s;
    };
    if (set("DISPLAY")) return "x11";
    if (set("WAYLAND_DISPLAY")) return "wayland";
    if (!o.screenshotPath.empty()) return "offscreen";
    // Empty means that no environment variable named a driver or a display: open() then sets no
    // driver hint, and desktopAvailable() reports that there is no display.
    return "";
}

// SDL counts the starts of a subsystem, so each successful start with this mask needs one matching
// quit.
const Uint32 kSubsystems = SDL_INIT_VIDEO | SDL_INIT_EVENTS;

// SDL reads these when it creates a window and its context, so call this before either. The core
// 3.3 profile matches the shader version given to ImGui.
void setGlAttributes() {
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
}

// A crosshair on a dark disc, drawn here so that the window needs no image file.
SDL_Surface* makeIcon(std::vector<std::uint8_t>& pixels) {
    const int n = 32;
    // Starts fully transparent; the pixels outside the disc are skipped below and stay that way.
    pixels.assign(n * n * 4, 0);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            // 15.5 is the middle of pixels 0 to 31, so the picture is symmetric: the outer columns
            // lie at -15.5 and +15.5.
            const float dx = static_cast<float>(x) - 15.5f, dy = static_cast<float>(y) - 15.5f;
            const float r = std::sqrt(dx * dx + dy * dy);
            std::uint8_t* p = &pixels[static_cast<std::size_t>((y * n + x) * 4)];
            if (r > 15.5f) continue;
            const bool ring = r > 10.5f && r < 12.5f;
            // Offsets of -0.5 and +0.5 pass the test, which makes each bar two pixels wide; the
            // radius limit leaves a gap in the middle.
            const bool cross = (std::abs(dx) < 1.0f || std::abs(dy) < 1.0f) && r > 3.0f;
            if (ring || cross) p[0] = 230, p[1] = 40, p[2] = 30;
            else p[0] = 30, p[1] = 34, p[2] = 40;
            p[3] = 255;
        }
    // The surface borrows the pixels instead of copying them, so the caller's vector must stay
    // unchanged until the surface is freed.
    return SDL_CreateRGBSurfaceWithFormatFrom(pixels.data(), n, n, 32, n * 4, SDL_PIXELFORMAT_RGBA32);
}

}  // namespace

// Holds the window, the contexts and the back ends. The raw handles are released by close(), not
// by a destructor; null or false marks what was not created, which lets close() run after a
// partial open and more than once.
struct DesktopPlayer::Impl {
    Engine& engine;
    DesktopOptions opts;
    PlayerSettings settings;
    std::filesystem::path settingsPath, dataDir;
    std::string driver;

    bool sdlStarted = false;
    SDL_Window* window = nullptr;
    SDL_GLContext gl = nullptr;
    ImGuiContext* imgui = nullptr;
    // Kept apart so that close() shuts down just the ImGui back ends that did start.
    bool imguiSdl = false, imguiGl = false;
    std::unique_ptr<GlTextureCache> textures;
    GlRenderer* renderer = nullptr;  // owned by the render service
    std::unique_ptr<SdlInput> input;
    std::unique_ptr<UiPainter> painter;
    std::unique_ptr<Inspector> inspector;
    std::string glRendererName;

    bool focused = true, fullscreen = false, inspectorOpen = false, quit = false;
    bool offscreen = false;  // the offscreen video driver: no display paces the frames
    bool screenshotRequested = false, screenshotFailed = false;
    // True while this player holds the master volume at 0 for lack of focus; volumeBeforeMute
    // means something only during that time.
    bool muted = false;
    float volumeBeforeMute = 1;
    bool screenSaverAllowed = true, grabbed = false;
    FrameStats stats;
    // Start of the previous step, valid only while haveLast is set.
    SteadyClock::time_point last{};
    bool haveLast = false;
    std::vector<std::uint8_t> lastFrame;
    int lastW = 0, lastH = 0;
    std::vector<std::uint8_t> iconPixels;

    Impl(Engine& e, DesktopOptions o) : engine(e), opts(std::move(o)) {}

    bool screenshotRun() const { return !opts.screenshotPath.empty(); }
    // A cap given in the options outranks the settings file, even when it is 0 for no cap.
    int frameCap() const { return opts.frameCap ? *opts.frameCap : settings.frameCap; }

    Vec2 windowSize() const {
        int w = 0, h = 0;
        SDL_GetWindowSize(window, &w, &h);
        return {static_cast<float>(w), static_cast<float>(h)};
    }
    // Real pixels, where windowSize() gives window points. On a high-density display the two
    // differ, for example 2560 against 1280 across.
    Vec2 pixelSize() const {
        int w = 0, h = 0;
        SDL_GL_GetDrawableSize(window, &w, &h);
        return {static_cast<float>(w), static_cast<float>(h)};
    }

    void applyVsync(bool on, VsyncMode mode) {
        if (!on) {
            SDL_GL_SetSwapInterval(0);
            return;
        }
        // Adaptive vsync lets a late frame through at once instead of waiting a whole refresh.
        if (mode == VsyncMode::Adaptive && SDL_GL_SetSwapInterval(-1) == 0) return;
        // Also reached when the driver refuses the adaptive interval, or when the options turn
        // vsync on while the settings say off.
        SDL_GL_SetSwapInterval(1);
    }

    void setFullscreen(bool on) {
        // Asking for the current state is a no-op, so the settings file is not rewritten for it.
        if (!window || on == fullscreen) return;
        if (SDL_SetWindowFullscreen(window, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) {
            log::warn("fullscreen could not be {}: {}", on ? "entered" : "left", SDL_GetError());
            return;
        }
        // Recorded only after SDL has agreed, so a refused switch leaves the flag matching the
        // window.
        fullscreen = on;
        settings.fullscreen = on;
        // A screenshot run leaves the player's settings file as it was.
        if (!screenshotRun() && !PlayerSettings::updateValue(settingsPath, "fullscreen", on ? "true" : "false"))
            log::warn("{}: could not record the fullscreen setting", settingsPath.string());
    }

    // Losing focus can mute, and regaining it restores: a volume of 0.7 is stored, set to 0 and
    // later put back. The muted flag keeps the stored value from being overwritten with 0, and
    // restoring does not ask the setting again, so changing it meanwhile can't leave the sound
    // off.
    void setFocused(bool on) {
        if (on == focused) return;
        focused = on;
        AudioSystem* audio = engine.service<AudioSystem>();
        if (!on && settings.muteWhenUnfocused && audio && !muted) {
            volumeBeforeMute = audio->masterVolume();
            audio->setMasterVolume(0);
            muted = true;
        } else if (on && muted) {
            if (audio) audio->setMasterVolume(volumeBeforeMute);
            muted = false;
        }
        haveLast = false;  // the time spent in the background is not a frame's delta
    }

    bool open(std::string& error);
    void close();
    bool step(std::optional<float> delta);
    void pumpEvents();
    void applyDeviceWishes();
    bool capture(std::vector<std::uint8_t>& rgba, int& w, int& h) const;
    bool writePng(const std::filesystem::path& file, const std::vector<std::uint8_t>& rgba, int w, int h, std::string& error) const;
    void takeF12Screenshot();
};

namespace {

// The window's side of the input service: controllers are read at each poll and the game's
// wish to keep the pointer inside the window goes to SDL.
class PlayerInputBackEnd : public InputBackEnd {
public:
    // Keeps a reference to Impl, so close() must take this object out of the input service before
    // Impl goes away.
    explicit PlayerInputBackEnd(DesktopPlayer::Impl& p) : p_(p) {}
    void pumpEvents(Input& in) override {
        if (p_.input) p_.input->applyControllers(in);
    }
    void setPointerConfined(bool c) override {
        if (p_.window) SDL_SetWindowGrab(p_.window, c ? SDL_TRUE : SDL_FALSE);
    }

private:
    DesktopPlayer::Impl& p_;
};

}  // namespace

// On failure this returns at once with the reason in `error` and leaves behind what it had made;
// DesktopPlayer::open() then calls close() to release it.
bool DesktopPlayer::Impl::open(std::string& error) {
    const DataPaths paths = resolveDataPaths(std::nullopt);
    settingsPath = opts.settingsPath.empty() ? paths.configDir / "settings" : opts.settingsPath;
    dataDir = opts.dataDir.empty() ? paths.dataDir : opts.dataDir;
    // Written before loading, so a first run reads back the file it has just made. Screenshot runs
    // write nothing.
    if (!screenshotRun() && !PlayerSettings::writeDefaultsIfMissing(settingsPath))
        log::warn("{}: could not write the default settings", settingsPath.string());
    settings = PlayerSettings::load(settingsPath);

    driver = chooseDriver(opts);
    // SDL picks its video driver when the subsystem starts, so the hint has to be set before that.
    if (!driver.empty()) SDL_SetHint(SDL_HINT_VIDEODRIVER, driver.c_str());
    // Touches arrive as touches; SDL's copies of them as mouse events would press twice.
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    // The click that brings the window to the front also counts as a click in the game.
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    bool started = false, controllers = false;
    log::libraryNoiseToLog("video", [&] {
        started = SDL_InitSubSystem(kSubsystems) == 0;
        // Controllers are optional: they are tried only once video runs, and a failure costs a
        // warning, not the window.
        controllers = started && SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
    });
    if (!started) {
        error = std::string("SDL video (") + (driver.empty() ? "default driver" : driver) + ") could not start: " + SDL_GetError();
        return false;
    }
    sdlStarted = true;
    if (!controllers) log::warn("game controllers unavailable: {}", SDL_GetError());
    // SDL's own answer replaces the requested name, so the offscreen test and videoDriver() go by
    // the driver really in use.
    driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : driver;
    offscreen = driver == "offscreen";

    setGlAttributes();
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    flags |= opts.showWindow ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN;
    log::libraryNoiseToLog("video", [&] {
        window = SDL_CreateWindow(opts.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, opts.width, opts.height, flags);
    });
    if (!window) {
        error = std::string("the window could not be created: ") + SDL_GetError();
        return false;
    }
    if (SDL_Surface* icon = makeIcon(iconPixels)) {
        SDL_SetWindowIcon(window, icon);
        SDL_FreeSurface(icon);
    }
    log::libraryNoiseToLog("video", [&] { gl = SDL_GL_CreateContext(window); });
    if (!gl) {
        error = std::string("no OpenGL 3.3 core context: ") + SDL_GetError();
        return false;
    }
    SDL_GL_MakeCurrent(window, gl);
    // epoxy reports the version as ten times the major number plus the minor, so 3.3 is 33. It
    // asks the current context, which is why the context is made current first.
    if (epoxy_gl_version() < 33) {
        error = "the OpenGL context is older than 3.3";
        return false;
    }
    glRendererName = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    // The options decide only whether vsync is on; the kind of vsync comes from the settings. The
    // swap interval belongs to the current context, so this can't come earlier.
    applyVsync(opts.vsync.value_or(settings.vsync != VsyncMode::Off), settings.vsync);

    IMGUI_CHECKVERSION();
    imgui = ImGui::CreateContext();
    ImGui::SetCurrentContext(imgui);
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;  // no imgui.ini in the working directory
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
    ImGui::StyleColorsDark();
    textures = std::make_unique<GlTextureCache>();
    painter = std::make_unique<UiPainter>(*textures);
    std::string fontNotice;
    // Fonts go in before the first ImGui_ImplOpenGL3_NewFrame below, which bakes and uploads the
    // atlas.
    painter->addFonts(*io.Fonts, fontNotice);
    if (!fontNotice.empty()) log::warn("{}", fontNotice);
    imguiSdl = ImGui_ImplSDL2_InitForOpenGL(window, gl);
    imguiGl = ImGui_ImplOpenGL3_Init("#version 330 core");
    if (!imguiSdl || !imguiGl) {
        error = "the UI drawing could not start";
        return false;
    }
    // The font atlas is uploaded now so that UI images can use its white pixel from frame one.
    ImGui_ImplOpenGL3_NewFrame();
    {
        // The atlas is white with coverage in alpha: one byte a texel read as (1, 1, 1, a) holds
        // the same picture as the four the UI drawing uploaded, in a quarter of the memory.
        unsigned char* alpha = nullptr;
        int w = 0, h = 0;
        io.Fonts->GetTexDataAsAlpha8(&alpha, &w, &h);
        if (alpha && io.Fonts->TexID) {
            glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(reinterpret_cast<std::uintptr_t>(io.Fonts->TexID)));
            // Rows of one-byte texels need not be a multiple of four long. With the default
            // alignment of 4, a row of 513 bytes would be read as 516 and the glyphs would shear;
            // the default is put back afterwards.
            glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
            // Gives the existing texture new storage, so the id that ImGui draws with stays valid.
            glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, w, h, 0, GL_RED, GL_UNSIGNED_BYTE, alpha);
            const GLint swizzle[] = {GL_ONE, GL_ONE, GL_ONE, GL_RED};
            glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
            glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
            glBindTexture(GL_TEXTURE_2D, 0);
        }
    }
    io.Fonts->ClearTexData();  // its pixels live on in the GL texture; glyphs and UVs stay
    io.Fonts->ClearInputData();  // the font files read to bake it, some 4 MB

    auto r = std::make_unique<GlRenderer>(*textures);
    // If this fails the renderer is still owned here and is destroyed on return, while the context
    // exists.
    if (!r->init(error)) return false;
    // Taken before ownership moves to the render service; the pointer is good until close()
    // removes that back end.
    renderer = r.get();
    RenderWorld& world = RenderWorld::of(engine);
    world.setBackEnd(std::move(r));
    applyQualitySetting(engine, settings.quality);  // the settings file's level outranks the driver's default
    const Vec2 px = pixelSize();
    renderer->setFramebufferSize(static_cast<int>(px.x), static_cast<int>(px.y));
    world.setScreenSize(px);

    input = std::make_unique<SdlInput>(settings);
    Input& in = Input::of(engine);
    // Installed only after the SdlInput it polls has been created.
    in.setBackEnd(std::make_unique<PlayerInputBackEnd>(*this));
    inspector = std::make_unique<Inspector>(opts.inspectorHooks);
    inspectorOpen = opts.inspector;

    // Sound: the SDL device, its dummy driver, or silence; never a failure.
    AudioSystem& audio = AudioSystem::of(engine);
    log::info("desktop player: {} driver, {} ({}), sound through {}", driver, glRendererName,
              reinterpret_cast<const char*>(glGetString(GL_VERSION)), audio.backendName());

    // Comes last because it can't fail the opening: a refused switch is logged and the window
    // stays as it is. The player starts out windowed, so a value of false does nothing.
    setFullscreen(opts.fullscreen.value_or(settings.fullscreen));
    return true;
}

// The order matters throughout: services let go of their back ends first, then GL objects and
// ImGui go, then the context, the window and SDL. Pointers and flags are cleared on the way, so a
// second call finds nothing left to release.
void DesktopPlayer::Impl::close() {
    // Puts the player's volume back, since the audio service belongs to the engine and can outlive
    // this window.
    if (muted) setFocused(true);
    if (Input* in = engine.service<Input>()) {
        // Ends relative mouse motion while the window and the input object still exist.
        if (input) input->setMouseLook(false, *in);
        in->setBackEnd(nullptr);
    }
    if (renderer) {
        // The renderer frees GL objects: it must go while the context lives.
        if (RenderWorld* w = engine.service<RenderWorld>()) w->setBackEnd(nullptr);
        renderer = nullptr;
    }
    input.reset();
    if (textures) textures->clear();
    // ImGui's back ends keep their state in the ImGui context and their objects in the GL context,
    // so both shutdowns precede the destruction of either.
    if (imguiGl) ImGui_ImplOpenGL3_Shutdown();
    if (imguiSdl) ImGui_ImplSDL2_Shutdown();
    imguiGl = imguiSdl = false;
    if (imgui) ImGui::DestroyContext(imgui);
    imgui = nullptr;
    painter.reset();
    textures.reset();
    if (gl) SDL_GL_DeleteContext(gl);
    gl = nullptr;
    if (window) SDL_DestroyWindow(window);
    window = nullptr;
    if (sdlStarted) {
        if (!screenSaverAllowed) SDL_EnableScreenSaver();
        SDL_QuitSubSystem(kSubsystems | SDL_INIT_GAMECONTROLLER);
    }
    sdlStarted = false;
}

// Drains SDL's queue once per step. Each event goes first to the inspector when it is open, then
// to the window's own shortcuts, and to the game only if neither of them has kept it.
void DesktopPlayer::Impl::pumpEvents() {
    Input& in = Input::of(engine);
    const Vec2 win = windowSize(), px = pixelSize();
    ImGuiIO& io = ImGui::GetIO();
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        if (inspectorOpen) ImGui_ImplSDL2_ProcessEvent(&e);
        switch (e.type) {
            case SDL_QUIT: quit = true; break;
            case SDL_WINDOWEVENT:
                if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) setFocused(false);
                if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) setFocused(true);
                if (e.window.event == SDL_WINDOWEVENT_CLOSE) quit = true;
                break;
            case SDL_KEYDOWN: {
                const SDL_Scancode sc = e.key.keysym.scancode;
                const bool alt = (e.key.keysym.mod & KMOD_ALT) != 0;
                // Key repeats are ignored, or holding F11 would flip the window back and forth.
                if (!e.key.repeat && (sc == SDL_SCANCODE_F11 || (alt && (sc == SDL_SCANCODE_RETURN || sc == SDL_SCANCODE_KP_ENTER)))) {
                    setFullscreen(!fullscreen);
                    continue;  // Alt+Enter is not the game's Return
                }
                // Only a request: step() takes the picture once this frame is drawn. Unlike F1 and
                // F11, the key press also goes on to the input handler.
                if (!e.key.repeat && sc == SDL_SCANCODE_F12) screenshotRequested = true;
                if (!e.key.repeat && sc == SDL_SCANCODE_F1) {
                    inspectorOpen = !inspectorOpen;
                    // Just the first press is kept back; the release still goes through the checks
                    // below.
                    continue;
                }
                break;
            }
            default: break;
        }
        // What the inspector is using does not reach the game.
        const bool mouseEvent = e.type == SDL_MOUSEMOTION || e.type == SDL_MOUSEBUTTONDOWN || e.type == SDL_MOUSEBUTTONUP ||
                                e.type == SDL_MOUSEWHEEL;
        const bool keyEvent = e.type == SDL_KEYDOWN || e.type == SDL_KEYUP || e.type == SDL_TEXTINPUT;
        // The capture flags were worked out by the last ImGui frame, so they describe what the
        // inspector was using then. Touch and controller events are not held back.
        if (inspectorOpen && ((mouseEvent && io.WantCaptureMouse) || (keyEvent && io.WantCaptureKeyboard))) continue;
        input->handle(e, in, win, px);
    }
}

void DesktopPlayer::Impl::applyDeviceWishes() {
    Device& device = Device::of(engine);
    // SDL is told only when the wish differs from the one last passed on.
    if (device.screenSleepAllowed() != screenSaverAllowed) {
        screenSaverAllowed = device.screenSleepAllowed();
        screenSaverAllowed ? SDL_EnableScreenSaver() : SDL_DisableScreenSaver();
    }
    Input& in = Input::of(engine);
    // Either service can ask for the pointer to be confined, but losing focus releases it whatever
    // the game wants.
    const bool confine = (device.pointerConfined() || in.pointerConfined()) && focused;
    if (confine != grabbed) {
        SDL_SetWindowGrab(window, confine ? SDL_TRUE : SDL_FALSE);
        grabbed = confine;
    }
    // The mouse turns the view while the game keeps the pointer in the window and is running;
    // menus (time stopped), the inspector and a window in the background get a free pointer.
    const bool look = confine && !inspectorOpen && engine.clock().timeScale > 0;
    input->setMouseLook(look, in);
}

// One turn of the main loop; false means stop. With a given delta the step ignores both the loss
// of focus and the frame cap, so automated runs go at full speed and see the same time steps.
bool DesktopPlayer::Impl::step(std::optional<float> delta) {
    // Covers a step before open(), after close() or after a failed open.
    if (!window) return false;
    const auto start = SteadyClock::now();
    // ImGui and GL both act on whichever context is current, so each step selects its own instead
    // of relying on the last one.
    ImGui::SetCurrentContext(imgui);
    SDL_GL_MakeCurrent(window, gl);
    pumpEvents();
    if (quit) return false;
    if (!focused && !screenshotRun() && !delta) {
        // Paused in the background: no frames, just wait for the window to come back.
        SDL_WaitEventTimeout(nullptr, 100);
        return true;
    }
    applyDeviceWishes();

    const Vec2 px = pixelSize(), win = windowSize();
    // Read again each frame because the window can be resized or move to a display of another
    // density.
    renderer->setFramebufferSize(static_cast<int>(px.x), static_cast<int>(px.y));
    RenderWorld::of(engine).setScreenSize(px);

    // The two back ends prepare device and display data that ImGui::NewFrame uses, so it comes
    // last; nothing may be added to a draw list before it.
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    ImGui::NewFrame();

    // Stands in when there is no earlier step to measure from: on the first frame and on the first
    // one after a change of focus.
    float dt = 1.0f / 60.0f;
    if (delta) dt = *delta;
    else if (haveLast) dt = std::chrono::duration<float>(start - last).count();
    // Deltas run from start to start, so they include the swap and the limiter's wait of the
    // previous step.
    last = start;
    haveLast = true;
    engine.frame(dt);

    // The background list lies behind ImGui's windows, which keeps the inspector on top of the
    // game's UI.
    ImDrawList& dl = *ImGui::GetBackgroundDrawList();
    // Marks where our vertices begin, so the scaling below leaves any earlier ones alone.
    const int first = dl.VtxBuffer.Size;
    painter->paint(engine, dl, px);
    // Progress that could not be saved is said on screen as well as in the log, until a write
    // saves it again.
    if (const std::string& unsaved = engine.prefs().saveError(); !unsaved.empty())
        painter->paintNotice(dl, px, "Progress could not be saved: " + unsaved);
    // The UI is laid out in pixels; ImGui draws in window points.
    if (win.x > 0 && px.x != win.x) {
        // With 2560 pixels over 1280 points the factor is 0.5, and a vertex at pixel 1000 moves to
        // point 500.
        const float s = win.x / px.x, t = win.y / px.y;
        for (int i = first; i < dl.VtxBuffer.Size; ++i) dl.VtxBuffer[i].pos.x *= s, dl.VtxBuffer[i].pos.y *= t;
    }
    batchDrawList(dl);
    if (inspectorOpen) inspector->draw(engine, stats);
    ImGui::Render();
    glViewport(0, 0, static_cast<int>(px.x), static_cast<int>(px.y));
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    // Taken before the read-back, the swap and the limiter, so lastRenderMs leaves them out.
    const auto drawn = SteadyClock::now();
    ++stats.frames;

    // Frames are counted from 1 by now: with screenshotFrames at 3 the third step takes the
    // picture. Zero or less is treated as 1.
    const bool lastShot = screenshotRun() && stats.frames >= static_cast<std::uint64_t>(std::max(1, opts.screenshotFrames));
    // Read back before the swap, after which the back buffer is undefined.
    if (lastShot || screenshotRequested || opts.keepLastFrame) capture(lastFrame, lastW, lastH);
    if (screenshotRequested) {
        screenshotRequested = false;
        takeF12Screenshot();
    }
    if (lastShot) {
        std::string err;
        if (!writePng(opts.screenshotPath, lastFrame, lastW, lastH, err)) {
            log::error("{}", err);
            // Kept for runDesktop(), which turns it into exit code 1.
            screenshotFailed = true;
        } else {
            log::info("screenshot of frame {} written to {}", stats.frames, opts.screenshotPath.string());
        }
    }
    SDL_GL_SwapWindow(window);
    // Without a display nothing paces the swap: frames would queue up in the software renderer
    // faster than it draws them, and closing (Ctrl-C) would wait for the whole queue.
    if (offscreen) glFinish();

    // The due time counts from the start of the step, so work already done is part of it: at a cap
    // of 50 a frame has 20 ms, and one that took 12 sleeps for 8. When the time has already passed
    // the sleep returns at once.
    if (const int cap = frameCap(); cap > 0 && !delta) {
        const auto due = start + std::chrono::duration_cast<SteadyClock::duration>(std::chrono::duration<double>(1.0 / cap));
        std::this_thread::sleep_until(due);
    }
    stats.lastRenderMs = std::chrono::duration<double, std::milli>(drawn - start).count();
    stats.lastFrameMs = std::chrono::duration<double, std::milli>(SteadyClock::now() - start).count();
    // The stop tests come after the swap and the timing, so the last frame is shown and its
    // statistics are complete.
    if (lastShot) return false;
    if (opts.maxFrames && stats.frames >= opts.maxFrames) return false;
    return !quit && !engine.quitRequested();
}

// Reads the window's back buffer, so it must run between drawing and the swap with this player's
// context current. A window without area yields false and leaves the pixels untouched.
bool DesktopPlayer::Impl::capture(std::vector<std::uint8_t>& rgba, int& w, int& h) const {
    const Vec2 px = pixelSize();
    w = static_cast<int>(px.x);
    h = static_cast<int>(px.y);
    if (w <= 0 || h <= 0) return false;
    std::vector<std::uint8_t> raw(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glReadBuffer(GL_BACK);
    // Packs the rows without padding, which is the layout that raw and the row copy below assume.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
    // GL's rows run bottom-up; pictures and PNG files run top-down.
    rgba.resize(raw.size());
    const std::size_t row = static_cast<std::size_t>(w) * 4;
    // Flips the rows: at a height of 720, output row 0 comes from GL row 719.
    for (int y = 0; y < h; ++y)
        std::copy_n(&raw[static_cast<std::size_t>(h - 1 - y) * row], row, &rgba[static_cast<std::size_t>(y) * row]);
    for (std::size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 255;  // the window is opaque
    return true;
}

bool DesktopPlayer::Impl::writePng(const std::filesystem::path& file, const std::vector<std::uint8_t>& rgba, int w, int h,
                                   std::string& error) const {
    if (rgba.empty()) return error = "no frame was drawn", false;
    std::error_code ec;
    // A bare file name has no directory to make. The error code is not examined, because a missing
    // directory shows up as a failed write just below.
    if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);
    if (!stbi_write_png(file.c_str(), w, h, 4, rgba.data(), w * 4)) {
        error = file.string() + ": the screenshot could not be written";
        return false;
    }
    return true;
}

// Writes the frame that step() has just captured, so it relies on being called after that capture.
void DesktopPlayer::Impl::takeF12Screenshot() {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
    std::filesystem::path file = dataDir / fmt::format("screenshot-{}.png", stamp);
    // The stamp has a resolution of one second, so further pictures within the same second get -2,
    // -3 and so on instead of replacing the first.
    for (int n = 2; std::filesystem::exists(file); ++n) file = dataDir / fmt::format("screenshot-{}-{}.png", stamp, n);
    std::string err;
    if (writePng(file, lastFrame, lastW, lastH, err)) log::info("screenshot written to {}", file.string());
    else log::warn("{}", err);
}

// ---- the public face ---------------------------------------------------------------------------

DesktopPlayer::DesktopPlayer(Engine& engine, DesktopOptions options) : impl_(std::make_unique<Impl>(engine, std::move(options))) {}
// Closing reaches into the engine's services, so the engine must outlive the player.
DesktopPlayer::~DesktopPlayer() { close(); }

bool DesktopPlayer::open(std::string& error) {
    // Opening an open player succeeds without doing anything.
    if (impl_->window) return true;
    if (impl_->open(error)) return true;
    // Releases whatever the failed attempt had created. The reason is already in `error`, which
    // close() does not touch.
    impl_->close();
    return false;
}
bool DesktopPlayer::isOpen() const { return impl_->window != nullptr; }
bool DesktopPlayer::step(std::optional<float> delta) { return impl_->step(delta); }
void DesktopPlayer::close() { impl_->close(); }

// Hands out a copy of the last captured frame, so the caller's pixels don't change with later
// steps; false until something has been captured.
bool DesktopPlayer::readPixels(std::vector<std::uint8_t>& rgba, int& width, int& height) const {
    if (impl_->lastFrame.empty()) return false;
    rgba = impl_->lastFrame;
    width = impl_->lastW;
    height = impl_->lastH;
    return true;
}
// Saves the last captured frame and does not draw or read a new one.
bool DesktopPlayer::saveScreenshot(const std::filesystem::path& file, std::string& error) const {
    return impl_->writePng(file, impl_->lastFrame, impl_->lastW, impl_->lastH, error);
}
std::string DesktopPlayer::glRenderer() const { return impl_->glRendererName; }
std::string DesktopPlayer::videoDriver() const { return impl_->driver; }
bool DesktopPlayer::focused() const { return impl_->focused; }
bool DesktopPlayer::fullscreen() const { return impl_->fullscreen; }
// Has no effect without a window.
void DesktopPlayer::setFullscreen(bool on) { impl_->setFullscreen(on); }
bool DesktopPlayer::inspectorOpen() const { return impl_->inspectorOpen; }
// Takes effect in the next step, which also decides anew whether the mouse drives the look.
void DesktopPlayer::setInspectorOpen(bool open) { impl_->inspectorOpen = open; }
bool DesktopPlayer::mouseLook() const { return impl_->input && impl_->input->mouseLook(); }
const FrameStats& DesktopPlayer::stats() const { return impl_->stats; }
bool DesktopPlayer::screenshotFailed() const { return impl_->screenshotFailed; }

// Tries out the same start that open() makes, with a small hidden window, and undoes it again.
// Cheap refusals come first, so SDL is not started when the answer is already known.
bool desktopAvailable(const DesktopOptions& options, std::string& why) {
    const std::string driver = chooseDriver(options);
    const char* env = std::getenv("SDL_VIDEODRIVER");
    const std::string requested = !driver.empty() ? driver : (env ? env : "");
    if (requested.empty() && !hasDisplay()) {
        why = "no display (DISPLAY is not set; SDL_VIDEODRIVER=offscreen renders without one)";
        return false;
    }
    if (requested == "dummy") {
        why = "SDL's dummy video driver has no OpenGL";
        return false;
    }
    if (!requested.empty()) SDL_SetHint(SDL_HINT_VIDEODRIVER, requested.c_str());
    bool started = false;
    log::libraryNoiseToLog("video", [&] { started = SDL_InitSubSystem(kSubsystems) == 0; });
    if (!started) {
        why = std::string("SDL video (") + (requested.empty() ? "default driver" : requested) + ") could not start: " + SDL_GetError();
        return false;
    }
    // A hidden window with a context proves that GL 3.3 core can be had.
    setGlAttributes();
    bool ok = false;
    SDL_Window* w = nullptr;
    SDL_GLContext c = nullptr;
    log::libraryNoiseToLog("video", [&] {
        w = SDL_CreateWindow("probe", 0, 0, 16, 16, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (w) c = SDL_GL_CreateContext(w);
    });
    if (!w) {
        // SDL keeps only its latest message, so the reason is copied before the clean-up below
        // makes further SDL calls.
        why = std::string("no window: ") + SDL_GetError();
    } else if (!c) {
        why = std::string("no OpenGL 3.3 core context: ") + SDL_GetError();
    } else {
        SDL_GL_MakeCurrent(w, c);
        ok = epoxy_gl_version() >= 33;
        if (!ok) why = "the OpenGL context is older than 3.3";
        // The context is released from the thread before it is deleted.
        SDL_GL_MakeCurrent(w, nullptr);
        SDL_GL_DeleteContext(c);
    }
    if (w) SDL_DestroyWindow(w);
    // Undoes just the start made above; by SDL's counting, video that was already running for
    // someone else stays up.
    SDL_QuitSubSystem(kSubsystems);
    return ok;
}

// Default options name no screenshot, so there is no fallback to offscreen: this answers for an
// ordinary window.
bool desktopAvailable(std::string& why) { return desktopAvailable(DesktopOptions{}, why); }

// Blocks until the player stops, with all the work of a frame done inside step(). A failed open
// has already cleaned up after itself, so returning 1 there leaves nothing open.
int runDesktop(Engine& engine, const DesktopOptions& options) {
    DesktopPlayer player(engine, options);
    std::string error;
    if (!player.open(error)) {
        log::error("desktop player: {}", error);
        return 1;
    }
    // A screenshot run advances by the fixed delta, as a headless run does, so that the same
    // command gives the same picture on any machine.
    const std::optional<float> delta =
        options.screenshotPath.empty() ? std::nullopt : std::optional<float>(engine.fixedDelta());
    while (player.step(delta)) {
    }
    const bool failed = player.screenshotFailed();
    player.close();
    return failed ? 1 : 0;
}

}  // namespace longshot
