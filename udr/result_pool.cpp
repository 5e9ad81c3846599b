/*
 * Serves the requests that the inline take cannot meet from its cached pointer, and ends the
 * blocks' lives. A miss goes through take_slow to own, which finds or makes the thread's block and
 * refills the cache. The mutex covers the list and its count; the busy flag is used without it, by
 * the calling thread.
 */
#include "result_pool.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>

namespace vexal_udr {

namespace {

// Starts at 1 because serial 0 marks an empty cache: a pool numbered 0 would match it and take
// would follow a null block.
std::atomic<std::uint64_t> next_serial{1};

}  // namespace

ResultPool::ResultPool() noexcept {
    // Without a key (the system's keys are used up) every block comes from
    // malloc, as if the pool were not there.
    keyed_ = pthread_key_create(&key_, &ResultPool::thread_gone) == 0;
    if (keyed_) serial_ = next_serial.fetch_add(1, std::memory_order_relaxed);
}

ResultPool::~ResultPool() {
    // No destructor may run into this pool after it is gone: the key goes
    // first, then the blocks of the threads still running.
    if (keyed_) pthread_key_delete(key_);
    keyed_ = false;
    std::lock_guard<std::mutex> lock(mutex_);
    while (all_) {
        Block* b = all_;
        all_ = b->next;
        std::free(b);
    }
    count_ = 0;
}

void ResultPool::thread_gone(void* block) noexcept {
    auto* b = static_cast<Block*>(block);
    // Cleared before the free, so that a later take on this exiting thread misses the cache
    // instead of reaching freed memory.
    if (cache_.block == b) cache_ = Cache{0, nullptr};
    b->pool->unlink(b);
    std::free(b);
}

void ResultPool::unlink(Block* b) noexcept {
    std::lock_guard<std::mutex> lock(mutex_);
    if (b->prev) b->prev->next = b->next;
    else all_ = b->next;
    if (b->next) b->next->prev = b->prev;
    --count_;
}

ResultPool::Block* ResultPool::own() noexcept {
    if (!keyed_) return nullptr;
    if (auto* b = static_cast<Block*>(pthread_getspecific(key_))) {
        cache_ = Cache{serial_, b};
        return b;
    }
    auto* b = static_cast<Block*>(std::malloc(kHeader + kBlock));
    if (!b) return nullptr;
    b->pool = this;
    b->prev = nullptr;
    b->pooled = true;
    b->busy = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        b->next = all_;
        if (all_) all_->prev = b;
        all_ = b;
        ++count_;
    }
    // Without the key's value thread_gone would not run for this block, so a failure takes it off
    // the list again.
    if (pthread_setspecific(key_, b) != 0) {
        unlink(b);
        std::free(b);
        return nullptr;
    }
    cache_ = Cache{serial_, b};
    return b;
}

void* ResultPool::take_slow(std::size_t size) noexcept {
    if (size <= kBlock) {
        // A second take before finish finds the block busy and falls through to malloc, as does a
        // size of 32769.
        if (Block* b = own(); b && !b->busy) {
            b->busy = true;
            return bytes(b);
        }
    }
    // Keeps kHeader + size from wrapping round to a small allocation.
    if (size > static_cast<std::size_t>(-1) - kHeader) return nullptr;
    auto* b = static_cast<Block*>(std::malloc(kHeader + size));
    if (!b) return nullptr;
    b->pool = this;
    b->prev = b->next = nullptr;
    b->pooled = false;
    b->busy = true;
    return bytes(b);
}

void ResultPool::release(Block* b) noexcept {
    std::free(b);
}

std::size_t ResultPool::blocks() const noexcept {
    std::lock_guard<std::mutex> lock(mutex_);
    return count_;
}

}  // namespace vexal_udr
