/*
 * Reads JSON text that may contain comments into a tree of values, and writes such a tree back as
 * text. Parsing is one recursive descent over the bytes: the first failure is stored with its line
 * and column, and false travels up through the callers until the parse ends with either a value or
 * that error. A value is a tagged union whose string and vectors are built and destroyed by hand,
 * so the tag has to tell which member is alive. Writing and the wording of error messages share
 * the parser's string quoting.
 */
#include "platform/runtime/json.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <new>
#include <stdexcept>
#include <unordered_set>
#include <utility>

namespace longshot::json {

// ---- Value -------------------------------------------------------------------------------------

Value::Value() noexcept : num_{0.0, 0} {}

// Starts out as null, because copyFrom expects nothing to destroy.
Value::Value(const Value& other) : num_{0.0, 0} { copyFrom(other); }

Value::Value(Value&& other) noexcept : num_{0.0, 0} { moveFrom(std::move(other)); }

// If copying throws for lack of memory, it does so before destroy(), and this value keeps its old
// content. The source position is taken over along with the content.
Value& Value::operator=(const Value& other) {
    if (this != &other) {
        // Copy first: `other` may live inside this value.
        Value copy(other);
        destroy();
        moveFrom(std::move(copy));
    }
    return *this;
}

// Relies on the order of the kinds: those before String own no memory, those from String on do.
Value& Value::operator=(Value&& other) noexcept {
    if (kind_ < Kind::String) {
        // Nothing to free and nothing that could contain `other`.
        moveFrom(std::move(other));
    } else if (this != &other) {
        // `other` may be an element of this value's own array; take it before destroying.
        Value taken;
        taken.moveFrom(std::move(other));
        destroy();
        moveFrom(std::move(taken));
    }
    return *this;
}

Value::~Value() { destroy(); }

// Leaves a proper null behind, so it can run twice, and a new member can be built in place
// afterwards. The position pos_ is kept.
void Value::destroy() noexcept {
    switch (kind_) {
        case Kind::String: str_.~basic_string(); break;
        case Kind::Array: items_.~vector(); break;
        case Kind::Object: members_.~vector(); break;
        default: break;
    }
    kind_ = Kind::Null;
    integral_ = false;
    num_ = {0.0, 0};
}

// A deep copy, since copying a vector copies its elements through this same function. The tag is
// written after the member is built: if an allocation throws, the value still says null and no
// unbuilt string or vector is ever destroyed.
void Value::copyFrom(const Value& other) {
    // Precondition: this is null (nothing to destroy).
    switch (other.kind_) {
        case Kind::Null: break;
        case Kind::Bool: bool_ = other.bool_; break;
        case Kind::Number: num_ = other.num_; break;
        case Kind::String: new (&str_) std::string(other.str_); break;
        case Kind::Array: new (&items_) std::vector<Value>(other.items_); break;
        case Kind::Object: new (&members_) std::vector<Member>(other.members_); break;
    }
    kind_ = other.kind_;
    integral_ = other.integral_;
    pos_ = other.pos_;
}

// The source ends up as null whatever it held. A moved-from string or vector is still a live
// object, so it goes through destroy(); for the smaller kinds resetting the tag is enough.
void Value::moveFrom(Value&& other) noexcept {
    // Precondition: this is null (nothing to destroy).
    switch (other.kind_) {
        case Kind::Null: break;
        case Kind::Bool: bool_ = other.bool_; break;
        case Kind::Number: num_ = other.num_; break;
        case Kind::String: new (&str_) std::string(std::move(other.str_)); break;
        case Kind::Array: new (&items_) std::vector<Value>(std::move(other.items_)); break;
        case Kind::Object: new (&members_) std::vector<Member>(std::move(other.members_)); break;
    }
    kind_ = other.kind_;
    integral_ = other.integral_;
    pos_ = other.pos_;
    if (other.kind_ >= Kind::String) {
        other.destroy();
    } else {
        other.kind_ = Kind::Null;
    }
}

namespace {

// Asking for the wrong kind is a mistake in the calling code, not in the input, hence logic_error.
// A message reads "json::Value::asInt on number 2.5".
[[noreturn]] void wrongKind(const char* accessor, const Value& v) {
    throw std::logic_error(std::string("json::Value::") + accessor + " on " + describeFound(v));
}

}  // namespace

bool Value::asBool() const {
    if (kind_ != Kind::Bool) wrongKind("asBool", *this);
    return bool_;
}

// Works for integers too, because num_.d is filled in for them as well; beyond 2^53 it may be
// rounded, while asInt stays exact.
double Value::asNumber() const {
    if (kind_ != Kind::Number) wrongKind("asNumber", *this);
    return num_.d;
}

int64_t Value::asInt() const {
    if (!isInteger()) wrongKind("asInt", *this);
    return num_.i;
}

const std::string& Value::asString() const {
    if (kind_ != Kind::String) wrongKind("asString", *this);
    return str_;
}

const std::vector<Value>& Value::items() const {
    if (kind_ != Kind::Array) wrongKind("items", *this);
    return items_;
}

const std::vector<Value::Member>& Value::members() const {
    if (kind_ != Kind::Object) wrongKind("members", *this);
    return members_;
}

// Searches in member order. Null means either that the key is missing or that this is no object.
// Parsed objects have unique keys, but object() does not check, and there the first match wins.
// The pointer is valid only as long as the member list is left unchanged.
const Value* Value::find(std::string_view key) const {
    if (kind_ != Kind::Object) return nullptr;
    for (const Member& m : members_)
        if (m.key == key) return &m.value;
    return nullptr;
}

// Counts elements or members. A string gives 0 here, not its length.
size_t Value::size() const {
    if (kind_ == Kind::Array) return items_.size();
    if (kind_ == Kind::Object) return members_.size();
    return 0;
}

Value Value::null() { return Value(); }

Value Value::boolean(bool b) {
    Value v;
    v.kind_ = Kind::Bool;
    v.bool_ = b;
    return v;
}

// Never marked as an integer, even for a whole value: number(2) differs from integer(2) and is
// written as 2.0.
Value Value::number(double d) {
    Value v;
    v.kind_ = Kind::Number;
    v.num_ = {d, 0};
    return v;
}

Value Value::integer(int64_t i) {
    Value v;
    v.kind_ = Kind::Number;
    v.integral_ = true;
    v.num_ = {static_cast<double>(i), i};
    return v;
}

// Built with placement new rather than assigned, because str_ is not a live string while v is
// null. The tag follows once the string exists.
Value Value::string(std::string s) {
    Value v;
    new (&v.str_) std::string(std::move(s));
    v.kind_ = Kind::String;
    return v;
}

Value Value::array(std::vector<Value> items) {
    Value v;
    new (&v.items_) std::vector<Value>(std::move(items));
    v.kind_ = Kind::Array;
    return v;
}

Value Value::object(std::vector<Member> members) {
    Value v;
    new (&v.members_) std::vector<Member>(std::move(members));
    v.kind_ = Kind::Object;
    return v;
}

// Members have to match in order as well, so {"a":1,"b":2} differs from {"b":2,"a":1}. An integer
// never equals a double, so 1 and 1.0 differ. Source positions play no part.
bool Value::operator==(const Value& other) const {
    if (kind_ != other.kind_) return false;
    switch (kind_) {
        case Kind::Null: return true;
        case Kind::Bool: return bool_ == other.bool_;
        case Kind::Number:
            if (integral_ != other.integral_) return false;
            return integral_ ? num_.i == other.num_.i : num_.d == other.num_.d;
        case Kind::String: return str_ == other.str_;
        case Kind::Array: return items_ == other.items_;
        case Kind::Object:
            if (members_.size() != other.members_.size()) return false;
            for (size_t i = 0; i < members_.size(); ++i)
                if (members_[i].key != other.members_[i].key || !(members_[i].value == other.members_[i].value))
                    return false;
            return true;
    }
    return false;
}

// ---- Parser ------------------------------------------------------------------------------------

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
// Tells where a word or number ends, so that "nullx" and "12abc" are refused instead of being read
// as a value with something behind it.
bool isWordChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || isDigit(c) || c == '_';
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string byteName(unsigned char b) {
    static const char* hex = "0123456789ABCDEF";
    std::string s = "byte 0x";
    s += hex[b >> 4];
    s += hex[b & 15];
    return s;
}

// Expects a code point up to U+10FFFF that is no surrogate; parseEscape makes sure of both. U+20AC
// takes the three-byte branch and gives E2 82 AC.
void appendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Length of the well-formed UTF-8 sequence starting at p (whose first byte is >= 0x80), or 0.
// Overlong forms, encoded surrogates and code points above U+10FFFF are not well-formed.
size_t utf8SequenceLength(const char* p, const char* end) {
    auto b = [&](size_t i) { return static_cast<unsigned char>(p[i]); };
    // Tests the bound before reading, so a sequence cut off by the end of the text gives 0 and
    // nothing past the end is touched.
    auto cont = [&](size_t i, unsigned lo = 0x80, unsigned hi = 0xBF) {
        return p + i < end && b(i) >= lo && b(i) <= hi;
    };
    unsigned char c = b(0);
    // C0 and C1 could only start overlong forms, so the range begins at C2; they fall through to
    // the final 0, as do stray continuation bytes and F5 to FF.
    if (c >= 0xC2 && c <= 0xDF) return cont(1) ? 2 : 0;
    // The first continuation byte has its own range for four lead bytes. After E0 it starts at A0,
    // since anything lower would fit in two bytes; after ED it ends at 9F, since A0 and up would
    // encode surrogates.
    if (c == 0xE0) return cont(1, 0xA0) && cont(2) ? 3 : 0;
    if (c == 0xED) return cont(1, 0x80, 0x9F) && cont(2) ? 3 : 0;
    if (c >= 0xE1 && c <= 0xEF) return cont(1) && cont(2) ? 3 : 0;
    // After F0 the second byte starts at 90, which makes U+10000 the smallest result; after F4 it
    // ends at 8F, which makes U+10FFFF the largest.
    if (c == 0xF0) return cont(1, 0x90) && cont(2) && cont(3) ? 4 : 0;
    if (c >= 0xF1 && c <= 0xF3) return cont(1) && cont(2) && cont(3) ? 4 : 0;
    if (c == 0xF4) return cont(1, 0x80, 0x8F) && cont(2) && cont(3) ? 4 : 0;
    return 0;
}

// Hashes the keys of the object being parsed by member index, so that a large object finds
// duplicates in linear time; keys are looked up through the vector because it may reallocate.
// The index kProbe stands for the key being checked, which is not in the vector yet.
constexpr size_t kProbe = SIZE_MAX;
// Turns an index into its key at the moment of each lookup. The set's hash and equality keep a
// pointer to this struct, so it has to outlive the set and stay at its address.
struct KeySource {
    const std::vector<Value::Member>* members;
    const std::string* probe;
    const std::string& operator[](size_t i) const { return i == kProbe ? *probe : (*members)[i].key; }
};
struct KeyHash {
    const KeySource* keys;
    size_t operator()(size_t i) const { return std::hash<std::string>()((*keys)[i]); }
};
// Compares the texts behind two indices, so kProbe matches a stored member with the same key
// although the numbers differ.
struct KeyEq {
    const KeySource* keys;
    bool operator()(size_t a, size_t b) const { return (*keys)[a] == (*keys)[b]; }
};
using KeySet = std::unordered_set<size_t, KeyHash, KeyEq>;

// Below this many members a linear scan for duplicates is cheaper than hashing.
constexpr size_t kLinearKeyScan = 16;

}  // namespace

