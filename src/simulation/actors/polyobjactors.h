// The play simulation's side of moving polyobjects (blocking, pushing, crushing, refitting),
// installed into the world's PolyobjActorService at start-up.
#pragma once

void Actors_InstallPolyobjService();
