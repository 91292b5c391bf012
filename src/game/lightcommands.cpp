// The console's view of the level's dynamic lights.
#include "simulation/records/actor.h"
#include "framework/console/dispatch.h"
#include "simulation/records/levellocals.h"
#include "simulation/actors/lightsources.h"
#include "framework/utility/printf.h"
#include "simulation/gamedata/actors/spritetable.h"
#include "framework/textures/texturemanager.h"

namespace
{
	// Walks the chain through lightNext and leaves it unchanged; a null head gives 0, so a light
	// that touches nothing needs no special case.
	int CountNodes(const FLightNode *node)
	{
		int count = 0;
		for (; node != nullptr; node = node->lightNext)
			count++;
		return count;
	}

	// The picture the owner shows at rotation 0; empty when its sprite or frame has none.
	const char *FrameTextureName(const AActor *owner)
	{
		// The negative test comes first because the cast to unsigned would turn -1 into a huge
		// index; the size test then keeps the table lookup in range.
		if (owner->sprite < 0 || unsigned(owner->sprite) >= SpriteDefTable.Size()) return "";
		const int id = SpriteDefTable[unsigned(owner->sprite)].GetFrameTexture(owner->frame, 0);
		// Only ids above 0 are looked up; 0 or less means no picture and ends in the empty string.
		const FGameTexture *texture = id > 0 ? TexMan.GetGameTexture(id) : nullptr;
		return texture != nullptr ? texture->Name.GetText() : "";
	}
} // namespace

// Prints one line per light on the level's list, then the totals. It only reads the level, and
// prints nothing when no level is current.
CCMD(listlights)
{
	FLevelLocals *level = CurrentLevel;
	if (level == nullptr) return;
	Printf("Lights for %s\n", level->MapName.GetText());
	int lights = 0, shadowmapped = 0, walls = 0, sectors = 0;
	for (const FLightSource *light = level->LightSources; light != nullptr; light = light->Next)
	{
		const AActor *owner = light->Owner;
		const bool alive = owner != nullptr && !owner->IsDestroyed();
		const bool attenuated = light->LightFlags != nullptr && (*light->LightFlags & 0x8);
		// A light whose owner went before its tick released it has no class to name.
		Printf("%s at (%f, %f, %f), color = 0x%02x%02x%02x, radius = %f %s %s",
		       alive ? owner->GetClass()->TypeName.GetChars() : "(no owner)", light->Pos.X, light->Pos.Y,
		       light->Pos.Z, light->Args[LIGHTARG_RED] & 255, light->Args[LIGHTARG_GREEN] & 255,
		       light->Args[LIGHTARG_BLUE] & 255, light->CurrentRadius, attenuated ? "attenuated" : "",
		       light->Shadowmapped ? "shadowmapped" : "");
		// The light's output line is still open here: the counts printed next finish it, with or
		// without a frame name.
		if (alive) Printf(", frame = %s ", FrameTextureName(owner));
		const int w = CountNodes(light->TouchingSides), s = CountNodes(light->TouchingSections);
		Printf("- %d walls, %d sectors\n", w, s);
		lights++;
		if (light->Shadowmapped) shadowmapped++;
		// The totals count contacts, not distinct walls: one wall touched by two lights adds 2.
		walls += w;
		sectors += s;
	}
	Printf("%i dynamic lights, %d shadowmapped, %d walls, %d sectors\n\n\n", lights, shadowmapped, walls,
	       sectors);
}
