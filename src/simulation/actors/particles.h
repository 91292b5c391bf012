// The level's particle pool: taking records for new particles and ticking them once per tic (the
// renderers sort them into their subsectors themselves). Particles never touch the game: their
// randomness comes from a generator of their own that is never saved.
#pragma once

#include <cstdint>

#include "framework/utility/vectors.h"

struct FLevelLocals;
struct FParticle;

// The scripts' particle description (their struct FSpawnParticleParams, laid out alike).
struct FSpawnParticleParams
{
	int32_t color1 = 0;
	int32_t texture = 0;
	int32_t style = 0;
	int32_t flags = 0;
	int32_t lifetime = 0;
	double size = 0;
	double sizestep = 0;
	DVector3 pos, vel, accel;
	double startalpha = 0;
	double fadestep = 0;
	double startroll = 0;
	double rollvel = 0;
	double rollacc = 0;
};

// The pool size the command line's "-numparticles" or else `configured` asks for, clamped to
// 100..65535.
int P_ParticlePoolSize(int configured);
// 0x00RRGGBB with the nearest palette index in the top byte; cached for the whole run.
uint32_t PackParticleColor(uint32_t color);

// The fixed colours of the built-in effects, packed by InitParticleColors.
enum EParticleColor
{
	PCOLOR_GREY1, // (85, 85, 85)
	PCOLOR_GREY2, // (171, 171, 171)
	PCOLOR_GREY3, // (50, 50, 50)
	PCOLOR_GREY4, // (210, 210, 210)
	PCOLOR_GREY5, // (128, 128, 128)
	PCOLOR_RED,
	PCOLOR_GREEN, // (0, 200, 0)
	PCOLOR_BLUE,
	PCOLOR_YELLOW,
	PCOLOR_BLACK,
	PCOLOR_LIGHTRED,
	PCOLOR_LIGHTGREEN,
	PCOLOR_LIGHTBLUE,
	PCOLOR_LIGHTYELLOW, // (255, 255, 180)
	PCOLOR_PURPLE,      // (120, 0, 160)
	PCOLOR_LIGHTPURPLE, // (200, 30, 255)
	PCOLOR_WHITE,
	PCOLOR_RAILBLUE1, // (81, 81, 255)
	PCOLOR_RAILBLUE2, // (0, 0, 227)
	PCOLOR_RAILBLUE3, // (0, 0, 130)
	PCOLOR_RAILBLUE4, // (0, 0, 80)
	PCOLOR_SPARK1,    // (255, 120, 0)
	PCOLOR_SPARK2,    // (255, 170, 0)
	PCOLOR_DARKRED1,  // (80, 0, 0)
	PCOLOR_DARKRED2,  // (154, 49, 49)
	PCOLOR_DARKRED3,  // (125, 24, 24)
	PCOLOR_BLOOD,     // GAMEINFO's blood particle colour
	PCOLOR_DARKBLOOD, // the same with every channel a third
	PCOLOR_COUNT
};
// Packs the fixed colours, the blood pair from the current GAMEINFO; run at level set-up.
void InitParticleColors();
// A fixed colour, packed (packed first, with the current GAMEINFO, when no level set one up).
uint32_t ParticleColor(EParticleColor which);
// The live particles, newest first.
int P_CountParticles(const FLevelLocals *level);
