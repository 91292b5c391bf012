// Shader text from lumps, its includes and the compiled programs of the device.
#include "framework/vulkanbackend/shaders.h"

#include <chrono>
#include <cstring>

#include "framework/filesystem/filesystem.h"
#include "framework/platform/renderstats.h"
#include "framework/vulkanbackend/renderdevice.h"
#include "framework/utility/engineerrors.h"
#include "framework/utility/paths.h"
#include "vulkan/vulkandevice.h"

namespace VkShaderText
{
	// GLSL wants #version ahead of any other statement, so this block has to be the first source
	// handed to a builder. Below Vulkan 1.2 the text is written as 450, from 1.2 on as 460. The
	// ray query extension is named only when the caller passes rayQuery.
	FString GetVersionBlock(uint32_t apiVersion, bool rayQuery)
	{
		FString block = apiVersion < VK_API_VERSION_1_2 ? "#version 450 core\n" : "#version 460 core\n";
		block += "#extension GL_GOOGLE_include_directive : enable\n";
		block += "#extension GL_EXT_nonuniform_qualifier : enable\r\n";
		if (rayQuery) block += "#extension GL_EXT_ray_query : enable\n";
		return block;
	}

	namespace
	{
		FString ReadLumpText(int lump)
		{
			FileData data = fileSystem.ReadFile(lump);
			const char *text = static_cast<const char *>(data.data());
			// The text ends at the first NUL, as a C string would.
			size_t length = 0;
			// The size is tested before the character, so a lump without a NUL is not read past
			// its end; an empty lump gives an empty string.
			while (length < data.size() && text[length] != 0)
				length++;
			return FString(text, length);
		}
	} // namespace

	// Looks in file 0 alone, so a lump of the same name in another loaded file can't take its
	// place. The engine's own layouts, light models and main programs come through here.
	FString LoadPrivateShaderLump(const char *lumpname)
	{
		const int lump = fileSystem.CheckNumForFullNameInFile(lumpname, 0);
		if (lump == -1) I_Error("Unable to load '%s'", lumpname);
		return ReadLumpText(lump);
	}

	// File 0 is asked first and wins over a lump of the same name elsewhere; the other files are
	// searched when it has none. That is how a mod's material code and its quoted includes are
	// found.
	FString LoadPublicShaderLump(const char *lumpname)
	{
		int lump = fileSystem.CheckNumForFullNameInFile(lumpname, 0);
		if (lump == -1) lump = fileSystem.CheckNumForFullName(lumpname);
		if (lump == -1) I_Error("Unable to load '%s'", lumpname);
		return ReadLumpText(lump);
	}

	// Answers one #include. An angle-bracket include (`system`) is limited to file 0, a quoted one
	// may come from a mod's file. The text comes back inside an include guard, so a header reached
	// by two paths in one program is compiled once.
	ShaderIncludeResult OnInclude(const FString &headerName, size_t depth, bool system)
	{
		// Stops headers that include each other in a circle before any guard could help, as the
		// text is fetched before it is preprocessed. Depth 8 still passes, 9 is an error.
		if (depth > 8) I_Error("Too much include recursion!");
		FString code =
		    system ? LoadPrivateShaderLump(headerName.GetText()) : LoadPublicShaderLump(headerName.GetText());
		FString guard = "_HEADERGUARD_";
		// Slashes, backslashes and dots can't stand in a macro name: "shaders/scene/a.glsl" gives
		// _HEADERGUARD_shaders_scene_a_glsl. Other characters are copied as they are.
		for (const char *p = headerName.GetText(); *p != 0; p++)
		{
			const char c = (*p == '/' || *p == '\\' || *p == '.') ? '_' : *p;
			guard += FString(&c, 1);
		}
		FString text;
		text.Format("#ifndef %s\n#define %s\n#line 1\n", guard.GetText(), guard.GetText());
		text += code;
		// The leading line break keeps #endif on a line of its own when the header's last line has
		// no end.
		text += "\n#endif\n";
		return ShaderIncludeResult(headerName.GetText(), text.GetText());
	}

	FString LoadShaderCode(const char *lumpname, const char *defines, uint32_t apiVersion)
	{
		int lump = fileSystem.CheckNumForFullName(lumpname);
		if (lump == -1) ThrowFatalError("Unable to load '%s'", lumpname);
		FString code;
		code.Format("#version %d core\n", apiVersion < VK_API_VERSION_1_2 ? 450 : 460);
		code += "#extension GL_GOOGLE_include_directive : enable\n";
		code += defines;
		code += "\n#line 1\n";
		code += ReadLumpText(lump);
		return code;
	}

	namespace
	{
		// The shader compiler's whitespace: a vertical tab or a NUL is an ordinary character.
		bool IsShaderSpace(char c)
		{
			return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
		}
	} // namespace

