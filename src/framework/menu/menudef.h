// The MENUDEF reader: every MENUDEF lump in load order into the descriptor and option tables.
#pragma once

// Reads every lump; a script error raises the recoverable error with lump and line.
void M_ReadMenuDefLumps();
// A menu graphic by name (graphic first, any kind after); -1 when missing, which is reported
// for the game's own lumps and those loaded after them.
int MenuDef_MenuTexture(const char *name);
