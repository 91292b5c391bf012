// Tests of the game serializer: level records stored as indices, players, dialogue nodes, the
// level reference, actor classes, states (class-relative and DeHackEd), sprites, terrain, special
// arguments and the clean-up of unlinked thinkers, over the stand-in game records.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "framework/scriptruntime/objects/actordefservice.h"
#include "framework/scriptruntime/objects/dobject.h"
#include "framework/utility/engineerrors.h"
#include "simulation/gamedata/actors/nativestructs.h"
#include "objtest_env.h"
#include "game/gameserializer.h"
#include "simulation/records/player.h"
#include "framework/scriptruntime/objects/symbols.h"
#include "testscope.h"
#include "framework/scriptruntime/objects/types.h"
#include "framework/scriptruntime/objects/worldservice.h"

namespace
{
	// Declared ahead because the two service structs below call them, while the definitions stand
	// further down beside the tests and the data they use.
	PClassInfo *OwnerOf(const FState *state);
	FState *StatesOf(PClassInfo *cls, int32_t &count);
	FName TestTerrainName(int index);
	int TestFindTerrain(FName name);

	// The actor definitions as far as a test sets them up: an actor class, and the own states of
	// OwnerOf/StatesOf once StatesKnown is set.
	struct FTestActors : FNullActorDefinitionService
	{
		PClassInfo *ActorClass() override { return Actor; }
		PClassInfo *FindStateOwner(const FState *state) override
		{
			// Until a test sets StatesKnown, no state has an owner.
			return StatesKnown ? OwnerOf(state) : nullptr;
		}
		FState *OwnedStates(PClassInfo *cls, int32_t &count) override
		{
			if (StatesKnown) return StatesOf(cls, count);
			// The caller takes the number of states from this output, so it is set even when there
			// is no array to return.
			count = 0;
			return nullptr;
		}
		PClassInfo *Actor = nullptr;
		bool StatesKnown = false;
	} TestActors;

	// The world as far as a test sets it up: a thinker class with its link test, and the terrain
	// names of TestTerrainName/TestFindTerrain once TerrainKnown is set.
	struct FTestWorld : FNullWorldService
	{
		PClassInfo *ThinkerClass() override { return Thinker; }
		// With no link test installed, a thinker counts as unlinked. A test that wants thinkers to
		// survive the archive's closing has to set Linked.
		bool IsThinkerLinked(DObject *thinker) override { return Linked != nullptr && Linked(thinker); }
		// -1 is the answer for an unknown terrain. TerrainName below answers NAME_Null in the same
		// situation, so the two agree while TerrainKnown is false.
		int FindTerrain(FName name) override { return TerrainKnown ? TestFindTerrain(name) : -1; }
		FName TerrainName(int index) override
		{
			return TerrainKnown ? TestTerrainName(index) : FName(NAME_Null);
		}
		PClassInfo *Thinker = nullptr;
		bool (*Linked)(DObject *) = nullptr;
		bool TerrainKnown = false;
	} TestWorld;

	// A level with `n` of each geometry element and no polyobjects.
	struct TestLevel : FLevelLocals
	{
		// Tests take addresses into these arrays, so the sizes are set once here and have to stay
		// as they are while such pointers are in use.
		explicit TestLevel(unsigned n)
		{
			sectors.Resize(n);
			lines.Resize(n);
			sides.Resize(n);
			vertexes.Resize(n);
		}
	};

	class DoomSerializer : public ::testing::Test
	{
	protected:
		static void SetUpTestSuite() { ObjTest::EnsureObjectModel(); }
		// The registry's types hold heap blocks that only its shutdown releases; the next suite
		// that needs the registry starts it again. The program's own stop takes it down: what no
		// level holds goes first, as at the engine's own shutdown, and the next compile of the
		// base archive knows the registry is new and finds no natives of the old one.
		static void TearDownTestSuite()
		{
			if (RUNTIME_CLASS(DObject) != nullptr) StopTestRegistry();
		}

		void SetUp() override
		{
			// Assigning a new value resets the members but keeps the objects' addresses, so a
			// class or link test set by an earlier test does not carry over.
			TestActors = FTestActors();
			TestWorld = FTestWorld();
			ActorDefinitionService.Install(&TestActors);
			WorldService.Install(&TestWorld);
		}
		void TearDown() override
		{
			ActorDefinitionService.Install(nullptr);
			WorldService.Install(nullptr);
			// Both tables are global and filled by single tests. The extra state map may hold the
			// address of a test's local FState, which must not stay there for later tests.
			SpriteDefTable.Clear();
			DehExtraStateMap.Clear();
		}

