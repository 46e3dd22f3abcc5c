// The program's single screen model.
#include "console/screen_model.hpp"

namespace {
Screen the_screen;
}

const Screen& screen() {
    return the_screen;
}
Screen& mutable_screen() {
    return the_screen;
}
// Assigns in place, so references already taken from screen() stay valid.
void reset_screen_model() {
    the_screen = Screen{};
}
// Zeroes only the count that ring_bell raises.
void clear_pending_bells() {
    the_screen.pending_bells = 0;
}
