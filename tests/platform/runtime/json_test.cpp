/*
 * Pins down the JSON parser, the dumper and the value type by exact results. Tables of inputs are
 * parsed and compared with a compact dump, or with an exact error message and position. Other
 * tests cover source positions, number kinds, round trips through dump() and values made by the
 * builders. Many of them rely on parsing and dumping agreeing with each other, so a change in one
 * can show up as a failure in tests aimed at the other. Messages and columns are compared
 * literally, which means that rewording an error requires updating its table row.
 */
#include "platform/runtime/json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

namespace longshot::json {
namespace {

// Reports a failed parse with the input and the parser's message. It uses EXPECT because gtest's
// ASSERT macros work only in functions returning void.
Value parseOk(std::string_view text) {
    ParseResult r = parse(text);
    EXPECT_TRUE(r) << "input: " << text << "\nerror: " << (r.error ? r.error->message : "");
    // After a failure a default Value is returned instead of dereferencing an empty result, so the
    // calling test carries on and reports its own mismatches too.
    return r ? *r.value : Value();
}

std::string repeat(std::string_view s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// Accepted documents and their compact dump, which spells out kind, content and number kind.
struct Accepted {
    std::string input;
    // The dump keeps integers and other numbers apart: "0" stays "0", while "1e2" becomes "100.0"
    // because an exponent makes it a double.
    std::string dumped;
};

TEST(JsonParse, AcceptsAndReadsBack) {
    const Accepted cases[] = {
        {"null", "null"},
        {" true ", "true"},
        {"false", "false"},
        {"0", "0"},
        {"-0", "0"},
        {"-12", "-12"},
        {"2.5", "2.5"},
        {"3.0", "3.0"},
        {"1e2", "100.0"},
        {"1E+2", "100.0"},
        {"-2.5e-3", "-0.0025"},
        {"1e-400", "0.0"},  // underflow reads as zero, overflow is an error
        {"9223372036854775807", "9223372036854775807"},
        {"-9223372036854775808", "-9223372036854775808"},
        {"9223372036854775808", "9223372036854775808.0"},  // past int64: a double
        {"\"\"", "\"\""},
        {"\"plain\"", "\"plain\""},
        {R"("\"\\\/\b\f\n\r\t")", R"("\"\\/\b\f\n\r\t")"},
        {R"("\u0041\u00e9\u20AC")", "\"A\u00e9\u20ac\""},
        {R"("\uD83D\uDE00")", "\"\xF0\x9F\x98\x80\""},  // surrogate pair to one 4-byte character
        {R"("\u0000x")", R"("\u0000x")"},
        {"\"h\xC3\xA9llo \xE2\x82\xAC \xF0\x9F\x98\x80\"", "\"h\xC3\xA9llo \xE2\x82\xAC \xF0\x9F\x98\x80\""},
        {"\"\x7F\"", "\"\x7F\""},
        {"[]", "[]"},
        {"{}", "{}"},
        {"[1, [2, [3]], {}]", "[1,[2,[3]],{}]"},
        {R"({"b": 1, "a": {"c": [true, null]}})", R"({"b":1,"a":{"c":[true,null]}})"},
        {R"({"a": 1, "A": 2})", R"({"a":1,"A":2})"},  // keys are case-sensitive
        {"// lead\n[1, // after\n 2 /* inside */, /* multi\nline */ 3] // tail", "[1,2,3]"},
        {"/**/1/***/", "1"},
        {"[1 /* // not a line comment */, 2]", "[1,2]"},
        {"1 // no newline at the end", "1"},
        {"\xEF\xBB\xBF{\"a\": 1}", R"({"a":1})"},
        {"\r\n\t[\r\n1\r\n]\r\n", "[1]"},
    };
    for (const Accepted& c : cases) {
        Value v = parseOk(c.input);
        EXPECT_EQ(dump(v), c.dumped) << "input: " << c.input;
    }
}

// Refused documents: exact message and position.
struct Refused {
    std::string input;
    int line;
    // Which byte is reported depends on the error. An unterminated string points at its opening
    // quote, a bad escape at its backslash, a trailing comma at the comma even when a comment
    // follows it, and a number out of range at its first character. A missing digit points at the
    // place where it was expected, so "1." gives column 3.
    int column;
    std::string message;
};

TEST(JsonParse, RefusesWithMessageAndPosition) {
    const Refused cases[] = {
        // structure
        {"", 1, 1, "expected a value, found end of input"},
        {"  // only a comment\n", 2, 1, "expected a value, found end of input"},
        {"[1, 2", 1, 6, "expected ',' or ']' after array element, found end of input"},
        {"[1 2]", 1, 4, "expected ',' or ']' after array element, found '2'"},
        {"[1, 2,]", 1, 6, "trailing comma before ']'"},
        {"[1, 2, /* gone */\n]", 1, 6, "trailing comma before ']'"},
        {"{\"a\": 1,}", 1, 8, "trailing comma before '}'"},
        {"[,]", 1, 2, "expected a value, found ','"},
        {"{\"a\": 1 \"b\": 2}", 1, 9, "expected ',' or '}' after object member, found '\"'"},
        {"{\"a\" 1}", 1, 6, "expected ':' after object key, found '1'"},
        {"{a: 1}", 1, 2, "expected a string key or '}', found 'a'"},
        {"{\"a\": 1, b: 2}", 1, 10, "expected a string key, found 'b'"},
        {"{'a': 1}", 1, 2, "expected a string key or '}', found '''"},
        {"{\"a\":}", 1, 6, "expected a value, found '}'"},
        {"1 2", 1, 3, "expected end of input after the value, found '2'"},
        {"{} x", 1, 4, "expected end of input after the value, found 'x'"},
        {"[1]\x01", 1, 4, "expected end of input after the value, found byte 0x01"},
        // words
        {"NaN", 1, 1, "expected a value, found 'NaN'"},
        {"[-Infinity]", 1, 3, "expected a digit after '-', found 'I'"},
        {"tru", 1, 1, "expected a value, found 'tru'"},
        {"nullx", 1, 1, "expected a value, found 'nullx'"},
        {"True", 1, 1, "expected a value, found 'True'"},
        // numbers
        {"01", 1, 1, "leading zeros are not allowed in numbers"},
        {"-", 1, 2, "expected a digit after '-', found end of input"},
        {"+1", 1, 1, "expected a value, found '+'"},
        {".5", 1, 1, "expected a value, found '.'"},
        {"1.", 1, 3, "expected a digit after '.' in number, found end of input"},
        {"1.e5", 1, 3, "expected a digit after '.' in number, found 'e'"},
        {"1e", 1, 3, "expected a digit in the exponent of number, found end of input"},
        {"1e+", 1, 4, "expected a digit in the exponent of number, found end of input"},
        {"0x10", 1, 2, "unexpected 'x' in number"},
        {"1.5.2", 1, 4, "unexpected '.' in number"},
        {"[1e400]", 1, 2, "number out of range"},
        {"-1e999999999999999999999", 1, 1, "number out of range"},
        // strings
        {"\"abc", 1, 1, "unterminated string"},
        {"[\"abc\\", 1, 2, "unterminated string"},
        {"{\"a\": \"line\nnext\"}", 1, 7, "unterminated string (end of line reached)"},
        {"\"a\tb\"", 1, 3, "control character (byte 0x09) in string, write it as an escape"},
        {"\"a\\x\"", 1, 3, "invalid escape '\\x' in string"},
        {"\"a\\'\"", 1, 3, "invalid escape '\\'' in string"},
        {"\"\\u12G4\"", 1, 2, "invalid \\u escape in string: expected 4 hex digits"},
        {"\"\\u12\"", 1, 2, "invalid \\u escape in string: expected 4 hex digits"},
        {"\"\\uD800\"", 1, 2, "unpaired surrogate \\uD800 in string"},
        {"\"\\uD800\\n\"", 1, 2, "unpaired surrogate \\uD800 in string"},
        {"\"\\uD800\\u0041\"", 1, 2, "unpaired surrogate \\uD800 in string"},
        {"\"x\\uDC00\"", 1, 3, "unpaired surrogate \\uDC00 in string"},
        {"\"\\uDBFF\\uDBFF\"", 1, 2, "unpaired surrogate \\uDBFF in string"},
        // UTF-8
        {"\"\xC3\"", 1, 2, "invalid UTF-8 (byte 0xC3) in string"},
        {"\"ab\xFF\"", 1, 4, "invalid UTF-8 (byte 0xFF) in string"},
        {"\"\xC0\xAF\"", 1, 2, "invalid UTF-8 (byte 0xC0) in string"},          // overlong '/'
        {"\"\xE0\x80\xAF\"", 1, 2, "invalid UTF-8 (byte 0xE0) in string"},      // overlong
        {"\"\xED\xA0\x80\"", 1, 2, "invalid UTF-8 (byte 0xED) in string"},      // encoded surrogate
        {"\"\xF4\x90\x80\x80\"", 1, 2, "invalid UTF-8 (byte 0xF4) in string"},  // above U+10FFFF
        {"\"\x80\"", 1, 2, "invalid UTF-8 (byte 0x80) in string"},              // lone continuation
        {"// caf\xE9\n1", 1, 7, "invalid UTF-8 (byte 0xE9) in comment"},
        {"\xC3\xA9", 1, 1, "expected a value, found byte 0xC3"},
        // comments
        {"[1, /* open\n\n 2]", 1, 5, "unterminated block comment"},
        {"/* /* */ */ 1", 1, 10, "expected a value, found '*'"},  // block comments do not nest
        {"[1 / 2]", 1, 4, "expected '//' or '/*' to start a comment, found '/' followed by ' '"},
        // duplicates
        {"{\"a\": 1,\n \"b\": 2,\n \"a\": 3}", 3, 2, "duplicate key \"a\" (first at line 1, column 2)"},
        {"{\"k\\n\": 1, \"k\\u000a\": 2}", 1, 12, "duplicate key \"k\\n\" (first at line 1, column 2)"},
        // positions across CRLF and tabs: columns count bytes, lines end at '\n'
        {"{\r\n\t\"a\": [1,\r\n\t\tx]}", 3, 3, "expected a value, found 'x'"},
        {"\xEF\xBB\xBF[x]", 1, 2, "expected a value, found 'x'"},
        {"\"\xC3\xA9\" x", 1, 6, "expected end of input after the value, found 'x'"},
    };
    for (const Refused& c : cases) {
        ParseResult r = parse(c.input);
        // ASSERT ends the whole test at the first input that is wrongly accepted, because the
        // lines below dereference the error. Later rows are then not tried.
        ASSERT_FALSE(r) << "input: " << c.input;
        ASSERT_TRUE(r.error.has_value());
        EXPECT_EQ(r.error->message, c.message) << "input: " << c.input;
        EXPECT_EQ(r.error->pos, (Pos{c.line, c.column}))
            << "input: " << c.input << " got " << r.error->pos.line << ":" << r.error->pos.column;
    }
}

TEST(JsonParse, DuplicateKeyInLargeObject) {
    // Large objects find duplicates through a hash; the first position must still be reported.
    std::string text = "{";
    // Each member ends with a newline, so key number i sits on line i + 1. Only k0 shares its line
    // with the opening brace; the others start at column 1.
    for (int i = 0; i < 40; ++i) text += "\"k" + std::to_string(i) + "\": " + std::to_string(i) + ",\n";
    text += "\"k7\": 0}";
    ParseResult r = parse(text);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error->message, "duplicate key \"k7\" (first at line 8, column 1)");
    EXPECT_EQ(r.error->pos, (Pos{41, 1}));
}

TEST(JsonParse, NestingDepthLimit) {
    // Exactly kMaxDepth nested arrays are still accepted; the limit is inclusive.
    Value v = parseOk(repeat("[", kMaxDepth) + repeat("]", kMaxDepth));
    EXPECT_TRUE(v.isArray());

    ParseResult r = parse(repeat("[", kMaxDepth + 1) + repeat("]", kMaxDepth + 1));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error->message, "nesting deeper than 200 levels");
    // The error points at the first bracket beyond the limit. With the limit at 200, that is
    // column 201.
    EXPECT_EQ(r.error->pos, (Pos{1, kMaxDepth + 1}));

