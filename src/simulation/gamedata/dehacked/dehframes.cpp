// Frames: DeHackEd's global frame numbering of states (with extended mode's extra states), the
// Frame section, code pointers by number (Pointer) and by name ([CODEPTR]), and the sprite
// numbers that are resolved after the last patch.
#include <strings.h>

#include <cstdlib>
#include <cstring>

#include "simulation/records/actor.h"
#include "simulation/gamedata/dehacked/dehinternal.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "framework/utility/random.h"
#include "framework/utility/printf.h"
#include "simulation/gamedata/actors/spritetable.h"
#include "simulation/gamedata/actors/states.h"
#include "framework/scriptruntime/objects/symbols.h"

namespace
{
	// Extra states live for the rest of the run: actors and savegames point at them.
	FState *NewExtraState(int number)
	{
		// An extra state begins as an endless one: it is its own successor and has -1 tics, so it
		// stands still until a patch fills it in.
		auto *state = new FState();
		state->NextState = state;
		state->Tics = -1;
		state->UseFlags = 15;
		state->DehIndex = number;
		return state;
	}
} // namespace

// Walks the ranges in order, with `first` as the frame number at which the current range starts.
// With ranges of 10 and 5 states, frame 12 passes the first (12 is not below 11) and gives the
// second one's state at offset 12 - 11 = 1. Numbers past the ranges exist only in extended mode,
// where a state is made on first use unless `noCreate` is set. Zero and negative numbers give
// null.
FState *Deh_FindState(int number, bool noCreate)
{
	if (number <= 0) return nullptr;
	int64_t first = 1;
	for (const DehStateRange &r : DehData.StateMap)
	{
		if (number < first + r.count)
		{
			// The lookup itself marks the owner as a pickup candidate, even if the caller then
			// changes nothing.
			if (r.ownerIsPickup) Deh_AddPickupCandidate(r.owner);
			return r.first + (number - first);
		}
		first += r.count;
	}
	if (!DehPatch.extended) return nullptr;
	if (FState **found = DehExtraStateMap.CheckKey(number)) return *found;
	if (noCreate) return nullptr;
	FState *state = NewExtraState(number);
	DehExtraStateMap.Insert(number, state);
	return state;
}

