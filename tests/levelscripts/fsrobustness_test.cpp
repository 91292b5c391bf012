// Sources from outside: mutated copies of well-formed scripts (bytes changed, cut short, parts
// repeated) load and run 35 tics without a crash or a hang; every failure is a script error or a
// recoverable one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fstest_helpers.h"

namespace
{
	const char *const Seeds[] = {
	    "[scripts]\nint i = 0;\nscript 1 { while (i < 3) { i++; wait(1); } print(i); }\nstartscript(1);\n",
	    "[level info]\nlevelname = Hall // c\ngravity = 50\nconsolecmd = gravity 0.5; GIMME rocket\n"
	    "[scripts]\nif (1) { print(\"a\" + 1.5); } elseif (0) { } else { }\n",
	    "[scripts]\nscript 2 { lbl: print(1); goto(lbl); }\nstartscript(2);\ninclude(\"FSINC\");\n"
	    "int i; for (i = 0, i < 2, i++) { /* c */ }\n",
	    "[scripts]\nconst c = \"s\"; fixed f = 2.5; mobj m; print(f.intvalue, c + m, -7 % 3);\n"
	    "script 3 { scriptwait(4); fadelight(0, 300, 7); tagwait(0); lightlevel(0, 40000); }\n"
	    "script 4 { wait(5); runcommand(\"map MAP02 -skill 9; gr_fogdensity 400\"); }\nstartscript(3); "
	    "startscript(4);\n",
	};

	// A small deterministic generator: the mutations are the same in every run.
	uint32_t Next(uint32_t &state)
	{
		state = state * 1664525u + 1013904223u;
		return state >> 8;
	}

	std::string Mutate(const std::string &seed, uint32_t &state)
	{
		std::string text = seed;
		const int edits = 1 + int(Next(state) % 4);
		for (int e = 0; e < edits && !text.empty(); e++)
		{
			const size_t at = Next(state) % text.size();
			switch (Next(state) % 5)
			{
			case 0:
				text[at] = char(Next(state));
				break;
			case 1:
				text.resize(at);
				break;
			case 2:
				text.insert(at, text.substr(at, Next(state) % 24));
				break;
			case 3:
				text.erase(at, Next(state) % 8);
				break;
			default:
				text.insert(at, 1, "{}();,\"/*:=+-"[Next(state) % 13]);
				break;
			}
		}
		return text;
	}

	TEST(FsRobustness, MutatedSourcesEndInScriptErrorsAtWorst)
	{
		const int saved = FS_StatementBudget;
		FS_StatementBudget = 20000;
		uint32_t state = 86;
		int runs = 0;
		for (int round = 0; round < 60; round++)
		{
			for (const char *seed : Seeds)
			{
				const std::string text = Mutate(seed, state);
				SCOPED_TRACE(text);
				fstest::FFsMap map(text, {{"FSINC", testsupport::Bytes(text)}});
				map.Tick(35);
				FS_EmulateCommand(map.Level.get(), "");
				runs++;
			}
		}
		FS_StatementBudget = saved;
		EXPECT_EQ(runs, 240);
	}

	// A script that starts itself in a loop without waiting queued thousands of runs each run,
	// and each of those thousands more the next tic: the fuzzer's hang. Starts stop at the limit
	// of waiting runs, and past the tic's statement budget the rest wait for the next tic.
	TEST(FsRobustness, RunsStartingRunsInALoopNeitherHangNorGrowPastTheLimit)
	{
		const int saved = FS_StatementBudget;
		FS_StatementBudget = 20000;
		fstest::FFsMap map("[scripts]\nscript 2 { lbl: startscript(2); goto(lbl); }\nstartscript(2);\n");
		std::string printed;
		for (int tic = 0; tic < 10; tic++)
		{
			printed += map.Tick();
			ASSERT_LE(map.Thinker()->RunningCount, FS_MAXRUNNINGSCRIPTS) << tic;
		}
		FS_StatementBudget = saved;
		EXPECT_NE(printed.find("more than 4096 scripts running"), std::string::npos)
		    << printed.substr(0, 2000);
		int counted = 0;
		for (DRunningScript *r = map.Thinker()->RunningScripts->next; r != nullptr; r = r->next)
			counted++;
		EXPECT_EQ(counted, map.Thinker()->RunningCount);
		// A line start past the limit is refused like an unknown script.
		EXPECT_FALSE(FS_RunScript(map.Level.get(), 2, nullptr));
	}

	// The sections and labels an include finds point into its own copy of the text: they go
	// when it ends, so an include run in a loop leaves the script as it found it (it piled them
	// up, and every look-up sorted them all again, until a tic took seconds). What the included
	// text declares stays.
	TEST(FsRobustness, AnIncludeInALoopLeavesNoSectionsOrLabelsBehind)
	{
		fstest::FFsMap map("[scripts]\nint n = 0;\nscript 1 { while (n < 50) { include(\"FSINC\"); n++; } "
		                   "print(n, \" \", k - k); }\nstartscript(1);\n",
		                   {{"FSINC", testsupport::Bytes("int k = 7; here: if (1) { k = k + 1; }\n")}});
		// The script that runs the include: script 1, a child of the level's script.
		DFsScript *runner = map.Thinker()->LevelScript->children[1];
		ASSERT_NE(runner, nullptr);
		const auto count = [&](auto &chains)
		{
			size_t n = 0;
			for (auto *head : chains)
				for (auto *node = head; node != nullptr; node = node->next)
					n++;
			return n;
		};
		const size_t sections = count(runner->sections);
		const std::string printed = map.Tick(2);
		// k, which the included text declares, is still there after the includes.
		EXPECT_NE(printed.find("50 0"), std::string::npos) << printed;
		EXPECT_EQ(count(runner->sections), sections);
		for (auto *head : runner->variables)
			for (DFsVariable *v = head; v != nullptr; v = v->next)
				EXPECT_NE(v->type, svt_label) << v->name.GetText();
	}
} // namespace
