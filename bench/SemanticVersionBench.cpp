// How long the version rule takes for the kinds of version a release manifest carries.

#include "base/SemanticVersion.h"

#include <benchmark/benchmark.h>

namespace {

void parseRelease(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(tavrel::SemanticVersion::parse("12.4.31-beta.11+build.2026.0042"));
}
BENCHMARK(parseRelease);

void compareWithBuildMetadata(benchmark::State& state)
{
    auto a = *tavrel::SemanticVersion::parse("1.0.0-rc.1+0042.x");
    auto b = *tavrel::SemanticVersion::parse("1.0.0-rc.1+42.x");
    for (auto _ : state)
        benchmark::DoNotOptimize(a <=> b);
}
BENCHMARK(compareWithBuildMetadata);

} // namespace
