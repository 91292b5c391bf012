// The HUD message kinds (hudmessages.h): their position rules, wrapping, ticks, drawing and
// saving, and the centred message of the game.
#include "presentation/hud/hudmessages.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "framework/drawing2d/drawtext.h"
#include "framework/drawing2d/fonts/font.h"
#include "framework/drawing2d/screengeometry.h"
#include "framework/console/cvars.h"
#include "framework/console/output.h"
#include "framework/scriptruntime/objects/collector.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "framework/scriptruntime/objects/serializer.h"
#include "framework/scriptruntime/vm/vm.h"
#include "framework/utility/printf.h"
#include "framework/utility/services/hudmessagerecord.h"
#include "presentation/hud/statusbar.h"
#include "simulation/records/actor.h"
#include "simulation/records/gameglobals.h"
#include "simulation/records/player.h"

// Lays out, times, draws and saves the text messages that the status bar holds in layers. Init
// stores position, times and font and wraps the text; Tick counts Tics and returns true once the
// message is done; Draw places the block and hands each line to DrawLine, which the subclasses
// override to fade or type it. State tells the subclasses their phase: 0 fades in, 1 holds, 2
// fades out, 3 types. Lines, NumLines, Width and Height are derived from SourceText by WrapText,
// so a change to the font or the wrapping fields needs another WrapText call.
EXTERN_CVAR(Int, con_scaletext);

IMPLEMENT_CLASS(DHUDMessage, false, false)
IMPLEMENT_CLASS(DHUDMessageFadeOut, false, false)
IMPLEMENT_CLASS(DHUDMessageFadeInOut, false, false)
IMPLEMENT_CLASS(DHUDMessageTypeOnFadeOut, false, false)

namespace
{
	// Never below 1, as the callers divide by it.
	int TextScale()
	{
		return std::max(1, V_GetUIScale(*Screen2D, *con_scaletext));
	}

	FFont *DefaultFont(const char *text)
	{
		if (generic_ui) return NewSmallFont;
		// Takes the first font that can print the text; NewSmallFont is the fallback and is not
		// tested.
		if (SmallFont != nullptr && SmallFont->CanPrint(text)) return SmallFont;
		if (OriginalSmallFont != nullptr && OriginalSmallFont->CanPrint(text)) return OriginalSmallFont;
		return NewSmallFont;
	}

	// Cuts off the fraction: 0.35 seconds is 12.25 tics and gives 12. Not-a-number fails the first
	// comparison, which is why that one is written negated, and gives 0.
	int SecondsToTics(float seconds)
	{
		const double tics = double(seconds) * 35;
		// Saved and scripted times are outside input: keep the product in range.
		if (!(tics > -2147483647.0)) return tics != tics ? 0 : -2147483647;
		if (tics > 2147483647.0) return 2147483647;
		return int(tics);
	}

	// The byte after the code point at `pos` of `text` (length `len`), a colour escape taking its
	// colour code and the byte after it along.
	int NextRevealed(const char *text, int len, int pos)
	{
		// At the end of the line the result is one past it. The typing message's Tick takes that
		// as its signal to go on to the next line.
		if (pos >= len) return pos + 1;
		const uint8_t c = uint8_t(text[pos]);
		// In "\x1c[Red]Hi" the first step returns 7, so the whole escape and the "H" appear
		// together and no step shows half an escape.
		if (c == 0x1C)
		{
			pos++;
			if (pos < len && text[pos] == '[')
			{
				while (pos < len && text[pos] != ']')
					pos++;
			}
			pos++;                         // the colour code, or the "]"
			return std::min(len, pos + 1); // and the byte after it
		}
		int n = 1;
		if (c >= 0xF0)
			n = 4;
		else if (c >= 0xE0)
			n = 3;
		else if (c >= 0xC0)
			n = 2;
		pos += n;
		// Skips leftover continuation bytes, so that the next step begins at the start of a
		// character.
		while (pos < len && (uint8_t(text[pos]) & 0xC0) == 0x80)
			pos++;
		return std::min(len, pos);
	}
} // namespace

// ---- DHUDMessage ----

