#include "platform/render/json_read.h"

#include <fstream>
#include <sstream>

namespace longshot::renderjson {

namespace {
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
}  // namespace

bool readColor(const nlohmann::json& j, Color& out, std::string& error) {
    if (j.is_string()) {
        const std::string s = j.get<std::string>();
        if ((s.size() != 7 && s.size() != 9) || s[0] != '#') {
            error = "expected a colour \"#RRGGBB\" or \"#RRGGBBAA\", found \"" + s + "\"";
            return false;
        }
        float ch[4] = {1, 1, 1, 1};
        for (std::size_t i = 0; i * 2 + 1 < s.size(); ++i) {
            const int hi = hexDigit(s[1 + i * 2]), lo = hexDigit(s[2 + i * 2]);
            if (hi < 0 || lo < 0) {
                error = "bad hexadecimal digit in colour \"" + s + "\"";
                return false;
            }
            ch[i] = static_cast<float>(hi * 16 + lo) / 255.0f;
        }
        out = {ch[0], ch[1], ch[2], ch[3]};
        return true;
    }
    if (j.is_array() && (j.size() == 3 || j.size() == 4)) {
        float ch[4] = {1, 1, 1, 1};
        for (std::size_t i = 0; i < j.size(); ++i) {
            if (!j[i].is_number()) {
                error = "expected numbers in a colour";
                return false;
            }
            ch[i] = j[i].get<float>();
        }
        out = {ch[0], ch[1], ch[2], ch[3]};
        return true;
    }
    error = "expected a colour [r, g, b(, a)] or \"#RRGGBB\"";
    return false;
}

bool readVec2(const nlohmann::json& j, Vec2& out, std::string& error) {
    if (j.is_array() && j.size() == 2 && j[0].is_number() && j[1].is_number()) {
        out = {j[0].get<float>(), j[1].get<float>()};
        return true;
    }
    error = "expected [x, y]";
    return false;
}

bool parseFile(const std::filesystem::path& file, nlohmann::json& out, std::string& error) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        error = "cannot open " + file.generic_string();
        return false;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    out = nlohmann::json::parse(ss.str(), nullptr, false, true);
    if (out.is_discarded()) {
        error = file.filename().generic_string() + ": not valid JSON";
        return false;
    }
    if (!out.is_object()) {
        error = file.filename().generic_string() + ": expected a JSON object";
        return false;
    }
    return true;
}

}  // namespace longshot::renderjson
