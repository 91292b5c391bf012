// The render pass manager with the pipeline cache file, the flat render state and the 2D list's
// way through it.
#include "common/rendering/vulkan/vk_renderstate.h"

#include <algorithm>
#include <cstring>

#include "common/2d/drawlist2d.h"
#include "common/console/c_cvars.h"
#include "common/rendering/vulkan/vk_commandbuffer.h"
#include "common/rendering/vulkan/vk_pipelinecache.h"
#include "common/rendering/vulkan/vk_postprocess.h"
#include "common/rendering/vulkan/vk_renderdevice.h"
#include "common/rendering/vulkan/vk_shaders.h"
#include "common/textures/gametexture.h"
#include "common/textures/texturemanager.h"
#include "common/textures/wrappertexture.h"
#include "vulkan/vulkanerror.h"

EXTERN_CVAR(Int, vk_submit_size);

static_assert(sizeof(VkFlatVertex) == sizeof(F2DVertex),
              "the flat program reads 2D list vertices as they are");

// Compares the raw bytes, which gives the pipeline map a consistent order without any meaning of
// its own. Every byte counts, padding included, so a field added to the key must leave no byte
// unset, or equal keys would stop matching.
bool VkFlatPipelineKey::operator<(const VkFlatPipelineKey &o) const
{
	return memcmp(this, &o, sizeof(*this)) < 0;
}

// Takes the style apart by bytes: the lowest picks the operation, the next the source factor, the
// third the destination factor. Style 0x00030201 gives operation 1 (add), source factor 2 (source
// alpha) and destination factor 3 (one minus source alpha), which is ordinary translucency. The
// top byte is not used for blending.
VkPipelineColorBlendAttachmentState VkBlendFromStyle(uint32_t style, VkColorComponentFlags mask)
{
	ColorBlendAttachmentBuilder builder;
	builder.ColorWriteMask(mask);
	// 257 is 0x101: add, source factor one, destination factor zero. That simply replaces the
	// target's colour, so no blend mode is set.
	if (style == 257) return builder.Create();
	static const VkBlendOp ops[4] = {VK_BLEND_OP_ADD, VK_BLEND_OP_ADD, VK_BLEND_OP_SUBTRACT,
	                                 VK_BLEND_OP_REVERSE_SUBTRACT};
	static const VkBlendFactor factors[10] = {VK_BLEND_FACTOR_ZERO,      VK_BLEND_FACTOR_ONE,
	                                          VK_BLEND_FACTOR_SRC_ALPHA, VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA,
	                                          VK_BLEND_FACTOR_SRC_COLOR, VK_BLEND_FACTOR_ONE_MINUS_SRC_COLOR,
	                                          VK_BLEND_FACTOR_DST_COLOR, VK_BLEND_FACTOR_ONE_MINUS_DST_COLOR,
	                                          VK_BLEND_FACTOR_DST_ALPHA, VK_BLEND_FACTOR_ONE_MINUS_DST_ALPHA};
	// Only the low four bits of the operation byte count. Values 0 to 3 index the table; 4 to 15
	// all get the fixed blend below, whatever factors the style names.
	const int op = int(style & 0xff) & 15;
	if (op >= 4)
		builder.BlendMode(VK_BLEND_OP_ADD, VK_BLEND_FACTOR_DST_COLOR, VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA);
	else
		builder.BlendMode(ops[op], factors[((style >> 8) & 0xff) % 10], factors[((style >> 16) & 0xff) % 10]);
	return builder.Create();
}

// ---- the render pass manager ----

