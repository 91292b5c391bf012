// VulkanRenderDevice: the render device over the window's Vulkan surface. It owns the logical
// device and every manager of the back end (submission and the swap chain, textures, samplers
// and the bindless set, shaders, the pipeline cache, the 2D render state), runs the frame loop
// (BeginFrame, drawing, PresentFrame) and serves screenshots and the software canvas.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "framework/drawing2d/drawlist2d.h"
#include "framework/platform/window.h"
#include "framework/utility/fstring.h"
#include "framework/utility/dynarray.h"

class VulkanDevice;
class VulkanBuffer;
class VulkanInstance;
class VulkanSurface;
class VkCommandBufferManager;
class VkSwapChainManager;
class VkTextureManager;
class VkHardwareTexture;
class FDrawList2D;
class VkSamplerManager;
class VkDescriptorSetManager;
class VkShaderManager;
class VkRenderPassManager;
class VkRenderBuffers;
class VkPostprocess;
class VkRenderState;
class VkBufferManager;
class VkLevelMesh;
class VkLightmapper;
class VkMaterial;
struct VkPipelineStateKey;
class FGameTexture;
class IBuffer;
struct VertexAttributeDesc;
class IHardwareTexture;
struct VulkanCompatibleDevice;

class VulkanRenderDevice : public SystemBaseFrameBuffer
{
public:
	VulkanRenderDevice(void *monitor, bool fullscreen, std::shared_ptr<VulkanSurface> surface);
	~VulkanRenderDevice() override;

	void InitializeState() override;
	bool IsVulkan() override { return true; }
	bool PrepareScreen() override { return true; }
	void PresentFrame() override;
	void EndFrameUnseen() override;
	// The tone map's palette look-up texture is built again at its next use.
	void UpdatePalette() override;
	void BlurScene(float amount) override;
	void RenderLinearDepth() override;
	void AmbientOccludeScene(float m5) override;
	// The light entries (4 bytes a float) every time; the tree's nodes (32 bytes) and lines (16
	// bytes) whole when it is new, else from its movable part on when it moved; then the pass.
	void UploadShadowMap(const TDynArray<float> &lights, hwrenderer::LevelAABBTree *tree,
	                     bool newTree) override;
	void SetVSync(bool vsync) override { mVSync = vsync; }
	void BeginFrame() override;
	bool IsHardwareDevice() override { return true; }
	const char *GetDeviceName() override;
	void CopyScreenToBuffer(int width, int height, uint8_t *buffer) override;
	TDynArray<uint8_t> GetScreenshotBuffer(int &pitch, int &colorType, float &gamma) override;
	IHardwareTexture *CreateHardwareTexture(int numchannels) override;
	void SetTextureFilterMode() override;
	void WaitForCommands(bool finish) override;
	void PostProcessScene(bool swscene, int fixedcm, float flash,
	                      const std::function<void()> &afterBloomDrawEndScene2D) override;
	void Draw2D() override;
	bool KeepSoftwareSceneIn2D(int fixedcm, float flash) override;
	bool IsRayQueryEnabled() override { return mUseRayQuery; }
	void SetLevelMesh(LevelMesh *mesh) override;
	void ReleaseShaderCompiler() override;
	bool MirrorsLevelMesh() override { return true; }
	// Registers the level-mesh vertex format on first use: the mesh's vertices (position with the
	// lightmap page, texture and lightmap coordinates) on binding 0, the uniform index of each on
	// binding 1 (location 9).
	int GetLevelMeshPipelineID(const MeshBuilderPipeline &apply, const SurfaceUniforms &uniforms,
	                           const DrawMaterial &material) override;
	// The key registered under a level-mesh pipeline id; null for an id this device never gave.
	const VkPipelineStateKey *GetLevelMeshPipelineKey(int id) const;
	int GetLevelMeshPipelineCount() const;
	void UpdateLightmaps(const std::vector<AtlasTile *> &tiles) override;
	void DownloadLightmap(int page, uint16_t *buffer) override;
	FTexture *WipeStartScreen() override;
	FTexture *WipeEndScreen() override;
	FRenderState *RenderState() override;
	FMaterial *GetMaterial(FGameTexture *tex, int scaleFlags) override;
	// Forgets the bindless entries of every material drawing the texture, whose picture changed.
	void ReleaseMaterialDescriptors(FGameTexture *tex);