int Deh_PatchFrame(int number, int)
{
	// Takes the writes for a frame that was not found, so that the section's lines are still read
	// to their end.
	FState scratch;
	FState *state = Deh_FindState(number, false);
	int duration = 0, misc1 = 0, frame = 0;
	if (state != nullptr)
	{
		DebugPrintf(4, "Frame %d\n", number);
		// Frames 47 and 48 start from fixed durations and skip the random part below; other frames
		// start from their state's tics plus a random 0 to TicRange. This value stays when the
		// section has no Duration key.
		duration = number == 47 ? 5 : number == 48 ? 4 : state->Tics;
		if (state->TicRange != 0 && number != 47 && number != 48)
			duration += int(M_Random.GenRand32() % (uint32_t(state->TicRange) + 1));
		misc1 = state->Misc1;
		// Subnumber and brightness are joined into one number in the patch's form, with bit 15 for
		// full bright, and split again after the loop.
		frame = state->Frame | ((state->StateFlags & STF_FULLBRIGHT) ? 0x8000 : 0);
	}
	else
	{
		Printf("Frame %d out of range\n", number);
		state = &scratch;
	}
	const bool valid = state != &scratch;
	DehArgs args;
	int result;
	while ((result = Deh_GetLine()) == DEH_KEY)
	{
		const char *key = DehPatch.key;
		bool ok = true;
		const int64_t val = Deh_ReadInt64(DehPatch.value, &ok);
		const size_t len = strlen(key);
		const bool isarg = len == 5 && strncasecmp(key, "Args", 4) == 0;
		// Arguments keep 64 bits; every other frame value is a 32-bit field.
		if (isarg ? !ok
		          : (strcasecmp(key, "MBF21 Bits") != 0 && !Deh_CheckInt32(val, ok, DehPatch.value, key)))
		{
			if (isarg) Printf("Bad numeric constant %s for %s\n", DehPatch.value, key);
			continue;
		}
		if (isarg)
		{
			// Args1 to Args8 map to slots 0 to 7. Args3 fills args[2] and adds 4 to the mask, so a
			// given 0 can be told from an argument that was not given.
			const int i = key[4] - '1';
			if (i < 0 || i > 7)
			{
				Printf("Invalid frame arg %d\n", i);
				continue;
			}
			args.args[i] = val;
			args.mask |= uint8_t(1u << i);
		}
		else if (len == 8 && strcasecmp(key, "Duration") == 0)
			duration = val < 0 ? -1 : val >= 32768 ? 32767 : int(val);
		else if (len == 9 && strcasecmp(key, "Unknown 1") == 0)
			misc1 = int32_t(uint32_t(uint64_t(val)));
		else if (len == 9 && strcasecmp(key, "Unknown 2") == 0)
			state->Misc2 = int32_t(uint32_t(uint64_t(val)));
		else if (len == 10 && strcasecmp(key, "Next frame") == 0)
		{
			// Unsigned values above INT32_MAX pass the check before this and become -1 here, for
			// which Deh_FindState gives null.
			const int next = val < INT32_MIN || val > INT32_MAX ? -1 : int(val);
			state->NextState = Deh_FindState(next, false);
			DehTables.StatesChanged = true;
		}
		else if (len == 13 && strcasecmp(key, "Sprite number") == 0)
		{
			if (valid)
			{
				const int sprite = val < INT32_MIN || val > INT32_MAX ? -1 : int(val);
				// Only the number is noted, as the sprite is looked up in
				// Deh_ResolveSpriteNumbers; the frame number goes along for its messages.
				DehTables.SpriteNumbers.Insert(state, {sprite, number});
			}
		}
		else if (len == 16 && strcasecmp(key, "Sprite subnumber") == 0)
			frame = int32_t(uint32_t(uint64_t(val)));
		else if (strcasecmp(key, "MBF21 Bits") == 0)
		{
			static const char *const names[] = {"SKILL5FAST"};
			uint32_t bits = 0;
			if (Deh_ReadBitSet(DehPatch.value, names, 1, key, bits))
			{
				if (bits & 1)
					state->StateFlags |= STF_FAST;
				else
					state->StateFlags &= ~STF_FAST;
			}
			DebugPrintf(4, "MBF21 Bits: %d (0x%08x)\n", int(state->StateFlags), unsigned(state->StateFlags));
		}
		else
			Printf("Unknown key %s encountered in %s %d.\n", key, "Frame", number);
	}
	if (valid)
	{
		state->StateFlags |= STF_DEHACKED;
		// The message does not reject the value, whose low six bits are kept. 32773 (0x8005) gives
		// frame 5 at full brightness, while 64 is reported and gives frame 0.
		if (frame & 0x7FC0) Printf("Frame %d: Subnumber must be in range [0,63]\n", number);
		state->Tics = int16_t(duration);
		state->Misc1 = misc1;
		state->Frame = uint8_t(frame & 0x3F);
		if (frame & 0x8000)
			state->StateFlags |= STF_FULLBRIGHT;
		else
			state->StateFlags &= ~STF_FULLBRIGHT;
		DehTables.StateArgs.Insert(state, args);
	}
	return result;
}

void Deh_ResolveSpriteNumbers()
{
	TMapIterator<FState *, std::pair<int32_t, int32_t>> it(DehTables.SpriteNumbers);
	TMap<FState *, std::pair<int32_t, int32_t>>::Pair *pair;
	while (it.Next(pair))
	{
		const int sprite = pair->Value.first;
		const int frame = pair->Value.second;
		if (sprite < 0 || unsigned(sprite) >= DehData.OrgSprNames.Size())
		{
			Printf("Frame %d: Sprite %d out of range\n", frame, sprite);
			continue;
		}
		const char *name = DehData.OrgSprNames[sprite].c;
		// An empty name is not looked up; it ends in the same message as a name the sprite table
		// does not know.
		const int index = name[0] != 0 ? FindOrAddSprite(name, false) : -1;
		if (index >= 0)
			pair->Key->sprite = index;
		else
			Printf("Frame %d: Sprite %d (%s) is undefined\n", frame, sprite, name);
	}
	DehTables.SpriteNumbers.Clear();
}

// The function's own code is set at once. If an alias has this function as its engine side, the
// state and the alias index are also queued, and Deh_BuildPendingWrappers later turns the action
// into a call that passes the state's values. A null symbol, or one without variants, leaves the
// state without an action.
void Deh_SetCodePointer(FState *state, PFunction *symbol)
{
	if (symbol == nullptr || symbol->Variants.Size() == 0)
	{
		state->ActionFunc = nullptr;
		return;
	}
	state->ActionFunc = symbol->Variants[0].Implementation;
	for (unsigned i = 0; i < DehData.Aliases.Size(); i++)
	{
		if (DehData.Aliases[i].engine == symbol->SymbolName)
		{
			DehTables.PendingPointers.Push({state, int32_t(i)});
			break;
		}
	}
}

