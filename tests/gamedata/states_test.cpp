// The state builder: label texts and old death names, frame characters, jumps (Goto with class
// qualifiers and offsets, Loop, Stop, Wait, Fail), label aliases, inherited and stopped labels,
// the installed sorted lists and the errors a definition can raise.
#include <gtest/gtest.h>

#include <string>

#include "actortest.h"
#include "framework/utility/engineerrors.h"

using namespace ActorTest;

namespace
{
	// Joins the parsed names with dots again, so an empty list gives an empty string.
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
		// Old names match in any case and come out in the new spelling. Empty parts between or
		// after dots are dropped, so "Pain..Fire." has two names.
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
		// A frame number is the character's distance from A, with lower case read as upper: Z is
		// 25 and the backslash 27, for which ^ is a second spelling. A # repeats the frame before
		// it, or 0 at the start of a run. A bad character still adds a state, with frame 0.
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
			// A fresh builder for each row, so that its state list holds this run alone.
			FStateDefinitions defs;
			defs.MakeStateDefines(cls);
			FState tmpl;
			tmpl.StateFlags = STF_NODELAY;
			const int added = defs.AddStates(&tmpl, c.frames, FSourceLocation());
			// The size of the result is the number of states added and its sign tells of a bad
			// character: "A1B" adds three states and returns -3.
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
			// Each state's index and that of its successor; "-" stands for no next state. In the
			// Goto See+1 row See is at 1, so the last state, 2, goes to 1 + 1 and repeats itself.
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
		// The frames take indices 0 to 5: AB, CD, E and F. Missile and Pain have no frames and so
		// add no states.
		Define(cls, "Spawn:\nIdle:\nTROO AB\nLoop\n"
		            "See:\nTROO CD\nLoop\n"
		            "Missile:\nGoto See+1\n"
		            "Death:\nTROO E\nStop\n"
		            "Death.Fire:\nTROO F\nStop\n"
		            "Pain:\nStop\n");
		const std::string name = cls->GetTypeName();
		EXPECT_EQ(Label(cls, "Spawn"), name + ".0");
		EXPECT_EQ(Label(cls, "Idle"), name + ".0");
		// See is at 2, so See+1 is state 3; the label points straight at its target.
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
		// Spawn is state 0, See 1 to 4 and Pain 5.
		Define(parent, "Spawn:\nTROO A\nLoop\nSee:\nTROO ABCD\nLoop\nPain:\nTROO E\nGoto See\n");
		PClassInfo *child = MakeActorClass(UniqueName("ChildActor").c_str(), parent);
		Define(child, "Missile:\nTROO F\nGoto Super::See+2\nPain:\nStop\n");
		const std::string p = parent->GetTypeName();
		EXPECT_EQ(Label(child, "Spawn"), p + ".0");
		EXPECT_EQ(Label(child, "See"), p + ".1");
		// Super::See+2 counts from the parent's See at 1 and arrives at the parent's state 3.
		EXPECT_EQ(Chain(child), "0>" + p + ".3");
		EXPECT_EQ(Label(child, "Pain"), "none");
		// The stop hides Pain in the child only; the parent's installed list stays as it was.
		EXPECT_EQ(Label(parent, "Pain"), p + ".5");

		// A qualifier naming the class's own ancestor reads that class's installed labels.
		PClassInfo *grandchild = MakeActorClass(UniqueName("GrandchildActor").c_str(), child);
		// The child in between has stopped Pain, yet the jump succeeds because the qualifier reads
		// the parent's labels directly.
		Define(grandchild, (std::string("Spawn:\nTROO G\nGoto ") + p + "::Pain\n").c_str());
		EXPECT_EQ(Chain(grandchild), "0>" + p + ".5");
	}

	TEST(StateBuilder, AClassWithoutSpawnGetsTheBaseSpawnStateAndTheDefaultsCacheTheirStates)
	{
		PClassInfo *actor = EnsureActorClass();
		PClassInfo *cls = MakeActorClass(UniqueName("NoSpawnActor").c_str());
		Define(cls, "See:\nTROO A\nLoop\nMelee:\nTROO B\nStop\n");
		// Reads a state pointer out of a class's defaults at the offset of the named field. The
		// name must be that of an existing field, as the symbol is used unchecked.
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
		// A label defined nowhere leaves its cached state null.
		EXPECT_EQ(field(cls, "MissileState"), nullptr);
	}
} // namespace

