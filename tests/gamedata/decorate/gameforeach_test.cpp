// Foreach over the game's iterators, compiled by the real compiler: the base archive's thinker
// iterator over a level's lists, and the block iterators of the script bindings (a current thing
// or line with position and portal flags on each step).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gametest.h"
#include "simulation/records/levellocals.h"
#include "simulation/scriptbindings/scriptiterators.h"

using namespace GameTest;

namespace
{
	// The loops add up n to show which thinkers they reached. ForOtherTk is a thinker but no
	// ForTk, which is what ends a typed loop.
	const char *const IteratorClasses = "class ForTk : Thinker { int n; }\n"
	                                    "class ForOtherTk : Thinker {}\n";

	// Compiled once, on first use, and kept for the rest of the run, since the namespaces of later
	// units point to it.
	GameUnit *Iterators = nullptr;

	// Does nothing after the first call. The pointer is set before the compile is checked, so a
	// failed compile is reported once and not tried again.
	void EnsureIterators()
	{
		if (Iterators != nullptr) return;
		Iterators = new GameUnit;
		ASSERT_EQ(CompileGame(*Iterators, IteratorClasses), 0) << Printed;
	}

	// A unit that sees the iterator classes too.
	struct IteratorUnit : GameUnit
	{
		// The shared unit must exist before its namespace can become the parent. Names not found
		// in this unit are then looked up there.
		IteratorUnit()
		{
			EnsureIterators();
			Namespace.SetParent(&Iterators->Namespace);
		}
	};

	// Asking for an IteratorUnit makes sure that the source is compiled with the iterator classes
	// in reach.
	int CompileWithIterators(IteratorUnit &u, const std::string &source)
	{
		return CompileGame(u, source);
	}
} // namespace

TEST(GameForEach, BlockIteratorsFillTheElementPositionAndFlagsOnEveryStep)
{
	IteratorUnit u;
	ASSERT_EQ(CompileWithIterators(
	              u,
	              "class ForBlocks\n{\n"
	              "\tstatic int Three(BlockLinesIterator it)\n\t{\n"
	              "\t\tint s = 0;\n"
	              "\t\tforeach (l, p, f : it) { if (l == it.curline) s += 1000; s += int(p.y) * 100 + f; }\n"
	              "\t\treturn s;\n\t}\n"
	              "\tstatic int Two(BlockThingsIterator it)\n\t{\n"
	              "\t\tint s = 0;\n"
	              "\t\tforeach (t, p : it) { if (t == it.thing) s += int(p.x) + 1; }\n"
	              "\t\treturn s;\n\t}\n"
	              "\tstatic int One(BlockThingsIterator it)\n\t{\n"
	              "\t\tint s = 0;\n"
	              "\t\tforeach (t : it) s++;\n"
	              "\t\treturn s;\n\t}\n"
	              "\tstatic int Empty(BlockThingsIterator it)\n\t{\n"
	              "\t\tforeach (t, p, f : it) {}\n"
	              "\t\treturn it.portalflags;\n\t}\n"
	              "}\n"),
	          0)
	    << Printed;
	// Things: step k at position (k, 2k, 0) with portal flags 10 + k.
	std::vector<AActor *> actors;
	// Builds an iterator over n new actors without a level or blockmap. Step 1, for example, has
	// position (1, 2, 0) and flags 11. The actors are also kept in the outer list, which destroys
	// them at the end.
	auto things = [&](int n)
	{
		auto *it = new DBlockThingsIterator();
		// Made for the level that stands, as the natives make it.
		it->LevelStamp = LevelsFreed;
		for (int k = 0; k < n; k++)
		{
			actors.push_back(static_cast<AActor *>(RUNTIME_CLASS(AActor)->CreateNew()));
			it->Found.push_back({actors.back(), DVector3(k, 2 * k, 0), 10 + k});
		}
		return VMValue(static_cast<const void *>(it));
	};
	// Two adds x + 1 for each step whose element matches the iterator's current thing: 1 + 2 + 3 +
	// 4. A wrong element or position would change the sum.
	EXPECT_EQ(RunGame(Method(u, "ForBlocks", "Two"), {things(4)}), 0 + 1 + 2 + 3 + 4);
	EXPECT_EQ(RunGame(Method(u, "ForBlocks", "One"), {things(5)}), 5);
	// The flags of the last step, 10 + 1, are still in the iterator after the loop has ended.
	EXPECT_EQ(RunGame(Method(u, "ForBlocks", "Empty"), {things(2)}), 11);
	// Lines: a one-block level listing two lines, walked around (16, 3): each line 1000 + 300.
	FLevelLocals level;
	level.sectors.Resize(1);
	level.lines.Resize(2);
	for (int w : {0, 0, 1, 1, 5, 0, 0, 1, -1})
		level.blockmapLump.Push(w);
	// Taken only after the last Push, since growing the array may move its storage. Word 4 is
	// where the offset table starts.
	level.blockmapOffsets = &level.blockmapLump[4];
	level.blockmapWidth = level.blockmapHeight = 1;
	CurrentLevel = &level;
	// Makes a fresh iterator per call, because a loop walks it to its end and because it depends
	// on the current level at that moment.
	auto lines = [&]
	{
		return VMValue(
		    static_cast<const void *>(BlockLinesIterator_CreateFromPos(16, 3, 0, 0, 8, &level.sectors[0])));
	};
	// Each line adds 1000 for matching curline, 3 * 100 for y and 0 for its flags.
	EXPECT_EQ(RunGame(Method(u, "ForBlocks", "Three"), {lines()}), 2 * 1300);
	CurrentLevel = nullptr;
	// With no current level the iterator finds no lines and the loop body never runs.
	EXPECT_EQ(RunGame(Method(u, "ForBlocks", "Three"), {lines()}), 0);
	for (AActor *a : actors)
		a->Destroy();
	// Collects the iterators, which nothing holds any more.
	GC::FullGC();
}

