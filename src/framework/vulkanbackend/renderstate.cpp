// The render pass manager with the pipeline cache file, the flat render state and the 2D list's
// way through it.
#include "framework/vulkanbackend/renderstate.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "framework/drawing2d/drawlist2d.h"
#include "framework/console/cvars.h"
#include "framework/rendering/meshbuilder.h"
#include "framework/vulkanbackend/buffers.h"
#include "framework/vulkanbackend/commandbuffer.h"
#include "framework/vulkanbackend/levelmesh.h"
#include "framework/vulkanbackend/pipelinecache.h"
#include "framework/vulkanbackend/postprocess.h"
#include "framework/vulkanbackend/renderdevice.h"
#include "framework/vulkanbackend/shaders.h"
#include "framework/textures/canvastexture.h"
#include "framework/textures/gametexture.h"
#include "framework/textures/texturemanager.h"
#include "framework/textures/wrappertexture.h"
#include "framework/utility/engineerrors.h"
#include "framework/utility/printf.h"
#include "vulkan/vulkandevice.h"
#include "vulkan/vulkanerror.h"

// Turns draw requests into recorded Vulkan commands along two routes. List draws copy their
// vertices into a mapped stream and draw in the flat pass; scene draws collect state through
// setters, and Apply turns it into uniforms, a pipeline and bindings in a scene pass. The two
// passes share one draw command buffer, so opening either closes the other, and EndRenderPass
// forgets what was bound. Pipelines are looked up by keys compared byte for byte and made on first
// use. The keys of finished scene pipelines are saved with the driver's cache, so that a later run
// can draw once with each before a frame needs it.
EXTERN_CVAR(Int, vk_submit_size);
EXTERN_CVAR(Bool, r_skipmats);
EXTERN_CVAR(Int, gl_fogmode);
EXTERN_CVAR(Int, gl_light_shadows);
EXTERN_CVAR(Int, gl_light_shadow_filter);

static_assert(sizeof(VkFlatVertex) == sizeof(F2DVertex),
              "the flat program reads 2D list vertices as they are");

// The order has no meaning beyond serving the map. As raw bytes are compared, padding counts too:
// a key with a stray byte would miss its pipeline and make a second one.
bool VkFlatPipelineKey::operator<(const VkFlatPipelineKey &o) const
{
	return memcmp(this, &o, sizeof(*this)) < 0;
}

// Gives the form of a style under which pipelines are shared. 0x05030201 becomes 0x030201, since
// the top byte changes nothing in the blend. 0x01000101 stays whole: cut down it would read 257,
// which VkBlendFromStyle takes as no blending.
uint32_t VkBlendPartOfStyle(uint32_t style)
{
	// The flags byte takes no part in the blend, but a style of 257 with flags set blends (add,
	// one, zero) rather than not at all, so those keep their flags.
	const uint32_t blend = style & 0x00ffffff;
	return blend == 257 ? style : blend;
}

// Reads the style's bytes from the lowest: operation, source factor, destination factor. 0x030201
// gives add, source alpha and one minus source alpha, which is ordinary translucency. The factor
// bytes wrap at ten, so a value out of range still picks an entry of the table.
VkPipelineColorBlendAttachmentState VkBlendFromStyle(uint32_t style, VkColorComponentFlags mask)
{
	ColorBlendAttachmentBuilder builder;
	builder.ColorWriteMask(mask);
	// Exactly 257 leaves blending off but keeps the write mask.
	if (style == 257) return builder.Create();
	static const VkBlendOp ops[4] = {VK_BLEND_OP_ADD, VK_BLEND_OP_ADD, VK_BLEND_OP_SUBTRACT,
	                                 VK_BLEND_OP_REVERSE_SUBTRACT};
	static const VkBlendFactor factors[10] = {VK_BLEND_FACTOR_ZERO,      VK_BLEND_FACTOR_ONE,
	                                          VK_BLEND_FACTOR_SRC_ALPHA, VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA,
	                                          VK_BLEND_FACTOR_SRC_COLOR, VK_BLEND_FACTOR_ONE_MINUS_SRC_COLOR,
	                                          VK_BLEND_FACTOR_DST_COLOR, VK_BLEND_FACTOR_ONE_MINUS_DST_COLOR,
	                                          VK_BLEND_FACTOR_DST_ALPHA, VK_BLEND_FACTOR_ONE_MINUS_DST_ALPHA};
	const int op = int(style & 0xff) & 15;
	// Operations 4 to 15 ignore the factor bytes and share one fixed blend, which darkens the
	// picture by its own colour.
	if (op >= 4)
		builder.BlendMode(VK_BLEND_OP_ADD, VK_BLEND_FACTOR_DST_COLOR, VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA);
	else
		builder.BlendMode(ops[op], factors[((style >> 8) & 0xff) % 10], factors[((style >> 16) & 0xff) % 10]);
	return builder.Create();
}

// ---- the render pass manager ----

namespace
{
	bool SameKept(const VkKeptPipeline &a, const VkRenderTargetKey &target, const VkPipelineStateKey &key);
}

// The descriptor set manager must exist before this runs, as the layouts are built from its set
// layouts. The pipeline cache is made before any pipeline, since each one is created through it.
VkRenderPassManager::VkRenderPassManager(VulkanRenderDevice *device) : device(device)
{
	VulkanDevice *vk = device->GetDevice();
	CacheFilename = PipelineCacheFileName();
	const VkPhysicalDeviceProperties &props = vk->PhysicalDevice.Properties.Properties;
	// The driver's vendor, device and cache UUID go to the loader with the file name, because
	// cache data belongs to the driver and device that wrote it. An empty result starts an empty
	// cache.
	FPipelineCacheIdentity identity;
	identity.VendorID = props.vendorID;
	identity.DeviceID = props.deviceID;
	memcpy(identity.UUID, props.pipelineCacheUUID, 16);
	std::vector<uint8_t> initial = LoadPipelineCacheFile(CacheFilename.GetText(), identity);
	PipelineCacheBuilder builder;
	builder.DebugName("PipelineCache");
	if (!initial.empty())
	{
		builder.InitialData(initial.data(), initial.size());
		CacheFromFile = true;
		CacheFileBytes = initial.size();
	}
	PipelineCache = builder.Create(vk);
	KeysFilename = PipelineKeysFileName();
	const std::vector<uint8_t> keys = LoadPipelineKeysFile(KeysFilename.GetText());
	// The file names no vertex format index, because indices depend on the order of registration
	// within a run. The layout is registered again here and the key gets this run's index. The
	// list is then reversed so that PrimeKeptPipelines, which takes from the back, goes through it
	// in the file's order.
	if (VkReadKeptPipelines(keys.data(), keys.size(), PipelinesToPrime))
	{
		for (VkKeptPipeline &kept : PipelinesToPrime)
			kept.Key.VertexFormat = RegisterVertexFormat(kept.Strides, kept.Attrs);
		std::reverse(PipelinesToPrime.begin(), PipelinesToPrime.end());
	}
	else
		PipelinesToPrime.clear();

	// The flat layout fills sets 0 and 1 with an empty layout so that the bindless textures sit at
	// set 2, as they do in the scene layout.
	EmptySetLayout = DescriptorSetLayoutBuilder().DebugName("VkRenderPassManager.EmptySetLayout").Create(vk);
	FlatLayout = PipelineLayoutBuilder()
	                 .AddSetLayout(EmptySetLayout.get())
	                 .AddSetLayout(EmptySetLayout.get())
	                 .AddSetLayout(device->GetDescriptorSetManager()->GetBindlessLayout())
	                 .AddPushConstantRange(VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT, 0, 16)
	                 .DebugName("VkRenderPassManager.PipelineLayout")
	                 .Create(vk);
	SceneLayout = PipelineLayoutBuilder()
	                  .AddSetLayout(device->GetDescriptorSetManager()->GetFixedLayout())
	                  .AddSetLayout(device->GetDescriptorSetManager()->GetRSBufferLayout())
	                  .AddSetLayout(device->GetDescriptorSetManager()->GetBindlessLayout())
	                  .AddPushConstantRange(VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT, 0, 16)
	                  .DebugName("VkRenderPassManager.ScenePipelineLayout")
	                  .Create(vk);
	VkDescriptorSetManager *sets = device->GetDescriptorSetManager();
	// The 96 bytes are the 24 floats that DispatchLightTiles pushes; the two sizes have to change
	// together.
	LightTilesLayout = PipelineLayoutBuilder()
	                       .AddSetLayout(sets->GetLightTilesLayout())
	                       .AddPushConstantRange(VK_SHADER_STAGE_COMPUTE_BIT, 0, 96)
	                       .DebugName("VkRenderPassManager.LightTiles.Layout")
	                       .Create(vk);
	// A level of the depth pyramid is overwritten whole, so its old contents need not survive: the
	// pass starts from an undefined layout and clears.
	ZMinMaxRenderPass =
	    RenderPassBuilder()
	        .AddAttachment(VkRenderBuffers::ZMinMaxFormat, VK_SAMPLE_COUNT_1_BIT, VK_ATTACHMENT_LOAD_OP_CLEAR,
	                       VK_ATTACHMENT_STORE_OP_STORE, VK_IMAGE_LAYOUT_UNDEFINED,
	                       VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL)
	        .AddExternalSubpassDependency(
	            VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT, VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT,
	            VK_ACCESS_COLOR_ATTACHMENT_READ_BIT | VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT,
	            VK_ACCESS_COLOR_ATTACHMENT_READ_BIT | VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT)
	        .AddSubpass()
	        .AddColorAttachmentRef(0, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL)
	        .DebugName("VkRenderPassManager.ZMinMax.RenderPass")
	        .Create(vk);
	ZMinMaxLayout = PipelineLayoutBuilder()
	                    .AddSetLayout(sets->GetZMinMaxLayout())
	                    .AddPushConstantRange(VK_SHADER_STAGE_FRAGMENT_BIT, 0, 16)
	                    .DebugName("VkRenderPassManager.ZMinMax.Layout")
	                    .Create(vk);
	// The flat pass loads what is there, since list draws add to the current picture and the pass
	// may be opened several times in a frame. It expects the image in the colour attachment layout
	// already, which BeginRenderPass sees to.
	FlatRenderPass =
	    RenderPassBuilder()
	        .AddAttachment(VkRenderBuffers::PipelineFormat, VK_SAMPLE_COUNT_1_BIT, VK_ATTACHMENT_LOAD_OP_LOAD,
	                       VK_ATTACHMENT_STORE_OP_STORE, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL,
	                       VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL)
	        .AddSubpass()
	        .AddColorAttachmentRef(0, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL)
	        .AddExternalSubpassDependency(
	            VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT, VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT,
	            VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT, VK_ACCESS_COLOR_ATTACHMENT_READ_BIT)
	        .DebugName("VkRenderPassSetup.RenderPass")
	        .Create(vk);
}

// The depth pyramid's and the light tiles' pipelines are made at their first frame: a software
// driver spends milliseconds on each, and a start-up to the title draws neither.
VulkanPipeline *VkRenderPassManager::GetLightTilesPipeline()
{
	if (!LightTilesPipeline)
		LightTilesPipeline = ComputePipelineBuilder()
		                         .Cache(PipelineCache.get())
		                         .Layout(LightTilesLayout.get())
		                         .ComputeShader(device->GetShaderManager()->GetLightTilesShader())
		                         .DebugName("VkRenderPassManager.LightTiles.Pipeline")
		                         .Create(device->GetDevice());
	return LightTilesPipeline.get();
}

// The index must be 0 to 2: 0 reads single-sampled scene depth, 1 multisampled scene depth, and 2
// reduces the level before.
VulkanPipeline *VkRenderPassManager::GetZMinMaxPipeline(int index)
{
	std::unique_ptr<VulkanPipeline> &pipeline = ZMinMaxPipelines[index];
	if (!pipeline)
	{
		VkShaderManager *shaders = device->GetShaderManager();
		pipeline = GraphicsPipelineBuilder()
		               .Cache(PipelineCache.get())
		               .RenderPass(ZMinMaxRenderPass.get())
		               .Layout(ZMinMaxLayout.get())
		               .AddVertexShader(shaders->GetZMinMaxVertexShader())
		               .AddFragmentShader(shaders->GetZMinMaxFragmentShader(index))
		               .AddDynamicState(VK_DYNAMIC_STATE_VIEWPORT)
		               .AddDynamicState(VK_DYNAMIC_STATE_SCISSOR)
		               .DebugName("VkRenderPassManager.ZMinMax.Pipeline")
		               .Create(device->GetDevice());
	}
	return pipeline.get();
}

VkRenderPassManager::~VkRenderPassManager()
{
	// An exception must not leave a destructor, so saving the cache is wrapped whole.
	try
	{
		VulkanDevice *vk = device->GetDevice();
		// The first call asks for the size alone and the second fills the buffer. VK_INCOMPLETE is
		// a success code in Vulkan although the data is cut short, so it is tested by itself.
		size_t size = 0;
		CheckVulkanError(vkGetPipelineCacheData(vk->Device, PipelineCache->handle, &size, nullptr),
		                 "Could not get cache data size");
		std::vector<uint8_t> data(size);
		const VkResult result = vkGetPipelineCacheData(vk->Device, PipelineCache->handle, &size, data.data());
		if (result == VK_INCOMPLETE) VulkanError("Could not get cache data (incomplete)");
		CheckVulkanError(result, "Could not get cache data");
		data.resize(size);
		SavePipelineCacheFile(CacheFilename.GetText(), data);
	}
	catch (...)
	{
		// A cache that cannot be saved costs the next start its warm pipelines, nothing more.
	}
	// Those not made again this run (a quick start and quit) are still worth the next start's
	// while.
	std::vector<VkKeptPipeline> kept = MadePipelines;
	// Walking from the back restores the file's order for the entries that were never primed.
	// Pipelines made in this run come first and therefore win when the limit is reached.
	for (auto it = PipelinesToPrime.rbegin(); it != PipelinesToPrime.rend() && kept.size() < MaxKeptPipelines;
	     ++it)
		if (std::none_of(kept.begin(), kept.end(),
		                 [&](const VkKeptPipeline &k) { return SameKept(k, it->Target, it->Key); }))
			kept.push_back(*it);
	SavePipelineKeysFile(KeysFilename.GetText(), VkWriteKeptPipelines(kept));
	// Pipelines go before the layouts and render passes they were built from; RenderPassSetups
	// holds the scene's pipelines, so it is cleared before the scene layouts. The cache goes last.
	for (int i = 2; i >= 0; i--)
		ZMinMaxPipelines[i].reset();
	ZMinMaxLayout.reset();
	ZMinMaxRenderPass.reset();
	LightTilesPipeline.reset();
	LightTilesLayout.reset();
	RenderPassSetups.clear();
	LevelMeshLayout.reset();
	SceneLayout.reset();
	FlatPipelines.clear();
	FlatRenderPass.reset();
	FlatLayout.reset();
	EmptySetLayout.reset();
	PipelineCache.reset();
}

// Reduces the style first, so that styles differing only in flags without effect share a pipeline.
// If creation throws, the slot stays empty and the next call tries again.
VulkanPipeline *VkRenderPassManager::GetFlatPipeline(const VkFlatPipelineKey &key)
{
	VkFlatPipelineKey shared = key;
	shared.RenderStyle = VkBlendPartOfStyle(key.RenderStyle);
	auto &slot = FlatPipelines[shared];
	if (slot) return slot.get();
	static const VkPrimitiveTopology topologies[3] = {VK_PRIMITIVE_TOPOLOGY_POINT_LIST,
	                                                  VK_PRIMITIVE_TOPOLOGY_LINE_LIST,
	                                                  VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST};
	VkShaderProgram *program = device->GetShaderManager()->Get2DProgram();
	GraphicsPipelineBuilder builder;
	builder.Cache(PipelineCache.get())
	    .Layout(FlatLayout.get())
	    .RenderPass(FlatRenderPass.get())
	    .AddVertexShader(program->vert.get())
	    .AddFragmentShader(program->frag.get())
	    .Topology(topologies[std::min<int>(key.DrawType, 2)])
	    .AddVertexBufferBinding(0, sizeof(VkFlatVertex))
	    .AddVertexAttribute(0, 0, VK_FORMAT_R32G32B32A32_SFLOAT, offsetof(VkFlatVertex, x))
	    .AddVertexAttribute(1, 0, VK_FORMAT_R32G32_SFLOAT, offsetof(VkFlatVertex, u))
	    // The list's colours are 0xAARRGGBB words: blue, green, red, alpha in memory.
	    .AddVertexAttribute(2, 0, VK_FORMAT_B8G8R8A8_UNORM, offsetof(VkFlatVertex, color))
	    .AddColorBlendAttachment(VkBlendFromStyle(shared.RenderStyle, key.ColorMask))
	    .AddDynamicState(VK_DYNAMIC_STATE_VIEWPORT)
	    .AddDynamicState(VK_DYNAMIC_STATE_SCISSOR)
	    .DebugName("VkRenderPassSetup.Pipeline");
	slot = builder.Create(device->GetDevice());
	PipelinesCreated++;
	return slot.get();
}

