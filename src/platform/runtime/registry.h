#pragma once
// The reflection registry: every component type, plain record and enum registers its name, its
// base, its fields and its public operations. Scene files, event lists, delayed calls, named
// messages, the scenario runner and the inspector all go through it.
//
// Registration sits next to the class, one line per field or operation:
//
//   LONGSHOT_REGISTER(GamePlayManager) {
//       registerComponent<GamePlayManager, QX_Behaviour>("GamePlayManager")
//           .field("info", &GamePlayManager::info)
//           .op("Pause", &GamePlayManager::Pause);
//   }
#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "platform/runtime/arg.h"
#include "platform/runtime/assets.h"
#include "platform/runtime/component.h"
#include "platform/runtime/event_list.h"
#include "platform/runtime/handle.h"
#include "platform/runtime/math.h"
#include "platform/runtime/scene_object.h"

namespace longshot {

struct TypeInfo;
struct EnumInfo;

// Editor annotations derive from this; the runtime only stores them.
struct Annotation {
    virtual ~Annotation() = default;
};
using AnnotationList = std::vector<std::shared_ptr<const Annotation>>;

enum class FieldKind {
    Bool, Int, Float, Double, String, Vec2, Vec3, Vec4, Color, Quat, LayerMask, Enum,
    List,          // std::vector<E> (or std::array<E, N> with fixedSize = N)
    ObjectRef,     // Ref<SceneObject>
    ComponentRef,  // Ref<C>
    AssetRef,      // AssetRef<T>
    Record,        // a registered plain struct
    EventList,     // EventList or EventListT<A>
};

struct TypeDesc {
    FieldKind kind{};
    std::type_index cpp = typeid(void);  // component, record, enum or asset type
    const TypeDesc* element = nullptr;   // List
    int fixedSize = -1;                  // List backed by std::array
    const TypeDesc* eventArg = nullptr;  // EventListT<A>: A's description; EventList: null

    std::size_t (*listSize)(const void*) = nullptr;
    void (*listResize)(void*, std::size_t) = nullptr;
    void* (*listAt)(void*, std::size_t) = nullptr;
    std::int64_t (*enumGet)(const void*) = nullptr;
    void (*enumSet)(void*, std::int64_t) = nullptr;
    // AssetRef: set from a loaded asset (type-checked) and read back.
    bool (*assetSet)(void*, const std::shared_ptr<Asset>&) = nullptr;
    std::shared_ptr<Asset> (*assetGet)(const void*) = nullptr;
    // ComponentRef: whether a component is of the referenced type.
    bool (*accepts)(const Component*) = nullptr;
    // ComponentRef: read and set the field's storage (a Ref<C>) without knowing C.
    Component* (*refGet)(const void*) = nullptr;
    void (*refSet)(void*, Component*) = nullptr;

    const TypeInfo* typeInfo() const;  // ComponentRef / Record / AssetRef of a record
    const EnumInfo* enumInfo() const;
    std::string name() const;          // "int", "list of GamePlayManager", ...
};

struct FieldInfo {
    std::string name;
    const TypeDesc* type = nullptr;
    std::function<void*(void*)> address;  // owner (component or record) to the field's storage
    bool hidden = false;                  // stored with scenes but not shown to designers
    AnnotationList annotations;
    const void* get(const void* owner) const { return address(const_cast<void*>(owner)); }
    void* get(void* owner) const { return address(owner); }
};

struct OpInfo {
    std::string name;
    const TypeDesc* arg = nullptr;  // null: no argument
    std::function<void(Component&, const Arg&)> call;
    std::string memberKey;          // bytes of the member pointer, to name delayed calls
};

struct EnumInfo {
    std::string name;
    std::type_index cpp = typeid(void);
    std::vector<std::pair<std::string, std::int64_t>> values;
    const std::string* nameOf(std::int64_t v) const;
    const std::int64_t* valueOf(std::string_view n) const;
};

struct TypeInfo {
    enum class Kind { Component, Record };
    Kind kind = Kind::Component;
    std::string name;
    std::type_index cpp = typeid(void);
    std::type_index baseCpp = typeid(void);
    std::function<std::unique_ptr<Component>()> factory;  // components
    std::function<std::shared_ptr<void>()> makeRecord;    // records (data assets too)
    std::function<void(void*, const void*)> copyRecord;   // records: *dst = *src
    std::vector<FieldInfo> fields;                        // own fields only
    std::vector<OpInfo> ops;                              // own operations only
    AnnotationList annotations;
    bool isAsset = false;  // a record type that can be a data asset file

