// The graphical start-up screens and the ENDOOM exit screen: each keeps its pictures as 32-bit
// buffers drawn on the processor (text-mode pages in the console hex font, bars, notches), turns
// them into textures of the render device and draws them as a frame of their own. Only a window
// shows one: without a device that draws, CreateStartScreen gives none and ShowExitScreen
// returns at once.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "framework/textures/imagesource.h"
#include "framework/utility/fstring.h"

class FGameTexture;

// The 16 text-mode colours as opaque 0xAARRGGBB, by 4-bit colour number.
extern const uint32_t startScreenTextColors[16];
// The least time between two frames drawn without force; raised when drawing takes longer.
extern int64_t startScreenMinRepaintMs;

// What the game tells the start screens about itself (its start-up settings and the name of
// its ENDOOM lump), set before CreateStartScreen.
struct FStartScreenGameInfo
{
	int Type = 0; // 0 none, 1 Doom, 2 Heretic, 3 Hexen, 4 Strife
	FString Title;
	uint32_t Foreground = 0, Background = 0; // 0x00RRGGBB
	FString Song;
	FString EndoomLump;
};
extern FStartScreenGameInfo StartScreenGameInfo;

class FStartScreen
{
public:
	explicit FStartScreen(int maxProgress);
	virtual ~FStartScreen();
	FStartScreen(const FStartScreen &) = delete;
	FStartScreen &operator=(const FStartScreen &) = delete;

	virtual void LoadingStatus(const char * /*text*/, int /*colour*/) {}
	virtual void AppendStatusLine(const char * /*text*/) {}
	virtual bool NetInit(const char *message, int players);
	virtual void NetFinished() {}
	virtual void NetNotify() {}
	virtual bool DoProgress(int advance);
	virtual void NetProgress(int count);

	bool Progress(int advance = 1);
	// Draws one frame: always when forced, else only when the last was drawn long enough ago.
	void Render(bool force = false);
	void NetProgressAndRender(int count);

	// Drawing on a picture; character positions are in cells of 8 x 16 pixels.
	static void FillArea(FPixelBuffer &picture, uint32_t colour, int x, int y, int width, int height);
	// The glyph of the console hex font for `code`; returns the cells it takes (1 or 2).
	static int PutGlyph(FPixelBuffer &picture, int code, uint32_t foreground, uint32_t background, double x,
	                    double y);
	// A 4000-byte text-mode page: 25 rows of 80 (code page 437 character, attribute) pairs.
	static void PaintTextPage(FPixelBuffer &picture, const uint8_t *text);
	static int PutText(FPixelBuffer &picture, const char *text, uint32_t foreground, uint32_t background,
	                   double x, double y);
	static int TextCells(const char *text);

	int32_t progress = 0;
	int32_t progressMax;
	int32_t pictureScale = 1;
	int32_t netMax = -1;
	int32_t netCurrent = 0;
	FPixelBuffer screenPicture, headerPicture, netPicture;
	FString netMessage;
	// The texture of a picture is made on first draw and refilled after a change is marked.
	struct FPictureTexture
	{
		FGameTexture *Texture = nullptr;
		bool Changed = true;
		// Every pixel of the picture last filled in has full alpha.
		bool Opaque = false;
	};
	// A picture drawn over the screen by a callback of its own, given the picture's texture.
	struct FOverlayImage
	{
		FPixelBuffer Picture;
		FPictureTexture Texture;
		std::function<void(FGameTexture *)> Draw;
	};
	std::vector<FOverlayImage> extraImages;
	// Adds the graphic `name` as an overlay when it exists and some image format reads it.
	bool AddOverlayImage(const char *name, std::function<void(FGameTexture *)> draw);
	// How many frames Render has drawn, for tests.
	int framesDrawn = 0;

protected:
	void ReleaseScreenTexture() { screenTexture.Changed = true; }
	void ReleaseNetTexture() { netTexture.Changed = true; }
	void BuildTitleBar();
	void DrawOverlays();
	static void PlayCue(const char *name);
	// Copies a picture onto another at (x, y), clipped; clear pixels let the one below show.
	static void CopyPicture(FPixelBuffer &to, const FPixelBuffer &from, int x, int y);

private:
	void EnsureTextures();
	void EnsureTexture(FPictureTexture &texture, const FPixelBuffer &picture, int scale);

	FPictureTexture screenTexture, headerTexture, netTexture;
};

// Heretic's, Hexen's or Strife's screen by the game's start-up type, else the generic one; null
// with "-nostartup" or without a window.
FStartScreen *CreateStartScreen(int maxProgress);
// The screen of a start-up type (2 Heretic, 3 Hexen, 4 Strife) whatever the device; a screen
// whose assets fail prints "Error creating start screen: %s" and gives the generic one.
FStartScreen *MakeStartScreen(int type, int maxProgress);
// The start screen of this start-up; null when there is none.
extern FStartScreen *StartScreen;

// The generic screen: black, the BOOTLOGO picture centred, and a progress bar.
class FGenericStartScreen : public FStartScreen
{
public:
	explicit FGenericStartScreen(int maxProgress);
	bool DoProgress(int advance) override;

private:
	int barDrawn = 0;
};

// Heretic's text-mode loading page (LOADING) with its thermometer and status lines.
class FHereticStartScreen : public FStartScreen
{
public:
	explicit FHereticStartScreen(int maxProgress);
	bool DoProgress(int advance) override;
	void LoadingStatus(const char *text, int colour) override;
	void AppendStatusLine(const char *text) override;

	int thermometerDrawn = 0;

private:
	int statusRow = 7, statusColumn = 1;
};

// Hexen's painted STARTUP picture with a NOTCH per step and network notches.
class FHexenStartScreen : public FStartScreen
{
public:
	explicit FHexenStartScreen(int maxProgress);
	bool DoProgress(int advance) override;
	void NetProgress(int count) override;
	void NetFinished() override;

	int notchesDrawn = 0;

private:
	FPixelBuffer startup, notch, netNotch;
};

// Strife's STARTUP0 picture with the laser, the robot and the peasant moving as it loads.
class FStrifeStartScreen : public FStartScreen
{
public:
	explicit FStrifeStartScreen(int maxProgress);
	bool DoProgress(int advance) override;
	void ComposeFrame(int n);

	int lastStep = 0;

private:
	// STRTPA1 to STRTPD1, STRTLZ1, STRTLZ2, STRTBOT, STARTUP0; a missing one is empty.
	FPixelBuffer pictures[8];
};

// The game's ENDOOM page in the window until a key or mouse button, with a line under it; its
// blinking cells hide and show every 267 ms.
class FEndoomScreen : public FStartScreen
{
public:
	explicit FEndoomScreen(const uint8_t *text);
	// Repaints the blinking cells when their time has come; true when it did.
	bool BlinkStep();
	// The picture of a text page (640 x 416) as the constructor paints it.
	static FPixelBuffer PaintPage(const uint8_t *text, const char *quitLine);

	int64_t lastBlinkMs;
	bool blinkPhase = false;
	bool hasBlinkingCells = false;
	uint8_t endoomText[4000];

private:
	void RepaintBlinkCells(bool show);
};

// Shows the ENDOOM page when `showendoom` asks for it and waits for a key; returns 0. "quit"
// calls it (through ExitScreenHook) before the exit event.
int ShowExitScreen();
