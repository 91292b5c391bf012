// libFuzzer harness for the fonts and the 2D tag lists: the first input byte picks what the rest
// is: a TEXTCOLO text, a FONTDEFS text, a font.inf in a font folder, a FON1/FON2/BMF lump, a text
// for the line breaker and the text layout, a script-form tag list, or a sequence of Shape2D
// natives, draws and frames. The lump kinds are mounted
// in a WAD over the base archive and a palette; every glyph of a font made from them is decoded.
// Script errors, recoverable errors and script aborts may be raised; nothing may crash, hang or
// read outside a lump.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "framework/drawing2d/drawparams.h"
#include "framework/drawing2d/drawtext.h"
#include "framework/drawing2d/fonts/breaklines.h"
#include "framework/drawing2d/fonts/fontmanager.h"
#include "framework/drawing2d/fonts/hexfont.h"
#include "framework/drawing2d/fonts/textcolors.h"
#include "framework/drawing2d/shape2d.h"
#include "framework/console/cvars.h"
#include "framework/filesystem/filesystem.h"
#include "framework/scriptruntime/vm/vm.h"
#include "framework/scriptruntime/vm/vmerrors.h"
#include "framework/textures/gametexture.h"
#include "framework/textures/palette.h"
#include "framework/textures/texturemanager.h"
#include "framework/textures/textureservices.h"
#include "framework/utility/engineerrors.h"

namespace
{
	void Put32(std::vector<uint8_t> &out, size_t at, uint32_t value)
	{
		for (int i = 0; i < 4; i++)
			out[at + i] = uint8_t(value >> (8 * i));
	}

	std::vector<uint8_t> BuildWad(const std::vector<std::pair<std::string, std::vector<uint8_t>>> &lumps)
	{
		std::vector<uint8_t> out(12);
		memcpy(out.data(), "PWAD", 4);
		std::vector<uint32_t> offsets;
		for (const auto &lump : lumps)
		{
			offsets.push_back(uint32_t(out.size()));
			out.insert(out.end(), lump.second.begin(), lump.second.end());
		}
		const size_t dir = out.size();
		out.resize(dir + 16 * lumps.size());
		for (size_t i = 0; i < lumps.size(); i++)
		{
			Put32(out, dir + 16 * i, offsets[i]);
			Put32(out, dir + 16 * i + 4, uint32_t(lumps[i].second.size()));
			memcpy(&out[dir + 16 * i + 8], lumps[i].first.data(), std::min<size_t>(8, lumps[i].first.size()));
		}
		Put32(out, 4, uint32_t(lumps.size()));
		Put32(out, 8, uint32_t(dir));
		return out;
	}

	std::string TempPath(const char *what)
	{
		return "/tmp/tarvex-fuzz-fonts-" + std::to_string(getpid()) + what;
	}

	// A grey palette, so that the lumps need nothing of a game.
	std::vector<uint8_t> Palette()
	{
		std::vector<uint8_t> pal(768);
		for (int i = 0; i < 768; i++)
			pal[size_t(i)] = uint8_t(i / 3);
		return pal;
	}

	void Mount(const std::vector<std::pair<std::string, std::vector<uint8_t>>> &lumps,
	           const std::string &folder = "")
	{
		std::vector<std::pair<std::string, std::vector<uint8_t>>> all = {{"PLAYPAL", Palette()}};
		all.insert(all.end(), lumps.begin(), lumps.end());
		const std::vector<uint8_t> wad = BuildWad(all);
		FILE *f = fopen(TempPath(".wad").c_str(), "wb");
		if (f == nullptr) return;
		fwrite(wad.data(), 1, wad.size(), f);
		fclose(f);
		TDynArray<FString> files;
		files.Push(FString(TARVEX_FUZZ_BASE_DIR));
		files.Push(FString(TempPath(".wad").c_str()));
		if (!folder.empty()) files.Push(FString(folder.c_str()));
		fileSystem.IwadFirstFile = fileSystem.IwadLastFile = 1;
		fileSystem.Initialize(files);
		V_InitPalette();
		R_InitTextureSystem();
	}

	// Every glyph of every font decoded once.
	void DecodeFonts()
	{
		for (FFont *font = FontListHead; font != nullptr; font = font->NextFont)
		{
			font->LoadTranslation();
			for (int code = font->GetFirstCode(); code <= font->GetLastCode(); code++)
			{
				const FFont::CharData *g = font->GlyphAt(code);
				if (g != nullptr && g->Picture != nullptr && g->Picture->GetTexture() != nullptr)
					g->Picture->GetTexture()->GetBgraBitmap(nullptr, nullptr);
			}
			font->StringWidth("Abc\x1c[Red]xyz\n12");
		}
	}

