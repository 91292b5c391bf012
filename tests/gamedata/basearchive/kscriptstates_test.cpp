// State blocks of KScript actor classes: state lines (sprites, durations, keywords, offsets),
// labels and jumps, the actions as direct calls or anonymous functions, the errors of each, and
// the class finishing that runs after the states are built.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "simulation/gamedata/actors/spritetable.h"
#include "simulation/gamedata/actors/statelights.h"
#include "simulation/gamedata/actors/states.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "gamedatatest.h"
#include "framework/scriptruntime/vm/vm.h"

using namespace GameDataTest;

namespace
{
	const ActorInfo *InfoOf(const std::string &cls)
	{
		PClassInfo *info = PClassInfo::FindClass(cls.c_str());
		return info != nullptr ? info->GetActorInfo() : nullptr;
	}

	// The index-th state the class owns.
	const FState &Own(const std::string &cls, int index)
	{
		const ActorInfo *info = InfoOf(cls);
		static const FState none{};
		if (info == nullptr || index >= info->NumOwnedStates)
		{
			ADD_FAILURE() << cls << " has no state " << index;
			return none;
		}
		return info->OwnedStates[index];
	}

	FState *Label(const std::string &cls, const char *label)
	{
		return PClassInfo::FindClass(cls.c_str())->FindStateByString(label, true);
	}

	struct Case
	{
		const char *Members; // members of an actor class; "@" is the class's name
		const char *Message; // expected among the messages; null: no message at all
		std::function<void(const std::string &cls)> Check;
	};

	void RunCases(const char *table, const Case *cases, size_t count)
	{
		for (size_t i = 0; i < count; i++)
		{
			const Case &c = cases[i];
			const std::string cls = std::string(table) + std::to_string(i);
			const std::string source =
			    "class " + cls + " : Actor\n{\n" + KccTest::Numbered(c.Members, cls) + "\n}\n";
			SCOPED_TRACE(source);
			Unit u;
			const int errors = CompileGame(u, source);
			if (c.Message == nullptr)
			{
				EXPECT_EQ(errors, 0) << Printed;
				EXPECT_EQ(Printed, "");
			}
			else
			{
				EXPECT_NE(Printed.find(c.Message), std::string::npos) << Printed;
			}
			if (c.Check) c.Check(cls);
		}
	}
} // namespace

