// Benchmarks of the foundation utilities against their standard-library counterparts.
#include <benchmark/benchmark.h>

// ---- FString formatting ----

// ---- FName intern and look-up ----

// ---- TMap insert and find ----
