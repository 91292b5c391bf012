// Shader text from lumps, its includes and the compiled programs of the device.
#include "common/rendering/vulkan/vk_shaders.h"

#include <cstring>

#include "common/filesystem/filesystem.h"
#include "common/rendering/vulkan/vk_renderdevice.h"
#include "common/utility/engineerrors.h"
#include "vulkan/vulkandevice.h"

namespace VkShaderText
{
	// The returned text has to be the first source of a program, since GLSL allows nothing but
	// blanks and comments before #version. CompileScene adds it ahead of the defines for that
	// reason.
	FString GetVersionBlock(uint32_t apiVersion, bool rayQuery)
	{
		FString block = apiVersion < VK_API_VERSION_1_2 ? "#version 450 core\n" : "#version 460 core\n";
		block += "#extension GL_GOOGLE_include_directive : enable\n";
		block += "#extension GL_EXT_nonuniform_qualifier : enable\r\n";
		// Asked for only when the caller passes rayQuery, which CompileScene takes from the
		// device, so a device without ray queries is not made to compile against the extension.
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
			// The size test comes first, so a lump without a terminator stops at its last byte and
			// an empty one gives length 0.
			while (length < data.size() && text[length] != 0)
				length++;
			return FString(text, length);
		}
	} // namespace

	FString LoadPrivateShaderLump(const char *lumpname)
	{
		const int lump = fileSystem.CheckNumForFullNameInFile(lumpname, 0);
		if (lump == -1) I_Error("Unable to load '%s'", lumpname);
		return ReadLumpText(lump);
	}

	FString LoadPublicShaderLump(const char *lumpname)
	{
		int lump = fileSystem.CheckNumForFullNameInFile(lumpname, 0);
		if (lump == -1) lump = fileSystem.CheckNumForFullName(lumpname);
		if (lump == -1) I_Error("Unable to load '%s'", lumpname);
		return ReadLumpText(lump);
	}

	// Joins the loaders to the compiler's include callbacks: a system include reads the base
	// archive only, a local one may come from other resource files. Depth 8 still loads and depth
	// 9 stops, which ends a header that includes itself before its guard can help.
	ShaderIncludeResult OnInclude(const FString &headerName, size_t depth, bool system)
	{
		if (depth > 8) I_Error("Too much include recursion!");
		FString code =
		    system ? LoadPrivateShaderLump(headerName.GetText()) : LoadPublicShaderLump(headerName.GetText());
		FString guard = "_HEADERGUARD_";
		for (const char *p = headerName.GetText(); *p != 0; p++)
		{
			// Slashes and dots cannot stand in a macro name, so "shaders/pp/a.fp" gives
			// _HEADERGUARD_shaders_pp_a_fp. Other characters pass unchanged, so a header's name
			// should otherwise hold only letters, digits and underscores.
			const char c = (*p == '/' || *p == '\\' || *p == '.') ? '_' : *p;
			guard += FString(&c, 1);
		}
		FString text;
		text.Format("#ifndef %s\n#define %s\n#line 1\n", guard.GetText(), guard.GetText());
		text += code;
		// The leading newline keeps #endif on a line of its own when the lump ends without a line
		// break or in a // comment.
		text += "\n#endif\n";
		return ShaderIncludeResult(headerName.GetText(), text.GetText());
	}

	FString LoadShaderCode(const char *lumpname, const char *defines, uint32_t apiVersion)
	{
		int lump = fileSystem.CheckNumForFullName(lumpname);
		// Unlike the two loaders above, this one searches by full name without trying the base
		// archive first, and a missing lump is a fatal error.
		if (lump == -1) ThrowFatalError("Unable to load '%s'", lumpname);
		FString code;
		code.Format("#version %d core\n", apiVersion < VK_API_VERSION_1_2 ? 450 : 460);
		code += "#extension GL_GOOGLE_include_directive : enable\n";
		code += defines;
		code += "\n#line 1\n";
		code += ReadLumpText(lump);
		return code;
	}

	// Works by overwriting in place with text of equal length, so the positions found by the
	// searches stay valid while the string is edited.
	FString RemoveLegacyUserUniforms(FString code)
	{
		std::string text = code.GetText();
		auto blank = [&](size_t pos, size_t length)
		{
			for (size_t i = 0; i < length && pos + i < text.size(); i++)
				text[pos + i] = ' ';
		};
		for (const char *decl : {"uniform sampler2D tex;", "uniform float timer;"})
		{
			const size_t length = strlen(decl);
			for (size_t pos = text.find(decl); pos != std::string::npos; pos = text.find(decl, pos + length))
				blank(pos, length);
		}
		// Any other spelling of the timer declaration, up to its semicolon.
		for (size_t pos = text.find("uniform float timer"); pos != std::string::npos;
		     pos = text.find("uniform float timer", pos + 1))
		{
			const size_t end = text.find(';', pos);
			// Without a semicolon, everything up to the end of the text is blanked.
			blank(pos, (end == std::string::npos ? text.size() : end + 1) - pos);
		}
		auto isIdent = [](char c)
		{ return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'; };
		for (size_t pos = text.find("texture2d"); pos != std::string::npos;
		     pos = text.find("texture2d", pos + 1))
		{
			const bool before = pos > 0 && isIdent(text[pos - 1]);
			const bool after = pos + 9 < text.size() && isIdent(text[pos + 9]);
			// Only the whole identifier changes: "mytexture2d" and "texture2dLod" stay. Two blanks
			// pad the new name to the nine characters replaced.
			if (!before && !after) text.replace(pos, 9, "texture  ");
		}
		return FString(text.c_str());
	}
} // namespace VkShaderText

