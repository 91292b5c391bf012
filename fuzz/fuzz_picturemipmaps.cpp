// libFuzzer harness for the software renderer's true-colour pictures: the input is one picture
// lump (any format the probes know), mounted beside a palette; a picture that a probe takes is
// made a software texture whose 32-bit pixels and mipmap chain are built, as a wall drawn in
// true colour would have them. The chain must hold exactly its levels; nothing may crash, read
// outside the lump or ask for memory out of proportion to the picture.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "framework/filesystem/filesystem.h"
#include "framework/textures/gametexture.h"
#include "framework/textures/imagesource.h"
#include "framework/textures/palette.h"
#include "framework/utility/engineerrors.h"
#include "presentation/swrenderer/swtexture.h"
#include "testfiles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	std::vector<uint8_t> playpal(768);
	for (int i = 0; i < 768; i++)
		playpal[i] = uint8_t(i * 7);
	static std::vector<uint8_t> wad;
	wad = testsupport::BuildWad({{"PLAYPAL", playpal}, {"FUZZPIC", std::vector<uint8_t>(data, data + size)}});
	fileSystem.Clear();
	FileReader reader;
	reader.OpenMemory(wad.data(), int64_t(wad.size()));
	fileSystem.AddFile("fuzz.wad", &reader, nullptr, nullptr, nullptr);
	fileSystem.BuildHashTables();
	static bool paletteMade = false;
	try
	{
		if (!paletteMade) V_InitPalette();
		paletteMade = true;
	}
	catch (const CRecoverableError &)
	{
		return 0;
	}
	FImageSource *image = GetImageForLump(fileSystem.CheckNumForName("FUZZPIC"), false);
	if (image == nullptr) return 0;
	// Every probe bounds a picture's size; past a megatexel the chain only runs the same loops
	// longer than the harness's time limit allows under the sanitizers.
	const int w = image->Width, h = image->Height;
	if (size_t(w) * size_t(h) > (size_t(1) << 20)) return 0;
	FImageTexture *tex = new FImageTexture(image);
	FGameTexture *game = new FGameTexture(tex, "FUZZPIC");
	game->TexelWidth = uint16_t(w);
	game->TexelHeight = uint16_t(h);
	game->DisplayWidth = float(w);
	game->DisplayHeight = float(h);
	{
		FSoftwareTexture software(game);
		const uint32_t *chain = software.GetPixelsBgra();
		if (chain == nullptr || software.pixelsBgra.Size() != FSoftwareTexture::MipChainSize(w, h))
			__builtin_trap();
	}
	delete game;
	return 0;
}
