// The Vulkan render device: its construction over the window's surface, the managers it makes in
// order, the frame loop, the read-backs, its CVars and console commands, the debug layer's console
// printer and the factory the window layer calls.
#include "framework/vulkanbackend/renderdevice.h"

#include <SDL.h>
#include <SDL_vulkan.h>

#include <algorithm>
#include <cstring>

#include "framework/drawing2d/canvas.h"
#include "framework/drawing2d/drawlist2d.h"
#include "framework/console/cvars.h"
#include "framework/console/dispatch.h"
#include "framework/platform/renderstats.h"
#include "framework/rendering/draw2d.h"
#include "framework/rendering/shadowmap.h"
#include "framework/textures/canvastexture.h"
#include "framework/textures/wrappertexture.h"
#include "framework/vulkanbackend/buffers.h"
#include "framework/vulkanbackend/commandbuffer.h"
#include "framework/vulkanbackend/levelmesh.h"
#include "framework/vulkanbackend/lightmapper.h"
#include "framework/vulkanbackend/postprocess.h"
#include "framework/vulkanbackend/renderstate.h"
#include "framework/vulkanbackend/shaders.h"
#include "framework/vulkanbackend/textures.h"
#include "framework/scriptruntime/vm/jitservice.h"
#include "framework/utility/engineerrors.h"
#include "framework/utility/printf.h"
#include "framework/utility/systemclock.h"
#include "vulkan/vulkandevice.h"
#include "vulkan/vulkanerror.h"
#include "vulkan/shaderbuilder.h"
#include "vulkan/vulkaninstance.h"

TDynArray<VkSupportedDeviceEntry> VkSupportedDevices;

namespace
{
	struct HeapBudget
	{
		uint64_t Usage = 0, Budget = 0;
	};
	std::vector<HeapBudget> VkHeapBudgets;
	std::vector<FString> VkHeapNames;
	int VkHardwareTextureCount = 0;
	bool FirstDevice = true;

	void RestartNotice()
	{
		Printf("This won't take effect until Tarvex is restarted.\n");
	}

	// glslang builds a stage's table of built-in functions at the stage's first compile in the
	// process (a large parse: most of a cold start's compile time) and keeps it; an empty shader
	// of the version the device compiles builds it. Runs on a worker, so it touches nothing of the
	// engine's (its text is made before).
	void WarmShaderCompiler(uint32_t apiVersion, int stage, const std::string &source)
	{
		try
		{
			ShaderBuilder().Type(stage).AddSource("WarmUp", source).CompileSpirv(apiVersion);
		}
		catch (...)
		{
			// The real compile reports what is wrong.
		}
	}
} // namespace

CUSTOM_CVAR(Int, vk_device, 0, CVF_Archive | CVF_GlobalConfig | CVF_NoInitCall, "the Vulkan device to use")
{
	RestartNotice();
}
CUSTOM_CVAR(Bool, vk_debug, false, CVF_Archive | CVF_GlobalConfig | CVF_NoInitCall,
            "the Vulkan validation layer")
{
	RestartNotice();
}
CUSTOM_CVAR(Bool, vk_rayquery, true, CVF_Archive | CVF_GlobalConfig | CVF_NoInitCall,
            "ray queries where the device has them")
{
	RestartNotice();
}
CVAR(Bool, vk_debug_callstack, true, CVF_Archive | CVF_GlobalConfig,
     "a call stack after each debug-layer error");
EXTERN_CVAR(Bool, hw_2dmip);
EXTERN_CVAR(Bool, gl_aalines);

CVAR(Int, vk_submit_size, 1000, 0, "draws recorded before the commands are submitted");

CCMD(vk_listdevices)
{
	for (unsigned i = 0; i < VkSupportedDevices.Size(); i++)
		Printf("#%d - %s\n", int(i), VkSupportedDevices[i].Name.GetText());
}

CCMD(vk_membudget)
{
	for (size_t i = 0; i < VkHeapBudgets.size(); i++)
	{
		const HeapBudget &heap = VkHeapBudgets[i];
		const char *name = i < VkHeapNames.size() ? VkHeapNames[i].GetText() : "";
		if (heap.Budget != 0)
			Printf("#%d%s - %d MB used out of %d MB estimated budget (%d%%)\n", int(i), name,
			       int(heap.Usage >> 20), int(heap.Budget >> 20), int(heap.Usage * 100 / heap.Budget));
		else
			Printf("#%d %s - %d MB used\n", int(i), name, int(heap.Usage >> 20));
	}
	Printf("%d total hardware textures\n", VkHardwareTextureCount);
}

void VulkanPrintLogToConsole(const char *typeText, const std::string &message)
{
	if (strstr(typeText, "error") != nullptr) Printf("\n");
	Printf("\034G[%s] ", typeText);
	Printf("\034J%s\n", message.c_str());
	// Where in the scripts and the engine the failing call was made; the JIT's trace names
	// compiled script frames, and is empty without one.
	if (strstr(typeText, "error") != nullptr && *vk_debug_callstack)
	{
		const FString stack = JitService->FormatStackTrace(0, true, 5);
		if (!stack.IsEmpty()) Printf("%s\n", stack.GetText());
	}
}

VulkanRenderDevice::VulkanRenderDevice(void *monitor, bool fullscreen, std::shared_ptr<VulkanSurface> surface)
    : SystemBaseFrameBuffer(monitor, fullscreen)
{
	// Both stages' tables build while the device is found and made.
	const uint32_t apiVersion = surface->Instance->ApiVersion;
	const std::string source =
	    std::string(VkShaderText::GetVersionBlock(apiVersion, false).GetText()) + "void main() {}\n";
	for (int stage : {0, 4})
		mWarmUp.emplace_back([apiVersion, stage, source] { WarmShaderCompiler(apiVersion, stage, source); });
	VulkanDeviceBuilder builder;
	builder.OptionalRayQuery();
	builder.RequireExtension(VK_EXT_DESCRIPTOR_INDEXING_EXTENSION_NAME);
	// Smoothed lines for the 2D layer (gl_aalines); without it they are drawn aliased.
	builder.OptionalExtension(VK_EXT_LINE_RASTERIZATION_EXTENSION_NAME);
	builder.Surface(surface);
	builder.SelectDevice(*vk_device);
	std::vector<VulkanCompatibleDevice> found = builder.FindDevices(surface->Instance);
	VkSupportedDevices.Clear();
	for (const VulkanCompatibleDevice &entry : found)
		VkSupportedDevices.Push({FString(entry.Device->Properties.Properties.deviceName)});
	mDevice = builder.Create(surface->Instance);

	const VkPhysicalDeviceDescriptorIndexingFeatures &indexing = mDevice->EnabledFeatures.DescriptorIndexing;
	if (!indexing.shaderSampledImageArrayNonUniformIndexing || !indexing.descriptorBindingPartiallyBound ||
	    !indexing.runtimeDescriptorArray)
		ThrowFatalError("This GPU does not support the minimum requirements of this application");
	mUseRayQuery = *vk_rayquery && mDevice->SupportsExtension(VK_KHR_RAY_QUERY_EXTENSION_NAME) &&
	               mDevice->PhysicalDevice.Features.RayQuery.rayQuery;
}

void VulkanRenderDevice::FinishWarmUp()
{
	for (std::jthread &worker : mWarmUp)
		if (worker.joinable()) worker.join();
	mWarmUp.clear();
}

void VulkanRenderDevice::ReleaseShaderCompiler()
{
	// The warm-up's compiles read the tables, and nothing else compiles while a software frame
	// is made.
	FinishWarmUp();
	ShaderBuilder::Deinit();
}