// What one state line stores in its states.
TEST(StateBlocks, StateLinesFillTheirStates)
{
	const Case cases[] = {
	    {"States { Spawn: TNT1 A -1; Stop; }", nullptr,
	     [](const std::string &c) { EXPECT_EQ(Own(c, 0).Tics, -1); }},
	    {"States { Spawn: TNT1 A random(8, 4); Stop; }", nullptr,
	     [](const std::string &c)
	     {
		     EXPECT_EQ(Own(c, 0).Tics, 4);
		     EXPECT_EQ(Own(c, 0).TicRange, 4);
	     }},
	    {"States { Spawn: TNT1 A random(-5, 3); Stop; }", nullptr,
	     [](const std::string &c)
	     {
		     EXPECT_EQ(Own(c, 0).Tics, 0);
		     EXPECT_EQ(Own(c, 0).TicRange, 8);
	     }},
	    {"States { Spawn: TNT1 A random(40000, 140000); Stop; }", nullptr,
	     [](const std::string &c)
	     {
		     EXPECT_EQ(Own(c, 0).Tics, 32767);
		     EXPECT_EQ(Own(c, 0).TicRange, 65535);
	     }},
	    // 16 bits hold the duration: out-of-range values are clamped as in DECORATE, and said.
	    {"States { Spawn: TNT1 A 65536; Stop; }", "State duration 65536 is out of range, using 32767",
	     [](const std::string &c) { EXPECT_EQ(Own(c, 0).Tics, 32767); }},
	    {"States { Spawn: TNT1 A 40000; Stop; }", "State duration 40000 is out of range, using 32767",
	     [](const std::string &c) { EXPECT_EQ(Own(c, 0).Tics, 32767); }},
	    {"States { Spawn: TNT1 A -70000; Stop; }", "State duration -70000 is out of range, using -1",
	     [](const std::string &c) { EXPECT_EQ(Own(c, 0).Tics, -1); }},
	    {"States { Spawn: TNT1 A 32767; Stop; }", nullptr,
	     [](const std::string &c) { EXPECT_EQ(Own(c, 0).Tics, 32767); }},
	    // Numbers are integer constants: a float is truncated, and said; a value that is not
	    // constant is refused.
	    {"States { Spawn: TNT1 A 1.5 offset(2.75, 0); Stop; }",
	     "Truncation of floating point constant 1.500000",
	     [](const std::string &c)
	     {
		     EXPECT_EQ(Own(c, 0).Tics, 1);
		     EXPECT_EQ(Own(c, 0).Misc1, 2);
	     }},
	    {"States { Spawn: TNT1 A consoleplayer; Stop; }", "Expression is not constant", nullptr},
	    // The single value serves as both bounds.
	    {"States { Spawn: TNT1 A random(3); Stop; }", "Random duration requires exactly 2 parameters",
	     [](const std::string &c)
	     {
		     EXPECT_EQ(Own(c, 0).Tics, 3);
		     EXPECT_EQ(Own(c, 0).TicRange, 0);
	     }},
	    {"const Wait = 3; States { Spawn: TNT1 A Wait * 2 + 1; Stop; }", nullptr,
	     [](const std::string &c) { EXPECT_EQ(Own(c, 0).Tics, 7); }},
	    {"States { Spawn: KSST AB#D 2 bright fast slow canraise offset(3, -4); Stop; }", nullptr,
	     [](const std::string &c)
	     {
		     const int frames[] = {0, 1, 1, 3};
		     for (int i = 0; i < 4; i++)
		     {
			     const FState &s = Own(c, i);
			     EXPECT_EQ(s.Frame, frames[i]);
			     EXPECT_EQ(s.sprite, FindOrAddSprite("KSST", false));
			     EXPECT_EQ(s.StateFlags & (STF_FULLBRIGHT | STF_FAST | STF_SLOW | STF_CANRAISE),
			               STF_FULLBRIGHT | STF_FAST | STF_SLOW | STF_CANRAISE);
			     EXPECT_EQ(s.Misc1, 3);
			     EXPECT_EQ(s.Misc2, -4);
			     EXPECT_EQ(s.UseFlags, SUF_ACTOR | SUF_OVERLAY);
		     }
		     EXPECT_NE(Own(c, 2).StateFlags & STF_SAMEFRAME, 0);
	     }},
	    {"States(Actor, Item) { Spawn: TNT1 A 1 nodelay; Stop; }", nullptr,
	     [](const std::string &c)
	     {
		     EXPECT_EQ(Own(c, 0).UseFlags, SUF_ACTOR | SUF_ITEM);
		     EXPECT_NE(Own(c, 0).StateFlags & STF_NODELAY, 0);
	     }},
	    {"States { Spawn: TNT1 AB 1 light(\"KSGLOWA\", \"KSGLOWB\"); Stop; }", nullptr,
	     [](const std::string &c)
	     {
		     for (int i = 0; i < 2; i++)
		     {
			     TDynArray<FName> lights = GetStateLights(&Own(c, i));
			     ASSERT_EQ(lights.Size(), 2u);
			     EXPECT_EQ(lights[0], FName("KSGLOWA"));
			     EXPECT_EQ(lights[1], FName("KSGLOWB"));
		     }
	     }},
	    {"States { Spawn: TNT1 A 1; TNT1 B 1 nodelay; Stop; }",
	     "NODELAY only has an effect on the first state after 'Spawn:'", nullptr},
	    {"States { Spawn: TNT A 1; Stop; }", "Sprite name must be exactly 4 characters. Found 'TNT'",
	     [](const std::string &c) { EXPECT_EQ(Own(c, 0).sprite, 0); }},
	    {"States { Spawn: TNT1 \"A!\" 1; Stop; }", "Invalid frame character string 'A!'", nullptr},
	    {"States(Foo) { Spawn: TNT1 A 1; Stop; }", "Unknown States qualifier Foo", nullptr},
	};
	RunCases("StLine", cases, std::size(cases));
}

// Labels, flow statements and jumps; the builder's range checks are reached through state blocks.
TEST(StateBlocks, LabelsAndJumps)
{
	const Case cases[] = {
	    // An offset of 0 jumps to the label itself.
	    {"States { Spawn: TNT1 A 1; See: TNT1 B 1; Goto Spawn + 0; }", nullptr,
	     [](const std::string &c) { EXPECT_EQ(Own(c, 1).NextState, Label(c, "Spawn")); }},
	    {"States { Spawn: TNT1 A 1; See: TNT1 BCD 1; Goto See + 2; }", nullptr,
	     [](const std::string &c) { EXPECT_EQ(Own(c, 3).NextState, &Own(c, 3)); }},
	    {"States { Spawn: TNT1 A 1; TNT1 B 1; Loop; Death: TNT1 C 1; Wait; Pain: TNT1 D 1; Fail; }", nullptr,
	     [](const std::string &c)
	     {
		     EXPECT_EQ(Own(c, 1).NextState, &Own(c, 0));
		     EXPECT_EQ(Own(c, 2).NextState, &Own(c, 2));
		     EXPECT_EQ(Own(c, 3).NextState, &Own(c, 3));
	     }},
	    // The old one-name death labels are the typed deaths.
	    {"States { Spawn: TNT1 A 1; Stop; Death: TNT1 B 1; Stop; Burn: TNT1 C 1; Stop; }", nullptr,
	     [](const std::string &c)
	     {
		     EXPECT_EQ(Label(c, "Death.Fire"), &Own(c, 2));
		     EXPECT_EQ(PClassInfo::FindClass(c.c_str())->FindStateByString("Death.Ice"), &Own(c, 1));
	     }},
	    {"States { Stop; }", "STOP before first state", nullptr},
	    {"States { Loop; }", "LOOP before first state", nullptr},
	    {"States { Wait; }", "Wait before first state", nullptr},
	    {"States { Fail; }", "Fail before first state", nullptr},
	    {"States { Goto Spawn; }", "GOTO before first state", nullptr},
	    {"States { Spawn: TNT1 A 1; Goto Spawn + -1; }", "GOTO offset must be positive", nullptr},
	    // A loop with no label before it, and an offset past the class's last state, are range
	    // errors that name the state; the class is left without states.
	    {"States { TNT1 A 1; Loop; }", "loops back, but no label precedes it", nullptr},
	    {"States { Spawn: TNT1 A 1; Goto Spawn + 5; }", "which lies outside the states of", nullptr},
	};
	RunCases("StJump", cases, std::size(cases));
}

