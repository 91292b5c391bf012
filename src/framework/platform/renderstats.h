// What the renderers count and time in each view, the statistics pages that show it
// ("rendertimes", "renderstats", "lightstats", "shadowmap", "gpu"), the `bench` report and the
// renderer commands that work on settings and definitions alone (`bumpgamma` and the custom
// post-process shader commands over the GLDEFS shader records).
#pragma once

#include <cstdint>

#include "framework/utility/fstring.h"
#include "framework/utility/dynarray.h"
#include "framework/utility/tmap.h"

// Timers in seconds: started by subtracting the time, stopped by adding it, only while
// renderTimingEnabled.
extern double rtBsp, rtClip, rtWallRender, rtWallSetup, rtFlatRender, rtFlatSetup, rtSpriteRender,
    rtSpriteSetup, rt2D, rtPresent, rtMainWait, rtWorkerTotal, rtAll, rtRender, rtSetup, rtPortal,
    rtDrawcalls, rtPostprocess, rtFinish;
extern int32_t rsWalls, rsWallSplits, rsWallTSplits, rsWallVertices, rsFlats, rsFlatPrimitives,
    rsFlatVertices, rsSprites, rsDecals, rsPortals, rsCommandBuffers;
extern int32_t lsWallsProcessed, lsWallsRendered, lsFlatsProcessed, lsFlatsRendered;
extern bool renderTimingEnabled;

// The shadow-map manager's figures of its last light upload.
extern double shadowUploadSeconds;
extern int32_t shadowLightCount, shadowMappedCount;
// The `gpu` page's text, built by the render back end once a frame while timing is active.
extern FString gpuTimingText;
extern bool gpuTimingRequested, gpuTimingActive;

void R_ResetRenderStats();
void V_UpdateRenderTimingFlag();
// Once per frame before it is presented: writes the benchmark report five seconds after `bench`.
void CheckBenchmark();
FString R_RenderStatsText();
FString R_LightStatsText();
FString R_RenderTimesText();

// One uniform of a custom post-process shader: its type and four values.
struct PostProcessUniformValue
{
	int32_t Type = 0;
	double Values[4] = {0, 0, 0, 0};
};

class PostProcessUniformMap
{
public:
	// The uniform of that name, added with type 0 and zero values when missing.
	PostProcessUniformValue &Get(const FString &name) { return Map[name]; }
	TMap<FString, PostProcessUniformValue> Map;
};

// A post-process shader a mod defines in GLDEFS.
struct PPCustomShaderDef
{
	FString target;
	FString shaderPath;
	int32_t shaderVersion = 330;
	FString name;
	bool enabled = false;
	PostProcessUniformMap uniforms;
	TMap<FString, FString> textures;
};

// Filled by the GLDEFS reader, one record per definition in order.
extern TDynArray<PPCustomShaderDef> ppCustomShaderDefs;

// A material shader a mod defines in GLDEFS for its textures: the lump of its material code, the
// built-in material shader (0-14) whose effect and light model it takes, and defines of its own.
// A material's shader index 15 + i draws with entry i.
struct UserShaderDesc
{
	FString shader;
	int32_t shaderType = 0;
	FString defines;
};

// Filled by the GLDEFS reader, one record per texture shader in order; read by the render device
// when it first draws with one.
extern TDynArray<UserShaderDesc> usershaders;

// The script class PPShader's natives (_PPShader): each acts on every definition of that name;
// a uniform's values become (x, y, z, 1) with the components not given at 0.
void PPShader_SetEnabled(const FString &shaderName, bool enable);
void PPShader_SetUniform1f(const FString &shaderName, const FString &uniformName, double value);
void PPShader_SetUniform2f(const FString &shaderName, const FString &uniformName, double a, double b);
void PPShader_SetUniform3f(const FString &shaderName, const FString &uniformName, double a, double b,
                           double c);
void PPShader_SetUniform1i(const FString &shaderName, const FString &uniformName, int value);
