// A HUD message as a level script describes it: the kind, text, font and layout the message
// p-codes set. The status bar makes its message object from the record (the status bar service's
// AttachHudMessage); the script side never sees the object.
#pragma once

#include <cstdint>

#include "framework/utility/fstring.h"

class FFont;

struct FHudMessageRecord
{
	enum EKind : int
	{
		Plain = 0,     // DHUDMessage: holds, then goes
		FadeOut = 1,   // DHUDMessageFadeOut
		TypeOn = 2,    // DHUDMessageTypeOnFadeOut
		FadeInOut = 3, // DHUDMessageFadeInOut
	};

	int Kind = Plain;
	FFont *Font = nullptr; // null: the default HUD font
	FString Text;
	int32_t HudWidth = 0, HudHeight = 0;
	int32_t Color = 11;
	double X = 0, Y = 0;
	double HoldTime = 0;
	// Seconds; each kind reads the ones it has.
	double FadeInTime = 0, FadeOutTime = 0, TypeOnTime = 0;
	int32_t ClipLeft = 0, ClipTop = 0, ClipWidth = 0, ClipHeight = 0;
	bool ClipAspect = false;
	// 0: wrap at the HUD width.
	int32_t WrapWidth = 0;
	int32_t VisibilityFlags = 0;
	bool NoWrap = false;
	// The message's alpha when SetAlpha, else its default of 1.
	bool SetAlpha = false;
	double Alpha = 1.0;
	// Drawn in the additive style.
	bool Additive = false;
};
