// The bytes each of the game's usual updates costs: never more than the bound, never less
// than the floor where the floor is exact, and always exactly the model's screen.
#include "update_scenarios.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

struct Bound {
    std::size_t bytes;
    // The most the bytes may exceed the floor by, as a ratio.
    double ratio;
};

// Bytes as the presenter sends them today: a change may lower them, never raise them.
const std::map<std::string, Bound> BOUNDS = {
    {"first frame", {1721, 1.05}},
    {"blinker step", {28, 1.10}},
    {"glider step", {24, 1.10}},
    {"40% field step", {1380, 1.10}},
    {"repaint after a resize", {1710, 1.05}},
    {"New cell dialogue", {222, 1.10}},
    {"Clear all, full field", {1546, 1.10}},
};

TEST(UpdateBytes, EachUpdateShowsTheModelWithinItsBoundAndNearTheFloor) {
    const std::vector<Update> updates = presenter_updates();
    ASSERT_EQ(updates.size(), BOUNDS.size());
    ASSERT_EQ(updates.size(), static_cast<std::size_t>(PRESENTER_UPDATES));
    for (const Update& update : updates) {
        SCOPED_TRACE(update.name);
        auto bound = BOUNDS.find(update.name);
        ASSERT_NE(bound, BOUNDS.end());
        const UpdateFigures figures = measure_update(update);
        EXPECT_EQ(figures.wrong, "");
        EXPECT_LE(figures.bytes, bound->second.bytes) << "floor " << figures.floor;
        EXPECT_LE(figures.ratio(), bound->second.ratio)
            << figures.bytes << " bytes, floor " << figures.floor;
        // Nothing does better than every order and every move.
        if (figures.exact) EXPECT_GE(figures.bytes, static_cast<std::size_t>(figures.floor));
    }
}

} // namespace
