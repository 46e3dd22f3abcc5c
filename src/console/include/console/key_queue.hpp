// Keys that have arrived and wait to be read, in the order they were typed.
#pragma once

#include "console/pc_key.hpp"

void queue_key(PcKey key);
bool key_pending();
// Takes the oldest key; only call when key_pending().
PcKey take_key();
// Drops every key typed ahead.
void drop_pending_keys();