VkRenderPassManager::VkRenderPassManager(VulkanRenderDevice *device) : device(device)
{
	// The vendor, the device and the driver's cache UUID go to the loader with the file name,
	// since cache data only suits the driver that wrote it. An empty result is no error: the cache
	// then starts empty and pipelines are compiled as they are needed.
	VulkanDevice *vk = device->GetDevice();
	CacheFilename = PipelineCacheFileName();
	const VkPhysicalDeviceProperties &props = vk->PhysicalDevice.Properties.Properties;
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

	EmptySetLayout = DescriptorSetLayoutBuilder().DebugName("VkRenderPassManager.EmptySetLayout").Create(vk);
	// The bindless textures must sit at set 2, the number BeginRenderPass binds, so sets 0 and 1
	// are filled with an empty layout. The 16 push constant bytes match the struct in ApplyState:
	// two floats and two 32-bit integers.
	FlatLayout = PipelineLayoutBuilder()
	                 .AddSetLayout(EmptySetLayout.get())
	                 .AddSetLayout(EmptySetLayout.get())
	                 .AddSetLayout(device->GetDescriptorSetManager()->GetBindlessLayout())
	                 .AddPushConstantRange(VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT, 0, 16)
	                 .DebugName("VkRenderPassManager.PipelineLayout")
	                 .Create(vk);
	// The pass loads what the image already holds, so it can be ended and begun again in mid-frame
	// without losing earlier drawing. Its first and last layouts are the same, which leaves the
	// transition into that layout to BeginRenderPass.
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

VkRenderPassManager::~VkRenderPassManager()
{
	// Saving must come before the cache is released below. An exception leaving a destructor would
	// end the program, so every failure is caught here.
	try
	{
		VulkanDevice *vk = device->GetDevice();
		size_t size = 0;
		// The first call only asks for the size and the second fetches the data. The second may
		// return fewer bytes, hence the resize; if the cache outgrew the buffer in between, the
		// result is VK_INCOMPLETE and nothing is saved.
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
	FlatPipelines.clear();
	FlatRenderPass.reset();
	FlatLayout.reset();
	EmptySetLayout.reset();
	PipelineCache.reset();
}

// Pipelines are made on first use and kept until the manager goes, so callers may compare the
// returned pointers to see whether the pipeline changed.
VulkanPipeline *VkRenderPassManager::GetFlatPipeline(const VkFlatPipelineKey &key)
{
	// The reference creates an empty entry for a new key. If creation throws, the entry stays null
	// and the next request for that key tries again.
	auto &slot = FlatPipelines[key];
	if (slot) return slot.get();
	// Indexed by draw type: 0 points, 1 lines, 2 triangles. Render2DList and the clamp in
	// ApplyState rely on the same numbering.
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
	    .AddColorBlendAttachment(VkBlendFromStyle(key.RenderStyle, key.ColorMask))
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
	// Both streams stay mapped for the object's whole life, so a draw only copies its data in with
	// memcpy.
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

// Rewinds the streams without waiting, so the GPU must already have finished reading the previous
// frame's vertices and indices when this is called.
void VkRenderState::BeginFrame()
{
	VertexOffset = 0;
	IndexOffset = 0;
	ApplyCount = 0;
}

void VkRenderState::EndFrame()
{
	EndRenderPass();
}

// May be called at any time; outside a pass it does nothing. The bound pipeline is forgotten
// because the next pass may be recorded into another command buffer, where no pipeline is bound
// yet.
void VkRenderState::EndRenderPass()
{
	if (!InRenderPass) return;
	device->GetCommands()->GetDrawCommands()->endRenderPass();
	InRenderPass = false;
	BoundPipeline = nullptr;
}

// Opens the pass if none is open and sets what all draws share: viewport, textures and stream
// buffers. The target is picked only here, so a change of the current image takes effect once the
// open pass has been ended.
void VkRenderState::BeginRenderPass()
{
	if (InRenderPass) return;
	VulkanCommandBuffer *cmd = device->GetCommands()->GetDrawCommands();
	Target = device->GetPostprocess()->GetCurrentImage();
	// The transition has to be recorded before the pass begins, since the pass expects the image
	// in this layout already.
	VkImageTransition().AddImage(Target, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, false).Execute(cmd);
	VkRenderBuffers *buffers = device->GetBuffers();
	// The framebuffer is kept on the image itself, so each image gets one on first use and later
	// passes take it from there.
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
	// The streams are bound from offset 0, once per pass. Draws reach their own data through
	// vertex and index numbers, so nothing has to be bound again between them.
	cmd->bindVertexBuffers(0, 1, &vertexBuffer, &zero);
	cmd->bindIndexBuffer(IndexStream->buffer, 0, VK_INDEX_TYPE_UINT32);
	InRenderPass = true;
}

// The colour is a 0xAARRGGBB word: 0xff804000 gives red 0.502, green 0.251, blue 0 and alpha 1.
// The clear needs an open pass but no pipeline, and the scissor of an earlier draw does not limit
// it.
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

// Recorded draws read the streams in place, so old data may be overwritten only after the GPU is
// done with it. Both offsets are rewound even when just one stream was full, as the wait covers
// both.
void VkRenderState::EnsureStreamRoom(size_t vertexBytes, size_t indexBytes)
{
	if (VertexOffset + vertexBytes <= VertexStreamSize && IndexOffset + indexBytes <= IndexStreamSize) return;
	// Full: what was drawn goes to the GPU and finishes, then the buffers start over.
	device->GetCommands()->WaitForCommands(false);
	VertexOffset = 0;
	IndexOffset = 0;
}

int VkRenderState::GetTextureIndex(IHardwareTexture *texture, int clampMode)
{
	// The -1 for no texture is what ApplyState turns into its untextured flag.
	if (texture == nullptr) return -1;
	return static_cast<VkHardwareTexture *>(texture)->GetBindlessIndex(clampMode);
}

// Must run directly before each draw, because it may submit the commands so far, begin a pass and
// switch pipelines. The scissor and push constants are sent every time; the pipeline is bound only
// when it differs from the last one.
void VkRenderState::ApplyState(const VkFlatDrawState &state, int drawType)
{
	// Zero or less turns the periodic flush off. With a value of 3, the third call submits the two
	// draws before it and goes on in a fresh batch, and every later batch holds three. The flush
	// comes before the command buffer is fetched below, so the state lands in the buffer that the
	// draw will use.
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
	if (pipeline != BoundPipeline)
	{
		cmd->bindPipeline(VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline->handle);
		BoundPipeline = pipeline;
	}
	VkRenderBuffers *buffers = device->GetBuffers();
	const int width = buffers->GetWidth(), height = buffers->GetHeight();
	VkRect2D scissor = {{0, 0}, {uint32_t(width), uint32_t(height)}};
	// Both edges are clamped rather than the size, so a rectangle partly off the screen keeps its
	// visible part and one wholly outside becomes empty. With a height of 1080, a rectangle at y
	// 100 that is 50 high has its bottom at 150 and gets offset 930 and extent 50.
	if (state.Scissor)
	{
		// Screen rectangles have their top at y; the picture is stored bottom row first.
		const int x0 = std::clamp(state.ScissorRect[0], 0, width);
		const int x1 = std::clamp(state.ScissorRect[0] + state.ScissorRect[2], 0, width);
		const int top = std::clamp(state.ScissorRect[1], 0, height);
		const int bottom = std::clamp(state.ScissorRect[1] + state.ScissorRect[3], 0, height);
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
	// Clip space is two units across, so these factors turn a distance in pixels into one in clip
	// space.
	push.ScreenScale[0] = 2.0f / float(width);
	push.ScreenScale[1] = 2.0f / float(height);
	// The index is never sent negative. An untextured draw sends 0 along with flag 0x200, which
	// tells it apart from a real texture at index 0.
	push.TextureIndex = std::max(state.TextureIndex, 0);
	// The low byte is the texture mode, 0x100 the alpha test, 0x200 no texture and 0x400 a
	// palette, whose index fills the top 16 bits. Mode 3 with palette index 5 gives 0x50403.
	// Palette indices stay below 0x8000, so the shift never reaches the sign bit.
	push.DrawFlags =
	    (state.TextureMode & 0xff) | (state.AlphaTest ? 0x100 : 0) | (state.TextureIndex < 0 ? 0x200 : 0);
	// The bindless array is far below 32768 entries, so the palette's index fits the top half.
	if (state.PaletteIndex >= 0 && state.PaletteIndex < 0x8000)
		push.DrawFlags |= 0x400 | (state.PaletteIndex << 16);
	cmd->pushConstants(device->GetRenderPassManager()->GetFlatLayout()->handle,
	                   VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT, 0, sizeof(push), &push);
}

// Returns the number of the first copied vertex within the whole stream, or -1 when there is
// nothing to copy or the block could never fit. The number stays valid until the vertex offset is
// rewound.
int VkRenderState::StreamVertices(const VkFlatVertex *vertices, int vertexCount)
{
	if (vertexCount <= 0 || vertices == nullptr) return -1;
	const size_t vertexBytes = size_t(vertexCount) * sizeof(VkFlatVertex);
	if (vertexBytes > VertexStreamSize) return -1;
	EnsureStreamRoom(vertexBytes, 0);
	// Exact, because the offset starts at 0 and only grows by whole vertices.
	const int first = int(VertexOffset / sizeof(VkFlatVertex));
	memcpy(reinterpret_cast<uint8_t *>(VertexData) + VertexOffset, vertices, vertexBytes);
	VertexOffset += vertexBytes;
	return first;
}

// With indices, the GPU adds baseVertex to each one: base 100 and index 7 read vertex 107, and
// firstVertex and vertexCount are ignored. Without them the draw starts at baseVertex plus
// firstVertex. A negative base, as StreamVertices returns on failure, draws nothing.
void VkRenderState::DrawStreamed(const VkFlatDrawState &state, int drawType, int baseVertex, int firstVertex,
                                 int vertexCount, const uint32_t *indices, int indexCount)
{
	if (baseVertex < 0) return;
	if (indices != nullptr && indexCount > 0)
	{
		const size_t indexBytes = size_t(indexCount) * sizeof(uint32_t);
		if (indexBytes > IndexStreamSize) return;
		// This has to come before ApplyState: the wait submits the commands so far, and state set
		// earlier would be missing from the buffer that takes the draw. EnsureStreamRoom will not
		// do here, since it also rewinds the vertices this draw is about to read.
		if (IndexOffset + indexBytes > IndexStreamSize)
		{
			// The vertices stay where they are; only the indices start over after the wait.
			device->GetCommands()->WaitForCommands(false);
			IndexOffset = 0;
		}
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
	// Reached only when a draw was really recorded; the early returns above leave the count alone.
	DrawCount++;
}

void VkRenderState::Draw(const VkFlatDrawState &state, int drawType, const VkFlatVertex *vertices,
                         int vertexCount, const uint32_t *indices, int indexCount)
{
	// A failed copy needs no check here, because DrawStreamed ignores a base of -1.
	const int base = StreamVertices(vertices, vertexCount);
	DrawStreamed(state, drawType, base, 0, vertexCount, indices, indexCount);
}

// ---- the 2D list ----

void Render2DList(FDrawList2D &list, VkRenderState &state, VulkanRenderDevice *device)
{
	// Besides saving work, this guards the accesses to the first vertex below, which needs a list
	// that is not empty.
	if (list.Vertices.Size() == 0 || list.Commands.Size() == 0) return;
	const int vertexTotal = int(list.Vertices.Size());
	// The commands' own transforms (the list's offset and matrix when the command was made) move
	// their vertices on the way into the stream.
	std::vector<VkFlatVertex> moved(reinterpret_cast<const VkFlatVertex *>(&list.Vertices[0]),
	                                reinterpret_cast<const VkFlatVertex *>(&list.Vertices[0]) + vertexTotal);
	const FMatrix3x3 identity;
	for (unsigned i = 0; i < list.Commands.Size(); i++)
	{
		const F2DCommand &cmd = list.Commands[i];
		// An identity transform would leave the vertices as they are, so it is skipped by a plain
		// byte comparison.
		if (!cmd.UseTransform || memcmp(&cmd.Transform, &identity, sizeof(identity)) == 0) continue;
		// A range outside the list is passed over here and its vertices stay unmoved. The drawing
		// loop does its own checks, since this one covers only commands with a transform.
		if (cmd.VertIndex < 0 || cmd.VertCount <= 0 || cmd.VertIndex + cmd.VertCount > vertexTotal) continue;
		for (int v = cmd.VertIndex; v < cmd.VertIndex + cmd.VertCount; v++)
		{
			double x, y;
			cmd.Transform.Map(moved[size_t(v)].x, moved[size_t(v)].y, x, y);
			moved[size_t(v)].x = float(x);
			moved[size_t(v)].y = float(y);
		}
	}
	// The whole list goes up as one block after all the moving is done, so every command shares
	// one base and its own indices work unchanged. A list larger than the vertex stream is not
	// drawn at all.
	const int base = state.StreamVertices(moved.data(), vertexTotal);
	if (base < 0) return;
	for (unsigned i = 0; i < list.Commands.Size(); i++)
	{
		const F2DCommand &cmd = list.Commands[i];
		if (cmd.Kind != 0) continue;
		VkFlatDrawState draw;
		uint32_t style;
		// Copies the style's bytes as one word, the form VkBlendFromStyle takes apart and the
		// pipeline key stores.
		memcpy(&style, &cmd.Style, sizeof(style));
		if (style == 0) continue; // the style that draws nothing
		draw.RenderStyle = style;
		draw.TextureMode = cmd.DrawMode;
		// Style 257 draws with blending off, so a texture's alpha cannot act through the blend.
		// Textured draws in that style ask the shader for an alpha test instead.
		draw.AlphaTest = style == 257 && cmd.Texture != nullptr;
		if ((cmd.Flags & CMDF_Scissor) != 0)
		{
			draw.Scissor = true;
			// The command stores left, top, right and bottom, while the draw state wants a size:
			// 10, 20, 110, 70 becomes 10, 20, 100, 50.
			draw.ScissorRect[0] = cmd.Scissor[0];
			draw.ScissorRect[1] = cmd.Scissor[1];
			draw.ScissorRect[2] = cmd.Scissor[2] - cmd.Scissor[0];
			draw.ScissorRect[3] = cmd.Scissor[3] - cmd.Scissor[1];
		}
		// The cast tells canvases from ordinary textures: it gives null for any other kind of
		// texture, which then takes the branch further down.
		auto *wrapper =
		    cmd.Texture != nullptr ? dynamic_cast<FWrapperTexture *>(cmd.Texture->GetTexture()) : nullptr;
		if (wrapper != nullptr)
		{
			// A software canvas: its own CPU-written image, and for palette indices the palette.
			if (wrapper->GetSystemTexture() == nullptr) continue;
			auto *hw = static_cast<VkHardwareTexture *>(wrapper->GetSystemTexture());
			draw.TextureIndex = hw->GetBindlessIndex(5);
			// One byte per texel means the image holds palette indices, so the draw needs a second
			// texture to turn them into colours. Without the palette the command is skipped.
			if (hw->TexelSize == 1)
			{
				FGameTexture *palette = TexMan.GetGameTexture(
				    TexMan.CheckForTexture("@@palette@@", ETextureUse::Any, TEXMAN_TryAnyType));
				if (palette == nullptr) continue;
				draw.PaletteIndex =
				    device->GetTextureManager()->GetGameTexture(palette, 0)->GetBindlessIndex(4);
			}
		}
		else if (cmd.Texture != nullptr)
		{
			// Only this branch uses the command's translation and wrap flag; a canvas is drawn
			// without either.
			VkHardwareTexture *hw = device->GetTextureManager()->GetGameTexture(cmd.Texture, cmd.Translation);
			draw.TextureIndex = hw->GetBindlessIndex((cmd.Flags & CMDF_Wrap) != 0 ? 0 : 4);
		}
		const int drawType = cmd.DrawType == F2DCommand::DrawTypeLines    ? 1
		                     : cmd.DrawType == F2DCommand::DrawTypePoints ? 0
		                                                                  : 2;
		// A command that is flagged as indexed but has no indices is dropped by the check below
		// instead of being drawn as plain vertices.
		if ((cmd.Flags & CMDF_Indexed) != 0 || cmd.IndexCount > 0)
		{
			if (cmd.IndexIndex < 0 || cmd.IndexCount <= 0 ||
			    unsigned(cmd.IndexIndex + cmd.IndexCount) > list.Indices.Size())
				continue;
			// Indices count from the list's first vertex.
			state.DrawStreamed(draw, drawType, base, 0, 0, &list.Indices[unsigned(cmd.IndexIndex)],
			                   cmd.IndexCount);
		}
		else
		{
			// VertIndex counts from the start of the list. DrawStreamed adds the shared base, so
			// with base 200 a command at vertex 12 starts at stream vertex 212.
			if (cmd.VertIndex < 0 || cmd.VertCount <= 0 || cmd.VertIndex + cmd.VertCount > vertexTotal)
				continue;
			state.DrawStreamed(draw, drawType, base, cmd.VertIndex, cmd.VertCount, nullptr, 0);
		}
	}
}