VulkanRenderDevice::~VulkanRenderDevice()
{
	FinishWarmUp();
	const bool lost = mCommands && mCommands->IsDeviceLost();
	// A lost device finishes nothing: waiting on it again would only report the loss again.
	if (mDevice && !lost) vkDeviceWaitIdle(mDevice->Device);
	if (mPaletteCopy) mPaletteCopy->Unmap();
	mPaletteCopy.reset();
	mKeptLayer.Parts.reset();
	delete shadowMap;
	shadowMap = nullptr;
	// Materials leave the descriptor set manager's list and their textures' slots as they go, so
	// they go first.
	if (mDescriptorSetManager) mDescriptorSetManager->DeleteMaterials();
	if (mCommands) mCommands->DeleteFrameObjects();
	if (mTextureManager) mTextureManager->Deinit();
	if (mShaderManager) mShaderManager->Deinit();
	if (mCommands) mCommands->DeleteFrameObjects();
	mRenderState.reset();
	mLightmapper.reset();
	mLevelMesh.reset();
	if (mBufferManager) mBufferManager->Deinit();
	if (mDescriptorSetManager) mDescriptorSetManager->Deinit();
	if (mCommands) mCommands->DeleteFrameObjects();
	mRenderPassManager.reset();
	mDescriptorSetManager.reset();
	mPostprocess.reset();
	mActiveRenderBuffers = nullptr;
	mSaveBuffers.reset();
	mScreenBuffers.reset();
	mShaderManager.reset();
	mSwapChainManager.reset();
	mTextureManager.reset();
	mSamplerManager.reset();
	if (mCommands) mCommands->DeleteFrameObjects();
	mCommands.reset();
	mBufferManager.reset();
	mDevice.reset();
}

void VulkanRenderDevice::PrintStartupLog()
{
	const VkPhysicalDeviceProperties &props = mDevice->PhysicalDevice.Properties.Properties;
	static const char *const types[] = {"other", "integrated gpu", "discrete gpu", "virtual gpu", "cpu"};
	Printf("Vulkan device: \034I%s\n", props.deviceName);
	if (props.deviceType <= 4)
		Printf("Vulkan device type: %s\n", types[props.deviceType]);
	else
		Printf("Vulkan device type: %d\n", int(props.deviceType));
	auto version = [](uint32_t v)
	{
		FString text;
		text.Format("%d.%d.%d", int(v >> 22), int((v >> 12) & 0x3ff), int(v & 0xfff));
		return text;
	};
	Printf("Vulkan version: %s (api) %s (driver)\n", version(props.apiVersion).GetText(),
	       version(props.driverVersion).GetText());
	FString extensions = "Vulkan extensions:";
	for (const VkExtensionProperties &ext : mDevice->PhysicalDevice.Extensions)
	{
		extensions += " ";
		extensions += ext.extensionName;
	}
	extensions += "\n";
	PrintfEx(PRINT_LOGONLY, "%s", extensions.GetText());
	Printf("Max. texture size: %d\n", int(props.limits.maxImageDimension2D));
	Printf("Max. uniform buffer range: %d\n", int(props.limits.maxUniformBufferRange));
	Printf("Min. uniform buffer offset alignment: %lu\n",
	       (unsigned long)props.limits.minUniformBufferOffsetAlignment);
}

void VulkanRenderDevice::InitializeState()
{
	if (FirstDevice)
	{
		FirstDevice = false;
		PrintStartupLog();
	}
	const VkPhysicalDeviceProperties &props = mDevice->PhysicalDevice.Properties.Properties;
	switch (props.vendorID)
	{
	case 0x10DE:
		vendorName = "NVIDIA Corporation";
		break;
	case 0x1002:
		vendorName = "ATI Technologies Inc.";
		break;
	case 0x8086:
		vendorName = "Intel";
		break;
	default:
		vendorName = "Unknown";
		break;
	}
	uniformOffsetAlign = int32_t(props.limits.minUniformBufferOffsetAlignment);
	uniformRangeLimit = int32_t(std::min<uint32_t>(props.limits.maxUniformBufferRange, 1048576));

	mCommands = std::make_unique<VkCommandBufferManager>(this);
	mSamplerManager = std::make_unique<VkSamplerManager>(this);
	mTextureManager = std::make_unique<VkTextureManager>(this);
	mSwapChainManager = std::make_unique<VkSwapChainManager>(this);
	mScreenBuffers = std::make_unique<VkRenderBuffers>(this);
	mSaveBuffers = std::make_unique<VkRenderBuffers>(this);
	mActiveRenderBuffers = mScreenBuffers.get();
	mPostprocess = std::make_unique<VkPostprocess>(this);
	mPictureRepair = std::make_unique<FDrawList2D>();
	mDescriptorSetManager = std::make_unique<VkDescriptorSetManager>(this);
	mShaderManager = std::make_unique<VkShaderManager>(this);
	mBufferManager = std::make_unique<VkBufferManager>(this);
	mRenderPassManager = std::make_unique<VkRenderPassManager>(this);
	mLevelMesh = std::make_unique<VkLevelMesh>(this);
	mLightmapper = std::make_unique<VkLightmapper>(this);
	mBufferManager->Init();
	mDescriptorSetManager->Init();
	mDescriptorSetManager->UpdateFixedSet();
	mRenderState = std::make_unique<VkRenderState>(this);
	shadowMap = new ShadowMap(this);
}

void VulkanRenderDevice::SetLevelMesh(LevelMesh *mesh)
{
	mNextLevelMesh = mesh;
	mLevelMeshChanged = true;
	// Nothing of a mesh about to be freed is read again: the placeholder stands in until the
	// next frame start binds the new one.
	if (mesh == nullptr && mLevelMesh) mLevelMesh->ForgetMesh();
	if (mesh == nullptr && mLightmapper) mLightmapper->AttachMesh(nullptr);
}

void VulkanRenderDevice::UpdateLightmaps(const std::vector<AtlasTile *> &tiles)
{
	mLightmapper->BakeTiles(tiles);
}

void VulkanRenderDevice::DownloadLightmap(int page, uint16_t *buffer)
{
	mTextureManager->DownloadLightmap(page, buffer);
}

const char *VulkanRenderDevice::GetDeviceName()
{
	return mDevice->PhysicalDevice.Properties.Properties.deviceName;
}

void VulkanRenderDevice::BeginFrame()
{
	// A frame an error cut short (a shader lump a mod names but lacks) left its commands, with
	// an open render pass and the sets it bound, in the draw commands: they go to the GPU and
	// finish before this frame writes those sets again.
	if (mFrameOpen)
	{
		mRenderState->EndRenderPass();
		mRenderState->EndFrame();
		mCommands->WaitForCommands(false);
	}
	mFrameOpen = true;
	// What records before the fixed set is written below (query resets, clears of new pictures,
	// the mesh's uploads) binds no descriptor set.
	const bool fixedSetUnheld = mCommands->DrawsIdle();
	const int heapCount = int(mDevice->PhysicalDevice.Properties.Memory.memoryHeapCount);
	VkHeapBudgets.assign(size_t(heapCount), {});
	VmaBudget budgets[VK_MAX_MEMORY_HEAPS] = {};
	vmaSetCurrentFrameIndex(mDevice->Allocator, 0);
	vmaGetHeapBudgets(mDevice->Allocator, budgets);
	for (int i = 0; i < heapCount; i++)
	{
		VkHeapBudgets[size_t(i)].Usage = budgets[i].usage;
		VkHeapBudgets[size_t(i)].Budget = budgets[i].budget;
	}
	if (VkHeapNames.empty())
	{
		for (int i = 0; i < heapCount; i++)
		{
			const bool local = (mDevice->PhysicalDevice.Properties.Memory.memoryHeaps[i].flags &
			                    VK_MEMORY_HEAP_DEVICE_LOCAL_BIT) != 0;
			VkHeapNames.push_back(local ? " (device local)" : "");
		}
	}
	VkHardwareTextureCount = mTextureManager->GetTextureCount();
	SetViewportRects(nullptr);
	mCommands->BeginFrame();
	mTextureManager->CheckShadowmap();
	if (mLevelMeshChanged)
	{
		mLevelMeshChanged = false;
		mLevelMesh->BindMesh(mNextLevelMesh);
		// A lightmapped level's pages (with the texels its lump brought) become the lightmap
		// array, which the baker fills from then on.
		LevelMesh *mesh = mNextLevelMesh;
		if (mesh != nullptr && mesh->StaticTilesPacked && mesh->AtlasPageCount > 0)
		{
			TDynArray<uint16_t> pixels = mesh->AtlasPixels;
			mTextureManager->CreateLightmap(mesh->AtlasPageSize, mesh->AtlasPageCount, std::move(pixels));
			mLightmapper->AttachMesh(mesh);
		}
		else
			mLightmapper->AttachMesh(nullptr);
	}
	mLevelMesh->PrepareFrame();
	// The hardware scene asks for the tiles to bake while it draws (UpdateLightmaps).
	mLightmapper->ResetFrameDraws();
	mScreenBuffers->BeginFrame(std::max(Width, 1), std::max(Height, 1));
	mSaveBuffers->BeginFrame(SavePicWidth, SavePicHeight);
	mRenderState->BeginFrame();
	// After the buffers: the fixed set names the scene's linear depth as this frame has it.
	mDescriptorSetManager->UpdateFixedSet(fixedSetUnheld);
	// After the mesh's buffers (a new mesh binds above) and the light tiles of the picture's size.
	mDescriptorSetManager->UpdateLevelMeshSet();
	mDescriptorSetManager->UpdateLightTileSets();
	// The last run's pipelines, all in the first frame: a driver that builds a pipeline's code at
	// its first draw does it at the start, not in a level's first frame.
	mRenderState->PrimeKeptPipelines();
	DrawCanvases();
}