	// Skips whitespace, then takes characters up to the next whitespace or semicolon, and leaves
	// `pos` there. The semicolon is not consumed: a call that starts on one returns an empty word
	// and doesn't move. At the end of the text the word is empty too.
	FString NextShaderWord(const char *text, size_t length, size_t &pos)
	{
		while (pos < length && IsShaderSpace(text[pos]))
			pos++;
		const size_t start = pos;
		while (pos < length && !IsShaderSpace(text[pos]) && text[pos] != ';')
			pos++;
		return FString(text + start, pos - start);
	}

	// Blanks the declarations of `tex` and `timer` that older material code carries, and rewrites
	// the lower-case call texture2d. Each replacement is as long as what it replaces, so offsets
	// and line breaks stay where they were.
	FString StripLegacyMaterialUniforms(FString code)
	{
		std::string text(code.GetText(), code.Length());
		for (const char *decl : {"uniform sampler2D tex;", "uniform float timer;"})
		{
			// The two usual spellings are matched as plain text and overwritten with as many
			// spaces, 22 for the sampler and 20 for the timer. The search goes on behind the
			// blanked part.
			const size_t length = strlen(decl);
			for (size_t pos = text.find(decl); pos != std::string::npos; pos = text.find(decl, pos + length))
				text.replace(pos, length, length, ' ');
		}
		// Any other spelling of the timer declaration goes up to its semicolon. Its line breaks
		// stay, so that the compiler's line numbers still match the mod's file.
		const size_t keyword = strlen("uniform");
		for (size_t pos = text.find("uniform"); pos != std::string::npos;)
		{
			const size_t after = pos + keyword;
			// The word counts when whitespace or an end of the text is on both sides, so
			// "uniforms" or "myuniform" is passed over.
			const bool alone = (pos == 0 || IsShaderSpace(text[pos - 1])) &&
			                   (after == text.size() || IsShaderSpace(text[after]));
			size_t next = after;
			if (alone)
			{
				size_t word = after;
				const FString type = NextShaderWord(text.data(), text.size(), word);
				const FString name = NextShaderWord(text.data(), text.size(), word);
				// Both words have to match whole: "uniform  float timer = 0.0;" is blanked, while
				// "uniform float timer2;" and "uniform float timer, x;" stay, their second words
				// being "timer2" and "timer,".
				if (type.Compare("float") == 0 && name.Compare("timer") == 0)
				{
					const size_t semicolon = text.find(';', pos);
					// Without a semicolon the declaration is taken to run to the end of the text.
					const size_t end = semicolon == std::string::npos ? text.size() : semicolon + 1;
					for (size_t i = pos; i < end; i++)
						if (!IsShaderSpace(text[i])) text[i] = ' ';
					// Continues behind the blanked declaration; for a declaration that is kept,
					// `next` is still just behind the keyword.
					next = end;
				}
			}
			pos = text.find("uniform", next);
		}
		// A letter, a digit or an underscore next to it makes it part of another identifier.
		auto isIdent = [](char c)
		{ return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'; };
		// The two spaces after "texture" fill the nine characters of the old name, so "texture2d("
		// becomes "texture  (". The search is case-sensitive: texture2D is not touched.
		for (size_t pos = text.find("texture2d"); pos != std::string::npos;
		     pos = text.find("texture2d", pos + 1))
		{
			const bool before = pos > 0 && isIdent(text[pos - 1]);
			const bool after = pos + 9 < text.size() && isIdent(text[pos + 9]);
			if (!before && !after) text.replace(pos, 9, "texture  ");
		}
		return FString(text.data(), text.size());
	}
} // namespace VkShaderText

namespace VkShaderText
{
	// Text to go before a post-processing shader's code. The fields are written in the order of
	// UniformFields, which therefore decides their offsets in the push constants. The block has no
	// instance name, so the shader reads its members by their bare names.
	FString PPShaderPrologue(const PPShader &shader)
	{
		FString prologue;
		// GLSL has no empty blocks, so a shader without uniforms gets its defines alone.
		if (!shader.UniformFields.empty())
		{
			prologue = "layout(push_constant) uniform Uniforms\n{\n";
			for (const PPUniformField &field : shader.UniformFields)
			{
				FString line;
				line.Format("\t%s %s;\n", PPUniformTypeName(field.Kind), field.Name);
				prologue += line;
			}
			prologue += "};\n";
		}
		prologue += shader.Defines;
		return prologue;
	}
} // namespace VkShaderText

namespace VkShaderText
{
	namespace
	{
		// The index is the key's EffectState and also a mod shader's shaderType, so moving a row
		// changes what both select. After the name come the material, material effect, shared
		// light and light model lumps, then the defines. Paletted has no shared light lump, and
		// its light model is compiled without one.
		const FMaterialShaderRow MaterialShaders[NumMaterialShaders] = {
		    {"Default", "shaders/scene/material_default.glsl", "shaders/scene/mateffect_default.glsl",
		     "shaders/scene/lightmodel_shared.glsl", "shaders/scene/lightmodel_normal.glsl", ""},
		    {"Warp 1", "shaders/scene/material_default.glsl", "shaders/scene/mateffect_warp1.glsl",
		     "shaders/scene/lightmodel_shared.glsl", "shaders/scene/lightmodel_normal.glsl", ""},
		    {"Warp 2", "shaders/scene/material_default.glsl", "shaders/scene/mateffect_warp2.glsl",
		     "shaders/scene/lightmodel_shared.glsl", "shaders/scene/lightmodel_normal.glsl", ""},
		    {"Specular", "shaders/scene/material_spec.glsl", "shaders/scene/mateffect_default.glsl",
		     "shaders/scene/lightmodel_shared.glsl", "shaders/scene/lightmodel_specular.glsl",
		     "#define SPECULAR\n#define NORMALMAP\n"},
		    {"PBR", "shaders/scene/material_pbr.glsl", "shaders/scene/mateffect_default.glsl",
		     "shaders/scene/lightmodel_shared.glsl", "shaders/scene/lightmodel_pbr.glsl",
		     "#define PBR\n#define NORMALMAP\n"},
		    {"Paletted", "shaders/scene/material_paletted.glsl", "shaders/scene/mateffect_default.glsl",
		     nullptr, "shaders/scene/lightmodel_nolights.glsl", "#define PALETTE_EMULATION\n"},
		    {"No Texture", "shaders/scene/material_notexture.glsl", "shaders/scene/mateffect_default.glsl",
		     "shaders/scene/lightmodel_shared.glsl", "shaders/scene/lightmodel_normal.glsl",
		     "#define NO_LAYERS\n"},
		    {"Basic Fuzz", "shaders/scene/material_fuzz_standard.glsl",
		     "shaders/scene/mateffect_default.glsl", "shaders/scene/lightmodel_shared.glsl",
		     "shaders/scene/lightmodel_normal.glsl", ""},
		    {"Smooth Fuzz", "shaders/scene/material_fuzz_smooth.glsl", "shaders/scene/mateffect_default.glsl",
		     "shaders/scene/lightmodel_shared.glsl", "shaders/scene/lightmodel_normal.glsl", ""},
		    {"Swirly Fuzz", "shaders/scene/material_fuzz_swirly.glsl", "shaders/scene/mateffect_default.glsl",
		     "shaders/scene/lightmodel_shared.glsl", "shaders/scene/lightmodel_normal.glsl", ""},
		    {"Translucent Fuzz", "shaders/scene/material_fuzz_smoothtranslucent.glsl",
		     "shaders/scene/mateffect_default.glsl", "shaders/scene/lightmodel_shared.glsl",
		     "shaders/scene/lightmodel_normal.glsl", ""},
		    {"Jagged Fuzz", "shaders/scene/material_fuzz_jagged.glsl", "shaders/scene/mateffect_default.glsl",
		     "shaders/scene/lightmodel_shared.glsl", "shaders/scene/lightmodel_normal.glsl", ""},
		    {"Noise Fuzz", "shaders/scene/material_fuzz_noise.glsl", "shaders/scene/mateffect_default.glsl",
		     "shaders/scene/lightmodel_shared.glsl", "shaders/scene/lightmodel_normal.glsl", ""},
		    {"Smooth Noise Fuzz", "shaders/scene/material_fuzz_smoothnoise.glsl",
		     "shaders/scene/mateffect_default.glsl", "shaders/scene/lightmodel_shared.glsl",
		     "shaders/scene/lightmodel_normal.glsl", ""},
		    {"Software Fuzz", "shaders/scene/material_fuzz_software.glsl",
		     "shaders/scene/mateffect_default.glsl", "shaders/scene/lightmodel_shared.glsl",
		     "shaders/scene/lightmodel_normal.glsl", ""},
		};

