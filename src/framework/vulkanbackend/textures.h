// The device's pictures: images with their layout (VkImageResource, VkImageTransition), hardware
// textures (uploaded pixels or a CPU-writable canvas), the sampler table, the texture manager's
// list with its null texture, and the bindless descriptor array every draw reaches textures by.
#pragma once

#include <list>
#include <map>
#include <memory>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "framework/textures/hardwaretexture.h"
#include "framework/textures/material.h"
#include "vulkan/vulkanbuilders.h"
#include "vulkan/vulkancommands.h"

class VulkanRenderDevice;
class FGameTexture;
class FCanvasTexture;
class VkRenderBuffers;

class VkImageResource
{
public:
	~VkImageResource();
	// Hands the objects to the frame delete list; the layout becomes undefined.
	void Reset(VulkanRenderDevice *device);

	std::unique_ptr<VulkanImage> Image;
	std::unique_ptr<VulkanImageView> View;
	// The depth aspect alone, for sampling a depth-stencil image.
	std::unique_ptr<VulkanImageView> DepthOnlyView;
	std::unique_ptr<VulkanFramebuffer> Framebuffer;
	// The scene passes' framebuffers over this image, by the render target key's 16 bytes.
	std::map<std::pair<uint64_t, uint64_t>, std::unique_ptr<VulkanFramebuffer>> RSFramebuffers;
	VkImageLayout Layout = VK_IMAGE_LAYOUT_UNDEFINED;
	VkImageAspectFlags AspectMask = VK_IMAGE_ASPECT_COLOR_BIT;
};

// Layout changes of several images in one barrier, with the access masks and stages each layout
// implies.
class VkImageTransition
{
public:
	VkImageTransition &AddImage(VkImageResource *image, VkImageLayout targetLayout, bool undefinedSrcLayout,
	                            int baseMipLevel = 0, int levelCount = 1);
	void Execute(VulkanCommandBuffer *cmd);

	// The access mask and the stage of an image leaving that layout, and of one entering it; a
	// layout the table has no row for on that side is a fatal error.
	static void SrcLayoutMasks(VkImageLayout layout, VkAccessFlags &access, VkPipelineStageFlags &stage);
	static void DstLayoutMasks(VkImageLayout layout, VkAccessFlags &access, VkPipelineStageFlags &stage);

private:
	PipelineBarrier barrier;
	VkPipelineStageFlags srcStageMask = 0;
	VkPipelineStageFlags dstStageMask = 0;
	bool needbarrier = false;
};

class VkHardwareTexture : public IHardwareTexture
{
public:
	VkHardwareTexture(VulkanRenderDevice *device, int numchannels);
	~VkHardwareTexture() override;

	void AllocateBuffer(int width, int height, int texelSize) override;
	uint8_t *MapBuffer() override;
	unsigned int CreateTexture(const unsigned char *pixels, int width, int height, int index,
	                           bool mipmap) override;

	// The image of a texture, uploaded on first use (the null texture when it has none), with the
	// empty one-pixel frame when this copy is the framed one (UploadFlags holds CTF_AddBorder).
	VkImageResource *GetImage(FTexture *tex, int translation);
	VkImageResource *GetImage() { return &mImage; }
	// Whether this is a software canvas: a linear image the CPU writes through MapBuffer.
	bool IsSoftwareCanvas() const { return BufferPitch > 0 && mImage.Image != nullptr; }
	// A wipe picture: the current output picture copied into a B8G8R8A8 image of its own (black
	// when there is no picture yet), rows as the picture stores them (bottom first).
	void CreateWipeTexture(int width, int height, const char *name);
	// A camera texture's render target: made on first use at that size (R32G32B32A32 float for a
	// floating-point canvas, else R8G8B8A8), left in shader-read layout.
	VkImageResource *GetCanvasImage(int width, int height, bool floatFormat);
	VkFormat GetCanvasFormat() const { return mCanvasFormat; }
	// Its depth-stencil image in the render buffers' format, made on first use.
	VkImageResource *GetDepthStencil();
	// Drops the GPU side (the texture manager's reset, or the device going away).
	void Reset();
	void DetachDevice() { Device = nullptr; }
	// The bindless index of the image with the sampler of that clamp mode, registered once per
	// descriptor reset.
	int GetBindlessIndex(int clampMode);