void VulkanRenderDevice::DrawCanvases()
{
	for (FCanvas *canvas : AllCanvases)
	{
		if (!canvas->NeedsUpdate || canvas->GameTex == nullptr) continue;
		canvas->NeedsUpdate = false;
		FDrawList2D &list = canvas->Drawer;
		if (list.GetWidth() > 0 && list.GetHeight() > 0)
		{
			VkHardwareTexture *hw = mTextureManager->GetGameTexture(canvas->GameTex, 0);
			// A texture first made as a picture to sample becomes a render target.
			if (mCanvasTargets.insert(hw).second) hw->Reset();
			RenderTextureView(hw, list.GetWidth(), list.GetHeight(), false,
			                  [&](IntRect &bounds)
			                  {
				                  SetViewportRects(&bounds);
				                  Render2DList(list, *mRenderState, 0, 0, bounds.width, bounds.height);
				                  SetViewportRects(nullptr);
			                  });
			// A material made before the canvas had its picture holds the null texture's entry.
			GetMaterial(canvas->GameTex, 0)->ReleaseDescriptors();
		}
		list.ClearCommands();
	}
}

void VulkanRenderDevice::Draw2D()
{
	Draw2DList(*Screen2D);
	mPendingScene2DCommands = 0;
}

void VulkanRenderDevice::Draw2DList(FDrawList2D &list)
{
	// A list that starts with a plain canvas over the whole screen draws every pixel of the
	// picture again; any other draws over what the last frame left.
	if (mPartialPicture.Active)
	{
		if (PlainCanvasOf(list, Screen2D->Width, Screen2D->Height) != nullptr &&
		    GetBuffers() == mScreenBuffers.get())
			mPartialPicture.Active = false;
		else
			CompleteScreenPicture();
	}
	// The list draws through the render state onto the current picture, with a stencil of its own.
	mRenderState->EndRenderPass();
	VkRenderBuffers *buffers = GetBuffers();
	VkImageResource *target = mPostprocess->GetCurrentImage();
	VkImageTransition()
	    .AddImage(target, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, false)
	    .Execute(mCommands->GetDrawCommands());
	mRenderState->SetRenderTarget(target, buffers->Screen2DStencil.View.get(), buffers->GetWidth(),
	                              buffers->GetHeight(), VkRenderBuffers::PipelineFormat, 1);
	// A list that never turns the stencil test on neither reads nor writes the stencil: its clears
	// (a pass over the whole image on a software device) would change nothing.
	bool stencil = false;
	for (unsigned i = 0; i < list.Commands.Size() && !stencil; i++)
		stencil = list.Commands[i].Kind == 1 && list.Commands[i].StencilEnable;
	mRenderState->SkippedClears = stencil ? 0 : CT_Stencil;
	Render2DList(list, *mRenderState);
	mRenderState->SkippedClears = 0;
	mRenderState->EndRenderPass();
	SetSceneRenderTarget();
}

bool VulkanRenderDevice::KeepSoftwareSceneIn2D(int fixedcm, float flash)
{
	// Drawn with the 2D layer, the picture needs no render pass and stencil clear of its own.
	if (!mPostprocess || PostChain.Stage2Runs(fixedcm, flash)) return false;
	// A command that draws nothing (the list starts with the stencil off) ends the picture's
	// commands, so that the layer's first one cannot merge into its last.
	Screen2D->AddEnableStencil(false);
	mPendingScene2DCommands = Screen2D->Commands.Size();
	return true;
}

void VulkanRenderDevice::DrawPendingScene2D()
{
	const unsigned count = std::min(mPendingScene2DCommands, Screen2D->Commands.Size());
	mPendingScene2DCommands = 0;
	if (count == 0) return;
	FDrawList2D scene;
	scene.Width = Screen2D->Width;
	scene.Height = Screen2D->Height;
	scene.Vertices = Screen2D->Vertices;
	scene.Indices = Screen2D->Indices;
	scene.ColorsInEngineOrder = Screen2D->ColorsInEngineOrder;
	for (unsigned i = 0; i < count; i++)
		scene.Commands.Push(Screen2D->Commands[i]);
	Draw2DList(scene);
	// The later commands keep their numbers (a shape's last user is one): the drawn ones stay as
	// commands that draw nothing.
	for (unsigned i = 0; i < count; i++)
		Screen2D->Commands[i].Kind = -1;
}

namespace
{
	bool IsIdentity(const FMatrix3x3 &m)
	{
		for (int i = 0; i < 3; i++)
			for (int j = 0; j < 3; j++)
				if (!(m.Cells[i][j] == (i == j ? 1.0 : 0.0))) return false;
		return true;
	}
} // namespace

VkHardwareTexture *VulkanRenderDevice::PlainCanvasOf(const FDrawList2D &list, int width, int height) const
{
	if (list.Commands.Size() == 0) return nullptr;
	const F2DCommand &cmd = list.Commands[0];
	if (cmd.Kind != 0 || cmd.DrawType != F2DCommand::DrawTypeTriangles || cmd.Texture == nullptr ||
	    cmd.Texture->UseType != ETextureUse::SoftwareCanvas || cmd.ShapeBuffers != nullptr ||
	    (cmd.UseTransform && !IsIdentity(cmd.Transform)) || (cmd.Flags & (CMDF_Scissor | CMDF_Burn)) != 0 ||
	    (cmd.SpecialColormap[0] >> 24) != 0 || cmd.Desaturate != 0 || (cmd.OverlayColor >> 24) != 0 ||
	    !(cmd.ScreenFade == 1.0f) || cmd.Translation != 0 || cmd.DrawMode != 0 ||
	    !(cmd.Style == LegacyRenderStyle(1)))
		return nullptr;
	auto *wrapper = dynamic_cast<FWrapperTexture *>(cmd.Texture->GetTexture());
	auto *hw = wrapper != nullptr ? static_cast<VkHardwareTexture *>(wrapper->GetSystemTexture()) : nullptr;
	if (hw == nullptr || !hw->IsSoftwareCanvas() || hw->Width != width || hw->Height != height)
		return nullptr;
	if ((cmd.Flags & CMDF_Indexed) != 0 && cmd.LightLevel != 255) return nullptr;
	// One quad over the screen, each corner's texel its own pixel's, in white.
	if (cmd.IndexCount != 6 || cmd.IndexIndex < 0 || cmd.VertIndex < 0 || cmd.VertCount != 4 ||
	    int64_t(cmd.VertIndex) + 4 > int64_t(list.Vertices.Size()) ||
	    int64_t(cmd.IndexIndex) + 6 > int64_t(list.Indices.Size()))
		return nullptr;
	for (int i = 0; i < 4; i++)
	{
		const F2DVertex &v = list.Vertices[unsigned(cmd.VertIndex + i)];
		if (!((v.x == 0.0f || v.x == float(width)) && (v.y == 0.0f || v.y == float(height)) &&
		      v.u == v.x / float(width) && v.v == v.y / float(height) && v.color0 == 0xffffffffu))
			return nullptr;
	}
	return hw;
}

