// The pictures after the scene: the render buffers' pipeline images (the picture the 2D list and
// the software canvas are drawn into, stored bottom row first), the present pass that takes the
// current one to the swap chain or to a screenshot with gamma, contrast, saturation and dither,
// and the copies back to the CPU.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "framework/platform/framebuffer.h"
#include "framework/vulkanbackend/pprenderstate.h"
#include "framework/vulkanbackend/textures.h"

class VulkanRenderDevice;

class VkRenderBuffers
{
public:
	explicit VkRenderBuffers(VulkanRenderDevice *device);
	~VkRenderBuffers();

	// Remakes the pipeline images when the size changed (the old ones through the delete list),
	// and the scene images when the size or the sample count changed.
	void BeginFrame(int width, int height);
	int GetWidth() const { return mWidth; }
	int GetHeight() const { return mHeight; }
	int GetSceneSamples() const { return int(mSamples); }

	// The largest power of two up to gl_multisample (0 to 64) that the device has for colour,
	// depth and stencil alike; at least 1.
	static VkSampleCountFlagBits GetBestSampleCount(int requested, VkSampleCountFlags colorCounts,
	                                                VkSampleCountFlags depthCounts,
	                                                VkSampleCountFlags stencilCounts);
	// The depth-stencil format: the preferred one when the check says it can be made, else
	// D32_SFLOAT_S8_UINT, else none (VK_FORMAT_UNDEFINED).
	static VkFormat ChooseDepthStencilFormat(VkFormat preferred,
	                                         const std::function<bool(VkFormat)> &supported);

	// Half floats: the passes between the scene and the present keep what is brighter than white
	// (bloom, exposure and the tone maps work on it) and finer steps than a byte.
	static constexpr VkFormat PipelineFormat = VK_FORMAT_R16G16B16A16_SFLOAT;
	static constexpr VkFormat SceneColorFormat = VK_FORMAT_R16G16B16A16_SFLOAT;
	VkImageResource PipelineImage[2];
	// Each pipeline image is cleared black before anything first draws into it or reads it. The
	// image the postprocess does not hold as current is cleared only when a frame first turns to
	// it (a post-process pass, a screenshot): a software frame never does, and its pages (16 MB
	// at 1920x1080) stay untouched.
	void PreparePipelineImage(int index);
	bool PipelineImageCleared(int index) const { return !mPipelineImageUncleared[index]; }
	VkImageResource SceneColor;
	VkImageResource SceneDepthStencil;
	// The scene's second and third colour attachments while the render state draws into more
	// than one (the fog over each pixel and its normal, for ambient occlusion), and the depth as
	// distance from the eye, one sample, made by the linear-depth pass.
	VkImageResource SceneFog;
	VkImageResource SceneNormal;
	VkImageResource SceneLinearDepth;
	static constexpr VkFormat SceneFogFormat = VK_FORMAT_R8G8B8A8_UNORM;
	static constexpr VkFormat SceneLinearDepthFormat = VK_FORMAT_R32_SFLOAT;
	VkFormat SceneNormalFormat = VK_FORMAT_A2R10G10B10_UNORM_PACK32;
	VkFormat SceneDepthStencilFormat = VK_FORMAT_D24_UNORM_S8_UINT;
	// The 2D list's stencil over the pipeline images (one sample, their size, made with them).
	VkImageResource Screen2DStencil;
	// The lights of each 64 x 64 pixel tile of the picture, which level-mesh draws read (made
	// with the pipeline images).
	std::unique_ptr<VulkanBuffer> SceneLightTiles;
	static constexpr size_t LightTileRecordSize = 1040;
	static constexpr int LightTileSize = 64;
	// The nearest and farthest distance from the eye of the scene depth, level 0 at half the
	// picture's size rounded up to whole tiles, each level half the one before, so that a texel of
	// the last one covers one light tile (made with the pipeline images).
	static constexpr int ZMinMaxLevels = 6;
	static constexpr VkFormat ZMinMaxFormat = VK_FORMAT_R32G32_SFLOAT;
	VkImageResource SceneZMinMax[ZMinMaxLevels];
	// The size of a pyramid level for a picture of width x height.
	static int ZMinMaxWidth(int width, int level) { return RoundToTiles(width) >> (level + 1); }
	static int ZMinMaxHeight(int height, int level) { return RoundToTiles(height) >> (level + 1); }
	static int LightTileCount(int pixels) { return (pixels + LightTileSize - 1) / LightTileSize; }
	// A pyramid level's framebuffer, made at its first use with the depth min/max render pass.
	VulkanFramebuffer *GetZMinMaxFramebuffer(int level);
	// Bumped whenever the images are made anew, so that framebuffers over them are remade.
	int Generation = 0;

private:
	void CreateScene(int width, int height, VkSampleCountFlagBits samples);
	void CreateSceneZMinMax(int width, int height);
	void CreateSceneLightTiles(int width, int height);
	static int RoundToTiles(int pixels) { return LightTileCount(pixels) * LightTileSize; }

