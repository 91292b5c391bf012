// Benchmarks of the DeHackEd loader over the base archive's classes and its own support data:
// freedoom2's DEHACKED lump read and post-processed, and a generated extended-numbering patch of
// about 1 MB (4,000 frames with arguments and alias code pointers, whose wrappers are built, 500
// things, 2,000 [STRINGS] entries, 500 Text sections).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "actorloadbench.h"
#include "simulation/gamedata/dehacked/dehacked.h"
#include "framework/filesystem/filesystem.h"
#include "framework/utility/printf.h"

using namespace ActorLoadBench;

namespace
{
	std::filesystem::path Root()
	{
		return std::filesystem::path(TARVEX_SOURCE_DIR);
	}

	// The base archive compiled once, then remounted behind the support table; the freedoom2
	// lump's text ("" without the WAD).
	std::string Prepare()
	{
		// Both statics live across calls, so the mounting and the class load happen once per
		// process, whichever benchmark asks first.
		static std::string lump;
		static bool done = false;
		if (done) return lump;
		// Set before the work, so a failed first attempt is not repeated: later calls get the same
		// empty text.
		done = true;
		SetPrintStringHook(Silent);
		FreshRegistry();
		TDynArray<FString> files;
		files.Push(FString((Root() / "resources" / "tarvex").string().c_str()));
		// The actors are loaded only if the mount succeeded, and any load error leaves the text
		// empty.
		if (!fileSystem.Initialize(files) || !LoadActorsError().empty()) return lump;
		// The list is rebuilt from empty, otherwise the base archive would be in it twice.
		files.Clear();
		files.Push(FString((Root() / "resources" / "tarvex").string().c_str()));
		files.Push(FString((Root() / "data" / "freedoom2.wad").string().c_str()));
		if (!fileSystem.Initialize(files)) return lump;
		const int l = fileSystem.CheckNumForName("DEHACKED");
		if (l >= 0) lump = ReadLumpAsString(l, false).GetText();
		return lump;
	}

	void BM_Freedoom2Lump(benchmark::State &state)
	{
		const std::string text = Prepare();
		// An empty text from a failed preparation stops here too, before anything is timed.
		if (!CheckResult(state, text.size(), size_t(19765), "freedoom2 DEHACKED size")) return;
		for (auto _ : state)
		{
			// Every pass starts from a reset, and the reset is timed along with the patch.
			Deh_ResetForTests();
			if (!CheckResult(state, Deh_ProcessText("freedoom2.wad:DEHACKED", text.data(), text.size(), 0),
			                 true, "patch applied"))
				break;
			Deh_PostProcess();
		}
		state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
	}
	BENCHMARK(BM_Freedoom2Lump)->Unit(benchmark::kMicrosecond);

	// The text depends on loop counters alone, so every run parses the same bytes.
	std::string GeneratedPatch()
	{
		std::ostringstream out;
		out << "Patch File for DeHackEd v3.0\nDoom version = 2021\nPatch format = 6\n\n";
		// The frames form a ring: 1100 leads to 1101, and the last, 5099, leads back to 1100.
		for (int i = 0; i < 4000; i++)
		{
			out << "Frame " << 1100 + i << "\nDuration = " << i % 9
			    << "\nNext frame = " << 1100 + (i + 1) % 4000
			    << "\nSprite number = 138\nSprite subnumber = " << i % 26 << "\nArgs1 = " << i
			    << "\nArgs2 = 65536\n"
			    << "Args3 = 3\nMBF21 Bits = SKILL5FAST\n\n";
		}
		// Things 151 to 650 start in frames 1100 to 1599, all of them defined above.
		for (int i = 0; i < 500; i++)
		{
			out << "Thing " << 151 + i << "\nHit points = " << 10 + i << "\nSpeed = 655360\nWidth = 1310720\n"
			    << "Height = 3670016\nBits = SOLID+SHOOTABLE+COUNTKILL\nMBF21 Bits = LOGRAV+BOSS\nInitial "
			       "frame = "
			    << 1100 + i << "\n\n";
		}
		// Old and new text are written with nothing between them, so only the two lengths tell
		// where one ends. For i = 7 the header is "Text 45 28".
		for (int i = 0; i < 500; i++)
		{
			const std::string oldtext =
			    "An old sentence number " + std::to_string(i) + " that no table holds.";
			const std::string newtext = "A new sentence for number " + std::to_string(i) + ".";
			out << "Text " << oldtext.size() << " " << newtext.size() << "\n" << oldtext << newtext << "\n";
		}
		out << "[CODEPTR]\n";
		// The four names take turns over the same frames 1100 to 5099, 1,000 frames each.
		for (int i = 0; i < 4000; i++)
		{
			static const char *const pointers[] = {"Look", "A_AddFlags", "A_RandomJump", "A_Face"};
			out << "Frame " << 1100 + i << " = " << pointers[i % 4] << "\n";
		}
		out << "[STRINGS]\n";
		for (int i = 0; i < 2000; i++)
		{
			// The doubled backslashes put a literal \n and \x41 in the patch, so each entry stays
			// on one line and the escapes are left to the loader.
			out << "BENCH_STRING_" << i << " = A replaced text of some length, number " << i
			    << ", with a \\n line break and an escape \\x41 in it so it is not too short\n";
		}
		return out.str();
	}

	void BM_GeneratedExtendedPatch(benchmark::State &state)
	{
		// Called for the loaded classes alone; the returned lump text is not used.
		Prepare();
		const std::string text = GeneratedPatch();
		for (auto _ : state)
		{
			Deh_ResetForTests();
			if (!CheckResult(state, Deh_ProcessText("generated.deh", text.data(), text.size(), 0), true,
			                 "patch applied"))
				break;
			Deh_PostProcess();
		}
		state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
		state.counters["bytes"] = double(text.size());
	}
	BENCHMARK(BM_GeneratedExtendedPatch)->Unit(benchmark::kMillisecond);
} // namespace