		// The special effects by number: the fog boundary, the burn, the stencil and the portal
		// have fragment lumps of their own and no material; the sphere map and the dithered
		// translucency draw the default material through the main lump.
		const FEffectShaderRow EffectShaders[NumEffectShaders] = {
		    {"fogboundary", "shaders/scene/frag_fogboundary.glsl", false, "#define NO_ALPHATEST\n"},
		    {"spheremap", "shaders/scene/frag_main.glsl", true, "#define SPHEREMAP\n#define NO_ALPHATEST\n"},
		    {"burn", "shaders/scene/frag_burn.glsl", false, "#define SIMPLE\n#define NO_ALPHATEST\n"},
		    {"stencil", "shaders/scene/frag_stencil.glsl", false, "#define SIMPLE\n#define NO_ALPHATEST\n"},
		    {"portal", "shaders/scene/frag_portal.glsl", false, "#define SIMPLE\n#define NO_ALPHATEST\n"},
		    {"dithertrans", "shaders/scene/frag_main.glsl", true,
		     "#define NO_ALPHATEST\n#define DITHERTRANS\n"},
		};

		// Limits the shaders size their arrays by. The text opens with a line break because it is
		// appended to defines that may come from a mod and need not end with one.
		FString CommonDefines(bool clipDistance)
		{
			FString text;
			text.Format(
			    "\n#define MAX_SURFACE_UNIFORMS %d\n#define MAX_LIGHT_DATA %d\n#define MAX_FOGBALL_DATA %d\n",
			    170, 4096, 2048);
			if (!clipDistance) text += "#define NO_CLIPDISTANCE_SUPPORT\n";
			return text;
		}
	} // namespace

