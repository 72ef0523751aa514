#pragma once
// Field values to and from JSON through their type descriptions: the one reader and writer of
// values for scene files, prefabs, data assets, the scenario runner and the inspector. Reading
// lives in value_read.cpp, writing in value_write.cpp, field paths in field_path.cpp.
//
// Value forms by kind: bool; int (a JSON integer); float/double (any number); string;
// Vec2/Vec3/Vec4 [x, y(, z(, w))]; Color [r, g, b(, a)] or "#RRGGBB(AA)"; Quat [x, y, z, w];
// LayerMask an integer bit set or an array of layer numbers; enum its value's name or integer;
// list an array (std::array: exactly N items); record an object of its fields; object and
// component references a path or null; asset references a content-relative path or null; event
// lists an array of entries {"target", "component"?, "op", "arg"? | "passArg"?}.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/runtime/arg.h"
#include "platform/runtime/json.h"
#include "platform/runtime/registry.h"

namespace longshot {

// Turns a path written in a file into the object it names; null when there is none.
using RefResolver = std::function<SceneObject*(std::string_view path)>;
// Loads the asset a reference names (content-relative path); null with `error` set on failure.
using AssetResolver = std::function<std::shared_ptr<Asset>(const TypeDesc& type, const std::string& path,
                                                           std::string& error)>;

// How a reader finds what values refer to. Without `objects`, references are refused (data
// assets live outside any scene); without `assets`, assets come from the AssetCache under the
// default content directory.
struct ValueContext {
    RefResolver objects;
    AssetResolver assets;
};

// One problem in a value: where in the document, where below the value ("[2].Xp"), and what.
struct ValueError {
    json::Pos pos;
    std::string where;
    std::string message;
};

// Reads `v` into the storage at `addr`, collecting every problem instead of stopping at the first.
// A record object sets only the fields it names; a list is replaced as a whole.
void readValue(const TypeDesc& type, void* addr, const json::Value& v, const ValueContext& ctx,
               std::vector<ValueError>& errors, const std::string& where = "");

// The same, for callers that want a single message ("" when the value was read).
std::string fromJson(const TypeDesc& type, void* addr, const json::Value& v, const RefResolver& refs);

json::Value toJson(const TypeDesc& type, const void* addr);

// A fixed operation argument, converted to the operation's parameter type.
std::optional<Arg> argFromJson(const TypeDesc* argType, const json::Value& v, const RefResolver& refs,
                               std::string& error);
std::optional<Arg> argFromJson(const TypeDesc* argType, const json::Value& v, const ValueContext& ctx,
                               std::string& error);
json::Value argToJson(const Arg& a);

// Whether an event list passing `passed` can feed an operation taking `param`, by the
// conversions the operation's argument reader makes.
bool argFits(const TypeDesc& passed, const TypeDesc& param);

// Whether reading a value of this type needs the objects of the scene to exist (references and
// event lists, also inside lists and records).
bool needsReferences(const TypeDesc& type);

// The storage a dotted path names, starting at a component's fields:
// "RewardData.RewardsList[2].BonusReward", "Panel_Refrences[2]". A component reference continues
// in the referenced component, an object reference continues with a component type name
// ("Target.EnemyHealth.hitPoints"), an asset reference in the asset's record fields.
struct FieldTarget {
    const TypeDesc* type;
    void* addr;
};
std::optional<FieldTarget> resolveFieldPath(Component& component, std::string_view dotted, std::string& error);

// Same JSON value; numbers equal within 1e-4 (integers and floats alike); object members in any order.
bool jsonEquals(const json::Value& a, const json::Value& b);

// " (did you mean \"X\"?)" for the candidate closest to `name`, or "" when none is close.
std::string didYouMean(std::string_view name, const std::vector<std::string>& candidates);

// Storage address of a component for its registered fields' accessors.
inline void* fieldOwner(Component& c) { return static_cast<void*>(&c); }
inline const void* fieldOwner(const Component& c) { return static_cast<const void*>(&c); }

}  // namespace longshot