void DHUDMessage::Init(FFont *font, const char *text, int hudwidth, int hudheight, int textColor, float x,
                       float y, float holdTime)
{
	if (text == nullptr) text = "";
	// With a HUD size, the tenths digit of x is a code. 160.6 gives 6: bit 4 sets CenterX, and the
	// remaining 2 is kept in Left as 160.2, which Alignment later reads as "right edge at 160".
	if (hudwidth != 0 && hudheight != 0)
	{
		HUDWidth = hudwidth;
		HUDHeight = hudheight;
		const float whole = std::trunc(x);
		const int tenth = int(std::trunc(std::fabs(x - whole) * 10 + 0.5f));
		CenterX = (tenth & 4) != 0;
		Left = x > 0 ? whole + (tenth & 3) / 10.f : whole - (tenth & 3) / 10.f;
	}
	else
	{
		HUDWidth = HUDHeight = 0;
		// Without a HUD size, x is a fraction of the screen, and adding 1 to its magnitude asks
		// for centred lines: 1.5 becomes 0.5 with CenterX, -1.5 becomes -0.5 with CenterX. Beyond
		// 2 either way the block goes to the middle.
		if (std::fabs(x) > 2)
		{
			CenterX = true;
			Left = 0.5f;
		}
		else
		{
			Left = x < -1 ? x + 1 : x > 1 ? x - 1 : x;
			CenterX = std::fabs(x) > 1;
		}
	}
	Top = y;
	NoWrap = false;
	ClipX = ClipY = ClipWidth = ClipHeight = 0;
	WrapWidth = 0;
	HandleAspect = true;
	// The first Tick brings this to 0, so a message drawn before it has ticked is at -1.
	Tics = -1;
	HoldTics = SecondsToTics(holdTime);
	State = 0;
	VisibilityFlags = 0;
	Style = LegacyRenderStyle(6);
	Alpha = 1.0;
	Font = font != nullptr ? font : DefaultFont(text);
	TextColor = textColor;
	SourceText = text;
	// Comes last because the wrapping reads the font, HUD size, WrapWidth and NoWrap set above.
	WrapText(SourceText);
}

// 0 centres on the coordinate, 2 puts the right or bottom edge there, and 1 or 3 the left or top
// edge. The added half absorbs float error: a stored 10.1 may lie just below 10.1 and must still
// give 1.
int DHUDMessage::Alignment(double coord)
{
	const double tenth = std::fabs(coord - std::trunc(coord)) * 10 + 0.5;
	return int(tenth) & 3;
}

// The width limit is in HUD units when there is a HUD size, otherwise in screen pixels divided by
// the text scale, for example 1920 / 3 = 640. Empty text gives no lines and a size of 0 by 0.
void DHUDMessage::WrapText(const FString &text)
{
	int width;
	if (HUDWidth != 0)
		width = WrapWidth != 0 ? WrapWidth : HUDWidth;
	else
		width = Screen2D->GetWidth() / TextScale();
	if (NoWrap) width = 0x7FFFFFFF;
	Lines.Clear();
	if (Font != nullptr && !text.IsEmpty())
		Lines = FontService->BreakLines(Font, width, text.GetText(), false);
	NumLines = int(Lines.Size());
	Width = 0;
	for (const FBrokenLines &line : Lines)
		Width = std::max(Width, line.Width);
	Height = NumLines > 0 && Font != nullptr ? Font->GetHeight() * NumLines : 0;
	if (NumLines == 0) Width = 0;
}

bool DHUDMessage::Tick()
{
	Tics++;
	// A hold time of 0 never ends by itself. Three seconds are 105 tics, reached on the 106th call
	// because counting starts at -1.
	return HoldTics != 0 && HoldTics <= Tics;
}

void DHUDMessage::ScreenSizeChanged()
{
	// A message with a HUD size wraps to its own width, which the screen does not affect.
	if (HUDWidth == 0) WrapText(SourceText);
}

