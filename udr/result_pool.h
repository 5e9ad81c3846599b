// The result blocks of the UDR front end. Every entry point of the library
// takes its result buffer from ib_util_malloc, which the module serves from
// here: each thread keeps one block of the library's result size and gets it
// back after each call, so a call allocates nothing once its thread has
// made one call. A block is released when its thread ends (a thread-specific
// key's destructor) or, for threads still running, when the pool goes (the
// module is unloaded). The key owns the blocks; each thread also keeps its
// block in a plain thread-local pointer, a cache that spares a call the
// key's lookup: it has no destructor of its own (none may run after the
// module is unloaded), the key's destructor clears it, and it names its pool
// by a number no other pool of the process takes, so that a cache left by a
// pool that went matches no later one.
#pragma once

#include <pthread.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <mutex>

namespace vexal_udr {

class ResultPool {
public:
    static constexpr std::size_t kBlock = 32768;  // the library's result size

    ResultPool() noexcept;
    ~ResultPool();
    ResultPool(const ResultPool&) = delete;
    ResultPool& operator=(const ResultPool&) = delete;

    // `size` bytes: the thread's own block when it is free and large enough,
    // else a block from malloc (nullptr when there is no memory).
    void* take(std::size_t size) noexcept {
        if (size <= kBlock && cache_.serial == serial_ && !cache_.block->busy) {
            cache_.block->busy = true;
            return bytes(cache_.block);
        }
        return take_slow(size);
    }
    // After a call, once its result `r` (a block of take, when `owned`) has
    // been copied: the thread's block is free again, any other is released.
    // Every entry point returns the one result buffer it takes (the leak
    // tests hold the library to that), so the thread's block is free again
    // after every call.
    void finish(void* r, bool owned) noexcept {
        if (!owned || !r) return;
        Block* b = reinterpret_cast<Block*>(static_cast<unsigned char*>(r) - kHeader);
        if (b->pooled) b->busy = false;
        else release(b);
    }

    // The blocks the pool holds now (one per thread that made a call).
    std::size_t blocks() const noexcept;

    // Every block the pool hands out has this header in front of its bytes:
    // the thread's own block (pooled), or one from malloc beyond it, so that
    // finish tells them apart without asking for the thread's block again.
    struct Block {
        ResultPool* pool;
        Block* prev;  // the pool's list of pooled blocks
        Block* next;
        bool pooled;
        bool busy;
    };

private:
    // The bytes follow the header at the alignment malloc gives (kBlock of
    // them in a pooled block).
    static constexpr std::size_t kAlign = alignof(std::max_align_t);
    static constexpr std::size_t kHeader = (sizeof(Block) + kAlign - 1) / kAlign * kAlign;
    static unsigned char* bytes(Block* b) noexcept { return reinterpret_cast<unsigned char*>(b) + kHeader; }

    // The thread's block of the pool numbered `serial`, as the key holds it
    // (serial 0 and a null block when the thread has none). Trivial, so no
    // destructor is registered for it.
    struct Cache {
        std::uint64_t serial;
        Block* block;
    };
    static inline thread_local Cache cache_{0, nullptr};
    static constexpr std::uint64_t kUnkeyed = ~std::uint64_t{0};  // no cache holds it

    void* take_slow(std::size_t size) noexcept;
    static void release(Block* b) noexcept;
    static void thread_gone(void* block) noexcept;
    Block* own() noexcept;
    void unlink(Block* b) noexcept;

    std::uint64_t serial_ = kUnkeyed;  // this pool's number, unique in the process
    pthread_key_t key_{};
    bool keyed_ = false;
    mutable std::mutex mutex_;
    Block* all_ = nullptr;  // every block, linked through Block::next/prev
    std::size_t count_ = 0;
};

}  // namespace vexal_udr
