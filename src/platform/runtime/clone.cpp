/*
 * Makes a copy of a scene object with its components and children and puts it into a scene or
 * under a parent. The copy is built detached: the tree comes first, then the registered fields,
 * and only then is it attached, so whatever attaching triggers finds the values already in place.
 * Two maps from original to copy, filled while the tree is built, redirect references during the
 * field pass. References that lead outside the copied tree keep their target.
 */
#include <stdexcept>
#include <unordered_map>

#include "platform/runtime/event_list.h"
#include "platform/runtime/log.h"
#include "platform/runtime/registry.h"
#include "platform/runtime/scene.h"
#include "platform/runtime/scene_loader.h"
#include "platform/runtime/value_io.h"

namespace longshot {

namespace {

// Copies an object tree in two steps, like the scene loader: first every object and component,
// then the field values, so that a reference to any part of the original tree can be pointed at
// the matching part of the copy.
class Cloner {
public:
    std::unique_ptr<SceneObject> copyTree(const SceneObject& o) {
        auto c = std::make_unique<SceneObject>(o.name);
        c->tag = o.tag;
        c->layer = o.layer;
        c->persistent = o.persistent;
        c->transform().setLocalPosition(o.transform().localPosition());
        c->transform().setLocalRotation(o.transform().localRotation());
        c->transform().setLocalScale(o.transform().localScale());
        // Detached, so neither switch sends notifications yet.
        c->setActive(o.activeSelf());
        // Recorded for every object, children included through the recursion, so that copyFields
        // can redirect references to it.
        objects_[&o] = c.get();
        for (auto& comp : o.components()) {
            // Skipped components get no map entry, so a reference to one still points at the
            // original afterwards.
            if (comp->destroyed()) continue;
            const TypeInfo* type = comp->type();
            if (!type || !type->factory) {
                log::warn("instantiate: {} is not a registered component type; the copy of {} goes without it",
                          comp->typeName(), o.path());
                continue;
            }
            Component* copy = c->addComponent(*type);
            if (comp->isBehaviour())
                static_cast<Behaviour*>(copy)->setEnabled(static_cast<const Behaviour&>(*comp).enabled());
            components_[comp.get()] = copy;
            pairs_.emplace_back(comp.get(), copy);
        }
        for (auto& child : o.children()) c->addChild(copyTree(*child));
        return c;
    }

    // Must run after the whole tree is copied: a field of the root may refer to a component of the
    // last child, which has no map entry before that. Both sides share one type, as each copy was
    // made from its original's TypeInfo, so one field list serves both.
    void copyFields() {
        for (auto [from, to] : pairs_)
            for (const FieldInfo* f : to->type()->allFields())
                copyValue(*f->type, f->get(fieldOwner(*to)), f->get(fieldOwner(*from)));
    }

private:
    SceneObject* mapObject(SceneObject* o) const {
        auto it = objects_.find(o);
        // Not found means outside the tree, or null; either is passed on unchanged.
        return it == objects_.end() ? o : it->second;
    }
    Component* mapComponent(Component* c) const {
        auto it = components_.find(c);
        return it == components_.end() ? c : it->second;
    }

    template <class T>
    static void assign(void* dst, const void* src) {
        *static_cast<T*>(dst) = *static_cast<const T*>(src);
    }

