// The start screens and the ENDOOM screen (startscreen.h).
#include "framework/drawing2d/startscreen.h"

#include <algorithm>
#include <cstring>

#include "framework/drawing2d/drawlist2d.h"
#include "framework/drawing2d/drawparams.h"
#include "framework/drawing2d/fonts/hexfont.h"
#include "framework/console/cvars.h"
#include "framework/console/enginehooks.h"
#include "framework/console/output.h"
#include "framework/filesystem/filesystem.h"
#include "framework/platform/framebuffer.h"
#include "framework/platform/eventqueue.h"
#include "framework/platform/input.h"
#include "framework/textures/gametexture.h"
#include "framework/textures/wrappertexture.h"
#include "framework/utility/engineerrors.h"
#include "framework/utility/systemclock.h"
#include "framework/utility/programargs.h"
#include "framework/utility/services/soundservice.h"
#include "framework/utility/stringtable.h"
#include "framework/utility/utf8.h"
#include "framework/utility/services/musicservice.h"

// Paints the loading screens and the exit page into 32-bit pixel buffers and shows them as frames
// of their own. A screen's constructor composes screenPicture from lumps, and BuildTitleBar, where
// it is called, adds the strips around it. Each progress or status call then edits the picture,
// marks its texture changed and goes through Render, which refills the changed textures and draws
// them unless the last frame is too recent. StartScreenGameInfo has to be filled in before a
// screen is constructed, since the constructors read the title, colours and song from it.
// ShowExitScreen runs its own loop instead, alternating input, blinking and waiting.
CUSTOM_CVAR(Int, showendoom, 0, CVF_Archive | CVF_GlobalConfig,
            "show the game's ENDOOM page on quitting: 0 never, 1 always, 2 only a mod's")
{
	if (self < 0)
		self = 0;
	else if (self > 2)
		self = 2;
}

// Indexed directly by the colour bits of a text attribute, so the order matters. Each entry has
// full alpha, which keeps text pages opaque for the test in EnsureTexture.
const uint32_t startScreenTextColors[16] = {
    0xFF000000, 0xFF0000AA, 0xFF00AA00, 0xFF00AAAA, 0xFFAA0000, 0xFFAA00AA, 0xFFAA5500, 0xFFAAAAAA,
    0xFF555555, 0xFF5555FF, 0xFF55FF55, 0xFF55FFFF, 0xFFFF5555, 0xFFFF55FF, 0xFFFFFF55, 0xFFFFFFFF,
};
int64_t startScreenMinRepaintMs = 30;
FStartScreenGameInfo StartScreenGameInfo;
FStartScreen *StartScreen;

namespace
{
	uint32_t Foreground(uint8_t attribute)
	{
		return startScreenTextColors[attribute & 15];
	}
	uint32_t Background(uint8_t attribute)
	{
		// Bit 7 of an attribute is the blink flag and not part of the colour, hence the mask of 7:
		// attribute 0x9F gives background 1 and foreground 15.
		return startScreenTextColors[(attribute >> 4) & 7];
	}
} // namespace

FStartScreen::FStartScreen(int maxProgress) : progressMax(maxProgress) {}

FStartScreen::~FStartScreen()
{
	// A texture that was never drawn is still null here, and deleting null does nothing.
	for (FPictureTexture *texture : {&screenTexture, &headerTexture, &netTexture})
		delete texture->Texture;
	for (FOverlayImage &image : extraImages)
		delete image.Texture.Texture;
}

bool FStartScreen::NetInit(const char *message, int players)
{
	// The order counts: Hexen's NetProgress override reads netMax and compares netCurrent with its
	// earlier value, so both are set before the first count of 1 goes in. Setting netMax to
	// something other than -1 also lets Render draw the network strip.
	netMax = players;
	netCurrent = 0;
	netMessage.Format("%s %s", message, GStringTable.GetString("TXT_NET_PRESSESC"));
	NetProgress(1);
	Render(false);
	return true;
}

bool FStartScreen::DoProgress(int advance)
{
	// The overrides work from the value before this step, which is why they compute with progress
	// + 1 and call this base method last.
	progress = std::min(progress + advance, progressMax);
	return true;
}

