// The savegame's and the level snapshot's calls into the subsystems above the simulation
// (savegamepresentation.h says what each gives).
#include "game/savegamepresentation.h"

#include <algorithm>

#include "framework/console/cvars.h"
#include "framework/scriptruntime/objects/serializer.h"
#include "framework/textures/formats/pngwrite.h"
#include "framework/textures/palette.h"
#include "framework/textures/translationtables.h"
#include "simulation/records/levellocals.h"
#include "presentation/hwrenderer/renderview.h"
#include "presentation/swrenderer/swrenderer.h"

namespace
{
	void SerializeColorRemap(FSerializer &arc, FColorRemap &remap)
	{
		arc("numentries", remap.NumEntries);
		const unsigned count = unsigned(std::clamp(remap.NumEntries, 0, 256));
		if (arc.BeginArray("remap"))
		{
			const unsigned n = arc.isReading() ? std::min(arc.ArraySize(), count) : count;
			for (unsigned i = 0; i < n; i++)
				arc(nullptr, remap.Remap[i]);
			arc.EndArray();
		}
		if (arc.BeginArray("palette"))
		{
			const unsigned n = arc.isReading() ? std::min(arc.ArraySize(), count) : count;
			for (unsigned i = 0; i < n; i++)
				arc(nullptr, remap.Palette[i]);
			arc.EndArray();
		}
	}

	// One table's entries that are not the identity, by index; reading hands each to `store`.
	template <class F> void SerializeTable(FSerializer &arc, const char *key, int table, F &&store)
	{
		if (arc.isWriting())
		{
			if (Translations.NumTables() <= table) return;
			bool open = false;
			for (int i = 0; i < Translations.TableSize(table); i++)
			{
				FColorRemap *remap = Translations.TranslationToTable(TRANSLATION(table, i));
				if (remap == nullptr || remap->IsIdentity()) continue;
				if (!open) open = arc.BeginArray(key);
				if (!open) return;
				FColorRemap copy = *remap;
				int32_t index = i;
				arc.BeginObject(nullptr);
				arc("index", index);
				SerializeColorRemap(arc, copy);
				arc.EndObject();
			}
			if (open) arc.EndArray();
			return;
		}
		if (!arc.BeginArray(key)) return;
		const unsigned count = arc.ArraySize();
		for (unsigned i = 0; i < count; i++)
		{
			if (!arc.BeginObject(nullptr)) continue;
			int32_t index = -1;
			arc("index", index);
			FColorRemap remap;
			remap.MakeIdentity();
			remap.NumEntries = 256;
			SerializeColorRemap(arc, remap);
			remap.Inactive = remap.IsIdentity();
			if (index >= 0 && index <= 0xFFFF) store(TRANSLATION(table, index), remap);
			arc.EndObject();
		}
		arc.EndArray();
	}
} // namespace

void R_SerializeTranslations(FSerializer &arc)
{
	// Level scripts and script code make translations during play; the ones the game definitions
	// make are made again, alike, at every start.
	R_ForgetSavedTranslations();
	SerializeTable(arc, "translations", TRANSLATION_LevelScripted,
	               [](int32_t handle, const FColorRemap &remap)
	               { Translations.UpdateTranslation(handle, &remap); });
	SerializeTable(arc, "usertranslations", TRANSLATION_User,
	               [](int32_t handle, const FColorRemap &remap) { R_AddSavedTranslation(handle, remap); });
}

void R_ClearTranslationLoadTable()
{
	R_ForgetSavedTranslations();
}

bool WriteSavePic(player_t *player, FileSys::FileWriter *file, int width, int height)
{
	// The software modes draw the picture on the CPU, mode 4 through the device.
	FBaseCVar *mode = FindConsoleVariable("vid_rendermode");
	const int renderMode = mode != nullptr ? mode->GetValueAs(CVAR_Int).Int : 4;
	if ((renderMode == 0 || renderMode == 1) && SWRenderer != nullptr)
		return SWRenderer->RenderSavePicture(player, file, width, height, EncodeSavePicture);
	if (renderMode == 4) return RenderSavePicture(player, file, width, height);
	return M_WriteDummyPNG(file);
}