		template <class F> static std::string Write(FLevelLocals *level, F &&write)
		{
			// Runs the callback on a writing archive for this level, which may be null for values
			// that need none. The output is copied into a std::string before Close, so the
			// returned text does not depend on the archive. A non-void function cannot use ASSERT
			// macros, hence EXPECT.
			FDoomSerializer arc(level);
			EXPECT_TRUE(arc.OpenWriter(false));
			write(arc);
			std::string text = arc.GetOutput();
			arc.Close();
			return text;
		}

		// Returns the reading errors counted.
		template <class F> static int Read(FLevelLocals *level, const std::string &text, F &&read)
		{
			FDoomSerializer arc(level);
			EXPECT_TRUE(arc.OpenReader(text.c_str(), text.size()));
			read(arc);
			// The count is taken and then zeroed before Close, so closing sees an archive without
			// errors. Tests with bad data compare the returned number instead.
			int errors = arc.ErrorCount;
			arc.ErrorCount = 0;
			arc.Close();
			return errors;
		}
	};

	TEST_F(DoomSerializer, GameSerializerSavesSoundsByName)
	{
		FLevelLocals level;
		FDoomSerializer arc(&level);
		EXPECT_TRUE(arc.SoundsByName);
		EXPECT_EQ(arc.Level, &level);
	}

	// ---- level records ----

	TEST_F(DoomSerializer, SectorPointersAreIndices)
	{
		// Two levels of equal size show that the text carries a position and no address: index 2
		// saved from one has to give the element at 2 in the other.
		TestLevel saving(4), loading(4);
		Sector *third = &saving.sectors[2];
		Sector *none = nullptr;
		std::string text = Write(&saving,
		                         [&](FSerializer &arc)
		                         {
			                         Serialize(arc, "sector", third, nullptr);
			                         Serialize(arc, "none", none, nullptr);
		                         });
		EXPECT_EQ(text, R"({"sector":2,"none":-1})");

		// The targets start opposite to the expected results, null for the real sector and an
		// element for the null one, so both assignments must really happen.
		Sector *a = nullptr;
		Sector *b = &loading.sectors[0];
		EXPECT_EQ(Read(&loading, text,
		               [&](FSerializer &arc)
		               {
			               Serialize(arc, "sector", a, nullptr);
			               Serialize(arc, "none", b, nullptr);
		               }),
		          0);
		EXPECT_EQ(a, &loading.sectors[2]);
		EXPECT_EQ(b, nullptr);
	}

	// A null pointer is enough to raise the error, because the level is demanded even when there
	// is nothing to look up. As a template it gives the table below one plain function per
	// geometry type.
	template <class T> void SerializeNullGeometry(FSerializer &arc)
	{
		T *p = nullptr;
		Serialize(arc, "k", p, nullptr);
	}

	TEST_F(DoomSerializer, GeometryNeedsAGameSerializerWithALevel)
	{
		struct Case
		{
			void (*Run)(FSerializer &arc);
			const char *Message;
		};
		const Case cases[] = {
		    {&SerializeNullGeometry<Sector>, "Trying to serialize sector without a valid level"},
		    {&SerializeNullGeometry<Line>, "Trying to serialize linedef without a valid level"},
		    {&SerializeNullGeometry<Side>, "Trying to serialize SIDEDEF without a valid level"},
		    {&SerializeNullGeometry<Vertex>, "Trying to serialize vertex without a valid level"},
		    {&SerializeNullGeometry<Polyobj>, "Trying to serialize polyobject without a valid level"},
		};
		for (const Case &c : cases)
		{
			SCOPED_TRACE(c.Message);
			// Two ways of having no level: the base serializer, which knows of none, and the game
			// serializer built with a null one. Both must fail with the same message.
			FSerializer plain;
			plain.OpenWriter(false);
			FDoomSerializer nolevel(nullptr);
			nolevel.OpenWriter(false);
			for (FSerializer *arc :
			     {static_cast<FSerializer *>(&plain), static_cast<FSerializer *>(&nolevel)})
			{
				try
				{
					c.Run(*arc);
					ADD_FAILURE() << "no error";
				}
				catch (const CRecoverableError &err)
				{
					EXPECT_STREQ(err.what(), c.Message);
				}
			}
		}
	}

	TEST_F(DoomSerializer, EmptyArrayLeavesThePointerAlone)
	{
		// TestLevel makes no polyobjects, so that array is empty whatever the size given here. The
		// dummy belongs to no level and merely marks the pointer as untouched.
		TestLevel level(2);
		Polyobj dummy;
		Polyobj *poly = &dummy;
		ObjTest::FCapture capture;
		EXPECT_EQ(Write(&level, [&](FSerializer &arc) { Serialize(arc, "poly", poly, nullptr); }), "{}");
		EXPECT_EQ(poly, &dummy);
		EXPECT_EQ(capture.Take(), "Trying to serialize a value with key 'poly' from empty array\n");
		// Even index 0 has no element in an empty array. Unlike an out-of-range index in a filled
		// array, it leaves the pointer as it was instead of making it null.
		Read(&level, R"({"poly":0})", [&](FSerializer &arc) { Serialize(arc, "poly", poly, nullptr); });
		EXPECT_EQ(poly, &dummy);
		EXPECT_EQ(capture.Take(), "Trying to serialize a value with key 'poly' from empty array\n");
	}

