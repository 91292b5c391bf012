// Post-process passes on Vulkan: shader and texture back ends, the resources the passes share
// and the render state's full-screen draw.
#include "framework/vulkanbackend/pprenderstate.h"

#include <algorithm>
#include <cstring>

#include "framework/vulkanbackend/buffers.h"
#include "framework/vulkanbackend/commandbuffer.h"
#include "framework/vulkanbackend/postprocess.h"
#include "framework/vulkanbackend/renderdevice.h"
#include "framework/vulkanbackend/renderstate.h"
#include "framework/vulkanbackend/shaders.h"
#include "vulkan/vulkanbuilders.h"
#include "vulkan/vulkandevice.h"
#include "vulkan/vulkanerror.h"

// ---- shaders ----

VkPPShader::VkPPShader(VulkanRenderDevice *device, PPShader *shader) : Device(device)
{
	// The manager is only needed while compiling, and the two modules made here belong to this
	// object until Release hands them on.
	VkShaderManager *shaders = device->GetShaderManager();
	// The prologue is text derived from the PPShader and is given to the fragment stage only; the
	// vertex stage is compiled with an empty one.
	const FString prologue = VkShaderText::PPShaderPrologue(*shader);
	VertexShader = shaders->CompilePP(0, shader->VertexLump.GetText(), "");
	FragmentShader = shaders->CompilePP(4, shader->FragmentLump.GetText(), prologue);
}

// A null Device means Release has already run, as it does when the shared resources are destroyed
// first. Forget must then not be called, since the list it would edit is gone with them.
VkPPShader::~VkPPShader()
{
	if (Device != nullptr)
	{
		// Forget comes before Release because it retires the pipelines built from these modules
		// and takes the raw pointer out of the shared list, which would otherwise dangle.
		Device->GetPostprocess()->GetPPResources()->Forget(this);
		Release();
	}
}

// Can be called twice: the first call clears Device, and later ones return at once. The modules go
// through the frame delete list rather than being destroyed here, as commands already recorded may
// still use pipelines made from them.
void VkPPShader::Release()
{
	if (Device == nullptr) return;
	Device->GetCommands()->mFrameDeleteList->Add(std::move(VertexShader));
	Device->GetCommands()->mFrameDeleteList->Add(std::move(FragmentShader));
	Device = nullptr;
}

// ---- textures ----

VkFormat VkPPFormat(PPPixelFormat format)
{
	// A pixel format without a case of its own becomes 8-bit RGBA. The upload in VkPPTexture sizes
	// its copy with PPPixelSize, so the texel size there and the format chosen here have to agree.
	switch (format)
	{
	case PPPixelFormat::Rgba16Float:
		return VK_FORMAT_R16G16B16A16_SFLOAT;
	case PPPixelFormat::R32Float:
		return VK_FORMAT_R32_SFLOAT;
	case PPPixelFormat::Rg16Float:
		return VK_FORMAT_R16G16_SFLOAT;
	case PPPixelFormat::Rgba16Snorm:
		return VK_FORMAT_R16G16B16A16_SNORM;
	default:
		return VK_FORMAT_R8G8B8A8_UNORM;
	}
}