void DHUDMessage::Draw(int bottom, int visibility)
{
	// One bit in common between the two masks is enough to hide the message.
	if ((visibility & VisibilityFlags) != 0 || Font == nullptr) return;
	int W = Screen2D->GetWidth(), H = Screen2D->GetHeight(), b = bottom;
	if (HUDWidth == 0)
	{
		const int s = TextScale();
		W /= s;
		H /= s;
		b /= s;
	}
	int x, y;
	if (HUDWidth != 0)
	{
		x = int(Left);
		const int ax = Alignment(Left);
		if (ax == 0)
			x -= Width / 2;
		else if (ax == 2)
			x -= Width;
		y = int(Top);
		const int ay = Alignment(Top);
		if (ay == 0)
			y -= Height / 2;
		else if (ay == 2)
			y -= Height;
	}
	else
	{
		// A positive fraction divides the free space and a negative one places the edge itself. At
		// W 640 and Width 100, 0.5 gives 270, a centred block, while -0.5 gives 320, a block
		// starting at the middle.
		x = Left > 0 ? int((W - Width) * double(Left)) : int(W * -double(Left));
		y = Top > 0 ? int((b - Height) * double(Top)) : int(b * -double(Top));
	}
	// Moves x from the block's left edge to its middle, from which each line then takes half its
	// own width.
	if (CenterX) x += Width / 2;
	int hudheight;
	// A negative HUDHeight is used as its plain size; INT32_MIN has no positive counterpart and is
	// capped. A positive one is stretched so that it spans only the part above `bottom`: 200 on a
	// screen 1080 high with bottom 900 becomes 200 * 1080 / 900 = 240. The product is taken in 64
	// bits because it can exceed an int.
	if (HUDHeight < 0)
		hudheight = HUDHeight == INT32_MIN ? INT32_MAX : -HUDHeight;
	else if (b > 0)
		hudheight = int(std::min<int64_t>(INT32_MAX, int64_t(HUDHeight) * H / b));
	else
		hudheight = HUDHeight;
	ClipLeft = ClipTop = 0;
	ClipRight = Screen2D->GetWidth();
	ClipBot = Screen2D->GetHeight();
	// Four zeros mean no clipping, which leaves the full screen set above. Otherwise the rectangle
	// is converted from HUD units to real pixels.
	if ((ClipX | ClipY | ClipWidth | ClipHeight) != 0 && HUDWidth > 0 && hudheight > 0)
	{
		int cx = ClipX, cy = ClipY, cw = ClipWidth, ch = ClipHeight;
		Screen2D->VirtualToRealCoordsInt(cx, cy, cw, ch, HUDWidth, hudheight, false, HandleAspect);
		ClipLeft = cx;
		ClipTop = cy;
		ClipRight = cx + cw;
		ClipBot = cy + ch;
	}
	const int lineHeight = Font->GetHeight();
	for (int i = 0; i < NumLines; i++)
	{
		const int lx = CenterX ? x - Lines[unsigned(i)].Width / 2 : x;
		DrawLine(i, lx, y, false, hudheight);
		y += lineHeight;
	}
}

void DHUDMessage::DrawLine(int line, int x, int y, bool, int hudheight)
{
	// The last argument is a byte limit too large to cut a line.
	DrawLineAt(line, x, y, hudheight, Alpha, 0x7FFFFFFF);
}

void DHUDMessage::DrawLineAt(int line, int x, int y, int hudheight, double alpha, int maxBytes)
{
	// Written negated so that an alpha that is not a number also draws nothing.
	if (line < 0 || line >= NumLines || Font == nullptr || !(alpha > 0)) return;
	const char *text = Lines[unsigned(line)].Text.GetText();
	// Packs the four style parts, one byte each, into the single integer the draw tag carries.
	const uint32_t style = uint32_t(Style.BlendOp) | uint32_t(Style.SrcAlpha) << 8 |
	                       uint32_t(Style.DestAlpha) << 16 | uint32_t(Style.Flags) << 24;
	if (hudheight != 0)
	{
		DrawText(Screen2D, Font, TextColor, x, y, text, DTAG_VirtualWidth, HUDWidth, DTAG_VirtualHeight,
		         hudheight, DTAG_ClipLeft, ClipLeft, DTAG_ClipRight, ClipRight, DTAG_ClipTop, ClipTop,
		         DTAG_ClipBottom, ClipBot, DTAG_Alpha, alpha, DTAG_RenderStyle, int(style), DTAG_TextLen,
		         maxBytes, TAG_DONE);
	}
	else
	{
		// Must divide by the same scale as Draw, or the position would not fit this virtual
		// screen.
		const int s = TextScale();
		DrawText(Screen2D, Font, TextColor, x, y, text, DTAG_VirtualWidth, Screen2D->GetWidth() / s,
		         DTAG_VirtualHeight, Screen2D->GetHeight() / s, DTAG_KeepRatio, 1, DTAG_Alpha, alpha,
		         DTAG_RenderStyle, int(style), DTAG_TextLen, maxBytes, TAG_DONE);
	}
}

