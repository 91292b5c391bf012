// Screenshots: the picture the render device hands over, written as PNG through the PNG writer
// or as run-length coded PCX. A file that could not be written whole is removed, so that a full
// disk never leaves a broken picture behind.
#include "game/screenshot.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <unistd.h>

#include "framework/console/cvars.h"
#include "framework/console/dispatch.h"
#include "framework/platform/framebuffer.h"
#include "framework/textures/formats/pngwrite.h"
#include "framework/utility/files.h"
#include "framework/utility/paths.h"
#include "framework/utility/printf.h"
#include "framework/utility/stringtable.h"
#include "framework/utility/version.h"
#include "game/enginemain.h"
#include "game/gameflow.h"
#include "game/internal/screenshotfolder.h"

// Takes screenshots and encodes them. The console command only passes a request on; M_ScreenShot
// does the work when it is called, and first settles the path, taking a name as given or letting
// M_NextScreenshotName find a free one. It then fetches the picture from the render device before
// it opens the file, so that a missing picture leaves no empty file, and hands the pixels to one
// of the two writers. A writer that returns false makes it delete the file again.
CVAR(String, screenshot_type, "png", CVF_Archive | CVF_GlobalConfig, "screenshot format: png or pcx");
CVAR(Bool, screenshot_quiet, false, CVF_Archive | CVF_GlobalConfig, "take screenshots without a message");
EXTERN_CVAR(Bool, longsavemessages);

namespace
{
	void PutShort(uint8_t *p, int value)
	{
		p[0] = uint8_t(value);
		p[1] = uint8_t(value >> 8);
	}

	bool WriteAll(FileSys::FileWriter *file, const void *data, size_t length)
	{
		// An empty block counts as written without a call to the file.
		return length == 0 || file->Write(data, length) == length;
	}
} // namespace

// A byte of 192 or more is a run count in PCX, so a single pixel of value 192 or above still needs
// a count before it, while lower single values go out bare. A count holds at most 63: 130 pixels
// of value 5 become 255 5, 255 5, 196 5.
void M_EncodePCXRow(const uint8_t *data, int length, TDynArray<uint8_t> &out)
{
	int i = 0;
	while (i < length)
	{
		const uint8_t value = data[i];
		int run = 1;
		while (i + run < length && data[i + run] == value)
			run++;
		i += run;
		if (run == 1 && value < 192)
		{
			out.Push(value);
			continue;
		}
		while (run > 0)
		{
			const int piece = run > 63 ? 63 : run;
			out.Push(uint8_t(192 + piece));
			out.Push(value);
			run -= piece;
		}
	}
}

bool WriteScreenshotPCX(FileSys::FileWriter *file, const uint8_t *pixels, const uint8_t *palette,
                        int colorType, int width, int height, int pitch)
{
	if (file == nullptr || width <= 0 || height <= 0 || width > 65536 || height > 65536) return false;
	const int planes = colorType == 0 ? 1 : 3;
	// PCX rows have an even length: a width of 321 gives 322 bytes per plane.
	const int bytesPerLine = (width + 1) & ~1;
	uint8_t header[128] = {};
	header[0] = 10;
	header[1] = 5;
	header[2] = 1;
	header[3] = 8;
	// The header stores the last column and row, not the size: width 640 is stored as 639, low
	// byte 127, then 2.
	PutShort(header + 8, width - 1);
	PutShort(header + 10, height - 1);
	PutShort(header + 12, 75);
	PutShort(header + 14, 75);
	header[65] = uint8_t(planes);
	PutShort(header + 66, bytesPerLine);
	PutShort(header + 68, 1);
	if (!WriteAll(file, header, sizeof(header))) return false;

	if (colorType >= 0 && colorType <= 2)
	{
		TDynArray<uint8_t> row;
		row.Resize(unsigned(bytesPerLine * planes));
		TDynArray<uint8_t> encoded;
		for (int y = 0; y < height; y++)
		{
			const uint8_t *source = pixels + ptrdiff_t(y) * pitch;
			// The loop below leaves the padding byte of an odd width alone, so it has to be
			// cleared here.
			memset(row.Data(), 0, row.Size());
			for (int x = 0; x < width; x++)
			{
				switch (colorType)
				{
				case 0:
					row[x] = source[x];
					break;
				case 1:
					row[x] = source[x * 3];
					row[bytesPerLine + x] = source[x * 3 + 1];
					row[2 * bytesPerLine + x] = source[x * 3 + 2];
					break;
				default:
					row[x] = source[x * 4 + 2];
					row[bytesPerLine + x] = source[x * 4 + 1];
					row[2 * bytesPerLine + x] = source[x * 4];
					break;
				}
			}
			encoded.Clear();
			// The planes of a row are encoded as one stretch, so a run may cross from one plane
			// into the next, but not into the next row.
			M_EncodePCXRow(row.Data(), int(row.Size()), encoded);
			if (!WriteAll(file, encoded.Data(), encoded.Size())) return false;
		}
	}
	if (colorType == 0)
	{
		// The byte 12 marks the 256-colour palette at the end of the file; without a palette the
		// 768 bytes behind it stay zero.
		uint8_t tail[769] = {12};
		if (palette != nullptr) memcpy(tail + 1, palette, 768);
		if (!WriteAll(file, tail, sizeof(tail))) return false;
	}
	return true;
}

