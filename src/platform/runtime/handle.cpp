#include "platform/runtime/handle.h"

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "platform/runtime/guard.h"

namespace longshot {
namespace {

// Generations live in fixed chunks that never move, so the main thread can check a Ref while the
// background scene parse creates objects. Slot 0 is never handed out, so a zeroed Ref is empty.
// A slot's generation changes each time its object is retired, so old Refs stop matching.
constexpr std::size_t kChunkBits = 12;
constexpr std::size_t kChunkSize = std::size_t(1) << kChunkBits;
constexpr std::size_t kMaxChunks = 4096;

struct Table {
    std::mutex mutex;
    std::array<std::atomic<std::atomic<std::uint32_t>*>, kMaxChunks> chunks{};
    std::uint32_t next = 1;
    std::vector<std::uint32_t> freeSlots;

    std::atomic<std::uint32_t>& at(std::uint32_t slot) {
        return chunks[slot >> kChunkBits].load(std::memory_order_acquire)[slot & (kChunkSize - 1)];
    }
};

Table& table() {
    static Table* t = new Table;  // never destroyed: Refs may be checked during static teardown
    return *t;
}

}  // namespace

namespace handles {
bool alive(std::uint32_t slot, std::uint32_t generation) {
    if (slot == 0) return false;
    Table& t = table();
    auto* chunk = t.chunks[(slot >> kChunkBits) % kMaxChunks].load(std::memory_order_acquire);
    if (!chunk) return false;
    return chunk[slot & (kChunkSize - 1)].load(std::memory_order_relaxed) == generation;
}
}  // namespace handles

Tracked::Tracked() {
    Table& t = table();
    std::lock_guard lock(t.mutex);
    if (!t.freeSlots.empty()) {
        slot_ = t.freeSlots.back();
        t.freeSlots.pop_back();
    } else {
        slot_ = t.next++;
        const std::size_t c = slot_ >> kChunkBits;
        if (c >= kMaxChunks) throw std::runtime_error("too many live scene objects and components");
        if (!t.chunks[c].load(std::memory_order_relaxed)) {
            auto* chunk = new std::atomic<std::uint32_t>[kChunkSize];
            for (std::size_t i = 0; i < kChunkSize; ++i) chunk[i].store(0, std::memory_order_relaxed);
            t.chunks[c].store(chunk, std::memory_order_release);
        }
    }
    generation_ = t.at(slot_).load(std::memory_order_relaxed) + 1;
    t.at(slot_).store(generation_, std::memory_order_relaxed);
}

void Tracked::retire() {
    if (retired_) return;
    retired_ = true;
    Table& t = table();
    std::lock_guard lock(t.mutex);
    t.at(slot_).store(generation_ + 1, std::memory_order_relaxed);
    t.freeSlots.push_back(slot_);
}

Tracked::~Tracked() { retire(); }

void handles::throwMissing(bool dangling) {
    throw MissingReference(dangling ? "the referenced object has been destroyed" : "the reference is not set");
}

}  // namespace longshot
