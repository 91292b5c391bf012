// The number tables: their console listings, the spawn-number look-up, and the MAPINFO sections
// that fill them once the actor classes exist.
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstring>

#include "objtest_env.h"
#include "actortest.h"
#include "mapinfotest.h"
#include "simulation/gamedata/thingnumbers.h"

namespace
{
	// Returns the class of that name, deriving it from DObject on the first call. Looking it up
	// first lets later calls, from other tests too, share one class. It is no actor class, and the
	// name-number and unknown-class tests rely on that.
	PClassInfo *TestClass(const char *name)
	{
		ObjTest::EnsureObjectModel();
		PClassInfo *cls = PClassInfo::FindClass(name);
		if (cls == nullptr)
			cls = RUNTIME_CLASS(DObject)->CreateDerivedClass(FName(name), RUNTIME_CLASS(DObject)->Size);
		return cls;
	}

	class NumberTables : public ::testing::Test
	{
	protected:
		// The tables are global, so they are emptied on both sides of a test: entries left by
		// other code don't reach it, and its own don't leak out.
		void SetUp() override { ClearNumberTables(); }
		void TearDown() override { ClearNumberTables(); }
	};
} // namespace

TEST_F(NumberTables, ListingsAreSortedByNumber)
{
	// The two listings treat an empty table differently: the map things print a message, the
	// spawnables print nothing.
	EXPECT_EQ(ObjTest::RunCommand("dumpmapthings"), "No map things registered\n");
	EXPECT_EQ(ObjTest::RunCommand("dumpspawnables"), "");

	MapThingTypeEntry entry;
	entry.Type = TestClass("NumTestBarrel");
	entry.Special = ClassDefinedSpecial;
	// The numbers go in as 2035, 1, -5, so a listing in insertion order would fail. Numbers are
	// right-aligned to six columns. An entry without a class prints its special's keyword, or
	// "none" if it has no special either.
	EditorNumberTable[2035] = entry;
	MapThingTypeEntry start;
	start.Special = 1;
	EditorNumberTable[1] = start;
	MapThingTypeEntry empty;
	EditorNumberTable[-5] = empty;
	EXPECT_EQ(ObjTest::RunCommand("dumpmapthings"),
	          "    -5 none\n     1 $Player1Start\n  2035 NumTestBarrel\n");

	// Again the larger number goes in first. This listing doesn't pad its numbers, unlike the one
	// for map things.
	SpawnNumberTable[125] = TestClass("NumTestBarrel");
	SpawnNumberTable[7] = TestClass("NumTestImp");
	EXPECT_EQ(ObjTest::RunCommand("dumpspawnables"), "7 NumTestImp\n125 NumTestBarrel\n");
	ConversationIDTable[3] = TestClass("NumTestImp");
	EXPECT_EQ(ObjTest::RunCommand("dumpconversationids"), "3 NumTestImp\n");
	ClearConversationIDs();
	EXPECT_EQ(ObjTest::RunCommand("dumpconversationids"), "");
	// Clearing the conversation IDs must leave the two spawn numbers alone.
	EXPECT_EQ(SpawnNumberTable.CountUsed(), 2u);
}

TEST_F(NumberTables, SpawnableTypesComeFromTheTableOrANameNumber)
{
	PClassInfo *imp = TestClass("NumTestImp");
	SpawnNumberTable[7] = imp;
	EXPECT_EQ(GetSpawnableType(7), imp);
	EXPECT_EQ(GetSpawnableType(8), nullptr);
	// A name number of a class that is no actor, and one past the name table, give none.
	EXPECT_EQ(GetSpawnableType(-int(imp->TypeName.GetIndex())), nullptr);
	// NumNames() is one more than the last valid name index, so this is the first negative number
	// that must be refused.
	EXPECT_EQ(GetSpawnableType(-GNameTable.NumNames()), nullptr);
	// INT_MIN has no positive counterpart in an int. Negating it to get a name index would
	// overflow, so the look-up has to cope with it separately.
	EXPECT_EQ(GetSpawnableType(INT_MIN), nullptr);
}

// ---- the MAPINFO number sections ----

namespace
{
	class NumberSections : public MapInfoTest::MapInfoFixture
	{
	protected:
		PClassInfo *Imp = nullptr;
		PClassInfo *Barrel = nullptr;

		void SetUp() override
		{
			// The base fixture is set up first and torn down last, so the clearing below always
			// runs inside its lifetime.
			MapInfoFixture::SetUp();
			ClearNumberTables();
			// Parsing only records the sections. Without this, a test that parses but never
			// resolves could hand its lines to the next one.
			ClearPendingNumbers();
			// Function statics, so each actor class is made once per process however many tests
			// use the fixture; the members are set again for every test object.
			static PClassInfo *imp = ActorTest::MakeActorClass("NumSecImp");
			static PClassInfo *barrel = ActorTest::MakeActorClass("NumSecBarrel");
			Imp = imp;
			Barrel = barrel;
		}
		void TearDown() override
		{
			ClearNumberTables();
			ClearPendingNumbers();
			MapInfoFixture::TearDown();
		}
	};
} // namespace

