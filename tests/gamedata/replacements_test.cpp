// Replacement links: chains resolve transitively and cycles end, the current skill's pairs apply
// once (names that are no class are reported and dropped), and the level's event handlers can
// change or settle the answer.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "actortest.h"
#include "framework/utility/services/eventhandlerservice.h"
#include "simulation/gamedata/actors/replacements.h"
#include "simulation/gamedata/mapinfo/skills.h"

using ActorTest::MakeActorClass;
using ActorTest::UniqueName;

namespace
{
	// Classes A, B, C ... with unique names; Name(i) is the name of class i.
	struct Classes
	{
		std::vector<PClassInfo *> List;
		explicit Classes(int count)
		{
			for (int i = 0; i < count; i++)
				List.push_back(MakeActorClass(UniqueName("Repl").c_str()));
		}
		PClassInfo *operator[](int i) const { return List[i]; }
		FName Name(int i) const { return List[i]->TypeName; }
	};

	// Event handlers that answer from a table: for a class, the replacement to put in (or leave
	// unchanged) and whether the answer is final.
	struct FakeHandlers : FNullEventHandlerService
	{
		struct Answer
		{
			PClassInfo *Value;
			bool Final;
		};
		std::map<PClassInfo *, Answer> Forward, Backward;
		int Asked = 0;
		bool CheckReplacement(FLevelLocals *, PClassInfo *cls, PClassInfo *&replacement) override
		{
			Asked++;
			auto it = Forward.find(cls);
			if (it == Forward.end()) return false;
			replacement = it->second.Value;
			return it->second.Final;
		}
		bool CheckReplacee(FLevelLocals *, PClassInfo *&replacee, PClassInfo *cls) override
		{
			Asked++;
			auto it = Backward.find(cls);
			if (it == Backward.end()) return false;
			replacee = it->second.Value;
			return it->second.Final;
		}
	};

	class Replacements : public ::testing::Test
	{
	protected:
		TDynArray<SkillInfo> SavedSkills;
		// Without a `skill` CVar in this program the current skill is the first of the list.
		SkillInfo &Skill()
		{
			SkillInfo skill;
			skill.Name = FName("Nightmarish");
			SkillInfos.Clear();
			SkillInfos.Push(skill);
			return SkillInfos[0];
		}
		void SetUp() override
		{
			SavedSkills = SkillInfos;
			SkillInfos.Clear();
		}
		void TearDown() override
		{
			SkillInfos = SavedSkills;
			EventHandlerService.Install(nullptr);
		}
	};
} // namespace

TEST_F(Replacements, SetReplacementLinksOnlyActorClasses)
{
	Classes c(2);
	EXPECT_TRUE(SetReplacement(c[0], NAME_None));
	EXPECT_EQ(c[0]->GetActorInfo()->Replacee, nullptr);
	EXPECT_FALSE(SetReplacement(c[0], FName("NoSuchClassAnywhere")));
	EXPECT_FALSE(SetReplacement(c[0], NAME_Object));
	EXPECT_EQ(c[0]->GetActorInfo()->Replacee, nullptr);
	ASSERT_TRUE(SetReplacement(c[0], c.Name(1)));
	EXPECT_EQ(c[1]->GetActorInfo()->Replacement, c[0]);
	EXPECT_EQ(c[0]->GetActorInfo()->Replacee, c[1]);
}

TEST_F(Replacements, ChainsResolveBothWays)
{
	// 0 replaces 1, 1 replaces 2.
	Classes c(3);
	ASSERT_TRUE(SetReplacement(c[0], c.Name(1)));
	ASSERT_TRUE(SetReplacement(c[1], c.Name(2)));
	const int forward[] = {0, 0, 0};
	const int backward[] = {2, 2, 2};
	for (int i = 0; i < 3; i++)
	{
		EXPECT_EQ(c[i]->GetReplacement(nullptr), c[forward[i]]) << i;
		EXPECT_EQ(c[i]->GetReplacee(nullptr), c[backward[i]]) << i;
	}
	// The links are as they were after the look-ups.
	EXPECT_EQ(c[2]->GetActorInfo()->Replacement, c[1]);
	EXPECT_EQ(c[1]->GetActorInfo()->Replacement, c[0]);
	EXPECT_EQ(c[0]->GetActorInfo()->Replacee, c[1]);
	// A class that is no actor is its own replacement.
	EXPECT_EQ(RUNTIME_CLASS(DObject)->GetReplacement(nullptr), RUNTIME_CLASS(DObject));
}

TEST_F(Replacements, CyclesEndAfterOnePass)
{
	// Two classes replacing each other, and three in a ring: each look-up comes back to the class
	// it started from, and every link is restored.
	for (int size : {2, 3})
	{
		Classes c(size);
		for (int i = 0; i < size; i++)
			c[i]->GetActorInfo()->Replacement = c[(i + 1) % size];
		for (int i = 0; i < size; i++)
			c[i]->GetActorInfo()->Replacee = c[(i + size - 1) % size];
		for (int i = 0; i < size; i++)
		{
			EXPECT_EQ(c[i]->GetReplacement(nullptr), c[i]) << size << " " << i;
			EXPECT_EQ(c[i]->GetReplacee(nullptr), c[i]) << size << " " << i;
		}
		for (int i = 0; i < size; i++)
		{
			EXPECT_EQ(c[i]->GetActorInfo()->Replacement, c[(i + 1) % size]);
			EXPECT_EQ(c[i]->GetActorInfo()->Replacee, c[(i + size - 1) % size]);
		}
	}
}

