// Pipeline images, the present pass and the copies of the picture.
#include "framework/vulkanbackend/postprocess.h"

#include <algorithm>
#include <cmath>

#include "framework/console/cvars.h"
#include "framework/platform/screengeometry.h"
#include "framework/vulkanbackend/commandbuffer.h"
#include "framework/vulkanbackend/renderdevice.h"
#include "framework/vulkanbackend/renderstate.h"
#include "framework/vulkanbackend/shaders.h"
#include "vulkan/vulkanerror.h"

// Owns the images a frame is drawn into and carries the finished picture to the window or into a
// screenshot. BeginFrame makes the scene images and a pair of pipeline images at the frame's size;
// the scene is copied or resolved into the current one of the pair, and the post-processing stages
// run on it from there. DrawPresentTexture ends the path with a draw to the swap chain or to the
// other pipeline image, or with a plain copy plus a few drawn rectangles when a copied present was
// announced beforehand. Replaced objects that a running frame may still use go to the frame delete
// list, and a generation counter tells holders of views that the images are new.
EXTERN_CVAR(Float, vid_gamma);
EXTERN_CVAR(Float, vid_contrast);
EXTERN_CVAR(Float, vid_brightness);
EXTERN_CVAR(Float, vid_saturation);
EXTERN_CVAR(Int, gl_satformula);
EXTERN_CVAR(Int, gl_dither_bpc);
EXTERN_CVAR(Int, gl_multisample);

VkRenderBuffers::VkRenderBuffers(VulkanRenderDevice *device) : device(device) {}

VkRenderBuffers::~VkRenderBuffers() = default;

// Tries the powers of two up to the request and keeps the largest that colour, depth and stencil
// all support; the count doubles as its own Vulkan flag bit. A request of 6 tries 1, 2 and 4, and
// with 4 missing from one mask the result is 2. A request of 0 or less skips the loop and gives 1.
VkSampleCountFlagBits VkRenderBuffers::GetBestSampleCount(int requested, VkSampleCountFlags colorCounts,
                                                          VkSampleCountFlags depthCounts,
                                                          VkSampleCountFlags stencilCounts)
{
	requested = std::clamp(requested, 0, 64);
	int best = 1;
	for (int s = 1; s <= requested; s *= 2)
	{
		const VkSampleCountFlags bit = VkSampleCountFlags(s);
		if ((colorCounts & bit) && (depthCounts & bit) && (stencilCounts & bit)) best = s;
	}
	return VkSampleCountFlagBits(best);
}

// Returns VK_FORMAT_UNDEFINED when neither format passes the test; the caller has to treat that as
// fatal.
VkFormat VkRenderBuffers::ChooseDepthStencilFormat(VkFormat preferred,
                                                   const std::function<bool(VkFormat)> &supported)
{
	if (supported(preferred)) return preferred;
	if (supported(VK_FORMAT_D32_SFLOAT_S8_UINT)) return VK_FORMAT_D32_SFLOAT_S8_UINT;
	return VK_FORMAT_UNDEFINED;
}

// Remakes all scene images at one size. Everything drawn together shares the sample count, while
// the linear depth has a single sample per pixel. The caller must have waited for frames that
// still use the old images, because they are reset here directly and not through a delete list.
void VkRenderBuffers::CreateScene(int width, int height, VkSampleCountFlagBits samples)
{
	VulkanDevice *vk = device->GetDevice();
	if (SceneColor.Image) SceneColor.Reset(device);
	if (SceneDepthStencil.Image) SceneDepthStencil.Reset(device);
	SceneColor.Image = ImageBuilder()
	                       .Size(width, height)
	                       .Samples(samples)
	                       .Format(SceneColorFormat)
	                       .Usage(VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_SAMPLED_BIT |
	                              VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT)
	                       .DebugName("VkRenderBuffers.SceneColor")
	                       .Create(vk);
	SceneColor.View = ImageViewBuilder()
	                      .Image(SceneColor.Image.get(), SceneColorFormat)
	                      .DebugName("VkRenderBuffers.SceneColorView")
	                      .Create(vk);

	const VkImageUsageFlags depthUsage =
	    VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT;
	// The choice is written back to the member, so a fallback found once is the preferred format
	// of the next call. The test uses the real size, sample count and usage, since a format can be
	// supported for some of these and not for others. BeginFrame uses the same format for the 2D
	// stencil, so it has to be settled before that image is made.
	SceneDepthStencilFormat = ChooseDepthStencilFormat(
	    SceneDepthStencilFormat,
	    [&](VkFormat format)
	    {
		    ImageBuilder test;
		    test.Size(width, height).Samples(samples).Format(format).Usage(depthUsage);
		    return test.IsFormatSupported(vk);
	    });
	if (SceneDepthStencilFormat == VK_FORMAT_UNDEFINED)
		I_FatalError("This device does not support any of the required depth stencil image formats.");
	SceneDepthStencil.Image = ImageBuilder()
	                              .Size(width, height)
	                              .Samples(samples)
	                              .Format(SceneDepthStencilFormat)
	                              .Usage(depthUsage)
	                              .DebugName("VkRenderBuffers.SceneDepthStencil")
	                              .Create(vk);
	SceneDepthStencil.AspectMask = VK_IMAGE_ASPECT_DEPTH_BIT | VK_IMAGE_ASPECT_STENCIL_BIT;
	SceneDepthStencil.View = ImageViewBuilder()
	                             .Image(SceneDepthStencil.Image.get(), SceneDepthStencilFormat,
	                                    VK_IMAGE_ASPECT_DEPTH_BIT | VK_IMAGE_ASPECT_STENCIL_BIT)
	                             .DebugName("VkRenderBuffers.SceneDepthStencilView")
	                             .Create(vk);
	// A view that a shader samples may name only one of depth and stencil, so the attachment's
	// view with both aspects cannot serve for reading depth.
	SceneDepthStencil.DepthOnlyView =
	    ImageViewBuilder()
	        .Image(SceneDepthStencil.Image.get(), SceneDepthStencilFormat, VK_IMAGE_ASPECT_DEPTH_BIT)
	        .DebugName("VkRenderBuffers.SceneDepthView")
	        .Create(vk);
	if (SceneFog.Image) SceneFog.Reset(device);
	if (SceneNormal.Image) SceneNormal.Reset(device);
	if (SceneLinearDepth.Image) SceneLinearDepth.Reset(device);
	const VkImageUsageFlags gbufferUsage = VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
	{
		// Not every device can both sample and draw to the preferred normal format. The fallback
		// to eight bits a channel stays in the member for later calls.
		ImageBuilder test;
		test.Size(width, height).Samples(samples).Format(SceneNormalFormat).Usage(gbufferUsage);
		if (!test.IsFormatSupported(vk, VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT |
		                                    VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BIT))
			SceneNormalFormat = VK_FORMAT_R8G8B8A8_UNORM;
	}
	// Builds one colour image and its view; the extra usage is added to sampling and drawing,
	// which all of these share.
	auto make = [&](VkImageResource &image, VkFormat format, VkSampleCountFlagBits count, const char *name,
	                const char *viewName, VkImageUsageFlags extraUsage = 0)
	{
		image.Image = ImageBuilder()
		                  .Size(width, height)
		                  .Samples(count)
		                  .Format(format)
		                  .Usage(gbufferUsage | extraUsage)
		                  .DebugName(name)
		                  .Create(vk);
		image.View = ImageViewBuilder().Image(image.Image.get(), format).DebugName(viewName).Create(vk);
	};
	make(SceneFog, SceneFogFormat, samples, "VkRenderBuffers.SceneFog", "VkRenderBuffers.SceneFogView");
	make(SceneNormal, SceneNormalFormat, samples, "VkRenderBuffers.SceneNormal",
	     "VkRenderBuffers.SceneNormalView");
	// The distances can be read back (tools and tests look at them).
	make(SceneLinearDepth, SceneLinearDepthFormat, VK_SAMPLE_COUNT_1_BIT, "VkRenderBuffers.SceneLinearDepth",
	     "VkRenderBuffers.SceneLinearDepthView", VK_IMAGE_USAGE_TRANSFER_SRC_BIT);
	// New images have no defined layout, so each is moved from undefined to the layout its first
	// user expects. The linear depth starts as readable and not as an attachment.
	VkImageTransition()
	    .AddImage(&SceneColor, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, true)
	    .AddImage(&SceneDepthStencil, VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL, true)
	    .AddImage(&SceneFog, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, true)
	    .AddImage(&SceneNormal, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, true)
	    .AddImage(&SceneLinearDepth, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, true)
	    .Execute(device->GetCommands()->GetDrawCommands());
}

