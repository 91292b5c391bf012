// The lightmap baker's passes: tiles placed on the bake image, their surfaces drawn by one
// indirect draw per bake through the trace shaders, the samples resolved, optionally blurred,
// and the tiles' rectangles copied into the lightmap array.
#include "framework/vulkanbackend/lightmapper.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "framework/console/cvars.h"
#include "framework/rendering/atlaspacker.h"
#include "framework/vulkanbackend/commandbuffer.h"
#include "framework/vulkanbackend/levelmesh.h"
#include "framework/vulkanbackend/renderdevice.h"
#include "framework/vulkanbackend/shaders.h"
#include "framework/vulkanbackend/textures.h"
#include "framework/utility/stats.h"
#include "vulkan/vulkanbuilders.h"
#include "vulkan/vulkancommands.h"
#include "vulkan/vulkandevice.h"
#include "vulkan/vulkanerror.h"

// Bakes lightmap tiles on the GPU by recording every step into the frame's transfer command
// buffer. BakeTiles drives it: tiles that need an update are packed onto one multisampled image,
// their surfaces are traced into it, and the result is resolved, optionally blurred and copied to
// each tile's place in the lightmap array. The list of placed tiles and the used width and height
// carry state from step to step, and each image is handed on in the layout the next step names.
// GPU objects are made at the first bake that has work, trace pipelines one by one as their
// variants are needed. Draw slots run on across all bakes of a frame until ResetFrameDraws starts
// them over.
EXTERN_CVAR(Bool, lm_softshadows);
EXTERN_CVAR(Bool, lm_ao);
EXTERN_CVAR(Bool, lm_sunlight);
EXTERN_CVAR(Bool, lm_bounce);
EXTERN_CVAR(Bool, lm_blur);

namespace
{
	// Half floats per channel, so light brighter than 1 survives until the copy. vkCmdCopyImage
	// needs source and destination texels of the same size, so the lightmap array's texels must
	// also be 8 bytes.
	constexpr VkFormat BakeFormat = VK_FORMAT_R16G16B16A16_SFLOAT;
	// Five 32-bit fields, 20 bytes. It is both the stride given to the indirect draw and the step
	// between commands written by the CPU.
	constexpr size_t CommandSize = sizeof(VkDrawIndexedIndirectCommand);
	// One draw's constants record. DrawTileSurfaces fills it by byte offset, the last float ending
	// at 76 + 4 = 80, so a new field changes this size, those offsets and the shaders together.
	constexpr size_t ConstantsSize = 80;
	// Two 16-byte slots: the sun's direction with its fourth float left zero, then the sun's
	// colour with 1 in the fourth.
	constexpr size_t UniformsSize = 32;

	// The lightmapper's statistics page reads the device's baker, if there is one.
	VkLightmapper *StatLightmapper = nullptr;

	// Writes a vector with Y and Z exchanged, so (1, 2, 3) is stored as 1, 3, 2. It touches 12
	// bytes only, which leaves the fourth float of a 16-byte slot to the caller: the tile origin
	// at byte 16 ends at 28, where the image size goes.
	void PutExchanged(uint8_t *to, const FVector3 &v)
	{
		const float f[3] = {v.X, v.Z, v.Y};
		memcpy(to, f, sizeof(f));
	}
	void PutFloat(uint8_t *to, float f)
	{
		memcpy(to, &f, 4);
	}

	// The returned handler keeps its own copy of the flag and ignores the including file's name,
	// so an include is looked up by its header name and depth alone.
	ShaderIncludeHandler IncludeHandler(bool system)
	{
		return [system](std::string headerName, std::string, size_t depth)
		{ return VkShaderText::OnInclude(FString(headerName.c_str()), depth, system); };
	}

	// Compiles one lump from shaders/lightmap/ behind a version block. The block is added as the
	// first source because GLSL wants #version ahead of everything else, and the defines in it
	// must be seen before the lump's own conditionals.
	std::unique_ptr<VulkanShader> CompileLump(VulkanDevice *vk, int stage, const char *name,
	                                          const FString &versionBlock, const char *debugName)
	{
		const FString lump = FString("shaders/lightmap/") + name;
		const FString code = VkShaderText::LoadPrivateShaderLump(lump.GetText());
		return ShaderBuilder()
		    .Type(stage)
		    .AddSource("VersionBlock", versionBlock.GetText())
		    .AddSource(name, code.GetText())
		    .OnIncludeLocal(IncludeHandler(false))
		    .OnIncludeSystem(IncludeHandler(true))
		    .DebugName(debugName)
		    .Create(debugName, vk);
	}

	// The initial layout is undefined, so whatever the image held is dropped at the start of each
	// pass. With a load operation of "don't care" the draw must therefore cover the whole render
	// area. The image ends as a colour attachment, which is the layout the later barriers name as
	// their starting point.
	std::unique_ptr<VulkanRenderPass> OneAttachmentPass(VulkanDevice *vk, VkSampleCountFlagBits samples,
	                                                    VkAttachmentLoadOp load, const char *name)
	{
		return RenderPassBuilder()
		    .AddAttachment(BakeFormat, samples, load, VK_ATTACHMENT_STORE_OP_STORE, VK_IMAGE_LAYOUT_UNDEFINED,
		                   VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL)
		    .AddSubpass()
		    .AddColorAttachmentRef(0, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL)
		    .AddExternalSubpassDependency(
		        VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT, VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT,
		        VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT, VK_ACCESS_COLOR_ATTACHMENT_READ_BIT)
		    .DebugName(name)
		    .Create(vk);
	}

