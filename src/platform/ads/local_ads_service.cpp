/*
 * Plays the part of an ad network inside the game, drawing placeholder ads on an overlay canvas. A
 * load only fixes whether it will be filled and when it is due; afterUpdate later moves each ad on
 * through its states. Events are never raised on the spot: they are queued by post() and delivered
 * at the end of afterUpdate, and an event caused by a handler waits for the next frame. The
 * service holds its ads weakly, so the caller's shared_ptr decides how long an ad lives. Requests,
 * refusals and events are also written to a journal that can be searched.
 */
#include "platform/ads/local_ads_service.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "platform/runtime/log.h"
#include "platform/runtime/scene.h"
#include "platform/runtime/scene_object.h"
#include "platform/ui/canvas.h"
#include "platform/ui/ui_button.h"
#include "platform/ui/ui_image.h"
#include "platform/ui/ui_rect.h"
#include "platform/ui/ui_text.h"

namespace longshot {

namespace {

// Banner sizes of the placement set, in canvas units of a 1280×720 reference screen.
Vec2 bannerSize(BannerSize s) { return s == BannerSize::Standard ? Vec2{320, 50} : Vec2{300, 250}; }

// Anchor and pivot at the same corner or edge, so the banner hugs it.
Vec2 bannerAnchor(AdPosition p) {
    switch (p) {
        case AdPosition::Top: return {0.5f, 1};
        case AdPosition::BottomLeft: return {0, 0};
        case AdPosition::BottomRight: return {1, 0};
    }
    return {0.5f, 0.5f};
}

// This text ends up in journal lines, which journalCount searches by substring, so a change of
// format changes what such searches find.
std::string placement(BannerSize size, AdPosition position) {
    return "size=" + std::string(toString(size)) + " pos=" + std::string(toString(position));
}

constexpr Color kBannerColor{0.16f, 0.18f, 0.24f, 1};
constexpr Color kCoverColor{0.04f, 0.05f, 0.08f, 1};
constexpr Color kBodyColor{0.12f, 0.30f, 0.45f, 1};
constexpr Color kCloseColor{0.85f, 0.85f, 0.85f, 1};
constexpr Color kTextColor{1, 1, 1, 1};
constexpr Color kDarkText{0.05f, 0.05f, 0.05f, 1};

}  // namespace

// ---- the ads ------------------------------------------------------------------------------------

class LocalBanner : public BannerView, public std::enable_shared_from_this<LocalBanner> {
public:
    // A filled load goes from Loading to Loaded; one that comes back empty stays in Loading with a
    // later due time.
    enum class State { Idle, Loading, Loaded, Unfilled, Destroyed };

    LocalBanner(LocalAdsService& s, std::string unitId, BannerSize sz, AdPosition pos)
        : service(&s), unit(std::move(unitId)), size(sz), position(pos) {}
    ~LocalBanner() override {
        // Dropping the last reference takes the banner off the screen even if destroy() was never
        // called.
        if (SceneObject* v = view.get()) v->destroy();
    }

    void load(const AdRequest&) override {
        if (!usable("load")) return;
        service->record("banner.request " + where());
        startLoad(0);
    }
    void show() override {
        if (!usable("show")) return;
        service->record("banner.show " + where());
        // The wish is remembered even before anything is loaded; refresh() acts on it again when
        // the content arrives.
        shown = true;
        refresh();
    }
    void hide() override {
        if (!usable("hide")) return;
        service->record("banner.hide " + where());
        shown = false;
        refresh();
    }
    void destroy() override {
        if (!usable("destroy")) return;
        service->record("banner.destroy " + where());
        // updateBanner handles only banners in Loading, so this also abandons a load still under
        // way.
        state = State::Destroyed;
        shown = false;
        if (SceneObject* v = view.get()) v->destroy();
        view.reset();
    }

    std::string where() const { return placement(size, position); }
    void startLoad(double extraDelay) {
        state = State::Loading;
        // The outcome is settled at the request, not at the due time. hasContent is left alone, so
        // a banner already on screen keeps its content during a new load.
        willFill = service->fills();
        // With the default settings a retry is due after 30 + 0.5 = 30.5 s, which is 1525 frames
        // in a headless run with a step of 0.02 s.
        due = service->now() + service->ticksFor(extraDelay + service->settings_.latencySeconds);
    }
    // Shown only once it has content to show.
    void refresh() {
        if (SceneObject* v = view.get()) v->setActive(shown && hasContent);
    }