// Brings the images in line with the frame's size and the gl_multisample setting. Nothing happens
// when both are as before; a new sample count alone remakes just the scene images, and a new size
// remakes everything. The size is raised to at least 1 x 1, as Vulkan has no empty images and a
// window can shrink to nothing.
void VkRenderBuffers::BeginFrame(int width, int height)
{
	width = std::max(width, 1);
	height = std::max(height, 1);
	const VkPhysicalDeviceLimits &limits = device->GetDevice()->PhysicalDevice.Properties.Properties.limits;
	// The setting is a wish: the highest count the device can sample for colour, depth and stencil
	// is used, so the comparison below is with the count really in force.
	const VkSampleCountFlagBits samples =
	    GetBestSampleCount(*gl_multisample, limits.sampledImageColorSampleCounts,
	                       limits.sampledImageDepthSampleCounts, limits.sampledImageStencilSampleCounts);
	// The missing first pipeline image makes the very first call count as a size change.
	const bool sizeChanged = width != mWidth || height != mHeight || !PipelineImage[0].Image;
	if (!sizeChanged && samples == mSamples && SceneColor.Image) return;
	if (PipelineImage[0].Image)
	{
		// Images of earlier frames are replaced in place: those frames finish first.
		device->GetCommands()->WaitForCommands(false);
		// Framebuffers refer to the views of the images about to go, so the render pass manager is
		// told before CreateScene replaces them.
		device->GetRenderPassManager()->RenderBuffersReset();
	}
	CreateScene(width, height, samples);
	mSamples = samples;
	// Holders compare the generation for inequality only, so it does no harm that a size change
	// raises it twice.
	Generation++;
	if (!sizeChanged) return;
	VulkanDevice *vk = device->GetDevice();
	for (int i = 0; i < 2; i++)
	{
		if (PipelineImage[i].Image) PipelineImage[i].Reset(device);
		PipelineImage[i].Image = ImageBuilder()
		                             .Size(width, height)
		                             .Format(PipelineFormat)
		                             .Usage(VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_SAMPLED_BIT |
		                                    VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT)
		                             .DebugName("VkRenderBuffers.PipelineImage")
		                             .Create(vk);
		PipelineImage[i].View = ImageViewBuilder()
		                            .Image(PipelineImage[i].Image.get(), PipelineFormat)
		                            .DebugName("VkRenderBuffers.PipelineView")
		                            .Create(vk);
	}
	if (Screen2DStencil.Image) Screen2DStencil.Reset(device);
	Screen2DStencil.Image = ImageBuilder()
	                            .Size(width, height)
	                            .Format(SceneDepthStencilFormat)
	                            .Usage(VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT)
	                            .DebugName("VkRenderBuffers.Screen2DStencil")
	                            .Create(vk);
	Screen2DStencil.AspectMask = VK_IMAGE_ASPECT_DEPTH_BIT | VK_IMAGE_ASPECT_STENCIL_BIT;
	Screen2DStencil.View = ImageViewBuilder()
	                           .Image(Screen2DStencil.Image.get(), SceneDepthStencilFormat,
	                                  VK_IMAGE_ASPECT_DEPTH_BIT | VK_IMAGE_ASPECT_STENCIL_BIT)
	                           .DebugName("VkRenderBuffers.Screen2DStencilView")
	                           .Create(vk);
	CreateSceneZMinMax(width, height);
	CreateSceneLightTiles(width, height);
	VkImageTransition()
	    .AddImage(&Screen2DStencil, VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL, true)
	    .Execute(device->GetCommands()->GetDrawCommands());
	// The size is recorded only after the images are made, which is why the two functions above
	// take it as arguments. GetZMinMaxFramebuffer reads these members later.
	mWidth = width;
	mHeight = height;
	Generation++;
	// Both pictures hold undefined memory now. Only the current one is cleared here; the other
	// waits until GetNextImage, SwapPipelineImages or a screenshot asks for it.
	mPipelineImageUncleared[0] = mPipelineImageUncleared[1] = true;
	PreparePipelineImage(device->GetPostprocess()->GetCurrentImageIndex());
}

// Clears a pipeline image at its first use after it was made and does nothing on later calls, so
// it may be called before every use. Callers must pass 0 or 1.
void VkRenderBuffers::PreparePipelineImage(int index)
{
	if (!mPipelineImageUncleared[index] || !PipelineImage[index].Image) return;
	mPipelineImageUncleared[index] = false;
	// Vulkan does not allow an image clear inside a render pass.
	device->GetRenderState()->EndRenderPass();
	// A new picture starts black, not with whatever the memory held.
	VulkanCommandBuffer *cmd = device->GetCommands()->GetDrawCommands();
	VkImageResource &image = PipelineImage[index];
	// The old layout is given as undefined because the contents are worthless, which holds only
	// for this first use.
	VkImageTransition().AddImage(&image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, true).Execute(cmd);
	VkClearColorValue black = {{0.0f, 0.0f, 0.0f, 1.0f}};
	VkImageSubresourceRange range = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
	cmd->clearColorImage(image.Image->image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &black, 1, &range);
	// Whatever writes or reads the picture next waits for the clear, even a copy that finds the
	// layout as it is and moves no image through a barrier.
	PipelineBarrier()
	    .AddMemory(VK_ACCESS_TRANSFER_WRITE_BIT,
	               VK_ACCESS_TRANSFER_READ_BIT | VK_ACCESS_TRANSFER_WRITE_BIT | VK_ACCESS_SHADER_READ_BIT |
	                   VK_ACCESS_COLOR_ATTACHMENT_READ_BIT | VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT)
	    .Execute(cmd, VK_PIPELINE_STAGE_TRANSFER_BIT,
	             VK_PIPELINE_STAGE_TRANSFER_BIT | VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT |
	                 VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT);
}