// Makes the image and records its first contents into the transfer commands: the texture's pixels
// when it has some, else zeros. Either way the image ends in shader-read layout, so a pass can
// sample it before any pass has written it.
VkPPTexture::VkPPTexture(VulkanRenderDevice *device, PPTexture *texture)
    : Device(device), Format(VkPPFormat(texture->Format))
{
	VulkanDevice *vk = device->GetDevice();
	// Vulkan rejects an image with a zero extent, so a texture of 0 x 0 gets a 1 x 1 image. Such a
	// texture takes the clear path below even if it has pixels.
	const int w = std::max(texture->Width, 1), h = std::max(texture->Height, 1);
	ImageBuilder builder;
	builder.Size(w, h)
	    .Format(Format)
	    .Usage(VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_SAMPLED_BIT |
	           VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT)
	    .DebugName("VkPPTexture");
	if (!builder.IsFormatSupported(vk))
		VulkanError("Vulkan device does not support the image format required by a postprocess texture\n");
	Image.Image = builder.Create(vk);
	Image.View = ImageViewBuilder().Image(Image.Image.get(), Format).DebugName("VkPPTextureView").Create(vk);
	VulkanCommandBuffer *cmd = device->GetCommands()->GetTransferCommands();
	// The true drops the old contents, which is fine for a new image: the copy or the clear that
	// follows writes every texel.
	VkImageTransition().AddImage(&Image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, true).Execute(cmd);
	const VkImageSubresourceRange range = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
	if (texture->Pixels != nullptr && texture->Width > 0 && texture->Height > 0)
	{
		// Rows are tightly packed, as the copy region leaves its row length at 0. Pixels must
		// therefore hold at least width x height texels of the declared format, or the memcpy
		// reads past its end.
		const size_t size = size_t(w) * size_t(h) * size_t(PPPixelSize(texture->Format));
		auto staging = BufferBuilder()
		                   .Size(size)
		                   .Usage(VK_BUFFER_USAGE_TRANSFER_SRC_BIT, VMA_MEMORY_USAGE_CPU_ONLY)
		                   .DebugName("VkPPTexture.Staging")
		                   .Create(vk);
		void *data = staging->Map(0, size);
		if (data == nullptr) VulkanError("Could not map staging buffer");
		memcpy(data, texture->Pixels.get(), size);
		staging->Unmap();
		VkBufferImageCopy region = {};
		region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
		region.imageExtent = {uint32_t(w), uint32_t(h), 1};
		cmd->copyBufferToImage(staging->buffer, Image.Image->image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1,
		                       &region);
		// The copy is only recorded so far, so the staging buffer has to live until the transfer
		// commands have run. The delete list takes over its ownership.
		device->GetCommands()->mUploadDeleteList->Add(std::move(staging));
	}
	else
	{
		// A texture only passes write starts black, not with what the memory held.
		VkClearColorValue black = {{0.0f, 0.0f, 0.0f, 0.0f}};
		cmd->clearColorImage(Image.Image->image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &black, 1, &range);
	}
	VkImageTransition().AddImage(&Image, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, false).Execute(cmd);
}

// Follows the same rule as the shader's destructor: with Device already cleared by Release, the
// shared resources may no longer exist and are left alone.
VkPPTexture::~VkPPTexture()
{
	if (Device != nullptr)
	{
		Device->GetPostprocess()->GetPPResources()->Forget(this);
		Release();
	}
}

void VkPPTexture::Release()
{
	if (Device == nullptr) return;
	Image.Reset(Device);
	Device = nullptr;
}

// ---- shared resources ----

VkPPResources::VkPPResources(VulkanRenderDevice *device) : device(device)
{
	// Samplers are made up front for each pairing, indexed [linear][repeat]; GetSampler relies on
	// this order. With nearest mip selection, a MaxLod of 0.25 rounds to level 0, so only the base
	// level is read.
	VulkanDevice *vk = device->GetDevice();
	for (int filter = 0; filter < 2; filter++)
		for (int wrap = 0; wrap < 2; wrap++)
		{
			const VkFilter f = filter == 1 ? VK_FILTER_LINEAR : VK_FILTER_NEAREST;
			Samplers[filter][wrap] = SamplerBuilder()
			                             .MinFilter(f)
			                             .MagFilter(f)
			                             .MipmapMode(VK_SAMPLER_MIPMAP_MODE_NEAREST)
			                             .AddressMode(wrap == 1 ? VK_SAMPLER_ADDRESS_MODE_REPEAT
			                                                    : VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE)
			                             .MaxLod(0.25f)
			                             .DebugName("VkPPResources.Sampler")
			                             .Create(vk);
		}
	// Sized for sets that are freed one by one after their frame. 1024 image samplers over 256
	// sets is 4 a set on average, and 48 storage buffers at 3 a set allow 16 sets with light
	// buffers. When it runs out, Draw waits for earlier frames and tries once more.
	Pool = DescriptorPoolBuilder()
	           .AddPoolSize(VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1024)
	           .AddPoolSize(VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 48)
	           .MaxSets(256)
	           .DebugName("VkPPResources.Pool")
	           .Create(vk);
}