bool VulkanRenderDevice::DrawForCopiedPresent()
{
	const unsigned pending = std::min(mPendingScene2DCommands, Screen2D->Commands.Size());
	if (!CopySoftwarePictures || pending == 0 || GetBuffers() != mScreenBuffers.get() ||
	    mPostprocess == nullptr)
		return false;
	const int w = mScreenBuffers->GetWidth(), h = mScreenBuffers->GetHeight();
	if (Screen2D->Width != w || Screen2D->Height != h) return false;
	VkHardwareTexture *canvas = PlainCanvasOf(*Screen2D, w, h);
	if (canvas == nullptr || (canvas->TexelSize == 1 && !mCanvasPaletteSet) ||
	    !mPostprocess->CanPresentByCopy(canvas->TexelSize))
		return false;
	IntRect rects[VkPostprocess::MaxCopiedRects];
	int count = 0;
	if (!CollectDrawnRects(*Screen2D, 1, w, h, rects, VkPostprocess::MaxCopiedRects, count)) return false;
	int64_t area = 0;
	for (int i = 0; i < count; i++)
		area += int64_t(rects[i].width) * int64_t(rects[i].height);
	// Past half the screen the present shader over the parts costs about what it does over all.
	if (area * 2 > int64_t(w) * int64_t(h)) return false;

	VulkanBuffer *texels = nullptr;
	const uint32_t *colors = nullptr;
	size_t colorPitch = 0;
	if (canvas->TexelSize == 1)
	{
		const size_t size = size_t(w) * size_t(h) * 4;
		if (!mPaletteCopy || mPaletteCopySize != size)
		{
			if (mPaletteCopy)
			{
				mPaletteCopy->Unmap();
				mCommands->mFrameDeleteList->Add(std::move(mPaletteCopy));
			}
			mPaletteCopy = BufferBuilder()
			                   .Size(size)
			                   .Usage(VK_BUFFER_USAGE_TRANSFER_SRC_BIT, VMA_MEMORY_USAGE_CPU_TO_GPU)
			                   .DebugName("VulkanRenderDevice.PaletteCopy")
			                   .Create(mDevice.get());
			mPaletteCopySize = size;
			mPaletteCopyTexels = static_cast<uint32_t *>(mPaletteCopy->Map(0, size));
		}
		const uint8_t *indices = canvas->MapBuffer();
		if (mPaletteCopyTexels == nullptr || indices == nullptr) return false;
		const size_t pitch = size_t(canvas->GetBufferPitch());
		for (int y = 0; y < h; y++)
		{
			const uint8_t *row = indices + size_t(y) * pitch;
			uint32_t *out = mPaletteCopyTexels + size_t(y) * size_t(w);
			for (int x = 0; x < w; x++)
				out[x] = mCanvasPalette[row[x]];
		}
		texels = mPaletteCopy.get();
		colors = mPaletteCopyTexels;
		colorPitch = size_t(w);
	}
	else if (const uint8_t *mapped = canvas->MapBuffer(); mapped != nullptr)
	{
		colors = reinterpret_cast<const uint32_t *>(mapped);
		colorPitch = size_t(canvas->GetBufferPitch());
	}
	// Rectangles whose layer has not changed over a canvas that has not changed under them (a
	// status bar under the view) are copied as the last frame left them.
	bool kept[VkPostprocess::MaxCopiedRects] = {};
	int keptCount = count > 0 && colors != nullptr
	                    ? KeepsLastLayer(rects, count, colors, colorPitch, canvas->TexelSize, kept)
	                    : 0;
	if (keptCount > 0 && !mPostprocess->HasKeptParts())
	{
		std::fill(kept, kept + count, false);
		keptCount = 0;
	}
	const bool keeping = mKeptLayer.Valid && count > 0;

	// The canvas command alone, to draw the picture whole again should anything need it.
	mPartialPicture.Active = false;
	const F2DCommand &first = Screen2D->Commands[0];
	FDrawList2D &repair = *mPictureRepair;
	repair.Vertices.Clear();
	repair.Indices.Clear();
	repair.Commands.Clear();
	repair.Width = w;
	repair.Height = h;
	for (int i = 0; i < 4; i++)
		repair.Vertices.Push(Screen2D->Vertices[unsigned(first.VertIndex + i)]);
	for (int i = 0; i < 6; i++)
		repair.Indices.Push(Screen2D->Indices[unsigned(first.IndexIndex + i)] - unsigned(first.VertIndex));
	repair.Commands.Push(first);
	repair.Commands[0].VertIndex = 0;
	repair.Commands[0].IndexIndex = 0;
	repair.ColorsInEngineOrder = Screen2D->ColorsInEngineOrder;

	// The canvas under each rectangle drawn again, then the rest of the list without the
	// commands that reach only kept rectangles.
	if (keptCount < count)
	{
		if (keptCount > 0)
		{
			mCommandsDrawn.assign(Screen2D->Commands.Size(), false);
			ForEachDrawnBox(*Screen2D, 1, w, h,
			                [&](unsigned command, int64_t, int, const IntRect &box)
			                {
				                for (int i = 0; i < count; i++)
					                if (!kept[i] && box.x < rects[i].x + rects[i].width &&
					                    rects[i].x < box.x + box.width &&
					                    box.y < rects[i].y + rects[i].height &&
					                    rects[i].y < box.y + box.height)
						                mCommandsDrawn[command] = true;
			                });
			for (unsigned i = 1; i < Screen2D->Commands.Size(); i++)
				if (Screen2D->Commands[i].Kind == 0 && !mCommandsDrawn[i]) Screen2D->Commands[i].Kind = -1;
		}
		F2DCommand clipped = first;
		clipped.Flags |= CMDF_Scissor;
		bool firstUsed = false;
		for (int i = count - 1; i >= 0; i--)
		{
			if (kept[i]) continue;
			clipped.Scissor[0] = rects[i].x;
			clipped.Scissor[1] = rects[i].y;
			clipped.Scissor[2] = rects[i].x + rects[i].width;
			clipped.Scissor[3] = rects[i].y + rects[i].height;
			if (!firstUsed)
				Screen2D->Commands[0] = clipped;
			else
				Screen2D->Commands.Insert(1, clipped);
			firstUsed = true;
		}
		mPendingScene2DCommands = 0;
		Draw2DList(*Screen2D);
	}
	// A command reaching a kept rectangle and a drawn one drew over the kept one too.
	if (keptCount > 0) CopyLayerParts(rects, count, kept, true);
	if (keeping && keptCount < count) CopyLayerParts(rects, count, kept, false);
	KeptLayerFrames += keptCount > 0 ? 1 : 0;
	mPendingScene2DCommands = 0;
	mPostprocess->SetCopiedPresent(texels == nullptr ? canvas->GetImage()->Image.get() : nullptr, texels,
	                               rects, count, keeping ? kept : nullptr);
	mPartialPicture.Active = true;
	mPartialPicture.Canvas = canvas;
	std::copy(rects, rects + count, mPartialPicture.Rects);
	mPartialPicture.Count = count;
	mPartialPicture.Image = mPostprocess->GetCurrentImageIndex();
	mPartialPicture.Generation = mScreenBuffers->Generation;
	CopiedPictureFrames++;
	return true;
}

namespace
{
	// Whether the command's pixels follow from the list alone: no texture drawn into from
	// elsewhere (a canvas, a camera's or a wipe's picture), animated by the clock, or read
	// through a palette.
	bool DrawnFromListAlone(const F2DCommand &cmd)
	{
		if (cmd.Kind != 0) return true;
		if (cmd.ShapeBuffers != nullptr || (cmd.Flags & CMDF_Indexed) != 0) return false;
		if (cmd.Texture == nullptr) return true;
		FTexture *tex = cmd.Texture->GetTexture();
		return cmd.Texture->UseType != ETextureUse::SoftwareCanvas && cmd.Texture->ShaderIndex == 0 &&
		       cmd.Texture->WarpEffect == 0 &&
		       (tex == nullptr ||
		        (tex->CanvasAspectRatio() == nullptr && dynamic_cast<FWrapperTexture *>(tex) == nullptr));
	}
} // namespace