	VulkanRenderDevice *device;
	int mWidth = 0, mHeight = 0;
	VkSampleCountFlagBits mSamples = VK_SAMPLE_COUNT_1_BIT;
	bool mPipelineImageUncleared[2] = {};
};

// The present pass's uniforms, pushed as they stand.
struct PresentUniforms
{
	float InvGamma = 1.0f;
	float Contrast = 1.0f;
	float Brightness = 0.0f;
	float Saturation = 1.0f;
	int32_t GrayFormula = 0;
	int32_t WindowPositionParity = 0;
	float UVScale[2] = {1.0f, 1.0f};
	float UVOffset[2] = {0.0f, 0.0f};
	float ColorScale = 0.0f;
	int32_t HdrMode = 0;
};
static_assert(sizeof(PresentUniforms) == 48);

// What of the present shader a frame needs: the grade (contrast, brightness, saturation, gamma and
// the HDR curve) unless every setting is the identity, the dither unless ColorScale is 0. Each
// combination is a pipeline of its own, the unused steps specialised away.
enum EPresentVariant
{
	PV_Graded = 1,
	PV_Dithered = 2,
	PV_Full = PV_Graded | PV_Dithered,
};
int PresentVariantFor(const PresentUniforms &uniforms);

// The uniforms from the CVars: with gamma the display settings, else the identity.
PresentUniforms MakePresentUniforms(bool applyGamma, bool screenshot, float screenWidth, float screenHeight,
                                    float bufferWidth, float bufferHeight, bool hdrSurface);

class VkPostprocess
{
public:
	explicit VkPostprocess(VulkanRenderDevice *device);
	~VkPostprocess();

	// The image the 2D list and the canvas draw into.
	VkImageResource *GetCurrentImage() { return &device_buffers()->PipelineImage[mCurrentImage]; }
	// The image a pass writes next, and the swap once it has. Both end the render state's pass
	// when the image they turn to is still to be cleared.
	VkImageResource *GetNextImage();
	int GetCurrentImageIndex() const { return mCurrentImage; }
	void SwapPipelineImages();
	// What the post-process passes share on this device, made at their first draw.
	VkPPResources *GetPPResources();
	void SetActiveRenderTarget() {}
	// The present shader over the current picture into the acquired swap-chain image (or, for a
	// screenshot, into the next pipeline image, which becomes the current one).
	void DrawPresentTexture(const IntRect &box, bool applyGamma, bool screenshot);
	// The present pass's descriptor sets made, counted.
	int PresentSetsMade = 0;
	// The current picture scaled into an image of its own, left in transfer-source layout.
	void BlitCurrentToImage(VkImageResource *dest, VkImageLayout finalLayout);
	// The software renderer's scene: the callback draws the canvas into the current picture, then
	// the chain's second stage runs over it.
	void PostProcessScene(int fixedcm, float flash, const std::function<void()> &afterBloomDrawEndScene2D);
	// The hardware scene: the scene colour (resolved when multisampled) becomes the current
	// picture, the callback draws over it, then the chain's second stage runs.
	void PostProcessHardwareScene(int fixedcm, float flash,
	                              const std::function<void()> &afterBloomDrawEndScene2D);
	// The chain's second stage over the current picture (tone map, colormap, lens, anti-aliasing).
	void RenderStage2(int fixedcm, float flash);
	// Where the mods' post-process shaders draw in the current buffers' picture.
	IntRect HookArea();
	// Present passes and framebuffers depend on the swap chain's format and images.
	void ResetSwapChainTargets();
	// Off, every present runs the whole formula (tests set the two pictures side by side).
	bool PresentVariants = true;
	// Whether the next present could copy a picture of this many bytes a texel into the window
	// and draw only parts of the current picture over it: the swap chain takes copies in the
	// canvas's layout of bytes, the window shows the picture at its size with nothing between
	// (no letterbox, no scaling, every display setting the identity, no dither, no "screen" pass).
	bool CanPresentByCopy(int texelBytes);
	// The next present copies `canvas` (a linear image of the picture's size) or `buffer` (its
	// texels, 4 bytes each, rows from the top) into the swap-chain image, then runs the present
	// shader only over the `count` rectangles (screen pixels) of the current picture. With
	// `kept` the window's pixels in the rectangles are kept for the next such present, and
	// those of the rectangles marked in it copied from the last kept ones in place of the
	// present shader.
	void SetCopiedPresent(VulkanImage *canvas, VulkanBuffer *buffer, const IntRect *rects, int count,
	                      const bool *kept = nullptr);
	// Whether the last copied present kept its rectangles' pixels and nothing was presented
	// since in another way.
	bool HasKeptParts() const { return mKeptParts.Valid; }
	static constexpr int MaxCopiedRects = 16;
	// The scene images back where the scene draws into them: colour, fog and normal as colour
	// attachments, depth-stencil as its attachment, linear depth for reading; their contents
	// dropped when `undefinedSrcLayout`.
	void ImageTransitionScene(bool undefinedSrcLayout);
	// After the view's opaque geometry: its depth as distances from the eye, then the ambient
	// occlusion laid over the scene colour (m5: the projection's vertical scale).
	void RenderLinearDepth();
	void AmbientOccludeScene(float m5);
	// The shadow map drawn from the light buffers just uploaded, then left for the scene to read.
	void UpdateShadowMap(int nodesCount);

private:
	VkRenderBuffers *device_buffers();
	enum class EPresentLoad
	{
		Clear,
		// The picture covers the whole target: nothing to clear.
		Covering,
		// The target already holds the picture (copied in): kept, drawn over in parts.
		Keep,
	};
	VulkanRenderPass *GetPresentPass(VkFormat format, bool toSwapChain,
	                                 EPresentLoad load = EPresentLoad::Clear);
	// The copy and the present shader over the copied present's rectangles; false when the swap
	// chain no longer fits it.
	bool DrawCopiedPresent(VulkanCommandBuffer *cmd, const IntRect &box, VulkanDescriptorSet *set,
	                       const PresentUniforms &uniforms);
	VulkanPipeline *GetPresentPipeline(VkFormat format, bool toSwapChain, int variant);