	VulkanDevice *GetDevice() { return mDevice.get(); }
	VkCommandBufferManager *GetCommands() { return mCommands.get(); }
	VkSwapChainManager *GetSwapChainManager() { return mSwapChainManager.get(); }
	VkTextureManager *GetTextureManager() { return mTextureManager.get(); }
	VkSamplerManager *GetSamplerManager() { return mSamplerManager.get(); }
	VkDescriptorSetManager *GetDescriptorSetManager() { return mDescriptorSetManager.get(); }
	VkShaderManager *GetShaderManager() { return mShaderManager.get(); }
	VkRenderPassManager *GetRenderPassManager() { return mRenderPassManager.get(); }
	// The render buffers every pass targets: the screen's, or the savegame picture's while
	// SetSaveBuffers(true) holds.
	VkRenderBuffers *GetBuffers() { return mActiveRenderBuffers; }
	VkRenderBuffers *GetScreenBuffers() { return mScreenBuffers.get(); }
	VkRenderBuffers *GetSaveBuffers() { return mSaveBuffers.get(); }
	bool SetSaveBuffers(bool yes, int *width = nullptr, int *height = nullptr) override;
	static constexpr int SavePicWidth = 216, SavePicHeight = 162;
	VkPostprocess *GetPostprocess() { return mPostprocess.get(); }
	VkRenderState *GetRenderState() { return mRenderState.get(); }
	VkBufferManager *GetBufferManager() { return mBufferManager.get(); }
	VkLevelMesh *GetLevelMesh() { return mLevelMesh.get(); }
	VkLightmapper *GetLightmapper() { return mLightmapper.get(); }

	// Buffers and materials for the hardware renderer.
	IBuffer *CreateVertexBuffer(int numBindingPoints, int numAttributes, size_t stride,
	                            const VertexAttributeDesc *attrs) override;
	IBuffer *CreateIndexBuffer() override;
	IBuffer *CreateDataBuffer();
	FMaterial *CreateMaterial(FGameTexture *tex, int scaleFlags) override;
	// The render state's target becomes the scene colour with its depth-stencil image.
	void SetSceneRenderTarget() override;
	// Every script canvas marked since the last frame: its list drawn into its texture, then emptied.
	void DrawCanvases();
	// A camera view into a canvas texture's backend texture (its render target and depth made on
	// first use): the callback draws through the render state into the rectangle it is given,
	// then the scene target is back.
	void RenderTextureView(IHardwareTexture *texture, int width, int height, bool floatFormat,
	                       const std::function<void(IntRect &)> &renderFunc);
	// A camera's view into a camera texture's own render target, as above; the texture is marked
	// rendered and no longer wanted.
	void RenderTextureView(FCanvasTexture *canvas, const std::function<void(IntRect &)> &renderFunc) override;
	void SetSoftwareCanvasPicture(FCanvasTexture *canvas, FGameTexture *game, const uint32_t *pixels,
	                              int width, int height, int pitch) override;
	// A level's precache starts the bindless array over: the last level's entries go, and the
	// materials the level uses take the first indices again.
	void BeginPrecache() override;
	void PrecacheMaterial(FMaterial *material, int translation) override;
	void ReleaseUnusedTextures(const std::vector<FTexture *> &textures,
	                           const std::set<std::pair<FTexture *, int>> &used) override;
	bool GetVSync() const { return mVSync; }

	// Reads the picture as it would be presented, without gamma; rows from the top.
	std::vector<uint8_t> ReadOutputPixels(int &width, int &height);

