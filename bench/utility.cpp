// Benchmarks of the foundation utilities against their standard-library counterparts.
#include <benchmark/benchmark.h>

#include "benchcheck.h"

// ---- FString formatting ----
#include <cstdio>
#include <string>
#include "framework/utility/fstring.h"

// What both formatting benchmarks must have made for the lump count.
static std::string StartupMessage(int lumps)
{
	return "W_Init: " + std::to_string(lumps) + " lumps in freedoom2.wad (99.50%)\n";
}

// A typical start-up message, made into a new string each time.
static void BM_FStringFormat(benchmark::State &state)
{
	const char *wad = "freedoom2.wad";
	int lumps = 2345;
	FString s;
	for (auto _ : state)
	{
		s = FString::MakeFormatted("%s: %d lumps in %s (%.2f%%)\n", "W_Init", lumps, wad, 99.5);
		benchmark::DoNotOptimize(s.GetText());
		lumps ^= 1;
	}
	CheckResult(state, std::string(s.GetText()), StartupMessage(lumps ^ 1), "message");
}
BENCHMARK(BM_FStringFormat);

// The same with the C library: snprintf into a stack buffer, then a std::string of the result.
static void BM_SnprintfStdString(benchmark::State &state)
{
	const char *wad = "freedoom2.wad";
	int lumps = 2345;
	std::string s;
	for (auto _ : state)
	{
		char buffer[256];
		int n = snprintf(buffer, sizeof(buffer), "%s: %d lumps in %s (%.2f%%)\n", "W_Init", lumps, wad, 99.5);
		s = std::string(buffer, n);
		benchmark::DoNotOptimize(s.data());
		lumps ^= 1;
	}
	CheckResult(state, s, StartupMessage(lumps ^ 1), "message");
}
BENCHMARK(BM_SnprintfStdString);

// ---- FName intern and look-up ----
#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>
#include "framework/utility/name.h"

namespace
{
	// A million distinct texts of the lengths names usually have.
	const std::vector<std::string> &NameBenchTexts()
	{
		static const std::vector<std::string> names = []
		{
			std::vector<std::string> v;
			v.reserve(1000000);
			for (uint32_t i = 0; i < 1000000; i++)
				v.push_back("Actor_" + std::to_string(i * 2654435761u));
			return v;
		}();
		return names;
	}

	// The first `count` names in the order they are added, and in the order they are looked up:
	// the same, or shuffled among themselves. are filled in insertion order, then looked up in this one.
	struct NameBenchOrder
	{
		std::vector<std::string> Added, Lookups;
	};
	NameBenchOrder MakeNameBenchOrder(int64_t count, int64_t shuffled)
	{
		NameBenchOrder o;
		o.Added.assign(NameBenchTexts().begin(), NameBenchTexts().begin() + count);
		o.Lookups = o.Added;
		if (shuffled) std::shuffle(o.Lookups.begin(), o.Lookups.end(), std::mt19937(1035));
		return o;
	}

	// Every iteration interns into a fresh table of its own; freeing it is not timed.
	void BM_FNameIntern(benchmark::State &state)
	{
		auto &names = NameBenchTexts();
		for (auto _ : state)
		{
			FNameTable table{};
			int last = 0;
			for (auto &n : names)
				benchmark::DoNotOptimize(last = table.Lookup(n.c_str(), false));
			state.PauseTiming();
			// Every text is new, so the last one took the last index.
			const bool allAdded = last == table.NumNames() - 1 && table.NumNames() >= int(names.size());
			table.Release();
			if (!CheckResult(state, allAdded, true, "every text added as a new name")) break;
			state.ResumeTiming();
		}
		state.SetItemsProcessed(state.iterations() * names.size());
	}
	BENCHMARK(BM_FNameIntern)->Unit(benchmark::kMillisecond);

	void BM_UnorderedMapIntern(benchmark::State &state)
	{
		auto &names = NameBenchTexts();
		for (auto _ : state)
		{
			auto map = std::make_unique<std::unordered_map<std::string, int>>();
			int next = 0;
			for (auto &n : names)
				benchmark::DoNotOptimize(map->try_emplace(n, next++).first->second);
			state.PauseTiming();
			const size_t added = map->size();
			map.reset();
			if (!CheckResult(state, added, names.size(), "texts in the map")) break;
			state.ResumeTiming();
		}
		state.SetItemsProcessed(state.iterations() * names.size());
	}
	BENCHMARK(BM_UnorderedMapIntern)->Unit(benchmark::kMillisecond);

