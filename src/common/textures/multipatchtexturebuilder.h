// FMultipatchTextureBuilder: turns the recipes of composed wall textures (TEXTURE1/TEXTURE2 with
// PNAMES, and the definitions of TEXTURES lumps) into textures. Each recipe's texture is
// registered at once so that later definitions can name it; its parts are resolved and the
// texture built after every resource file has been read.
#pragma once

#include <cstdint>

#include "common/utility/fstring.h"
#include "common/utility/sourcelocation.h"
#include "common/utility/tarray.h"
#include "common/textures/texturemanager.h"

class FScriptScanner;

// One part of a composed texture: where its picture goes and how it is drawn.
struct FTexturePart
{
	FTexture *Image = nullptr; // the picture, once resolved (not counted: the texture holds it)
	int16_t OriginX = 0;
	int16_t OriginY = 0;
	uint8_t Rotate = 0; // quarter turns in bits 0-1, mirror in bit 2
	uint8_t op = 0;     // the blend style
	int32_t Blend = 0;  // a colour with alpha in the top byte, or a special colormap (1..38)
	int32_t Alpha = 65536;
	int32_t Translation = 0; // a translation id made for the part, 0 none
};

struct FPartReference
{
	FString Name;
	ETextureUse UseType = ETextureUse::Null;
	FGameTexture *Texture = nullptr;
	bool Silent = false;
	bool HasLine = false;
	bool UseOffsets = false;
	FSourceLocation Position;
};

struct FTextureBuildRecord
{
	FString Name;
	TDynArray<FTexturePart> Parts;
	TDynArray<FPartReference> References;
	int32_t Width = 0;
	int32_t Height = 0;
	double ScaleX = 1;
	double ScaleY = 1;
	bool WorldPanning = false;
	int32_t DefinitionLump = 0;
	bool Complex = false;
	bool Textual = false;
	bool NoDecals = false;
	bool NoTrim = false;
	int32_t LeftOffset[2] = {};
	int32_t TopOffset[2] = {};
	FGameTexture *Texture = nullptr;
};

// The composed image of a texture made of several parts. Walls have sizes and offsets until the
// renderer wave composes their pixels from the parts.
class FMultiPatchTexture : public FImageSource
{
public:
	FMultiPatchTexture(int w, int h, const TDynArray<FTexturePart> &parts, bool complex, bool textual);
	bool HasOwnPixels() override { return Parts.Size() != 1; }
	TDynArray<FTexturePart> Parts;
	bool Complex;
	bool Textual;
};

class FMultipatchTextureBuilder
{
public:
	FMultipatchTextureBuilder(FTextureManager &texMan, FTextureManager::FProgressCallback progress,
	                          FTextureManager::FFixupHook fixup)
	    : TexMan(texMan), Progress(progress), Fixup(fixup)
	{
	}

	void AddTextureDirectories(int texture1, int texture2, int pnames);
	void AddTextureDirectory(const uint8_t *data, size_t length, int lump, int pnames, int firstdup,
	                         bool texture1);
	void ReadTextureDefinition(FScriptScanner &sc, ETextureUse usetype, int lump);
	void ResolveAndBuildAll();
	int PendingRecords() const { return int(BuildRecords.Size()); }

private:
	void AddDirectoryEntry(const uint8_t *entry, size_t available, const TDynArray<FString> &patchnames,
	                       bool strife, int lump, ETextureUse usetype);
	void ParsePatch(FScriptScanner &sc, FTextureBuildRecord &record, FTexturePart &part, FPartReference &ref);
	void CreateDefinedTexture(FTextureBuildRecord &record, ETextureUse usetype);
	void ResolveParts(FTextureBuildRecord &record);
	void BuildTexture(FTextureBuildRecord &record);
	void Report(const FPartReference &ref, const FString &text);

	FTextureManager &TexMan;
	TDynArray<FTextureBuildRecord> BuildRecords;
	FTextureManager::FProgressCallback Progress;
	FTextureManager::FFixupHook Fixup;
};
