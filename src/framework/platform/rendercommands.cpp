// The renderer's commands and pages that need no device: the gamma step, the shadow-map and GPU
// pages, and the commands and script natives (PPShader) on the custom post-process shaders mods
// define in GLDEFS (the records the GLDEFS reader fills; with none read, every name is unknown).
#include <cstdlib>

#include "framework/console/cvars.h"
#include "framework/console/dispatch.h"
#include "framework/platform/renderstats.h"
#include "framework/scriptruntime/vm/nativebinder.h"
#include "framework/utility/printf.h"
#include "framework/utility/stats.h"

// Keeps the gamma setting and changes the custom shader records by name. The script natives and
// the console commands walk ppCustomShaderDefs from start to end and act on each record whose name
// matches, so definitions that share a name change together. What they change is the enabled flag
// and the uniform values held in the record. The two statistics pages format figures supplied by
// the shadow-map manager and the render back end, and showing the gpu page also raises the request
// for its timing.
CUSTOM_CVAR(Float, vid_gamma, 1.0f, CVF_Archive | CVF_GlobalConfig, "adjusts gamma component of gamma ramp")
{
	// Negated so that NaN, which fails every comparison, falls back to 1 as well: -0.5 and NaN
	// become 1, while 7 becomes 4.
	if (!(float(self) >= 0.0f))
		self = 1.0f;
	else if (float(self) > 4.0f)
		self = 4.0f;
}

double shadowUploadSeconds = 0;
int32_t shadowLightCount = 0, shadowMappedCount = 0;
FString gpuTimingText;
bool gpuTimingRequested = false, gpuTimingActive = false;
TDynArray<PPCustomShaderDef> ppCustomShaderDefs;
TDynArray<UserShaderDesc> usershaders;

namespace
{
	class Stat_shadowmap : public FStat
	{
	public:
		Stat_shadowmap() : FStat("shadowmap") {}
		FString GetText() override
		{
			FString out;
			out.Format("upload=%04.2f ms  lights=%d  shadowmapped=%d", shadowUploadSeconds * 1000,
			           shadowLightCount, shadowMappedCount);
			return out;
		}
	};

	class Stat_gpu : public FStat
	{
	public:
		Stat_gpu() : FStat("gpu") {}
		FString GetText() override
		{
			// Asking for the text is what requests the timing. The text returned is the one built
			// earlier, so the first showing can be empty.
			gpuTimingRequested = true;
			return gpuTimingText;
		}
	};

	Stat_shadowmap ShadowMapPage;
	Stat_gpu GpuPage;
} // namespace

void PPShader_SetEnabled(const FString &shaderName, bool enable)
{
	for (PPCustomShaderDef &def : ppCustomShaderDefs)
	{
		// No break after a match, because several definitions may carry the name. An unknown name
		// changes nothing and prints nothing, unlike in the console commands.
		if (def.name.Compare(shaderName.GetText()) == 0) def.enabled = enable;
	}
}

namespace
{
	// Every definition of that name; a uniform it has not declared is made with type 0, so it
	// gets no field in the shader's block until a rebuild (its type is never changed here).
	void SetUniformValues(const FString &shaderName, const FString &uniformName, double a, double b, double c)
	{
		for (PPCustomShaderDef &def : ppCustomShaderDefs)
		{
			if (def.name.Compare(shaderName.GetText()) != 0) continue;
			// Get inserts a missing uniform, so a misspelt name leaves a new entry in the map that
			// listuniforms then shows.
			PostProcessUniformValue &uniform = def.uniforms.Get(uniformName);
			uniform.Values[0] = a;
			uniform.Values[1] = b;
			uniform.Values[2] = c;
			uniform.Values[3] = 1.0;
		}
	}
} // namespace

void PPShader_SetUniform1f(const FString &shaderName, const FString &uniformName, double value)
{
	// The zeros overwrite what was there: after (1, 2, 3, 1), setting the single value 5 leaves
	// (5, 0, 0, 1).
	SetUniformValues(shaderName, uniformName, value, 0, 0);
}

void PPShader_SetUniform2f(const FString &shaderName, const FString &uniformName, double a, double b)
{
	SetUniformValues(shaderName, uniformName, a, b, 0);
}

void PPShader_SetUniform3f(const FString &shaderName, const FString &uniformName, double a, double b,
                           double c)
{
	SetUniformValues(shaderName, uniformName, a, b, c);
}

void PPShader_SetUniform1i(const FString &shaderName, const FString &uniformName, int value)
{
	SetUniformValues(shaderName, uniformName, double(value), 0, 0);
}

