// The level, cluster and episode records: defaults, look-ups, display names and warp-trans
// references.
#include "mapinfotest.h"

#include <memory>

#include "simulation/records/levellocals.h"

using MapInfoTest::Files;
using MapInfoTest::MapInfoFixture;
using MapInfoTest::Printed;

namespace
{
	// Derives only to give these tests their own suite name; all state and helpers come from the
	// shared fixture.
	class LevelInfoTest : public MapInfoFixture
	{
	};

	// Enters one text under the default language, then selects "enu" so that look-ups made
	// afterwards can see it. Call it before the code that reads the key.
	void DefineText(const char *key, const char *text)
	{
		GStringTable.InsertString(0, LANGID_Default, FName(key), FString(text));
		GStringTable.UpdateLanguage("enu");
	}
} // namespace

TEST_F(LevelInfoTest, ANewRecordHasItsDefaultsAndHexenMapsAreStrict)
{
	LevelInfo info;
	EXPECT_EQ(info.SkyPic1, "-NOFLAT-");
	EXPECT_EQ(info.FadeTable, "COLORMAP");
	EXPECT_EQ(info.LightningSound, "world/thunder");
	EXPECT_EQ(info.airsupply, 20);
	EXPECT_EQ(info.outsidefog, 0xFF000000u);
	EXPECT_EQ(info.hazardcolor, 0xFF004200u);
	EXPECT_EQ(info.vertwallshade, 8);
	EXPECT_EQ(info.horizwallshade, -8);
	EXPECT_FLOAT_EQ(info.pixelstretch, 1.2f);
	EXPECT_EQ(info.lightmode, -1);
	// Bit 0x4 is the lax monster activation bit that the laxmonsteractivation keyword also sets. A
	// new record has it on without any keyword.
	EXPECT_EQ(info.flags2, 0x4u);

	// Reset reads the game type at the moment it runs, so the same record gives 0x4 before this
	// line and 0 after it. Code that builds records must set gameinfo.gametype first.
	gameinfo.gametype = GAMETYPE_HEXEN;
	info.Reset();
	EXPECT_EQ(info.flags2, 0u);
}

TEST_F(LevelInfoTest, ResetKeepsTheListsThatOutliveAMapDeclaration)
{
	LevelInfo info;
	info.EventHandlers.Push(FString("Handler"));
	info.PrecacheClasses.Push(FName("Imp"));
	// Indexing the map with [] creates the entry, which is why CheckKey is used further down to
	// look without adding one.
	info.ExitMapTexts[FName("MAP02")].text = "bye";
	info.EDataName = "EDATA";
	info.SpecialActions.Push(SpecialAction{});
	info.PrecacheSounds.Push(3);
	info.partime = 99;
	// Reset is a partial clear: the first four members filled above survive, while the special
	// actions, precached sounds and par time go back to empty or zero. A new member has to be put
	// on one side or the other on purpose.
	info.Reset();
	EXPECT_EQ(info.EventHandlers.Size(), 1u);
	EXPECT_EQ(info.PrecacheClasses.Size(), 1u);
	EXPECT_NE(info.ExitMapTexts.CheckKey(FName("MAP02")), nullptr);
	EXPECT_EQ(info.EDataName, "EDATA");
	EXPECT_EQ(info.SpecialActions.Size(), 0u);
	EXPECT_EQ(info.PrecacheSounds.Size(), 0u);
	EXPECT_EQ(info.partime, 0);
}

TEST_F(LevelInfoTest, MapsAreFoundIgnoringCaseAndMissingOnesGiveTheDefault)
{
	Parse("map MAP01 \"One\" { }\nmap E1M2 \"Two\" { cluster = 3 }\n");
	ASSERT_NE(FindLevelInfo("map01", false), nullptr);
	EXPECT_EQ(FindLevelInfo("map01", false)->LevelName, "One");
	EXPECT_EQ(FindLevelInfo("e1m2")->LevelName, "Two");
	EXPECT_EQ(FindLevelInfo("MAP99", false), nullptr);

	// A failed look-up with the flag set returns the address of one shared record. Writing through
	// that pointer would change what every later failed look-up sees.
	LevelInfo *fallback = FindLevelInfo("MAP99", true);
	EXPECT_EQ(fallback, &DefaultLevelInfo);
	EXPECT_EQ(fallback->LevelName, "Unnamed");
	EXPECT_EQ(fallback->SkyPic1, "SKY1");
	EXPECT_EQ(fallback->SkyPic2, "SKY1");
	EXPECT_TRUE(fallback->isValid());
	EXPECT_FALSE(LevelInfo().isValid());

	// Neither map sets levelnum, so the number 2 comes from the name E1M2.
	EXPECT_EQ(FindLevelByNum(2), FindLevelInfo("E1M2", false));
	// Naming cluster 3 in the map block was enough to create its record; nothing declared it.
	// Cluster 4 was never named, so the shared default comes back.
	EXPECT_EQ(FindClusterInfo(3)->clusternum, 3);
	EXPECT_EQ(FindClusterInfo(4), &DefaultClusterInfo);
}

