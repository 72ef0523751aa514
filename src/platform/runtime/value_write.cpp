// Writing field values as JSON, in the forms the reader takes back.
#include "platform/runtime/value_io.h"

#include <charconv>
#include <cmath>
#include <cstdint>

#include "platform/runtime/assets.h"
#include "platform/runtime/component.h"
#include "platform/runtime/event_list.h"
#include "platform/runtime/scene_object.h"

namespace longshot {

namespace {

using json::Value;

// Floats print by their shortest exact form, so 0.1f reads back as 0.1, not 0.100000001.
Value floatJson(float f) {
    // JSON has no notation for infinity or NaN, so null stands in for them.
    if (!std::isfinite(f)) return Value::null();
    char buf[32];
    // The float is turned into its shortest text and that text is parsed as a double. Widening the
    // float directly would carry its rounding error into the file. The shortest form of a float
    // fits easily into 32 characters.
    auto r = std::to_chars(buf, buf + sizeof buf, f);
    double d = 0;
    std::from_chars(buf, r.ptr, d);
    return Value::number(d);
}

// Reads n floats that must lie next to each other in memory, starting at f.
Value floatsJson(const float* f, std::size_t n) {
    std::vector<Value> items;
    for (std::size_t i = 0; i < n; ++i) items.push_back(floatJson(f[i]));
    return Value::array(std::move(items));
}

Value pathOf(const SceneObject* o) { return o ? Value::string(o->path()) : Value::null(); }

Value entriesJson(const EventListBase& list) {
    std::vector<Value> items;
    for (auto& e : list.entries) {
        std::vector<Value::Member> m;
        SceneObject* target = e.target.get();
        // A live target is asked for its current path, so an object that was moved or renamed is
        // written where it is now. The stored path is the fallback when the target no longer
        // exists.
        m.push_back({"target", {}, Value::string(target ? target->path() : e.targetPath)});
        // Left out for the object's own operations; the reader takes a missing key to mean exactly
        // that.
        if (!e.componentType.empty()) m.push_back({"component", {}, Value::string(e.componentType)});
        m.push_back({"op", {}, Value::string(e.opName)});
        // At most one of the two argument keys is written, because the reader refuses an entry
        // that has both. An operation without an argument gets neither.
        if (e.argMode == EventEntry::ArgMode::Fixed) m.push_back({"arg", {}, argToJson(e.fixed)});
        if (e.argMode == EventEntry::ArgMode::Passed) m.push_back({"passArg", {}, Value::boolean(true)});
        items.push_back(Value::object(std::move(m)));
    }
    return Value::array(std::move(items));
}

}  // namespace

// The counterpart of readValue(): the same switch over kinds, calling itself for list items and
// record fields. The object at addr must have the C++ type that type.kind implies.
json::Value toJson(const TypeDesc& type, const void* addr) {
    switch (type.kind) {
        case FieldKind::Bool: return Value::boolean(*static_cast<const bool*>(addr));
        case FieldKind::Int: return Value::integer(*static_cast<const int*>(addr));
        case FieldKind::Float: return floatJson(*static_cast<const float*>(addr));
        case FieldKind::Double: {
            const double d = *static_cast<const double*>(addr);
            return std::isfinite(d) ? Value::number(d) : Value::null();
        }
        case FieldKind::String: return Value::string(*static_cast<const std::string*>(addr));
        // Vectors are passed as a pointer to x, which relies on their components being stored one
        // after another.
        case FieldKind::Vec2: return floatsJson(&static_cast<const Vec2*>(addr)->x, 2);
        case FieldKind::Vec3: return floatsJson(&static_cast<const Vec3*>(addr)->x, 3);
        case FieldKind::Vec4: return floatsJson(&static_cast<const Vec4*>(addr)->x, 4);
        case FieldKind::Color: {
            const Color& c = *static_cast<const Color*>(addr);
            const float f[4] = {c.r, c.g, c.b, c.a};
            return floatsJson(f, 4);
        }
        case FieldKind::Quat: {
            const Quat& q = *static_cast<const Quat*>(addr);
            // Copied by name into the x, y, z, w order that the reader expects, so the result does
            // not depend on how glm arranges a quaternion in memory.
            const float f[4] = {q.x, q.y, q.z, q.w};
            return floatsJson(f, 4);
        }
        case FieldKind::LayerMask: return Value::integer(*static_cast<const LayerMask*>(addr));
        case FieldKind::Enum: {
            const std::int64_t v = type.enumGet(addr);
            const EnumInfo* e = type.enumInfo();
            // Names are preferred because they survive renumbering; a value without a name is
            // written as its number.
            if (const std::string* n = e ? e->nameOf(v) : nullptr) return Value::string(*n);
            return Value::integer(v);
        }
        case FieldKind::List: {
            std::vector<Value> items;
            const std::size_t n = type.listSize(addr);
            // The cast is there because listAt takes a non-const pointer; the element is only
            // read.
            for (std::size_t i = 0; i < n; ++i) items.push_back(toJson(*type.element, type.listAt(const_cast<void*>(addr), i)));
            return Value::array(std::move(items));
        }
        case FieldKind::Record: {
            const TypeInfo* info = type.typeInfo();
            std::vector<Value::Member> m;
            // An unregistered record type has no known fields and comes out as an empty object.
            // For a registered one each field is written, whether or not it was changed.
            if (info)
                for (auto* f : info->allFields()) m.push_back({f->name, {}, toJson(*f->type, f->get(addr))});
            return Value::object(std::move(m));
        }
        case FieldKind::ObjectRef: return pathOf(static_cast<const Ref<SceneObject>*>(addr)->get());
        case FieldKind::ComponentRef: {
            Component* c = type.refGet ? type.refGet(addr) : nullptr;
            // Just the path of the owning object is written. The reader finds the component again
            // through the field's type, taking the first one that matches.
            return c ? pathOf(&c->object()) : Value::null();
        }
        case FieldKind::AssetRef: {
            // Mirrors the reader: without a getter the storage is taken to be a plain
            // shared_ptr<Asset>.
            std::shared_ptr<Asset> a = type.assetGet ? type.assetGet(addr) : *static_cast<const std::shared_ptr<Asset>*>(addr);
            return a ? Value::string(a->assetPath) : Value::null();
        }
        case FieldKind::EventList: return entriesJson(*static_cast<const EventListBase*>(addr));
    }
    return Value::null();
}

// The visitor has one overload for each form an argument can take. A new alternative in Arg needs
// its own overload here, or it may fail to compile or be converted to another type.
json::Value argToJson(const Arg& a) {
    struct V {
        Value operator()(std::monostate) const { return Value::null(); }
        Value operator()(bool b) const { return Value::boolean(b); }
        // Enum arguments also arrive here, since readArg() stores them as int. They are written as
        // numbers, which enumValue() accepts as well as names.
        Value operator()(int i) const { return Value::integer(i); }
        Value operator()(float f) const { return floatJson(f); }
        Value operator()(const std::string& s) const { return Value::string(s); }
        Value operator()(const Vec2& v) const { return floatsJson(&v.x, 2); }
        Value operator()(const Vec3& v) const { return floatsJson(&v.x, 3); }
        Value operator()(const Vec4& v) const { return floatsJson(&v.x, 4); }
        Value operator()(const Color& c) const {
            const float f[4] = {c.r, c.g, c.b, c.a};
            return floatsJson(f, 4);
        }
        Value operator()(const Quat& q) const {
            const float f[4] = {q.x, q.y, q.z, q.w};
            return floatsJson(f, 4);
        }
        Value operator()(const Ref<SceneObject>& o) const { return pathOf(o.get()); }
        Value operator()(const Ref<Component>& c) const { return c ? pathOf(&c->object()) : Value::null(); }
        Value operator()(const std::shared_ptr<Asset>& x) const { return x ? Value::string(x->assetPath) : Value::null(); }
        // Passed records (contacts and the like) have no file form.
        Value operator()(const AnyValue&) const { return Value::null(); }
    };
    return std::visit(V{}, a);
}

}  // namespace longshot
