/*
 * Turns JSON text into a tree of scene objects, or into errors with file, line and column.
 * SceneLoader parses the text and gives it to a Builder, which creates objects and components,
 * expands prefab instances as it meets them, and queues references and overrides. Once the tree is
 * complete, resolveDeferred reads that queue in order. Building goes on past most errors so that
 * one run reports many, but a scene is handed out only when there were none. Validation runs the
 * same build and drops the result; data assets take a shorter route of their own.
 */
#include "platform/runtime/scene_loader.h"

#include <algorithm>
#include <deque>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <tuple>
#include <unordered_map>

#include <fmt/format.h>

#include "platform/runtime/json.h"
#include "platform/runtime/registry.h"
#include "platform/runtime/value_io.h"

namespace longshot {

namespace fs = std::filesystem;
using json::Value;

std::string LoadError::format() const {
    std::string out = file;
    if (line > 0) out += fmt::format(":{}:{}", line, column);
    out += ": ";
    if (!path.empty()) out += path + ": ";
    return out + message;
}

std::string formatErrors(const std::vector<LoadError>& errors) {
    std::string out;
    for (auto& e : errors) out += e.format() + "\n";
    return out;
}

namespace {

std::string inQuotes(std::string_view s) { return "\"" + std::string(s) + "\""; }

// Binary mode passes the bytes to the parser without newline translation. On failure, error gets a
// short phrase that callers put after their own words, as in "cannot open scene file: no such
// file".
std::optional<std::string> readFile(const fs::path& file, std::string& error) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        std::error_code ec;
        error = fs::exists(file, ec) ? "cannot be read" : "no such file";
        return std::nullopt;
    }
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// How a file names itself in messages: relative to the content directory when inside it.
std::string displayName(const fs::path& file, const fs::path& contentDir) {
    if (!contentDir.empty()) {
        std::error_code ec;
        // A relative path that begins with ".." leads out of the content directory. With "game" as
        // that directory, "game/levels/a.json" shows as "levels/a.json", but "other/a.json" gives
        // "../other/a.json" and is shown as it was passed in.
        const fs::path rel = fs::relative(file, contentDir, ec);
        if (!ec && !rel.empty() && *rel.begin() != "..") return rel.generic_string();
    }
    return file.generic_string();
}

// A content-relative path that stays inside the content directory, normalised; "" when not.
std::string contentRelative(const std::string& written) {
    // Works on the text alone. "ui/./x/../a.json" becomes "ui/a.json", so one prefab has one key
    // in the cache and in the cycle check however it is written; "ui/../../a.json" becomes
    // "../a.json" and gives "".
    const fs::path p = fs::path(written).lexically_normal();
    if (written.empty() || p.is_absolute() || p.has_root_name() || p.empty() || *p.begin() == "..") return "";
    return p.generic_string();
}

// Both "" and "/" count as the top: either one with "A" gives "/A", and "/A" with "B" gives
// "/A/B".
std::string childPath(const std::string& parent, const std::string& name) {
    return (parent == "/" ? std::string() : parent) + "/" + name;
}

// Feeds spelling suggestions only. Types without a factory are left out because addComponents
// would refuse them.
std::vector<std::string> componentTypeNames() {
    std::vector<std::string> names;
    for (auto* t : Registry::instance().types())
        if (t->kind == TypeInfo::Kind::Component && t->factory) names.push_back(t->name);
    return names;
}

std::vector<std::string> fieldNames(const TypeInfo& t) {
    std::vector<std::string> names;
    for (auto* f : t.allFields()) names.push_back(f->name);
    return names;
}

// Serves the suggestions for misspelt keys. Which keys are accepted is decided by the slots table
// in ObjectKeys, so a new key belongs in both.
const std::vector<std::string> kObjectKeys = {"name",  "tag",      "layer",      "active",   "persistent",
                                              "position", "rotation", "scale", "components", "children",
                                              "prefab", "overrides"};

// The keys of one object, found in a single pass over its members.
struct ObjectKeys {
    // Null means that the key was not written, which lets an instance leave that value to its
    // prefab. The pointers lead into the parsed document, which must outlive this struct.
    const Value *name = nullptr, *tag = nullptr, *layer = nullptr, *active = nullptr, *persistent = nullptr,
                *position = nullptr, *rotation = nullptr, *scale = nullptr, *components = nullptr, *children = nullptr,
                *prefab = nullptr, *overrides = nullptr;
    // Kept for buildObject to report, since the file and the object path are not known here.
    std::vector<const Value::Member*> unknown;

    explicit ObjectKeys(const Value& v) {
        static const std::pair<std::string_view, const Value* ObjectKeys::*> slots[] = {
            {"name", &ObjectKeys::name},         {"tag", &ObjectKeys::tag},
            {"layer", &ObjectKeys::layer},       {"active", &ObjectKeys::active},
            {"persistent", &ObjectKeys::persistent}, {"position", &ObjectKeys::position},
            {"rotation", &ObjectKeys::rotation}, {"scale", &ObjectKeys::scale},
            {"components", &ObjectKeys::components}, {"children", &ObjectKeys::children},
            {"prefab", &ObjectKeys::prefab},     {"overrides", &ObjectKeys::overrides}};
        for (auto& m : v.members()) {
            bool known = false;
            for (auto& [key, slot] : slots)
                if (m.key == key) {
                    // Should a key occur twice among the members, the later value replaces the
                    // earlier one.
                    this->*slot = &m.value;
                    known = true;
                    break;
                }
            if (!known) unknown.push_back(&m);
        }
    }
};

// Where paths written in one file resolve: the scene's roots, or the root of one prefab instance.
struct Scope {
    // Null while the prefab is still being built. It is filled in when buildObject returns, before
    // the deferred values that look paths up through it are read.
    SceneObject* prefabRoot = nullptr;
    bool prefab = false;
};

// A field value read once every object exists: references, event lists and every override.
struct Deferred {
    // An entry owns nothing. Its value lies in the parsed document or in prefabs_, its scope and
    // path in deques of the Builder, and its component in the new tree, so all of these must stay
    // in place until resolveDeferred has run.
    Component* component;
    const FieldInfo* field;
    const Value* value;
    const Scope* scope;
    const std::string* file;
    const std::string* objPath;
    const std::string* typeName;
};

struct PrefabDoc {
    std::string name;  // as messages show it
    std::optional<Value> root;
    // Stays false when reading or parsing fails, so the cached entry also remembers the failure.
    bool ok = false;
};

// Carries the state of one load, from the prefab cache to the queue of deferred values. The
// callbacks made by context() capture this, so a Builder must not be copied or moved, and it must
// live until its last value is read.
class Builder {
public:
    Builder(const fs::path& contentDir, const PrefabLimits& limits, std::vector<LoadError>& errors)
        : contentDir_(contentDir), limits_(limits), errors_(errors) {}