	// One barrier for mip level 0 of a colour image over a range of layers. The "from" layout must
	// be the one the image is really in, or undefined when its contents may be lost.
	void ImageBarrier(VulkanCommandBuffer *cmd, VulkanImage *image, VkImageLayout from, VkImageLayout to,
	                  VkAccessFlags srcAccess, VkAccessFlags dstAccess, VkPipelineStageFlags srcStage,
	                  VkPipelineStageFlags dstStage, int firstLayer = 0, int layers = 1)
	{
		PipelineBarrier()
		    .AddImage(image, from, to, srcAccess, dstAccess, VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, firstLayer,
		              layers)
		    .Execute(cmd, srcStage, dstStage);
	}
} // namespace

// Makes no GPU objects, so a device that never bakes pays nothing for shaders and images. The ray
// query choice is fixed here because the descriptor layouts, the pool and the shader text all
// depend on it.
VkLightmapper::VkLightmapper(VulkanRenderDevice *device) : device(device)
{
	useRayQuery = device->IsRayQueryEnabled();
	StatLightmapper = this;
}

VkLightmapper::~VkLightmapper()
{
	// A newer baker may have taken over the statistics page, and it must not be cleared from there
	// by an older one going away.
	if (StatLightmapper == this) StatLightmapper = nullptr;
	// The pointers stay null until CreateBuffers has mapped them, so a baker that never baked has
	// nothing to unmap.
	if (DrawCommands != nullptr) DrawCommandsBuffer->Unmap();
	if (DrawConstants != nullptr) DrawConstantsBuffer->Unmap();
}

// Packs the switches into a number from 0 to 15 that indexes the trace shaders and pipelines. Soft
// shadows and ambient occlusion count only with ray queries, and sunlight only if the sun's colour
// is not black. Without ray queries, all four switches on and a white sun give 4 + 8 = 12; with
// ray queries the same switches give 15.
int VkLightmapper::ChooseVariant(bool rayQuery, bool softShadows, bool ao, bool sunlight, bool bounce,
                                 const FVector3 &sunColor)
{
	int variant = 0;
	if (softShadows && rayQuery) variant |= 1;
	if (ao && rayQuery) variant |= 2;
	if (sunlight && (sunColor.X != 0.0f || sunColor.Y != 0.0f || sunColor.Z != 0.0f)) variant |= 4;
	if (bounce) variant |= 8;
	return variant;
}

// The placed list points into the old mesh's tiles, so it is emptied before those tiles can go
// away. The GPU objects are kept, since the descriptor sets are made again at each bake.
void VkLightmapper::AttachMesh(LevelMesh *mesh)
{
	Mesh = mesh;
	Placed.clear();
	LastBakeMs = 0.0;
	LastTileCount = 0;
	LastPixelCount = 0;
}

// Writing starts over at slot 0 of the mapped draw buffers, so no submitted bake may still be
// reading those slots when this is called. Calling it between two bakes of one frame would
// overwrite draws the first has recorded but the GPU has not yet run.
void VkLightmapper::ResetFrameDraws()
{
	FrameDrawCount = 0;
}

// Runs once, at the first bake with a tile to draw. The order matters: the blur pipelines need the
// shaders compiled here, and the targets need both render passes, the blur pool and the blur
// sampler.
void VkLightmapper::CreateObjects()
{
	if (Created) return;
	try
	{
		CreateBuffers();
		VulkanDevice *vk = device->GetDevice();
		TraceVertex = CompileLump(vk, 0, "vert_raytrace.glsl", VersionBlock(true, useRayQuery),
		                          "VkLightmapper.VertRaytrace");
		ScreenQuadVertex = CompileLump(vk, 0, "vert_screenquad.glsl", VersionBlock(false, false),
		                               "VkLightmapper.VertScreenquad");
		BlurFragment[0] =
		    CompileLump(vk, 4, "frag_blur.glsl", VersionBlock(false, false) + "#define BLUR_HORIZONTAL\r\n",
		                "VkLightmapper.FragBlur");
		BlurFragment[1] =
		    CompileLump(vk, 4, "frag_blur.glsl", VersionBlock(false, false) + "#define BLUR_VERTICAL\r\n",
		                "VkLightmapper.FragBlur");
		CreateTracePass();
		CreateBlurPass();
		CreateTargets();
	}
	catch (...)
	{
		// After a failure the buffers are unmapped and the pointers cleared, so the destructor
		// does not unmap them a second time. Created stays false, and the next bake begins again
		// from CreateBuffers.
		if (DrawCommands != nullptr) DrawCommandsBuffer->Unmap();
		if (DrawConstants != nullptr) DrawConstantsBuffer->Unmap();
		DrawCommands = DrawConstants = nullptr;
		throw;
	}
	Created = true;
}