// A child's jump to its parent's label, counted from there.
TEST(StateBlocks, SuperJumpsCountInTheParentsStates)
{
	Unit u;
	ASSERT_EQ(CompileGame(
	              u,
	              "class StSuperParent : Actor { States { Spawn: TNT1 A 1; See: TNT1 ABCD 1; Stop; } }\n"
	              "class StSuperChild : StSuperParent { States { Spawn: TNT1 E 1; Goto Super::See+2; } }\n"),
	          0)
	    << Printed;
	EXPECT_EQ(Own("StSuperChild", 0).NextState, &Own("StSuperParent", 3));
	// The inherited label stays the parent's.
	EXPECT_EQ(Label("StSuperChild", "See"), &Own("StSuperParent", 1));
}

// An argument-less call of a non-virtual action function is that function; any other action is
// an anonymous function named after the class and the state.
TEST(StateBlocks, ActionsAreDirectCallsOrAnonymousFunctions)
{
	Unit u;
	ASSERT_EQ(CompileGame(
	              u,
	              "class StAction : Actor\n{\n"
	              "\tint hits;\n"
	              "\taction void A_Hit() { invoker.hits++; }\n"
	              "\taction void A_HitBy(int n) { invoker.hits += n; }\n"
	              "\tStates { Spawn: TNT1 A 1 A_Hit; TNT1 B 1 A_HitBy(5); TNT1 C 1 { A_HitBy(2); } Stop; }\n"
	              "}\n"),
	          0)
	    << Printed;
	PFunction *hit = KccTest::FunctionSymbol(u, "StAction", "A_Hit");
	ASSERT_NE(hit, nullptr);
	EXPECT_EQ(Own("StAction", 0).ActionFunc, hit->Variants[0].Implementation);
	ASSERT_NE(Own("StAction", 1).ActionFunc, nullptr);
	EXPECT_STREQ(Own("StAction", 1).ActionFunc->PrintableName, "StAction.StateFunction.1");
	EXPECT_STREQ(Own("StAction", 2).ActionFunc->PrintableName, "StAction.StateFunction.2");
}

// Errors of actions and of state blocks in the wrong place.
TEST(StateBlocks, ActionAndPlacementErrors)
{
	const Case cases[] = {
	    {"action(Actor) void A_ActorOnly() {} States(Weapon) { Spawn: TNT1 A 1 A_ActorOnly; Stop; }",
	     "Cannot use non-action function A_ActorOnly here.", nullptr},
	    {"States { Spawn: TNT1 A 1 A_NoSuchActionHere; Stop; }",
	     "A_NoSuchActionHere: action function not found in StAct1", nullptr},
	};
	RunCases("StAct", cases, std::size(cases));

	Unit u;
	EXPECT_GT(CompileGame(u, "class StNotAnActor { States { Spawn: TNT1 A 1; Stop; } }"), 0);
	EXPECT_NE(Printed.find("StNotAnActor: States can only be defined for actors."), std::string::npos)
	    << Printed;
}

// A weapon with states but no Ready state fails its class finishing, reported as a compile error.
TEST(StateBlocks, WeaponWithoutReadyStateIsAnError)
{
	// The base archive's weapon class when it has one, else a stand-in of that name.
	EnsureBaseArchive();
	if (PClassInfo::FindClass("Weapon") == nullptr)
	{
		Unit base;
		ASSERT_EQ(CompileGame(base, "class Weapon : Actor {}"), 0) << Printed;
	}
	Unit u;
	EXPECT_GT(CompileGame(u, "class StFireOnly : Weapon { States { Fire: TNT1 A 1; Stop; } }"), 0);
	EXPECT_NE(Printed.find("Weapon StFireOnly doesn't define a ready state."), std::string::npos) << Printed;
}
