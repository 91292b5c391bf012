// Voxel bindings and the VOXELDEF reader (see voxeldefs.h).
#include "simulation/gamedata/actors/voxeldefs.h"

#include <cctype>
#include <cstring>
#include <strings.h>

#include "framework/filesystem/filesystem.h"
#include "framework/filesystem/textlumps.h"
#include "framework/utility/printf.h"
#include "framework/utility/scanner.h"
#include "framework/utility/tmap.h"
#include "simulation/gamedata/actors/spritetable.h"

TDynArray<FVoxelBinding *> VoxelBindings;

namespace
{
	// Every voxel loaded, owned here; VOXELDEF's are shared per lump through the map, a voxel lump
	// named after a sprite frame gets a voxel of its own.
	TDynArray<FVoxel *> LoadedVoxels;
	TMap<int, FVoxel *> VoxelsByLump;

	// One entry of a definition's sprite list: the sprite and its frame, -1 for all frames.
	struct FVoxelTarget
	{
		int Sprite;
		int Frame;
	};

	// A number with an optional sign: an integer, or with `allowfloat` a floating-point one too.
	double SignedNumber(FScriptScanner &sc, bool allowfloat)
	{
		sc.MustGetValue(allowfloat);
		return sc.TokenKind == TK_IntConst ? double(sc.Number) : sc.Float;
	}

	// The options in braces after the voxel's name; the scanner is in its C-style token mode.
	void ReadOptions(FScriptScanner &sc, FVoxelBinding &binding, FVoxel *voxel)
	{
		// Without a block the word read to look for one was cut by the code-like token rules; the
		// next definition's sprite list reads it again as a plain word ('POSS[' stays one word).
		const FScannerPosition before = sc.SavePos();
		if (!sc.CheckToken('{'))
		{
			sc.RestorePos(before);
			return;
		}
		for (;;)
		{
			if (!sc.GetToken())
			{
				sc.ScriptMessage("Unterminated voxel option block\n");
				return;
			}
			if (sc.TokenKind == '}') return;
			const FString option = sc.TokenText;
			if (sc.TokenKind == TK_Identifier && option.CompareNoCase("scale") == 0)
			{
				sc.MustGetToken('=');
				sc.MustGetToken(TK_FloatConst);
				binding.Scale = sc.Float;
			}
			else if (sc.TokenKind == TK_Identifier && option.CompareNoCase("spin") == 0)
			{
				sc.MustGetToken('=');
				binding.PlacedSpin = binding.DroppedSpin = int(SignedNumber(sc, false));
			}
			else if (sc.TokenKind == TK_Identifier && option.CompareNoCase("placedspin") == 0)
			{
				sc.MustGetToken('=');
				binding.PlacedSpin = int(SignedNumber(sc, false));
			}
			else if (sc.TokenKind == TK_Identifier && option.CompareNoCase("droppedspin") == 0)
			{
				sc.MustGetToken('=');
				binding.DroppedSpin = int(SignedNumber(sc, false));
			}
			else if (sc.TokenKind == TK_Identifier && option.CompareNoCase("angleoffset") == 0)
			{
				sc.MustGetToken('=');
				binding.AngleOffset = 90 + SignedNumber(sc, true);
			}
			else if (sc.TokenKind == TK_Identifier &&
			         (option.CompareNoCase("xoffset") == 0 || option.CompareNoCase("yoffset") == 0 ||
			          option.CompareNoCase("zoffset") == 0))
			{
				sc.MustGetToken('=');
				const double value = SignedNumber(sc, true);
				(option[0] == 'x' || option[0] == 'X'   ? binding.xoffset
				 : option[0] == 'y' || option[0] == 'Y' ? binding.yoffset
				                                        : binding.zoffset) = value;
			}
			else if (sc.TokenKind == TK_Identifier && option.CompareNoCase("overridepalette") == 0)
			{
				if (voxel != nullptr) voxel->OverridePalette = true;
			}
			else if (sc.TokenKind == TK_Identifier && option.CompareNoCase("pitchfrommomentum") == 0)
			{
				binding.PitchFromMomentum = true;
			}
			else if (sc.TokenKind == TK_Identifier && option.CompareNoCase("useactorpitch") == 0)
			{
				binding.UseActorPitch = true;
			}
			else if (sc.TokenKind == TK_Identifier && option.CompareNoCase("useactorroll") == 0)
			{
				binding.UseActorRoll = true;
			}
			else
			{
				sc.ScriptMessage("Unknown voxel option '%s'\n", option.GetText());
				if (sc.CheckToken('=')) sc.MustGetNextToken();
			}
		}
	}