    // Far deeper input must fail the same way, not overflow the stack.
    r = parse(repeat("{\"a\":", 100000));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error->message, "nesting deeper than 200 levels");
}

TEST(JsonParse, PositionsOfValuesAndKeys) {
    // Tabs count one column, CRLF ends a line once, a multi-byte character counts its bytes.
    const std::string text =
        "// scene\r\n"
        "{\r\n"
        "\t\"name\": \"Caf\xC3\xA9\", \"n\": -3,\r\n"
        "  /* a\r\n  b */ \"list\": [true,\r\n"
        "\t\t{}]\r\n"
        "}";
    Value v = parseOk(text);
    ASSERT_TRUE(v.isObject());
    EXPECT_EQ(v.pos(), (Pos{2, 1}));
    const auto& m = v.members();
    ASSERT_EQ(m.size(), 3u);
    // The tab is column 1, so the key's opening quote is column 2. Key positions point at the
    // quote, not at the first letter.
    EXPECT_EQ(m[0].keyPos, (Pos{3, 2}));
    EXPECT_EQ(m[0].value.pos(), (Pos{3, 10}));
    // The value starts at column 10 and takes 7 bytes: two quotes, three letters and a two-byte
    // character. The comma is then at 17, the space at 18 and the next key at 19.
    EXPECT_EQ(m[1].keyPos, (Pos{3, 19}));
    EXPECT_EQ(m[1].value.pos(), (Pos{3, 24}));
    EXPECT_EQ(m[2].keyPos, (Pos{5, 8}));
    const Value& list = m[2].value;
    EXPECT_EQ(list.pos(), (Pos{5, 16}));
    EXPECT_EQ(list.items()[0].pos(), (Pos{5, 17}));
    EXPECT_EQ(list.items()[1].pos(), (Pos{6, 3}));
}

