// Linking actors into the world: the sector thing lists and the blockmap's actor links
// (AActor::LinkToWorld and FixMapThingPosition are defined in worldlinks.cpp;
// the unlink is the record's own), and the provider of FActorLinkService.
#pragma once

#include <vector>

class AActor;
struct Line;

// Installs the play simulation's FActorLinkService: SetOrigin and NOSECTOR/NOBLOCKMAP changes
// relink the actor from then on.
void Actors_InstallLinkService();

// The lines that touch the actor's box, in the blockmap's order, as its last LinkToWorld found
// them; null when that link looked up no lines or the actor has moved or changed size since.
// Only good until anything else links an actor or changes the level's lines.
const std::vector<Line *> *LinesOfLastLink(const AActor *actor);