	void ReadVoxelDefLump(int lump)
	{
		FScriptScanner sc;
		OpenScannerLumpNum(sc, lump);
		TDynArray<FVoxelTarget> targets;
		for (;;)
		{
			// The sprite list, read as plain words up to the "=".
			bool equals = false;
			while (sc.GetString())
			{
				if (sc.TokenText[0] == '=')
				{
					equals = true;
					break;
				}
				const size_t length = strlen(sc.TokenText);
				if (length != 4 && length != 5)
				{
					sc.ScriptMessage("Sprite name \"%s\" is wrong size.\n", sc.TokenText);
					continue;
				}
				int frame = -1;
				if (length == 5)
				{
					const int letter = toupper(static_cast<unsigned char>(sc.TokenText[4]));
					if (letter < 'A' || letter > ']')
					{
						sc.ScriptMessage("Sprite frame %c is invalid.\n", sc.TokenText[4]);
						continue;
					}
					frame = letter - 'A';
				}
				char name[5] = {};
				memcpy(name, sc.TokenText, 4);
				const int sprite = FindOrAddSprite(name, false);
				if (sprite >= 0) targets.Push({sprite, frame});
			}
			if (!equals)
			{
				if (targets.Size() > 0) sc.ScriptMessage("Unexpected end of file\n");
				return;
			}
			if (targets.Size() == 0) sc.ScriptMessage("No sprites specified for voxel.\n");
			sc.SetCMode(true);
			sc.MustGetToken(TK_StringConst);
			FVoxel *voxel = nullptr;
			const int voxlump = fileSystem.CheckNumForFullName(sc.TokenText, true, FileSys::Voxels);
			if (voxlump < 0)
			{
				sc.ScriptMessage("Voxel \"%s\" not found.\n", sc.TokenText);
			}
			else if ((voxel = FindVoxelByLump(voxlump)) == nullptr)
			{
				sc.ScriptMessage("\"%s\" is not a valid voxel file.\n", sc.TokenText);
			}
			FVoxelBinding binding;
			binding.Voxel = voxel;
			ReadOptions(sc, binding, voxel);
			sc.SetCMode(false);
			if (voxel != nullptr && targets.Size() > 0)
			{
				auto *made = new FVoxelBinding(binding);
				VoxelBindings.Push(made);
				for (const FVoxelTarget &t : targets)
				{
					if (t.Frame >= 0)
					{
						R_AttachVoxelToFrame(t.Sprite, t.Frame, made);
						continue;
					}
					for (int frame = 28; frame >= 0; frame--)
						R_AttachVoxelToFrame(t.Sprite, frame, made);
				}
			}
			targets.Clear();
		}
	}
} // namespace

FVoxel *FindVoxelByLump(int lump)
{
	if (!fileSystem.ValidLump(lump)) return nullptr;
	if (FVoxel **found = VoxelsByLump.CheckKey(lump)) return *found;
	FVoxel *voxel = ReadKVXVoxel(lump);
	if (voxel == nullptr) return nullptr;
	VoxelsByLump.Insert(lump, voxel);
	LoadedVoxels.Push(voxel);
	return voxel;
}

FVoxelBinding *LoadVoxelDef(int lump, int spin)
{
	FVoxel *voxel = ReadKVXVoxel(lump);
	if (voxel == nullptr)
	{
		Printf("%s is not a valid voxel file\n", fileSystem.GetLumpFullName(lump));
		return nullptr;
	}
	LoadedVoxels.Push(voxel);
	auto *binding = new FVoxelBinding;
	binding->Voxel = voxel;
	binding->PlacedSpin = binding->DroppedSpin = spin;
	VoxelBindings.Push(binding);
	return binding;
}

bool R_ParseSpriteVoxelName(const char *name, int &frame, int &spin)
{
	if (name == nullptr || strlen(name) < 4) return false;
	const char *rest;
	if (name[4] == 0 || name[4] == ' ')
	{
		frame = -1;
		rest = name[4] == 0 ? name + 4 : name + 5;
	}
	else
	{
		const int letter = toupper(uint8_t(name[4]));
		if (letter < 'A' || letter > 'A' + 28) return false;
		frame = letter - 'A';
		rest = name + 5;
	}
	const bool negative = *rest == '-';
	if (negative) rest++;
	int value = 0;
	for (; *rest != 0; rest++)
	{
		if (!isdigit(uint8_t(*rest))) return false;
		// Spins are small; a longer run of digits saturates rather than overflowing.
		value = value < 100000000 ? value * 10 + (*rest - '0') : value;
	}
	spin = negative ? -2 * value : 2 * value;
	return true;
}