TEST_F(NumberSections, EditorNumberLinesGiveTheirEntries)
{
	struct Case
	{
		const char *line;
		bool hasClass;
		// -1 for a class alone, 0 when arguments follow without a valid special, otherwise the
		// number of the named special or `$` keyword.
		int special;
		// 0 if the line stops before any special or argument, and 5 if it has one, however few
		// values are written. A closing `+` leaves the rest undefined: `7, 8, +` gives 2, `4, +`
		// gives 1 and `+` alone gives 0.
		int argsDefined;
		bool noSkill;
		std::array<int, 5> args;
		const char *message; // printed while reading, "" for none
	};
	// A wrong argument count or an unknown special only prints a message. The entry is still made
	// with the values that were written, even the fourth one for Door_Open.
	const Case cases[] = {
	    {"NumSecImp", true, -1, 0, false, {}, ""},
	    {"\"$Player1Start\"", false, 1, 0, false, {}, ""},
	    {"\"$edthing\"", false, 25, 0, false, {}, ""},
	    {"NumSecImp, noskillflags", true, -1, 0, true, {}, ""},
	    {"NumSecImp, 1, 2, 3", true, 0, 5, false, {1, 2, 3, 0, 0}, ""},
	    {"NumSecImp, noskillflags, Door_Open, 7, 8, +", true, 11, 2, true, {7, 8, 0, 0, 0}, ""},
	    {"NumSecImp, 4, +", true, 0, 1, false, {4, 0, 0, 0, 0}, ""},
	    {"NumSecImp, +", true, 0, 0, false, {}, ""},
	    {"NumSecImp, Door_Open, 1, 2", true, 11, 5, false, {1, 2, 0, 0, 0}, ""},
	    {"NumSecImp, Door_Open",
	     true,
	     11,
	     5,
	     false,
	     {},
	     "Incorrect number of args for special Door_Open, min = 2, max = 3, found = 0"},
	    {"NumSecImp, Door_Open, 1, 2, 3, 4",
	     true,
	     11,
	     5,
	     false,
	     {1, 2, 3, 4, 0},
	     "Incorrect number of args for special Door_Open, min = 2, max = 3, found = 4"},
	    {"NumSecImp, Thing_Remove, 5", true, 132, 5, false, {5, 0, 0, 0, 0}, ""},
	    {"NumSecImp, Bogus_Special, 1",
	     true,
	     0,
	     5,
	     false,
	     {1, 0, 0, 0, 0},
	     "Invalid special Bogus_Special for Editor Number 100"},
	    // A special entry keeps its code when arguments follow.
	    {"\"$Player2Start\", 9", false, 2, 5, false, {9, 0, 0, 0, 0}, ""},
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.line);
		// Messages pile up across parses, so an earlier case's text would otherwise satisfy or
		// spoil the checks below.
		MapInfoTest::Printed.clear();
		Parse(std::string("doomednums\n{\n100 = ") + c.line + "\n}\n");
		if (*c.message == 0)
			EXPECT_EQ(MapInfoTest::Printed, "");
		else
			EXPECT_NE(MapInfoTest::Printed.find(c.message), std::string::npos) << MapInfoTest::Printed;
		// The table is filled here, not by Parse, and from the recorded sections only, so number
		// 100 holds this case's line and nothing of the previous one.
		ResolveEditorNumbers();
		const MapThingTypeEntry *entry = EditorNumberTable.CheckKey(100);
		ASSERT_NE(entry, nullptr);
		EXPECT_EQ(entry->Type, c.hasClass ? Imp : nullptr);
		EXPECT_EQ(entry->Special, c.special);
		EXPECT_EQ(entry->ArgsDefined, c.argsDefined);
		EXPECT_EQ(entry->NoSkillFlags != 0, c.noSkill);
		for (int i = 0; i < 5; i++)
			EXPECT_EQ(entry->Args[i], c.args[size_t(i)]) << i;
	}
}