void VkLightmapper::CreateBuffers()
{
	VulkanDevice *vk = device->GetDevice();
	UniformBuffer = BufferBuilder()
	                    .Usage(VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT)
	                    .Size(UniformsSize)
	                    .DebugName("LightmapUniformBuffer")
	                    .Create(vk);
	// The CPU writes the sun's record here, and a recorded copy brings it to the uniform buffer
	// that the shaders read.
	UniformTransferBuffer = BufferBuilder()
	                            .Usage(VK_BUFFER_USAGE_TRANSFER_SRC_BIT, VMA_MEMORY_USAGE_CPU_ONLY)
	                            .Size(UniformsSize)
	                            .DebugName("LightmapUniformTransferBuffer")
	                            .Create(vk);
	// Written by the CPU while earlier frames' commands may still read other positions of them:
	// host-coherent and mapped for the baker's whole life.
	auto hostBuffer = [&](VkBufferUsageFlags usage, size_t size, const char *name)
	{
		return BufferBuilder()
		    .Usage(usage, VMA_MEMORY_USAGE_UNKNOWN)
		    .MemoryType(VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT,
		                VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT)
		    .Size(size)
		    .DebugName(name)
		    .Create(vk);
	};
	DrawCommandsBuffer = hostBuffer(VK_BUFFER_USAGE_INDIRECT_BUFFER_BIT, DrawCapacity * CommandSize,
	                                "DrawIndexed.CommandsBuffer");
	DrawConstantsBuffer = hostBuffer(VK_BUFFER_USAGE_STORAGE_BUFFER_BIT, DrawCapacity * ConstantsSize,
	                                 "DrawIndexed.ConstantsBuffer");
	// Both pointers address slot 0. A draw's command and its constants share one slot number, so
	// the two buffers have the same capacity.
	DrawCommands = static_cast<uint8_t *>(DrawCommandsBuffer->Map(0, DrawCapacity * CommandSize));
	DrawConstants = static_cast<uint8_t *>(DrawConstantsBuffer->Map(0, DrawCapacity * ConstantsSize));
	if (DrawCommands == nullptr || DrawConstants == nullptr)
		VulkanError("Could not map the lightmapper's draw buffers");
}

// The bindings declared here and the writes in BindMeshDescriptors must agree in number and type.
// Set 0 holds the sun, the mesh's surface, light and portal arrays and the draw constants; set 1
// holds what rays are traced against; set 2 is the device's bindless textures.
void VkLightmapper::CreateTracePass()
{
	VulkanDevice *vk = device->GetDevice();
	const VkShaderStageFlags fragment = VK_SHADER_STAGE_FRAGMENT_BIT;
	const VkShaderStageFlags both = VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT;
	DescriptorSetLayoutBuilder set0;
	set0.AddBinding(0, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 1, both);
	for (int i = 1; i <= 5; i++)
		set0.AddBinding(i, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 1, fragment);
	// Unlike bindings 1 to 5, the draw constants are visible to the vertex stage as well as the
	// fragment stage.
	set0.AddBinding(6, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 1, both);
	TraceSetLayout0 = set0.DebugName("raytrace.descriptorSetLayout0").Create(vk);
	TraceSetLayout1 = DescriptorSetLayoutBuilder()
	                      .AddBinding(0,
	                                  useRayQuery ? VK_DESCRIPTOR_TYPE_ACCELERATION_STRUCTURE_KHR
	                                              : VK_DESCRIPTOR_TYPE_STORAGE_BUFFER,
	                                  1, fragment)
	                      .AddBinding(1, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 1, fragment)
	                      .AddBinding(2, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 1, fragment)
	                      .DebugName("raytrace.descriptorSetLayout1")
	                      .Create(vk);
	TraceLayout = PipelineLayoutBuilder()
	                  .AddSetLayout(TraceSetLayout0.get())
	                  .AddSetLayout(TraceSetLayout1.get())
	                  .AddSetLayout(device->GetDescriptorSetManager()->GetBindlessLayout())
	                  .DebugName("raytrace.pipelineLayout")
	                  .Create(vk);
	TraceRenderPass =
	    OneAttachmentPass(vk, VK_SAMPLE_COUNT_4_BIT, VK_ATTACHMENT_LOAD_OP_CLEAR, "raytrace.renderPass");
	// Sets are made anew for each bake (the mesh's buffers may have been replaced since the last
	// one), the old ones going with the frame; the pool holds many frames' worth.
	TracePool = DescriptorPoolBuilder()
	                .AddPoolSize(VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 64)
	                .AddPoolSize(VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 64 * 9)
	                .AddPoolSize(useRayQuery ? VK_DESCRIPTOR_TYPE_ACCELERATION_STRUCTURE_KHR
	                                         : VK_DESCRIPTOR_TYPE_STORAGE_BUFFER,
	                             64)
	                .MaxSets(128)
	                .DebugName("raytrace.descriptorPool0")
	                .Create(vk);
}

// Without ray queries the extended block leaves out USE_RAYQUERY and the extension, so the shader
// also compiles on devices that lack it. The text ends after a line break, which lets callers
// append further defines directly.
FString VkLightmapper::VersionBlock(bool extended, bool rayQuery)
{
	FString text = "#version 460\r\n#extension GL_GOOGLE_include_directive : enable\n";
	if (extended)
	{
		text += "#extension GL_EXT_nonuniform_qualifier : enable\r\n";
		if (rayQuery) text += "#extension GL_EXT_ray_query : require\r\n#define USE_RAYQUERY\r\n";
	}
	return text;
}

// Turns the bits from ChooseVariant into defines: variant 5, which is 1 + 4, adds USE_SOFTSHADOWS
// and USE_SUNLIGHT. The two functions must agree on the meaning of each bit.
FString VkLightmapper::TraceVersionBlock(int variant, bool rayQuery)
{
	FString block = VersionBlock(true, rayQuery);
	if (variant & 1) block += "#define USE_SOFTSHADOWS\n";
	if (variant & 2) block += "#define USE_AO\n";
	if (variant & 4) block += "#define USE_SUNLIGHT\n";
	if (variant & 8) block += "#define USE_BOUNCE\n";
	return block;
}

