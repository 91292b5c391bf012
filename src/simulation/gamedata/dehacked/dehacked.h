// The DeHackEd/BEX loader: the patches of DEHACKED lumps, "-deh"/"-bex" files and loose ".deh" or
// ".bex" lumps change the compiled actor classes, states, weapons, ammunition and texts once, at
// start-up, between the actor load and the number tables. Section readers live beside it.
#pragma once

#include <cstdint>
#include <functional>

#include "framework/utility/dynarray.h"
#include "framework/utility/fstring.h"

class FConfigFile;
class PClassInfo;

// The global values a Misc section changes; scripts see it as `deh`.
struct ADehInfo
{
	int32_t StartHealth = 100;
	int32_t StartBullets = 50;
	int32_t MaxHealth = 100;
	int32_t MaxArmor = 200;
	int32_t GreenAC = 1;
	int32_t BlueAC = 2;
	int32_t MaxSoulsphere = 200;
	int32_t SoulsphereHealth = 100;
	int32_t MegaHealth = 200;
	int32_t GodHealth = 100;
	int32_t IdfaArmor = 200;
	int32_t IdfaAC = 2;
	int32_t IdkfaArmor = 200;
	int32_t IdkfaAC = 2;
	char PlayerSprite[5] = {'P', 'L', 'A', 'Y', 0};
	uint8_t ExplosionStyle = 255; // 255: no patch chose one
	double ExplosionAlpha = 2.0 / 3.0;
	int32_t NoAutofreeze = 0;
	int32_t BFGCells = 40;
};
extern ADehInfo deh;

// The name the player's sprite PLAY goes by after the patches' text replacements (PLAY when none
// renamed it).
const char *DehackedPlayerSprite();

// Applies the DEHACKED lumps of one stage: 0 those up to the IWAD's, 1 the later ones (and then,
// when nothing else was read and `dehload` asks for it, loose patch lumps). Bit 0 of `flags`
// asks whether the IWAD has its own LANGUAGE lump. The number of patches applied.
int Deh_LoadLumps(int stage, int flags);
// A patch file on disk, else a lump of that name; whether a patch was applied.
bool Deh_LoadFile(const char *path, int flags);
bool Deh_LoadLump(int lump, int flags);
// A lump whose full name has no folder and the extension ".deh" or ".bex".
bool Deh_IsPatchFileLump(int lump);
// Reads a patch held in memory under a name for messages, as a lump of resource file
// `sourcefile` would be (the fuzzer and tests feed patches this way).
bool Deh_ProcessText(const char *name, const char *text, size_t size, int flags, int sourcefile = 0);
// The work that waits for the last patch; releases every support table.
void Deh_PostProcess();

// The start-up step: stage-0 lumps, the patch files of the command line through `loadArgs`,
// which says whether the command line named any (else, for Doom, the configuration's
// Doom.DefaultDehacked paths), stage-1 lumps, then the post-processing. `config` may be null.
void Deh_ApplyStartupPatches(bool skipBexStringsIfLanguage, bool isDoom, FConfigFile *config,
                             const std::function<bool()> &loadArgs, bool quiet);

// The item class a pickup of this sprite (four characters) stands for, or null; the sprite
// renames of Text sections are followed.
PClassInfo *Deh_PickupTypeForSprite(const char *sprite);

// Puts the loader back to its state before any patch (extended mode off, the misc record at its
// defaults); for tests and the fuzzer, which apply many patches in one process.
void Deh_ResetForTests();