// Subclasses call this first and then add their own keys. The wrapped lines are not saved: on
// reading they are rebuilt here, after the font and width fields have arrived, so a subclass can
// already use Lines when this returns.
void DHUDMessage::SerializeMessageKeys(FSerializer &arc)
{
	DHUDMessageBase::Serialize(arc);
	arc("left", Left)("top", Top)("centerx", CenterX)("holdtics", HoldTics)("tics", Tics)("state", State);
	arc("textcolor", TextColor)("sourcetext", SourceText)("font", Font)("hudwidth", HUDWidth);
	arc("hudheight", HUDHeight)("nowrap", NoWrap)("clipx", ClipX)("clipy", ClipY)("clipwidth", ClipWidth);
	arc("clipheight", ClipHeight)("wrapwidth", WrapWidth)("handleaspect", HandleAspect);
	arc("visibilityflags", VisibilityFlags)("style", Style)("alpha", Alpha);
	if (arc.isReading())
	{
		if (Font == nullptr) Font = DefaultFont(SourceText.GetText());
		WrapText(SourceText);
	}
}

void DHUDMessage::Serialize(FSerializer &arc)
{
	SerializeMessageKeys(arc);
}

// ---- DHUDMessageFadeOut ----

void DHUDMessageFadeOut::Init(FFont *font, const char *text, int hudwidth, int hudheight, int textColor,
                              float x, float y, float holdTime, float fadeOutTime)
{
	DHUDMessage::Init(font, text, hudwidth, hudheight, textColor, x, y, holdTime);
	State = 1;
	FadeOutTics = SecondsToTics(fadeOutTime);
}

void DHUDMessageFadeOut::Serialize(FSerializer &arc)
{
	SerializeMessageKeys(arc);
	arc("fadeouttics", FadeOutTics);
}

bool DHUDMessageFadeOut::Tick()
{
	Tics++;
	if (State == 1 && HoldTics <= Tics)
	{
		State = 2;
		// Restarts the count for the fade. Unlike the plain message, a hold of 0 goes straight
		// into the fade here, and a fade of 0 ends the message in this same call.
		Tics -= HoldTics;
	}
	return State == 2 && FadeOutTics <= Tics;
}

void DHUDMessageFadeOut::DrawLine(int line, int x, int y, bool clean, int hudheight)
{
	if (State != 2)
	{
		DHUDMessage::DrawLine(line, x, y, clean, hudheight);
		return;
	}
	if (FadeOutTics <= 0) return;
	// Falls in a straight line: 3 tics into a fade of 12 leaves 9/12, or 0.75 of Alpha.
	const float alpha = float(FadeOutTics - Tics) * float(Alpha) / float(FadeOutTics);
	DrawLineAt(line, x, y, hudheight, alpha, 0x7FFFFFFF);
}

// ---- DHUDMessageFadeInOut ----

void DHUDMessageFadeInOut::Init(FFont *font, const char *text, int hudwidth, int hudheight, int textColor,
                                float x, float y, float holdTime, float fadeInTime, float fadeOutTime)
{
	DHUDMessageFadeOut::Init(font, text, hudwidth, hudheight, textColor, x, y, holdTime, fadeOutTime);
	FadeInTics = SecondsToTics(fadeInTime);
	// Set after the inherited Init, which leaves State at 1. A zero fade-in begins with the hold.
	State = FadeInTics == 0 ? 1 : 0;
}

void DHUDMessageFadeInOut::Serialize(FSerializer &arc)
{
	SerializeMessageKeys(arc);
	arc("fadeouttics", FadeOutTics)("fadeintics", FadeInTics);
}

bool DHUDMessageFadeInOut::Tick()
{
	if (State != 0) return DHUDMessageFadeOut::Tick();
	Tics++;
	if (FadeInTics <= Tics)
	{
		State = 1;
		Tics -= FadeInTics;
	}
	return false;
}

