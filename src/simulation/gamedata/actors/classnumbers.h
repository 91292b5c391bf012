// The actor classes' own numbers (editor number, spawn ID, conversation ID) entered into the
// game's number tables once the definitions are loaded.
#pragma once

// PClassInfo::RegisterIDs for every class of AllActorClasses, in order, so that of two classes
// with one number the later wins. Called by the game start-up after the number sections
// of MAPINFO have been resolved.
void RegisterAllActorIDs();