// ---- the render state ----

VkRenderState::VkRenderState(VulkanRenderDevice *device) : device(device)
{
	VulkanDevice *vk = device->GetDevice();
	rsBuffers = device->GetBufferManager()->GetRSBuffers();
	// Each matrix starts as the identity: elements 0, 5, 10 and 15 are its diagonal.
	for (auto &matrix : Matrices)
	{
		memset(matrix, 0, sizeof(matrix));
		for (int i = 0; i < 4; i++)
			matrix[i * 5] = 1.0f;
	}
	VertexStream = BufferBuilder()
	                   .Size(VertexStreamSize)
	                   .Usage(VK_BUFFER_USAGE_VERTEX_BUFFER_BIT, VMA_MEMORY_USAGE_CPU_TO_GPU)
	                   .DebugName("VkRenderState.VertexStream")
	                   .Create(vk);
	IndexStream = BufferBuilder()
	                  .Size(IndexStreamSize)
	                  .Usage(VK_BUFFER_USAGE_INDEX_BUFFER_BIT, VMA_MEMORY_USAGE_CPU_TO_GPU)
	                  .DebugName("VkRenderState.IndexStream")
	                  .Create(vk);
	// Both streams stay mapped until the destructor, so drawing writes straight into them without
	// mapping again.
	VertexData = static_cast<VkFlatVertex *>(VertexStream->Map(0, VertexStreamSize));
	IndexData = static_cast<uint32_t *>(IndexStream->Map(0, IndexStreamSize));
	if (VertexData == nullptr || IndexData == nullptr)
		VulkanError("Could not map the render state's stream buffers");
}

VkRenderState::~VkRenderState()
{
	if (VertexData != nullptr) VertexStream->Unmap();
	if (IndexData != nullptr) IndexStream->Unmap();
}

// Starts every per-frame buffer over at its beginning. Nothing here waits, so the GPU must have
// finished reading the last frame's data when this is called, or the new frame would overwrite
// vertices and lights still in use.
void VkRenderState::BeginFrame()
{
	VertexOffset = 0;
	IndexOffset = 0;
	ApplyCount = 0;
	mMaterial.Reset();
	rsBuffers->Viewpoint.Count = 0;
	rsBuffers->Lightbuffer.UploadIndex = 0;
	rsBuffers->Bonebuffer.UploadIndex = 0;
	rsBuffers->Fogballbuffer.UploadIndex = 0;
	rsBuffers->OcclusionQuery.NextIndex = 0;
	TilesReady = false;
	ResetVertices();
	// Vulkan wants a query reset before it is begun again, and only outside a render pass, so the
	// whole pool is reset here before the frame opens one.
	device->GetCommands()->GetDrawCommands()->resetQueryPool(rsBuffers->OcclusionQuery.QueryPool->handle, 0,
	                                                         rsBuffers->OcclusionQuery.MaxQueries);
}

// The uniform writers start over after the pass is closed. The matrix block written earlier is
// lost with that, so it is marked for writing again even if no matrix changes.
void VkRenderState::EndFrame()
{
	EndRenderPass();
	rsBuffers->MatrixWriter->Reset();
	rsBuffers->SurfaceUniformsWriter->Reset();
	MatricesChanged = true;
}

// Closes whichever pass is open and may be called when none is. The bindings are forgotten in each
// case, because the next pass may be recorded into another command buffer, which starts with
// nothing bound.
void VkRenderState::EndRenderPass()
{
	if (mCommandBuffer != nullptr)
	{
		// A query begun inside a render pass has to end inside it.
		if (QueryOpen) EndQuery();
		mCommandBuffer->endRenderPass();
		mCommandBuffer = nullptr;
	}
	LastPipelineKey = VkPipelineStateKey();
	// No real viewpoint offset has this value, so the comparison in ApplyBufferSets fails and the
	// sets are bound again. The light and fog-ball offsets are left alone, as a draw without
	// either reuses them.
	LastBufferOffsets[0] = 0xffffffff;
	VertexBuffersBound = false;
	IndexBufferNeedsBind = true;
	NeedApply = true;
	if (!InRenderPass) return;
	device->GetCommands()->GetDrawCommands()->endRenderPass();
	InRenderPass = false;
	BoundPipeline = nullptr;
}

// Opens the flat pass on the current postprocess image, or does nothing when it is already open.
// Viewport, textures and both streams are bound once here; ApplyState then changes only the
// pipeline, the scissor and the push constants.
void VkRenderState::BeginRenderPass()
{
	if (InRenderPass) return;
	// The flat pass and a scene pass never overlap.
	if (mCommandBuffer != nullptr) EndRenderPass();
	VulkanCommandBuffer *cmd = device->GetCommands()->GetDrawCommands();
	Target = device->GetPostprocess()->GetCurrentImage();
	// The layout change has to be recorded before the pass begins, since the pass declares the
	// colour attachment layout as its initial one.
	VkImageTransition().AddImage(Target, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, false).Execute(cmd);
	VkRenderBuffers *buffers = device->GetBuffers();
	if (!Target->Framebuffer)
	{
		Target->Framebuffer = FramebufferBuilder()
		                          .RenderPass(device->GetRenderPassManager()->GetFlatRenderPass())
		                          .AddAttachment(Target->View.get())
		                          .Size(buffers->GetWidth(), buffers->GetHeight())
		                          .DebugName("VkRenderState.Framebuffer")
		                          .Create(device->GetDevice());
	}
	auto begin = MakeVkStruct<VkRenderPassBeginInfo>(VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO);
	begin.renderPass = device->GetRenderPassManager()->GetFlatRenderPass()->handle;
	begin.framebuffer = Target->Framebuffer->handle;
	begin.renderArea.extent = {uint32_t(buffers->GetWidth()), uint32_t(buffers->GetHeight())};
	cmd->beginRenderPass(begin);
	VkViewport viewport = {0.0f, 0.0f, float(buffers->GetWidth()), float(buffers->GetHeight()), 0.0f, 1.0f};
	cmd->setViewport(0, 1, &viewport);
	VulkanPipelineLayout *layout = device->GetRenderPassManager()->GetFlatLayout();
	cmd->bindDescriptorSet(VK_PIPELINE_BIND_POINT_GRAPHICS, layout->handle, 2,
	                       device->GetDescriptorSetManager()->GetBindlessSet());
	VkBuffer vertexBuffer = VertexStream->buffer;
	VkDeviceSize zero = 0;
	// The streams are bound at offset zero for the whole pass, so draws find their data through a
	// first vertex and first index counted from the buffers' start.
	cmd->bindVertexBuffers(0, 1, &vertexBuffer, &zero);
	cmd->bindIndexBuffer(IndexStream->buffer, 0, VK_INDEX_TYPE_UINT32);
	InRenderPass = true;
}

// Takes a 0xAARRGGBB word: 0xff800000 clears to red 128/255 and alpha 1. The pass is opened first
// because vkCmdClearAttachments is valid only inside one.
void VkRenderState::Clear(uint32_t color)
{
	BeginRenderPass();
	VkClearAttachment clear = {};
	clear.aspectMask = VK_IMAGE_ASPECT_COLOR_BIT;
	clear.colorAttachment = 0;
	clear.clearValue.color.float32[0] = float((color >> 16) & 0xff) / 255.0f;
	clear.clearValue.color.float32[1] = float((color >> 8) & 0xff) / 255.0f;
	clear.clearValue.color.float32[2] = float(color & 0xff) / 255.0f;
	clear.clearValue.color.float32[3] = float((color >> 24) & 0xff) / 255.0f;
	VkClearRect rect = {};
	rect.rect.extent = {uint32_t(device->GetBuffers()->GetWidth()),
	                    uint32_t(device->GetBuffers()->GetHeight())};
	rect.layerCount = 1;
	vkCmdClearAttachments(device->GetCommands()->GetDrawCommands()->buffer, 1, &clear, 1, &rect);
}

// Call this before copying into the streams and take the offsets afterwards, as they may have gone
// back to zero. The request itself must be no larger than a stream; the callers test that first.
void VkRenderState::EnsureStreamRoom(size_t vertexBytes, size_t indexBytes)
{
	if (VertexOffset + vertexBytes <= VertexStreamSize && IndexOffset + indexBytes <= IndexStreamSize) return;
	// Full: what was drawn goes to the GPU and finishes, then the buffers start over.
	device->GetCommands()->WaitForCommands(false);
	VertexOffset = 0;
	IndexOffset = 0;
}

// Minus one stands for no texture; ApplyState turns it into the untextured flag.
int VkRenderState::GetTextureIndex(IHardwareTexture *texture, int clampMode)
{
	if (texture == nullptr) return -1;
	return static_cast<VkHardwareTexture *>(texture)->GetBindlessIndex(clampMode);
}

// Sets up the flat pass for one draw. With vk_submit_size above zero, every so many applies hand
// the recorded work to the GPU early; the count is shared with the scene's Apply. The command
// buffer is fetched after that flush, which submits the one recorded so far.
void VkRenderState::ApplyState(const VkFlatDrawState &state, int drawType)
{
	if (*vk_submit_size > 0 && ++ApplyCount >= *vk_submit_size)
	{
		ApplyCount = 0;
		device->GetCommands()->FlushCommands(false);
	}
	BeginRenderPass();
	VulkanCommandBuffer *cmd = device->GetCommands()->GetDrawCommands();

	VkFlatPipelineKey key;
	key.RenderStyle = state.RenderStyle;
	key.DrawType = uint8_t(std::clamp(drawType, 0, 2));
	VulkanPipeline *pipeline = device->GetRenderPassManager()->GetFlatPipeline(key);
	// Consecutive draws with the same pipeline skip the bind. EndRenderPass clears BoundPipeline,
	// so a new pass binds again.
	if (pipeline != BoundPipeline)
	{
		cmd->bindPipeline(VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline->handle);
		BoundPipeline = pipeline;
	}
	VkRenderBuffers *buffers = device->GetBuffers();
	const int width = buffers->GetWidth(), height = buffers->GetHeight();
	VkRect2D scissor = {{0, 0}, {uint32_t(width), uint32_t(height)}};
	if (state.Scissor)
	{
		// Screen rectangles have their top at y; the picture is stored bottom row first.
		const int x0 = std::clamp(state.ScissorRect[0], 0, width);
		const int x1 = std::clamp(state.ScissorRect[0] + state.ScissorRect[2], 0, width);
		const int top = std::clamp(state.ScissorRect[1], 0, height);
		const int bottom = std::clamp(state.ScissorRect[1] + state.ScissorRect[3], 0, height);
		// With a height of 480, a rectangle at y 10 and 20 high spans rows 10 to 30 from the top,
		// so its offset becomes 480 - 30 = 450. One lying outside the screen shrinks to zero size
		// rather than going negative.
		scissor.offset = {x0, height - bottom};
		scissor.extent = {uint32_t(std::max(x1 - x0, 0)), uint32_t(std::max(bottom - top, 0))};
	}
	cmd->setScissor(0, 1, &scissor);
	struct
	{
		float ScreenScale[2];
		int32_t TextureIndex;
		int32_t DrawFlags;
	} push;
	// Two over the size scales pixels to the clip range, which is two units wide.
	push.ScreenScale[0] = 2.0f / float(width);
	push.ScreenScale[1] = 2.0f / float(height);
	push.TextureIndex = std::max(state.TextureIndex, 0);
	// The low byte is the texture mode, 0x100 the alpha test and 0x200 an untextured draw, whose
	// index is raised to 0 to stay valid. With palette index 5, the statement below adds 0x50400.
	push.DrawFlags =
	    (state.TextureMode & 0xff) | (state.AlphaTest ? 0x100 : 0) | (state.TextureIndex < 0 ? 0x200 : 0);
	// The bindless array is far below 32768 entries, so the palette's index fits the top half.
	if (state.PaletteIndex >= 0 && state.PaletteIndex < 0x8000)
		push.DrawFlags |= 0x400 | (state.PaletteIndex << 16);
	cmd->pushConstants(device->GetRenderPassManager()->GetFlatLayout()->handle,
	                   VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT, 0, sizeof(push), &push);
}

// Copies vertices into the stream and returns the index of the first, or -1 for empty input or a
// batch larger than the whole stream. VertexOffset stays a multiple of the vertex size, which
// makes the division exact.
int VkRenderState::StreamVertices(const VkFlatVertex *vertices, int vertexCount)
{
	if (vertexCount <= 0 || vertices == nullptr) return -1;
	const size_t vertexBytes = size_t(vertexCount) * sizeof(VkFlatVertex);
	if (vertexBytes > VertexStreamSize) return -1;
	EnsureStreamRoom(vertexBytes, 0);
	const int first = int(VertexOffset / sizeof(VkFlatVertex));
	memcpy(reinterpret_cast<uint8_t *>(VertexData) + VertexOffset, vertices, vertexBytes);
	VertexOffset += vertexBytes;
	return first;
}

// Draws from vertices already in the stream, so several draws can share one StreamVertices call. A
// negative base, its failure value, draws nothing. Indices count from baseVertex, and firstVertex
// matters only without indices.
void VkRenderState::DrawStreamed(const VkFlatDrawState &state, int drawType, int baseVertex, int firstVertex,
                                 int vertexCount, const uint32_t *indices, int indexCount)
{
	if (baseVertex < 0) return;
	if (indices != nullptr && indexCount > 0)
	{
		const size_t indexBytes = size_t(indexCount) * sizeof(uint32_t);
		if (indexBytes > IndexStreamSize) return;
		// EnsureStreamRoom would not do here: it starts the vertices over as well, and the next
		// batch could then overwrite vertices that later draws of this one still need.
		if (IndexOffset + indexBytes > IndexStreamSize)
		{
			// The vertices stay where they are; only the indices start over after the wait.
			device->GetCommands()->WaitForCommands(false);
			IndexOffset = 0;
		}
		// The pass is set up after the possible wait, so that the draw is recorded into the
		// command buffer current at that point.
		ApplyState(state, drawType);
		const size_t firstIndex = IndexOffset / sizeof(uint32_t);
		memcpy(reinterpret_cast<uint8_t *>(IndexData) + IndexOffset, indices, indexBytes);
		IndexOffset += indexBytes;
		device->GetCommands()->GetDrawCommands()->drawIndexed(uint32_t(indexCount), 1, uint32_t(firstIndex),
		                                                      int32_t(baseVertex), 0);
	}
	else
	{
		if (vertexCount <= 0) return;
		ApplyState(state, drawType);
		device->GetCommands()->GetDrawCommands()->draw(uint32_t(vertexCount), 1,
		                                               uint32_t(baseVertex + firstVertex), 0);
	}
	DrawCount++;
}

void VkRenderState::Draw(const VkFlatDrawState &state, int drawType, const VkFlatVertex *vertices,
                         int vertexCount, const uint32_t *indices, int indexCount)
{
	const int base = StreamVertices(vertices, vertexCount);
	DrawStreamed(state, drawType, base, 0, vertexCount, indices, indexCount);
}

// ---- scene keys, vertex formats and render pass setups ----

bool VkPipelineStateKey::operator<(const VkPipelineStateKey &o) const
{
	return memcmp(this, &o, sizeof(*this)) < 0;
}

bool VkPipelineStateKey::operator==(const VkPipelineStateKey &o) const
{
	return memcmp(this, &o, sizeof(*this)) == 0;
}

bool VkRenderTargetKey::operator<(const VkRenderTargetKey &o) const
{
	return memcmp(this, &o, sizeof(*this)) < 0;
}