namespace
{
	template <class T> void Append(std::vector<uint8_t> &out, const T &value)
	{
		const auto *bytes = reinterpret_cast<const uint8_t *>(&value);
		out.insert(out.end(), bytes, bytes + sizeof(T));
	}

	// What of a command's set-up decides its pixels, field by field (no padding bytes).
	void AppendSetup(std::vector<uint8_t> &out, const F2DCommand &cmd)
	{
		Append(out, cmd.Texture);
		Append(out, cmd.DrawType);
		Append(out, cmd.Translation);
		Append(out, cmd.SpecialColormap[0]);
		Append(out, cmd.SpecialColormap[1]);
		for (int i = 0; i < 4; i++)
			Append(out, cmd.Scissor[i]);
		Append(out, cmd.Desaturate);
		Append(out, cmd.Style.BlendOp);
		Append(out, cmd.Style.SrcAlpha);
		Append(out, cmd.Style.DestAlpha);
		Append(out, cmd.Style.Flags);
		Append(out, cmd.OverlayColor);
		Append(out, cmd.DrawMode);
		Append(out, cmd.LightLevel);
		Append(out, cmd.Flags);
		Append(out, cmd.ScreenFade);
		Append(out, cmd.UseTransform);
		if (cmd.UseTransform)
			for (int i = 0; i < 3; i++)
				for (int j = 0; j < 3; j++)
					Append(out, cmd.Transform.Cells[i][j]);
	}

	bool Intersect(const IntRect &a, const IntRect &b)
	{
		return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
	}
} // namespace

int VulkanRenderDevice::KeepsLastLayer(const IntRect *rects, int count, const uint32_t *colors, size_t pitch,
                                       int texelBytes, bool *kept)
{
	FKeptLayer &last = mKeptLayer;
	const FDrawList2D &list = *Screen2D;
	for (int i = 0; i < count; i++)
		kept[i] = false;
	bool cacheable = true;
	for (unsigned i = 1; i < list.Commands.Size() && cacheable; i++)
		cacheable = DrawnFromListAlone(list.Commands[i]);
	if (!cacheable)
	{
		last.Valid = false;
		return 0;
	}
	const int w = mScreenBuffers->GetWidth(), h = mScreenBuffers->GetHeight();
	// Each rectangle's inputs: the stencil's commands, and the set-up and vertices of every
	// triangle, line or point that reaches it, in the list's order.
	std::vector<uint8_t> *sigs = mLayerSignatures;
	for (int i = 0; i < count; i++)
		sigs[i].clear();
	unsigned nextStencil = 1;
	unsigned lastCommand = ~0u;
	int lastRect = -1;
	auto stencilUpTo = [&](unsigned command)
	{
		for (; nextStencil < command; nextStencil++)
		{
			const F2DCommand &c = list.Commands[nextStencil];
			if (c.Kind == 0) continue;
			for (int i = 0; i < count; i++)
			{
				Append(sigs[i], c.Kind);
				Append(sigs[i], c.StencilEnable);
				Append(sigs[i], c.StencilOffset);
				Append(sigs[i], c.StencilOp);
				Append(sigs[i], c.StencilFlags);
			}
		}
	};
	const bool boxed = ForEachDrawnBox(
	    list, 1, w, h,
	    [&](unsigned command, int64_t element, int group, const IntRect &box)
	    {
		    stencilUpTo(command);
		    const F2DCommand &cmd = list.Commands[command];
		    const bool indexed = cmd.DrawType == F2DCommand::DrawTypeTriangles && cmd.IndexCount > 0;
		    for (int i = 0; i < count; i++)
		    {
			    if (!Intersect(box, rects[i])) continue;
			    if (command != lastCommand || i != lastRect)
			    {
				    Append(sigs[i], int32_t(-1));
				    AppendSetup(sigs[i], cmd);
			    }
			    lastCommand = command;
			    lastRect = i;
			    for (int g = 0; g < group; g++)
			    {
				    const unsigned v = indexed ? list.Indices[unsigned(element + g)] : unsigned(element + g);
				    if (v < list.Vertices.Size()) Append(sigs[i], list.Vertices[v]);
			    }
		    }
	    });
	stencilUpTo(list.Commands.Size());
	if (!boxed)
	{
		last.Valid = false;
		return 0;
	}
	const bool sameSetup = last.Valid && last.Width == w && last.Height == h &&
	                       last.Generation == mScreenBuffers->Generation && last.TexelBytes == texelBytes &&
	                       last.Images == mTextureImageChanges &&
	                       last.ColorsInEngineOrder == list.ColorsInEngineOrder &&
	                       last.Mipmapped == *hw_2dmip && last.SmoothLines == *gl_aalines;
	int keptCount = 0;
	for (int i = 0; i < count; i++)
	{
		const IntRect &r = rects[i];
		const size_t slot = size_t(i);
		// Bytes compared: a value that only looks different (a negative zero) draws again.
		bool same = sameSetup && slot < last.Rects.size() && last.Rects[slot].x == r.x &&
		            last.Rects[slot].y == r.y && last.Rects[slot].width == r.width &&
		            last.Rects[slot].height == r.height && last.Signatures[i] == sigs[i];
		if (!same) last.Signatures[i].swap(sigs[i]);
		// The canvas's texels under the rectangle, compared and kept in one pass.
		std::vector<uint32_t> &texels = last.Texels[i];
		const size_t bytes = size_t(r.width) * sizeof(uint32_t);
		if (texels.size() != size_t(r.width) * size_t(r.height))
		{
			texels.assign(size_t(r.width) * size_t(r.height), 0);
			same = false;
		}
		uint32_t *out = texels.data();
		for (int y = r.y; y < r.y + r.height; y++, out += r.width)
		{
			const uint32_t *row = colors + size_t(y) * pitch + size_t(r.x);
			if (same && memcmp(out, row, bytes) == 0) continue;
			same = false;
			memcpy(out, row, bytes);
		}
		kept[i] = same;
		keptCount += same ? 1 : 0;
	}
	last.Valid = true;
	last.Width = w;
	last.Height = h;
	last.Generation = mScreenBuffers->Generation;
	last.TexelBytes = texelBytes;
	last.Images = mTextureImageChanges;
	last.ColorsInEngineOrder = list.ColorsInEngineOrder;
	last.Mipmapped = *hw_2dmip;
	last.SmoothLines = *gl_aalines;
	last.Rects.assign(rects, rects + count);
	return keptCount;
}

void VulkanRenderDevice::CopyLayerParts(const IntRect *rects, int count, const bool *kept, bool restore)
{
	FKeptLayer &parts = mKeptLayer;
	mRenderState->EndRenderPass();
	VulkanCommandBuffer *cmd = mCommands->GetDrawCommands();
	VkImageResource *image = mPostprocess->GetCurrentImage();
	const int h = mScreenBuffers->GetHeight();
	constexpr VkDeviceSize texelBytes = 8;
	static_assert(VkRenderBuffers::PipelineFormat == VK_FORMAT_R16G16B16A16_SFLOAT);
	VkBufferImageCopy regions[VkPostprocess::MaxCopiedRects] = {};
	const int w = mScreenBuffers->GetWidth();
	const VkDeviceSize size = VkDeviceSize(w) * VkDeviceSize(h) * texelBytes;
	uint32_t used = 0;
	count = std::min(count, VkPostprocess::MaxCopiedRects);
	// Kept rectangles come back, the others are kept, each at its place in a picture's layout
	// (only the pages the rectangles touch are ever written).
	for (int i = 0; i < count; i++)
	{
		const IntRect &r = rects[i];
		if (kept[i] != restore) continue;
		VkBufferImageCopy &region = regions[used++];
		// The images keep the bottom row first.
		const int y = h - r.y - r.height;
		region.bufferOffset = (VkDeviceSize(y) * VkDeviceSize(w) + VkDeviceSize(r.x)) * texelBytes;
		region.bufferRowLength = uint32_t(w);
		region.bufferImageHeight = uint32_t(h);
		region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
		region.imageOffset = {r.x, y, 0};
		region.imageExtent = {uint32_t(r.width), uint32_t(r.height), 1};
	}
	if (used == 0) return;
	const VkDeviceSize offset = size;
	if (!restore && (!parts.Parts || parts.PartsSize != size_t(offset)))
	{
		if (parts.Parts) mCommands->mFrameDeleteList->Add(std::move(parts.Parts));
		parts.Parts = BufferBuilder()
		                  .Size(size_t(offset))
		                  .Usage(VK_BUFFER_USAGE_TRANSFER_SRC_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT,
		                         VMA_MEMORY_USAGE_GPU_ONLY)
		                  .DebugName("VulkanRenderDevice.KeptLayer")
		                  .Create(mDevice.get());
		parts.PartsSize = size_t(offset);
	}
	if (!parts.Parts || parts.PartsSize != size_t(offset)) return;
	VkImageTransition()
	    .AddImage(image,
	              restore ? VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL : VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
	              false)
	    .Execute(cmd);
	if (restore)
		cmd->copyBufferToImage(parts.Parts->buffer, image->Image->image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
		                       used, regions);
	else
		cmd->copyImageToBuffer(image->Image->image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, parts.Parts->buffer,
		                       used, regions);
}

