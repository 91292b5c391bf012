// The thing and player specials on a text map with actors made in the test: thrust and its
// clamp, stopping, damage and healing without overflow, thing ids, activation bits,
// translations, hatred dealt out in chain order, goals and cameras; the script, game and exit
// specials through a fake game flow.
#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <vector>

#include "simulation/records/actor.h"
#include "simulation/records/levelflowservice.h"
#include "simulation/records/player.h"
#include "simulation/world/playsimservice.h"
#include "simulation/records/rendererservice.h"
#include "framework/utility/services/soundservice.h"
#include "simulation/gamedata/mapinfo/skills.h"
#include "simulation/gamedata/actors/states.h"
#include "worldtest_helpers.h"

using worldtest::LoadedMap;
using worldtest::RowMap;

namespace
{
	// Argument order differs between these specials: ThrustThing takes its tid last (angle, force,
	// flag, tid), ThrustThingZ and Thing_Stop take it first, and DamageThing and HealThing take
	// none and act on the activator.
	constexpr int Thing_Stop = 19, ThrustThing = 72, ThrustThingZ = 128, DamageThing = 73, HealThing = 248;
	constexpr int Thing_ChangeTID = 176, Thing_Remove = 132, Thing_SetSpecial = 127, Thing_Activate = 130,
	              Thing_Deactivate = 131, Thing_SetTranslation = 180, Thing_Hate = 177, Thing_SetGoal = 229,
	              ChangeCamera = 237;
	constexpr int SetPlayerProperty = 191, UsePuzzleItem = 129;
	constexpr int Thing_Damage = 119, Thing_Destroy = 133, Sector_SetHealth = 151;
	constexpr int ACS_Execute = 80, ACS_Terminate = 82, Exit_Normal = 243, Exit_Secret = 244,
	              Teleport_NewMap = 74, Teleport_EndGame = 75, ChangeSkill = 179, SetGlobalFogParameter = 157;

	// Records what the specials ask of the play simulation and changes no actor. Where a test sees
	// health move, the special wrote the field itself; where it finds an entry in Healed or
	// Damaged, the work was handed to the service.
	struct FFakePlaySim : FNullPlaySimService
	{
		std::vector<std::pair<AActor *, int>> Damaged;
		std::vector<std::pair<AActor *, int>> Healed;
		std::vector<AActor *> Activated, Woken;
		int DamageMobj(AActor *target, AActor *, AActor *, int damage, FName, int) override
		{
			Damaged.push_back({target, damage});
			return damage;
		}
		bool GiveBody(AActor *actor, int amount, int) override
		{
			Healed.push_back({actor, amount});
			return true;
		}
		// The state asked for is ignored; one entry per call is enough to count the actors that
		// were woken.
		bool SetActorState(AActor *actor, FState *) override
		{
			Woken.push_back(actor);
			return true;
		}
		bool ActivateActor(AActor *actor, AActor *) override
		{
			Activated.push_back(actor);
			return true;
		}
		// The same 100 that Thing() gives as health, so a new actor already stands at its healing
		// limit.
		int SpawnHealth(const AActor *) override { return 100; }
	};

	class ThingSpecials : public ::testing::Test
	{
	protected:
		// The map is a member and therefore already loaded when this runs; only what the test
		// itself does reaches the fake.
		void SetUp() override { PlaySimService.Install(&Sim); }
		void TearDown() override
		{
			// The service and the players array are global and outlive the fixture, while Sim and
			// the map's actors go with it. Both pointers must be dropped here, or the next test
			// would start with dangling ones.
			PlaySimService.Install(nullptr);
			players[0].mo = nullptr;
			players[0].health = 0;
		}

