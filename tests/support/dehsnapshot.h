// What a DeHackEd patch changes in an actor class (defaults, own states, labels, drop items,
// editor number, replacement), taken before patches and put back after them: the loader's
// tests and its fuzzer apply many patches in one process.
#pragma once

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "simulation/gamedata/actors/actorinfo.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "simulation/gamedata/actors/spritetable.h"
#include "simulation/gamedata/actors/states.h"

namespace DehSnapshot
{
	struct FClassSnapshot
	{
		PClassInfo *cls;
		std::vector<uint8_t> defaults;
		std::vector<FState> states;
		std::unique_ptr<FStateDefinitions> labels;
		FDropItem *drops;
		int16_t ednum;
	};

	// False when a class is missing or is no actor class.
	inline bool Take(std::vector<FClassSnapshot> &out, std::initializer_list<const char *> names)
	{
		for (const char *name : names)
		{
			PClassInfo *cls = PClassInfo::FindClass(name);
			if (cls == nullptr || cls->GetActorInfo() == nullptr) return false;
			const ActorInfo *info = cls->GetActorInfo();
			FClassSnapshot s{
			    cls, {}, {}, std::make_unique<FStateDefinitions>(), info->DropItems, info->DoomEdNum};
			s.defaults.assign(cls->Defaults, cls->Defaults + cls->Size);
			s.states.assign(info->OwnedStates, info->OwnedStates + info->NumOwnedStates);
			s.labels->MakeStateDefines(cls);
			out.push_back(std::move(s));
		}
		return true;
	}

	inline void Restore(std::vector<FClassSnapshot> &snapshots)
	{
		for (FClassSnapshot &s : snapshots)
		{
			ActorInfo *info = s.cls->GetActorInfo();
			s.labels->InstallStates(s.cls, reinterpret_cast<DObject *>(s.cls->Defaults));
			memcpy(s.cls->Defaults, s.defaults.data(), s.defaults.size());
			std::copy(s.states.begin(), s.states.end(), info->OwnedStates);
			info->DropItems = s.drops;
			info->DoomEdNum = s.ednum;
			info->Replacement = nullptr;
		}
	}

	// The sprite table, which a patch's texts rename and an actor load builds afresh (leaving the
	// states compiled before it numbering sprites of the old table).
	inline std::vector<FSpriteDef> TakeSprites()
	{
		return std::vector<FSpriteDef>(SpriteDefTable.begin(), SpriteDefTable.end());
	}
	inline void RestoreSprites(const std::vector<FSpriteDef> &sprites)
	{
		if (sprites.empty()) return;
		SpriteDefTable.Resize(unsigned(sprites.size()));
		std::copy(sprites.begin(), sprites.end(), SpriteDefTable.begin());
		// The rename builds the table's name look-up again.
		RenameSprite(0, sprites[0].name);
	}
} // namespace DehSnapshot