// Makes the chain of shrinking images, each level with its size derived from the full width and
// height and not from the level above.
void VkRenderBuffers::CreateSceneZMinMax(int width, int height)
{
	VulkanDevice *vk = device->GetDevice();
	for (int level = 0; level < ZMinMaxLevels; level++)
	{
		VkImageResource &image = SceneZMinMax[level];
		if (image.Image) image.Reset(device);
		// The distances can be read back (tools and tests look at them).
		image.Image = ImageBuilder()
		                  .Size(ZMinMaxWidth(width, level), ZMinMaxHeight(height, level))
		                  .Format(ZMinMaxFormat)
		                  .Usage(VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_STORAGE_BIT |
		                         VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT)
		                  .DebugName("VkRenderBuffers.SceneZMinMax")
		                  .Create(vk);
		image.View = ImageViewBuilder()
		                 .Image(image.Image.get(), ZMinMaxFormat)
		                 .DebugName("VkRenderBuffers.SceneZMinMaxView")
		                 .Create(vk);
	}
	// The descriptor sets name every level at each frame start, before any pass has drawn one:
	// the levels wait in the layouts the passes take them from.
	VkImageTransition transition;
	for (int level = 0; level < ZMinMaxLevels - 1; level++)
		transition.AddImage(&SceneZMinMax[level], VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, true);
	// The last level rests in the general layout, the one in which a shader can write it as a
	// storage image; the others are only readable between passes.
	transition.AddImage(&SceneZMinMax[ZMinMaxLevels - 1], VK_IMAGE_LAYOUT_GENERAL, true);
	transition.Execute(device->GetCommands()->GetDrawCommands());
}

// One record for each light tile of the picture. The counts are widened before they are
// multiplied, so the product is not limited to the range of int. The buffer is replaced directly,
// which relies on the wait in BeginFrame.
void VkRenderBuffers::CreateSceneLightTiles(int width, int height)
{
	const size_t tiles = size_t(LightTileCount(width)) * size_t(LightTileCount(height));
	SceneLightTiles = BufferBuilder()
	                      .Usage(VK_BUFFER_USAGE_STORAGE_BUFFER_BIT | VK_BUFFER_USAGE_TRANSFER_SRC_BIT,
	                             VMA_MEMORY_USAGE_GPU_ONLY)
	                      .Size(tiles * LightTileRecordSize)
	                      .DebugName("VkRenderBuffers.SceneLightTiles")
	                      .Create(device->GetDevice());
}

// Made on first request and kept with the level's image. The size comes from mWidth and mHeight,
// so it must not be called before BeginFrame has recorded them.
VulkanFramebuffer *VkRenderBuffers::GetZMinMaxFramebuffer(int level)
{
	VkImageResource &image = SceneZMinMax[level];
	if (!image.Framebuffer)
	{
		image.Framebuffer = FramebufferBuilder()
		                        .RenderPass(device->GetRenderPassManager()->GetZMinMaxRenderPass())
		                        .Size(ZMinMaxWidth(mWidth, level), ZMinMaxHeight(mHeight, level))
		                        .AddAttachment(image.View.get())
		                        .DebugName("VkRenderBuffers.ZMinMaxFramebuffer")
		                        .Create(device->GetDevice());
	}
	return image.Framebuffer.get();
}

// Turns the player's picture settings into the push constants of the present shader. Without
// applyGamma the grading fields keep their defaults, while dithering and the texture scale are set
// either way.
PresentUniforms MakePresentUniforms(bool applyGamma, bool screenshot, float screenWidth, float screenHeight,
                                    float bufferWidth, float bufferHeight, bool hdrSurface)
{
	PresentUniforms u;
	if (applyGamma)
	{
		// The clamp also keeps the division away from zero: a gamma of 0 counts as 0.1 and gives
		// 10.
		u.InvGamma = 1.0f / std::clamp(float(*vid_gamma), 0.1f, 4.0f);
		u.Contrast = std::clamp(float(*vid_contrast), 0.1f, 3.0f);
		u.Brightness = std::clamp(float(*vid_brightness), -0.8f, 0.8f);
		u.Saturation = std::clamp(float(*vid_saturation), -15.0f, 15.0f);
		u.GrayFormula = *gl_satformula;
	}
	// The highest value of a channel with that many bits: 8 gives 255, 10 gives 1023, and -1
	// stands for 255 as well. A depth of 0 gives 2^0 - 1 = 0, which PresentVariantFor takes as no
	// dithering.
	u.ColorScale =
	    *gl_dither_bpc == -1 ? 255.0f : std::ldexp(1.0f, std::clamp(int(*gl_dither_bpc), 0, 30)) - 1.0f;
	// The share of the buffer that the screen covers: 800 of 1024 columns give 0.78125. An empty
	// buffer gives 1 and no division by zero.
	u.UVScale[0] = bufferWidth > 0 ? screenWidth / bufferWidth : 1.0f;
	u.UVScale[1] = bufferHeight > 0 ? screenHeight / bufferHeight : 1.0f;
	if (!screenshot)
	{
		// The window's picture is turned upside down: a scale of -1 with an offset of 1 takes 0 to
		// 1 and 1 to 0. A screenshot keeps the row order of the pipeline image.
		u.UVScale[1] = -u.UVScale[1];
		u.UVOffset[1] = 1.0f;
	}
	// Only a graded picture on its way to an HDR window uses this mode; a screenshot lands in an
	// ordinary pipeline image.
	u.HdrMode = applyGamma && !screenshot && hdrSurface ? 1 : 0;
	return u;
}

// Picks the shader switches that these values need. Zero means that the shader would change no
// colour, and CanPresentByCopy and DrawCopiedPresent rely on exactly that to replace the draw by a
// copy. A new uniform that alters colours has to be tested here too. The grey formula is left out
// because it has no part in a saturation of 1.
int PresentVariantFor(const PresentUniforms &u)
{
	const bool graded = u.InvGamma != 1.0f || u.Contrast != 1.0f || u.Brightness != 0.0f ||
	                    u.Saturation != 1.0f || u.HdrMode != 0;
	return (graded ? PV_Graded : 0) | (u.ColorScale != 0.0f ? PV_Dithered : 0);
}

namespace
{
	// The 8 x 8 ordered-dither matrix, (m + 0.5) / 64 per texel.
	void MakeDitherPixels(float pixels[64])
	{
		for (int y = 0; y < 8; y++)
		{
			for (int x = 0; x < 8; x++)
			{
				// The low bits of x and y weigh the most, so neighbours differ strongly: (0,0)
				// gives 0, (1,0) gives 16, (0,1) gives 48 and (1,1) gives 32. Each of the six bits
				// of m comes from its own part of x and y, so the 64 values from 0 to 63 occur
				// once each, and the texels run from 0.0078125 to 0.9921875.
				const int m = 32 * (y % 2) + 16 * ((x % 2) ^ (y % 2)) + 8 * ((x / 2) % 2) +
				              4 * ((y / 2) % 2) + 2 * (y / 4) + (x / 4);
				pixels[y * 8 + x] = (float(m) + 0.5f) / 64.0f;
			}
		}
	}
} // namespace

