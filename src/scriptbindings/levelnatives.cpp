// The script side of the level record, struct LevelLocals: the scripts' `level` global (the
// current level, null until level set-up sets it) and the look-ups of a text map's custom keys.
// Scripts choose the element kind and number, so the look-ups check both before any table.
#include "customkeys.h"
#include "vmnatives.h"

DEFINE_NATIVE_GLOBAL_NAMED(CurrentLevel, level);

DEFINE_NATIVE_FUNCTION(FLevelLocals, GetUDMFInt)
{
	NATIVE_PARAM_SELF_STRUCT_PROLOGUE(FLevelLocals);
	NATIVE_PARAM_INT(kind);
	NATIVE_PARAM_INT(index);
	NATIVE_PARAM_NAME(key);
	NATIVE_RETURN_INT(GetUDMFInt(self, kind, index, key));
}

DEFINE_NATIVE_FUNCTION(FLevelLocals, GetUDMFFloat)
{
	NATIVE_PARAM_SELF_STRUCT_PROLOGUE(FLevelLocals);
	NATIVE_PARAM_INT(kind);
	NATIVE_PARAM_INT(index);
	NATIVE_PARAM_NAME(key);
	NATIVE_RETURN_FLOAT(GetUDMFFloat(self, kind, index, key));
}

DEFINE_NATIVE_FUNCTION(FLevelLocals, GetUDMFString)
{
	NATIVE_PARAM_SELF_STRUCT_PROLOGUE(FLevelLocals);
	NATIVE_PARAM_INT(kind);
	NATIVE_PARAM_INT(index);
	NATIVE_PARAM_NAME(key);
	NATIVE_RETURN_STRING(GetUDMFString(self, kind, index, key));
}
