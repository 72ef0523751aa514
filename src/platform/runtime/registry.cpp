/*
 * Stores descriptions of C++ types, enums and object operations, and answers lookups by name, by
 * C++ type or by member-pointer bytes. Registration blocks fill the store during static
 * initialisation, and the lookups then hand out pointers into it. A type names its base only by
 * type index, and each walk up the hierarchy resolves that index through the registry again, so a
 * derived type may register before its base. The block at the end adds the two root component
 * types and the operations that act on a scene object directly.
 */
#include "platform/runtime/registry.h"

#include <stdexcept>

#include "platform/runtime/engine.h"

namespace longshot {

Registry& Registry::instance() {
    // Built on first call, so a registration block in any source file can use it whatever order
    // static initialisers run in.
    static Registry r;
    return r;
}

// Names must be unique, but the C++ type is not checked: registering one class under two names
// keeps both names, and lookup by C++ type then gives the later one.
TypeInfo& Registry::addType(TypeInfo info) {
    if (byName_.count(info.name)) throw std::logic_error("type \"" + info.name + "\" is registered twice");
    // Each entry has its own heap allocation, so the map pointers and the returned reference,
    // through which TypeBuilder goes on adding fields and operations, survive growth of types_.
    auto p = std::make_unique<TypeInfo>(std::move(info));
    TypeInfo& ref = *p;
    byName_[ref.name] = &ref;
    byCpp_[ref.cpp] = &ref;
    types_.push_back(std::move(p));
    return ref;
}

// Unlike addType this accepts repeats; the last registration of an enum wins in findEnum.
EnumInfo& Registry::addEnum(EnumInfo info) {
    auto p = std::make_unique<EnumInfo>(std::move(info));
    EnumInfo& ref = *p;
    enumsByCpp_[ref.cpp] = &ref;
    enums_.push_back(std::move(p));
    return ref;
}

void Registry::addObjectOp(ObjectOpInfo op) { objectOps_.push_back(std::move(op)); }

const TypeInfo* Registry::find(std::string_view name) const {
    auto it = byName_.find(std::string(name));
    return it == byName_.end() ? nullptr : it->second;
}

const TypeInfo* Registry::find(std::type_index cpp) const {
    auto it = byCpp_.find(cpp);
    return it == byCpp_.end() ? nullptr : it->second;
}

const EnumInfo* Registry::findEnum(std::type_index cpp) const {
    auto it = enumsByCpp_.find(cpp);
    return it == enumsByCpp_.end() ? nullptr : it->second;
}

const ObjectOpInfo* Registry::findObjectOp(std::string_view name) const {
    for (auto& op : objectOps_)
        if (op.name == name) return &op;
    return nullptr;
}

std::vector<const TypeInfo*> Registry::types() const {
    std::vector<const TypeInfo*> out;
    for (auto& t : types_) out.push_back(t.get());
    return out;
}

// Matches the raw bytes that makeOp saved from the member pointer. The walk starts at the type
// itself and goes up, so an inherited operation is found through a derived type; an unregistered
// type gives null.
const OpInfo* Registry::findOpByMember(std::type_index type, const std::string& key) const {
    for (const TypeInfo* t = find(type); t; t = t->base())
        for (auto& op : t->ops)
            if (op.memberKey == key) return &op;
    return nullptr;
}

// ---- TypeInfo / TypeDesc / EnumInfo -----------------------------------------------------------

const TypeInfo* TypeInfo::base() const {
    // void marks a root. A base that was never registered also yields null, which ends every walk
    // there.
    if (baseCpp == std::type_index(typeid(void))) return nullptr;
    return Registry::instance().find(baseCpp);
}

// Compares addresses, so `other` must be the registry's own entry and not a copy. A type counts as
// being itself.
bool TypeInfo::isA(const TypeInfo& other) const {
    for (const TypeInfo* t = this; t; t = t->base())
        if (t == &other) return true;
    return false;
}

// The nearest type is searched first, so a derived field hides a base field of the same name,
// though allFields still lists both.
const FieldInfo* TypeInfo::findField(std::string_view n) const {
    for (const TypeInfo* t = this; t; t = t->base())
        for (auto& f : t->fields)
            if (f.name == n) return &f;
    return nullptr;
}

const OpInfo* TypeInfo::findOp(std::string_view n) const {
    for (const TypeInfo* t = this; t; t = t->base())
        for (auto& op : t->ops)
            if (op.name == n) return &op;
    return nullptr;
}

std::vector<const FieldInfo*> TypeInfo::allFields() const {
    std::vector<const TypeInfo*> chain;
    // Inserting at the front reverses the walk, so the root comes first.
    for (const TypeInfo* t = this; t; t = t->base()) chain.insert(chain.begin(), t);
    std::vector<const FieldInfo*> out;
    for (const TypeInfo* t : chain)
        for (auto& f : t->fields) out.push_back(&f);
    return out;
}

// For Behaviour the chain is Component, Behaviour, giving Destroy, SetEnabled, CancelInvoke,
// StopAllSequences. The pointers refer into the ops vectors and last only until another operation
// is added to that type.
std::vector<const OpInfo*> TypeInfo::allOps() const {
    std::vector<const TypeInfo*> chain;
    for (const TypeInfo* t = this; t; t = t->base()) chain.insert(chain.begin(), t);
    std::vector<const OpInfo*> out;
    for (const TypeInfo* t : chain)
        for (auto& op : t->ops) out.push_back(&op);
    return out;
}

const TypeInfo* TypeDesc::typeInfo() const { return Registry::instance().find(cpp); }
const EnumInfo* TypeDesc::enumInfo() const { return Registry::instance().findEnum(cpp); }

std::string TypeDesc::name() const {
    switch (kind) {
        case FieldKind::Bool: return "bool";
        case FieldKind::Int: return "int";
        case FieldKind::Float: return "float";
        case FieldKind::Double: return "double";
        case FieldKind::String: return "string";
        case FieldKind::Vec2: return "vector2";
        case FieldKind::Vec3: return "vector3";
        case FieldKind::Vec4: return "vector4";
        case FieldKind::Color: return "colour";
        case FieldKind::Quat: return "quaternion";
        case FieldKind::LayerMask: return "layer mask";
        case FieldKind::Enum: {
            const EnumInfo* e = enumInfo();
            return e ? e->name : "enum";
        }
        case FieldKind::List:
            // fixedSize is -1 for a vector, so std::vector<int> reads "list of int" and
            // std::array<int, 3> reads "array of 3 int". Nested lists recurse through element,
            // which must be set.
            return (fixedSize >= 0 ? "array of " + std::to_string(fixedSize) + " " : "list of ") + element->name();
        case FieldKind::ObjectRef: return "object reference";
        case FieldKind::ComponentRef: {
            const TypeInfo* t = typeInfo();
            return (t ? t->name : "component") + " reference";
        }
        case FieldKind::AssetRef: {
            const TypeInfo* t = typeInfo();
            return (t ? t->name : "asset") + " asset";
        }
        case FieldKind::Record: {
            const TypeInfo* t = typeInfo();
            return t ? t->name : "record";
        }
        case FieldKind::EventList: return eventArg ? "event list of " + eventArg->name() : "event list";
    }
    return "?";
}

// When two names share a value, the first one listed is returned.
const std::string* EnumInfo::nameOf(std::int64_t v) const {
    for (auto& [n, val] : values)
        if (val == v) return &n;
    return nullptr;
}

const std::int64_t* EnumInfo::valueOf(std::string_view n) const {
    for (auto& [name, val] : values)
        if (name == n) return &val;
    return nullptr;
}

// ---- built-in registrations ------------------------------------------------------------------

LONGSHOT_REGISTER(RuntimeBase) {
    {
        // No factory is set for these two types, so their entries describe shared operations but
        // cannot create an instance. baseCpp stays void here, which makes Component the end of the
        // chain.
        TypeInfo c;
        c.name = "Component";
        c.cpp = typeid(Component);
        TypeBuilder<Component>(Registry::instance().addType(std::move(c))).op("Destroy", &Component::destroy);
    }
    {
        TypeInfo b;
        b.name = "Behaviour";
        b.cpp = typeid(Behaviour);
        b.baseCpp = typeid(Component);
        // The cast on cancelInvoke fixes the signature without parameters, so makeOp records an
        // operation that takes no argument.
        TypeBuilder<Behaviour>(Registry::instance().addType(std::move(b)))
            .op("SetEnabled", &Behaviour::setEnabled)
            .op("CancelInvoke", static_cast<void (Behaviour::*)()>(&Behaviour::cancelInvoke))
            .op("StopAllSequences", &Behaviour::stopAllSequences);
    }
    Registry& r = Registry::instance();
    r.addObjectOp({"SetActive", &describe<bool>(), [](SceneObject& o, const Arg& a) { o.setActive(fromArg<bool>(a)); }});
    // A null description means no argument, and the lambda ignores the Arg it is handed.
    r.addObjectOp({"Destroy", nullptr, [](SceneObject& o, const Arg&) { o.destroy(); }});
    r.addObjectOp({"SendMessage", &describe<std::string>(),
                   [](SceneObject& o, const Arg& a) { sendMessage(o, fromArg<std::string>(a)); }});
}

}  // namespace longshot
