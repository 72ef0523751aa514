// Reading field values from JSON: every form of every kind, collecting every problem.
#include "platform/runtime/value_io.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <set>

#include <fmt/format.h>

#include "platform/runtime/assets.h"
#include "platform/runtime/component.h"
#include "platform/runtime/event_list.h"
#include "platform/runtime/paths.h"
#include "platform/runtime/scene_object.h"

namespace longshot {

namespace {

using json::Kind;
using json::Value;

std::string inQuotes(std::string_view s) { return "\"" + std::string(s) + "\""; }

// Shared wording for type mismatches. The caller supplies what was wanted, and json::describeFound
// describes what stood there instead.
std::string expected(std::string_view what, const Value& v) {
    return "expected " + std::string(what) + ", found " + json::describeFound(v);
}

// Where below the value being read ("[2].Xp"), rendered only when a message needs it.
struct Where {
    // Marks a frame without an index. Zero cannot serve, because it is a valid array position.
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    // Borrowed pointer to the enclosing frame, which must outlive this one. That holds because
    // frames are locals or temporaries passed down the call stack, so never store a Where beyond
    // the call that receives it.
    const Where* up = nullptr;
    std::string_view prefix;  // the root's
    // A view into the caller's text, usually a JSON member key, so the JSON value must stay alive
    // while the frame is in use.
    std::string_view key;
    std::size_t index = kNone;

    Where at(std::size_t i) const {
        Where w;
        w.up = this;
        w.index = i;
        return w;
    }
    Where field(std::string_view k) const {
        Where w;
        w.up = this;
        w.key = k;
        return w;
    }
    // Recurses to the root first, so the pieces come out from left to right. With prefix "Items",
    // at(2) and then field("Xp") give "Items", "[2]" and ".Xp", joined as "Items[2].Xp". A root
    // frame has neither index nor key and yields just its prefix.
    std::string str() const {
        std::string s = up ? up->str() : std::string(prefix);
        if (index != kNone) s += "[" + std::to_string(index) + "]";
        else if (!key.empty()) s += "." + std::string(key);
        return s;
    }
};

// Holds the state shared by one read: how to resolve references, and the list that problems are
// appended to. A helper that returns nullopt or nullptr has already reported why, so callers skip
// the store and add no second message. Reading then carries on with the next item, which is how
// one pass collects many problems. Both members are references and must outlive the reader.
struct Reader {
    const ValueContext& ctx;
    std::vector<ValueError>& errors;

    // The position comes from v, so pass the innermost value at fault rather than its container.
    void fail(const Value& v, const Where& where, std::string message) {
        errors.push_back({v.pos(), where.str(), std::move(message)});
    }

    std::optional<double> number(const Value& v, const Where& where) {
        if (!v.isNumber()) {
            fail(v, where, expected("number", v));
            return std::nullopt;
        }
        return v.asNumber();
    }

    std::optional<float> floatValue(const Value& v, const Where& where) {
        auto d = number(v, where);
        if (!d) return std::nullopt;
        const float f = static_cast<float>(*d);
        // A double beyond float range turns into infinity when narrowed: 1e39 is a valid JSON
        // number but is refused here. Values too small for a float merely round towards zero and
        // pass.
        if (!std::isfinite(f)) {
            fail(v, where, json::describeFound(v) + " is out of range for float");
            return std::nullopt;
        }
        return f;
    }

    // Both bounds are inclusive. The text in what is used when v is no integer at all; a range
    // failure prints the bounds instead.
    std::optional<std::int64_t> integer(const Value& v, const Where& where, std::int64_t lo, std::int64_t hi,
                                        std::string_view what = "integer") {
        if (!v.isInteger()) {
            fail(v, where, expected(what, v));
            return std::nullopt;
        }
        const std::int64_t i = v.asInt();
        if (i < lo || i > hi) {
            fail(v, where, fmt::format("{} is out of range {}..{}", json::describeFound(v), lo, hi));
            return std::nullopt;
        }
        return i;
    }