void FStartScreen::NetProgress(int count)
{
	// Zero means one more player, a positive count replaces the current one, and a negative count
	// leaves it as it is.
	if (count == 0)
		netCurrent++;
	else if (count > 0)
		netCurrent = count;
	ReleaseNetTexture();
}

bool FStartScreen::Progress(int advance)
{
	// The picture is updated even if Render then skips the frame as too early; the changed mark
	// stays set, so a later frame shows this step too.
	const bool result = DoProgress(advance);
	Render(false);
	return result;
}

void FStartScreen::NetProgressAndRender(int count)
{
	NetProgress(count);
	Render(false);
}

void FStartScreen::FillArea(FPixelBuffer &picture, uint32_t colour, int x, int y, int width, int height)
{
	// Clips the rectangle to the picture: x = -5 with width 10 fills columns 0 to 4. One lying
	// wholly to the side would give a negative width, which the fill count turns into 0.
	const int left = std::max(x, 0), top = std::max(y, 0);
	const int right = std::min(x + width, picture.Width), bottom = std::min(y + height, picture.Height);
	for (int row = top; row < bottom; row++)
		std::fill_n(picture.Pixels.data() + size_t(row) * size_t(picture.Width) + left,
		            std::max(right - left, 0), colour);
}

int FStartScreen::PutGlyph(FPixelBuffer &picture, int code, uint32_t foreground, uint32_t background,
                           double x, double y)
{
	// Stands in for a code without a glyph: a first byte other than 32 means one cell, and the
	// sixteen zero bytes after it paint only background.
	static const uint8_t blank[17] = {16};
	const uint8_t *glyph = GetHexFontGlyph(code);
	if (glyph == nullptr) glyph = blank;
	const int cells = glyph[0] == 32 ? 2 : 1;
	// A glyph is drawn whole or not at all, and the width is returned either way so that PutText
	// keeps advancing. Row 25 just fits a picture 416 pixels high, as 25 * 16 + 16 = 416.
	if (x < 0 || y < 0 || int(y * 16) + 16 > picture.Height) return 1;
	// In a picture 640 pixels wide there are 80 cells, so a single glyph can start at column 79 at
	// the latest and a double one at 78.
	if (x > picture.Width / 8 - cells) return cells;
	const int left = int(x * 8), top = int(y * 16);
	// A double-width glyph is 16 rows of two bytes; a single one, 16 rows of one.
	for (int row = 0; row < 16; row++)
	{
		uint32_t *out = picture.Pixels.data() + size_t(top + row) * size_t(picture.Width) + left;
		for (int cell = 0; cell < cells; cell++)
		{
			// Index 0 holds the width, so the rows start at 1. Row 3 of a double-width glyph is
			// bytes 7 and 8, and the highest bit of a byte is its leftmost pixel.
			const uint8_t bits = glyph[1 + row * cells + cell];
			for (int bit = 0; bit < 8; bit++)
				out[cell * 8 + bit] = (bits & (0x80 >> bit)) != 0 ? foreground : background;
		}
	}
	return cells;
}

void FStartScreen::PaintTextPage(FPixelBuffer &picture, const uint8_t *text)
{
	for (int row = 0; row < 25; row++)
	{
		for (int column = 0; column < 80; column++)
		{
			const uint8_t *cell = text + (row * 80 + column) * 2;
			PutGlyph(picture, CodePage437ToUnicode(cell[0]), Foreground(cell[1]), Background(cell[1]), column,
			         row);
		}
	}
}

int FStartScreen::PutText(FPixelBuffer &picture, const char *text, uint32_t foreground, uint32_t background,
                          double x, double y)
{
	int advance = 0;
	// Decoding moves the text pointer on and yields 0 at the end. Adding the advance to x lets a
	// double-width glyph push the following text two cells along.
	for (int code = DecodeNextChar(&text); code != 0; code = DecodeNextChar(&text))
		advance += PutGlyph(picture, code, foreground, background, x + advance, y);
	return advance;
}

int FStartScreen::TextCells(const char *text)
{
	int cells = 0;
	for (int code = DecodeNextChar(&text); code != 0; code = DecodeNextChar(&text))
	{
		const uint8_t *glyph = GetHexFontGlyph(code);
		// Has to agree with the widths PutGlyph returns, a missing glyph counting as one cell, or
		// the centred title would be off.
		cells += glyph != nullptr && glyph[0] == 32 ? 2 : 1;
	}
	return cells;
}

