/*
 * Registers the image component, its fields and its two enums, with UiGraphic named as the base.
 */
#include "platform/ui/ui_image.h"

#include "platform/runtime/registry.h"

namespace longshot {

LONGSHOT_REGISTER(UiImage) {
    // The numbers repeat the declaration order of the enums in the header, so reordering an enum
    // means changing its table too.
    registerEnum<ImageType>("ImageType", {{"Simple", 0}, {"Filled", 1}});
    registerEnum<FillMethod>("FillMethod", {{"Horizontal", 0}, {"Vertical", 1}, {"Radial360", 2}});
    registerComponent<UiImage, UiGraphic>("UiImage")
        .field("sprite", &UiImage::sprite)
        .field("material", &UiImage::material)
        .field("type", &UiImage::type)
        .field("fillMethod", &UiImage::fillMethod)
        .field("fillAmount", &UiImage::fillAmount)
        .field("fillOrigin", &UiImage::fillOrigin)
        .field("fillClockwise", &UiImage::fillClockwise)
        .field("style", &UiImage::style);
}

}  // namespace longshot