    // Copies the file name, so that an error outlives the prefab cache its name may come from.
    // file must not be null.
    void error(const std::string* file, json::Pos pos, std::string path, std::string message) {
        errors_.push_back({*file, pos.line, pos.column, std::move(path), std::move(message)});
    }

    std::unique_ptr<Scene> buildScene(const Value& doc, const std::string* file, const std::string& defaultName,
                                      const std::function<void(float)>& progress);
    std::unique_ptr<SceneObject> buildPrefabFile(const Value& doc, const std::string* file);
    void resolveDeferred(const std::function<void(float)>& progress, float from, float to);

private:
    std::unique_ptr<SceneObject> buildObject(const Value& v, const std::string* file, const std::string& parentPath,
                                             const Scope* scope);
    std::unique_ptr<SceneObject> buildInstance(const ObjectKeys& keys, const std::string* file, const std::string& parentPath,
                                               const Scope* scope);
    void applyObjectKeys(SceneObject& o, const ObjectKeys& keys, const std::string* file, const std::string& path);
    void addComponents(SceneObject& o, const Value& list, const std::string* file, const std::string& path,
                       const Scope* scope);
    void addChildren(SceneObject& o, const Value& list, const std::string* file, const std::string& path,
                     const Scope* scope);
    void applyOverrides(SceneObject& root, const Value& list, const std::string* file, const std::string& path,
                        const std::string& prefabName, const Scope* scope);
    // objPath and typeName outlive the load: a deferred value renders its path only for a message.
    void setField(Component& c, const FieldInfo& f, const Value& v, const std::string* file, const std::string* objPath,
                  const std::string& typeName, const Scope* scope, bool defer);
    const PrefabDoc* prefab(const Value& ref, const std::string* file, const std::string& path, std::string& key);
    ValueContext context(const Scope* scope);
    SceneObject* findInScene(std::string_view path);