	// An effect state outside the table gives the Default row. This includes the states of mod
	// shaders, which start at NumMaterialShaders.
	const FMaterialShaderRow &MaterialShader(int effectState)
	{
		return MaterialShaders[effectState >= 0 && effectState < NumMaterialShaders ? effectState : 0];
	}

	// Turns the key's flags into macros, so each combination becomes a program of its own instead
	// of a run-time test. With no flags and texture mode 0 the result is NO_ALPHATEST,
	// LIGHT_BLEND_CLAMPED, LIGHT_ATTENUATION_LINEAR, LIGHTMODE_DEFAULT and uFogEnabled 0.
	FString GetFragKeyDefines(const VkShaderKey &key)
	{
		const uint32_t f = key.Flags;
		FString d;
		// Written when the flag is clear. The special effects' rows define it as well, which the
		// preprocessor accepts because the two definitions are the same.
		if ((f & VkShaderKey::AlphaTest) == 0) d += "#define NO_ALPHATEST\n";
		if (f & VkShaderKey::GBufferPass) d += "#define GBUFFER_PASS\n";
		if (f & VkShaderKey::AlphaTestOnly) d += "#define ALPHATEST_ONLY\n";
		// Two bits choose the entry; the fourth is empty, so value 3 defines no blend mode.
		static const char *const blend[4] = {"#define LIGHT_BLEND_CLAMPED\n",
		                                     "#define LIGHT_BLEND_COLORED_CLAMP\n",
		                                     "#define LIGHT_BLEND_UNCLAMPED\n", ""};
		d += blend[(f >> VkShaderKey::LightBlendModeShift) & 3];
		d += (f & VkShaderKey::LightAttenuationMode) ? "#define LIGHT_ATTENUATION_INVERSE_SQUARE\n"
		                                             : "#define LIGHT_ATTENUATION_LINEAR\n";
		if (f & VkShaderKey::DepthFadeThreshold) d += "#define USE_DEPTHFADETHRESHOLD\n";
		if (f & VkShaderKey::Simple2D) d += "#define SIMPLE2D\n";
		if (f & VkShaderKey::ClampY) d += "#define TEXF_ClampY\n";
		if (f & VkShaderKey::Brightmap) d += "#define TEXF_Brightmap\n";
		if (f & VkShaderKey::Detailmap) d += "#define TEXF_Detailmap\n";
		if (f & VkShaderKey::Glowmap) d += "#define TEXF_Glowmap\n";
		if (f & VkShaderKey::UseRaytrace) d += "#define USE_RAYTRACE\n";
		if (f & VkShaderKey::UseShadowmap) d += "#define USE_SHADOWMAP\n";
		if (f & VkShaderKey::UseLevelMesh) d += "#define USE_LEVELMESH\n";
		// Indexed by the texture mode, which must stay within 0 to 7. Mode 0 defines nothing.
		static const char *const modes[8] = {"",
		                                     "#define TM_STENCIL\n",
		                                     "#define TM_OPAQUE\n",
		                                     "#define TM_INVERSE\n",
		                                     "#define TM_ALPHATEXTURE\n",
		                                     "#define TM_CLAMPY\n",
		                                     "#define TM_INVERTOPAQUE\n",
		                                     "#define TM_FOGLAYER\n"};
		// In the 2D program the last mode is the special colour map.
		if ((f & VkShaderKey::Simple2D) && key.TextureMode() == 7)
			d += "#define TM_SPECIALCOLORMAP\n";
		else
			d += modes[key.TextureMode()];
		if (f & VkShaderKey::PalettedCanvas) d += "#define PALETTED_CANVAS\n";
		if (f & VkShaderKey::BurnMask) d += "#define BURN_MASK\n";
		static const char *const lightModes[4] = {"#define LIGHTMODE_DEFAULT\n",
		                                          "#define LIGHTMODE_SOFTWARE\n",
		                                          "#define LIGHTMODE_VANILLA\n", "#define LIGHTMODE_BUILD\n"};
		d += lightModes[(f >> VkShaderKey::LightModeShift) & 3];
		if (f & VkShaderKey::FogBeforeLights) d += "#define FOG_BEFORE_LIGHTS\n";
		if (f & VkShaderKey::FogAfterLights) d += "#define FOG_AFTER_LIGHTS\n";
		if (f & VkShaderKey::FogRadial) d += "#define FOG_RADIAL\n";
		if (f & VkShaderKey::SWLightRadial) d += "#define SWLIGHT_RADIAL\n";
		if (f & VkShaderKey::SWLightBanded) d += "#define SWLIGHT_BANDED\n";
		if (f & VkShaderKey::FogBalls) d += "#define FOGBALLS\n";
		if (f & VkShaderKey::NoDynamicLights) d += "#define NO_DYNAMIC_LIGHTS\n";
		if (f & VkShaderKey::UncutUnglowed) d += "#define UNCUT_UNGLOWED\n";
		// A macro of this name puts a literal wherever the shader text reads uFogEnabled, so its
		// fog tests are against a constant. This is also the last define, and its line break lets
		// more be appended.
		d += (f & VkShaderKey::Simple2D) ? "#define uFogEnabled -3\n" : "#define uFogEnabled 0\n";
		return d;
	}