// Good for one run, as position, line count and stacks are not reset, and the text has to outlive
// it. The parsing steps return false on failure, after which p_ and the stacks are left as they
// were; callers therefore return at once and do not try to go on.
class Parser {
public:
    explicit Parser(std::string_view text)
        : p_(text.data()), end_(text.data() + text.size()), lineStart_(p_) {}

    ParseResult run() {
        ParseResult result;
        // Skips a UTF-8 byte order mark. The line start moves too, so the first visible character
        // is column 1.
        if (end_ - p_ >= 3 && std::memcmp(p_, "\xEF\xBB\xBF", 3) == 0) {
            p_ += 3;
            lineStart_ = p_;
        }
        Value v;
        // The chain stops at the first failure, with error_ already set. Empty text, or text with
        // nothing but comments, fails in parseValue because no value is found.
        if (skipSpace() && parseValue(v, 0) && skipSpace()) {
            // Exactly one value is allowed: for "1 2" the rest is reported as found '2'.
            if (p_ == end_) {
                result.value = std::move(v);
                return result;
            }
            fail(here(), "expected end of input after the value, found " + found());
        }
        result.error = std::move(error_);
        return result;
    }

private:
    Pos here() const { return posOf(p_); }
    // Columns are counted in bytes from 1, so a two-byte letter advances them by two. The address
    // must lie on the current line, because only that line's start is known.
    Pos posOf(const char* at) const { return Pos{line_, static_cast<int>(at - lineStart_) + 1}; }