		// Makes a bare thinker instead of spawning an actor at a place, so what the specials read
		// (velocity, health, the shootable flag, a see state) is set by hand. With tid 0 the actor
		// is in no id chain and can be reached only as the activator.
		AActor *Thing(int tid = 0)
		{
			auto *a = static_cast<AActor *>(Map->NewThinker(RUNTIME_CLASS(AActor), STAT_DEFAULT));
			a->Vel = DVector3(0, 0, 0);
			a->health = 100;
			a->flags |= AF1_SHOOTABLE;
			a->SeeState = &See;
			if (tid != 0) a->ChangeTid(tid);
			return a;
		}
		int Run(int special, AActor *activator, int a0 = 0, int a1 = 0, int a2 = 0, int a3 = 0, int a4 = 0,
		        bool back = false)
		{
			return ExecuteSpecial(Map.get(), special, &Map->lines[0], activator, back, a0, a1, a2, a3, a4);
		}
		// The actors with `tid` in the thing-id chain's order.
		std::vector<AActor *> Chain(int tid)
		{
			std::vector<AActor *> found;
			// The hash has 128 buckets picked by the low seven bits of the id, so 4 and 132 share
			// a chain and the id itself still has to be compared.
			for (AActor *a = Map->TIDHash[tid & 127]; a != nullptr; a = a->TIDHashNext)
				if (a->tid == tid) found.push_back(a);
			return found;
		}

		LoadedMap Map{RowMap({worldtest::Room{}, worldtest::Room{}})};
		FFakePlaySim Sim;
		FState See;
	};
} // namespace

// Angles are in 256ths of a turn: 0 points along +X, 32 is an eighth of a turn and 128 is a half.
// The limit holds for each axis alone, so a diagonal thrust may leave 30 on both, a speed of about
// 42.
TEST_F(ThingSpecials, ThrustThingClampsEachAxisToThirtyUnlessAskedNotTo)
{
	AActor *thing = Thing();
	EXPECT_EQ(Run(ThrustThing, thing, 0, 100), 1);
	EXPECT_EQ(thing->Vel.X, 30);
	EXPECT_EQ(thing->Vel.Y, 0);
	// Without the reset X would still be 30 from the first thrust and the next check would prove
	// nothing about the second.
	thing->Vel = DVector3(0, 0, 0);
	Run(ThrustThing, thing, 32, 100); // 45 degrees: both axes past 30
	EXPECT_EQ(thing->Vel.X, 30);
	EXPECT_EQ(thing->Vel.Y, 30);
	thing->Vel = DVector3(0, 0, 0);
	// The third argument lifts the limit: 100 * cos(45) = 70.7107 stays as it is.
	Run(ThrustThing, thing, 32, 100, 1);
	EXPECT_NEAR(thing->Vel.X, 70.7107, 1e-3);
	EXPECT_EQ(Run(ThrustThing, nullptr, 0, 100), 0) << "no activator and no tid";
	thing->ChangeTid(4);
	thing->Vel = DVector3(0, 0, 0);
	// Half a turn with a force of 10 gives -10, which is inside the limit, so the flag is not
	// needed. With no activator the actor is found by its tid in the fourth argument.
	EXPECT_EQ(Run(ThrustThing, nullptr, 128, 10, 0, 4), 1);
	EXPECT_EQ(thing->Vel.X, -10);

	// The vertical speed is given in quarter units: 8 / 4 = 2, and the third argument turns it
	// downwards.
	EXPECT_EQ(Run(ThrustThingZ, nullptr, 4, 8, 1, 0), 1);
	EXPECT_EQ(thing->Vel.Z, -2);
	// The fourth argument adds instead of setting: -2 + 2 = 0, where setting would have left 2.
	Run(ThrustThingZ, nullptr, 4, 8, 0, 1);
	EXPECT_EQ(thing->Vel.Z, 0) << "added";
	EXPECT_EQ(Run(Thing_Stop, nullptr, 4), 1);
	EXPECT_EQ(thing->Vel.X, 0);
	EXPECT_EQ(Run(Thing_Stop, nullptr, 5), 0) << "nothing carries tid 5";
}

