// Finishing actor classes and the checks after loading (weapon states, use flags along labels and
// state chains, drop items), and the calls of state actions with their arguments, type checks,
// returned states and call-trace lines.
#include <gtest/gtest.h>

#include <string>

#include "simulation/records/actor.h"
#include "simulation/gamedata/actors/actionfunctions.h"
#include "actortest.h"
#include "framework/utility/engineerrors.h"
#include "gamedatatest.h"
#include "framework/scriptruntime/vm/vmerrors.h"

using namespace GameDataTest;

namespace
{
	PClassInfo *Compiled(const std::string &source, const char *name)
	{
		Unit u;
		EXPECT_EQ(CompileGame(u, source), 0) << Printed;
		return PClassInfo::FindClass(name);
	}

	// The base archive's Weapon, for the classes the weapon checks look at.
	PClassInfo *WeaponBase()
	{
		EnsureBaseArchive();
		return PClassInfo::FindClass(NAME_Weapon);
	}

	// Gives `cls` the states of a definition through FinalizeClass; the error it raised, if any.
	std::string Finalize(PClassInfo *cls, const char *source)
	{
		FStateDefinitions defs;
		defs.MakeStateDefines(cls->ParentClass);
		EXPECT_EQ(ActorTest::Feed(defs, source), "");
		std::string error;
		try
		{
			FinalizeClass(cls, defs);
		}
		catch (const CRecoverableError &err)
		{
			error = err.what();
		}
		// Usable in every role, so that the checks of later loads in this program pass them.
		if (const ActorInfo *info = cls->GetActorInfo())
		{
			for (int i = 0; i < info->NumOwnedStates; i++)
				info->OwnedStates[i].UseFlags = SUF_ACTOR | SUF_OVERLAY | SUF_WEAPON | SUF_ITEM;
		}
		return error;
	}

	// What the checks after loading count and print for one class.
	struct Checked
	{
		int Errors, Warnings;
		std::string Output;
	};
	template <class F> Checked Check(F check)
	{
		ScriptErrorCount = 0;
		ScriptWarningCount = 0;
		ObjTest::FCapture capture;
		check();
		Checked c{ScriptErrorCount, ScriptWarningCount, capture.Take()};
		ScriptErrorCount = 0;
		ScriptWarningCount = 0;
		return c;
	}

	FState *OwnState(PClassInfo *cls, int index)
	{
		return &cls->GetActorInfo()->OwnedStates[index];
	}
} // namespace

TEST(FinalizeClass, WeaponsMustDefineAllFourStatesOrNone)
{
	PClassInfo *weapon = WeaponBase();
	ASSERT_NE(weapon, nullptr);
	struct Case
	{
		const char *States;
		bool Abstract;
		const char *Error;
	};
	const Case cases[] = {
	    {"Fire:\nPISG A 4\nStop\n", false, "Weapon @ doesn't define a ready state."},
	    {"Ready:\nPISG A 1\nStop\nFire:\nPISG B 4\nStop\n", false, "Weapon @ doesn't define a select state."},
	    {"Ready:\nPISG A 1\nSelect:\nPISG A 1\nFire:\nPISG B 4\nStop\n", false,
	     "Weapon @ doesn't define a deselect state."},
	    {"Ready:\nSelect:\nDeselect:\nPISG A 1\nStop\n", false, "Weapon @ doesn't define a fire state."},
	    {"Ready:\nSelect:\nDeselect:\nFire:\nPISG A 1\nStop\n", false, ""},
	    // None of the four: a base class for other weapons.
	    {"Spawn:\nPISG A -1\nStop\n", false, ""},
	    {"Fire:\nPISG A 4\nStop\n", true, ""},
	};
	int unit = 0;
	for (const Case &c : cases)
	{
		std::string name = "FinWeapon" + std::to_string(unit++);
		SCOPED_TRACE(name + " " + c.States);
		PClassInfo *cls = Compiled("class " + name + " : Weapon {}", name.c_str());
		ASSERT_NE(cls, nullptr);
		cls->bAbstract = c.Abstract;
		EXPECT_EQ(Finalize(cls, c.States), KccTest::Numbered(c.Error, name));
	}
}

TEST(FinalizeClass, InventoryClassesAreSpecialAndStatesAreInstalled)
{
	PClassInfo *item = Compiled("class FinItem : Inventory {}", "FinItem");
	ASSERT_NE(item, nullptr);
	EXPECT_EQ(Finalize(item, "Spawn:\nMEDI A -1\nStop\n"), "");
	EXPECT_NE(reinterpret_cast<AActor *>(item->Defaults)->flags & AF1_SPECIAL, 0u);
	EXPECT_EQ(ActorTest::Label(item, "Spawn"), "FinItem.0");
	PClassInfo *plain = Compiled("class FinPlain : Actor {}", "FinPlain");
	EXPECT_EQ(reinterpret_cast<AActor *>(plain->Defaults)->flags & AF1_SPECIAL, 0u);
}