    const TypeInfo* base() const;
    bool isA(const TypeInfo& other) const;
    const FieldInfo* findField(std::string_view n) const;  // own, then bases
    const OpInfo* findOp(std::string_view n) const;
    std::vector<const FieldInfo*> allFields() const;      // bases first
    std::vector<const OpInfo*> allOps() const;
    template <class A>
    const A* annotation() const {
        for (auto& a : annotations)
            if (auto* p = dynamic_cast<const A*>(a.get())) return p;
        return nullptr;
    }
};

// Operations of a scene object itself, for event lists that target an object with no component.
struct ObjectOpInfo {
    std::string name;
    const TypeDesc* arg = nullptr;
    std::function<void(SceneObject&, const Arg&)> call;
};

class Registry {
public:
    static Registry& instance();

    TypeInfo& addType(TypeInfo info);
    EnumInfo& addEnum(EnumInfo info);
    void addObjectOp(ObjectOpInfo op);

    const TypeInfo* find(std::string_view name) const;
    const TypeInfo* find(std::type_index cpp) const;
    const EnumInfo* findEnum(std::type_index cpp) const;
    const ObjectOpInfo* findObjectOp(std::string_view name) const;
    std::vector<const TypeInfo*> types() const;
    const std::vector<ObjectOpInfo>& objectOps() const { return objectOps_; }
    // The name of a registered operation of `type` (or its bases) with these member-pointer bytes.
    const OpInfo* findOpByMember(std::type_index type, const std::string& memberKey) const;

private:
    std::vector<std::unique_ptr<TypeInfo>> types_;
    std::vector<std::unique_ptr<EnumInfo>> enums_;
    std::unordered_map<std::string, TypeInfo*> byName_;
    std::unordered_map<std::type_index, TypeInfo*> byCpp_;
    std::unordered_map<std::type_index, EnumInfo*> enumsByCpp_;
    std::vector<ObjectOpInfo> objectOps_;
};

// ---- type descriptions ---------------------------------------------------------------------

// Specialised below for every supported field type; any other class is a registered plain record.
template <class T, class = void>
struct Describe {
    static_assert(std::is_class_v<T> && !std::is_base_of_v<Component, T>, "unsupported field type");
    static TypeDesc make();
};

template <class T>
const TypeDesc& describe() {
    static const TypeDesc d = Describe<std::remove_cv_t<T>>::make();
    return d;
}

namespace detail {
inline TypeDesc simple(FieldKind k) {
    TypeDesc d;
    d.kind = k;
    return d;
}
template <class T>
std::string memberKey(const T& memberPtr) {
    std::string s(sizeof(T), '\0');
    std::memcpy(s.data(), &memberPtr, sizeof(T));
    return s;
}
}  // namespace detail

template <> struct Describe<bool> { static TypeDesc make() { return detail::simple(FieldKind::Bool); } };
template <> struct Describe<int> { static TypeDesc make() { return detail::simple(FieldKind::Int); } };
template <> struct Describe<float> { static TypeDesc make() { return detail::simple(FieldKind::Float); } };
template <> struct Describe<double> { static TypeDesc make() { return detail::simple(FieldKind::Double); } };
template <> struct Describe<std::string> { static TypeDesc make() { return detail::simple(FieldKind::String); } };
template <> struct Describe<Vec2> { static TypeDesc make() { return detail::simple(FieldKind::Vec2); } };
template <> struct Describe<Vec3> { static TypeDesc make() { return detail::simple(FieldKind::Vec3); } };
template <> struct Describe<Vec4> { static TypeDesc make() { return detail::simple(FieldKind::Vec4); } };
template <> struct Describe<Color> { static TypeDesc make() { return detail::simple(FieldKind::Color); } };
template <> struct Describe<Quat> { static TypeDesc make() { return detail::simple(FieldKind::Quat); } };
// LayerMask is std::uint32_t: every unsigned 32-bit field is a layer mask.
template <> struct Describe<std::uint32_t> { static TypeDesc make() { return detail::simple(FieldKind::LayerMask); } };

template <class E>
struct Describe<E, std::enable_if_t<std::is_enum_v<E>>> {
    static TypeDesc make() {
        TypeDesc d = detail::simple(FieldKind::Enum);
        d.cpp = typeid(E);
        d.enumGet = [](const void* p) { return static_cast<std::int64_t>(*static_cast<const E*>(p)); };
        d.enumSet = [](void* p, std::int64_t v) { *static_cast<E*>(p) = static_cast<E>(v); };
        return d;
    }
};

template <class E>
struct Describe<std::vector<E>> {
    static TypeDesc make() {
        TypeDesc d = detail::simple(FieldKind::List);
        d.element = &describe<E>();
        d.listSize = [](const void* p) { return static_cast<const std::vector<E>*>(p)->size(); };
        d.listResize = [](void* p, std::size_t n) { static_cast<std::vector<E>*>(p)->resize(n); };
        d.listAt = [](void* p, std::size_t i) -> void* { return &(*static_cast<std::vector<E>*>(p))[i]; };
        return d;
    }
};

template <class E, std::size_t N>
struct Describe<std::array<E, N>> {
    static TypeDesc make() {
        TypeDesc d = detail::simple(FieldKind::List);
        d.element = &describe<E>();
        d.fixedSize = static_cast<int>(N);
        d.listSize = [](const void*) { return N; };
        d.listResize = [](void*, std::size_t) {};
        d.listAt = [](void* p, std::size_t i) -> void* { return &(*static_cast<std::array<E, N>*>(p))[i]; };
        return d;
    }
};

template <>
struct Describe<Ref<SceneObject>> {
    static TypeDesc make() { return detail::simple(FieldKind::ObjectRef); }
};

template <class C>
struct Describe<Ref<C>, std::enable_if_t<std::is_base_of_v<Component, C>>> {
    static TypeDesc make() {
        TypeDesc d = detail::simple(FieldKind::ComponentRef);
        d.cpp = typeid(C);
        d.accepts = [](const Component* c) { return dynamic_cast<const C*>(c) != nullptr; };
        d.refGet = [](const void* p) -> Component* { return static_cast<const Ref<C>*>(p)->get(); };
        d.refSet = [](void* p, Component* c) { static_cast<Ref<C>*>(p)->reset(dynamic_cast<C*>(c)); };
        return d;
    }
};
// Operation parameters may be plain pointers and references; fields never are.
template <class C>
struct Describe<C*, std::enable_if_t<std::is_base_of_v<Component, C>>> {
    static TypeDesc make() { return Describe<Ref<C>>::make(); }
};
template <>
struct Describe<SceneObject*> {
    static TypeDesc make() { return detail::simple(FieldKind::ObjectRef); }
};

template <class T>
struct Describe<AssetRef<T>> {
    static TypeDesc make() {
        TypeDesc d = detail::simple(FieldKind::AssetRef);
        d.cpp = typeid(T);
        d.assetSet = [](void* p, const std::shared_ptr<Asset>& a) {
            auto t = std::dynamic_pointer_cast<T>(a);
            if (a && !t) return false;
            static_cast<AssetRef<T>*>(p)->reset(t);
            return true;
        };
        d.assetGet = [](const void* p) -> std::shared_ptr<Asset> { return static_cast<const AssetRef<T>*>(p)->shared(); };
        return d;
    }
};
template <>
struct Describe<std::shared_ptr<Asset>> {
    static TypeDesc make() {
        TypeDesc d = detail::simple(FieldKind::AssetRef);
        d.cpp = typeid(Asset);
        return d;
    }
};

template <>
struct Describe<EventList> {
    static TypeDesc make() { return detail::simple(FieldKind::EventList); }
};
template <class A>
struct Describe<EventListT<A>> {
    static TypeDesc make() {
        TypeDesc d = detail::simple(FieldKind::EventList);
        d.eventArg = &describe<std::remove_cvref_t<std::conditional_t<
            std::is_lvalue_reference_v<A> && std::is_base_of_v<Component, std::remove_cvref_t<A>>,
            std::remove_cvref_t<A>*, A>>>();
        return d;
    }
};

template <class T, class V>
TypeDesc Describe<T, V>::make() {
    TypeDesc d = detail::simple(FieldKind::Record);
    d.cpp = typeid(T);
    return d;
}

// ---- registration builders -----------------------------------------------------------------

namespace detail {
template <class C, class R, class... A>
OpInfo makeOp(std::string name, R (C::*fn)(A...)) {
    static_assert(sizeof...(A) <= 1, "operations take at most one argument");
    OpInfo op;
    op.name = std::move(name);
    op.memberKey = memberKey(fn);
    if constexpr (sizeof...(A) == 1) {
        using P = std::tuple_element_t<0, std::tuple<A...>>;
        using D = std::conditional_t<std::is_lvalue_reference_v<P> && std::is_base_of_v<Component, std::remove_cvref_t<P>>,
                                     std::remove_cvref_t<P>*, std::remove_cvref_t<P>>;
        op.arg = &describe<D>();
        op.call = [fn](Component& c, const Arg& a) { (static_cast<C&>(c).*fn)(fromArg<P>(a)); };
    } else {
        op.call = [fn](Component& c, const Arg&) { (static_cast<C&>(c).*fn)(); };
    }
    return op;
}
}  // namespace detail

template <class T>
class TypeBuilder {
public:
    explicit TypeBuilder(TypeInfo& info) : info_(info) {}