    // Returns false so that a step can record its error and give up in one statement.
    bool fail(Pos pos, std::string message) {
        error_ = ParseError{pos, std::move(message)};
        return false;
    }

    // What stands at p_, for "found ..." in messages.
    std::string found() const {
        if (p_ == end_) return "end of input";
        unsigned char c = static_cast<unsigned char>(*p_);
        if (c >= 0x20 && c < 0x7F) return std::string("'") + static_cast<char>(c) + "'";
        return byteName(c);
    }

    // Takes the address of the '\n' itself. Only blanks and block comments call it: a raw line
    // break is an error inside a string, and a line comment stops in front of it. A lone '\r' does
    // not count as a line.
    void newline(const char* at) {
        ++line_;
        lineStart_ = at + 1;
    }

    // Skips whitespace and comments. Fails only on a broken comment.
    bool skipSpace() {
        for (;;) {
            while (p_ != end_) {
                char c = *p_;
                if (c == ' ' || c == '\t' || c == '\r') {
                    ++p_;
                } else if (c == '\n') {
                    newline(p_);
                    ++p_;
                } else {
                    break;
                }
            }
            // Outside a string a '/' can only open a comment, so the loop alternates between
            // blanks and comments until something else or the end appears.
            if (p_ == end_ || *p_ != '/') return true;
            if (!skipComment()) return false;
        }
    }

