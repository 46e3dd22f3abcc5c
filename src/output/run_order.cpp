// The cheapest order of a frame's runs: every order tried at once, as sets of runs drawn so
// far built up from smaller sets, with the sets that cannot beat a known order left alone.
#include "output/run_order.hpp"

#include <algorithm>
#include <bit>
#include <limits>
#include <numeric>

int order_cost(const RunOrderCosts& costs, const std::vector<std::size_t>& order) {
    if (order.empty()) return 0;
    const std::size_t n = costs.count;
    return order_cost(
        order, [&costs](std::size_t j) { return costs.first[j]; },
        [&costs, n](std::size_t i, std::size_t j) { return costs.step[i * n + j]; },
        [&costs](std::size_t i) { return costs.finish[i]; });
}

namespace {

std::vector<std::size_t> nearest_first_order(const RunOrderCosts& costs) {
    const std::size_t n = costs.count;
    std::vector<bool> drawn(n, false);
    std::vector<std::size_t> order;
    order.reserve(n);
    const int* way_in = costs.first.data();
    while (order.size() < n) {
        std::size_t next = n;
        for (std::size_t j = 0; j < n; ++j)
            if (!drawn[j] && (next == n || way_in[j] < way_in[next])) next = j;
        drawn[next] = true;
        order.push_back(next);
        way_in = costs.step.data() + next * n;
    }
    return order;
}

} // namespace

std::vector<std::size_t> cheapest_order(const RunOrderCosts& costs, int known) {
    const std::size_t n = costs.count;
    std::vector<std::size_t> order(n);
    std::iota(order.begin(), order.end(), std::size_t{0});
    if (n <= 1) return order;

    // Whatever the order, each run not yet drawn is reached at least as cheaply as its
    // cheapest way in, and the end costs at least the cheapest finish.
    std::vector<int> cheapest_in(costs.first);
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < n; ++j)
            if (i != j) cheapest_in[j] = std::min(cheapest_in[j], costs.step[i * n + j]);
    const int cheapest_finish = *std::min_element(costs.finish.begin(), costs.finish.end());

    // The nearest run next each time: often close to the cheapest, and a bound the
    // search can measure against from the start.
    known = std::min(known, order_cost(costs, nearest_first_order(costs)));

    const std::size_t sets = std::size_t{1} << n;
    const std::size_t all = sets - 1;
    // The least the runs outside each set can still cost.
    std::vector<int> still_to_pay(sets);
    still_to_pay[0] = std::accumulate(cheapest_in.begin(), cheapest_in.end(), cheapest_finish);
    for (std::size_t set = 1; set < sets; ++set) {
        still_to_pay[set] = still_to_pay[set & (set - 1)] -
                            cheapest_in[static_cast<std::size_t>(std::countr_zero(set))];
    }

    // cost[set * n + last]: the cheapest drawing of the runs in set that ends with last.
    constexpr int NONE = std::numeric_limits<int>::max();
    std::vector<int> cost(sets * n, NONE);
    std::vector<unsigned char> previous(sets * n, 0);
    // Whether any drawing of the set is still in the running: most sets are given up whole.
    std::vector<unsigned char> open(sets, 0);
    for (std::size_t i = 0; i < n; ++i) {
        cost[(std::size_t{1} << i) * n + i] = costs.first[i];
        open[std::size_t{1} << i] = 1;
    }
    // Only a run in the set can be the last one drawn, and only one outside it the next:
    // both are walked bit by bit, lowest first, so ties fall the same way every time.
    for (std::size_t set = 1; set < all; ++set) {
        if (open[set] == 0) continue;
        for (std::size_t in = set; in != 0; in &= in - 1) {
            const auto last = static_cast<std::size_t>(std::countr_zero(in));
            const int here = cost[set * n + last];
            // A drawing that cannot come in at or under the known order goes no further.
            // Every drawing on the way to a cheapest order passes this, so the answer stays.
            if (here == NONE || here + still_to_pay[set] > known) continue;
            for (std::size_t out = all & ~set; out != 0; out &= out - 1) {
                const auto next = static_cast<std::size_t>(std::countr_zero(out));
                const std::size_t grown = set | (std::size_t{1} << next);
                const int total = here + costs.step[last * n + next];
                if (total + still_to_pay[grown] > known) continue;
                if (total < cost[grown * n + next]) {
                    cost[grown * n + next] = total;
                    previous[grown * n + next] = static_cast<unsigned char>(last);
                    open[grown] = 1;
                }
            }
        }
    }

    std::size_t last = 0;
    int best = NONE;
    for (std::size_t i = 0; i < n; ++i) {
        if (cost[all * n + i] == NONE) continue;
        const int total = cost[all * n + i] + costs.finish[i];
        if (total < best) {
            best = total;
            last = i;
        }
    }
    // Nothing came in under a known cost that was too low: the runs as numbered.
    if (best == NONE) return order;
    std::size_t set = all;
    for (std::size_t k = n; k-- > 0;) {
        order[k] = last;
        const std::size_t before = previous[set * n + last];
        set &= ~(std::size_t{1} << last);
        last = before;
    }
    return order;
}
