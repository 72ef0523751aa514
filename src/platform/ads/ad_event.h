#pragma once
// An ad's event: handlers subscribe with a std::function and unsubscribe by the id they got.
// A handler may unsubscribe itself or others while the event is being raised: handlers removed
// during a raise are not called any more, handlers added during it wait for the next raise.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace longshot {

using SubscriptionId = std::uint64_t;

template <class... A>
class AdEvent {
public:
    using Handler = std::function<void(A...)>;

    SubscriptionId subscribe(Handler handler) {
        const SubscriptionId id = ++lastId_;
        handlers_.push_back({id, std::move(handler)});
        return id;
    }
    // False when the id was not subscribed (already removed, or never given out here).
    bool unsubscribe(SubscriptionId id) {
        auto it = std::find_if(handlers_.begin(), handlers_.end(), [id](const Entry& e) { return e.id == id; });
        if (it == handlers_.end()) return false;
        handlers_.erase(it);
        return true;
    }
    std::size_t subscriberCount() const { return handlers_.size(); }

    // Called by the service that delivers the ad's events.
    void raise(A... args) const {
        const std::vector<Entry> snapshot = handlers_;
        for (const Entry& e : snapshot)
            if (subscribed(e.id)) e.handler(args...);
    }

private:
    struct Entry {
        SubscriptionId id;
        Handler handler;
    };
    bool subscribed(SubscriptionId id) const {
        return std::any_of(handlers_.begin(), handlers_.end(), [id](const Entry& e) { return e.id == id; });
    }

    std::vector<Entry> handlers_;
    SubscriptionId lastId_ = 0;
};

}  // namespace longshot
