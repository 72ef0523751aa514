/*
 * Defines the variant that carries one operation argument and the two templates that move C++
 * values in and out of it. toArg picks an alternative from the static type of the value, and
 * fromArg picks a conversion from the parameter type and checks at run time which alternative is
 * held. Both decide by an if constexpr chain, so the order of the branches matters: the narrow
 * cases stand before the general ones that would also match. Types without an alternative of their
 * own travel in AnyValue and come out again only as exactly the same type.
 */
#pragma once
// The value an operation receives: from a scene file's fixed argument, an event list's
// invocation, the scenario runner or the inspector.
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <typeindex>
#include <variant>

#include "platform/runtime/assets.h"
#include "platform/runtime/handle.h"
#include "platform/runtime/math.h"

namespace longshot {

class Asset;
class Component;
class SceneObject;

// Any other value an event list passes (a contact record, say), kept with its type.
struct AnyValue {
    // Stays void for a default-made value, which therefore matches no class type in fromArg.
    std::type_index type = typeid(void);
    // The shared_ptr remembers how to delete the real type although it points to void.
    std::shared_ptr<const void> value;
};

using Arg = std::variant<std::monostate, bool, int, float, std::string, Vec2, Vec3, Vec4, Color, Quat,
                         Ref<SceneObject>, Ref<Component>, std::shared_ptr<Asset>, AnyValue>;

struct ArgumentError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

std::string describe(const Arg& a);

namespace detail {
Component* componentOf(const Arg& a, const std::type_info& want,
                       Component* (*cast)(Component*));
[[noreturn]] void badArg(const Arg& a, const char* want);
SceneObject* objectOf(const Arg& a);
}  // namespace detail

// Converts an argument to an operation's parameter type; throws ArgumentError when it can't.
template <class P>
P fromArg(const Arg& a) {
    using T = std::remove_cvref_t<P>;
    // Tested before the integral branch, since bool is an integral type too; here an int counts as
    // true unless it is 0.
    if constexpr (std::is_same_v<T, bool>) {
        if (auto* v = std::get_if<bool>(&a)) return *v;
        if (auto* v = std::get_if<int>(&a)) return *v != 0;
        detail::badArg(a, "bool");
    } else if constexpr (std::is_enum_v<T>) {
        // The number is cast without checking that it names an enumerator.
        if (auto* v = std::get_if<int>(&a)) return static_cast<T>(*v);
        detail::badArg(a, "enum");
    } else if constexpr (std::is_integral_v<T>) {
        // Narrower types wrap instead of throwing: 300 for an unsigned 8-bit parameter arrives as
        // 44.
        if (auto* v = std::get_if<int>(&a)) return static_cast<T>(*v);
        if (auto* v = std::get_if<bool>(&a)) return static_cast<T>(*v);
        detail::badArg(a, "int");
    } else if constexpr (std::is_floating_point_v<T>) {
        if (auto* v = std::get_if<float>(&a)) return static_cast<T>(*v);
        // Whole numbers are accepted for a float parameter, so 3 becomes 3.0. The reverse is
        // refused: an int parameter given a float throws rather than dropping the fraction.
        if (auto* v = std::get_if<int>(&a)) return static_cast<T>(*v);
        detail::badArg(a, "float");
    } else if constexpr (std::is_same_v<T, std::string>) {
        if (auto* v = std::get_if<std::string>(&a)) return *v;
        detail::badArg(a, "string");
    } else if constexpr (std::is_same_v<T, Vec2> || std::is_same_v<T, Vec3> || std::is_same_v<T, Vec4> ||
                         std::is_same_v<T, Color> || std::is_same_v<T, Quat>) {
        if (auto* v = std::get_if<T>(&a)) return *v;
        detail::badArg(a, "vector");
    } else if constexpr (std::is_same_v<T, SceneObject*>) {
        return detail::objectOf(a);
    } else if constexpr (std::is_same_v<T, Ref<SceneObject>>) {
        return Ref<SceneObject>(fromArg<SceneObject*>(a));
    } else if constexpr (std::is_pointer_v<T> && std::is_base_of_v<Component, std::remove_pointer_t<T>>) {
        using C = std::remove_cv_t<std::remove_pointer_t<T>>;
        // componentOf is not a template, so the type test is handed over as a function that
        // returns its own argument or null. The pointer stays a Component* until this static_cast,
        // which the dynamic_cast test has already justified.
        return static_cast<T>(detail::componentOf(a, typeid(C), [](Component* c) -> Component* {
            return dynamic_cast<C*>(c) ? c : nullptr;
        }));
    } else if constexpr (std::is_lvalue_reference_v<P> && std::is_base_of_v<Component, T>) {
        // Goes through the pointer conversion, but a reference cannot be null, so an argument of
        // nothing, which a pointer parameter accepts, throws here.
        T* p = fromArg<T*>(a);
        if (!p) detail::badArg(a, "component");
        return *p;
    } else if constexpr (std::is_same_v<T, std::shared_ptr<Asset>>) {
        if (auto* v = std::get_if<std::shared_ptr<Asset>>(&a)) return *v;
        detail::badArg(a, "asset");
    } else if constexpr (requires { typename T::AssetType; }) {
        // Matches handle types by their AssetType member. No argument gives an empty handle.
        if (std::holds_alternative<std::monostate>(a)) return T();
        if (auto* v = std::get_if<std::shared_ptr<Asset>>(&a)) {
            auto typed = std::dynamic_pointer_cast<typename T::AssetType>(*v);
            // A null asset also makes the cast null, and that is allowed through as an empty
            // handle; only a real asset of another type is an error.
            if (*v && !typed) detail::badArg(a, "asset of another type");
            return T(typed);
        }
        detail::badArg(a, "asset");
    } else if constexpr (std::is_class_v<T> && std::is_copy_constructible_v<T>) {
        // The cast from void is valid only because the stored type is exactly T; a class derived
        // from T is refused.
        if (auto* v = std::get_if<AnyValue>(&a); v && v->type == std::type_index(typeid(T)) && v->value)
            return *static_cast<const T*>(v->value.get());
        detail::badArg(a, typeid(T).name());
    } else {
        // The condition depends on T, so it fails when this branch is instantiated and not
        // whenever the header is read.
        static_assert(sizeof(T) == 0, "unsupported operation argument type");
    }
}

// Wraps a value for fromArg to unpack. Wider numbers are narrowed to int or float. Components and
// scene objects, by pointer or reference, become a Ref to the original rather than a copy, and
// constness is cast away because Ref holds a mutable pointer. The last branch puts the value into
// a shared const T tagged with its type.
template <class A>
Arg toArg(A&& value) {
    using T = std::remove_cvref_t<A>;
    if constexpr (std::is_same_v<T, bool>) return Arg(value);
    else if constexpr (std::is_enum_v<T>) return Arg(static_cast<int>(value));
    else if constexpr (std::is_integral_v<T>) return Arg(static_cast<int>(value));
    else if constexpr (std::is_floating_point_v<T>) return Arg(static_cast<float>(value));
    else if constexpr (std::is_same_v<T, const char*> || std::is_same_v<T, char*>) return Arg(std::string(value));
    else if constexpr (std::is_pointer_v<T> && std::is_base_of_v<SceneObject, std::remove_cv_t<std::remove_pointer_t<T>>>)
        return Arg(Ref<SceneObject>(const_cast<SceneObject*>(value)));
    else if constexpr (std::is_pointer_v<T> && std::is_base_of_v<Component, std::remove_cv_t<std::remove_pointer_t<T>>>)
        return Arg(Ref<Component>(const_cast<std::remove_cv_t<std::remove_pointer_t<T>>*>(value)));
    else if constexpr (std::is_base_of_v<Component, T>) return Arg(Ref<Component>(const_cast<T*>(&value)));
    else if constexpr (std::is_base_of_v<SceneObject, T>) return Arg(Ref<SceneObject>(const_cast<T*>(&value)));
    else if constexpr (requires { typename T::AssetType; }) return Arg(std::static_pointer_cast<Asset>(value.shared()));
    else if constexpr (std::is_constructible_v<Arg, A&&>) return Arg(std::forward<A>(value));
    else return Arg(AnyValue{typeid(T), std::make_shared<const T>(std::forward<A>(value))});
}

}  // namespace longshot