void DHUDMessageFadeInOut::DrawLine(int line, int x, int y, bool clean, int hudheight)
{
	if (State != 0)
	{
		DHUDMessageFadeOut::DrawLine(line, x, y, clean, hudheight);
		return;
	}
	if (FadeInTics <= 0) return;
	// Before the first Tick, Tics is -1 and alpha negative, so DrawLineAt draws nothing.
	const float alpha = float(Tics) * float(Alpha) / float(FadeInTics);
	DrawLineAt(line, x, y, hudheight, alpha, 0x7FFFFFFF);
}

// ---- DHUDMessageTypeOnFadeOut ----

void DHUDMessageTypeOnFadeOut::Init(FFont *font, const char *text, int hudwidth, int hudheight, int textColor,
                                    float x, float y, float typeTime, float holdTime, float fadeOutTime)
{
	DHUDMessageFadeOut::Init(font, text, hudwidth, hudheight, textColor, x, y, holdTime, fadeOutTime);
	// Tics per typing step: 0.05 seconds gives 1.75. The fallback of 0.1 makes about ten steps a
	// tic.
	TypeOnTime = typeTime * 35;
	// Typing must always advance.
	if (!(TypeOnTime > 0)) TypeOnTime = 0.1f;
	CurrLine = 0;
	LineVisible = 0;
	LineLen = NumLines > 0 ? int(Lines[0].Text.Length()) : 0;
	State = 3;
}

void DHUDMessageTypeOnFadeOut::Serialize(FSerializer &arc)
{
	SerializeMessageKeys(arc);
	arc("fadeouttics", FadeOutTics)("typeontime", TypeOnTime)("currline", CurrLine)("linevisible",
	                                                                                LineVisible);
	if (arc.isReading())
	{
		if (!(TypeOnTime > 0) || !std::isfinite(TypeOnTime)) TypeOnTime = 0.1f;
		if (CurrLine < 0 || CurrLine >= NumLines)
		{
			CurrLine = 0;
			LineLen = 0;
		}
		else
		{
			// LineLen is not saved; it comes from the lines just rebuilt, which may break
			// elsewhere than when saved. The clamp below keeps LineVisible within the new length.
			LineLen = int(Lines[unsigned(CurrLine)].Text.Length());
		}
		LineVisible = std::clamp(LineVisible, 0, LineLen);
	}
}

bool DHUDMessageTypeOnFadeOut::Tick()
{
	if (NumLines < 1) return true;
	if (State != 3) return DHUDMessageFadeOut::Tick();
	const int old = Tics;
	Tics++;
	int64_t steps = 0;
	// Counts the multiples of TypeOnTime passed in this tic. At 1.75, going from 1 to 2 makes one
	// step and from 2 to 3 none. The first tic is left out, since counting from -1 would type too
	// early.
	if (old != -1)
		steps =
		    int64_t(std::trunc(double(Tics) / TypeOnTime)) - int64_t(std::trunc(double(old) / TypeOnTime));
	for (; steps > 0; steps--)
	{
		// A line of three letters is shown after three steps, the fourth moves LineVisible to 4,
		// and the fifth begins the next line with its first character.
		if (LineVisible > LineLen)
		{
			if (CurrLine + 1 >= NumLines)
			{
				// After the last line the hold starts from zero under the fade-out rules.
				Tics = 0;
				State = 1;
				return false;
			}
			CurrLine++;
			LineVisible = 0;
			LineLen = int(Lines[unsigned(CurrLine)].Text.Length());
		}
		LineVisible = NextRevealed(Lines[unsigned(CurrLine)].Text.GetText(), LineLen, LineVisible);
	}
	return false;
}

void DHUDMessageTypeOnFadeOut::ScreenSizeChanged()
{
	// Counted before the rewrap, which replaces the lines. LineVisible can be one past the end,
	// hence the minimum.
	int typed = 0;
	for (int i = 0; i < CurrLine && i < NumLines; i++)
		typed += int(Lines[unsigned(i)].Text.Length());
	typed += std::min(LineVisible, LineLen);
	DHUDMessage::ScreenSizeChanged();
	if (State != 3) return;
	// The typing goes on from the same byte count on the new lines.
	CurrLine = 0;
	while (CurrLine + 1 < NumLines && typed > int(Lines[unsigned(CurrLine)].Text.Length()))
	{
		typed -= int(Lines[unsigned(CurrLine)].Text.Length());
		CurrLine++;
	}
	LineLen = NumLines > 0 ? int(Lines[unsigned(CurrLine)].Text.Length()) : 0;
	LineVisible = std::min(typed, LineLen);
}