    bool skipComment() {
        // Taken before moving on, so an unterminated block comment is reported where it opens, not
        // at the end of the text.
        const Pos start = here();
        const char* next = p_ + 1;
        if (next != end_ && *next == '/') {
            p_ += 2;
            // Stops at the '\n' without consuming it; skipSpace does that and counts the line.
            while (p_ != end_ && *p_ != '\n')
                if (!skipCommentChar()) return false;
            return true;
        }
        if (next != end_ && *next == '*') {
            p_ += 2;
            for (;;) {
                if (p_ == end_) return fail(start, "unterminated block comment");
                if (*p_ == '*' && p_ + 1 != end_ && p_[1] == '/') {
                    p_ += 2;
                    return true;
                }
                if (*p_ == '\n') {
                    newline(p_);
                    ++p_;
                } else if (!skipCommentChar()) {
                    return false;
                }
            }
        }
        // Moves past the '/' so that found() names the character after it; the reported position
        // stays that of the '/'.
        ++p_;
        return fail(start, "expected '//' or '/*' to start a comment, found '/' followed by " + found());
    }

    // Comments may hold any text, but the file as a whole must be UTF-8.
    bool skipCommentChar() {
        unsigned char c = static_cast<unsigned char>(*p_);
        if (c < 0x80) {
            ++p_;
            return true;
        }
        size_t n = utf8SequenceLength(p_, end_);
        if (n == 0) return fail(here(), "invalid UTF-8 (" + byteName(c) + ") in comment");
        p_ += n;
        return true;
    }

    // Precondition: whitespace skipped. On success p_ is just past the value.
    bool parseValue(Value& out, int depth) {
        if (p_ == end_) return fail(here(), "expected a value, found end of input");
        // Set before the kind is known, so that every value, null included, carries the place of
        // its first byte. Later moves take it along.
        out.pos_ = here();
        switch (*p_) {
            case '{': return parseObject(out, depth + 1);
            case '[': return parseArray(out, depth + 1);
            case '"': {
                // Read into a local first: if the string is broken, out is still a null and has
                // nothing half-built to destroy.
                std::string s;
                if (!parseString(s)) return false;
                new (&out.str_) std::string(std::move(s));
                out.kind_ = Kind::String;
                return true;
            }
            case 't':
            case 'f':
            case 'n': return parseWord(out);
            default:
                if (*p_ == '-' || isDigit(*p_)) return parseNumber(out);
                return failExpectedValue();
        }
    }

    bool failExpectedValue() {
        if (isWordChar(*p_)) {
            // Name the whole word: "found 'NaN'" says more than "found 'N'".
            const char* w = p_;
            while (w != end_ && isWordChar(*w) && w - p_ < 32) ++w;
            return fail(here(), "expected a value, found '" + std::string(p_, w) + "'");
        }
        return fail(here(), "expected a value, found " + found());
    }

    bool parseWord(Value& out) {
        const char* start = p_;
        auto word = [&](std::string_view w) {
            // The length is compared first, so memcmp never reads beyond the end of the text.
            if (static_cast<size_t>(end_ - p_) < w.size() || std::memcmp(p_, w.data(), w.size()) != 0) return false;
            if (p_ + w.size() != end_ && isWordChar(p_[w.size()])) return false;
            p_ += w.size();
            return true;
        };
        if (word("true") || word("false")) {
            out.kind_ = Kind::Bool;
            // p_ is already past the word, so its first letter is looked up through start.
            out.bool_ = *start == 't';
            return true;
        }
        // Nothing to store, as out is still the null it was created as.
        if (word("null")) return true;
        return failExpectedValue();
    }