// Uploads the dither matrix once and makes the objects that every present shares. The copy is only
// recorded here, into the transfer commands, and runs when those are submitted.
VkPostprocess::VkPostprocess(VulkanRenderDevice *device) : device(device)
{
	VulkanDevice *vk = device->GetDevice();
	float pixels[64];
	MakeDitherPixels(pixels);
	DitherTexture.Image = ImageBuilder()
	                          .Size(8, 8)
	                          .Format(VK_FORMAT_R32_SFLOAT)
	                          .Usage(VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT)
	                          .DebugName("VkPostprocess.DitherTexture")
	                          .Create(vk);
	DitherTexture.View = ImageViewBuilder()
	                         .Image(DitherTexture.Image.get(), VK_FORMAT_R32_SFLOAT)
	                         .DebugName("VkPostprocess.DitherView")
	                         .Create(vk);
	auto staging = BufferBuilder()
	                   .Size(sizeof(pixels))
	                   .Usage(VK_BUFFER_USAGE_TRANSFER_SRC_BIT, VMA_MEMORY_USAGE_CPU_ONLY)
	                   .DebugName("VkPostprocess.DitherStaging")
	                   .Create(vk);
	void *data = staging->Map(0, sizeof(pixels));
	if (data == nullptr) VulkanError("Could not map staging buffer");
	memcpy(data, pixels, sizeof(pixels));
	staging->Unmap();
	VulkanCommandBuffer *cmd = device->GetCommands()->GetTransferCommands();
	VkImageTransition().AddImage(&DitherTexture, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, true).Execute(cmd);
	VkBufferImageCopy region = {};
	region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
	region.imageExtent = {8, 8, 1};
	cmd->copyBufferToImage(staging->buffer, DitherTexture.Image->image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
	                       1, &region);
	VkImageTransition()
	    .AddImage(&DitherTexture, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, false)
	    .Execute(cmd);
	// The recorded copy reads the staging buffer later, so the buffer must outlive this
	// constructor; the delete list takes it over.
	device->GetCommands()->mUploadDeleteList->Add(std::move(staging));

	// Binding 0 is the picture and binding 1 the dither matrix, the order in which GetPresentSet
	// writes them.
	PresentSetLayout =
	    DescriptorSetLayoutBuilder()
	        .AddBinding(0, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1, VK_SHADER_STAGE_FRAGMENT_BIT)
	        .AddBinding(1, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1, VK_SHADER_STAGE_FRAGMENT_BIT)
	        .DebugName("VkPostprocess.PresentSetLayout")
	        .Create(vk);
	PresentPipelineLayout =
	    PipelineLayoutBuilder()
	        .AddSetLayout(PresentSetLayout.get())
	        .AddPushConstantRange(VK_SHADER_STAGE_FRAGMENT_BIT, 0, sizeof(PresentUniforms))
	        .DebugName("VkPostprocess.PresentPipelineLayout")
	        .Create(vk);
	// Two samplers a set, so 200 descriptors serve 100 sets. Only four sets are current at a time;
	// the rest is room for replaced ones that wait in the delete list.
	PresentPool = DescriptorPoolBuilder()
	                  .AddPoolSize(VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 200)
	                  .MaxSets(100)
	                  .DebugName("VkPostprocess.PresentPool")
	                  .Create(vk);
}

// Descriptor sets go before the pool they were allocated from, and the pipelines in PresentTargets
// before their layout.
VkPostprocess::~VkPostprocess()
{
	PPResources.reset();
	for (auto &fb : ScreenshotFramebuffer)
		fb.reset();
	PresentTargets.clear();
	for (auto &group : PresentSets)
		for (auto &entry : group)
			entry.Set.reset();
	PresentPool.reset();
	PresentPipelineLayout.reset();
	PresentSetLayout.reset();
}

VkPPResources *VkPostprocess::GetPPResources()
{
	if (!PPResources) PPResources = std::make_unique<VkPPResources>(device);
	return PPResources.get();
}

VkRenderBuffers *VkPostprocess::device_buffers()
{
	return device->GetBuffers();
}

// The image that is not current, as the target of the next pass. It is cleared first if it is new,
// and it becomes the current one only through SwapPipelineImages.
VkImageResource *VkPostprocess::GetNextImage()
{
	VkRenderBuffers *buffers = device_buffers();
	buffers->PreparePipelineImage(1 - mCurrentImage);
	return &buffers->PipelineImage[1 - mCurrentImage];
}

void VkPostprocess::SwapPipelineImages()
{
	mCurrentImage = 1 - mCurrentImage;
	device_buffers()->PreparePipelineImage(mCurrentImage);
}

// Drops the present pipelines while the render passes stay. Moving a pipeline out leaves an empty
// pointer, which GetPresentPipeline fills again at the next present; the old one lives on in the
// delete list for frames still running.
void VkPostprocess::ResetSwapChainTargets()
{
	for (auto &entry : PresentTargets)
	{
		for (auto &pipeline : entry.second.Pipeline)
			if (pipeline) device->GetCommands()->mFrameDeleteList->Add(std::move(pipeline));
	}
}

// Finds or makes the pass for a format, a destination and a way of loading. Clearing and covering
// passes accept the image in any layout and lose its contents; the keeping pass needs it in the
// colour attachment layout already, as DrawCopiedPresent prepares it. At the end of the pass the
// image is ready to be shown or, for a screenshot, to be sampled.
VulkanRenderPass *VkPostprocess::GetPresentPass(VkFormat format, bool toSwapChain, EPresentLoad load)
{
	PresentTarget &target = PresentTargets[{int(format), toSwapChain}];
	std::unique_ptr<VulkanRenderPass> &pass = load == EPresentLoad::Covering ? target.CoveringRenderPass
	                                          : load == EPresentLoad::Keep   ? target.KeepingRenderPass
	                                                                         : target.RenderPass;
	if (!pass)
	{
		// Load operations and layouts leave the passes compatible: one framebuffer and pipeline
		// serve them all.
		const VkAttachmentLoadOp op = load == EPresentLoad::Covering ? VK_ATTACHMENT_LOAD_OP_DONT_CARE
		                              : load == EPresentLoad::Keep   ? VK_ATTACHMENT_LOAD_OP_LOAD
		                                                             : VK_ATTACHMENT_LOAD_OP_CLEAR;
		pass = RenderPassBuilder()
		           .AddAttachment(format, VK_SAMPLE_COUNT_1_BIT, op, VK_ATTACHMENT_STORE_OP_STORE,
		                          load == EPresentLoad::Keep ? VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL
		                                                     : VK_IMAGE_LAYOUT_UNDEFINED,
		                          toSwapChain ? VK_IMAGE_LAYOUT_PRESENT_SRC_KHR
		                                      : VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL)
		           .AddSubpass()
		           .AddColorAttachmentRef(0, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL)
		           .AddExternalSubpassDependency(
		               VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT,
		               VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT, VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT,
		               VK_ACCESS_COLOR_ATTACHMENT_READ_BIT | VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT)
		           .DebugName("VkPostprocess.PresentRenderPass")
		           .Create(device->GetDevice());
	}
	return pass.get();
}

VulkanPipeline *VkPostprocess::GetPresentPipeline(VkFormat format, bool toSwapChain, int variant)
{
	VulkanRenderPass *pass = GetPresentPass(format, toSwapChain);
	PresentTarget &target = PresentTargets[{int(format), toSwapChain}];
	// The mask keeps the index within the table of variants.
	std::unique_ptr<VulkanPipeline> &pipeline = target.Pipeline[variant & PV_Full];
	if (!pipeline)
	{
		VkShaderProgram *program = device->GetShaderManager()->GetPresentProgram();
		pipeline = GraphicsPipelineBuilder()
		               .Cache(device->GetRenderPassManager()->GetCache())
		               .Layout(PresentPipelineLayout.get())
		               .RenderPass(pass)
		               .AddVertexShader(program->vert.get())
		               .AddFragmentShader(program->frag.get())
		               // The shader's Graded and Dithered switches (constant ids 0 and 1).
		               .FragmentConstant(0, (variant & PV_Graded) != 0 ? VK_TRUE : VK_FALSE)
		               .FragmentConstant(1, (variant & PV_Dithered) != 0 ? VK_TRUE : VK_FALSE)
		               .AddDynamicState(VK_DYNAMIC_STATE_VIEWPORT)
		               .AddDynamicState(VK_DYNAMIC_STATE_SCISSOR)
		               .DebugName("VkPostprocess.PresentPipeline")
		               .Create(device->GetDevice());
	}
	return pipeline.get();
}

