// FMultipatchTextureBuilder: turns the recipes of composed wall textures (TEXTURE1/TEXTURE2 with
// PNAMES, and the definitions of TEXTURES lumps) into textures. Each recipe's texture is
// registered at once so that later definitions can name it; its parts are resolved and the
// texture built after every resource file has been read.
#pragma once

#include <cstdint>

#include "framework/utility/fstring.h"
#include "framework/utility/sourcelocation.h"
#include "framework/utility/dynarray.h"
#include "framework/textures/formats/multipatchtexture.h"
#include "framework/textures/texturemanager.h"

class FScriptScanner;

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
