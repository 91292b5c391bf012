// The KScript front end on a generated corpus: parse only, and parse with the -dumpast text, at
// 200,000 and 400,000 lines (the cost must stay linear), and parse only of the same code without
// comments or indentation (the tree's size against the densest source). Counters: lines/s, bytes/s (MB/s),
// the node arena's bytes per source byte and the process's peak RSS.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <sys/resource.h>

#include "framework/compiler/kscriptparse.h"
#include "framework/utility/sourcelocation.h"
#include "framework/compiler/syntaxdump.h"
#include "framework/scriptruntime/objects/types.h"

namespace
{
	// Classes of about 50 lines each, laid out and commented as mods write them: fields, a default
	// block, a states block and functions with nested statements and expressions, until the
	// corpus has `lines` lines.
	std::string MakeCorpus(int lines)
	{
		std::string out = "version \"4.13\"\n";
		int count = 1;
		for (int c = 0; count < lines; c++)
		{
			std::string n = std::to_string(c);
			const char *body[] = {
			    "//===========================================================================\n",
			    "// Gen",
			    "@: a generated actor with fields, defaults, states and functions\n",
			    "//===========================================================================\n\n",
			    "class Gen",
			    "@ : Actor replaces Base",
			    "@\n{\n",
			    "\tint Health",
			    "@, Armor",
			    "@[4];\n",
			    "\tdouble Speed",
			    "@;\n",
			    "\tarray<string> Names",
			    "@;\n",
			    "\tmap<int, double> Table",
			    "@;\n",
			    "\tdefault\n\t{\n\t\tHealth 100;\n\t\t+SOLID;\n\t\t-SHOOTABLE\n\t\tSpeed 8.5;\n\t}\n",
			    "\tstates\n\t{\n\tSpawn:\n\t\tPOSS AB 10 A_Look;\n\t\tPOSS C 4 bright offset(1, 2) { "
			    "A_Chase(); }\n",
			    "\t\tLoop;\n\tSee:\n\t\tgoto Super::Spawn + 2;\n\t}\n",
			    "\t// Sums over the first a values, folding the total as it grows.\n",
			    "\tvirtual int Compute",
			    "@(int a, double b = 1.5, out int c)\n\t{\n",
			    "\t\tint total = 0, i;\n",
			    "\t\tfor (i = 0; i < a; i++)\n\t\t{\n",
			    "\t\t\tif (i % 3 == 0 && b > 2.0) total += i * 2 - (a >> 1);\n",
			    "\t\t\telse if (i == 7) { total -= Health",
			    "@ ? 1 : 2; continue; }\n",
			    "\t\t\telse total = total ^ (i << 2) | 5;\n\t\t}\n",
			    "\t\twhile (total > 1000) total /= 2;\n",
			    "\t\tswitch (a)\n\t\t{\n\t\tcase 1: c = 1; break;\n\t\tdefault: c = total; break;\n\t\t}\n",
			    "\t\tfor (int j = 0; j < Names",
			    "@.Size(); j++) Console.Printf(\"%s %d\", Names",
			    "@[j], j);\n",
			    "\t\treturn total + int(Speed",
			    "@ * 10.0);\n\t}\n",
			    "\tvoid Tick",
			    "@()\n\t{\n\t\tlet v = (1.0, 2.0, 3.0);\n",
			    "\t\tdo { Armor",
			    "@[0]++; } until (Armor",
			    "@[0] >= 10);\n",
			    "\t\tforeach (k, val : Table",
			    "@) { Speed",
			    "@ += val * k; }\n",
			    "\t\tA_SetAngle(angle + 5.0, SPF_INTERPOLATE);\n\t}\n}\n",
			};
			for (const char *piece : body)
			{
				if (piece[0] == '@') out += n, piece++;
				out += piece;
				for (const char *p = piece; *p != 0; p++)
					count += *p == '\n';
			}
		}
		return out;
	}

	// The same code without comments, blank lines or indentation: the most tree per source byte.
	std::string MakeDenseCorpus(const std::string &text)
	{
		std::string out;
		size_t pos = 0;
		while (pos < text.size())
		{
			size_t end = text.find('\n', pos);
			if (end == std::string::npos) end = text.size();
			size_t first = text.find_first_not_of(" \t", pos);
			if (first < end && text.compare(first, 2, "//") != 0)
				out.append(text, first, end - first).push_back('\n');
			pos = end + 1;
		}
		return out;
	}

	const std::string &Corpus(int lines, bool dense = false)
	{
		static std::string small = MakeCorpus(200000), large = MakeCorpus(400000);
		static std::string compact = MakeDenseCorpus(small);
		if (dense) return compact;
		return lines <= 200000 ? small : large;
	}

	size_t ArenaBytes(const SyntaxTree &tree)
	{
		FString usage = tree.NodeArena.DescribeUsage();
		size_t allocated = 0, used = 0;
		sscanf(usage.GetText(), "%zu bytes allocated, %zu bytes in use", &allocated, &used);
		return allocated;
	}

	void Run(benchmark::State &state, bool dump, bool dense = false)
	{
		if (BuiltinSInt32 == nullptr) InitBasicTypes();
		const std::string &text = Corpus(int(state.range(0)), dense);
		size_t lines = 0;
		for (char ch : text)
			lines += ch == '\n';
		size_t arena = 0;
		for (auto _ : state)
		{
			SyntaxTree tree;
			FScriptScanner sc;
			sc.OpenMem("bench.pk3:kscript", text.data(), text.size());
			KScript_ParseBase(sc, &tree);
			if (ScriptErrorCount != 0) state.SkipWithError("the corpus has syntax errors");
			if (dump)
			{
				FString out;
				DumpSyntaxTree(out, tree.TopNode);
				benchmark::DoNotOptimize(out.Length());
			}
			arena = ArenaBytes(tree);
		}
		state.counters["lines/s"] =
		    benchmark::Counter(double(lines), benchmark::Counter::kIsIterationInvariantRate);
		state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
		state.counters["tree/source"] = double(arena) / double(text.size());
		struct rusage ru;
		getrusage(RUSAGE_SELF, &ru);
		state.counters["peak_rss_MB"] = double(ru.ru_maxrss) / 1024.0;
	}

	void BM_ParseOnly(benchmark::State &state)
	{
		Run(state, false);
	}
	void BM_ParseAndDump(benchmark::State &state)
	{
		Run(state, true);
	}
	void BM_ParseDense(benchmark::State &state)
	{
		Run(state, false, true);
	}
} // namespace

BENCHMARK(BM_ParseOnly)->Arg(200000)->Arg(400000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseAndDump)->Arg(200000)->Arg(400000)->Unit(benchmark::kMillisecond);
// The 200,000-line corpus stripped to its code (fewer lines, the same tree).
BENCHMARK(BM_ParseDense)->Arg(200000)->Unit(benchmark::kMillisecond);
