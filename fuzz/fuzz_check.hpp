// Invariant checks for the fuzz targets: a broken one is reported and ends the run as a crash.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string_view>

// Aborts, so libFuzzer keeps the input that broke the invariant.
inline void fuzz_check(bool holds, std::string_view what) {
    if (holds) return;
    std::fprintf(stderr, "invariant broken: %.*s\n", static_cast<int>(what.size()), what.data());
    std::abort();
}
