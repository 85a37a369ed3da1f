#pragma once

#include <QCoreApplication>

#include <benchmark/benchmark.h>

// For benchmarks of code that delivers results through Qt's event loop: the same as
// Google Benchmark's own main, with an application object alive around the run.
inline int runQtBenchmarks(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
