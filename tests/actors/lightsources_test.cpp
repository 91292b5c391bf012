// Dynamic light sources and the lights attached to actors: radius by kind, the reach to walls,
// the rebuilding of an actor's lights from its script lights and class lights, and their removal.
#include <gtest/gtest.h>

#include <cmath>

#include "simulation/records/actor.h"
#include "simulation/records/actorflags.h"
#include "simulation/actors/attachedlights.h"
#include "simulation/records/levellocals.h"
#include "simulation/records/lightdefaults.h"
#include "simulation/records/lightservice.h"
#include "simulation/actors/lightsources.h"
#include "objtest_env.h"
#include "simulation/gamedata/actors/states.h"
#include "testlevel.h"

namespace
{
	// Each test destroys the actor it gets from here before its level goes out of scope.
	AActor *Owner(FLevelLocals &level, double x = 100, double y = 128)
	{
		ObjTest::EnsureObjectModel();
		auto *a = static_cast<AActor *>(level.NewThinker(RUNTIME_CLASS(AActor)));
		// The position is written straight into the field and nothing links the actor into the
		// map, so the flags say it stands in neither the sector lists nor the blockmap.
		a->flags |= AF1_NOSECTOR | AF1_NOBLOCKMAP;
		a->pos = DVector3(x, y, 32);
		a->angle = 0;
		a->floorz = -1000;
		a->ceilingz = 1000;
		return a;
	}

	// A light as DynamicLight actors make them: its values live with the caller.
	FLightSource *Light(FLevelLocals &level, AActor *owner, int32_t *args, uint8_t type, double param = 0)
	{
		FLightSource *light = NewLightSource(&level);
		light->Owner = owner;
		// The array is pointed to, not copied. It must outlive the light, and a test can write to
		// it and see the change at the next Tick.
		light->Args = args;
		light->LightType = type;
		light->SpecialParam = param;
		return light;
	}

	// A node sits in two lists at once: the light's own, chained by lightNext, and that of the
	// side or section it touches, chained by targetNext. An empty list counts 0.
	int Count(const FLightNode *node, bool alongTarget = false)
	{
		int n = 0;
		for (; node != nullptr; node = alongTarget ? node->targetNext : node->lightNext)
			n++;
		return n;
	}
} // namespace

TEST(LightSources, RadiusAndSizeByKind)
{
	FLevelLocals level;
	::Sector sector;
	sector.lightlevel = 200;
	AActor *owner = Owner(level);
	struct Case
	{
		const char *what;
		uint8_t type;
		int32_t primary, secondary;
		double param;
		float radius, size;
	};
	// The expected sizes follow 0.4 times the radius squared up to the limit: radius 20 gives 160,
	// radius 30 gives 360, and radius 100 would give 4000 but stops at 1500.
	const Case cases[] = {
	    {"intensity 0 becomes 1", LIGHT_POINT, 0, 0, 0, 1, 0.4f},
	    {"a point light keeps its intensity", LIGHT_POINT, 20, 50, 0, 20, 160},
	    {"the size factor stops at 1500", LIGHT_POINT, 100, 0, 0, 100, 1500},
	    {"a flicker of chance 0 always uses the secondary", LIGHT_FLICKER, 10, 30, 0, 30, 360},
	    {"a flicker of chance 360 always uses the primary", LIGHT_FLICKER, 10, 30, 360, 10, 40},
	    {"sector light 200 at intensity 16 is clamped", LIGHT_SECTOR, 16, 0, 0, 255, 1500},
	    {"sector light with intensity 0 is the light level", LIGHT_SECTOR, 0, 0, 0, 200, 1500},
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.what);
		// Slots 0 to 2 are the colour, 3 and 4 the two intensities. The array lives for one round,
		// so the light has to be released before the round ends.
		int32_t args[5] = {255, 255, 255, c.primary, c.secondary};
		FLightSource *light = Light(level, owner, args, c.type, c.param);
		light->Sector = &sector;
		light->Activate();
		// Chances 0 and 360 leave nothing to the random numbers, so the radius must be the same
		// however many tics pass.
		for (int tic = 0; tic < 5; tic++)
			light->Tick();
		EXPECT_EQ(light->CurrentRadius, c.radius);
		EXPECT_FLOAT_EQ(light->SizeFactor, c.size);
		light->Release();
	}
	// Each round released its light, so the level's list has to be empty again.
	EXPECT_EQ(level.LightSources, nullptr);
	owner->Destroy();
}