VkPPResources::~VkPPResources()
{
	// The resources outlive the device: their back ends are emptied, and the next device makes
	// them again.
	for (VkPPShader *shader : Shaders)
		shader->Release();
	for (VkPPTexture *texture : Textures)
		texture->Release();
	// These are destroyed at once and not through a delete list, so no command buffer still being
	// executed may use them when this destructor runs.
	Pipelines.clear();
	RenderPasses.clear();
	PipelineLayouts.clear();
	SetLayouts.clear();
	Pool.reset();
}

// Returns the shader's back end for this device, compiling it on first use. One that was emptied
// by Release has a null Device, fails the comparison and is replaced. The PPShader owns the
// result, and the Shaders list only borrows it.
VkPPShader *VkPPResources::GetShader(PPShader *shader)
{
	// The cast is unchecked: whatever a PPShader holds as Backend here has to be a VkPPShader.
	auto *backend = static_cast<VkPPShader *>(shader->Backend.get());
	if (backend != nullptr && backend->Device == device) return backend;
	shader->DropBackend();
	auto made = std::make_unique<VkPPShader>(device, shader);
	backend = made.get();
	shader->Backend = std::move(made);
	Shaders.push_back(backend);
	return backend;
}

// Works as GetShader does. A first use also records the texture's upload or clear, so asking for a
// texture can add transfer commands in the middle of preparing a draw.
VkPPTexture *VkPPResources::GetTexture(PPTexture *texture)
{
	auto *backend = static_cast<VkPPTexture *>(texture->Backend.get());
	if (backend != nullptr && backend->Device == device) return backend;
	texture->DropBackend();
	auto made = std::make_unique<VkPPTexture>(device, texture);
	backend = made.get();
	texture->Backend = std::move(made);
	Textures.push_back(backend);
	return backend;
}

// Pipelines are keyed by the shader's address. If they stayed, a later shader allocated at the
// same address would be given a pipeline with the old code.
void VkPPResources::Forget(VkPPShader *shader)
{
	Shaders.erase(std::remove(Shaders.begin(), Shaders.end(), shader), Shaders.end());
	for (auto it = Pipelines.begin(); it != Pipelines.end();)
	{
		if (std::get<0>(it->first) == shader)
		{
			// The pipeline may be bound in commands not yet finished, so it is moved to the delete
			// list before its map entry goes.
			device->GetCommands()->mFrameDeleteList->Add(std::move(it->second));
			it = Pipelines.erase(it);
		}
		else
			++it;
	}
}

// No cached object is keyed by a texture, so leaving the list is enough.
void VkPPResources::Forget(VkPPTexture *texture)
{
	Textures.erase(std::remove(Textures.begin(), Textures.end(), texture), Textures.end());
}

VulkanSampler *VkPPResources::GetSampler(PPSampleFilter filter, PPSampleWrap wrap)
{
	// Whatever is not Linear samples as nearest, and whatever is not Repeat clamps to the edge.
	return Samplers[filter == PPSampleFilter::Linear ? 1 : 0][wrap == PPSampleWrap::Repeat ? 1 : 0].get();
}

namespace
{
	// Layouts and pipelines are keyed by the inputs and, above this, the light buffers.
	constexpr int LightBuffersKey = 64;
	// The three light buffers take bindings 4, 5 and 6, directly after the inputs at 0 to 3. A
	// fifth input would land on binding 4, which is why Draw turns such a pass away.
	constexpr int FirstLightBufferBinding = 4;
} // namespace