	void TagList(const uint8_t *data, size_t size)
	{
		std::vector<VMValue> values;
		std::vector<uint8_t> types;
		for (size_t i = 0; i + 5 <= size && values.size() < 64; i += 5)
		{
			int32_t v;
			memcpy(&v, data + i + 1, 4);
			const uint8_t type = data[i] & 1;
			// Tags are drawn from the real range most of the time.
			if (data[i] & 2) v = DTAG_Base + (v & 0x7F);
			values.push_back(type ? VMValue(double(v) / 256) : VMValue(int(v)));
			types.push_back(type);
		}
		FDrawList2D list;
		list.Begin(640, 400);
		FGameTexture tex(nullptr, "FUZZ");
		tex.DisplayWidth = 32;
		tex.DisplayHeight = 16;
		tex.UseType = ETextureUse::Graphic;
		FDrawTagArgs args{values.data(), 0, int(values.size()), types.data()};
		FDrawParams parms;
		const int first = args.GetTag();
		if (ParseDrawTagListScript(list, &tex, parms, DrawKindTexture, 10, 10, 1.0, 0xFFFFFFFF, false, first,
		                           args))
			list.AddTexture(&tex, parms);
	}
} // namespace

namespace
{
	// Shape natives, draws and frames in the order the bytes give: every draw either aborts the
	// script or leaves the buffers consistent with its commands.
	void ShapeSequence(const uint8_t *data, size_t size)
	{
		FDrawList2D list;
		list.Begin(640, 400);
		DShape2D *shape = new DShape2D;
		DShape2DTransform transform;
		auto value = [&](size_t at) { return at < size ? double(int8_t(data[at])) : 0.0; };
		for (size_t i = 0; i < size; i += 4)
		{
			try
			{
				switch (data[i] % 8)
				{
				case 0:
					Shape2D_PushVertex(shape, DVector2(value(i + 1) * 4, value(i + 2) * 4));
					break;
				case 1:
					Shape2D_PushCoord(shape, DVector2(value(i + 1) / 16, value(i + 2) / 16));
					break;
				case 2:
					Shape2D_PushTriangle(shape, int(value(i + 1)), int(value(i + 2)), int(value(i + 3)));
					break;
				case 3:
					Shape2D_Clear(shape, int(value(i + 1)));
					break;
				case 4:
				{
					FDrawParams parms;
					if (ParseDrawTags(list, nullptr, parms, DrawKindFill, 0, 0, DTAG_Alpha,
					                  (value(i + 1) + 128) / 255, DTAG_ClipRight, int(value(i + 2)) * 4,
					                  TAG_DONE))
						list.AddShape(nullptr, shape, parms);
					break;
				}
				case 5:
					for (const F2DCommand &cmd : list.Commands)
						ShapeCommandDrawn(cmd);
					list.ClearCommands();
					ReleaseDeferredShapeBuffers();
					break;
				case 6:
					Shape2DTransform_Rotate(&transform, value(i + 1) * 3);
					Shape2DTransform_Translate(&transform, DVector2(value(i + 2), value(i + 3)));
					shape->Transform = transform.Transform;
					break;
				case 7:
					shape->Destroy();
					shape = new DShape2D;
					break;
				}
			}
			catch (const CEngineError &)
			{
			}
		}
		list.ClearCommands();
		shape->Destroy();
		ReleaseDeferredShapeBuffers();
	}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	static bool once = []
	{
		RegisterDeclaredCVars();
		V_LoadHexFontFromFile(TARVEX_FUZZ_BASE_DIR);
		return true;
	}();
	(void)once;
	if (size < 1) return 0;
	const uint8_t kind = data[0] % 7;
	const std::string text(reinterpret_cast<const char *>(data + 1), size - 1);
	const std::vector<uint8_t> bytes(data + 1, data + size);
	try
	{
		switch (kind)
		{
		case 0:
			V_ParseTextColors("TEXTCOLO", text.data(), text.size());
			BuildLuminosityRamps();
			break;
		case 1:
			Mount({{"FONTDEFS", bytes}});
			V_InitFontColors(fileSystem);
			V_InitFonts();
			DecodeFonts();
			break;
		case 2:
		{
			// A font folder of its own with this font.inf and one glyph.
			const std::string folder = TempPath("-dir");
			std::string cmd = "mkdir -p '" + folder + "/fonts/fuzzfont'";
			if (system(cmd.c_str()) != 0) break;
			FILE *f = fopen((folder + "/fonts/fuzzfont/font.inf").c_str(), "wb");
			if (f == nullptr) break;
			fwrite(text.data(), 1, text.size(), f);
			fclose(f);
			Mount({}, folder);
			V_GetFont("fuzzfont");
			DecodeFonts();
			break;
		}
		case 3:
			Mount({{"FUZZFONT", bytes}});
			V_GetFont("FUZZFONT");
			DecodeFonts();
			break;
		case 4:
		{
			Mount({});
			V_InitFontColors(fileSystem);
			V_InitFonts();
			V_BreakTextLines(NewSmallFont, int(data[0]) - 64, text.c_str(), (data[0] & 1) != 0);
			FDrawList2D list;
			list.Begin(640, 400);
			DrawText(&list, NewConsoleFont, int(data[0]) - 100, 0, 0, text.c_str(), TAG_DONE);
			break;
		}
		case 5:
			TagList(data + 1, size - 1);
			break;
		case 6:
			ShapeSequence(data + 1, size - 1);
			break;
		}
	}
	catch (const CEngineError &)
	{
	}
	V_ClearFonts();
	TexMan.DeleteAll();
	R_UninstallTextureServices();
	return 0;
}