// Needs screenPicture and pictureScale set first, because both strips take their width from them.
// Having a header also switches Render from stretching the screen over the window to the
// letterboxed layout.
void FStartScreen::BuildTitleBar()
{
	const uint32_t background = 0xFF000000 | StartScreenGameInfo.Background;
	const uint32_t foreground = 0xFF000000 | StartScreenGameInfo.Foreground;
	headerPicture = FPixelBuffer(pictureScale * screenPicture.Width, 32);
	FillArea(headerPicture, background, 0, 0, headerPicture.Width, headerPicture.Height);
	const char *title = StartScreenGameInfo.Title.GetText();
	// Width / 16 is the middle in cells: a 640-pixel header has its middle at 40, so a title of 10
	// cells starts at 35. The row of 0.5 puts 16-pixel text 8 pixels down, centred in the 32.
	PutText(headerPicture, title, foreground, background, headerPicture.Width / 16 - TextCells(title) / 2,
	        0.5);
	netPicture = FPixelBuffer(pictureScale * screenPicture.Width, 16);
}

// The picture goes to the device through a texture of its own that the processor fills, as the
// software renderer's canvas does; a change is written again before the next draw.
void FStartScreen::EnsureTexture(FPictureTexture &texture, const FPixelBuffer &picture, int scale)
{
	// An empty picture leaves the texture null, and Render takes a null header texture to mean
	// that the screen has no title bar.
	if (picture.Width <= 0 || picture.Height <= 0) return;
	if (texture.Texture == nullptr)
	{
		auto *wrapper =
		    new FWrapperTexture(picture.Width, picture.Height, true, RenderDevice->CreateHardwareTexture(4));
		texture.Texture = new FGameTexture(wrapper, nullptr);
		texture.Texture->UseType = ETextureUse::Override;
		// The display size carries the scale while the texture keeps the picture's own pixels:
		// Strife's 320 x 200 picture counts as 640 x 400 in the layout.
		texture.Texture->SetDisplaySize(float(picture.Width * scale), float(picture.Height * scale));
		if (wrapper->GetSystemTexture() != nullptr)
			wrapper->GetSystemTexture()->AllocateBuffer(picture.Width, picture.Height, 4);
		texture.Changed = true;
	}
	if (!texture.Changed) return;
	texture.Changed = false;
	const uint32_t *data = picture.Data();
	// A single pixel with less than full alpha clears the flag, and Render then draws the layers
	// beneath the screen as well.
	texture.Opaque = std::all_of(data, data + size_t(picture.Width) * size_t(picture.Height),
	                             [](uint32_t pixel) { return (pixel >> 24) == 0xFF; });
	auto *wrapper = static_cast<FWrapperTexture *>(texture.Texture->GetTexture());
	IHardwareTexture *system = wrapper->GetSystemTexture();
	uint8_t *pixels = system != nullptr ? system->MapBuffer() : nullptr;
	if (pixels == nullptr) return;
	// 0xAARRGGBB stored little-endian is the device's B8G8R8A8.
	const int pitch = system->GetBufferPitch() > 0 ? system->GetBufferPitch() : picture.Width;
	// Copied row by row because a buffer row may be longer than a picture row. The pitch counts
	// pixels, so it is multiplied by 4 to get bytes.
	for (int row = 0; row < picture.Height; row++)
		memcpy(pixels + size_t(row) * size_t(pitch) * 4, picture.Data() + size_t(row) * size_t(picture.Width),
		       size_t(picture.Width) * 4);
	system->CreateTexture(nullptr, picture.Width, picture.Height, 0, false);
}

void FStartScreen::EnsureTextures()
{
	// Only the screen picture takes the scale; the header and network strips were already built at
	// the scaled width.
	EnsureTexture(screenTexture, screenPicture, pictureScale);
	EnsureTexture(headerTexture, headerPicture, 1);
	EnsureTexture(netTexture, netPicture, 1);
	for (FOverlayImage &image : extraImages)
		EnsureTexture(image.Texture, image.Picture, 1);
}

void FStartScreen::DrawOverlays()
{
	for (FOverlayImage &image : extraImages)
		if (image.Texture.Texture != nullptr && image.Draw) image.Draw(image.Texture.Texture);
}

