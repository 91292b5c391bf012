// Screen wipes between two pictures: each Wiper draws one tic of its effect into Screen2D from
// the start and end pictures; PerformWipe runs one to its end, one tic per presented frame.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "framework/drawing2d/drawlist2d.h"
#include "framework/textures/gametexture.h"

// The mask of the burn and fizzle wipes: white with the mask as alpha, uploaded each step.
class FBurnTexture : public FTexture
{
public:
	FBurnTexture(int w, int h);
	FPixelBuffer GetBgraBitmap(const uint32_t *remap, int *translucency) override;

	std::vector<uint32_t> Pixels;
};

// Whether wipe pictures are drawn upside down (the render device's answer; true on the base).
extern bool WipeTexturesFlipped;

// Makes `mask` (its alpha over the whole screen) the second layer of the picture's material, which
// a burning draw of the picture (DTAG_Burn) shows through; nothing without a device that draws.
void V_AttachBurnMask(FGameTexture *picture, FGameTexture *mask);

class Wiper
{
public:
	virtual ~Wiper();
	// Advances by `ticks`, draws the state into Screen2D; true when the effect is complete.
	virtual bool Run(int ticks) = 0;
	// Takes both pictures over; either may be null.
	virtual void SetTextures(FGameTexture *start, FGameTexture *end);

	FGameTexture *StartScreen = nullptr;
	FGameTexture *EndScreen = nullptr;

protected:
	void DrawPicture(FGameTexture *tex, double y, int tag1, int value1 = 0, int tag2 = 0, int value2 = 0);
};

class Wiper_Crossfade : public Wiper
{
public:
	bool Run(int ticks) override;
	double Alpha() const;
	int Clock = 0;
};

class Wiper_Melt : public Wiper
{
public:
	Wiper_Melt();
	bool Run(int ticks) override;
	// One tic of every column's offset; true when all stood at 200 already.
	static bool Step(int offsets[320]);
	int Offsets[320];
};

class Wiper_Burn : public Wiper
{
public:
	~Wiper_Burn() override;
	bool Run(int ticks) override;
	void SetTextures(FGameTexture *start, FGameTexture *end) override;
	// One step of the fire over a w × h area (with rows below it for the fuel); the new density,
	// or -1 once every visible byte burns above 125.
	static int FireStep(uint8_t *buffer, int w, int h, int density);

	uint8_t Fire[64 * 69] = {};
	FBurnTexture *Burn = nullptr;
	// The burn texture as the end picture's mask layer.
	FGameTexture *BurnMask = nullptr;
	int Density = 4;
	int BurnTime = 8;
};

class Wiper_Fizzlefade : public Wiper
{
public:
	~Wiper_Fizzlefade() override;
	bool Run(int ticks) override;
	void SetTextures(FGameTexture *start, FGameTexture *end) override;

	uint8_t Mask[512 * 256] = {};
	FBurnTexture *Burn = nullptr;
	FGameTexture *BurnMask = nullptr;
	uint32_t State = 1;
};

// 1 melt, 2 burn, 3 crossfade, 4 fizzle fade; null for any other type.
Wiper *CreateWiper(int type);

// What the wipe loop needs of the frame and the sound: the screen size, presenting a frame (which
// draws and empties Screen2D; without one the list is emptied), the overlay drawn over each step,
// pausing sound effects and waiting for refreshes (I_WaitRefreshes when empty).
struct FWipeHooks
{
	int Width = 0, Height = 0;
	std::function<void()> Present;
	std::function<void()> Overlay;
	std::function<void(bool)> PauseSound;
	std::function<void(int)> WaitRefreshes;
};

// Runs the wipe of `type` to its end; it owns both pictures from here on.
void PerformWipe(FTexture *start, FTexture *end, int type, const FWipeHooks &hooks);