// The pipeline is stored last, so if compiling or creating throws, the slot stays empty and a
// later bake tries again. The variant must lie between 0 and 15.
VulkanPipeline *VkLightmapper::GetTracePipeline(int variant)
{
	// Each variant is compiled the first time a bake needs it: lavapipe takes seconds for each of
	// these shaders, and most runs use one variant.
	if (TracePipelines[variant]) return TracePipelines[variant].get();
	VulkanDevice *vk = device->GetDevice();
	TraceFragment[variant] = CompileLump(vk, 4, "frag_raytrace.glsl", TraceVersionBlock(variant, useRayQuery),
	                                     "VkLightmapper.FragRaytrace");
	// The vertex input takes four floats from the start of each MeshVertex and steps by its full
	// size. The sample count must equal that of the trace render pass. The scissor is fixed, so a
	// bake image larger than 4096 on a side would be cut off by it.
	TracePipelines[variant] = GraphicsPipelineBuilder()
	                              .RenderPass(TraceRenderPass.get())
	                              .Layout(TraceLayout.get())
	                              .AddVertexShader(TraceVertex.get())
	                              .AddFragmentShader(TraceFragment[variant].get())
	                              .AddVertexBufferBinding(0, sizeof(MeshVertex))
	                              .AddVertexAttribute(0, 0, VK_FORMAT_R32G32B32A32_SFLOAT, 0)
	                              .Topology(VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST)
	                              .AddDynamicState(VK_DYNAMIC_STATE_VIEWPORT)
	                              .Scissor(0, 0, 4096, 4096)
	                              .RasterizationSamples(VK_SAMPLE_COUNT_4_BIT)
	                              .DebugName("raytrace.pipeline")
	                              .Create(vk);
	return TracePipelines[variant].get();
}

// Two pipelines share one layout and one render pass and differ only in the fragment shader, index
// 0 blurring across and index 1 down. The pool holds exactly the two sets that CreateTargets
// allocates.
void VkLightmapper::CreateBlurPass()
{
	VulkanDevice *vk = device->GetDevice();
	BlurSetLayout =
	    DescriptorSetLayoutBuilder()
	        .AddBinding(0, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1, VK_SHADER_STAGE_FRAGMENT_BIT)
	        .DebugName("blur.descriptorSetLayout")
	        .Create(vk);
	BlurLayout =
	    PipelineLayoutBuilder().AddSetLayout(BlurSetLayout.get()).DebugName("blur.pipelineLayout").Create(vk);
	BlurRenderPass =
	    OneAttachmentPass(vk, VK_SAMPLE_COUNT_1_BIT, VK_ATTACHMENT_LOAD_OP_DONT_CARE, "blur.renderpass");
	for (int i = 0; i < 2; i++)
	{
		BlurPipelines[i] = GraphicsPipelineBuilder()
		                       .RenderPass(BlurRenderPass.get())
		                       .Layout(BlurLayout.get())
		                       .AddVertexShader(ScreenQuadVertex.get())
		                       .AddFragmentShader(BlurFragment[i].get())
		                       .Topology(VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST)
		                       .AddDynamicState(VK_DYNAMIC_STATE_VIEWPORT)
		                       .Scissor(0, 0, 4096, 4096)
		                       .DebugName("blur.pipeline")
		                       .Create(vk);
	}
	BlurPool = DescriptorPoolBuilder()
	               .AddPoolSize(VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 2)
	               .MaxSets(2)
	               .DebugName("blur.descriptorPool")
	               .Create(vk);
	BlurSampler = SamplerBuilder()
	                  .MinFilter(VK_FILTER_NEAREST)
	                  .MagFilter(VK_FILTER_NEAREST)
	                  .MipmapMode(VK_SAMPLER_MIPMAP_MODE_NEAREST)
	                  .DebugName("blur.Sampler")
	                  .Create(vk);
}

// Creates the three images the bake passes through, all of the same size and format: 4-sample
// trace, single-sample resolve and single-sample blur. The blur image has no transfer usage
// because only the blur shader reads it.
void VkLightmapper::CreateTargets()
{
	VulkanDevice *vk = device->GetDevice();
	auto image = [&](VkSampleCountFlagBits samples, VkImageUsageFlags usage, const char *name)
	{
		return ImageBuilder()
		    .Format(BakeFormat)
		    .Size(BakeImageSize, BakeImageSize)
		    .Samples(samples)
		    .Usage(usage)
		    .DebugName(name)
		    .Create(vk);
	};
	const VkImageUsageFlags attachment = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
	// The samples are resolved and the tiles copied by transfer commands.
	TraceImage = image(VK_SAMPLE_COUNT_4_BIT, attachment | VK_IMAGE_USAGE_TRANSFER_SRC_BIT,
	                   "LightmapImage.raytrace.Image");
	ResolveImage = image(VK_SAMPLE_COUNT_1_BIT,
	                     attachment | VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT |
	                         VK_IMAGE_USAGE_TRANSFER_DST_BIT,
	                     "LightmapImage.resolve.Image");
	BlurImage =
	    image(VK_SAMPLE_COUNT_1_BIT, attachment | VK_IMAGE_USAGE_SAMPLED_BIT, "LightmapImage.blur.Image");
	TraceView = ImageViewBuilder()
	                .Image(TraceImage.get(), BakeFormat)
	                .DebugName("LightmapImage.raytrace.View")
	                .Create(vk);
	ResolveView = ImageViewBuilder()
	                  .Image(ResolveImage.get(), BakeFormat)
	                  .DebugName("LightmapImage.resolve.View")
	                  .Create(vk);
	BlurView =
	    ImageViewBuilder().Image(BlurImage.get(), BakeFormat).DebugName("LightmapImage.blur.View").Create(vk);
	auto framebuffer = [&](VulkanRenderPass *pass, VulkanImageView *view, const char *name)
	{
		return FramebufferBuilder()
		    .RenderPass(pass)
		    .AddAttachment(view)
		    .Size(BakeImageSize, BakeImageSize)
		    .DebugName(name)
		    .Create(vk);
	};
	TraceFramebuffer =
	    framebuffer(TraceRenderPass.get(), TraceView.get(), "LightmapImage.raytrace.Framebuffer");
	// The resolve image is also a render target, since the second blur pass draws back into it.
	// That is why its framebuffer is built for the blur render pass.
	ResolveFramebuffer =
	    framebuffer(BlurRenderPass.get(), ResolveView.get(), "LightmapImage.resolve.Framebuffer");
	BlurFramebuffer = framebuffer(BlurRenderPass.get(), BlurView.get(), "LightmapImage.blur.Framebuffer");
	BlurSets[0] = BlurPool->Allocate(BlurSetLayout.get());
	BlurSets[1] = BlurPool->Allocate(BlurSetLayout.get());
	BlurSets[0]->SetDebugName("blur.descriptorSet");
	BlurSets[1]->SetDebugName("blur.descriptorSet");
	// Set 0 reads the resolve image and set 1 the blur image, matching the order of the two
	// passes. The layout promised here must hold when each pass draws; ResolveSamples and the
	// barrier between the passes see to that.
	WriteDescriptors()
	    .AddCombinedImageSampler(BlurSets[0].get(), 0, ResolveView.get(), BlurSampler.get(),
	                             VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL)
	    .AddCombinedImageSampler(BlurSets[1].get(), 0, BlurView.get(), BlurSampler.get(),
	                             VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL)
	    .Execute(vk);
}