void FStartScreen::Render(bool force)
{
	const uint64_t started = I_ClockMilliseconds();
	DFrameBuffer *device = RenderDevice;
	// The comparison is strict, so at a limit of 30 a call exactly 30 ms after the last frame
	// start draws nothing. The start time lives in the device, not in the screen.
	if (device != nullptr && (force || int64_t(started - device->frameStartMs) > startScreenMinRepaintMs))
	{
		device->frameStartMs = started;
		device->frameStartNs = I_ClockNanoseconds();
		device->BeginFrame();
		I_PumpInput();
		EnsureTextures();
		FDrawList2D &list = *Screen2D;
		list.Begin(device->Width, device->Height);
		ClearClipRect(list);
		FGameTexture *screen = screenTexture.Texture;
		// Without a header the screen is drawn stretched over the whole window last; when it is
		// opaque, the black and the letterboxed picture beneath it never show, and on a software
		// device each is a full-window pass of the start-up's every frame.
		const bool hidden = screen != nullptr && headerTexture.Texture == nullptr && screenTexture.Opaque;
		if (!hidden) list.ClearScreen(0xFF000000);
		if (screen != nullptr)
		{
			const double w = screen->DisplayWidth, h = screen->DisplayHeight;
			// A virtual screen of vw x vh shown whole on the device's, black bars at the sides.
			const auto fit = [&](double vw, double vh, double &scale, double &left, double &top)
			{
				// The smaller ratio wins so that the whole virtual screen fits. For 640 x 432 on a
				// 1920 x 1080 window the ratios are 3 and 2.5, so the scale is 2.5, left is (1920
				// - 1600) / 2 = 160 and top is 0.
				scale = std::min(double(device->Width) / vw, double(device->Height) / vh);
				left = (double(device->Width) - vw * scale) / 2;
				top = (double(device->Height) - vh * scale) / 2;
			};
			const auto draw = [&](FGameTexture *texture, double x, double y, double width, double height) {
				DrawTexture(&list, texture, x, y, DTAG_DestWidthF, width, DTAG_DestHeightF, height, TAG_DONE);
			};
			double scale, left, top;
			fit(w, h, scale, left, top);
			if (!hidden) draw(screen, left, top, w * scale, h * scale);
			if (headerTexture.Texture != nullptr)
			{
				FGameTexture *header = headerTexture.Texture;
				// The virtual screen is now the header stacked on the picture, for example 32 +
				// 400 = 432 high, so the fit is computed again and replaces the one for the
				// picture alone.
				const double vw = header->DisplayWidth, vh = h + header->DisplayHeight;
				fit(vw, vh, scale, left, top);
				draw(header, left, top, vw * scale, header->DisplayHeight * scale);
				draw(screen, left, top + 32 * scale, w * scale, h * scale);
				DrawOverlays();
				// netMax stays at -1 until NetInit, so a start-up without a network game never
				// shows the strip. It covers the lowest 16 rows of the virtual screen, over the
				// picture.
				if (netMax >= 0 && netTexture.Texture != nullptr)
					draw(netTexture.Texture, left, top + (vh - 16) * scale, vw * scale, 16 * scale);
			}
			else
			{
				draw(screen, 0, 0, device->Width, device->Height);
				DrawOverlays();
			}
		}
		list.End();
		device->PresentFrame();
		// A script shape destroyed while the start-up runs keeps its buffers until a frame has
		// gone out; this is that frame.
		ReleaseDeferredShapeBuffers();
		framesDrawn++;
	}
	const int64_t spent = int64_t(I_ClockMilliseconds() - started);
	// Keeps drawing to roughly half of the time at most: a frame that took 40 ms raises the limit
	// to 80. Nothing here lowers it again, so one slow frame affects all later unforced ones.
	if (2 * spent > startScreenMinRepaintMs) startScreenMinRepaintMs = 2 * spent;
}