void VulkanRenderDevice::CompleteScreenPicture()
{
	if (!mPartialPicture.Active || GetBuffers() != mScreenBuffers.get()) return;
	mPartialPicture.Active = false;
	VkRenderBuffers *buffers = mScreenBuffers.get();
	if (mPartialPicture.Generation != buffers->Generation || mPartialPicture.Canvas == nullptr) return;
	// The canvas whole into the other image, then the rectangles of the frame's image over it.
	const int drawn = mPartialPicture.Image;
	if (mPostprocess->GetCurrentImageIndex() == drawn) mPostprocess->SwapPipelineImages();
	Draw2DList(*mPictureRepair);
	mRenderState->EndRenderPass();
	VulkanCommandBuffer *cmd = mCommands->GetDrawCommands();
	VkImageResource *source = &buffers->PipelineImage[drawn];
	VkImageResource *target = mPostprocess->GetCurrentImage();
	VkImageTransition()
	    .AddImage(source, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, false)
	    .AddImage(target, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, false)
	    .Execute(cmd);
	const int h = buffers->GetHeight();
	for (int i = 0; i < mPartialPicture.Count; i++)
	{
		const IntRect &r = mPartialPicture.Rects[i];
		// The images keep the bottom row first.
		VkImageCopy region = {};
		region.srcSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
		region.dstSubresource = region.srcSubresource;
		region.srcOffset = {r.x, h - r.y - r.height, 0};
		region.dstOffset = region.srcOffset;
		region.extent = {uint32_t(r.width), uint32_t(r.height), 1};
		cmd->copyImage(source->Image->image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, target->Image->image,
		               VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &region);
	}
	VkImageTransition().AddImage(target, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, false).Execute(cmd);
}

void VulkanRenderDevice::ForgetPictureCanvas(VkHardwareTexture *canvas)
{
	if (mPartialPicture.Canvas == canvas) mPartialPicture.Canvas = nullptr;
}

void VulkanRenderDevice::SetCanvasPalette(const uint32_t *colors)
{
	if (colors == nullptr) return;
	for (int i = 0; i < 256; i++)
		mCanvasPalette[i] = colors[i] | 0xFF000000u;
	mCanvasPaletteSet = true;
}

void VulkanRenderDevice::PresentFrame()
{
	EndFrame(true);
}

void VulkanRenderDevice::EndFrameUnseen()
{
	EndFrame(false);
}

void VulkanRenderDevice::EndFrame(bool toScreen)
{
	// The 2D, end-of-frame and finish times describe this frame's end alone, so the times page
	// shows one frame and not the sum of every frame since the start.
	const bool timing = renderTimingEnabled;
	rt2D = rtPresent = rtFinish = 0;
	if (timing) rtPresent -= I_CycleSeconds();
	mPostprocess->SetActiveRenderTarget();
	// The copy into the window is the present's own: a frame nobody sees draws its list whole.
	if (!toScreen || !DrawForCopiedPresent()) Draw2D();
	Screen2D->ClearCommands();
	mRenderState->EndRenderPass();
	mRenderState->EndFrame();
	mFrameOpen = false;
	if (timing) rtFinish -= I_CycleSeconds();
	mCommands->WaitForCommands(true, false, toScreen);
	if (timing) rtFinish += I_CycleSeconds();
	mCommands->UpdateGpuStats();
	UpdateSizeFromWindow();
	if (timing) rtPresent += I_CycleSeconds();
}

void VulkanRenderDevice::WaitForCommands(bool finish)
{
	mCommands->WaitForCommands(finish, false);
}

void VulkanRenderDevice::SetTextureFilterMode()
{
	if (!mSamplerManager) return;
	TextureImagesChanged();
	// The samplers are made anew first: the reset writes the null texture's entry with one of
	// them, and an entry written with an old one would sample it after it is gone.
	mSamplerManager->SetTextureFilterMode();
	mDescriptorSetManager->ResetHWTextureSets();
}

IHardwareTexture *VulkanRenderDevice::CreateHardwareTexture(int numchannels)
{
	return new VkHardwareTexture(this, numchannels);
}

void VulkanRenderDevice::PostProcessScene(bool swscene, int fixedcm, float flash,
                                          const std::function<void()> &afterBloomDrawEndScene2D)
{
	if (swscene)
		mPostprocess->PostProcessScene(fixedcm, flash, afterBloomDrawEndScene2D);
	else
	{
		// The scene's picture replaces the whole of the current one.
		if (GetBuffers() == mScreenBuffers.get()) mPartialPicture.Active = false;
		mPostprocess->PostProcessHardwareScene(fixedcm, flash, afterBloomDrawEndScene2D);
	}
}

IBuffer *VulkanRenderDevice::CreateVertexBuffer(int numBindingPoints, int numAttributes, size_t stride,
                                                const VertexAttributeDesc *attrs)
{
	return mBufferManager->CreateVertexBuffer(numBindingPoints, numAttributes, stride, attrs);
}

IBuffer *VulkanRenderDevice::CreateIndexBuffer()
{
	return mBufferManager->CreateIndexBuffer();
}

IBuffer *VulkanRenderDevice::CreateDataBuffer()
{
	return mBufferManager->CreateDataBuffer();
}

FMaterial *VulkanRenderDevice::CreateMaterial(FGameTexture *tex, int scaleFlags)
{
	return new VkMaterial(this, tex, scaleFlags);
}

FMaterial *VulkanRenderDevice::GetMaterial(FGameTexture *tex, int scaleFlags)
{
	return FMaterial::ValidateTexture(tex, scaleFlags, true);
}

int VulkanRenderDevice::GetLevelMeshPipelineID(const MeshBuilderPipeline &apply,
                                               const SurfaceUniforms &uniforms, const DrawMaterial &material)
{
	if (mLevelMeshVertexFormat < 0)
	{
		static const VertexAttributeDesc attrs[] = {
		    {0, 0, VFmt_Float4, int(offsetof(MeshVertex, x))},
		    {0, 1, VFmt_Float2, int(offsetof(MeshVertex, u))},
		    {0, 6, VFmt_Float2, int(offsetof(MeshVertex, lu))},
		    {1, 9, VFmt_Int, 0},
		};
		mLevelMeshVertexFormat = mRenderPassManager->RegisterVertexFormat(
		    {sizeof(MeshVertex), sizeof(int32_t)},
		    std::vector<VertexAttributeDesc>(std::begin(attrs), std::end(attrs)));
	}
	const VkPipelineStateKey key = VkLevelMeshPipelineKey(apply, uniforms, material, mLevelMeshVertexFormat);
	for (size_t i = 0; i < mLevelMeshPipelineKeys.size(); i++)
		if (mLevelMeshPipelineKeys[i] == key) return int(i);
	mLevelMeshPipelineKeys.push_back(key);
	return int(mLevelMeshPipelineKeys.size()) - 1;
}

const VkPipelineStateKey *VulkanRenderDevice::GetLevelMeshPipelineKey(int id) const
{
	if (id < 0 || size_t(id) >= mLevelMeshPipelineKeys.size()) return nullptr;
	return &mLevelMeshPipelineKeys[size_t(id)];
}

