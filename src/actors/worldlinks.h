// Linking actors into the world: the sector thing lists and the blockmap's actor links
// (AActor::LinkToWorld and FixMapThingPosition are defined in worldlinks.cpp;
// the unlink is the record's own), and the provider of FActorLinkService.
#pragma once

// Installs the play simulation's FActorLinkService: SetOrigin and NOSECTOR/NOBLOCKMAP changes
// relink the actor from then on.
void Actors_InstallLinkService();
