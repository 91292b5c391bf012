// The game serializer: FDoomSerializer's sprite and state overrides and the overloads of the
// game's values (the level records are the level serializer's). Classes and sprites are stored
// by name; everything read from a document is range-checked before it is used.

// The JSON library's configuration comes first (serializer_internal.h, the script runtime's value
// helpers, which this game-side serializer shares).
#include "framework/scriptruntime/objects/serializer_internal.h"

#include "game/gameserializer.h"

#include <cstring>

#include "framework/scriptruntime/objects/actordefservice.h"
#include "framework/scriptruntime/objects/dobject.h"
#include "framework/scriptruntime/objects/types.h"
#include "framework/music/musicplayer.h"
#include "simulation/gamedata/actors/nativestructs.h"
#include "framework/utility/engineerrors.h"
#include "framework/utility/printf.h"
#include "framework/scriptruntime/objects/worldservice.h"

namespace
{

	// The level of a level serializer, null for another serializer.
	FLevelLocals *LevelOf(FSerializer &arc)
	{
		return SerializerLevel(arc);
	}

	void WriteNull(FSerializer &arc, const char *key)
	{
		const char *none = nullptr;
		Serialize(arc, key, none);
	}

	// The own states of an actor class; count 0 when it has none or nobody can tell.
	FState *OwnedStates(PClassInfo *cls, int32_t &count)
	{
		count = 0;
		if (cls == nullptr)
		{
			return nullptr;
		}
		FState *states = ActorDefinitionService->OwnedStates(cls, count);
		if (states == nullptr || count < 0)
		{
			count = 0;
			return nullptr;
		}
		return states;
	}

	// A class by its saved name, accepted only when it derives from AActor.
	PClassInfo *FindActorClass(const char *name)
	{
		PClassInfo *cls = PClassInfo::FindClass(FName(name, true));
		PClassInfo *actor = ActorDefinitionService->ActorClass();
		if (cls == nullptr || actor == nullptr || !cls->IsDescendantOf(actor))
		{
			return nullptr;
		}
		return cls;
	}

} // namespace

// ---------------------------------------------------------------------------------------------
// FDoomSerializer

FSerializer &FDoomSerializer::SerializeSprite(const char *key, int32_t &spritenum, int32_t *def)
{
	if (isWriting())
	{
		if (def != nullptr && SkipDefault(*def == spritenum))
		{
			return *this;
		}
		// A number outside the sprite list has no name; it is saved as one that matches no
		// sprite, so reading it leaves the value alone.
		char name[5] = {};
		if (spritenum >= 0 && unsigned(spritenum) < SpriteDefTable.Size())
		{
			memcpy(name, SpriteDefTable[spritenum].name, 4);
		}
		// The string overload converts the (at most four) bytes for saving.
		const char *text = name;
		Serialize(*this, key, text);
	}
	else if (isReading())
	{
		const FJsonValue *val = FindReadKey(*this, key);
		if (val != nullptr && val->IsString())
		{
			const char *text = DecodeSavedText(val->GetString());
			// Up to four characters, zero-padded like a sprite name shorter than four.
			char name[4] = {};
			for (int i = 0; i < 4 && text[i] != 0; i++)
			{
				name[i] = text[i];
			}
			uint32_t word;
			memcpy(&word, name, 4);
			for (unsigned i = SpriteDefTable.Size(); i-- > 0;)
			{
				uint32_t sprite;
				memcpy(&sprite, SpriteDefTable[i].name, 4);
				if (sprite == word)
				{
					spritenum = int32_t(i);
					break;
				}
			}
		}
	}
	return *this;
}

FSerializer &FDoomSerializer::SerializeState(const char *key, FState *&state, bool *retcode)
{
	if (isWriting())
	{
		if (retcode != nullptr)
		{
			*retcode = true;
		}
		return Serialize(*this, key, state, nullptr, nullptr);
	}
	return Serialize(*this, key, state, nullptr, retcode);
}

// ---------------------------------------------------------------------------------------------
// Dialogue nodes and actor classes

FSerializer &Serialize(FSerializer &arc, const char *key, FStrifeDialogueNode *&value,
                       FStrifeDialogueNode **def)
{
	if (arc.isWriting())
	{
		if (def != nullptr && arc.SkipDefault(*def == value))
		{
			return arc;
		}
		if (value == nullptr)
		{
			WriteNull(arc, key);
		}
		else
		{
			uint64_t number = uint32_t(value->ThisNodeNum);
			Serialize(arc, key, number, nullptr);
		}
	}
	else if (arc.isReading())
	{
		const FJsonValue *val = FindReadKey(arc, key);
		if (val == nullptr)
		{
			return arc;
		}
		// Without a level there are no nodes to refer to.
		FLevelLocals *level = LevelOf(arc);
		const uint64_t count = level != nullptr ? level->DialogueNodes.Size() : 0;
		if (val->IsUint64())
		{
			uint64_t number = val->GetUint64();
			value = number < count ? level->DialogueNodes[unsigned(number)] : nullptr;
		}
		else
		{
			if (!val->IsNull())
			{
				arc.ReportError("integer expected for '%s'", KeyText(key));
			}
			value = nullptr;
		}
	}
	return arc;
}