TEST_F(Replacements, ASkillReplacesOnceThenTheClassLinksFollow)
{
	// 0 is replaced by 1 on the skill; 1's class replacement 2 still applies, 2's skill pair does not.
	Classes c(4);
	ASSERT_TRUE(SetReplacement(c[2], c.Name(1)));
	ASSERT_TRUE(SetReplacement(c[3], c.Name(0)));
	SkillInfo &skill = Skill();
	skill.SetReplacement(c.Name(0), c.Name(1));
	skill.SetReplacement(c.Name(2), c.Name(3));
	skill.SetReplacedBy(c.Name(2), c.Name(0));
	// The skill's pair goes before 0's own replacement by 3.
	EXPECT_EQ(c[0]->GetReplacement(nullptr), c[2]);
	EXPECT_EQ(c[0]->GetReplacement(nullptr, false), c[3]);
	// Backward: 2 stands in for 1 by its link; on the skill it stands in for 0.
	EXPECT_EQ(c[2]->GetReplacee(nullptr), c[0]);
	EXPECT_EQ(c[2]->GetReplacee(nullptr, false), c[1]);
	EXPECT_EQ(SkillInfos[0].GetReplacement(c.Name(0)), c.Name(1));
	// A skill index outside the list: no skill replaces anything.
	SkillInfos.Clear();
	EXPECT_EQ(c[0]->GetReplacement(nullptr), c[3]);
}

TEST_F(Replacements, ASkillNamingNoClassIsReportedAndDropped)
{
	Classes c(2);
	ASSERT_TRUE(SetReplacement(c[1], c.Name(0)));
	SkillInfo &skill = Skill();
	skill.SetReplacement(c.Name(0), FName("GhostOfAClass"));
	skill.SetReplacedBy(FName("GhostOfAClass"), c.Name(0));
	skill.SetReplacedBy(c.Name(0), FName("GhostOfAClass"));
	skill.SetReplacement(FName("GhostOfAClass"), c.Name(0));
	// A class that is no actor is ignored without a message; the class links apply.
	skill.SetReplacement(c.Name(1), NAME_Object);
	ObjTest::FCapture capture;
	EXPECT_EQ(c[0]->GetReplacement(nullptr), c[1]);
	const std::string name0 = c.Name(0).GetChars();
	EXPECT_EQ(capture.Take(),
	          "Warning: incorrect actor name in definition of skill Nightmarish: \nclass " + name0 +
	              " is replaced by non-existent class GhostOfAClass\nSkill replacement will be "
	              "ignored for this actor.\n");
	EXPECT_EQ(c[0]->GetReplacee(nullptr), c[0]);
	EXPECT_EQ(capture.Take(),
	          "Warning: incorrect actor name in definition of skill Nightmarish: \nnon-existent "
	          "class GhostOfAClass is replaced by class " +
	              name0 + "\nSkill replacement will be ignored for this actor.\n");
	// Both pairs are gone in both directions.
	EXPECT_EQ(skill.GetReplacement(c.Name(0)), NAME_None);
	EXPECT_EQ(skill.GetReplacedBy(FName("GhostOfAClass")), NAME_None);
	EXPECT_EQ(skill.GetReplacedBy(c.Name(0)), NAME_None);
	EXPECT_EQ(skill.GetReplacement(FName("GhostOfAClass")), NAME_None);
	// Dropped: the next look-up says nothing.
	EXPECT_EQ(c[0]->GetReplacement(nullptr), c[1]);
	EXPECT_EQ(capture.Take(), "");
	EXPECT_EQ(c[1]->GetReplacement(nullptr), c[1]);
	EXPECT_EQ(capture.Take(), "");
}

TEST_F(Replacements, EventHandlersChangeOrSettleTheAnswer)
{
	// 1 replaces 0, 2 replaces 3.
	Classes c(5);
	ASSERT_TRUE(SetReplacement(c[1], c.Name(0)));
	ASSERT_TRUE(SetReplacement(c[2], c.Name(3)));
	FakeHandlers handlers;
	EventHandlerService.Install(&handlers);
	// The handlers only pass the level on; which one it is does not matter here.
	alignas(16) static char levelstorage[16];
	FLevelLocals *const level = reinterpret_cast<FLevelLocals *>(levelstorage);
	struct Case
	{
		const char *what;
		int cls;
		int value; // -1: none
		bool final;
		int expected;
	};
	const Case cases[] = {
	    {"not asked: the links", 0, -2, false, 1},
	    {"a changed answer is followed further", 0, 3, false, 2},
	    {"a final answer is taken as it is", 0, 3, true, 3},
	    {"a final none is the class itself", 0, -1, true, 0},
	    {"a removed replacement", 0, -1, false, 0},
	    {"a replacement for a class without one", 4, 1, false, 1},
	};
	for (const Case &k : cases)
	{
		handlers.Forward.clear();
		if (k.value != -2) handlers.Forward[c[k.cls]] = {k.value >= 0 ? c[k.value] : nullptr, k.final};
		EXPECT_EQ(c[k.cls]->GetReplacement(level), c[k.expected]) << k.what;
	}
	// Without a level nobody is asked.
	handlers.Asked = 0;
	handlers.Forward[c[0]] = {c[3], true};
	EXPECT_EQ(c[0]->GetReplacement(nullptr), c[1]);
	EXPECT_EQ(handlers.Asked, 0);

	handlers.Backward[c[1]] = {c[4], true};
	EXPECT_EQ(c[1]->GetReplacee(level), c[4]);
	handlers.Backward[c[1]] = {nullptr, false};
	EXPECT_EQ(c[1]->GetReplacee(level), c[1]);
	handlers.Backward.clear();
	EXPECT_EQ(c[2]->GetReplacee(level), c[3]);
}
