#pragma once
// A small JSON document model that remembers where every value was written, so that loaders of
// scene files, prefabs, data assets and scenario files can report problems by line and column of
// the offending value, not only of syntax errors.
//
// Accepted input: strict JSON plus `//` line comments and `/* */` block comments wherever
// whitespace may stand, and a UTF-8 byte order mark at the very start. Everything else that
// JSON forbids (trailing commas, NaN, unquoted keys, single quotes, invalid UTF-8, unpaired
// surrogates, raw control characters in strings) is an error, and so are duplicate keys in one
// object and nesting deeper than `kMaxDepth`.
//
// This file depends on the standard library only, so that fuzzers and tools can compile it alone.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace longshot::json {

// 1-based. A line ends at '\n' (so CRLF files count like LF files); the column counts bytes, so
// a tab is one column and a multi-byte UTF-8 character is several. {0, 0} means "not from a file".
struct Pos {
    int line = 0;
    int column = 0;
    friend bool operator==(const Pos&, const Pos&) = default;
};

// Kinds from String on own heap memory; the value code relies on that order.
enum class Kind { Null, Bool, Number, String, Array, Object };

// Arrays and objects nested deeper than this are refused instead of exhausting the stack.
inline constexpr int kMaxDepth = 200;

class Value {
public:
    struct Member;

    Value() noexcept;  // null at {0, 0}
    Value(const Value& other);
    Value(Value&& other) noexcept;
    Value& operator=(const Value& other);
    Value& operator=(Value&& other) noexcept;
    ~Value();

    Kind kind() const { return kind_; }
    Pos pos() const { return pos_; }  // position of the value's first character

    bool isNull() const { return kind_ == Kind::Null; }
    bool isBool() const { return kind_ == Kind::Bool; }
    bool isNumber() const { return kind_ == Kind::Number; }
    bool isString() const { return kind_ == Kind::String; }
    bool isArray() const { return kind_ == Kind::Array; }
    bool isObject() const { return kind_ == Kind::Object; }
    // A number written without fraction or exponent whose value fits int64 (or made by integer()).
    // 3 is an integer, 3.0 and 3e0 are not.
    bool isInteger() const { return kind_ == Kind::Number && integral_; }

    // The accessors throw std::logic_error when the value is of another kind (asInt also when the
    // number is not an integer): loaders check the kind first and report the file position.
    bool asBool() const;
    double asNumber() const;  // for integers the nearest double
    int64_t asInt() const;
    const std::string& asString() const;
    const std::vector<Value>& items() const;
    const std::vector<Member>& members() const;  // in file order

    const Value* find(std::string_view key) const;  // nullptr when absent or not an object
    size_t size() const;  // elements of an array, members of an object, 0 otherwise

    static Value null();
    static Value boolean(bool b);
    static Value number(double d);  // never an integer, even when d is integral
    static Value integer(int64_t i);
    static Value string(std::string s);
    static Value array(std::vector<Value> items);
    static Value object(std::vector<Member> members);

    // Same JSON value, positions ignored. Integers and other numbers are distinct (3 != 3.0), as
    // they are in dump(); objects compare members in order.
    bool operator==(const Value& other) const;

private:
    friend class Parser;

    void destroy() noexcept;
    void copyFrom(const Value& other);
    void moveFrom(Value&& other) noexcept;

    Kind kind_ = Kind::Null;
    bool integral_ = false;
    Pos pos_;
    struct Number {
        double d;
        int64_t i;  // exact when integral_
    };
    union {
        bool bool_;
        Number num_;
        std::string str_;
        std::vector<Value> items_;
        std::vector<Member> members_;
    };
};

struct Value::Member {
    std::string key;
    Pos keyPos;
    Value value;
};

struct ParseError {
    Pos pos;
    std::string message;  // e.g. "expected ',' or '}' after object member, found 'x'"
};

struct ParseResult {
    std::optional<Value> value;
    std::optional<ParseError> error;
    explicit operator bool() const { return value.has_value(); }
};

ParseResult parse(std::string_view text);

// Compact when indent < 0, otherwise one element per line indented by `indent` spaces per level.
// Integers print as integers, other numbers always with a '.' or an exponent, so parse(dump(v))
// == v for every value parse() produces. Non-finite numbers print as null.
std::string dump(const Value& v, int indent = -1);

const char* kindName(Kind k);  // "null", "bool", "number", "string", "array", "object"

// For messages: `string "abc"`, `number 3`, `number 2.5`, `bool true`, `null`, `array`, `object`.
// Long strings are shortened.
std::string describeFound(const Value& v);

}  // namespace longshot::json