	// Returns the vertex program as named pieces in the order they are compiled: the defines have
	// to precede the layout and code for their macros to apply there. The pieces come from file 0,
	// so what a mod can change here is the defines passed in.
	VkShaderSources GetVertSources(const char *vertLump, const char *defines, bool levelMesh,
	                               uint32_t apiVersion, bool rayQuery, bool clipDistance)
	{
		FString definesBlock = defines;
		definesBlock += CommonDefines(clipDistance);
		if (levelMesh) definesBlock += "#define USE_LEVELMESH\n";
		FString layout = LoadPrivateShaderLump("shaders/scene/layout_shared.glsl");
		// The added line breaks keep a lump's last line from running into the next lump's first.
		layout += "\n";
		layout += LoadPrivateShaderLump("shaders/scene/layout_vert.glsl");
		layout += "\n";
		FString code = LoadPrivateShaderLump(vertLump);
		code += "\n";
		return {{"VersionBlock", GetVersionBlock(apiVersion, rayQuery)},
		        {"DefinesBlock", definesBlock},
		        {"LayoutBlock", layout},
		        {vertLump, code}};
	}

	// Puts a fragment program together from its lumps. A null lump leaves its piece empty under a
	// placeholder name, as for the effects that draw without a material. Only the material lump
	// may come from a mod, and its text is examined to find which entry function it was written
	// for, so that the matching wrapper goes in front.
	VkShaderSources GetFragSources(const char *fragLump, const char *materialLump,
	                               const char *materialEffectLump, const char *lightModelSharedLump,
	                               const char *lightModelLump, const char *defines, const VkShaderKey &key,
	                               uint32_t apiVersion, bool rayQuery, bool clipDistance)
	{
		FString definesBlock;
		if (rayQuery) definesBlock += "\n#define SUPPORTS_RAYQUERY\n";
		definesBlock += defines;
		definesBlock += CommonDefines(clipDistance);
		definesBlock += GetFragKeyDefines(key);
		FString layout = LoadPrivateShaderLump("shaders/scene/layout_shared.glsl");
		layout += "\n";
		layout += LoadPrivateShaderLump("shaders/scene/layout_frag.glsl");
		layout += "\n";
		FString code = LoadPrivateShaderLump(fragLump);
		code += "\n";

		FString materialName = "MaterialBlock", materialText;
		FString lightName = "LightBlock", lightText;
		FString effectName = "MaterialEffectBlock", effectText;
		if (materialLump != nullptr)
		{
			materialName = materialLump;
			materialText = StripLegacyMaterialUniforms(LoadPublicShaderLump(materialLump));
			// The old fixed-function coordinate does not exist in the core profile; material code
			// that names it reads the program's own varying instead.
			materialText.Substitute("gl_TexCoord[0]", "vTexCoord");
			// These are plain text searches, so the name counts wherever it appears, in a comment
			// too. Code with SetupMaterial is used as it stands, with ProcessMaterial alone it
			// gets a wrapper and a define, and with neither it is sorted further by the older
			// names.
			const bool process = strstr(materialText.GetText(), "ProcessMaterial") != nullptr;
			const bool setup = strstr(materialText.GetText(), "SetupMaterial") != nullptr;
			if (!process && !setup)
			{
				// The material brings its own GetTexCoord. The prototype lets pieces ahead of the
				// material call it, and because effectText is no longer empty the row's effect
				// lump is left out below.
				if (strstr(materialText.GetText(), "GetTexCoord") != nullptr)
					effectText = "vec2 GetTexCoord();";
				// ProcessTexel has to be asked for first, since "Process" is also found inside it.
				// Code with neither name gets the default material in front.
				const char *templ = strstr(materialText.GetText(), "ProcessTexel") != nullptr
				                        ? "shaders/scene/material_legacy_ptexel.glsl"
				                    : strstr(materialText.GetText(), "Process") != nullptr
				                        ? "shaders/scene/material_legacy_process.glsl"
				                        : "shaders/scene/material_default.glsl";
				FString text = LoadPrivateShaderLump(templ);
				text += "\n#line 1\n";
				text += materialText;
				materialText = text;
			}
			else if (process && !setup)
			{
				// The defines piece is put in the result at the end, so a macro added here still
				// comes ahead of the layout and the wrapper.
				definesBlock += "#define LEGACY_USER_SHADER\n";
				FString text = LoadPrivateShaderLump("shaders/scene/material_legacy_pmaterial.glsl");
				text += "\n#line 1\n";
				text += materialText;
				materialText = text;
			}
		}
		if (lightModelLump != nullptr)
		{
			lightName = lightModelLump;
			if (lightModelSharedLump != nullptr) lightText = LoadPrivateShaderLump(lightModelSharedLump);
			lightText += LoadPrivateShaderLump(lightModelLump);
		}
		// Skipped when the material supplied its own texture coordinates.
		if (materialEffectLump != nullptr && effectText.IsEmpty())
		{
			effectName = materialEffectLump;
			effectText += LoadPrivateShaderLump(materialEffectLump);
		}
		// GLSL needs a declaration before its use, so the order matters: version, defines, layout
		// and includes, then effect, material and light model, and last the main lump that calls
		// them.
		return {{"VersionBlock", GetVersionBlock(apiVersion, rayQuery)},
		        {"DefinesBlock", definesBlock},
		        {"LayoutBlock", layout},
		        {"shaders/scene/includes.glsl", LoadPrivateShaderLump("shaders/scene/includes.glsl")},
		        {effectName, effectText},
		        {materialName, materialText},
		        {lightName, lightText},
		        {fragLump, code}};
	}

