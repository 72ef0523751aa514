#pragma once
// Editor annotations: declarative records attached to a class or a field that shape how the
// game's components appear to designers. Nothing reads them at run time but the inspector.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/runtime/registry.h"

namespace longshot {

enum class MessageType { None, Info, Warning };

struct QX_ClassHeaderAttribute : Annotation {
    std::string header;
    bool openClose = false;
    std::string iconName;
    bool useHelpBox = false;
    std::string helpBoxText;

    QX_ClassHeaderAttribute(std::string header, bool openClose, std::string iconName, bool useHelpBox,
                            std::string helpBoxText);
    // The short form opens the section with a help box and the standard icon.
    QX_ClassHeaderAttribute(std::string header, std::string helpBoxText);
};

struct QX_EditorToolbarAttribute : Annotation {
    std::string title;
    std::string icon;
    bool useIcon = false;
    bool overrideChildOrder = false;
    bool overrideIcon = false;

    QX_EditorToolbarAttribute(std::string title, bool useIcon, std::string iconName, bool overrideIcon,
                              bool overrideChildOrder)
        : title(std::move(title)), icon(std::move(iconName)), useIcon(useIcon),
          overrideChildOrder(overrideChildOrder), overrideIcon(overrideIcon) {}
};

struct QX_ButtonAttribute : Annotation {
    std::string label;
    std::string function;
    int id = 0;  // the constructor's type argument is not kept
    bool enabledJustInPlayMode = false;

    QX_ButtonAttribute(std::string label, std::string function, int /*type*/, bool enabledJustInPlayMode)
        : label(std::move(label)), function(std::move(function)), enabledJustInPlayMode(enabledJustInPlayMode) {}
};

struct QX_HelpBoxAttribute : Annotation {
    std::string text;
    int lineSpace = 0;
    MessageType messageType = MessageType::None;

    QX_HelpBoxAttribute(std::string text, MessageType messageType) : text(std::move(text)), messageType(messageType) {}
};

struct QX_HideInInspectorAttribute : Annotation {
    std::string refbooleanProperty;  // name of a bool field
    bool invertValue = false;

    QX_HideInInspectorAttribute(std::string refbooleanProperty, bool invertValue)
        : refbooleanProperty(std::move(refbooleanProperty)), invertValue(invertValue) {}
};

struct QX_MinMaxRangeAttribute : Annotation {
    float minLimit = 0;
    float maxLimit = 0;
    QX_MinMaxRangeAttribute(float minLimit, float maxLimit) : minLimit(minLimit), maxLimit(maxLimit) {}
};

struct QX_ReadOnlyAttribute : Annotation {
    bool justInPlayMode = false;
    explicit QX_ReadOnlyAttribute(bool justInPlayMode) : justInPlayMode(justInPlayMode) {}
};

struct QX_ToggleOptionAttribute : Annotation {
    std::string label;
    std::string falseValue;
    std::string trueValue;
    QX_ToggleOptionAttribute(std::string label, std::string falseValue, std::string trueValue)
        : label(std::move(label)), falseValue(std::move(falseValue)), trueValue(std::move(trueValue)) {}
};

// The header every QX_Behaviour class carries: the full form with the section open, the standard
// icon and no help box.
std::shared_ptr<const QX_ClassHeaderAttribute> qxClassHeader(std::string header);
std::shared_ptr<const QX_EditorToolbarAttribute> qxToolbar(std::string title, std::string icon = "");

}  // namespace longshot
