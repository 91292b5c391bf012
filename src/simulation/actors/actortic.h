// The actor tic: the body of AActor::Tick (actortic.cpp), reached through FActorTickService.
#pragma once

// Installs the play simulation's FActorTickService: from then on every actor's Tick runs its
// states and its per-tic effects.
void Actors_InstallTickService();
