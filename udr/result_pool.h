// The result blocks of the UDR front end. Every entry point of the library
// takes its result buffer from ib_util_malloc, which the module serves from
// here: each thread keeps one block of the library's result size and gets it
// back after each call, so a call allocates nothing once its thread has
// made one call. A block is released when its thread ends (a thread-specific
// key's destructor) or, for threads still running, when the pool goes (the
// module is unloaded).
#pragma once

#include <pthread.h>

#include <cstddef>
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
    void* take(std::size_t size) noexcept;
    // After a call, once its result `r` (a block of take, when `owned`) has
    // been copied: the thread's block is free again, any other is released.
    // Every entry point returns the one result buffer it takes (the leak
    // tests hold the library to that), so the thread's block is free again
    // after every call.
    void finish(void* r, bool owned) noexcept;

    // The blocks the pool holds now (one per thread that made a call).
    std::size_t blocks() const noexcept;

    struct Block;

private:
    static void thread_gone(void* block) noexcept;
    Block* own() noexcept;
    void unlink(Block* b) noexcept;

    pthread_key_t key_{};
    bool keyed_ = false;
    mutable std::mutex mutex_;
    Block* all_ = nullptr;  // every block, linked through Block::next/prev
    std::size_t count_ = 0;
};

}  // namespace vexal_udr
