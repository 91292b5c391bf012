// The screen wipes: melt, burn, crossfade and fizzle fade, each a Wiper that draws one tic of its
// effect from the start and end pictures into Screen2D, and PerformWipe, which runs one to its end.
#include "framework/drawing2d/wipes.h"

#include <algorithm>

#include "framework/drawing2d/drawparams.h"
#include "framework/platform/framebuffer.h"
#include "framework/textures/material.h"
#include "framework/textures/gametexture.h"
#include "framework/textures/imagesource.h"
#include "framework/utility/systemclock.h"
#include "framework/utility/random.h"

namespace
{

	// The wipes' randomness is cosmetic: an unnamed generator, never saved, so that a wipe leaves the
	// script-visible generators (and with them demos) as they were.
	FNamedRNG &WipeRandom()
	{
		static FNamedRNG rng;
		return rng;
	}

	// Shared by all burn wipes and not reset between them; it moves the column where FireStep lays
	// its next fuel.
	int FireCounter = 0;

} // namespace

bool WipeTexturesFlipped = true;

// The pixels start at zero, so the mask is fully transparent until a wipe writes to it. Both sides
// must fit in 16 bits.
FBurnTexture::FBurnTexture(int w, int h) : FTexture(-1), Pixels(size_t(w) * size_t(h), 0)
{
	Width = uint16_t(w);
	Height = uint16_t(h);
}

// Returns a copy, so the wiper can go on changing Pixels afterwards.
FPixelBuffer FBurnTexture::GetBgraBitmap(const uint32_t *, int *translucency)
{
	FPixelBuffer out(Width, Height);
	std::copy(Pixels.begin(), Pixels.end(), out.Pixels.begin());
	if (translucency != nullptr) *translucency = 0;
	return out;
}

// Runs after the derived destructors, which still need EndScreen to take the mask off its
// material.
Wiper::~Wiper()
{
	delete StartScreen;
	delete EndScreen;
}

// Pictures set earlier are not deleted here, so call this once per wiper.
void Wiper::SetTextures(FGameTexture *start, FGameTexture *end)
{
	StartScreen = start;
	EndScreen = end;
}

void Wiper::DrawPicture(FGameTexture *tex, double y, int tag1, int value1, int tag2, int value2)
{
	if (tex == nullptr) return;
	FDrawParams parms;
	if (ParseDrawTags(*Screen2D, tex, parms, DrawKindTexture, 0, y, DTAG_FlipY, int(WipeTexturesFlipped),
	                  tag1, value1, tag2, value2, TAG_DONE))
		Screen2D->AddTexture(tex, parms);
}

// ---- crossfade ----

bool Wiper_Crossfade::Run(int ticks)
{
	Clock += ticks;
	DrawPicture(StartScreen, 0, DTAG_Masked, 0);
	if (EndScreen != nullptr)
	{
		// Parsed here because DrawPicture carries only int values, while Alpha() is a double.
		FDrawParams parms;
		if (ParseDrawTags(*Screen2D, EndScreen, parms, DrawKindTexture, 0, 0, DTAG_FlipY,
		                  int(WipeTexturesFlipped), DTAG_Masked, 0, DTAG_Alpha, Alpha(), TAG_DONE))
			Screen2D->AddTexture(EndScreen, parms);
	}
	// Turns true at 32, the same tic in which Alpha() reaches 1, so the last frame shows the end
	// picture in full.
	return Clock > 31;
}

double Wiper_Crossfade::Alpha() const
{
	return std::clamp(Clock / 32.0, 0.0, 1.0);
}

// ---- melt ----

Wiper_Melt::Wiper_Melt()
{
	FNamedRNG &rng = WipeRandom();
	// A negative offset is a delay in tics. The first column gets -15 to 0, and each next one
	// differs from its neighbour by at most 1, which gives the ragged edge.
	Offsets[0] = -int(rng.GenRand32() & 15);
	for (int i = 1; i < 320; i++)
	{
		const int r = int(rng.GenRand32() & 255);
		Offsets[i] = std::clamp(Offsets[i - 1] + r % 3 - 1, -15, 0);
	}
}

// Offsets are in 200ths of the picture height. A column at 0 goes 1, 3, 7, 15, 31 and then gains 8
// a tic until it is capped at 200. Because a column that moves clears `complete`, true comes one
// call after the last column has landed.
bool Wiper_Melt::Step(int offsets[320])
{
	bool complete = true;
	for (int i = 0; i < 320; i++)
	{
		int &o = offsets[i];
		if (o >= 200) continue;
		complete = false;
		if (o < 0)
			o++;
		else if (o <= 15)
			o = 2 * o + 1;
		else
			o = std::min(o + 8, 200);
	}
	return complete;
}

