// The order in which to draw a frame's runs of cells so that the cursor moves and colour
// changes between them cost the fewest bytes.
#pragma once

#include <cstddef>
#include <vector>

// What each way of going between runs costs, for `count` runs numbered from 0.
struct RunOrderCosts {
    std::size_t count = 0;
    // From where the cursor stands, in the colours in force, to the start of run j.
    std::vector<int> first;
    // From the end of run i to the start of run j, at step[i * count + j].
    std::vector<int> step;
    // From the end of run i to where the cursor is left (all 0 when it is hidden).
    std::vector<int> finish;
};

// Up to this many runs can be ordered exactly; the search grows as 2^count * count^2.
inline constexpr std::size_t MAX_EXACT_ORDER_RUNS = 12;

// The total cost of drawing runs in this order (not empty), with the costs given as
// first(j), step(i, j) and finish(i) as in RunOrderCosts.
template <typename First, typename Step, typename Finish>
int order_cost(const std::vector<std::size_t>& order, const First& first, const Step& step,
               const Finish& finish) {
    int total = first(order.front());
    for (std::size_t k = 1; k < order.size(); ++k)
        total += step(order[k - 1], order[k]);
    return total + finish(order.back());
}

// The same, from a table of the costs; 0 for no runs.
int order_cost(const RunOrderCosts& costs, const std::vector<std::size_t>& order);

// The order of least total cost over every order of the runs (count at most
// MAX_EXACT_ORDER_RUNS). `known` is the cost of some order already in hand: orders begun
// that cannot come in at or under it are given up early, which changes nothing in the
// result, only the time taken. Of equally cheap orders it gives the same one whatever
// `known` is.
std::vector<std::size_t> cheapest_order(const RunOrderCosts& costs, int known);