TEST(LightSources, PulseSwingsBetweenItsIntensitiesAndAGoneOwnerReleasesTheLight)
{
	FLevelLocals level;
	AActor *owner = Owner(level);
	int32_t args[5] = {0, 0, 255, 64, 16};
	FLightSource *light = Light(level, owner, args, LIGHT_PULSE, 35);
	light->Activate();
	EXPECT_EQ(light->CurrentRadius, 16) << "the cycle starts at the secondary intensity";
	// Both start beyond any radius, so the first Tick replaces them.
	float low = 1e9f, high = -1e9f;
	for (int tic = 0; tic < 70; tic++)
	{
		// No game loop runs here, so the test moves the level's clock itself before each Tick.
		level.maptime++;
		light->Tick();
		low = std::min(low, light->CurrentRadius);
		high = std::max(high, light->CurrentRadius);
	}
	EXPECT_GE(low, 16);
	EXPECT_LE(high, 64);
	// The full swing is 64 - 16 = 48. Asking for more than 40 leaves room for tics that fall
	// beside the exact turning points.
	EXPECT_GT(high - low, 40) << "a one-second period covers the whole swing within two seconds";

	// A light without an owner releases itself in its next Tick, so after that the pointer is good
	// only for comparing until the record is handed out again.
	light->Owner = nullptr;
	light->Tick();
	EXPECT_EQ(level.LightSources, nullptr);
	// The released record is the next one handed out.
	EXPECT_EQ(NewLightSource(&level), light);
	// The pointer names the record just handed out a second time, so this releases that new light
	// and not the old one twice.
	light->Release();
	owner->Destroy();
}

TEST(LightSources, APulseDefinitionStartsAtTheSizeWrittenFirst)
{
	FLevelLocals level;
	AActor *owner = Owner(level);
	struct Case
	{
		const char *what;
		int32_t size, secondary;
		bool swapped;
		float start, later;
	};
	// As the definition parser stores them: the smaller size first, the exchange marked.
	const Case cases[] = {
	    {"size 16, secondarySize 64", 16, 64, false, 16, 64},
	    {"size 64, secondarySize 32 (exchanged)", 32, 64, true, 64, 32},
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.what);
		FLightDefaults def;
		def.type = LIGHT_PULSE;
		def.args[3] = c.size;
		def.args[4] = c.secondary;
		// With the exchange marked, the light starts at the larger size: slots 32 and 64 start at
		// 64 and then fall towards 32.
		def.swapped = c.swapped;
		def.param = 35;
		FLightSource *light = NewLightSource(&level);
		light->Owner = owner;
		// There is no Activate call in this loop. Applying the definition alone has to leave the
		// starting radius in place, which is why it is checked before the first Tick.
		def.ApplyProperties(light);
		EXPECT_EQ(light->CurrentRadius, c.start);
		// From there it swings towards the other size.
		for (int tic = 0; tic < 10; tic++)
		{
			level.maptime++;
			light->Tick();
		}
		// The product is positive only if the radius moved in the right direction. Rising from 16
		// to 30 gives 14 * 48, falling from 64 to 50 gives -14 * -32, and standing still gives 0.
		// Ten tics stay within the first half of the 35-tic period, before the swing turns back.
		EXPECT_GT((light->CurrentRadius - c.start) * (c.later - c.start), 0) << light->CurrentRadius;
		light->Release();
	}
	// A light its own actor switches on keeps starting at the secondary intensity.
	int32_t args[5] = {0, 0, 255, 64, 16};
	FLightSource *light = Light(level, owner, args, LIGHT_PULSE, 35);
	light->Activate();
	EXPECT_EQ(light->CurrentRadius, 16);
	light->Release();
	owner->Destroy();
}

TEST(LightSources, APulseDefinitionAppliedAgainKeepsItsBeat)
{
	// A pulse light bound to the frames of a looping sprite is applied again at each frame.
	FLevelLocals level;
	AActor *owner = Owner(level);
	FLightDefaults def;
	def.type = LIGHT_PULSE;
	def.args[3] = 16;
	def.args[4] = 64;
	def.param = 70;
	FLightSource *light = Light(level, owner, def.args, LIGHT_PULSE);
	def.ApplyProperties(light);
	for (int tic = 0; tic < 20; tic++)
	{
		level.maptime++;
		light->Tick();
	}
	const double time = light->PulseCycler.Time;
	const float radius = light->CurrentRadius;
	// If the cycle still stood at 0, a restart could not be told from a kept beat and the checks
	// below would prove nothing.
	ASSERT_GT(time, 0);
	// No Tick comes between the two readings, so time and radius must match exactly.
	def.ApplyProperties(light);
	EXPECT_EQ(light->PulseCycler.Time, time);
	EXPECT_EQ(light->CurrentRadius, radius);
	light->Release();
	owner->Destroy();
}

