// Parses arbitrary bytes; whatever parses must dump and read back as the same value, compact and
// indented, and dumping the read-back value must give the same text.
#include "platform/runtime/json.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

using longshot::json::dump;
using longshot::json::parse;
using longshot::json::ParseResult;

namespace {

[[noreturn]] void mismatch(const char* what, const std::string& text) {
    std::fprintf(stderr, "json_fuzz: %s\n%s\n", what, text.c_str());
    std::abort();
}

void roundTrip(const longshot::json::Value& value, int indent) {
    const std::string text = dump(value, indent);
    ParseResult again = parse(text);
    if (!again) mismatch(("dump does not parse: " + again.error->message).c_str(), text);
    if (!(*again.value == value)) mismatch("dump reads back as another value", text);
    if (dump(*again.value, indent) != text) mismatch("dump of the read-back value differs", text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ParseResult result = parse(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!result) {
        // A refusal always says where and why.
        if (!result.error || result.error->message.empty() || result.error->pos.line < 1 ||
            result.error->pos.column < 1)
            mismatch("refusal without position or message", std::string(reinterpret_cast<const char*>(data), size));
        return 0;
    }
    if (result.error) mismatch("both a value and an error", "");
    roundTrip(*result.value, -1);
    roundTrip(*result.value, 2);
    return 0;
}
