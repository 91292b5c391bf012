// The state builder: label texts and old death names, frame characters, jumps (Goto with class
// qualifiers and offsets, Loop, Stop, Wait, Fail), label aliases, inherited and stopped labels,
// the installed sorted lists and the errors a definition can raise.
#include <gtest/gtest.h>

#include <string>

#include "actortest.h"
#include "engineerrors.h"

using namespace ActorTest;

namespace
{
	std::string Names(const char *text)
	{
		std::string out;
		for (FName n : MakeStateNameList(text))
		{
			if (!out.empty()) out += '.';
			out += n.GetChars();
		}
		return out;
	}

	TEST(StateNames, DottedLabelsSplitAndOldDeathNamesBecomeChildrenOfDeath)
	{
		const struct
		{
			const char *text;
			const char *names;
		} cases[] = {
		    {"Death.Fire", "Death.Fire"},
		    {"Burn", "Death.Fire"},
		    {"Ice", "Death.Ice"},
		    {"Disintegrate", "Death.Disintegrate"},
		    {"XDeath", "Death.Extreme"},
		    {"xdeath", "Death.Extreme"},
		    {"Pain..Fire.", "Pain.Fire"},
		    {"Spawn.Burn", "Spawn.Burn"}, // only the first part
		    {"", ""},
		};
		for (const auto &c : cases)
		{
			EXPECT_EQ(Names(c.text), c.names) << c.text;
		}
	}

	TEST(StateFrames, FrameCharactersGiveFrameNumbersAndSameFrameMarks)
	{
		const struct
		{
			const char *frames;
			const char *expect; // frame numbers, '#' marking the same-frame flag
			bool bad;
		} cases[] = {
		    {"AB#D", "0 1 1# 3", false},
		    {"abc", "0 1 2", false},
		    {"Z[\\]", "25 26 27 28", false},
		    {"^", "27", false},
		    {"#A", "0# 0", false},
		    {"A1B", "0 0 1", true},
		    {"@", "0", true},
		};
		PClassInfo *cls = MakeActorClass(UniqueName("FrameActor").c_str());
		for (const auto &c : cases)
		{
			FStateDefinitions defs;
			defs.MakeStateDefines(cls);
			FState tmpl;
			tmpl.StateFlags = STF_NODELAY;
			const int added = defs.AddStates(&tmpl, c.frames, FSourceLocation());
			EXPECT_EQ(added, c.bad ? -int(strlen(c.frames)) : int(strlen(c.frames))) << c.frames;
			std::string got;
			for (unsigned i = 0; i < defs.GetStates().Size(); i++)
			{
				const FState &s = defs.GetStates()[i];
				if (!got.empty()) got += ' ';
				got += std::to_string(s.Frame);
				if (s.StateFlags & STF_SAMEFRAME) got += '#';
				// Only the first state of a run keeps NoDelay.
				EXPECT_EQ((s.StateFlags & STF_NODELAY) != 0, i == 0) << c.frames << " state " << i;
			}
			EXPECT_EQ(got, c.expect) << c.frames;
		}
	}

	TEST(StateBuilder, JumpsResolveWithinTheClass)
	{
		const struct
		{
			const char *source;
			const char *chain;
		} cases[] = {
		    // A run ending without a jump continues with the next state; the last wraps to the first.
		    {"Spawn:\nTROO AB\n", "0>1 1>0"},
		    {"Spawn:\nTROO AB\nLoop\nSee:\nTROO CD\nLoop\n", "0>1 1>0 2>3 3>2"},
		    {"Spawn:\nTROO A\nStop\n", "0>-"},
		    {"Spawn:\nTROO AB\nWait\n", "0>1 1>1"},
		    {"Spawn:\nTROO AB\nFail\n", "0>1 1>1"},
		    {"Spawn:\nTROO A\nGoto See\nSee:\nTROO BC\nGoto See+1\n", "0>1 1>2 2>2"},
		    {"Spawn:\nTROO A\nGoto See+0x1\nSee:\nTROO BC\nStop\n", "0>2 1>2 2>-"},
		    // A run that ended before a label followed directly by a jump continues at its target.
		    {"Spawn:\nTROO A\nSee:\nGoto Spawn\n", "0>0"},
		};
		for (const auto &c : cases)
		{
			PClassInfo *cls = MakeActorClass(UniqueName("JumpActor").c_str());
			Define(cls, c.source);
			EXPECT_EQ(Chain(cls), c.chain) << c.source;
		}
	}

