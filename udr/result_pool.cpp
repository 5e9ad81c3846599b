#include "result_pool.h"

#include <cstdlib>


namespace vexal_udr {

struct ResultPool::Block {
    ResultPool* pool;
    Block* prev;
    Block* next;
    bool busy;
    alignas(std::max_align_t) unsigned char data[kBlock];
};

ResultPool::ResultPool() noexcept {
    // Without a key (the system's keys are used up) every block comes from
    // malloc, as if the pool were not there.
    keyed_ = pthread_key_create(&key_, &ResultPool::thread_gone) == 0;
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
    if (auto* b = static_cast<Block*>(pthread_getspecific(key_))) return b;
    auto* b = static_cast<Block*>(std::malloc(sizeof(Block)));
    if (!b) return nullptr;
    b->pool = this;
    b->prev = nullptr;
    b->busy = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        b->next = all_;
        if (all_) all_->prev = b;
        all_ = b;
        ++count_;
    }
    if (pthread_setspecific(key_, b) != 0) {
        unlink(b);
        std::free(b);
        return nullptr;
    }
    return b;
}

void* ResultPool::take(std::size_t size) noexcept {
    if (size <= kBlock) {
        if (Block* b = own(); b && !b->busy) {
            b->busy = true;
            return b->data;
        }
    }
    return std::malloc(size ? size : 1);
}

void ResultPool::finish(void* r, bool owned) noexcept {
    Block* b = keyed_ ? static_cast<Block*>(pthread_getspecific(key_)) : nullptr;
    if (b) b->busy = false;
    if (owned && r && (!b || r != b->data)) std::free(r);
}

std::size_t ResultPool::blocks() const noexcept {
    std::lock_guard<std::mutex> lock(mutex_);
    return count_;
}

}  // namespace vexal_udr