    // Checks the JSON grammar by hand before converting, because from_chars alone would also take
    // forms such as 01, 1. or -inf. A fraction or an exponent makes the number a double even when
    // its value is whole, as in 1e2.
    bool parseNumber(Value& out) {
        const char* start = p_;
        const Pos startPos = here();
        if (*p_ == '-') ++p_;
        if (p_ == end_ || !isDigit(*p_)) return fail(here(), "expected a digit after '-', found " + found());
        const char* intDigits = p_;
        if (*p_ == '0') {
            ++p_;
            if (p_ != end_ && isDigit(*p_)) return fail(startPos, "leading zeros are not allowed in numbers");
        } else {
            while (p_ != end_ && isDigit(*p_)) ++p_;
        }
        const char* intEnd = p_;
        bool integral = true;
        if (p_ != end_ && *p_ == '.') {
            integral = false;
            ++p_;
            if (p_ == end_ || !isDigit(*p_)) return fail(here(), "expected a digit after '.' in number, found " + found());
            while (p_ != end_ && isDigit(*p_)) ++p_;
        }
        if (p_ != end_ && (*p_ == 'e' || *p_ == 'E')) {
            integral = false;
            ++p_;
            if (p_ != end_ && (*p_ == '+' || *p_ == '-')) ++p_;
            if (p_ == end_ || !isDigit(*p_)) return fail(here(), "expected a digit in the exponent of number, found " + found());
            while (p_ != end_ && isDigit(*p_)) ++p_;
        }
        // Catches 1.2.3 and 12px at the first character that does not belong, instead of leaving
        // it to a vaguer message about a missing comma or the end of input.
        if (p_ != end_ && (isWordChar(*p_) || *p_ == '.'))
            return fail(here(), "unexpected " + found() + " in number");

        out.kind_ = Kind::Number;
        if (integral) {
            int64_t i = 0;
            auto r = std::from_chars(start, p_, i);
            // 9223372036854775807 still fits and stays an integer; 9223372036854775808 does not
            // and is read again below as a double.
            if (r.ec == std::errc() && r.ptr == p_) {
                out.integral_ = true;
                out.num_ = {static_cast<double>(i), i};
                return true;
            }
            // Too big for int64: it stays a number, as a double.
        }
        double d = 0;
        auto r = std::from_chars(start, p_, d);
        // The same error code stands for too large and too small, and d is left untouched, so the
        // text itself has to decide: 1e400 is refused, while 1e-400 becomes zero with its sign
        // kept.
        if (r.ec == std::errc::result_out_of_range) {
            if (isOverflow(intDigits, intEnd)) return fail(startPos, "number out of range");
            d = *start == '-' ? -0.0 : 0.0;  // underflow: as close to the written value as a double gets
        } else if (r.ec != std::errc() || r.ptr != p_) {
            return fail(startPos, "invalid number");
        }
        out.num_ = {d, 0};
        return true;
    }

    // Called when the number [.., p_) does not fit a double: tells a too-large magnitude from a
    // too-small one by the position of its first significant digit.
    bool isOverflow(const char* intDigits, const char* intEnd) const {
        int64_t magnitude = 0;  // decimal exponent of the first significant digit, roughly
        const char* q = intDigits;
        while (q != intEnd && *q == '0') ++q;
        // With a nonzero integer part, its digits are counted from the first nonzero one: 123e400
        // gives 3 + 400 = 403. Otherwise the zeros after the point count downwards: 0.001e-400
        // gives -2 - 400 = -402.
        if (q != intEnd) {
            magnitude = intEnd - q;
        } else if (intEnd != p_ && *intEnd == '.') {
            const char* f = intEnd + 1;
            while (f != p_ && *f == '0') ++f;
            magnitude = -(f - intEnd - 1);
        }
        const char* e = intEnd;
        while (e != p_ && *e != 'e' && *e != 'E') ++e;
        if (e != p_) {
            ++e;
            bool negative = *e == '-';
            if (*e == '+' || *e == '-') ++e;
            int64_t exponent = 0;
            // Capped at 2^40, so that a very long exponent cannot overflow the int64, even after
            // the next multiplication by 10.
            for (; e != p_; ++e) exponent = std::min<int64_t>(exponent * 10 + (*e - '0'), int64_t(1) << 40);
            magnitude += negative ? -exponent : exponent;
        }
        // A rough count is enough: doubles run out near 10^308 and 10^-324, so a number that does
        // not fit lies far from zero on one side or the other.
        return magnitude > 0;
    }

    // Precondition: *p_ == '"'. Leaves p_ past the closing quote.
    bool parseString(std::string& out) {
        // Remembered so that an unterminated string is reported where it opens. Text is only
        // appended to out, so callers pass it in empty.
        const char* quote = p_;
        ++p_;
        // Fast path: a run without escapes is copied in one go.
        const char* run = p_;
        for (;;) {
            if (p_ == end_) return fail(posOf(quote), "unterminated string");
            unsigned char c = static_cast<unsigned char>(*p_);
            if (c == '"') {
                out.append(run, p_);
                ++p_;
                return true;
            }
            if (c == '\\') {
                // Flushes the plain run before the escape, lets parseEscape append the decoded
                // character, then starts a new run behind it. For a\tb that means 'a', a tab, then
                // 'b'.
                out.append(run, p_);
                if (!parseEscape(out)) return false;
                run = p_;
            } else if (c < 0x20) {
                // A bare line break usually means a forgotten closing quote, so the error points
                // at the opening one; other control bytes are reported where they stand.
                if (c == '\n' || c == '\r') return fail(posOf(quote), "unterminated string (end of line reached)");
                return fail(here(), "control character (" + byteName(c) + ") in string, write it as an escape");
            } else if (c < 0x80) {
                ++p_;
            } else {
                // The bytes are only checked and stepped over; they reach out unchanged with the
                // rest of the run.
                size_t n = utf8SequenceLength(p_, end_);
                if (n == 0) return fail(here(), "invalid UTF-8 (" + byteName(c) + ") in string");
                p_ += n;
            }
        }
    }