	VulkanRenderDevice *Device = nullptr;
	std::list<VkHardwareTexture *>::iterator it;
	int TexelSize = 4;
	int Width = 0, Height = 0;
	int UploadFlags = 0;

private:
	void CreateImage(int w, int h, int pixelsize, VkFormat format, const void *pixels, bool mipmap);

	VkImageResource mImage;
	VkImageResource mDepthStencil;
	VkFormat mCanvasFormat = VK_FORMAT_R8G8B8A8_UNORM;
	uint8_t *mappedSWFB = nullptr;
	int BindlessIndex[12] = {};
	int BindlessReset[12] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
};

// A material on this device: its layers reach the shaders as consecutive bindless entries.
class VkMaterial : public FMaterial
{
public:
	VkMaterial(VulkanRenderDevice *device, FGameTexture *tex, int scaleFlags);
	~VkMaterial() override;
	void ReleaseDescriptors() override;

	// The clamp mode the texture's use forces: the software canvas draws unfiltered and
	// repeated (5), warped and user-shaded textures wrap (0 for clamp modes below 4).
	int GetEffectiveClampMode(int clampMode) const;
	// The first of the layers' bindless indices for that clamp mode and translation.
	int GetBindlessIndex(int clampMode, int translation);

	VulkanRenderDevice *Device = nullptr;
	std::list<VkMaterial *>::iterator it;

protected:
	IHardwareTexture *GetHardwareLayer(FTexture *tex, int translation, int scaleFlags) override;

private:
	struct FDescriptorEntry
	{
		int ClampMode, Translation, Index, ResetCount;
	};
	std::vector<FDescriptorEntry> Entries;
};

// Which sampler a material layer takes for a draw's clamp mode: the draw's (or the layer's own)
// clamp row, or the layer filter row of a layer that names its own filter.
int VkMaterialLayerSampler(const FMaterialLayer &layer, int clampMode);

// How an Intel GPU's driver samples: on a listed device anisotropy is kept only where both
// filters are linear; on any other Intel device the layer filter rows minify with nearest
// filtering and the mipmaps are never blended between nearest texels (filter 6 is taken as 5).
enum class VkIntelSamplerRule
{
	None,   // not an Intel device
	Listed, // a listed device id (with its driver version)
	Other,  // any other Intel device
};
VkIntelSamplerRule VkIntelSamplerRuleOf(uint32_t vendorId, uint32_t deviceId, uint32_t driverVersion);
// The anisotropy of the filtered rows: gl_texture_filter_anisotropic, or below 1 the device's
// default, 8 on a discrete GPU, none on a processor and 4 on any other.
float VkDefaultAnisotropy(float setting, VkPhysicalDeviceType type);

class VkSamplerManager
{
public:
	// The material rows by clamp mode: 0-3 filtered and mipmapped (repeat, clamp x, clamp y,
	// clamp both), 4 clamped both without mipmaps (2D pictures, coronas), 5-8 the same four
	// address pairs unfiltered (5 also the software canvas), 9 camera textures; 10 and 11 the
	// rows of a material layer that names its own filter (nearest or linear close up).
	static constexpr int NumSamplers = 12;
	static constexpr int NumClampModes = 10;
	static constexpr int CameraClampMode = 9;
	static constexpr int LayerSamplerBase = 10;
	explicit VkSamplerManager(VulkanRenderDevice *device);
	void SetTextureFilterMode();
	VulkanSampler *Get(int index);
	// The sampler of a material layer that names its own filter (a user shader's texture: 0
	// nearest, 1 linear), repeating and mipmapped whatever gl_texture_filter says.
	VulkanSampler *GetLayerSampler(int filter) { return Get(LayerSamplerBase + (filter != 0 ? 1 : 0)); }
	// Nearest or linear with clamp to edge: the present and post-process inputs.
	VulkanSampler *Get(bool linear) { return linear ? PPLinear.get() : PPNearest.get(); }
	// The scene's own images, clamped: the shadow map unfiltered, the lightmap pages filtered
	// within and between texels, the depth pyramid's levels.
	VulkanSampler *GetShadowmapSampler() { return ShadowmapSampler.get(); }
	VulkanSampler *GetLightmapSampler() { return LightmapSampler.get(); }
	VulkanSampler *GetZMinMaxSampler() { return ZMinMaxSampler.get(); }
	// The light probes' maps.
	VulkanSampler *GetIrradiancemapSampler() { return IrradiancemapSampler.get(); }
	VulkanSampler *GetPrefiltermapSampler() { return PrefiltermapSampler.get(); }
	VulkanSampler *GetNearestRepeat() { return PPNearestRepeat.get(); }