struct NumberCase {
    std::string input;
    // True only for input without fraction or exponent that fits int64_t, so "4.0" and "4e0" are
    // not integers although their value is whole.
    bool integer;
    int64_t asInt;  // when integer
    // Compared exactly, without tolerance. For 9007199254740993 the nearest double is one less,
    // while asInt() still gives the full value.
    double asNumber;
};

TEST(JsonParse, IntegersFractionsExponents) {
    const NumberCase cases[] = {
        {"0", true, 0, 0.0},
        {"42", true, 42, 42.0},
        {"-7", true, -7, -7.0},
        {"9007199254740993", true, 9007199254740993, 9007199254740992.0},  // exact beyond 2^53
        {"-9223372036854775808", true, std::numeric_limits<int64_t>::min(), -9223372036854775808.0},
        {"9223372036854775808", false, 0, 9223372036854775808.0},
        {"123456789012345678901234567890", false, 0, 1.2345678901234568e29},
        {"4.0", false, 0, 4.0},
        {"4e0", false, 0, 4.0},
        {"0.1", false, 0, 0.1},
        {"-0.0", false, 0, -0.0},
        {"1.7976931348623157e308", false, 0, 1.7976931348623157e308},
        {"5e-324", false, 0, 5e-324},
    };
    for (const NumberCase& c : cases) {
        Value v = parseOk(c.input);
        ASSERT_TRUE(v.isNumber()) << c.input;
        EXPECT_EQ(v.isInteger(), c.integer) << c.input;
        EXPECT_EQ(v.asNumber(), c.asNumber) << c.input;
        // The comparison above treats -0.0 and 0.0 as equal, so the sign needs its own check.
        EXPECT_EQ(std::signbit(v.asNumber()), std::signbit(c.asNumber)) << c.input;
        if (c.integer) {
            EXPECT_EQ(v.asInt(), c.asInt) << c.input;
        } else {
            // asInt() refuses a number that was not read as an integer instead of rounding it.
            EXPECT_THROW((void)v.asInt(), std::logic_error) << c.input;
        }
    }
}