	// Resolves a key to its lumps and builds the sources of both stages. A special effect of 0 or
	// more decides alone and EffectState is not read; with -1 the effect state picks a built-in
	// row or, from NumMaterialShaders on, a mod's shader. False means the key names none of these,
	// and the outputs are then left as they were.
	bool GetProgramSources(const VkShaderKey &key, uint32_t apiVersion, bool rayQuery, bool clipDistance,
	                       VkShaderSources &vert, VkShaderSources &frag, FString &name)
	{
		const bool levelMesh = (key.Flags & VkShaderKey::UseLevelMesh) != 0;
		const bool noFragment = (key.Flags & VkShaderKey::NoFragmentShader) != 0;
		// Null lumps for the effects that have a whole fragment program of their own. It is static
		// and `row` may point to it.
		static const FMaterialShaderRow none = {nullptr, nullptr, nullptr, nullptr, nullptr, ""};
		const FMaterialShaderRow *row = nullptr;
		// `row` may point at this copy, so it has to live until the sources are built at the end.
		FMaterialShaderRow userRow = none;
		const char *fragLump = "shaders/scene/frag_main.glsl";
		FString defines;
		if (key.SpecialEffect == -1 && key.EffectState >= 0 && key.EffectState < NumMaterialShaders)
		{
			row = &MaterialShaders[key.EffectState];
			name = row->Name;
			defines = row->Defines;
		}
		else if (key.SpecialEffect >= 0 && key.SpecialEffect < NumEffectShaders)
		{
			const FEffectShaderRow &effect = EffectShaders[key.SpecialEffect];
			row = effect.UsesDefaultMaterial ? &MaterialShaders[0] : &none;
			name = effect.Name;
			fragLump = effect.FragmentLump;
			defines = effect.Defines;
		}
		else if (key.SpecialEffect == -1 && key.EffectState >= NumMaterialShaders &&
		         unsigned(key.EffectState - NumMaterialShaders) < usershaders.Size() &&
		         unsigned(usershaders[unsigned(key.EffectState - NumMaterialShaders)].shaderType) <
		             unsigned(NumMaterialShaders))
		{
			// A mod's material code over the effect and light model of the row it was written for.
			const UserShaderDesc &user = usershaders[unsigned(key.EffectState - NumMaterialShaders)];
			// EffectState NumMaterialShaders + 2 is usershaders[2]; with shaderType 3 it takes the
			// Specular row's effect, light model and defines. The unsigned comparisons above turn
			// away negative types as well as too large ones.
			const FMaterialShaderRow &base = MaterialShaders[user.shaderType];
			userRow = base;
			// Borrows the text of the entry in usershaders, which is read before this function
			// returns.
			userRow.Material = user.shader.GetText();
			row = &userRow;
			name = PathFileBase(user.shader.GetText());
			defines = base.Defines;
			// After the row's defines, so a mod's code can test for those.
			defines += user.defines;
		}
		else
		{
			return false;
		}
		// The 2D list's vertices carry a colour instead of lightmap coordinates.
		FString vertDefines = defines;
		// These two go to the vertex stage alone. The fragment stage gets SIMPLE2D from the key's
		// defines, and a second copy here would add nothing.
		if (key.Flags & VkShaderKey::Simple2D) vertDefines += "#define SIMPLE2D\n";
		if (key.Flags & VkShaderKey::ModelVertex) vertDefines += "#define MODEL_VERTEX\n";
		vert = GetVertSources("shaders/scene/vert_main.glsl", vertDefines.GetText(), levelMesh, apiVersion,
		                      rayQuery, clipDistance);
		// Stays empty for a key without a fragment shader, whatever the caller passed in.
		frag.clear();
		if (!noFragment)
			frag =
			    GetFragSources(fragLump, row->Material, row->MaterialEffect, row->LightModelShared,
			                   row->LightModel, defines.GetText(), key, apiVersion, rayQuery, clipDistance);
		return true;
	}
} // namespace VkShaderText

// Orders keys by their raw bytes, which is enough for a map but says nothing about the fields'
// values. Every byte takes part, so a reserved byte that differs makes another key and another
// program.
bool VkShaderKey::operator<(const VkShaderKey &o) const
{
	return memcmp(this, &o, sizeof(*this)) < 0;
}

bool VkShaderKey::operator==(const VkShaderKey &o) const
{
	return memcmp(this, &o, sizeof(*this)) == 0;
}

// Compiles the programs that don't depend on a key, so a missing lump among them shows up here and
// not at the first draw. The stage numbers are 0 for vertex, 4 for fragment and 5 for compute.
VkShaderManager::VkShaderManager(VulkanRenderDevice *device) : device(device)
{
	Flat2D.vert = CompileScene(0, "shaders/scene/vert_flat.glsl", "#define SIMPLE2D\n");
	Flat2D.frag = CompileScene(4, "shaders/scene/frag_flat.glsl", "#define SIMPLE2D\n");
	Present.vert = CompilePP(0, "shaders/pp/screenquad.vp", "");
	Present.frag = CompilePP(4, "shaders/pp/present.fp", "");
	ZMinMaxVertex = CompileFixed(0, "ZMinMax.vert", "shaders/scene/vert_zminmax.glsl", nullptr);
	ZMinMaxFragment[0] = CompileFixed(4, "ZMinMax0.frag", "shaders/scene/frag_zminmax0.glsl", nullptr);
	// The same lump as the entry before, compiled for a multisampled scene; the index matches that
	// of the depth pyramid's pipelines.
	ZMinMaxFragment[1] =
	    CompileFixed(4, "ZMinMax0.frag", "shaders/scene/frag_zminmax0.glsl", "#define MULTISAMPLE\n");
	ZMinMaxFragment[2] = CompileFixed(4, "ZMinMax1.frag", "shaders/scene/frag_zminmax1.glsl", nullptr);
	LightTiles = CompileFixed(5, "LightTiles.comp", "shaders/scene/comp_lighttiles.glsl", nullptr);
}

VkShaderManager::~VkShaderManager()
{
	Deinit();
}

// Can be called before the destructor, which calls it again: clearing an empty map and resetting
// empty pointers does nothing. Pointers returned by GetProgram end here.
void VkShaderManager::Deinit()
{
	Programs.clear();
	Flat2D.vert.reset();
	Flat2D.frag.reset();
	Present.vert.reset();
	Present.frag.reset();
	LightTiles.reset();
	for (int i = 2; i >= 0; i--)
		ZMinMaxFragment[i].reset();
	ZMinMaxVertex.reset();
}

namespace
{
	// Adds the time from its making to its end to a total.
	class FCompileTimer
	{
	public:
		// Holds a reference to the total, which has to outlive the timer. A timer declared first
		// in a function is destroyed after the return value is made, so the compile in the return
		// statement is counted.
		explicit FCompileTimer(double &total) : Total(total), Start(std::chrono::steady_clock::now()) {}
		~FCompileTimer()
		{
			Total +=
			    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - Start).count();
		}
		// A copy would add the same span to the total a second time.
		FCompileTimer(const FCompileTimer &) = delete;
		FCompileTimer &operator=(const FCompileTimer &) = delete;