    fs::path contentDir_;
    PrefabLimits limits_;
    std::vector<LoadError>& errors_;
    // Set by buildScene only. It stays null for a prefab file, whose paths resolve through
    // Scope::prefabRoot instead.
    Scene* scene_ = nullptr;
    // A deque because deferred entries and callbacks keep pointers to its elements: adding at the
    // end does not move them, as it could in a vector. The same holds for paths_.
    std::deque<Scope> scopes_;
    std::map<std::string, PrefabDoc> prefabs_;  // cached for this load
    std::vector<std::string> prefabStack_;      // instances being built, to refuse cycles
    // Prefabs that instance others several times grow exponentially: a load stops expanding
    // past these bounds instead of exhausting memory.
    std::size_t instancedObjects_ = 0;
    bool expansionStopped_ = false;
    std::vector<Deferred> deferred_;
    std::deque<std::string> paths_;  // object paths that deferred values point at
    // For values that are read at once. It has no object lookup, because setField queues the
    // fields that need references.
    ValueContext plainContext_ = context(nullptr);
    // "A/B/C" to the object, built before the references resolve: a scene of thousands of
    // roots would otherwise scan them for every reference.
    std::unordered_map<std::string, SceneObject*> index_;
};

// One buffer serves the whole walk: each call appends its name and cuts back to mark on the way
// out. With "A" in the buffer, child B is entered as "A/B", and the buffer is "A" again for the
// next child.
void indexTree(SceneObject& o, std::string& path, std::unordered_map<std::string, SceneObject*>& index) {
    const std::size_t mark = path.size();
    if (!path.empty()) path += '/';
    path += o.name;
    // Each name along a path picks the first object of that name, as findChild does.
    if (index.emplace(path, &o).second)
        for (auto& c : o.children()) indexTree(*c, path, index);
    path.resize(mark);
}

SceneObject* Builder::findInScene(std::string_view path) {
    if (!scene_) return nullptr;
    // Filled at the first lookup and reused after that, so names and parents must not change while
    // references are being read. Index keys have no leading slash, which is why slashes are
    // stripped from the path below.
    if (index_.empty()) {
        std::string p;
        for (auto& r : scene_->roots()) indexTree(*r, p, index_);
    }
    while (!path.empty() && path.front() == '/') path.remove_prefix(1);
    if (path.empty()) return nullptr;
    auto it = index_.find(std::string(path));
    if (it != index_.end()) return it->second;
    // Paths with doubled or trailing slashes are not in the index.
    if (path.find("//") != std::string_view::npos || path.back() == '/') return scene_->find(path);
    return nullptr;
}

// The callbacks run later, when a value is read, and look at scope only then. That is why a
// context may be made for a scope whose prefabRoot is filled in afterwards, as long as the scope
// itself stays in place.
ValueContext Builder::context(const Scope* scope) {
    ValueContext ctx;
    if (scope) {
        ctx.objects = [this, scope](std::string_view path) -> SceneObject* {
            // Paths start at the root of this one instance, so two instances of the same prefab
            // each find their own objects.
            if (scope->prefab) return scope->prefabRoot ? scope->prefabRoot->findChild(path) : nullptr;
            return findInScene(path);
        };
    }
    ctx.assets = [this](const TypeDesc& type, const std::string& path, std::string& error) {
        return AssetCache::instance().load(contentDir_, path, type.cpp, error);
    };
    return ctx;
}

// Returns null only when the document is not an object. Any other problem is recorded and the
// scene still comes back, so a result that is not null says nothing about success; the caller has
// to look at the errors.
std::unique_ptr<Scene> Builder::buildScene(const Value& doc, const std::string* file, const std::string& defaultName,
                                           const std::function<void(float)>& progress) {
    if (!doc.isObject()) {
        error(file, doc.pos(), "", "expected a scene object {\"scene\": ..., \"objects\": [...]}, found " + json::describeFound(doc));
        return nullptr;
    }
    static const std::vector<std::string> keys = {"scene", "objects"};
    for (auto& m : doc.members())
        if (std::find(keys.begin(), keys.end(), m.key) == keys.end())
            error(file, m.keyPos, "", "unknown key " + inQuotes(m.key) + didYouMean(m.key, keys) +
                                          (m.key == "prefab" ? "" : "; a scene file has \"scene\" and \"objects\""));
    std::string name = defaultName;
    if (const Value* n = doc.find("scene")) {
        if (n->isString()) name = n->asString();
        else error(file, n->pos(), "", "scene: expected string, found " + json::describeFound(*n));
    }
    auto scene = std::make_unique<Scene>(name);
    scene_ = scene.get();
    const Scope* sceneScope = &scopes_.emplace_back();
    const Value* objects = doc.find("objects");
    if (!objects) {
        error(file, doc.pos(), "", "missing \"objects\" (the array of root objects)");
    } else if (!objects->isArray()) {
        error(file, objects->pos(), "", "objects: expected array, found " + json::describeFound(*objects));
    } else {
        const std::size_t n = objects->size();
        for (std::size_t i = 0; i < n; ++i) {
            // An entry that is not an object yields null and has already been reported; the other
            // roots are still built.
            if (auto o = buildObject(objects->items()[i], file, "", sceneScope)) scene->addRoot(std::move(o));
            // Objects take the share from 0.05 to 0.70. With four roots, the second one reports
            // 0.05 + 0.65 * 2 / 4 = 0.375.
            if (progress) progress(0.05f + 0.65f * static_cast<float>(i + 1) / static_cast<float>(n));
        }
    }
    // Has to wait for the last root, since a reference may name an object that comes later in the
    // file.
    resolveDeferred(progress, 0.7f, 1.0f);
    return scene;
}

// Checks a prefab file on its own, without a scene around it. The object is returned even when
// errors were recorded; null means that the file or its "prefab" value has the wrong shape.
std::unique_ptr<SceneObject> Builder::buildPrefabFile(const Value& doc, const std::string* file) {
    if (!doc.isObject() || !doc.find("prefab")) {
        error(file, doc.pos(), "", "expected a prefab file {\"prefab\": {...one object...}}");
        return nullptr;
    }
    for (auto& m : doc.members())
        if (m.key != "prefab") error(file, m.keyPos, "", "unknown key " + inQuotes(m.key) + "; a prefab file has only \"prefab\"");
    Scope* scope = &scopes_.emplace_back();
    scope->prefab = true;
    auto root = buildObject(*doc.find("prefab"), file, "", scope);
    // Must come before resolveDeferred, which would otherwise find no object for any path in this
    // scope.
    scope->prefabRoot = root.get();
    resolveDeferred({}, 0, 0);
    return root;
}

// Queue order decides which value stays. A prefab's own values are queued while it is built and
// the overrides of its instance after that, so if the prefab sets a field to 1 through the queue
// and the instance overrides it with 2, both are read and 2 is written last. For nested prefabs
// the outermost file comes last in the same way.
void Builder::resolveDeferred(const std::function<void(float)>& progress, float from, float to) {
    const std::size_t n = deferred_.size();
    index_.clear();
    const Scope* lastScope = nullptr;
    ValueContext ctx;
    for (std::size_t i = 0; i < n; ++i) {
        Deferred& d = deferred_[i];
        // The context depends on the scope alone, so neighbouring entries of one scope share it.
        // The test for i == 0 makes sure that the first entry gets a context even if its scope
        // were null, like lastScope.
        if (d.scope != lastScope || i == 0) {
            ctx = context(d.scope);
            lastScope = d.scope;
        }
        std::vector<ValueError> errs;
        readValue(*d.field->type, d.field->get(fieldOwner(*d.component)), *d.value, ctx, errs);
        for (auto& e : errs) error(d.file, e.pos, *d.objPath + " " + *d.typeName + "." + d.field->name + e.where, e.message);
        // Reports after every 256th value and after the last one: 600 values give calls after 256,
        // 512 and 600. With the range 0.7 to 1.0, the first of these is 0.7 + 0.3 * 256 / 600 =
        // 0.828.
        if (progress && (i % 256 == 255 || i + 1 == n))
            progress(from + (to - from) * static_cast<float>(i + 1) / static_cast<float>(n));
    }
    deferred_.clear();
}

// Builds one object with everything below it, recursing through addChildren and buildInstance.
// Only a value that is not an object gives null. After other errors the object is kept, with
// defaults where needed, so that its components and children are checked too.
std::unique_ptr<SceneObject> Builder::buildObject(const Value& v, const std::string* file, const std::string& parentPath,
                                                  const Scope* scope) {
    if (!v.isObject()) {
        error(file, v.pos(), parentPath, "expected an object {\"name\": ...}, found " + json::describeFound(v));
        return nullptr;
    }
    const ObjectKeys keys(v);
    const Value* n = keys.name;
    const bool instance = keys.prefab != nullptr;
    // A prefab file's own root is "/": paths inside it start there.
    const bool fileRoot = scope->prefab && parentPath.empty() && !instance;
    // An object without a usable name appears as "?" in messages, although it is created as
    // "Object".
    const std::string path = fileRoot ? "/" : childPath(parentPath, n && n->isString() ? n->asString() : "?");
    for (auto* m : keys.unknown)
        error(file, m->keyPos, path, "unknown object key " + inQuotes(m->key) + didYouMean(m->key, kObjectKeys));
    if (instance) return buildInstance(keys, file, parentPath, scope);

    std::string name = "Object";
    if (!n) error(file, v.pos(), path, "missing \"name\"");
    else if (!n->isString()) error(file, n->pos(), path, "name: expected string, found " + json::describeFound(*n));
    else name = n->asString();

    auto o = std::make_unique<SceneObject>(name);
    // Counts only objects that come out of a prefab expansion. Those written directly in the file
    // being loaded do not use up the limit.
    if (!prefabStack_.empty()) ++instancedObjects_;
    applyObjectKeys(*o, keys, file, path);
    if (const Value* ov = keys.overrides)
        error(file, ov->pos(), path, "\"overrides\" applies to prefab instances only (give \"prefab\")");
    if (const Value* cs = keys.components) addComponents(*o, *cs, file, path, scope);
    if (const Value* ch = keys.children) addChildren(*o, *ch, file, path, scope);
    return o;
}

// Returns the parsed prefab for a reference, or null when it cannot be used. key receives the
// normalised path, which the caller puts on prefabStack_. The returned pointer stays valid as long
// as the Builder, because a std::map does not move its entries.
const PrefabDoc* Builder::prefab(const Value& ref, const std::string* file, const std::string& path, std::string& key) {
    if (!ref.isString()) {
        error(file, ref.pos(), path, "prefab: expected a content-relative path, found " + json::describeFound(ref));
        return nullptr;
    }
    key = contentRelative(ref.asString());
    std::string refused;
    const auto resolved = resolveContentPath(contentDir_, ref.asString(), refused);
    if (key.empty() || !resolved) {
        error(file, ref.pos(), path, "prefab " + inQuotes(ref.asString()) + ": " + refused);
        return nullptr;
    }
    // The stack holds the prefabs being built, outermost first. With [a, b, c] on it, a reference
    // to b is reported as "b -> c -> b": the chain starts where the loop closes, not at a. Without
    // this check the recursion would end only at the limits in buildInstance.
    if (auto it = std::find(prefabStack_.begin(), prefabStack_.end(), key); it != prefabStack_.end()) {
        std::string chain;
        for (; it != prefabStack_.end(); ++it) chain += *it + " -> ";
        error(file, ref.pos(), path, "prefab cycle: " + chain + key);
        return nullptr;
    }
    // The entry exists before the file is read and remains after a failure. Later instances then
    // find it with ok false and get null without a second read, so a missing or malformed prefab
    // is reported at its first use.
    auto [it, fresh] = prefabs_.try_emplace(key);
    PrefabDoc& doc = it->second;
    if (fresh) {
        doc.name = key;
        std::string why;
        auto text = readFile(*resolved, why);
        if (!text) {
            error(file, ref.pos(), path,
                  "cannot open prefab " + inQuotes(key) + ": " + why + " in the content directory " +
                      inQuotes(contentDir_.generic_string()));
            return nullptr;
        }
        json::ParseResult r = json::parse(*text);
        if (!r) {
            // Problems inside the prefab carry the prefab's own name and position. Only a failure
            // to open it is placed at the reference.
            error(&doc.name, r.error->pos, "", r.error->message);
            return nullptr;
        }
        // The parsed document has to stay in the cache, because deferred values of each instance
        // point into it. Sharing it also means that a prefab used many times is parsed once.
        doc.root = std::move(*r.value);
        const Value* p = doc.root->find("prefab");
        if (!doc.root->isObject() || !p) {
            error(&doc.name, doc.root->pos(), "", "expected a prefab file {\"prefab\": {...one object...}}");
            return nullptr;
        }
        for (auto& m : doc.root->members())
            if (m.key != "prefab") error(&doc.name, m.keyPos, "", "unknown key " + inQuotes(m.key) + "; a prefab file has only \"prefab\"");
        doc.ok = true;
    }
    return doc.ok ? &doc : nullptr;
}

// Builds an instance in layers: the prefab's objects, then the instance's own keys, its
// components, the overrides and last its children. Overrides can therefore reach a component that
// the instance adds, but not a child that it adds.
std::unique_ptr<SceneObject> Builder::buildInstance(const ObjectKeys& keys, const std::string* file, const std::string& parentPath,
                                                    const Scope* scope) {
    const Value* n = keys.name;
    std::string guessName = n && n->isString() ? n->asString() : std::string();
    std::string key;
    const PrefabDoc* doc = prefab(*keys.prefab, file, childPath(parentPath, guessName.empty() ? "?" : guessName), key);

    // Checked before each expansion, with prefabStack_ holding the prefabs already open. With a
    // maxDepth of 2 and a and b open, an instance of c is refused and the chain in the message
    // reads "a -> b -> c". The flag keeps this to one message per load.
    if (doc && !expansionStopped_ &&
        (prefabStack_.size() >= limits_.maxDepth || instancedObjects_ >= limits_.maxInstancedObjects)) {
        expansionStopped_ = true;
        std::string chain;
        for (const std::string& k : prefabStack_) chain += k + " -> ";
        error(file, keys.prefab->pos(), childPath(parentPath, guessName.empty() ? "?" : guessName),
              prefabStack_.size() >= limits_.maxDepth
                  ? fmt::format("prefabs nested more than {} deep; loading stops here: {}{}", limits_.maxDepth, chain, key)
                  : fmt::format("prefab instances make more than {} objects; loading stops here: {}{}",
                                limits_.maxInstancedObjects, chain, key));
    }
    // From here on each further instance in this load becomes a plain object too, which ends the
    // growth while the rest of the file is still checked.
    if (expansionStopped_) doc = nullptr;

    std::unique_ptr<SceneObject> root;
    if (doc) {
        // A new scope per instance, even for a prefab used before, since each one has its own root
        // for paths to start from.
        Scope* inner = &scopes_.emplace_back();
        inner->prefab = true;
        // Stays on the stack only while the prefab's own content is built. The instance's
        // components and children, added further down, belong to the outer file and do not count
        // as nested in this prefab.
        prefabStack_.push_back(key);
        root = buildObject(*doc->root->find("prefab"), &doc->name, "", inner);
        prefabStack_.pop_back();
        inner->prefabRoot = root.get();
    }
    // Without the prefab the instance's own keys and children are still checked.
    if (!root) root = std::make_unique<SceneObject>(guessName.empty() ? "Object" : guessName);
    // An instance without a name goes by that of the prefab's root, which is known only now that
    // the root exists.
    const std::string path = childPath(parentPath, guessName.empty() ? root->name : guessName);
    applyObjectKeys(*root, keys, file, path);
    if (const Value* cs = keys.components) addComponents(*root, *cs, file, path, scope);
    if (const Value* ov = keys.overrides) {
        // Skipped when the prefab is not available: its objects are absent, so the overrides would
        // only produce further errors about missing objects on top of the real cause.
        if (doc) applyOverrides(*root, *ov, file, path, key, scope);
    }
    if (const Value* ch = keys.children) addChildren(*root, *ch, file, path, scope);
    return root;
}

// Writes only the keys that are present. An instance that gives just "position" keeps the
// rotation, scale, tag and layer of its prefab, and a new object keeps its defaults.
void Builder::applyObjectKeys(SceneObject& o, const ObjectKeys& keys, const std::string* file, const std::string& path) {
    // Returns whether the value was read without errors, so that values passed to a setter are
    // applied only when they are good. The empty context is enough because these types refer to
    // neither objects nor assets.
    auto readAs = [&](const TypeDesc& t, void* addr, const Value& val, const std::string& key) {
        std::vector<ValueError> errs;
        readValue(t, addr, val, ValueContext{}, errs);
        for (auto& e : errs) error(file, e.pos, path, key + e.where + ": " + e.message);
        return errs.empty();
    };
    if (const Value* n = keys.name) {
        if (n->isString()) o.name = n->asString();
        else error(file, n->pos(), path, "name: expected string, found " + json::describeFound(*n));
    }
    if (const Value* t = keys.tag) readAs(describe<std::string>(), &o.tag, *t, "tag");
    if (const Value* l = keys.layer) {
        // isInteger is tested before asInt is used. 31 is accepted; 32 or -1 is reported and
        // leaves the layer as it was.
        if (l->isInteger() && l->asInt() >= 0 && l->asInt() <= 31) o.layer = static_cast<int>(l->asInt());
        else error(file, l->pos(), path, "layer: expected an integer 0..31, found " + json::describeFound(*l));
    }
    if (const Value* a = keys.active) {
        // Read into a local first because the active state goes through setActive, which needs a
        // finished value.
        bool b = true;
        if (readAs(describe<bool>(), &b, *a, "active")) o.setActive(b);
    }
    if (const Value* p = keys.persistent) readAs(describe<bool>(), &o.persistent, *p, "persistent");
    // Shared by the three reads below; each setter runs only after its own read has succeeded.
    Vec3 vec;
    if (const Value* p = keys.position; p && readAs(describe<Vec3>(), &vec, *p, "position"))
        o.transform().setLocalPosition(vec);
    if (const Value* r = keys.rotation; r && readAs(describe<Vec3>(), &vec, *r, "rotation"))
        o.transform().setLocalEulerAngles(vec);
    if (const Value* s = keys.scale; s && readAs(describe<Vec3>(), &vec, *s, "scale"))
        o.transform().setLocalScale(vec);
}

// Reads a value into its field now, or queues it. A queued entry keeps the addresses of f, v,
// file, objPath and typeName, so none of them may be a temporary: callers pass the registry's
// type->name and a path held in paths_. Overrides set defer even for a plain number, so that they
// are written after queued values of the prefab.
void Builder::setField(Component& c, const FieldInfo& f, const Value& v, const std::string* file, const std::string* objPath,
                       const std::string& typeName, const Scope* scope, bool defer) {
    if (defer || needsReferences(*f.type)) {
        deferred_.push_back({&c, &f, &v, scope, file, objPath, &typeName});
        return;
    }
    std::vector<ValueError> errs;
    readValue(*f.type, f.get(fieldOwner(c)), v, plainContext_, errs);
    for (auto& e : errs) error(file, e.pos, *objPath + " " + typeName + "." + f.name + e.where, e.message);
}

// Adds the components in file order. A faulty entry is reported with its index, counted from 0,
// and skipped, so "components[2]" is the third entry whatever happened to the ones before it.
void Builder::addComponents(SceneObject& o, const Value& list, const std::string* file, const std::string& path,
                            const Scope* scope) {
    if (!list.isArray()) {
        error(file, list.pos(), path, "components: expected array, found " + json::describeFound(list));
        return;
    }
    // Stored once, at the first valid component, and shared by all fields of this object. Objects
    // without components add nothing to paths_.
    const std::string* objPath = nullptr;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const Value& cv = list.items()[i];
        auto at = [&] { return path + " components[" + std::to_string(i) + "]"; };
        if (!cv.isObject()) {
            error(file, cv.pos(), at(), "expected a component {\"type\": ...}, found " + json::describeFound(cv));
            continue;
        }
        const Value* tv = cv.find("type");
        if (!tv) {
            error(file, cv.pos(), at(), "missing \"type\" (a registered component type)");
            continue;
        }
        if (!tv->isString()) {
            error(file, tv->pos(), at(), "type: expected string, found " + json::describeFound(*tv));
            continue;
        }
        const std::string& typeName = tv->asString();
        const TypeInfo* type = Registry::instance().find(typeName);
        if (!type || type->kind != TypeInfo::Kind::Component) {
            error(file, tv->pos(), at(),
                  (type ? inQuotes(typeName) + " is a record type, not a component type"
                        : "unknown component type " + inQuotes(typeName) + didYouMean(typeName, componentTypeNames())));
            continue;
        }
        if (!type->factory) {
            error(file, tv->pos(), at(), "component type " + inQuotes(typeName) + " is abstract and cannot be placed");
            continue;
        }
        Component* c = o.addComponent(*type);
        if (!objPath) objPath = &paths_.emplace_back(path);
        auto base = [&] { return path + " " + typeName; };
        // Turns the whole component on or off, as opposed to setting a field. The isBehaviour test
        // has to come first, since the static_cast is valid only for a behaviour.
        auto setEnabled = [&](const Value::Member& m) {
            if (!c->isBehaviour()) error(file, m.keyPos, base(), "\"enabled\" applies to behaviours only; " + typeName + " is not one");
            else if (!m.value.isBool()) error(file, m.value.pos(), base() + ".enabled", "expected bool, found " + json::describeFound(m.value));
            else static_cast<Behaviour*>(c)->setEnabled(m.value.asBool());
        };
        // Spans the component's own members and those inside "fields", which are separate JSON
        // objects. For {"speed": 1, "fields": {"speed": 2}} the first one read is kept and the
        // second is reported. The views point at keys in the document, which outlives this list.
        std::vector<std::string_view> written;
        auto set = [&](const Value::Member& m) {
            const FieldInfo* f = type->findField(m.key);
            if (!f) {
                error(file, m.keyPos, base(), typeName + " has no field " + inQuotes(m.key) + didYouMean(m.key, fieldNames(*type)));
                return;
            }
            if (std::find(written.begin(), written.end(), m.key) != written.end()) {
                error(file, m.keyPos, base(), "field " + inQuotes(m.key) + " is given twice (beside and inside \"fields\")");
                return;
            }
            written.push_back(m.key);
            setField(*c, *f, m.value, file, objPath, type->name, scope, false);
        };
        // "fields" holds field values by name, so that a field named like a key of this format
        // ("type", "enabled") can be written; a type with a field of that name keeps it.
        const bool fieldsBlock = !type->findField("fields");
        for (auto& m : cv.members()) {
            if (m.key == "type") continue;
            // Beside "fields", this key always means the behaviour's switch. Inside "fields", a
            // field of that name takes precedence, so a type that has its own "enabled" field can
            // be given both.
            if (m.key == "enabled") {
                setEnabled(m);
                continue;
            }
            if (m.key == "fields" && fieldsBlock) {
                if (!m.value.isObject()) {
                    error(file, m.value.pos(), base() + ".fields",
                          "expected an object of field values, found " + json::describeFound(m.value));
                    continue;
                }
                for (auto& fm : m.value.members()) {
                    if (fm.key == "enabled" && !type->findField("enabled")) setEnabled(fm);
                    else set(fm);
                }
                continue;
            }
            set(m);
        }
    }
}

