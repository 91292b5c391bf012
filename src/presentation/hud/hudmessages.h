// The HUD messages: timed text blocks on the status bar's message layers. A plain message holds
// for a while; the fading kinds fade out, fade in first, or type themselves on character by
// character. Times are kept in game tics. C_MidPrint puts the game's centred message up.
#pragma once

#include <cstdint>

#include "framework/drawing2d/drawlist2d.h"
#include "framework/statusbar/basestatusbar.h"
#include "framework/utility/fstring.h"
#include "framework/utility/services/fontservice.h"
#include "framework/utility/dynarray.h"

class FFont;
class FSerializer;
struct FHudMessageRecord;

class DHUDMessage : public DHUDMessageBase
{
	DECLARE_CLASS(DHUDMessage, DHUDMessageBase)

public:
	// Sets the message up as its constructor would: the position encoded from x and y, the
	// default font for a null one, the text wrapped. Times are in seconds.
	void Init(FFont *font, const char *text, int hudwidth, int hudheight, int textColor, float x, float y,
	          float holdTime);

	void Serialize(FSerializer &arc) override;
	bool Tick() override;
	void ScreenSizeChanged() override;
	void Draw(int bottom, int visibility) override;
	// Re-wraps `text` into Lines with the message's font and wrap width.
	virtual void WrapText(const FString &text);
	virtual void DrawLine(int line, int x, int y, bool clean, int hudheight);

	// The block alignment the first decimal of Left or Top selects: 0 centred, 1 from, 2 to.
	static int Alignment(double coord);

	TDynArray<FBrokenLines> Lines;
	int32_t Width = 0, Height = 0;
	int32_t NumLines = 0;
	float Left = 0, Top = 0;
	bool CenterX = false;
	bool NoWrap = false;
	int32_t HoldTics = 0;
	int32_t Tics = -1;
	int32_t State = 0;
	int32_t VisibilityFlags = 0;
	int32_t HUDWidth = 0, HUDHeight = 0;
	int32_t ClipX = 0, ClipY = 0, ClipWidth = 0, ClipHeight = 0;
	int32_t WrapWidth = 0;
	int32_t ClipLeft = 0, ClipTop = 0, ClipRight = 0, ClipBot = 0; // real pixels, set while drawing
	bool HandleAspect = true;
	int32_t TextColor = 11;
	FFont *Font = nullptr;
	FBlendStyle Style = LegacyRenderStyle(6);
	double Alpha = 1.0;
	FString SourceText;

protected:
	// One line in the message's virtual screen at that alpha, at most `maxBytes` of its text.
	void DrawLineAt(int line, int x, int y, int hudheight, double alpha, int maxBytes);
	void SerializeMessageKeys(FSerializer &arc);
};

class DHUDMessageFadeOut : public DHUDMessage
{
	DECLARE_CLASS(DHUDMessageFadeOut, DHUDMessage)

public:
	void Init(FFont *font, const char *text, int hudwidth, int hudheight, int textColor, float x, float y,
	          float holdTime, float fadeOutTime);

	void Serialize(FSerializer &arc) override;
	bool Tick() override;
	void DrawLine(int line, int x, int y, bool clean, int hudheight) override;

	int32_t FadeOutTics = 0;
};

class DHUDMessageFadeInOut : public DHUDMessageFadeOut
{
	DECLARE_CLASS(DHUDMessageFadeInOut, DHUDMessageFadeOut)

public:
	void Init(FFont *font, const char *text, int hudwidth, int hudheight, int textColor, float x, float y,
	          float holdTime, float fadeInTime, float fadeOutTime);

	void Serialize(FSerializer &arc) override;
	bool Tick() override;
	void DrawLine(int line, int x, int y, bool clean, int hudheight) override;

	int32_t FadeInTics = 0;
};

class DHUDMessageTypeOnFadeOut : public DHUDMessageFadeOut
{
	DECLARE_CLASS(DHUDMessageTypeOnFadeOut, DHUDMessageFadeOut)

public:
	void Init(FFont *font, const char *text, int hudwidth, int hudheight, int textColor, float x, float y,
	          float typeTime, float holdTime, float fadeOutTime);

	void Serialize(FSerializer &arc) override;
	bool Tick() override;
	void ScreenSizeChanged() override;
	void DrawLine(int line, int x, int y, bool clean, int hudheight) override;

	float TypeOnTime = 0;
	int32_t CurrLine = 0;
	int32_t LineVisible = 0;
	int32_t LineLen = 0;
};

// The id of the centred message, "CNTR" in little-endian bytes.
constexpr uint32_t MidPrintMessageID = 0x52544E43;
// The id of the shown player's name, "PNAM" in little-endian bytes.
constexpr uint32_t PlayerNameMessageID = 0x4D414E50;

// C_MidPrint: the centred message of the game on the current status bar, with its console lines;
// a null text takes the one shown away. A null font is the default message font.
void C_MidPrint(FFont *font, const char *text, bool bold);
// The name of the bar's player low in the middle of the screen for two seconds, then fading
// (gold for the console player, else red); it replaces the name shown before.
void ST_ShowPlayerName();
// The message a level script described, attached to the current bar under `id`.
void HUD_AttachMessage(const FHudMessageRecord &record, uint32_t id, int layer);
// The current bar's message layers in a level snapshot ("hudmessages"): nothing is written
// while all three are empty.
void ST_SerializeMessages(FSerializer &arc);