FGenericStartScreen::FGenericStartScreen(int maxProgress) : FStartScreen(maxProgress)
{
	screenPicture = FPixelBuffer(1280, 960);
	// Full alpha everywhere makes this screen opaque, so Render can leave out the layers under it.
	FillArea(screenPicture, 0xFF000000, 0, 0, 1280, 960);
	// The logo keeps its size on a 4K screen and shrinks with the screen's height below that.
	AddOverlayImage("BOOTLOGO",
	                [](FGameTexture *logo)
	                {
		                // Measured against the window at each draw, so the logo follows a change
		                // of size. At a height of 1080 the factor is 0.5, and a logo 800 wide is
		                // drawn 400 wide.
		                const double f = double(RenderDevice->Height) / 2160;
		                const double w = logo->DisplayWidth * f, h = logo->DisplayHeight * f;
		                DrawTexture(Screen2D, logo, (RenderDevice->Width - w) / 2,
		                            (RenderDevice->Height - h) / 2, DTAG_DestWidthF, w, DTAG_DestHeightF, h,
		                            TAG_DONE);
	                });
	if (!StartScreenGameInfo.Song.IsEmpty())
		MusicService->ChangeMusic(StartScreenGameInfo.Song.GetText(), 0, true, false);
}

bool FGenericStartScreen::DoProgress(int advance)
{
	if (progress < progressMax && progressMax > 0)
	{
		// The bar's width in pixels, 400 when full. With progressMax 50 and progress 24 it is 25 *
		// 400 / 50 = 200. An unchanged width skips both the fill and the texture upload.
		const int n = (progress + 1) * 400 / progressMax;
		if (n != barDrawn)
		{
			FillArea(screenPicture, 0xFF571902, 440, 930, n, 8);
			barDrawn = n;
			ReleaseScreenTexture();
		}
	}
	return FStartScreen::DoProgress(advance);
}

void FStartScreen::PlayCue(const char *name)
{
	if (EngineHooks.StartupCue != nullptr) EngineHooks.StartupCue(name);
}

void FStartScreen::CopyPicture(FPixelBuffer &to, const FPixelBuffer &from, int x, int y)
{
	const uint32_t *source = from.Data();
	// A negative offset skips the source's first rows or columns: y = -3 starts at source row 3.
	// Pixels are copied without blending, so partial alpha replaces what was there, and an empty
	// source copies nothing.
	for (int row = std::max(0, -y); row < from.Height && y + row < to.Height; row++)
	{
		for (int column = std::max(0, -x); column < from.Width && x + column < to.Width; column++)
		{
			const uint32_t pixel = source[size_t(row) * size_t(from.Width) + size_t(column)];
			if ((pixel >> 24) != 0)
				to.Pixels[size_t(y + row) * size_t(to.Width) + size_t(x + column)] = pixel;
		}
	}
}

namespace
{
	// A start screen's picture: the graphics namespace first, then any lump of the name; empty
	// when there is none or no image format reads it.
	FPixelBuffer StartupPicture(const char *name, bool &found)
	{
		// The second lookup runs only when the name is absent from the graphics namespace. A
		// graphic that is there but cannot be read counts as not found.
		int lump = fileSystem.CheckNumForName(name, FileSys::Graphics);
		if (lump < 0) lump = fileSystem.CheckNumForName(name);
		FImageSource *image = lump >= 0 ? GetImageForLump(lump, false) : nullptr;
		found = image != nullptr;
		return found ? image->GetBitmap(0) : FPixelBuffer();
	}
} // namespace

bool FStartScreen::AddOverlayImage(const char *name, std::function<void(FGameTexture *)> draw)
{
	// Looks in the graphics namespace only, unlike StartupPicture. On failure no entry is added,
	// so a missing graphic just leaves the screen without that overlay.
	const int lump = fileSystem.CheckNumForName(name, FileSys::Graphics);
	FImageSource *image = lump >= 0 ? GetImageForLump(lump, false) : nullptr;
	if (image == nullptr) return false;
	FOverlayImage &overlay = extraImages.emplace_back();
	overlay.Picture = image->GetBitmap(0);
	overlay.Draw = std::move(draw);
	return true;
}

FHereticStartScreen::FHereticStartScreen(int maxProgress) : FStartScreen(maxProgress)
{
	const int lump = fileSystem.CheckNumForName("LOADING");
	// 4000 bytes is 80 * 25 cells of two bytes, and the check also keeps the read within the
	// buffer on the stack. MakeStartScreen catches the throw and falls back to the generic screen.
	if (lump < 0 || fileSystem.GetLumpLength(lump) != 4000) throw CRecoverableError("'LOADING' not found");
	uint8_t text[4000];
	fileSystem.W_ReadFile(lump, text);
	// Offset 418 is cell 209, that is row 2, column 49. It is an even offset, so only the
	// character changes and its colours stay.
	text[418] = '3';
	screenPicture = FPixelBuffer(640, 400);
	PaintTextPage(screenPicture, text);
	BuildTitleBar();
}