TEST(JsonDump, CompactAndIndentedRoundTrip) {
    const std::string text = R"({"name": "Home", "layer": 5, "scale": [1.5, 2.0, -3e-7],
        "on": true, "ref": null, "empty": [], "none": {}, "text": "a\"b\u0001\u00e9",
        "big": 12345678901234567890, "deep": [[{"x": [0]}]]})";
    Value v = parseOk(text);
    const std::string compact = dump(v);
    EXPECT_EQ(compact,
              R"({"name":"Home","layer":5,"scale":[1.5,2.0,-3e-07],"on":true,"ref":null,"empty":[],"none":{},)"
              "\"text\":\"a\\\"b\\u0001\xC3\xA9\",\"big\":12345678901234567168.0,\"deep\":[[{\"x\":[0]}]]}");
    for (int indent : {-1, 0, 2, 4}) {
        const std::string out = dump(v, indent);
        Value back = parseOk(out);
        // The layouts put values at different positions, so this holds only because equality
        // ignores positions.
        EXPECT_EQ(back, v) << out;
        // Dumping the reread value must give the same text byte for byte, which also covers layout
        // and number format.
        EXPECT_EQ(dump(back, indent), out);
    }
    // Each level adds two spaces, so the 1 inside "a" is indented by four. Empty arrays and
    // objects stay on one line as [] and {}.
    EXPECT_EQ(dump(parseOk(R"({"a": [1, {}], "b": {"c": []}})"), 2),
              "{\n  \"a\": [\n    1,\n    {}\n  ],\n  \"b\": {\n    \"c\": []\n  }\n}");
}