	private:
		double &Total;
		std::chrono::steady_clock::time_point Start;
	};

	// The including file's name is ignored, so an include is given by its full lump name and not
	// relative to the file it stands in.
	ShaderIncludeHandler IncludeHandler(bool system)
	{
		return [system](std::string headerName, std::string, size_t depth)
		{ return VkShaderText::OnInclude(FString(headerName.c_str()), depth, system); };
	}
} // namespace

// Compiles a flat program, with its own small layout lump in place of the scene's. The timer also
// covers reading the lumps, while CompileCount goes up only once they have been found.
std::unique_ptr<VulkanShader> VkShaderManager::CompileScene(int stage, const char *lumpname,
                                                            const FString &defines)
{
	FCompileTimer timer(CompileMs);
	VulkanDevice *vk = device->GetDevice();
	const FString version =
	    VkShaderText::GetVersionBlock(vk->Instance->ApiVersion, device->IsRayQueryEnabled());
	const FString layout = VkShaderText::LoadPrivateShaderLump("shaders/scene/layout_flat.glsl");
	const FString code = VkShaderText::LoadPrivateShaderLump(lumpname);
	CompileCount++;
	return ShaderBuilder()
	    .Type(stage)
	    .AddSource("VersionBlock", version.GetText())
	    .AddSource("DefinesBlock", defines.GetText())
	    .AddSource("shaders/scene/layout_flat.glsl", layout.GetText())
	    .AddSource(lumpname, code.GetText())
	    .OnIncludeLocal(IncludeHandler(false))
	    .OnIncludeSystem(IncludeHandler(true))
	    .DebugName(lumpname)
	    .Create(lumpname, vk);
}

