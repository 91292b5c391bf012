// The natives of the reverb editor's menus (script class ReverbEdit), for the tests that call
// them directly; the menus reach them through the script VM.
#pragma once

#include "framework/utility/fstring.h"

class DOptionMenuDescriptor;

// Index arguments are rows of the REVERBS keyword table, 0 to 36.
double ReverbEdit_GetValue(int index);
double ReverbEdit_SetValue(int index, double value);
bool ReverbEdit_GrayCheck();
bool ReverbEdit_GetSaveSelection(int index);
void ReverbEdit_ToggleSaveSelection(int index);
void ReverbEdit_FillSaveMenu(DOptionMenuDescriptor *desc);
void ReverbEdit_FillSelectMenu(const FString &command, DOptionMenuDescriptor *desc);