// Children are written in the same file as their parent and so share its scope. An entry for which
// buildObject returns null has been reported and is left out.
void Builder::addChildren(SceneObject& o, const Value& list, const std::string* file, const std::string& path,
                          const Scope* scope) {
    if (!list.isArray()) {
        error(file, list.pos(), path, "children: expected array, found " + json::describeFound(list));
        return;
    }
    for (auto& cv : list.items())
        if (auto child = buildObject(cv, file, path, scope)) o.addChild(std::move(child));
}

// Lists every descendant by its path relative to o, parents first and without a leading slash: a
// child A that holds B gives "A" and "A/B". Used to suggest a path when an override names an
// object that does not exist.
void collectPaths(const SceneObject& o, const std::string& prefix, std::vector<std::string>& out) {
    for (auto& c : o.children()) {
        const std::string p = prefix.empty() ? c->name : prefix + "/" + c->name;
        out.push_back(p);
        collectPaths(*c, p, out);
    }
}

// Applies the changes an instance makes inside its prefab. A faulty override is reported and
// skipped while the others go on. scope belongs to the file that holds the instance, so a
// reference written in an override resolves there and not inside the prefab.
void Builder::applyOverrides(SceneObject& root, const Value& list, const std::string* file, const std::string& path,
                             const std::string& prefabName, const Scope* scope) {
    if (!list.isArray()) {
        error(file, list.pos(), path, "overrides: expected array, found " + json::describeFound(list));
        return;
    }
    static const std::vector<std::string> keys = {"object", "component", "fields"};
    for (std::size_t i = 0; i < list.size(); ++i) {
        const Value& ov = list.items()[i];
        const std::string at = path + " overrides[" + std::to_string(i) + "]";
        if (!ov.isObject()) {
            error(file, ov.pos(), at, "expected an override {\"object\", \"component\", \"fields\"}, found " + json::describeFound(ov));
            continue;
        }
        bool ok = true;
        for (auto& m : ov.members())
            if (std::find(keys.begin(), keys.end(), m.key) == keys.end()) {
                error(file, m.keyPos, at, "unknown override key " + inQuotes(m.key) + didYouMean(m.key, keys));
                // Does not skip the override yet: the checks below still run and report their own
                // findings, and the override is dropped just before its fields are read.
                ok = false;
            }
        // Without an "object" key the override is meant for the root of the instance.
        SceneObject* target = &root;
        std::string targetPath = path;
        if (const Value* obj = ov.find("object")) {
            if (!obj->isString()) {
                error(file, obj->pos(), at, "object: expected a path inside the instance, found " + json::describeFound(*obj));
                continue;
            }
            target = root.findChild(obj->asString());
            if (!target) {
                std::vector<std::string> paths;
                collectPaths(root, "", paths);
                // Leading slashes are removed so that the text compares with the paths from
                // collectPaths, which have none.
                std::string rel = obj->asString();
                while (!rel.empty() && rel.front() == '/') rel.erase(0, 1);
                error(file, obj->pos(), at,
                      "no object " + inQuotes(obj->asString()) + " in prefab " + inQuotes(prefabName) + didYouMean(rel, paths));
                continue;
            }
            // The instance has not been added to its parent yet, so target->path() starts at the
            // instance's root. That part is cut off and the instance's path in the outer file is
            // put in its place for messages.
            if (target != &root) targetPath = path + target->path().substr(root.path().size());
        }
        const Value* cv = ov.find("component");
        const Value* fv = ov.find("fields");
        if (!cv || !cv->isString()) {
            error(file, cv ? cv->pos() : ov.pos(), at, "component: expected the type name of a component on the object");
            continue;
        }
        const TypeInfo* type = Registry::instance().find(cv->asString());
        if (!type || type->kind != TypeInfo::Kind::Component) {
            error(file, cv->pos(), at,
                  "unknown component type " + inQuotes(cv->asString()) + didYouMean(cv->asString(), componentTypeNames()));
            continue;
        }
        Component* c = target->getComponent(*type);
        if (!c) {
            error(file, cv->pos(), at, "object " + inQuotes(targetPath) + " has no " + type->name + " component");
            continue;
        }
        if (!fv || !fv->isObject()) {
            error(file, fv ? fv->pos() : ov.pos(), at, "fields: expected an object of field values");
            continue;
        }
        if (!ok) continue;
        const std::string base = targetPath + " " + type->name;
        for (auto& m : fv->members()) {
            // Takes effect at once rather than through the queue. It still wins over the prefab's
            // own setting, because the prefab has been built by now. On a component that is not a
            // behaviour, the key is looked up as an ordinary field.
            if (m.key == "enabled" && c->isBehaviour()) {
                if (m.value.isBool()) static_cast<Behaviour*>(c)->setEnabled(m.value.asBool());
                else error(file, m.value.pos(), base + ".enabled", "expected bool, found " + json::describeFound(m.value));
                continue;
            }
            const FieldInfo* f = type->findField(m.key);
            if (!f) {
                error(file, m.keyPos, base, type->name + " has no field " + inQuotes(m.key) + didYouMean(m.key, fieldNames(*type)));
                continue;
            }
            // After the prefab's own values, including its deferred ones.
            setField(*c, *f, m.value, file, &paths_.emplace_back(targetPath), type->name, scope, true);
        }
    }
}