	// Arguments: the number of names in the table, and whether they are looked up in the order
	// they were added (0) or shuffled (1), which does not walk memory the way it was filled.
	void BM_FNameLookup(benchmark::State &state)
	{
		auto order = MakeNameBenchOrder(state.range(0), state.range(1));
		FNameTable table{};
		for (auto &n : order.Added)
			table.Lookup(n.c_str(), false);
		int64_t missing = 0;
		for (auto _ : state)
		{
			for (auto &n : order.Lookups)
			{
				const int index = table.Lookup(n.c_str(), true);
				benchmark::DoNotOptimize(index);
				missing += index <= 0;
			}
		}
		table.Release();
		CheckResult(state, missing, int64_t(0), "added names not found");
		state.SetItemsProcessed(state.iterations() * order.Lookups.size());
	}
	BENCHMARK(BM_FNameLookup)
	    ->Args({1000000, 0})
	    ->Args({1000000, 1})
	    ->Args({16384, 1})
	    ->Unit(benchmark::kMicrosecond);

	void BM_UnorderedMapLookup(benchmark::State &state)
	{
		auto order = MakeNameBenchOrder(state.range(0), state.range(1));
		std::unordered_map<std::string, int> map;
		int next = 0;
		for (auto &n : order.Added)
			map.try_emplace(n, next++);
		int64_t sum = 0;
		for (auto _ : state)
		{
			for (auto &n : order.Lookups)
				benchmark::DoNotOptimize(sum += map.find(n)->second);
		}
		// The values are the insertion numbers 0 .. count-1, each looked up once per iteration.
		const int64_t count = int64_t(order.Added.size());
		CheckResult(state, sum, int64_t(state.iterations()) * (count * (count - 1) / 2),
		            "sum of the values found");
		state.SetItemsProcessed(state.iterations() * order.Lookups.size());
	}
	BENCHMARK(BM_UnorderedMapLookup)
	    ->Args({1000000, 0})
	    ->Args({1000000, 1})
	    ->Args({16384, 1})
	    ->Unit(benchmark::kMicrosecond);
} // namespace

// ---- TMap insert and find ----
#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <unordered_map>
#include <vector>
#include "framework/utility/tmap.h"

namespace
{
	// A million distinct int keys: 0 = counting up, 1 = scattered over the whole range (i times
	// an odd constant), each looked up in shuffled order.
	struct MapBenchKeys
	{
		std::vector<int> Added, Lookups;
	};
	const MapBenchKeys &MapKeys(int64_t scattered)
	{
		static MapBenchKeys sets[2];
		MapBenchKeys &k = sets[scattered];
		if (k.Added.empty())
		{
			for (uint32_t i = 0; i < 1000000; i++)
				k.Added.push_back(int(scattered ? i * 2654435761u : i));
			k.Lookups = k.Added;
			std::shuffle(k.Lookups.begin(), k.Lookups.end(), std::mt19937(104));
		}
		return k;
	}

	// Each key is stored as its own value, so a pass of look-ups sums to this.
	int64_t KeySum(const MapBenchKeys &keys)
	{
		int64_t sum = 0;
		for (int k : keys.Added)
			sum += k;
		return sum;
	}

	// Each iteration fills a fresh map from empty; freeing it is not timed.
	void BM_TMapInsert(benchmark::State &state)
	{
		auto &keys = MapKeys(state.range(0));
		for (auto _ : state)
		{
			auto map = std::make_unique<TMap<int, int>>();
			for (int k : keys.Added)
				map->Insert(k, k);
			benchmark::DoNotOptimize(map->CountUsed());
			state.PauseTiming();
			const size_t added = map->CountUsed();
			map.reset();
			if (!CheckResult(state, added, keys.Added.size(), "keys in the map")) break;
			state.ResumeTiming();
		}
		state.SetItemsProcessed(state.iterations() * keys.Added.size());
	}
	BENCHMARK(BM_TMapInsert)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

	void BM_UnorderedMapIntInsert(benchmark::State &state)
	{
		auto &keys = MapKeys(state.range(0));
		for (auto _ : state)
		{
			auto map = std::make_unique<std::unordered_map<int, int>>();
			for (int k : keys.Added)
				(*map)[k] = k;
			benchmark::DoNotOptimize(map->size());
			state.PauseTiming();
			const size_t added = map->size();
			map.reset();
			if (!CheckResult(state, added, keys.Added.size(), "keys in the map")) break;
			state.ResumeTiming();
		}
		state.SetItemsProcessed(state.iterations() * keys.Added.size());
	}
	BENCHMARK(BM_UnorderedMapIntInsert)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

