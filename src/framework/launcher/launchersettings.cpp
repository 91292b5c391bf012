// The launcher's settings: `queryiwad` (the launcher opens at start-up) and `defaultiwad` (the
// game chosen last) are declared here; the others belong to their own subsystems.
#include "framework/launcher/launchersettings.h"

#include "framework/console/cvars.h"
#include "framework/utility/stringtable.h"
#include "widgets/core/widgetresources.h"

#include <exception>

CVAR(Bool, queryiwad, true, CVF_Archive | CVF_GlobalConfig | CVF_NoInitCall, "show the launcher at start-up");
CVAR(String, defaultiwad, "", CVF_Archive | CVF_GlobalConfig | CVF_NoInitCall,
     "the game the launcher selects");

bool LauncherGetBool(const char *name, bool fallback)
{
	FBaseCVar *var = FindConsoleVariable(name);
	return var ? CVar_ToBool(var->GetValueAs(CVAR_Bool), CVAR_Bool) : fallback;
}

void LauncherSetBool(const char *name, bool value)
{
	if (FBaseCVar *var = FindConsoleVariable(name))
	{
		UCVarValue v;
		v.Bool = value ? 1 : 0;
		var->SetValue(v, CVAR_Bool);
	}
}

const char *LauncherGetString(const char *name, const char *fallback)
{
	FBaseCVar *var = FindConsoleVariable(name);
	return var ? var->GetValueAs(CVAR_String).String : fallback;
}

void LauncherSetString(const char *name, const char *value)
{
	if (FBaseCVar *var = FindConsoleVariable(name))
	{
		UCVarValue v;
		v.String = value;
		var->SetValue(v, CVAR_String);
	}
}

void LoadLauncherStrings()
{
	if (GStringTable.Tables.CountUsed() != 0) return;
	try
	{
		const std::vector<uint8_t> text = LoadWidgetData("language.txt");
		GStringTable.ParseLanguage(0, reinterpret_cast<const char *>(text.data()), text.size());
	}
	catch (const std::exception &)
	{
		// Without them every text shows its identifier; the launcher still works.
	}
	GStringTable.UpdateLanguage(LauncherGetString("language", "auto"));
}
