// The render definitions at start-up: a definitions lump of 10,000 lights and 2,000 object
// blocks read and bound from a folder mounted as a resource file, as an add-on of many lit
// things would bring it.
#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "benchcheck.h"
#include "common/filesystem/filesystem.h"
#include "common/models/gldefs.h"
#include "common/utility/printf.h"
#include "records/lightdefaults.h"

namespace
{
	int Discard(int, const char *text)
	{
		return int(strlen(text));
	}

	void BM_GLDefsLightsParsedAndBound(benchmark::State &state)
	{
		const std::filesystem::path dir = std::filesystem::temp_directory_path() /
		                                  ("tarvex_bench_gldefs_" + std::to_string(long(getpid())));
		std::filesystem::create_directories(dir);
		{
			std::ofstream out(dir / "gldefs.txt");
			for (int i = 0; i < 10000; i++)
				out << (i % 3 == 0 ? "pulselight" : "pointlight") << " BenchLight" << i << "\n{\n\tcolor 0."
				    << i % 10 << " 0.5 1.0\n\tsize " << 16 + i % 64 << "\n"
				    << (i % 3 == 0 ? "\tsecondarySize 24\n\tinterval 1.5\n" : "") << "\toffset 0 " << i % 40
				    << " 0\n}\n";
			for (int i = 0; i < 2000; i++)
				out << "object BenchThing" << i << "\n{\n\tframe BT" << i % 100 << "A { light BenchLight" << i
				    << " }\n\tframe BT" << i % 100 << "B { light BenchLight" << i + 2000 << " }\n}\n";
		}
		TDynArray<FString> files;
		files.Push(FString(dir.string().c_str()));
		if (!fileSystem.Initialize(files))
		{
			state.SkipWithError("the folder did not mount");
			return;
		}
		PrintStringFunc old = SetPrintStringHook(Discard);
		for (auto _ : state)
		{
			ClearLightDefinitions();
			ReadDefinitionLumps(nullptr);
		}
		SetPrintStringHook(old);
		CheckResult(state, LightDefinitions.Size(), 10000u, "light definitions");
		ClearLightDefinitions();
		std::filesystem::remove_all(dir);
	}
	BENCHMARK(BM_GLDefsLightsParsedAndBound)->Unit(benchmark::kMillisecond);
} // namespace