	void BM_TMapFind(benchmark::State &state)
	{
		auto &keys = MapKeys(state.range(0));
		TMap<int, int> map;
		for (int k : keys.Added)
			map.Insert(k, k);
		int64_t sum = 0;
		for (auto _ : state)
		{
			for (int k : keys.Lookups)
				benchmark::DoNotOptimize(sum += *map.CheckKey(k));
		}
		CheckResult(state, sum, int64_t(state.iterations()) * KeySum(keys), "sum of the values found");
		state.SetItemsProcessed(state.iterations() * keys.Lookups.size());
	}
	BENCHMARK(BM_TMapFind)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

	void BM_UnorderedMapIntFind(benchmark::State &state)
	{
		auto &keys = MapKeys(state.range(0));
		std::unordered_map<int, int> map;
		for (int k : keys.Added)
			map[k] = k;
		int64_t sum = 0;
		for (auto _ : state)
		{
			for (int k : keys.Lookups)
				benchmark::DoNotOptimize(sum += map.find(k)->second);
		}
		CheckResult(state, sum, int64_t(state.iterations()) * KeySum(keys), "sum of the values found");
		state.SetItemsProcessed(state.iterations() * keys.Lookups.size());
	}
	BENCHMARK(BM_UnorderedMapIntFind)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
} // namespace

// ---- Script scanner: tokenizing a 50 MB text lump ----
#include "framework/utility/scanner.h"

namespace
{
	// A script-like text of about 50 MB: class bodies with keywords, identifiers, numbers,
	// strings, operators and comments, as definition lumps and script sources hold them.
	const FString &ScannerText()
	{
		static FString text = []
		{
			static const char *const pieces[] = {
			    "class Imp",
			    " : ",
			    "Actor",
			    "\n{\n",
			    "\tDefault\n\t{\n",
			    "\t\tHealth ",
			    "60",
			    ";\n",
			    "\t\tSpeed ",
			    "8.5",
			    ";\n",
			    "\t\tObituary ",
			    "\"$OB_IMP\"",
			    ";\n\t}\n",
			    "\t// attacks and pain\n",
			    "\tvoid A_Fire()",
			    " {\n",
			    "\t\tlet x = ",
			    "angle",
			    " + 0x1F * 3.25e1;\n",
			    "\t\tif (x >= 10 && target != null) ",
			    "return;\n",
			    "\t}\n",
			    "\t/* states follow */\n",
			    "}\n",
			};
			std::string buffer;
			buffer.reserve(size_t(51) << 20);
			unsigned serial = 0;
			while (buffer.size() < (size_t(50) << 20))
			{
				for (const char *piece : pieces)
					buffer += piece;
				buffer += "const Name" + std::to_string(serial) + " = " + std::to_string(serial * 7) + ";\n";
				serial++;
			}
			return FString(buffer.data(), buffer.size());
		}();
		return text;
	}

	void BM_ScannerTokens(benchmark::State &state)
	{
		const FString &text = ScannerText();
		FScriptScanner sc;
		auto scan = [&]
		{
			size_t n = 0;
			sc.OpenString("BENCH", text);
			sc.LanguageVersion = {4, 12, 0};
			if (state.range(0) == 0)
			{
				while (sc.GetToken())
					n++;
			}
			else
			{
				sc.SetCMode(true);
				while (sc.GetString())
					n++;
			}
			return n;
		};
		// Every pass reads the same text, so each must count the tokens the first one did.
		const size_t onePass = scan();
		size_t tokens = 0;
		for (auto _ : state)
		{
			tokens += scan();
			benchmark::DoNotOptimize(sc.TokenText);
		}
		CheckResult(state, tokens, size_t(state.iterations()) * onePass, "tokens");
		state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.Length()));
		state.counters["tokens"] = benchmark::Counter(double(tokens), benchmark::Counter::kIsRate);
	}
	// 0: tokens (the script compiler's reading), 1: code-like strings (definition lumps).
	BENCHMARK(BM_ScannerTokens)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
} // namespace

// ---- Deterministic math: det_sin, det_atan2, det_sqrt against the C library ----
#include <cmath>
#include <cstdint>
#include <vector>
#include <utility>
#include "framework/utility/detmath.h"

namespace
{
	// 1024 arguments spread over the range the simulation uses, so nothing folds to a constant.
	const std::vector<double> &MathInputs(double lo, double hi)
	{
		static std::vector<std::vector<double>> keep;
		std::vector<double> v;
		uint64_t s = 0x2545F4914F6CDD1Dull;
		for (int i = 0; i < 1024; i++)
		{
			s ^= s << 13;
			s ^= s >> 7;
			s ^= s << 17;
			v.push_back(lo + (hi - lo) * double(s >> 11) * (1.0 / 9007199254740992.0));
		}
		keep.push_back(std::move(v));
		return keep.back();
	}