TEST(JsonValue, BuildersDumpAndCompare) {
    // The empty braces in the middle of each member leave the key's position at its default, since
    // built values have no source text.
    Value v = Value::object({
        {"i", {}, Value::integer(-5)},
        {"d", {}, Value::number(2.0)},
        {"s", {}, Value::string("tab\there")},
        {"a", {}, Value::array({Value::null(), Value::boolean(false)})},
        {"inf", {}, Value::number(std::numeric_limits<double>::infinity())},
    });
    // JSON has no notation for infinity, so it is written as null and would not read back as a
    // number.
    EXPECT_EQ(dump(v), R"({"i":-5,"d":2.0,"s":"tab\there","a":[null,false],"inf":null})");
    EXPECT_EQ(v.size(), 5u);
    EXPECT_EQ(v.find("s")->asString(), "tab\there");
    EXPECT_EQ(v.find("missing"), nullptr);
    // find() on a value that is not an object returns null instead of throwing, unlike the typed
    // accessors.
    EXPECT_EQ(Value::integer(3).find("x"), nullptr);
    EXPECT_EQ(v.find("a")->pos(), Pos{});

    // Integers and other numbers stay distinct, as they read back from dump().
    EXPECT_NE(Value::integer(3), Value::number(3.0));
    EXPECT_EQ(Value::number(3.0), parseOk("3.0"));
    EXPECT_EQ(Value::integer(3), parseOk("3"));
    // Positions do not take part in equality; member order does.
    EXPECT_EQ(parseOk("\n\n [1, {\"a\": 2}]"), parseOk("[1,{\"a\":2}]"));
    EXPECT_NE(parseOk(R"({"a":1,"b":2})"), parseOk(R"({"b":2,"a":1})"));
}

TEST(JsonValue, FindReturnsFirstMemberOfBuiltObject) {
    // Builders do not check for duplicates; find() is defined as the first one.
    Value v = Value::object({{"k", {}, Value::integer(1)}, {"k", {}, Value::integer(2)}});
    EXPECT_EQ(v.find("k")->asInt(), 1);
}

TEST(JsonValue, AccessorsOfTheWrongKindThrow) {
    Value s = Value::string("x");
    EXPECT_THROW((void)s.asBool(), std::logic_error);
    EXPECT_THROW((void)s.asNumber(), std::logic_error);
    EXPECT_THROW((void)s.items(), std::logic_error);
    EXPECT_THROW((void)s.members(), std::logic_error);
    EXPECT_THROW((void)Value::null().asString(), std::logic_error);
    // size() does not throw for a string either. It returns 0, not the number of characters.
    EXPECT_EQ(s.size(), 0u);
}

TEST(JsonValue, AssignFromOwnChild) {
    // A loader may replace a value by one of its own children; the child must survive.
    Value v = parseOk(R"([{"a": [1, 2]}, 3])");
    // The right side refers to storage that v itself owns, so the assignment must not release the
    // old content before the child has been copied.
    v = v.items()[0];
    EXPECT_EQ(dump(v), R"({"a":[1,2]})");
    Value w = parseOk(R"({"x": {"y": "z"}})");
    // The cast is allowed because w itself is not const. It gives a movable reference to a child
    // inside w.
    Value& inner = const_cast<Value&>(*w.find("x"));
    // Here the child is moved, so its content has to be taken out before the old object that holds
    // it is destroyed.
    w = std::move(inner);
    EXPECT_EQ(dump(w), R"({"y":"z"})");
}

struct Described {
    Value value;
    std::string text;
};

// Descriptions differ from dumps: 2.0 reads as "number 2", and long strings are cut to at most 40
// bytes followed by dots. A cut never splits a character: after 39 x's, a two-byte character would
// end at byte 41, so it is dropped whole.
TEST(JsonValue, DescribeFoundAndKindNames) {
    const Described cases[] = {
        {Value::null(), "null"},
        {Value::boolean(true), "bool true"},
        {Value::integer(3), "number 3"},
        {Value::number(2.5), "number 2.5"},
        {Value::number(2.0), "number 2"},
        {Value::string("abc"), "string \"abc\""},
        {Value::string("a\"\n"), "string \"a\\\"\\n\""},
        {Value::string(std::string(50, 'x')), "string \"" + std::string(40, 'x') + "...\""},
        {Value::string(std::string(39, 'x') + "\xC3\xA9yyy"), "string \"" + std::string(39, 'x') + "...\""},
        {Value::array({Value::null()}), "array"},
        {Value::object({}), "object"},
    };
    for (const Described& c : cases) EXPECT_EQ(describeFound(c.value), c.text);

    // STREQ compares the characters; EXPECT_EQ on C strings would compare pointers.
    EXPECT_STREQ(kindName(Kind::Null), "null");
    EXPECT_STREQ(kindName(Kind::Bool), "bool");
    EXPECT_STREQ(kindName(Kind::Number), "number");
    EXPECT_STREQ(kindName(Kind::String), "string");
    EXPECT_STREQ(kindName(Kind::Array), "array");
    EXPECT_STREQ(kindName(Kind::Object), "object");
}

}  // namespace
}  // namespace longshot::json
