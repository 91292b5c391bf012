// The render device: DFrameBuffer, the interface a render back end implements to take frames and
// present them, with the screen geometry every part of the engine reads (the screen size, where
// the 2D screen, the 3D scene and the letterboxed picture go). `RenderDevice` holds the
// placeholder DDummyFrameBuffer from the first moments of start-up until a real device exists;
// on the headless device it stays there, has no window (client size 0 x 0) and draws nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <set>
#include <utility>
#include <vector>

#include "framework/utility/dynarray.h"

struct IntRect
{
	int32_t x = 0, y = 0, width = 0, height = 0;
};

class IHardwareTexture;
class FTexture;
class FGameTexture;
class FMaterial;
class FCanvasTexture;
class FRenderState;
class IBuffer;
struct VertexAttributeDesc;
class LevelMesh;
struct AtlasTile;
struct MeshBuilderPipeline;
struct SurfaceUniforms;
struct DrawMaterial;
class ShadowMap;
namespace hwrenderer
{
	class LevelAABBTree;
}

class DFrameBuffer
{
public:
	DFrameBuffer(int clientWidth, int clientHeight);
	virtual ~DFrameBuffer() = default;

	// Screen size from a client size through the scaling modes.
	void SetSize(int clientWidth, int clientHeight);
	// The base body of PresentFrame: follows the window's client size.
	void UpdateSizeFromWindow();
	void SetClearColor(int paletteIndex);
	int ScreenToWindowX(int x) const;
	int ScreenToWindowY(int y) const;
	// A window position in screen coordinates (mouse input); a picture of no size leaves it.
	void ScaleCoordsFromWindow(int16_t &x, int16_t &y) const;
	// Waits out the rest of the frame `vid_maxfps` allows.
	void LimitFrameRate();