    // [x, y, ...] with between minN and maxN numbers; returns how many were read, 0 on error.
    std::size_t floats(const Value& v, const Where& where, std::size_t minN, std::size_t maxN, float* out,
                       std::string_view form) {
        if (!v.isArray() || v.size() < minN || v.size() > maxN) {
            // The item count is added just for arrays, where the type was right and the length was
            // wrong.
            fail(v, where, expected(form, v) + (v.isArray() ? fmt::format(" of {} items", v.size()) : ""));
            return 0;
        }
        bool ok = true;
        // Goes on after a bad item so that each one gets its own message. By then out may be
        // partly filled, so callers pass a local buffer and copy it when the result is non-zero.
        // Zero can mean failure because the callers here ask for at least two numbers.
        for (std::size_t i = 0; i < v.size(); ++i) {
            auto f = floatValue(v.items()[i], where.at(i));
            if (f) out[i] = *f;
            else ok = false;
        }
        return ok ? v.size() : 0;
    }

    // Gives 0..15, or -1 for a character that is no hex digit.
    static int hexDigit(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }

    // Both written forms end as four floats in 0..1. Strings are read as hex bytes; arrays go
    // through floats() and then a range check.
    std::optional<Color> color(const Value& v, const Where& where) {
        constexpr std::string_view form = "a colour [r, g, b], [r, g, b, a] or \"#RRGGBB\" / \"#RRGGBBAA\"";
        if (v.isString()) {
            const std::string& s = v.asString();
            if ((s.size() == 7 || s.size() == 9) && s[0] == '#') {
                // Alpha starts at 1, so the six-digit form gives an opaque colour.
                float c[4] = {1, 1, 1, 1};
                bool ok = true;
                // Each step takes the two digits after position i, which skips the '#'. For
                // "#FF8000", i = 0 reads FF as 1.0, i = 2 reads 80 as 128/255, about 0.502, and i
                // = 4 reads 00 as 0. At i = 6 the test 7 < 7 ends the loop; with nine characters
                // it runs once more, for alpha.
                for (std::size_t i = 0; i + 1 < s.size(); i += 2) {
                    const int hi = hexDigit(s[i + 1]), lo = hexDigit(s[i + 2]);
                    if (hi < 0 || lo < 0) ok = false;
                    else c[i / 2] = static_cast<float>(hi * 16 + lo) / 255.0f;
                }
                // A bad digit falls through to the same message as a wrong length or a missing
                // '#'.
                if (ok) return Color{c[0], c[1], c[2], c[3]};
            }
            fail(v, where, expected(form, v));
            return std::nullopt;
        }
        if (!v.isArray()) {
            fail(v, where, expected(form, v));
            return std::nullopt;
        }
        // With three items floats() leaves c[3] alone, so alpha stays 1.
        float c[4] = {1, 1, 1, 1};
        if (!floats(v, where, 3, 4, c, form)) return std::nullopt;
        // Checks as many components as were given and stops at the first one outside 0..1. The hex
        // form needs no such check, since a byte divided by 255 cannot leave that range.
        for (std::size_t i = 0; i < v.size(); ++i)
            if (c[i] < 0 || c[i] > 1) {
                fail(v.items()[i], where.at(i),
                     "colour components are 0..1, found " + json::describeFound(v.items()[i]));
                return std::nullopt;
            }
        return Color{c[0], c[1], c[2], c[3]};
    }

    // Accepts the whole mask as one integer or as a list of layer numbers. An empty list gives an
    // empty mask, and repeating a layer changes nothing because the bits are combined with OR.
    std::optional<LayerMask> layerMask(const Value& v, const Where& where) {
        if (v.isInteger()) {
            // The upper bound is the largest unsigned 32-bit number, so negative values and
            // anything wider are reported instead of being cut down by the cast.
            auto i = integer(v, where, 0, 0xFFFFFFFFll);
            if (!i) return std::nullopt;
            return static_cast<LayerMask>(*i);
        }
        if (!v.isArray()) {
            fail(v, where, expected("a layer mask (an integer bit set or an array of layers 0..31)", v));
            return std::nullopt;
        }
        LayerMask m = 0;
        bool ok = true;
        for (std::size_t i = 0; i < v.size(); ++i) {
            auto l = integer(v.items()[i], where.at(i), 0, 31, "layer number");
            if (l) m |= layerBit(static_cast<int>(*l));
            else ok = false;
        }
        // One bad layer number rejects the whole mask; a partial mask would silently select
        // different layers.
        if (!ok) return std::nullopt;
        return m;
    }

