// Every function in-process with the hostile values of each argument in
// turn (the others at their example's values): the values the engine can
// pass, plus NaN and the infinities for every DOUBLE PRECISION argument,
// which SQL cannot make. Run under the address and undefined-behaviour
// sanitizers, a read or write past any buffer or an undefined operation
// stops the test; in every build a text result must end inside its buffer,
// and a TIME or TIMESTAMP result's time of day must lie within the day (no
// valid value has more).
#include "dispatch.h"

#include <gtest/gtest.h>

namespace {

using vxrel::Fn;

// One test over all functions (not one per function): the suite runs in
// every build, and a process per function would cost more than the calls.
void each_argument_in_turn(const Fn& fn) {
    const auto example = vxrel::example_values(fn);
    vxrel::Outcome base = vxrel::call(fn, example);
    EXPECT_TRUE(base.terminated) << vxrel::describe(fn, example);
    for (std::size_t j = 0; j < fn.params.size(); ++j) {
        if (fn.is_result_blob(j)) continue;
        for (const vxrel::Value& v : vxrel::hostile_values(fn.params[j], true)) {
            auto args = example;
            args[j] = v;
            vxrel::Outcome o = vxrel::call(fn, args);
            EXPECT_TRUE(o.terminated) << vxrel::describe(fn, args);
            EXPECT_TRUE(o.time_in_day) << vxrel::describe(fn, args) << " gave " << o.text;
            if (v.null && !(fn.f->flags & vx::registry::VX_NULL_OK)) {
                EXPECT_TRUE(o.null) << vxrel::describe(fn, args) << " gave " << o.text;
            }
        }
    }
}

// Every argument hostile at once, position by position through the value
// lists (a function of two INTEGERs gets (MIN, MIN), (-1, -1), ...).
void all_arguments_at_once(const Fn& fn) {
    if (fn.params.size() < 2) return;
    std::vector<std::vector<vxrel::Value>> lists;
    std::size_t longest = 0;
    for (const auto& p : fn.params) {
        lists.push_back(vxrel::hostile_values(p, true));
        longest = std::max(longest, lists.back().size());
    }
    auto example = vxrel::example_values(fn);
    for (std::size_t k = 1; k < longest; ++k) {  // 0 is NULL everywhere
        auto args = example;
        for (std::size_t j = 0; j < fn.params.size(); ++j)
            if (!fn.is_result_blob(j) && lists[j].size() > 1) args[j] = lists[j][1 + (k - 1) % (lists[j].size() - 1)];
        vxrel::Outcome o = vxrel::call(fn, args);
        EXPECT_TRUE(o.terminated) << vxrel::describe(fn, args);
        EXPECT_TRUE(o.time_in_day) << vxrel::describe(fn, args) << " gave " << o.text;
    }
}

TEST(Hostile, EachArgumentInTurn) {
    for (const Fn& fn : vxrel::functions()) each_argument_in_turn(fn);
}

TEST(Hostile, AllArgumentsAtOnce) {
    for (const Fn& fn : vxrel::functions()) all_arguments_at_once(fn);
}

}  // namespace