// For self-contained lumps: no include handlers are set and no layout is added. `name` labels the
// shader, and null `defines` leave that piece out.
std::unique_ptr<VulkanShader> VkShaderManager::CompileFixed(int stage, const char *name, const char *lumpname,
                                                            const char *defines)
{
	FCompileTimer timer(CompileMs);
	VulkanDevice *vk = device->GetDevice();
	const FString version =
	    VkShaderText::GetVersionBlock(vk->Instance->ApiVersion, device->IsRayQueryEnabled());
	const FString code = VkShaderText::LoadPrivateShaderLump(lumpname);
	CompileCount++;
	ShaderBuilder builder;
	builder.Type(stage).AddSource("VersionBlock", version.GetText());
	if (defines != nullptr) builder.AddSource("DefinesBlock", defines);
	return builder.AddSource(lumpname, code.GetText()).DebugName(name).Create(name, vk);
}

// Unlike the scene programs, the version and defines are already inside the one source text.
std::unique_ptr<VulkanShader> VkShaderManager::CompilePP(int stage, const char *lumpname,
                                                         const FString &defines)
{
	FCompileTimer timer(CompileMs);
	VulkanDevice *vk = device->GetDevice();
	const FString code = VkShaderText::LoadShaderCode(lumpname, defines.GetText(), vk->Instance->ApiVersion);
	CompileCount++;
	return ShaderBuilder()
	    .Type(stage)
	    .AddSource(lumpname, code.GetText())
	    .OnIncludeLocal(IncludeHandler(false))
	    .OnIncludeSystem(IncludeHandler(true))
	    .DebugName(lumpname)
	    .Create(lumpname, vk);
}

// Adds the pieces in the order given, so the caller's list must begin with the version block.
std::unique_ptr<VulkanShader> VkShaderManager::Compile(int stage, const FString &name,
                                                       const VkShaderSources &sources)
{
	FCompileTimer timer(CompileMs);
	ShaderBuilder builder;
	builder.Type(stage);
	for (const auto &source : sources)
		builder.AddSource(source.first.GetText(), source.second.GetText());
	CompileCount++;
	return builder.OnIncludeLocal(IncludeHandler(false))
	    .OnIncludeSystem(IncludeHandler(true))
	    .DebugName(name.GetText())
	    .Create(name.GetText(), device->GetDevice());
}

// Compiles a key's program at its first use and returns the kept one afterwards. The pointer is to
// the entry in Programs, which still owns the shaders.
VkShaderProgram *VkShaderManager::GetProgram(const VkShaderKey &key)
{
	// Makes an empty entry for a new key. If compiling does not finish, the entry lacks a stage
	// and the next call tries again.
	VkShaderProgram &program = Programs[key];
	const bool noFragment = (key.Flags & VkShaderKey::NoFragmentShader) != 0;
	// A key with NoFragmentShader is complete with its vertex shader alone; otherwise both stages
	// must be there. The flag is part of the key, so the two kinds never share an entry.
	if (program.vert && (noFragment || program.frag)) return &program;
	VulkanDevice *vk = device->GetDevice();
	VkShaderSources vert, frag;
	FString name;
	if (!VkShaderText::GetProgramSources(key, vk->Instance->ApiVersion, device->IsRayQueryEnabled(),
	                                     vk->EnabledFeatures.Features.shaderClipDistance != VK_FALSE, vert,
	                                     frag, name))
		I_Error("No scene shader for special effect %d, effect state %d", int(key.SpecialEffect),
		        int(key.EffectState));
	program.vert = Compile(0, name, vert);
	if (!noFragment) program.frag = Compile(4, name, frag);
	return &program;
}