// Tests only that both keys exist; readDataAssetDoc checks what they hold.
bool isDataAsset(const Value& doc) { return doc.isObject() && doc.find("type") && doc.find("fields"); }

// Null means that the asset could not be made or that one of its fields failed. An unknown
// top-level key is recorded but does not by itself lead to null, so callers must look at errors as
// well as at the result.
std::shared_ptr<Asset> readDataAssetDoc(const Value& doc, const std::string* file, const fs::path& contentDir,
                                        std::type_index expected, std::vector<LoadError>& errors) {
    auto fail = [&](json::Pos pos, std::string path, std::string message) {
        errors.push_back({*file, pos.line, pos.column, std::move(path), std::move(message)});
    };
    if (!isDataAsset(doc)) {
        fail(doc.pos(), "", "expected a data asset {\"type\": ..., \"fields\": {...}}");
        return nullptr;
    }
    for (auto& m : doc.members())
        if (m.key != "type" && m.key != "fields")
            fail(m.keyPos, "", "unknown key " + inQuotes(m.key) + "; a data asset has \"type\" and \"fields\"");
    const Value& tv = *doc.find("type");
    const Value& fv = *doc.find("fields");
    if (!tv.isString()) {
        fail(tv.pos(), "", "type: expected string, found " + json::describeFound(tv));
        return nullptr;
    }
    const TypeInfo* type = Registry::instance().find(tv.asString());
    if (!type || !type->isAsset) {
        std::vector<std::string> names;
        for (auto* t : Registry::instance().types())
            if (t->isAsset) names.push_back(t->name);
        fail(tv.pos(), "", (type ? inQuotes(tv.asString()) + " is not a data asset type" : "unknown data asset type " + inQuotes(tv.asString())) +
                               didYouMean(tv.asString(), names));
        return nullptr;
    }
    // Asset itself as the expected type accepts any data asset, which is what validation passes.
    // Otherwise the written type must satisfy isA for the expected one; an expected type that is
    // not registered is always a mismatch.
    if (expected != std::type_index(typeid(Asset))) {
        const TypeInfo* want = Registry::instance().find(expected);
        if (!want || !type->isA(*want)) {
            fail(tv.pos(), "", "the asset is a " + type->name + ", expected a " + (want ? want->name : std::string("different type")));
            return nullptr;
        }
    }
    if (!fv.isObject()) {
        fail(fv.pos(), "", "fields: expected an object of field values, found " + json::describeFound(fv));
        return nullptr;
    }
    // Registered asset records make themselves as their Asset base.
    std::shared_ptr<Asset> asset = std::static_pointer_cast<Asset>(type->makeRecord());
    // Only asset lookup is provided, since a data asset has no scene whose objects it could name.
    ValueContext ctx;
    ctx.assets = [&contentDir](const TypeDesc& t, const std::string& path, std::string& error) {
        return AssetCache::instance().load(contentDir, path, t.cpp, error);
    };
    // The list may already hold entries, such as unknown keys found above, so the count is
    // compared rather than tested for zero.
    const std::size_t before = errors.size();
    for (auto& m : fv.members()) {
        const FieldInfo* f = type->findField(m.key);
        if (!f) {
            fail(m.keyPos, type->name, type->name + " has no field " + inQuotes(m.key) + didYouMean(m.key, fieldNames(*type)));
            continue;
        }
        std::vector<ValueError> errs;
        readValue(*f->type, f->get(static_cast<void*>(asset.get())), m.value, ctx, errs);
        for (auto& e : errs) fail(e.pos, type->name + "." + m.key + e.where, e.message);
    }
    if (errors.size() != before) return nullptr;
    return asset;
}