bool FHereticStartScreen::DoProgress(int advance)
{
	if (progress < progressMax)
	{
		// The thermometer is 404 pixels long and grows only when the new length is a multiple of
		// 4. Each fill starts where the last one ended, so skipped lengths are made up: going from
		// 92 to 100 fills 8 pixels.
		const int n = (progress + 1) * 404 / progressMax;
		if (n != thermometerDrawn && n % 4 == 0)
		{
			FillArea(screenPicture, 0xFF55FF55, 112 + thermometerDrawn, 224, n - thermometerDrawn, 16);
			thermometerDrawn = n;
			ReleaseScreenTexture();
		}
	}
	return FStartScreen::DoProgress(advance);
}

void FHereticStartScreen::LoadingStatus(const char *text, int colour)
{
	const uint8_t attribute = uint8_t(colour);
	// Each byte takes one cell from column 17 on, and the cast keeps bytes above 127 from turning
	// negative. Every call moves down a row; text beyond the page's last row or column is dropped
	// by PutGlyph.
	for (int i = 0; text[i] != 0; i++)
		PutGlyph(screenPicture, uint8_t(text[i]), Foreground(attribute), Background(attribute), 17 + i,
		         statusRow);
	statusRow++;
	ReleaseScreenTexture();
	Render(false);
}

void FHereticStartScreen::AppendStatusLine(const char *text)
{
	int i = 0;
	// Attribute 31 is white on blue. The column is kept between calls, so the next text continues
	// on the bottom row right after this one.
	for (; text[i] != 0; i++)
		PutGlyph(screenPicture, uint8_t(text[i]), Foreground(31), Background(31), statusColumn + i, 24);
	statusColumn += i;
	ReleaseScreenTexture();
	Render(false);
}

FHexenStartScreen::FHexenStartScreen(int maxProgress) : FStartScreen(maxProgress)
{
	bool haveStartup, haveNetNotch, haveNotch;
	startup = StartupPicture("STARTUP", haveStartup);
	netNotch = StartupPicture("NETNOTCH", haveNetNotch);
	notch = StartupPicture("NOTCH", haveNotch);
	// A notch of no width would leave no number of notches to divide the bar into.
	if (!haveStartup || !haveNetNotch || !haveNotch || startup.Width != 640 || startup.Height != 480 ||
	    notch.Width <= 0 || netNotch.Width <= 0)
		throw CRecoverableError("Start screen assets missing");
	screenPicture = FPixelBuffer(640, 480);
	CopyPicture(screenPicture, startup, 0, 0);
	// Comes after the asset check, so a screen that fails to construct has not started its music
	// before the generic one takes over.
	MusicService->ChangeMusic(StartScreenGameInfo.Song.IsEmpty() ? "orb" : StartScreenGameInfo.Song.GetText(),
	                          0, true, false);
	BuildTitleBar();
}

bool FHexenStartScreen::DoProgress(int advance)
{
	if (progress <= progressMax && progressMax > 0)
	{
		// The bar is 512 pixels wide. A notch 16 wide gives 32 notches, so with progressMax 64 and
		// progress 31 this is 32 * 32 / 64 = 16.
		const int n = (progress + 1) * (512 / notch.Width) / progressMax;
		if (n != notchesDrawn)
		{
			// Draws every notch between the old count and the new, so a step worth several notches
			// leaves no gap.
			for (; notchesDrawn < n; notchesDrawn++)
				CopyPicture(screenPicture, notch, 64 + notchesDrawn * notch.Width, 441);
			ReleaseScreenTexture();
			PlayCue("StartupTick");
		}
	}
	return FStartScreen::DoProgress(advance);
}

