// The post-process shader definitions of the render definitions: `hardwareshader postprocess`
// blocks into the list the post-processing passes and the shader console commands read. Texture
// shaders (`hardwareshader` without the word) are read past; no renderer compiles them yet.
#include <cctype>

#include "common/models/gldefs.h"
#include "common/platform/renderstats.h"
#include "common/utility/programargs.h"

namespace
{
	int UniformType(const char *name)
	{
		FString lower = name;
		lower.ToLower();
		if (lower.CompareNoCase("int") == 0) return 1;
		if (lower.CompareNoCase("float") == 0) return 2;
		if (lower.CompareNoCase("vec2") == 0) return 3;
		if (lower.CompareNoCase("vec3") == 0) return 4;
		return 0;
	}
} // namespace

void GLDefsReader::ReadHardwareShader()
{
	sc.MustGetString();
	if (!sc.CurrentEquals("postprocess"))
	{
		sc.UnGet();
		SkipBlock();
		return;
	}
	PPCustomShaderDef def;
	sc.MustGetString();
	def.target = sc.TokenText;
	def.target.ToLower();
	if (def.target.Compare("beforebloom") != 0 && def.target.Compare("scene") != 0 &&
	    def.target.Compare("screen") != 0)
		sc.ScriptError("Invalid target '%s' for postprocess shader", def.target.GetText());
	sc.MustGetStringName("{");
	while (!sc.CheckString("}"))
	{
		sc.MustGetString();
		if (sc.CurrentEquals("shader"))
		{
			sc.MustGetString();
			def.shaderPath = sc.TokenText;
			sc.MustGetNumber();
			if (sc.Number < 330 || sc.Number > 450)
				sc.ScriptError("Shader version must be in range 330 to 450!");
			def.shaderVersion = sc.Number;
		}
		else if (sc.CurrentEquals("name"))
		{
			sc.MustGetString();
			def.name = sc.TokenText;
		}
		else if (sc.CurrentEquals("uniform") || sc.CurrentEquals("cvar_uniform"))
		{
			const bool cvar = sc.CurrentEquals("cvar_uniform");
			sc.MustGetString();
			const FString typeName = sc.TokenText;
			const int type = UniformType(typeName.GetText());
			sc.MustGetString();
			const FString uniformName = sc.TokenText;
			if (type == 0)
			{
				sc.ScriptError("Unrecognized uniform type '%s'", typeName.GetText());
				continue;
			}
			def.uniforms.Get(uniformName).Type = type;
			if (!cvar) continue;
			if (def.name.IsEmpty()) sc.ScriptError("Shader must have a name to use cvar uniforms");
			if (type != 1 && type != 2)
				sc.ScriptError("'%s' not supported for CVAR uniforms!", typeName.GetText());
			sc.MustGetString(); // the CVar's name
			sc.MustGetFloat();  // its default
			if (ProgramArgs.FindOption("-shaderuniformtest") <= 0)
				sc.ScriptMessage("Warning - Use -shaderuniformtest to enable shader uniforms!");
			// With the option the CVar would be made and bound to the uniform; the CVar system
			// has no run-time CVars of mods yet, so the uniform keeps its own value.
		}
		else if (sc.CurrentEquals("texture"))
		{
			sc.MustGetString();
			const FString sampler = sc.TokenText;
			sc.MustGetString();
			def.textures[sampler] = sc.TokenText;
		}
		else if (sc.CurrentEquals("enabled"))
		{
			def.enabled = true;
		}
		else
		{
			sc.ScriptError("Unknown keyword '%s'", sc.TokenText);
		}
	}
	ppCustomShaderDefs.Push(def);
}
