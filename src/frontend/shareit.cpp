/*
 * Opens a link with a referral tag through the device. ShareGame() reads the link from the menu
 * settings on each call and hands it to Share().
 */
#include "frontend/shareit.h"

#include "frontend/links.h"
#include "platform/device/device.h"
#include "platform/runtime/engine.h"
#include "platform/runtime/registry.h"

namespace longshot {

void Shareit::Share(std::string link) {
    guarded([&] {
        Device& device = Device::of(engine());
        // Without a network the call ends silently, and the caller is not told.
        if (!device.isNetworkReachable()) return;
        // Appended as it stands, even to a link without a query part.
        device.openUrl(link + "&referrer=utm_source=shooting");
    }, "Share");
}

void Shareit::ShareGame() {
    guarded([&] { Share(MenuLinks::load(engine().contentDir()).share); }, "ShareGame");
}

LONGSHOT_REGISTER(Shareit) {
    registerComponent<Shareit, Behaviour>("Shareit")
        .op("Share", &Shareit::Share)
        .op("ShareGame", &Shareit::ShareGame);
}

}  // namespace longshot