// The player record keeps a velocity of its own, which moves the view bob: stopping a player's
// body stops that one too, or the view would go on bobbing on a body standing still.
TEST_F(ThingSpecials, ThingStopAlsoStopsThePlayersOwnVelocity)
{
	AActor *body = Thing();
	// Body and player record are linked both ways, as the special is given only the body and has
	// to find the record from it.
	body->player = &players[0];
	players[0].mo = body;
	body->Vel = DVector3(6, 8, 1);
	players[0].Vel = DVector2(6, 8);
	EXPECT_EQ(Run(Thing_Stop, body), 1);
	EXPECT_EQ(body->Vel, DVector3(0, 0, 0));
	EXPECT_EQ(players[0].Vel, DVector2(0, 0));
	// The body lives until the map goes, after TearDown has cleared the record's side; unlinking
	// it here keeps the two from disagreeing in between.
	body->player = nullptr;
}

// A negative DamageThing amount heals. For a monster the special writes the health itself, up to
// the spawn health; for a player it goes through GiveBody.
TEST_F(ThingSpecials, DamageAndHealingKeepToTheirLimitsWithoutOverflow)
{
	AActor *monster = Thing();
	EXPECT_EQ(Run(DamageThing, nullptr, 5), 0);
	EXPECT_EQ(Run(DamageThing, monster, 0), 1);
	ASSERT_EQ(Sim.Damaged.size(), 1u);
	EXPECT_EQ(Sim.Damaged[0].second, 1000000) << "amount 0 kills";
	Run(DamageThing, monster, -10);
	EXPECT_EQ(monster->health, 100) << "already at its spawn health";
	monster->health = 95;
	Run(DamageThing, monster, -10);
	EXPECT_EQ(monster->health, 100);
	monster->health = 50;
	// Negating INT_MIN does not fit in an int, so the amount has to be clipped before it is used;
	// the result is still the limit of 100.
	Run(DamageThing, monster, INT_MIN);
	EXPECT_EQ(monster->health, 100);

	AActor *body = Thing();
	body->player = &players[0];
	players[0].mo = body;
	Run(DamageThing, body, INT_MIN);
	ASSERT_EQ(Sim.Healed.size(), 1u);
	// The size of INT_MIN is 2147483648, one more than an int holds, so the service receives
	// 2147483647.
	EXPECT_EQ(Sim.Healed[0].second, INT_MAX);

	body->health = 150;
	// A limit of 1 stands for the soulsphere maximum: 150 + 100 = 250 is cut to 200. The player
	// record keeps its own copy of the health, which must follow the body's.
	EXPECT_EQ(Run(HealThing, body, 100, 1), 1);
	EXPECT_EQ(body->health, 200) << "the soulsphere limit";
	EXPECT_EQ(players[0].health, 200);
	Run(HealThing, body, 100, 1);
	EXPECT_EQ(body->health, 200);
	// Here the limit is INT_MAX, so only the addition can go wrong: 2147483642 + 100 has to stop
	// at 2147483647 and not wrap to a negative health.
	body->health = INT_MAX - 5;
	Run(HealThing, body, 100, INT_MAX);
	EXPECT_EQ(body->health, INT_MAX) << "a sum past the int range stops at its end";
	Run(HealThing, body, 100, -1);
	EXPECT_EQ(body->health, INT_MAX) << "at or above a negative limit: unchanged";
	body->health = INT_MIN + 5;
	// The same at the lower end, where a negative amount takes health away.
	Run(HealThing, body, -100, INT_MAX);
	EXPECT_EQ(body->health, INT_MIN) << "a sum past the int range stops at its end";
	body->player = nullptr;
}