TEST(GameForEach, ThinkerIteratorsCountTheLevelsThinkersAndATypedLoopStopsAtAForeignOne)
{
	IteratorUnit u;
	ASSERT_EQ(
	    CompileWithIterators(
	        u, "class ForObjects\n{\n"
	           "\tstatic int Typed()\n\t{\n"
	           "\t\tint s = 0;\n"
	           "\t\tforeach (ForTk t : ThinkerIterator.Create(\"Thinker\", Thinker.STAT_DEFAULT)) s += t.n;\n"
	           "\t\treturn s;\n\t}\n"
	           "\tstatic int Untyped(int statnum)\n\t{\n"
	           "\t\tint s = 0;\n"
	           "\t\tforeach (t : ThinkerIterator.Create(\"Thinker\", statnum)) { Thinker th = t; if (th != "
	           "null) s++; }\n"
	           "\t\treturn s;\n\t}\n"
	           "\tstatic int OfClass(Class<Object> cls)\n\t{\n"
	           "\t\tint s = 0;\n"
	           "\t\tlet it = ThinkerIterator.Create(cls);\n"
	           "\t\tforeach (t : it) s++;\n"
	           "\t\t// A second walk over the same iterator starts over.\n"
	           "\t\tforeach (t : it) s += 100;\n"
	           "\t\treturn s;\n\t}\n"
	           "}\n"),
	    0)
	    << Printed;
	// In the list of status 100: ForTk 1, 2, 3, a ForOtherTk, ForTk 100; one more ForTk never
	// ticks (status 5), so only its own list finds it.
	FLevelLocals level;
	PClassInfo *tk = PClassInfo::FindClass("ForTk"), *other = PClassInfo::FindClass("ForOtherTk");
	ASSERT_NE(tk, nullptr);
	ASSERT_NE(other, nullptr);
	// Links a thinker into the list of the given status. Only ForTk has the field n, so for
	// another class the number is ignored.
	auto make = [&](PClassInfo *cls, int n, int statnum)
	{
		DThinker *t = level.NewThinker(cls, statnum);
		if (cls == tk) *static_cast<int *>(t->GetScriptVariable(FName("n"), nullptr)) = n;
	};
	// The order of creation is the order of the walk, so the ForOtherTk must come between these
	// three and the ForTk of 100.
	for (int n : {1, 2, 3})
		make(tk, n, STAT_DEFAULT);
	make(other, 0, STAT_DEFAULT);
	make(tk, 100, STAT_DEFAULT);
	make(tk, 1000, STAT_STATIC);
	CurrentLevel = &level;

	// The typed loop ends at the first object that is not a ForTk: the last ForTk is not reached.
	EXPECT_EQ(RunGame(Method(u, "ForObjects", "Typed"), {}), 1 + 2 + 3);
	// STAT_DEFAULT holds four ForTk and one ForOtherTk. MAX_STATNUM + 1 walks all the ticking
	// lists, which finds the same five and leaves out the static one.
	const struct
	{
		int Statnum, Count;
	} lists[] = {{STAT_DEFAULT, 5}, {MAX_STATNUM + 1, 5}, {STAT_STATIC, 1}, {STAT_PLAYER, 0}};
	for (const auto &c : lists)
		EXPECT_EQ(RunGame(Method(u, "ForObjects", "Untyped"), {VMValue(c.Statnum)}), c.Count) << c.Statnum;
	// Four ForTk give 4 on the first walk and 400 on the second. The single ForOtherTk gives 1 +
	// 100 below.
	EXPECT_EQ(RunGame(Method(u, "ForObjects", "OfClass"), {VMValue(static_cast<const void *>(tk))}), 404);
	EXPECT_EQ(RunGame(Method(u, "ForObjects", "OfClass"), {VMValue(static_cast<const void *>(other))}), 101);

	CurrentLevel = nullptr;
	EXPECT_EQ(RunGame(Method(u, "ForObjects", "Untyped"), {VMValue(STAT_DEFAULT)}), 0);
	level.Thinkers.DestroyAllThinkers(false);
	// The static thinker is cleared separately, from both lists of its status, before level goes
	// out of scope.
	level.Thinkers.Thinkers[STAT_STATIC].DestroyAll();
	level.Thinkers.FreshThinkers[STAT_STATIC].DestroyAll();
	GC::FullGC();
}