	virtual void InitializeState() = 0;
	virtual bool IsVulkan() { return false; }
	virtual bool PrepareScreen() { return true; }
	virtual void PresentFrame() { UpdateSizeFromWindow(); }
	// Ends the frame as PresentFrame does but leaves the window showing what it showed: a timed
	// demo run with "-noblit" measures everything but the copy to the screen.
	virtual void EndFrameUnseen() { PresentFrame(); }
	virtual void UpdatePalette() {}
	virtual bool IsFullscreen() = 0;
	virtual void ToggleFullscreen(bool) {}
	virtual void SetVSync(bool) {}
	virtual void BeginFrame() {}
	virtual void SetWindowSize(int, int) {}
	virtual int GetClientWidth() = 0;
	virtual int GetClientHeight() = 0;
	virtual bool IsRenderTextureFlipped() { return true; }
	virtual bool IsHardwareDevice() { return false; }
	virtual const char *GetDeviceName() { return "Unknown"; }
	// width x height x 3 RGB bytes; the base has no picture and gives zeros.
	virtual void CopyScreenToBuffer(int width, int height, uint8_t *buffer);
	virtual bool IsSavePicFlipped() { return false; }
	virtual void SetViewportRects(const IntRect *bounds);
	// The picture for a screenshot: RGB rows with their pitch, colour type (1 = 3-byte RGB) and
	// gamma; empty when the device has none.
	virtual TDynArray<uint8_t> GetScreenshotBuffer(int &pitch, int &colorType, float &gamma);
	// The device's copy of a texture (4 or 1 channels); null without a device that draws.
	virtual IHardwareTexture *CreateHardwareTexture(int) { return nullptr; }
	// gl_texture_filter or its anisotropy changed: the samplers are made anew.
	virtual void SetTextureFilterMode() {}
	// Submits what is recorded and waits for it; with finish the frame is presented too.
	virtual void WaitForCommands(bool) {}
	// The scene's post-processing; the callback draws what goes between its groups (the
	// software renderer's canvas). Without a device the callback is not run.
	virtual void PostProcessScene(bool, int, float, const std::function<void()> &) {}
	// Whether the software scene's picture, the commands Screen2D holds so far, may stay in the
	// list to be drawn with the frame's 2D layer: true when the post-processing between them
	// would draw nothing. The device then draws those commands first wherever it reads the
	// picture before the frame's 2D layer (a menu's blur).
	virtual bool KeepSoftwareSceneIn2D(int, float) { return false; }
	// Screen2D's commands through the device.
	virtual void Draw2D() {}
	// Blurs the picture so far behind a menu by `amount` (`gl_menu_blur` may override it); the
	// device without post-processing leaves it.
	virtual void BlurScene(float) {}
	// The palette (256 colours 0xAARRGGBB) a paletted software canvas is shown through; a device
	// that samples the "@@palette@@" texture on the GPU needs none.
	virtual void SetCanvasPalette(const uint32_t *) {}
	virtual bool IsRayQueryEnabled() { return false; }
	// A frame of the software renderer compiles no shader: the device may let go of its shader
	// compiler's tables, which the next compile makes again.
	virtual void ReleaseShaderCompiler() {}
	// The level's mesh for the device to mirror from its next frame start, null between levels;
	// the device lets go of a mesh at once, so the caller may free it after handing null.
	virtual void SetLevelMesh(LevelMesh *) {}
	// Whether the device uploads the mesh's marked ranges and clears them at its frame start.
	virtual bool MirrorsLevelMesh() { return false; }
	// The pipeline a level-mesh draw state is drawn with; the mesh files its draw ranges by it. A
	// device that draws no mesh has one pipeline for all, 0.
	virtual int GetLevelMeshPipelineID(const MeshBuilderPipeline &, const SurfaceUniforms &,
	                                   const DrawMaterial &)
	{
		return 0;
	}
	// Bakes those of the tiles that need it and fit in one bake; the others keep waiting. A
	// device without a GPU bakes nothing.
	virtual void UpdateLightmaps(const std::vector<AtlasTile *> &) {}
	// One lightmap page's texels (page size² × 4 half floats) into the buffer; a device without
	// a GPU leaves it as it is.
	virtual void DownloadLightmap(int, uint16_t *) {}
	// A wipe's start and end pictures as textures of the device (null without one); the end
	// picture is the screen with Screen2D drawn over it.
	virtual FTexture *WipeStartScreen() { return nullptr; }
	virtual FTexture *WipeEndScreen() { return nullptr; }
	// The render state the hardware scene draws through; null on a device without one.
	virtual FRenderState *RenderState() { return nullptr; }
	// Makes the screen's scene colour and depth images the target of the next scene draws.
	virtual void SetSceneRenderTarget() {}
	// The device's material for a game texture with its scale flags (FMaterial::ValidateTexture
	// on a device that draws); null without such a device or without a texture.
	virtual FMaterial *GetMaterial(FGameTexture *, int) { return nullptr; }
	// A new material of the device's own kind for the texture's slot `scaleFlags`, which the
	// device deletes when it ends; null lets FMaterial::ValidateTexture make the plain one.
	virtual FMaterial *CreateMaterial(FGameTexture *, int) { return nullptr; }
	// Uploads a material's pictures ahead of its first draw: its base for the translation, the
	// other layers untranslated; nothing for a software canvas's material.
	virtual void PrecacheMaterial(FMaterial *, int) {}
	// A level's precache starts: what follows marks, releases and uploads the level's pictures.
	virtual void BeginPrecache() {}
	// Of the device's copies of the pictures in `textures`, each whose (picture, translation)
	// `used` does not name gives its GPU memory back: an untranslated copy keeps its place and is
	// uploaded again at its next use, a translated one goes.
	virtual void ReleaseUnusedTextures(const std::vector<FTexture *> &,
	                                   const std::set<std::pair<FTexture *, int>> &)
	{
	}
	// Draws a camera's view into a camera texture: the callback draws the view through
	// RenderState() over the rectangle it is given (the texture's size at most); then the texture
	// is marked rendered and no longer wanted. The device without a GPU draws nothing.
	virtual void RenderTextureView(FCanvasTexture *, const std::function<void(IntRect &)> &) {}
	// The picture the software renderer drew into a camera texture (`game` over `canvas`), rows
	// of B8G8R8A8 texels top first, `pitch` texels apart: the 2D layer samples the device's copy
	// of the texture, which nothing draws into in the software modes. The device without a GPU
	// keeps nothing.
	virtual void SetSoftwareCanvasPicture(FCanvasTexture *, FGameTexture *, const uint32_t *, int, int, int)
	{
	}
	// After a view's opaque geometry, drawn with three draw buffers: the scene's depth as
	// distances from the eye, then its ambient occlusion (`gl_ssao`) over the scene colour, m5
	// being the projection's vertical scale. A device without post-processing does neither.
	virtual void RenderLinearDepth() {}
	virtual void AmbientOccludeScene(float) {}
	// The shadow map's light entries (and the tree's nodes and lines: all of them for a new tree,
	// else the part that moved) to the GPU, then the shadow map drawn from them.
	virtual void UploadShadowMap(const TDynArray<float> &, hwrenderer::LevelAABBTree *, bool) {}
	// A vertex buffer of the format the attributes give, or an index buffer; the caller owns it.
	// Null without a device that draws.
	virtual IBuffer *CreateVertexBuffer(int, int, size_t, const VertexAttributeDesc *) { return nullptr; }
	virtual IBuffer *CreateIndexBuffer() { return nullptr; }
	// With true the scene draws into the savegame picture's own buffers (their size in the two
	// out values) until it is called with false; false when the device has none.
	virtual bool SetSaveBuffers(bool, int *width = nullptr, int *height = nullptr)
	{
		(void)width;
		(void)height;
		return false;
	}