int VulkanRenderDevice::GetLevelMeshPipelineCount() const
{
	return int(mLevelMeshPipelineKeys.size());
}

void VulkanRenderDevice::ReleaseMaterialDescriptors(FGameTexture *tex)
{
	if (tex == nullptr || mDescriptorSetManager == nullptr) return;
	// Any material sampling the picture, as its base or as a borrowed layer (a wipe's mask).
	mDescriptorSetManager->ForEachMaterial(
	    [&](VkMaterial *material)
	    {
		    for (int i = 0; i < material->NumLayers(); i++)
			    if (material->GetLayerInfo(i).layerTexture == tex->GetTexture())
			    {
				    material->ReleaseDescriptors();
				    break;
			    }
	    });
}

void VulkanRenderDevice::UpdatePalette()
{
	PostChain.Tonemap.ClearPalette();
}

void VulkanRenderDevice::BlurScene(float amount)
{
	if (!mPostprocess) return;
	DrawPendingScene2D();
	CompleteScreenPicture();
	VkPPRenderState state(this);
	PostChain.Bloom.RenderMenuBlur(&state, GetBuffers()->GetWidth(), GetBuffers()->GetHeight(), amount);
}

void VulkanRenderDevice::RenderLinearDepth()
{
	if (mPostprocess && !mDrawingTextureView) mPostprocess->RenderLinearDepth();
}

void VulkanRenderDevice::UploadShadowMap(const TDynArray<float> &lights, hwrenderer::LevelAABBTree *tree,
                                         bool newTree)
{
	if (!mBufferManager || !mPostprocess) return;
	mBufferManager->ShadowmapLights->SetData(size_t(lights.Size()) * sizeof(float), lights.Data(),
	                                         BufferUsage_Stream);
	const unsigned nodes = tree != nullptr ? tree->Nodes.Size() : 0,
	               lines = tree != nullptr ? tree->Lines.Size() : 0;
	VkHardwareBuffer *nodeBuffer = mBufferManager->ShadowmapNodes.get();
	VkHardwareBuffer *lineBuffer = mBufferManager->ShadowmapLines.get();
	const size_t nodeSize = sizeof(hwrenderer::AABBTreeNode), lineSize = sizeof(hwrenderer::AABBTreeLine);
	if (newTree || !nodeBuffer->mBuffer)
	{
		nodeBuffer->SetData(nodes * nodeSize, nodes > 0 ? tree->Nodes.Data() : nullptr, BufferUsage_Static);
		lineBuffer->SetData(lines * lineSize, lines > 0 ? tree->Lines.Data() : nullptr, BufferUsage_Static);
	}
	else if (tree != nullptr && tree->Update())
	{
		// Only the part that moves changes.
		const unsigned firstNode = unsigned(std::max(tree->DynamicStartNode, 0));
		const unsigned firstLine = unsigned(std::max(tree->DynamicStartLine, 0));
		if (firstNode < nodes)
			nodeBuffer->SetSubData(firstNode * nodeSize, (nodes - firstNode) * nodeSize,
			                       &tree->Nodes[firstNode]);
		if (firstLine < lines)
			lineBuffer->SetSubData(firstLine * lineSize, (lines - firstLine) * lineSize,
			                       &tree->Lines[firstLine]);
	}
	mPostprocess->UpdateShadowMap(int(nodes));
}

void VulkanRenderDevice::AmbientOccludeScene(float m5)
{
	if (mPostprocess && !mDrawingTextureView) mPostprocess->AmbientOccludeScene(m5);
}

FRenderState *VulkanRenderDevice::RenderState()
{
	return mRenderState.get();
}

namespace
{
	FTexture *MakeWipeTexture(VulkanRenderDevice *device, const char *name)
	{
		auto *tex = new FWrapperTexture(device->GetBuffers()->GetWidth(), device->GetBuffers()->GetHeight(),
		                                true, device->CreateHardwareTexture(4));
		static_cast<VkHardwareTexture *>(tex->GetSystemTexture())
		    ->CreateWipeTexture(tex->Width, tex->Height, name);
		return tex;
	}
} // namespace

FTexture *VulkanRenderDevice::WipeStartScreen()
{
	SetViewportRects(nullptr);
	return MakeWipeTexture(this, "WipeStartScreen");
}

FTexture *VulkanRenderDevice::WipeEndScreen()
{
	mPostprocess->SetActiveRenderTarget();
	Draw2D();
	Screen2D->ClearCommands();
	SetViewportRects(nullptr);
	// The copy is of the finished frame: the frame's commands are submitted and waited for first.
	// Recorded among them, on the first frame of a new level (its mesh and textures uploaded in
	// the same frame), the copy held the 2D layer over a view that was mostly black.
	mCommands->WaitForCommands(false);
	return MakeWipeTexture(this, "WipeEndScreen");
}

void VulkanRenderDevice::RenderTextureView(IHardwareTexture *texture, int width, int height, bool floatFormat,
                                           const std::function<void(IntRect &)> &renderFunc)
{
	auto *hw = static_cast<VkHardwareTexture *>(texture);
	if (hw == nullptr || width <= 0 || height <= 0) return;
	VkImageResource *image = hw->GetCanvasImage(width, height, floatFormat);
	if (!image->Image) return;
	VkImageResource *depth = hw->GetDepthStencil();
	mRenderState->EndRenderPass();
	VkImageTransition()
	    .AddImage(image, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, false)
	    .Execute(mCommands->GetDrawCommands());
	mRenderState->SetRenderTarget(image, depth->View.get(), image->Image->width, image->Image->height,
	                              hw->GetCanvasFormat(), 1);
	IntRect bounds;
	bounds.x = 0;
	bounds.y = 0;
	bounds.width = std::min(image->Image->width, width);
	bounds.height = std::min(image->Image->height, height);
	if (renderFunc)
	{
		const bool outer = mDrawingTextureView;
		mDrawingTextureView = true;
		try
		{
			renderFunc(bounds);
		}
		catch (...)
		{
			mDrawingTextureView = outer;
			throw;
		}
		mDrawingTextureView = outer;
	}
	mRenderState->EndRenderPass();
	VkImageTransition()
	    .AddImage(image, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, false)
	    .Execute(mCommands->GetDrawCommands());
	SetSceneRenderTarget();
}

void VulkanRenderDevice::SetSoftwareCanvasPicture(FCanvasTexture *canvas, FGameTexture *game,
                                                  const uint32_t *pixels, int width, int height, int pitch)
{
	if (canvas == nullptr || pixels == nullptr || width <= 0 || height <= 0) return;
	VkHardwareTexture *hw = mTextureManager->GetSoftwareCanvasPicture(canvas);
	const bool fresh = !hw->IsSoftwareCanvas() || hw->Width != width || hw->Height != height;
	hw->AllocateBuffer(width, height, 4);
	auto *target = reinterpret_cast<uint32_t *>(hw->MapBuffer());
	if (target == nullptr) return;
	// The 2D layer turns a camera texture upside down, as the device draws those bottom first.
	const int targetPitch = hw->GetBufferPitch();
	for (int y = 0; y < height; y++)
		memcpy(target + size_t(height - 1 - y) * size_t(targetPitch), pixels + size_t(y) * size_t(pitch),
		       size_t(width) * sizeof(uint32_t));
	// A material made before holds the render target's entry, or the old image's.
	if (fresh && game != nullptr) GetMaterial(game, 0)->ReleaseDescriptors();
}

void VulkanRenderDevice::RenderTextureView(FCanvasTexture *canvas,
                                           const std::function<void(IntRect &)> &renderFunc)
{
	if (canvas == nullptr) return;
	if (mTextureManager->DropSoftwareCanvasPicture(canvas))
	{
		// Back from a software mode: the materials' entries name the dropped picture's image.
		mCommands->WaitForCommands(false);
		mDescriptorSetManager->ResetHWTextureSets();
	}
	VkHardwareTexture *hw = mTextureManager->GetCanvasTexture(canvas);
	RenderTextureView(hw, canvas->Width, canvas->Height, canvas->HDR, renderFunc);
	canvas->Rendered = true;
	canvas->WantRender = false;
	canvas->FreshBinding = false;
}