void DHUDMessageTypeOnFadeOut::DrawLine(int line, int x, int y, bool clean, int hudheight)
{
	if (State != 3)
	{
		DHUDMessageFadeOut::DrawLine(line, x, y, clean, hudheight);
		return;
	}
	// Finished lines are drawn whole, the current one up to LineVisible, and later ones not at
	// all.
	if (line < CurrLine)
		DHUDMessage::DrawLine(line, x, y, clean, hudheight);
	else if (line == CurrLine && LineVisible > 0)
		DrawLineAt(line, x, y, hudheight, Alpha, std::min(LineVisible, LineLen));
}

// ---- the game's messages ----

void C_MidPrint(FFont *font, const char *text, bool bold)
{
	if (StatusBar == nullptr) return;
	if (VMFunction *func = ScriptVirtualOverride(StatusBar, FName("ProcessMidPrint")))
	{
		FString copy = text != nullptr ? text : "";
		VMValue params[4] = {VMValue(static_cast<const void *>(StatusBar)),
		                     VMValue(static_cast<const void *>(font)), VMValue(&copy), VMValue(int(bold))};
		int taken = 0;
		VMReturn ret(&taken);
		VMCall(func, params, 4, &ret, 1);
		// A script that takes the message also suppresses the console copy below.
		if (taken) return;
	}
	if (text == nullptr)
	{
		// A null text clears the current centred message; the id is the one used when attaching
		// below.
		if (DHUDMessageBase *old = StatusBar->DetachMessageID(MidPrintMessageID)) old->Destroy();
		return;
	}
	// The print colour table holds "msgmidcolor" and "msgmidcolor2" already brought into the
	// colour range, so an out-of-range setting reads as the first colour on both the HUD and the
	// console copy.
	const int color = PrintColors[bold ? 6 : 5];
	static const char dashes[] = "----------------------------------------";
	PrintString(
	    PRINT_DEFAULT | PRINT_NONOTIFY,
	    FString::MakeFormatted("\x1c%c%s\n%s\n%s\n", char('A' + color), dashes, text, dashes).GetText());
	// Without the setting the message holds for 3 seconds.
	FBaseCVar *midtime = FindConsoleVariable("con_midtime");
	const float hold = midtime != nullptr ? midtime->GetValueAs(CVAR_Float).Float : 3.f;
	auto *msg = static_cast<DHUDMessage *>(RUNTIME_CLASS(DHUDMessage)->CreateNew());
	// 1.5 centres the lines across the screen, and 0.375 puts the block three eighths down the
	// free height.
	msg->Init(font, text, 0, 0, color, 1.5f, 0.375f, hold);
	StatusBar->AttachMessage(msg, MidPrintMessageID, 0);
}

void ST_ShowPlayerName()
{
	if (StatusBar == nullptr || StatusBar->CPlayer == nullptr) return;
	auto *player = static_cast<player_t *>(StatusBar->CPlayer);
	auto *msg = static_cast<DHUDMessageFadeOut *>(RUNTIME_CLASS(DHUDMessageFadeOut)->CreateNew());
	// The null font lets DefaultFont choose one that can print the name. It holds for 70 tics and
	// fades over 12; the console player's own name gets a different colour.
	msg->Init(nullptr, player->UserName.GetText(), 0, 0, player == &players[consoleplayer] ? 5 : 3, 1.5f,
	          0.92f, 2.f, 0.35f);
	StatusBar->AttachMessage(msg, PlayerNameMessageID, 0);
}

