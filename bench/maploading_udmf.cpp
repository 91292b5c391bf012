// Benchmarks of the text-map reader: freedoom2's MAP12 written as a TEXTMAP, and generated grid
// maps of about 100,000 and 200,000 lines, each read into geometry. The byte counter gives the
// reader's throughput; the two grid sizes show whether the time grows linearly.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "textmapwriter.h"
#include "benchcheck.h"
#include "framework/utility/engineerrors.h"
#include "simulation/maploading/maploader.h"
#include "framework/utility/printf.h"

namespace
{
	int Silent(int, const char *)
	{
		return 0;
	}

	void ReadTextMapBench(benchmark::State &state, const std::string &text, unsigned lines)
	{
		PrintStringFunc old = SetPrintStringHook(Silent);
		for (auto _ : state)
		{
			FLevelLocals level;
			MapLoader loader(&level);
			MissingTextureTracker missing;
			try
			{
				loader.ParseTextMap(text.data(), text.size(), "bench", missing);
			}
			catch (const CRecoverableError &e)
			{
				state.SkipWithError(e.what());
				break;
			}
			if (!CheckResult(state, level.lines.Size(), lines, "lines")) break;
			benchmark::DoNotOptimize(level.sides.Data());
		}
		SetPrintStringHook(old);
		state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
		state.counters["MB"] = double(text.size()) / 1e6;
	}

	void BM_TextMapFreedoom2Map12(benchmark::State &state)
	{
		static const auto maps = textmaptest::DoomMaps(
		    textmaptest::ReadWad(std::string(TARVEX_BENCH_DATA_DIR) + "/freedoom2.wad"));
		for (const auto &map : maps)
		{
			if (map.name == "MAP12")
			{
				static const std::string text = textmaptest::WriteTextMap(map);
				ReadTextMapBench(state, text, unsigned(map.lines.size()));
				return;
			}
		}
		state.SkipWithError("freedoom2.wad MAP12 not found");
	}
	BENCHMARK(BM_TextMapFreedoom2Map12)->Unit(benchmark::kMillisecond);

	// n = 223 gives 100,352 lines; the 2x map has twice the lines (n = 316: 200,344).
	void BM_TextMapGrid(benchmark::State &state)
	{
		const int n = int(state.range(0));
		static std::string text;
		static int builtFor = 0;
		static unsigned lines = 0;
		if (builtFor != n)
		{
			auto map = textmaptest::GridMap(n);
			text = textmaptest::WriteTextMap(map);
			lines = unsigned(map.lines.size());
			builtFor = n;
		}
		ReadTextMapBench(state, text, lines);
	}
	BENCHMARK(BM_TextMapGrid)->Arg(223)->Arg(316)->Unit(benchmark::kMillisecond);
	// Dialogue lumps of 2,000 pages: the text form (one conversation, two choices a page, one
	// with a cost) and the binary records of the game's own data.
	void DialogueBench(benchmark::State &state, const std::vector<uint8_t> &lump)
	{
		PrintStringFunc old = SetPrintStringHook(Silent);
		FLevelLocals level;
		for (auto _ : state)
		{
			MapLoader loader(&level);
			loader.LoadConversationData(nullptr, "bench", lump.data(), lump.size(), true, 0);
			if (!CheckResult(state, level.DialogueNodes.Size(), 2000u, "pages")) break;
			// Freeing the pages is part of a level's life; it is timed with the load.
			P_FreeConversations(&level);
		}
		SetPrintStringHook(old);
		state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(lump.size()));
	}

	void BM_DialogueText2000Pages(benchmark::State &state)
	{
		static std::vector<uint8_t> lump;
		if (lump.empty())
		{
			std::string text = "namespace = \"Strife\";\nconversation\n{\n\tactor = 1;\n";
			for (int i = 0; i < 2000; i++)
			{
				text += "\tpage\n\t{\n\t\tname = \"Speaker\";\n\t\tdialog = \"Page number " +
				        std::to_string(i) +
				        " has something to say to whoever is listening.\";\n\t\tlink = 2;\n"
				        "\t\tifitem { item = 12; amount = 3; }\n"
				        "\t\tchoice { text = \"Buy\"; cost { item = 13; amount = 10; } giveitem = 14; "
				        "yesmessage = "
				        "\"Thanks.\"; nomessage = \"Come back later.\"; nextpage = " +
				        std::to_string(i % 7 + 1) +
				        "; log = \"LOG3\"; }\n\t\tchoice { text = \"Leave\"; closedialog = true; }\n\t}\n";
			}
			text += "}\n";
			lump.assign(text.begin(), text.end());
		}
		DialogueBench(state, lump);
	}
	BENCHMARK(BM_DialogueText2000Pages)->Unit(benchmark::kMillisecond);

	void BM_DialogueBinary2000Records(benchmark::State &state)
	{
		static std::vector<uint8_t> lump;
		if (lump.empty())
		{
			lump.assign(size_t(2000) * 1516, 0);
			for (size_t i = 0; i < 2000; i++)
			{
				uint8_t *rec = lump.data() + i * 1516;
				rec[0] = uint8_t(1 + i / 10);
				memcpy(rec + 24, "Speaker", 7);
				memcpy(rec + 56, "Something to say to whoever listens.", 36);
				for (int r = 0; r < 3; r++)
				{
					memcpy(rec + 376 + 228 * r + 28, "A reply", 7);
					rec[376 + 228 * r + 140] = 1;
				}
			}
		}
		DialogueBench(state, lump);
	}
	BENCHMARK(BM_DialogueBinary2000Records)->Unit(benchmark::kMillisecond);
} // namespace
