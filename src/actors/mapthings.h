// Map things (mapthings.cpp): FLevelLocals::SpawnMapThing and SpawnNumberedMapThing, the CVar
// `dumpspawnedthings`, and the provider of FMapThingService.
#pragma once

// Installs the play simulation's FMapThingService: from then on level set-up spawns the map's
// things.
void Actors_InstallMapThingService();
