// The cache of loaded line translators and the "-xlat" option.

#include "simulation/maploading/xlat.h"

#include <memory>

#include "simulation/gamedata/mapinfo/gameinfo.h"
#include "simulation/gamedata/mapinfo/levelinfo.h"
#include "simulation/gamedata/mapinfo/gameinfo.h"
#include "simulation/gamedata/mapinfo/levelinfo.h"
#include "framework/utility/name.h"
#include "framework/utility/programargs.h"
#include "framework/utility/tmap.h"

// Picks the translator lump of a map and hands out its parsed form, kept in one cache keyed by
// lump name. The first load of a name creates the object and parses into it; later loads return
// the same pointer.
void ParseLineTranslator(FLineTranslator &xlat, const char *lumpname);

namespace
{
	// Translators live until the program ends: levels keep pointers to them.
	TMap<FName, std::unique_ptr<FLineTranslator>> &TranslatorCache()
	{
		static TMap<FName, std::unique_ptr<FLineTranslator>> cache;
		return cache;
	}
} // namespace

FLineTranslator *LoadLineTranslator(const char *lumpname)
{
	std::unique_ptr<FLineTranslator> &slot = TranslatorCache()[FName(lumpname)];
	if (slot == nullptr) slot = std::make_unique<FLineTranslator>();
	if (!slot->loaded)
	{
		ParseLineTranslator(*slot, lumpname);
		// Set even when the lump is missing or has errors, so a bad lump is parsed and reported
		// once.
		slot->loaded = true;
	}
	return slot.get();
}

void ClearLineTranslators()
{
	// Destroys the translators, so no level may still hold a pointer from LoadLineTranslator.
	TranslatorCache().Clear();
}

const char *LineTranslatorName(const LevelInfo *info)
{
	if (info != nullptr && info->Translator.Length() > 0) return info->Translator.GetText();
	if (const char *option = ProgramArgs.OptionValue("-xlat"); option != nullptr && *option != 0)
		return option;
	return gameinfo.translator.GetText();
}