	TEST_F(DoomSerializer, OutOfRangeIndicesAndPointersBecomeNull)
	{
		TestLevel level(3);
		// Read: any index that is neither -1 nor an element.
		ObjTest::FCapture capture;
		// With three lines the valid indices are 0 to 2. The last text does not fit in 32 bits and
		// must be refused and printed in full, not cut down to some smaller number that might be
		// valid.
		for (const char *text : {R"({"l":3})", R"({"l":-2})", R"({"l":99999999999})"})
		{
			SCOPED_TRACE(text);
			Line *line = &level.lines[0];
			// An index out of range is reported in print but not counted as a reading error, so
			// the expected count is 0 although the pointer becomes null.
			EXPECT_EQ(Read(&level, text, [&](FSerializer &arc) { Serialize(arc, "l", line, nullptr); }), 0);
			EXPECT_EQ(line, nullptr);
		}
		EXPECT_EQ(
		    capture.Take(),
		    "Trying to serialize out-of-bounds array value with key 'l', index = 3, size = 3\n"
		    "Trying to serialize out-of-bounds array value with key 'l', index = -2, size = 3\n"
		    "Trying to serialize out-of-bounds array value with key 'l', index = 99999999999, size = 3\n");
		// An absent key keeps the element pointed at.
		Line *kept = &level.lines[1];
		Read(&level, "{}", [&](FSerializer &arc) { Serialize(arc, "l", kept, nullptr); });
		EXPECT_EQ(kept, &level.lines[1]);

		// Written: a pointer past the array is saved as null and replaced by null.
		Side *past = level.sides.Data() + 3;
		// The index is the pointer's distance from the start of the array: 3 here, one past the
		// last valid 2. Writing changes the caller's variable as well as the text.
		EXPECT_EQ(Write(&level, [&](FSerializer &arc) { Serialize(arc, "s", past, nullptr); }),
		          R"({"s":-1})");
		EXPECT_EQ(past, nullptr);
		EXPECT_EQ(capture.Take(),
		          "Trying to serialize out-of-bounds array value with key 's', index = 3, size = 3\n");
		// This pointer's distance is -1, the same number that stands for null in the text. It is
		// still reported as out of bounds, where a true null pointer is written without a message.
		Side *before = level.sides.Data() - 1;
		EXPECT_EQ(Write(&level, [&](FSerializer &arc) { Serialize(arc, "s", before, nullptr); }),
		          R"({"s":-1})");
		EXPECT_EQ(before, nullptr);
		EXPECT_EQ(capture.Take(),
		          "Trying to serialize out-of-bounds array value with key 's', index = -1, size = 3\n");

		// The default rule applies to the pointer.
		Vertex *v = &level.vertexes[1];
		// The pointers themselves are compared. Both point at vertex 1, so the key is left out of
		// the text.
		Vertex *def = &level.vertexes[1];
		EXPECT_EQ(Write(&level, [&](FSerializer &arc) { Serialize(arc, "v", v, &def); }), "{}");
	}

	TEST_F(DoomSerializer, PlayersAreSlots)
	{
		// A player is saved as its position in the global players array, so these archives work
		// with a null level.
		player_t *p3 = &players[3];
		player_t *none = nullptr;
		std::string text = Write(nullptr,
		                         [&](FSerializer &arc)
		                         {
			                         Serialize(arc, "p", p3, nullptr);
			                         Serialize(arc, "n", none, nullptr);
		                         });
		EXPECT_EQ(text, R"({"p":3,"n":-1})");

		player_t *a = nullptr, *b = &players[0], *c = &players[0];
		// Slot 8 does not exist and gives null just as -1 does, though b and c both start at a
		// real player.
		Read(nullptr, R"({"p":3,"n":-1,"bad":8})",
		     [&](FSerializer &arc)
		     {
			     Serialize(arc, "p", a, nullptr);
			     Serialize(arc, "n", b, nullptr);
			     Serialize(arc, "bad", c, nullptr);
		     });
		EXPECT_EQ(a, &players[3]);
		EXPECT_EQ(b, nullptr);
		EXPECT_EQ(c, nullptr);
	}

