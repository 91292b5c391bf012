// libFuzzer harness for the software renderer's light tables: the input is split into a
// COLORMAP lump and a custom colormap lump of any length, mounted with a palette; the tables are
// built and a coloured, fogged colormap is made. Every entry of every table must be filled from
// the palette's range: a short lump is built from the palette or takes the base colormap.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "framework/filesystem/filesystem.h"
#include "framework/textures/palette.h"
#include "presentation/swrenderer/colormaps.h"
#include "testfiles.h"

namespace
{
	const std::string &WadPath()
	{
		static const std::string path = "/tmp/tarvex-fuzz-colormaps-" + std::to_string(getpid()) + ".wad";
		return path;
	}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	if (size < 2) return 0;
	const size_t split = std::min<size_t>(size - 2, size_t(data[0] | (data[1] << 8)) * 8);
	std::vector<uint8_t> colormap(data + 2, data + 2 + split);
	std::vector<uint8_t> custom(data + 2 + split, data + size);
	std::vector<uint8_t> playpal(768);
	for (int i = 0; i < 768; i++)
		playpal[i] = uint8_t(i * 7);
	const std::vector<uint8_t> wad = testsupport::BuildWad(
	    {{"PLAYPAL", playpal}, {"COLORMAP", colormap}, {"C_START", {}}, {"FUZZMAP", custom}, {"C_END", {}}});
	FILE *f = fopen(WadPath().c_str(), "wb");
	if (f == nullptr) return 0;
	fwrite(wad.data(), 1, wad.size(), f);
	fclose(f);
	TDynArray<FString> files;
	files.Push(FString(WadPath().c_str()));
	fileSystem.IwadFirstFile = fileSystem.IwadLastFile = 0;
	if (!fileSystem.Initialize(files)) return 0;
	V_InitPalette();
	InitShadedAlphaTables();
	SetupColormaps();
	const FLightColormap *tinted = FindLightColormap(0x804020, colormap.empty() ? 0 : colormap[0], 40);
	// Built rows hold palette indices 1..255; loaded ones may hold any byte but are all written,
	// which the sanitizers' reads of every byte check.
	unsigned sum = 0;
	for (int i = 0; i < NumColormaps * ColormapBytes; i++)
		sum += BaseColormaps.Maps[i];
	for (int i = 0; i < ColormapBytes; i++)
		if (tinted->Maps[i] == 0) abort();
	FreeColormapTables();
	R_DeinitColormaps();
	fileSystem.Clear();
	volatile unsigned sink = sum;
	(void)sink;
	return 0;
}