	VulkanRenderDevice *device;
	int mCurrentImage = 0;
	std::unique_ptr<VkPPResources> PPResources;
	VkImageResource DitherTexture;
	std::unique_ptr<VulkanDescriptorSetLayout> PresentSetLayout;
	std::unique_ptr<VulkanPipelineLayout> PresentPipelineLayout;
	std::unique_ptr<VulkanDescriptorPool> PresentPool;
	// The present pass's set for each pipeline image of a picture, kept while the images are
	// the same: a set made and freed every frame costs a small frame more than its copy on a
	// software device (lavapipe maps and unmaps memory for each).
	struct PresentSet
	{
		std::unique_ptr<VulkanDescriptorSet> Set;
		VkRenderBuffers *Buffers = nullptr;
		int Generation = -1;
		bool Linear = false;
	};
	PresentSet PresentSets[2][2];
	VulkanDescriptorSet *GetPresentSet(VkRenderBuffers *buffers, int image, bool linear);
	struct PresentTarget
	{
		std::unique_ptr<VulkanRenderPass> RenderPass;
		// The same pass without the clear, for a picture that covers the whole target.
		std::unique_ptr<VulkanRenderPass> CoveringRenderPass;
		// The same over a target that already holds the picture.
		std::unique_ptr<VulkanRenderPass> KeepingRenderPass;
		std::unique_ptr<VulkanPipeline> Pipeline[PV_Full + 1];
	};
	std::map<std::pair<int, bool>, PresentTarget> PresentTargets;
	std::unique_ptr<VulkanFramebuffer> ScreenshotFramebuffer[2];
	int ScreenshotGeneration = -1;
	struct CopiedPresent
	{
		bool Active = false;
		VulkanImage *Canvas = nullptr;
		VulkanBuffer *Buffer = nullptr;
		IntRect Rects[MaxCopiedRects];
		int Count = 0;
		bool Keeping = false;
		bool Kept[MaxCopiedRects] = {};
	} mCopied;
	// The window's pixels in a copied present's rectangles, at their places.
	struct KeptParts
	{
		bool Valid = false;
		std::unique_ptr<VulkanBuffer> Buffer;
		size_t Size = 0;
	} mKeptParts;
	// The rectangles not kept from the swap-chain image `target` into the kept parts, or
	// (`restore`) the kept ones back from them.
	void CopyKeptParts(VulkanCommandBuffer *cmd, VkImage target, bool restore);
	VkRenderBuffers *ScreenshotBuffers = nullptr;
};
