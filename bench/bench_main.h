// The entry of a benchmark program whose benchmarks reach routines through
// the variant tables: it takes --simd=LEVEL and resolves every family at the
// level the show would run at (the processor's widest, or less by --simd).
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "shell/routines.h"

#define TARLO_BENCHMARK_MAIN()                                        \
    int main(int argc, char** argv)                                   \
    {                                                                 \
        std::string simd_error;                                       \
        if (!tarlo::take_simd_option(argc, argv, simd_error)) {       \
            std::fprintf(stderr, "%s\n", simd_error.c_str());         \
            return 2;                                                 \
        }                                                             \
        tarlo::resolve_routines(tarlo::show_simd_level(true));        \
        benchmark::Initialize(&argc, argv);                           \
        if (benchmark::ReportUnrecognizedArguments(argc, argv))       \
            return 1;                                                 \
        benchmark::RunSpecifiedBenchmarks();                          \
        benchmark::Shutdown();                                        \
        return 0;                                                     \
    }
