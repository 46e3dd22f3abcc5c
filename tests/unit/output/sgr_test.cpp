// Colour changes: what a change is counted to cost is what it writes.
#include "output/sgr.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

std::vector<Pen> every_pen() {
    std::vector<Pen> pens;
    for (int fg = 0; fg < 32; ++fg)
        for (int bg = 0; bg < 8; ++bg)
            pens.push_back(Pen{static_cast<std::uint8_t>(fg), static_cast<std::uint8_t>(bg)});
    return pens;
}

// Every pen from every pen and from an unknown one: blink on and off, bright and dark
// foregrounds, one, two or three parts changing, nothing changing.
TEST(Sgr, CostIsTheBytesWrittenForEveryChange) {
    const std::vector<Pen> pens = every_pen();
    std::vector<std::optional<Pen>> actives(pens.begin(), pens.end());
    actives.emplace_back(std::nullopt);
    for (const std::optional<Pen>& active : actives) {
        for (const Pen& wanted : pens) {
            std::string written;
            append_pen_change(written, active, wanted);
            ASSERT_EQ(pen_change_cost(active, wanted), static_cast<int>(written.size()))
                << (active ? std::to_string(active->fg) + "/" + std::to_string(active->bg)
                           : std::string("unknown"))
                << " -> " << int{wanted.fg} << "/" << int{wanted.bg} << ": " << written.substr(1);
        }
    }
}

} // namespace