    // Becomes null when the service is destroyed first, so each use from the ad's side tests it.
    LocalAdsService* service;
    std::string unit;
    BannerSize size;
    AdPosition position;
    State state = State::Idle;
    bool willFill = false;
    bool hasContent = false;
    bool shown = false;
    // In the units of now(): seconds with a window, frame numbers in headless runs.
    double due = 0;
    Ref<SceneObject> view;

private:
    // A banner without a service stays silent because there is no journal to write to; a destroyed
    // one leaves a line naming the ignored call.
    bool usable(const char* what) {
        if (!service) return false;
        if (state != State::Destroyed) return true;
        service->record(std::string("banner.ignored destroyed ") + what + " " + where());
        return false;
    }
};

// What an interstitial and a rewarded video share while the service runs them.
struct LocalFullScreenAd {
    enum class State { Idle, Loading, Ready, Unfilled, Showing, Closed };

    LocalFullScreenAd(LocalAdsService& s, std::string unitId) : service(&s), unit(std::move(unitId)) {}
    ~LocalFullScreenAd() {
        // Dropping the last reference during a show removes the cover as well. The service's weak
        // pointer expires with it, so the ad no longer counts as showing and cannot block the next
        // one.
        if (SceneObject* v = view.get()) v->destroy();
    }
    // A load: it completes after the service's latency, filled or not as the service decides.
    void startLoad(const char* journalLine) {
        if (!service) return;
        service->record(journalLine);
        state = State::Loading;
        willFill = service->fills();
        due = service->now() + service->ticksFor(service->settings_.latencySeconds);
    }

    LocalAdsService* service;
    std::string unit;
    State state = State::Idle;
    bool willFill = false;
    double due = 0;
    Ref<SceneObject> view;
};

// Adds the frequency cap to the shared loading: a filled interstitial can be refused or held back
// because of the time, which does not happen to a rewarded video.
class LocalInterstitial : public InterstitialAd,
                          public LocalFullScreenAd,
                          public std::enable_shared_from_this<LocalInterstitial> {
public:
    LocalInterstitial(LocalAdsService& s, std::string unitId) : LocalFullScreenAd(s, std::move(unitId)) {}

    void load(const AdRequest&) override { startLoad("interstitial.request"); }
    bool isLoaded() override {
        if (!service) return false;
        // A filled load held back by the cap stays in Loading, so it is counted as fetched here
        // and the refusal can be recorded as the cap's doing. With the default 60 s grace, a load
        // due at 0.5 s and asked about at 10 s records the decline and reads as not loaded.
        const bool fetched = state == State::Ready || (state == State::Loading && willFill && service->now() >= due);
        if (!fetched) return false;
        if (!service->capAllowsInterstitial()) {
            service->record("interstitial.declined cap");
            return false;
        }
        // Still false if the cap has just lifted and updateInterstitial has not yet run;
        // showInterstitial accepts nothing but Ready.
        return state == State::Ready;
    }
    void show() override {
        if (service) service->showInterstitial(*this);
    }

    double shownAt = 0;
};

class LocalRewarded : public RewardedAd, public LocalFullScreenAd, public std::enable_shared_from_this<LocalRewarded> {
public:
    LocalRewarded(LocalAdsService& s, std::string unitId) : LocalFullScreenAd(s, std::move(unitId)) {}

    void load(const AdRequest&) override { startLoad("rewarded.request"); }
    bool isLoaded() override { return service && state == State::Ready; }
    void show() override {
        if (service) service->showRewarded(*this);
    }