// Draws the current picture into the box, either on the acquired swap chain image or, for a
// screenshot, into the other pipeline image, which then becomes the current one. A copied present
// announced through SetCopiedPresent takes a shortcut if it still fits. The commands are recorded
// into the draw commands and no submit happens here.
void VkPostprocess::DrawPresentTexture(const IntRect &box, bool applyGamma, bool screenshot)
{
	// A frame's own present finds the picture as its 2D layer left it (whole, or a copied
	// present's); a screenshot between frames needs it whole.
	if (screenshot) device->CompleteScreenPicture();
	VkRenderBuffers *buffers = device_buffers();
	device->GetRenderState()->EndRenderPass();
	if (!screenshot)
	{
		// The screen's shaders take the whole picture, the status bar, the menus and the title
		// screens as well: outside a level the view window is no part of what is shown.
		VkPPRenderState state(device);
		const IntRect whole = {0, 0, buffers->GetWidth(), buffers->GetHeight()};
		PostChain.CustomShaders.RunTarget(&state, "screen", whole, whole.width, whole.height);
	}
	VulkanCommandBuffer *cmd = device->GetCommands()->GetDrawCommands();
	// Fetched after the screen shaders, so that a swap of the pipeline images during their run is
	// taken into account.
	VkImageResource *input = GetCurrentImage();
	VkImageTransition().AddImage(input, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, false).Execute(cmd);

	VulkanDevice *vk = device->GetDevice();
	VkFormat format;
	VkFramebuffer framebuffer;
	int targetWidth, targetHeight;
	bool hdr = false;
	VkSwapChainManager *chain = device->GetSwapChainManager();
	VkImageResource *output = nullptr;
	if (!screenshot)
	{
		format = chain->SwapChain->Format().format;
		// The extended linear colour space marks an HDR window; any other is treated as standard
		// range.
		hdr = chain->SwapChain->Format().colorSpace == VK_COLOR_SPACE_EXTENDED_SRGB_LINEAR_EXT;
		const int index = chain->PresentImageIndex;
		auto &fb = chain->mPresentFramebuffers[index];
		const VkExtent2D extent = chain->SwapChain->ActualExtent();
		// One framebuffer for each swap chain image, made when that image is first acquired. It is
		// built with the default pass but serves the clearing, covering and keeping ones too.
		if (!fb)
		{
			fb = FramebufferBuilder()
			         .RenderPass(GetPresentPass(format, true))
			         .AddAttachment(chain->SwapChain->GetImageView(index))
			         .Size(int(extent.width), int(extent.height))
			         .DebugName("VkPostprocess.PresentFramebuffer")
			         .Create(vk);
		}
		framebuffer = fb->handle;
		targetWidth = int(extent.width);
		targetHeight = int(extent.height);
	}
	else
	{
		format = VkRenderBuffers::PipelineFormat;
		const int next = 1 - mCurrentImage;
		buffers->PreparePipelineImage(next);
		// These framebuffers hold views of the pipeline images. Another set of buffers or a new
		// generation means other views, so both framebuffers are retired through the delete list
		// and made again on demand.
		if (ScreenshotGeneration != buffers->Generation || ScreenshotBuffers != buffers)
		{
			ScreenshotBuffers = buffers;
			for (auto &fb : ScreenshotFramebuffer)
				device->GetCommands()->mFrameDeleteList->Add(std::move(fb));
			ScreenshotGeneration = buffers->Generation;
		}
		if (!ScreenshotFramebuffer[next])
		{
			ScreenshotFramebuffer[next] = FramebufferBuilder()
			                                  .RenderPass(GetPresentPass(format, false))
			                                  .AddAttachment(buffers->PipelineImage[next].View.get())
			                                  .Size(buffers->GetWidth(), buffers->GetHeight())
			                                  .DebugName("VkPostprocess.ScreenshotFramebuffer")
			                                  .Create(vk);
		}
		framebuffer = ScreenshotFramebuffer[next]->handle;
		targetWidth = buffers->GetWidth();
		targetHeight = buffers->GetHeight();
		output = &buffers->PipelineImage[next];
	}

	const PresentUniforms uniforms = MakePresentUniforms(
	    applyGamma, screenshot, float(device->screenArea.width), float(device->screenArea.height),
	    float(buffers->GetWidth()), float(buffers->GetHeight()), hdr);

	// A picture shrunk to fit the window is filtered, or whole rows and columns would drop out;
	// one magnified is filtered only when the player asks for it.
	VulkanDescriptorSet *set = GetPresentSet(buffers, mCurrentImage, V_UseLinearScaling());

	// Opaque black: the other channels are zero from the initialiser.
	VkClearValue clear = {};
	clear.color.float32[3] = 1.0f;
	auto begin = MakeVkStruct<VkRenderPassBeginInfo>(VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO);
	// The clear shows only in the letterbox bars: a picture over the whole target needs none.
	const bool covering =
	    box.x <= 0 && box.y <= 0 && box.x + box.width >= targetWidth && box.y + box.height >= targetHeight;
	if (!screenshot && mCopied.Active)
	{
		// Cleared before the attempt, so an announcement counts for one present whether or not the
		// copy succeeds.
		mCopied.Active = false;
		if (DrawCopiedPresent(cmd, box, set, uniforms)) return;
		// The chain was remade at the acquire after all (out of date): the picture is presented
		// as it stands, whole outside the rectangles again from the next frame on. It cannot be
		// completed here, after the frame's render state has ended.
	}
	// A present by drawing leaves the saved rectangles out of step with the window, so the next
	// copied present must not restore them. A screenshot does not touch the window and leaves them
	// valid.
	if (!screenshot) mKeptParts.Valid = false;
	begin.renderPass =
	    GetPresentPass(format, !screenshot, covering ? EPresentLoad::Covering : EPresentLoad::Clear)->handle;
	begin.framebuffer = framebuffer;
	begin.renderArea.extent = {uint32_t(targetWidth), uint32_t(targetHeight)};
	begin.clearValueCount = 1;
	begin.pClearValues = &clear;
	cmd->beginRenderPass(begin);
	// With the variants switched off, the shader with both switches on serves every case.
	const int variant = PresentVariants ? PresentVariantFor(uniforms) : int(PV_Full);
	cmd->bindPipeline(VK_PIPELINE_BIND_POINT_GRAPHICS,
	                  GetPresentPipeline(format, !screenshot, variant)->handle);
	cmd->bindDescriptorSet(VK_PIPELINE_BIND_POINT_GRAPHICS, PresentPipelineLayout->handle, 0, set);
	cmd->pushConstants(PresentPipelineLayout->handle, VK_SHADER_STAGE_FRAGMENT_BIT, 0,
	                   sizeof(PresentUniforms), &uniforms);
	// The viewport stretches the picture over the box. It may start left of or above the target,
	// while a scissor offset may not be negative: a box at x = -10 gives a viewport at -10 and a
	// scissor at 0. Empty sizes are raised to 1, since Vulkan wants a viewport width above zero.
	VkViewport viewport = {
	    float(box.x), float(box.y), float(std::max(box.width, 1)), float(std::max(box.height, 1)),
	    0.0f,         1.0f};
	cmd->setViewport(0, 1, &viewport);
	VkRect2D scissor = {
	    {std::max(box.x, 0), std::max(box.y, 0)},
	    {uint32_t(std::clamp(box.width, 1, targetWidth)), uint32_t(std::clamp(box.height, 1, targetHeight))}};
	cmd->setScissor(0, 1, &scissor);
	// Three vertices without a vertex buffer: the vertex shader makes the positions from the
	// vertex index.
	cmd->draw(3, 1, 0, 0);
	cmd->endRenderPass();

	if (output != nullptr)
	{
		// The render pass changed the layout by itself, so the tracked one is set by hand;
		// otherwise the next transition would start from a wrong old layout.
		output->Layout = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
		mCurrentImage = 1 - mCurrentImage;
	}
}