	double LibSin(double x)
	{
		return std::sin(x);
	}
	double LibSqrt(double x)
	{
		return std::sqrt(x);
	}
	double LibAtan2(double y, double x)
	{
		return std::atan2(y, x);
	}

	// The largest difference from the C library over the results the loop computed.
	bool CloseTo(benchmark::State &state, double largestError, const char *what)
	{
		return CheckResult(state, largestError <= 1e-12, true, what);
	}

	template <double (*F)(double), double (*Reference)(double)>
	void UnaryMath(benchmark::State &state, double lo, double hi)
	{
		const std::vector<double> &in = MathInputs(lo, hi);
		std::vector<double> out(1024);
		size_t i = 0;
		for (auto _ : state)
		{
			// Through a constant: the non-const DoNotOptimize clobbers doubles in this version.
			const double value = F(in[i & 1023]);
			benchmark::DoNotOptimize(value);
			out[i & 1023] = value;
			i++;
		}
		double largest = 0;
		for (size_t k = 0; k < std::min<size_t>(i, 1024); k++)
		{
			largest = std::max(largest, std::fabs(out[k] - Reference(in[k])) /
			                                std::max(1.0, std::fabs(Reference(in[k]))));
		}
		CloseTo(state, largest, "results agree with the C library");
		state.SetItemsProcessed(state.iterations());
	}

	template <double (*F)(double, double), double (*Reference)(double, double)>
	void BinaryMath(benchmark::State &state)
	{
		const std::vector<double> &y = MathInputs(-1000, 1000);
		const std::vector<double> &x = MathInputs(-1000, 1000);
		std::vector<double> out(1024);
		size_t i = 0;
		for (auto _ : state)
		{
			const double value = F(y[i & 1023], x[(i * 7) & 1023]);
			benchmark::DoNotOptimize(value);
			out[i & 1023] = value;
			i++;
		}
		double largest = 0;
		for (size_t k = 0; k < std::min<size_t>(i, 1024); k++)
		{
			const double reference = Reference(y[k], x[(k * 7) & 1023]);
			largest = std::max(largest, std::fabs(out[k] - reference) / std::max(1.0, std::fabs(reference)));
		}
		CloseTo(state, largest, "results agree with the C library");
		state.SetItemsProcessed(state.iterations());
	}

	void BM_DetSin(benchmark::State &state)
	{
		UnaryMath<det_sin, LibSin>(state, -10, 10);
	}
	void BM_LibmSin(benchmark::State &state)
	{
		UnaryMath<LibSin, LibSin>(state, -10, 10);
	}
	void BM_DetSqrt(benchmark::State &state)
	{
		UnaryMath<det_sqrt, LibSqrt>(state, 0, 1e6);
	}
	void BM_LibmSqrt(benchmark::State &state)
	{
		UnaryMath<LibSqrt, LibSqrt>(state, 0, 1e6);
	}
	void BM_DetAtan2(benchmark::State &state)
	{
		BinaryMath<det_atan2, LibAtan2>(state);
	}
	void BM_LibmAtan2(benchmark::State &state)
	{
		BinaryMath<LibAtan2, LibAtan2>(state);
	}
	BENCHMARK(BM_DetSin);
	BENCHMARK(BM_LibmSin);
	BENCHMARK(BM_DetSqrt);
	BENCHMARK(BM_LibmSqrt);
	BENCHMARK(BM_DetAtan2);
	BENCHMARK(BM_LibmAtan2);

	// The table sine of a binary angle, the simulation's fast path.
	void BM_QuarterSineTableSin(benchmark::State &state)
	{
		uint32_t angle = 0x12345678u;
		double value = 0;
		uint32_t lastAngle = angle;
		for (auto _ : state)
		{
			lastAngle = angle;
			value = FQuarterSineTable::Sin(angle);
			benchmark::DoNotOptimize(std::as_const(value));
			angle += 0x9E3779B9u;
		}
		// A table entry per step of the angle's top bits: close to the true sine, not exact.
		const double truth = std::sin(double(lastAngle) * (6.283185307179586 / 4294967296.0));
		CheckResult(state, std::fabs(value - truth) < 1e-3, true, "table sine near the true sine");
		state.SetItemsProcessed(state.iterations());
	}
	BENCHMARK(BM_QuarterSineTableSin);
} // namespace