TEST_F(ThingSpecials, DamageByTidHitsShootablesHealsToSpawnHealthAndDestroyHitsByTag)
{
	AActor *hurt = Thing(4), *scenery = Thing(4);
	// Both actors carry tid 4, so the single entry in Damaged shows that the one without the flag
	// was passed over.
	scenery->flags &= ~AF1_SHOOTABLE;
	EXPECT_EQ(Run(Thing_Damage, nullptr, 4, 12, 14), 1);
	ASSERT_EQ(Sim.Damaged.size(), 1u);
	EXPECT_EQ(Sim.Damaged[0].first, hurt);
	EXPECT_EQ(Sim.Damaged[0].second, 12);
	hurt->health = 40;
	Run(Thing_Damage, nullptr, 4, INT_MIN, 0);
	EXPECT_EQ(hurt->health, 100) << "healed up to its spawn health, never past it";

	Sim.Damaged.clear();
	// Thing() puts actors in no particular sector, so the one that the tag filter of Thing_Destroy
	// is to look at is set by hand.
	hurt->CurSector = &Map->sectors[1];
	hurt->health = 30;
	// The second argument chooses the damage: 0 deals exactly the actor's health, here 30, and 1
	// deals the killing 1000000. The third is a sector tag, with 0 for no filter.
	EXPECT_EQ(Run(Thing_Destroy, nullptr, 4, 0, 0), 1);
	ASSERT_EQ(Sim.Damaged.size(), 1u);
	EXPECT_EQ(Sim.Damaged[0].second, 30) << "its own health";
	Run(Thing_Destroy, nullptr, 4, 1, 0);
	EXPECT_EQ(Sim.Damaged.back().second, 1000000);
	Run(Thing_Destroy, nullptr, 4, 1, 55);
	EXPECT_EQ(Sim.Damaged.size(), 2u) << "no sector has tag 55";

	// The second argument names the part: 1 is the ceiling, 2 the 3D health. A negative health is
	// raised to 0, and tag 0 reaches sector 1 too, as the next checks show.
	EXPECT_EQ(Run(Sector_SetHealth, nullptr, 0, 1, -5), 1);
	EXPECT_EQ(Map->sectors[0].healthceiling, 0);
	Run(Sector_SetHealth, nullptr, 0, 2, 70);
	EXPECT_EQ(Map->sectors[1].health3d, 70);
	Run(Sector_SetHealth, nullptr, 0, 3, 90);
	EXPECT_EQ(Map->sectors[1].healthfloor, 0) << "no such part";
}

TEST_F(ThingSpecials, IdsSpecialsRemovalAndActivationBits)
{
	AActor *a = Thing(3), *b = Thing(3);
	// The arguments after the special's number move down by two: 7, 8 and 9 become args[0] to
	// args[2].
	EXPECT_EQ(Run(Thing_SetSpecial, nullptr, 3, 80, 7, 8, 9), 1);
	EXPECT_EQ(a->special, 80);
	EXPECT_EQ(b->args[2], 9);
	// A new id moves the actor from chain 3 to chain 6, so the special must hold the next actor
	// before it changes the current one.
	EXPECT_EQ(Run(Thing_ChangeTID, nullptr, 3, 6), 1);
	EXPECT_EQ(Chain(3).size(), 0u);
	EXPECT_EQ(Chain(6).size(), 2u) << "the walk survives the change of the current actor's id";

	// 0x500 is 0x400 with 0x100. Activation swaps 0x100 for 0x200 and leaves 0x400 alone, which
	// gives 0x600; deactivation swaps them back.
	a->activationtype = 0x500;
	EXPECT_EQ(Run(Thing_Activate, a), 1);
	EXPECT_EQ(a->activationtype, 0x600);
	Run(Thing_Activate, a);
	EXPECT_EQ(a->activationtype, 0x600) << "0x200 is set but not 0x100: no flag changes";
	EXPECT_EQ(Sim.Activated.size(), 2u) << "activated whether or not the bit was set";
	Run(Thing_Deactivate, a);
	EXPECT_EQ(a->activationtype, 0x500);
	EXPECT_EQ(Run(Thing_Activate, nullptr, 0), 0);
	EXPECT_EQ(Run(Thing_Activate, nullptr, 77), 0);

	EXPECT_EQ(Run(Thing_Remove, nullptr, 6), 1);
	EXPECT_TRUE(a->IsDestroyed());
	EXPECT_TRUE(b->IsDestroyed());
}