// Returns the cached descriptor set for one pipeline image, or writes a new one when the buffers,
// their generation or the filter differ from those it was made for. The save picture's buffers
// have slots of their own, so that saving does not push out the screen's sets.
VulkanDescriptorSet *VkPostprocess::GetPresentSet(VkRenderBuffers *buffers, int image, bool linear)
{
	// Only the pair of buffers and a new size (a new generation) replace the pipeline images; the
	// dither texture and the two samplers live as long as this.
	PresentSet &entry = PresentSets[buffers == device->GetSaveBuffers() ? 1 : 0][image & 1];
	if (entry.Set && entry.Buffers == buffers && entry.Generation == buffers->Generation &&
	    entry.Linear == linear)
		return entry.Set.get();
	// An earlier frame still in flight may have bound the old set.
	if (entry.Set) device->GetCommands()->mFrameDeleteList->Add(std::move(entry.Set));
	entry.Set = PresentPool->Allocate(PresentSetLayout.get());
	entry.Set->SetDebugName("VkPostprocess.PresentSet");
	PresentSetsMade++;
	WriteDescriptors()
	    .AddCombinedImageSampler(entry.Set.get(), 0, buffers->PipelineImage[image & 1].View.get(),
	                             device->GetSamplerManager()->Get(linear),
	                             VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL)
	    .AddCombinedImageSampler(entry.Set.get(), 1, DitherTexture.View.get(),
	                             device->GetSamplerManager()->GetNearestRepeat(),
	                             VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL)
	    .Execute(device->GetDevice());
	entry.Buffers = buffers;
	entry.Generation = buffers->Generation;
	entry.Linear = linear;
	return entry.Set.get();
}

// Whether the next present could be a plain copy with the same result as the draw. That takes a
// swap chain that accepts transfers, the same byte order, one size for everything from the canvas
// to the window, neutral picture settings and no custom "screen" shader. It is a forecast made
// before the present, so DrawCopiedPresent checks again what may have changed since.
bool VkPostprocess::CanPresentByCopy(int texelBytes)
{
	VkSwapChainManager *chain = device->GetSwapChainManager();
	VkRenderBuffers *buffers = device_buffers();
	// A chain remade at the acquire may take another format or size.
	if (chain == nullptr || !chain->SwapChain || chain->NeedsRemaking() ||
	    !chain->SwapChain->TransferTarget())
		return false;
	const VkSurfaceFormatKHR format = chain->SwapChain->Format();
	// The canvas's bytes are blue, green, red, alpha; a paletted one is turned into them.
	if (format.format != VK_FORMAT_B8G8R8A8_UNORM || format.colorSpace != VK_COLOR_SPACE_SRGB_NONLINEAR_KHR ||
	    (texelBytes != 1 && texelBytes != 4))
		return false;
	const int w = buffers->GetWidth(), h = buffers->GetHeight();
	const IntRect &box = device->windowPicture, &area = device->screenArea;
	// The chain keeps the size it was made at until it is remade, which may lag the window's.
	const VkExtent2D extent = chain->SwapChain->ActualExtent();
	// A copy can neither scale nor move the picture nor leave bars: a window one pixel wider than
	// the buffers already needs the draw.
	if (int(extent.width) != w || int(extent.height) != h || device->GetClientWidth() != w ||
	    device->GetClientHeight() != h || box.x != 0 || box.y != 0 || box.width != w || box.height != h ||
	    area.x != 0 || area.y != 0 || area.width != w || area.height != h || device->Width != w ||
	    device->Height != h)
		return false;
	// The sizes are all equal by now and HDR has been ruled out, so the result depends on the
	// settings alone. Dithering counts as well: the default scale of 255 for -1 is enough to
	// forbid the copy.
	const PresentUniforms uniforms =
	    MakePresentUniforms(true, false, float(w), float(h), float(w), float(h), false);
	return PresentVariantFor(uniforms) == 0 && !PostChain.CustomShaders.RunsTarget("screen");
}

// Announces that the next window present copies a canvas image, or the buffer when the canvas is
// null, and draws only the given rectangles from the pipeline image. The pointers are stored as
// they are, so both objects must last until that present. A null kept array means that nothing is
// to be saved or restored.
void VkPostprocess::SetCopiedPresent(VulkanImage *canvas, VulkanBuffer *buffer, const IntRect *rects,
                                     int count, const bool *kept)
{
	mCopied.Active = true;
	mCopied.Keeping = kept != nullptr;
	// The flags are set for the whole array, so none from an earlier and longer list survives.
	for (int i = 0; i < MaxCopiedRects; i++)
		mCopied.Kept[i] = kept != nullptr && i < count && kept[i];
	mCopied.Canvas = canvas;
	mCopied.Buffer = buffer;
	mCopied.Count = std::clamp(count, 0, MaxCopiedRects);
	std::copy(rects, rects + mCopied.Count, mCopied.Rects);
}