TEST(LightSources, ReachToAWallFollowsTheRadius)
{
	// One square sector 256 wide, a single subsector; the light stands 100 units from the west wall.
	sectiontest::TestLevel t;
	const int s = t.AddSector();
	sectiontest::TestLevel::Square sq = t.AddSquare(0, 0, 256, s);
	t.AddSubsector(sectiontest::TestLevel::SquareSegs(sq));
	t.Build();
	FLevelLocals &level = t.level;
	level.CreateSections();
	AActor *owner = Owner(level, 100, 128);
	// The first line of the square is its west wall, the nearest one to the light.
	Side *west = level.lines[sq.line[0]].sidedef[0];
	struct Case
	{
		int32_t radius;
		int walls;
	};
	// The light is 100 units from the west wall, 128 from the north and south walls and 156 from
	// the east wall, and it reaches twice its radius. So 60 reaches 120 and one wall, 40 reaches
	// 80 and none, 200 reaches 400 and all four. The second 60 shows that earlier rounds left no
	// links behind.
	for (const Case c : {Case{60, 1}, Case{40, 0}, Case{60, 1}, Case{200, 4}})
	{
		SCOPED_TRACE(c.radius);
		int32_t args[5] = {255, 0, 0, c.radius, 0};
		FLightSource *light = Light(level, owner, args, LIGHT_POINT);
		light->Activate();
		light->Tick();
		EXPECT_EQ(light->LinkRadius, 2 * c.radius);
		EXPECT_EQ(Count(light->TouchingSides), c.walls);
		EXPECT_EQ(Count(light->TouchingSections), 1);
		// The same link seen from the wall's side: the reach gets to 100 units from radius 50 on.
		EXPECT_EQ(Count(west->lighthead, true), c.radius >= 50 ? 1 : 0);
		EXPECT_FALSE(light->Shadowmapped) << "no wall stands between the light and its reach";
		// A smaller reach drops the links it no longer has, from both lists.
		args[LIGHTARG_INTENSITY] = 10;
		// Intensity 10 reaches only 20 units, so no wall may stay linked, whatever the first Tick
		// had found.
		light->Tick();
		EXPECT_EQ(Count(light->TouchingSides), 0);
		EXPECT_EQ(west->lighthead, nullptr);
		light->Release();
	}
	owner->Destroy();
}

// What the renderers aim a spot light by: its own pitch when given one, else its owner's as the
// owner turns.
TEST(AttachedLights, ASpotLightWithoutItsOwnPitchFollowsItsOwner)
{
	FLevelLocals level;
	AActor *owner = Owner(level);
	FState state;
	owner->curstate = &state;
	struct FCase
	{
		double pitch;
		double seenAfterTurn;
	};
	// 120 is outside -90..90, so no pitch of the light's own.
	const FCase cases[] = {{120, 35}, {20, 20}};
	for (const FCase &c : cases)
	{
		// The round before left the owner at 35, so the pitch is set back before attaching.
		owner->pitch = 10;
		ASSERT_TRUE(P_AttachLight(owner, FName("Beam"), LIGHT_POINT, 0xffffff, 64, 0, 0x40, DVector3(), 0, 10,
		                          25, c.pitch));
		// Attaching puts a description on the actor; this call builds the light source from it.
		owner->UpdateAttachedLights();
		ASSERT_EQ(owner->AttachedLights.Size(), 1u);
		const FLightSource *light = owner->AttachedLights[0];
		ASSERT_NE(light->PitchRef, nullptr) << c.pitch;
		owner->pitch = 35;
		// The pitch is read through the pointer after the owner has turned, without another
		// update. It shows 35 only if it points at the owner's own field; a pitch of the light's
		// own stays 20.
		EXPECT_EQ(*light->PitchRef, c.seenAfterTurn) << c.pitch;
		EXPECT_TRUE(P_RemoveLight(owner, FName("Beam")));
	}
	owner->Destroy();
}