    // Set when the countdown runs out; it decides between the two closing lines in the journal and
    // starts the headless closing delay.
    bool watched = false;
    double countdownEnd = 0;
    double closeAt = 0;
    Ref<UiText> countdown;
};

// ---- the service --------------------------------------------------------------------------------

LocalAdsService& LocalAdsService::of(Engine& engine) {
    // The settings are taken from AdsSettings::of only when the service is created, so settings
    // installed for the engine afterwards do not pass through here again.
    if (auto* s = engine.service<LocalAdsService>()) return *s;
    return engine.addService(std::make_unique<LocalAdsService>(engine, AdsSettings::of(engine).service));
}

LocalAdsService::LocalAdsService(Engine& engine, LocalAdsSettings settings) : engine_(engine), settings_(settings) {
    // The grace period for interstitials runs from the creation of the service, not from the start
    // of the engine.
    sessionStart_ = now();
}

LocalAdsService::~LocalAdsService() {
    // Ads may outlive the service in their owners' hands; they go quiet instead of dangling.
    for (auto& w : banners_)
        if (auto b = w.lock()) b->service = nullptr;
    for (auto& w : interstitials_)
        if (auto a = w.lock()) a->service = nullptr;
    for (auto& w : rewarded_)
        if (auto a = w.lock()) a->service = nullptr;
}

void LocalAdsService::initialise(const std::string& appId) {
    record("initialise app=" + appId);
    initialised_ = true;
}

std::shared_ptr<BannerView> LocalAdsService::createBanner(const std::string& unitId, BannerSize size, AdPosition position) {
    record("banner.create unit=" + unitId + " " + placement(size, position));
    auto b = std::make_shared<LocalBanner>(*this, unitId, size, position);
    // The list keeps only a weak reference. The banner is idle and invisible until the caller
    // loads and shows it.
    banners_.push_back(b);
    return b;
}

std::shared_ptr<InterstitialAd> LocalAdsService::createInterstitial(const std::string& unitId) {
    record("interstitial.create unit=" + unitId);
    auto a = std::make_shared<LocalInterstitial>(*this, unitId);
    interstitials_.push_back(a);
    return a;
}

std::shared_ptr<RewardedAd> LocalAdsService::createRewarded(const std::string& unitId) {
    record("rewarded.create unit=" + unitId);
    auto a = std::make_shared<LocalRewarded>(*this, unitId);
    rewarded_.push_back(a);
    return a;
}

// Counts lines that contain the text anywhere: "interstitial.declined" covers the refusals for
// cap, busy and notLoaded together, and an empty text matches every line.
int LocalAdsService::journalCount(std::string_view text) const {
    return static_cast<int>(std::count_if(journal_.begin(), journal_.end(),
                                          [text](const std::string& l) { return l.find(text) != std::string::npos; }));
}

bool LocalAdsService::interstitialShowing() const {
    return std::any_of(interstitials_.begin(), interstitials_.end(), [](const auto& w) {
        auto a = w.lock();
        return a && a->state == LocalInterstitial::State::Showing;
    });
}

bool LocalAdsService::rewardedShowing() const {
    return std::any_of(rewarded_.begin(), rewarded_.end(), [](const auto& w) {
        auto a = w.lock();
        return a && a->state == LocalRewarded::State::Showing;
    });
}

std::vector<std::string> LocalAdsService::visibleBanners() const {
    std::vector<std::string> out;
    // A banner has no view until its first fill, so one that has been shown but not yet loaded is
    // left out.
    for (auto& w : banners_)
        if (auto b = w.lock(); b && b->view && b->view->activeInHierarchy())
            out.push_back(std::string(toString(b->size)) + " " + std::string(toString(b->position)));
    return out;
}

// Times compared with this value must be built with ticksFor, since the unit is frames in headless
// runs and seconds otherwise. Counting frames makes headless timing independent of how fast the
// machine runs.
double LocalAdsService::now() const {
    return engine_.headless() ? static_cast<double>(engine_.clock().frameCount()) : engine_.clock().realTime();
}

// A latency of 0.5 s stays 0.5 with a window and becomes 25 frames headless at a step of 0.02 s.
// Parts of a frame round up, so a wait is not cut short by a whole frame.
double LocalAdsService::ticksFor(double seconds) const {
    if (!engine_.headless()) return seconds;
    // The fixed delta is a float (0.02f is a little under 0.02), so whole numbers of frames come
    // out a little over; without the slack 1 s would take 51 frames instead of 50.
    return std::max(0.0, std::ceil(seconds / static_cast<double>(engine_.fixedDelta()) - 1e-3));
}

bool LocalAdsService::fills() {
    const double rate = settings_.fillFailureRate;
    // No draw at a rate of 0, so that ads leave the game's random sequence alone by default.
    if (rate <= 0) return true;
    // Settled without a draw, like a rate of 0.
    if (rate >= 1) return false;
    // At a rate of 0.25, a draw of 0.1 comes back unfilled and a draw of 0.25 is filled.
    return engine_.random().value() >= rate;
}

// Two limits apply. With the defaults and a session starting at 0, nothing may show before 60 s;
// after a show at 70 s the next is allowed from 130 s. A negative last show means there has been
// none, so only the grace period counts.
bool LocalAdsService::capAllowsInterstitial() const {
    const double t = now();
    if (t < sessionStart_ + ticksFor(settings_.interstitialSessionGraceSeconds)) return false;
    return lastInterstitialShow_ < 0 || t >= lastInterstitialShow_ + ticksFor(settings_.interstitialMinIntervalSeconds);
}

// Both kinds cover the whole screen, so either one blocks the other.
bool LocalAdsService::fullScreenBusy() const { return interstitialShowing() || rewardedShowing(); }

void LocalAdsService::record(std::string line) {
    // Logged before the move, which leaves the line's content unspecified.
    log::debug("ads: {}", line);
    journal_.push_back(std::move(line));
}

// Queues an event for the batch at the end of afterUpdate. Only a weak reference is queued, so the
// queue does not prolong the ad's life, and an event whose ad has gone by then is dropped.
template <class Ad, class F>
void LocalAdsService::post(const std::shared_ptr<Ad>& ad, F raise) {
    std::weak_ptr<Ad> weak = ad;
    pending_.push_back([weak, raise] {
        // Held for the whole raise: a handler may drop the owner's last reference to this ad.
        if (std::shared_ptr<Ad> a = weak.lock()) raise(*a);
    });
}

// ---- drawing ------------------------------------------------------------------------------------

SceneObject& LocalAdsService::overlayRoot() {
    // Built on first use and reached through a Ref, so a root that has been destroyed is simply
    // built again.
    if (SceneObject* o = overlay_.get()) return *o;
    SceneObject* o = engine_.persistentScene().createObject("AdsOverlay");
    o->persistent = true;
    auto* c = o->addComponent<Canvas>();
    c->referenceResolution = {1280, 720};
    c->matchWidthOrHeight = 0.5f;
    c->sortingOrder = 32000;  // above every canvas of the game, as a network's own window is
    overlay_.reset(o);
    return *o;
}

// Equal anchors give a box of the given size, as for a banner; anchors from 0 to 1 with a size of
// 0 fill the overlay, as for the full-screen covers.
SceneObject& LocalAdsService::panel(const std::string& name, Vec2 anchorMin, Vec2 anchorMax, Vec2 pivot, Vec2 size, Color color) {
    SceneObject& root = overlayRoot();
    SceneObject* o = engine_.persistentScene().createObject(name, &root);
    auto* r = o->addComponent<UiRect>();
    r->anchorMin = anchorMin;
    r->anchorMax = anchorMax;
    r->pivot = pivot;
    r->sizeDelta = size;
    o->addComponent<UiImage>()->color = color;
    return *o;
}

// Stretched over the whole parent with the text centred, so it needs no size of its own.
SceneObject& LocalAdsService::label(SceneObject& parent, const std::string& name, const std::string& text, int fontSize) {
    SceneObject* o = engine_.persistentScene().createObject(name, &parent);
    auto* r = o->addComponent<UiRect>();
    r->anchorMin = {0, 0};
    r->anchorMax = {1, 1};
    r->sizeDelta = {0, 0};
    auto* t = o->addComponent<UiText>();
    t->text = text;
    t->fontSize = fontSize;
    t->alignment = TextAnchor::MiddleCenter;
    t->color = kTextColor;
    t->raycastTarget = false;  // presses go to the ad or button beneath
    return *o;
}

// A coloured box that reacts to a press. It has no text; callers put a label inside it.
SceneObject& LocalAdsService::button(SceneObject& parent, const std::string& name, Vec2 anchorMin, Vec2 anchorMax, Vec2 pivot,
                                     Vec2 size, Color color, std::function<void()> onClick) {
    SceneObject* o = engine_.persistentScene().createObject(name, &parent);
    auto* r = o->addComponent<UiRect>();
    r->anchorMin = anchorMin;
    r->anchorMax = anchorMax;
    r->pivot = pivot;
    r->sizeDelta = size;
    o->addComponent<UiImage>()->color = color;
    o->addComponent<UiButton>()->onClick.addListener(std::move(onClick));
    return *o;
}

// ---- per frame ----------------------------------------------------------------------------------

void LocalAdsService::afterUpdate(Engine&) {
    // Ads are not removed when their owner drops them, so the expired entries are cleared here
    // once per frame.
    auto prune = [](auto& list) {
        list.erase(std::remove_if(list.begin(), list.end(), [](const auto& w) { return w.expired(); }), list.end());
    };
    prune(banners_);
    prune(interstitials_);
    prune(rewarded_);

    // Copies: updates may post events whose handlers create ads, which join the next frame.
    for (auto w : std::vector(banners_))
        if (auto b = w.lock()) updateBanner(*b);
    for (auto w : std::vector(interstitials_))
        if (auto a = w.lock()) updateInterstitial(*a);
    for (auto w : std::vector(rewarded_))
        if (auto a = w.lock()) updateRewarded(*a);

    // Events raised now may cause more; those wait for the next frame, as a network's would.
    std::vector<std::function<void()>> batch;
    // Swapping gives handlers an empty queue to post into. Looping over pending_ itself would fail
    // as soon as a post made the vector reallocate.
    batch.swap(pending_);
    for (auto& raise : batch) {
        // Caught per event, so one failing handler does not cost the rest of the batch. Later
        // handlers of that same event are skipped, because AdEvent::raise does not catch.
        try {
            raise();
        } catch (const std::exception& e) {
            log::error("ads: an event handler failed: {}", e.what());
        } catch (...) {
            log::error("ads: an event handler failed");
        }
    }
}

void LocalAdsService::updateBanner(LocalBanner& b) {
    if (b.state != LocalBanner::State::Loading || now() < b.due) return;
    if (!b.willFill) {
        // A network keeps trying to fill a banner view on its own.
        record("banner.unfilled " + b.where());
        // Sets a new outcome and due time, so the retries go on until one is filled or the banner
        // is destroyed. The caller gets no event for an empty result.
        b.startLoad(settings_.bannerRetrySeconds);
        return;
    }
    b.state = LocalBanner::State::Loaded;
    // Built at the first fill and kept for later loads, so a reload does not stack a second box on
    // the first.
    if (!b.view) {
        const Vec2 anchor = bannerAnchor(b.position);
        SceneObject& v = panel("Banner_" + std::string(toString(b.size)) + "_" + std::string(toString(b.position)), anchor,
                               anchor, anchor, bannerSize(b.size), kBannerColor);
        // The listener lives in the banner's own view. A strong reference would let the view keep
        // the banner alive, and the destructor that removes the view would never run.
        std::weak_ptr<LocalBanner> weak = b.shared_from_this();
        v.addComponent<UiButton>()->onClick.addListener([this, weak] {
            auto banner = weak.lock();
            if (!banner || banner->state == LocalBanner::State::Destroyed) return;
            post(banner, [this](LocalBanner& x) {
                record("banner.leavingApplication " + x.where());
                x.leavingApplication.raise();
            });
        });
        label(v, "Label", "Ad  " + b.unit, b.size == BannerSize::Standard ? 14 : 20);
        b.view.reset(&v);
    }
    // Has to come before refresh(), which would otherwise leave a banner already asked to show
    // hidden after its first fill.
    b.hasContent = true;
    b.refresh();
    // Queued during the update step, so it is still delivered in this frame's batch, after the
    // view is in place.
    post(b.shared_from_this(), [this](LocalBanner& x) {
        record("banner.loaded " + x.where());
        x.loaded.raise();
    });
}

void LocalAdsService::updateInterstitial(LocalInterstitial& ad) {
    using S = LocalInterstitial::State;
    if (ad.state == S::Loading && now() >= ad.due) {
        if (!ad.willFill) {
            // The interstitial interface has no event for a failed load, so the owner notices only
            // through isLoaded() staying false. Another try takes a new load().
            ad.state = S::Unfilled;
            record("interstitial.unfilled");
        } else if (capAllowsInterstitial()) {
            // A fill held back by the cap completes once the cap allows a show.
            ad.state = S::Ready;
            // Queued on the change to Ready, which happens once per load, so a fill held back for
            // many frames still announces itself a single time.
            post(ad.shared_from_this(), [this](LocalInterstitial& x) {
                record("interstitial.loaded");
                x.loaded.raise();
            });
        }
    }
    // Headless runs have nobody to press Close. A delay of 2 s means 100 frames after the show at
    // a step of 0.02 s.
    if (ad.state == S::Showing && engine_.headless() && now() >= ad.shownAt + ticksFor(settings_.headlessCloseSeconds))
        closeInterstitial(ad, false);
}

void LocalAdsService::showInterstitial(LocalInterstitial& ad) {
    using S = LocalInterstitial::State;
    // The refusals below are only recorded, because this interface has no event for a failed show.
    if (ad.state != S::Ready) {
        record("interstitial.declined notLoaded");
        return;
    }
    // Tested again although Ready already required it: another interstitial may have been shown
    // since this one became ready.
    if (!capAllowsInterstitial()) {
        record("interstitial.declined cap");
        return;
    }
    if (fullScreenBusy()) {
        record("interstitial.declined busy");
        return;
    }
    record("interstitial.show");
    ad.state = S::Showing;
    ad.shownAt = now();
    // The interval to the next interstitial counts from the opening of this one, not from its
    // closing.
    lastInterstitialShow_ = ad.shownAt;

    std::weak_ptr<LocalInterstitial> weak = ad.shared_from_this();
    SceneObject& cover = panel("Interstitial", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, kCoverColor);
    // The body spans the middle 80 percent of the screen in both directions, and a press on it
    // counts as leaving the game. The margin around it has no listener.
    SceneObject& body = button(cover, "Ad", {0.1f, 0.1f}, {0.9f, 0.9f}, {0.5f, 0.5f}, {0, 0}, kBodyColor, [this, weak] {
        if (auto a = weak.lock(); a && a->state == S::Showing) closeInterstitial(*a, true);
    });
    label(body, "Label", "Advertisement  " + ad.unit, 28);
    SceneObject& close = button(cover, "Close", {1, 1}, {1, 1}, {1, 1}, {64, 64}, kCloseColor, [this, weak] {
        // The state test ignores a press that arrives after the ad has closed, so the closing
        // events are not queued twice.
        if (auto a = weak.lock(); a && a->state == S::Showing) closeInterstitial(*a, false);
    });
    label(close, "Label", "X", 28).getComponent<UiText>()->color = kDarkText;
    ad.view.reset(&cover);
}

void LocalAdsService::closeInterstitial(LocalInterstitial& ad, bool leftApplication) {
    // The state changes at once while the events wait in the queue, so another full-screen ad can
    // be shown before the owner hears of the closing.
    ad.state = LocalInterstitial::State::Closed;
    if (SceneObject* v = ad.view.get()) v->destroy();
    ad.view.reset();
    auto self = ad.shared_from_this();
    // The player leaves through the ad and comes back to a closed ad.
    if (leftApplication)
        post(self, [this](LocalInterstitial& x) {
            record("interstitial.leavingApplication");
            x.leavingApplication.raise();
        });
    post(self, [this](LocalInterstitial& x) {
        record("interstitial.closed");
        x.closed.raise();
    });
}

// Takes a rewarded video through loading, countdown and closing. With the defaults and a headless
// step of 0.02 s, a video shown at frame 1000 earns its reward at frame 1250 and closes at frame
// 1350.
void LocalAdsService::updateRewarded(LocalRewarded& ad) {
    using S = LocalRewarded::State;
    if (ad.state == S::Loading && now() >= ad.due) {
        if (ad.willFill) {
            ad.state = S::Ready;
            post(ad.shared_from_this(), [this](LocalRewarded& x) {
                record("rewarded.loaded");
                x.loaded.raise();
            });
        } else {
            ad.state = S::Unfilled;
            // Unlike an interstitial, a rewarded video tells its owner about an empty load, with
            // the reason as text.
            post(ad.shared_from_this(), [this](LocalRewarded& x) {
                record("rewarded.failedToLoad No fill");
                x.failedToLoad.raise("No fill");
            });
        }
        return;
    }
    if (ad.state != S::Showing) return;
    const double t = now();
    // The flag lets the reward be queued on one frame only, although the time test stays true on
    // all later ones.
    if (!ad.watched && t >= ad.countdownEnd) {
        ad.watched = true;
        ad.closeAt = t + ticksFor(settings_.headlessCloseSeconds);
        if (UiText* text = ad.countdown.get()) text->text = "Reward earned";
        post(ad.shared_from_this(), [this](LocalRewarded& x) {
            record("rewarded.reward");
            x.userEarnedReward.raise();
        });
    } else if (!ad.watched) {
        // Headless time is in frames, so the rest is turned back into seconds for the text.
        // Rounding up shows 4.2 s as 5 and keeps the text from reading 0 while time is left.
        const double left = engine_.headless() ? (ad.countdownEnd - t) * engine_.fixedDelta() : ad.countdownEnd - t;
        if (UiText* text = ad.countdown.get()) text->text = "Reward in " + std::to_string(static_cast<int>(std::ceil(left)));
    }
    // With a window the finished video stays open until the player presses Close.
    if (ad.watched && engine_.headless() && t >= ad.closeAt) closeRewarded(ad);
}

void LocalAdsService::showRewarded(LocalRewarded& ad) {
    using S = LocalRewarded::State;
    auto self = ad.shared_from_this();
    // Refusals go through the queue like other events, so failedToShow does not arrive inside the
    // caller's show(). The reason is copied into the queued function, because the text passed in
    // is gone by then.
    auto refuse = [&](const std::string& why) {
        post(self, [this, why](LocalRewarded& x) {
            record("rewarded.failedToShow " + why);
            x.failedToShow.raise(why);
        });
    };
    // The state is tested first, so calling show() again on a video that is already running is
    // reported as not loaded rather than as busy.
    if (ad.state != S::Ready) return refuse("The ad is not loaded");
    if (fullScreenBusy()) return refuse("Another ad is showing");

    record("rewarded.show");
    ad.state = S::Showing;
    ad.countdownEnd = now() + ticksFor(settings_.rewardedSeconds);
    post(self, [this](LocalRewarded& x) {
        record("rewarded.opening");
        x.opening.raise();
    });

    std::weak_ptr<LocalRewarded> weak = self;
    SceneObject& cover = panel("Rewarded", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, kCoverColor);
    // Rounded up in the same way as the per-frame text, so the display starts at the full length:
    // 5 for the default.
    SceneObject& text = label(cover, "Countdown", "Reward in " + std::to_string(static_cast<int>(std::ceil(settings_.rewardedSeconds))), 36);
    // Close works from the start. Pressing it during the countdown moves the ad out of Showing, so
    // updateRewarded no longer reaches the reward step.
    SceneObject& close = button(cover, "Close", {1, 1}, {1, 1}, {1, 1}, {64, 64}, kCloseColor, [this, weak] {
        if (auto a = weak.lock(); a && a->state == S::Showing) closeRewarded(*a);
    });
    label(close, "Label", "X", 28).getComponent<UiText>()->color = kDarkText;
    ad.view.reset(&cover);
    // Kept apart from the view so that updateRewarded can rewrite the text without searching for
    // it in the cover.
    ad.countdown.reset(text.getComponent<UiText>());
}

void LocalAdsService::closeRewarded(LocalRewarded& ad) {
    ad.state = LocalRewarded::State::Closed;
    if (SceneObject* v = ad.view.get()) v->destroy();
    ad.view.reset();
    ad.countdown.reset();
    // Copied now, so the journal line describes this closing even if the ad changes before the
    // event is delivered. The queue keeps its order, so a reward queued earlier reaches the owner
    // before closed does.
    const bool watched = ad.watched;
    post(ad.shared_from_this(), [this, watched](LocalRewarded& x) {
        record(watched ? "rewarded.closed watched" : "rewarded.closed early");
        x.closed.raise();
    });
}

}  // namespace longshot