// A translation index holds its table in the upper 16 bits and the entry in the lower. Level
// translations count from one, so 3 is entry 2 of table 4, while 0x100007 leads to entry 7 of
// table 3.
TEST_F(ThingSpecials, SetTranslationUsesTheLevelTableOrTheClassDefault)
{
	AActor *thing = Thing(2);
	EXPECT_EQ(Run(Thing_SetTranslation, nullptr, 2, 3), 1);
	EXPECT_EQ(thing->Translation.index(), 0x40002);
	Run(Thing_SetTranslation, nullptr, 2, 0x100007);
	EXPECT_EQ(thing->Translation.index(), 0x30007);
	const auto *defaults = reinterpret_cast<const AActor *>(thing->GetClass()->Defaults);
	// Number 0 goes back to the class default; a class without a defaults block is expected to
	// give index 0.
	Run(Thing_SetTranslation, nullptr, 2, 0);
	EXPECT_EQ(thing->Translation.index(), defaults != nullptr ? defaults->Translation.index() : 0);
	AActor *source = Thing();
	source->Translation = FTranslationHandle(0x10005);
	// Number -1 copies the translation of the activator, so this call needs one.
	Run(Thing_SetTranslation, source, 2, -1);
	EXPECT_EQ(thing->Translation.index(), 0x10005);
	EXPECT_EQ(Run(Thing_SetTranslation, nullptr, 9, 3), 0);
}

TEST_F(ThingSpecials, HateDealsTheCandidatesOutInChainOrderFromTheSecond)
{
	for (int i = 0; i < 3; i++)
		Thing(5);
	// The order is read back from the chain and not taken from the order of creation, because the
	// chain decides which candidate comes first.
	const std::vector<AActor *> c = Chain(5);
	AActor *goal = Thing();
	for (int i = 0; i < 4; i++)
		Thing(7)->goal = goal;
	const std::vector<AActor *> haters = Chain(7);
	EXPECT_EQ(Run(Thing_Hate, nullptr, 7, 5, 4), 1);
	// Hater i gets candidate (i + 1) % 3: four haters over three candidates take 1, 2, 0 and then
	// 1 again.
	const AActor *expected[] = {c[1], c[2], c[0], c[1]};
	for (size_t i = 0; i < haters.size(); i++)
	{
		EXPECT_EQ(haters[i]->target, expected[i]) << "hater " << i;
		EXPECT_EQ(haters[i]->TIDtoHate, 5);
		EXPECT_TRUE(haters[i]->flags3 & AF3_NOSIGHTCHECK);
		EXPECT_TRUE(haters[i]->flags3 & AF3_HUNTPLAYERS);
		EXPECT_FALSE(haters[i]->flags4 & AF4_NOHATEPLAYERS);
	}
	EXPECT_EQ(Sim.Woken.size(), 4u);

	// Type 0: every hater takes the first candidate at once, the old target becoming its last enemy.
	EXPECT_EQ(Run(Thing_Hate, nullptr, 7, 5, 0), 1);
	for (size_t i = 0; i < haters.size(); i++)
	{
		EXPECT_EQ(haters[i]->target, c[0]);
		EXPECT_EQ(haters[i]->lastenemy, expected[i]);
		// The flag was set by the type 4 call above, so this shows that type 0 takes it away again
		// and does not merely leave it unset.
		EXPECT_FALSE(haters[i]->flags3 & AF3_NOSIGHTCHECK);
	}
	AActor *player = Thing();
	player->player = &players[0];
	// Tid 0 makes the activator the hater, and an activator with a player is refused.
	EXPECT_EQ(Run(Thing_Hate, player, 0, 5, 0), 0) << "a player hates nobody";
	player->player = nullptr;
}