bool Wiper_Melt::Run(int ticks)
{
	// Drawn first, so that the strips of the start picture below cover it until they slide away.
	DrawPicture(EndScreen, 0, DTAG_Masked, 0);
	if (ticks == 0) return false;
	bool complete = false;
	for (int t = 0; t < ticks; t++)
		complete = Step(Offsets);
	if (StartScreen == nullptr) return complete;
	const int ph = int(StartScreen->DisplayHeight), pw = int(StartScreen->DisplayWidth);
	for (int i = 0; i < 320; i++)
	{
		// Scales to the picture: offset 15 at a height of 400 gives 30. A waiting column has a
		// negative offset and stays at 0.
		const int shift = Offsets[i] * ph >= 200 ? Offsets[i] * ph / 200 : 0;
		if (ph - shift <= 0) continue;
		FDrawParams parms;
		// Draws the whole picture once per column, clipped to that column's strip. Each right edge
		// uses the same formula as the next left edge, so no gap opens when the width is not a
		// multiple of 320.
		if (ParseDrawTags(*Screen2D, StartScreen, parms, DrawKindTexture, 0, shift, DTAG_FlipY,
		                  int(WipeTexturesFlipped), DTAG_Masked, 0, DTAG_ClipLeft, i * pw / 320,
		                  DTAG_ClipRight, (i + 1) * pw / 320, TAG_DONE))
			Screen2D->AddTexture(StartScreen, parms);
	}
	return complete;
}

// ---- burn ----

void V_AttachBurnMask(FGameTexture *picture, FGameTexture *mask)
{
	if (picture == nullptr || mask == nullptr || RenderDevice == nullptr) return;
	FMaterial *material = RenderDevice->GetMaterial(picture, 0);
	if (material == nullptr) return;
	// Cuts back to the base layer first, so attaching again replaces the mask instead of stacking
	// another one.
	material->CutLayers(1);
	material->AddLayer({mask->GetTexture(), 0, -1, -1});
}

namespace
{
	// The end picture's material loses the mask before the mask goes.
	void DetachBurnMask(FGameTexture *picture)
	{
		FMaterial *material =
		    picture != nullptr && RenderDevice != nullptr ? RenderDevice->GetMaterial(picture, 0) : nullptr;
		if (material != nullptr) material->CutLayers(1);
	}
} // namespace

Wiper_Burn::~Wiper_Burn()
{
	// This order matters: the material lets go of the mask, then the mask's wrapper goes, then the
	// reference on the texture. The base destructor deletes the end picture last.
	DetachBurnMask(EndScreen);
	delete BurnMask;
	if (Burn != nullptr) Burn->Release();
}

void Wiper_Burn::SetTextures(FGameTexture *start, FGameTexture *end)
{
	Wiper::SetTextures(start, end);
	Burn = new FBurnTexture(64, 64);
	// The wiper's own reference, given back in the destructor, because Run writes to Pixels
	// directly.
	Burn->AddRef();
	BurnMask = new FGameTexture(Burn, "");
	V_AttachBurnMask(end, BurnMask);
}

// The width must be a power of two, since columns wrap with a bit mask, and the height even. The
// buffer needs h + 5 rows because the loop reads row y + 4 up to y = h: 69 rows for a height of
// 64.
int Wiper_Burn::FireStep(uint8_t *buffer, int w, int h, int density)
{
	const int c0 = FireCounter;
	FireCounter += density / 3;
	FNamedRNG &rng = WipeRandom();
	auto at = [&](int row, int col) -> uint8_t &
	{ return buffer[size_t(row) * size_t(w) + size_t(col & (w - 1))]; };
	// Lays density / 8 embers in row h and repeats each one half a width away in row h + 2: with w
	// = 64, column 10 is paired with (10 + 96) & 63 = 42. The starting density of 4 lays none.
	for (int i = 0; i < density / 8; i++)
	{
		const uint32_t r1 = rng.GenRand32(), r2 = rng.GenRand32();
		const int x = (c0 + i) & (w - 1);
		const int v = std::min(int(r1 & 15) + int(r2 & 31) + 4 + int((r1 >> 3) & 31) + at(h, x), 255);
		at(h, x) = uint8_t(v);
		at(h + 2, (x + 3 * w / 2) & (w - 1)) = uint8_t(v);
	}
	// Works from the top down, so each pair of rows is computed from lower rows that this step has
	// not changed yet. That is what makes the fire climb two rows per step.
	for (int y = 0; y <= h; y += 2)
		for (int x = 0; x < w; x++)
		{
			int s = (at(y + 2, x - 1) + at(y + 2, x) + at(y + 2, x + 1) + at(y + 4, x)) / 4;
			if (s > 1) s--;
			at(y, x) = uint8_t(s);
			at(y + 1, x) = uint8_t((s + at(y + 4, x)) / 2);
		}
	// One visible byte of 125 or less keeps the fire going, with more fuel next time, up to 7 * w.
	for (int i = 0; i < w * h; i++)
		if (buffer[i] <= 125) return std::min(density + 10, 7 * w);
	return -1;
}