void FHexenStartScreen::NetProgress(int count)
{
	// Read before the base method changes it, so that only the notches of newly arrived players
	// are drawn. They share 32 pixels from x = 288: a notch 4 wide leaves room for 8, and further
	// players still sound the cue.
	const int old = netCurrent;
	FStartScreen::NetProgress(count);
	if (netMax != 0 && netCurrent > old)
	{
		for (int i = old; i < std::min(netCurrent, 32 / netNotch.Width); i++)
			CopyPicture(screenPicture, netNotch, 288 + i * netNotch.Width, 32);
		PlayCue("misc/netnotch");
		ReleaseScreenTexture();
	}
}

void FHexenStartScreen::NetFinished()
{
	PlayCue("PickupWeapon");
}

FStrifeStartScreen::FStrifeStartScreen(int maxProgress) : FStartScreen(maxProgress)
{
	static const char *const names[8] = {"STRTPA1", "STRTPB1", "STRTPC1", "STRTPD1",
	                                     "STRTLZ1", "STRTLZ2", "STRTBOT", "STARTUP0"};
	for (int i = 0; i < 8; i++)
	{
		bool found;
		// A missing picture is tolerated, since copying an empty one draws nothing. Only the
		// background, the last entry, is checked below.
		pictures[i] = StartupPicture(names[i], found);
	}
	if (pictures[7].Width != 320 || pictures[7].Height != 200)
		throw CRecoverableError("bad startscreen assets");
	screenPicture = FPixelBuffer(320, 200);
	ComposeFrame(0);
	// Has to be set before BuildTitleBar, which then makes the strips 640 wide to match the
	// doubled picture.
	pictureScale = 2;
	BuildTitleBar();
}

void FStrifeStartScreen::ComposeFrame(int n)
{
	// The full background goes first and wipes the moving figures from their previous places.
	CopyPicture(screenPicture, pictures[7], 0, 0);
	CopyPicture(screenPicture, pictures[n % 2 != 0 ? 5 : 4], n + 60, 156);
	// The vertical offset runs 0, 0, 0, 1, 2 as n / 2 goes from 0 to 4 and then repeats: n = 8
	// gives 4 - 2 = 2, so the picture sits at y = 140.
	CopyPicture(screenPicture, pictures[6], 14, 138 + std::max((n / 2) % 5 - 2, 0));
	CopyPicture(screenPicture, pictures[(n / 2) % 4], 262, 136);
}

bool FStrifeStartScreen::DoProgress(int advance)
{
	if (progress < progressMax)
	{
		// Runs up to 184 and doubles as the horizontal travel. With progressMax 100 and progress
		// 49 it is 50 * 184 / 100 = 92, which is even and so gets composed; odd values wait for a
		// later step.
		const int n = (progress + 1) * 184 / progressMax;
		if (n != lastStep && n % 2 == 0)
		{
			ComposeFrame(n);
			lastStep = n;
			ReleaseScreenTexture();
		}
	}
	return FStartScreen::DoProgress(advance);
}

FStartScreen *CreateStartScreen(int maxProgress)
{
	if (ProgramArgs.FindOption("-nostartup") > 0 || !V_HasRealRenderDevice()) return nullptr;
	return MakeStartScreen(StartScreenGameInfo.Type, maxProgress);
}

FStartScreen *MakeStartScreen(int type, int maxProgress)
{
	try
	{
		switch (type)
		{
		case 2:
			return new FHereticStartScreen(maxProgress);
		case 3:
			return new FHexenStartScreen(maxProgress);
		case 4:
			return new FStrifeStartScreen(maxProgress);
		default:
			break;
		}
	}
	catch (const CRecoverableError &error)
	{
		Printf("Error creating start screen: %s\n", error.what());
	}
	// Reached both by types without a screen of their own and after a caught failure. This
	// constructor requires no lump, as a missing logo is simply left out.
	return new FGenericStartScreen(maxProgress);
}

FEndoomScreen::FEndoomScreen(const uint8_t *text) : FStartScreen(0)
{
	// The page is copied because the blinking cells are painted again from it later, and it has to
	// be in place before PaintPage reads it.
	memcpy(endoomText, text, sizeof(endoomText));
	screenPicture = PaintPage(endoomText, GStringTable.GetString("TXT_QUITENDOOM"));
	lastBlinkMs = int64_t(I_ClockMilliseconds());
	// Attributes are the odd bytes, and bit 7 marks a cell as blinking. A page without such cells
	// never repaints.
	for (int i = 1; i < 4000; i += 2)
		hasBlinkingCells |= (endoomText[i] & 0x80) != 0;
}