namespace
{
	// The recoverable error a definition raises when its class is finished, or "" when none.
	std::string FinishError(PClassInfo *cls, const char *source, std::string *printed = nullptr)
	{
		// Opened before the builder does anything, so that text printed while finishing is caught
		// too.
		ObjTest::FCapture capture;
		FStateDefinitions defs;
		// The builder starts from the parent's labels, because cls has none installed yet.
		defs.MakeStateDefines(cls->ParentClass);
		// The source itself must be accepted, so an error caught below comes from finishing or
		// installing and not from parsing.
		EXPECT_EQ(Feed(defs, source), "");
		std::string error;
		try
		{
			// Finishing comes first and installing second; if the first throws, nothing is
			// installed.
			defs.FinishStates(cls);
			defs.InstallStates(cls, reinterpret_cast<DObject *>(cls->Defaults));
		}
		catch (const CRecoverableError &e)
		{
			error = e.what();
		}
		if (printed != nullptr) *printed = capture.Take();
		return error;
	}

	TEST(StateBuilder, BadJumpsRaiseTheirErrorsWhenTheClassIsFinished)
	{
		// These classes have fixed names, not unique ones, because the sources and messages below
		// spell them out.
		PClassInfo *parent = MakeActorClass("JumpErrorParent");
		Define(parent, "Spawn:\nTROO AB\nLoop\n");
		PClassInfo *unrelated = MakeActorClass("JumpErrorUnrelated");
		Define(unrelated, "Spawn:\nTROO A\nStop\n");
		if (RUNTIME_CLASS(DObject)->VMType == nullptr) NewClassType(RUNTIME_CLASS(DObject));
		// Derived from DObject directly, which makes it a known class that is not an actor and
		// sets it apart from the unknown one.
		RUNTIME_CLASS(DObject)->CreateDerivedClass(FName("JumpErrorNotActor"), sizeof(DObject));

		// In the messages %s stands for the class under test, whose unique name is known only
		// inside the loop. The parent owns states 0 and 1, so Super::Spawn+5 leaves them. In Goto
		// Spawn+2 the class owns two states as well, and 0 + 2 is one past the last. A bad jump
		// straight after a label is reported by the label's name, as no state carries it.
		const struct
		{
			const char *source;
			const char *error;
		} cases[] = {
		    {"Spawn:\nTROO A\nGoto NoSuchClass::Spawn\n", "NoSuchClass is an unknown class."},
		    {"Spawn:\nTROO A\nGoto JumpErrorNotActor::Spawn\n",
		     "JumpErrorNotActor is not an actor class, so it has no states."},
		    {"Spawn:\nTROO A\nGoto JumpErrorUnrelated::Spawn\n",
		     "%s is not derived from JumpErrorUnrelated so cannot access its states."},
		    {"Spawn:\nTROO A\nGoto Nowhere+1\n", "Attempt to get invalid state Nowhere from actor %s."},
		    {"Spawn:\nTROO A\nGoto Super::Nowhere+1\n",
		     "Attempt to get invalid state Nowhere from actor JumpErrorParent."},
		    // The safe forms: a Loop no label precedes, and offsets that leave the owning states.
		    {"TROO AB\nLoop\n", "State %s.1 loops back, but no label precedes it"},
		    {"Spawn:\nTROO AB\nGoto Spawn+2\n",
		     "State %s.1 jumps to Spawn+2, which lies outside the states of %s"},
		    {"Spawn:\nTROO A\nGoto Super::Spawn+5\n",
		     "State %s.0 jumps to Super::Spawn+5, which lies outside the states of JumpErrorParent"},
		    {"Spawn:\nTROO A\nSee:\nGoto Spawn+1\n",
		     "Label See jumps to Spawn+1, which lies outside the states of %s"},
		};
		for (const auto &c : cases)
		{
			PClassInfo *cls = MakeActorClass(UniqueName("JumpErrorChild").c_str(), parent);
			std::string expect = c.error;
			for (size_t at; (at = expect.find("%s")) != std::string::npos;)
				expect.replace(at, 2, cls->GetTypeName());
			EXPECT_EQ(FinishError(cls, c.source), expect) << c.source;
		}
	}