// Makes two new sets for this bake and points them at the level mesh's current buffers. It has to
// run before DrawTileSurfaces, which binds them, and after any change that replaces the mesh's
// buffers.
void VkLightmapper::BindMeshDescriptors()
{
	VkDeleteList &release = *device->GetCommands()->mFrameDeleteList;
	// Commands already recorded may still name the old sets, so they are handed to the frame's
	// delete list and not destroyed at once.
	if (TraceSet0) release.Add(std::move(TraceSet0));
	if (TraceSet1) release.Add(std::move(TraceSet1));
	try
	{
		TraceSet0 = TracePool->Allocate(TraceSetLayout0.get());
		TraceSet1 = TracePool->Allocate(TraceSetLayout1.get());
	}
	catch (const CVulkanError &)
	{
		// The pool is full of sets earlier frames still use: those frames finish first.
		device->GetCommands()->WaitForCommands(false);
		// If only the second allocation failed above, this assignment replaces a first set that no
		// command has used yet.
		TraceSet0 = TracePool->Allocate(TraceSetLayout0.get());
		TraceSet1 = TracePool->Allocate(TraceSetLayout1.get());
	}
	TraceSet0->SetDebugName("raytrace.descriptorSet1");
	TraceSet1->SetDebugName("raytrace.descriptorSet1");
	VkLevelMesh *gpu = device->GetLevelMesh();
	const VkDescriptorType storage = VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
	WriteDescriptors writes;
	if (useRayQuery)
		writes.AddAccelerationStructure(TraceSet1.get(), 0, gpu->GetAccelStruct());
	else
		writes.AddBuffer(TraceSet1.get(), 0, storage, gpu->GetNodeBuffer());
	writes.AddBuffer(TraceSet1.get(), 1, storage, gpu->GetVertexBuffer());
	writes.AddBuffer(TraceSet1.get(), 2, storage, gpu->GetIndexBuffer());
	writes.AddBuffer(TraceSet0.get(), 0, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, UniformBuffer.get(), 0,
	                 UniformsSize);
	writes.AddBuffer(TraceSet0.get(), 1, storage, gpu->GetSurfaceIndexBuffer());
	writes.AddBuffer(TraceSet0.get(), 2, storage, gpu->GetSurfaceBuffer());
	writes.AddBuffer(TraceSet0.get(), 3, storage, gpu->GetLightBuffer());
	writes.AddBuffer(TraceSet0.get(), 4, storage, gpu->GetLightIndexBuffer());
	writes.AddBuffer(TraceSet0.get(), 5, storage, gpu->GetPortalBuffer());
	writes.AddBuffer(TraceSet0.get(), 6, storage, DrawConstantsBuffer.get(), 0, DrawCapacity * ConstantsSize);
	writes.Execute(device->GetDevice());
}