// Splits the key's first 16 bytes into two numbers, by which BeginScenePass finds the framebuffer
// kept on an image.
std::pair<uint64_t, uint64_t> VkRenderTargetKey::Bytes() const
{
	std::pair<uint64_t, uint64_t> bytes;
	memcpy(&bytes.first, this, 8);
	memcpy(&bytes.second, reinterpret_cast<const uint8_t *>(this) + 8, 8);
	return bytes;
}

// The table's order is the numbering that vertex descriptions use and that the kept pipelines file
// stores. A number outside 0 to 7 is read as four floats.
VkFormat VkVertexAttributeFormat(int format)
{
	static const VkFormat formats[8] = {VK_FORMAT_R32G32B32A32_SFLOAT, VK_FORMAT_R32G32B32_SFLOAT,
	                                    VK_FORMAT_R32G32_SFLOAT,       VK_FORMAT_R32_SFLOAT,
	                                    VK_FORMAT_R8G8B8A8_UNORM,      VK_FORMAT_A2B10G10R10_SNORM_PACK32,
	                                    VK_FORMAT_R8G8B8A8_UINT,       VK_FORMAT_R32_SINT};
	return format >= 0 && format < 8 ? formats[format] : VK_FORMAT_R32G32B32A32_SFLOAT;
}

// Returns the index of an equal format, or appends a new one. The index is part of the pipeline
// key, so giving equal layouts one index lets their draws share pipelines. Attributes are compared
// in order: the same set listed differently counts as another format.
int VkRenderPassManager::RegisterVertexFormat(const std::vector<size_t> &strides,
                                              const std::vector<VertexAttributeDesc> &attrs)
{
	for (size_t i = 0; i < VertexFormats.size(); i++)
	{
		const VkVertexFormat &f = VertexFormats[i];
		if (f.Strides.size() != strides.size() || f.Attrs.size() != attrs.size()) continue;
		bool same = true;
		for (size_t j = 0; j < strides.size() && same; j++)
			same = f.Strides[j] == strides[j];
		for (size_t j = 0; j < attrs.size() && same; j++)
			same = f.Attrs[j].binding == attrs[j].binding && f.Attrs[j].location == attrs[j].location &&
			       f.Attrs[j].format == attrs[j].format && f.Attrs[j].offset == attrs[j].offset;
		if (same) return int(i);
	}
	VkVertexFormat format;
	format.NumBindingPoints = int(strides.size());
	format.Stride = strides.empty() ? 0 : strides[0];
	format.Strides = strides;
	format.Attrs = attrs;
	// UseVertexData tells the shaders which optional attributes the vertices bring: bit 0 for
	// location 2, bit 1 for location 4. A location 3 read from the second binding marks a model
	// with two frames, for which MakePipelineKey picks the model vertex shader.
	for (const VertexAttributeDesc &a : attrs)
	{
		if (a.location == 2) format.UseVertexData |= 1;
		if (a.location == 4) format.UseVertexData |= 2;
		if (a.location == 3 && a.binding == 1) format.ModelFrames = true;
	}
	VertexFormats.push_back(std::move(format));
	return int(VertexFormats.size()) - 1;
}

// Null for an index that was never registered; callers then leave out the vertex input.
const VkVertexFormat *VkRenderPassManager::GetVertexFormat(int index) const
{
	if (index < 0 || size_t(index) >= VertexFormats.size()) return nullptr;
	return &VertexFormats[size_t(index)];
}

// One setup per kind of target, holding its render passes and pipelines. The pointer ends with
// RenderBuffersReset, so the render state looks it up again whenever it begins a scene pass.
VkRenderPassSetup *VkRenderPassManager::GetRenderPass(const VkRenderTargetKey &key)
{
	auto &slot = RenderPassSetups[key];
	if (!slot) slot = std::make_unique<VkRenderPassSetup>(device, key);
	return slot.get();
}

VulkanPipelineLayout *VkRenderPassManager::GetPipelineLayout(bool levelMesh)
{
	if (!levelMesh) return SceneLayout.get();
	if (!LevelMeshLayout)
	{
		// Sets 0 and 2 and the push constants as the scene layout has them, so that the fixed and
		// bindless sets stay bound across the two.
		VkDescriptorSetManager *sets = device->GetDescriptorSetManager();
		LevelMeshLayout =
		    PipelineLayoutBuilder()
		        .AddSetLayout(sets->GetFixedLayout())
		        .AddSetLayout(sets->GetLevelMeshLayout())
		        .AddSetLayout(sets->GetBindlessLayout())
		        .AddPushConstantRange(VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT, 0, 16)
		        .DebugName("VkRenderPassManager.PipelineLayout")
		        .Create(device->GetDevice());
	}
	return LevelMeshLayout.get();
}

namespace
{
	// Raise the version whenever the record's layout changes. Every record has the same size, so a
	// file of n pipelines is exactly 12 + n * KeptRecordBytes long, and a reader can reject a file
	// cut short before parsing it.
	constexpr uint32_t KeptPipelinesVersion = 1;
	constexpr size_t KeptHeaderBytes = 12;
	constexpr size_t MaxKeptStrides = 2;
	constexpr size_t MaxKeptAttrs = 10;
	// Target, key, stride count and strides, attribute count and attributes.
	constexpr size_t KeptRecordBytes = sizeof(VkRenderTargetKey) + sizeof(VkPipelineStateKey) + 4 +
	                                   MaxKeptStrides * 4 + 4 + MaxKeptAttrs * sizeof(VertexAttributeDesc);
	// Programs that need more than the frame's own buffers and textures bound, or a device
	// feature, are left to the frame that asks for them.
	constexpr uint32_t UnkeptShaderFlags = VkShaderKey::UseLevelMesh | VkShaderKey::UseRaytrace |
	                                       VkShaderKey::ModelVertex | VkShaderKey::PalettedCanvas |
	                                       VkShaderKey::BurnMask | VkShaderKey::FogBalls;

	bool SameKept(const VkKeptPipeline &a, const VkRenderTargetKey &target, const VkPipelineStateKey &key)
	{
		return memcmp(&a.Target, &target, sizeof(target)) == 0 && memcmp(&a.Key, &key, sizeof(key)) == 0;
	}

	// Writes the lowest byte first whatever the machine's own order: 1 becomes 01 00 00 00.
	void PutWord(std::vector<uint8_t> &out, uint32_t word)
	{
		for (int i = 0; i < 4; i++)
			out.push_back(uint8_t(word >> (8 * i)));
	}

	uint32_t GetWord(const uint8_t *&p)
	{
		const uint32_t word =
		    uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
		p += 4;
		return word;
	}

	// The value is copied as raw 32-bit words, so T must be a plain structure made of four-byte
	// fields. Smaller fields would change places on a machine of the other byte order.
	template <typename T> void PutWords(std::vector<uint8_t> &out, const T &value)
	{
		static_assert(sizeof(T) % 4 == 0);
		uint32_t words[sizeof(T) / 4];
		memcpy(words, &value, sizeof(T));
		for (uint32_t word : words)
			PutWord(out, word);
	}

	template <typename T> void GetWords(const uint8_t *&p, T &value)
	{
		static_assert(sizeof(T) % 4 == 0);
		uint32_t words[sizeof(T) / 4];
		for (uint32_t &word : words)
			word = GetWord(p);
		memcpy(&value, words, sizeof(T));
	}
} // namespace

// Tests a pipeline before it is kept and again when it is read back, so a damaged or outdated
// record never reaches the driver. Each value that later indexes a table or sizes a buffer is
// limited here.
bool VkIsPipelineWorthKeeping(const VkKeptPipeline &p)
{
	const VkRenderTargetKey &t = p.Target;
	// A power of two has a single bit set: 4 & 3 is 0 and passes, 6 & 5 is 4 and fails.
	const bool samplesOk = t.Samples >= 1 && t.Samples <= 64 && (t.Samples & (t.Samples - 1)) == 0;
	if (t.DepthStencil > 1 || !samplesOk || t.DrawBuffers < 1 || t.DrawBuffers > 3 ||
	    t.Format != VK_FORMAT_R16G16B16A16_SFLOAT)
		return false;
	const VkPipelineStateKey &k = p.Key;
	// Only triangle lists, fans and strips pass. State uses bits 0 to 18, so anything above is
	// rubbish, and the style must already be in its shared form, or the lookup would file the
	// pipeline under another key.
	if (k.DrawType() < 2 || k.DrawType() > 4 || (k.State >> 19) != 0 || k.Zero4 != 0 || k.Zero12 != 0 ||
	    k.Zero36 != 0 || k.RenderStyle != VkBlendPartOfStyle(k.RenderStyle))
		return false;
	const VkShaderKey &shader = k.ShaderKey;
	if ((shader.Flags & UnkeptShaderFlags) != 0 || shader.Unused != 0 || shader.SpecialEffect != -1 ||
	    shader.EffectState < 0 || shader.EffectState >= VkShaderText::NumMaterialShaders)
		return false;
	if (p.Strides.empty() || p.Strides.size() > MaxKeptStrides || p.Attrs.empty() ||
	    p.Attrs.size() > MaxKeptAttrs)
		return false;
	// PrimeKeptPipelines reserves three vertices of the widest stride, so the stride limit also
	// bounds what it takes from the stream.
	for (size_t stride : p.Strides)
		if (stride == 0 || stride > 256) return false;
	for (const VertexAttributeDesc &a : p.Attrs)
		if (a.binding < 0 || size_t(a.binding) >= p.Strides.size() || a.location < 0 || a.location > 9 ||
		    a.format < 0 || a.format > 7 || a.offset < 0 || size_t(a.offset) >= p.Strides[size_t(a.binding)])
			return false;
	return true;
}

// Entries past the limit are dropped. Short stride and attribute lists are padded with zero
// entries to keep the records the same size.
std::vector<uint8_t> VkWriteKeptPipelines(const std::vector<VkKeptPipeline> &pipelines)
{
	std::vector<uint8_t> out = {'K', 'D', 'P', 'K'};
	PutWord(out, KeptPipelinesVersion);
	const size_t count = std::min(pipelines.size(), MaxKeptPipelines);
	PutWord(out, uint32_t(count));
	for (size_t i = 0; i < count; i++)
	{
		const VkKeptPipeline &p = pipelines[i];
		VkPipelineStateKey key = p.Key;
		// The index means something only in this run; the layout written below stands for it, and
		// the reader refuses any other value than zero.
		key.VertexFormat = 0;
		PutWords(out, p.Target);
		PutWords(out, key);
		PutWord(out, uint32_t(p.Strides.size()));
		for (size_t s = 0; s < MaxKeptStrides; s++)
			PutWord(out, s < p.Strides.size() ? uint32_t(p.Strides[s]) : 0);
		PutWord(out, uint32_t(p.Attrs.size()));
		for (size_t a = 0; a < MaxKeptAttrs; a++)
			PutWords(out, a < p.Attrs.size() ? p.Attrs[a] : VertexAttributeDesc{});
	}
	return out;
}

// All or nothing: one bad record empties the list and returns false. The fields must be read in
// exactly the order VkWriteKeptPipelines puts them.
bool VkReadKeptPipelines(const uint8_t *data, size_t size, std::vector<VkKeptPipeline> &pipelines)
{
	pipelines.clear();
	if (data == nullptr || size < KeptHeaderBytes || memcmp(data, "KDPK", 4) != 0) return false;
	const uint8_t *p = data + 4;
	if (GetWord(p) != KeptPipelinesVersion) return false;
	const uint32_t count = GetWord(p);
	// The count is limited and the size matched before any record is read, so the reads below
	// cannot run past the end, even when a record claims too many strides.
	if (count > MaxKeptPipelines || size != KeptHeaderBytes + size_t(count) * KeptRecordBytes) return false;
	for (uint32_t i = 0; i < count; i++)
	{
		VkKeptPipeline kept;
		GetWords(p, kept.Target);
		GetWords(p, kept.Key);
		const uint32_t strides = GetWord(p);
		uint32_t strideWords[MaxKeptStrides];
		for (uint32_t &word : strideWords)
			word = GetWord(p);
		const uint32_t attrs = GetWord(p);
		VertexAttributeDesc attrWords[MaxKeptAttrs];
		for (VertexAttributeDesc &attr : attrWords)
			GetWords(p, attr);
		if (strides > MaxKeptStrides || attrs > MaxKeptAttrs || kept.Key.VertexFormat != 0)
		{
			pipelines.clear();
			return false;
		}
		kept.Strides.assign(strideWords, strideWords + strides);
		kept.Attrs.assign(attrWords, attrWords + attrs);
		if (!VkIsPipelineWorthKeeping(kept))
		{
			pipelines.clear();
			return false;
		}
		pipelines.push_back(std::move(kept));
	}
	return true;
}

// Remembers a pipeline for the next run, in the order of making, which is also the order of
// priming. Duplicates arise when the setups are cleared and a pipeline is made anew. The layout is
// stored beside the key because the format index is not valid in another run.
void VkRenderPassManager::KeepMadePipeline(const VkRenderTargetKey &target, const VkPipelineStateKey &key)
{
	if (MadePipelines.size() >= MaxKeptPipelines) return;
	const VkVertexFormat *format = GetVertexFormat(key.VertexFormat);
	if (format == nullptr) return;
	for (const VkKeptPipeline &kept : MadePipelines)
		if (SameKept(kept, target, key)) return;
	VkKeptPipeline kept;
	kept.Target = target;
	kept.Key = key;
	kept.Strides = format->Strides;
	kept.Attrs = format->Attrs;
	if (VkIsPipelineWorthKeeping(kept)) MadePipelines.push_back(std::move(kept));
}

// Drops the scene's render passes and pipelines together; they are made again on demand. No scene
// pass may be open, as its setup is deleted here.
void VkRenderPassManager::RenderBuffersReset()
{
	RenderPassSetups.clear();
}

VkRenderPassSetup::VkRenderPassSetup(VulkanRenderDevice *device, const VkRenderTargetKey &key)
    : Key(key), device(device)
{
}

// The low three bits choose which of colour, depth and stencil are cleared, giving up to eight
// variants. Vulkan treats render passes that differ only in load operations as compatible, so
// framebuffers and pipelines made with variant 0 work with them all.
VulkanRenderPass *VkRenderPassSetup::GetRenderPass(int clearTargets)
{
	auto &slot = RenderPasses[clearTargets & 7];
	if (!slot) slot = CreateRenderPass(clearTargets & 7);
	return slot.get();
}

