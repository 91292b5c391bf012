// FDoomSerializer, the game-side serializer of savegames and level snapshots (the level serializer
// of simulation/records/levelserializer.h with sprites and states), and the Serialize overloads of game
// values: dialogue nodes, actor classes, states and terrain. The records it
// writes are those of src/simulation/records/.
#pragma once

#include <cstdint>

#include "simulation/records/levellocals.h"
#include "simulation/records/player.h"
#include "simulation/gamedata/actors/spritetable.h"
#include "simulation/gamedata/actors/states.h"
#include "framework/scriptruntime/objects/serializer.h"
#include "simulation/records/levelserializer.h"

class FDoomSerializer : public FLevelSerializer
{
public:
	// Sounds are saved by name in game documents.
	explicit FDoomSerializer(FLevelLocals *level) : FLevelSerializer(level) { SoundsByName = true; }

	// Sprites by their four-character names.
	FSerializer &SerializeSprite(const char *key, int32_t &spritenum, int32_t *def) override;
	// States as [class name, position] or ["@DehExtraState@", index].
	FSerializer &SerializeState(const char *key, FState *&state, bool *retcode) override;
};

// The node's own number; null for none.
FSerializer &Serialize(FSerializer &arc, const char *key, FStrifeDialogueNode *&value,
                       FStrifeDialogueNode **def);
// Script fields holding a dialogue node are saved as the node's number, as above.
void InstallDialogueNodePointerHandlers();
// Script fields holding the music playing are saved as true and read back as it.
void InstallMusicPointerHandlers();
// A class deriving from AActor, by name.
FSerializer &SerializeActorClass(FSerializer &arc, const char *key, PClassInfo *&value, PClassInfo **def);
// A state, with an optional flag that tells whether the key was written or read.
FSerializer &Serialize(FSerializer &arc, const char *key, FState *&state, FState **def, bool *retcode);
inline FSerializer &Serialize(FSerializer &arc, const char *key, FState *&state, FState **def)
{
	return Serialize(arc, key, state, def, nullptr);
}

// A terrain index, saved by the terrain's name.
struct FTerrainIndex
{
	int32_t Index = -1;
	constexpr bool operator==(const FTerrainIndex &other) const = default;
};
FSerializer &Serialize(FSerializer &arc, const char *key, FTerrainIndex &value, FTerrainIndex *def);
