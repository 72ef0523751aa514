// A component field named like a key of the scene format ("type", "enabled") is written inside
// "fields"; files without "fields" read as before.
#include <gtest/gtest.h>

#include "platform/runtime/log.h"
#include "platform/runtime/registry.h"
#include "platform/runtime/scene_loader.h"

namespace longshot {
namespace {

// The int field type shares its name with the key that selects the component, so only its place
// inside "fields" tells the two apart; count has no such clash and can stand in either place.
class KeyClash : public Behaviour {
public:
    int type = 0;
    int count = 0;
};

LONGSHOT_REGISTER(SceneFieldKeysTestTypes) {
    registerComponent<KeyClash, Behaviour>("KeyClash").field("type", &KeyClash::type).field("count", &KeyClash::count);
}

SceneLoadResult load(const std::string& component) {
    // The text after the component closes, in turn, the component list, object A, the object list
    // and the scene.
    return SceneLoader("").loadText(R"({"objects": [{"name": "A", "components": [)" + component + "]}]}", "t.scene.json");
}

TEST(SceneFieldKeys, FieldsNamedLikeKeysAreWrittenInsideFields) {
    log::setQuiet(true);
    // The outer "type" picks KeyClash while the inner one sets the int to 3. The "enabled" inside
    // "fields" still switches the behaviour off, as KeyClash has no field of that name.
    auto r = load(R"({"type": "KeyClash", "count": 2, "fields": {"type": 3, "enabled": false}})");
    ASSERT_TRUE(r.errors.empty()) << formatErrors(r.errors);
    auto* k = r.scene->find("A")->getComponent<KeyClash>();
    EXPECT_EQ(k->type, 3);
    EXPECT_EQ(k->count, 2);
    EXPECT_FALSE(k->enabled());

    auto plain = load(R"({"type": "KeyClash", "count": 4, "enabled": false})");
    ASSERT_TRUE(plain.errors.empty()) << formatErrors(plain.errors);
    EXPECT_EQ(plain.scene->find("A")->getComponent<KeyClash>()->count, 4);

    const struct {
        const char* component;
        const char* error;
    } broken[] = {
        {R"({"type": "KeyClash", "fields": [1]})", "A KeyClash.fields: expected an object of field values"},
        {R"({"type": "KeyClash", "count": 1, "fields": {"count": 2}})", "field \"count\" is given twice"},
        {R"({"type": "KeyClash", "fields": {"cont": 2}})", "KeyClash has no field \"cont\" (did you mean \"count\"?)"},
    };
    for (const auto& b : broken) {
        auto e = load(b.component);
        // Exactly one error is required before errors[0] is read; the search below then ignores
        // the position in front of the message.
        ASSERT_EQ(e.errors.size(), 1u) << b.component;
        EXPECT_NE(e.errors[0].format().find(b.error), std::string::npos) << e.errors[0].format();
    }
    log::setQuiet(false);
}

}  // namespace
}  // namespace longshot
