#pragma once

// A screen benchmark whose iterations time themselves (SetIterationTime), reported in
// milliseconds: the window's set-up and the checks of each iteration stay outside the figure.

#include <benchmark/benchmark.h>

#include <utility>

namespace vornex::sample {

template <typename Function, typename... Arguments>
benchmark::internal::Benchmark *RegisterTimed(const char *name, Function function,
                                              Arguments &&...arguments) {
    return benchmark::RegisterBenchmark(name, function, std::forward<Arguments>(arguments)...)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime();
}

} // namespace vornex::sample
