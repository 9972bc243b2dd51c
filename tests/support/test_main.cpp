// Every test program's entry: "--simd=LEVEL" picks the routine variants the
// tests run with (the processor's widest by default, as the show).
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "shell/routines.h"

int main(int argc, char** argv)
{
    std::string error;
    if (!tarlo::take_simd_option(argc, argv, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 2;
    }
    tarlo::resolve_routines(tarlo::show_simd_level(true));
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