	TEST(StateBuilder, LabelsPointAtTheNextStateAndAliasesFollowTheirJump)
	{
		PClassInfo *cls = MakeActorClass(UniqueName("LabelActor").c_str());
		Define(cls, "Spawn:\nIdle:\nTROO AB\nLoop\n"
		            "See:\nTROO CD\nLoop\n"
		            "Missile:\nGoto See+1\n"
		            "Death:\nTROO E\nStop\n"
		            "Death.Fire:\nTROO F\nStop\n"
		            "Pain:\nStop\n");
		const std::string name = cls->GetTypeName();
		EXPECT_EQ(Label(cls, "Spawn"), name + ".0");
		EXPECT_EQ(Label(cls, "Idle"), name + ".0");
		EXPECT_EQ(Label(cls, "Missile"), name + ".3");
		EXPECT_EQ(Label(cls, "Burn"), name + ".5");
		EXPECT_EQ(Label(cls, "Death.Fire"), name + ".5");
		// A label stopped at once is left out of the installed list.
		EXPECT_EQ(Label(cls, "Pain"), "none");
		EXPECT_EQ(cls->GetActorInfo()->NumOwnedStates, 6);
	}

	TEST(StateBuilder, SubclassesInheritLabelsReachSuperAndHideStoppedOnes)
	{
		PClassInfo *parent = MakeActorClass(UniqueName("ParentActor").c_str());
		Define(parent, "Spawn:\nTROO A\nLoop\nSee:\nTROO ABCD\nLoop\nPain:\nTROO E\nGoto See\n");
		PClassInfo *child = MakeActorClass(UniqueName("ChildActor").c_str(), parent);
		Define(child, "Missile:\nTROO F\nGoto Super::See+2\nPain:\nStop\n");
		const std::string p = parent->GetTypeName();
		EXPECT_EQ(Label(child, "Spawn"), p + ".0");
		EXPECT_EQ(Label(child, "See"), p + ".1");
		EXPECT_EQ(Chain(child), "0>" + p + ".3");
		EXPECT_EQ(Label(child, "Pain"), "none");
		EXPECT_EQ(Label(parent, "Pain"), p + ".5");

		// A qualifier naming the class's own ancestor reads that class's installed labels.
		PClassInfo *grandchild = MakeActorClass(UniqueName("GrandchildActor").c_str(), child);
		Define(grandchild, (std::string("Spawn:\nTROO G\nGoto ") + p + "::Pain\n").c_str());
		EXPECT_EQ(Chain(grandchild), "0>" + p + ".5");
	}

	TEST(StateBuilder, AClassWithoutSpawnGetsTheBaseSpawnStateAndTheDefaultsCacheTheirStates)
	{
		PClassInfo *actor = EnsureActorClass();
		PClassInfo *cls = MakeActorClass(UniqueName("NoSpawnActor").c_str());
		Define(cls, "See:\nTROO A\nLoop\nMelee:\nTROO B\nStop\n");
		auto field = [](PClassInfo *c, const char *name)
		{
			auto *f = static_cast<PField *>(c->FindSymbol(FName(name), true));
			return *reinterpret_cast<FState **>(c->Defaults + f->Offset);
		};
		const ActorInfo *info = cls->GetActorInfo();
		EXPECT_EQ(Label(cls, "Spawn"), "Actor.0");
		EXPECT_EQ(field(cls, "SpawnState"), field(actor, "SpawnState"));
		EXPECT_EQ(field(cls, "SeeState"), &info->OwnedStates[0]);
		EXPECT_EQ(field(cls, "MeleeState"), &info->OwnedStates[1]);
		EXPECT_EQ(field(cls, "MissileState"), nullptr);
	}
} // namespace