	TEST_F(DoomSerializer, ScriptStructPointersToLevelElementsAndPlayersAreIndices)
	{
		// What the native-struct set-up installs on the script pointer types of the engine
		// records reaches the index overloads through the game serializer.
		InitGameNativeStructs();
		// Has to be used after the set-up above. It asks for the types by name again on each call
		// and relies on getting those the set-up prepared, since the index form comes from what
		// was installed on them.
		auto pointerTo = [](const char *name)
		{ return NewPointer(NewStruct(FName(name), nullptr, true), false); };
		TestLevel saving(3), loading(3);
		// These slots play the part of script variables. WriteValue and ReadValue take the address
		// of the slot that holds the pointer, not the pointer itself, hence the & in the loops.
		void *values[5] = {&saving.sectors[1], &saving.lines[2], &saving.sides[0], &saving.vertexes[2],
		                   &players[5]};
		const char *const types[5] = {"Sector", "Line", "Side", "Vertex", "PlayerInfo"};
		std::string text = Write(&saving,
		                         [&](FSerializer &arc)
		                         {
			                         for (int i = 0; i < 5; i++)
				                         pointerTo(types[i])->WriteValue(arc, types[i], &values[i]);
		                         });
		EXPECT_EQ(text, R"({"Sector":1,"Line":2,"Side":0,"Vertex":2,"PlayerInfo":5})");

		void *read[5] = {};
		EXPECT_EQ(Read(&loading, text,
		               [&](FSerializer &arc)
		               {
			               for (int i = 0; i < 5; i++)
				               EXPECT_TRUE(pointerTo(types[i])->ReadValue(arc, types[i], &read[i]))
				                   << types[i];
		               }),
		          0);
		EXPECT_EQ(read[0], &loading.sectors[1]);
		EXPECT_EQ(read[1], &loading.lines[2]);
		EXPECT_EQ(read[2], &loading.sides[0]);
		EXPECT_EQ(read[3], &loading.vertexes[2]);
		EXPECT_EQ(read[4], &players[5]);
	}

	TEST_F(DoomSerializer, DialogueNodesByNumber)
	{
		FLevelLocals level;
		// The level owns its pages and frees them with itself.
		FStrifeDialogueNode *nodes[2] = {new FStrifeDialogueNode, new FStrifeDialogueNode};
		// Set to agree with the node's place in DialogueNodes below, so that the 1 in the text
		// leads back to this same node.
		nodes[1]->ThisNodeNum = 1;
		level.DialogueNodes.Push(nodes[0]);
		level.DialogueNodes.Push(nodes[1]);

		FStrifeDialogueNode *node = nodes[1];
		FStrifeDialogueNode *none = nullptr;
		std::string text = Write(&level,
		                         [&](FSerializer &arc)
		                         {
			                         Serialize(arc, "node", node, nullptr);
			                         Serialize(arc, "none", none, nullptr);
		                         });
		// A null node is written as JSON null, not as the -1 used for sectors and players.
		EXPECT_EQ(text, R"({"node":1,"none":null})");

		FStrifeDialogueNode *a = nullptr, *b = nodes[0], *c = nodes[0], *d = nodes[0];
		int errors = Read(&level, R"({"node":1,"none":null,"far":2,"text":"x"})",
		                  [&](FSerializer &arc)
		                  {
			                  Serialize(arc, "node", a, nullptr);
			                  Serialize(arc, "none", b, nullptr);
			                  Serialize(arc, "far", c, nullptr);
			                  Serialize(arc, "text", d, nullptr);
		                  });
		// The single error comes from the string. Number 2 lies past the two nodes and quietly
		// gives null, and an explicit null is valid data.
		EXPECT_EQ(errors, 1);
		EXPECT_EQ(a, nodes[1]);
		EXPECT_EQ(b, nullptr);
		EXPECT_EQ(c, nullptr);
		EXPECT_EQ(d, nullptr);

		// Without a level there is no node to refer to.
		FStrifeDialogueNode *e = nodes[0];
		Read(nullptr, R"({"node":0})", [&](FSerializer &arc) { Serialize(arc, "node", e, nullptr); });
		EXPECT_EQ(e, nullptr);
	}