void R_LoadSpriteVoxels()
{
	// Newest first, each lump filling only frames that have no voxel yet: a later file's voxel
	// replaces an earlier one's.
	for (int lump = int(fileSystem.NumEntries) - 1; lump >= 0; lump--)
	{
		if (fileSystem.GetLumpNamespace(lump) != FileSys::Voxels) continue;
		const char *name = fileSystem.GetShortName(lump);
		int frame = -1, spin = 0;
		if (!R_ParseSpriteVoxelName(name, frame, spin)) continue;
		const int sprite = FindOrAddSprite(name, false);
		if (sprite < 0) continue;
		auto hasVoxel = [sprite](int f)
		{
			const FSpriteDef &def = SpriteDefTable[unsigned(sprite)];
			return f < def.numframes && SpriteFrameTable[def.spriteframes + unsigned(f)].Voxel != nullptr;
		};
		bool wanted = false;
		for (int f = frame >= 0 ? frame : 0; f <= (frame >= 0 ? frame : 28); f++)
			wanted = wanted || !hasVoxel(f);
		if (!wanted) continue;
		FVoxelBinding *binding = LoadVoxelDef(lump, spin);
		if (binding == nullptr) continue;
		// Without a frame letter the voxel stands in for all 29 frames.
		for (int f = frame >= 0 ? frame : 28; f >= (frame >= 0 ? frame : 0); f--)
			if (!hasVoxel(f)) R_AttachVoxelToFrame(sprite, f, binding);
	}
}

void R_MapVoxelColors(const uint32_t *gameColors, int (*nearest)(int r, int g, int b))
{
	for (FVoxel *voxel : LoadedVoxels)
	{
		if (voxel->OverridePalette) voxel->ClearPalette();
		voxel->MapToGamePalette(gameColors, nearest);
	}
}

void R_AttachVoxelToFrame(int sprite, int frame, FVoxelBinding *binding)
{
	if (sprite < 0 || unsigned(sprite) >= SpriteDefTable.Size() || frame < 0 || frame > 28) return;
	FSpriteDef &def = SpriteDefTable[unsigned(sprite)];
	if (def.numframes < frame + 1)
	{
		// The frames of a sprite are consecutive records: a sprite that grows moves its frames to
		// the end of the table first, unless they are there already.
		const unsigned count = def.numframes;
		if (count > 0 && unsigned(def.spriteframes) + count != SpriteFrameTable.Size())
		{
			const unsigned first = SpriteFrameTable.Size();
			for (unsigned i = 0; i < count; i++)
			{
				const FSpriteFrame copy = SpriteFrameTable[def.spriteframes + i];
				SpriteFrameTable.Push(copy);
			}
			def.spriteframes = uint16_t(first);
		}
		if (count == 0) def.spriteframes = uint16_t(SpriteFrameTable.Size());
		while (SpriteFrameTable.Size() < unsigned(def.spriteframes) + unsigned(frame) + 1)
		{
			FSpriteFrame empty = {};
			SpriteFrameTable.Push(empty);
		}
		def.numframes = uint8_t(frame + 1);
	}
	SpriteFrameTable[def.spriteframes + unsigned(frame)].Voxel = binding;
}

void R_ReadVoxelDefs()
{
	int lastlump = 0, lump;
	while ((lump = fileSystem.FindLump("VOXELDEF", &lastlump)) != -1)
		ReadVoxelDefLump(lump);
}

namespace
{
	void DeleteVoxels()
	{
		for (FVoxelBinding *binding : VoxelBindings)
			delete binding;
		VoxelBindings.Clear();
		for (FVoxel *voxel : LoadedVoxels)
			delete voxel;
		LoadedVoxels.Clear();
		VoxelsByLump.Clear();
	}

	// The voxels go with the program; the frame table may be gone by then, so only they are freed.
	struct FVoxelCleanup
	{
		~FVoxelCleanup() { DeleteVoxels(); }
	} VoxelCleanup;
} // namespace

void R_FreeVoxels()
{
	for (FSpriteFrame &frame : SpriteFrameTable)
		frame.Voxel = nullptr;
	DeleteVoxels();
}
