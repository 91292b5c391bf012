// CVars that game data declares or gives defaults: a mod's own CVars from its CVARINFO lumps, and
// the default values the game's base files set through DEFCVARS. Both run once per game
// initialisation; a script error in either ends the start-up.
#pragma once

// Reads every CVARINFO lump in load order and creates its CVars (mod CVars, deleted again on a
// restart); when any was declared, the configuration's mod sections replace their defaults.
void D_ReadCVarInfoLumps();

// Reads every DEFCVARS lump of the base file group in load order and sets the defaults it names.
// The first such lump outside the group stops the reading with a message.
void ReadDefCVars();