    // Takes a value name or its number. When the type has no enum info, names cannot be looked up,
    // so integers are accepted unchecked and strings are refused.
    std::optional<std::int64_t> enumValue(const TypeDesc& type, const Value& v, const Where& where) {
        const EnumInfo* e = type.enumInfo();
        if (v.isString() && e) {
            if (const std::int64_t* val = e->valueOf(v.asString())) return *val;
            // Gathers the known names so that didYouMean can suggest one for the misspelt name.
            std::vector<std::string> names;
            for (auto& [n, val] : e->values) names.push_back(n);
            fail(v, where, "no value " + inQuotes(v.asString()) + " in " + e->name + didYouMean(v.asString(), names));
            return std::nullopt;
        }
        if (v.isInteger()) {
            // With enum info present, a number must belong to a named value. A combination of
            // values that has no name of its own is therefore refused.
            if (!e || e->nameOf(v.asInt())) return v.asInt();
            fail(v, where, fmt::format("{} has no value {}", e->name, v.asInt()));
            return std::nullopt;
        }
        fail(v, where, expected(e ? "a value name of " + e->name : std::string("integer"), v));
        return std::nullopt;
    }

    // Resolves a path to a scene object; nullptr means the failure has been reported. JSON null is
    // an error here, so callers for which null means "no object" must test for it first.
    SceneObject* object(const Value& v, const Where& where) {
        if (!v.isString()) {
            fail(v, where, expected("an object path (string) or null", v));
            return nullptr;
        }
        // Without an object resolver there is no scene to look in, as when a value is read outside
        // one. This differs from a path that was looked up and not found, so it gets its own
        // message.
        if (!ctx.objects) {
            fail(v, where, "scene objects cannot be referred to here (found " + json::describeFound(v) + ")");
            return nullptr;
        }
        SceneObject* o = ctx.objects(v.asString());
        if (!o) fail(v, where, "no object at " + inQuotes(v.asString()));
        return o;
    }

    static std::string typeLabel(const TypeDesc& type) {
        const TypeInfo* t = type.typeInfo();
        return t ? t->name : std::string("matching");
    }

    // A component is written as the path of its object; the field's type decides which component
    // is meant. The first one that is not destroyed and that type.accepts approves is taken, so
    // with two matches the order of components() decides.
    Component* component(const TypeDesc& type, const Value& v, const Where& where) {
        SceneObject* o = object(v, where);
        if (!o) return nullptr;
        for (auto& c : o->components())
            if (!c->destroyed() && type.accepts && type.accepts(c.get())) return c.get();
        // Lists what the object does have, which helps tell a wrong path from a missing component.
        std::string has;
        for (auto& c : o->components()) has += (has.empty() ? "" : ", ") + c->typeName();
        fail(v, where,
             "object " + inQuotes(v.asString()) + " has no " + typeLabel(type) + " component" +
                 (has.empty() ? " (it has none)" : " (it has " + has + ")"));
        return nullptr;
    }

    std::shared_ptr<Asset> asset(const TypeDesc& type, const Value& v, const Where& where) {
        if (!v.isString()) {
            fail(v, where, expected("an asset path (string) or null", v));
            return nullptr;
        }
        std::string error;
        std::shared_ptr<Asset> a;
        // A resolver in the context takes precedence. Without one the path is loaded through the
        // shared asset cache, relative to the content directory.
        if (ctx.assets) a = ctx.assets(type, v.asString(), error);
        else a = AssetCache::instance().load(contentDir(), v.asString(), type.cpp, error);
        if (!a) fail(v, where, "cannot load asset " + inQuotes(v.asString()) + ": " + error);
        return a;
    }