TEST_F(ThingSpecials, SetGoalNeedsAPatrolPointAndCameraFollowsTheActivatorsPlayer)
{
	AActor *monster = Thing(8);
	// Set beforehand so that the check below sees the special clear it.
	monster->flags5 |= AF5_CHASEGOAL;
	// No patrol point answers to goal 0, so the goal ends up null, yet the special succeeds
	// because it found its monster. The delay is in seconds: 3 * 35 tics = 105.
	EXPECT_EQ(Run(Thing_SetGoal, nullptr, 8, 0, 3, 0), 1);
	EXPECT_EQ(monster->goal, nullptr);
	EXPECT_FALSE(monster->flags5 & AF5_CHASEGOAL);
	EXPECT_EQ(monster->reactiontime, 105);
	EXPECT_EQ(Run(Thing_SetGoal, nullptr, 0, 0, 3, 0), 0);

	AActor *camera = Thing(12);
	AActor *body = Thing();
	body->player = &players[0];
	players[0].mo = body;
	// The third argument decides the 0x80 cheat bit; camera tid 0 further down returns the view to
	// the player's own body.
	EXPECT_EQ(Run(ChangeCamera, body, 12, 0, 1), 1);
	EXPECT_EQ(players[0].camera, camera);
	EXPECT_TRUE(players[0].cheats & 0x80);
	Run(ChangeCamera, body, 0, 0, 0);
	EXPECT_EQ(players[0].camera, body);
	EXPECT_FALSE(players[0].cheats & 0x80);
	body->player = nullptr;
	// TearDown does not clear the camera, and the actor it points to goes with the map.
	players[0].camera = nullptr;
}

// A camera change tells the renderer to forget the new camera's view interpolation, and only
// when the camera changed.
TEST_F(ThingSpecials, ChangeCameraDropsTheNewCamerasViewInterpolation)
{
	class FHeardViews : public FRendererService
	{
	public:
		void ClearViewInterpolationFor(AActor *camera) override { Cleared.push_back(camera); }
		std::vector<AActor *> Cleared;
	} heard;
	AActor *camera = Thing(12);
	AActor *body = Thing();
	body->player = &players[0];
	players[0].mo = body;
	// Starting from the body makes the first call a real change. Of the three calls the second
	// names the camera already in use, so two entries are expected.
	players[0].camera = body;
	RendererService.Install(&heard);
	Run(ChangeCamera, body, 12, 0, 0);
	Run(ChangeCamera, body, 12, 0, 0);
	Run(ChangeCamera, body, 0, 0, 0);
	// The listener is a local object and must be taken out before the test returns.
	RendererService.Install(nullptr);
	EXPECT_EQ(heard.Cleared, (std::vector<AActor *>{camera, body}));
	body->player = nullptr;
	players[0].camera = nullptr;
}

TEST_F(ThingSpecials, PlayerPropertiesSetCheatBitsAndFlightAndAMissingPuzzleItemFails)
{
	AActor *body = Thing();
	body->player = &players[0];
	players[0].mo = body;
	players[0].cheats = 0;
	// The arguments are: for every player or only the activator's, on or off, and the property
	// number. Property 0 is bit 0x40.
	EXPECT_EQ(Run(SetPlayerProperty, body, 0, 1, 0), 1);
	EXPECT_EQ(players[0].cheats, 0x40u);
	EXPECT_EQ(Run(SetPlayerProperty, body, 0, 1, 3), 0) << "flight has no cheat bit of its own";
	EXPECT_TRUE(body->flags & AF1_NOGRAVITY);
	EXPECT_TRUE(body->flags2 & AF2_FLY);
	EXPECT_TRUE(body->flags7 & AF7_FLYCHEAT);
	Run(SetPlayerProperty, body, 1, 0, 3);
	EXPECT_FALSE(body->flags2 & AF2_FLY);
	EXPECT_TRUE(body->flags7 & AF7_FLYCHEAT) << "only the activator's own player loses the fly cheat";
	Map->ForcedMapFixFlags |= 0x40;
	// Property 4 is bit 0x1000, and it joins the 0x40 left from the first call. With the first
	// argument set no activator is needed.
	Run(SetPlayerProperty, nullptr, 1, 1, 4);
	EXPECT_EQ(players[0].cheats, 0x1040u) << "frozen properties linked for every player";
	Run(SetPlayerProperty, body, 0, 0, 4);
	EXPECT_EQ(players[0].cheats, 0x40u) << "the activator's player alone is not linked";
	EXPECT_EQ(Run(SetPlayerProperty, body, 0, 1, 13), 0);
	EXPECT_EQ(Run(SetPlayerProperty, nullptr, 0, 1, 0), 0) << "no activator's player";
	// The record is global and TearDown leaves its cheats alone, so a later test would inherit
	// them.
	players[0].cheats = 0;

	struct FSounds : FNullSoundService
	{
		std::vector<std::string> Played;
		bool StartLockSound(AActor *, const char *sound) override
		{
			Played.push_back(sound);
			return true;
		}
	} sounds;
	SoundService.Install(&sounds);
	// An activator without the item hears the failure sound; with no activator nothing is played,
	// which is why two calls leave one entry.
	EXPECT_EQ(Run(UsePuzzleItem, body, 3), 0);
	EXPECT_EQ(Run(UsePuzzleItem, nullptr, 3), 0);
	EXPECT_EQ(sounds.Played, std::vector<std::string>{"*puzzfail"});
	SoundService.Install(nullptr);
	body->player = nullptr;
}