TEST_F(LevelInfoTest, ARecordPushedOrRenamedBehindTheIndexIsStillFound)
{
	Parse("map MAP01 \"One\" { }\n");
	// Pushing straight into LevelInfos bypasses the parser, so nothing tells the name look-up
	// about the new record. The expected address is taken after the push, because growing the
	// array may move its elements.
	LevelInfos.Push(LevelInfo());
	LevelInfos.Last().MapName = "MAP07";
	EXPECT_EQ(FindLevelInfo("MAP07", false), &LevelInfos[1]);
	// After a rename the new name must be found and the old one must not be, so a stale index
	// entry for MAP01 has to be checked against the record it points to.
	LevelInfos[0].MapName = "MAP05";
	EXPECT_EQ(FindLevelInfo("MAP05", false), &LevelInfos[0]);
	EXPECT_EQ(FindLevelInfo("MAP01", false), nullptr);
}

TEST_F(LevelInfoTest, DisplayNamesDropTheMapPrefixOfTheirText)
{
	// The prefix must fit the map: "level 2: " belongs to MAP02 and "E1M1: " to E1M1. "Just a
	// name" has no prefix and is shown whole.
	DefineText("NAME_MAP02", "level 2: The Pit");
	DefineText("NAME_E1M1", "E1M1: Hangar");
	DefineText("NAME_OTHER", "Just a name");
	static const struct
	{
		const char *Map;
		const char *Name;
		bool Key;
		const char *Shown;
	} cases[] = {
	    {"MAP02", "NAME_MAP02", true, "The Pit"},      {"E1M1", "NAME_E1M1", true, "Hangar"},
	    {"LEVEL3", "NAME_OTHER", true, "Just a name"}, {"MAP02", "Plain title", false, "Plain title"},
	    {"MAP02", "NO_SUCH_KEY", true, "NO_SUCH_KEY"},
	};
	for (const auto &c : cases)
	{
		LevelInfo info;
		info.MapName = c.Map;
		info.LevelName = c.Name;
		// Only a flagged name is treated as a key. Without the flag "Plain title" is shown as it
		// stands, and a flagged key with no text, NO_SUCH_KEY, is shown as the key itself.
		if (c.Key) info.flags |= LEVEL_LOOKUPLEVELNAME;
		EXPECT_EQ(info.LookupLevelName(), c.Shown) << c.Map << " " << c.Name;
	}
}

TEST_F(LevelInfoTest, WarpTransReferencesResolveToTheLastMapWithTheNumber)
{
	// Both maps claim number 5, so the later declaration, MAP02, answers for it.
	Parse("map MAP01 \"a\" { warptrans = 5 }\nmap MAP02 \"b\" { warptrans = 5 }\n");
	FString name = "&wt@05";
	EXPECT_TRUE(ResolveWarpTransMapName(name, false));
	EXPECT_EQ(name, "MAP02");

	name = "&wt@07";
	EXPECT_FALSE(ResolveWarpTransMapName(name, false));
	EXPECT_EQ(name, "&wt@07");
	// The return value tells whether a map with that number was found, not whether the name
	// changed: with true, an unresolved 07 is rewritten to MAP07 and the call still returns false.
	EXPECT_FALSE(ResolveWarpTransMapName(name, true));
	EXPECT_EQ(name, "MAP07");

	// A name without the "&wt@" prefix is no reference and passes through untouched, even with the
	// fallback on.
	name = "MAP05";
	EXPECT_FALSE(ResolveWarpTransMapName(name, true));
	EXPECT_EQ(name, "MAP05");
}

TEST_F(LevelInfoTest, SnapshotsAreCopiedWholeAndCleared)
{
	Parse("map MAP01 \"a\" { }\n");
	LevelInfo &info = LevelInfos[0];
	info.Snapshot.Data.Buffer = new char[3]{'a', 'b', 'c'};
	info.Snapshot.Data.CompressedSize = 3;
	LevelInfo copy = info;
	// Had the copy shared the buffer, clearing the original below would leave the copy pointing at
	// released memory, so the test stops here if the pointers match.
	ASSERT_NE(copy.Snapshot.Data.Buffer, info.Snapshot.Data.Buffer);
	EXPECT_EQ(std::string(copy.Snapshot.Data.Buffer, 3), "abc");
	// Works on the records in LevelInfos only; the free-standing copy keeps its data.
	ClearLevelSnapshots();
	EXPECT_TRUE(LevelInfos[0].Snapshot.IsEmpty());
	EXPECT_FALSE(copy.Snapshot.IsEmpty());
}

TEST_F(LevelInfoTest, ClearingTheMapInformationMakesTheLevelForgetItsRecordAndName)
{
	Parse("map MAP01 \"a\" { }\n");
	auto level = std::make_unique<FLevelLocals>();
	// This points into LevelInfos, whose records ClearMapInfo discards, so the pointer has to be
	// nulled by that call or it would dangle.
	level->info = &LevelInfos[0];
	level->MapName = "MAP01";
	FLevelLocals *const kept = CurrentLevel;
	// ClearMapInfo reaches the level through CurrentLevel. The former value goes back before the
	// expectations, and so before the unique_ptr destroys the level.
	CurrentLevel = level.get();
	ClearMapInfo();
	CurrentLevel = kept;
	EXPECT_EQ(level->info, nullptr);
	EXPECT_EQ(level->MapName, "");
}