	// The colours of a paletted software canvas's indices, as its palette texture holds them.
	void SetCanvasPalette(const uint32_t *colors) override;
	// Off, a software scene's frame is always drawn whole and presented through the present
	// shader, even where a copy of its canvas would show the same (tests compare the two).
	bool CopySoftwarePictures = true;
	// The frames whose software canvas was copied into the window, counted.
	int CopiedPictureFrames = 0;
	// Of those, the frames with rectangles copied from the last such frame's (the canvas under
	// them and the list's commands over them as then), counted.
	int KeptLayerFrames = 0;
	// A texture's image made, dropped or sampled otherwise: pictures drawn from the textures
	// before may differ from those drawn now.
	void TextureImagesChanged() { mTextureImageChanges++; }
	// After a frame whose canvas was copied into the window, the current picture holds only the
	// rectangles the 2D layer drew into: the canvas is drawn under them again (screenshots, wipes
	// and lists drawn over the picture need it whole). Nothing to do otherwise.
	void CompleteScreenPicture();
	// A software canvas going away: a picture still waiting for it cannot be completed from it.
	void ForgetPictureCanvas(VkHardwareTexture *canvas);

private:
	// For a frame whose first command is a plain software canvas of the screen's size and whose
	// window shows the picture unchanged: the canvas drawn only under the rest of the list's
	// reach, the list drawn, and the present told to copy the canvas into the window and present
	// only those rectangles over it. False (nothing done) for any other frame.
	bool DrawForCopiedPresent();
	// The end of a frame, with or without its copy to the window.
	void EndFrame(bool toScreen);
	// The software canvas that the list's first command draws plainly over a screen of width x
	// height (no colour map, tint, fade, transform, scissor or blend effect), null for any other.
	VkHardwareTexture *PlainCanvasOf(const FDrawList2D &list, int width, int height) const;
	// Which of the copied frame's rectangles would come out as the last copied frame's (`kept`,
	// their number returned): the same rectangles, the same canvas texels under each (`colors`:
	// rows from the top, `pitch` texels apart; the canvas of `texelBytes`), and the same commands
	// of the list reaching it, drawn only from the list and unchanging textures. Remembers this
	// frame's inputs for the next.
	int KeepsLastLayer(const IntRect *rects, int count, const uint32_t *colors, size_t pitch, int texelBytes,
	                   bool *kept);
	// The rectangles not `kept` of the current picture into the kept parts, or (`restore`) the
	// kept ones back from them.
	void CopyLayerParts(const IntRect *rects, int count, const bool *kept, bool restore);
	void PrintStartupLog();
	void FinishWarmUp();

