// SBARINFO at start-up: the standard status-bar definitions of the game and every SBARINFO lump
// in load order. For now the reader takes their `mugshot` blocks into the face-state list and
// steps over every other top-level command; the SBARINFO bars themselves are not built yet.
#pragma once

class DBaseStatusBar;
class FScriptScanner;

// Reads the game's standard definitions and the SBARINFO lumps (ParseSBarInfo of the start-up).
void ParseSBarInfo();
// Reads one SBARINFO text; the tests and the fuzzer call it.
void ParseSBarInfoText(const char *name, const char *text, int length);
void SBarInfo_Unload();
// The resource file of the last SBARINFO lump, -1 without one.
int SBarInfo_LumpFile();
// Whether SBARINFO lumps defined a bar, and the bar that runs it.
bool SBarInfo_HasCustomScript();
DBaseStatusBar *SBarInfo_CreateCustomStatusBar();