TEST(AttachedLights, ScriptLightsComeFirstThenTheClassLightsAndRemovalSwitchesOff)
{
	FLevelLocals level;
	AActor *owner = Owner(level);
	FState state;
	owner->curstate = &state;
	owner->sprite = 7;
	owner->frame = 2;

	FLightDefaults classLight;
	classLight.name = FName("ClassGlow");
	classLight.args[LIGHTARG_INTENSITY] = 24;
	FLightDefaults otherFrame = classLight;
	// The associations are kept by class name and outlive this test, while the entries point at
	// its local definitions. Both this list and LightDefinitions are therefore cleared at the end.
	TDynArray<FLightAssociation> *list = ClassLightAssociations(owner->GetClass()->TypeName, true);
	// The actor shows sprite 7, frame 2. This entry asks for frame 3 and must not give a light.
	list->Push({7, 3, &otherFrame});
	// Frame -1 matches whatever frame the sprite shows, so this is the one class light expected.
	list->Push({7, -1, &classLight});
	LightDefinitions.Push(&classLight);

	EXPECT_TRUE(P_AttachLight(owner, FName("Torch"), LIGHT_POINT, 0x102030, 40, 0, 0x8, DVector3(1, 2, 3),
	                          0.5, 10, 25, 120));
	EXPECT_TRUE(owner->flags8 & AF8_LIGHTSDIRTY);
	EXPECT_TRUE(level.flags3 & LEVEL3_LIGHTCREATED);
	EXPECT_TRUE(P_AttachLight(owner, FName("Torch"), LIGHT_FLICKER, 0x102030, 48, 8, 0, DVector3(), 0.5, 10,
	                          25, 120));
	ASSERT_EQ(owner->UserLights.Size(), 1u) << "the same name changes the one light";
	const FLightDefaults &torch = *owner->UserLights[0];
	// The parameter 0.5 is a share of the full circle for a flicker: 0.5 * 360 = 180.
	EXPECT_EQ(torch.param, 180) << "a flicker's parameter is a chance";
	EXPECT_EQ(torch.args[LIGHTARG_RED], 0x10);
	EXPECT_EQ(torch.args[LIGHTARG_BLUE], 0x30);
	EXPECT_FALSE(torch.explicitpitch) << "a pitch outside -90..90 follows the owner";

	owner->UpdateAttachedLights();
	ASSERT_EQ(owner->AttachedLights.Size(), 2u);
	// Comparing addresses shows both the order and that each source reads its definition's array
	// in place, so the definition has to stay alive as long as the source uses it.
	EXPECT_EQ(owner->AttachedLights[0]->Args, owner->UserLights[0]->args);
	EXPECT_EQ(owner->AttachedLights[1]->Args, classLight.args);
	EXPECT_TRUE(owner->AttachedLights[1]->Owned);
	EXPECT_TRUE(owner->AttachedLights[1]->Active);

	EXPECT_FALSE(P_RemoveLight(owner, FName("Nothing")));
	EXPECT_FALSE(P_AttachLightDef(owner, FName("Copy"), FName("NoSuchDefinition")));
	EXPECT_TRUE(P_AttachLightDef(owner, FName("Copy"), FName("ClassGlow")));
	// The new light lands at index 1, right after the torch, so the failed attempt above added
	// nothing. It takes its own name and the definition's values.
	EXPECT_EQ(owner->UserLights[1]->name, FName("Copy"));
	EXPECT_EQ(owner->UserLights[1]->args[LIGHTARG_INTENSITY], 24);

	EXPECT_TRUE(P_RemoveLight(owner, FName("Torch")));
	EXPECT_TRUE(P_RemoveLight(owner, FName("Copy")));
	// Kept before the update to show that the second record is the same object afterwards. With
	// both script lights gone, the class light moves into slot 0 and slot 1 is only switched off.
	FLightSource *surplus = owner->AttachedLights[1];
	owner->UpdateAttachedLights();
	ASSERT_EQ(owner->AttachedLights.Size(), 2u) << "surplus records stay for reuse";
	EXPECT_EQ(owner->AttachedLights[0]->Args, classLight.args);
	EXPECT_TRUE(owner->AttachedLights[0]->Active);
	EXPECT_EQ(owner->AttachedLights[1], surplus);
	EXPECT_FALSE(surplus->Active);
	// A switched-off record still counts in the level's list until DeleteAttachedLights releases
	// it.
	EXPECT_EQ(CountLightSources(&level), 2);

	owner->DeleteAttachedLights();
	EXPECT_EQ(owner->AttachedLights.Size(), 0u);
	EXPECT_EQ(level.LightSources, nullptr);
	list->Clear();
	LightDefinitions.Clear();
	owner->curstate = nullptr;
	owner->Destroy();
}