VulkanDescriptorSetLayout *VkPPResources::GetSetLayout(int inputs, bool lightBuffers)
{
	// Two inputs give key 2, or 2 + 64 = 66 with light buffers. The keys stay distinct as long as
	// a pass has fewer than 64 inputs.
	auto &layout = SetLayouts[inputs + (lightBuffers ? LightBuffersKey : 0)];
	if (!layout)
	{
		DescriptorSetLayoutBuilder builder;
		for (int i = 0; i < inputs; i++)
			builder.AddBinding(i, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1, VK_SHADER_STAGE_FRAGMENT_BIT);
		if (lightBuffers)
			for (int i = 0; i < 3; i++)
				builder.AddBinding(FirstLightBufferBinding + i, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 1,
				                   VK_SHADER_STAGE_FRAGMENT_BIT);
		layout = builder.DebugName("VkPPResources.SetLayout").Create(device->GetDevice());
	}
	return layout.get();
}

// The uniform size is part of the key because it is the length of the push-constant range. Two
// inputs with light buffers and 48 bytes of uniforms are stored under {66, 48}. Vulkan wants that
// length to be a multiple of 4.
VulkanPipelineLayout *VkPPResources::GetPipelineLayout(int inputs, int uniformSize, bool lightBuffers)
{
	auto &layout = PipelineLayouts[{inputs + (lightBuffers ? LightBuffersKey : 0), uniformSize}];
	if (!layout)
	{
		PipelineLayoutBuilder builder;
		builder.AddSetLayout(GetSetLayout(inputs, lightBuffers));
		// Vulkan does not allow an empty push-constant range, so a pass without uniforms gets
		// none, and Draw skips the push for it in the same way.
		if (uniformSize > 0)
			builder.AddPushConstantRange(VK_SHADER_STAGE_FRAGMENT_BIT, 0, size_t(uniformSize));
		layout = builder.DebugName("VkPPResources.PipelineLayout").Create(device->GetDevice());
	}
	return layout.get();
}

