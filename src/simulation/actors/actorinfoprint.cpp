// The actor printout (see actorinfoprint.h). Flag names come from the actor flag table, so a
// flag that only a script declares shows as "(unknown)".
#include "simulation/actors/actorinfoprint.h"

#include <cstddef>

#include "simulation/records/actor.h"
#include "simulation/gamedata/actors/actorflagdefs.h"
#include "framework/scriptruntime/objects/legacyrenderstyles.h"
#include "simulation/gamedata/actors/states.h"
#include "simulation/records/linespecialnames.h"
#include "framework/utility/printf.h"

namespace
{
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
	// Pairs the member pointer that reads a flag word with the offset that identifies the word in
	// name lookups. The offset is needed because the same bit value stands for a different flag in
	// each word.
	struct FFlagWord
	{
		const char *header;
		uint32_t AActor::*word;
		int offset;
	};
	const FFlagWord FlagWords[] = {
	    {"flags", &AActor::flags, FLAG_OFFSET(AActor, flags)},
	    {"flags2", &AActor::flags2, FLAG_OFFSET(AActor, flags2)},
	    {"flags3", &AActor::flags3, FLAG_OFFSET(AActor, flags3)},
	    {"flags4", &AActor::flags4, FLAG_OFFSET(AActor, flags4)},
	    {"flags5", &AActor::flags5, FLAG_OFFSET(AActor, flags5)},
	    {"flags6", &AActor::flags6, FLAG_OFFSET(AActor, flags6)},
	    {"flags7", &AActor::flags7, FLAG_OFFSET(AActor, flags7)},
	    {"flags8", &AActor::flags8, FLAG_OFFSET(AActor, flags8)},
	    {"flags9", &AActor::flags9, FLAG_OFFSET(AActor, flags9)},
	};
#pragma GCC diagnostic pop

	// Indexed by the result of LegacyStyleIndex, but holds names for 0 to 13 only; callers must
	// check the range first.
	const char *const RenderStyleNames[] = {
	    "None",    "Normal",      "Fuzzy",      "SoulTrans", "OptFuzzy",
	    "Stencil", "Translucent", "Add",        "Shaded",    "TranslucentStencil",
	    "Shadow",  "Subtract",    "AddStencil", "AddShaded"};

	// Searches the table in order, so the lowest index wins if two entries compare equal. Returns
	// 19, one past the last entry tried, when none matches.
	int LegacyStyleIndex(const FBlendStyle &style)
	{
		int index = 0;
		while (index < 19 && !(LegacyRenderStyleTable[index] == style))
			index++;
		return index;
	}

	// Takes the field by reference so that Checked works on the actor's own pointer, not a copy. A
	// null result gives "-", which keeps the printout valid without a target.
	const char *ClassNameOf(AActor *&field)
	{
		AActor *actor = AActor::Checked(field);
		return actor != nullptr ? actor->GetClass()->TypeName.GetChars() : "-";
	}
} // namespace

// Pieces up to the velocity line start with their newline and later ones end with it, so an added
// line must follow the convention of its place.
void PrintActorInfo(AActor *actor)
{
	if (actor == nullptr) return;
	for (const FFlagWord &word : FlagWords)
	{
		const uint32_t bits = actor->*word.word;
		if (word.word == &AActor::flags)
			Printf("%s @ %p has the following flags:\n   flags: %x", actor->GetTag().GetText(),
			       static_cast<void *>(actor), bits);
		else
			Printf("\n   %s: %x", word.header, bits);
		// Names come out from the lowest bit up: a word of 5 looks up 1, then 4. The unsigned
		// shift keeps bit 31 well defined.
		for (int bit = 0; bit < 32; bit++)
		{
			if (bits & (1u << bit)) Printf(" %s", GetActorFlagName(1u << bit, word.offset));
		}
	}
	Printf("\nBounce flags: %x\nBounce factors: f:%f, w:%f", actor->BounceFlags, actor->bouncefactor,
	       actor->wallbouncefactor);
	const int style = LegacyStyleIndex(actor->RenderStyle);
	// The test against 13 guards the name array. A match at 15 prints "15:Custom", and no match
	// prints "19:Custom".
	Printf("\nRender style = %i:%s, alpha %f\nRender flags: %x", style,
	       style > 13 ? "Custom" : RenderStyleNames[style], actor->Alpha, actor->renderflags);
	// Without a record for the special the name is "None", but the arguments are still printed.
	const FLineSpecial *special = GetLineSpecialInfo(actor->special);
	Printf("\nSpecial+args: %s(%i, %i, %i, %i, %i)\nspecial1: %i, special2: %i.",
	       special != nullptr ? special->name : "None", actor->args[0], actor->args[1], actor->args[2],
	       actor->args[3], actor->args[4], actor->special1, actor->special2);
	Printf("\nTID: %d", actor->tid);
	Printf("\nCoord= x: %f, y: %f, z:%f, floor:%f, ceiling:%f, height= %f", actor->pos.X, actor->pos.Y,
	       actor->pos.Z, actor->floorz, actor->ceilingz, actor->Height);
	// The combined figure is the length of the velocity vector: 3, 4 and 0 give 5. Speed is a
	// separate field and need not agree with it.
	Printf("\nSpeed= %f, velocity= x:%f, y:%f, z:%f, combined:%f.\n", actor->Speed, actor->Vel.X,
	       actor->Vel.Y, actor->Vel.Z, actor->Vel.Length());
	Printf("Scale: x:%f, y:%f\n", actor->Scale.X, actor->Scale.Y);
	Printf("FriendlySeeBlocks: %d\n", actor->friendlyseeblocks);
	Printf("Target: %s\n", ClassNameOf(actor->target));
	Printf("Last enemy: %s\n", ClassNameOf(actor->lastenemy));
	Printf("State:%s, Tics: %d\n", FState::GetPrintableName(actor->curstate).GetText(), actor->tics);
}
