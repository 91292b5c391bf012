// The script side of the level record, struct LevelLocals: the scripts' `level` global (the
// current level, null until level set-up sets it), the fields scripts read (the map's name, its
// time, the sectors) and the look-ups of a text map's custom keys.
// Scripts choose the element kind and number, so the look-ups check both before any table.
#include "simulation/records/customkeys.h"
#include "framework/scriptruntime/vm/nativebinder.h"

DEFINE_NATIVE_GLOBAL_NAMED(CurrentLevel, level);

DEFINE_NATIVE_FIELD(FLevelLocals, MapName);
DEFINE_NATIVE_FIELD(FLevelLocals, maptime);
DEFINE_NATIVE_FIELD(FLevelLocals, time);
DEFINE_NATIVE_FIELD(FLevelLocals, totaltime);
DEFINE_NATIVE_FIELD(FLevelLocals, gravity);
DEFINE_NATIVE_FIELD(FLevelLocals, total_monsters);
DEFINE_NATIVE_FIELD(FLevelLocals, killed_monsters);
DEFINE_NATIVE_FIELD(FLevelLocals, total_items);
DEFINE_NATIVE_FIELD(FLevelLocals, found_items);
DEFINE_NATIVE_FIELD(FLevelLocals, total_secrets);
DEFINE_NATIVE_FIELD(FLevelLocals, found_secrets);
// Spelt as the Allmap class is: a name keeps the spelling it was first entered with, and the
// class prints with it.
DEFINE_NATIVE_FIELD_NAMED(FLevelLocals, allmap, Allmap);
DEFINE_NATIVE_FIELD(FLevelLocals, NextMap);
DEFINE_NATIVE_FIELD(FLevelLocals, NextSecretMap);
DEFINE_NATIVE_FIELD(FLevelLocals, levelnum);
DEFINE_NATIVE_FIELD(FLevelLocals, cluster);
DEFINE_NATIVE_FIELD(FLevelLocals, MusicVolume);
DEFINE_NATIVE_FIELD(FLevelLocals, pixelstretch);
DEFINE_NATIVE_FIELD_NAMED(FLevelLocals, sectors, Sectors);

DEFINE_NATIVE_METHOD_VM_ONLY(FLevelLocals, GetUDMFInt, GetUDMFInt);
DEFINE_NATIVE_METHOD_VM_ONLY(FLevelLocals, GetUDMFFloat, GetUDMFFloat);
DEFINE_NATIVE_METHOD_VM_ONLY(FLevelLocals, GetUDMFString, GetUDMFString);