    template <class F, class C>
    TypeBuilder& field(std::string name, F C::*member) {
        static_assert(std::is_base_of_v<C, T> || std::is_same_v<C, T>);
        FieldInfo f;
        f.name = std::move(name);
        f.type = &describe<F>();
        if constexpr (std::is_base_of_v<Component, T>)
            f.address = [member](void* owner) -> void* { return &(static_cast<T*>(static_cast<Component*>(owner))->*member); };
        else
            f.address = [member](void* owner) -> void* { return &(static_cast<T*>(owner)->*member); };
        info_.fields.push_back(std::move(f));
        return *this;
    }
    // The last field is stored with scenes but hidden from designers.
    TypeBuilder& hidden() {
        if (!info_.fields.empty()) info_.fields.back().hidden = true;
        return *this;
    }
    template <class C, class R, class... A>
    TypeBuilder& op(std::string name, R (C::*fn)(A...)) {
        info_.ops.push_back(detail::makeOp(std::move(name), fn));
        return *this;
    }
    // An annotation of the class itself.
    TypeBuilder& annotate(std::shared_ptr<const Annotation> a) {
        info_.annotations.push_back(std::move(a));
        return *this;
    }
    // An annotation of the last registered field.
    TypeBuilder& annotateField(std::shared_ptr<const Annotation> a) {
        if (!info_.fields.empty()) info_.fields.back().annotations.push_back(std::move(a));
        return *this;
    }
    TypeInfo& info() { return info_; }

private:
    TypeInfo& info_;
};

template <class T, class Base = Component>
TypeBuilder<T> registerComponent(std::string name) {
    static_assert(std::is_base_of_v<Component, T>);
    TypeInfo info;
    info.kind = TypeInfo::Kind::Component;
    info.name = std::move(name);
    info.cpp = typeid(T);
    info.baseCpp = std::is_same_v<T, Base> ? std::type_index(typeid(void)) : std::type_index(typeid(Base));
    if constexpr (!std::is_abstract_v<T> && std::is_default_constructible_v<T>)
        info.factory = [] { return std::unique_ptr<Component>(new T()); };
    return TypeBuilder<T>(Registry::instance().addType(std::move(info)));
}

template <class T, class Base = void>
TypeBuilder<T> registerRecord(std::string name) {
    TypeInfo info;
    info.kind = TypeInfo::Kind::Record;
    info.name = std::move(name);
    info.cpp = typeid(T);
    info.baseCpp = typeid(Base);
    info.makeRecord = [] { return std::shared_ptr<void>(std::make_shared<T>()); };
    info.copyRecord = [](void* d, const void* s) { *static_cast<T*>(d) = *static_cast<const T*>(s); };
    info.isAsset = std::is_base_of_v<Asset, T>;
    if constexpr (std::is_base_of_v<Asset, T>)
        info.makeRecord = [] { return std::shared_ptr<void>(std::static_pointer_cast<Asset>(std::make_shared<T>())); };
    return TypeBuilder<T>(Registry::instance().addType(std::move(info)));
}

template <class E>
void registerEnum(std::string name, std::vector<std::pair<std::string, std::int64_t>> values) {
    EnumInfo e;
    e.name = std::move(name);
    e.cpp = typeid(E);
    e.values = std::move(values);
    Registry::instance().addEnum(std::move(e));
}

// The registered type of a C++ class; null when it has none.
template <class T>
const TypeInfo* typeOf() {
    return Registry::instance().find(std::type_index(typeid(T)));
}

}  // namespace longshot

// Runs the block once at program start. Libraries holding registrations are linked whole.
#define LONGSHOT_REGISTER_CAT2(a, b) a##b
#define LONGSHOT_REGISTER_CAT(a, b) LONGSHOT_REGISTER_CAT2(a, b)
#define LONGSHOT_REGISTER(Name)                                                                   \
    static void LONGSHOT_REGISTER_CAT(longshotRegister_, Name)();                                \
    [[maybe_unused]] static const bool LONGSHOT_REGISTER_CAT(longshotRegistered_, Name) =        \
        (LONGSHOT_REGISTER_CAT(longshotRegister_, Name)(), true);                                \
    static void LONGSHOT_REGISTER_CAT(longshotRegister_, Name)()
