// The actions on related actors, called as natives the way state code calls them: damage that
// heals or kills, kills filtered by class, removal rules, children and siblings, and the
// pointer rearrangement.
#include <gtest/gtest.h>

#include <climits>

#include "actionfixture.h"

namespace
{
	using namespace actiontest;

	using ActionRelated = ActionTest;

	VMValue Ptr(const void *p)
	{
		return VMValue(p);
	}

	// amount, type, flags, filter, species, src, inflict
	std::vector<VMValue> DamageArgs(int amount, int flags, PClassInfo *filter = nullptr)
	{
		return {VMValue(amount), Name("None"), VMValue(flags), Ptr(filter),
		        Name("None"),    VMValue(0),   VMValue(0)};
	}

	TEST_F(ActionRelated, DamageHealsWhenNegativeAndKillsWhateverTheHealth)
	{
		FActionMap map(ActionMap);
		AActor *self = map.Spawn("ActionProbe", 64, 64);
		self->health = 50;
		CallVoid(self, "A_DamageSelf", DamageArgs(-20, 0));
		EXPECT_EQ(self->health, 70);
		CallVoid(self, "A_DamageSelf", DamageArgs(0, 0));
		EXPECT_EQ(self->health, 70);

		AActor *target = map.Spawn("ActionProbe", 128, 64);
		self->target = target;
		target->health = 12345;
		CallVoid(self, "A_DamageTarget", DamageArgs(0, 4));
		EXPECT_LE(target->health, 0) << "a kill adds the target's own health";

		// A kill on top of the largest amount must not wrap round into a heal.
		AActor *tough = map.Spawn("ActionProbe", 192, 64);
		self->target = tough;
		tough->health = INT_MAX;
		CallVoid(self, "A_DamageTarget", DamageArgs(INT_MAX, 4));
		EXPECT_LE(tough->health, 0);
	}

	TEST_F(ActionRelated, KillsAndRemovalsOfChildrenFollowTheFilterAndTheRules)
	{
		FActionMap map(ActionMap);
		AActor *master = map.Spawn("ActionProbe", 64, 64);
		PClassInfo *probe = PClassInfo::FindClass("ActionProbe");
		AActor *child = map.Spawn("ActionProbe", 128, 64);
		AActor *other = map.Spawn("ChainItem", 192, 64);
		other->flags |= AF1_SHOOTABLE;
		other->health = 10;
		child->master = other->master = master;
		// type, flags, filter, species, src, inflict: 16 inverts the class test.
		CallVoid(master, "A_KillChildren",
		         {Name("None"), VMValue(16), Ptr(probe), Name("None"), VMValue(0), VMValue(0)});
		EXPECT_GT(child->health, 0) << "of the filter class";
		EXPECT_LE(other->health, 0);

		// Living children stay unless all are asked for; a monster stays under flag 2.
		child->flags3 |= AF3_ISMONSTER;
		CallVoid(master, "A_RemoveChildren", {VMValue(0), VMValue(0), Ptr(nullptr), Name("None")});
		EXPECT_FALSE(child->IsDestroyed());
		CallVoid(master, "A_Remove", {VMValue(0), VMValue(2), Ptr(nullptr), Name("None")});
		EXPECT_FALSE(master->IsDestroyed());
		CallVoid(master, "A_RemoveChildren", {VMValue(1), VMValue(2), Ptr(nullptr), Name("None")});
		EXPECT_FALSE(child->IsDestroyed());
		CallVoid(master, "A_RemoveChildren", {VMValue(1), VMValue(0), Ptr(nullptr), Name("None")});
		EXPECT_TRUE(child->IsDestroyed());

		AActor *orphan = map.Spawn("ActionProbe", 256, 64);
		orphan->flags3 |= AF3_ISMONSTER;
		AActor *lonely = map.Spawn("ActionProbe", 320, 64);
		lonely->flags3 |= AF3_ISMONSTER;
		CallVoid(orphan, "A_RemoveSiblings", {VMValue(1), VMValue(8), Ptr(nullptr), Name("None")});
		EXPECT_FALSE(lonely->IsDestroyed()) << "without a master there are no siblings";
		CallVoid(orphan, "A_Remove", {VMValue(0), VMValue(8), Ptr(nullptr), Name("None")});
		EXPECT_TRUE(orphan->IsDestroyed());
	}

