/*
 * Turns the `key = value` settings text into a PlayerSettings and back, and changes single lines
 * of the file. load hands the file's text to parse, which starts from the defaults and overwrites
 * a field only when its line is valid, so the result is usable whatever the text holds. toText
 * writes the same keys that parse reads, and writeDefaultsIfMissing saves its output for a fresh
 * PlayerSettings. updateValue works on raw lines and checks neither key nor value, so callers have
 * to validate first. A new setting needs its branch in parse, its name in plainKeys and its line
 * in toText.
 */
#include "platform/desktop/player_settings.h"

#include <SDL.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <fstream>
#include <sstream>

#include "platform/runtime/log.h"
#include "platform/runtime/value_io.h"

namespace longshot {

namespace {

// Text of nothing but white space gives "". The files are read in binary, so this also drops the
// "\r" that a Windows line end leaves. The cast matters because std::isspace is undefined for
// negative char values.
std::string trim(std::string_view s) {
    std::size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
    return std::string(s.substr(b, e - b));
}

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// Leaves `out` untouched for an unknown word, so flag can pass the setting's own field and a bad
// line changes nothing.
bool parseBool(const std::string& v, bool& out) {
    const std::string l = lower(v);
    if (l == "true" || l == "on" || l == "yes" || l == "1") return out = true, true;
    if (l == "false" || l == "off" || l == "no" || l == "0") return out = false, true;
    return false;
}

// The whole text has to be used up: "1.5x" stops at the x and fails. std::from_chars ignores the
// locale, so the decimal point is a dot everywhere. A failed call may already have written the
// 1.5, which is why parse gives it a local variable.
bool parseFloat(const std::string& v, float& out) {
    const char* end = v.data() + v.size();
    auto [p, ec] = std::from_chars(v.data(), end, out);
    return ec == std::errc() && p == end;
}

bool parseInt(const std::string& v, int& out) {
    const char* end = v.data() + v.size();
    auto [p, ec] = std::from_chars(v.data(), end, out);
    return ec == std::errc() && p == end;
}

const char* vsyncName(VsyncMode m) {
    switch (m) {
        case VsyncMode::Off: return "off";
        case VsyncMode::On: return "on";
        case VsyncMode::Adaptive: return "adaptive";
    }
    return "adaptive";
}

// The names didYouMean gets for an unknown key, besides those of the bindings. parse doesn't test
// against this list, so the two have to be kept in step by hand.
const std::vector<std::string>& plainKeys() {
    static const std::vector<std::string> keys{"mouse_sensitivity", "stick_sensitivity", "invert_y", "fullscreen",
                                               "vsync", "frame_cap", "mute_when_unfocused", "quality",
                                               "show_frame_time"};
    return keys;
}

}  // namespace

// SDL has no scancode names for mouse buttons, so these three are tested first; "Mouse3" falls
// through to SDL and is refused. The copy supplies the terminating null that SDL needs and a
// string_view may lack.
bool isPhysicalKeyName(std::string_view name) {
    const std::string l = lower(std::string(name));
    if (l == "mouse0" || l == "mouse1" || l == "mouse2") return true;
    const std::string s(name);
    return !s.empty() && SDL_GetScancodeFromName(s.c_str()) != SDL_SCANCODE_UNKNOWN;
}

// gameKey and physicalKey start out equal, and parse changes only physicalKey.
// SdlInput::setSettings looks up each action here to find the place a rebound key moves away from.
std::vector<ActionBinding> PlayerSettings::defaultBindings() {
    return {
        {"move_forward", "W", "W"},
        {"move_back", "S", "S"},
        {"move_left", "A", "A"},
        {"move_right", "D", "D"},
        {"fire", "Mouse0", "Mouse0"},
        {"aim", "Mouse1", "Mouse1"},
        {"reload", "R", "R"},
        {"sprint", "Left Shift", "Left Shift"},
        {"crouch", "C", "C"},
        {"jump", "Space", "Space"},
        {"pause", "Escape", "Escape"},
    };
}

std::string PlayerSettings::physicalKeyFor(std::string_view action) const {
    for (auto& b : bindings)
        if (b.action == action) return b.physicalKey;
    return "";
}

PlayerSettings PlayerSettings::parse(std::string_view text, std::string_view fileName,
                                     std::vector<std::string>& problems) {
    PlayerSettings s;
    std::vector<std::string> known = plainKeys();
    for (auto& b : s.bindings) known.push_back("bind." + b.action);

    std::istringstream in{std::string(text)};
    std::string raw;
    int lineNo = 0;
    auto problem = [&](const std::string& what) { problems.push_back(fmt::format("{}:{}: {}", fileName, lineNo, what)); };
    while (std::getline(in, raw)) {
        ++lineNo;
        const std::string line = trim(raw.substr(0, raw.find('#')));
        if (line.empty()) continue;
        const auto eq = line.find('=');
        if (eq == std::string::npos) {
            problem(fmt::format("expected `key = value`, found \"{}\"", line));
            continue;
        }
        const std::string key = lower(trim(line.substr(0, eq)));
        const std::string value = trim(line.substr(eq + 1));
        if (value.empty()) {
            problem(fmt::format("\"{}\" has no value", key));
            continue;
        }
        auto number = [&](float& field, float lo, float hi) {
            float v = 0;
            // Written as a negated range test so that NaN, which std::from_chars accepts and which
            // fails both comparisons, is refused too.
            if (!parseFloat(value, v) || !(v >= lo && v <= hi))
                problem(fmt::format("{} must be a number from {} to {}, not \"{}\"", key, lo, hi, value));
            else
                field = v;
        };
        auto flag = [&](bool& field) {
            if (!parseBool(value, field)) problem(fmt::format("{} must be true or false, not \"{}\"", key, value));
        };
        if (key == "mouse_sensitivity") {
            number(s.mouseSensitivity, 0.01f, 100.0f);
        } else if (key == "stick_sensitivity") {
            number(s.stickSensitivity, 0.01f, 100.0f);
        } else if (key == "invert_y") {
            flag(s.invertY);
        } else if (key == "fullscreen") {
            flag(s.fullscreen);
        } else if (key == "mute_when_unfocused") {
            flag(s.muteWhenUnfocused);
        } else if (key == "vsync") {
            const std::string l = lower(value);
            bool b = false;
            if (l == "adaptive") s.vsync = VsyncMode::Adaptive;
            else if (parseBool(l, b)) s.vsync = b ? VsyncMode::On : VsyncMode::Off;
            else problem(fmt::format("vsync must be on, off or adaptive, not \"{}\"", value));
        } else if (key == "frame_cap") {
            int v = 0;
            // A refused line leaves the value so far: after `frame_cap = 60`, `frame_cap = 2000`
            // adds a problem and the cap stays 60. Of several good lines the last counts.
            if (!parseInt(value, v) || v < 0 || v > 1000)
                problem(fmt::format("frame_cap must be a whole number from 0 (no cap) to 1000, not \"{}\"", value));
            else
                s.frameCap = v;
        } else if (key == "quality") {
            int v = 0;
            if (lower(value) == "auto") s.quality = -1;
            else if (parseInt(value, v) && v >= 0 && v <= 2) s.quality = v;
            else problem(fmt::format("quality must be auto, 0 (low), 1 (medium) or 2 (high), not \"{}\"", value));
        } else if (key == "show_frame_time") {
            flag(s.showFrameTime);
        } else if (key.rfind("bind.", 0) == 0) {
            auto it = std::find_if(s.bindings.begin(), s.bindings.end(),
                                   [&](const ActionBinding& b) { return "bind." + b.action == key; });
            // Mouse names are stored with a capital M whatever the player typed ("MOUSE1" becomes
            // "Mouse" + "1"), because mouseIndex in the SDL input code knows just two spellings.
            // Other names stay as typed.
            if (it == s.bindings.end())
                problem(fmt::format("unknown action \"{}\"{}", key.substr(5), didYouMean(key, known)));
            else if (!isPhysicalKeyName(value))
                problem(fmt::format("{}: \"{}\" is not a key name (use names like W, Left Shift, Space, F5, Mouse1)", key, value));
            else
                it->physicalKey = lower(value).rfind("mouse", 0) == 0 ? "Mouse" + value.substr(5) : value;
        } else {
            problem(fmt::format("unknown setting \"{}\"{}", key, didYouMean(key, known)));
        }
    }
    return s;
}

PlayerSettings PlayerSettings::load(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return {};
    std::ostringstream text;
    text << in.rdbuf();
    std::vector<std::string> problems;
    PlayerSettings s = parse(text.str(), file.string(), problems);
    // One warning however many problems: with three bad lines it names the first and adds "2 more
    // problems in the file".
    if (!problems.empty())
        log::warn("{} (the default is used for it{})", problems.front(),
                  problems.size() > 1 ? fmt::format("; {} more problems in the file", problems.size() - 1) : "");
    return s;
}

// The lines holding values go through fmt, so a literal brace in their comment text would have to
// be doubled. Values are written in words parse takes back: bools as true or false, a negative
// quality as auto.
std::string PlayerSettings::toText() const {
    std::string t;
    t += "# Longshot player settings: one `key = value` per line; # starts a comment.\n";
    t += fmt::format("# Look speed of the mouse and of the gamepad's right stick (0.01 to 100).\n");
    t += fmt::format("mouse_sensitivity = {}\nstick_sensitivity = {}\n", mouseSensitivity, stickSensitivity);
    t += fmt::format("# Pushing the mouse or stick forward looks down.\ninvert_y = {}\n", invertY);
    t += fmt::format("# Borderless fullscreen (F11 or Alt+Enter toggles it).\nfullscreen = {}\n", fullscreen);
    t += fmt::format("# on, off, or adaptive (late frames are not held back; falls back to on).\nvsync = {}\n", vsyncName(vsync));
    t += fmt::format("# Frames per second at most, 0 for no cap.\nframe_cap = {}\n", frameCap);
    t += fmt::format("# Silence while the window is in the background.\nmute_when_unfocused = {}\n", muteWhenUnfocused);
    t += fmt::format("# Picture quality: auto (from the graphics driver: software drawing starts at 0), or 0 (no shadows,\n"
                     "# fewer particles, shorter view), 1 (sun shadows), 2 (soft shadows, more particles). A number\n"
                     "# overrides the game's own detail switch.\nquality = {}\n",
                     quality < 0 ? std::string("auto") : std::to_string(quality));
    t += fmt::format("# A frame-time counter in the corner of the window.\nshow_frame_time = {}\n", showFrameTime);
    t += "# Key bindings by physical key (US layout names: W, Left Shift, Space, F5...; Mouse0..Mouse2).\n";
    for (auto& b : bindings) t += fmt::format("bind.{} = {}\n", b.action, b.physicalKey);
    return t;
}

bool PlayerSettings::writeDefaultsIfMissing(const std::filesystem::path& file) {
    std::error_code ec;
    if (std::filesystem::exists(file, ec)) return true;
    std::filesystem::create_directories(file.parent_path(), ec);
    std::ofstream out(file, std::ios::binary);
    if (!out) return false;
    out << PlayerSettings{}.toText();
    return static_cast<bool>(out);
}

bool PlayerSettings::updateValue(const std::filesystem::path& file, std::string_view key, std::string_view value) {
    std::vector<std::string> lines;
    {
        std::ifstream in(file, std::ios::binary);
        std::string l;
        while (in && std::getline(in, l)) lines.push_back(l);
    }
    bool found = false;
    // `key` has to come in lower case, as only the file's side is lowered. Each matching line is
    // rewritten, not just the first, because parse lets the last one count. A commented-out `#
    // vsync = on` has nothing before its # and doesn't match.
    for (auto& l : lines) {
        const std::string code = l.substr(0, l.find('#'));
        const auto eq = code.find('=');
        if (eq != std::string::npos && lower(trim(code.substr(0, eq))) == key) {
            l = fmt::format("{} = {}", key, value);
            found = true;
        }
    }
    if (!found) lines.push_back(fmt::format("{} = {}", key, value));
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    // Written beside and renamed, so a crash never leaves half a file.
    const auto tmp = std::filesystem::path(file.string() + ".tmp");
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        for (auto& l : lines) out << l << '\n';
        if (!out) return false;
    }
    // The block above has closed the stream, which Windows needs before a rename. The rename
    // replaces the old file; a failure before it leaves that file untouched.
    std::filesystem::rename(tmp, file, ec);
    return !ec;
}

}  // namespace longshot