// The same problem found in every instance of a prefab is reported once.
void dedupe(std::vector<LoadError>& errors) {
    // The key holds copies, which is why e can be moved from after the insert. Paths inside a
    // prefab start at its own root, not at the instance, so repeats from several instances match
    // in every part. The first of each stays, in the original order.
    std::set<std::tuple<std::string, int, int, std::string, std::string>> seen;
    std::vector<LoadError> out;
    for (auto& e : errors)
        if (seen.insert({e.file, e.line, e.column, e.path, e.message}).second) out.push_back(std::move(e));
    errors = std::move(out);
}

// Cuts at the first dot, not the last: "levels/intro.scene.json" gives "intro". A name that starts
// with a dot is kept whole, so that the result does not become empty.
std::string stemOf(std::string_view fileName) {
    std::string stem = fs::path(std::string(fileName)).filename().string();
    if (auto dot = stem.find('.'); dot != std::string::npos && dot > 0) stem.erase(dot);
    return stem;
}

}  // namespace

SceneLoader::SceneLoader(fs::path contentDir) : contentDir_(std::move(contentDir)) {}

SceneLoadResult SceneLoader::loadText(std::string_view text, std::string_view fileName) const {
    // The loader runs on the background load's thread, where an escaping exception would end the
    // program: whatever goes wrong becomes an error of this file.
    try {
        return loadTextUnguarded(text, fileName);
    } catch (const std::exception& e) {
        // Errors gathered before the exception are gone with the inner call's result; this one,
        // without a position, is what the caller gets.
        SceneLoadResult r;
        r.errors.push_back({std::string(fileName), 0, 0, "", std::string("loading stopped: ") + e.what()});
        return r;
    }
}

