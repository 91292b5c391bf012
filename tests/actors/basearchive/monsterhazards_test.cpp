// The lift and crusher questions of the monster step, in two rooms side by side: which sectors
// are lifts and one lift, which way the crushers over an actor move, and a hazard-avoiding
// monster that stops as it steps under a crusher coming down. Beside them the cooperative
// boss health and the facing action.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "simulation/world/ceilings.h"
#include "simulation/records/compatflags.h"
#include "damagetest.h"
#include "simulation/records/gameglobals.h"
#include "simulation/actors/monsterai.h"
#include "simulation/world/plats.h"

namespace
{
	// The movedir of a monster that is to choose a new direction.
	constexpr int NoDirection = 8;

	// Sector 0 is x 0..256, sector 1 x 256..512, joined by a two-sided line at x = 256.
	std::string TwoRooms()
	{
		return "namespace = \"Korva\";\n"
		       "vertex { x = 0.0; y = 0.0; } vertex { x = 0.0; y = 512.0; }\n"
		       "vertex { x = 256.0; y = 512.0; } vertex { x = 256.0; y = 0.0; }\n"
		       "vertex { x = 512.0; y = 512.0; } vertex { x = 512.0; y = 0.0; }\n"
		       "sector { heightfloor = 0; heightceiling = 256; texturefloor = \"FLAT\"; textureceiling = "
		       "\"FLAT\"; }\n"
		       "sector { heightfloor = 0; heightceiling = 256; texturefloor = \"FLAT\"; textureceiling = "
		       "\"FLAT\"; }\n"
		       "sidedef { sector = 0; texturemiddle = \"WALL\"; }\n"
		       "sidedef { sector = 1; texturemiddle = \"WALL\"; }\n"
		       "sidedef { sector = 0; }\n"
		       "sidedef { sector = 1; }\n"
		       "linedef { v1 = 0; v2 = 1; sidefront = 0; blocking = true; }\n"
		       "linedef { v1 = 1; v2 = 2; sidefront = 0; blocking = true; }\n"
		       "linedef { v1 = 2; v2 = 3; sidefront = 2; sideback = 3; twosided = true; }\n"
		       "linedef { v1 = 3; v2 = 0; sidefront = 0; blocking = true; }\n"
		       "linedef { v1 = 2; v2 = 4; sidefront = 1; blocking = true; }\n"
		       "linedef { v1 = 4; v2 = 5; sidefront = 1; blocking = true; }\n"
		       "linedef { v1 = 5; v2 = 3; sidefront = 1; blocking = true; }\n";
	}

	class MonsterHazards : public damagetest::FDamageTest
	{
	protected:
		void SetUp() override
		{
			FDamageTest::SetUp();
			Map = std::make_unique<movetest::FMoveMap>(TwoRooms());
			Level = Map->operator->();
			Level->maptime = 10;
		}

		// A ceiling mover over sector `index`.
		DCeiling *Crusher(int index, int crush, int direction)
		{
			auto *ceiling = static_cast<DCeiling *>(Level->NewThinker(RUNTIME_CLASS(DCeiling)));
			ceiling->m_Crush = crush;
			ceiling->m_Direction = direction;
			Level->sectors[index].ceilingdata = ceiling;
			return ceiling;
		}

		// A monster of radius 16 just left of the joining line, stepping east by 32.
		AActor *Walker()
		{
			AActor *a = Spawn("Chaser", 230, 256);
			a->radius = 16;
			a->Speed = 32;
			a->movedir = 0;
			a->UnlinkFromWorld(nullptr);
			a->LinkToWorld(nullptr);
			return a;
		}
	};

	TEST_F(MonsterHazards, LiftsAreFloorPlatformsOrTaggedSectorsAndOneLiftSharesItsFirstTag)
	{
		Sector *left = &Level->sectors[0], *right = &Level->sectors[1];
		EXPECT_FALSE(P_SectorIsLift(left));
		EXPECT_FALSE(P_SectorIsLift(nullptr));
		left->MoreFlags |= SECMF_LIFT;
		EXPECT_TRUE(P_SectorIsLift(left));
		right->floordata = Level->NewThinker(RUNTIME_CLASS(DPlat));
		EXPECT_TRUE(P_SectorIsLift(right));
		right->floordata = Crusher(1, 10, -1);
		EXPECT_FALSE(P_SectorIsLift(right)) << "a ceiling mover is no lift";
		right->floordata = nullptr;

		// Untagged sectors are one lift only with themselves; tagged ones by their first tag.
		EXPECT_TRUE(P_SameLift(left, left));
		EXPECT_FALSE(P_SameLift(left, right));
		Level->tags.AddSectorTag(0, 7);
		EXPECT_FALSE(P_SameLift(left, right)) << "only one of them has tags";
		Level->tags.AddSectorTag(1, 7);
		EXPECT_TRUE(P_SameLift(left, right));
		Level->tags.ClearSectorTags(1);
		Level->tags.AddSectorTag(1, 8);
		Level->tags.AddSectorTag(1, 7);
		EXPECT_FALSE(P_SameLift(left, right)) << "the first tags differ";
	}

