// The "language" CVar: it chooses the language of the string table (utility/stringtable.h).
// It lives with the console because the foundation library cannot declare CVars; a change also
// re-chooses the fonts and lets the game refresh its cached texts, through their services.
#include "framework/console/cvars.h"
#include "framework/utility/services/fontservice.h"
#include "framework/utility/services/gamesessionservice.h"
#include "framework/utility/stringtable.h"

CUSTOM_CVAR(String, language, "auto", CVF_Archive | CVF_GlobalConfig | CVF_NoInitCall, nullptr)
{
	GStringTable.UpdateLanguage(self.GetText());
	FBaseCVar *generic = FindConsoleVariable("ui_generic");
	FontService->UpdateGenericUI(generic != nullptr &&
	                             CVar_ToBool(generic->GetValueAs(CVAR_Bool), CVAR_Bool));
	GameSessionService->LanguageChanged(self.GetText());
}