    // These three call each other: read() calls itself for list items and record fields and hands
    // event lists to readEventList(), which uses readArg() for fixed arguments, which in turn uses
    // read() for plain kinds.
    void read(const TypeDesc& type, void* addr, const Value& v, const Where& where);
    void readEventList(const TypeDesc& type, EventListBase& list, const Value& v, const Where& where);
    std::optional<Arg> readArg(const TypeDesc* type, const Value& v, const Where& where);
};

// The object at addr must already exist and have the C++ type that type.kind implies, since each
// case casts without checking. A value that fails leaves a simple field as it was. Lists and
// records are filled piece by piece, so after errors they can hold a mix of new and old values.
void Reader::read(const TypeDesc& type, void* addr, const Value& v, const Where& where) {
    switch (type.kind) {
        case FieldKind::Bool:
            if (v.isBool()) *static_cast<bool*>(addr) = v.asBool();
            else fail(v, where, expected("bool", v));
            return;
        case FieldKind::Int:
            // The bounds are those of int, so the narrowing cast below cannot change the number.
            if (auto i = integer(v, where, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()))
                *static_cast<int*>(addr) = static_cast<int>(*i);
            return;
        case FieldKind::Float:
            if (auto f = floatValue(v, where)) *static_cast<float*>(addr) = *f;
            return;
        case FieldKind::Double:
            if (auto d = number(v, where)) *static_cast<double*>(addr) = *d;
            return;
        case FieldKind::String:
            if (v.isString()) *static_cast<std::string*>(addr) = v.asString();
            else fail(v, where, expected("string", v));
            return;
        case FieldKind::Vec2: {
            // Read into a local array first, so that a vector with one bad component leaves the
            // field untouched.
            float f[2];
            if (floats(v, where, 2, 2, f, "[x, y]")) *static_cast<Vec2*>(addr) = Vec2(f[0], f[1]);
            return;
        }
        case FieldKind::Vec3: {
            float f[3];
            if (floats(v, where, 3, 3, f, "[x, y, z]")) *static_cast<Vec3*>(addr) = Vec3(f[0], f[1], f[2]);
            return;
        }
        case FieldKind::Vec4: {
            float f[4];
            if (floats(v, where, 4, 4, f, "[x, y, z, w]")) *static_cast<Vec4*>(addr) = Vec4(f[0], f[1], f[2], f[3]);
            return;
        }
        case FieldKind::Color:
            if (auto c = color(v, where)) *static_cast<Color*>(addr) = *c;
            return;
        case FieldKind::Quat: {
            float f[4];
            if (!floats(v, where, 4, 4, f, "a quaternion [x, y, z, w]")) return;
            // Files hold x, y, z, w, but the glm constructor takes w first. The identity [0, 0, 0,
            // 1] thus becomes Quat(1, 0, 0, 0); passing the array straight through would give a
            // different rotation.
            const Quat q(f[3], f[0], f[1], f[2]);
            // Normalizing divides by the length, so a quaternion of almost no length has to be
            // stopped here. Other lengths are fine: [0, 0, 0, 2] is stored as the identity.
            if (glm::length(q) < 1e-6f) {
                fail(v, where, "a quaternion must not be zero");
                return;
            }
            *static_cast<Quat*>(addr) = glm::normalize(q);
            return;
        }
        case FieldKind::LayerMask:
            if (auto m = layerMask(v, where)) *static_cast<LayerMask*>(addr) = *m;
            return;
        case FieldKind::Enum:
            if (auto e = enumValue(type, v, where)) type.enumSet(addr, *e);
            return;
        case FieldKind::List: {
            if (!v.isArray()) {
                fail(v, where, expected(type.fixedSize >= 0 ? fmt::format("array of {} items", type.fixedSize) : "array", v));
                return;
            }
            std::size_t n = v.size();
            if (type.fixedSize >= 0 && n != static_cast<std::size_t>(type.fixedSize)) {
                fail(v, where, fmt::format("expected exactly {} items, found {}", type.fixedSize, n));
                // After a length mismatch the items that have a slot are still read, so their own
                // problems show up in the same pass. With a fixed size of 3, five items give n =
                // 3, and two items give n = 2 with the last slot unchanged.
                n = std::min(n, static_cast<std::size_t>(type.fixedSize));
            } else {
                // The list gets its new length before any item is read, because read() writes into
                // elements that already exist. An empty array therefore empties the list.
                type.listResize(addr, n);
            }
            for (std::size_t i = 0; i < n; ++i)
                read(*type.element, type.listAt(addr, i), v.items()[i], where.at(i));
            return;
        }
        case FieldKind::Record: {
            const TypeInfo* info = type.typeInfo();
            if (!info) {
                fail(v, where, "the record type of this field is not registered");
                return;
            }
            if (!v.isObject()) {
                fail(v, where, expected("an object with the fields of " + info->name, v));
                return;
            }
            // Walks the members of the JSON object, not the fields of the type. Fields the file
            // leaves out keep the value they had, which lets a file state just what differs.
            for (auto& m : v.members()) {
                const FieldInfo* f = info->findField(m.key);
                if (!f) {
                    std::vector<std::string> names;
                    for (auto* fi : info->allFields()) names.push_back(fi->name);
                    // Bypasses fail() in order to report the position of the key, which is what is
                    // wrong here, rather than that of its value.
                    errors.push_back({m.keyPos, where.str(), info->name + " has no field " + inQuotes(m.key) + didYouMean(m.key, names)});
                    continue;
                }
                read(*f->type, f->get(addr), m.value, where.field(m.key));
            }
            return;
        }
        case FieldKind::ObjectRef: {
            auto* ref = static_cast<Ref<SceneObject>*>(addr);
            // Null clears the reference, while a path that cannot be resolved leaves the old one
            // in place.
            if (v.isNull()) ref->reset();
            else if (SceneObject* o = object(v, where)) ref->reset(o);
            return;
        }
        case FieldKind::ComponentRef:
            // Component references are stored by their concrete type, so they are set through this
            // hook; without it even null is refused.
            if (!type.refSet) {
                fail(v, where, "this component reference cannot be set from a file");
                return;
            }
            if (v.isNull()) type.refSet(addr, nullptr);
            else if (Component* c = component(type, v, where)) type.refSet(addr, c);
            return;
        case FieldKind::AssetRef: {
            // Stays empty for JSON null, so the store below then clears the field.
            std::shared_ptr<Asset> a;
            if (!v.isNull()) {
                a = asset(type, v, where);
                if (!a) return;
            }
            // Without a setter the storage is a plain shared_ptr<Asset>. With one, the setter
            // decides whether the loaded asset suits the field and returns false if it does not.
            if (!type.assetSet) {
                *static_cast<std::shared_ptr<Asset>*>(addr) = a;
            } else if (!type.assetSet(addr, a)) {
                fail(v, where, "asset " + inQuotes(v.asString()) + " is not a " + type.name());
            }
            return;
        }
        case FieldKind::EventList:
            // Event-list storage is EventList or EventListT<A>, both with EventListBase first.
            readEventList(type, *static_cast<EventListBase*>(addr), v, where);
            return;
    }
}

// Each entry is checked in full and kept only if nothing was wrong with it. A value that is not an
// array leaves the list as it was; otherwise the accepted entries replace the old ones, even when
// some were dropped.
void Reader::readEventList(const TypeDesc& type, EventListBase& list, const Value& v, const Where& where) {
    if (!v.isArray()) {
        fail(v, where, expected("an event list (array of entries)", v));
        return;
    }
    std::vector<EventEntry> entries;
    for (std::size_t i = 0; i < v.size(); ++i) {
        const Value& e = v.items()[i];
        const Where at = where.at(i);
        if (!e.isObject()) {
            fail(e, at, expected("an entry {\"target\", \"op\", ...}", e));
            continue;
        }
        // Serves both as the set of allowed keys and as the source of spelling suggestions, so a
        // new entry key must be added here as well as being read below.
        static const std::vector<std::string> keys = {"target", "component", "op", "arg", "passArg"};
        // Any problem clears this flag, but the checks go on so that one entry can report several
        // mistakes at once.
        bool ok = true;
        for (auto& m : e.members())
            if (std::find(keys.begin(), keys.end(), m.key) == keys.end()) {
                errors.push_back({m.keyPos, at.str(), "unknown entry key " + inQuotes(m.key) + didYouMean(m.key, keys)});
                ok = false;
            }
        EventEntry entry;
        const Value* target = e.find("target");
        const Value* comp = e.find("component");
        const Value* op = e.find("op");
        const Value* arg = e.find("arg");
        const Value* pass = e.find("passArg");

        SceneObject* obj = nullptr;
        if (!target) {
            fail(e, at, "missing \"target\" (the path of the object to call)");
            // JSON null is refused by object(), so an entry must name a real target.
            ok = false;
        } else if ((obj = object(*target, at.field("target")))) {
            entry.target.reset(obj);
            // The path is kept beside the reference so that the entry can still be written out
            // when the target is gone.
            entry.targetPath = target->asString();
        } else {
            ok = false;
        }

        const TypeInfo* compType = nullptr;
        if (comp) {
            if (!comp->isString()) {
                fail(*comp, at.field("component"), expected("a component type name", *comp));
                ok = false;
            } else {
                compType = Registry::instance().find(comp->asString());
                // The registry holds other kinds of type too, so finding the name is not enough.
                if (!compType || compType->kind != TypeInfo::Kind::Component) {
                    std::vector<std::string> names;
                    for (auto* t : Registry::instance().types())
                        if (t->kind == TypeInfo::Kind::Component) names.push_back(t->name);
                    fail(*comp, at.field("component"),
                         "unknown component type " + inQuotes(comp->asString()) + didYouMean(comp->asString(), names));
                    ok = false;
                } else {
                    entry.componentType = compType->name;
                    // Without a target there is nothing to search, and that has been reported. The
                    // type is still known, so the operation name can be checked below.
                    if (obj) {
                        Component* c = obj->getComponent(*compType);
                        if (!c) {
                            fail(*comp, at.field("component"),
                                 "object " + inQuotes(entry.targetPath) + " has no " + compType->name + " component");
                            ok = false;
                        }
                        entry.component.reset(c);
                    }
                }
            }
        }

        const TypeDesc* argType = nullptr;
        // Needed beside argType, because a null argType also describes a known operation that
        // takes no argument. The argument checks run only when the operation was found.
        bool opKnown = false;
        if (!op) {
            fail(e, at, "missing \"op\" (the operation to call)");
            ok = false;
        } else if (!op->isString()) {
            fail(*op, at.field("op"), expected("an operation name", *op));
            ok = false;
        } else if (comp && !compType) {
            // Falling through to the object's own operations would add a misleading second
            // message, as the entry did name a component.
            ok = false;  // already reported
        } else if (compType) {
            entry.opName = op->asString();
            entry.op = compType->findOp(entry.opName);
            if (!entry.op) {
                std::vector<std::string> names;
                for (auto* o : compType->allOps()) names.push_back(o->name);
                fail(*op, at.field("op"), compType->name + " has no operation " + inQuotes(entry.opName) + didYouMean(entry.opName, names));
                ok = false;
            } else {
                argType = entry.op->arg;
                opKnown = true;
            }
        } else {
            // With no "component" key the operation is looked up among those of the object itself.
            entry.opName = op->asString();
            entry.objectOp = Registry::instance().findObjectOp(entry.opName);
            if (!entry.objectOp) {
                std::vector<std::string> names;
                for (auto& o : Registry::instance().objectOps()) names.push_back(o.name);
                std::string list;
                for (auto& n : names) list += (list.empty() ? "" : ", ") + n;
                fail(*op, at.field("op"),
                     "objects have no operation " + inQuotes(entry.opName) + didYouMean(entry.opName, names) +
                         "; without \"component\" the operation is one of the object's own (" + list + ")");
                ok = false;
            } else {
                argType = entry.objectOp->arg;
                opKnown = true;
            }
        }

        // "passArg": false counts the same as leaving the key out, so it may stand beside a fixed
        // "arg".
        bool passed = false;
        if (pass) {
            if (!pass->isBool()) {
                fail(*pass, at.field("passArg"), expected("bool", *pass));
                ok = false;
            } else {
                passed = pass->asBool();
            }
        }
        if (opKnown) {
            const std::string opLabel = inQuotes(entry.opName);
            // The conflict is tested first, as the branches below assume at most one source for
            // the argument. They then cover an operation without a parameter, a fixed argument, a
            // passed argument, and a parameter left without a source.
            if (arg && passed) {
                fail(*arg, at.field("arg"), "give either \"arg\" or \"passArg\": true, not both");
                ok = false;
            } else if (!argType) {
                if (arg) {
                    fail(*arg, at.field("arg"), "operation " + opLabel + " takes no argument, found " + json::describeFound(*arg));
                    ok = false;
                } else if (passed) {
                    fail(*pass, at.field("passArg"), "operation " + opLabel + " takes no argument; remove \"passArg\"");
                    ok = false;
                }
            } else if (arg) {
                if (auto a = readArg(argType, *arg, at.field("arg"))) {
                    entry.argMode = EventEntry::ArgMode::Fixed;
                    entry.fixed = std::move(*a);
                } else {
                    ok = false;
                }
            } else if (passed) {
                // Passing needs an event that supplies something, and then a kind the operation
                // can take. Both are known at load time, so a mismatch is reported here rather
                // than when the event fires.
                if (!type.eventArg) {
                    fail(*pass, at.field("passArg"), "this event list passes no argument; give a fixed \"arg\" instead");
                    ok = false;
                } else if (!argFits(*type.eventArg, *argType)) {
                    fail(*pass, at.field("passArg"),
                         "this event list passes " + type.eventArg->name() + ", but operation " + opLabel + " takes " +
                             argType->name());
                    ok = false;
                } else {
                    entry.argMode = EventEntry::ArgMode::Passed;
                }
            } else {
                fail(e, at, "operation " + opLabel + " takes an argument (" + argType->name() +
                                "): give a fixed \"arg\" or \"passArg\": true");
                ok = false;
            }
        }
        if (ok) entries.push_back(std::move(entry));
    }
    // Swapped in at the end, so the list never holds half-read entries.
    list.entries = std::move(entries);
}

std::optional<Arg> Reader::readArg(const TypeDesc* type, const Value& v, const Where& where) {
    // read() returns nothing, so success is judged by whether the error list grew. The list may
    // already hold errors: with 2 before and 3 after, this argument failed even though the earlier
    // two have nothing to do with it.
    const std::size_t before = errors.size();
    auto done = [&](Arg a) -> std::optional<Arg> {
        if (errors.size() != before) return std::nullopt;
        return a;
    };
    // A null type means the operation has no parameter, and then JSON null is the one accepted
    // value.
    if (!type) {
        if (v.isNull()) return Arg{};
        fail(v, where, "this operation takes no argument, found " + json::describeFound(v));
        return std::nullopt;
    }
    switch (type->kind) {
        case FieldKind::Bool: { bool b = false; read(*type, &b, v, where); return done(b); }
        case FieldKind::Int: { int i = 0; read(*type, &i, v, where); return done(i); }
        case FieldKind::Float: { float f = 0; read(*type, &f, v, where); return done(f); }
        // Checked as a double but carried as a float, so precision beyond float is lost.
        case FieldKind::Double: { double d = 0; read(*type, &d, v, where); return done(static_cast<float>(d)); }
        case FieldKind::String: { std::string s; read(*type, &s, v, where); return done(s); }
        case FieldKind::Vec2: { Vec2 x{}; read(*type, &x, v, where); return done(x); }
        case FieldKind::Vec3: { Vec3 x{}; read(*type, &x, v, where); return done(x); }
        case FieldKind::Vec4: { Vec4 x{}; read(*type, &x, v, where); return done(x); }
        case FieldKind::Color: { Color x{}; read(*type, &x, v, where); return done(x); }
        case FieldKind::Quat: { Quat x{1, 0, 0, 0}; read(*type, &x, v, where); return done(x); }
        case FieldKind::LayerMask: { LayerMask m = 0; read(*type, &m, v, where); return done(static_cast<int>(m)); }
        case FieldKind::Enum: {
            // Calls enumValue() directly because there is no typed enum storage for read() to
            // write to; the argument carries the number as an int.
            auto e = enumValue(*type, v, where);
            if (!e) return std::nullopt;
            return Arg(static_cast<int>(*e));
        }
        case FieldKind::ObjectRef: {
            // Gives an empty object reference, which is still an argument and differs from the
            // empty Arg used for operations without a parameter. The component and asset cases do
            // likewise.
            if (v.isNull()) return Arg(Ref<SceneObject>());
            SceneObject* o = object(v, where);
            if (!o) return std::nullopt;
            return Arg(Ref<SceneObject>(o));
        }
        case FieldKind::ComponentRef: {
            if (v.isNull()) return Arg(Ref<Component>());
            Component* c = component(*type, v, where);
            if (!c) return std::nullopt;
            return Arg(Ref<Component>(c));
        }
        case FieldKind::AssetRef: {
            if (v.isNull()) return Arg(std::shared_ptr<Asset>());
            auto a = asset(*type, v, where);
            if (!a) return std::nullopt;
            return Arg(std::move(a));
        }
        // These kinds are refused outright; their values can reach an argument only when an event
        // passes them.
        case FieldKind::List:
        case FieldKind::Record:
        case FieldKind::EventList:
            fail(v, where, "a " + type->name() + " cannot be written as a fixed argument");
            return std::nullopt;
    }
    return std::nullopt;
}

// Joins the problems into one line, and gives an empty string when there are none, which callers
// treat as success.
std::string joinErrors(const std::vector<ValueError>& errors) {
    std::string out;
    for (auto& e : errors) {
        if (!out.empty()) out += "; ";
        // A path that starts at a field has a leading dot, which is dropped: ".Speed" prints as
        // "Speed: ...", while "[2].Xp" stays whole.
        if (!e.where.empty()) out += (e.where.front() == '.' ? e.where.substr(1) : e.where) + ": ";
        out += e.message;
    }
    return out;
}

// Walks the type, not a value. The set is shared by the whole walk, so a record that contains
// itself through a list cannot recurse forever.
bool needsReferencesImpl(const TypeDesc& t, std::set<const TypeDesc*>& seen) {
    switch (t.kind) {
        case FieldKind::ObjectRef:
        case FieldKind::ComponentRef:
        case FieldKind::EventList: return true;
        // A list needs references exactly when its elements do, so an empty list of object
        // references still counts.
        case FieldKind::List: return needsReferencesImpl(*t.element, seen);
        case FieldKind::Record: {
            // Returning false is no verdict on the record: its first visit looks at each field
            // until one needs references, and that answer reaches the top.
            if (!seen.insert(&t).second) return false;  // a record that holds itself: decided by its other fields
            const TypeInfo* info = t.typeInfo();
            if (!info) return false;
            for (auto* f : info->allFields())
                if (needsReferencesImpl(*f->type, seen)) return true;
            return false;
        }
        default: return false;
    }
}

}  // namespace

// Appends to errors without clearing it, so one list can gather the problems of several values.
// The text in where is put before each reported path.
void readValue(const TypeDesc& type, void* addr, const json::Value& v, const ValueContext& ctx,
               std::vector<ValueError>& errors, const std::string& where) {
    Where root;
    root.prefix = where;
    Reader{ctx, errors}.read(type, addr, v, root);
}

// Returns an empty string on success. Otherwise it returns the joined problems, and the parts that
// were read correctly have still been stored.
std::string fromJson(const TypeDesc& type, void* addr, const json::Value& v, const RefResolver& refs) {
    std::vector<ValueError> errors;
    // No asset resolver is given, so asset paths go to the shared cache.
    ValueContext ctx{refs, {}};
    readValue(type, addr, v, ctx, errors);
    return joinErrors(errors);
}

std::optional<Arg> argFromJson(const TypeDesc* argType, const json::Value& v, const ValueContext& ctx,
                               std::string& error) {
    std::vector<ValueError> errors;
    auto a = Reader{ctx, errors}.readArg(argType, v, Where{});
    // Assigned on success too, which clears any text left over from an earlier call.
    error = joinErrors(errors);
    return a;
}

std::optional<Arg> argFromJson(const TypeDesc* argType, const json::Value& v, const RefResolver& refs,
                               std::string& error) {
    return argFromJson(argType, v, ValueContext{refs, {}}, error);
}

// Tells whether an event's value can feed an operation's parameter, judged by kind. The relation
// has a direction: an Int may feed a Float parameter, but a Float may not feed an Int one.
bool argFits(const TypeDesc& passed, const TypeDesc& param) {
    const FieldKind p = passed.kind;
    auto among = [&](std::initializer_list<FieldKind> ks) { return std::find(ks.begin(), ks.end(), p) != ks.end(); };
    switch (param.kind) {
        case FieldKind::Bool: return among({FieldKind::Bool, FieldKind::Int, FieldKind::Enum, FieldKind::LayerMask});
        case FieldKind::Int:
        case FieldKind::LayerMask: return among({FieldKind::Int, FieldKind::Bool, FieldKind::Enum, FieldKind::LayerMask});
        case FieldKind::Enum:
            // Two enums match only if they are the same C++ type, since equal numbers in different
            // enums mean different things. Plain integers and masks are let through.
            if (p == FieldKind::Enum) return passed.cpp == param.cpp;
            return among({FieldKind::Int, FieldKind::LayerMask});
        case FieldKind::Float:
        case FieldKind::Double: return among({FieldKind::Float, FieldKind::Double, FieldKind::Int});
        case FieldKind::ObjectRef:
        // Objects and components are interchangeable at this level; the concrete component type is
        // not compared here.
        case FieldKind::ComponentRef: return among({FieldKind::ObjectRef, FieldKind::ComponentRef});
        case FieldKind::List:
        case FieldKind::Record:
        case FieldKind::EventList: return false;
        // The remaining kinds, such as strings, vectors and colours, have no conversions and must
        // match exactly.
        default: return p == param.kind;
    }
}

bool needsReferences(const TypeDesc& type) {
    std::set<const TypeDesc*> seen;
    return needsReferencesImpl(type, seen);
}

}  // namespace longshot