// Both programs are compiled at once, so a missing lump shows up here and not at the first draw.
// Stage 0 goes with the vertex modules and 4 with the fragment ones.
VkShaderManager::VkShaderManager(VulkanRenderDevice *device) : device(device)
{
	Flat2D.vert = CompileScene(0, "shaders/scene/vert_main.glsl", "#define SIMPLE2D\n");
	Flat2D.frag = CompileScene(4, "shaders/scene/frag_main.glsl", "#define SIMPLE2D\n");
	Present.vert = CompilePP(0, "shaders/pp/screenquad.vp", "");
	Present.frag = CompilePP(4, "shaders/pp/present.fp", "");
}

VkShaderManager::~VkShaderManager()
{
	Deinit();
}

// Can be called early and again by the destructor, because resetting an empty pointer does
// nothing. It has to run while the Vulkan device still exists.
void VkShaderManager::Deinit()
{
	Flat2D.vert.reset();
	Flat2D.frag.reset();
	Present.vert.reset();
	Present.frag.reset();
}

namespace
{
	ShaderIncludeHandler IncludeHandler(bool system)
	{
		// The flag is captured by value because the handler outlives this call. The second
		// argument is ignored, so include names are full lump names, not paths relative to the
		// including file.
		return [system](std::string headerName, std::string, size_t depth)
		{ return VkShaderText::OnInclude(FString(headerName.c_str()), depth, system); };
	}
} // namespace

std::unique_ptr<VulkanShader> VkShaderManager::CompileScene(int stage, const char *lumpname,
                                                            const FString &defines)
{
	VulkanDevice *vk = device->GetDevice();
	const FString version =
	    VkShaderText::GetVersionBlock(vk->Instance->ApiVersion, device->IsRayQueryEnabled());
	const FString layout = VkShaderText::LoadPrivateShaderLump("shaders/scene/layout_shared.glsl");
	const FString code = VkShaderText::LoadPrivateShaderLump(lumpname);
	CompileCount++;
	// The sources are read in the order added: the defines precede the shared layout and the lump
	// so that conditionals in both can see them.
	return ShaderBuilder()
	    .Type(stage)
	    .AddSource("VersionBlock", version.GetText())
	    .AddSource("DefinesBlock", defines.GetText())
	    .AddSource("shaders/scene/layout_shared.glsl", layout.GetText())
	    .AddSource(lumpname, code.GetText())
	    .OnIncludeLocal(IncludeHandler(false))
	    .OnIncludeSystem(IncludeHandler(true))
	    .DebugName(lumpname)
	    .Create(lumpname, vk);
}

std::unique_ptr<VulkanShader> VkShaderManager::CompilePP(int stage, const char *lumpname,
                                                         const FString &defines)
{
	VulkanDevice *vk = device->GetDevice();
	// The version line and the defines are already part of this text, so a single source is enough
	// and no shared layout is added.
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