	TEST_F(DoomSerializer, LevelReference)
	{
		FLevelLocals saving, loading, other;
		FLevelLocals *mine = &saving;
		FLevelLocals *none = nullptr;
		std::string text = Write(&saving,
		                         [&](FSerializer &arc)
		                         {
			                         Serialize(arc, "level", mine, nullptr);
			                         Serialize(arc, "none", none, nullptr);
			                         arc.BeginArray("list");
			                         Serialize(arc, nullptr, mine, nullptr);
			                         Serialize(arc, nullptr, none, nullptr);
			                         arc.EndArray();
		                         });
		// The text holds no identity of the level, just whether the reference is the archive's
		// own. Under a key, the own level is left out altogether; in an array an element has to
		// keep its place, so true is written instead.
		EXPECT_EQ(text, R"({"none":null,"list":[true,null]})");

		// Reading reverses this: the absent key and true both give the level of the reading
		// archive, &loading, and null gives null. The null cases start at another level to show
		// that they are overwritten.
		FLevelLocals *a = nullptr, *b = &other, *c = nullptr, *d = &other;
		Read(&loading, text,
		     [&](FSerializer &arc)
		     {
			     Serialize(arc, "level", a, nullptr);
			     Serialize(arc, "none", b, nullptr);
			     arc.BeginArray("list");
			     Serialize(arc, nullptr, c, nullptr);
			     Serialize(arc, nullptr, d, nullptr);
			     arc.EndArray();
		     });
		EXPECT_EQ(a, &loading);
		EXPECT_EQ(b, nullptr);
		EXPECT_EQ(c, &loading);
		EXPECT_EQ(d, nullptr);

		FDoomSerializer arc(&saving);
		arc.OpenWriter(false);
		arc.BeginArray("list");
		// A level that is neither null nor the archive's own cannot be expressed in the text, so
		// writing it raises an error rather than saving something that would load as a different
		// level.
		FLevelLocals *foreign = &other;
		try
		{
			Serialize(arc, nullptr, foreign, nullptr);
			ADD_FAILURE() << "no error";
		}
		catch (const CRecoverableError &err)
		{
			EXPECT_STREQ(err.what(), "Attempt to serialize invalid level reference");
		}
	}

	// ---- classes and states ----

	// The root class stands in for AActor; its own states are a small array.
	FState OwnStates[3];

	// Ownership is decided by address: a state inside OwnStates belongs to the root class, and
	// anything else, such as a test's local FState, has no owner.
	PClassInfo *OwnerOf(const FState *state)
	{
		return state >= OwnStates && state < OwnStates + 3 ? RUNTIME_CLASS(DObject) : nullptr;
	}

	FState *StatesOf(PClassInfo *cls, int32_t &count)
	{
		count = cls == RUNTIME_CLASS(DObject) ? 3 : 0;
		return count > 0 ? OwnStates : nullptr;
	}

	TEST_F(DoomSerializer, ActorClassesByName)
	{
		TestActors.Actor = RUNTIME_CLASS(DObject);
		PClassInfo *cls = RUNTIME_CLASS(DObject);
		PClassInfo *none = nullptr;
		std::string text = Write(nullptr,
		                         [&](FSerializer &arc)
		                         {
			                         SerializeActorClass(arc, "cls", cls, nullptr);
			                         SerializeActorClass(arc, "none", none, nullptr);
		                         });
		EXPECT_EQ(text, R"({"cls":"Object","none":null})");

		PClassInfo *a = nullptr, *b = cls, *c = cls, *d = cls;
		// The unknown name gives null without an error, and the number gives null with one, so the
		// count is 1. b, c and d start at a real class to show that they are replaced.
		int errors = Read(nullptr, R"({"cls":"Object","none":null,"unknown":"NoSuchClassAnywhere","num":3})",
		                  [&](FSerializer &arc)
		                  {
			                  SerializeActorClass(arc, "cls", a, nullptr);
			                  SerializeActorClass(arc, "none", b, nullptr);
			                  SerializeActorClass(arc, "unknown", c, nullptr);
			                  SerializeActorClass(arc, "num", d, nullptr);
		                  });
		EXPECT_EQ(errors, 1);
		EXPECT_EQ(a, cls);
		EXPECT_EQ(b, nullptr);
		EXPECT_EQ(c, nullptr);
		EXPECT_EQ(d, nullptr);
		// The name is looked up, never created.
		EXPECT_EQ(FName("NoSuchClassAnywhere", true), FName(NAME_None));

		// A class that does not derive from the actor class is refused.
		TestActors.Actor = RUNTIME_CLASS(PFunction);
		// DObject is the root and does not derive from PFunction, so the same text that gave a
		// class above now gives null.
		PClassInfo *e = nullptr;
		Read(nullptr, text, [&](FSerializer &arc) { SerializeActorClass(arc, "cls", e, nullptr); });
		EXPECT_EQ(e, nullptr);
	}

