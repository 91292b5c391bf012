// libFuzzer harness for the texture system: the first input byte picks what the rest is (a
// picture lump, PNAMES with TEXTURE1, TEXTURES, ANIMDEFS, ANIMATED, SWITCHES, translation
// ranges, TRNSLATE or a Build ART file); the lump is mounted in a WAD with a palette, the texture
// start-up runs over it and a picture goes through every probe, both pixel paths, the precache and
// the upload buffer; the ART file's tiles go through both pixel paths and the sprite frames.
// Errors of the definition readers may be raised; nothing may crash, hang or read outside a lump.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

#include "framework/textures/animations.h"
#include "framework/textures/buildtiles.h"
#include "framework/textures/gametexture.h"
#include "framework/utility/engineerrors.h"
#include "framework/filesystem/filesystem.h"
#include "framework/textures/imagesource.h"
#include "framework/textures/palette.h"
#include "framework/textures/formats/pngfile.h"
#include "framework/textures/texturemanager.h"
#include "framework/textures/textureservices.h"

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

	const std::string &WadPath()
	{
		static const std::string path = "/tmp/tarvex-fuzz-textures-" + std::to_string(getpid()) + ".wad";
		return path;
	}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	if (size < 1) return 0;
	const int mode = data[0] % 9;
	const std::vector<uint8_t> rest(data + 1, data + size);
	std::vector<uint8_t> playpal(768);
	for (int i = 0; i < 768; i++)
		playpal[i] = uint8_t(i * 7);
	std::vector<std::pair<std::string, std::vector<uint8_t>>> lumps = {{"PLAYPAL", playpal}};
	switch (mode)
	{
	case 0:
		lumps.push_back({"F_START", {}});
		lumps.push_back({"FUZZFLAT", rest});
		lumps.push_back({"F_END", {}});
		lumps.push_back({"FUZZPIC", rest});
		break;
	case 1:
	{
		// Two bytes of PNAMES length, PNAMES, then TEXTURE1; the patch it may name is the input too.
		const size_t split =
		    rest.size() >= 2 ? std::min<size_t>(rest.size() - 2, size_t(rest[0] | (rest[1] << 8))) : 0;
		const size_t from = std::min<size_t>(2, rest.size());
		lumps.push_back({"PNAMES", std::vector<uint8_t>(rest.begin() + from, rest.begin() + from + split)});
		lumps.push_back({"TEXTURE1", std::vector<uint8_t>(rest.begin() + from + split, rest.end())});
		break;
	}
	case 2:
		lumps.push_back({"TEXTURES", rest});
		break;
	case 3:
		lumps.push_back({"ANIMDEFS", rest});
		break;
	case 4:
		lumps.push_back({"ANIMATED", rest});
		break;
	case 5:
		lumps.push_back({"SWITCHES", rest});
		break;
	case 7:
		lumps.push_back({"TRNSLATE", rest});
		break;
	default:
		break;
	}
	const std::vector<uint8_t> wad = BuildWad(lumps);
	FILE *f = fopen(WadPath().c_str(), "wb");
	if (f == nullptr) return 0;
	// A WAD cut short by a full disk would lack its palette: that input is skipped, not run.
	const bool written = fwrite(wad.data(), 1, wad.size(), f) == wad.size();
	if (fclose(f) != 0 || !written) return 0;
	TDynArray<FString> files;
	files.Push(FString(WadPath().c_str()));
	fileSystem.IwadFirstFile = fileSystem.IwadLastFile = 0;
	if (!fileSystem.Initialize(files)) return 0;
	// Every input has the same palette, whose colour cube and tables took most of each run.
	static bool paletteMade = false;
	try
	{
		if (!paletteMade) V_InitPalette();
		paletteMade = true;
		R_InitTextureSystem();
	}
	catch (const CRecoverableError &)
	{
	}
	if (mode == 6)
	{
		// Range descriptions, one a line, applied to one translation, which is then stored.
		const std::string text(rest.begin(), rest.end());
		FColorRemap remap;
		remap.MakeIdentity();
		for (size_t from = 0; from <= text.size();)
		{
			const size_t next = text.find('\n', from);
			const size_t end = next == std::string::npos ? text.size() : next;
			try
			{
				remap.AddToTranslation(text.substr(from, end - from).c_str());
			}
			catch (const CRecoverableError &)
			{
			}
			from = end + 1;
		}
		Translations.AddTranslation(7, &remap);
	}
	if (mode == 8)
	{
		// The tiles point into the input, which outlives them: the textures go before the return.
		const int first = TexMan.NumTextures();
		R_AddArtTiles("art/", rest.data(), rest.size(), nullptr);
		for (int id = first; id < TexMan.NumTextures(); id++)
		{
			FGameTexture *tile = TexMan.GetGameTexture(id);
			FImageSource *image = tile != nullptr ? tile->GetImageSource() : nullptr;
			if (image == nullptr) continue;
			std::vector<uint8_t> pixels = image->GetPalettedPixels(ConvertNormal);
			if (pixels.size() != size_t(image->Width) * size_t(image->Height)) __builtin_trap();
			FPixelBuffer bitmap = image->GetBitmap(ConvertNormal);
		}
		R_AddArtSpriteFrames();
	}
	if (mode == 0)
	{
		for (const char *name : {"FUZZFLAT", "FUZZPIC"})
		{
			FImageSource *image =
			    GetImageForLump(fileSystem.CheckNumForName(name, name[4] == 'F' ? 2 : 0), name[4] == 'F');
			if (image == nullptr) continue;
			// The probes' size bounds are what a large picture tests; its pixels only run the same
			// loops longer. Each picture past here goes through a dozen whole-picture passes (three
			// conversions, five upload buffers, edge bleeding), over a second of one core at 0.6 Mpx
			// under the sanitizers and coverage, which a loaded machine stretched past the
			// harness's ten-second limit.
			if (size_t(image->Width) * size_t(image->Height) > (size_t(1) << 18)) continue;
			for (int conversion : {0, 1, 2})
			{
				std::vector<uint8_t> pixels = image->GetPalettedPixels(conversion);
				if (pixels.size() != size_t(image->Width) * size_t(image->Height)) __builtin_trap();
				FPixelBuffer bitmap = image->GetBitmap(conversion);
			}
			// Counted twice: the first request borrows from the precache, the second takes over.
			BeginPrecaching();
			CollectForPrecache(image, false);
			CollectForPrecache(image, false);
			CollectForPrecache(image, true);
			CollectForPrecache(image, true);
			FImageTexture *tex = new FImageTexture(image);
			tex->AddRef();
			tex->Masked = true;
			for (int flags : {int(CTF_AddBorder | CTF_PostProcess), int(CTF_PostProcess), int(CTF_Indexed), 0,
			                  int(CTF_PostProcess | CTF_Upscale)})
			{
				FUploadBuffer buffer = tex->CreateTexBuffer(0, flags);
				if (buffer.Buffer == nullptr && image->Width > 0 && image->Height > 0) __builtin_trap();
			}
			uint16_t rect[4];
			tex->ComputeTrimRect(rect);
			image->GetPalettedPixels(ConvertNormal);
			image->GetPalettedPixels(ConvertNormal);
			EndPrecaching();
			tex->Release();
		}
		// The picture as a PNG file that is not a lump (a savegame's).
		FileReader reader;
		reader.OpenMemory(rest.data(), int64_t(rest.size()));
		if (FPNGHandle *png = M_OpenPNG(reader))
		{
			char text[64];
			M_LookupPNGText(png, "Title", text, sizeof(text));
			if (FGameTexture *file = MakePNGFileTexture(png, ""))
			{
				FPixelBuffer pixels = file->Base->GetBgraBitmap(nullptr, nullptr);
				if (pixels.Pixels.size() != size_t(file->TexelWidth) * file->TexelHeight) __builtin_trap();
				delete file;
			}
			delete png;
		}
	}
	TexAnim.DeleteAll();
	TexMan.DeleteAll();
	R_UninstallTextureServices();
	return 0;
}
