// The actor library add-ons call, run in a fixture room: counting, giving, taking and setting
// items against their limits and the skill's ammunition factor, the inventory jump, dropping, a
// blast at three distances, the weighted random spawner, and the helpers' refusals (null
// classes, destroyed actors, amounts near the int limit).
#include <gtest/gtest.h>

#include <climits>
#include <limits>
#include <string>

#include "actionfixture.h"
#include "simulation/gamedata/mapinfo/skills.h"

namespace
{
	using namespace actiontest;

	// The C++ tests reach the library through these scripts. The methods of ApiProbe are thin
	// wrappers that a test calls by name, and the small classes after it fix the limits, weights
	// and flags that the expected numbers below come from: ApiToken stacks to 5, ApiShells to 50,
	// ApiSpawner weighs its two entries 1 and 3. Changing a default here changes what the tests
	// must expect.
	const char *const ApiScripts = R"(version "4.13"
class ApiProbe : Actor
{
	Default { Radius 16; Height 56; Health 100; +SOLID +SHOOTABLE }
	States
	{
	Spawn: UNKN A -1; Stop;
	Full: UNKN A -1; Stop;
	}
	int Count(Class<Inventory> cls) { return CountInv(cls); }
	bool Give(Class<Inventory> cls, int amount) { return GiveInventory(cls, amount); }
	bool Take(Class<Inventory> cls, int amount) { return TakeInventory(cls, amount); }
	bool Set(Class<Inventory> cls, int amount, bool beyond) { return SetInventory(cls, amount, beyond); }
	bool ActGive(Class<Inventory> cls, int amount) { return A_GiveInventory(cls, amount); }
	bool ActTake(Class<Inventory> cls, int amount) { return A_TakeInventory(cls, amount); }
	bool GiveTarget(Class<Inventory> cls, int amount) { return A_GiveToTarget(cls, amount); }
	bool HasItem(Class<Inventory> cls) { return FindInventory(cls) != null; }
	State JumpInv(Class<Inventory> cls, int amount) { return A_JumpIfInventory(cls, amount, 'Full'); }
	Actor Drop(Class<Inventory> cls, int amount) { return DropInventory(Inventory(FindInventory(cls)), amount); }
	int Blast(int damage, double distance, int flags) { return A_Explode(damage, distance, flags); }
	void Volley(int bullets, int damage, int flags) { A_CustomBulletAttack(0, 0, bullets, damage, null, 0, flags); }
	Actor FirstOf(Class<Actor> cls) { let it = ThinkerIterator.Create(cls); return Actor(it.Next()); }
	int CountOf(Class<Actor> cls) { int n = 0; let it = ThinkerIterator.Create(cls); while (it.Next() != null) n++; return n; }
	void TickOf(Actor a) { a.Tick(); }
	void ChangeVel(double x, double y, double z, int flags) { A_ChangeVelocity(x, y, z, flags); }
	void Rescale(double x, double y, bool usezero) { A_SetScale(x, y, AAPTR_DEFAULT, usezero); }
	State Closer(double distance, bool noz) { return A_JumpIfCloser(distance, 'Full', noz); }
	State Weaker(int limit) { return A_JumpIfHealthLower(limit, 'Full'); }
	void Seed(int seed) { SetRandomSeed[randomspawn](seed); }
	bool UseItem(Class<Inventory> cls) { return UseInventory(FindInventory(cls)); }
	bool UseOther(Actor other, Class<Inventory> cls) { return other.UseInventory(FindInventory(cls)); }
}

class ApiToken : Inventory { Default { Inventory.MaxAmount 5; } States { Spawn: UNKN A -1; Stop; } }
class ApiHuge : Inventory { Default { Inventory.MaxAmount 2147483647; } }
class ApiShells : Ammo { Default { Inventory.Amount 4; Inventory.MaxAmount 50; } }
class ApiFixedShells : Ammo { Default { Inventory.Amount 4; Inventory.MaxAmount 50; +INVENTORY.IGNORESKILL } }
class ApiKeepsake : Inventory { Default { Inventory.MaxAmount 9; +INVENTORY.UNDROPPABLE } }
// Pickup states that give a counter and then pass or fail; one with Use states stays carried.
class ApiGrant : CustomInventory { States { Spawn: UNKN A -1; Stop; Pickup: UNKN A 0 A_GiveInventory("ApiToken", 2); Stop; } }
class ApiRefusal : CustomInventory { States { Spawn: UNKN A -1; Stop; Pickup: UNKN A 0 A_JumpIfInventory("ApiToken", 99, "Pickup"); Fail; } }
class ApiKeptGrant : CustomInventory { Default { Inventory.MaxAmount 3; } States { Spawn: UNKN A -1; Stop; Pickup: UNKN A 0 A_GiveInventory("ApiToken", 1); Stop; Use: UNKN A 0; Stop; } }
class ApiVictim : Actor { Default { Radius 16; Height 56; Health 1000; +SHOOTABLE +NOBLOOD } States { Spawn: UNKN A -1; Stop; } }
class ApiBomb : ApiProbe { Default { Radius 1; Height 8; -SOLID -SHOOTABLE +NOBLOCKMAP } }
class ApiPickA : Actor { States { Spawn: UNKN A -1; Stop; } }
class ApiPickB : Actor { States { Spawn: UNKN A -1; Stop; } }
class ApiSpawner : RandomSpawner { Default { DropItem "ApiPickA", 1; DropItem "ApiPickB", 3; } }
class ApiFlask : HealthPickup { Default { Health 30; Inventory.MaxAmount 5; } }
class ApiCog : PuzzleItem { Default { Inventory.MaxAmount 3; PuzzleItem.Number 9; PuzzleItem.FailMessage "no place for it"; } }
class ApiMaybeSpawner : RandomSpawner { Default { DropItem "None", 1; DropItem "ApiPickB", 1; } }
)";

	// Each test gets a new map with one ApiProbe at (64, 64) with 100 health. The positions,
	// distances and health figures in the tests are worked out from that start.
	class InventoryApi : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			// The scripts are set first, because the spawn below looks up ApiProbe by name.
			UseFixture(ApiScripts);
			GameCompiler_InstallService();
			spawntest::EnsureGame();
			Map = std::make_unique<FActionMap>(ActionMap);
			Probe = Map->Spawn("ApiProbe", 64, 64);
			// A fatal failure in SetUp makes gtest skip the test body, so the tests use Probe
			// without checking it again.
			ASSERT_NE(Probe, nullptr);
		}
		void TearDown() override
		{
			// Undone in the reverse order of SetUp: the map goes while the game it was made under
			// is still held.
			Map.reset();
			spawntest::ReleaseGame();
		}

		// Wraps a class, looked up by name, as the pointer argument that a script parameter of
		// type Class<...> receives.
		static VMValue Cls(const char *name)
		{
			return VMValue(static_cast<const void *>(PClassInfo::FindClass(name)));
		}
		int Count(const char *cls) { return Call<int>(Probe, "Count", {Cls(cls)}); }
		// A script bool comes back in an integer result, so it is read as int and compared with 0.
		bool Give(const char *cls, int amount)
		{
			return Call<int>(Probe, "Give", {Cls(cls), VMValue(amount)}) != 0;
		}
		bool Take(const char *cls, int amount)
		{
			return Call<int>(Probe, "Take", {Cls(cls), VMValue(amount)}) != 0;
		}

		// The cast from the raw result pointer is unchecked, so name must be a script function
		// that returns an Actor. A null result stays null.
		static AActor *CallActor(DObject *self, const char *name, std::vector<VMValue> args = {})
		{
			return static_cast<AActor *>(Call<void *>(self, name, std::move(args)));
		}

		std::unique_ptr<FActionMap> Map;
		// Not owned: it lives in the level held by Map and must not be used once TearDown has
		// reset that.
		AActor *Probe = nullptr;
	};

	// The steps work on one running stack, so each row starts from the count the row before it
	// left and their order matters. Giving 4 to a stack of 3 reaches the limit of 5 and still
	// succeeds, since part of it fitted; giving 1 more then fails. Giving 0 adds the item's own
	// default amount, here 1.
	TEST_F(InventoryApi, GiveTakeAndSetCountAgainstTheStackLimit)
	{
		enum Op
		{
			GiveOp,
			TakeOp,
			SetOp,
			// Passes true as the last argument of SetInventory, which lets the count pass
			// MaxAmount: 10 stays 10, where SetOp cuts it to 5.
			SetBeyondOp
		};
		struct Step
		{
			Op op;
			int amount;
			bool result;
			int count;
		} steps[] = {
		    {GiveOp, 3, true, 3}, {GiveOp, 4, true, 5},  {GiveOp, 1, false, 5}, // full: refused
		    {TakeOp, 2, true, 3}, {TakeOp, 0, true, 0},  {TakeOp, 1, false, 0}, // 0 takes all
		    {GiveOp, 0, true, 1}, {SetOp, 10, true, 5},  {SetBeyondOp, 10, true, 10},
		    {SetOp, 0, true, 0},  {GiveOp, 99, true, 5}, {TakeOp, 99, true, 0},
		};
		int i = 0;
		for (const Step &s : steps)
		{
			bool result = false;
			if (s.op == GiveOp) result = Give("ApiToken", s.amount);
			if (s.op == TakeOp) result = Take("ApiToken", s.amount);
			if (s.op == SetOp || s.op == SetBeyondOp)
				result = Call<int>(Probe, "Set",
				                   {Cls("ApiToken"), VMValue(s.amount), VMValue(s.op == SetBeyondOp)}) != 0;
			// Result and count are checked separately, because a gift that is cut short and one
			// that fits both return true and differ just in the count.
			EXPECT_EQ(result, s.result) << "step " << i;
			EXPECT_EQ(Count("ApiToken"), s.count) << "step " << i;
			i++;
		}
		// An emptied stack leaves the inventory.
		EXPECT_EQ(Call<int>(Probe, "HasItem", {Cls("ApiToken")}), 0);
	}

	TEST_F(InventoryApi, AmmunitionFollowsTheSkillFactorUnlessItIgnoresSkill)
	{
		// Whatever skill the CVar names, every skill doubles ammunition.
		const TDynArray<SkillInfo> saved = SkillInfos;
		// SkillInfos is global, so it is put back at the end. The checks in between are EXPECTs,
		// which let the test run on to that line after a failure; an ASSERT would return early and
		// leave the doubled skills to later tests.
		SkillInfos.Clear();
		for (int i = 0; i < 8; i++)
		{
			SkillInfo skill;
			skill.AmmoFactor = 2;
			SkillInfos.Push(skill);
		}
		// 10 shells times the factor 2 make 20. ApiFixedShells carries the IGNORESKILL flag and
		// gets the plain 10.
		EXPECT_TRUE(Give("ApiShells", 10));
		EXPECT_TRUE(Give("ApiFixedShells", 10));
		EXPECT_EQ(Count("ApiShells"), 20);
		EXPECT_EQ(Count("ApiFixedShells"), 10);
		// The doubled gift still stops at the limit.
		EXPECT_TRUE(Give("ApiShells", 20));
		// 20 carried plus 20 doubled would be 60, which is cut to MaxAmount 50.
		EXPECT_EQ(Count("ApiShells"), 50);
		SkillInfos = saved;
	}

	// After one is taken, 2147483646 are carried and 2147483647 more are given. The sum,
	// 4294967293, does not fit an int and would wrap to -3, so the limit has to be applied without
	// forming that sum in 32 bits.
	TEST_F(InventoryApi, StacksSaturateAtTheIntLimit)
	{
		EXPECT_TRUE(Give("ApiHuge", INT_MAX));
		EXPECT_EQ(Count("ApiHuge"), INT_MAX);
		EXPECT_FALSE(Give("ApiHuge", INT_MAX));
		EXPECT_EQ(Count("ApiHuge"), INT_MAX);
		EXPECT_TRUE(Take("ApiHuge", 1));
		EXPECT_TRUE(Give("ApiHuge", INT_MAX));
		EXPECT_EQ(Count("ApiHuge"), INT_MAX);
	}

	// An amount above 0 asks for at least that many; 0 asks for a full stack. With 3 of 5 carried,
	// 1 and 3 jump while 0 and 4 do not; two more fill the stack and 0 jumps.
	TEST_F(InventoryApi, JumpIfInventoryAtZeroMeansAtTheLimit)
	{
		const FName full("Full");
		// The script returns the state it would jump to, so the tests compare that pointer with
		// this one; a null result means no jump.
		FState *fullState = Probe->GetClass()->FindState(1, &full, true);
		ASSERT_NE(fullState, nullptr);
		auto jump = [&](int amount) {
			return Call<void *>(Probe, "JumpInv", {Cls("ApiToken"), VMValue(amount)});
		};
		EXPECT_EQ(jump(0), nullptr) << "nothing carried";
		Give("ApiToken", 3);
		struct Case
		{
			int amount;
			bool jumps;
		} cases[] = {{0, false}, {1, true}, {3, true}, {4, false}};
		for (const Case &c : cases)
			EXPECT_EQ(jump(c.amount), c.jumps ? fullState : nullptr) << c.amount;
		Give("ApiToken", 2);
		EXPECT_EQ(jump(0), fullState);
	}

	TEST_F(InventoryApi, NullClassesAndDestroyedActorsChangeNothing)
	{
		// The cast gives the null a pointer type, so it reaches the script as a class argument
		// that is null and not as a number.
		EXPECT_FALSE(Call<int>(Probe, "Give", {VMValue(static_cast<const void *>(nullptr)), VMValue(3)}) !=
		             0);
		EXPECT_EQ(Call<int>(Probe, "Count", {VMValue(static_cast<const void *>(nullptr))}), 0);
		EXPECT_FALSE(Call<int>(Probe, "Take", {VMValue(static_cast<const void *>(nullptr)), VMValue(3)}) !=
		             0);
		EXPECT_EQ(Call<void *>(Probe, "JumpInv", {VMValue(static_cast<const void *>(nullptr)), VMValue(0)}),
		          nullptr);
		// A_GiveToTarget without a target gives nothing.
		EXPECT_FALSE(Call<int>(Probe, "GiveTarget", {Cls("ApiToken"), VMValue(1)}) != 0);

		AActor *gone = Map->Spawn("ApiProbe", 200, 64);
		ASSERT_NE(gone, nullptr);
		// The script methods are then called on the destroyed actor itself: they have to refuse
		// the gift and count nothing.
		gone->Destroy();
		EXPECT_FALSE(Call<int>(gone, "Give", {Cls("ApiToken"), VMValue(2)}) != 0);
		EXPECT_EQ(Call<int>(gone, "Count", {Cls("ApiToken")}), 0);
		// Asked of the living Probe, which walks the whole level: an item spawned for the refused
		// gift must not stay behind.
		EXPECT_EQ(Call<int>(Probe, "CountOf", {Cls("ApiToken")}), 0) << "an item was left in the world";
	}

	// A partial drop splits the stack: of 5 tokens, 2 leave as a separate item without an owner
	// and 3 stay carried. An amount of -1 drops whatever is left.
	TEST_F(InventoryApi, DroppingPutsPartOfAStackBackInTheWorld)
	{
		Give("ApiToken", 5);
		auto *dropped = CallActor(Probe, "Drop", {Cls("ApiToken"), VMValue(2)});
		ASSERT_NE(dropped, nullptr);
		EXPECT_EQ(Count("ApiToken"), 3);
		EXPECT_EQ(Field<int>(dropped, "Amount"), 2);
		EXPECT_EQ(Field<AActor *>(dropped, "Owner"), nullptr);
		// Thrown items are out of reach for 30 tics, so that the thrower does not take them back
		// at once.
		EXPECT_FALSE(dropped->flags & AF1_SPECIAL);
		EXPECT_EQ(Field<int>(dropped, "DropTime"), 30);
		// Runs tics 1 to 29, one short of the delay; the single tick after the check is the 30th,
		// so the two checks pin the exact tic at which the item becomes touchable.
		for (int tic = 1; tic < 30; tic++)
			dropped->CallTick();
		EXPECT_FALSE(dropped->flags & AF1_SPECIAL);
		dropped->CallTick();
		EXPECT_TRUE(dropped->flags & AF1_SPECIAL) << "the tossed item is touchable again after 30 tics";
		EXPECT_EQ(Field<int>(dropped, "DropTime"), 0);
		// All of it: the carried item itself leaves the list.
		auto *rest = CallActor(Probe, "Drop", {Cls("ApiToken"), VMValue(-1)});
		ASSERT_NE(rest, nullptr);
		EXPECT_EQ(Count("ApiToken"), 0);
		EXPECT_EQ(Field<int>(rest, "Amount"), 3);
		// Inv is the head of the carried list, so null here means that no emptied entry was left
		// linked.
		EXPECT_EQ(Probe->Inv, nullptr);
		// An undroppable one stays.
		Give("ApiKeepsake", 4);
		EXPECT_EQ(CallActor(Probe, "Drop", {Cls("ApiKeepsake"), VMValue(-1)}), nullptr);
		EXPECT_EQ(Count("ApiKeepsake"), 4);
	}

	// Here the drop starts from the C++ method and not from a script wrapper, and must keep the
	// same rules: a part comes back as a new actor, the whole stack as the carried actor itself.
	TEST_F(InventoryApi, TheEngineDropsThroughTheScriptDrop)
	{
		Give("ApiToken", 5);
		AActor *carried = Probe->FindInventory(PClassInfo::FindClass("ApiToken"));
		ASSERT_NE(carried, nullptr);
		AActor *dropped = Probe->DropInventory(carried, 2);
		ASSERT_NE(dropped, nullptr);
		EXPECT_NE(dropped, carried);
		EXPECT_EQ(Field<int>(dropped, "Amount"), 2);
		EXPECT_EQ(Count("ApiToken"), 3);
		// With no amount given, the default argument drops all 3 that remain.
		EXPECT_EQ(Probe->DropInventory(carried), carried) << "the whole stack leaves as the item itself";
		EXPECT_EQ(Probe->Inv, nullptr);
	}

	TEST_F(InventoryApi, UsingAHealingItemHealsAndSpendsOneAndAPuzzleItemWithNothingToOpenStays)
	{
		auto use = [&](const char *cls) { return Call<int>(Probe, "UseItem", {Cls(cls)}) != 0; };
		// A flask heals 30, so 30 health becomes 60 and one of the two flasks is spent.
		Probe->health = 30;
		Give("ApiFlask", 2);
		ASSERT_EQ(Count("ApiFlask"), 2);
		EXPECT_TRUE(use("ApiFlask"));
		EXPECT_EQ(Probe->health, 60);
		EXPECT_EQ(Count("ApiFlask"), 1);
		// At full health the flask does nothing and is kept.
		Probe->health = 100;
		EXPECT_FALSE(use("ApiFlask"));
		EXPECT_EQ(Count("ApiFlask"), 1);
		// The last one used goes.
		Probe->health = 90;
		// 90 plus 30 would be 120, but healing stops at 100. The flask is spent even though part
		// of it is wasted.
		EXPECT_TRUE(use("ApiFlask"));
		EXPECT_EQ(Probe->health, 100);
		EXPECT_EQ(Count("ApiFlask"), 0);
		EXPECT_FALSE(use("ApiFlask")) << "nothing left to use";

		Give("ApiCog", 1);
		EXPECT_FALSE(use("ApiCog"));
		EXPECT_EQ(Count("ApiCog"), 1);
		// Another's item cannot be used.
		AActor *other = Map->Spawn("ApiProbe", 300, 300);
		// In UseOther the item is looked up on Probe and then handed to the other actor's
		// UseInventory, so the other actor is asked to use something it does not carry.
		EXPECT_FALSE(
		    Call<int>(Probe, "UseOther", {VMValue(static_cast<const void *>(other)), Cls("ApiCog")}));
		EXPECT_EQ(Count("ApiCog"), 1);
	}

	// Damage falls in a straight line with the distance to the victim's edge: 100 * (1 - 64 / 128)
	// = 50 for the middle one, and nothing at 128. The edge is the offset less the victim's radius
	// of 16, so 80 gives 64.
	TEST_F(InventoryApi, ExplodeHurtsFullyAtTheEdgeHalfAt64AndNotAtTheRadius)
	{
		AActor *bomb = Map->Spawn("ApiBomb", 300, 64);
		ASSERT_NE(bomb, nullptr);
		// Edge distances 0, 64 and 128 from the blast's centre.
		const double offsets[] = {16, 80, 144};
		const int expected[] = {100, 50, 0};
		AActor *victims[3];
		for (int i = 0; i < 3; i++)
		{
			victims[i] = Map->Spawn("ApiVictim", 300 + offsets[i], 64);
			ASSERT_NE(victims[i], nullptr);
		}
		// XF_NOTMISSILE: the bomb blames itself and, without XF_HURTSOURCE, is spared.
		const int hurt = Call<int>(bomb, "Blast", {VMValue(100), VMValue(128.0), VMValue(4)});
		// The return value counts the actors hurt: the first two victims. Probe, 236 units away,
		// is out of the blast and does not add to it.
		EXPECT_EQ(hurt, 2);
		for (int i = 0; i < 3; i++)
			EXPECT_EQ(1000 - victims[i]->health, expected[i]) << "offset " << offsets[i];
	}

	TEST_F(InventoryApi, AMonsterVolleyTurnsToItsTargetAndEachBulletHits)
	{
		// Due east of Probe, so that facing it means an angle of 0.
		AActor *victim = Map->Spawn("ApiVictim", 264, 64);
		ASSERT_NE(victim, nullptr);
		constexpr int NoRandom = 2, AimFacing = 1;
		// Nobody to aim at: nothing is fired.
		Probe->angle = 90;
		// The probe looks north with no target. Unchanged health and angle show that the call
		// neither fires nor turns.
		CallVoid(Probe, "Volley", {VMValue(3), VMValue(4), VMValue(NoRandom)});
		EXPECT_EQ(victim->health, 1000);
		EXPECT_DOUBLE_EQ(Probe->angle, 90);
		// It turns to its target first; three bullets of exactly 4 each.
		Probe->target = victim;
		CallVoid(Probe, "Volley", {VMValue(3), VMValue(4), VMValue(NoRandom)});
		EXPECT_NEAR(Probe->angle, 0, 1e-9);
		EXPECT_EQ(victim->health, 1000 - 12);
		// Along the facing, with nobody named, it still fires; each bullet 1 to 3 times its damage.
		Probe->target = nullptr;
		// Probe still faces angle 0 from the volley before, so shots along its facing reach the
		// victim. Without the NoRandom flag each bullet of 5 deals 5, 10 or 15, so two deal
		// between 10 and 30, in steps of 5.
		CallVoid(Probe, "Volley", {VMValue(2), VMValue(5), VMValue(AimFacing)});
		const int dealt = 1000 - 12 - victim->health;
		EXPECT_GE(dealt, 10);
		EXPECT_LE(dealt, 30);
		EXPECT_EQ(dealt % 5, 0);
	}

	TEST_F(InventoryApi, RandomSpawnerPicksByWeightAndPassesItsSpecialAndTid)
	{
		// 0 for nothing, 1 for the first entry's class, 2 for another.
		auto picked = [&](const char *spawnerClass)
		{
			// The spawner is asked for its choice directly and destroyed without a tick, so these
			// hundreds of draws leave no picked actors in the level for the search further down to
			// find.
			AActor *sp = Map->Spawn(spawnerClass, 64, 400);
			void *cls = Call<void *>(sp, "ChooseSpawn");
			sp->Destroy();
			return cls == nullptr ? 0 : cls == PClassInfo::FindClass("ApiPickA") ? 1 : 2;
		};
		int counts[3] = {0, 0, 0};
		// A fixed seed before each draw makes the counts the same on every run. The bounds leave
		// 40 either side of the expected 100.
		for (int seed = 1; seed <= 400; seed++)
		{
			CallVoid(Probe, "Seed", {VMValue(seed)});
			counts[picked("ApiSpawner")]++;
		}
		EXPECT_EQ(counts[0], 0);
		// Weights 1 and 3: about 100 of 400 are the first.
		EXPECT_GT(counts[1], 60);
		EXPECT_LT(counts[1], 140);
		int none = 0;
		for (int seed = 1; seed <= 200; seed++)
		{
			CallVoid(Probe, "Seed", {VMValue(seed)});
			none += picked("ApiMaybeSpawner") == 0;
		}
		// "None" and ApiPickB weigh 1 each, so about 100 of the 200 draws should spawn nothing.
		EXPECT_GT(none, 60);
		EXPECT_LT(none, 140);

		// Now a spawner does its real work: one tick has to replace it with the chosen actor and
		// hand over its special, arguments, tid and angle.
		AActor *spawner = Map->Spawn("ApiSpawner", 300, 100, 90);
		ASSERT_NE(spawner, nullptr);
		spawner->special = 80;
		spawner->args[0] = 12;
		spawner->args[4] = 3;
		spawner->ChangeTid(77);
		CallVoid(Probe, "TickOf", {VMValue(static_cast<const void *>(spawner))});
		EXPECT_TRUE(spawner->IsDestroyed());
		// Either class may have been drawn, so the second is looked for when the first is absent.
		AActor *made = CallActor(Probe, "FirstOf", {Cls("ApiPickA")});
		if (made == nullptr) made = CallActor(Probe, "FirstOf", {Cls("ApiPickB")});
		ASSERT_NE(made, nullptr);
		EXPECT_EQ(made->special, 80);
		EXPECT_EQ(made->args[0], 12);
		EXPECT_EQ(made->args[4], 3);
		EXPECT_EQ(made->tid, 77);
		EXPECT_DOUBLE_EQ(made->angle, 90);
	}

	TEST_F(InventoryApi, VelocityScaleAndDistanceHelpers)
	{
		// Relative velocities turn with the actor: at 90 degrees forward is +y and left is -x.
		Probe->angle = 90;
		// Starts at a value other than 0 in each direction, so that replacing the velocity gives a
		// different result from adding to it.
		Probe->Vel = DVector3(1, 1, 1);
		// Flag 1 makes the velocity relative to the facing and flag 2 replaces the old one:
		// forward 2 and up 3 at 90 degrees give (0, 2, 3).
		CallVoid(Probe, "ChangeVel", {VMValue(2.0), VMValue(0.0), VMValue(3.0), VMValue(1 | 2)});
		EXPECT_NEAR(Probe->Vel.X, 0, 1e-9);
		EXPECT_NEAR(Probe->Vel.Y, 2, 1e-9);
		EXPECT_NEAR(Probe->Vel.Z, 3, 1e-9);
		// Relative but added: left 1 is (-1, 0) at this angle, so (0, 2) becomes (-1, 2).
		CallVoid(Probe, "ChangeVel", {VMValue(0.0), VMValue(1.0), VMValue(0.0), VMValue(1)});
		EXPECT_NEAR(Probe->Vel.X, -1, 1e-9);
		EXPECT_NEAR(Probe->Vel.Y, 2, 1e-9);
		// Added, not replaced, without CVF_REPLACE; a non-finite value changes nothing.
		CallVoid(Probe, "ChangeVel",
		         {VMValue(std::numeric_limits<double>::quiet_NaN()), VMValue(0.0), VMValue(0.0), VMValue(2)});
		EXPECT_NEAR(Probe->Vel.X, -1, 1e-9);

		// Without usezero a y of 0 means the same scale as x, so both become 2; with it, 0 is
		// taken as the scale itself.
		CallVoid(Probe, "Rescale", {VMValue(2.0), VMValue(0.0), VMValue(false)});
		EXPECT_DOUBLE_EQ(Probe->Scale.X, 2);
		EXPECT_DOUBLE_EQ(Probe->Scale.Y, 2);
		CallVoid(Probe, "Rescale", {VMValue(3.0), VMValue(0.0), VMValue(true)});
		EXPECT_DOUBLE_EQ(Probe->Scale.Y, 0);

		const FName full("Full");
		FState *fullState = Probe->GetClass()->FindState(1, &full, true);
		EXPECT_EQ(Call<void *>(Probe, "Closer", {VMValue(1000.0), VMValue(false)}), nullptr) << "no target";
		AActor *other = Map->Spawn("ApiVictim", 164, 64);
		Probe->target = other;
		// The distance is measured between centres, 164 - 64 = 100, with no radius taken off, and
		// must be strictly less than the limit: 101 jumps and 100 does not.
		EXPECT_EQ(Call<void *>(Probe, "Closer", {VMValue(101.0), VMValue(false)}), fullState);
		EXPECT_EQ(Call<void *>(Probe, "Closer", {VMValue(100.0), VMValue(false)}), nullptr);
		other->pos.Z = 500;
		EXPECT_EQ(Call<void *>(Probe, "Closer", {VMValue(101.0), VMValue(false)}), nullptr) << "far above";
		// With noz set the height of 500 is left out and the flat distance of 100 counts again.
		EXPECT_EQ(Call<void *>(Probe, "Closer", {VMValue(101.0), VMValue(true)}), fullState);
		// Also strict: a health of 100 is below 101 but not below 100.
		EXPECT_EQ(Call<void *>(Probe, "Weaker", {VMValue(101)}), fullState);
		EXPECT_EQ(Call<void *>(Probe, "Weaker", {VMValue(100)}), nullptr);
	}

	TEST_F(InventoryApi, GivingACustomItemRunsItsPickupStatesForTheReceiver)
	{
		// The pickup states run with the receiver as the one who gets the items, so the 2 tokens
		// land on Probe. ApiGrant has no Use states and is not kept.
		EXPECT_TRUE(Give("ApiGrant", 1));
		EXPECT_EQ(Count("ApiToken"), 2);
		EXPECT_EQ(Count("ApiGrant"), 0) << "used up by its pickup";
		// Its pickup would need 99 tokens to jump; with 2 it falls through to Fail, so the gift is
		// refused and nothing is carried.
		EXPECT_FALSE(Give("ApiRefusal", 1));
		EXPECT_EQ(Count("ApiRefusal"), 0);
		EXPECT_TRUE(Give("ApiKeptGrant", 1));
		// The 2 tokens from ApiGrant plus 1 from ApiKeptGrant.
		EXPECT_EQ(Count("ApiToken"), 3);
		EXPECT_EQ(Count("ApiKeptGrant"), 1) << "kept for its Use states";
		EXPECT_EQ(Call<int>(Probe, "CountOf", {Cls("ApiGrant")}), 0)
		    << "a used-up item was left in the world";
	}
} // namespace