	TEST_F(DoomSerializer, StatesOfAClassRoundTrip)
	{
		TestActors.Actor = RUNTIME_CLASS(DObject);
		TestActors.StatesKnown = true;
		FState extra;
		// This state lies outside OwnStates, so no class owns it. It can be saved by its DehIndex
		// alone, and the map entry below must use the same 7 for reading to find it.
		extra.DehIndex = 7;
		FState loose; // no class, no DeHackEd index
		DehExtraStateMap.Insert(7, &extra);

		FState *own = &OwnStates[1];
		FState *deh = &extra;
		FState *lost = &loose;
		FState *none = nullptr;
		bool flag = false;
		std::string text = Write(nullptr,
		                         [&](FSerializer &arc)
		                         {
			                         Serialize(arc, "own", own, nullptr, &flag);
			                         Serialize(arc, "deh", deh, nullptr);
			                         Serialize(arc, "lost", lost, nullptr);
			                         Serialize(arc, "none", none, nullptr);
		                         });
		EXPECT_TRUE(flag);
		// A state is a pair: class name and position within the class's states, or the marker
		// @DehExtraState@ and the DeHackEd index. A state with neither is written as null, so it
		// loads as null and the pointer is lost without an error.
		EXPECT_EQ(text, R"({"own":["Object",1],"deh":["@DehExtraState@",7],"lost":null,"none":null})");

		FState *a = nullptr, *b = nullptr, *c = &loose, *d = &loose;
		EXPECT_EQ(Read(nullptr, text,
		               [&](FSerializer &arc)
		               {
			               Serialize(arc, "own", a, nullptr);
			               Serialize(arc, "deh", b, nullptr);
			               Serialize(arc, "lost", c, nullptr);
			               Serialize(arc, "none", d, nullptr);
		               }),
		          0);
		EXPECT_EQ(a, &OwnStates[1]);
		EXPECT_EQ(b, &extra);
		EXPECT_EQ(c, nullptr);
		EXPECT_EQ(d, nullptr);

		// The default rule: an equal state leaves nothing, and the flag says so.
		FState *def = &OwnStates[1];
		// The flag starts true here, so the false afterwards proves that the skipped write reset
		// it.
		flag = true;
		EXPECT_EQ(Write(nullptr, [&](FSerializer &arc) { Serialize(arc, "own", own, &def, &flag); }), "{}");
		EXPECT_FALSE(flag);
	}

	TEST_F(DoomSerializer, BadStateData)
	{
		TestActors.Actor = RUNTIME_CLASS(DObject);
		TestActors.StatesKnown = true;

		struct Case
		{
			const char *Text;
			bool UseFlag;
			int Errors;
			bool Null; // the state becomes null (else it keeps its value)
			bool FlagAfter;
		};
		// Bad pairs make the state null and still raise the flag, since the key held an array. A
		// value that is no array leaves the state alone, and an absent key does the same; both
		// lower the flag. Errors counts malformed data, not well-formed pairs that name nothing
		// known.
		const Case cases[] = {
		    {R"({"s":["Object",3]})", false, 0, true, true},          // position past the class's states
		    {R"({"s":["NoSuchClassHere",0]})", true, 0, true, true},  // unknown class
		    {R"({"s":["@DehExtraState@",12]})", true, 0, true, true}, // no such extra state
		    {R"({"s":["Object",-1]})", false, 1, true, true},         // not an unsigned position
		    {R"({"s":["Object"]})", true, 1, true, true},
		    {R"({"s":[]})", false, 1, true, true},
		    {R"({"s":5})", false, 1, false, false}, // counted without a flag...
		    {R"({"s":5})", true, 0, false, false},  // ...silent with one
		    {R"({})", true, 0, false, false},
		};
		ObjTest::FCapture capture;
		for (const Case &c : cases)
		{
			SCOPED_TRACE(c.Text);
			FState *state = &OwnStates[0];
			// Starts at the opposite of the expected result, so a call that leaves the flag
			// untouched fails the case.
			bool flag = !c.FlagAfter;
			int errors = Read(nullptr, c.Text,
			                  [&](FSerializer &arc)
			                  { Serialize(arc, "s", state, nullptr, c.UseFlag ? &flag : nullptr); });
			EXPECT_EQ(errors, c.Errors);
			EXPECT_EQ(state, c.Null ? nullptr : &OwnStates[0]);
			// FlagAfter has meaning just for the cases that pass a flag; in the others the local
			// variable is not handed to the serializer.
			if (c.UseFlag)
			{
				EXPECT_EQ(flag, c.FlagAfter);
			}
		}
		EXPECT_EQ(capture.Take(), "\x1cIInvalid state 'Object+3' for 's'\n"
		                          "\x1cIInvalid state 'NoSuchClassHere+0' for 's'\n"
		                          "\x1cGdata does not represent a state for 's'\n"
		                          "\x1cGdata does not represent a state for 's'\n"
		                          "\x1cGdata does not represent a state for 's'\n"
		                          "\x1cGarray type expected for 's'\n");
	}

	TEST_F(DoomSerializer, SerializeStateOverride)
	{
		TestActors.Actor = RUNTIME_CLASS(DObject);
		TestActors.StatesKnown = true;
		FState *state = &OwnStates[2];
		bool flag = false;
		// The member function has to use the same [class, position] form as the free Serialize for
		// states, and to report through the flag in both directions.
		std::string text = Write(nullptr, [&](FSerializer &arc) { arc.SerializeState("st", state, &flag); });
		EXPECT_TRUE(flag);
		EXPECT_EQ(text, R"({"st":["Object",2]})");
		FState *back = nullptr;
		// Lowered again so that the reading, and not the earlier write, has to raise it.
		flag = false;
		Read(nullptr, text, [&](FSerializer &arc) { arc.SerializeState("st", back, &flag); });
		EXPECT_TRUE(flag);
		EXPECT_EQ(back, &OwnStates[2]);
	}