FPixelBuffer FEndoomScreen::PaintPage(const uint8_t *text, const char *quitLine)
{
	// 25 rows of 16 pixels make 400, and the last 16 hold the line under the page.
	FPixelBuffer picture(640, 416);
	PaintTextPage(picture, text);
	FillArea(picture, 0xFF000000, 0, 400, 640, 16);
	PutText(picture, quitLine != nullptr ? quitLine : "", 0xFF808080, 0xFF000000, 0, 25);
	return picture;
}

void FEndoomScreen::RepaintBlinkCells(bool show)
{
	for (int row = 0; row < 25; row++)
	{
		for (int column = 0; column < 80; column++)
		{
			const uint8_t *cell = endoomText + (row * 80 + column) * 2;
			if ((cell[1] & 0x80) == 0) continue;
			// A hidden cell is painted as a space in its own background colour, so the page's
			// coloured areas stay unbroken.
			PutGlyph(screenPicture, show ? CodePage437ToUnicode(cell[0]) : ' ', Foreground(cell[1]),
			         Background(cell[1]), column, row);
		}
	}
}

bool FEndoomScreen::BlinkStep()
{
	if (!hasBlinkingCells) return false;
	const int64_t now = int64_t(I_ClockMilliseconds());
	if (lastBlinkMs + 267 >= now) return false;
	lastBlinkMs = now;
	// The constructor painted the cells visible and blinkPhase starts out false, so the first step
	// hides them.
	RepaintBlinkCells(blinkPhase);
	blinkPhase = !blinkPhase;
	ReleaseScreenTexture();
	// Forced, because the repaint limit may have grown beyond the blink interval and would then
	// swallow steps.
	Render(true);
	return true;
}

namespace
{
	bool EndsExitScreen(const InputEventData &event)
	{
		// The wheel arrives as keys when no interface has the input, yet turning it keeps the page.
		if (event.type == EV_KeyDown || event.type == EV_KeyUp)
			return event.data1 < KEY_MWHEELUP || event.data1 > KEY_MWHEELLEFT;
		return event.type == EV_GUI && (event.subtype == GUI_KeyDown || event.subtype == GUI_LeftDown ||
		                                event.subtype == GUI_MiddleDown || event.subtype == GUI_RightDown);
	}
} // namespace

int ShowExitScreen()
{
	// Without a window there is nobody to press the key that ends the wait.
	// Read clamped: the setting may have been changed while its callback was held back.
	const int mode = std::clamp(int(*showendoom), 0, 2);
	if (mode == 0 || StartScreenGameInfo.EndoomLump.IsEmpty() || !V_HasRealRenderDevice()) return 0;
	const char *name = StartScreenGameInfo.EndoomLump.GetText();
	int lump = fileSystem.CheckNumForFullName(name, true);
	// The length test also guarantees that the read below fits its 4000-byte buffer.
	if (lump < 0 || fileSystem.GetLumpLength(lump) != 4000) return 0;
	// Mode 2 passes over a page that comes from the game's own data file, leaving only those
	// supplied by another file.
	if (mode == 2 && fileSystem.GetLumpFileIndex(lump) == fileSystem.IwadLastFile) return 0;
	// The page is the program's end: whatever the level was playing stops with it, the console's
	// quit as the menu's.
	SoundService->StopAllSounds();
	MusicService->StopMusic(true);

	uint8_t text[4000];
	fileSystem.W_ReadFile(lump, text);
	FEndoomScreen screen(text);
	screen.Render(true);
	for (;;)
	{
		I_PumpInput();
		screen.BlinkStep();
		if (D_TakeEventMatching(EndsExitScreen)) return 0;
		// Asleep until an event or the next blink, rather than spinning.
		const int64_t untilBlink =
		    screen.hasBlinkingCells ? screen.lastBlinkMs + 268 - int64_t(I_ClockMilliseconds()) : 1000;
		// BlinkStep acts once 268 ms have passed, so 100 ms after a blink the wait is 168. The
		// lower bound of 1 covers a blink already due, and a page without blinking cells wakes
		// once a second.
		I_WaitForInput(int(std::clamp<int64_t>(untilBlink, 1, 1000)));
	}
}