TEST(GameForEach, LoopsOverTheWrongIteratorsAreReported)
{
	// In turn: an unknown element class, a typed loop over a block iterator, two variables over an
	// actor iterator, and three over an array. Messages that name the offending type stop just
	// before it.
	const struct
	{
		const char *Body;
		const char *Message;
	} cases[] = {
	    {"ThinkerIterator it; foreach (Nope t : it) {}",
	     "foreach(Type var : it ) - could not find class 'Nope'"},
	    {"BlockThingsIterator it; foreach (Actor t : it) {}",
	     "foreach(Type var : it ) - 'it' must be an ActorIterator or a ThinkerIterator but is a "},
	    {"ActorIterator it; foreach (k, v : it) {}",
	     "foreach( k, v : m ) - 'm' must be a BlockLinesIterator, a BlockThingsIterator, a map, or a map "
	     "iterator, but is a "},
	    {"Array<int> a; foreach (x, y, z : a) {}",
	     "foreach( a, b, c : it ) - 'it' must be a BlockLinesIterator or a BlockThingsIterator but is a "},
	};
	int n = 0;
	for (const auto &c : cases)
	{
		// A new unit for each case, with a numbered class name such as ForBad0, keeps one failed
		// compile from disturbing the next.
		IteratorUnit u;
		const std::string source =
		    "class ForBad" + std::to_string(n++) + " { static void F() { " + c.Body + " } }\n";
		EXPECT_GT(CompileWithIterators(u, source), 0) << source;
		EXPECT_NE(Printed.find(c.Message), std::string::npos) << source << "\n" << Printed;
	}
}