	std::shared_ptr<VulkanDevice> mDevice;
	// Workers that build the shader compiler's built-in tables while the device is made.
	std::vector<std::jthread> mWarmUp;
	std::unique_ptr<VkCommandBufferManager> mCommands;
	std::unique_ptr<VkSamplerManager> mSamplerManager;
	std::unique_ptr<VkTextureManager> mTextureManager;
	std::unique_ptr<VkSwapChainManager> mSwapChainManager;
	std::unique_ptr<VkRenderBuffers> mScreenBuffers;
	std::unique_ptr<VkRenderBuffers> mSaveBuffers;
	VkRenderBuffers *mActiveRenderBuffers = nullptr;
	std::unique_ptr<VkPostprocess> mPostprocess;
	std::unique_ptr<VkDescriptorSetManager> mDescriptorSetManager;
	std::unique_ptr<VkShaderManager> mShaderManager;
	std::unique_ptr<VkRenderPassManager> mRenderPassManager;
	std::unique_ptr<VkRenderState> mRenderState;
	std::unique_ptr<VkBufferManager> mBufferManager;
	std::unique_ptr<VkLevelMesh> mLevelMesh;
	std::unique_ptr<VkLightmapper> mLightmapper;
	// The mesh SetLevelMesh handed over, bound at the next frame start.
	LevelMesh *mNextLevelMesh = nullptr;
	bool mLevelMeshChanged = false;
	// The level-mesh vertex format's index (-1 until the first pipeline id is asked for) and the
	// distinct keys of level-mesh draws: an id is a position, so ids stay valid while the device
	// lives.
	int mLevelMeshVertexFormat = -1;
	std::vector<VkPipelineStateKey> mLevelMeshPipelineKeys;
	// The hardware textures that script canvases draw into.
	std::set<VkHardwareTexture *> mCanvasTargets;
	// The commands at the start of Screen2D that are a software scene's picture still to draw.
	unsigned mPendingScene2DCommands = 0;
	// Those commands drawn alone onto the picture, the rest of the list kept for later.
	void DrawPendingScene2D();
	// A 2D list onto the current picture.
	void Draw2DList(FDrawList2D &list);
	// The picture of the last frame presented by copying: the canvas command to draw it again
	// with, and the rectangles of the current image (screen pixels) that already hold the frame.
	std::unique_ptr<FDrawList2D> mPictureRepair;
	struct FPartialPicture
	{
		bool Active = false;
		VkHardwareTexture *Canvas = nullptr;
		IntRect Rects[16];
		int Count = 0;
		int Image = 0;
		int Generation = -1;
	} mPartialPicture;
	uint32_t mCanvasPalette[256] = {};
	bool mCanvasPaletteSet = false;
	// A paletted canvas's texels as colours, rows from the top, for the copy into the window.
	std::unique_ptr<VulkanBuffer> mPaletteCopy;
	size_t mPaletteCopySize = 0;
	uint32_t *mPaletteCopyTexels = nullptr;
	// The inputs of the last copied frame's rectangles, and the current picture's pixels in
	// them (at their places in a buffer laid out as the pipeline image).
	struct FKeptLayer
	{
		bool Valid = false;
		int Width = 0, Height = 0, Generation = -1, TexelBytes = 0, Images = 0;
		bool ColorsInEngineOrder = true, Mipmapped = true, SmoothLines = false;
		std::vector<IntRect> Rects;
		// Each rectangle's commands: their set-up and the vertices of what reaches it.
		std::vector<uint8_t> Signatures[16];
		// The canvas's texels under each rectangle.
		std::vector<uint32_t> Texels[16];
		std::unique_ptr<VulkanBuffer> Parts;
		size_t PartsSize = 0;
	} mKeptLayer;
	int mTextureImageChanges = 0;
	// Scratch of the copied present, kept to spare the frame its allocations.
	std::vector<uint8_t> mLayerSignatures[16];
	std::vector<bool> mCommandsDrawn;
	bool mVSync = false;
	bool mUseRayQuery = false;
	// Set while a view is drawn into a texture: the scene's depth and occlusion are the screen's.
	bool mDrawingTextureView = false;
	// From a frame's start to its present; still set at the next start when an error cut the
	// frame short.
	bool mFrameOpen = false;
};

// The devices the last device construction found, in ranked order: vk_device indexes it.
struct VkSupportedDeviceEntry
{
	FString Name;
};
extern TDynArray<VkSupportedDeviceEntry> VkSupportedDevices;

// The debug layer's lines on the console: "[type] message", an empty line before an error and,
// with vk_debug_callstack, up to five lines of the call stack after it.
void VulkanPrintLogToConsole(const char *typeText, const std::string &message);

// The names of the devices the last construction found, in the order of their indices.
TDynArray<FString> VulkanDeviceNames();

// The window's device: the instance (with the validation layer when vk_debug is on), the surface
// through SDL and the device over it; null (after a console line) when none can be made.
DFrameBuffer *CreateVulkanDeviceForWindow(SDL_Window *window, bool fullscreen);
// Puts CreateVulkanDeviceForWindow into the VulkanDeviceFactory slot and the console printer
// into the wrapper's log hook.
void V_InstallVulkanDeviceFactory();
