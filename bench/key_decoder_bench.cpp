// Key decoder throughput: keys per second for a stream of typing mixed with sequences.
#include "input/key_decoder.hpp"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

// Letters, digits, cursor and function keys in several spellings, Alt keys and UTF-8.
std::string mixed_stream() {
    const std::string chunk = "hello world 12345\r"
                              "\x1b[A\x1b[B\x1bOC\x1b[1;5D"     // arrows, Ctrl+Left
                              "\x1b[15~\x1bOP\x1b[24;2~\x1b[[A" // F5, F1, Shift+F12, F1
                              "\x1b"
                              "a\x1b"
                              "7\x7f"                         // Alt+a, Alt+7, Backspace
                              "\xc3\xa9\xe2\x96\x91\xc2\xa3"; // e acute, light shade, pound
    std::string stream;
    while (stream.size() < 64 * 1024)
        stream += chunk;
    return stream;
}

void BM_DecodeMixedStream(benchmark::State& state) {
    const std::string stream = mixed_stream();
    DecodedInputs keys;
    keys.reserve(stream.size());
    KeyDecoder decoder;
    std::size_t decoded = 0;
    for (auto _ : state) {
        keys.clear();
        decoder.feed(stream, keys);
        benchmark::DoNotOptimize(keys.data());
        decoded += keys.size();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(decoded));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * stream.size()));
}
BENCHMARK(BM_DecodeMixedStream);

} // namespace
