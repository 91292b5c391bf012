// The actor utilities: walks through plane portals (crossing rules at the plane heights, and a
// cycle of portals that must not be walked for ever), the level totals, the display names and
// the damage adjusters' native fallbacks.
#include <gtest/gtest.h>

#include <string>

#include "simulation/records/actorlinkservice.h"
#include "simulation/actors/actorutilities.h"
#include "blockmaptest_helpers.h"
#include "simulation/records/dialoguepages.h"
#include "framework/utility/stringtable.h"
#include "simulation/actors/worldlinks.h"

using namespace blockmaptest;

namespace
{
	// A pair of sectors joined by linked plane portals: A's ceiling at height 0 leads to B, and
	// (when `cyclic`) B's ceiling leads back to A; A's floor at -16 leads to B as well.
	struct FPortalPair
	{
		static inline Sector *A = nullptr, *B = nullptr;
		static inline DVector2 d;
		static inline bool cyclic = false;

		static bool Query(const Sector *sector, int plane, FPlanePassage &out)
		{
			if (sector == A)
			{
				out.destination = B;
				out.displacement = d;
				out.planeZ = plane == SECTOR_CEILING ? 0 : -16;
				return true;
			}
			if (sector == B && cyclic && plane == SECTOR_CEILING)
			{
				out.destination = A;
				out.displacement = -d;
				out.planeZ = -1000;
				return true;
			}
			return false;
		}
	};

	TEST(ActorUtilities, PortalWalksCrossAtThePlaneHeightsAndStopAtAGroupAlreadyVisited)
	{
		FLevelLocals level;
		LoadFreedoomMap(level, "freedoom2.wad", "MAP01");
		Actors_InstallLinkService();
		// Two sector centres far apart, in different sectors.
		const DVector2 p = level.sectors[0].centerspot;
		Sector *a = level.PointInSector(p.X, p.Y);
		Sector *b = nullptr;
		DVector2 q;
		for (const Sector &s : level.sectors)
		{
			Sector *found = level.PointInSector(s.centerspot.X, s.centerspot.Y);
			if (found != a && (s.centerspot - p).Length() > 256)
			{
				b = found;
				q = s.centerspot;
				break;
			}
		}
		ASSERT_NE(b, nullptr);
		FPortalPair::A = a;
		FPortalPair::B = b;
		FPortalPair::d = q - p;
		const int groupB = b->PortalGroup;
		b->PortalGroup = 1;

		struct Case
		{
			const char *what;
			double z;
			bool cyclic;
			bool crosses;
		} cases[] = {
		    {"exactly at the ceiling portal's height: up", 0, false, true},
		    {"below it: no", -1, false, false},
		    {"exactly at the floor portal's height: not down", -16, false, false},
		    {"below the floor portal: down", -17, false, true},
		    {"a cycle of ceiling portals: once across, then the start group is seen again", 5, true, true},
		};
		for (const Case &c : cases)
		{
			FPortalPair::cyclic = c.cyclic;
			AActor *actor = PlaceActor(level, p.X, p.Y, 16, true);
			actor->pos.Z = c.z;
			actor->floorz = -1e9;
			actor->Prev = actor->pos;
			CheckPortalTransition(actor, true, FPortalPair::Query);
			const DVector2 at = c.crosses ? q : p;
			EXPECT_EQ(actor->pos.X, at.X) << c.what;
			EXPECT_EQ(actor->pos.Y, at.Y) << c.what;
			EXPECT_EQ(actor->Prev.X, at.X) << c.what;
			EXPECT_EQ(actor->CurSector, c.crosses ? b : a) << c.what;
			EXPECT_EQ(actor->PrevPortalGroup, c.crosses ? 1 : a->PortalGroup) << c.what;
			// Linked again where it ended.
			ASSERT_NE(actor->blockNode, nullptr) << c.what;
			EXPECT_EQ(actor->blockNode->actor, actor);

			// The eye 10 units up takes the same walk without moving the actor.
			actor->SetOrigin(p.X, p.Y, c.z - 10, false);
			Sector *eyeSector = nullptr;
			const DVector3 eye = GetPortalEyePosition(actor, 10, &eyeSector, FPortalPair::Query);
			EXPECT_EQ(eye.X, at.X) << c.what;
			EXPECT_EQ(eye.Z, c.z - 10) << c.what;
			EXPECT_EQ(eyeSector, c.crosses ? b : a) << c.what;
			EXPECT_EQ(actor->pos.X, p.X);
			actor->Destroy();
		}
		// The level's own answer: no plane portals, nothing moves.
		AActor *plain = PlaceActor(level, p.X, p.Y, 16, true);
		plain->CheckPortalTransition();
		EXPECT_EQ(plain->pos.X, p.X);
		EXPECT_EQ(plain->GetPortalEyePosition(1000).X, p.X);
		plain->Destroy();
		b->PortalGroup = groupB;
		ActorLinkService.Install(nullptr);
		level.FreeLevel(true);
	}

