#pragma once

#include <cstdlib>

// CTest runs every benchmark once with QUORVANE_BENCH_SMOKE set; data sizes shrink
// so the run only proves the benchmark still builds and works.
inline bool benchSmoke()
{
    return std::getenv("QUORVANE_BENCH_SMOKE") != nullptr;
}

// The full size in a real run, the small one in smoke mode.
template <typename T>
T benchSize(T full, T smoke)
{
    return benchSmoke() ? smoke : full;
}
