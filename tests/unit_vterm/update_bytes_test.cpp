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
// The glider's fourth step alone went from 24 to 26 with RI: its third step, two bytes
// shorter, ends where the fourth costs more (steps 5 to 8 went from 101 to 99).
// Where the terminal carries DECSC the floor saves the cursor, for each frame on its own,
// wherever that frame is best served; one saved cursor cannot be in each frame's best place
// (a step that begins at the counter wants it at the field, the next one at the counter),
// so the ratios there are larger. Where a frame parks the cursor it pays DECSC's two bytes
// once (the field's step), and the steps after are the smaller.
const std::map<std::string, Bound> BOUNDS = {
    {"first frame", {1721, 1.05}},
    {"blinker step", {26, 1.10}},
    {"glider step", {26, 1.10}},
    {"40% field step", {1380, 1.10}},
    {"repaint after a resize", {1710, 1.05}},
    {"New cell dialogue", {222, 1.10}},
    {"Clear all, full field", {1546, 1.10}},
    {"blinker, steps 2 to 4", {75, 1.10}},
    {"first frame, REP and DECSC", {341, 1.05}},
    {"repaint after a resize, REP and DECSC", {1537, 1.05}},
    {"blinker step, REP and DECSC", {15, 1.10}},
    {"blinker, steps 2 to 4, REP and DECSC", {53, 1.40}},
    {"glider step, REP and DECSC", {26, 1.75}},
    {"40% field step, REP and DECSC", {1382, 1.10}},
    {"blinker, steps 4 to 7", {98, 1.10}},
    {"blinker, steps 4 to 7, REP and DECSC", {76, 1.40}},
    {"40% field, steps 2 to 4", {3642, 1.10}},
    {"40% field, steps 2 to 4, REP and DECSC", {3608, 1.10}},
    {"glider, steps 5 to 8", {99, 1.10}},
    {"glider, steps 5 to 8, REP and DECSC", {86, 1.70}},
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
