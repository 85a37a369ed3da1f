#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

// Runs `prepare()` untimed, then times `body()`, in each iteration; reports the median
// and the 90th percentile of the body's times as the counters "median_ms" and "p90_ms".
// Each body's time is also the iteration's time for benchmarks that UseManualTime().
template <typename Prepare, typename Body>
void timedIterations(benchmark::State &state, Prepare prepare, Body body)
{
    std::vector<double> ms;
    for (auto _ : state) {
        prepare();
        const auto start = std::chrono::steady_clock::now();
        body();
        const auto elapsed = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(std::chrono::duration<double>(elapsed).count());
        ms.push_back(std::chrono::duration<double, std::milli>(elapsed).count());
    }
    if (ms.empty())
        return;
    std::sort(ms.begin(), ms.end());
    state.counters["median_ms"] = ms[ms.size() / 2];
    state.counters["p90_ms"] = ms[std::min(ms.size() - 1, ms.size() * 9 / 10)];
}

// The same with nothing to prepare: every iteration is timed whole.
template <typename Body>
void timedIterations(benchmark::State &state, Body body)
{
    timedIterations(state, [] {}, body);
}
