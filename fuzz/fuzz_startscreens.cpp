// libFuzzer harness for the start screens and the ENDOOM screen: the input names a screen, a
// progress maximum and a list of lumps (LOADING, STARTUP, NOTCH, NETNOTCH, Strife's pictures,
// BOOTLOGO, ENDOOM), which are written as a folder and mounted after a palette. The screen is
// made without a device and stepped past its end, with network progress, and the ENDOOM page is
// painted and blinked. Recoverable errors may be raised; nothing may crash, hang or draw outside
// a picture.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "framework/drawing2d/fonts/hexfont.h"
#include "framework/drawing2d/startscreen.h"
#include "framework/console/cvars.h"
#include "framework/filesystem/filesystem.h"
#include "framework/textures/imagesource.h"
#include "framework/textures/palette.h"
#include "framework/utility/engineerrors.h"

namespace
{
	const char *const lumpFiles[] = {
	    "loading.lmp",           "startup.lmp", "notch.lmp",   "netnotch.lmp", "startup0.lmp", "strtpa1.lmp",
	    "strtpb1.lmp",           "strtpc1.lmp", "strtpd1.lmp", "strtlz1.lmp",  "strtlz2.lmp",  "strtbot.lmp",
	    "graphics/bootlogo.lmp", "endoom.lmp",
	};
	constexpr size_t lumpKinds = sizeof(lumpFiles) / sizeof(lumpFiles[0]);

	const std::filesystem::path &Folder()
	{
		static const std::filesystem::path path =
		    std::filesystem::temp_directory_path() / ("tarvex-fuzz-startscreens-" + std::to_string(getpid()));
		return path;
	}

	void WriteFile(const std::filesystem::path &path, const uint8_t *data, size_t size)
	{
		FILE *f = fopen(path.c_str(), "wb");
		if (f == nullptr) return;
		if (size > 0) fwrite(data, 1, size, f);
		fclose(f);
	}

	void Setup()
	{
		static bool done = false;
		if (done) return;
		done = true;
		RegisterDeclaredCVars();
		FILE *f = fopen(TARVEX_FUZZ_BASE_DIR "/newconsolefont.hex", "rb");
		std::string text;
		if (f != nullptr)
		{
			char buffer[65536];
			size_t n;
			while ((n = fread(buffer, 1, sizeof(buffer), f)) > 0)
				text.append(buffer, n);
			fclose(f);
		}
		HexFontData.Parse("newconsolefont.hex", text.data(), text.size());
	}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	if (size < 2) return 0;
	Setup();
	const int mode = data[0] % 5;
	const int maxProgress = data[1];
	std::error_code error;
	std::filesystem::remove_all(Folder(), error);
	std::filesystem::create_directories(Folder() / "graphics", error);
	std::vector<uint8_t> playpal(768);
	for (int i = 0; i < 768; i++)
		playpal[size_t(i)] = uint8_t(i * 7);
	WriteFile(Folder() / "playpal.lmp", playpal.data(), playpal.size());
	std::vector<uint8_t> endoom;
	// Records of (kind, 24-bit little-endian length, bytes); a length past the end takes what is
	// left.
	for (size_t at = 2; at + 4 <= size;)
	{
		const size_t kind = data[at] % lumpKinds;
		const size_t stated =
		    size_t(data[at + 1]) | (size_t(data[at + 2]) << 8) | (size_t(data[at + 3]) << 16);
		const size_t length = std::min<size_t>(stated, size - at - 4);
		WriteFile(Folder() / lumpFiles[kind], data + at + 4, length);
		if (kind == lumpKinds - 1) endoom.assign(data + at + 4, data + at + 4 + length);
		at += 4 + length;
	}
	TDynArray<FString> files;
	files.Push(FString(Folder().c_str()));
	fileSystem.IwadFirstFile = fileSystem.IwadLastFile = 0;
	if (!fileSystem.Initialize(files)) return 0;
	// Every input has the same palette, and its tables take long to build.
	static bool paletteMade = false;
	if (!paletteMade) V_InitPalette();
	paletteMade = true;
	if (mode < 4)
	{
		// MakeStartScreen falls back to the generic screen itself when a game's assets fail.
		FStartScreen *screen = MakeStartScreen(mode == 0 ? 1 : mode + 1, maxProgress);
		if (screen == nullptr) __builtin_trap();
		screen->LoadingStatus("Loading graphics", 63);
		screen->AppendStatusLine("Warp to map MAP01, Skill 3 ");
		for (int i = 0; i < maxProgress + 3; i++)
			screen->Progress(1);
		screen->NetInit("Waiting for other players", maxProgress % 40);
		for (int i = 0; i < 40; i++)
			screen->NetProgress(i % 3 == 0 ? 0 : i);
		screen->NetFinished();
		screen->Progress(screen->progressMax);
		if (screen->progress > screen->progressMax) __builtin_trap();
		delete screen;
	}
	else
	{
		endoom.resize(4000);
		FEndoomScreen screen(endoom.data());
		for (int i = 0; i < 3; i++)
		{
			screen.lastBlinkMs -= 1000;
			screen.BlinkStep();
		}
		const FPixelBuffer page = FEndoomScreen::PaintPage(endoom.data(), "Press any key to quit.");
		if (page.Pixels.size() != size_t(page.Width) * size_t(page.Height)) __builtin_trap();
	}
	// The next input's lumps have the same numbers: their pictures must be read anew.
	DeleteAllImageSources();
	return 0;
}
