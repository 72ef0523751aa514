/*
 * Registers the base behaviour with its three hidden fields, and a comment component that derives
 * from it.
 */
#include "shared/qx_behaviour.h"

#include "platform/runtime/registry.h"
#include "shared/qx_attributes.h"

namespace longshot {

LONGSHOT_REGISTER(QX_Behaviour) {
    registerComponent<QX_Behaviour, Behaviour>("QX_Behaviour")
        .field("openCloseEvents", &QX_Behaviour::openCloseEvents).hidden()
        .field("openCloseWindow", &QX_Behaviour::openCloseWindow).hidden()
        .field("selectedToolbar", &QX_Behaviour::selectedToolbar).hidden();
    // QX_Behaviour is named as the base here, and qxClassHeader stores the title as "COMMENT".
    registerComponent<QX_Comment, QX_Behaviour>("QX_Comment").annotate(qxClassHeader("Comment"));
}

}  // namespace longshot
