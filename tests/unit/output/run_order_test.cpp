// The cheapest order of a frame's runs: checked against every order tried one by one, and
// the same whatever known cost it is given to cut the search short.
#include "output/run_order.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <numeric>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int NO_BOUND = std::numeric_limits<int>::max();

RunOrderCosts random_costs(std::mt19937& random, std::size_t count, int most) {
    std::uniform_int_distribution<int> cost(0, most);
    RunOrderCosts costs;
    costs.count = count;
    for (std::size_t i = 0; i < count; ++i) {
        costs.first.push_back(cost(random));
        costs.finish.push_back(cost(random));
    }
    for (std::size_t k = 0; k < count * count; ++k)
        costs.step.push_back(cost(random));
    return costs;
}

bool is_order_of(const std::vector<std::size_t>& order, std::size_t count) {
    std::vector<std::size_t> sorted = order;
    std::sort(sorted.begin(), sorted.end());
    std::vector<std::size_t> expected(count);
    std::iota(expected.begin(), expected.end(), std::size_t{0});
    return sorted == expected;
}

int cheapest_by_trying_each(const RunOrderCosts& costs) {
    std::vector<std::size_t> order(costs.count);
    std::iota(order.begin(), order.end(), std::size_t{0});
    int best = NO_BOUND;
    do {
        best = std::min(best, order_cost(costs, order));
    } while (std::next_permutation(order.begin(), order.end()));
    return best;
}

TEST(RunOrder, OrderCostAddsTheFirstStepsAndFinish) {
    RunOrderCosts costs{3, {5, 6, 7}, {0, 1, 2, 3, 0, 4, 5, 6, 0}, {10, 20, 30}};
    // 2 first (7), 2 -> 0 (5), 0 -> 1 (1), finish after 1 (20).
    EXPECT_EQ(order_cost(costs, {2, 0, 1}), 7 + 5 + 1 + 20);
    EXPECT_EQ(order_cost(costs, {1}), 6 + 20);
}

TEST(RunOrder, NoRunsOrOneNeedNoSearch) {
    EXPECT_TRUE(cheapest_order(RunOrderCosts{}, NO_BOUND).empty());
    EXPECT_EQ(cheapest_order(RunOrderCosts{1, {4}, {0}, {2}}, NO_BOUND),
              std::vector<std::size_t>{0});
}

// Going back to a run passed over is cheaper here than the screen's order.
TEST(RunOrder, LeavesTheScreensOrderWhenAnotherIsCheaper) {
    RunOrderCosts costs{3, {1, 9, 9}, {0, 8, 1, 9, 0, 9, 9, 1, 0}, {0, 0, 0}};
    EXPECT_EQ(cheapest_order(costs, NO_BOUND), (std::vector<std::size_t>{0, 2, 1}));
}

struct Tables {
    const char* name;
    int most_cost;
    friend std::ostream& operator<<(std::ostream& out, const Tables& t) {
        return out << "costs 0 to " << t.most_cost;
    }
};

class RunOrderTables : public ::testing::TestWithParam<Tables> {};

// Small costs give many ties, larger ones few: either way the order found costs as little
// as the best of every order, and a known cost at the best, just above it or of the
// screen's order changes nothing in what is chosen.
TEST_P(RunOrderTables, CheapestOfEveryOrderAndTheSameWithAnyKnownCost) {
    std::mt19937 random(7);
    for (std::size_t count = 2; count <= 7; ++count) {
        for (int table = 0; table < 60; ++table) {
            const RunOrderCosts costs = random_costs(random, count, GetParam().most_cost);
            const std::vector<std::size_t> unbounded = cheapest_order(costs, NO_BOUND);
            ASSERT_TRUE(is_order_of(unbounded, count));
            const int best = cheapest_by_trying_each(costs);
            ASSERT_EQ(order_cost(costs, unbounded), best) << count << " runs, table " << table;

            std::vector<std::size_t> screen_order(count);
            std::iota(screen_order.begin(), screen_order.end(), std::size_t{0});
            for (const int known : {best, best + 1, order_cost(costs, screen_order)}) {
                EXPECT_EQ(cheapest_order(costs, known), unbounded)
                    << count << " runs, table " << table << ", known cost " << known;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Costs, RunOrderTables,
                         ::testing::Values(Tables{"ManyTies", 2}, Tables{"FewTies", 40}),
                         [](const auto& tables) { return std::string(tables.param.name); });

// A known cost below every order's is a caller's mistake: still an order of every run.
TEST(RunOrder, KnownCostTooLowStillGivesEveryRunOnce) {
    std::mt19937 random(11);
    const RunOrderCosts costs = random_costs(random, 6, 9);
    EXPECT_TRUE(is_order_of(cheapest_order(costs, -1), 6));
}

} // namespace
