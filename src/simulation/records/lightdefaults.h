// The light definition record: what a dynamic light is made from (colour, sizes, kind, offset,
// spot cone). The render definitions read the records from their light blocks; scripts attach
// records to single actors, which own them and save them with the actor under "userlights".
#pragma once

#include <cstdint>

#include "framework/utility/name.h"
#include "framework/utility/dynarray.h"

class FSerializer;
struct FLightSource;

class FLightDefaults
{
public:
	FName name = NAME_None;
	int32_t args[5] = {};  // red, green, blue (0-255), size, secondary size
	double param = 0;      // the kind's cycle parameter
	double pos[3] = {};    // offset from the actor's position
	int32_t type = 0;      // 0 point, 1 pulse, 2 flicker, 3 random flicker, 4 sector
	int8_t attenuate = -1; // -1 not set, 0 no, 1 yes
	uint32_t flags = 0;
	bool swapped = false; // the two sizes were exchanged when read
	bool spot = false;
	bool explicitpitch = false;
	double spotinner = 10;
	double spotouter = 25;
	double pitch = 0;
	// Not saved: a loaded record keeps these defaults.
	double softShadowRadius = 5;
	double linearity = 0;

	// Points the light at this definition's values and activates it (with the lights, in
	// attachedlights.cpp: the records do not know them).
	void ApplyProperties(FLightSource *light) const;
};

// The light definitions by name (the render definitions fill it; first match wins), and the
// frame lights of classes: a class's definitions for one sprite and one frame (-1 every frame).
extern TDynArray<FLightDefaults *> LightDefinitions;
struct FLightAssociation
{
	int32_t sprite = 0;
	int32_t frame = -1;
	FLightDefaults *def = nullptr;
};
// The class's associations in order; null when it has none (a new empty list with `create`).
TDynArray<FLightAssociation> *ClassLightAssociations(FName className, bool create);
// The first definition of that name, or null.
FLightDefaults *FindLightDefinition(FName name);
// Stores a parsed definition at the list's end, replacing (and deleting) one of its name; sizes
// are scaled by `sizeFactor` unless the definition says it is not attenuated.
void RegisterLightDefinition(FLightDefaults *def, double sizeFactor);
// Deletes every definition and every class association, and forgets the level attenuation:
// the start of every read of the render definitions. Lights made from the old records must be
// gone by then.
void ClearLightDefinitions();
// Called before a view is drawn with the level's attenuate-lights flag: definitions that leave
// attenuation unset follow it. Nothing happens while the value stays the same.
void ApplyLevelLightAttenuation(bool attenuate);

// The keys of one record inside an object the caller opened; closes that object.
void SerializeLightDefaults(FSerializer &arc, FLightDefaults &light);
// Opens an object named `key`, then the record's keys; nothing when the key is absent.
void SerializeLightDefaultsObject(FSerializer &arc, const char *key, FLightDefaults &light);
// The records an actor owns: nothing written for none; read back into a list of the saved length
// (records of the list's own beyond it are freed, new slots get a record of defaults), or
// emptied when the key is absent.
void SerializeUserLights(FSerializer &arc, const char *key, TDynArray<FLightDefaults *> &lights);
