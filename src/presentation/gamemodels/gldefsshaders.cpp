// The post-process shader definitions of the render definitions: `hardwareshader postprocess`
// blocks into the list the post-processing passes and the shader console commands read, with the
// CVars that drive their uniforms (made only with -shaderuniformtest). Texture shaders
// (`hardwareshader` without the word) are read in gldefsmaterials.cpp.
#include <cctype>
#include <memory>
#include <vector>

#include "framework/console/cvars.h"
#include "presentation/gamemodels/gldefs.h"
#include "framework/platform/renderstats.h"
#include "framework/utility/programargs.h"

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

	// One uniform a CVar drives; a CVar bound to several keeps them in a chain.
	struct ShaderUniformCVarBinding
	{
		FString shaderName, uniformName;
		ShaderUniformCVarBinding *next = nullptr;
	};
	// The bindings live as long as the program: a CVar may be deleted and made again by name.
	std::vector<std::unique_ptr<ShaderUniformCVarBinding>> UniformBindings;

	ShaderUniformCVarBinding *ChainOf(const FBaseCVar &var)
	{
		// Extra data is ours only on a CVar with our callbacks.
		if (var.GetCallback() != CVarUniformIntChanged && var.GetCallback() != CVarUniformFloatChanged)
			return nullptr;
		return static_cast<ShaderUniformCVarBinding *>(var.GetExtraData());
	}

	// The uniform is looked up by name at every change rather than kept as a pointer: the
	// definitions' list and their uniform maps may move while mods are read.
	void UpdateShaderUniformCVar(const ShaderUniformCVarBinding *chain, float value)
	{
		for (; chain != nullptr; chain = chain->next)
		{
			PostProcessUniformValue *uniform = nullptr;
			for (PPCustomShaderDef &def : ppCustomShaderDefs)
				if (def.name.Compare(chain->shaderName.GetText()) == 0)
					uniform = &def.uniforms.Get(chain->uniformName);
			if (uniform == nullptr) continue;
			uniform->Values[0] = value;
			uniform->Values[1] = uniform->Values[2] = 0;
			uniform->Values[3] = 1;
		}
	}

	// Makes or reuses the CVar of a `cvar_uniform` and binds it to the uniform; false when the
	// name belongs to a CVar that is not a mod's.
	bool BindUniformCVar(const FString &cvarName, int type, float defaultValue, const FString &shaderName,
	                     const FString &uniformName, PostProcessUniformValue &uniform)
	{
		FBaseCVar *var = FindConsoleVariable(cvarName.GetText());
		float kept = defaultValue;
		ShaderUniformCVarBinding *chain = nullptr;
		// A loose CVar (made by "set", or by the configuration's mod section from the value saved
		// last run, before any definition named it) gives its value to the typed one made here.
		const bool loose = var != nullptr && (var->GetFlags() & (CVF_Created | CVF_Unsettable)) ==
		                                         (CVF_Created | CVF_Unsettable);
		if (var != nullptr && !loose && (var->GetFlags() & CVF_Mod))
		{
			kept = var->GetValueAs(CVAR_Float).Float;
			chain = ChainOf(*var);
		}
		else if (var != nullptr)
		{
			if (!loose) return false;
			kept = var->GetValueAs(CVAR_Float).Float;
			delete var;
			var = nullptr;
		}
		// Neither user nor server information: as config-only the value is written to the
		// mod section that start-up reads back, where no archive filter would take it else.
		if (var == nullptr)
			var = C_CreateCVar(cvarName.GetText(), type == 1 ? CVAR_Int : CVAR_Float,
			                   CVF_Archive | CVF_Mod | CVF_NoReentrantCallback | CVF_ConfigOnly);
		uniform.Values[0] = kept;
		UCVarValue value;
		value.Float = defaultValue;
		var->SetDefaultFrom(value, CVAR_Float);
		if (kept != defaultValue)
		{
			value.Float = kept;
			var->ForceSet(value, CVAR_Float);
		}
		var->SetCallback(type == 1 ? CVarUniformIntChanged : CVarUniformFloatChanged);
		UniformBindings.push_back(std::make_unique<ShaderUniformCVarBinding>());
		ShaderUniformCVarBinding *binding = UniformBindings.back().get();
		binding->shaderName = shaderName;
		binding->uniformName = uniformName;
		binding->next = chain;
		var->SetExtraData(binding);
		return true;
	}
} // namespace

bool CVarUniformsDeclared = false;

void CVarUniformIntChanged(FBaseCVar &var)
{
	UpdateShaderUniformCVar(ChainOf(var), float(var.GetValueAs(CVAR_Int).Int));
}

void CVarUniformFloatChanged(FBaseCVar &var)
{
	UpdateShaderUniformCVar(ChainOf(var), var.GetValueAs(CVAR_Float).Float);
}

void GLDefsReader::ReadHardwareShader()
{
	sc.MustGetString();
	if (!sc.CurrentEquals("postprocess"))
	{
		sc.UnGet();
		ReadTextureShader();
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
			sc.MustGetString();
			const FString cvarName = sc.TokenText;
			sc.MustGetFloat();
			CVarUniformsDeclared = true;
			if (ProgramArgs.FindOption("-shaderuniformtest") <= 0)
			{
				sc.ScriptMessage("Warning - Use -shaderuniformtest to enable shader uniforms!");
				continue;
			}
			if (!BindUniformCVar(cvarName, type, float(sc.Float), def.name, uniformName,
			                     def.uniforms.Get(uniformName)))
				sc.ScriptError("CVAR '%s' already in use!", cvarName.GetText());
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