TEST(FinalizeClass, ChecksMatchUseFlagsAlongLabelsAndChains)
{
	PClassInfo *weapon = WeaponBase();
	ASSERT_NE(weapon, nullptr);
	PClassInfo *cls = Compiled("class FinChecked : Weapon {}", "FinChecked");
	ASSERT_EQ(
	    Finalize(cls,
	             "Ready:\nSelect:\nDeselect:\nFire:\nPISG A 1\nPISG B 1\nStop\nSpawn:\nPISG C -1\nStop\n"),
	    "");
	// Weapon states 0 and 1 (1 only for weapons), the actor's spawn state 2.
	OwnState(cls, 0)->UseFlags = SUF_WEAPON | SUF_ACTOR;
	OwnState(cls, 1)->UseFlags = SUF_WEAPON;
	OwnState(cls, 2)->UseFlags = SUF_ACTOR;
	Checked clean = Check([&] { CheckStates(cls); });
	EXPECT_EQ(clean.Errors, 1) << clean.Output;
	// State 0 may run as an actor's, but its successor may not.
	EXPECT_NE(clean.Output.find("State FinChecked.0 links to a state with incompatible restrictions."),
	          std::string::npos)
	    << clean.Output;

	// A weapon label naming a state that is not flagged for weapons.
	OwnState(cls, 0)->UseFlags = SUF_ACTOR;
	OwnState(cls, 1)->UseFlags = SUF_ACTOR;
	Checked bad = Check([&] { CheckStates(cls); });
	EXPECT_EQ(bad.Errors, 4) << bad.Output;
	EXPECT_NE(bad.Output.find("FinChecked references state FinChecked.0 as Fire state, but this state is not "
	                          "flagged for use as weapon sprites."),
	          std::string::npos)
	    << bad.Output;
	for (int i = 0; i < 3; i++)
		OwnState(cls, i)->UseFlags = SUF_ACTOR | SUF_OVERLAY | SUF_WEAPON | SUF_ITEM;
}

TEST(FinalizeClass, UndefinedDropItemsWarn)
{
	PClassInfo *cls = Compiled("class FinDropper : Actor {}", "FinDropper");
	ASSERT_NE(cls, nullptr);
	FDropItem known{nullptr, FName("FinPlainDrop"), 255, 1};
	FDropItem none{&known, NAME_None, 255, 1};
	FDropItem unknown{&none, FName("FinNoSuchDrop"), 255, 1};
	Compiled("class FinPlainDrop : Actor {}", "FinPlainDrop");
	cls->GetActorInfo()->DropItems = &unknown;
	Checked c = Check([&] { CheckDropItems(cls); });
	cls->GetActorInfo()->DropItems = nullptr;
	EXPECT_EQ(c.Errors, 0);
	EXPECT_EQ(c.Warnings, 1);
	EXPECT_EQ(c.Output, "\034IUndefined drop item class FinNoSuchDrop referenced from actor FinDropper\n");
}

namespace
{
	// A class whose actions record what they were called with, compiled once per program.
	struct FCallFixture
	{
		PClassInfo *Cls = nullptr;
		PClassInfo *Gun = nullptr;

		static FCallFixture &Get()
		{
			static FCallFixture fixture;
			return fixture;
		}

		FCallFixture()
		{
			Cls = Compiled("class ActCaller : Actor\n"
			               "{\n"
			               "\tint hits, amount;\n"
			               "\tstate target;\n"
			               "\taction void A_Hit(int much = 5) { invoker.hits++; invoker.amount = much; }\n"
			               "\taction(Actor) state A_Jump() { hits++; return target; }\n"
			               "\taction(Actor) int A_Number() { hits++; return 7; }\n"
			               "\taction(Actor) void A_Boom() { ThrowAbortException(\"boom\"); }\n"
			               "}\n",
			               "ActCaller");
			EXPECT_EQ(Finalize(Cls, "Spawn:\nTNT1 ABCD 1\nStop\n"), "");
			Gun = Compiled("class ActGun : Weapon {}", (WeaponBase(), "ActGun"));
		}

		FState *With(int index, const char *action)
		{
			FState *state = OwnState(Cls, index);
			state->ActionFunc = Cls->FindFunctionByName(FName(action));
			EXPECT_NE(state->ActionFunc, nullptr) << action;
			return state;
		}

