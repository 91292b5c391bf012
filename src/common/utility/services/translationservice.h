// FTranslationService: what the earlier libraries need of the colour translations of the
// texture subsystem (named translations for scripts, the remapping of translation ids read from
// a savegame). The translation manager installs its implementation at start-up; until then
// FNullTranslationService answers as a game with no translations registered.
#pragma once

#include "name.h"
#include "serviceslot.h"

class FTranslationService
{
public:
	virtual ~FTranslationService() = default;

	// The id registered under a translation name, -1 when none. The built-in names (None, Ice,
	// Player1-8, RainPillar1-8) are answered by R_TranslationIDFromName before this is asked.
	virtual int FindTranslation(FName name) = 0;
	// The id a translation id read from a savegame stands for in the running game.
	virtual int32_t RemapSavedTranslation(int32_t translation) = 0;
};

class FNullTranslationService : public FTranslationService
{
public:
	int FindTranslation(FName) override { return -1; }
	int32_t RemapSavedTranslation(int32_t translation) override { return translation; }
};

inline constinit FNullTranslationService NullTranslationService;
inline constinit TServiceSlot<FTranslationService> TranslationService{NullTranslationService};

// R_TranslationIDFromNumber for a translation name: 0 for None, the fixed ids of "Ice",
// "Player1"-"Player8" and "RainPillar1"-"RainPillar8", else the registered id or -1.
int R_TranslationIDFromName(FName name);
