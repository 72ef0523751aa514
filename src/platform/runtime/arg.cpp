/*
 * Turns an Arg into readable text and does the part of argument conversion that needs no template.
 * Lookup follows one rule: nothing, or an empty reference, yields a null pointer, while a value of
 * the wrong kind ends in an ArgumentError. The fromArg template in the header calls these helpers
 * and adds the static type, and the error text is built by the same describe function that callers
 * can use directly.
 */
#include "platform/runtime/arg.h"

#include <fmt/format.h>

#include "platform/runtime/assets.h"
#include "platform/runtime/component.h"
#include "platform/runtime/scene_object.h"

namespace longshot {

std::string describe(const Arg& a) {
    // One overload per alternative of Arg, so that each is matched exactly; without the int one,
    // for example, an int could convert to bool or float.
    struct V {
        std::string operator()(std::monostate) const { return "nothing"; }
        std::string operator()(bool b) const { return b ? "true" : "false"; }
        std::string operator()(int i) const { return std::to_string(i); }
        std::string operator()(float f) const { return fmt::format("{}", f); }
        std::string operator()(const std::string& s) const { return "\"" + s + "\""; }
        std::string operator()(const Vec2& v) const { return fmt::format("({}, {})", v.x, v.y); }
        std::string operator()(const Vec3& v) const { return fmt::format("({}, {}, {})", v.x, v.y, v.z); }
        std::string operator()(const Vec4& v) const { return fmt::format("({}, {}, {}, {})", v.x, v.y, v.z, v.w); }
        std::string operator()(const Color& c) const { return fmt::format("colour({}, {}, {}, {})", c.r, c.g, c.b, c.a); }
        std::string operator()(const Quat& q) const { return fmt::format("quaternion({}, {}, {}, {})", q.x, q.y, q.z, q.w); }
        std::string operator()(const Ref<SceneObject>& o) const { return o ? "object " + o->path() : "no object"; }
        std::string operator()(const Ref<Component>& c) const { return c ? c->describe() : "no component"; }
        std::string operator()(const std::shared_ptr<Asset>& a) const { return a ? "asset " + a->assetPath : "no asset"; }
        std::string operator()(const AnyValue& v) const { return std::string("a value of type ") + v.type.name(); }
    };
    return std::visit(V{}, a);
}

namespace detail {

// A string argument on given to a bool parameter reads: expected bool argument, got "on".
[[noreturn]] void badArg(const Arg& a, const char* want) {
    throw ArgumentError(fmt::format("expected {} argument, got {}", want, describe(a)));
}

// A component stands for the object it sits on, so either kind of reference can fill an object
// parameter.
SceneObject* objectOf(const Arg& a) {
    if (auto* v = std::get_if<Ref<SceneObject>>(&a)) return v->get();
    if (auto* v = std::get_if<Ref<Component>>(&a)) return *v ? &(*v)->object() : nullptr;
    if (std::holds_alternative<std::monostate>(a)) return nullptr;
    badArg(a, "object");
}

Component* componentOf(const Arg& a, const std::type_info& want, Component* (*cast)(Component*)) {
    if (std::holds_alternative<std::monostate>(a)) return nullptr;
    if (auto* c = std::get_if<Ref<Component>>(&a)) {
        if (!*c) return nullptr;
        // The referenced component itself wins over its siblings; after that the first match in
        // component order is taken.
        if (Component* ok = cast(c->get())) return ok;
        // A component of another type: look on its object for the one wanted.
        for (auto& other : (*c)->object().components())
            if (Component* ok = cast(other.get())) return ok;
        badArg(a, want.name());
    }
    if (auto* o = std::get_if<Ref<SceneObject>>(&a)) {
        if (!*o) return nullptr;
        for (auto& other : (*o)->components())
            if (Component* ok = cast(other.get())) return ok;
    }
    // Reached by an object without a matching component as well as by plain values such as
    // numbers.
    badArg(a, "component");
}

}  // namespace detail
}  // namespace longshot