// Copies the canvas over the whole window image, puts back the rectangles that have not changed,
// draws the others from the pipeline image and saves those for the next present. It returns false
// before recording any command, so the caller can still present by drawing.
bool VkPostprocess::DrawCopiedPresent(VulkanCommandBuffer *cmd, const IntRect &box, VulkanDescriptorSet *set,
                                      const PresentUniforms &uniforms)
{
	VkSwapChainManager *chain = device->GetSwapChainManager();
	VkRenderBuffers *buffers = device_buffers();
	const VkExtent2D extent = chain->SwapChain->ActualExtent();
	const int w = buffers->GetWidth(), h = buffers->GetHeight();
	const VkFormat format = chain->SwapChain->Format().format;
	if (format != VK_FORMAT_B8G8R8A8_UNORM || !chain->SwapChain->TransferTarget() || int(extent.width) != w ||
	    int(extent.height) != h || box.x != 0 || box.y != 0 || box.width != w || box.height != h ||
	    PresentVariantFor(uniforms) != 0)
		return false;
	// Whatever this present does, the kept parts hold the window's pixels only once it is done.
	const bool keep = mCopied.Keeping && chain->SwapChain->TransferSource();
	int restored = 0;
	for (int i = 0; i < mCopied.Count; i++)
	{
		// A rectangle counts as kept only if the caller says so and the saved pixels are still
		// good. With three rectangles flagged yes, yes, no, two are restored and one is drawn;
		// after an ordinary present all three are drawn.
		mCopied.Kept[i] = mCopied.Kept[i] && keep && mKeptParts.Valid;
		restored += mCopied.Kept[i] ? 1 : 0;
	}
	// Invalid until this present has finished its work, so each early way out leaves a cautious
	// answer.
	mKeptParts.Valid = false;
	const int index = chain->PresentImageIndex;
	VkImage target = chain->SwapChain->GetImage(index)->image;
	// After the acquire's wait, which holds the colour output stage back.
	PipelineBarrier()
	    .AddImage(target, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 0,
	              VK_ACCESS_TRANSFER_WRITE_BIT, VK_IMAGE_ASPECT_COLOR_BIT)
	    .Execute(cmd, VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT);
	const VkImageSubresourceLayers layers = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
	if (mCopied.Canvas != nullptr)
	{
		VkImageCopy region = {};
		region.srcSubresource = layers;
		region.dstSubresource = layers;
		region.extent = {uint32_t(w), uint32_t(h), 1};
		// The canvas is expected in the general layout; no barrier for it is recorded here.
		cmd->copyImage(mCopied.Canvas->image, VK_IMAGE_LAYOUT_GENERAL, target,
		               VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &region);
	}
	else
	{
		VkBufferImageCopy region = {};
		region.imageSubresource = layers;
		region.imageExtent = {uint32_t(w), uint32_t(h), 1};
		cmd->copyBufferToImage(mCopied.Buffer->buffer, target, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1,
		                       &region);
	}
	if (restored > 0)
	{
		// The rectangles are written over the canvas just copied.
		PipelineBarrier()
		    .AddImage(target, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
		              VK_ACCESS_TRANSFER_WRITE_BIT, VK_ACCESS_TRANSFER_WRITE_BIT, VK_IMAGE_ASPECT_COLOR_BIT)
		    .Execute(cmd, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT);
		CopyKeptParts(cmd, target, true);
		// With every rectangle restored the saved pixels still match the window. Otherwise the
		// part drawn below has to be saved first.
		mKeptParts.Valid = restored == mCopied.Count;
	}
	// Nothing is left to draw, also when there were no rectangles at all, so the image goes
	// straight to the present layout without a render pass.
	if (mCopied.Count == restored)
	{
		PipelineBarrier()
		    .AddImage(target, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_IMAGE_LAYOUT_PRESENT_SRC_KHR,
		              VK_ACCESS_TRANSFER_WRITE_BIT, 0, VK_IMAGE_ASPECT_COLOR_BIT)
		    .Execute(cmd, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT);
		return true;
	}
	PipelineBarrier()
	    .AddImage(target, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL,
	              VK_ACCESS_TRANSFER_WRITE_BIT,
	              VK_ACCESS_COLOR_ATTACHMENT_READ_BIT | VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT,
	              VK_IMAGE_ASPECT_COLOR_BIT)
	    .Execute(cmd, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT);
	auto begin = MakeVkStruct<VkRenderPassBeginInfo>(VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO);
	// The keeping pass loads the image, since the copied canvas must survive around the
	// rectangles.
	begin.renderPass = GetPresentPass(format, true, EPresentLoad::Keep)->handle;
	// DrawPresentTexture has made this framebuffer for the same index before it calls here.
	begin.framebuffer = chain->mPresentFramebuffers[index]->handle;
	begin.renderArea.extent = extent;
	cmd->beginRenderPass(begin);
	cmd->bindPipeline(VK_PIPELINE_BIND_POINT_GRAPHICS, GetPresentPipeline(format, true, 0)->handle);
	cmd->bindDescriptorSet(VK_PIPELINE_BIND_POINT_GRAPHICS, PresentPipelineLayout->handle, 0, set);
	cmd->pushConstants(PresentPipelineLayout->handle, VK_SHADER_STAGE_FRAGMENT_BIT, 0,
	                   sizeof(PresentUniforms), &uniforms);
	// The viewport spans the whole window for each rectangle and only the scissor changes, so
	// every pixel samples the same place of the picture as in a full present.
	VkViewport viewport = {0.0f, 0.0f, float(w), float(h), 0.0f, 1.0f};
	cmd->setViewport(0, 1, &viewport);
	for (int i = 0; i < mCopied.Count; i++)
	{
		const IntRect &r = mCopied.Rects[i];
		if (mCopied.Kept[i]) continue;
		VkRect2D scissor = {{r.x, r.y}, {uint32_t(r.width), uint32_t(r.height)}};
		cmd->setScissor(0, 1, &scissor);
		cmd->draw(3, 1, 0, 0);
	}
	cmd->endRenderPass();
	if (keep)
	{
		// The render pass ended in the present layout, so the image is taken from there, read, and
		// put back before it is shown.
		PipelineBarrier()
		    .AddImage(target, VK_IMAGE_LAYOUT_PRESENT_SRC_KHR, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
		              VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT, VK_ACCESS_TRANSFER_READ_BIT,
		              VK_IMAGE_ASPECT_COLOR_BIT)
		    .Execute(cmd, VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT);
		// Only the rectangles just drawn are saved; the restored ones are in the buffer already.
		CopyKeptParts(cmd, target, false);
		PipelineBarrier()
		    .AddImage(target, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, VK_IMAGE_LAYOUT_PRESENT_SRC_KHR,
		              VK_ACCESS_TRANSFER_READ_BIT, 0, VK_IMAGE_ASPECT_COLOR_BIT)
		    .Execute(cmd, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT);
		mKeptParts.Valid = mKeptParts.Buffer != nullptr;
	}
	return true;
}

// Copies rectangles between the window image and the buffer of saved pixels. With restore set it
// takes those marked as kept and writes them to the image; without it, it takes the others and
// reads them from the image. The image must already be in the matching transfer layout.
void VkPostprocess::CopyKeptParts(VulkanCommandBuffer *cmd, VkImage target, bool restore)
{
	VkBufferImageCopy regions[MaxCopiedRects] = {};
	VkRenderBuffers *buffers = device_buffers();
	const int w = buffers->GetWidth(), h = buffers->GetHeight();
	// Each rectangle at its place in a picture's layout: only the pages it touches are written.
	const VkDeviceSize offset = VkDeviceSize(w) * VkDeviceSize(h) * 4;
	uint32_t used = 0;
	for (int i = 0; i < mCopied.Count; i++)
	{
		const IntRect &r = mCopied.Rects[i];
		if (mCopied.Kept[i] != restore) continue;
		VkBufferImageCopy &region = regions[used++];
		// In a picture 1920 wide, a rectangle at (100, 10) starts at (10 * 1920 + 100) * 4 =
		// 77200. The row length below makes its next row start 1920 pixels further on, so the
		// place depends on the position and not on the order of the list.
		region.bufferOffset = (VkDeviceSize(r.y) * VkDeviceSize(w) + VkDeviceSize(r.x)) * 4;
		region.bufferRowLength = uint32_t(w);
		region.bufferImageHeight = uint32_t(h);
		region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
		region.imageOffset = {r.x, r.y, 0};
		region.imageExtent = {uint32_t(r.width), uint32_t(r.height), 1};
	}
	// Only saving may make the buffer, as a new one holds nothing to restore. The old one is
	// retired through the delete list because an earlier frame may still read it.
	if (!restore && (!mKeptParts.Buffer || mKeptParts.Size != size_t(offset)))
	{
		if (mKeptParts.Buffer) device->GetCommands()->mFrameDeleteList->Add(std::move(mKeptParts.Buffer));
		mKeptParts.Buffer = BufferBuilder()
		                        .Size(size_t(offset))
		                        .Usage(VK_BUFFER_USAGE_TRANSFER_SRC_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT,
		                               VMA_MEMORY_USAGE_GPU_ONLY)
		                        .DebugName("VkPostprocess.KeptParts")
		                        .Create(device->GetDevice());
		mKeptParts.Size = size_t(offset);
	}
	// Vulkan does not accept a copy with no regions, and a buffer of another size has another row
	// layout.
	if (!mKeptParts.Buffer || mKeptParts.Size != size_t(offset) || used == 0) return;
	if (restore)
		cmd->copyBufferToImage(mKeptParts.Buffer->buffer, target, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, used,
		                       regions);
	else
		cmd->copyImageToBuffer(target, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, mKeptParts.Buffer->buffer, used,
		                       regions);
}

