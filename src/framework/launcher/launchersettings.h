// The console variables the launcher reads and writes, by their registered names: a variable
// that does not exist reads as its default and takes no value.
#pragma once

bool LauncherGetBool(const char *name, bool fallback);
void LauncherSetBool(const char *name, bool value);
const char *LauncherGetString(const char *name, const char *fallback);
void LauncherSetString(const char *name, const char *value);
// The launcher may open before the game's texts are read: then the string table is given the
// base archive's own LANGUAGE texts in the current language, which the game's reading replaces.
void LoadLauncherStrings();
