// The UDR front end's result pool (udr/result_pool.h): one block per thread,
// reused from call to call, released when the thread ends or the pool goes.
// Under the address sanitizer a block used after its release or lost is a
// report; under the thread sanitizer so is a race between threads that come
// and go and the pool's list.
#include "result_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace {

using vexal_udr::ResultPool;

// One call as the module makes it: a result taken, written, copied, finished.
void* call(ResultPool& pool) {
    void* r = pool.take(ResultPool::kBlock);
    EXPECT_NE(r, nullptr);
    if (r) std::memset(r, 'x', ResultPool::kBlock);
    pool.finish(r, true);
    return r;
}

TEST(ResultPool, EachThreadReusesOneBlockAndReleasesItWhenItEnds) {
    ResultPool pool;
    for (int wave = 0; wave < 4; ++wave) {
        std::vector<std::thread> threads;
        std::atomic<int> reused{0};
        for (int t = 0; t < 16; ++t)
            threads.emplace_back([&] {
                void* first = call(pool);
                bool same = true;
                for (int k = 0; k < 100; ++k) same &= call(pool) == first;
                if (same) ++reused;
            });
        for (auto& t : threads) t.join();
        EXPECT_EQ(reused.load(), 16) << "a call allocated a block of its own";
        EXPECT_EQ(pool.blocks(), 0u) << "threads that ended left their blocks";
    }
    call(pool);
    EXPECT_EQ(pool.blocks(), 1u);
}

TEST(ResultPool, BlocksBeyondTheThreadsOwnComeFromMallocAndGo) {
    ResultPool pool;
    void* own = pool.take(16);
    void* second = pool.take(16);        // asked twice in one call
    void* big = pool.take(ResultPool::kBlock + 1);
    ASSERT_TRUE(own && second && big);
    EXPECT_NE(own, second);
    std::memset(big, 0, ResultPool::kBlock + 1);
    pool.finish(second, true);  // released
    pool.finish(big, true);
    pool.finish(nullptr, true);  // a call that returned no result
    pool.finish(own, true);      // free again
    EXPECT_EQ(pool.take(8), own);
    pool.finish(own, false);     // not the call's own: left as it is, still taken
    void* other = pool.take(8);
    EXPECT_NE(other, own);
    pool.finish(other, true);
    pool.finish(own, true);
    EXPECT_EQ(pool.take(8), own);
    pool.finish(own, true);
    EXPECT_EQ(pool.blocks(), 1u);
}

TEST(ResultPool, GoesWhileItsThreadsStillRun) {
    // The module unloaded while threads that called it live on: their
    // blocks go with the pool, and their end later touches nothing of it.
    auto pool = std::make_unique<ResultPool>();
    std::mutex m;
    std::condition_variable cv;
    int ready = 0;
    bool gone = false;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            call(*pool);
            std::unique_lock<std::mutex> lock(m);
            ++ready;
            cv.notify_all();
            cv.wait(lock, [&] { return gone; });
        });
    {
        std::unique_lock<std::mutex> lock(m);
        cv.wait(lock, [&] { return ready == 4; });
    }
    EXPECT_EQ(pool->blocks(), 4u);
    pool.reset();
    {
        std::lock_guard<std::mutex> lock(m);
        gone = true;
    }
    cv.notify_all();
    for (auto& t : threads) t.join();
}

TEST(ResultPool, PoolsOfOneThreadKeepTheirOwnBlocksAndAGonePoolsBlockIsNotReused) {
    // A thread remembers its last block to skip the key's lookup: with two
    // pools taken in turn each still hands out its own block, and a pool
    // made again in the same place (a module loaded again) starts afresh
    // instead of handing out the block its predecessor released (a use
    // after free under the address sanitizer).
    ResultPool a;
    std::optional<ResultPool> b;
    b.emplace();
    void* mine_a = call(a);
    void* mine_b = call(*b);
    EXPECT_NE(mine_a, mine_b);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(call(a), mine_a);
        EXPECT_EQ(call(*b), mine_b);
    }
    for (int k = 0; k < 3; ++k) {
        b.reset();
        b.emplace();
        EXPECT_EQ(b->blocks(), 0u);
        call(*b);
        EXPECT_EQ(b->blocks(), 1u);
    }
    EXPECT_EQ(call(a), mine_a);
}

}  // namespace