// Copies the current picture into another image, scaled to its size, and leaves that image in the
// layout the caller names. Its previous contents are lost.
void VkPostprocess::BlitCurrentToImage(VkImageResource *dest, VkImageLayout finalLayout)
{
	// Completing the picture comes first, and the render pass is ended after it because a blit is
	// not allowed inside one.
	device->CompleteScreenPicture();
	device->GetRenderState()->EndRenderPass();
	VulkanCommandBuffer *cmd = device->GetCommands()->GetDrawCommands();
	VkImageResource *src = GetCurrentImage();
	VkImageTransition()
	    .AddImage(src, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, false)
	    .AddImage(dest, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, true)
	    .Execute(cmd);
	VkImageBlit blit = {};
	blit.srcOffsets[1] = {src->Image->width, src->Image->height, 1};
	blit.srcSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
	blit.dstOffsets[1] = {dest->Image->width, dest->Image->height, 1};
	blit.dstSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
	const bool sameSize =
	    blit.srcOffsets[1].x == blit.dstOffsets[1].x && blit.srcOffsets[1].y == blit.dstOffsets[1].y;
	// At equal sizes each pixel meets its counterpart and the nearest filter copies it unchanged;
	// linear filtering is for real scaling only.
	cmd->blitImage(src->Image->image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, dest->Image->image,
	               VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &blit,
	               sameSize ? VK_FILTER_NEAREST : VK_FILTER_LINEAR);
	VkImageTransition().AddImage(dest, finalLayout, false).Execute(cmd);
}

// The path for a scene that the callback itself puts into the current picture; the hardware
// renderer's scene goes through PostProcessHardwareScene. Without a callback only the second stage
// runs.
void VkPostprocess::PostProcessScene(int fixedcm, float flash,
                                     const std::function<void()> &afterBloomDrawEndScene2D)
{
	// The canvas is drawn by the callback, so the first stage has nothing of the scene to read:
	// the overlay and the second stage run over the picture.
	VulkanCommandBuffer *cmd = device->GetCommands()->GetDrawCommands();
	device->GetCommands()->PushGroup(cmd, "postprocess");
	if (afterBloomDrawEndScene2D) afterBloomDrawEndScene2D();
	RenderStage2(fixedcm, flash);
	device->GetCommands()->PopGroup(cmd);
}

// Runs the last effects over the whole picture, after the overlay callback, so they change what
// the callback drew as well.
void VkPostprocess::RenderStage2(int fixedcm, float flash)
{
	VkPPRenderState state(device);
	VkRenderBuffers *buffers = device_buffers();
	PostChain.RenderStage2(&state, IntRect{0, 0, buffers->GetWidth(), buffers->GetHeight()}, fixedcm, flash,
	                       HookArea());
}

// The part of the picture that holds the 3D view, passed to both stages beside the full size.
IntRect VkPostprocess::HookArea()
{
	VkRenderBuffers *buffers = device_buffers();
	// The save picture's buffers hold the view alone; the screen's hold it where the view window
	// puts it, beside the status bar.
	if (buffers != device->GetScreenBuffers()) return {0, 0, buffers->GetWidth(), buffers->GetHeight()};
	return device->sceneArea;
}

// Brings the rendered scene into the current pipeline image and runs the first stage, the overlay
// callback and the second stage in that order. What the callback draws is therefore left alone by
// the first stage and changed by the second.
void VkPostprocess::PostProcessHardwareScene(int fixedcm, float flash,
                                             const std::function<void()> &afterBloomDrawEndScene2D)
{
	device->GetRenderState()->EndRenderPass();
	VulkanCommandBuffer *cmd = device->GetCommands()->GetDrawCommands();
	device->GetCommands()->PushGroup(cmd, "postprocess");
	VkRenderBuffers *buffers = device_buffers();
	// The scene replaces the whole image, which is why its old contents are discarded in the
	// transition below.
	VkImageResource *dest = GetCurrentImage();
	VkImageTransition()
	    .AddImage(&buffers->SceneColor, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, false)
	    .AddImage(dest, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, true)
	    .Execute(cmd);
	const VkImageSubresourceLayers layers = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
	const int w = buffers->GetWidth(), h = buffers->GetHeight();
	// The scene and the pipeline images share their format and size: a multisampled scene is
	// resolved straight into the picture, and a single-sampled one copied, which on a software
	// device is a plain copy of memory where a blit would be a draw.
	static_assert(VkRenderBuffers::SceneColorFormat == VkRenderBuffers::PipelineFormat);
	// A resolve needs a source with several samples and a plain copy needs equal sample counts, so
	// neither command could serve both cases.
	if (buffers->GetSceneSamples() > 1)
	{
		VkImageResolve region = {};
		region.srcSubresource = layers;
		region.dstSubresource = layers;
		region.extent = {uint32_t(w), uint32_t(h), 1};
		vkCmdResolveImage(cmd->buffer, buffers->SceneColor.Image->image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
		                  dest->Image->image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &region);
	}
	else
	{
		VkImageCopy region = {};
		region.srcSubresource = layers;
		region.dstSubresource = layers;
		region.extent = {uint32_t(w), uint32_t(h), 1};
		cmd->copyImage(buffers->SceneColor.Image->image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
		               dest->Image->image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &region);
	}
	// The scene's colour image returns to its resting layout at once, so that later drawing finds
	// it as an attachment.
	VkImageTransition()
	    .AddImage(&buffers->SceneColor, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, false)
	    .Execute(cmd);
	{
		VkPPRenderState state(device);
		PostChain.RenderStage1(&state, fixedcm, w, h, HookArea());
	}
	if (afterBloomDrawEndScene2D) afterBloomDrawEndScene2D();
	RenderStage2(fixedcm, flash);
	device->GetCommands()->PopGroup(cmd);
}

// Puts the scene images back into the layouts the scene passes expect. With undefinedSrcLayout the
// contents may be discarded, which suits the start of a new picture; a pass that has only read
// them must give false. It does nothing before the scene images exist.
void VkPostprocess::ImageTransitionScene(bool undefinedSrcLayout)
{
	device->GetRenderState()->EndRenderPass();
	VkRenderBuffers *buffers = device_buffers();
	if (!buffers->SceneColor.Image) return;
	VkImageTransition transition;
	transition.AddImage(&buffers->SceneColor, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, undefinedSrcLayout)
	    .AddImage(&buffers->SceneFog, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, undefinedSrcLayout)
	    .AddImage(&buffers->SceneNormal, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, undefinedSrcLayout)
	    .AddImage(&buffers->SceneDepthStencil, VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL,
	              undefinedSrcLayout)
	    .AddImage(&buffers->SceneLinearDepth, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, undefinedSrcLayout)
	    .Execute(device->GetCommands()->GetDrawCommands());
}

// The pass reads the scene's depth and so moves images out of their attachment layouts; the
// transition afterwards lets scene drawing go on with the contents intact.
void VkPostprocess::RenderLinearDepth()
{
	VkPPRenderState state(device);
	VkRenderBuffers *buffers = device_buffers();
	PostChain.LinearDepth.Render(&state, buffers->GetWidth(), buffers->GetHeight());
	ImageTransitionScene(false);
}

// Renders the shadow map and makes it readable for the shaders that light the scene, so it has to
// come before the draws that sample it.
void VkPostprocess::UpdateShadowMap(int nodesCount)
{
	VkPPRenderState state(device);
	PostChain.ShadowMapPass.Render(&state, nodesCount);
	VkImageTransition()
	    .AddImage(device->GetTextureManager()->GetShadowmap(), VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL,
	              false)
	    .Execute(device->GetCommands()->GetDrawCommands());
}

// Works on the scene images at full size and then, like RenderLinearDepth, returns them to drawing
// with their contents kept.
void VkPostprocess::AmbientOccludeScene(float m5)
{
	VkPPRenderState state(device);
	VkRenderBuffers *buffers = device_buffers();
	PostChain.AmbientOcclusion.Render(&state, buffers->GetWidth(), buffers->GetHeight(), m5);
	ImageTransitionScene(false);
}
