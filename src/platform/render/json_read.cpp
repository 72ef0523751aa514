/*
 * Turns JSON values into colours, vectors, numbers and strings, and turns text or a file into a
 * JSON object. Every reader returns false and sets error on failure, and writes out just before
 * returning true, so a failed read leaves the caller's value as it was. Type and format errors
 * begin with the position that at() builds from the value, which lets a caller report them
 * unchanged. parseFile hands the file's content to parseText, so both accept the same input.
 */
#include "platform/render/json_read.h"

#include <fstream>
#include <sstream>

namespace longshot::renderjson {

namespace {
// Accepts both letter cases. The -1 for other characters can't collide with a digit, so callers
// must test for it before combining digits.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
}  // namespace

std::string at(const json::Value& v) { return std::to_string(v.pos().line) + ":" + std::to_string(v.pos().column) + ": "; }

bool readColor(const json::Value& j, Color& out, std::string& error) {
    if (j.isString()) {
        const std::string& s = j.asString();
        // The size is tested first, so an empty string fails before s[0] is read.
        if ((s.size() != 7 && s.size() != 9) || s[0] != '#') {
            error = at(j) + "expected a colour \"#RRGGBB\" or \"#RRGGBBAA\", found \"" + s + "\"";
            return false;
        }
        float ch[4] = {1, 1, 1, 1};
        // Each pass reads two digits after the '#'. Seven characters give three passes and leave
        // alpha at 1; nine give four. "#FF8000" becomes 1, 128 / 255 (about 0.502) and 0.
        for (std::size_t i = 0; i * 2 + 1 < s.size(); ++i) {
            const int hi = hexDigit(s[1 + i * 2]), lo = hexDigit(s[2 + i * 2]);
            if (hi < 0 || lo < 0) {
                error = at(j) + "bad hexadecimal digit in colour \"" + s + "\"";
                return false;
            }
            ch[i] = static_cast<float>(hi * 16 + lo) / 255.0f;
        }
        out = {ch[0], ch[1], ch[2], ch[3]};
        return true;
    }
    if (j.isArray() && (j.size() == 3 || j.size() == 4)) {
        float ch[4] = {1, 1, 1, 1};
        for (std::size_t i = 0; i < j.size(); ++i) {
            if (!j.items()[i].isNumber()) {
                error = at(j.items()[i]) + "expected numbers in a colour, found " + json::describeFound(j.items()[i]);
                return false;
            }
            // Array channels are stored as given: nothing here clamps them or divides by 255.
            ch[i] = static_cast<float>(j.items()[i].asNumber());
        }
        out = {ch[0], ch[1], ch[2], ch[3]};
        return true;
    }
    error = at(j) + "expected a colour [r, g, b(, a)] or \"#RRGGBB\", found " + json::describeFound(j);
    return false;
}

bool readVec2(const json::Value& j, Vec2& out, std::string& error) {
    if (j.isArray() && j.size() == 2 && j.items()[0].isNumber() && j.items()[1].isNumber()) {
        out = {static_cast<float>(j.items()[0].asNumber()), static_cast<float>(j.items()[1].asNumber())};
        return true;
    }
    error = at(j) + "expected [x, y], found " + json::describeFound(j);
    return false;
}

bool readNumber(const json::Value& j, float& out, std::string& error) {
    if (!j.isNumber()) {
        error = at(j) + "expected a number, found " + json::describeFound(j);
        return false;
    }
    out = static_cast<float>(j.asNumber());
    return true;
}

bool readString(const json::Value& j, std::string& out, std::string& error) {
    if (!j.isString()) {
        error = at(j) + "expected a string, found " + json::describeFound(j);
        return false;
    }
    out = j.asString();
    return true;
}

bool parseText(std::string_view text, json::Value& out, std::string& error) {
    json::ParseResult r = json::parse(text);
    if (!r) {
        error = std::to_string(r.error->pos.line) + ":" + std::to_string(r.error->pos.column) + ": " + r.error->message;
        return false;
    }
    // The root type is checked before the move, so out never receives an array or a bare value.
    if (!r.value->isObject()) {
        error = at(*r.value) + "expected a JSON object, found " + json::describeFound(*r.value);
        return false;
    }
    out = std::move(*r.value);
    return true;
}

bool parseFile(const std::filesystem::path& file, json::Value& out, std::string& error) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        error = "cannot open " + file.generic_string();
        return false;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    if (!parseText(ss.str(), out, error)) {
        // The inner message already starts with its position, so the result reads like
        // "name.json:3:5: message".
        error = file.filename().generic_string() + ":" + error;
        return false;
    }
    return true;
}

}  // namespace longshot::renderjson