		int &Field(AActor *a, const char *name)
		{
			return *static_cast<int *>(a->GetScriptVariable(FName(name), nullptr));
		}
	};

	template <class F> std::string AbortOf(F call)
	{
		ObjTest::FCapture capture;
		try
		{
			call();
		}
		catch (const CVMAbortException &)
		{
			// The message is printed once, on the way out of the call.
			return capture.Take() + "|" + VMAbortTrace.GetText();
		}
		return "";
	}
} // namespace

TEST(StateActions, CallsPassDefaultsAndReturnStates)
{
	FCallFixture &f = FCallFixture::Get();
	auto *self = static_cast<AActor *>(f.Cls->CreateNew());
	FState *hit = f.With(0, "A_Hit");
	EXPECT_TRUE(hit->CallActionFunction(self, self, nullptr));
	// The declared default fills the argument the state does not give.
	EXPECT_EQ(f.Field(self, "hits"), 1);
	EXPECT_EQ(f.Field(self, "amount"), 5);

	FState *jump = f.With(1, "A_Jump");
	*static_cast<FState **>(self->GetScriptVariable(FName("target"), nullptr)) = OwnState(f.Cls, 3);
	FState *returned = hit;
	EXPECT_TRUE(jump->CallActionFunction(self, self, nullptr, &returned));
	EXPECT_EQ(returned, OwnState(f.Cls, 3));

	// A result that is not a state leaves the slot cleared.
	FState *number = f.With(2, "A_Number");
	returned = hit;
	EXPECT_TRUE(number->CallActionFunction(self, self, nullptr, &returned));
	EXPECT_EQ(returned, nullptr);
	EXPECT_EQ(f.Field(self, "hits"), 3);

	// A state without an action calls nothing.
	FState *plain = OwnState(f.Cls, 3);
	plain->ActionFunc = nullptr;
	EXPECT_FALSE(plain->CallActionFunction(self, self, nullptr));
	self->Destroy();
}

TEST(StateActions, CallerTypesAreCheckedUnlessDehacked)
{
	FCallFixture &f = FCallFixture::Get();
	auto *other = static_cast<AActor *>(GetActorBaseClass()->CreateNew());
	FState *number = f.With(2, "A_Number");
	std::string wrong = AbortOf([&] { number->CallActionFunction(other, other, nullptr); });
	EXPECT_NE(wrong.find("Invalid class Actor in function call to ActCaller.A_Number. ActCaller expected"),
	          std::string::npos)
	    << wrong;
	EXPECT_NE(AbortOf([&] { number->CallActionFunction(nullptr, nullptr, nullptr); })
	              .find("ActCaller.A_Number called without valid caller. ActCaller expected"),
	          std::string::npos);

	// A code pointer a DeHackEd patch moved runs on whatever actor has the state; the stranger
	// has the caller's layout, so the fields the action writes lie inside it.
	PClassInfo *strangerclass = Compiled("class ActStranger : Actor { int a, b; state c; }", "ActStranger");
	auto *stranger = static_cast<AActor *>(strangerclass->CreateNew());
	number->StateFlags |= STF_DEHACKED;
	EXPECT_EQ(AbortOf([&] { number->CallActionFunction(stranger, stranger, nullptr); }), "");
	number->StateFlags &= ~STF_DEHACKED;
	stranger->Destroy();
	other->Destroy();
}

TEST(StateActions, AnAbortNamesTheStateAndItsCaller)
{
	FCallFixture &f = FCallFixture::Get();
	auto *self = static_cast<AActor *>(f.Cls->CreateNew());
	auto *gun = static_cast<AActor *>(f.Gun->CreateNew());
	FState *boom = f.With(1, "A_Boom");
	EXPECT_NE(AbortOf([&] { boom->CallActionFunction(self, nullptr, nullptr); })
	              .find("Called from state ActCaller.1\n"),
	          std::string::npos);
	EXPECT_NE(AbortOf([&] { boom->CallActionFunction(self, self, nullptr); })
	              .find("Called from state ActCaller.1 in ActCaller\n"),
	          std::string::npos);

	// A weapon's state running on the player names the weapon; other layers are overlays.
	FStateParamInfo layer{boom, STATE_Psprite, 1};
	EXPECT_NE(AbortOf([&] { boom->CallActionFunction(self, gun, &layer); })
	              .find("Called from weapon state ActCaller.1 in ActGun\n"),
	          std::string::npos);
	EXPECT_NE(AbortOf([&] { boom->CallActionFunction(self, self, &layer); })
	              .find("Called from overlay state ActCaller.1 in ActCaller\n"),
	          std::string::npos);
	self->Destroy();
	gun->Destroy();
}
