// What readers and writers of values share with their callers: comparing JSON values and
// suggesting the name that was meant.
#include "platform/runtime/value_io.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace longshot {

namespace {

using json::Kind;
using json::Value;

std::string inQuotes(std::string_view s) { return "\"" + std::string(s) + "\""; }

std::string lower(std::string_view s) {
    std::string out(s);
    // The cast to unsigned char is needed because tolower is undefined for negative char values.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Edits between two names, a swap of neighbours counting as one: "cuont" is one edit from "count".
std::size_t editDistance(const std::string& a, const std::string& b) {
    // d[i][j] holds the edits between the first i characters of a and the first j of b, so the
    // last cell is the answer.
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i)
        for (std::size_t j = 1; j <= b.size(); ++j) {
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
            // For "cuont" and "count", d[3][3] becomes d[1][1] + 1 = 1, where two replacements
            // would have cost 2.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[a.size()][b.size()];
}

}  // namespace

bool jsonEquals(const json::Value& a, const json::Value& b) {
    // Numbers are handled before the kind check. Two integers must match exactly; the tolerance
    // applies once either side is not an integer, so 1 equals 1.00005 but not 2.
    if (a.isNumber() && b.isNumber()) {
        if (a.isInteger() && b.isInteger()) return a.asInt() == b.asInt();
        return std::fabs(a.asNumber() - b.asNumber()) <= 1e-4;
    }
    if (a.kind() != b.kind()) return false;
    switch (a.kind()) {
        case Kind::Null: return true;
        case Kind::Bool: return a.asBool() == b.asBool();
        case Kind::String: return a.asString() == b.asString();
        case Kind::Array:
            if (a.size() != b.size()) return false;
            for (std::size_t i = 0; i < a.size(); ++i)
                if (!jsonEquals(a.items()[i], b.items()[i])) return false;
            return true;
        case Kind::Object:
            // With equal sizes and unique keys, finding each member of a in b is enough; b cannot
            // hold an extra one.
            if (a.size() != b.size()) return false;
            for (auto& m : a.members()) {
                const Value* other = b.find(m.key);
                if (!other || !jsonEquals(m.value, *other)) return false;
            }
            return true;
        case Kind::Number: break;
    }
    return false;
}

std::string didYouMean(std::string_view name, const std::vector<std::string>& candidates) {
    const std::string n = lower(name);
    const std::string* best = nullptr;
    std::size_t bestD = std::numeric_limits<std::size_t>::max();
    for (auto& c : candidates) {
        const std::size_t d = editDistance(n, lower(c));
        // Strictly less, so the earliest candidate wins a tie.
        if (d < bestD) {
            bestD = d;
            best = &c;
        }
    }
    // One edit is allowed for names of up to five characters, then a third of the length: nine
    // characters allow three.
    const std::size_t allowed = std::max<std::size_t>(1, n.size() / 3);
    // An exact match gives no hint, but a name that differs only in case has distance 0 and is
    // still suggested.
    if (!best || bestD > allowed || *best == name) return "";
    return " (did you mean " + inQuotes(*best) + "?)";
}

}  // namespace longshot
