// Field paths: the storage that "RewardData.RewardsList[2].BonusReward" names, walking records,
// lists and references.
#include "platform/runtime/value_io.h"

#include <charconv>
#include <cstdint>

#include <fmt/format.h>

#include "platform/runtime/assets.h"
#include "platform/runtime/component.h"
#include "platform/runtime/scene_object.h"

namespace longshot {

namespace {

std::string inQuotes(std::string_view s) { return "\"" + std::string(s) + "\""; }

}  // namespace

// Walks the path name by name, keeping a pair: info, the type whose fields are searched next, and
// owner, the storage those fields live in. Each field yields type and addr, and a '.' after it
// turns these into the next pair. On failure error holds the message and the result is empty. The
// address handed back is raw: it keeps no component, asset or list alive.
std::optional<FieldTarget> resolveFieldPath(Component& component, std::string_view dotted, std::string& error) {
    const TypeInfo* info = component.type();
    if (!info) {
        error = "the component's type is not registered";
        return std::nullopt;
    }
    void* owner = fieldOwner(component);
    std::string done;  // the part of the path walked so far, for messages
    const TypeDesc* type = nullptr;
    void* addr = nullptr;
    std::string_view rest = dotted;
    // Set after stepping through an object reference: the next name is then looked up as a
    // component type on viaObject, not as a field.
    bool expectComponentName = false;
    SceneObject* viaObject = nullptr;
    if (rest.empty()) {
        error = "empty field path";
        return std::nullopt;
    }
    while (!rest.empty()) {
        // In "RewardsList[2].BonusReward" the name is "RewardsList", and rest keeps its '[' for
        // the index loop below. With no delimiter left, the name is the whole remainder.
        const std::size_t end = rest.find_first_of(".[");
        const std::string name(rest.substr(0, end));
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end);
        if (name.empty()) {
            error = "expected a field name after " + inQuotes(done.empty() ? "" : done);
            return std::nullopt;
        }
        if (expectComponentName) {
            // An unknown type name and a known type that the object lacks end in the same message.
            const TypeInfo* t = Registry::instance().find(name);
            Component* c = t ? viaObject->getComponent(*t) : nullptr;
            if (!c) {
                error = inQuotes(done) + " is object " + viaObject->path() + ", which has no " + name + " component";
                return std::nullopt;
            }
            info = c->type();
            owner = fieldOwner(*c);
            done += (done.empty() ? "" : ".") + name;
            expectComponentName = false;
            // Only a '.' is taken off. A '[' stays, so the next pass reads an empty name and
            // fails: a component cannot be indexed.
            if (!rest.empty() && rest.front() == '.') rest.remove_prefix(1);
            if (rest.empty()) {
                error = inQuotes(done) + " names a component, not a field";
                return std::nullopt;
            }
            continue;
        }
        const FieldInfo* f = info->findField(name);
        if (!f) {
            std::vector<std::string> names;
            for (auto* fi : info->allFields()) names.push_back(fi->name);
            error = info->name + " has no field " + inQuotes(name) + didYouMean(name, names);
            return std::nullopt;
        }
        done += (done.empty() ? "" : ".") + name;
        type = f->type;
        addr = f->get(owner);
        // One pass per index, so a list of lists can be written [1][2]; each pass makes the
        // element the current type and address.
        while (!rest.empty() && rest.front() == '[') {
            const std::size_t close = rest.find(']');
            std::size_t index = 0;
            // In "[12]" the ']' is at 3, giving two digits from position 1. Without a ']' digits
            // is empty and the check below refuses it.
            const std::string_view digits = rest.substr(1, close == std::string_view::npos ? 0 : close - 1);
            auto [p, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), index);
            // The number has to fill the brackets completely, which refuses [], [2x] and [-1]; a
            // value too large for size_t shows up in ec.
            if (close == std::string_view::npos || digits.empty() || ec != std::errc() || p != digits.data() + digits.size()) {
                error = "bad index after " + inQuotes(done) + ": expected [number]";
                return std::nullopt;
            }
            if (type->kind != FieldKind::List) {
                error = inQuotes(done) + " is a " + type->name() + ", not a list";
                return std::nullopt;
            }
            const std::size_t n = type->listSize(addr);
            if (index >= n) {
                error = fmt::format("{}[{}] is out of range (the list has {} entries)", done, index, n);
                return std::nullopt;
            }
            addr = type->listAt(addr, index);
            type = type->element;
            done += "[" + std::to_string(index) + "]";
            rest.remove_prefix(close + 1);
        }
        if (rest.empty()) break;
        if (rest.front() != '.') {
            error = "expected '.' after " + inQuotes(done);
            return std::nullopt;
        }
        rest.remove_prefix(1);
        // More path follows, so the field just reached must lead to something that has fields of
        // its own.
        switch (type->kind) {
            case FieldKind::Record:
                info = type->typeInfo();
                owner = addr;
                if (!info) {
                    error = inQuotes(done) + " is a record of an unregistered type";
                    return std::nullopt;
                }
                break;
            case FieldKind::ComponentRef: {
                // A type without refGet is reported in the same way as an empty reference.
                Component* c = type->refGet ? type->refGet(addr) : nullptr;
                if (!c) {
                    error = inQuotes(done) + " refers to no component";
                    return std::nullopt;
                }
                info = c->type();
                owner = fieldOwner(*c);
                if (!info) {
                    error = inQuotes(done) + " refers to a component of an unregistered type";
                    return std::nullopt;
                }
                break;
            }
            case FieldKind::ObjectRef:
                viaObject = static_cast<Ref<SceneObject>*>(addr)->get();
                if (!viaObject) {
                    error = inQuotes(done) + " refers to no object";
                    return std::nullopt;
                }
                expectComponentName = true;
                break;
            case FieldKind::AssetRef: {
                // This copy of the pointer holds the asset only until the end of the case; the
                // owner set below does not prolong its life.
                std::shared_ptr<Asset> a = type->assetGet ? type->assetGet(addr) : *static_cast<std::shared_ptr<Asset>*>(addr);
                if (!a) {
                    error = inQuotes(done) + " refers to no asset";
                    return std::nullopt;
                }
                const Asset& held = *a;
                info = Registry::instance().find(std::type_index(typeid(held)));
                if (!info) {
                    error = inQuotes(done) + " is an asset without registered fields";
                    return std::nullopt;
                }
                // A data asset's record fields are addressed from its Asset base.
                owner = static_cast<void*>(a.get());
                break;
            }
            // Plain values land here, and so does a list without an index: its elements have
            // fields, the list itself has none.
            default:
                error = inQuotes(done) + " is a " + type->name() + " and has no fields";
                return std::nullopt;
        }
    }
    // Reached when the path stops right after the '.' behind an object reference, so no component
    // name was ever read.
    if (expectComponentName) {
        error = inQuotes(done) + " is an object: name one of its components after the '.'";
        return std::nullopt;
    }
    return FieldTarget{type, addr};
}

}  // namespace longshot
