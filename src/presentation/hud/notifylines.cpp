// The notify lines of the game. Script status bars may take a message over (ProcessNotify) and
// hear the lines flushed (FlushNotify).
#include "presentation/hud/notifylines.h"

#include <cmath>

#include "framework/drawing2d/drawlist2d.h"
#include "framework/drawing2d/drawtext.h"
#include "framework/drawing2d/fonts/font.h"
#include "framework/drawing2d/screengeometry.h"
#include "framework/console/cvars.h"
#include "framework/console/dispatch.h"
#include "framework/console/output.h"
#include "framework/scriptruntime/vm/vm.h"
#include "framework/utility/systemclock.h"
#include "framework/utility/services/fontservice.h"
#include "presentation/hud/statusbar.h"
#include "simulation/records/actor.h"

// Keeps the game's printed messages as short-lived lines and draws them. Print filters a message,
// offers it to the status bar's script and, if it is not taken, has it wrapped and stored with a
// lifetime. DrawLines expires, fades and stacks the stored lines. Both take font and scale from
// the same two helpers, so text is wrapped to the width it is drawn in. InstallNotifyBuffer must
// run before the console uses this buffer.
CUSTOM_CVAR(Int, con_notifylines, 4, CVF_Archive | CVF_GlobalConfig, "the most notify lines shown; 0 none")
{
	NotifyLines.RemoveLines(self);
}
CVAR(Float, con_notifytime, 3.f, CVF_Archive, "seconds a notify line stays");
CUSTOM_CVAR(Int, con_scaletext, 0, CVF_Archive, "text scale of notify lines and HUD messages (0 automatic)")
{
	if (self < 0) self = 0;
}
CVAR(Bool, con_pulsetext, false, CVF_Archive, "notify lines pulse");
CVAR(Bool, con_centernotify, false, CVF_Archive, "centre the notify lines");

FNotifyBuffer NotifyLines;

namespace
{
	// The small font chosen for the language: a language the game's own small font cannot print
	// gets one that can.
	FFont *NotifyFont()
	{
		if (generic_ui) return NewSmallFont;
		return AlternativeSmallFont != nullptr ? AlternativeSmallFont : SmallFont;
	}

	int NotifyScale()
	{
		return generic_ui ? V_GetConsoleScale(*Screen2D, *con_scaletext)
		                  : V_GetUIScale(*Screen2D, *con_scaletext);
	}
} // namespace

// The last tics fade in sixths: 6 tics left is still 1.0, 5 gives 0.83 and 1 gives 0.17.
double FNotifyBuffer::FadeAlpha(int ticsLeft)
{
	return ticsLeft > 5 ? 1.0 : ticsLeft / 6.0;
}

void FNotifyBuffer::Print(int printlevel, const FString &text)
{
	FBaseCVar *show = FindConsoleVariable("show_messages");
	// A missing show_messages counts as on.
	if (show != nullptr && !show->GetValueAs(CVAR_Bool).Bool) return;
	if (text.IsEmpty() || gamestate == GameState_TitlePage || gamestate == GameState_FullConsole) return;
	if (*con_notifylines == 0) return;
	if (StatusBar != nullptr)
	{
		if (VMFunction *func = ScriptVirtualOverride(StatusBar, FName("ProcessNotify")))
		{
			// The script works on a copy; if it declines the message, the unchanged text is
			// stored.
			FString copy = text;
			VMValue params[3] = {VMValue(static_cast<const void *>(StatusBar)), VMValue(printlevel),
			                     VMValue(&copy)};
			int taken = 0;
			VMReturn ret(&taken);
			VMCall(func, params, 3, &ret, 1);
			if (taken) return;
		}
	}
	// At least 1, because the screen width is divided by it.
	const int scale = std::max(1, NotifyScale());
	// The line keeps the low ten bits of the print level, while the script above got the whole
	// value.
	AddLines(printlevel & 0x3FF, NotifyFont(), text, Screen2D->GetWidth() / scale, *con_notifylines,
	         *con_notifytime);
}

void FNotifyBuffer::Clear()
{
	FNotifyBufferBase::Clear();
	if (StatusBar != nullptr)
	{
		if (VMFunction *func = ScriptVirtualOverride(StatusBar, FName("FlushNotify")))
		{
			VMValue params[1] = {VMValue(static_cast<const void *>(StatusBar))};
			VMCall(func, params, 1, nullptr, 0);
		}
	}
}

void FNotifyBuffer::DrawLines()
{
	FFont *font = NotifyFont();
	if (font == nullptr) return;
	double y = font->GetDisplacement() + TopOffset;
	bool drawn = false;
	const int scale = std::max(1, NotifyScale());
	const int W = Screen2D->GetWidth(), H = Screen2D->GetHeight();
	for (FNotifyLine &line : Lines)
	{
		if (line.Lifetime == 0) continue;
		const int left = line.Lifetime - line.Age;
		if (left <= 0)
		{
			// Marks the line as expired, so later calls skip it without working out its age again.
			line.Lifetime = 0;
			continue;
		}
		double alpha = FadeAlpha(left);
		// The sine moves the factor between 0.4 and 1.0, about once every 0.63 seconds.
		if (*con_pulsetext) alpha *= 0.7 + 0.3 * std::sin(double(I_MillisecondsSinceFirstFrame()) / 100.);
		const int color = line.Level <= 4 ? PrintColors[line.Level] : 11;
		// Centred in real pixels, then brought back to virtual ones: a width of 1920, scale 2 and
		// text 100 wide give (1920 - 200) / 2 / 2 = 430.
		const int x =
		    *con_centernotify ? ((W - scale * font->StringWidth(line.Text.GetText())) / 2) / scale : 0;
		DrawText(Screen2D, font, color, x, y, line.Text.GetText(), DTAG_VirtualWidth, W / scale,
		         DTAG_VirtualHeight, H / scale, DTAG_KeepRatio, 1, DTAG_Alpha, alpha, TAG_DONE);
		y += font->GetHeight();
		drawn = true;
	}
	// The offset returns to its goal only when no line is showing, so visible text does not jump.
	if (!drawn) TopOffset = TopGoal;
}

void InstallNotifyBuffer()
{
	C_SetNotifyBuffer(&NotifyLines);
}
