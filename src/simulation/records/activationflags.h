// The activation words: a line's `activation` (which moves, uses, shots and damage run its
// special) and the kinds of event a sector's sector actions trigger on. One enum per word, below
// the map loaders that fill the first and the world and play simulation that test both.
#pragma once

#include <cstdint>

// The bits of a line's activation field; an activation type a caller passes is one of them.
enum ELineActivationFlags : uint32_t
{
	SPAC_Cross = 1,       // a player crossing the line
	SPAC_Use = 2,         // a player using it
	SPAC_MCross = 4,      // a monster crossing it
	SPAC_Impact = 8,      // a hitscan or projectile hitting it
	SPAC_Push = 16,       // a player pushing against it
	SPAC_PCross = 32,     // a projectile crossing it
	SPAC_UseThrough = 64, // a use that passes on; counts as SPAC_Use
	SPAC_AnyCross = 128,  // any crossing: counts as SPAC_Cross and SPAC_MCross
	SPAC_MUse = 256,      // a monster using it
	SPAC_MPush = 512,     // a monster pushing it
	SPAC_UseBack = 1024,  // a player using it from its back
	SPAC_Damage = 2048,   // the line damaged
	SPAC_Death = 4096,    // the line destroyed
	SPAC_Walking = 8192,  // a crossing counts only while the actor is on its floor
};

// The kinds of event a sector action triggers on.
enum ESectorActionFlags : uint32_t
{
	SECSPAC_Enter = 0x1,
	SECSPAC_Exit = 0x2,
	SECSPAC_HitFloor = 0x4,
	SECSPAC_HitCeiling = 0x8,
	SECSPAC_Use = 0x10,
	SECSPAC_UseWall = 0x20,
	SECSPAC_EyesDive = 0x40,
	SECSPAC_EyesSurface = 0x80,
	SECSPAC_EyesBelowC = 0x100,
	SECSPAC_EyesAboveC = 0x200,
	SECSPAC_HitFakeFloor = 0x400,
	SECSPAC_DamageFloor = 0x800,
	SECSPAC_DamageCeiling = 0x1000,
	SECSPAC_DeathFloor = 0x2000,
	SECSPAC_DeathCeiling = 0x4000,
	SECSPAC_Damage3D = 0x8000,
	SECSPAC_Death3D = 0x10000,
};
