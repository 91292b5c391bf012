// The engine services behind the engine-library natives (enginenatives.cpp): the menu-code depth
// that guards configuration changes, the service-class registry, and the hook table through which
// the natives reach subsystems built later (key bindings, console display, sound and music,
// translations). Those subsystems fill the hooks at start-up; until then every hook is null and
// the natives give neutral answers.
#pragma once

#include <cstdint>

#include "containertypes.h"
#include "fstring.h"
#include "name.h"
#include "tarray.h"

class FBaseCVar;
class VMScriptFunction;

// Raised by one around every call of a menu's script handlers and lowered afterwards; non-zero
// while menu script code runs. The menu system owns the counter; it lives here until that
// subsystem exists, so the guards below can read it.
extern int MenuCodeDepth;

struct FEngineNativeHooks
{
	// ---- key bindings: `bindings` is the binding table a script holds (Bindings or
	// AutomapBindings), a key a code from 0 to 451 ----

	// Sets a key's command. Bindings made by script code always arrive with `unsafe` set: their
	// text must run in the unsafe context when the key is pressed, never as the user's own.
	void (*SetBind)(void *bindings, int key, const char *command, bool unsafe);
	FString (*GetBinding)(void *bindings, int key);
	// Removes every binding of the command; `unsafe` as for SetBind.
	void (*UnbindACommand)(void *bindings, const char *command, bool unsafe);
	// The first and second key bound to the command, 0 for none.
	void (*GetKeysForCommand)(void *bindings, const char *command, int *first, int *second);
	void (*GetAllKeysForCommand)(void *bindings, TDynArray<int> &keys, const char *command);
	FString (*NameKeys)(int key1, int key2);
	FString (*NameAllKeys)(const TDynArray<int> &keys, bool colored);

	// ---- console ----
	void (*HideConsole)();

	// ---- sound and music ----
	void (*StopAllSounds)();
	bool (*ChangeMusic)(const char *name, int order, bool looping, bool force);
	void (*StopMusic)(bool force);
	bool (*SoundEnabled)();
	bool (*MusicEnabled)();

	// ---- translations: the id registered for a translation name, -1 when none. The built-in
	// names (Ice, Player1-8, RainPillar1-8) are answered before this is asked. ----
	int (*FindTranslation)(FName name);

	// ---- origin of script code: true when the function was compiled from the engine's own base
	// archive. Null: the function's SourceFile is looked up as a full lump name and the lump's
	// resource file must be file 0. ----
	bool (*IsBaseArchiveFunction)(VMScriptFunction *func);
};

// Zero-initialised, so usable from any static initialiser.
extern FEngineNativeHooks EngineNativeHooks;

// The translation id of a name: 0 for None, the built-in ids, else the registered one or -1.
int R_TranslationIDFromName(FName name);

// True when script code may not set the CVar because its value names a file or a directory
// (savegame and screenshot folders, statistics file, music configuration and sound banks...):
// a mod could otherwise point the engine at any file on the machine.
bool CVarNamesFileOrPath(const FBaseCVar *var);

// ---- service classes ----

// One instance of every class derived from "Service", by class name.
extern KSMapI32_Obj AllServices;

// Called once at the end of actor-definition loading; the registry's shutdown calls
// ClearServiceClasses (installed in ClassShutdownHooks).
void InitServiceClasses();
void ClearServiceClasses();