	TEST_F(ActionRelated, RearrangedPointersComeFromThePointersAsTheyWere)
	{
		FActionMap map(ActionMap);
		AActor *self = map.Spawn("ActionProbe", 64, 64);
		AActor *t = map.Spawn("ActionProbe", 128, 64);
		AActor *m = map.Spawn("ActionProbe", 192, 64);
		AActor *r = map.Spawn("ActionProbe", 256, 64);
		self->target = t;
		self->master = m;
		self->tracer = r;
		CallVoid(self, "A_RearrangePointers", {VMValue(8), VMValue(2), VMValue(4), VMValue(0)});
		EXPECT_EQ(self->target, r);
		EXPECT_EQ(self->master, t);
		EXPECT_EQ(self->tracer, m);
		CallVoid(self, "A_RearrangePointers", {VMValue(1), VMValue(0), VMValue(1), VMValue(0)});
		EXPECT_EQ(self->target, nullptr);
		EXPECT_EQ(self->master, t) << "0 leaves the master";
		EXPECT_EQ(self->tracer, nullptr);

		// A pointer that would name the recipient itself is stored as null.
		t->target = self;
		CallVoid(self, "A_TransferPointer", {VMValue(4), VMValue(0), VMValue(2), VMValue(8), VMValue(0)});
		EXPECT_EQ(self->tracer, nullptr);
	}
} // namespace

namespace
{
	using namespace actiontest;

	// A corpse that can be raised: dead, in its last state, and with a Raise state.
	AActor *Corpse(FActionMap &map, double x, double y)
	{
		AActor *a = map.Spawn("RaisableProbe", x, y);
		a->health = 0;
		a->flags |= AF1_CORPSE;
		a->flags &= ~(AF1_SOLID | AF1_SHOOTABLE);
		a->tics = -1;
		return a;
	}

	TEST_F(ActionRelated, TheRaiseFamilyBringsBackItsSelfMasterChildrenOrSiblings)
	{
		FActionMap map(ActionMap);
		AActor *master = Corpse(map, 64, 64);
		AActor *self = map.Spawn("ActionProbe", 128, 128);
		AActor *sibling = Corpse(map, 400, 64);
		AActor *child = Corpse(map, 64, 400);
		self->master = sibling->master = master;
		child->master = self;

		EXPECT_EQ(Call<int>(self, "A_RaiseSelf", {VMValue(0)}), 0) << "a living actor is not raised";
		CallVoid(self, "A_RaiseSiblings", {VMValue(0)});
		EXPECT_GT(sibling->health, 0);
		EXPECT_LE(master->health, 0) << "the master is no sibling";
		CallVoid(self, "A_RaiseChildren", {VMValue(0)});
		EXPECT_GT(child->health, 0);
		CallVoid(self, "A_RaiseMaster", {VMValue(0)});
		EXPECT_GT(master->health, 0);

		AActor *alone = Corpse(map, 400, 400);
		EXPECT_EQ(Call<int>(alone, "A_RaiseSelf", {VMValue(0)}), 1);
		EXPECT_GT(alone->health, 0);
		// Without a master, siblings and master are nobody.
		AActor *orphan = Corpse(map, 300, 400);
		CallVoid(alone, "A_RaiseSiblings", {VMValue(0)});
		CallVoid(alone, "A_RaiseMaster", {VMValue(0)});
		EXPECT_LE(orphan->health, 0);
	}
} // namespace