    // Precondition: *p_ == '\\'.
    bool parseEscape(std::string& out) {
        const Pos at = here();
        ++p_;
        if (p_ == end_) return true;  // the caller reports the unterminated string at its quote
        char c = *p_++;
        switch (c) {
            case '"': out += '"'; return true;
            case '\\': out += '\\'; return true;
            case '/': out += '/'; return true;
            case 'b': out += '\b'; return true;
            case 'f': out += '\f'; return true;
            case 'n': out += '\n'; return true;
            case 'r': out += '\r'; return true;
            case 't': out += '\t'; return true;
            case 'u': break;
            default: {
                // Steps back onto the offending character so that found() can name it when it is
                // not printable, for instance a line break after the backslash.
                --p_;
                std::string what = static_cast<unsigned char>(c) > 0x20 && static_cast<unsigned char>(c) < 0x7F
                                       ? std::string("'\\") + c + "'"
                                       : "'\\' followed by " + found();
                return fail(at, "invalid escape " + what + " in string");
            }
        }
        uint32_t cp = 0;
        if (!readHex4(cp, at)) return false;
        // A low surrogate is valid only as the second half of a pair, and that case is consumed
        // below, so one met here stands alone.
        if (cp >= 0xDC00 && cp <= 0xDFFF) return fail(at, "unpaired surrogate " + escapeName(cp) + " in string");
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u')
                return fail(at, "unpaired surrogate " + escapeName(cp) + " in string");
            const Pos lowAt = here();
            p_ += 2;
            uint32_t low = 0;
            if (!readHex4(low, lowAt)) return false;
            if (low < 0xDC00 || low > 0xDFFF)
                return fail(at, "unpaired surrogate " + escapeName(cp) + " in string");
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        }
        appendUtf8(out, cp);
        return true;
    }

    // Adds digits onto cp, so it has to come in as 0. For 00e9 the steps are 0, 0, 14 and 14 * 16
    // + 9 = 233. The end of the text counts as a bad digit, and errors point at the start of the
    // escape.
    bool readHex4(uint32_t& cp, Pos escapeAt) {
        for (int i = 0; i < 4; ++i) {
            int h = p_ == end_ ? -1 : hexDigit(*p_);
            if (h < 0) return fail(escapeAt, "invalid \\u escape in string: expected 4 hex digits");
            cp = cp * 16 + static_cast<uint32_t>(h);
            ++p_;
        }
        return true;
    }

    static std::string escapeName(uint32_t cp) {
        static const char* hex = "0123456789ABCDEF";
        std::string s = "\\u";
        for (int shift = 12; shift >= 0; shift -= 4) s += hex[(cp >> shift) & 15];
        return s;
    }

    // The outermost container has depth 1, so exactly kMaxDepth may be nested. The limit bounds
    // the recursion here and, for a parsed tree, also that of copying, comparing, dumping and
    // destroying it.
    bool tooDeep(int depth) {
        if (depth <= kMaxDepth) return false;
        fail(here(), "nesting deeper than " + std::to_string(kMaxDepth) + " levels");
        return true;
    }

    // Elements and members collect on shared stacks while their container is open and move into
    // an exactly sized vector when it closes: one allocation per container instead of a growth
    // series. A nested container pushes above its parent's entries and pops them before returning,
    // so the parent's entries keep their indices (references into the stacks do not survive a
    // nested parse).

    // Precondition: *p_ == '['.
    bool parseArray(Value& out, int depth) {
        if (tooDeep(depth)) return false;
        // Entries from base on belong to this array. In [1,[2,3]] the inner array starts at base 1
        // and closes by taking entries 1 and 2; the outer one then pushes it as entry 1.
        const size_t base = items_.size();
        ++p_;
        if (!skipSpace()) return false;
        // The empty array is settled before the loop, so inside the loop a ']' straight after a
        // comma can be treated as an error.
        if (p_ != end_ && *p_ == ']') {
            ++p_;
            return closeArray(out, base);
        }
        for (;;) {
            // A local, not a slot on the stack: parsing a nested array pushes to items_ and may
            // move its storage.
            Value item;
            if (!parseValue(item, depth) || !skipSpace()) return false;
            items_.push_back(std::move(item));
            if (p_ != end_ && *p_ == ']') {
                ++p_;
                return closeArray(out, base);
            }
            if (p_ == end_ || *p_ != ',')
                return fail(here(), "expected ',' or ']' after array element, found " + found());
            // Kept because a trailing comma is reported at the comma, not at the bracket behind
            // it.
            const Pos comma = here();
            ++p_;
            if (!skipSpace()) return false;
            if (p_ != end_ && *p_ == ']') return fail(comma, "trailing comma before ']'");
        }
    }

    // The entries are moved out first and only then erased. Erasing keeps the stack's capacity, so
    // the next container can reuse it.
    bool closeArray(Value& out, size_t base) {
        auto first = items_.begin() + static_cast<std::ptrdiff_t>(base);
        new (&out.items_) std::vector<Value>(std::make_move_iterator(first), std::make_move_iterator(items_.end()));
        out.kind_ = Kind::Array;
        items_.erase(first, items_.end());
        return true;
    }

    // Precondition: *p_ == '{'.
    bool parseObject(Value& out, int depth) {
        if (tooDeep(depth)) return false;
        const size_t base = members_.size();
        std::string key;
        // Declared before keys, whose hash and equality point to it. It refers to key by address,
        // so refilling key is all it takes to look up the next one.
        KeySource source{&members_, &key};
        std::optional<KeySet> keys;  // made once the object is too large for a linear scan
        ++p_;
        if (!skipSpace()) return false;
        if (p_ != end_ && *p_ == '}') {
            ++p_;
            return closeObject(out, base);
        }
        for (;;) {
            if (p_ == end_ || *p_ != '"') {
                // Only in first place could a '}' have stood here as well, so only then does the
                // message offer it.
                if (members_.size() == base) return fail(here(), "expected a string key or '}', found " + found());
                return fail(here(), "expected a string key, found " + found());
            }
            const Pos keyPos = here();
            // The previous round moved key into its member, which leaves its content unspecified,
            // and parseString appends.
            key.clear();
            if (!parseString(key) || !checkDuplicate(base, key, keyPos, source, keys) || !skipSpace()) return false;
            if (p_ == end_ || *p_ != ':') return fail(here(), "expected ':' after object key, found " + found());
            ++p_;
            Value value;
            if (!skipSpace() || !parseValue(value, depth) || !skipSpace()) return false;
            members_.push_back(Value::Member{std::move(key), keyPos, std::move(value)});
            // Has to come after push_back, because hashing the index reads the key from members_.
            // Nested objects have removed their own members by now, so the last index is this
            // member's.
            if (keys) keys->insert(members_.size() - 1);
            if (p_ != end_ && *p_ == '}') {
                ++p_;
                return closeObject(out, base);
            }
            if (p_ == end_ || *p_ != ',')
                return fail(here(), "expected ',' or '}' after object member, found " + found());
            const Pos comma = here();
            ++p_;
            if (!skipSpace()) return false;
            if (p_ != end_ && *p_ == '}') return fail(comma, "trailing comma before '}'");
        }
    }

    // Works as closeArray does. The indices in the object's key set are void afterwards, so the
    // set must not be used again; parseObject returns straight away.
    bool closeObject(Value& out, size_t base) {
        auto first = members_.begin() + static_cast<std::ptrdiff_t>(base);
        new (&out.members_)
            std::vector<Value::Member>(std::make_move_iterator(first), std::make_move_iterator(members_.end()));
        out.kind_ = Kind::Object;
        members_.erase(first, members_.end());
        return true;
    }

    // `key` against the keys of the object's earlier members (from `base` on). Checked before the
    // member's value is parsed, so that errors come in file order.
    bool checkDuplicate(size_t base, const std::string& key, Pos keyPos, const KeySource& source,
                        std::optional<KeySet>& keys) {
        const Value::Member* first = nullptr;
        // The first 16 keys are checked by scanning. The 17th finds 16 earlier members and builds
        // the set from them, and from then on the set is used.
        if (!keys && members_.size() - base < kLinearKeyScan) {
            for (size_t i = base; i < members_.size(); ++i)
                if (members_[i].key == key) {
                    first = &members_[i];
                    break;
                }
        } else {
            if (!keys) {
                keys.emplace(0, KeyHash{&source}, KeyEq{&source});
                for (size_t i = base; i < members_.size(); ++i) keys->insert(i);
            }
            // The probe index makes the set hash and compare key itself, without a copy or a
            // temporary entry.
            auto it = keys->find(kProbe);
            if (it != keys->end()) first = &members_[*it];
        }
        if (!first) return true;
        std::string quoted;
        appendQuoted(quoted, first->key);
        return fail(keyPos, "duplicate key " + quoted + " (first at line " + std::to_string(first->keyPos.line) +
                                ", column " + std::to_string(first->keyPos.column) + ")");
    }