// Progress runs from 0 to 0.05 for parsing, to 0.70 for building objects and to 1.0 for
// references. An empty progress callback is allowed, hence the test before each call.
SceneLoadResult SceneLoader::loadTextUnguarded(std::string_view text, std::string_view fileName) const {
    SceneLoadResult result;
    const std::string file(fileName);
    if (progress) progress(0.0f);
    json::ParseResult parsed = json::parse(text);
    if (!parsed) {
        result.errors.push_back({file, parsed.error->pos.line, parsed.error->pos.column, "", parsed.error->message});
        return result;
    }
    if (progress) progress(0.05f);
    // The Builder writes to result.errors and keeps pointers into parsed and to file. All three
    // are declared before it and are therefore destroyed after it.
    Builder b(contentDir_, limits, result.errors);
    auto scene = b.buildScene(*parsed.value, &file, stemOf(fileName), progress);
    dedupe(result.errors);
    // Any error withholds the scene, even a single unknown key. The scene built so far is then
    // freed on return, without ever having run.
    if (result.errors.empty() && scene) {
        scene->setFile(file);
        result.scene = std::move(scene);
    }
    if (progress) progress(1.0f);
    return result;
}

// Messages name the file relative to the content directory where possible, and the loaded scene
// keeps that same name as its file().
SceneLoadResult SceneLoader::loadFile(const fs::path& file) const {
    const std::string name = displayName(file, contentDir_);
    std::string why;
    auto text = readFile(file, why);
    if (!text) {
        SceneLoadResult r;
        r.errors.push_back({name, 0, 0, "", "cannot open scene file: " + why});
        return r;
    }
    return loadText(*text, name);
}