	// What the material rows were last made with: the filter row, the anisotropy of the filtered
	// rows (1 for none), the layer rows' minification and the device's rule.
	struct FMaterialSettings
	{
		int Filter = 0;
		float Anisotropy = 1.0f;
		VkFilter LayerMinFilter = VK_FILTER_LINEAR;
		VkIntelSamplerRule Intel = VkIntelSamplerRule::None;
	};
	const FMaterialSettings &GetMaterialSettings() const { return Settings; }

private:
	void CreateSamplers();
	VulkanRenderDevice *device;
	std::unique_ptr<VulkanSampler> Samplers[NumSamplers];
	std::unique_ptr<VulkanSampler> PPNearest, PPLinear, PPNearestRepeat;
	std::unique_ptr<VulkanSampler> ShadowmapSampler, LightmapSampler, ZMinMaxSampler;
	std::unique_ptr<VulkanSampler> IrradiancemapSampler, PrefiltermapSampler;
	FMaterialSettings Settings;
};

class VkTextureManager
{
public:
	explicit VkTextureManager(VulkanRenderDevice *device);
	~VkTextureManager();

	void AddTexture(VkHardwareTexture *texture);
	void RemoveTexture(VkHardwareTexture *texture);
	int GetTextureCount() const { return int(Textures.size()); }
	// The hardware texture of a texture and translation, made on first use; a game texture's is
	// its picture's. A sprite's framed copy (CTF_AddBorder in `scaleFlags`) is a copy of its own.
	VkHardwareTexture *GetTexture(FTexture *tex, int translation, int scaleFlags = 0);
	VkHardwareTexture *GetGameTexture(FGameTexture *tex, int translation)
	{
		return GetTexture(tex != nullptr ? tex->GetTexture() : nullptr, translation);
	}
	// The copy of a texture and translation the device holds, without making or uploading one;
	// null when it has none.
	VkHardwareTexture *FindTexture(const FTexture *tex, int translation, int scaleFlags = 0) const;
	// A camera texture's render target of its size (float with its HDR flag), made black on
	// first use; every game texture over that canvas samples it.
	VkHardwareTexture *GetCanvasTexture(FCanvasTexture *canvas);
	// The CPU-writable copy of a camera texture that the software renderer fills, made on first
	// use; while it exists, the game textures over that canvas sample it instead of the render
	// target. Dropping it (the device drawing the canvas itself again) tells whether it existed.
	VkHardwareTexture *GetSoftwareCanvasPicture(FCanvasTexture *canvas);
	bool DropSoftwareCanvasPicture(FCanvasTexture *canvas);
	VkImageResource *GetNullTexture() { return &NullTexture; }
	// The dynamic lights' shadow map: `gl_shadowmap_quality` texels wide, one row for each of the
	// 1024 light slots, R32_SFLOAT; zero until the shadow-map pass draws it.
	VkImageResource *GetShadowmap() { return &Shadowmap; }
	// At each frame start: a map of another width than `gl_shadowmap_quality` is made anew (the
	// old one through the frame's delete list).
	void CheckShadowmap();
	// The baked lightmap pages: a 2D array of `count` + 1 layers (the last one for the moving
	// surfaces' tiles), RGBA half floats, kept in the shader-read layout between bakes. `pixels`
	// (4 halves a texel, page after page) fill the first `count` layers when it holds them all;
	// otherwise they start black. The same size and count with no pixels changes nothing.
	void CreateLightmap(int size, int count, TDynArray<uint16_t> &&pixels);
	VkImageResource *GetLightmap() { return &Lightmap; }
	int GetLightmapSize() const { return LightmapSize; }
	int GetLightmapCount() const { return LightmapCount; }
	// One layer's texels (size² × 4 halves) into `buffer`: waits for the GPU. Nothing for a layer
	// the array does not have.
	void DownloadLightmap(int layer, uint16_t *buffer);
	// The light probes' maps, sampled through the fixed set: cube arrays (6 layers a probe, a
	// count rounded up to whole probes) of RGBA half floats, the irradiance map of one level and
	// the prefiltered environment of five, each level half the size of the one before (at least
	// 1). `pixels` (3 halves a texel, red, green and blue; layer after layer, level after level)
	// fill them when they hold every texel, and are then emptied; otherwise the maps start black.
	// The same size and count with no pixels changes nothing. Both are black from the start.
	void CreateIrradiancemap(int size, int count, TDynArray<uint16_t> &&pixels);
	void CreatePrefiltermap(int size, int count, TDynArray<uint16_t> &&pixels);
	VkImageResource *GetIrradiancemap() { return &Irradiancemap; }
	VkImageResource *GetPrefiltermap() { return &Prefiltermap; }
	static constexpr int PrefiltermapLevels = 5;
	// Frees the GPU side of every texture (shutdown); the textures themselves stay valid.
	void Deinit();
	// Drops the images of a game texture whose pixels changed; the next draw uploads them.
	void ReleaseGameTexture(FGameTexture *tex);
	// The precache's release: every copy of a picture of `textures` whose (picture, translation)
	// `used` does not name loses its image, through the frame's delete list; a translated one is
	// also removed. The pictures that lost one.
	std::unordered_set<FTexture *> ReleaseUnusedTextures(const std::vector<FTexture *> &textures,
	                                                     const std::set<std::pair<FTexture *, int>> &used);

private:
	VulkanRenderDevice *device;
	std::list<VkHardwareTexture *> Textures;
	std::unordered_map<FCanvasTexture *, std::unique_ptr<VkHardwareTexture>> CanvasTextures;
	std::unordered_map<FCanvasTexture *, std::unique_ptr<VkHardwareTexture>> SoftwareCanvasPictures;
	struct GameTextureEntry
	{
		FTexture *Texture;
		int Translation;
		std::unique_ptr<VkHardwareTexture> Hw;
		int Flags = 0;
	};
	std::vector<GameTextureEntry> GameTextures;
	VkImageResource NullTexture;
	VkImageResource Shadowmap;
	void CreateShadowmap();
	VkImageResource Lightmap;
	int LightmapSize = 0, LightmapCount = 0;
	struct FProbeMap
	{
		VkImageResource *Map;
		int *Size, *Count;
		int Levels;
		const char *ImageName, *ViewName, *StagingName;
	};
	void CreateProbeMap(const FProbeMap &which, int size, int count, TDynArray<uint16_t> &&pixels);
	VkImageResource Irradiancemap;
	int IrradiancemapSize = 0, IrradiancemapCount = 0;
	VkImageResource Prefiltermap;
	int PrefiltermapSize = 0, PrefiltermapCount = 0;
};

