// The render definitions' driver and top-level grammar: which lumps are read in which order,
// the keyword table, includes and the light size factor. The blocks behind the keywords are read
// in gldefslights.cpp and gldefstextures.cpp.
#include "presentation/gamemodels/gldefs.h"

#include "framework/filesystem/filesystem.h"
#include "framework/filesystem/textlumps.h"
#include "framework/platform/renderstats.h"
#include "framework/utility/printf.h"
#include "simulation/gamedata/mapinfo/gameinfo.h"
#include "simulation/records/lightdefaults.h"

namespace
{
	// Includes nest at most this deep, as the project's other definition languages do: a lump
	// including itself would otherwise recurse without end.
	constexpr int MaxIncludeDepth = 16;

	// The values are indexes into Keywords, so both lists must keep the same order: a keyword
	// added to one needs its counterpart at the same place in the other. "#include" is entry 15,
	// for example, as is KW_Include. The null pointer ends the table for FindInTable.
	enum
	{
		KW_PointLight,
		KW_PulseLight,
		KW_FlickerLight,
		KW_FlickerLight2,
		KW_SectorLight,
		KW_Object,
		KW_ClearLights,
		KW_Shader,
		KW_ClearShaders,
		KW_Skybox,
		KW_Glow,
		KW_Brightmap,
		KW_DisableFullbright,
		KW_HardwareShader,
		KW_Detail,
		KW_Include,
		KW_Material,
		KW_LightSizeFactor,
		KW_Colorization,
	};
	const char *const Keywords[] = {"pointlight",         "pulselight",      "flickerlight", "flickerlight2",
	                                "sectorlight",        "object",          "clearlights",  "shader",
	                                "clearshaders",       "skybox",          "glow",         "brightmap",
	                                "disable_fullbright", "hardwareshader",  "detail",       "#include",
	                                "material",           "lightsizefactor", "colorization", nullptr};
} // namespace

GLDefsReader::GLDefsReader(int lump, LightFrameBindings *bindings, double factor, int depth)
    : currentLump(lump), frameBindings(bindings), sizeFactor(factor), includeDepth(depth)
{
	OpenScannerLumpNum(sc, lump);
}

void GLDefsReader::ReadDefinitions()
{
	while (sc.GetString())
	{
		switch (sc.FindInTable(Keywords))
		{
		case KW_PointLight:
		case KW_PulseLight:
		case KW_FlickerLight:
		case KW_FlickerLight2:
		case KW_SectorLight:
			// The token is still the keyword itself, so a second lookup gives its index again,
			// which tells ReadLight the kind of light.
			ReadLight(sc.FindInTable(Keywords));
			break;
		case KW_Object:
			ReadObject();
			break;
		// These words are accepted without effect, so that lumps containing them still parse.
		case KW_ClearLights:
		case KW_ClearShaders:
		case KW_DisableFullbright:
			break;
		case KW_Shader:
			sc.GetString();
			break;
		case KW_Skybox:
			ReadSkybox();
			break;
		case KW_Glow:
			ReadGlow();
			break;
		case KW_Brightmap:
			ReadBrightmap();
			break;
		case KW_HardwareShader:
			ReadHardwareShader();
			break;
		case KW_Material:
			ReadMaterial();
			break;
		case KW_Colorization:
			ReadColorization();
			break;
		case KW_Detail:
			ReadDetail();
			break;
		case KW_Include:
			ReadInclude();
			break;
		case KW_LightSizeFactor:
			sc.MustGetFloat();
			// The value is rounded to single precision. It holds for the statements after it and
			// is handed to later includes; a factor set inside an include stays in that include's
			// reader.
			sizeFactor = double(float(sc.Float));
			break;
		default:
			sc.ScriptError("Error parsing defs.  Unknown tag: %s.\n", sc.TokenText);
			break;
		}
	}
}

void GLDefsReader::ReadInclude()
{
	sc.MustGetString();
	const int lump = fileSystem.CheckNumForFullName(sc.TokenText, true);
	if (lump < 0)
	{
		sc.ScriptError("Lump '%s' not found", sc.TokenText);
		return;
	}
	// The top-level lump has depth 0. A reader at depth 14 may still open an include at depth 15,
	// but an include found there raises the error.
	if (includeDepth + 1 >= MaxIncludeDepth)
		sc.ScriptError("GLDEFS includes nest deeper than %d.", MaxIncludeDepth);
	includes->Take(sc, sc.TokenText);
	GLDefsReader inner(lump, frameBindings, sizeFactor, includeDepth + 1);
	// This must come before ReadDefinitions, or nested includes would be counted against the inner
	// reader's own budget instead of the shared one.
	inner.includes = includes;
	inner.ReadDefinitions();
}

// The lowest set bit wins: 6 has bits 2 and 4 and gives HTICDEFS.
const char *DefaultDefinitionLump(int gameType)
{
	if (gameType & 1) return "DOOMDEFS";
	if (gameType & 2) return "HTICDEFS";
	if (gameType & 4) return "HEXNDEFS";
	if (gameType & 8) return "STRFDEFS";
	if (gameType & 16) return "CHEXDEFS";
	return nullptr;
}

void ReadDefinitionLumps(const char *defaultLump)
{
	LightFrameBindings bindings;
	// With a null defaultLump the list ends after GLDEFS, so only that name is searched.
	const char *names[] = {"GLDEFS", defaultLump, nullptr};
	int last = 0, lump;
	while ((lump = fileSystem.FindLumpAnyOf(names, &last)) != -1)
	{
		// Each lump starts again at factor 1.0, while the bindings accumulate.
		GLDefsReader reader(lump, &bindings, 1.0, 0);
		reader.ReadDefinitions();
	}
	// Binding waits until every lump is read, so an object block may name a light that a later
	// lump defines.
	BindActorLights(bindings);
}

void LoadGLDefs()
{
	// The clearing has to precede both reads, or it would discard what they had just defined.
	ClearLightDefinitions();
	ppCustomShaderDefs.Clear();
	ClearTextureShaders();
	const char *defaultLump = DefaultDefinitionLump(gameinfo.gametype);
	ReadSkyboxesLump();
	ReadDefinitionLumps(defaultLump);
}