TEST_F(NumberSections, LaterDefinitionsWinAndRepeatsInOneSectionAreReported)
{
	Parse("doomednums { 7 = NumSecImp 7 = NumSecBarrel 8 = NumSecImp }\n"
	      "doomednums { 8 = NumSecBarrel 9 = \"$DeathmatchStart\" }\n"
	      "spawnnums { 5 = NumSecImp 5 = NumSecBarrel -3 = NumSecImp 6 = NumSecImp }\n"
	      "spawnnums { 6 = None }\n"
	      "conversationids { 2 = NumSecImp }\n");
	// Only the repeats within one section are reported; across sections the later one wins.
	EXPECT_NE(MapInfoTest::Printed.find("Editor Number 7 defined more than once"), std::string::npos);
	// Number 8 is repeated too, but in two separate sections, so it must go unmentioned.
	EXPECT_EQ(MapInfoTest::Printed.find("Editor Number 8"), std::string::npos) << MapInfoTest::Printed;
	EXPECT_NE(MapInfoTest::Printed.find("Spawn number 5 defined more than once"), std::string::npos);
	EXPECT_NE(MapInfoTest::Printed.find("Spawn number must be positive, got -3"), std::string::npos);
	ResolveEditorNumbers();
	ResolveSpawnAndConversationNumbers();
	EXPECT_EQ(ObjTest::RunCommand("dumpmapthings"),
	          "     7 NumSecBarrel\n     8 NumSecBarrel\n     9 $DeathmatchStart\n");
	// -3 is reported and stored all the same. 6 is gone because `6 = None` in the later section
	// removes the earlier entry.
	EXPECT_EQ(ObjTest::RunCommand("dumpspawnables"), "-3 NumSecImp\n5 NumSecBarrel\n");
	EXPECT_EQ(ObjTest::RunCommand("dumpconversationids"), "2 NumSecImp\n");

	// Resolving empties the recorded sections: a second start-up step finds nothing new.
	ResolveEditorNumbers();
	// The second call also drops what the first one put in the table, so it must not be run again
	// in the hope of keeping the entries.
	EXPECT_EQ(ObjTest::RunCommand("dumpmapthings"), "No map things registered\n");
}

TEST_F(NumberSections, UnknownClassesAreListedThenCounted)
{
	// A class that is no actor class counts as unknown too.
	TestClass("NumSecNotAnActor");
	Parse("doomednums\n{\n1 = NumSecImp\n2 = NoSuchThing\n3 = NumSecNotAnActor\n}\n"
	      "conversationids { 4 = AlsoMissing }\n");
	// Each bad class prints its own message, and the error comes only after the whole list. The
	// count is 2 because AlsoMissing, a conversation ID, is left to the other resolve step below.
	std::string error = ErrorOf([] { ResolveEditorNumbers(); });
	EXPECT_EQ(error, "2 unknown actor classes found");
	// The hex escape ends after `1c`, since G is no hex digit; a message starting with A to F
	// would be swallowed into it.
	EXPECT_NE(MapInfoTest::Printed.find(
	              "\x1cGScript error, \"MAPINFO\" line 4:\nUnknown actor class NoSuchThing\n"),
	          std::string::npos)
	    << MapInfoTest::Printed;
	EXPECT_NE(MapInfoTest::Printed.find("line 5:\nUnknown actor class NumSecNotAnActor\n"),
	          std::string::npos);
	// The known entries are in the table, the unknown ones as none.
	EXPECT_EQ(EditorNumberTable.CheckKey(1)->Type, Imp);
	EXPECT_EQ(EditorNumberTable.CheckKey(2)->Type, nullptr);

	EXPECT_EQ(ErrorOf([] { ResolveSpawnAndConversationNumbers(); }), "1 unknown actor classes found");
}

TEST_F(NumberSections, SyntaxErrorsStopTheSection)
{
	// The line with six arguments shows that a sixth is an error and isn't silently dropped. The
	// second case has a valid entry first, so the check for a number applies to each entry, not
	// just the opening one.
	const std::pair<const char *, const char *> cases[] = {
	    {"doomednums { abc = NumSecImp }", "Number expected"},
	    {"spawnnums { 1 = NumSecImp two = NumSecImp }", "Number expected"},
	    {"conversationids { = NumSecImp }", "Number expected"},
	    {"doomednums { 1 = \"$Player9Start\" }", "Unknown keyword '$Player9Start'"},
	    {"doomednums { 1 NumSecImp }", "Expected '=', got 'NumSecImp'."},
	    {"doomednums 1 = NumSecImp }", "Expected '{', got '1'."},
	    {"doomednums { 1 = NumSecImp, 1, 2, 3, 4, 5, 6 }", "Number expected"},
	    {"spawnnums { 1 = NumSecImp", "Missing string (unexpected end of file)."},
	};
	for (const auto &[text, message] : cases)
	{
		SCOPED_TRACE(text);
		// ErrorOf gives an empty string when nothing is raised, so a text that parses without
		// complaint fails here as well.
		EXPECT_NE(ErrorOf([&] { Parse(text); }).find(message), std::string::npos);
	}
}
