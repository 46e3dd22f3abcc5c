// The queue of typed-ahead keys.
#include "console/key_queue.hpp"

#include <deque>

namespace {
std::deque<PcKey> pending;
}

void queue_key(PcKey key) {
    pending.push_back(key);
}
bool key_pending() {
    return !pending.empty();
}
PcKey take_key() {
    // The key is copied out before pop_front destroys it; front() on an empty deque is undefined.
    PcKey key = pending.front();
    pending.pop_front();
    return key;
}
void drop_pending_keys() {
    pending.clear();
}