// Compiled scripts call these two straight, without the VM's wrapper.
DEFINE_NATIVE_STATIC(_PPShader, SetEnabled, PPShader_SetEnabled);
DEFINE_NATIVE_STATIC(_PPShader, SetUniform1f, PPShader_SetUniform1f);
DEFINE_NATIVE_STATIC_VM_ONLY(_PPShader, SetUniform2f, PPShader_SetUniform2f);
DEFINE_NATIVE_STATIC_VM_ONLY(_PPShader, SetUniform3f, PPShader_SetUniform3f);
DEFINE_NATIVE_STATIC_VM_ONLY(_PPShader, SetUniform1i, PPShader_SetUniform1i);

CCMD(bumpgamma)
{
	float g = float(*vid_gamma) + 0.1f;
	// Wraps to 1, not 0. At 4.0 the sum is 4.1 and the next level is 1.0; without this the
	// setting's own limit would hold it at 4.
	if (g > 4.0f) g = 1.0f;
	*vid_gamma = g;
	Printf("Gamma correction level %g\n", double(g));
}

CCMD(shaderenable)
{
	if (argv.argc() < 3)
	{
		Printf("Usage: shaderenable [name] [1/0/-1]\nState '-1' toggles the active shader state\n");
		return;
	}
	const FString name = argv[1];
	// Text without leading digits reads as 0 and so switches the shader off.
	const int state = int(strtoll(argv[2], nullptr, 10));
	bool found = false;
	for (PPCustomShaderDef &def : ppCustomShaderDefs)
	{
		if (def.name.Compare(name.GetText()) != 0) continue;
		found = true;
		// Each record toggles from its own state, so two of the same name, one on and one off,
		// swap. Values other than 0 and -1 switch on.
		def.enabled = state == -1 ? !def.enabled : state != 0;
	}
	if (!found)
		Printf("No shader named '%s' found\n", name.GetText());
	else if (state == -1)
		Printf("Toggled active state of all instances of %s\n", name.GetText());
	else
		Printf("Changed active state of all instances of %s to %s\n", name.GetText(),
		       state != 0 ? "On" : "Off");
}

CCMD(shaderuniform)
{
	if (argv.argc() < 3)
	{
		Printf("Usage: shaderuniform [shader name] [uniform name] [[value1 ..]]\n");
		return;
	}
	const FString shader = argv[1], uniformName = argv[2];
	// argc counts the command itself: 3 means shader and uniform names alone, which prints the
	// values instead of setting them.
	const bool setting = argv.argc() > 3;
	bool found = false;
	for (PPCustomShaderDef &def : ppCustomShaderDefs)
	{
		if (def.name.Compare(shader.GetText()) != 0) continue;
		found = true;
		// Reading goes through Get too, so asking for an unknown uniform adds it with zeros.
		PostProcessUniformValue &uniform = def.uniforms.Get(uniformName);
		if (!setting)
		{
			Printf("Shader '%s' uniform '%s': %f %f %f\n", shader.GetText(), uniformName.GetText(),
			       uniform.Values[0], uniform.Values[1], uniform.Values[2]);
			continue;
		}
		// Value i is argument 3 + i. With the single value 0.5, argc is 4, so the result is (0.5,
		// 0, 0) and the fourth component becomes 1 below.
		for (int i = 0; i < 3; i++)
			uniform.Values[i] = argv.argc() > 3 + i ? strtod(argv[3 + i], nullptr) : 0.0;
		uniform.Values[3] = 1.0;
	}
	if (!found)
		Printf("No shader named '%s' found\n", shader.GetText());
	else if (setting)
		Printf("Changed uniforms of %s named %s\n", shader.GetText(), uniformName.GetText());
}

CCMD(listshaders)
{
	for (unsigned i = 0; i < ppCustomShaderDefs.Size(); i++)
		Printf("Shader (%i): %s\n", int(i), ppCustomShaderDefs[i].name.GetText());
}

CCMD(listuniforms)
{
	if (argv.argc() < 2)
	{
		Printf("Usage: listuniforms [name]\n");
		return;
	}
	const FString name = argv[1];
	bool found = false;
	for (PPCustomShaderDef &def : ppCustomShaderDefs)
	{
		if (def.name.Compare(name.GetText()) != 0) continue;
		found = true;
		Printf("Shader '%s' uniforms:\n", name.GetText());
		TMapIterator<FString, PostProcessUniformValue> it(def.uniforms.Map);
		TMapIterator<FString, PostProcessUniformValue>::Pair *pair;
		while (it.Next(pair))
			Printf("  %s : %f %f %f\n", pair->Key.GetText(), pair->Value.Values[0], pair->Value.Values[1],
			       pair->Value.Values[2]);
	}
	if (!found) Printf("No shader named '%s' found\n", name.GetText());
}
