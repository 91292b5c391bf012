// Benchmarks of the foundation utilities against their standard-library counterparts.
#include <benchmark/benchmark.h>

// ---- FString formatting ----
#include <cstdio>
#include <string>
#include "fstring.h"

// A typical start-up message, made into a new string each time.
static void BM_FStringFormat(benchmark::State &state)
{
	const char *wad = "freedoom2.wad";
	int lumps = 2345;
	for (auto _ : state)
	{
		FString s = FString::MakeFormatted("%s: %d lumps in %s (%.2f%%)\n", "W_Init", lumps, wad, 99.5);
		benchmark::DoNotOptimize(s.GetText());
		lumps ^= 1;
	}
}
BENCHMARK(BM_FStringFormat);

// The same with the C library: snprintf into a stack buffer, then a std::string of the result.
static void BM_SnprintfStdString(benchmark::State &state)
{
	const char *wad = "freedoom2.wad";
	int lumps = 2345;
	for (auto _ : state)
	{
		char buffer[256];
		int n = snprintf(buffer, sizeof(buffer), "%s: %d lumps in %s (%.2f%%)\n", "W_Init", lumps, wad, 99.5);
		std::string s(buffer, n);
		benchmark::DoNotOptimize(s.data());
		lumps ^= 1;
	}
}
BENCHMARK(BM_SnprintfStdString);

// ---- FName intern and look-up ----

// ---- TMap insert and find ----
