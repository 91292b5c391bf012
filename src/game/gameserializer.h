// FDoomSerializer, the game-side serializer of savegames and level snapshots, and the Serialize
// overloads of game values: geometry and player pointers as indices, dialogue nodes, the level,
// actor classes, states, terrain and special arguments. The records it refers to are those of
// src/records/, stand-ins there until the map, world, actor and play subsystems complete them.
#pragma once

#include <cstdint>

#include "records/levellocals.h"
#include "records/player.h"
#include "gamedata/actors/spritetable.h"
#include "gamedata/actors/states.h"
#include "common/scriptruntime/objects/serializer.h"

class FDoomSerializer : public FSerializer
{
public:
	// Sounds are saved by name in game documents.
	explicit FDoomSerializer(FLevelLocals *level) : Level(level) { SoundsByName = true; }
	// A load abandoned by an exception closes the reader here: the base class's destructor
	// could only reach its own, empty clean-up, and the unlinked thinkers would outlive the level
	// whose sectors they point into.
	~FDoomSerializer() override;

	// Destroys the thinkers that a load created but never linked into a thinker list.
	void CleanupReadObjects() override;
	// Sprites by their four-character names.
	FSerializer &SerializeSprite(const char *key, int32_t &spritenum, int32_t *def) override;
	// States as [class name, position] or ["@DehExtraState@", index].
	FSerializer &SerializeState(const char *key, FState *&state, bool *retcode) override;
	// The level through the level overload below.
	FSerializer &SerializeLevel(const char *key, FLevelLocals *&level) override;
	// Through the index overloads below.
	FSerializer &SerializeLevelPointer(const char *key, ELevelPointerKind kind, void *&pointer) override;

	FLevelLocals *Level; // not owned
};

// Pointers into the level's arrays: the element index, -1 for null. Need an FDoomSerializer
// with a level (else CRecoverableError).
FSerializer &Serialize(FSerializer &arc, const char *key, Sector *&value, Sector **def);
FSerializer &Serialize(FSerializer &arc, const char *key, Line *&value, Line **def);
FSerializer &Serialize(FSerializer &arc, const char *key, Side *&value, Side **def);
FSerializer &Serialize(FSerializer &arc, const char *key, Vertex *&value, Vertex **def);
FSerializer &Serialize(FSerializer &arc, const char *key, Polyobj *&value, Polyobj **def);
// The player's slot in players[], -1 for null.
FSerializer &Serialize(FSerializer &arc, const char *key, player_t *&value, player_t **def);
// The node's own number; null for none.
FSerializer &Serialize(FSerializer &arc, const char *key, FStrifeDialogueNode *&value,
                       FStrifeDialogueNode **def);
// The level itself: implied inside objects, true inside arrays, null for none.
FSerializer &Serialize(FSerializer &arc, const char *key, FLevelLocals *&value, FLevelLocals **def);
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

// The five arguments of a line or thing special. A named level script (a negative first argument
// of the ACS_Execute family) is saved by its name.
FSerializer &Serialize(FSerializer &arc, const char *key, int32_t *args, int32_t *defargs, int special);