// The attachments come in the order colour, fog, normal, depth-stencil. BeginScenePass must list
// the framebuffer's views and the clear values in the same order.
std::unique_ptr<VulkanRenderPass> VkRenderPassSetup::CreateRenderPass(int clearTargets)
{
	const VkSampleCountFlagBits samples = VkSampleCountFlagBits(Key.Samples);
	RenderPassBuilder builder;
	builder.AddAttachment(VkFormat(Key.Format), samples,
	                      (clearTargets & CT_Color) ? VK_ATTACHMENT_LOAD_OP_CLEAR
	                                                : VK_ATTACHMENT_LOAD_OP_LOAD,
	                      VK_ATTACHMENT_STORE_OP_STORE, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL,
	                      VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
	const VkFormat gbufferFormats[2] = {VkRenderBuffers::SceneFogFormat,
	                                    device->GetBuffers()->SceneNormalFormat};
	for (int i = 1; i < Key.DrawBuffers; i++)
		builder.AddAttachment(gbufferFormats[i - 1], samples,
		                      (clearTargets & CT_Color) ? VK_ATTACHMENT_LOAD_OP_CLEAR
		                                                : VK_ATTACHMENT_LOAD_OP_LOAD,
		                      VK_ATTACHMENT_STORE_OP_STORE, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL,
		                      VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
	if (Key.DepthStencil)
	{
		builder.AddDepthStencilAttachment(
		    device->GetBuffers()->SceneDepthStencilFormat, samples,
		    (clearTargets & CT_Depth) ? VK_ATTACHMENT_LOAD_OP_CLEAR : VK_ATTACHMENT_LOAD_OP_LOAD,
		    VK_ATTACHMENT_STORE_OP_STORE,
		    (clearTargets & CT_Stencil) ? VK_ATTACHMENT_LOAD_OP_CLEAR : VK_ATTACHMENT_LOAD_OP_LOAD,
		    VK_ATTACHMENT_STORE_OP_STORE, VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL,
		    VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL);
	}
	builder.AddSubpass();
	for (int i = 0; i < Key.DrawBuffers; i++)
		builder.AddColorAttachmentRef(i, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
	// The depth-stencil image follows the colour ones, so its index equals their number: 1 for a
	// plain target, 3 with fog and normals.
	if (Key.DepthStencil)
		builder.AddDepthStencilAttachmentRef(Key.DrawBuffers,
		                                     VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL);
	builder
	    .AddExternalSubpassDependency(
	        VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT | VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT |
	            VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT,
	        VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT | VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT |
	            VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT,
	        VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT | VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT,
	        VK_ACCESS_COLOR_ATTACHMENT_READ_BIT | VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT |
	            VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_READ_BIT | VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT)
	    .DebugName("VkRenderPassSetup.RenderPass");
	return builder.Create(device->GetDevice());
}

VulkanPipeline *VkRenderPassSetup::GetPipeline(const VkPipelineStateKey &key)
{
	// Keys whose styles blend alike share one pipeline: a software driver compiles every new
	// pipeline's shaders again at its first draw, which costs the title's first frame tens of
	// milliseconds for a style that differs from the start-up screen's in its flags alone.
	VkPipelineStateKey shared = key;
	shared.RenderStyle = VkBlendPartOfStyle(key.RenderStyle);
	auto &slot = Pipelines[shared];
	// The slot is filled only if creation succeeds, so a program that fails to build is tried
	// again at the next request. The shared key is what gets kept, since VkIsPipelineWorthKeeping
	// accepts no other form.
	if (!slot)
	{
		slot = CreatePipeline(shared);
		VkRenderPassManager *manager = device->GetRenderPassManager();
		manager->PipelinesCreated++;
		manager->KeepMadePipeline(Key, shared);
		if (!manager->Priming)
			DebugPrintf(3, "Scene pipeline %d made at its first draw\n", manager->PipelinesCreated);
	}
	return slot.get();
}

// Builds the pipeline from the key and this setup's target alone. Whatever else a draw varies has
// to be dynamic state or be added to the key, or two draws would wrongly share a pipeline.
std::unique_ptr<VulkanPipeline> VkRenderPassSetup::CreatePipeline(const VkPipelineStateKey &key)
{
	VkRenderPassManager *manager = device->GetRenderPassManager();
	VkShaderProgram *program = device->GetShaderManager()->GetProgram(key.ShaderKey);
	GraphicsPipelineBuilder builder;
	builder.Cache(manager->GetCache())
	    .Layout(manager->GetPipelineLayout((key.ShaderKey.Flags & VkShaderKey::UseLevelMesh) != 0))
	    .RenderPass(GetRenderPass(0))
	    .AddVertexShader(program->vert.get());
	// A depth-only program has no fragment shader.
	if (program->frag) builder.AddFragmentShader(program->frag.get());

	if (const VkVertexFormat *format = manager->GetVertexFormat(key.VertexFormat))
	{
		for (int i = 0; i < format->NumBindingPoints; i++)
			builder.AddVertexBufferBinding(i, format->Strides[size_t(i)]);
		for (const VertexAttributeDesc &a : format->Attrs)
			builder.AddVertexAttribute(a.location, a.binding, VkVertexAttributeFormat(a.format),
			                           size_t(a.offset));
	}

	static const VkPrimitiveTopology topologies[5] = {
	    VK_PRIMITIVE_TOPOLOGY_POINT_LIST, VK_PRIMITIVE_TOPOLOGY_LINE_LIST,
	    VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST, VK_PRIMITIVE_TOPOLOGY_TRIANGLE_FAN,
	    VK_PRIMITIVE_TOPOLOGY_TRIANGLE_STRIP};
	builder.Topology(topologies[std::min(key.DrawType(), 4)]);
	if (key.SmoothLines()) builder.SmoothLines();
	// Modes 1 and 2 both drop back faces; they differ in which winding counts as the front.
	if (key.CullMode() == 1)
		builder.Cull(VK_CULL_MODE_BACK_BIT, VK_FRONT_FACE_CLOCKWISE);
	else if (key.CullMode() == 2)
		builder.Cull(VK_CULL_MODE_BACK_BIT, VK_FRONT_FACE_COUNTER_CLOCKWISE);
	else
		builder.Cull(VK_CULL_MODE_NONE, VK_FRONT_FACE_CLOCKWISE);

	// Functions 2 and 3 both let every fragment pass.
	static const VkCompareOp depthFuncs[4] = {VK_COMPARE_OP_LESS, VK_COMPARE_OP_LESS_OR_EQUAL,
	                                          VK_COMPARE_OP_ALWAYS, VK_COMPARE_OP_ALWAYS};
	// The stencil test always asks for equality with the reference; the key chooses only what a
	// passing fragment does: keep, count up or count down.
	static const VkStencilOp stencilOps[4] = {VK_STENCIL_OP_KEEP, VK_STENCIL_OP_INCREMENT_AND_CLAMP,
	                                          VK_STENCIL_OP_DECREMENT_AND_CLAMP, VK_STENCIL_OP_KEEP};
	// The fog and normal attachments blend as the colour does, so a translucent surface leaves
	// what is behind it as much as it shows it.
	for (int i = 0; i < Key.DrawBuffers; i++)
		builder.AddColorBlendAttachment(
		    VkBlendFromStyle(key.RenderStyle, VkColorComponentFlags(key.ColorMask())));
	// Viewport, scissor, bias values and stencil reference are set while recording. For the bias,
	// only whether it is on is fixed here, so surfaces with different offsets share a pipeline.
	builder.DepthStencilEnable(key.DepthTest(), key.DepthWrite(), key.StencilTest())
	    .DepthFunc(depthFuncs[key.DepthFunc()])
	    .DepthClampEnable(key.DepthClamp() && device->GetDevice()->EnabledFeatures.Features.depthClamp)
	    .DepthBias(key.DepthBias(), 0.0f, 0.0f, 0.0f)
	    .Stencil(VK_STENCIL_OP_KEEP, stencilOps[key.StencilPassOp()], VK_STENCIL_OP_KEEP, VK_COMPARE_OP_EQUAL,
	             0xffffffff, 0xffffffff, 0)
	    .RasterizationSamples(VkSampleCountFlagBits(Key.Samples))
	    .AddDynamicState(VK_DYNAMIC_STATE_VIEWPORT)
	    .AddDynamicState(VK_DYNAMIC_STATE_SCISSOR)
	    .AddDynamicState(VK_DYNAMIC_STATE_DEPTH_BIAS)
	    .AddDynamicState(VK_DYNAMIC_STATE_STENCIL_REFERENCE)
	    .DebugName("VkRenderPassSetup.Pipeline");
	return builder.Create(device->GetDevice());
}

// ---- the scene half of the render state ----

namespace
{
	// The device's texture of a software canvas (a wrapper of CPU-written pixels), or null.
	VkHardwareTexture *SoftwareCanvasOf(FMaterial *material)
	{
		if (material == nullptr || material->Source() == nullptr) return nullptr;
		auto *wrapper = dynamic_cast<FWrapperTexture *>(material->Source()->GetTexture());
		return wrapper != nullptr ? static_cast<VkHardwareTexture *>(wrapper->GetSystemTexture()) : nullptr;
	}
} // namespace

// Only notes the target: the pass opens at the next draw. Pending clears stay pending and then
// apply to this new target.
void VkRenderState::SetRenderTarget(VkImageResource *image, VulkanImageView *depthStencilView, int width,
                                    int height, int format, int samples)
{
	EndRenderPass();
	RTImage = image;
	RTDepthStencil = depthStencilView;
	RTWidth = width;
	RTHeight = height;
	RTFormat = format;
	RTSamples = samples;
	// A view into another target fills no tiles: its mesh draws must not read those of another.
	TilesReady = false;
}

// Turns the draw's settings into shader choices, shared by ordinary draws and the level mesh so
// that both look alike. The effect goes into the key, while the other flags are returned for the
// caller to complete and store. FogEnabled 2 marks a draw of the 2D list.
uint32_t VkApplyShaderRules(const VkShaderRuleInputs &in, VkShaderKey &key)
{
	key.SpecialEffect = -1;
	key.EffectState = 0;
	const bool canvas = in.Material != nullptr && in.Material->HardwareCanvas;
	bool alphaTest = false;
	const bool flat2D = in.FogEnabled == 2;
	if (in.SpecialEffect >= 0 && !flat2D)
	{
		key.SpecialEffect = in.SpecialEffect;
	}
	else
	{
		// The draw's override comes before the material's own shader, and a draw without texture
		// always takes 6. The 2D program knows only 0 and 6, so other effects fall back to 0
		// there.
		int effect = 0;
		if (in.OverrideShader >= 0)
			effect = in.OverrideShader;
		else if (in.Material != nullptr)
			effect = in.Material->GetShaderIndex();
		if (!in.Textured) effect = 6;
		if (*r_skipmats && (effect == 3 || effect == 4)) effect = 0;
		if (flat2D && effect != 6) effect = 0;
		key.EffectState = effect;
		// A material definition may turn the test off for its picture, whatever the draw asks.
		const FGameTexture *source = in.Material != nullptr ? in.Material->Source() : nullptr;
		const bool pictureOptsOut =
		    source != nullptr && source->GetTexture() != nullptr && source->GetTexture()->DisableAlphaTest;
		alphaTest = in.AlphaThreshold >= 0.0f && !pictureOptsOut;
	}

	// The material's layer flags say which of its brightmap, detail and glow layers hold a picture.
	int flags = in.TextureModeFlags | (in.Material != nullptr ? in.Material->GetLayerFlags() : 0);
	// Turning brightmaps off also drops the glow layer, even if the material has a picture for it.
	if (!in.Brightmap) flags &= ~(FRenderState::TEXF_Brightmap | FRenderState::TEXF_Glowmap);
	if (in.TextureClamp) flags |= FRenderState::TEXF_ClampY;
	// A state that never chose a mode (-1 after its reset) draws plainly: its low bits would
	// otherwise name the fog layer.
	int mode = in.TextureMode < 0 ? TM_NORMAL : in.TextureMode;
	if (mode == TM_NORMAL && canvas) mode = TM_OPAQUE;

	// The sign says whether fog comes before or after the lights, the size whether it is radial.
	// With gl_fogmode 2, black fog gives 2 (before, radial) and coloured fog -2 (after, radial);
	// with mode 1 neither is radial. The 2D list's -3 sets fog bits too, which MakePipelineKey
	// masks away.
	int fogset = 0;
	if (in.FogEnabled == 2)
		fogset = -3;
	else if (in.FogEnabled != 0)
		fogset = in.FogColorBlack ? int(*gl_fogmode) : -int(*gl_fogmode);

	uint32_t f = 0;
	if (alphaTest) f |= VkShaderKey::AlphaTest;
	if (fogset == -3) f |= VkShaderKey::Simple2D;
	f |= uint32_t(mode & 7) << VkShaderKey::TextureModeShift;
	if (flags & FRenderState::TEXF_ClampY) f |= VkShaderKey::ClampY;
	if (flags & FRenderState::TEXF_Brightmap) f |= VkShaderKey::Brightmap;
	if (flags & FRenderState::TEXF_Detailmap) f |= VkShaderKey::Detailmap;
	if (flags & FRenderState::TEXF_Glowmap) f |= VkShaderKey::Glowmap;
	if (fogset > 0) f |= VkShaderKey::FogBeforeLights;
	if (fogset < 0) f |= VkShaderKey::FogAfterLights;
	if (fogset < -1 || fogset > 1) f |= VkShaderKey::FogRadial;
	if (*gl_fogmode == 2) f |= VkShaderKey::SWLightRadial;
	return f;
}

namespace
{
	constexpr uint32_t LevelLightModelMask =
	    (3u << VkShaderKey::LightBlendModeShift) | VkShaderKey::LightAttenuationMode;

	// The level's way of adding and attenuating dynamic lights, as the scene set them.
	uint32_t LevelLightModelFlags(const FRenderState &state)
	{
		// The mode has two bits in the flags; clamping keeps a larger value out of the
		// neighbouring ones.
		uint32_t f = uint32_t(std::clamp(state.mLightBlendMode, 0, 2)) << VkShaderKey::LightBlendModeShift;
		if (state.mLightAttenuationMode == 1) f |= VkShaderKey::LightAttenuationMode;
		return f;
	}
} // namespace

// True when both split planes are zero, the clip range is empty (its first value not below its
// second) and neither glow has a positive strength. The answer becomes a shader flag, so surfaces
// with and without these effects use different pipelines.
bool IsUncutUnglowed(const SurfaceUniforms &uniforms)
{
	const auto zero = [](const float(&plane)[4])
	{ return plane[0] == 0.0f && plane[1] == 0.0f && plane[2] == 0.0f && plane[3] == 0.0f; };
	return zero(uniforms.SplitTopPlane) && zero(uniforms.SplitBottomPlane) &&
	       !(uniforms.ClipSplit[0] < uniforms.ClipSplit[1]) && uniforms.GlowTopColor[3] <= 0.0f &&
	       uniforms.GlowBottomColor[3] <= 0.0f;
}

// Makes the part of a level-mesh key that is known when the mesh is built. ApplyLevelMeshPipeline
// adds what depends on the frame: shadows, light model, culling, depth and stencil state.
VkPipelineStateKey VkLevelMeshPipelineKey(const MeshBuilderPipeline &apply, const SurfaceUniforms &uniforms,
                                          const DrawMaterial &material, int vertexFormat)
{
	VkPipelineStateKey key;
	VkShaderRuleInputs rules;
	rules.SpecialEffect = apply.SpecialEffect;
	rules.Textured = apply.TextureEnabled != 0;
	rules.AlphaThreshold = uniforms.AlphaThreshold;
	rules.Material = material.Material;
	rules.OverrideShader = MeshBuilder::OverrideShaderOf(material);
	rules.TextureMode = apply.TextureMode;
	rules.TextureModeFlags = apply.TextureModeFlags;
	rules.Brightmap = apply.BrightmapEnabled != 0;
	rules.TextureClamp = apply.TextureClamp;
	rules.FogEnabled = apply.FogEnabled;
	// The uniforms carry the state's fog colour as the renderer set it with the fog.
	rules.FogColorBlack =
	    uniforms.FogColor[0] == 0.0f && uniforms.FogColor[1] == 0.0f && uniforms.FogColor[2] == 0.0f;
	uint32_t f = VkApplyShaderRules(rules, key.ShaderKey);
	// Mode 1 only marks the surface as lit; the mode the scene uses at the time replaces it at the
	// draw.
	if (uniforms.LightLevel >= 0.0f) f |= 1u << VkShaderKey::LightModeShift;
	f |= VkShaderKey::UseLevelMesh;
	key.ShaderKey.Flags = f;
	key.State = uint32_t(DT_Triangles) | (uint32_t(apply.DepthFunc & 3) << 13);
	key.VertexFormat = vertexFormat;
	key.RenderStyle = apply.RenderStyle;
	return key;
}

// Reads the whole pending state into a key. ApplySurfaceUniforms must have run before, since it
// finds the palette and burn mask indices tested here. A setting that changes the pipeline but is
// missing from the key would leave the old pipeline bound.
VkPipelineStateKey VkRenderState::MakePipelineKey(int drawType)
{
	VkPipelineStateKey key;
	const bool textured = (mFlags & TextureEnabledFlag) != 0;
	// The 2D list's draws: its own program, which knows the plain and the untextured material
	// alone, and the burn as a flag of its own.
	const bool flat2D = mFogEnabled == 2;
	VkShaderRuleInputs rules;
	rules.SpecialEffect = mSpecialEffect;
	rules.Textured = textured;
	rules.AlphaThreshold = mSurfaceUniforms.AlphaThreshold;
	rules.Material = mMaterial.mMaterial;
	rules.OverrideShader = mMaterial.mOverrideShader;
	rules.TextureMode = mTextureMode;
	rules.TextureModeFlags = mTextureModeFlags;
	rules.Brightmap = (mFlags & BrightmapEnabledFlag) != 0;
	rules.TextureClamp = mTextureClamp;
	rules.FogEnabled = mFogEnabled;
	rules.FogColorBlack = (mFogColor & 0xffffff) == 0;
	uint32_t f = VkApplyShaderRules(rules, key.ShaderKey);
	if (TargetDrawBuffers() > 1) f |= VkShaderKey::GBufferPass;
	if (*gl_light_shadows == 1) f |= VkShaderKey::UseShadowmap;
	if (*gl_light_shadows == 2) f |= VkShaderKey::UseRaytrace;
	int lightMode = 0;
	// A negative light level means the surface takes no sector light, which is mode 0. Otherwise
	// level mode 5 becomes 3, 16 becomes 2, and all others 1.
	if (mSurfaceUniforms.LightLevel >= 0.0f) lightMode = mLightMode == 5 ? 3 : mLightMode == 16 ? 2 : 1;
	f |= uint32_t(lightMode) << VkShaderKey::LightModeShift;
	f |= LevelLightModelFlags(*this);
	if (mFogballIndex >= 0) f |= VkShaderKey::FogBalls;
	if (mSurfaceUniforms.DepthFadeThreshold > 0.0f) f |= VkShaderKey::DepthFadeThreshold;
	if (mLightIndex < 0) f |= VkShaderKey::NoDynamicLights;
	if (IsUncutUnglowed(mSurfaceUniforms)) f |= VkShaderKey::UncutUnglowed;
	if (flat2D)
	{
		// Lights, fog and the scene's passes do not reach the 2D program.
		f &= VkShaderKey::AlphaTest | VkShaderKey::Simple2D | (7u << VkShaderKey::TextureModeShift);
		if (textured && CanvasPaletteIndex >= 0) f |= VkShaderKey::PalettedCanvas;
		if (textured && mSpecialEffect == 2 && BurnMaskIndex >= 0) f |= VkShaderKey::BurnMask;
	}
	key.ShaderKey.Flags = f;

	// From the bottom: draw type (3 bits), culling (2), colour mask (4), depth write, test, clamp
	// and bias, depth function (2), stencil test, stencil operation (2), smooth lines. Triangles
	// with all colours, depth test and write, and function 1 give 2 + 0x1e0 + 0x600 + 0x2000 =
	// 0x27e2.
	uint32_t state = uint32_t(std::clamp(drawType, 0, 4));
	state |= uint32_t(CullMode & 3) << 3;
	state |= uint32_t(ColorMask & 15) << 5;
	// Depth is written only while the test is on, so SetDepthMask(true) alone has no effect.
	if (DepthWrite && DepthTest) state |= 1u << 9;
	if (DepthTest) state |= 1u << 10;
	if (mDepthClamp) state |= 1u << 11;
	if (mBias.mFactor != 0.0f || mBias.mUnits != 0.0f) state |= 1u << 12;
	state |= uint32_t(DepthFunc & 3) << 13;
	if (StencilTest) state |= 1u << 15;
	state |= uint32_t(StencilOp & 3) << 16;
	if (LineSmooth && drawType == DT_Lines &&
	    device->GetDevice()->EnabledFeatures.LineRasterization.smoothLines)
		state |= 1u << 18;
	key.State = state;
	// Without a vertex buffer of its own, a draw takes its vertices from the shared flat buffer.
	key.VertexFormat = mVertexBuffer != nullptr
	                       ? static_cast<VkHardwareVertexBuffer *>(mVertexBuffer)->VertexFormat
	                       : rsBuffers->Flatbuffer.VertexFormat;
	if (const VkVertexFormat *format = device->GetRenderPassManager()->GetVertexFormat(key.VertexFormat))
		if (format->ModelFrames && !flat2D) key.ShaderKey.Flags |= VkShaderKey::ModelVertex;
	key.RenderStyle = GetRenderStyleWord();
	return key;
}

// Opens the scene pass if needed and binds the pipeline when the key differs from the last. The
// target is not compared, because changing it closes the pass.
void VkRenderState::ApplyRenderPass(int drawType)
{
	const VkPipelineStateKey key = MakePipelineKey(drawType);
	if (mCommandBuffer == nullptr)
	{
		// The flat pass and a scene pass never overlap.
		if (InRenderPass) EndRenderPass();
		VulkanCommandBuffer *cmd = device->GetCommands()->GetDrawCommands();
		// A new pass must record all dynamic state once, whatever the setters did since the last
		// one.
		StencilRefChanged = true;
		ScissorChanged = true;
		ViewportChanged = true;
		mBias.mChanged = true;
		BeginScenePass(cmd);
	}
	else if (key == LastPipelineKey)
	{
		return;
	}
	mCommandBuffer->bindPipeline(VK_PIPELINE_BIND_POINT_GRAPHICS, PassSetup->GetPipeline(key)->handle);
	LastPipelineKey = key;
	ScenePipelineBinds++;
}

// Opens the pass on the target from SetRenderTarget, without binding a pipeline. The framebuffer
// is kept on the image itself and made on first use.
void VkRenderState::BeginScenePass(VulkanCommandBuffer *cmd)
{
	VkRenderTargetKey key;
	key.DepthStencil = RTDepthStencil != nullptr ? 1 : 0;
	key.Samples = uint32_t(RTSamples);
	key.DrawBuffers = TargetDrawBuffers();
	key.Format = RTFormat;
	PassSetup = device->GetRenderPassManager()->GetRenderPass(key);

	VkRenderBuffers *buffers = device->GetBuffers();
	auto &framebuffer = RTImage->RSFramebuffers[key.Bytes()];
	if (!framebuffer)
	{
		FramebufferBuilder builder;
		builder.RenderPass(PassSetup->GetRenderPass(0))
		    .Size(RTWidth, RTHeight)
		    .AddAttachment(RTImage->View.get());
		if (key.DrawBuffers > 1) builder.AddAttachment(buffers->SceneFog.View.get());
		if (key.DrawBuffers > 2) builder.AddAttachment(buffers->SceneNormal.View.get());
		if (RTDepthStencil != nullptr) builder.AddAttachment(RTDepthStencil);
		framebuffer = builder.DebugName("VkRenderPassSetup.Framebuffer").Create(device->GetDevice());
	}
	// Clears for depth or stencil are dropped when the target has neither.
	if (RTDepthStencil == nullptr) ClearTargets &= ~(CT_Depth | CT_Stencil);

	// The fog and normal attachments clear to none: no fog, no surface.
	VkClearValue clears[4] = {};
	for (int i = 0; i < 4; i++)
		clears[0].color.float32[i] = device->clearColor[i] / 255.0f;
	// The depth value goes behind the colour ones, matching the attachment order: index 1 for a
	// plain target, 3 with fog and normals. The fourth entry is there for that last case.
	clears[key.DrawBuffers].depthStencil = {1.0f, 0};
	auto begin = MakeVkStruct<VkRenderPassBeginInfo>(VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO);
	begin.renderPass = PassSetup->GetRenderPass(ClearTargets)->handle;
	begin.framebuffer = framebuffer->handle;
	begin.renderArea.extent = {uint32_t(RTWidth), uint32_t(RTHeight)};
	begin.clearValueCount = uint32_t(key.DrawBuffers) + (RTDepthStencil != nullptr ? 1 : 0);
	begin.pClearValues = clears;
	cmd->beginRenderPass(begin);
	mCommandBuffer = cmd;
	mMaterial.mChanged = true;
	if ((ClearTargets & CT_Stencil) != 0) StencilClears++;
	// The clear is used up. If the pass closes and reopens within the same view, the next one
	// loads the picture instead of wiping it.
	ClearTargets = 0;
	ScenePassesBegun++;
}

// A negative width stands for the whole target. Otherwise both edges are clamped before
// subtracting: on a target 640 wide, x -10 with width 50 gives 0 to 40. Vulkan does not accept
// negative scissor offsets.
VkRect2D VkRenderState::GetScissorRect() const
{
	if (ScissorWidth < 0) return {{0, 0}, {uint32_t(RTWidth), uint32_t(RTHeight)}};
	const int x0 = std::min(std::max(ScissorX, 0), RTWidth);
	const int y0 = std::min(std::max(ScissorY, 0), RTHeight);
	const int x1 = std::min(std::max(ScissorX + ScissorWidth, 0), RTWidth);
	const int y1 = std::min(std::max(ScissorY + ScissorHeight, 0), RTHeight);
	return {{x0, y0}, {uint32_t(std::max(x1 - x0, 0)), uint32_t(std::max(y1 - y0, 0))}};
}

void VkRenderState::ApplyScissor()
{
	const VkRect2D rect = GetScissorRect();
	mCommandBuffer->setScissor(0, 1, &rect);
	ScissorChanged = false;
}

// The depth range travels with the viewport, which is why SetDepthRange marks the viewport as
// changed.
void VkRenderState::ApplyViewport()
{
	VkViewport viewport;
	if (ViewportWidth < 0)
		viewport = {0.0f, 0.0f, float(RTWidth), float(RTHeight), DepthRangeMin, DepthRangeMax};
	else
		viewport = {float(ViewportX),      float(ViewportY), float(ViewportWidth),
		            float(ViewportHeight), DepthRangeMin,    DepthRangeMax};
	mCommandBuffer->setViewport(0, 1, &viewport);
	ViewportChanged = false;
}

// Brings the command buffer up to date with the pending state; the order matters. Uniforms and
// matrices come first, because a full buffer makes them wait for the GPU, which should happen
// before the pass opens. The pipeline follows, and then whatever needs its layout or the blocks
// just written.
void VkRenderState::Apply(int drawType)
{
	if (*vk_submit_size > 0 && ++ApplyCount >= *vk_submit_size)
	{
		ApplyCount = 0;
		device->GetCommands()->FlushCommands(false);
	}
	ApplySurfaceUniforms();
	if (MatricesChanged) ApplyMatrices();
	ApplyRenderPass(drawType);
	ApplyDynamicState();
	ApplyPushConstants();
	ApplyVertexBuffers();
	ApplyBufferSets();
	NeedApply = false;
}

// Completes the surface record and writes it for this draw. Texture indices are looked up only
// when the material changed or a new pass began; the timer and the vertex data bits are refreshed
// every time.
void VkRenderState::ApplySurfaceUniforms()
{
	const VkVertexFormat *format =
	    mVertexBuffer != nullptr ? device->GetRenderPassManager()->GetVertexFormat(
	                                   static_cast<VkHardwareVertexBuffer *>(mVertexBuffer)->VertexFormat)
	                             : nullptr;
	mSurfaceUniforms.UseVertexData = format != nullptr ? format->UseVertexData : 0;
	FMaterial *material = mMaterial.mMaterial;
	// The shaders get seconds since the first frame times the material's speed: 2500 ms at speed 2
	// gives 5.
	if (material != nullptr && material->Source() != nullptr)
		mSurfaceUniforms.Timer =
		    float(double(device->frameStartMs - firstFrame) * 0.001 * double(material->ShaderSpeed));
	else
		mSurfaceUniforms.Timer = 0.0f;
	if (mMaterial.mChanged)
	{
		CanvasPaletteIndex = -1;
		BurnMaskIndex = -1;
		if (mFogEnabled == 2 && mSpecialEffect == 2 && material != nullptr && material->NumLayers() > 1)
		{
			// The mask changes with every step of a wipe: it is uploaded afresh for each burning draw.
			FTexture *mask = material->GetLayerInfo(1).layerTexture;
			VkHardwareTexture *hw = device->GetTextureManager()->GetTexture(mask, 0);
			hw->Reset();
			hw->GetImage(mask, 0);
			BurnMaskIndex = hw->GetBindlessIndex(3);
		}
		auto *canvas = mFogEnabled == 2 ? SoftwareCanvasOf(material) : nullptr;
		if (canvas != nullptr)
		{
			// A software canvas on the 2D layer: its own CPU-written image, looked up afresh (the
			// game texture may hold a new canvas since the material was made), and for palette
			// indices the palette.
			mSurfaceUniforms.TextureIndex = canvas->GetBindlessIndex(
			    static_cast<VkMaterial *>(material)->GetEffectiveClampMode(mMaterial.mClampMode));
			if (canvas->TexelSize == 1)
			{
				FGameTexture *palette = TexMan.GetGameTexture(
				    TexMan.CheckForTexture("@@palette@@", ETextureUse::Any, TEXMAN_TryAnyType));
				if (palette != nullptr)
					CanvasPaletteIndex =
					    device->GetTextureManager()->GetGameTexture(palette, 0)->GetBindlessIndex(4);
			}
			mSurfaceUniforms.SpecularMaterial[0] = material->Glossiness;
			mSurfaceUniforms.SpecularMaterial[1] = material->SpecularLevel;
			mSurfaceUniforms.DepthFadeThreshold = 0.0f;
		}
		else if (material != nullptr)
		{
			// A canvas texture's picture is drawn by the engine, so being used marks it for
			// another update.
			if (material->HardwareCanvas)
			{
				material->NeedsUpdate = true;
				// Seen this frame: the camera-texture list draws its view again.
				if (auto *canvas = dynamic_cast<FCanvasTexture *>(material->Source()->GetTexture()))
					canvas->WantRender = true;
			}
			mSurfaceUniforms.TextureIndex = static_cast<VkMaterial *>(material)->GetBindlessIndex(
			    mMaterial.mClampMode, mMaterial.mTranslation);
			mSurfaceUniforms.SpecularMaterial[0] = material->Glossiness;
			mSurfaceUniforms.SpecularMaterial[1] = material->SpecularLevel;
			mSurfaceUniforms.DepthFadeThreshold = material->DepthFadeThreshold;
			material->GetDetailParams(mSurfaceUniforms.DetailParms);
		}
		else
		{
			mSurfaceUniforms.TextureIndex = 0;
			mSurfaceUniforms.DepthFadeThreshold = 0.0f;
		}
		mMaterial.mChanged = false;
	}
	// The palette's bindless index rides in the second tint, which the 2D layer leaves at zero.
	if (mFogEnabled == 2 && CanvasPaletteIndex >= 0)
		mSurfaceUniforms.ObjectColor2[0] = float(CanvasPaletteIndex);
	if (mFogEnabled == 2 && BurnMaskIndex >= 0) mSurfaceUniforms.ObjectColor2[1] = float(BurnMaskIndex);
	// A failed write means the buffer is full: after the wait it starts over, and the second write
	// goes to its beginning.
	if (!rsBuffers->SurfaceUniformsWriter->Write(mSurfaceUniforms))
	{
		WaitForStreamBuffers();
		rsBuffers->SurfaceUniformsWriter->Write(mSurfaceUniforms);
	}
}

// Waits until the GPU has read every block written so far, then reuses both buffers from the
// start. The current matrix block would be overwritten, so the matrices are marked for writing
// again.
void VkRenderState::WaitForStreamBuffers()
{
	device->WaitForCommands(false);
	ApplyCount = 0;
	rsBuffers->SurfaceUniformsWriter->Reset();
	rsBuffers->MatrixWriter->Reset();
	MatricesChanged = true;
}

// All matrices go out as one block, so a change of one writes the others again too.
void VkRenderState::ApplyMatrices()
{
	if (!rsBuffers->MatrixWriter->Write(Matrices))
	{
		WaitForStreamBuffers();
		rsBuffers->MatrixWriter->Write(Matrices);
	}
	MatricesChanged = false;
}

// The scissor, viewport, stencil reference and depth bias are dynamic state: recorded when they
// changed since the pass last had them.
void VkRenderState::ApplyDynamicState()
{
	if (ScissorChanged) ApplyScissor();
	if (ViewportChanged) ApplyViewport();
	if (StencilRefChanged)
	{
		vkCmdSetStencilReference(mCommandBuffer->buffer, VK_STENCIL_FACE_FRONT_AND_BACK,
		                         uint32_t(StencilRef));
		StencilRefChanged = false;
	}
	if (mBias.mChanged)
	{
		// Vulkan takes the constant part first, then the clamp, then the slope part, so the units
		// come before the factor.
		vkCmdSetDepthBias(mCommandBuffer->buffer, mBias.mUnits, 0.0f, mBias.mFactor);
		mBias.mChanged = false;
	}
}

// The four words are the surface record's index, the light list, the first bone and the fog-ball
// list. Light and fog-ball indices count inside the window that ApplyBufferSets binds: light index
// 5000 gives 5000 - 4096 = 904. All bits set means none.
void VkRenderState::ApplyPushConstants()
{
	PushConstants[0] = rsBuffers->SurfaceUniformsWriter->DataIndex();
	PushConstants[1] = mLightIndex >= 0 ? uint32_t(mLightIndex & 0xfff) : 0xffffffff;
	PushConstants[2] = uint32_t(mBoneIndexBase);
	PushConstants[3] = mFogballIndex >= 0 ? uint32_t(mFogballIndex & 0x7ff) : 0xffffffff;
	const bool levelMesh = (LastPipelineKey.ShaderKey.Flags & VkShaderKey::UseLevelMesh) != 0;
	mCommandBuffer->pushConstants(device->GetRenderPassManager()->GetPipelineLayout(levelMesh)->handle,
	                              VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT, 0,
	                              sizeof(PushConstants), PushConstants);
}

// Binds buffers only when they or the offsets changed since the last draw of this pass.
void VkRenderState::ApplyVertexBuffers()
{
	if (!VertexBuffersBound || mVertexBuffer != LastVertexBuffer ||
	    mVertexOffsets[0] != LastVertexOffsets[0] || mVertexOffsets[1] != LastVertexOffsets[1])
	{
		const VkVertexFormat *format;
		VkBuffer buffer;
		if (mVertexBuffer != nullptr)
		{
			auto *vb = static_cast<VkHardwareVertexBuffer *>(mVertexBuffer);
			format = device->GetRenderPassManager()->GetVertexFormat(vb->VertexFormat);
			buffer = vb->mBuffer ? vb->mBuffer->buffer : VK_NULL_HANDLE;
		}
		else
		{
			format = device->GetRenderPassManager()->GetVertexFormat(rsBuffers->Flatbuffer.VertexFormat);
			buffer = rsBuffers->Flatbuffer.VertexBuffer->buffer;
		}
		if (buffer != VK_NULL_HANDLE && format != nullptr)
		{
			// Both bindings read the same buffer at separate offsets, which lets a model blend two
			// of its frames. Offsets are counted in vertices, so each is multiplied by the stride
			// to get bytes.
			const VkDeviceSize stride = format->Stride;
			const VkBuffer buffers[2] = {buffer, buffer};
			const VkDeviceSize offsets[2] = {VkDeviceSize(mVertexOffsets[0]) * stride,
			                                 VkDeviceSize(mVertexOffsets[1]) * stride};
			mCommandBuffer->bindVertexBuffers(0, uint32_t(std::clamp(format->NumBindingPoints, 1, 2)),
			                                  buffers, offsets);
		}
		LastVertexBuffer = mVertexBuffer;
		LastVertexOffsets[0] = mVertexOffsets[0];
		LastVertexOffsets[1] = mVertexOffsets[1];
		VertexBuffersBound = true;
	}
	// IndexBufferNeedsBind is tested as well because UploadFlatBuffers may replace the shared
	// buffer while mIndexBuffer stays null.
	if (mIndexBuffer != LastIndexBuffer || IndexBufferNeedsBind)
	{
		VkBuffer buffer = rsBuffers->Flatbuffer.IndexBuffer->buffer;
		if (mIndexBuffer != nullptr)
		{
			auto *ib = static_cast<VkHardwareIndexBuffer *>(mIndexBuffer);
			if (ib->mBuffer) buffer = ib->mBuffer->buffer;
		}
		mCommandBuffer->bindIndexBuffer(buffer, 0, VK_INDEX_TYPE_UINT32);
		LastIndexBuffer = mIndexBuffer;
		IndexBufferNeedsBind = false;
	}
}

// The dynamic offsets choose the blocks this draw reads. Lights are bound in windows of 4096
// entries of 16 bytes, or 65536 bytes: light index 5000 takes the window at 65536. Fog balls use
// 2048 entries of 32 bytes. A draw without them repeats the last offset, so nothing is bound again
// on their account.
void VkRenderState::ApplyBufferSets()
{
	const uint32_t offsets[5] = {
	    ViewpointOffset, rsBuffers->MatrixWriter->Offset(), rsBuffers->SurfaceUniformsWriter->Offset(),
	    mLightIndex >= 0 ? uint32_t(mLightIndex / 4096) * 65536u : LastBufferOffsets[3],
	    mFogballIndex >= 0 ? uint32_t(mFogballIndex / 2048) * 65536u : LastBufferOffsets[4]};
	if (memcmp(offsets, LastBufferOffsets, sizeof(offsets)) == 0) return;
	const bool levelMesh = (LastPipelineKey.ShaderKey.Flags & VkShaderKey::UseLevelMesh) != 0;
	VkDescriptorSetManager *sets = device->GetDescriptorSetManager();
	VkPipelineLayout layout = device->GetRenderPassManager()->GetPipelineLayout(levelMesh)->handle;
	mCommandBuffer->bindDescriptorSet(VK_PIPELINE_BIND_POINT_GRAPHICS, layout, 0, sets->GetFixedSet());
	mCommandBuffer->bindDescriptorSet(VK_PIPELINE_BIND_POINT_GRAPHICS, layout, 2, sets->GetBindlessSet());
	VkDescriptorSet rsSet = sets->GetRSBufferSet()->set;
	mCommandBuffer->bindDescriptorSets(VK_PIPELINE_BIND_POINT_GRAPHICS, layout, 1, 1, &rsSet, 5, offsets);
	memcpy(LastBufferOffsets, offsets, sizeof(offsets));
}

// Draws one invisible triangle with each scene pipeline of an earlier run, as some drivers finish
// compiling only at the first draw. It can run in the middle of a frame: target, pending clears
// and counters are put back at the end. When the queue is empty it costs nothing.
void VkRenderState::PrimeKeptPipelines()
{
	VkRenderPassManager *manager = device->GetRenderPassManager();
	std::vector<VkKeptPipeline> &queue = manager->PipelinesToPrime;
	if (queue.empty()) return;
	// What the frame goes on with afterwards: its target, and counters that tell its own passes.
	EndRenderPass();
	VkImageResource *const oldImage = RTImage;
	VulkanImageView *const oldDepth = RTDepthStencil;
	const int oldWidth = RTWidth, oldHeight = RTHeight, oldFormat = RTFormat, oldSamples = RTSamples;
	const int oldDrawBuffers = DrawBuffers, oldClears = ClearTargets;
	const int oldPasses = ScenePassesBegun, oldBinds = ScenePipelineBinds, oldStencilClears = StencilClears;
	VkRenderBuffers *buffers = device->GetBuffers();
	VulkanCommandBuffer *cmd = device->GetCommands()->GetDrawCommands();
	const int primedBefore = manager->PipelinesPrimed;
	manager->Priming = true;
	while (!queue.empty())
	{
		// Taken off the queue before it is tried, so a pipeline that fails or does not fit is not
		// tried again in this run.
		const VkKeptPipeline kept = queue.back();
		queue.pop_back();
		const VkRenderTargetKey &t = kept.Target;
		// Only pipelines for a target that exists now can be drawn: the scene with its present
		// sample count, or the single-sampled 2D picture with its stencil image. The others are
		// skipped.
		const bool scene = t.DepthStencil == 1 && int(t.Samples) == buffers->GetSceneSamples() &&
		                   (t.DrawBuffers == 1 || buffers->SceneNormal.View);
		const bool flat = t.DepthStencil == 1 && t.Samples == 1 && t.DrawBuffers == 1;
		if (!scene && !flat) continue;
		VkImageTransition transition;
		if (scene)
		{
			transition.AddImage(&buffers->SceneColor, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, false)
			    .AddImage(&buffers->SceneDepthStencil, VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL,
			              false);
			if (t.DrawBuffers > 1)
				transition.AddImage(&buffers->SceneFog, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, false)
				    .AddImage(&buffers->SceneNormal, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, false);
			transition.Execute(cmd);
			SetRenderTarget(&buffers->SceneColor, buffers->SceneDepthStencil.View.get(), buffers->GetWidth(),
			                buffers->GetHeight(), VkRenderBuffers::SceneColorFormat,
			                buffers->GetSceneSamples());
		}
		else
		{
			VkImageResource *image = device->GetPostprocess()->GetCurrentImage();
			transition.AddImage(image, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, false).Execute(cmd);
			SetRenderTarget(image, buffers->Screen2DStencil.View.get(), buffers->GetWidth(),
			                buffers->GetHeight(), VkRenderBuffers::PipelineFormat, 1);
		}
		DrawBuffers = t.DrawBuffers;
		// Without fog and normal images the target has one draw buffer whatever was asked, and the
		// pipeline would not match the pass.
		if (TargetDrawBuffers() != t.DrawBuffers) continue;
		try
		{
			// The pass must load, not clear, or priming would wipe the picture.
			ClearTargets = 0;
			BeginScenePass(cmd);
			mCommandBuffer->bindPipeline(VK_PIPELINE_BIND_POINT_GRAPHICS,
			                             PassSetup->GetPipeline(kept.Key)->handle);
			// ApplyPushConstants picks its layout from this key. Level-mesh pipelines are never
			// kept, so it is the scene's.
			LastPipelineKey = kept.Key;
			// Three vertices of zeros make one triangle of no area: the pipeline runs, no pixel
			// changes.
			const VkRect2D pixel = {{0, 0}, {1, 1}};
			const VkViewport viewport = {0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f};
			mCommandBuffer->setScissor(0, 1, &pixel);
			mCommandBuffer->setViewport(0, 1, &viewport);
			vkCmdSetStencilReference(mCommandBuffer->buffer, VK_STENCIL_FACE_FRONT_AND_BACK, 0);
			vkCmdSetDepthBias(mCommandBuffer->buffer, 0.0f, 0.0f, 0.0f);
			ApplyPushConstants();
			size_t bytes = 0;
			for (size_t stride : kept.Strides)
				bytes = std::max(bytes, stride * 3);
			// Rounded up to whole flat vertices, because StreamVertices divides the offset by that
			// size. Strides of 24 and 4 need 72 bytes before rounding.
			bytes = (bytes + sizeof(VkFlatVertex) - 1) / sizeof(VkFlatVertex) * sizeof(VkFlatVertex);
			EnsureStreamRoom(bytes, 0);
			memset(reinterpret_cast<uint8_t *>(VertexData) + VertexOffset, 0, bytes);
			const VkBuffer streams[2] = {VertexStream->buffer, VertexStream->buffer};
			const VkDeviceSize offsets[2] = {VkDeviceSize(VertexOffset), VkDeviceSize(VertexOffset)};
			mCommandBuffer->bindVertexBuffers(0, uint32_t(kept.Strides.size()), streams, offsets);
			VertexOffset += bytes;
			ApplyBufferSets();
			mCommandBuffer->draw(3, 1, 0, 0);
			manager->PipelinesPrimed++;
		}
		catch (const CEngineError &)
		{
			// A program that no longer builds is left to the frame that asks for it, which reports it.
		}
		// Runs after a failure as well, closing a pass that was opened before the exception.
		EndRenderPass();
	}
	manager->Priming = false;
	DebugPrintf(3, "%d scene pipelines of the last run made before their first draw\n",
	            manager->PipelinesPrimed - primedBefore);
	// The draw buffer count is set directly; EnableDrawBuffers would only add another pass end.
	// SetRenderTarget then restores the rest of the target.
	DrawBuffers = oldDrawBuffers;
	SetRenderTarget(oldImage, oldDepth, oldWidth, oldHeight, oldFormat, oldSamples);
	ClearTargets = oldClears;
	ScenePassesBegun = oldPasses;
	ScenePipelineBinds = oldBinds;
	StencilClears = oldStencilClears;
}

// Lets the level mesh viewer draw inside the scene pass and afterwards marks its leftovers as
// unknown, so that no later draw relies on them.
void VkRenderState::RaytraceLevelMeshView(const float *cameraPos, const float *inverseViewMatrix,
                                          float fovDegrees, float aspect)
{
	// The pending state opens the scene pass and sets its viewport and scissor, which the viewer's
	// pipeline takes as they are.
	Apply(DT_TriangleStrip);
	device->GetLevelMesh()->TraceView(PassSetup->Key, mCommandBuffer, cameraPos, inverseViewMatrix,
	                                  fovDegrees, aspect);
	// The viewer bound its own pipeline and sets: the next draw binds the scene's again.
	// (No real key has Zero4 set.)
	LastPipelineKey = VkPipelineStateKey();
	LastPipelineKey.Zero4 = 1;
	// The light and fog-ball offsets stay: a draw without lights binds the last ones again.
	std::fill(LastBufferOffsets, LastBufferOffsets + 3, 0xffffffffu);
	NeedApply = true;
}

// Draws one of the mesh's lists, grouped by pipeline so that each is bound once for all its
// ranges. noFragmentShader asks for a depth-only pass, which does not count as seeing the canvases
// on the walls.
void VkRenderState::DrawLevelMesh(int list, bool noFragmentShader)
{
	VkLevelMesh *gpu = device->GetLevelMesh();
	LevelMesh *mesh = gpu->GetMesh();
	if (mesh == nullptr || list < 0 || list >= int(std::size(mesh->DrawList))) return;
	if (!noFragmentShader) gpu->MarkCanvasesSeen();
	ApplyLevelMesh();
	for (const auto &[id, ranges] : mesh->DrawList[list])
	{
		// An id this device never gave (a mesh recorded without it) has no pipeline to draw with.
		const VkPipelineStateKey *key = device->GetLevelMeshPipelineKey(id);
		if (key == nullptr || ranges.Empty()) continue;
		ApplyLevelMeshPipeline(list, noFragmentShader, *key);
		const int indexes = int(mesh->Mesh.DrawIndexes.Size());
		for (const MeshRange &range : ranges)
		{
			// Ranges are cut to the indices that exist: 90 to 150 with 120 indices draws 30, and
			// an empty or reversed range draws nothing.
			const int start = std::max(range.Start, 0), end = std::min(range.End, indexes);
			if (end > start) mCommandBuffer->drawIndexed(uint32_t(end - start), 1, uint32_t(start), 0, 0);
		}
	}
	ForgetLevelMeshBindings();
}

// Prepares what all pipelines of the mesh share. Surface uniforms are not written, since the
// mesh's vertices point to records of their own; the matrices are still needed and go out before
// the pass opens.
void VkRenderState::ApplyLevelMesh()
{
	if (MatricesChanged) ApplyMatrices();
	if (mCommandBuffer == nullptr)
	{
		// Only the pass: the mesh binds pipelines of its own.
		if (InRenderPass) EndRenderPass();
		StencilRefChanged = true;
		ScissorChanged = true;
		ViewportChanged = true;
		mBias.mChanged = true;
		BeginScenePass(device->GetCommands()->GetDrawCommands());
	}
	ApplyDynamicState();
	NeedApply = true;
	VkLevelMesh *gpu = device->GetLevelMesh();
	const VkBuffer buffers[2] = {gpu->GetVertexBuffer()->buffer, gpu->GetUniformIndexBuffer()->buffer};
	const VkDeviceSize offsets[2] = {0, 0};
	mCommandBuffer->bindVertexBuffers(0, 2, buffers, offsets);
	mCommandBuffer->bindIndexBuffer(gpu->GetDrawIndexBuffer()->buffer, 0, VK_INDEX_TYPE_UINT32);
}

// Completes a registered key with the state of this moment, then binds its pipeline, sets and push
// constants. The registered key is copied, never changed, so one recorded mesh serves depth
// passes, shadow settings and light modes alike.
void VkRenderState::ApplyLevelMeshPipeline(int list, bool noFragmentShader,
                                           const VkPipelineStateKey &registered)
{
	VkPipelineStateKey key = registered;
	uint32_t &f = key.ShaderKey.Flags;
	// The depth pass of two-sided walls keeps their masked texels' holes.
	if ((list == 1 || list == 4) && noFragmentShader)
	{
		f |= VkShaderKey::AlphaTestOnly;
		noFragmentShader = false;
	}
	f &= ~(VkShaderKey::GBufferPass | VkShaderKey::UseShadowmap | VkShaderKey::UseRaytrace |
	       VkShaderKey::NoFragmentShader);
	if (TargetDrawBuffers() > 1) f |= VkShaderKey::GBufferPass;
	if (*gl_light_shadows == 1) f |= VkShaderKey::UseShadowmap;
	if (*gl_light_shadows == 2) f |= VkShaderKey::UseRaytrace;
	if (noFragmentShader) f |= VkShaderKey::NoFragmentShader;
	// The level's light mode may have changed since the mesh was recorded: a lit surface takes
	// the one the scene draws with now, as an ordinary draw would.
	const uint32_t lightModeMask = 3u << VkShaderKey::LightModeShift;
	if ((f & lightModeMask) != 0)
	{
		const uint32_t lightMode = mLightMode == 5 ? 3 : mLightMode == 16 ? 2 : 1;
		f = (f & ~lightModeMask) | (lightMode << VkShaderKey::LightModeShift);
	}
	// So do the level's light blend and attenuation, which the mesh's keys were made without.
	f = (f & ~LevelLightModelMask) | LevelLightModelFlags(*this);
	// With texturing switched off for the state, even textured surfaces use the untextured effect.
	if ((mFlags & TextureEnabledFlag) == 0) key.ShaderKey.EffectState = 6;

	// The draw type and depth function stay the registered ones; the rest is this state's.
	uint32_t state = key.State & ((7u << 0) | (3u << 13));
	state |= uint32_t(CullMode & 3) << 3;
	// Without a fragment shader nothing defined reaches the colour attachments: none is written.
	if (!noFragmentShader) state |= uint32_t(ColorMask & 15) << 5;
	if (DepthWrite && DepthTest) state |= 1u << 9;
	if (DepthTest) state |= 1u << 10;
	if (mDepthClamp) state |= 1u << 11;
	if (mBias.mFactor != 0.0f || mBias.mUnits != 0.0f) state |= 1u << 12;
	if (StencilTest) state |= 1u << 15;
	state |= uint32_t(StencilOp & 3) << 16;
	key.State = state;

	LastPipelineKey = key;
	mCommandBuffer->bindPipeline(VK_PIPELINE_BIND_POINT_GRAPHICS, PassSetup->GetPipeline(key)->handle);
	ScenePipelineBinds++;
	VkDescriptorSetManager *sets = device->GetDescriptorSetManager();
	VkPipelineLayout layout = device->GetRenderPassManager()->GetPipelineLayout(true)->handle;
	mCommandBuffer->bindDescriptorSet(VK_PIPELINE_BIND_POINT_GRAPHICS, layout, 0, sets->GetFixedSet());
	// The mesh's own set 1 takes three dynamic offsets, not the five of an ordinary draw; this is
	// why LastBufferOffsets is invalidated afterwards.
	const uint32_t offsets[3] = {ViewpointOffset, rsBuffers->MatrixWriter->Offset(), 0};
	VkDescriptorSet meshSet = sets->GetLevelMeshSet(device->GetBuffers())->set;
	mCommandBuffer->bindDescriptorSets(VK_PIPELINE_BIND_POINT_GRAPHICS, layout, 1, 1, &meshSet, 3, offsets);
	mCommandBuffer->bindDescriptorSet(VK_PIPELINE_BIND_POINT_GRAPHICS, layout, 2, sets->GetBindlessSet());
	// Each vertex names its own uniform record, so the first word carries the frame's time in
	// seconds, which the shaders scale by the record's shader speed as an ordinary draw's timer
	// is; the mesh brings no per-draw lights, bones or fog balls: light index 0 says the view's
	// light tiles are there to read.
	const float seconds = float(double(device->frameStartMs - firstFrame) * 0.001);
	uint32_t push[4] = {0, TilesReady ? 0u : 0xffffffffu, 0xffffffffu, 0xffffffffu};
	memcpy(&push[0], &seconds, sizeof(seconds));
	mCommandBuffer->pushConstants(layout, VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT, 0,
	                              sizeof(push), push);
}

// Computes which lights reach each screen tile, for mesh draws to read. It needs the view's depth
// to be drawn already, and closes the pass, since a compute dispatch cannot be recorded inside
// one. TilesReady turns true only at the very end, so on an early return the mesh draws without
// tiles.
void VkRenderState::DispatchLightTiles(const float *viewMatrix, float f)
{
	EndRenderPass();
	TilesReady = false;
	// The view drawn into the active render buffers' scene (the screen's or the savegame
	// picture's) gets their tiles; other targets have none.
	VkRenderBuffers *buffers = device->GetBuffers();
	// The game's switch, read by name as the scene reads it.
	FBaseCVar *lights = FindConsoleVariable("gl_lights");
	const bool lightsOn = lights == nullptr || lights->GetValueAs(CVAR_Int).Int != 0;
	// A focal value of zero, infinity or NaN would spoil the divisions below, so it gives no
	// tiles.
	if (!lightsOn || buffers == nullptr || RTImage != &buffers->SceneColor || !buffers->SceneLightTiles ||
	    !(f != 0.0f) || !std::isfinite(f))
		return;
	UpdateZMinMax();

	VkCommandBufferManager *commands = device->GetCommands();
	VulkanCommandBuffer *cmd = commands->GetDrawCommands();
	commands->PushGroup(cmd, "lighttiles");
	// Fragment shaders may still be reading the tiles of an earlier view; writing waits for them.
	// The barrier after the dispatch does the reverse.
	PipelineBarrier()
	    .AddBuffer(buffers->SceneLightTiles.get(), VK_ACCESS_SHADER_READ_BIT, VK_ACCESS_SHADER_WRITE_BIT)
	    .Execute(cmd, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT);
	VkRenderPassManager *passes = device->GetRenderPassManager();
	cmd->bindPipeline(VK_PIPELINE_BIND_POINT_COMPUTE, passes->GetLightTilesPipeline()->handle);
	cmd->bindDescriptorSet(VK_PIPELINE_BIND_POINT_COMPUTE, passes->GetLightTilesLayout()->handle, 0,
	                       device->GetDescriptorSetManager()->GetLightTilesSet(buffers));
	// The scene's viewport: its pixels span the view's directions, from -b to b across and -a to
	// a up; a viewport away from the picture's corner moves the directions' origin with it.
	const int width = buffers->GetWidth(), height = buffers->GetHeight();
	const float sceneX = ViewportWidth < 0 ? 0.0f : float(ViewportX);
	const float sceneY = ViewportWidth < 0 ? 0.0f : float(ViewportY);
	const float sceneWidth = float(ViewportWidth < 0 ? RTWidth : std::max(ViewportWidth, 1));
	const float sceneHeight = float(ViewportWidth < 0 ? RTHeight : std::max(ViewportHeight, 1));
	// For a 640 x 480 scene at the corner with f = 1, a is 1 and b is 1.333. A pixel is then
	// 0.004167 wide, and pixel 320 gives -1.333 + 320 * 0.004167 = 0, the middle of the view. With
	// the scene at x 100 the origin becomes -1.75, so pixel 100 still maps to -1.333.
	const float a = 1.0f / f, b = sceneWidth / sceneHeight * a;
	float push[24] = {};
	push[0] = 2.0f * b / sceneWidth;
	push[1] = 2.0f * a / sceneHeight;
	push[2] = -b - sceneX * push[0];
	push[3] = -a - sceneY * push[1];
	memcpy(push + 8, viewMatrix, 16 * sizeof(float));
	cmd->pushConstants(passes->GetLightTilesLayout()->handle, VK_SHADER_STAGE_COMPUTE_BIT, 0, sizeof(push),
	                   push);
	// Tiles are counted over the whole buffer and not the viewport, matching the row width that
	// UploadViewpoint gives the shaders.
	cmd->dispatch(uint32_t(VkRenderBuffers::LightTileCount(width)),
	              uint32_t(VkRenderBuffers::LightTileCount(height)), 1);
	PipelineBarrier()
	    .AddBuffer(buffers->SceneLightTiles.get(), VK_ACCESS_SHADER_WRITE_BIT, VK_ACCESS_SHADER_READ_BIT)
	    .Execute(cmd, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT);
	commands->PopGroup(cmd);
	TilesReady = true;
}

// Builds the pyramid of nearest and farthest depth that the light tiles are tested against, each
// level drawn from the one before. It must run outside a render pass, and leaves the depth image
// ready for the scene to go on drawing.
void VkRenderState::UpdateZMinMax()
{
	VkRenderBuffers *buffers = device->GetBuffers();
	VkCommandBufferManager *commands = device->GetCommands();
	VulkanCommandBuffer *cmd = commands->GetDrawCommands();
	VkRenderPassManager *passes = device->GetRenderPassManager();
	VkDescriptorSetManager *sets = device->GetDescriptorSetManager();
	commands->PushGroup(cmd, "zminmax");
	const int width = buffers->GetWidth(), height = buffers->GetHeight();
	VkImageResource *levels = buffers->SceneZMinMax;
	constexpr int last = VkRenderBuffers::ZMinMaxLevels - 1;
	// The last level was read by an earlier light-tile pass: that read ends before it is drawn.
	// The levels' transitions keep the reads of the pass before (none discards its contents),
	// so each waits for them.
	PipelineBarrier()
	    .AddImage(levels[last].Image.get(), levels[last].Layout, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL,
	              VK_ACCESS_SHADER_READ_BIT, VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT, VK_IMAGE_ASPECT_COLOR_BIT)
	    .Execute(cmd, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT, VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT);
	levels[last].Layout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
	VkImageTransition()
	    .AddImage(&buffers->SceneDepthStencil, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, false)
	    .AddImage(&levels[0], VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, false)
	    .Execute(cmd);
	// Distances of the scene's projection (near 5, far 65536), as the first level's shader takes
	// them.
	const float linearize[4] = {1.0f / 65536.0f - 1.0f / 5.0f, 0.2f, 1.0f, 0.0f};
	for (int level = 0; level <= last; level++)
	{
		if (level > 0)
		{
			// The level just drawn becomes readable before the next samples it.
			VkImageTransition()
			    .AddImage(&levels[level - 1], VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, false)
			    .AddImage(&levels[level], VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, false)
			    .Execute(cmd);
		}
		const int w = VkRenderBuffers::ZMinMaxWidth(width, level),
		          h = VkRenderBuffers::ZMinMaxHeight(height, level);
		VkClearValue clear = {};
		auto begin = MakeVkStruct<VkRenderPassBeginInfo>(VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO);
		begin.renderPass = passes->GetZMinMaxRenderPass()->handle;
		begin.framebuffer = buffers->GetZMinMaxFramebuffer(level)->handle;
		begin.renderArea.extent = {uint32_t(w), uint32_t(h)};
		begin.clearValueCount = 1;
		begin.pClearValues = &clear;
		cmd->beginRenderPass(begin);
		const VkViewport viewport = {0.0f, 0.0f, float(w), float(h), 0.0f, 0.0f};
		const VkRect2D scissor = {{0, 0}, {uint32_t(w), uint32_t(h)}};
		cmd->setViewport(0, 1, &viewport);
		cmd->setScissor(0, 1, &scissor);
		// Only the first level reads the scene's depth, with a separate shader when that is
		// multisampled; later levels read the pyramid itself.
		const int pipeline = level > 0 ? 2 : buffers->GetSceneSamples() > 1 ? 1 : 0;
		cmd->bindPipeline(VK_PIPELINE_BIND_POINT_GRAPHICS, passes->GetZMinMaxPipeline(pipeline)->handle);
		cmd->bindDescriptorSet(VK_PIPELINE_BIND_POINT_GRAPHICS, passes->GetZMinMaxLayout()->handle, 0,
		                       sets->GetZMinMaxSet(buffers, level));
		// Multiplying depth by the first number and adding the second gives 1/5 at depth 0 and
		// 1/65536 at depth 1, the reciprocals of the near and far distances. Later levels hold
		// distances already and need no constants.
		if (level == 0)
			cmd->pushConstants(passes->GetZMinMaxLayout()->handle, VK_SHADER_STAGE_FRAGMENT_BIT, 0,
			                   sizeof(linearize), linearize);
		// Six vertices without a vertex buffer: the vertex shader makes a rectangle of two
		// triangles from their numbers.
		cmd->draw(6, 1, 0, 0);
		cmd->endRenderPass();
	}
	// The scene's render passes declare the attachment layout as their initial one, so the depth
	// image must be returned to it.
	VkImageTransition()
	    .AddImage(&buffers->SceneDepthStencil, VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL, false)
	    .Execute(cmd);
	// The light-tile pass reads the last level as a storage image.
	PipelineBarrier()
	    .AddImage(levels[last].Image.get(), VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, VK_IMAGE_LAYOUT_GENERAL,
	              VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT, VK_ACCESS_SHADER_READ_BIT, VK_IMAGE_ASPECT_COLOR_BIT)
	    .Execute(cmd, VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT);
	levels[last].Layout = VK_IMAGE_LAYOUT_GENERAL;
	commands->PopGroup(cmd);
}

// Called after the mesh is drawn, as it left other buffers and another set 1 bound. The light and
// fog-ball offsets are kept for draws that have neither.
void VkRenderState::ForgetLevelMeshBindings()
{
	// No ordinary key has the level-mesh bit, so the next Apply binds its pipeline again.
	std::fill(LastBufferOffsets, LastBufferOffsets + 3, 0xffffffffu);
	VertexBuffersBound = false;
	IndexBufferNeedsBind = true;
	NeedApply = true;
}

// The setters only record values and raise NeedApply, so many changes cost a single Apply here.
// EndRenderPass raises it too, which ensures that a closed pass is opened again before
// mCommandBuffer is used.
void VkRenderState::Draw(int drawType, int index, int count, bool apply)
{
	if (apply || NeedApply) Apply(drawType);
	mCommandBuffer->draw(uint32_t(count), 1, uint32_t(index), 0);
}

void VkRenderState::DrawIndexed(int drawType, int index, int count, bool apply)
{
	if (apply || NeedApply) Apply(drawType);
	mCommandBuffer->drawIndexed(uint32_t(count), 1, uint32_t(index), 0, 0);
}

// Returns the former setting so that the caller can put it back.
bool VkRenderState::SetDepthClamp(bool on)
{
	const bool last = mDepthClamp;
	mDepthClamp = on;
	NeedApply = true;
	return last;
}

void VkRenderState::SetDepthMask(bool on)
{
	DepthWrite = on;
	NeedApply = true;
}

void VkRenderState::SetDepthFunc(int func)
{
	DepthFunc = func;
	NeedApply = true;
}

void VkRenderState::SetDepthRange(float min, float max)
{
	DepthRangeMin = min;
	DepthRangeMax = max;
	ViewportChanged = true;
	NeedApply = true;
}

// The bits 1, 2, 4 and 8 equal Vulkan's component flags, so CreatePipeline can cast the mask
// directly.
void VkRenderState::SetColorMask(bool r, bool g, bool b, bool a)
{
	ColorMask = (r ? 1 : 0) | (g ? 2 : 0) | (b ? 4 : 0) | (a ? 8 : 0);
	NeedApply = true;
}

// The offset is counted from the device's stencil base, so nested uses can share the buffer. Flags
// of -1 leave the masks alone; otherwise bit 0 turns colour writing off and bit 1 depth writing,
// so 3 touches only the stencil and 0 turns both on.
void VkRenderState::SetStencil(int offset, int op, int flags)
{
	StencilRef = offset + device->stencilBase;
	StencilRefChanged = true;
	StencilOp = op;
	if (flags != -1)
	{
		const bool noColor = (flags & 1) != 0;
		SetColorMask(!noColor, !noColor, !noColor, !noColor);
		DepthWrite = (flags & 2) == 0;
	}
	NeedApply = true;
}

void VkRenderState::SetCulling(int mode)
{
	CullMode = mode;
	NeedApply = true;
}

// Records no clear by itself: closing the pass makes the next one open with clearing load
// operations, which is when the clear happens. A second call before that replaces the first one's
// targets.
void VkRenderState::Clear(int targets)
{
	ClearTargets = targets & ~SkippedClears;
	EndRenderPass();
}

void VkRenderState::EnableStencil(bool on)
{
	StencilTest = on;
	NeedApply = true;
}

// A negative width lifts the scissor, as GetScissorRect then takes the whole target.
void VkRenderState::SetScissor(int x, int y, int w, int h)
{
	ScissorX = x;
	ScissorY = y;
	ScissorWidth = w;
	ScissorHeight = h;
	ScissorChanged = true;
	NeedApply = true;
}

void VkRenderState::SetViewport(int x, int y, int w, int h)
{
	ViewportX = x;
	ViewportY = y;
	ViewportWidth = w;
	ViewportHeight = h;
	ViewportChanged = true;
	NeedApply = true;
}

void VkRenderState::EnableLineSmooth(bool on)
{
	LineSmooth = on;
	NeedApply = true;
}

void VkRenderState::EnableDepthTest(bool on)
{
	DepthTest = on;
	NeedApply = true;
}

// The number of attachments belongs to the render pass, so a change closes the open one. The early
// return spares callers that repeat the same count a needless new pass.
void VkRenderState::EnableDrawBuffers(int count, bool)
{
	count = std::clamp(count, 1, 3);
	if (count == DrawBuffers) return;
	EndRenderPass();
	DrawBuffers = count;
}

int VkRenderState::TargetDrawBuffers() const
{
	// Only the scene's own colour image has fog and normal images beside it.
	VkRenderBuffers *buffers = device->GetBuffers();
	return RTImage == &buffers->SceneColor && buffers->SceneNormal.View ? DrawBuffers : 1;
}

// Blackens the target with an ordinary quad, so it obeys the current scissor and masks. It leaves
// the 2D viewpoint, the colour and the desaturation changed for the draws that follow.
void VkRenderState::ClearScreen()
{
	const int width = device->GetBuffers()->GetWidth(), height = device->GetBuffers()->GetHeight();
	auto [vertices, first] = AllocVertices(4);
	vertices[0].Set(0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
	vertices[1].Set(0.0f, float(height), 0.0f, 0.0f, 1.0f);
	vertices[2].Set(float(width), 0.0f, 0.0f, 1.0f, 0.0f);
	vertices[3].Set(float(width), float(height), 0.0f, 1.0f, 1.0f);
	for (int i = 0; i < 4; i++)
	{
		// Set takes (x, z, y): the quad lies in the first two coordinates.
		std::swap(vertices[i].y, vertices[i].z);
		vertices[i].w = -1.0f;
	}
	Set2DViewpoint(width, height, 0);
	mSurfaceUniforms.DesaturationFactor = 0.0f;
	SetColor(0.0f, 0.0f, 0.0f, 1.0f);
	Apply(DT_TriangleStrip);
	mCommandBuffer->draw(4, 1, first, 0);
}

// ---- streaming ----

std::pair<FlatVertex *, unsigned int> VkRenderState::AllocVertices(unsigned int count)
{
	const unsigned int index = rsBuffers->Flatbuffer.CurIndex;
	// Added in 64 bits, so a huge count cannot wrap round to a small index and pass the test.
	const uint64_t next = uint64_t(index) + count;
	if (next >= rsBuffers->Flatbuffer.BUFFER_SIZE_TO_USE)
		I_FatalError("Out of vertex memory. Tried to allocate more than %u vertices for a single frame",
		             unsigned(std::min<uint64_t>(next, 0xffffffffu)));
	// Room is only handed out, never returned, until ResetVertices at the next frame's start. The
	// pointer leads into mapped memory, so the caller writes its vertices in place and draws them
	// by the index.
	rsBuffers->Flatbuffer.CurIndex = unsigned(next);
	return {rsBuffers->Flatbuffer.Vertices + index, index};
}

void VkRenderState::WriteVertices(unsigned int index, const FlatVertex *vertices, unsigned int count)
{
	// Nothing is written past the buffer.
	if (count == 0 || uint64_t(index) + count > rsBuffers->Flatbuffer.BUFFER_SIZE) return;
	memcpy(rsBuffers->Flatbuffer.Vertices + index, vertices, size_t(count) * sizeof(FlatVertex));
}

// The vertices below ShadowDataSize are the level's and outlive the frame; per-frame ones begin
// right after them.
void VkRenderState::ResetVertices()
{
	rsBuffers->Flatbuffer.CurIndex = rsBuffers->Flatbuffer.ShadowDataSize;
}

// Puts the level's lasting vertices at the start of the flat buffer, cutting them to its size, and
// makes a new index buffer for them. An empty index list keeps the old buffer.
void VkRenderState::UploadFlatBuffers(const std::vector<FlatVertex> &vertices,
                                      const std::vector<uint32_t> &indices)
{
	const unsigned int count =
	    unsigned(std::min<size_t>(vertices.size(), rsBuffers->Flatbuffer.BUFFER_SIZE_TO_USE));
	WriteVertices(0, vertices.data(), count);
	rsBuffers->Flatbuffer.ShadowDataSize = count;
	rsBuffers->Flatbuffer.CurIndex = count;
	if (indices.empty()) return;
	VulkanDevice *vk = device->GetDevice();
	const size_t bytes = indices.size() * sizeof(uint32_t);
	auto buffer = BufferBuilder()
	                  .Usage(VK_BUFFER_USAGE_INDEX_BUFFER_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT)
	                  .Size(bytes)
	                  .DebugName("Flatbuffer.IndexBuffer")
	                  .Create(vk);
	auto staging = BufferBuilder()
	                   .Usage(VK_BUFFER_USAGE_TRANSFER_SRC_BIT, VMA_MEMORY_USAGE_CPU_ONLY)
	                   .Size(bytes)
	                   .DebugName("Flatbuffer.IndexBuffer.Staging")
	                   .Create(vk);
	void *dst = staging->Map(0, bytes);
	if (dst == nullptr) return;
	memcpy(dst, indices.data(), bytes);
	staging->Unmap();
	device->GetCommands()->GetTransferCommands()->copyBuffer(staging.get(), buffer.get());
	// The staging buffer has to live until the copy has run, and the old index buffer until the
	// frame's draws are done, so both are handed to the delete lists instead of being freed here.
	device->GetCommands()->mUploadDeleteList->Add(std::move(staging));
	device->GetCommands()->mFrameDeleteList->Add(std::move(rsBuffers->Flatbuffer.IndexBuffer));
	rsBuffers->Flatbuffer.IndexBuffer = std::move(buffer);
	IndexBufferNeedsBind = true;
	NeedApply = true;
}

// Stores a view's uniforms in the next block and makes it current. The returned number brings the
// view back through SetViewpoint, until BeginFrame starts the count over. When the blocks run out,
// nothing is written and the last block's number is returned.
int VkRenderState::UploadViewpoint(const ViewpointUniforms &uniforms)
{
	auto &vp = rsBuffers->Viewpoint;
	if (vp.Count == vp.Max) return vp.Count - 1;
	const uint32_t offset = uint32_t(vp.Count) * vp.BlockAlign;
	memcpy(vp.Data + offset, &uniforms, sizeof(ViewpointUniforms));
	// The light tiles are the active render buffers' whatever the view: its mesh draws find
	// their pixel's tile in rows of this many.
	const int32_t tileWidth = VkRenderBuffers::LightTileCount(device->GetBuffers()->GetWidth());
	memcpy(vp.Data + offset + offsetof(ViewpointUniforms, LightTileWidth), &tileWidth, sizeof(tileWidth));
	ViewpointOffset = offset;
	NeedApply = true;
	return vp.Count++;
}

// The index must come from UploadViewpoint in this frame; it is not checked.
void VkRenderState::SetViewpoint(int index)
{
	ViewpointOffset = uint32_t(index) * rsBuffers->Viewpoint.BlockAlign;
	NeedApply = true;
}

// The same matrices set again keep the block already written: a new block moves the buffer's
// offset, and rebinding the descriptor sets for it costs a software driver dearly on every draw.
void VkRenderState::SetModelMatrix(const float *model, const float *normal)
{
	if (memcmp(Matrices[0], model, sizeof(Matrices[0])) == 0 &&
	    memcmp(Matrices[1], normal, sizeof(Matrices[1])) == 0)
		return;
	memcpy(Matrices[0], model, sizeof(Matrices[0]));
	memcpy(Matrices[1], normal, sizeof(Matrices[1]));
	MatricesChanged = true;
	NeedApply = true;
}

void VkRenderState::SetTextureMatrix(const float *matrix)
{
	if (memcmp(Matrices[2], matrix, sizeof(Matrices[2])) == 0) return;
	memcpy(Matrices[2], matrix, sizeof(Matrices[2]));
	MatricesChanged = true;
	NeedApply = true;
}

// Packs a draw's lights behind a header entry and returns the header's position, or -1 when there
// are none or the buffer is full. An entry is four floats, and the three arrays follow one
// another.
int VkRenderState::UploadLights(const FDynLightData &lights)
{
	int c0 = int(lights.arrays[0].size() / 4), c1 = int(lights.arrays[1].size() / 4),
	    c2 = int(lights.arrays[2].size() / 4);
	int total = c0 + c1 + c2 + 1;
	// A list has to fit one window of 4096 entries with its header. The third array is shortened
	// first, then the second, then the first: 3000, 2000 and 100 entries become 3000, 1095 and 0.
	if (total > 4096)
	{
		c2 = 4095 - c0 - c1;
		if (c2 < 0)
		{
			c2 = 0;
			if (c0 < 4096)
				c1 = 4095 - c0;
			else
			{
				c0 = 4095;
				c1 = 0;
			}
		}
		total = 4096;
	}
	if (total <= 1) return -1;
	auto &lb = rsBuffers->Lightbuffer;
	int start = lb.UploadIndex;
	// A list may not cross a window's edge, as only one window is bound at a time: 200 entries
	// starting at 4000 move to 4096.
	if (start % 4096 + total > 4096) start = (start / 4096 + 1) * 4096;
	if (start + total > lb.Count)
	{
		lb.UploadIndex = start;
		return -1;
	}
	lb.UploadIndex = start + total;
	float *dst = lb.Data + size_t(start) * 4;
	// The header holds where each array ends: counts of 4, 2 and 0 give 0, 4, 6, 6, and seven
	// entries are used in all.
	const float header[4] = {0.0f, float(c0), float(c0 + c1), float(c0 + c1 + c2)};
	memcpy(dst, header, sizeof(header));
	dst += 4;
	const int counts[3] = {c0, c1, c2};
	for (int i = 0; i < 3; i++)
	{
		if (counts[i] > 0) memcpy(dst, lights.arrays[i].data(), size_t(counts[i]) * 4 * sizeof(float));
		dst += size_t(counts[i]) * 4;
	}
	return start;
}

// A bone is a matrix of 16 floats, 64 bytes, and the result is counted in bones. No bones, or no
// room for them, gives -1.
int VkRenderState::UploadBones(const std::vector<float> &bones)
{
	const int count = int(bones.size() / 16);
	if (count == 0) return -1;
	auto &bb = rsBuffers->Bonebuffer;
	const int start = bb.UploadIndex;
	bb.UploadIndex += count;
	if (bb.UploadIndex > bb.Count) return -1;
	memcpy(bb.Data + size_t(start) * 16, bones.data(), size_t(count) * 64);
	return start;
}

// Like the lights, a list begins with a header entry, here holding the count, and stays inside one
// window of 2048 entries: 101 entries starting at 2000 move to 2048. An entry is eight floats.
int VkRenderState::UploadFogballs(const std::vector<float> &fogballs)
{
	const int count = int(fogballs.size() / 8);
	if (count == 0) return -1;
	auto &fb = rsBuffers->Fogballbuffer;
	const int size = count + 1;
	int start = fb.UploadIndex;
	if (start % 2048 + size > 2048) start = (start / 2048 + 1) * 2048;
	fb.UploadIndex = start + size;
	if (fb.UploadIndex > fb.Count) return -1;
	float *dst = fb.Data + size_t(start) * 8;
	memset(dst, 0, 32);
	dst[0] = float(count);
	memcpy(dst + 8, fogballs.data(), size_t(count) * 32);
	return start;
}

// Uploads a viewpoint in which coordinates are pixels of a width x height screen, and makes it
// current.
void VkRenderState::Set2DViewpoint(int width, int height, int paletteLightLevels)
{
	ViewpointUniforms vp = {};
	// An orthographic projection with the top row at y = 0 and z from -1 to 1.
	const float l = 0.0f, r = float(width), b = float(height), t = 0.0f, n = -1.0f, f = 1.0f;
	// For 640 x 480, x runs from -1 at 0 to 1 at 640. Elements 5 and 13 come to -1/240 and 1, so y
	// 0 lands at 1 and y 480 at -1, which suits a picture stored bottom row first.
	vp.ProjectionMatrix[0] = 2.0f / (r - l);
	vp.ProjectionMatrix[5] = 2.0f / (t - b);
	vp.ProjectionMatrix[10] = -2.0f / (f - n);
	vp.ProjectionMatrix[12] = -(r + l) / (r - l);
	vp.ProjectionMatrix[13] = -(t + b) / (t - b);
	vp.ProjectionMatrix[14] = -(f + n) / (f - n);
	vp.ProjectionMatrix[15] = 1.0f;
	for (int i = 0; i < 4; i++)
	{
		vp.ViewMatrix[i * 5] = 1.0f;
		vp.NormalViewMatrix[i * 5] = 1.0f;
	}
	// Nothing of the 2D list lies beyond a portal: no clip height, no clip line.
	vp.GlobVis = 1.0f;
	vp.ClipHeight = -10000000.0f;
	vp.ClipLine[0] = -10000000.0f;
	vp.PalLightLevels = paletteLightLevels;
	vp.ShadowmapFilter = *gl_light_shadow_filter;
	UploadViewpoint(vp);
}

// ---- occlusion queries ----

int VkRenderState::GetNextQueryIndex()
{
	// Read this before BeginQuery to learn the number of the query about to start; GetQueryResults
	// takes its range in these numbers.
	return rsBuffers->OcclusionQuery.NextIndex;
}

void VkRenderState::BeginQuery()
{
	// Past the pool's end nothing is begun, and the matching EndQuery ends nothing.
	if (rsBuffers->OcclusionQuery.NextIndex >= rsBuffers->OcclusionQuery.MaxQueries) return;
	// A query must begin and end inside one pass, so the pass is opened now and not by the first
	// draw it counts.
	if (mCommandBuffer == nullptr) ApplyRenderPass(DT_Triangles);
	vkCmdBeginQuery(mCommandBuffer->buffer, rsBuffers->OcclusionQuery.QueryPool->handle,
	                uint32_t(rsBuffers->OcclusionQuery.NextIndex++), 0);
	QueryOpen = true;
}

// The open query is the last one handed out, hence the index minus one. A second call does
// nothing, which matters because EndRenderPass may have ended the query already.
void VkRenderState::EndQuery()
{
	if (!QueryOpen || mCommandBuffer == nullptr) return;
	vkCmdEndQuery(mCommandBuffer->buffer, rsBuffers->OcclusionQuery.QueryPool->handle,
	              uint32_t(rsBuffers->OcclusionQuery.NextIndex - 1));
	QueryOpen = false;
}

// Fills one flag per query, true when any sample passed. A range not begun in this frame leaves
// the results empty, so callers should check the size.
void VkRenderState::GetQueryResults(int first, int count, std::vector<bool> &results)
{
	results.clear();
	if (count <= 0 || first < 0 || first + count > rsBuffers->OcclusionQuery.NextIndex) return;
	// The queries must reach the GPU first: waiting below for results of commands never submitted
	// would not end.
	device->GetCommands()->FlushCommands(false);
	// The scratch buffer grows by half, from at least 16, to avoid an allocation for each slightly
	// larger request: with room for 16, a count of 20 reserves 24.
	if (QueryResultsBuffer.capacity() < size_t(count))
		QueryResultsBuffer.reserve(std::max(size_t(count), QueryResultsBuffer.capacity() < 16
		                                                       ? size_t(16)
		                                                       : QueryResultsBuffer.capacity() * 3 / 2));
	QueryResultsBuffer.resize(size_t(count));
	const VkResult result =
	    vkGetQueryPoolResults(device->GetDevice()->Device, rsBuffers->OcclusionQuery.QueryPool->handle,
	                          uint32_t(first), uint32_t(count), QueryResultsBuffer.size() * sizeof(uint32_t),
	                          QueryResultsBuffer.data(), sizeof(uint32_t), VK_QUERY_RESULT_WAIT_BIT);
	CheckVulkanError(result, "Could not query occlusion query results");
	// VK_NOT_READY is a success code in Vulkan, so it gets a test of its own.
	if (result == VK_NOT_READY) VulkanError("Occlusion query results returned VK_NOT_READY!");
	results.resize(size_t(count));
	for (int i = 0; i < count; i++)
		results[size_t(i)] = QueryResultsBuffer[size_t(i)] != 0;
}