	int32_t Width = 0, Height = 0;
	int32_t portalPlaneState[2] = {0, 0};
	int32_t stencilBase = 0;
	int32_t uniformOffsetAlign = 256;
	int32_t uniformRangeLimit = 65536;
	const char *vendorName = nullptr;
	int32_t coordSpace[2] = {0, 0};
	IntRect screenArea, sceneArea, windowPicture;
	float clearColor[4] = {0, 0, 0, 255};
	// The shadow-map manager of a device that draws shadow maps; the device deletes it.
	ShadowMap *shadowMap = nullptr;
	uint64_t frameStartMs = 0;
	uint64_t frameStartNs = 0;
	int64_t lastFrameMicroseconds = 0;
	// The placeholder of a run without a device; read every pass, so a plain flag.
	bool isPlaceholder = false;
};

class FHostMemoryTexture;

// The placeholder device: no window and no GPU. Its hardware textures are heap buffers, so a
// software renderer's canvas still lands somewhere: the last one made visible (CreateTexture) is
// its picture, 8-bit canvases through the canvas palette. Nothing else is drawn.
class DDummyFrameBuffer : public DFrameBuffer
{
public:
	DDummyFrameBuffer() : DFrameBuffer(0, 0) { isPlaceholder = true; }
	void InitializeState() override {}
	bool IsFullscreen() override { return false; }
	int GetClientWidth() override { return 0; }
	int GetClientHeight() override { return 0; }
	void PresentFrame() override {}
	IHardwareTexture *CreateHardwareTexture(int numchannels) override;
	// The picture as 3-byte RGB rows from the top at the screen size; empty before a canvas was
	// made visible or when the one shown is smaller than the screen.
	TDynArray<uint8_t> GetScreenshotBuffer(int &pitch, int &colorType, float &gamma) override;
	void SetCanvasPalette(const uint32_t *colors) override;

	// The texture whose pixels are the picture; cleared when that texture goes.
	FHostMemoryTexture *Presented = nullptr;
	uint32_t CanvasPalette[256] = {};
};

// A software pixel canvas: 1 byte per pixel, or 4 when bgra.
class DCanvas
{
public:
	DCanvas(int width, int height, bool bgra);
	void Resize(int width, int height, bool padPitch = true);

	int GetWidth() const { return Width; }
	int GetHeight() const { return Height; }
	int GetPitch() const { return Pitch; }
	bool IsBgra() const { return Bgra; }
	uint8_t *GetPixels() { return Pixels.data(); }
	size_t GetBufferSize() const { return Pixels.size(); }

private:
	std::vector<uint8_t> Pixels;
	int Width = 0, Height = 0, Pitch = 0;
	bool Bgra;
};

// The device the engine draws on: the placeholder until a real device replaces it. Null only
// before V_InitDummyFrameBuffer.
extern DFrameBuffer *RenderDevice;

// True when RenderDevice is a device that draws (not the placeholder).
inline bool V_HasRealRenderDevice()
{
	return RenderDevice != nullptr && !RenderDevice->isPlaceholder;
}
// Puts the placeholder in place: vid_defwidth x vid_defheight, no scaling.
void V_InitDummyFrameBuffer();
// The run's one placeholder device.
DDummyFrameBuffer *V_Placeholder();
