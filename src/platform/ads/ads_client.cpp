/*
 * Decides which ads client an engine talks to: the installed one, or the local service when none
 * is installed. The choice is kept in a service of the engine, so two engines can use different
 * clients.
 */
#include "platform/ads/ads_client.h"

#include "platform/ads/local_ads_service.h"
#include "platform/runtime/engine.h"
#include "platform/runtime/registry.h"

namespace longshot {

namespace {

// Holds a borrowed pointer and never deletes the client.
struct AdsClientSlot : EngineService {
    AdsClient* client = nullptr;
};

}  // namespace

std::string_view toString(BannerSize size) {
    switch (size) {
        case BannerSize::Standard: return "standard";
        case BannerSize::MediumRectangle: return "mediumRectangle";
    }
    return "?";
}

std::string_view toString(AdPosition position) {
    switch (position) {
        case AdPosition::Top: return "top";
        case AdPosition::BottomLeft: return "bottomLeft";
        case AdPosition::BottomRight: return "bottomRight";
    }
    return "?";
}

AdsClient& AdsClient::of(Engine& engine) {
    // A slot that holds null counts as no slot, which is how use() with null leads back to the
    // local service.
    if (auto* slot = engine.service<AdsClientSlot>(); slot && slot->client) return *slot->client;
    return LocalAdsService::of(engine);
}

void AdsClient::use(Engine& engine, AdsClient* client) {
    // The slot stays once added; later calls only swap its pointer.
    auto* slot = engine.service<AdsClientSlot>();
    if (!slot) slot = &engine.addService(std::make_unique<AdsClientSlot>());
    slot->client = client;
}

// Scene files may set a banner's placement.
LONGSHOT_REGISTER(AdPosition) {
    registerEnum<AdPosition>("AdPosition", {{"Top", 0}, {"BottomLeft", 1}, {"BottomRight", 2}});
    registerEnum<BannerSize>("BannerSize", {{"Standard", 0}, {"MediumRectangle", 1}});
}

}  // namespace longshot