	TEST(ActorUtilities, ClearCountersTakesTheActorOutOfTheTotalsItCountsIn)
	{
		FHandLevel hand(1, 1, DVector2(0, 0), {});
		FLevelLocals &level = hand.level;
		struct Case
		{
			const char *what;
			uint32_t flags, flags5;
			int health;
			int monsters, items, secrets;
		} cases[] = {
		    {"a living counted monster", AF1_COUNTKILL, 0, 10, 9, 10, 10},
		    {"a dead one keeps the kill total", AF1_COUNTKILL, 0, 0, 10, 10, 10},
		    {"a friendly one never counted", AF1_COUNTKILL | AF1_FRIENDLY, 0, 10, 10, 10, 10},
		    {"an item and a secret", AF1_COUNTITEM, AF5_COUNTSECRET, 1, 10, 9, 9},
		};
		for (const Case &c : cases)
		{
			level.total_monsters = level.total_items = level.total_secrets = 10;
			AActor *a = PlaceActor(level, 10, 10, 5);
			a->flags |= c.flags;
			a->flags5 |= c.flags5;
			a->health = c.health;
			a->ClearCounters();
			EXPECT_EQ(level.total_monsters, c.monsters) << c.what;
			EXPECT_EQ(level.total_items, c.items) << c.what;
			EXPECT_EQ(level.total_secrets, c.secrets) << c.what;
			EXPECT_EQ(a->flags & AF1_COUNTITEM, 0u) << c.what;
			EXPECT_EQ(a->flags5 & AF5_COUNTSECRET, 0u) << c.what;
			// Twice changes nothing more.
			a->ClearCounters();
			EXPECT_EQ(level.total_items, c.items) << c.what;
			a->Destroy();
		}
	}

	TEST(ActorUtilities, TagsNamesAndTheNativeDamageAdjusters)
	{
		FHandLevel hand(1, 1, DVector2(0, 0), {});
		AActor *a = PlaceActor(hand.level, 10, 10, 5);
		EXPECT_STREQ(a->GetTag().GetText(), "Actor");
		EXPECT_STREQ(a->GetTag("Thing").GetText(), "Thing");
		a->SetTag("Imp");
		EXPECT_STREQ(a->GetTag("Thing").GetText(), "Imp");
		EXPECT_STREQ(a->GetCharacterName().GetText(), "Imp");
		GStringTable.InsertString(0, LANGID_Default, FName("TXT_TESTTAG"), FString("A looked-up name"));
		GStringTable.UpdateLanguage("enu");
		a->SetTag("$TXT_TESTTAG");
		EXPECT_STREQ(a->GetTag().GetText(), "A looked-up name");
		EXPECT_STREQ(a->GetCharacterName().GetText(), "A looked-up name");
		a->SetTag("");
		EXPECT_EQ(a->Tag, nullptr);
		a->SetTag(nullptr);
		EXPECT_STREQ(a->GetCharacterName().GetText(), "Actor");
		// The page being spoken names the speaker before the tag does; an empty name does not.
		FStrifeDialogueNode page;
		a->SetTag("Imp");
		a->Conversation = &page;
		EXPECT_STREQ(a->GetCharacterName().GetText(), "Imp");
		page.SpeakerName = "$TXT_TESTTAG";
		EXPECT_STREQ(a->GetCharacterName().GetText(), "A looked-up name");
		page.SpeakerName = "Rowan";
		EXPECT_STREQ(a->GetCharacterName().GetText(), "Rowan");
		a->Conversation = nullptr;
		a->SetTag(nullptr);
		// A class without script overrides answers through the native slots.
		EXPECT_EQ(a->CallDoSpecialDamage(a, 17, NAME_None), 17);
		EXPECT_EQ(a->CallTakeSpecialDamage(nullptr, a, 23, NAME_None), 23);
		a->Destroy();
	}
} // namespace
