// SBARINFO at start-up: the game's standard status-bar definition into the default slot and every
// SBARINFO lump, in load order, into the custom one (sbarinfoscript.h holds the parsed scripts).
// The face states of `mugshot` blocks go to the mug shot's list.
#pragma once

class DBaseStatusBar;
class FScriptScanner;

// Reads the game's standard definitions and the SBARINFO lumps (ParseSBarInfo of the start-up).
void ParseSBarInfo();
// Reads one SBARINFO text into the custom slot; the tests and the fuzzer call it.
void ParseSBarInfoText(const char *name, const char *text, int length);
void SBarInfo_Unload();
// The resource file of the last SBARINFO lump, -1 without one.
int SBarInfo_LumpFile();
// Whether SBARINFO lumps defined a bar, and the bar that runs it.
bool SBarInfo_HasCustomScript();
DBaseStatusBar *SBarInfo_CreateCustomStatusBar();