void InstallDialogueNodePointerHandlers()
{
	NewPointer(NewStruct(FName("StrifeDialogueNode"), nullptr, true), false)
	    ->SetHandlers(
	        [](FSerializer &ar, const char *key, const void *addr)
	        {
		        FStrifeDialogueNode *node = *static_cast<FStrifeDialogueNode *const *>(addr);
		        Serialize(ar, key, node, nullptr);
	        },
	        [](FSerializer &ar, const char *key, void *addr)
	        {
		        Serialize(ar, key, *static_cast<FStrifeDialogueNode **>(addr), nullptr);
		        return true;
	        });
}

FSerializer &SerializeActorClass(FSerializer &arc, const char *key, PClassInfo *&value, PClassInfo **def)
{
	return SerializeTextOrNull(
	    arc, key, value, def != nullptr && *def == value, "string type",
	    [](PClassInfo *cls) { return cls->TypeName.GetChars(); },
	    [&](const char *name)
	    {
		    PClassInfo *cls = FindActorClass(name);
		    // A known class that is no actor is a file naming the wrong thing, not an old name.
		    PClassInfo *known = PClassInfo::FindClass(FName(name, true));
		    if (cls == nullptr && known != nullptr && ActorDefinitionService->ActorClass() != nullptr)
		    {
			    arc.ReportError("Class '%s' for '%s' does not descend from Actor", known->TypeName.GetChars(),
			                    KeyText(key));
		    }
		    return cls;
	    });
}

// ---------------------------------------------------------------------------------------------
// States

FSerializer &Serialize(FSerializer &arc, const char *key, FState *&state, FState **def, bool *retcode)
{
	if (retcode != nullptr)
	{
		*retcode = false;
	}
	if (arc.isWriting())
	{
		if (def != nullptr && arc.SkipDefault(*def == state))
		{
			return arc;
		}
		if (retcode != nullptr)
		{
			*retcode = true;
		}
		PClassInfo *owner = nullptr;
		if (state != nullptr)
		{
			owner = ActorDefinitionService->FindStateOwner(state);
		}
		int32_t count = 0;
		FState *states = OwnedStates(owner, count);
		if (states != nullptr && state >= states && state < states + count)
		{
			if (arc.BeginArray(key))
			{
				const char *name = owner->TypeName.GetChars();
				uint64_t position = uint64_t(state - states);
				Serialize(arc, nullptr, name);
				Serialize(arc, nullptr, position, nullptr);
				arc.EndArray();
			}
		}
		else if (state != nullptr && state->DehIndex >= 0)
		{
			if (arc.BeginArray(key))
			{
				const char *name = "@DehExtraState@";
				int32_t index = state->DehIndex;
				Serialize(arc, nullptr, name);
				Serialize(arc, nullptr, index, nullptr);
				arc.EndArray();
			}
		}
		else
		{
			WriteNull(arc, key);
		}
	}
	else if (arc.isReading())
	{
		const FJsonValue *val = FindReadKey(arc, key);
		if (val == nullptr)
		{
			return arc;
		}
		if (val->IsNull())
		{
			if (retcode != nullptr)
			{
				*retcode = true;
			}
			state = nullptr;
		}
		else if (val->IsArray())
		{
			if (retcode != nullptr)
			{
				*retcode = true;
			}
			state = nullptr;
			if (val->Size() >= 2 && (*val)[0].IsString() && (*val)[1].IsUint())
			{
				// The class text is copied: the conversion buffer is reused by the look-up.
				FString cname = DecodeSavedText((*val)[0].GetString());
				const uint32_t index = (*val)[1].GetUint();
				PClassInfo *cls = FindActorClass(cname.GetText());
				int32_t count = 0;
				FState *states = OwnedStates(cls, count);
				if (states != nullptr && index < uint32_t(count))
				{
					state = states + index;
				}
				else if (cname.Compare("@DehExtraState@") == 0)
				{
					FState **extra =
					    index <= uint32_t(INT32_MAX) ? DehExtraStateMap.CheckKey(int32_t(index)) : nullptr;
					state = extra != nullptr ? *extra : nullptr;
				}
				else
				{
					Printf("\x1cIInvalid state '%s+%d' for '%s'\n", cname.GetText(), int(index),
					       KeyText(key));
				}
			}
			else
			{
				arc.ReportError("data does not represent a state for '%s'", KeyText(key));
			}
		}
		else if (retcode == nullptr)
		{
			arc.ReportError("array type expected for '%s'", KeyText(key));
		}
	}
	return arc;
}

// ---------------------------------------------------------------------------------------------
// Terrain and special arguments

FSerializer &Serialize(FSerializer &arc, const char *key, FTerrainIndex &value, FTerrainIndex *def)
{
	// Skipped on a default in arrays too: a terrain in an array always has no default.
	if (arc.isWriting() && def != nullptr && *def == value)
	{
		return arc;
	}
	auto nameof = [](int index) -> FName { return WorldService->TerrainName(index); };
	FName name = nameof(value.Index);
	const FName before = name;
	Serialize(arc, key, name, nullptr);
	if (arc.isReading() && name != before)
	{
		value.Index = WorldService->FindTerrain(name);
	}
	return arc;
}

void InstallMusicPointerHandlers()
{
	NewPointer(NewStruct(FName("MusPlayingInfo"), nullptr, true), false)
	    ->SetHandlers(WriteSingleRecordPointer, ReadSingleRecordPointer<MusPlayingInfo, CurrentMusic>);
}