namespace
{
	// Writes each request down as text in the order it came, so one comparison checks the kind,
	// the arguments and the sequence. A null level name, which ends the game, is shown as "(end)".
	struct FFakeFlow : FNullLevelFlowService
	{
		std::vector<std::string> Calls;
		// No ChangeSkill call below leads to -2, so a value that was never set stands out.
		int Skill = -2;
		void ExitLevel(FLevelLocals *, int position, bool) override
		{
			Calls.push_back("exit " + std::to_string(position));
		}
		void SecretExitLevel(FLevelLocals *, int position) override
		{
			Calls.push_back("secret " + std::to_string(position));
		}
		void ChangeLevel(FLevelLocals *, const char *name, int position, int flags, int) override
		{
			Calls.push_back(std::string("change ") + (name != nullptr ? name : "(end)") + " " +
			                std::to_string(position) + " " + std::to_string(flags));
		}
		void SetNextSkill(int skill) override { Skill = skill; }
	};
} // namespace

TEST_F(ThingSpecials, ScriptGameAndExitSpecials)
{
	FFakeFlow flow;
	LevelFlowService.Install(&flow);
	EXPECT_EQ(Run(ACS_Execute, nullptr, 1, 0, 1, 2, 3), 0) << "no script can start yet";
	EXPECT_EQ(Run(ACS_Terminate, nullptr, 1, 0), 1);
	EXPECT_EQ(Run(Exit_Normal, nullptr, 2), 1);
	EXPECT_EQ(Run(Exit_Secret, nullptr, 0), 1);
	EXPECT_EQ(Run(Teleport_EndGame, nullptr, 0, 0, 0, 0, 0, true), 0) << "not from the back side";
	EXPECT_EQ(Run(Teleport_EndGame, nullptr), 1);
	EXPECT_EQ(Run(Teleport_NewMap, nullptr, 424242, 0, 0), 0) << "no level has that number";
	EXPECT_EQ(flow.Calls, (std::vector<std::string>{"exit 2", "secret 0", "change (end) 0 0"}));

	const unsigned skills = SkillInfos.Size();
	// The skill list is global: five entries make 3 a valid index and 5 the first invalid one, and
	// the old size is put back afterwards. An index outside the list is passed on as -1.
	SkillInfos.Resize(5);
	Run(ChangeSkill, nullptr, 3);
	EXPECT_EQ(flow.Skill, 3);
	Run(ChangeSkill, nullptr, 5);
	EXPECT_EQ(flow.Skill, -1);
	Run(ChangeSkill, nullptr, -1);
	EXPECT_EQ(flow.Skill, -1);
	SkillInfos.Resize(skills);

	// The fog density is stored halved: 255 / 2 = 127. The sky fog below is stored as given, and
	// there is no property 3.
	EXPECT_EQ(Run(SetGlobalFogParameter, nullptr, 0, 255), 1);
	EXPECT_EQ(Map->fogdensity, 127);
	Run(SetGlobalFogParameter, nullptr, 2, 9);
	EXPECT_EQ(Map->skyfog, 9);
	EXPECT_EQ(Run(SetGlobalFogParameter, nullptr, 3, 9), 0);
	LevelFlowService.Install(nullptr);
}
