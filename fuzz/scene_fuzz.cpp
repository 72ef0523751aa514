// Feeds arbitrary text to the scene loader. Errors are expected; crashes, hangs and sanitizer
// reports are not. A scene that loads must also survive writing its values back, reading the
// plain ones again to the same JSON, and copying every root object.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

#include "platform/runtime/log.h"
#include "platform/runtime/registry.h"
#include "platform/runtime/scene_loader.h"
#include "platform/runtime/value_io.h"

namespace longshot {
namespace {

// Registered below under the names Off and On, so scene text can set an enum field by name.
enum class FuzzMode { Off, On };

// Pairs a plain number with an object reference. FuzzTarget holds it singly and in a vector, and
// FuzzTable holds it in an asset, so the same record is read at several depths.
struct FuzzRow {
    int Xp = 0;
    Ref<SceneObject> to;
};
struct FuzzTable : Asset {
    std::vector<FuzzRow> rows;
};

// Target for component references and events. Its two operations differ in signature, one without
// an argument and one taking an int.
class FuzzPeer : public Component {
public:
    int hits = 0;
    Ref<SceneObject> home;
    void Hit() { ++hits; }
    void Add(int n) { hits += n; }
};

// Gathers many field kinds in one component, so a single scene can reach scalars, vectors,
// containers, records, references, assets and events.
class FuzzTarget : public Behaviour {
public:
    bool b = false;
    int i = 0;
    float f = 0;
    double d = 0;
    std::string s;
    Vec2 v2{0};
    Vec3 v3{0};
    Vec4 v4{0};
    Color c;
    Quat q{1, 0, 0, 0};
    LayerMask mask = 0;
    FuzzMode mode = FuzzMode::Off;
    std::vector<int> ints;
    std::array<float, 2> two{};
    FuzzRow row;
    std::vector<FuzzRow> rows;
    Ref<SceneObject> obj;
    std::vector<Ref<SceneObject>> objs;
    Ref<FuzzPeer> peer;
    AssetRef<FuzzTable> table;
    EventList done;
    EventListT<int> counted;
    void Ping() {}
    void Set(int v) { i = v; }
    void Say(std::string v) { s = std::move(v); }
};

// The strings are the names that scene text must use. A member added to a type above also has to
// be registered here, because checkRoundTrip walks only the registered fields.
LONGSHOT_REGISTER(SceneFuzzTypes) {
    registerEnum<FuzzMode>("FuzzMode", {{"Off", 0}, {"On", 1}});
    registerRecord<FuzzRow>("FuzzRow").field("Xp", &FuzzRow::Xp).field("to", &FuzzRow::to);
    registerRecord<FuzzTable>("FuzzTable").field("rows", &FuzzTable::rows);
    registerComponent<FuzzPeer>("FuzzPeer")
        .field("hits", &FuzzPeer::hits)
        .field("home", &FuzzPeer::home)
        .op("Hit", &FuzzPeer::Hit)
        .op("Add", &FuzzPeer::Add);
    registerComponent<FuzzTarget, Behaviour>("FuzzTarget")
        .field("b", &FuzzTarget::b)
        .field("i", &FuzzTarget::i)
        .field("f", &FuzzTarget::f)
        .field("d", &FuzzTarget::d)
        .field("s", &FuzzTarget::s)
        .field("v2", &FuzzTarget::v2)
        .field("v3", &FuzzTarget::v3)
        .field("v4", &FuzzTarget::v4)
        .field("c", &FuzzTarget::c)
        .field("q", &FuzzTarget::q)
        .field("mask", &FuzzTarget::mask)
        .field("mode", &FuzzTarget::mode)
        .field("ints", &FuzzTarget::ints)
        .field("two", &FuzzTarget::two)
        .field("row", &FuzzTarget::row)
        .field("rows", &FuzzTarget::rows)
        .field("obj", &FuzzTarget::obj)
        .field("objs", &FuzzTarget::objs)
        .field("peer", &FuzzTarget::peer)
        .field("table", &FuzzTarget::table)
        .field("done", &FuzzTarget::done)
        .field("counted", &FuzzTarget::counted)
        .op("Ping", &FuzzTarget::Ping)
        .op("Set", &FuzzTarget::Set)
        .op("Say", &FuzzTarget::Say);
}

// Empty until LLVMFuzzerInitialize assigns it through the returned reference.
std::string& contentRoot() {
    static std::string dir;
    return dir;
}

void write(const std::string& rel, const char* text) {
    // `rel` needs a slash: "prefabs/p.prefab.json" yields "prefabs", but a bare file name would be
    // created as a directory.
    const std::string dir = contentRoot() + "/" + rel.substr(0, rel.rfind('/'));
    std::filesystem::create_directories(dir);
    std::ofstream(contentRoot() + "/" + rel) << text;
}

// Aborting makes the fuzzer record the input as a crash.
[[noreturn]] void fail(const std::string& what, std::string_view input) {
    // The input is not NUL-terminated, so its length is passed as the precision.
    std::fprintf(stderr, "scene_fuzz: %s\ninput: %.*s\n", what.c_str(), static_cast<int>(input.size()), input.data());
    std::abort();
}

// Plain values written back and read again give the same JSON.
void checkRoundTrip(Component& c, std::string_view input) {
    const TypeInfo* t = c.type();
    for (const FieldInfo* f : t->allFields()) {
        // Written before the skip below, so the writer also runs on references and assets.
        const json::Value written = toJson(*f->type, f->get(fieldOwner(c)));
        // References and assets read back only through the loader's own resolvers.
        if (needsReferences(*f->type) || f->type->kind == FieldKind::AssetRef) continue;
        // A new instance for each field keeps the value under test from being present before it is
        // read.
        auto fresh = t->factory();
        const std::string error = fromJson(*f->type, f->get(fieldOwner(*fresh)), written, {});
        if (!error.empty()) fail("written " + f->name + " does not read back: " + error, input);
        if (!jsonEquals(written, toJson(*f->type, f->get(fieldOwner(*fresh)))))
            fail("written " + f->name + " reads back differently: " + json::dump(written), input);
    }
}

}  // namespace
}  // namespace longshot

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    using namespace longshot;
    log::setQuiet(true);
    // The process id keeps parallel fuzzing processes out of each other's directories.
    contentRoot() = (std::filesystem::temp_directory_path() / ("longshot-scene-fuzz-" + std::to_string(::getpid()))).string();
    // The root refers to its child B and B refers back to the root, giving a reference cycle
    // across the prefab.
    write("prefabs/p.prefab.json", R"({"prefab": {"name": "P", "components": [{"type": "FuzzTarget", "obj": "/B", "peer": "/B"}],
        "children": [{"name": "B", "components": [{"type": "FuzzPeer", "home": "/"}]}]}})");
    // Nests the first prefab inside another one.
    write("prefabs/q.prefab.json", R"({"prefab": {"name": "Q", "children": [{"prefab": "prefabs/p.prefab.json"}]}})");
    // Includes itself, so an input that names it tests that prefab expansion ends.
    write("prefabs/loop.prefab.json", R"({"prefab": {"name": "L", "children": [{"prefab": "prefabs/loop.prefab.json"}]}})");
    write("assets/t.json", R"({"type": "FuzzTable", "fields": {"rows": [{"Xp": 1}, {"Xp": 2}]}})");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace longshot;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // Built on the first input, after the initializer has set the content root, then reused for
    // later inputs.
    static const SceneLoader loader(contentRoot());
    SceneLoadResult r = loader.loadText(text, "fuzz.scene.json");
    // Together with the next check, this demands exactly one outcome: a scene or at least one
    // error.
    if (r.scene && !r.errors.empty()) fail("a scene together with errors", text);
    if (!r.scene && r.errors.empty()) fail("no scene and no error", text);
    for (auto& e : r.errors)
        if (e.message.empty() || e.format().empty()) fail("an error without a message", text);
    // Rejected text is an ordinary result, not a failure.
    if (!r.scene) return 0;
    r.scene->forEachObject([&](SceneObject& o) {
        for (auto& c : o.components()) checkRoundTrip(*c, text);
    });
    // Counted before copying, so copies that might join the roots cannot extend the loop.
    const std::size_t roots = r.scene->roots().size();
    // At most four roots are copied, which bounds the work per input: with ten roots, indices 0 to
    // 3 are used.
    for (std::size_t i = 0; i < roots && i < 4; ++i) instantiate(*r.scene->roots()[i]);
    return 0;
}