	// ---- sprites, terrain, special arguments ----

	TEST_F(DoomSerializer, SpritesByName)
	{
		// A sprite's number is its place in the table, so the order of the pushes matters: TROO is
		// 0, POSS 1 and SARG 2.
		for (const char *name : {"TROO", "POSS", "SARG"})
		{
			FSpriteDef sprite = {};
			// Four characters are copied without a terminator, which is enough because a sprite
			// name is exactly four long.
			memcpy(sprite.name, name, 4);
			SpriteDefTable.Push(sprite);
		}
		int32_t possessed = 1;
		int32_t outside = 7;
		std::string text = Write(nullptr,
		                         [&](FSerializer &arc)
		                         {
			                         arc.SerializeSprite("sprite", possessed, nullptr);
			                         arc.SerializeSprite("outside", outside, nullptr);
		                         });
		EXPECT_EQ(text, R"({"sprite":"POSS","outside":""})");

		// The last three start at 2, so they show that a name without a sprite, or a value that is
		// no string, keeps the old number instead of falling back to 0. None of it counts as an
		// error.
		int32_t a = 0, b = 2, c = 2, d = 2;
		EXPECT_EQ(Read(nullptr, R"({"sprite":"POSS","unknown":"XXXX","num":0,"outside":""})",
		               [&](FSerializer &arc)
		               {
			               arc.SerializeSprite("sprite", a, nullptr);
			               arc.SerializeSprite("unknown", b, nullptr);
			               arc.SerializeSprite("num", c, nullptr);
			               arc.SerializeSprite("outside", d, nullptr);
		               }),
		          0);
		EXPECT_EQ(a, 1);
		EXPECT_EQ(b, 2);
		EXPECT_EQ(c, 2);
		EXPECT_EQ(d, 2);
	}

	// The inverse of TestFindTerrain: 0 is Water and 1 is Lava in both, and they must be changed
	// together. The names are created at the first call rather than at program start.
	FName TestTerrainName(int index)
	{
		static const FName names[] = {FName("Water"), FName("Lava")};
		return index >= 0 && index < 2 ? names[index] : FName(NAME_Null);
	}

	int TestFindTerrain(FName name)
	{
		if (name == FName("Water")) return 0;
		if (name == FName("Lava")) return 1;
		return -1;
	}

	TEST_F(DoomSerializer, TerrainByName)
	{
		TestWorld.TerrainKnown = true;
		// def equals lava, so writing with it as the default leaves the value out. Index 9 has no
		// terrain and stands for a number that is out of range.
		FTerrainIndex lava{1}, outside{9}, def{1};
		std::string text = Write(nullptr,
		                         [&](FSerializer &arc)
		                         {
			                         Serialize(arc, "lava", lava, nullptr);
			                         Serialize(arc, "outside", outside, nullptr);
			                         Serialize(arc, "skipped", lava, &def);
			                         arc.BeginArray("list");
			                         // Skipping inside an array drops the element without a
			                         // placeholder, so the two writes leave a list of one and
			                         // later elements would move up.
			                         Serialize(arc, nullptr, lava, &def); // skipped in arrays too
			                         Serialize(arc, nullptr, lava, nullptr);
			                         arc.EndArray();
		                         });
		EXPECT_EQ(text, R"({"lava":"Lava","outside":"Null","list":["Lava"]})");

		FTerrainIndex a{-1}, b{0}, c{0};
		Read(nullptr, text,
		     [&](FSerializer &arc)
		     {
			     Serialize(arc, "lava", a, nullptr);
			     Serialize(arc, "outside", b, nullptr);
			     Serialize(arc, "absent", c, nullptr);
		     });
		// The unknown terrain does not come back as 9: it was saved under the name Null, which no
		// terrain has, so it loads as -1. The absent key keeps the 0 it started with.
		EXPECT_EQ(a.Index, 1);
		EXPECT_EQ(b.Index, -1);
		EXPECT_EQ(c.Index, 0);
	}

