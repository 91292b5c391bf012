// The "language" CVar: it chooses the language of the string table (utility/stringtable.h).
// It lives with the console because the foundation library cannot declare CVars; a change also
// re-chooses the fonts and lets the game refresh its cached texts, through utility/syscallbacks.h.
#include "c_cvars.h"
#include "stringtable.h"
#include "syscallbacks.h"

CUSTOM_CVAR(String, language, "auto", CVF_Archive | CVF_GlobalConfig | CVF_NoInitCall, nullptr)
{
	GStringTable.UpdateLanguage(self.GetText());
	if (sysCallbacks.UpdateGenericUI != nullptr)
	{
		FBaseCVar *generic = FindConsoleVariable("ui_generic");
		bool value = generic != nullptr && CVar_ToBool(generic->GetValueAs(CVAR_Bool), CVAR_Bool);
		sysCallbacks.UpdateGenericUI(value);
	}
	if (sysCallbacks.LanguageChanged != nullptr)
	{
		sysCallbacks.LanguageChanged(self.GetText());
	}
}
