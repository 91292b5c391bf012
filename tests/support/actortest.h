// Helpers of the actor-definition tests: a stand-in Actor class made through the object model
// (with the four cached state fields the real one has), actor classes derived from it, and a
// small reader of state definitions ("Spawn:", "TROO AB 4", "Goto See+2", "Loop") that drives
// FStateDefinitions the way the definition front ends do.
#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "simulation/records/actor.h"
#include "simulation/gamedata/actors/actorinfo.h"
#include "gamedatatest.h"
#include "objtest_env.h"
#include "simulation/gamedata/actors/spritetable.h"
#include "simulation/gamedata/actors/states.h"
#include "framework/scriptruntime/objects/symbols.h"
#include "framework/scriptruntime/objects/types.h"

namespace ActorTest
{
	inline void Define(PClassInfo *cls, const char *source, PClassInfo *statesfrom = nullptr);

	// The native Actor of a program that links the actor record, made ready as the game compiler
	// makes it: its script type, the cached state fields at their native places, the ActorInfo
	// field, the defaults and the base Spawn state.
	inline void PrepareNativeActor(PClassInfo *actor)
	{
		if (actor->VMType == nullptr) NewClassType(actor);
		alignas(AActor) static uint8_t layout[sizeof(AActor)];
		auto *a = reinterpret_cast<AActor *>(layout);
		const std::pair<const char *, FState **> fields[] = {{"SpawnState", &a->SpawnState},
		                                                     {"SeeState", &a->SeeState},
		                                                     {"MeleeState", &a->MeleeState},
		                                                     {"MissileState", &a->MissileState}};
		for (const auto &f : fields)
		{
			const size_t offset = size_t(reinterpret_cast<uint8_t *>(f.second) - layout);
			actor->VMType->Symbols.AddSymbol(new PField(FName(f.first), BuiltinState, VARF_Native, offset));
		}
		EXPECT_TRUE(AddActorInfoField(actor));
		InitializeActorDefaults(actor);
		Define(actor, "Spawn:\nTNT1 A -1\nStop\n");
	}

	// The class named Actor: the native one when the program has it, else a script-made one
	// with the fields InstallStates fills.
	inline PClassInfo *EnsureActorClass()
	{
		ObjTest::EnsureObjectModel();
		if (PClassInfo *actor = PClassInfo::FindClass(NAME_Actor))
		{
			if (actor->GetActorInfo() == nullptr) PrepareNativeActor(actor);
			return actor;
		}
		if (RUNTIME_CLASS(DObject)->VMType == nullptr) NewClassType(RUNTIME_CLASS(DObject));
		PClassInfo *actor = RUNTIME_CLASS(DObject)->CreateDerivedClass(NAME_Actor, sizeof(DObject));
		for (const char *field : {"SpawnState", "SeeState", "MeleeState", "MissileState"})
		{
			actor->AddField(FName(field), BuiltinState, 0);
		}
		EXPECT_TRUE(AddActorInfoField(actor));
		InitializeActorDefaults(actor);
		Define(actor, "Spawn:\nTNT1 A -1\nStop\n");
		return actor;
	}

	// A new actor class below `parent` (Actor when null), with its defaults and ActorInfo.
	inline PClassInfo *MakeActorClass(const char *name, PClassInfo *parent = nullptr)
	{
		if (parent == nullptr) parent = EnsureActorClass();
		PClassInfo *cls = parent->CreateDerivedClass(FName(name), parent->Size);
		EXPECT_NE(cls, nullptr) << name;
		InitializeActorDefaults(cls);
		return cls;
	}

	// Feeds a definition to the builder, one statement per line: "Label:" (dotted labels too),
	// "SPRT FRAMES [TICS]", "Goto TEXT", "Stop", "Wait", "Fail", "Loop". Returns what went wrong
	// ("Loop before first state" and the like), empty when nothing did.
	inline std::string Feed(FStateDefinitions &defs, const char *source)
	{
		std::istringstream in(source);
		std::string line;
		std::string problems;
		int lineno = 0;
		while (std::getline(in, line))
		{
			lineno++;
			std::istringstream words(line);
			std::string first;
			if (!(words >> first)) continue;
			if (first.back() == ':')
			{
				defs.AddStateLabel(first.substr(0, first.size() - 1).c_str());
			}
			else if (first == "Goto")
			{
				std::string target;
				words >> target;
				if (!defs.SetGotoLabel(target.c_str())) problems += "Goto before first state;";
			}
			else if (first == "Stop")
			{
				if (!defs.SetStop()) problems += "Stop before first state;";
			}
			else if (first == "Wait" || first == "Fail")
			{
				if (!defs.SetWait()) problems += first + " before first state;";
			}
			else if (first == "Loop")
			{
				if (!defs.SetLoop()) problems += "Loop before first state;";
			}
			else
			{
				std::string frames;
				int tics = 1;
				words >> frames >> tics;
				FState tmpl;
				tmpl.sprite = FindOrAddSprite(first.c_str());
				tmpl.Tics = int16_t(tics);
				if (defs.AddStates(&tmpl, frames.c_str(), FSourceLocation(FString("test"), lineno)) < 0)
					problems += "bad frame " + frames + ";";
			}
		}
		return problems;
	}

	// Builds `cls`'s states from a definition, as a class's end of definition does.
	inline void Define(PClassInfo *cls, const char *source, PClassInfo *statesfrom)
	{
		FStateDefinitions defs;
		defs.MakeStateDefines(statesfrom != nullptr ? statesfrom : cls->ParentClass);
		EXPECT_EQ(Feed(defs, source), "");
		defs.FinishStates(cls);
		defs.InstallStates(cls, reinterpret_cast<DObject *>(cls->Defaults));
	}

	// "index>next" for each own state of a class ("-" for a stop, a printable name when the
	// next state lies outside the class), space-separated.
	inline std::string Chain(PClassInfo *cls)
	{
		const ActorInfo *info = cls->GetActorInfo();
		std::string out;
		for (int i = 0; i < info->NumOwnedStates; i++)
		{
			const FState &s = info->OwnedStates[i];
			if (!out.empty()) out += ' ';
			out += std::to_string(i) + ">";
			if (s.NextState == nullptr)
				out += "-";
			else if (info->OwnsState(s.NextState))
				out += std::to_string(s.NextState - info->OwnedStates);
			else
				out += FState::GetPrintableName(s.NextState).GetText();
		}
		return out;
	}

	// The state a dotted label of `cls` names, printed ("none" for null).
	inline std::string Label(PClassInfo *cls, const char *label, bool exact = false)
	{
		FState *s = cls->FindStateByString(label, exact);
		return s != nullptr ? FState::GetPrintableName(s).GetText() : "none";
	}

	// Unique class names across the tests of one program.
	inline std::string UniqueName(const char *base)
	{
		static int counter = 0;
		return std::string(base) + std::to_string(++counter);
	}
} // namespace ActorTest
