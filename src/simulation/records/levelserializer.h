// FLevelSerializer, the serializer of documents that belong to a level (savegames and level
// snapshots; the game's FDoomSerializer derives from it), and the Serialize overloads of the level
// records: geometry and player pointers as indices, the level itself implied, and the arguments
// of specials.
#pragma once

#include "simulation/records/levellocals.h"
#include "simulation/records/player.h"
#include "framework/scriptruntime/objects/serializer.h"

class FLevelSerializer : public FSerializer
{
public:
	explicit FLevelSerializer(FLevelLocals *level) : Level(level) {}
	// A load abandoned by an exception closes the reader here: the base class's destructor
	// could only reach its own, empty clean-up, and the unlinked thinkers would outlive the level
	// whose sectors they point into.
	~FLevelSerializer() override;

	// Destroys the thinkers that a load created but never linked into a thinker list.
	void CleanupReadObjects() override;
	// The level through the level overload below.
	FSerializer &SerializeLevel(const char *key, FLevelLocals *&level) override;
	// Through the index overloads below.
	FSerializer &SerializeLevelPointer(const char *key, ELevelPointerKind kind, void *&pointer) override;

	FLevelLocals *Level; // not owned
};

// The level of a level serializer; null for any other serializer.
FLevelLocals *SerializerLevel(FSerializer &arc);

// Pointers into the level's arrays: the element index, -1 for null. Need a level serializer with a
// level (else CRecoverableError).
FSerializer &Serialize(FSerializer &arc, const char *key, Sector *&value, Sector **def);
FSerializer &Serialize(FSerializer &arc, const char *key, Line *&value, Line **def);
FSerializer &Serialize(FSerializer &arc, const char *key, Side *&value, Side **def);
FSerializer &Serialize(FSerializer &arc, const char *key, Vertex *&value, Vertex **def);
FSerializer &Serialize(FSerializer &arc, const char *key, Polyobj *&value, Polyobj **def);
// A sector's floor (plane 0) or ceiling (plane 1) and a 3D floor (its index in its sector's
// list), each as an object of the sector's index and that number; JSON null for none.
FSerializer &Serialize(FSerializer &arc, const char *key, Secplane *&value);
FSerializer &Serialize(FSerializer &arc, const char *key, F3DFloor *&value);
// The player's slot in players[], -1 for null.
FSerializer &Serialize(FSerializer &arc, const char *key, player_t *&value, player_t **def);
// The level itself: implied inside objects, true inside arrays, null for none.
FSerializer &Serialize(FSerializer &arc, const char *key, FLevelLocals *&value, FLevelLocals **def);
// The five arguments of a line or thing special (a watcher's too). A named level script (a
// negative first argument of the ACS_Execute family) is saved by its name.
FSerializer &Serialize(FSerializer &arc, const char *key, int32_t *args, int32_t *defargs, int special);
