// The GPU lightmap baker: takes the tiles of a bake that fit together on one 2048 x 2048 bake
// image, draws every surface of each into its tile's rectangle with a fragment shader that traces
// the level mesh's rays towards the surface's lights and the sun, resolves the four samples of
// each texel, blurs them (lm_blur) and copies each tile's rectangle into its page of the texture
// manager's lightmap array. Tiles that do not fit wait for a later bake.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "framework/rendering/levelmesh.h"
#include "framework/utility/fstring.h"
#include "vulkan/vulkanobjects.h"

class VulkanRenderDevice;

class VkLightmapper
{
public:
	static constexpr int BakeImageSize = 2048;
	static constexpr int DrawCapacity = 100000;
	static constexpr int VariantCount = 16;

	explicit VkLightmapper(VulkanRenderDevice *device);
	~VkLightmapper();

	// The mesh whose tiles are baked from now on; null detaches (before the mesh is freed).
	void AttachMesh(LevelMesh *mesh);
	LevelMesh *GetMesh() const { return Mesh; }
	// One bake of the tiles that need it and fit on the bake image, recorded into the frame's
	// transfer commands.
	void BakeTiles(const std::vector<AtlasTile *> &tiles);
	// At every frame start: the frame's draw records start over.
	void ResetFrameDraws();

	// Which of the 16 trace shaders a bake uses: 1 soft shadows and 2 ambient occlusion (both only
	// with ray queries), 4 sunlight (with a sun that has a colour), 8 bounced light.
	// The text before a lump of the baker: "#version 460" and the include extension; `extended`
	// adds the extensions of the level mesh's buffers and, with ray queries, of the ray query.
	static FString VersionBlock(bool extended, bool rayQuery);
	// Before "frag_raytrace.glsl": the extended block and the defines of a variant (bits 1 soft
	// shadows, 2 ambient occlusion, 4 sunlight, 8 bounce).
	static FString TraceVersionBlock(int variant, bool rayQuery);
	static int ChooseVariant(bool rayQuery, bool softShadows, bool ao, bool sunlight, bool bounce,
	                         const FVector3 &sunColor);

	// The "lightmapper" statistics: the last bake's time, the tiles it copied and their texels.
	double GetLastBakeMs() const { return LastBakeMs; }
	int GetLastTileCount() const { return LastTileCount; }
	uint32_t GetLastPixelCount() const { return LastPixelCount; }
	int GetBakeCount() const { return BakeCount; }

private:
	struct PlacedTile
	{
		AtlasTile *Tile;
		int X, Y;
		bool Rendered;
	};

	// The images, buffers and passes are made at the first bake: a device that never sees a
	// lightmapped level does without their 200 MB.
	void CreateObjects();
	void CreateBuffers();
	void CreateTracePass();
	void CreateBlurPass();
	void CreateTargets();
	VulkanPipeline *GetTracePipeline(int variant);
	void PlaceTiles(const std::vector<AtlasTile *> &tiles);
	void BindMeshDescriptors();
	void WriteSunUniforms();
	void DrawTileSurfaces(int variant);
	void ResolveSamples();
	void SmoothResult();
	void CopyToAtlas();

	VulkanRenderDevice *device;
	LevelMesh *Mesh = nullptr;
	bool useRayQuery = false;
	bool Created = false;

	std::vector<PlacedTile> Placed;
	TDynArray<int> SurfaceList;
	uint16_t UsedWidth = 0, UsedHeight = 0;

	std::unique_ptr<VulkanBuffer> UniformBuffer, UniformTransferBuffer;
	std::unique_ptr<VulkanBuffer> DrawCommandsBuffer, DrawConstantsBuffer;
	uint8_t *DrawCommands = nullptr;
	uint8_t *DrawConstants = nullptr;
	int FrameDrawCount = 0;

	std::unique_ptr<VulkanShader> TraceVertex, ScreenQuadVertex, BlurFragment[2];
	std::unique_ptr<VulkanShader> TraceFragment[VariantCount];
	std::unique_ptr<VulkanDescriptorSetLayout> TraceSetLayout0, TraceSetLayout1;
	std::unique_ptr<VulkanPipelineLayout> TraceLayout;
	std::unique_ptr<VulkanRenderPass> TraceRenderPass;
	std::unique_ptr<VulkanPipeline> TracePipelines[VariantCount];
	std::unique_ptr<VulkanDescriptorPool> TracePool;
	std::unique_ptr<VulkanDescriptorSet> TraceSet0, TraceSet1;

	std::unique_ptr<VulkanDescriptorSetLayout> BlurSetLayout;
	std::unique_ptr<VulkanPipelineLayout> BlurLayout;
	std::unique_ptr<VulkanRenderPass> BlurRenderPass;
	std::unique_ptr<VulkanPipeline> BlurPipelines[2];
	std::unique_ptr<VulkanDescriptorPool> BlurPool;
	std::unique_ptr<VulkanSampler> BlurSampler;
	std::unique_ptr<VulkanDescriptorSet> BlurSets[2];

	std::unique_ptr<VulkanImage> TraceImage, ResolveImage, BlurImage;
	std::unique_ptr<VulkanImageView> TraceView, ResolveView, BlurView;
	std::unique_ptr<VulkanFramebuffer> TraceFramebuffer, ResolveFramebuffer, BlurFramebuffer;

	double LastBakeMs = 0.0;
	int LastTileCount = 0;
	uint32_t LastPixelCount = 0;
	int BakeCount = 0;
};