bool WriteScreenshotPNG(FileSys::FileWriter *file, const uint8_t *pixels, const uint8_t *palette,
                        int colorType, int width, int height, int pitch, float gamma)
{
	char software[100];
	snprintf(software, sizeof(software), "Tarvex %s", GetVersionString());
	return M_CreatePNG(file, pixels, palette, colorType, width, height, pitch, gamma) &&
	       M_AppendPNGText(file, "Software", software) && M_FinishPNG(file);
}

bool M_NextScreenshotName(FString &out, const char *folder, const char *game, const char *extension)
{
	// The first try has no counter, later ones append it (_01, _02). The clock is read again on
	// each pass, so the time in the name can move on. When it fails, out still holds the last name
	// tried.
	for (int i = 0; i <= 9999; i++)
	{
		const time_t now = time(nullptr);
		struct tm local;
		const bool haveTime = localtime_r(&now, &local) != nullptr;
		if (haveTime && i == 0)
			out.Format("%sScreenshot_%s_%04d%02d%02d_%02d%02d%02d.%s", folder, game, local.tm_year + 1900,
			           local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, extension);
		else if (haveTime)
			out.Format("%sScreenshot_%s_%04d%02d%02d_%02d%02d%02d_%02d.%s", folder, game,
			           local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
			           local.tm_sec, i, extension);
		else
			out.Format("%sScreenshot_%s_%04d.%s", folder, game, i, extension);
		if (!FileExists(out.GetText())) return true;
	}
	Printf("M_ScreenShot: Delete some screenshots\n");
	return false;
}

void M_ScreenShot(const char *name)
{
	const bool pcx = strcasecmp(*screenshot_type, "pcx") == 0;
	const char *extension = pcx ? "pcx" : "png";
	FString path;
	if (name != nullptr && *name != 0)
	{
		path = name;
		FString dotted = ".";
		dotted += extension;
		AddExtensionIfMissing(path, dotted.GetText());
	}
	else
	{
		const FString folder = G_GetScreenshotDirectory();
		if (!M_NextScreenshotName(path, folder.GetText(), RunningGame.ConfigName.GetText(), extension))
			return;
	}

	int pitch = 0, colorType = 0;
	float gamma = 1.0f;
	TDynArray<uint8_t> picture;
	if (RenderDevice != nullptr) picture = RenderDevice->GetScreenshotBuffer(pitch, colorType, gamma);
	if (picture.Size() == 0)
	{
		if (!*screenshot_quiet) Printf("Could not create screenshot.\n");
		return;
	}
	std::unique_ptr<FileSys::FileWriter> file(FileSys::FileWriter::Open(path.GetText()));
	if (file == nullptr)
	{
		Printf("Could not open %s\n", path.GetText());
		return;
	}
	const int width = RenderDevice->Width, height = RenderDevice->Height;
	// A BGRA picture 640 wide needs a pitch of at least 2560 bytes.
	const int bytesPerPixel = colorType == 0 ? 1 : colorType == 1 ? 3 : 4;
	// The device's picture must hold the rows its pitch and the screen size promise.
	const bool fits = pitch >= width * bytesPerPixel && int64_t(pitch) * height <= int64_t(picture.Size());
	bool written;
	if (pcx)
		written =
		    fits && WriteScreenshotPCX(file.get(), picture.Data(), nullptr, colorType, width, height, pitch);
	else
		written = fits && WriteScreenshotPNG(file.get(), picture.Data(), nullptr, colorType, width, height,
		                                     pitch, gamma);
	file->Close();
	if (!written)
	{
		if (!pcx) Printf("%s\n", GStringTable.GetString("TXT_SCREENSHOTERR"));
		unlink(path.GetText());
		return;
	}
	if (!*screenshot_quiet)
	{
		const char *shown = path.GetText();
		if (!*longsavemessages)
		{
			for (const char *p = shown; *p != 0; p++)
			{
				// Each separator moves the start on, so the last one wins: shots/a.png is shown as
				// a.png.
				if (*p == ':' || *p == '/' || *p == '\\') shown = p + 1;
			}
		}
		Printf("Captured %s\n", shown);
	}
}

UNSAFE_CCMD(screenshot)
{
	G_ScreenShot(argv.argc() > 1 ? argv[1] : nullptr);
}
