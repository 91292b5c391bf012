// The game's notify lines: which printed messages enter the lines at the top of the screen, the
// status bar's chance to take them, and their drawing with fading, pulsing and centring.
#pragma once

#include "framework/console/notifybuffer.h"

class FNotifyBuffer : public FNotifyBufferBase
{
public:
	void Print(int printlevel, const FString &text) override;
	void Clear() override;
	void DrawLines() override;
	// The alpha of a line with that many tics left, before pulsing.
	static double FadeAlpha(int ticsLeft);
};

extern FNotifyBuffer NotifyLines;

// Hands the game's buffer to the console (C_SetNotifyBuffer).
void InstallNotifyBuffer();