int Deh_PatchCodePointers(int, int)
{
	DebugPrintf(4, "[CodePtr]\n");
	int result;
	while ((result = Deh_GetLine()) == DEH_KEY)
	{
		const char *key = DehPatch.key;
		// The key has the form "Frame 12"; the blank after the word is required, and other keys
		// are passed over without a message.
		if (strncasecmp(key, "Frame", 5) != 0 || !(key[5] == ' ' || key[5] == '\t')) continue;
		const int64_t number = Deh_ReadInt64(key + 5);
		FState *state =
		    number < INT32_MIN || number > INT32_MAX ? nullptr : Deh_FindState(int(number), false);
		char *value = DehPatch.value;
		Deh_StripRight(value);
		if (state == nullptr)
		{
			Printf("Frame %d out of range\n", int(number));
			continue;
		}
		if (strcasecmp(value, "NULL") == 0)
		{
			state->ActionFunc = nullptr;
			continue;
		}
		// The prefix is optional in a patch: "Chase" becomes "A_Chase".
		FString name =
		    (value[0] == 'A' || value[0] == 'a') && value[1] == '_' ? FString(value) : FString("A_", value);
		if (strcasecmp(name.GetText(), "A_ConsumeAmmo") == 0) state->StateFlags |= STF_CONSUMEAMMO;
		bool alias = false;
		for (const DehAlias &a : DehData.Aliases)
		{
			if (strcasecmp(a.dehname.GetText(), name.GetText()) == 0)
			{
				DebugPrintf(4, "%s --> %s\n", a.dehname.GetText(), a.engine.GetChars());
				name = a.engine.GetChars();
				alias = true;
				break;
			}
		}
		if (strcasecmp(name.GetText(), "A_CPosAttack") == 0) name = "A_CPosAttackDehacked";
		PFunction *func = Deh_FindCodePointer(FName(name.GetText()));
		if (func == nullptr || func->Variants.Size() == 0)
		{
			Printf("\x1cGFrame %d: Unknown code pointer '%s'\n", int(number), value);
			state->ActionFunc = nullptr;
			continue;
		}
		// An alias is exempt because its wrapper supplies the arguments; another function must do
		// with its implicit ones.
		if (!alias && !Deh_IsCompatiblePointer(func))
		{
			Printf("\x1cGFrame %d: Incompatible code pointer '%s'\n", int(number), value);
			state->ActionFunc = nullptr;
			continue;
		}
		Deh_SetCodePointer(state, func);
	}
	return result;
}

int Deh_PatchPointer(int number, int)
{
	int ptr = number;
	const char *open = strchr(DehPatch.value, '(');
	// Number 0 with a bracket, as in "(Frame 30)", names the pointer by its frame: 30 is read
	// after the blank and searched for in CodePConv, and the index found becomes the pointer
	// number.
	if (open != nullptr && number == 0)
	{
		const char *blank = open;
		while (*blank != 0 && *blank != ' ' && *blank != ')')
			blank++;
		if (*blank == ' ')
		{
			const int64_t frame = Deh_ReadInt64(blank + 1);
			// The table's size stands for "not found" and fails the range test below.
			ptr = int(DehData.CodePConv.Size());
			for (unsigned i = 0; i < DehData.CodePConv.Size(); i++)
			{
				if (DehData.CodePConv[i] == frame)
				{
					ptr = int(i);
					break;
				}
			}
			DebugPrintf(4, "Final ptrNum: %i\n", ptr);
		}
	}
	const bool valid = ptr >= 0 && unsigned(ptr) < DehData.CodePConv.Size();
	if (!valid)
		Printf("Pointer %d out of range.\n", ptr);
	else
		DebugPrintf(4, "Pointer %d\n", ptr);
	int result;
	while ((result = Deh_GetLine()) == DEH_KEY)
	{
		if (valid && strcasecmp(DehPatch.key, "Codep Frame") == 0)
		{
			FState *state = Deh_FindState(DehData.CodePConv[ptr], true);
			if (state == nullptr)
			{
				Printf("Bad code pointer %d\n", ptr);
				continue;
			}
			const int64_t index = Deh_ReadInt64(DehPatch.value);
			if (index >= 0 && index < int64_t(DehData.ActionList.Size()))
				Deh_SetCodePointer(state, DehData.ActionList[unsigned(index)]);
			else
				state->ActionFunc = nullptr;
			PClassInfo *owner = FState::FindOwner(state);
			DebugPrintf(4, "%s has a hacked state for pointer num %i with index %i\nLine1=%s, Line2=%s\n",
			            owner != nullptr ? owner->TypeName.GetChars() : "", ptr, int(index), DehPatch.key,
			            DehPatch.value);
		}
		else
		{
			Printf("Unknown key %s encountered in %s %d.\n", DehPatch.key, "Pointer", ptr);
		}
	}
	return result;
}