// The top-level keys choose the kind of file: "prefab" first, then "type" together with "fields",
// and a scene for anything else. A document with none of these keys is therefore reported as a
// faulty scene. Objects are really built, so components, prefabs and references are checked as in
// a load, and then discarded.
std::vector<LoadError> SceneLoader::validateText(std::string_view text, std::string_view fileName) const {
    const std::string file(fileName);
    json::ParseResult parsed = json::parse(text);
    if (!parsed) return {{file, parsed.error->pos.line, parsed.error->pos.column, "", parsed.error->message}};
    const Value& doc = *parsed.value;
    std::vector<LoadError> errors;
    if (doc.isObject() && doc.find("prefab")) {
        Builder b(contentDir_, limits, errors);
        b.buildPrefabFile(doc, &file);
    } else if (isDataAsset(doc)) {
        readDataAssetDoc(doc, &file, contentDir_, typeid(Asset), errors);
    } else {
        Builder b(contentDir_, limits, errors);
        b.buildScene(doc, &file, stemOf(fileName), {});
    }
    dedupe(errors);
    return errors;
}

std::vector<LoadError> SceneLoader::validateFile(const fs::path& file) const {
    const std::string name = displayName(file, contentDir_);
    std::string why;
    auto text = readFile(file, why);
    if (!text) return {{name, 0, 0, "", "cannot open file: " + why}};
    return validateText(*text, name);
}

// Loads one data asset and fits all problems into a single string. Here any recorded error
// discards the asset, including an unknown top-level key that readDataAssetDoc lets pass. On
// success, error is left untouched.
std::shared_ptr<Asset> readDataAsset(const fs::path& file, const fs::path& contentDir, std::type_index expected,
                                     std::string& error) {
    const std::string name = displayName(file, contentDir);
    std::string why;
    auto text = readFile(file, why);
    if (!text) {
        error = why;
        return nullptr;
    }
    std::vector<LoadError> errors;
    std::shared_ptr<Asset> asset;
    json::ParseResult parsed = json::parse(*text);
    if (!parsed) errors.push_back({name, parsed.error->pos.line, parsed.error->pos.column, "", parsed.error->message});
    else asset = readDataAssetDoc(*parsed.value, &name, contentDir, expected, errors);
    if (!errors.empty()) {
        // Cleared first because the loop uses emptiness to decide whether a "; " is needed; text
        // left by the caller would otherwise end up in front of the first message.
        error.clear();
        for (auto& e : errors) error += (error.empty() ? "" : "; ") + e.format();
        return nullptr;
    }
    return asset;
}

}  // namespace longshot