VulkanRenderPass *VkPPResources::GetRenderPass(VkFormat format, VkSampleCountFlagBits samples,
                                               VkFormat stencilFormat)
{
	auto &pass = RenderPasses[{int(format), int(samples), int(stencilFormat)}];
	if (!pass)
	{
		// The output keeps what it held: a blended pass draws over it, a viewport smaller than
		// the image leaves the rest. The depth-stencil attachment is only read.
		const bool stencil = stencilFormat != VK_FORMAT_UNDEFINED;
		RenderPassBuilder builder;
		// The initial and final layouts are the same, so the render pass changes no layout itself.
		// Draw has to bring the output, and the stencil if there is one, into these layouts before
		// it begins the pass.
		builder.AddAttachment(format, samples, VK_ATTACHMENT_LOAD_OP_LOAD, VK_ATTACHMENT_STORE_OP_STORE,
		                      VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL,
		                      VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
		// Colour is attachment 0 and depth-stencil attachment 1. The framebuffer Draw builds adds
		// its views in the same order.
		if (stencil)
			builder.AddDepthStencilAttachment(stencilFormat, samples, VK_ATTACHMENT_LOAD_OP_LOAD,
			                                  VK_ATTACHMENT_STORE_OP_STORE, VK_ATTACHMENT_LOAD_OP_LOAD,
			                                  VK_ATTACHMENT_STORE_OP_STORE,
			                                  VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL,
			                                  VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL);
		builder.AddSubpass().AddColorAttachmentRef(0, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
		if (stencil)
		{
			builder.AddDepthStencilAttachmentRef(1, VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL);
			// Earlier colour and depth-stencil writes must be finished before this pass tests the
			// stencil, blends over the colour or reads in its shader.
			builder.AddExternalSubpassDependency(
			    VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT | VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT,
			    VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT | VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT |
			        VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT,
			    VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT | VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT,
			    VK_ACCESS_SHADER_READ_BIT | VK_ACCESS_COLOR_ATTACHMENT_READ_BIT |
			        VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT | VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_READ_BIT);
		}
		else
		{
			// Without a stencil only the colour output is ordered against earlier passes. Inputs
			// written before are covered by the image transitions Draw records.
			builder.AddExternalSubpassDependency(
			    VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT, VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT,
			    VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT,
			    VK_ACCESS_COLOR_ATTACHMENT_READ_BIT | VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT);
		}
		pass = builder.DebugName("VkPPResources.RenderPass").Create(device->GetDevice());
	}
	return pass.get();
}

// Pipelines are made on first use and kept under everything that changes them: shader, blend bits,
// formats, bindings, uniform size and sample count. Viewport, scissor and stencil reference are
// dynamic, so picture size and current view need no pipelines of their own. A new piece of fixed
// state that varies has to join the key.
VulkanPipeline *VkPPResources::GetPipeline(VkPPShader *shader, uint32_t blend, VkFormat format, int inputs,
                                           int uniformSize, VkSampleCountFlagBits samples, bool lightBuffers,
                                           VkFormat stencilFormat)
{
	auto &pipeline = Pipelines[{shader, blend, int(format), inputs + (lightBuffers ? LightBuffersKey : 0),
	                            uniformSize, int(samples), int(stencilFormat)}];
	if (!pipeline)
	{
		GraphicsPipelineBuilder builder;
		builder.Cache(device->GetRenderPassManager()->GetCache())
		    .Layout(GetPipelineLayout(inputs, uniformSize, lightBuffers))
		    .RenderPass(GetRenderPass(format, samples, stencilFormat))
		    .RasterizationSamples(samples)
		    .AddVertexShader(shader->VertexShader.get())
		    .AddFragmentShader(shader->FragmentShader.get())
		    .AddColorBlendAttachment(
		        VkBlendFromStyle(blend, VK_COLOR_COMPONENT_R_BIT | VK_COLOR_COMPONENT_G_BIT |
		                                    VK_COLOR_COMPONENT_B_BIT | VK_COLOR_COMPONENT_A_BIT))
		    .AddDynamicState(VK_DYNAMIC_STATE_VIEWPORT)
		    .AddDynamicState(VK_DYNAMIC_STATE_SCISSOR);
		if (stencilFormat != VK_FORMAT_UNDEFINED)
		{
			// No depth test and no depth write; a pixel passes only where its stencil equals the
			// reference. All three operations keep the stencil, so the marks survive for later
			// draws. The 0 is a placeholder that the dynamic reference set in Draw overrides.
			builder.AddDynamicState(VK_DYNAMIC_STATE_STENCIL_REFERENCE)
			    .DepthStencilEnable(false, false, true)
			    .Stencil(VK_STENCIL_OP_KEEP, VK_STENCIL_OP_KEEP, VK_STENCIL_OP_KEEP, VK_COMPARE_OP_EQUAL,
			             0xffffffff, 0xffffffff, 0);
		}
		pipeline = builder.DebugName("VkPPResources.Pipeline").Create(device->GetDevice());
	}
	return pipeline.get();
}

// ---- the render state ----

VkPPRenderState::VkPPRenderState(VulkanRenderDevice *device) : device(device)
{
	// Without render buffers SceneSamples keeps the value it was declared with.
	if (device->GetBuffers() != nullptr) SceneSamples = device->GetBuffers()->GetSceneSamples();
}

void VkPPRenderState::PushGroup(const FString &name)
{
	device->GetCommands()->PushGroup(device->GetCommands()->GetDrawCommands(), name);
}

void VkPPRenderState::PopGroup()
{
	device->GetCommands()->PopGroup(device->GetCommands()->GetDrawCommands());
}

// Finds the image behind an input binding. A scene image or shadow map that has not been made, or
// a binding without a texture, yields the null texture, so each binding gets something that can be
// sampled.
VkImageResource *VkPPRenderState::InputImage(const PPInputBinding &input)
{
	VkPostprocess *pp = device->GetPostprocess();
	VkRenderBuffers *buffers = device->GetBuffers();
	VkImageResource *image = nullptr;
	switch (input.Kind)
	{
	case PPImageKind::CurrentPipelineImage:
		return pp->GetCurrentImage();
	case PPImageKind::NextPipelineImage:
		return pp->GetNextImage();
	case PPImageKind::OwnTexture:
		// May create the texture's back end here, on its first use as an input.
		if (input.Texture != nullptr) return &pp->GetPPResources()->GetTexture(input.Texture)->Image;
		break;
	case PPImageKind::SceneColor:
		image = &buffers->SceneColor;
		break;
	case PPImageKind::SceneFog:
		image = &buffers->SceneFog;
		break;
	case PPImageKind::SceneNormal:
		image = &buffers->SceneNormal;
		break;
	case PPImageKind::SceneDepth:
		image = &buffers->SceneDepthStencil;
		break;
	case PPImageKind::SceneLinearDepth:
		image = &buffers->SceneLinearDepth;
		break;
	case PPImageKind::Shadowmap:
		image = device->GetTextureManager()->GetShadowmap();
		break;
	default:
		break;
	}
	return image != nullptr && image->Image ? image : device->GetTextureManager()->GetNullTexture();
}

// Runs one full-screen pass from the state set on this object: picks the output, allocates and
// fills a descriptor set, moves the images into their layouts, draws, and swaps the pipeline
// images if the next one was the output. Returning early leaves the current picture as it was.
void VkPPRenderState::Draw()
{
	// Done even when there is nothing to draw. The barriers and the render pass recorded below
	// can't be placed inside a render pass that is still open.
	device->GetRenderState()->EndRenderPass();
	if (Shader == nullptr) return;
	VkPostprocess *pp = device->GetPostprocess();
	VkPPResources *res = pp->GetPPResources();
	VkImageResource *output = nullptr;
	// The two pipeline images use this format, so their cases below set only the output; outputs
	// of another format override it.
	VkFormat format = VkRenderBuffers::PipelineFormat;
	VkSampleCountFlagBits samples = VK_SAMPLE_COUNT_1_BIT;
	VkRenderBuffers *buffers = device->GetBuffers();
	// A pass over the scene colour keeps to the pixels of the view being drawn: those whose
	// stencil is the view's (a portal's view marks its own).
	VkImageResource *stencil = nullptr;
	VkFormat stencilFormat = VK_FORMAT_UNDEFINED;
	switch (Output.Kind)
	{
	case PPImageKind::SceneColor:
		output = &buffers->SceneColor;
		format = VkRenderBuffers::SceneColorFormat;
		// The scene colour may be multisampled. Render pass, pipeline and framebuffer attachments
		// must share one sample count, so it is carried along from here.
		samples = VkSampleCountFlagBits(buffers->GetSceneSamples());
		if (buffers->SceneDepthStencil.View)
		{
			stencil = &buffers->SceneDepthStencil;
			stencilFormat = buffers->SceneDepthStencilFormat;
		}
		break;
	case PPImageKind::SceneLinearDepth:
		output = &buffers->SceneLinearDepth;
		format = VkRenderBuffers::SceneLinearDepthFormat;
		break;
	case PPImageKind::NextPipelineImage:
		// Only the target is chosen here. The swap waits until after the draw, so that an input
		// naming the current image still reads the old picture.
		output = pp->GetNextImage();
		break;
	case PPImageKind::CurrentPipelineImage:
		output = pp->GetCurrentImage();
		break;
	case PPImageKind::Shadowmap:
		output = device->GetTextureManager()->GetShadowmap();
		format = VK_FORMAT_R32_SFLOAT;
		break;
	case PPImageKind::OwnTexture:
		if (Output.Texture != nullptr)
		{
			VkPPTexture *texture = res->GetTexture(Output.Texture);
			output = &texture->Image;
			format = texture->Format;
		}
		break;
	default:
		break;
	}
	if (output == nullptr || !output->Image) return;

	VkPPShader *shader = res->GetShader(Shader);
	VulkanDevice *vk = device->GetDevice();
	const int inputs = int(Inputs.Size());
	VkBufferManager *bufferManager = device->GetBufferManager();
	// All three buffers have to exist, since the set layout declares three bindings and the shader
	// may read any of them.
	const bool lightBuffers =
	    BindLightBuffers && bufferManager != nullptr && bufferManager->ShadowmapNodes->mBuffer &&
	    bufferManager->ShadowmapLines->mBuffer && bufferManager->ShadowmapLights->mBuffer;
	// A pass that reads the light buffers draws nothing before they hold anything; it has
	// bindings 4 to 6 for them, so at most four inputs.
	if (BindLightBuffers && (!lightBuffers || inputs > FirstLightBufferBinding)) return;
	std::unique_ptr<VulkanDescriptorSet> set;
	try
	{
		set = res->GetPool()->Allocate(res->GetSetLayout(inputs, lightBuffers));
	}
	catch (const CVulkanError &)
	{
		// The pool is full of sets earlier frames still use: those frames finish first.
		device->GetCommands()->WaitForCommands(false);
		// This second attempt is not guarded: if the pool is still exhausted, the exception leaves
		// Draw before any command of this pass is recorded.
		set = res->GetPool()->Allocate(res->GetSetLayout(inputs, lightBuffers));
	}
	// Fetched only after the allocation, so that the pointer is not one taken before a possible
	// wait.
	VulkanCommandBuffer *cmd = device->GetCommands()->GetDrawCommands();
	const int uniformSize = int(UniformData.Size());
	uint32_t blend;
	// The blend style is copied out as 32 raw bits, the form in which it serves as pipeline key
	// and is turned into Vulkan blend state.
	memcpy(&blend, &Blend, sizeof(blend));

	std::vector<VkImageResource *> images;
	VkImageTransition transition;
	for (const PPInputBinding &input : Inputs)
	{
		VkImageResource *image = InputImage(input);
		// An image can't be read and written by one draw: the pass reads black there.
		if (image == output) image = device->GetTextureManager()->GetNullTexture();
		// Each image is put into the transition batch once, while the images list keeps an entry
		// for each binding. Inputs A, B, A give two transitions and the list A, B, A, so index i
		// still matches binding i.
		if (std::find(images.begin(), images.end(), image) == images.end())
			transition.AddImage(image, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, false);
		images.push_back(image);
	}
	// The contents are kept (false), because the render pass loads the output instead of clearing
	// it.
	transition.AddImage(output, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, false);
	if (stencil != nullptr)
		transition.AddImage(stencil, VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL, false);
	transition.Execute(cmd);

	if (inputs > 0 || lightBuffers)
	{
		WriteDescriptors write;
		if (lightBuffers)
		{
			// Nodes, lines and lights go to bindings 4, 5 and 6; a shader that reads them has to
			// declare them in this order.
			write.AddBuffer(set.get(), FirstLightBufferBinding, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER,
			                bufferManager->ShadowmapNodes->mBuffer.get());
			write.AddBuffer(set.get(), FirstLightBufferBinding + 1, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER,
			                bufferManager->ShadowmapLines->mBuffer.get());
			write.AddBuffer(set.get(), FirstLightBufferBinding + 2, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER,
			                bufferManager->ShadowmapLights->mBuffer.get());
		}
		// A sampled view may cover only one aspect of a depth-stencil image, so the depth-only
		// view is preferred wherever an image has one.
		for (int i = 0; i < inputs; i++)
			write.AddCombinedImageSampler(
			    set.get(), i,
			    images[size_t(i)]->DepthOnlyView ? images[size_t(i)]->DepthOnlyView.get()
			                                     : images[size_t(i)]->View.get(),
			    res->GetSampler(Inputs[unsigned(i)].Filter, Inputs[unsigned(i)].Wrap),
			    VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
		// The set has to be written before it is bound below: updating an ordinary set afterwards
		// would invalidate the command buffer.
		write.Execute(vk);
	}

	// Taken from the image actually made, which can differ from the size asked for: a 0 x 0
	// texture has a 1 x 1 image.
	const int width = int(output->Image->width), height = int(output->Image->height);
	VulkanRenderPass *pass = res->GetRenderPass(format, samples, stencilFormat);
	FramebufferBuilder framebufferBuilder;
	framebufferBuilder.RenderPass(pass).AddAttachment(output->View.get());
	if (stencil != nullptr) framebufferBuilder.AddAttachment(stencil->View.get());
	auto framebuffer =
	    framebufferBuilder.Size(width, height).DebugName("VkPPRenderState.Framebuffer").Create(vk);
	VulkanPipeline *pipeline =
	    res->GetPipeline(shader, blend, format, inputs, uniformSize, samples, lightBuffers, stencilFormat);
	VulkanPipelineLayout *layout = res->GetPipelineLayout(inputs, uniformSize, lightBuffers);

	auto begin = MakeVkStruct<VkRenderPassBeginInfo>(VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO);
	begin.renderPass = pass->handle;
	begin.framebuffer = framebuffer->handle;
	begin.renderArea.extent = {uint32_t(width), uint32_t(height)};
	cmd->beginRenderPass(begin);
	cmd->bindPipeline(VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline->handle);
	cmd->bindDescriptorSet(VK_PIPELINE_BIND_POINT_GRAPHICS, layout->handle, 0, set.get());
	// A viewport without a positive width and height stands for the whole output. On a 1920 x 1080
	// image, width 0 gives 0, 0, 1920, 1080, while 100, 50, 640, 400 is used as it is.
	const bool whole = Viewport.width <= 0 || Viewport.height <= 0;
	VkViewport viewport = {whole ? 0.0f : float(Viewport.x),
	                       whole ? 0.0f : float(Viewport.y),
	                       whole ? float(width) : float(Viewport.width),
	                       whole ? float(height) : float(Viewport.height),
	                       0.0f,
	                       1.0f};
	cmd->setViewport(0, 1, &viewport);
	// The scissor can stay at the full image because the triangle is already clipped to the
	// viewport.
	VkRect2D scissor = {{0, 0}, {uint32_t(width), uint32_t(height)}};
	cmd->setScissor(0, 1, &scissor);
	// The pipeline's reference is dynamic, so it must be set before the draw. With a stencilBase
	// of 1, only pixels whose stencil is exactly 1 are written.
	if (stencil != nullptr)
		vkCmdSetStencilReference(cmd->buffer, VK_STENCIL_FACE_FRONT_AND_BACK, uint32_t(device->stencilBase));
	if (uniformSize > 0)
		cmd->pushConstants(layout->handle, VK_SHADER_STAGE_FRAGMENT_BIT, 0, uint32_t(uniformSize),
		                   &UniformData[0]);
	// No vertex buffer is bound, so the vertex shader has to derive its three corners from the
	// vertex index.
	cmd->draw(3, 1, 0, 0);
	cmd->endRenderPass();
	// The recorded commands still refer to the set and the framebuffer, so both outlive this
	// function in the delete list. That also returns the set to the pool only once its frame is
	// done.
	device->GetCommands()->mFrameDeleteList->Add(std::move(set));
	device->GetCommands()->mFrameDeleteList->Add(std::move(framebuffer));

	// With image 0 current, the pass has read 0 and written 1; after the swap 1 is current and the
	// next pass reads this result. Passes with other outputs leave the order alone.
	if (Output.Kind == PPImageKind::NextPipelineImage) pp->SwapPipelineImages();
}