// The tiles must be elements of the attached mesh's own tile array, and the device's level mesh
// must mirror that same mesh, since surface and index numbers from one are used with the buffers
// of the other. Tiles that find no room keep or regain their update flag, so the caller can pass
// them again for a later bake.
void VkLightmapper::BakeTiles(const std::vector<AtlasTile *> &tiles)
{
	if (Mesh == nullptr || tiles.empty()) return;
	const auto start = std::chrono::steady_clock::now();
	PlaceTiles(tiles);
	if (!Placed.empty())
	{
		CreateObjects();
		VkCommandBufferManager *commands = device->GetCommands();
		VulkanCommandBuffer *cmd = commands->GetTransferCommands();
		commands->PushGroup(cmd, "lightmap.total");
		BindMeshDescriptors();
		WriteSunUniforms();
		DrawTileSurfaces(
		    ChooseVariant(useRayQuery, *lm_softshadows, *lm_ao, *lm_sunlight, *lm_bounce, Mesh->SunColor));
		ResolveSamples();
		// SmoothResult and CopyToAtlas each depend on this setting: the copy derives the resolve
		// image's layout from it, so it must not change between the two calls.
		if (*lm_blur) SmoothResult();
		CopyToAtlas();
		commands->PopGroup(cmd);
		BakeCount++;
	}
	// This is the time the CPU spends placing tiles and recording commands, not the GPU's time.
	// The first bake, and the first use of a variant, also include shader compilation.
	LastBakeMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Chooses a position on the bake image for each tile that needs one and measures the rectangle the
// later passes work on. A null tile or one already up to date is skipped.
void VkLightmapper::PlaceTiles(const std::vector<AtlasTile *> &tiles)
{
	Placed.clear();
	UsedWidth = UsedHeight = 0;
	// The page and its 3-texel borders fill the bake image; 3 texels between neighbours keep one
	// tile's blur off the next.
	AtlasPacker::Settings settings;
	settings.PageWidth = settings.PageHeight = BakeImageSize - 6;
	settings.SpacingX = settings.SpacingY = 3;
	settings.BorderTop = settings.BorderBottom = settings.BorderLeft = settings.BorderRight = 3;
	AtlasPacker packer(settings);
	for (AtlasTile *tile : tiles)
	{
		if (tile == nullptr || !tile->NeedsUpdate) continue;
		const AtlasPacker::Result result = packer.Insert(tile->Width, tile->Height);
		// Only the packer's first page exists as an image. A tile that lands on another page or
		// cannot be placed keeps its update flag and waits, while smaller tiles after it may still
		// fit.
		if (result.Status != 0 || result.PageIndex != 0) continue;
		Placed.push_back({tile, result.X, result.Y, false});
		UsedWidth = std::max(UsedWidth, uint16_t(result.X + tile->Width));
		UsedHeight = std::max(UsedHeight, uint16_t(result.Y + tile->Height));
		// Clearing the flag now also keeps a tile that is listed twice from being placed twice.
		// DrawTileSurfaces sets it again for tiles it cannot finish.
		tile->NeedsUpdate = false;
	}
	// The right and bottom borders are added to the used area. One tile of width 64 placed at X 3
	// gives 67 and then 70. With no tile placed both values are 3, but BakeTiles then stops before
	// using them.
	UsedWidth = uint16_t(UsedWidth + 3);
	UsedHeight = uint16_t(UsedHeight + 3);
}

void VkLightmapper::WriteSunUniforms()
{
	uint8_t record[UniformsSize] = {};
	PutExchanged(record, Mesh->SunDirection);
	const float color[4] = {Mesh->SunColor.X, Mesh->SunColor.Y, Mesh->SunColor.Z, 1.0f};
	memcpy(record + 16, color, sizeof(color));
	void *to = UniformTransferBuffer->Map(0, UniformsSize);
	if (to == nullptr) VulkanError("Could not map the lightmapper's uniform buffer");
	memcpy(to, record, UniformsSize);
	UniformTransferBuffer->Unmap();
	VulkanCommandBuffer *cmd = device->GetCommands()->GetTransferCommands();
	cmd->copyBuffer(UniformTransferBuffer.get(), UniformBuffer.get());
	// The copy must be finished and visible before either shader stage of the trace pass reads the
	// uniforms.
	PipelineBarrier()
	    .AddBuffer(UniformBuffer.get(), VK_ACCESS_TRANSFER_WRITE_BIT, VK_ACCESS_SHADER_READ_BIT)
	    .Execute(cmd, VK_PIPELINE_STAGE_TRANSFER_BIT,
	             VK_PIPELINE_STAGE_VERTEX_SHADER_BIT | VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT);
}

// Writes one command and one constants record per surface into the mapped buffers, then records a
// single indirect draw over the slots this bake used. The tile loop comes first because the render
// pass needs only the final count.
void VkLightmapper::DrawTileSurfaces(int variant)
{
	VkCommandBufferManager *commands = device->GetCommands();
	VulkanCommandBuffer *cmd = commands->GetTransferCommands();
	commands->PushGroup(cmd, "lightmap.raytrace");
	VulkanPipeline *pipeline = GetTracePipeline(variant);
	VkLevelMesh *gpu = device->GetLevelMesh();

	// Earlier bakes of the frame own the slots below this one. If they used 10 and this bake adds
	// 3, the draw starts at byte 10 * 20 = 200 with a count of 3.
	const int firstDraw = FrameDrawCount;
	// Gives back the tile at this position and all after it when the slots run out. Their update
	// flag is set again, and with Rendered false CopyToAtlas leaves their place in the atlas as it
	// was, even if some of their surfaces were drawn.
	auto putBack = [&](size_t from)
	{
		for (size_t i = from; i < Placed.size(); i++)
		{
			Placed[i].Tile->NeedsUpdate = true;
			Placed[i].Rendered = false;
		}
	};
	for (size_t t = 0; t < Placed.size(); t++)
	{
		PlacedTile &placed = Placed[t];
		const AtlasTile &tile = *placed.Tile;
		// The tile's index comes from its address, so it must lie inside the mesh's tile array,
		// and that array must not be reallocated during a bake.
		const int tileIndex = int(&tile - &Mesh->Tiles[0]);
		SurfaceList.Clear();
		Mesh->GetSurfacesOfTile(tileIndex, SurfaceList);
		bool full = false;
		for (int surfaceIndex : SurfaceList)
		{
			if (FrameDrawCount >= DrawCapacity)
			{
				full = true;
				break;
			}
			const MeshSurface &surface = Mesh->Mesh.Surfaces[unsigned(surfaceIndex)];
			uint8_t *constants = DrawConstants + size_t(FrameDrawCount) * ConstantsSize;
			// The record is cleared first because the writes below leave gaps, such as bytes 4 to
			// 15 after the surface index, and the slot may hold data from an earlier frame.
			memset(constants, 0, ConstantsSize);
			memcpy(constants, &surfaceIndex, 4);
			PutExchanged(constants + 16, tile.Transform.Origin);
			PutFloat(constants + 28, float(BakeImageSize));
			PutExchanged(constants + 32, tile.Transform.AxisU);
			PutExchanged(constants + 48, tile.Transform.AxisV);
			// The tile's rectangle on the bake image, not its place in the atlas; the atlas
			// position matters only in CopyToAtlas.
			PutFloat(constants + 64, float(placed.X));
			PutFloat(constants + 68, float(placed.Y));
			PutFloat(constants + 72, float(tile.Width));
			PutFloat(constants + 76, float(tile.Height));
			VkDrawIndexedIndirectCommand command = {};
			command.indexCount = uint32_t(surface.IndexCount);
			command.instanceCount = 1;
			command.firstIndex = uint32_t(surface.FirstIndex);
			// Vulkan's instance index starts from this value, so with one instance per draw the
			// vertex shader sees the slot number and can find its constants with it.
			command.firstInstance = uint32_t(FrameDrawCount);
			memcpy(DrawCommands + size_t(FrameDrawCount) * CommandSize, &command, CommandSize);
			FrameDrawCount++;
			if (FrameDrawCount >= DrawCapacity)
			{
				full = true;
				break;
			}
		}
		if (full)
		{
			putBack(t);
			break;
		}
		// A tile without surfaces also counts as rendered, and its cleared texels are copied to
		// the atlas.
		placed.Rendered = true;
	}

	VkRenderPassBeginInfo begin =
	    MakeVkStruct<VkRenderPassBeginInfo>(VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO);
	begin.renderPass = TraceRenderPass->handle;
	begin.framebuffer = TraceFramebuffer->handle;
	begin.renderArea.extent = {UsedWidth, UsedHeight};
	// Texels that no surface covers stay zero in all four channels.
	VkClearValue clear = {};
	begin.clearValueCount = 1;
	begin.pClearValues = &clear;
	cmd->beginRenderPass(begin);
	VkBuffer vertexBuffer = gpu->GetVertexBuffer()->buffer;
	VkDeviceSize offset = 0;
	cmd->bindVertexBuffers(0, 1, &vertexBuffer, &offset);
	cmd->bindIndexBuffer(gpu->GetIndexBuffer()->buffer, 0, VK_INDEX_TYPE_UINT32);
	cmd->bindPipeline(VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline->handle);
	VkDescriptorSet sets[3] = {TraceSet0->set, TraceSet1->set,
	                           device->GetDescriptorSetManager()->GetBindlessSet()->set};
	cmd->bindDescriptorSets(VK_PIPELINE_BIND_POINT_GRAPHICS, TraceLayout->handle, 0, 3, sets, 0, nullptr);
	// The viewport spans the whole bake image, the same size stored in each constants record,
	// while the render area limits clearing and drawing to the part in use.
	VkViewport viewport = {0.0f, 0.0f, float(BakeImageSize), float(BakeImageSize), 0.0f, 1.0f};
	cmd->setViewport(0, 1, &viewport);
	const int count = FrameDrawCount - firstDraw;
	if (count > 0)
		vkCmdDrawIndexedIndirect(cmd->buffer, DrawCommandsBuffer->buffer,
		                         VkDeviceSize(firstDraw) * CommandSize, uint32_t(count),
		                         uint32_t(CommandSize));
	cmd->endRenderPass();
	commands->PopGroup(cmd);
}

// Averages the four samples of each texel into the single-sample image, over the used rectangle
// only. Texels outside it are undefined afterwards, because the old contents are dropped by the
// transition from the undefined layout.
void VkLightmapper::ResolveSamples()
{
	VkCommandBufferManager *commands = device->GetCommands();
	VulkanCommandBuffer *cmd = commands->GetTransferCommands();
	commands->PushGroup(cmd, "lightmap.resolve");
	ImageBarrier(cmd, TraceImage.get(), VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL,
	             VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT,
	             VK_ACCESS_TRANSFER_READ_BIT, VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT,
	             VK_PIPELINE_STAGE_TRANSFER_BIT);
	// The last bake's readers (its blur and copy) are done with the image before it is written.
	ImageBarrier(cmd, ResolveImage.get(), VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
	             VK_ACCESS_SHADER_READ_BIT | VK_ACCESS_TRANSFER_READ_BIT, VK_ACCESS_TRANSFER_WRITE_BIT,
	             VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT | VK_PIPELINE_STAGE_TRANSFER_BIT,
	             VK_PIPELINE_STAGE_TRANSFER_BIT);
	VkImageResolve region = {};
	region.srcSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
	region.dstSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
	region.extent = {UsedWidth, UsedHeight, 1};
	vkCmdResolveImage(cmd->buffer, TraceImage->image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
	                  ResolveImage->image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &region);
	// The image is left readable by shaders for the first blur pass. Without blur, CopyToAtlas
	// takes it over from this same layout.
	ImageBarrier(cmd, ResolveImage.get(), VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
	             VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_ACCESS_TRANSFER_WRITE_BIT,
	             VK_ACCESS_SHADER_READ_BIT | VK_ACCESS_TRANSFER_READ_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT,
	             VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT | VK_PIPELINE_STAGE_TRANSFER_BIT);
	commands->PopGroup(cmd);
}

// Blurs in two steps, across from the resolve image into the blur image and then down from the
// blur image back into the resolve image. It needs ResolveSamples to have run and leaves the
// resolve image in the colour attachment layout.
void VkLightmapper::SmoothResult()
{
	VkCommandBufferManager *commands = device->GetCommands();
	VulkanCommandBuffer *cmd = commands->GetTransferCommands();
	commands->PushGroup(cmd, "lightmap.blur");
	// The viewport equals the render area, so the blur covers the used rectangle and nothing
	// beyond it.
	VkViewport viewport = {0.0f, 0.0f, float(UsedWidth), float(UsedHeight), 0.0f, 1.0f};
	auto pass = [&](VulkanFramebuffer *target, int which)
	{
		VkRenderPassBeginInfo begin =
		    MakeVkStruct<VkRenderPassBeginInfo>(VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO);
		begin.renderPass = BlurRenderPass->handle;
		begin.framebuffer = target->handle;
		begin.renderArea.extent = {UsedWidth, UsedHeight};
		cmd->beginRenderPass(begin);
		cmd->bindPipeline(VK_PIPELINE_BIND_POINT_GRAPHICS, BlurPipelines[which]->handle);
		cmd->bindDescriptorSet(VK_PIPELINE_BIND_POINT_GRAPHICS, BlurLayout->handle, 0, BlurSets[which].get());
		cmd->setViewport(0, 1, &viewport);
		// No vertex buffer is bound and the pipeline declares no vertex input, so the vertex
		// shader has to form the three corners from the vertex index.
		cmd->draw(3, 1, 0, 0);
		cmd->endRenderPass();
	};
	pass(BlurFramebuffer.get(), 0);
	// The second pass samples what the first has just drawn, so those writes must be finished and
	// the layout changed to the one named in its descriptor set.
	ImageBarrier(cmd, BlurImage.get(), VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL,
	             VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT,
	             VK_ACCESS_SHADER_READ_BIT, VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT,
	             VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT);
	// Back into the resolve image, which the copy reads.
	pass(ResolveFramebuffer.get(), 1);
	commands->PopGroup(cmd);
}

// Gathers one copy region per finished tile and issues them in a single command, with the source
// at the tile's place on the bake image and the destination at its atlas page and position.
void VkLightmapper::CopyToAtlas()
{
	VkCommandBufferManager *commands = device->GetCommands();
	VulkanCommandBuffer *cmd = commands->GetTransferCommands();
	VkTextureManager *textures = device->GetTextureManager();
	VkImageResource *lightmap = textures->GetLightmap();
	const int layers = textures->GetLightmapCount();
	const int pageSize = textures->GetLightmapSize();

	std::vector<VkImageCopy> regions;
	uint32_t pixels = 0;
	int count = 0;
	for (const PlacedTile &placed : Placed)
	{
		// Tiles put back when the draw slots ran out hold incomplete light, so their old texels in
		// the atlas stay until a later bake.
		if (!placed.Rendered) continue;
		const AtlasTile &tile = *placed.Tile;
		count++;
		pixels += uint32_t(tile.Width) * uint32_t(tile.Height);
		// A tile the array cannot hold (its page beyond the layers, its rectangle beyond the
		// page) is baked but not copied anywhere it does not fit.
		if (tile.AtlasPage < 0 || tile.AtlasPage >= layers || tile.X < 0 || tile.Y < 0 ||
		    tile.X + tile.Width > pageSize || tile.Y + tile.Height > pageSize)
			continue;
		VkImageCopy region = {};
		region.srcSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
		region.srcOffset = {placed.X, placed.Y, 0};
		region.dstSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, uint32_t(tile.AtlasPage), 1};
		region.dstOffset = {tile.X, tile.Y, 0};
		region.extent = {uint32_t(tile.Width), uint32_t(tile.Height), 1};
		regions.push_back(region);
	}
	LastTileCount = count;
	LastPixelCount = pixels;
	// Returning before any barrier leaves the lightmap array in its readable layout. The resolve
	// image needs no care either, since the next bake takes it from the undefined layout.
	if (regions.empty()) return;

	commands->PushGroup(cmd, "lightmap.copy");
	// After the blur the image was last a render target; otherwise ResolveSamples left it readable
	// by shaders.
	const VkImageLayout resolveLayout =
	    *lm_blur ? VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL : VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
	ImageBarrier(cmd, ResolveImage.get(), resolveLayout, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
	             VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT | VK_ACCESS_TRANSFER_WRITE_BIT,
	             VK_ACCESS_TRANSFER_READ_BIT,
	             VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT | VK_PIPELINE_STAGE_TRANSFER_BIT,
	             VK_PIPELINE_STAGE_TRANSFER_BIT);
	// All layers change layout together, so this requires the whole array to be readable by
	// shaders beforehand. The old layout is named and not given as undefined, because the texels
	// of tiles outside this bake must survive.
	ImageBarrier(cmd, lightmap->Image.get(), VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL,
	             VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_ACCESS_SHADER_READ_BIT,
	             VK_ACCESS_TRANSFER_WRITE_BIT, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT,
	             VK_PIPELINE_STAGE_TRANSFER_BIT, 0, layers);
	cmd->copyImage(ResolveImage->image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, lightmap->Image->image,
	               VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, uint32_t(regions.size()), regions.data());
	// Returns every layer to the layout that shaders sample from and that the next bake's copy
	// expects to find, and makes the copied texels visible to fragment shaders recorded after it.
	ImageBarrier(cmd, lightmap->Image.get(), VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
	             VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_ACCESS_TRANSFER_WRITE_BIT,
	             VK_ACCESS_SHADER_READ_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT,
	             VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT, 0, layers);
	commands->PopGroup(cmd);
}

namespace
{
	// Shows the last bake's figures and looks up the baker on each call, so it copes with a device
	// that has none or has lost it.
	class Stat_lightmapper : public FStat
	{
	public:
		Stat_lightmapper() : FStat("lightmapper") {}
		FString GetText() override
		{
			FString out;
			if (StatLightmapper != nullptr)
				out.Format("CPU time: %.3fms\nSurface count: %d\nPixel count: %u K",
				           StatLightmapper->GetLastBakeMs(), StatLightmapper->GetLastTileCount(),
				           StatLightmapper->GetLastPixelCount() >> 10);
			else
				out = "No lightmapper";
			return out;
		}
	};
	Stat_lightmapper LightmapperStat;
} // namespace
