/*
 * Turns commands queued by the main thread into summed stereo blocks. Each public call packs one
 * command and appends it under the queue lock; render takes the whole batch, applies it in order,
 * mixes the voices that are due, scales and clamps the sum, moves the clock on and publishes each
 * voice's status. A change is therefore heard from the start of the next block that drains it. The
 * voice list belongs to the mixing thread alone, and the two mutexes are not held together, so
 * there is no lock order to keep.
 */
#include "platform/audio/mixer.h"

#include <algorithm>
#include <cmath>

namespace longshot {

namespace {

// Limits how far a voice can advance per output frame: a requested pitch of 20 plays at 8.
constexpr float kMaxPitch = 8.0f;

// NaN or infinite gains would poison the whole output; a negative one inverts the wave.
float cleanGain(float g) { return std::isfinite(g) && g > 0 ? g : 0.0f; }

// Runs on the caller's side before a command is queued, so the mixing loop needs no checks of its
// own. A negative pitch becomes 0 because mixVoice walks forward only; an infinite one also
// becomes 0, not the maximum.
VoiceParams clean(VoiceParams p) {
    p.gainLeft = cleanGain(p.gainLeft);
    p.gainRight = cleanGain(p.gainRight);
    p.pitch = std::isfinite(p.pitch) ? std::clamp(p.pitch, 0.0f, kMaxPitch) : 0.0f;
    return p;
}

}  // namespace

// The rate divides in time() and in mixVoice, so it is kept at 1 or more. The reserved space
// spares the usual small batches an allocation while the lock is held or a block is being mixed.
Mixer::Mixer(int sampleRate) : sampleRate_(std::max(1, sampleRate)) {
    queue_.reserve(64);
    draining_.reserve(64);
    voices_.reserve(64);
    dropped_.reserve(64);
}

void Mixer::push(Command c) {
    std::lock_guard lock(queueMutex_);
    queue_.push_back(std::move(c));
}

void Mixer::start(VoiceId id, std::shared_ptr<const AudioClip> clip, const VoiceParams& params,
                  std::uint64_t startFrame, double offset) {
    Command c{Command::Kind::Start};
    c.id = id;
    c.clip = std::move(clip);
    c.params = clean(params);
    c.startFrame = startFrame;
    c.value = offset;
    push(std::move(c));
}

void Mixer::update(VoiceId id, const VoiceParams& params) {
    Command c{Command::Kind::Update};
    c.id = id;
    c.params = clean(params);
    push(std::move(c));
}

void Mixer::seek(VoiceId id, double clipSeconds) {
    Command c{Command::Kind::Seek};
    c.id = id;
    c.value = clipSeconds;
    push(std::move(c));
}

void Mixer::stop(VoiceId id) { removeVoice(Command::Kind::Stop, id); }

void Mixer::forget(VoiceId id) { removeVoice(Command::Kind::Forget, id); }

// push has released the queue lock by the time the status lock is taken. From here on status()
// answers Unknown, though the voice can still sound until the next block applies the command.
void Mixer::removeVoice(Command::Kind kind, VoiceId id) {
    Command c{kind};
    c.id = id;
    push(std::move(c));
    // The caller already knows the voice is gone; a status left over would only leak.
    std::lock_guard lock(statusMutex_);
    status_.erase(id);
}

void Mixer::setPaused(bool paused) {
    Command c{Command::Kind::Pause};
    c.flag = paused;
    push(std::move(c));
}

void Mixer::setMasterVolume(float volume) {
    Command c{Command::Kind::Master};
    // There is no upper limit here: a volume above 1 amplifies, and render clips the result.
    c.value = cleanGain(volume);
    push(std::move(c));
}

// An id without an entry gives the default status, Unknown at 0 seconds, which is also the answer
// between start() and the first block that sees the voice.
VoiceStatus Mixer::status(VoiceId id) const {
    std::lock_guard lock(statusMutex_);
    auto it = status_.find(id);
    return it == status_.end() ? VoiceStatus{} : it->second;
}

// The pointer holds only until voices_ grows or loses an element, so use it within the command
// being applied.
Mixer::Voice* Mixer::find(VoiceId id) {
    for (Voice& v : voices_)
        if (v.id == id) return &v;
    return nullptr;
}

void Mixer::apply(Command& c) {
    switch (c.kind) {
        case Command::Kind::Start: {
            // With nothing to play, the voice is entered as finished already, so its owner reads
            // Finished after this block instead of waiting on Unknown.
            if (!c.clip || c.clip->frames() == 0) {
                Voice done;
                done.id = c.id;
                done.finished = true;
                voices_.push_back(std::move(done));  // reported finished after this block
                break;
            }
            // Starting an id that is still in the list restarts that voice in place, hence the
            // reset of both flags below.
            Voice* v = find(c.id);
            if (!v) {
                voices_.emplace_back();
                v = &voices_.back();
            }
            v->id = c.id;
            v->params = c.params;
            v->startFrame = c.startFrame;
            v->position = std::clamp(c.value * c.clip->sampleRate(), 0.0, static_cast<double>(c.clip->frames()));
            // The clip is moved last because the position above still reads its rate and length.
            v->clip = std::move(c.clip);
            v->started = false;
            v->finished = false;
            break;
        }
        case Command::Kind::Update:
            if (Voice* v = find(c.id)) v->params = c.params;
            break;
        case Command::Kind::Seek:
            // A seek past the end lands just below the clip's length, so there is still a frame to
            // read: 2 s into a one-second clip of 48000 frames gives a position inside frame
            // 47999. A voice that has finished or gone is skipped.
            if (Voice* v = find(c.id); v && v->clip)
                v->position = std::clamp(c.value * v->clip->sampleRate(), 0.0,
                                         std::nextafter(static_cast<double>(v->clip->frames()), 0.0));
            break;
        case Command::Kind::Stop:
        case Command::Kind::Forget:
            std::erase_if(voices_, [&](const Voice& v) { return v.id == c.id; });
            // A block mixed while this command waited may have published the voice again.
            dropped_.push_back(c.id);
            break;
        case Command::Kind::Pause: paused_ = c.flag; break;
        case Command::Kind::Master: master_ = static_cast<float>(c.value); break;
    }
}

// Adds to what earlier voices left in the block. The step is in clip frames per output frame: a
// 44100 Hz clip at pitch 1 on a 48000 Hz mixer advances 0.91875 each time.
bool Mixer::mixVoice(Voice& v, float* out, int from, int to) {
    const AudioClip& clip = *v.clip;
    const float* s = clip.samples().data();
    const std::int64_t n = clip.frames();
    const double length = static_cast<double>(n);
    const double step = static_cast<double>(v.params.pitch) * clip.sampleRate() / sampleRate_;
    const float gl = v.params.gainLeft, gr = v.params.gainRight;
    const bool stereo = clip.channels() == 2;
    if (step <= 0) return true;  // pitch 0 holds the voice where it is
    double pos = v.position;

    for (int i = from; i < to; ++i) {
        // The position splits into a whole frame and a fraction: 10.25 takes three quarters of
        // frame 10 and one quarter of frame 11.
        const auto i0 = static_cast<std::int64_t>(pos);
        const float frac = static_cast<float>(pos - static_cast<double>(i0));
        std::int64_t i1 = i0 + 1;
        // Interpolating into the start of a looping clip keeps the seam smooth; a one-shot holds
        // its last sample instead of interpolating towards silence.
        if (i1 >= n) i1 = v.params.loop ? 0 : n - 1;
        if (stereo) {
            const float l = s[2 * i0] + (s[2 * i1] - s[2 * i0]) * frac;
            const float r = s[2 * i0 + 1] + (s[2 * i1 + 1] - s[2 * i0 + 1]) * frac;
            out[2 * i] += l * gl;
            out[2 * i + 1] += r * gr;
        } else {
            const float m = s[i0] + (s[i1] - s[i0]) * frac;
            out[2 * i] += m * gl;
            out[2 * i + 1] += m * gr;
        }
        pos += step;
        if (pos >= length) {
            if (!v.params.loop) {
                // Leaving the position at the full length makes the published status show the
                // clip's whole duration.
                v.position = length;
                return false;
            }
            // The overshoot is kept so that a loop does not lose time: in a clip of 100 frames,
            // 100.4 continues at 0.4. The remainder also copes with a step longer than the clip.
            pos = std::fmod(pos, length);
        }
    }
    v.position = pos;
    return true;
}

void Mixer::render(float* out, int frames) {
    {
        std::lock_guard lock(queueMutex_);
        // Only the buffers change hands under the lock. draining_ was emptied by the previous
        // block, so the main thread gets an empty queue that keeps its capacity.
        draining_.swap(queue_);
    }
    for (Command& c : draining_) apply(c);
    draining_.clear();

    std::fill(out, out + static_cast<std::ptrdiff_t>(frames) * kChannels, 0.0f);
    // A relaxed read is enough, since this thread is the only one that stores the counter.
    const std::uint64_t base = framesMixed_.load(std::memory_order_relaxed);
    const std::uint64_t end = base + static_cast<std::uint64_t>(frames);

    for (Voice& v : voices_) {
        if (v.finished) continue;
        // Held voices neither sound nor advance; a scheduled start that passes while held
        // begins when the hold ends instead of skipping its beginning.
        const bool held = v.params.paused || (paused_ && !v.params.ignorePause);
        if (held) continue;
        int from = 0;
        if (!v.started) {
            // With base 48000 and 512 frames, a start at 48100 begins 100 frames into this block,
            // while one at 48512 waits for the next. A start frame already past begins at 0.
            if (v.startFrame >= end) continue;
            if (v.startFrame > base) from = static_cast<int>(v.startFrame - base);
            v.started = true;
        }
        if (!mixVoice(v, out, from, frames)) v.finished = true;
    }

    const float master = master_;
    for (std::ptrdiff_t i = 0, n = static_cast<std::ptrdiff_t>(frames) * kChannels; i < n; ++i)
        out[i] = std::clamp(out[i] * master, -1.0f, 1.0f);

    // The clock moves before the statuses are published, so a reader can briefly see the new time
    // with the old positions.
    framesMixed_.store(end, std::memory_order_release);

    {
        std::lock_guard lock(statusMutex_);
        // Erasing comes before publishing, so an id that was stopped and started again in one
        // batch keeps its new entry.
        for (VoiceId id : dropped_) status_.erase(id);
        for (const Voice& v : voices_) {
            VoiceStatus st;
            st.stage = v.finished ? VoiceStage::Finished : v.started ? VoiceStage::Playing : VoiceStage::Waiting;
            st.position = v.clip ? v.position / v.clip->sampleRate() : 0;
            status_[v.id] = st;
        }
    }
    dropped_.clear();
    // A finished voice keeps only its published status until the main thread forgets it.
    std::erase_if(voices_, [](const Voice& v) { return v.finished; });
}

}  // namespace longshot