class VkDescriptorSetManager
{
public:
	static constexpr int MaxBindlessTextures = 16536;

	explicit VkDescriptorSetManager(VulkanRenderDevice *device);
	~VkDescriptorSetManager();

	// The index under which a draw reaches (view, sampler) through the bindless array. When the
	// array is full the GPU is waited for, the array starts over and the entry goes in first.
	int AddBindlessTextureIndex(VulkanImageView *imageview, VulkanSampler *sampler,
	                            VkImageLayout layout = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
	// Writes the queued entries (before every submission).
	void UpdateBindlessDescriptorSet();
	// Forgets every entry (textures or samplers changed); the indices are handed out anew.
	void ResetHWTextureSets();
	// Bumped by every reset, so cached indices know they are stale.
	int GetResetCount() const { return ResetCount; }
	// The live materials, whose cached entries a reset drops; the device going first leaves them
	// without one.
	void AddMaterial(VkMaterial *material);
	void RemoveMaterial(VkMaterial *material);
	// The device ends: its materials go, leaving their textures' slots empty.
	void DeleteMaterials();
	template <typename F> void ForEachMaterial(F &&visit)
	{
		for (VkMaterial *material : Materials)
			visit(material);
	}
	void Deinit();
	int GetNextBindlessIndex() const { return NextBindlessIndex; }

	VulkanDescriptorSetLayout *GetBindlessLayout() { return BindlessLayout.get(); }
	VulkanDescriptorSet *GetBindlessSet() { return BindlessSet.get(); }

	// The render state's buffer set: five dynamic uniform windows (viewpoint, matrices, surface
	// uniforms, lights, fog balls) and the bones; written once the buffers exist.
	void Init();
	VulkanDescriptorSetLayout *GetRSBufferLayout() { return RSBufferLayout.get(); }
	// The fixed set (set 0): shadow map, lightmap, linear depth, irradiance and prefilter maps,
	// then the level mesh's ray data: its acceleration structure with ray queries, else its
	// node, vertex and index buffers. Written each frame: into the same set while `unheld` (no
	// command buffer recorded or in flight has it bound), else into a new one, the old one
	// through the delete list.
	void UpdateFixedSet(bool unheld = false);
	// The fixed sets made, counted.
	int FixedSetsMade = 0;
	VulkanDescriptorSetLayout *GetFixedLayout() { return FixedLayout.get(); }
	VulkanDescriptorSet *GetFixedSet() { return FixedSet.get(); }
	int GetFixedBindingCount() const { return FixedBindingCount; }
	VulkanDescriptorSet *GetRSBufferSet() { return RSBufferSet.get(); }
	// The level-mesh draws' set 1: the viewpoint and matrix windows (dynamic), the mesh's uniform
	// and light-uniform records, the scene's light tiles, the fog balls (dynamic) and the bones.
	// Written at each frame start, after the mesh and the render buffers are made for the frame.
	// It, the light-tile set and the pyramid's sets come once for each render buffer set (the
	// screen's and the savegame picture's), each over that set's own tiles and depth.
	void UpdateLevelMeshSet();
	VulkanDescriptorSetLayout *GetLevelMeshLayout() { return LevelMeshLayout.get(); }
	VulkanDescriptorSet *GetLevelMeshSet(VkRenderBuffers *buffers)
	{
		return LevelMeshSets[GroupOf(buffers)].get();
	}
	// The light-tile pass's set (the depth pyramid's last level as a storage image, the level
	// mesh's dynamic lights, the light tiles) and the pyramid's six sets (0 the scene depth, k
	// level k - 1); written at each frame start with the level-mesh set.
	void UpdateLightTileSets();
	VulkanDescriptorSetLayout *GetLightTilesLayout() { return LightTilesLayout.get(); }
	VulkanDescriptorSet *GetLightTilesSet(VkRenderBuffers *buffers)
	{
		return LightTilesSets[GroupOf(buffers)].get();
	}
	VulkanDescriptorSetLayout *GetZMinMaxLayout() { return ZMinMaxLayout.get(); }
	VulkanDescriptorSet *GetZMinMaxSet(VkRenderBuffers *buffers, int level)
	{
		return ZMinMaxSets[GroupOf(buffers)][level].get();
	}

private:
	VulkanRenderDevice *device;
	std::unique_ptr<VulkanDescriptorSetLayout> LevelMeshLayout;
	// 0 the screen's render buffers, 1 the savegame picture's.
	static constexpr int BufferGroups = 2;
	int GroupOf(VkRenderBuffers *buffers);
	VkRenderBuffers *BuffersOf(int group);
	std::unique_ptr<VulkanDescriptorPool> LevelMeshPool;
	std::unique_ptr<VulkanDescriptorSet> LevelMeshSets[BufferGroups];
	std::unique_ptr<VulkanDescriptorSetLayout> RSBufferLayout;
	std::unique_ptr<VulkanDescriptorPool> RSBufferPool;
	std::unique_ptr<VulkanDescriptorSet> RSBufferSet;
	std::list<VkMaterial *> Materials;
	std::unique_ptr<VulkanDescriptorSetLayout> FixedLayout;
	std::unique_ptr<VulkanDescriptorPool> FixedPool;
	std::unique_ptr<VulkanDescriptorSet> FixedSet;
	int FixedBindingCount = 0;
	std::unique_ptr<VulkanDescriptorSetLayout> BindlessLayout;
	std::unique_ptr<VulkanDescriptorPool> BindlessPool;
	std::unique_ptr<VulkanDescriptorSet> BindlessSet;
	std::unique_ptr<VulkanDescriptorSetLayout> LightTilesLayout;
	std::unique_ptr<VulkanDescriptorPool> LightTilesPool;
	std::unique_ptr<VulkanDescriptorSet> LightTilesSets[BufferGroups];
	std::unique_ptr<VulkanDescriptorSetLayout> ZMinMaxLayout;
	std::unique_ptr<VulkanDescriptorPool> ZMinMaxPool;
	std::unique_ptr<VulkanDescriptorSet> ZMinMaxSets[BufferGroups][6];
	WriteDescriptors Writes;
	int NextBindlessIndex = 0;
	int ResetCount = 0;
};
