// Map things (mapthings.cpp): FLevelLocals::SpawnMapThing and SpawnNumberedMapThing, the CVar
// `dumpspawnedthings`, and the provider of FMapThingService.
#pragma once

// Installs the play simulation's FMapThingService: from then on level set-up spawns the map's
// things.
void Actors_InstallMapThingService();

// "Unknown type %i at (%.1f, %.1f)\n" for a thing whose number names no class. Freedoom's maps
// are full of numbers the base archive does not know, so the common case of whole-unit
// coordinates is written without the general formatter; the text is the same.
void PrintUnknownMapThingType(int ednum, double x, double y);