    // Copies one value described by t. Both pointers must address storage of just that type, since
    // the casts check nothing. Lists and records recurse down to plain values and references.
    void copyValue(const TypeDesc& t, void* dst, const void* src) const {
        switch (t.kind) {
            case FieldKind::Bool: return assign<bool>(dst, src);
            case FieldKind::Int: return assign<int>(dst, src);
            case FieldKind::Float: return assign<float>(dst, src);
            case FieldKind::Double: return assign<double>(dst, src);
            case FieldKind::String: return assign<std::string>(dst, src);
            case FieldKind::Vec2: return assign<Vec2>(dst, src);
            case FieldKind::Vec3: return assign<Vec3>(dst, src);
            case FieldKind::Vec4: return assign<Vec4>(dst, src);
            case FieldKind::Color: return assign<Color>(dst, src);
            case FieldKind::Quat: return assign<Quat>(dst, src);
            case FieldKind::LayerMask: return assign<LayerMask>(dst, src);
            // Goes through the descriptor, as the enum's own type is not known here.
            case FieldKind::Enum: return t.enumSet(dst, t.enumGet(src));
            case FieldKind::List: {
                // listAt is called with a mutable pointer; the source elements are only read.
                void* s = const_cast<void*>(src);
                const std::size_t n = t.listSize(src);
                // Sized before the loop, so each destination slot exists when it is written;
                // elements beyond the source's count go away.
                t.listResize(dst, n);
                for (std::size_t i = 0; i < n; ++i) copyValue(*t.element, t.listAt(dst, i), t.listAt(s, i));
                return;
            }
            case FieldKind::Record: {
                const TypeInfo* info = t.typeInfo();
                if (!info) return;
                // The whole record first (unregistered members too), then its references remapped.
                if (info->copyRecord) info->copyRecord(dst, src);
                for (const FieldInfo* f : info->allFields())
                    if (!info->copyRecord || needsReferences(*f->type)) copyValue(*f->type, f->get(dst), f->get(src));
                return;
            }
            case FieldKind::ObjectRef:
                static_cast<Ref<SceneObject>*>(dst)->reset(mapObject(static_cast<const Ref<SceneObject>*>(src)->get()));
                return;
            case FieldKind::ComponentRef:
                if (t.refGet && t.refSet) t.refSet(dst, mapComponent(t.refGet(src)));
                return;
            case FieldKind::AssetRef:
                // Assets are shared between original and copy, not duplicated.
                if (t.assetSet) t.assetSet(dst, t.assetGet(src));
                else assign<std::shared_ptr<Asset>>(dst, src);
                return;
            case FieldKind::EventList: {
                auto& to = *static_cast<EventListBase*>(dst);
                // Entries are taken over whole, then retargeted: if a child of the copied tree is
                // the target, the copy's entry calls the copied child, while a target elsewhere in
                // the scene is called by both.
                to.entries = static_cast<const EventListBase*>(src)->entries;
                for (auto& e : to.entries) {
                    e.target.reset(mapObject(e.target.get()));
                    e.component.reset(mapComponent(e.component.get()));
                }
                return;
            }
        }
    }

    std::unordered_map<const SceneObject*, SceneObject*> objects_;
    std::unordered_map<const Component*, Component*> components_;
    std::vector<std::pair<const Component*, Component*>> pairs_;
};

// The maps live in the Cloner and are needed only until the fields are done, so each copy uses a
// fresh one.
std::unique_ptr<SceneObject> copyOf(const SceneObject& original) {
    Cloner c;
    auto copy = c.copyTree(original);
    c.copyFields();
    return copy;
}

// An explicit parent wins. Otherwise the copy becomes a root of the original's scene, even if the
// original is itself a child there; the original's parent is used only when there is no scene. On
// the throw the copy is freed by its unique_ptr.
SceneObject* attach(const SceneObject& original, std::unique_ptr<SceneObject> copy, SceneObject* parent) {
    if (parent) return parent->addChild(std::move(copy));
    if (Scene* s = original.scene()) return s->addRoot(std::move(copy));
    if (original.parent()) return original.parent()->addChild(std::move(copy));
    throw std::logic_error("instantiate: " + original.path() + " belongs to no scene; give the copy a parent");
}

}  // namespace

SceneObject* instantiate(const SceneObject& original, SceneObject* parent) {
    return attach(original, copyOf(original), parent);
}

SceneObject* instantiate(const SceneObject& original, const Vec3& position, const Quat& rotation, SceneObject* parent) {
    auto copy = copyOf(original);
    // Posed before it is attached, so its creation notifications already see where it stands.
    if (parent) {
        // The given pose is in world space, but the transform stores local values. Under an
        // unrotated, unscaled parent at (10, 0, 0), a position of (12, 0, 0) is stored as (2, 0,
        // 0).
        copy->transform().setLocalPosition(parent->transform().inverseTransformPoint(position));
        // Undoes the parent's rotation first, so that parent times local gives the wanted
        // rotation; a parent already turned that way leaves the identity. The scale stays the
        // original's local one.
        copy->transform().setLocalRotation(glm::inverse(parent->transform().rotation()) * rotation);
    } else {
        copy->transform().setLocalPosition(position);
        copy->transform().setLocalRotation(rotation);
    }
    return attach(original, std::move(copy), parent);
}

}  // namespace longshot