	TEST_F(DoomSerializer, SpecialArgumentsWithANamedScript)
	{
		// A named script is held in the first argument as the negated index of its name: a name
		// with index 500 would be stored as -500. The text must carry the name, since its index
		// depends on the name table of the running program.
		const int32_t script = -FName("MyTestScript").GetIndex();
		int32_t args[5] = {script, 1, 2, 3, 4};
		// Equal to the defaults in all five places, so the whole array is left out of the text.
		int32_t plain[5] = {-7, 0, 0, 0, 0};
		int32_t defaults[5] = {-7, 0, 0, 0, 0};
		std::string text = Write(nullptr,
		                         [&](FSerializer &arc)
		                         {
			                         // The last parameter is the action special, which decides how
			                         // the first argument is written. 80 and 226 give the script's
			                         // name; 12 keeps the bare negative number although the value
			                         // is the same.
			                         Serialize(arc, "acs", args, nullptr, 80);
			                         Serialize(arc, "always", args, nullptr, 226);
			                         Serialize(arc, "other", args, nullptr, 12);
			                         Serialize(arc, "default", plain, defaults, 80);
		                         });
		const std::string number = std::to_string(script);
		// The expected text is put together at run time because the number for special 12 follows
		// from the name's index.
		EXPECT_EQ(text, R"({"acs":["MyTestScript",1,2,3,4],"always":["MyTestScript",1,2,3,4],"other":[)" +
		                    number + R"(,1,2,3,4]})");

		int32_t a[5] = {}, b[5] = {};
		EXPECT_EQ(Read(nullptr, text,
		               [&](FSerializer &arc)
		               {
			               // The same special has to be given for reading as for writing. With 80
			               // the name is turned back into the negated index, and both forms must
			               // end in the original five values.
			               Serialize(arc, "acs", a, nullptr, 80);
			               Serialize(arc, "other", b, nullptr, 12);
		               }),
		          0);
		EXPECT_EQ(memcmp(a, args, sizeof(args)), 0);
		EXPECT_EQ(memcmp(b, args, sizeof(args)), 0);
	}

	TEST_F(DoomSerializer, BadSpecialArguments)
	{
		// One array goes through the four reads in turn, so each starts from what the previous one
		// left and the final values show which elements were kept.
		int32_t args[5] = {9, 9, 9, 9, 9};
		int errors = Read(nullptr, R"({"short":[1,2],"bad":[1,"x",3.5,4,5,6],"none":7})",
		                  [&](FSerializer &arc)
		                  {
			                  Serialize(arc, "short", args, nullptr, 0);
			                  EXPECT_EQ(args[0], 1);
			                  EXPECT_EQ(args[1], 2);
			                  EXPECT_EQ(args[2], 9); // beyond the saved array
			                  // 1, 4 and 5 are stored. "x" and 3.5 are each counted as errors and
			                  // leave 2 and 9 in place, and the sixth element is beyond the five
			                  // arguments and ignored without an error.
			                  Serialize(arc, "bad", args, nullptr, 0);
			                  Serialize(arc, "none", args, nullptr, 0);
			                  // A missing key changes nothing and is not an error, unlike the
			                  // plain number just before it, which also changes nothing but is
			                  // counted.
			                  Serialize(arc, "absent", args, nullptr, 0);
		                  });
		EXPECT_EQ(errors, 3); // "x", 3.5 and the number that is no array
		const int32_t expected[5] = {1, 2, 9, 4, 5};
		EXPECT_EQ(memcmp(args, expected, sizeof(args)), 0);
	}

	// ---- clean-up of unlinked thinkers ----

	bool NeverLinked(DObject *)
	{
		return false;
	}

	// Together with NeverLinked this gives the two answers of the link test as plain functions,
	// which FTestWorld::Linked, a bare function pointer, can hold.
	bool AlwaysLinked(DObject *)
	{
		return true;
	}

	TEST_F(DoomSerializer, UnlinkedThinkersAreDestroyedOnClose)
	{
		DObject *obj = new DObject;
		std::string text = Write(nullptr, [&](FSerializer &arc) { Serialize(arc, "obj", obj, nullptr); });
		// The saved text is all that is needed from here on: each pass below rebuilds an object of
		// its own from it.
		obj->Destroy();

		// The root class stands in for the thinker class.
		TestWorld.Thinker = RUNTIME_CLASS(DObject);
		for (bool linked : {false, true})
		{
			SCOPED_TRACE(linked);
			TestWorld.Linked = linked ? AlwaysLinked : NeverLinked;
			// The Read helper does not fit here, because the object has to be looked at both
			// before and after the archive is closed.
			FDoomSerializer arc(nullptr);
			ASSERT_TRUE(arc.OpenReader(text.c_str(), text.size()));
			// The saved objects have to be recreated first, as the value under "obj" just refers
			// to one of them.
			arc.ReadObjects(false);
			DObject *read = nullptr;
			Serialize(arc, "obj", read, nullptr);
			ASSERT_NE(read, nullptr);
			EXPECT_FALSE(read->IsDestroyed());
			// The clean-up belongs to Close: the object is alive right after reading in both
			// passes and is destroyed here if the link test says it is unlinked.
			arc.Close();
			EXPECT_EQ(read->IsDestroyed(), !linked);
			if (linked)
			{
				// A linked object outlives the archive, so the test ends it itself; in the other
				// pass Close has already done so.
				read->Destroy();
			}
		}
	}

} // namespace
