// Foreach over the game's iterators, compiled by the real compiler: the base archive's thinker
// iterator over a level's lists, and the block and actor iterators in the shape the script
// bindings will give them (a current thing or line with position and portal flags, or the next
// object from Next), written here in script.
#include <gtest/gtest.h>

#include <string>

#include "gametest.h"

using namespace GameTest;

namespace
{
	// Each block iterator walks `count` steps and reports itself as the current element, at
	// position (step, 2 * step, 0) with portal flags 10 + step; the actor iterator returns the
	// actors of `items` in order.
	const char *const IteratorClasses =
	    "class BlockThingsIterator\n{\n"
	    "\tActor Thing; Vector3 position; int portalflags; int count, at;\n"
	    "\tbool Next() { if (at >= count) return false; Thing = null; position = (at, 2 * at, 0);\n"
	    "\t\tportalflags = 10 + at; at++; return true; }\n"
	    "}\n"
	    "class BlockLinesIterator\n{\n"
	    "\tObject CurLine; Vector3 position; int portalflags; int count, at;\n"
	    "\tbool Next() { if (at >= count) return false; CurLine = self; position = (at, 2 * at, 0);\n"
	    "\t\tportalflags = 10 + at; at++; return true; }\n"
	    "}\n"
	    "class ActorIterator\n{\n"
	    "\tArray<Actor> items; int at;\n"
	    "\tActor Next() { if (at >= items.Size()) return null; return items[at++]; }\n"
	    "}\n"
	    "class ForTk : Thinker { int n; }\n"
	    "class ForOtherTk : Thinker {}\n";

	GameUnit *Iterators = nullptr;

	void EnsureIterators()
	{
		if (Iterators != nullptr) return;
		Iterators = new GameUnit;
		ASSERT_EQ(CompileGame(*Iterators, IteratorClasses), 0) << Printed;
	}

	// A unit that sees the iterator classes too.
	struct IteratorUnit : GameUnit
	{
		IteratorUnit()
		{
			EnsureIterators();
			Namespace.SetParent(&Iterators->Namespace);
		}
	};

	int CompileWithIterators(IteratorUnit &u, const std::string &source)
	{
		return CompileGame(u, source);
	}
} // namespace

TEST(GameForEach, BlockIteratorsFillTheElementPositionAndFlagsOnEveryStep)
{
	IteratorUnit u;
	ASSERT_EQ(CompileWithIterators(
	              u, "class ForBlocks\n{\n"
	                 "\tstatic int Three(int n)\n\t{\n"
	                 "\t\tlet it = BlockLinesIterator(new(\"BlockLinesIterator\")); it.count = n;\n"
	                 "\t\tint s = 0;\n"
	                 "\t\tforeach (l, p, f : it) { if (l == it) s += 1000; s += int(p.y) * 100 + f; }\n"
	                 "\t\treturn s;\n\t}\n"
	                 "\tstatic int Two(int n)\n\t{\n"
	                 "\t\tlet it = BlockThingsIterator(new(\"BlockThingsIterator\")); it.count = n;\n"
	                 "\t\tint s = 0;\n"
	                 "\t\tforeach (t, p : it) { if (t == null) s += int(p.x) + 1; }\n"
	                 "\t\treturn s;\n\t}\n"
	                 "\tstatic int One(int n)\n\t{\n"
	                 "\t\tlet it = BlockThingsIterator(new(\"BlockThingsIterator\")); it.count = n;\n"
	                 "\t\tint s = 0;\n"
	                 "\t\tforeach (t : it) s++;\n"
	                 "\t\treturn s;\n\t}\n"
	                 "\tstatic int Empty(int n)\n\t{\n"
	                 "\t\tlet it = BlockThingsIterator(new(\"BlockThingsIterator\")); it.count = n;\n"
	                 "\t\tforeach (t, p, f : it) {}\n"
	                 "\t\treturn it.at;\n\t}\n"
	                 "}\n"),
	          0)
	    << Printed;
	// Lines: 3 steps of 1000 (the line is the iterator) + y * 100 (0, 200, 400) + flags (10, 11, 12).
	EXPECT_EQ(RunGame(Method(u, "ForBlocks", "Three"), {VMValue(3)}), 3000 + 600 + 33);
	EXPECT_EQ(RunGame(Method(u, "ForBlocks", "Two"), {VMValue(4)}), 0 + 1 + 2 + 3 + 4);
	EXPECT_EQ(RunGame(Method(u, "ForBlocks", "One"), {VMValue(5)}), 5);
	EXPECT_EQ(RunGame(Method(u, "ForBlocks", "Empty"), {VMValue(2)}), 2);
	EXPECT_EQ(RunGame(Method(u, "ForBlocks", "Three"), {VMValue(0)}), 0);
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
	auto make = [&](PClassInfo *cls, int n, int statnum)
	{
		DThinker *t = level.NewThinker(cls, statnum);
		if (cls == tk) *static_cast<int *>(t->GetScriptVariable(FName("n"), nullptr)) = n;
	};
	for (int n : {1, 2, 3})
		make(tk, n, STAT_DEFAULT);
	make(other, 0, STAT_DEFAULT);
	make(tk, 100, STAT_DEFAULT);
	make(tk, 1000, STAT_STATIC);
	CurrentLevel = &level;

	// The typed loop ends at the first object that is not a ForTk: the last ForTk is not reached.
	EXPECT_EQ(RunGame(Method(u, "ForObjects", "Typed"), {}), 1 + 2 + 3);
	const struct
	{
		int Statnum, Count;
	} lists[] = {{STAT_DEFAULT, 5}, {MAX_STATNUM + 1, 5}, {STAT_STATIC, 1}, {STAT_PLAYER, 0}};
	for (const auto &c : lists)
		EXPECT_EQ(RunGame(Method(u, "ForObjects", "Untyped"), {VMValue(c.Statnum)}), c.Count) << c.Statnum;
	EXPECT_EQ(RunGame(Method(u, "ForObjects", "OfClass"), {VMValue(static_cast<const void *>(tk))}), 404);
	EXPECT_EQ(RunGame(Method(u, "ForObjects", "OfClass"), {VMValue(static_cast<const void *>(other))}), 101);

	CurrentLevel = nullptr;
	EXPECT_EQ(RunGame(Method(u, "ForObjects", "Untyped"), {VMValue(STAT_DEFAULT)}), 0);
	level.Thinkers.DestroyAllThinkers(false);
	level.Thinkers.Thinkers[STAT_STATIC].DestroyAll();
	level.Thinkers.FreshThinkers[STAT_STATIC].DestroyAll();
	GC::FullGC();
}

TEST(GameForEach, LoopsOverTheWrongIteratorsAreReported)
{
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
		IteratorUnit u;
		const std::string source =
		    "class ForBad" + std::to_string(n++) + " { static void F() { " + c.Body + " } }\n";
		EXPECT_GT(CompileWithIterators(u, source), 0) << source;
		EXPECT_NE(Printed.find(c.Message), std::string::npos) << source << "\n" << Printed;
	}
}