	TEST(StateBuilder, AJumpToAMissingLabelWithoutOffsetPrintsAndStops)
	{
		PClassInfo *cls = MakeActorClass(UniqueName("MissingLabelActor").c_str());
		std::string printed;
		EXPECT_EQ(FinishError(cls, "Spawn:\nTROO A\nGoto Nowhere\n", &printed), "");
		// G is not a hexadecimal digit, so the escape ends before it; a letter from A to F there
		// would become part of the character's number.
		EXPECT_EQ(printed, std::string("\x1cGAttempt to get invalid state Nowhere from actor ") +
		                       cls->GetTypeName() + ".\n");
		// The jump that could not be resolved has become a stop.
		EXPECT_EQ(Chain(cls), "0>-");
	}

	TEST(StateBuilder, LabelsThatJumpToEachOtherAreACircleNotAHang)
	{
		PClassInfo *cls = MakeActorClass(UniqueName("CircleActor").c_str());
		// See and Pain each hold only a jump to the other, so following them never reaches a
		// state.
		const std::string error =
		    FinishError(cls, "Spawn:\nTROO A\nStop\nSee:\nGoto Pain\nPain:\nGoto See\n");
		EXPECT_NE(error.find("jumps in a circle"), std::string::npos) << error;
	}

	TEST(StateBuilder, JumpsBeforeAnyStateOrLabelAreRefused)
	{
		FStateDefinitions defs;
		defs.MakeStateDefines(nullptr);
		EXPECT_FALSE(defs.SetGotoLabel("Spawn"));
		EXPECT_FALSE(defs.SetStop());
		EXPECT_FALSE(defs.SetWait());
		EXPECT_FALSE(defs.SetLoop());
		// After a label alone, only Goto and Stop have something to end.
		defs.AddStateLabel("Spawn");
		EXPECT_FALSE(defs.SetWait());
		EXPECT_FALSE(defs.SetLoop());
		EXPECT_TRUE(defs.SetStop());
	}

	TEST(StateBuilder, InstallingWithoutDefaultsIsAnError)
	{
		PClassInfo *cls = MakeActorClass(UniqueName("NoDefaultsActor").c_str());
		FStateDefinitions defs;
		defs.MakeStateDefines(nullptr);
		// The first call checks the type of the exception and that it is thrown at all; the second
		// repeats it to read the message, since the handler alone would pass silently if nothing
		// were thrown.
		EXPECT_THROW(defs.InstallStates(cls, nullptr), CRecoverableError);
		try
		{
			defs.InstallStates(cls, nullptr);
		}
		catch (const CRecoverableError &e)
		{
			EXPECT_EQ(std::string(e.what()),
			          std::string("Called InstallStates without actor defaults in ") + cls->GetTypeName());
		}
	}

	TEST(StateBuilder, TheLabelIndexAndBuilderLookUpSeeTheNewStates)
	{
		PClassInfo *cls = MakeActorClass(UniqueName("IndexActor").c_str());
		FStateDefinitions defs;
		defs.MakeStateDefines(cls);
		// The states are fed but never finished, so the look-ups below work on the builder's own
		// list: Spawn 0 and 1, See 2, Death.Fire 3.
		Feed(defs, "Spawn:\nTROO AB\nLoop\nSee:\nTROO C\nStop\nDeath.Fire:\nTROO D\nStop\n");
		EXPECT_EQ(defs.GetStateLabelIndex(NAME_Spawn), 0);
		EXPECT_EQ(defs.GetStateLabelIndex(NAME_See), 2);
		EXPECT_EQ(defs.GetStateLabelIndex(NAME_Pain), -1);
		// Only top-level labels count; Death has no index of its own.
		EXPECT_EQ(defs.GetStateLabelIndex(NAME_Death), -1);
		// Before finishing, the builder gives no real pointer but the state's index plus one:
		// Death.Fire is state 3, hence 4. It must not be dereferenced.
		EXPECT_EQ(defs.FindState("Burn"), reinterpret_cast<FState *>(intptr_t(4)));
		EXPECT_EQ(defs.FindState("Death.Ice"), nullptr);
	}
} // namespace
