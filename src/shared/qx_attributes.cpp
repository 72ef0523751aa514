/*
 * Builds the class header and toolbar annotations, filling in the standard icon and flags so that
 * callers pass only the texts.
 */
#include "shared/qx_attributes.h"

#include <algorithm>
#include <cctype>

namespace longshot {

namespace {
// The unsigned char parameter matters: std::toupper is undefined for negative values, which a
// plain char can hold.
std::string upper(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return s;
}
}  // namespace

// Header text is stored in upper case, so "Comment" becomes "COMMENT"; the help text keeps its
// case.
QX_ClassHeaderAttribute::QX_ClassHeaderAttribute(std::string header, bool openClose, std::string iconName,
                                                 bool useHelpBox, std::string helpBoxText)
    : header(upper(std::move(header))), openClose(openClose), iconName(std::move(iconName)),
      useHelpBox(useHelpBox), helpBoxText(std::move(helpBoxText)) {}

QX_ClassHeaderAttribute::QX_ClassHeaderAttribute(std::string header, std::string helpBoxText)
    : QX_ClassHeaderAttribute(std::move(header), true, "icon_v2", true, std::move(helpBoxText)) {}

std::shared_ptr<const QX_ClassHeaderAttribute> qxClassHeader(std::string header) {
    return std::make_shared<QX_ClassHeaderAttribute>(std::move(header), true, "icon_v2", false, "");
}

std::shared_ptr<const QX_EditorToolbarAttribute> qxToolbar(std::string title, std::string icon) {
    // Worked out before the call, because icon may already be moved from while the arguments are
    // evaluated.
    const bool useIcon = !icon.empty();
    return std::make_shared<QX_EditorToolbarAttribute>(std::move(title), useIcon, std::move(icon), false, false);
}

}  // namespace longshot