public:
    static void appendQuoted(std::string& out, std::string_view s) {
        static const char* hex = "0123456789abcdef";
        out += '"';
        for (char ch : s) {
            unsigned char c = static_cast<unsigned char>(ch);
            switch (c) {
                case '"': out += "\\\""; break;
                case '\\': out += "\\\\"; break;
                case '\b': out += "\\b"; break;
                case '\f': out += "\\f"; break;
                case '\n': out += "\\n"; break;
                case '\r': out += "\\r"; break;
                case '\t': out += "\\t"; break;
                default:
                    if (c < 0x20) {
                        out += "\\u00";
                        out += hex[c >> 4];
                        out += hex[c & 15];
                    } else {
                        out += ch;
                    }
            }
        }
        out += '"';
    }

private:
    const char* p_;
    const char* end_;
    const char* lineStart_;
    int line_ = 1;
    std::optional<ParseError> error_;
    std::vector<Value> items_;
    std::vector<Value::Member> members_;
};

ParseResult parse(std::string_view text) { return Parser(text).run(); }

// ---- dump --------------------------------------------------------------------------------------

namespace {

void appendNumber(std::string& out, const Value& v) {
    // Large enough for any result, which is why the error code is not looked at: an int64 needs up
    // to 20 characters, a shortest-form double up to 24.
    char buf[32];
    if (v.isInteger()) {
        auto r = std::to_chars(buf, buf + sizeof buf, v.asInt());
        out.append(buf, r.ptr);
        return;
    }
    double d = v.asNumber();
    // JSON has no notation for infinity or NaN, so these do not survive a round trip: they read
    // back as null.
    if (!std::isfinite(d)) {
        out += "null";
        return;
    }
    auto r = std::to_chars(buf, buf + sizeof buf, d);  // shortest form that reads back exactly
    std::string_view s(buf, static_cast<size_t>(r.ptr - buf));
    out += s;
    // Keep "not an integer" visible so the value reads back as the same kind of number.
    if (s.find_first_of(".e") == std::string_view::npos) out += ".0";
}

void newlineIndent(std::string& out, int indent, int level) {
    out += '\n';
    out.append(static_cast<size_t>(indent) * static_cast<size_t>(level), ' ');
}

// With a negative indent everything goes on one line without spaces; with 0 there are line breaks
// but no indentation. The level counts the open containers and sets the depth of the closing
// bracket, while elements go one level deeper.
void dumpTo(std::string& out, const Value& v, int indent, int level) {
    switch (v.kind()) {
        case Kind::Null: out += "null"; return;
        case Kind::Bool: out += v.asBool() ? "true" : "false"; return;
        case Kind::Number: appendNumber(out, v); return;
        case Kind::String: Parser::appendQuoted(out, v.asString()); return;
        case Kind::Array: {
            const auto& items = v.items();
            out += '[';
            for (size_t i = 0; i < items.size(); ++i) {
                if (i) out += ',';
                if (indent >= 0) newlineIndent(out, indent, level + 1);
                dumpTo(out, items[i], indent, level + 1);
            }
            // An empty array has no line break inside, so it is written as [] at any indent;
            // objects follow the same rule.
            if (indent >= 0 && !items.empty()) newlineIndent(out, indent, level);
            out += ']';
            return;
        }
        case Kind::Object: {
            const auto& members = v.members();
            out += '{';
            for (size_t i = 0; i < members.size(); ++i) {
                if (i) out += ',';
                if (indent >= 0) newlineIndent(out, indent, level + 1);
                Parser::appendQuoted(out, members[i].key);
                out += indent >= 0 ? ": " : ":";
                dumpTo(out, members[i].value, indent, level + 1);
            }
            if (indent >= 0 && !members.empty()) newlineIndent(out, indent, level);
            out += '}';
            return;
        }
    }
}

}  // namespace