void HUD_AttachMessage(const FHudMessageRecord &record, uint32_t id, int layer)
{
	if (StatusBar == nullptr) return;
	const char *text = record.Text.GetText();
	const float x = float(record.X), y = float(record.Y), hold = float(record.HoldTime);
	DHUDMessage *msg = nullptr;
	switch (record.Kind)
	{
	case FHudMessageRecord::FadeOut:
	{
		auto *m = static_cast<DHUDMessageFadeOut *>(RUNTIME_CLASS(DHUDMessageFadeOut)->CreateNew());
		m->Init(record.Font, text, record.HudWidth, record.HudHeight, record.Color, x, y, hold,
		        float(record.FadeOutTime));
		msg = m;
		break;
	}
	case FHudMessageRecord::TypeOn:
	{
		auto *m =
		    static_cast<DHUDMessageTypeOnFadeOut *>(RUNTIME_CLASS(DHUDMessageTypeOnFadeOut)->CreateNew());
		m->Init(record.Font, text, record.HudWidth, record.HudHeight, record.Color, x, y,
		        float(record.TypeOnTime), hold, float(record.FadeOutTime));
		msg = m;
		break;
	}
	case FHudMessageRecord::FadeInOut:
	{
		auto *m = static_cast<DHUDMessageFadeInOut *>(RUNTIME_CLASS(DHUDMessageFadeInOut)->CreateNew());
		m->Init(record.Font, text, record.HudWidth, record.HudHeight, record.Color, x, y, hold,
		        float(record.FadeInTime), float(record.FadeOutTime));
		msg = m;
		break;
	}
	// A kind not listed above becomes a plain message.
	default:
		msg = static_cast<DHUDMessage *>(RUNTIME_CLASS(DHUDMessage)->CreateNew());
		msg->Init(record.Font, text, record.HudWidth, record.HudHeight, record.Color, x, y, hold);
		break;
	}
	// These have to follow Init, which resets the clipping, wrapping, visibility, alpha and style.
	msg->ClipX = record.ClipLeft;
	msg->ClipY = record.ClipTop;
	msg->ClipWidth = record.ClipWidth;
	msg->ClipHeight = record.ClipHeight;
	msg->HandleAspect = record.ClipAspect;
	msg->VisibilityFlags = record.VisibilityFlags;
	if (record.WrapWidth != 0 || record.NoWrap)
	{
		msg->WrapWidth = record.WrapWidth;
		msg->NoWrap = record.NoWrap;
		// Init has already wrapped the text with the default limits. After the new wrap the typing
		// message needs the new first line's length as well, while its position is still at the
		// start.
		msg->WrapText(msg->SourceText);
		if (auto *typed = dynamic_cast<DHUDMessageTypeOnFadeOut *>(msg))
			typed->LineLen = typed->NumLines > 0 ? int(typed->Lines[0].Text.Length()) : 0;
	}
	if (record.SetAlpha) msg->Alpha = record.Alpha;
	if (record.Additive) msg->Style = LegacyRenderStyle(7);
	StatusBar->AttachMessage(msg, id, layer);
}

void ST_SerializeMessages(FSerializer &arc)
{
	if (StatusBar == nullptr) return;
	DHUDMessageBase **heads = StatusBar->Messages;
	if (arc.isWriting())
	{
		// With no messages, no key is written. On reading, a missing key returns before the
		// detach, so the present messages stay.
		if (heads[0] == nullptr && heads[1] == nullptr && heads[2] == nullptr) return;
		if (!arc.BeginArray("hudmessages")) return;
		for (int i = 0; i < DBaseStatusBar::NumLayers; i++)
			arc(nullptr, heads[i]);
		arc.EndArray();
		return;
	}
	if (!arc.BeginArray("hudmessages")) return;
	// Extra entries are ignored, and layers beyond a short array are left empty by the detach.
	const unsigned n = std::min(arc.ArraySize(), unsigned(DBaseStatusBar::NumLayers));
	if (n > 0)
	{
		StatusBar->DetachAllMessages();
		for (unsigned i = 0; i < n; i++)
		{
			DHUDMessageBase *head = nullptr;
			arc(nullptr, head);
			// A damaged save's chain that loops back on itself is dropped whole.
			if (head != nullptr && !SavedListEnds(head, [](DHUDMessageBase *m) { return m->Next; }))
			{
				arc.ReportError("hudmessages: layer %u loops", i);
				head = nullptr;
			}
			StatusBar->Messages[i] = head;
			// The head is stored directly into an object the collector manages, so the collector
			// must be told, or it could miss the new reference during a running pass.
			GC::WriteBarrier(StatusBar, head);
		}
	}
	arc.EndArray();
}