void VulkanRenderDevice::BeginPrecache()
{
	if (!mDescriptorSetManager) return;
	// Draws recorded with the old entries reach the GPU and finish before they are written over.
	mCommands->WaitForCommands(false);
	mDescriptorSetManager->ResetHWTextureSets();
}

void VulkanRenderDevice::PrecacheMaterial(FMaterial *material, int translation)
{
	if (material == nullptr || material->Source() == nullptr ||
	    material->Source()->UseType == ETextureUse::SoftwareCanvas)
		return;
	for (int i = 0; i < material->NumLayers(); i++)
	{
		const FMaterialLayer &info = material->GetLayerInfo(i);
		FTexture *layer = info.layerTexture;
		const int t = i == 0 ? translation : 0;
		if (layer != nullptr) mTextureManager->GetTexture(layer, t, info.scaleFlags)->GetImage(layer, t);
	}
}

void VulkanRenderDevice::ReleaseUnusedTextures(const std::vector<FTexture *> &textures,
                                               const std::set<std::pair<FTexture *, int>> &used)
{
	if (!mTextureManager) return;
	const std::unordered_set<FTexture *> released = mTextureManager->ReleaseUnusedTextures(textures, used);
	if (released.empty() || mDescriptorSetManager == nullptr) return;
	// The bindless entries of the materials sampling them name the views just let go.
	mDescriptorSetManager->ForEachMaterial(
	    [&](VkMaterial *material)
	    {
		    for (int i = 0; i < material->NumLayers(); i++)
			    if (released.count(material->GetLayerInfo(i).layerTexture) != 0)
			    {
				    material->ReleaseDescriptors();
				    break;
			    }
	    });
}

bool VulkanRenderDevice::SetSaveBuffers(bool yes, int *width, int *height)
{
	mRenderState->EndRenderPass();
	mActiveRenderBuffers = yes ? mSaveBuffers.get() : mScreenBuffers.get();
	// The current image's index is the postprocess's, shared by both sets.
	mActiveRenderBuffers->PreparePipelineImage(mPostprocess->GetCurrentImageIndex());
	if (width != nullptr) *width = mActiveRenderBuffers->GetWidth();
	if (height != nullptr) *height = mActiveRenderBuffers->GetHeight();
	return true;
}

void VulkanRenderDevice::SetSceneRenderTarget()
{
	VkRenderBuffers *buffers = mActiveRenderBuffers;
	mRenderState->SetRenderTarget(&buffers->SceneColor, buffers->SceneDepthStencil.View.get(),
	                              buffers->GetWidth(), buffers->GetHeight(),
	                              VkRenderBuffers::SceneColorFormat, buffers->GetSceneSamples());
}

void VulkanRenderDevice::CopyScreenToBuffer(int w, int h, uint8_t *data)
{
	if (w <= 0 || h <= 0 || data == nullptr) return;
	VkImageResource image;
	image.Image = ImageBuilder()
	                  .Size(w, h)
	                  .Format(VK_FORMAT_R8G8B8A8_UNORM)
	                  .Usage(VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT)
	                  .DebugName("CopyScreenToBuffer")
	                  .Create(mDevice.get());
	mPostprocess->BlitCurrentToImage(&image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
	const size_t size = size_t(w) * size_t(h) * 4;
	auto staging = BufferBuilder()
	                   .Size(size)
	                   .Usage(VK_BUFFER_USAGE_TRANSFER_DST_BIT, VMA_MEMORY_USAGE_GPU_TO_CPU)
	                   .DebugName("CopyScreenToBuffer")
	                   .Create(mDevice.get());
	VkBufferImageCopy region = {};
	region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
	region.imageExtent = {uint32_t(w), uint32_t(h), 1};
	mCommands->GetDrawCommands()->copyImageToBuffer(image.Image->image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
	                                                staging->buffer, 1, &region);
	mCommands->WaitForCommands(false);
	const uint8_t *pixels = static_cast<const uint8_t *>(staging->Map(0, size));
	// A failed map writes nothing: the caller's buffer stays as it was.
	if (pixels == nullptr) return;
	// The picture is stored bottom row first: row 0 out is the bottom row.
	for (size_t i = 0, count = size_t(w) * size_t(h); i < count; i++)
	{
		data[i * 3 + 0] = pixels[i * 4 + 0];
		data[i * 3 + 1] = pixels[i * 4 + 1];
		data[i * 3 + 2] = pixels[i * 4 + 2];
	}
	staging->Unmap();
}

TDynArray<uint8_t> VulkanRenderDevice::GetScreenshotBuffer(int &pitch, int &colorType, float &gamma)
{
	TDynArray<uint8_t> picture;
	const int w = Width, h = Height;
	pitch = w * 3;
	colorType = 1;
	gamma = 1.0f;
	if (w <= 0 || h <= 0 || !mScreenBuffers || mScreenBuffers->GetWidth() <= 0) return picture;
	IntRect box;
	box.width = mScreenBuffers->GetWidth();
	box.height = mScreenBuffers->GetHeight();
	mPostprocess->DrawPresentTexture(box, true, true);
	std::vector<uint8_t> bottomUp(size_t(w) * size_t(h) * 3);
	CopyScreenToBuffer(w, h, bottomUp.data());
	// The graded copy is the file's alone: the frame as drawn stays the current picture, or a
	// second screenshot before the next frame, a wipe starting from this one or a present without
	// a new frame would grade it once more.
	mPostprocess->SwapPipelineImages();
	// A picture file's rows run from the top.
	picture.Resize(unsigned(bottomUp.size()));
	for (int y = 0; y < h; y++)
		memcpy(&picture[unsigned(y * pitch)], &bottomUp[size_t(h - 1 - y) * size_t(pitch)], size_t(pitch));
	return picture;
}

std::vector<uint8_t> VulkanRenderDevice::ReadOutputPixels(int &width, int &height)
{
	width = mScreenBuffers->GetWidth();
	height = mScreenBuffers->GetHeight();
	std::vector<uint8_t> bottomUp(size_t(width) * size_t(height) * 3);
	CopyScreenToBuffer(width, height, bottomUp.data());
	std::vector<uint8_t> rows(bottomUp.size());
	const size_t pitch = size_t(width) * 3;
	for (int y = 0; y < height; y++)
		memcpy(&rows[size_t(y) * pitch], &bottomUp[size_t(height - 1 - y) * pitch], pitch);
	return rows;
}

TDynArray<FString> VulkanDeviceNames()
{
	TDynArray<FString> names;
	for (unsigned i = 0; i < VkSupportedDevices.Size(); i++)
		names.Push(VkSupportedDevices[i].Name);
	return names;
}

// ---- the factory ----

DFrameBuffer *CreateVulkanDeviceForWindow(SDL_Window *window, bool fullscreen)
{
	unsigned int count = 0;
	if (!SDL_Vulkan_GetInstanceExtensions(window, &count, nullptr))
	{
		Printf("Vulkan is not available for the window: %s\n", SDL_GetError());
		return nullptr;
	}
	std::vector<const char *> names(count);
	SDL_Vulkan_GetInstanceExtensions(window, &count, names.data());
	VulkanInstanceBuilder builder;
	builder.DebugLayer(*vk_debug);
	// Beside the window system's own list: the colour spaces beyond sRGB (vk_hdr's extended
	// linear one) exist only with VK_EXT_swapchain_colorspace.
	builder.RequireSurfaceExtensions(true);
	for (const char *name : names)
		builder.RequireExtension(name);
	std::shared_ptr<VulkanInstance> instance = builder.Create();
	VkSurfaceKHR handle = VK_NULL_HANDLE;
	if (!SDL_Vulkan_CreateSurface(window, instance->Instance, &handle))
		VulkanError((std::string("Could not create the window's Vulkan surface: ") + SDL_GetError()).c_str());
	auto surface = std::make_shared<VulkanSurface>(instance, handle);
	return new VulkanRenderDevice(nullptr, fullscreen, surface);
}

void V_InstallVulkanDeviceFactory()
{
	VulkanDeviceFactory = CreateVulkanDeviceForWindow;
	VulkanPrintLog = VulkanPrintLogToConsole;
}
