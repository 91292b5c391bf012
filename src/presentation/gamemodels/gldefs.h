// The render definitions language: the game's default definition lump and every GLDEFS lump,
// read once at start-up. Its blocks define dynamic lights and bind them to actor frames, and
// dress textures (skyboxes, brightmaps, glow); gldefslights.cpp and gldefstextures.cpp hold them.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

#include "framework/utility/name.h"
#include "framework/utility/readerlimits.h"
#include "framework/utility/scanner.h"
#include "framework/utility/dynarray.h"

class FGameTexture;
class FLightDefaults;
struct MaterialLayerSet;
enum class ETextureUse : uint8_t;

// One `light` line of an `object` block's frame: the class, the frame name (upper case, at most
// eight characters) and the light it names.
struct LightFrameBinding
{
	char frame[9] = {};
	FName className = NAME_None;
	FName lightName = NAME_None;
};
// The bindings of one run over all lumps, in order, with their places by class and frame.
struct LightFrameBindings
{
	TDynArray<LightFrameBinding> list;
	std::unordered_map<std::string, unsigned> places;
};

// The parser of one lump; an `#include` opens another on the included lump, sharing the
// bindings list.
class GLDefsReader
{
public:
	GLDefsReader(int lump, LightFrameBindings *bindings, double sizeFactor, int depth);

	// Reads the lump's top-level statements to its end. Script errors raise CRecoverableError
	// with the lump and line.
	void ReadDefinitions();

	FScriptScanner sc;
	int currentLump;
	int braceDepth = 0;
	LightFrameBindings *frameBindings;
	double sizeFactor;

private:
	int includeDepth;
	// The top-level lump's count of includes, which the readers of its includes share.
	FIncludeBudget ownIncludes;
	FIncludeBudget *includes = &ownIncludes;

	void ReadInclude();
	// Light blocks (gldefslights.cpp).
	void ReadLight(int kind);
	void ReadObject();
	void ReadFrame(FName className);
	void ParseColor(FLightDefaults &def);
	// Texture blocks (gldefstextures.cpp).
	void ReadSkybox();
	void ReadBrightmap();
	void ReadGlow();
	void ReadDetail();
	void ReadColorization();
	// The optional use-type word before a texture name: `texture`, `flat` or `sprite`.
	ETextureUse ReadUseType();
	// The `iwad` and `thiswad` test of brightmaps and materials: whether the texture comes from
	// a file they accept.
	bool FromWantedFile(FGameTexture *texture, bool iwad, bool thisWad);
	// `material` blocks and texture shaders (gldefsmaterials.cpp), post-process shaders
	// (gldefsshaders.cpp).
	void ReadMaterial();
	void ReadHardwareShader();
	void ReadTextureShader();
	// One `texture` line of a material or texture shader: the custom texture into the first
	// free slot, its define name kept for the block's end.
	// A `define` word's name and optional "= value", appended to `defines` as a #define line.
	void ReadDefine(FString &defines);
	void ReadCustomTexture(FGameTexture *texture, MaterialLayerSet &set, TDynArray<FString> &defineNames,
	                       int slots[15], bool filterBlock);
};

// A texture a definition names, by its use type, falling back to any type (and to overrides when
// asked); null when there is none.
FGameTexture *FindDefinitionTexture(const char *name, ETextureUse use, bool overrides);
// Forgets the texture shaders of the last start-up.
void ClearTextureShaders();

// The start-up step: forgets the old light definitions, reads SKYBOXES, then the game's default
// lump and the GLDEFS lumps in load order, and binds the lights named in `object` blocks to the
// classes. Needs the texture manager, the sprites and the actor classes.
void LoadGLDefs();
// Set once a `cvar_uniform` has been read in this start-up: the configuration's per-mod CVar
// sections then hold values for the CVars it made.
extern bool CVarUniformsDeclared;
// The change callbacks of the CVars that `cvar_uniform` makes (the binding chain is their extra
// data): each bound shader's uniform takes the value as its first float, then 0, 0 and 1.
class FBaseCVar;
void CVarUniformIntChanged(FBaseCVar &var);
void CVarUniformFloatChanged(FBaseCVar &var);
// The older SKYBOXES lump of six-face skies; the first step of LoadGLDefs.
void ReadSkyboxesLump();
// Reads every lump named GLDEFS or `defaultLump` (may be null) in directory order and binds the
// lights; the second half of LoadGLDefs.
void ReadDefinitionLumps(const char *defaultLump);
// The light bindings of the `object` blocks onto the classes, then the names of each state's
// lights checked against the definitions.
void BindActorLights(const LightFrameBindings &bindings);
// The default definition lump of a game type (its bits: 1 Doom, 2 Heretic, 4 Hexen, 8 Strife,
// 16 Chex); null for the others.
const char *DefaultDefinitionLump(int gameType);
