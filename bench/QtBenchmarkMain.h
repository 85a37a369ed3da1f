#pragma once

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <functional>
#include <utility>
#include <vector>

// What benchFixture built, destroyed in reverse order at the end of the run.
inline std::vector<std::function<void()>> &benchTeardowns()
{
    static std::vector<std::function<void()>> teardowns;
    return teardowns;
}

// One shared object per type, built on first use (so that a filter that runs nothing
// builds nothing) and destroyed when the run ends, while the application object still
// lives: its scratch folder goes with it.
template <typename T, typename... Args>
T &benchFixture(Args &&...args)
{
    static T *object = [&] {
        T *made = new T(std::forward<Args>(args)...);
        benchTeardowns().push_back([made] { delete made; });
        return made;
    }();
    return *object;
}

// For benchmarks of code that delivers results through Qt's event loop: the same as
// Google Benchmark's own main, with an application object alive around the run.
template <typename Application = QCoreApplication>
int runQtBenchmarks(int argc, char **argv)
{
    Application app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    while (!benchTeardowns().empty()) {
        benchTeardowns().back()();
        benchTeardowns().pop_back();
    }
    return 0;
}