std::string dump(const Value& v, int indent) {
    std::string out;
    dumpTo(out, v, indent, 0);
    return out;
}

const char* kindName(Kind k) {
    switch (k) {
        case Kind::Null: return "null";
        case Kind::Bool: return "bool";
        case Kind::Number: return "number";
        case Kind::String: return "string";
        case Kind::Array: return "array";
        case Kind::Object: return "object";
    }
    return "?";
}

// Words a value for "found ..." messages. Containers are named by kind only, and long strings are
// shortened, so the message stays short whatever the input.
std::string describeFound(const Value& v) {
    switch (v.kind()) {
        case Kind::Null: return "null";
        case Kind::Bool: return v.asBool() ? "bool true" : "bool false";
        case Kind::Number: {
            std::string s = "number ";
            if (v.isInteger()) {
                s += std::to_string(v.asInt());
            } else {
                // Without the ".0" that dump adds: a message reads "number 2" for 2.0.
                char buf[32];
                auto r = std::to_chars(buf, buf + sizeof buf, v.asNumber());
                s.append(buf, r.ptr);
            }
            return s;
        }
        case Kind::String: {
            // Counted in bytes before escaping, so the quoted text can come out longer. If byte 40
            // lies inside a character, the cut moves back to where that character starts.
            constexpr size_t kShown = 40;
            const std::string& str = v.asString();
            std::string shown;
            if (str.size() <= kShown) {
                Parser::appendQuoted(shown, str);
            } else {
                // Cut on a character boundary so the message stays valid UTF-8.
                size_t cut = kShown;
                while (cut > 0 && (static_cast<unsigned char>(str[cut]) & 0xC0) == 0x80) --cut;
                Parser::appendQuoted(shown, std::string_view(str).substr(0, cut));
                // The quoted text ends with its closing quote, so the dots go in one place before
                // the end, inside the quotes.
                shown.insert(shown.size() - 1, "...");
            }
            return "string " + shown;
        }
        case Kind::Array: return "array";
        case Kind::Object: return "object";
    }
    return "?";
}

}  // namespace longshot::json