	TEST_F(MonsterHazards, CrusherDirectionsOverTheActorAreCombined)
	{
		struct
		{
			const char *what;
			int crush, direction, expected;
		} cases[] = {
		    {"coming down", 10, -1, -1},
		    {"going up", 10, 1, 1},
		    {"stopped", 10, 0, 0},
		    {"not a crusher", 0, -1, 0},
		};
		for (const auto &c : cases)
		{
			Crusher(1, c.crush, c.direction);
			AActor *inside = Spawn("Chaser", 384, 256);
			AActor *outside = Spawn("Chaser", 100, 256);
			EXPECT_EQ(P_TouchingCrusherDirection(inside), c.expected) << c.what;
			EXPECT_EQ(P_TouchingCrusherDirection(outside), 0) << c.what;
			inside->Destroy();
			outside->Destroy();
		}
	}

	TEST_F(MonsterHazards, AHazardAvoidingMonsterStopsAsItStepsUnderACrusherComingDown)
	{
		struct
		{
			const char *what;
			uint32_t flags8, compat2;
			int crush;
			int movedir;
		} cases[] = {
		    {"no avoidance", 0, 0, 10, 0},
		    {"AVOIDHAZARDS", AF8_AVOIDHAZARDS, 0, 10, NoDirection},
		    {"compat_avoidhazard", 0, COMPATF2_AVOIDHAZARD, 10, NoDirection},
		    {"a ceiling that does not crush", AF8_AVOIDHAZARDS, 0, 0, 0},
		};
		for (const auto &c : cases)
		{
			Crusher(1, c.crush, -1);
			Level->compatflags2 = c.compat2;
			AActor *a = Walker();
			a->flags8 |= c.flags8;
			ASSERT_EQ(P_TouchingCrusherDirection(a), 0) << c.what;
			ASSERT_TRUE(a->MonsterMove()) << c.what;
			EXPECT_DOUBLE_EQ(a->pos.X, 262) << c.what;
			EXPECT_EQ(a->movedir, c.movedir) << c.what;
			a->Destroy();
		}
		Level->compatflags2 = 0;

		// Already under the crusher before the step: it walks on.
		Crusher(1, 10, -1);
		AActor *a = Walker();
		a->flags8 |= AF8_AVOIDHAZARDS;
		a->SetOrigin(262, 256, 0, false);
		ASSERT_TRUE(a->MonsterMove());
		EXPECT_EQ(a->movedir, 0);
	}

	TEST_F(MonsterHazards, AClassBossHasFiveTimesItsHealthOnceInACooperativeGame)
	{
		for (bool coop : {false, true})
		{
			multiplayer = coop;
			AActor *boss = Spawn("Chaser");
			boss->health = 100;
			boss->A_ClassBossHealth();
			boss->A_ClassBossHealth();
			EXPECT_EQ(boss->health, coop ? 500 : 100) << coop;
			boss->Destroy();
		}
		multiplayer = false;
	}

	TEST_F(MonsterHazards, FacingTurnsByTheLimitAndPitchesAtThePointTheFlagsChoose)
	{
		AActor *self = Spawn("Chaser", 100, 100);
		AActor *other = Spawn("Chaser", 100, 300);
		self->angle = 0;
		self->A_Face(other, 10, 270, 0, 0, 0, 0);
		EXPECT_DOUBLE_EQ(self->angle, 10) << "the other is 90 degrees to the left";
		EXPECT_EQ(self->pitch, 0) << "a limit above 180 leaves the pitch";
		self->A_Face(other, 0, 0, 0, 0, 0, 0);
		EXPECT_DOUBLE_EQ(self->angle, 90);

		// The eye is 32 up (a body taller than that); the flags choose feet, middle or top.
		const double h = other->Height;
		struct
		{
			int flags;
			double aim;
		} cases[] = {
		    {0, 32}, {FACE_BOTTOM, 0}, {FACE_MIDDLE, h / 2}, {FACE_TOP, h}, {FACE_TOP | FACE_BOTTOM, h}};
		for (const auto &c : cases)
		{
			self->pitch = 0;
			self->A_Face(other, 0, 0, 0, 0, c.flags, 0);
			const double expected =
			    -std::asin((c.aim - 32) / std::hypot(200.0, c.aim - 32)) * (180 / 3.14159265358979323846);
			EXPECT_NEAR(self->pitch, expected, 1e-7) << c.flags; // through the 32-bit angle
		}
		self->pitch = 0;
		self->A_Face(other, 0, 5, 0, 0, FACE_BOTTOM, 0);
		EXPECT_DOUBLE_EQ(self->pitch, 5) << "the pitch moves by at most its limit";
		self->A_Face(nullptr, 0, 0, 0, 0, 0, 0);
		EXPECT_DOUBLE_EQ(self->angle, 90);
	}
} // namespace