bool Wiper_Burn::Run(int ticks)
{
	// Without an end picture there is nothing to burn through to.
	if (EndScreen == nullptr) return true;
	BurnTime += ticks;
	bool done = false;
	// Two fire steps per tic; the -1 that ends the fire is not stored as a density.
	for (int i = 0; i < 2 * ticks && !done; i++)
	{
		const int d = FireStep(Fire, 64, 64, Density);
		if (d < 0)
			done = true;
		else
			Density = d;
	}
	// Doubling makes the mask opaque from a heat of 128 on, while 60 gives an alpha of 120.
	for (int i = 0; i < 64 * 64; i++)
		Burn->Pixels[size_t(i)] = uint32_t(std::min(2 * Fire[i], 255)) << 24 | 0xFFFFFF;
	DrawPicture(StartScreen, 0, DTAG_Masked, 0);
	DrawPicture(EndScreen, 0, DTAG_Burn);
	// The timer ends a fire that never fills the area: counting from 8, it passes 40 on the 33rd
	// run of one tic.
	return done || BurnTime > 40;
}

// ---- fizzle fade ----

Wiper_Fizzlefade::~Wiper_Fizzlefade()
{
	DetachBurnMask(EndScreen);
	delete BurnMask;
	if (Burn != nullptr) Burn->Release();
}

void Wiper_Fizzlefade::SetTextures(FGameTexture *start, FGameTexture *end)
{
	Wiper::SetTextures(start, end);
	Burn = new FBurnTexture(512, 256);
	Burn->AddRef();
	BurnMask = new FGameTexture(Burn, "");
	V_AttachBurnMask(end, BurnMask);
}

bool Wiper_Fizzlefade::Run(int ticks)
{
	if (EndScreen == nullptr) return true;
	const int n = ticks * 5000;
	uint32_t s = State;
	bool complete = false;
	for (int i = 0; i < n; i++)
	{
		// The 17-bit state names a pixel: the low eight bits are the row, the upper nine the
		// column. State 1 is row 1, column 0; the next state, 0x12000, is row 0, column 288.
		Mask[(s & 0xFF) * 512 + ((s >> 8) & 0x1FF)] = 255;
		// A shift register that scatters the pixels without repeating one before the state is back
		// at 1. That takes 131071 steps, or 27 runs of 5000.
		s = (s >> 1) ^ ((s & 1) ? 0x12000u : 0u);
		if (s == 1)
		{
			complete = true;
			break;
		}
	}
	// Kept for the next call, which continues the sequence where this one stopped.
	State = s;
	for (size_t i = 0; i < sizeof(Mask); i++)
		Burn->Pixels[i] = uint32_t(Mask[i]) << 24 | 0xFFFFFF;
	DrawPicture(StartScreen, 0, DTAG_Masked, 0);
	DrawPicture(EndScreen, 0, DTAG_Burn);
	return complete;
}

// ---- the loop ----

Wiper *CreateWiper(int type)
{
	switch (type)
	{
	case 1:
		return new Wiper_Melt;
	case 2:
		return new Wiper_Burn;
	case 3:
		return new Wiper_Crossfade;
	case 4:
		return new Wiper_Fizzlefade;
	default:
		return nullptr;
	}
}

static FGameTexture *WrapWipePicture(FTexture *tex)
{
	if (tex == nullptr) return nullptr;
	FGameTexture *game = new FGameTexture(tex, "");
	game->UseType = ETextureUse::SoftwareCanvas;
	return game;
}

void PerformWipe(FTexture *start, FTexture *end, int type, const FWipeHooks &hooks)
{
	Wiper *wiper = CreateWiper(type);
	if (wiper == nullptr)
	{
		// Only the four types wipe; the pictures are still the caller's to drop.
		if (start != nullptr)
		{
			start->AddRef();
			start->Release();
		}
		if (end != nullptr)
		{
			end->AddRef();
			end->Release();
		}
		return;
	}
	if (hooks.PauseSound) hooks.PauseSound(true);
	I_FreezeClock(true);
	// Closes the list that is being recorded, since the loop begins and ends one of its own per
	// frame.
	Screen2D->End();
	wiper->SetTextures(WrapWipePicture(start), WrapWipePicture(end));
	uint64_t starttime = I_ClockMilliseconds();
	for (bool done = false; !done;)
	{
		uint64_t now;
		do
		{
			if (hooks.WaitRefreshes)
				hooks.WaitRefreshes(2);
			else
				I_WaitRefreshes(2);
			now = I_ClockMilliseconds();
		} while ((now - starttime) * 40 < 1000);
		Screen2D->Begin(hooks.Width, hooks.Height);
		done = wiper->Run(1);
		if (hooks.Overlay) hooks.Overlay();
		Screen2D->End();
		if (hooks.Present)
			hooks.Present();
		else
			Screen2D->ClearCommands();
		ReleaseDeferredShapeBuffers();
		// Counts from the frame just drawn, so a slow frame delays the wipe and is not made up for
		// by skipping.
		starttime = now;
	}
	// The pictures are deleted only now, after the last commands that refer to them were presented
	// or cleared.
	delete wiper;
	I_FreezeClock(false);
	if (hooks.PauseSound) hooks.PauseSound(false);
}
