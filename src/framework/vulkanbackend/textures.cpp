// Image resources and their layout changes, hardware textures, samplers, the texture manager and
// the bindless descriptor array.
#include "framework/vulkanbackend/textures.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>

#include "framework/console/cvars.h"
#include "framework/console/enginehooks.h"
#include "framework/textures/canvastexture.h"
#include "framework/textures/texturehooks.h"
#include "framework/textures/wrappertexture.h"
#include "framework/vulkanbackend/buffers.h"
#include "framework/vulkanbackend/commandbuffer.h"
#include "framework/vulkanbackend/levelmesh.h"
#include "framework/vulkanbackend/postprocess.h"
#include "framework/vulkanbackend/renderdevice.h"
#include "framework/textures/gametexture.h"
#include "framework/utility/printf.h"
#include "vulkan/vulkanerror.h"

// The two filter settings are read in CreateSamplers, so a change shows once SetTextureFilterMode
// rebuilds the table. The shadow map's width is compared with its setting in CheckShadowmap.
EXTERN_CVAR(Int, gl_texture_filter);
EXTERN_CVAR(Float, gl_texture_filter_anisotropic);
EXTERN_CVAR(Int, gl_shadowmap_quality);

// Users go before what they use: framebuffers refer to views and views to the image. Everything is
// destroyed at once here, so the GPU must be done with it; a resource that recorded commands may
// still use goes through Reset instead.
VkImageResource::~VkImageResource()
{
	RSFramebuffers.clear();
	Framebuffer.reset();
	DepthOnlyView.reset();
	View.reset();
	Image.reset();
}

// Empties the resource for reuse in the destructor's order, but hands the objects to the current
// frame's delete list, since commands already recorded may still name them.
void VkImageResource::Reset(VulkanRenderDevice *device)
{
	// The layout must fall back together with the image. VkImageTransition::AddImage skips an
	// image whose Layout equals the target, so a value left from the old image would leave the
	// next one without its first transition.
	Layout = VK_IMAGE_LAYOUT_UNDEFINED;
	// Colour is the default aspect; a depth image sets its own mask again after each Reset, as
	// GetDepthStencil does.
	AspectMask = VK_IMAGE_ASPECT_COLOR_BIT;
	VkDeleteList *list = device->GetCommands()->mFrameDeleteList.get();
	list->Add(std::move(Framebuffer));
	for (auto &entry : RSFramebuffers)
		list->Add(std::move(entry.second));
	// The moved-from entries are dropped too, or a later lookup would find an empty framebuffer
	// under its old key.
	RSFramebuffers.clear();
	list->Add(std::move(DepthOnlyView));
	list->Add(std::move(View));
	list->Add(std::move(Image));
}

namespace
{
	// What an image in a layout was last used for (as the old layout) or is next used for (as the
	// new one). A general image is the CPU's (the software canvas, written before the submission
	// that reads it) or a storage image whose users order their own barriers.
	bool LayoutMasks(VkImageLayout layout, bool source, VkAccessFlags &access, VkPipelineStageFlags &stage)
	{
		// Access and stage come back through the references, and the result says whether the
		// layout has a row for this direction. On false the two wrappers below raise the error.
		switch (layout)
		{
		case VK_IMAGE_LAYOUT_UNDEFINED:
			// Old contents may be dropped; nothing can be asked to be undefined.
			access = 0;
			stage = VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT;
			// Valid as an old layout only: with `source` false the same row reports failure, so a
			// transition into UNDEFINED ends in DstLayoutMasks' error.
			return source;
		case VK_IMAGE_LAYOUT_GENERAL:
			access = 0;
			stage = VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT;
			return true;
		case VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL:
			access = VK_ACCESS_COLOR_ATTACHMENT_READ_BIT | VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT;
			stage = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
			return true;
		case VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL:
			access =
			    VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_READ_BIT | VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT;
			// Depth may be tested and written before or after the fragment shader, so a barrier
			// has to cover both stages.
			stage = VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT | VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT;
			return true;
		case VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL:
			access = VK_ACCESS_SHADER_READ_BIT;
			// Readers are taken to be fragment shaders. A vertex or compute shader that samples
			// the image is not covered by this stage and needs a barrier of its own.
			stage = VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT;
			return true;
		case VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL:
			access = VK_ACCESS_TRANSFER_READ_BIT;
			stage = VK_PIPELINE_STAGE_TRANSFER_BIT;
			return true;
		case VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL:
			access = VK_ACCESS_TRANSFER_WRITE_BIT;
			stage = VK_PIPELINE_STAGE_TRANSFER_BIT;
			return true;
		default:
			// The swap chain's images and read-only depth go through their render passes.
			return false;
		}
	}
} // namespace

void VkImageTransition::SrcLayoutMasks(VkImageLayout layout, VkAccessFlags &access,
                                       VkPipelineStageFlags &stage)
{
	if (!LayoutMasks(layout, true, access, stage)) VulkanError("Unimplemented src image layout transition\n");
}

void VkImageTransition::DstLayoutMasks(VkImageLayout layout, VkAccessFlags &access,
                                       VkPipelineStageFlags &stage)
{
	if (!LayoutMasks(layout, false, access, stage))
		VulkanError("Unimplemented dst image layout transition\n");
}

// Adds one image to a batch that Execute later sends as a single barrier; the returned reference
// lets calls be chained. The layout is tracked for the image as a whole, so naming just some mip
// levels still marks all of it as moved.
VkImageTransition &VkImageTransition::AddImage(VkImageResource *image, VkImageLayout targetLayout,
                                               bool undefinedSrcLayout, int baseMipLevel, int levelCount)
{
	// Nothing is recorded for an image that is already there, even with undefinedSrcLayout. Two
	// writes in a row in one layout therefore get no ordering from this class, which is why
	// CreateLightmap issues its own barrier between its clear and its copy.
	if (image->Layout == targetLayout) return *this;
	VkAccessFlags srcAccess, dstAccess;
	VkPipelineStageFlags srcStage, dstStage;
	// The table is read for the layout the image is in even when its contents are dropped.
	SrcLayoutMasks(image->Layout, srcAccess, srcStage);
	DstLayoutMasks(targetLayout, dstAccess, dstStage);
	// Passing UNDEFINED lets the driver discard the contents, while the access and stage above
	// still come from the real layout, so earlier work on the image is waited for all the same.
	const VkImageLayout srcLayout = undefinedSrcLayout ? VK_IMAGE_LAYOUT_UNDEFINED : image->Layout;
	barrier.AddImage(image->Image.get(), srcLayout, targetLayout, srcAccess, dstAccess, image->AspectMask,
	                 baseMipLevel, levelCount);
	// The batch shares one pair of stage masks, the union over its images. One image leaving a
	// colour attachment and another leaving a transfer make the whole barrier wait for both
	// stages.
	srcStageMask |= srcStage;
	dstStageMask |= dstStage;
	needbarrier = true;
	// The new layout is noted now, not in Execute. The batch must therefore be executed before any
	// command that relies on it, and a batch that is built and dropped leaves Layout wrong.
	image->Layout = targetLayout;
	return *this;
}

// If each image was already in its layout the masks are still empty and there is nothing to order,
// so no barrier command is recorded.
void VkImageTransition::Execute(VulkanCommandBuffer *cmd)
{
	if (needbarrier) barrier.Execute(cmd, srcStageMask, dstStageMask);
}

// ---- hardware textures ----

VkHardwareTexture::VkHardwareTexture(VulkanRenderDevice *device, int numchannels)
    : Device(device), TexelSize(numchannels == 1 ? 1 : 4)
{
	// The manager's list lets its Deinit reset and detach textures owned elsewhere before the
	// device goes. TexelSize starts as 1 for one channel and 4 for any other count.
	Device->GetTextureManager()->AddTexture(this);
}

// A texture that VkTextureManager::Deinit has detached was already emptied and taken off the list
// there, so nothing is left to do. Otherwise the images go first, while the device can still be
// reached.
VkHardwareTexture::~VkHardwareTexture()
{
	if (Device != nullptr)
	{
		Reset();
		Device->GetTextureManager()->RemoveTexture(this);
	}
}

// Returns the texture to the state of one never filled, keeping its place in the manager's list.
// It can be filled again afterwards by an upload, AllocateBuffer or one of the canvas methods.
void VkHardwareTexture::Reset()
{
	if (Device == nullptr) return;
	// A picture presented by copying this canvas can no longer be made whole from it.
	Device->ForgetPictureCanvas(this);
	// Unmapping needs the image, so it comes before the image moves to the delete list. A pointer
	// that MapBuffer gave out earlier is invalid from here on.
	if (mappedSWFB != nullptr)
	{
		mImage.Image->Unmap();
		mappedSWFB = nullptr;
	}
	if (mImage.Image)
	{
		mImage.Reset(Device);
		Device->TextureImagesChanged();
	}
	if (mDepthStencil.Image) mDepthStencil.Reset(Device);
	Width = Height = 0;
	// A pitch above zero marks a canvas the CPU writes. AllocateBuffer's reuse test and MapBuffer
	// both check it, so -1 keeps an ordinary upload from being taken for one.
	BufferPitch = -1;
	// Marks the array entry of each clamp mode as out of date, so that GetBindlessIndex writes a
	// new one for the next image's view instead of returning an index to the old view.
	std::fill(std::begin(BindlessReset), std::end(BindlessReset), -1);
}

// Uploads one picture: the pixels go into a staging buffer, from there into level 0, and each
// smaller level is blitted from the one before. `pixels` must hold w * h * pixelsize bytes with no
// padding between rows. Any previous image is replaced, and the new one ends up ready for
// sampling.
void VkHardwareTexture::CreateImage(int w, int h, int pixelsize, VkFormat format, const void *pixels,
                                    bool mipmap)
{
	// A size below 1 is an error, while one above the device's limit is merely reported and leaves
	// the texture as it was. If it held no image, GetImage then falls back to the null texture.
	// Testing for at least 1 first also makes the unsigned casts below valid.
	if (w < 1 || h < 1) VulkanError("Trying to create zero size texture");
	VulkanDevice *vk = Device->GetDevice();
	const uint32_t maxSize = vk->PhysicalDevice.Properties.Properties.limits.maxImageDimension2D;
	if (uint32_t(w) > maxSize || uint32_t(h) > maxSize)
	{
		Printf("Texture of %d x %d is larger than the device's limit of %u: drawn as the null texture\n", w,
		       h, maxSize);
		return;
	}
	// Each factor is widened before multiplying: 32768 x 32768 texels of 4 bytes make 4294967296,
	// which no longer fits 32 bits.
	const size_t totalSize = size_t(w) * size_t(h) * size_t(pixelsize);
	auto stagingBuffer = BufferBuilder()
	                         .Size(totalSize)
	                         .Usage(VK_BUFFER_USAGE_TRANSFER_SRC_BIT, VMA_MEMORY_USAGE_CPU_ONLY)
	                         .DebugName("VkHardwareTexture.mStagingBuffer")
	                         .Create(vk);
	void *data = stagingBuffer->Map(0, totalSize);
	if (data == nullptr) VulkanError("Could not map staging buffer");
	memcpy(data, pixels, totalSize);
	stagingBuffer->Unmap();

	int levels = 1;
	if (mipmap)
	{
		// Counts halvings until both sides are 1, a side that is already 1 staying there. 256 x 64
		// goes through 128 x 32, 64 x 16, 32 x 8, 16 x 4, 8 x 2, 4 x 1 and 2 x 1 to 1 x 1: eight
		// steps, so nine levels.
		for (int mw = w, mh = h; mw > 1 || mh > 1; mw = std::max(mw / 2, 1), mh = std::max(mh / 2, 1))
			levels++;
	}
	// The old image is retired after the staging copy has succeeded, so an error in the steps
	// above leaves the previous picture in place.
	if (mImage.Image) mImage.Reset(Device);
	Device->TextureImagesChanged();
	// The image is a transfer destination for the upload and a transfer source as well, because
	// each level is read to make the next.
	mImage.Image = ImageBuilder()
	                   .Format(format)
	                   .Size(w, h, levels)
	                   .Usage(VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT |
	                          VK_IMAGE_USAGE_SAMPLED_BIT)
	                   .DebugName("VkHardwareTexture.mImage")
	                   .Create(vk);
	mImage.View = ImageViewBuilder()
	                  .Image(mImage.Image.get(), format)
	                  .DebugName("VkHardwareTexture.mImageView")
	                  .Create(vk);
	Width = w;
	Height = h;

	VulkanCommandBuffer *cmd = Device->GetCommands()->GetTransferCommands();
	// All levels enter the transfer layout together. Their old contents are undefined, so there is
	// no earlier access to wait for.
	PipelineBarrier()
	    .AddImage(mImage.Image.get(), VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 0,
	              VK_ACCESS_TRANSFER_WRITE_BIT, VK_IMAGE_ASPECT_COLOR_BIT, 0, levels)
	    .Execute(cmd, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT);
	// The zeroed fields carry meaning: buffer offset 0, rows packed without padding, mip level 0,
	// first layer and no image offset.
	VkBufferImageCopy region = {};
	region.imageSubresource.aspectMask = VK_IMAGE_ASPECT_COLOR_BIT;
	region.imageSubresource.layerCount = 1;
	region.imageExtent = {uint32_t(w), uint32_t(h), 1};
	cmd->copyBufferToImage(stagingBuffer->buffer, mImage.Image->image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
	                       1, &region);
	// Each further level is blitted from the one above it, then handed to the shaders.
	int mw = w, mh = h;
	// At the start of each pass, level - 1 is written and still a transfer destination, and the
	// levels before it are finished. The pass makes it a source, blits it into `level` and
	// releases it to the shaders, so `level` is in the same state for the next pass.
	for (int level = 1; level < levels; level++)
	{
		// The blit reads what the copy or the previous blit has just written, so besides the
		// layout change that write must be made visible to the read.
		PipelineBarrier()
		    .AddImage(mImage.Image.get(), VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
		              VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, VK_ACCESS_TRANSFER_WRITE_BIT,
		              VK_ACCESS_TRANSFER_READ_BIT, VK_IMAGE_ASPECT_COLOR_BIT, level - 1, 1)
		    .Execute(cmd, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT);
		// Halving rounds down and stops at 1, matching the loop that counted the levels: 5 x 1
		// becomes 2 x 1 and then 1 x 1. The two loops must agree, or a blit would cover the wrong
		// extent.
		const int nw = std::max(mw / 2, 1), nh = std::max(mh / 2, 1);
		VkImageBlit blit = {};
		// Element 1 of each offset pair is the far corner; element 0 stays at zero. Depth must be
		// 1 for a 2D image.
		blit.srcOffsets[1] = {mw, mh, 1};
		blit.srcSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, uint32_t(level - 1), 0, 1};
		blit.dstOffsets[1] = {nw, nh, 1};
		blit.dstSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, uint32_t(level), 0, 1};
		cmd->blitImage(mImage.Image->image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, mImage.Image->image,
		               VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &blit, VK_FILTER_LINEAR);
		PipelineBarrier()
		    .AddImage(mImage.Image.get(), VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
		              VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_ACCESS_TRANSFER_READ_BIT,
		              VK_ACCESS_SHADER_READ_BIT, VK_IMAGE_ASPECT_COLOR_BIT, level - 1, 1)
		    .Execute(cmd, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT);
		mw = nw;
		mh = nh;
	}
	// The last level was never a blit source, so it is still a transfer destination and needs its
	// own step. Without mipmaps this is level 0 and the loop above did not run.
	PipelineBarrier()
	    .AddImage(mImage.Image.get(), VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
	              VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_ACCESS_TRANSFER_WRITE_BIT,
	              VK_ACCESS_SHADER_READ_BIT, VK_IMAGE_ASPECT_COLOR_BIT, levels - 1, 1)
	    .Execute(cmd, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT);
	// The barriers here bypass VkImageTransition, so the tracked layout has to be set by hand to
	// match what they leave behind.
	mImage.Layout = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;

	VkCommandBufferManager *commands = Device->GetCommands();
	// The copy is only recorded so far. The staging buffer has to outlive its execution, so the
	// upload delete list takes it over.
	commands->mUploadDeleteList->Add(std::move(stagingBuffer));
	// Big uploads are finished before more staging memory piles up.
	if (commands->mUploadDeleteList->TotalSize > size_t(64) * 1024 * 1024)
		commands->WaitForCommands(false, true);
}

// Uploads caller-supplied pixels in the format TexelSize stands for: four bytes as BGRA, otherwise
// one byte in a single channel. The unnamed parameter is ignored and the result is 0 on each path;
// the picture itself is found through mImage.
unsigned int VkHardwareTexture::CreateTexture(const unsigned char *pixels, int w, int h, int, bool mipmap)
{
	if (pixels == nullptr || Device == nullptr) return 0;
	// CreateImage retires the present image, so a mapping left by a CPU-written canvas must end
	// first.
	if (mappedSWFB != nullptr)
	{
		mImage.Image->Unmap();
		mappedSWFB = nullptr;
	}
	BufferPitch = -1;
	CreateImage(w, h, TexelSize, TexelSize == 4 ? VK_FORMAT_B8G8R8A8_UNORM : VK_FORMAT_R8_UNORM, pixels,
	            mipmap);
	// Entries written for the previous view are out of date. CreateImage does not mark them
	// itself, so it is done here.
	std::fill(std::begin(BindlessReset), std::end(BindlessReset), -1);
	return 0;
}

// Makes a linear image in memory the CPU can see, which the software renderer fills through
// MapBuffer and the shaders sample directly, with no staging copy. The memory is host-coherent, so
// written rows need no flush.
void VkHardwareTexture::AllocateBuffer(int w, int h, int texelSize)
{
	if (Device == nullptr || w < 1 || h < 1) return;
	// The same canvas is asked for again and again, so a matching one is kept along with its
	// mapping and contents. The pitch test tells it from an uploaded picture of equal size, whose
	// memory can't be mapped this way.
	if (mImage.Image && Width == w && Height == h && TexelSize == texelSize && BufferPitch > 0) return;
	Reset();
	VulkanDevice *vk = Device->GetDevice();
	const VkFormat format = texelSize == 4 ? VK_FORMAT_B8G8R8A8_UNORM : VK_FORMAT_R8_UNORM;
	VkDeviceSize allocatedBytes = 0;
	mImage.Image =
	    ImageBuilder()
	        .Format(format)
	        .Size(w, h)
	        .LinearTiling()
	        // A copy's source when the picture goes to the window unchanged.
	        .Usage(VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT, VMA_MEMORY_USAGE_UNKNOWN,
	               VMA_ALLOCATION_CREATE_MAPPED_BIT | VMA_ALLOCATION_CREATE_DEDICATED_MEMORY_BIT)
	        .MemoryType(VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT,
	                    VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT)
	        .DebugName("VkHardwareTexture.mImage")
	        .Create(vk, &allocatedBytes);
	TexelSize = texelSize;
	Width = w;
	Height = h;
	mImage.View = ImageViewBuilder()
	                  .Image(mImage.Image.get(), format)
	                  .DebugName("VkHardwareTexture.mImageView")
	                  .Create(vk);
	// A linear image that the CPU writes while shaders sample it stays in the GENERAL layout.
	// GetBindlessIndex passes the tracked layout on to the descriptor, so the two agree.
	VkImageTransition()
	    .AddImage(&mImage, VK_IMAGE_LAYOUT_GENERAL, true)
	    .Execute(Device->GetCommands()->GetTransferCommands());
	// The driver's row pitch: the linear image's subresource layout.
	VkImageSubresource sub = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0};
	VkSubresourceLayout layout = {};
	vkGetImageSubresourceLayout(vk->Device, mImage.Image->image, &sub, &layout);
	// Drivers may pad rows, so the pitch is stored in texels and writers must step by it, not by
	// the width. A row of 1280 four-byte texels padded to 5376 bytes gives a pitch of 1344.
	BufferPitch = int(layout.rowPitch / VkDeviceSize(texelSize));
	(void)allocatedBytes;
}

// Maps on the first call and returns the same pointer until Reset or CreateTexture unmaps it. The
// result is null unless AllocateBuffer has made a canvas. The mapped range counts whole padded
// rows: pitch times height times texel size.
uint8_t *VkHardwareTexture::MapBuffer()
{
	if (mappedSWFB == nullptr && mImage.Image && BufferPitch > 0)
		mappedSWFB = static_cast<uint8_t *>(
		    mImage.Image->Map(0, size_t(BufferPitch) * size_t(Height) * size_t(TexelSize)));
	return mappedSWFB;
}

// Uploads on first use and returns the existing image afterwards, so `translation` matters only
// for the call that creates it. An empty picture, or one CreateImage refuses, yields the null
// texture, so there is an image to sample either way.
VkImageResource *VkHardwareTexture::GetImage(FTexture *tex, int translation)
{
	if (!mImage.Image && tex != nullptr)
	{
		// UploadFlags decides both how the pixels are processed and whether a mip chain is made.
		// It must be set before the first call, as VkTextureManager::GetTexture does.
		FUploadBuffer buffer = tex->CreateTexBuffer(translation, UploadFlags);
		if (buffer.Buffer != nullptr && buffer.Width > 0 && buffer.Height > 0)
			CreateImage(buffer.Width, buffer.Height, 4, VK_FORMAT_B8G8R8A8_UNORM, buffer.Buffer,
			            !(UploadFlags & CTF_NoMipmap));
	}
	return mImage.Image ? &mImage : Device->GetTextureManager()->GetNullTexture();
}

// Creates the colour target a camera view is drawn into. The first call fixes size and format;
// later calls return the same image whatever they ask for, until Reset.
VkImageResource *VkHardwareTexture::GetCanvasImage(int width, int height, bool floatFormat)
{
	if (mImage.Image || Device == nullptr || width <= 0 || height <= 0) return &mImage;
	VulkanDevice *vk = Device->GetDevice();
	// The format is remembered for whoever needs to know what this target was made with: 32-bit
	// floats per channel for a high-range canvas, 8 bits otherwise.
	mCanvasFormat = floatFormat ? VK_FORMAT_R32G32B32A32_SFLOAT : VK_FORMAT_R8G8B8A8_UNORM;
	mImage.Image = ImageBuilder()
	                   .Size(width, height)
	                   .Format(mCanvasFormat)
	                   .Usage(VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT |
	                          VK_IMAGE_USAGE_TRANSFER_DST_BIT)
	                   .DebugName("VkHardwareTexture.mImage")
	                   .Create(vk);
	mImage.View = ImageViewBuilder()
	                  .Image(mImage.Image.get(), mCanvasFormat)
	                  .DebugName("VkHardwareTexture.mImageView")
	                  .Create(vk);
	Width = width;
	Height = height;
	// A camera texture drawn before its first view shows black, not what the memory held.
	VulkanCommandBuffer *cmd = Device->GetCommands()->GetTransferCommands();
	// The first transition may discard the contents, since the clear overwrites them all. The
	// second one passes false, because discarding there would lose the black just written.
	VkImageTransition().AddImage(&mImage, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, true).Execute(cmd);
	const VkClearColorValue black = {{0.0f, 0.0f, 0.0f, 1.0f}};
	const VkImageSubresourceRange range = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
	cmd->clearColorImage(mImage.Image->image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &black, 1, &range);
	VkImageTransition().AddImage(&mImage, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, false).Execute(cmd);
	return &mImage;
}

// Creates the depth and stencil partner of the canvas image on first need, at the colour image's
// size. Without a colour image it returns an empty resource, so GetCanvasImage has to come first.
VkImageResource *VkHardwareTexture::GetDepthStencil()
{
	if (mDepthStencil.View || Device == nullptr || !mImage.Image) return &mDepthStencil;
	VulkanDevice *vk = Device->GetDevice();
	const VkFormat format = Device->GetBuffers()->SceneDepthStencilFormat;
	mDepthStencil.Image = ImageBuilder()
	                          .Size(mImage.Image->width, mImage.Image->height)
	                          .Format(format)
	                          .Usage(VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT)
	                          .DebugName("VkHardwareTexture.DepthStencil")
	                          .Create(vk);
	// Set before the view and the transition, which both read it: left at the colour default, the
	// barrier would name an aspect this format does not have.
	mDepthStencil.AspectMask = VK_IMAGE_ASPECT_DEPTH_BIT | VK_IMAGE_ASPECT_STENCIL_BIT;
	mDepthStencil.View = ImageViewBuilder()
	                         .Image(mDepthStencil.Image.get(), format, mDepthStencil.AspectMask)
	                         .DebugName("VkHardwareTexture.DepthStencilView")
	                         .Create(vk);
	VkImageTransition()
	    .AddImage(&mDepthStencil, VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL, true)
	    .Execute(Device->GetCommands()->GetTransferCommands());
	return &mDepthStencil;
}

// Captures the picture currently on the render buffers into a texture for a screen wipe. Whatever
// the texture held before is given up, and the size is the caller's, not the buffers'.
void VkHardwareTexture::CreateWipeTexture(int width, int height, const char *name)
{
	if (Device == nullptr || width <= 0 || height <= 0) return;
	VulkanDevice *vk = Device->GetDevice();
	Reset();
	const VkFormat format = VK_FORMAT_B8G8R8A8_UNORM;
	mImage.Image = ImageBuilder()
	                   .Size(width, height)
	                   .Format(format)
	                   .Usage(VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT)
	                   .DebugName(name)
	                   .Create(vk);
	mImage.View = ImageViewBuilder().Image(mImage.Image.get(), format).DebugName(name).Create(vk);
	TexelSize = 4;
	Width = width;
	Height = height;
	// A width of 0 means the render buffers have not been set up and there is no picture to copy;
	// the texture is then cleared to opaque black instead of showing undefined memory.
	if (Device->GetBuffers()->GetWidth() > 0)
	{
		Device->GetPostprocess()->BlitCurrentToImage(&mImage, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
		return;
	}
	VulkanCommandBuffer *cmd = Device->GetCommands()->GetTransferCommands();
	VkImageTransition().AddImage(&mImage, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, true).Execute(cmd);
	VkClearColorValue black = {{0.0f, 0.0f, 0.0f, 1.0f}};
	VkImageSubresourceRange range = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
	cmd->clearColorImage(mImage.Image->image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &black, 1, &range);
	VkImageTransition().AddImage(&mImage, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, false).Execute(cmd);
}

// Returns the array index for this texture with the given clamp mode, writing an entry at most
// once per mode and array generation. Without an image the entry names the null texture. An
// out-of-range mode is pulled to the nearest valid one.
int VkHardwareTexture::GetBindlessIndex(int clampMode)
{
	clampMode = std::clamp(clampMode, 0, VkSamplerManager::NumClampModes - 1);
	VkDescriptorSetManager *sets = Device->GetDescriptorSetManager();
	if (BindlessReset[clampMode] != sets->GetResetCount())
	{
		VkImageResource *image = mImage.Image ? &mImage : Device->GetTextureManager()->GetNullTexture();
		// The layout is passed on because it differs between kinds: a CPU-written canvas is
		// sampled in GENERAL, an uploaded picture in the read-only layout.
		const int index = sets->AddBindlessTextureIndex(
		    image->View.get(), Device->GetSamplerManager()->Get(clampMode), image->Layout);
		BindlessIndex[clampMode] = index;
		// The count is read again after the entry was added, since adding to a full array starts
		// it over and raises the count. A value taken before the call would make the new entry
		// look out of date at once.
		BindlessReset[clampMode] = sets->GetResetCount();
	}
	return BindlessIndex[clampMode];
}

// ---- materials ----

VkMaterial::VkMaterial(VulkanRenderDevice *device, FGameTexture *tex, int scaleFlags)
    : FMaterial(tex, scaleFlags), Device(device)
{
	// Decided once from the texture's type. A null texture, or one of another class, gives false.
	HardwareCanvas = tex != nullptr && dynamic_cast<FCanvasTexture *>(tex->GetTexture()) != nullptr;
	// Being listed lets ResetHWTextureSets clear this material's cached indices when the array
	// starts over.
	Device->GetDescriptorSetManager()->AddMaterial(this);
}

// RemoveMaterial clears Device, so a material that the set manager's Deinit already removed does
// not erase its list position a second time.
VkMaterial::~VkMaterial()
{
	if (Device != nullptr) Device->GetDescriptorSetManager()->RemoveMaterial(this);
}

// Forgets the cached indices without touching the array. The slots stay occupied until the array
// starts over, and the next draw writes the layers into new ones.
void VkMaterial::ReleaseDescriptors()
{
	Entries.clear();
}

IHardwareTexture *VkMaterial::GetHardwareLayer(FTexture *tex, int translation, int scaleFlags)
{
	return Device != nullptr ? Device->GetTextureManager()->GetTexture(tex, translation, scaleFlags)
	                         : nullptr;
}

// Turns the clamp mode a draw asks for into the sampler row used. The tests are in order of
// precedence: a software canvas takes row 5, which repeats without mipmaps, before the camera test
// is reached, and both ignore the requested mode.
int VkMaterial::GetEffectiveClampMode(int clampMode) const
{
	const FGameTexture *tex = Source();
	if (tex != nullptr && tex->UseType == ETextureUse::SoftwareCanvas) return 5;
	// A camera's view is drawn whole at its own size: no mipmaps, filtered as close up.
	if (HardwareCanvas) return VkSamplerManager::CameraClampMode;
	// A shader index past the 15 built-in rows or a warp can move coordinates off the picture, so
	// the clamped modes 1 to 3 turn into 0 and the picture repeats there instead of smearing its
	// edge. Modes from 4 up are kept: 2 becomes 0, 4 stays 4.
	if (tex != nullptr && (GetShaderIndex() > 14 || tex->WarpEffect != 0) && clampMode < 4) return 0;
	return std::clamp(clampMode, 0, VkSamplerManager::NumClampModes - 1);
}

// Returns the index of the first layer; the other layers follow it directly, so one number is
// enough for a shader to find them all. Results are cached per clamp mode, translation and array
// generation.
int VkMaterial::GetBindlessIndex(int clampMode, int translation)
{
	if (Device == nullptr) return 0;
	// Reduced before the search, so that requests which end up on the same sampler share one
	// entry.
	clampMode = GetEffectiveClampMode(clampMode);
	VkDescriptorSetManager *sets = Device->GetDescriptorSetManager();
	for (const FDescriptorEntry &entry : Entries)
	{
		if (entry.ClampMode == clampMode && entry.Translation == translation &&
		    entry.ResetCount == sets->GetResetCount())
			return entry.Index;
	}
	// The layers' entries must be consecutive: a material that would not fit in what is left
	// of the array starts it over first.
	if (sets->GetNextBindlessIndex() + NumLayers() > VkDescriptorSetManager::MaxBindlessTextures)
	{
		// With five layers and three free slots, letting the array run full midway would split the
		// layers across two generations. Room is therefore made beforehand, and the wait comes
		// first because recorded draws still read the entries about to be overwritten. The reset
		// also clears this material's own Entries.
		Device->GetCommands()->WaitForCommands(false);
		sets->ResetHWTextureSets();
	}
	int first = -1;
	for (int i = 0; i < NumLayers(); i++)
	{
		// A translation recolours the picture, not its brightmap, normal or detail layers; only
		// an indexed material's palette layers go with it.
		const int layerTranslation = i == 0 || (GetScaleFlags() & CTF_Indexed) ? translation : 0;
		const FMaterialLayer *layer = nullptr;
		auto *hw = static_cast<VkHardwareTexture *>(GetLayer(i, layerTranslation, &layer));
		// The layer's texture is passed along so that a hardware texture emptied by
		// ReleaseGameTexture is uploaded again here.
		VkImageResource *image = hw != nullptr ? hw->GetImage(layer->layerTexture, layerTranslation)
		                                       : Device->GetTextureManager()->GetNullTexture();
		VulkanSampler *sampler = Device->GetSamplerManager()->Get(VkMaterialLayerSampler(*layer, clampMode));
		const int index = sets->AddBindlessTextureIndex(image->View.get(), sampler);
		if (first < 0) first = index;
	}
	// Stamped with the present count, so the search above rejects the entry once the array has
	// started over.
	Entries.push_back({clampMode, translation, first, sets->GetResetCount()});
	return first;
}

// ---- samplers ----

int VkMaterialLayerSampler(const FMaterialLayer &layer, int clampMode)
{
	// 0 asks for the nearest and 1 for the linear layer sampler; other values mean the layer has
	// no filter of its own. These two samplers repeat both ways, so a layer's own filter also
	// overrides the draw's clamp mode.
	if (layer.sampler == 0 || layer.sampler == 1) return VkSamplerManager::LayerSamplerBase + layer.sampler;
	// A layer's own clamp mode past the clamp rows keeps the draw's.
	return layer.clampMode >= 0 && layer.clampMode < VkSamplerManager::NumClampModes ? layer.clampMode
	                                                                                 : clampMode;
}

namespace
{
	// Intel devices whose drivers keep anisotropy only where both filters are linear; those of
	// the second list only with the driver versions below.
	const std::unordered_set<uint32_t> &IntelListedIds()
	{
		static const std::unordered_set<uint32_t> ids = {0x8A70, 0x8A71, 0x8A56, 0x8A58,
		                                                 0x8A5B, 0x8A5D, 0x8A54, 0x8A5A};
		return ids;
	}
	const std::unordered_set<uint32_t> &IntelListedOldDriverIds()
	{
		static const std::unordered_set<uint32_t> ids = {0x0BDA, 0x0BD9, 0x0BDB, 0x0BD7, 0x0BD6,
		                                                 0x0BD0, 0x0BD5, 0x56C0, 0x9AF8};
		return ids;
	}
} // namespace

// Sorts a device into one of three cases that CreateSamplers acts on: None for other vendors,
// Listed where anisotropy depends on both filters being linear, Other for the remaining Intel
// devices.
VkIntelSamplerRule VkIntelSamplerRuleOf(uint32_t vendorId, uint32_t deviceId, uint32_t driverVersion)
{
	if (vendorId != 0x8086) return VkIntelSamplerRule::None;
	if (IntelListedIds().count(deviceId) != 0) return VkIntelSamplerRule::Listed;
	// In effect this accepts versions up to and including 0x195505. 0x194FFF passes by the plain
	// comparison, 0x195505 by its upper part 0x195 and lower part 0x505, and 0x195506 fails.
	const bool oldDriver =
	    driverVersion < 0x400000 &&
	    (driverVersion < 0x195000 || ((driverVersion >> 12) == 0x195 && (driverVersion & 0xFFF) <= 0x505));
	// A device of this list with a newer driver falls through to Other, not to None.
	if (oldDriver && IntelListedOldDriverIds().count(deviceId) != 0) return VkIntelSamplerRule::Listed;
	return VkIntelSamplerRule::Other;
}

// A setting of 1 or more is taken as it stands. Anything lower means automatic: 8 on a discrete
// GPU, 4 on other GPUs, 1 on a processor. The device's own limit is applied later, in
// CreateSamplers.
float VkDefaultAnisotropy(float setting, VkPhysicalDeviceType type)
{
	if (setting >= 1.0f) return setting;
	// A rasteriser on the processor (lavapipe) filters anisotropically even where a texture is
	// magnified to its nearest texel, which blurs every menu, status bar and wall close up, and
	// pays for the extra samples on the processor: it keeps anisotropy off unless asked.
	if (type == VK_PHYSICAL_DEVICE_TYPE_CPU) return 1.0f;
	return type == VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU ? 8.0f : 4.0f;
}

// CreateSamplers fills the table that follows the filter settings and is rebuilt with them. The
// samplers made here do not depend on those settings and stay as they are when
// SetTextureFilterMode runs.
VkSamplerManager::VkSamplerManager(VulkanRenderDevice *device) : device(device)
{
	CreateSamplers();
	VulkanDevice *vk = device->GetDevice();
	PPNearest = SamplerBuilder()
	                .MinFilter(VK_FILTER_NEAREST)
	                .MagFilter(VK_FILTER_NEAREST)
	                .MipmapMode(VK_SAMPLER_MIPMAP_MODE_NEAREST)
	                .AddressMode(VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE)
	                .DebugName("VkSamplerManager.PPNearest")
	                .Create(vk);
	PPLinear = SamplerBuilder()
	               .MinFilter(VK_FILTER_LINEAR)
	               .MagFilter(VK_FILTER_LINEAR)
	               .MipmapMode(VK_SAMPLER_MIPMAP_MODE_NEAREST)
	               .AddressMode(VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE)
	               .DebugName("VkSamplerManager.PPLinear")
	               .Create(vk);
	PPNearestRepeat = SamplerBuilder()
	                      .MinFilter(VK_FILTER_NEAREST)
	                      .MagFilter(VK_FILTER_NEAREST)
	                      .MipmapMode(VK_SAMPLER_MIPMAP_MODE_NEAREST)
	                      .AddressMode(VK_SAMPLER_ADDRESS_MODE_REPEAT)
	                      .DebugName("VkSamplerManager.PPNearestRepeat")
	                      .Create(vk);
	constexpr VkSamplerAddressMode clamp = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
	ShadowmapSampler = SamplerBuilder()
	                       .MinFilter(VK_FILTER_NEAREST)
	                       .MagFilter(VK_FILTER_NEAREST)
	                       .MipmapMode(VK_SAMPLER_MIPMAP_MODE_NEAREST)
	                       .AddressMode(clamp)
	                       .DebugName("VkRenderBuffers.ShadowmapSampler")
	                       .Create(vk);
	LightmapSampler = SamplerBuilder()
	                      .MinFilter(VK_FILTER_LINEAR)
	                      .MagFilter(VK_FILTER_LINEAR)
	                      .MipmapMode(VK_SAMPLER_MIPMAP_MODE_LINEAR)
	                      .AddressMode(clamp)
	                      .DebugName("VkRenderBuffers.LightmapSampler")
	                      .Create(vk);
	ZMinMaxSampler =
	    SamplerBuilder().AddressMode(clamp).DebugName("VkRenderBuffers.ZMinMaxSampler").Create(vk);
	IrradiancemapSampler = SamplerBuilder().DebugName("VkRenderBuffers.IrradiancemapSampler").Create(vk);
	PrefiltermapSampler = SamplerBuilder().DebugName("VkRenderBuffers.PrefiltermapSampler").Create(vk);
}

namespace
{
	// gl_texture_filter's rows: magnification, minification and mip filter, whether mipmapped.
	struct FilterRow
	{
		// Vulkan has no filter that means "no mipmaps", so Mipmapped is kept apart from Mip and
		// CreateSamplers limits the level of detail when it is false.
		VkFilter Mag, Min;
		VkSamplerMipmapMode Mip;
		bool Mipmapped;
	};
	// The row number is the setting's value, so the order must not change. Rows 5 and 6 differ
	// only in minification, nearest against linear, which CreateSamplers uses to replace one by
	// the other.
	constexpr FilterRow FilterRows[7] = {
	    {VK_FILTER_NEAREST, VK_FILTER_NEAREST, VK_SAMPLER_MIPMAP_MODE_NEAREST, false},
	    {VK_FILTER_NEAREST, VK_FILTER_NEAREST, VK_SAMPLER_MIPMAP_MODE_NEAREST, true},
	    {VK_FILTER_LINEAR, VK_FILTER_LINEAR, VK_SAMPLER_MIPMAP_MODE_NEAREST, false},
	    {VK_FILTER_LINEAR, VK_FILTER_LINEAR, VK_SAMPLER_MIPMAP_MODE_NEAREST, true},
	    {VK_FILTER_LINEAR, VK_FILTER_LINEAR, VK_SAMPLER_MIPMAP_MODE_LINEAR, true},
	    {VK_FILTER_NEAREST, VK_FILTER_NEAREST, VK_SAMPLER_MIPMAP_MODE_LINEAR, true},
	    {VK_FILTER_NEAREST, VK_FILTER_LINEAR, VK_SAMPLER_MIPMAP_MODE_LINEAR, true},
	};
} // namespace

// Builds the whole table. Rows 0 to 3 are the clamp modes with the chosen filter, rows from 4 up
// to LayerSamplerBase ignore mipmaps, and the rest serve layers with a filter of their own.
// Samplers still in the table are overwritten, so a rebuild must hand them to the delete list
// first.
void VkSamplerManager::CreateSamplers()
{
	VulkanDevice *vk = device->GetDevice();
	const VkPhysicalDeviceProperties &props = vk->PhysicalDevice.Properties.Properties;
	FMaterialSettings settings;
	// Clamped because the value indexes FilterRows' seven entries.
	settings.Filter = std::clamp(int(*gl_texture_filter), 0, 6);
	// The software renderer's pictures keep their square pixels, on the canvas and in 2D alike.
	if (EngineHooks.IsSoftwareRenderMode != nullptr && EngineHooks.IsSoftwareRenderMode())
		settings.Filter = 0;
	// The order matters: the default comes first, then the Intel rules may switch anisotropy off,
	// and the device's limit is applied last, whatever value came out.
	settings.Anisotropy = VkDefaultAnisotropy(*gl_texture_filter_anisotropic, props.deviceType);
	settings.Intel = VkIntelSamplerRuleOf(props.vendorID, props.deviceID, props.driverVersion);
	if (settings.Intel == VkIntelSamplerRule::Listed)
	{
		// Anisotropy survives where both filters are linear, as in row 4. Row 6 magnifies to the
		// nearest texel, so there it drops to 1, which counts as off below.
		const FilterRow &chosen = FilterRows[settings.Filter];
		if (chosen.Mag != VK_FILTER_LINEAR || chosen.Min != VK_FILTER_LINEAR) settings.Anisotropy = 1.0f;
	}
	else if (settings.Intel == VkIntelSamplerRule::Other)
	{
		// These devices get no sampler mixing nearest magnification with linear minification: the
		// nearest layer sampler minifies to the nearest texel too, and row 6 gives way to row 5.
		settings.LayerMinFilter = VK_FILTER_NEAREST;
		if (settings.Filter == 6) settings.Filter = 5;
	}
	settings.Anisotropy = std::min(settings.Anisotropy, props.limits.maxSamplerAnisotropy);
	// Kept with every adjustment made, so it shows the values in force and not the raw settings.
	Settings = settings;
	const FilterRow &row = FilterRows[settings.Filter];
	const bool anisotropic = settings.Anisotropy > 1.0f;
	constexpr VkSamplerAddressMode repeat = VK_SAMPLER_ADDRESS_MODE_REPEAT,
	                               clamp = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
	// The address pairs of the four clamp modes: none, x, y, both.
	const VkSamplerAddressMode pairs[4][2] = {
	    {repeat, repeat}, {clamp, repeat}, {repeat, clamp}, {clamp, clamp}};
	for (int i = 0; i < NumSamplers; i++)
	{
		SamplerBuilder builder;
		// Picks the address pair for a row: 0 to 3 use their own number, 4 clamps both axes, 5 to
		// 8 repeat the four pairs without mipmaps, and later rows wrap both ways. Row 2 clamps y,
		// row 4 takes pair 3 and row 6 takes pair 1, clamping x.
		const int pair = i < 4 ? i : i == 4 ? 3 : i < 9 ? i - 5 : 0;
		builder.AddressMode(pairs[pair][0], pairs[pair][1], repeat);
		if (i < LayerSamplerBase) builder.DebugName("VkSamplerManager.mSamplers");
		if (i < 4)
		{
			builder.MinFilter(row.Min).MagFilter(row.Mag).MipmapMode(row.Mip);
			// A limit of 0.25 keeps sampling on level 0, as it rounds down to it, and still leaves
			// the level above zero when a picture shrinks, so the minification filter is used. A
			// limit of 0 would make every lookup count as magnified.
			if (!row.Mipmapped)
				builder.MaxLod(0.25f);
			else if (anisotropic)
				builder.Anisotropy(settings.Anisotropy);
		}
		else if (i < LayerSamplerBase)
		{
			// Without mipmaps: clamped 2D pictures and camera views as the filter magnifies,
			// the unfiltered rows nearest.
			const VkFilter filter = i == 4 || i == CameraClampMode ? row.Mag : VK_FILTER_NEAREST;
			builder.MinFilter(filter)
			    .MagFilter(filter)
			    .MipmapMode(VK_SAMPLER_MIPMAP_MODE_NEAREST)
			    .MaxLod(0.25f);
		}
		else
		{
			// A layer's own filter close up, always smoothed with distance.
			const bool linear = i == LayerSamplerBase + 1;
			// 100 is beyond the length of any mip chain, so all the levels a layer has can be
			// used.
			builder.MagFilter(linear ? VK_FILTER_LINEAR : VK_FILTER_NEAREST)
			    .MinFilter(linear ? VK_FILTER_LINEAR : settings.LayerMinFilter)
			    .MipmapMode(VK_SAMPLER_MIPMAP_MODE_LINEAR)
			    .MaxLod(100.0f);
			if (anisotropic) builder.Anisotropy(settings.Anisotropy);
		}
		Samplers[i] = builder.Create(vk);
	}
}

// Recorded draws may still use the old samplers, so these go to the frame's delete list before the
// table is refilled. Bindless entries written earlier keep naming the old ones and are not renewed
// here; starting the array over with ResetHWTextureSets does that.
void VkSamplerManager::SetTextureFilterMode()
{
	for (auto &sampler : Samplers)
		device->GetCommands()->mFrameDeleteList->Add(std::move(sampler));
	CreateSamplers();
}

// An index outside the table is pulled to its nearest end, so a sampler of the table is returned
// for any number.
VulkanSampler *VkSamplerManager::Get(int index)
{
	return Samplers[std::clamp(index, 0, NumSamplers - 1)].get();
}

// ---- the texture manager ----

namespace
{
	// The device whose copies a changing texture drops (a movie frame).
	VkTextureManager *ActiveTextureManager = nullptr;
	// The hook is a plain function that is told nothing about the device, so it finds the manager
	// through the pointer above and does nothing when there is none.
	void ReleaseFromActiveDevice(FGameTexture *tex)
	{
		if (ActiveTextureManager != nullptr) ActiveTextureManager->ReleaseGameTexture(tex);
	}
} // namespace

VkTextureManager::VkTextureManager(VulkanRenderDevice *device) : device(device)
{
	// The newest manager takes over the hook. The null texture is made before the other maps
	// because it is what the rest of the code samples when an image is missing.
	ActiveTextureManager = this;
	ReleaseHardwareDataHook = ReleaseFromActiveDevice;
	VulkanDevice *vk = device->GetDevice();
	NullTexture.Image = ImageBuilder()
	                        .Format(VK_FORMAT_R8G8B8A8_UNORM)
	                        .Size(1, 1)
	                        .Usage(VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT)
	                        .DebugName("VkTextureManager.NullTexture")
	                        .Create(vk);
	NullTexture.View = ImageViewBuilder()
	                       .Image(NullTexture.Image.get(), VK_FORMAT_R8G8B8A8_UNORM)
	                       .DebugName("VkTextureManager.NullTextureView")
	                       .Create(vk);
	VulkanCommandBuffer *cmd = device->GetCommands()->GetTransferCommands();
	VkImageTransition().AddImage(&NullTexture, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, true).Execute(cmd);
	VkClearColorValue white = {{1.0f, 1.0f, 1.0f, 1.0f}};
	VkImageSubresourceRange range = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
	cmd->clearColorImage(NullTexture.Image->image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &white, 1, &range);
	VkImageTransition().AddImage(&NullTexture, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, false).Execute(cmd);
	CreateShadowmap();
	// A black page until a level brings its own: every scene shader can sample it.
	CreateLightmap(1, 1, TDynArray<uint16_t>());
	// Black probes likewise until light probes bring their maps.
	CreateIrradiancemap(1, 6, TDynArray<uint16_t>());
	// Sixteen texels a side leave room for a chain of up to five levels (16, 8, 4, 2, 1), where
	// the one-texel irradiance map has a single level.
	CreatePrefiltermap(16, 6, TDynArray<uint16_t>());
}

// Makes the shadow map gl_shadowmap_quality texels wide with a fixed height of 1024 rows. An
// earlier image must have been given up with Reset first, as CheckShadowmap does.
void VkTextureManager::CreateShadowmap()
{
	VulkanDevice *vk = device->GetDevice();
	const int width = *gl_shadowmap_quality;
	Shadowmap.Image = ImageBuilder()
	                      .Format(VK_FORMAT_R32_SFLOAT)
	                      .Size(width, 1024)
	                      .Usage(VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT |
	                             VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT)
	                      .DebugName("VkRenderBuffers.Shadowmap")
	                      .Create(vk);
	Shadowmap.View = ImageViewBuilder()
	                     .Image(Shadowmap.Image.get(), VK_FORMAT_R32_SFLOAT)
	                     .DebugName("VkRenderBuffers.ShadowmapView")
	                     .Create(vk);
	// Read before the first pass draws it (a frame without shadow-casting lights), it holds
	// zeros, not what the memory held.
	VulkanCommandBuffer *cmd = device->GetCommands()->GetTransferCommands();
	VkImageTransition().AddImage(&Shadowmap, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, true).Execute(cmd);
	VkClearColorValue zero = {{0.0f, 0.0f, 0.0f, 0.0f}};
	VkImageSubresourceRange range = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
	cmd->clearColorImage(Shadowmap.Image->image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &zero, 1, &range);
	VkImageTransition().AddImage(&Shadowmap, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, false).Execute(cmd);
}

// Makes the lightmap array with one page more than `count`, the last being for moving surfaces.
// `pixels` holds four half floats per texel, page after page. If it is too short it is ignored and
// the pages stay black.
void VkTextureManager::CreateLightmap(int size, int count, TDynArray<uint16_t> &&pixels)
{
	size = std::max(size, 1);
	count = std::max(count, 0);
	// LightmapCount includes the extra page, hence the + 1. An unchanged shape without new pixels
	// keeps the image and what has been drawn into it; new pixels force a rebuild.
	if (size == LightmapSize && count + 1 == LightmapCount && pixels.IsEmpty()) return;
	LightmapSize = size;
	// A count of 3 gives four layers: pages 0 to 2 take the caller's texels and page 3 starts
	// black.
	LightmapCount = count + 1;
	// The old image may still be used by recorded commands, so it goes to the delete list. Its
	// tracked layout also returns to UNDEFINED.
	Lightmap.Reset(device);
	VulkanDevice *vk = device->GetDevice();
	const VkFormat format = VK_FORMAT_R16G16B16A16_SFLOAT;
	Lightmap.Image = ImageBuilder()
	                     .Format(format)
	                     .Size(size, size, 1, LightmapCount)
	                     .Usage(VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT |
	                            VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT)
	                     .DebugName("VkTextureManager.Lightmap")
	                     .Create(vk);
	Lightmap.View = ImageViewBuilder()
	                    .Type(VK_IMAGE_VIEW_TYPE_2D_ARRAY)
	                    .Image(Lightmap.Image.get(), format)
	                    .DebugName("VkTextureManager.LightmapView")
	                    .Create(vk);
	VulkanCommandBuffer *cmd = device->GetCommands()->GetTransferCommands();
	PipelineBarrier()
	    .AddImage(Lightmap.Image.get(), VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 0,
	              VK_ACCESS_TRANSFER_WRITE_BIT, VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, LightmapCount)
	    .Execute(cmd, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT);
	// Pages without texels of their own (and the moving surfaces' page) are black, not whatever
	// the memory held.
	VkClearColorValue black = {{0.0f, 0.0f, 0.0f, 1.0f}};
	VkImageSubresourceRange range = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, uint32_t(LightmapCount)};
	cmd->clearColorImage(Lightmap.Image->image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &black, 1, &range);
	// The extra page is not counted, as the caller brings no texels for it.
	const size_t texels = size_t(size) * size_t(size) * size_t(count);
	// The array counts 16-bit values, four to a texel, while the buffer below counts bytes, eight
	// to a texel. Two pages of 1024 x 1024 are 2097152 texels: 8388608 values, 16777216 bytes.
	if (count > 0 && pixels.Size() >= texels * 4)
	{
		const size_t bytes = texels * 8;
		std::unique_ptr<VulkanBuffer> staging =
		    BufferBuilder()
		        .Usage(VK_BUFFER_USAGE_TRANSFER_SRC_BIT, VMA_MEMORY_USAGE_CPU_ONLY)
		        .Size(bytes)
		        .DebugName("VkTextureManager.LightmapStagingBuffer")
		        .Create(vk);
		void *to = staging->Map(0, bytes);
		if (to != nullptr)
		{
			memcpy(to, pixels.Data(), bytes);
			staging->Unmap();
			// The clear and the copy both write the image in the same layout. Without this barrier
			// between them the clear could land after the copy and wipe out the texels.
			PipelineBarrier()
			    .AddImage(Lightmap.Image.get(), VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
			              VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_ACCESS_TRANSFER_WRITE_BIT,
			              VK_ACCESS_TRANSFER_WRITE_BIT, VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, LightmapCount)
			    .Execute(cmd, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT);
			VkBufferImageCopy region = {};
			// One region covers all `count` pages, since they lie back to back in the buffer. It
			// starts at layer 0 and so leaves the last layer as cleared.
			region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, uint32_t(count)};
			region.imageExtent = {uint32_t(size), uint32_t(size), 1};
			cmd->copyBufferToImage(staging->buffer, Lightmap.Image->image,
			                       VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &region);
			device->GetCommands()->mUploadDeleteList->Add(std::move(staging));
		}
		// The caller's array comes back empty once it was long enough to be used, even if the
		// staging buffer could not be mapped.
		pixels.Clear();
	}
	// All layers, copied or merely cleared, end in the layout the scene shaders sample, and the
	// tracked layout below is set to match.
	PipelineBarrier()
	    .AddImage(Lightmap.Image.get(), VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
	              VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_ACCESS_TRANSFER_WRITE_BIT,
	              VK_ACCESS_SHADER_READ_BIT, VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, LightmapCount)
	    .Execute(cmd, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT);
	Lightmap.Layout = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
}

// Shares CreateProbeMap with the prefiltered map. The pointers name the fields holding the present
// shape, which that method compares and updates; the 1 asks for a single mip level.
void VkTextureManager::CreateIrradiancemap(int size, int count, TDynArray<uint16_t> &&pixels)
{
	CreateProbeMap({&Irradiancemap, &IrradiancemapSize, &IrradiancemapCount, 1,
	                "VkTextureManager.Irradiancemap", "VkTextureManager.IrradiancemapView",
	                "VkRenderBuffers.IrradiancemapStagingBuffer"},
	               size, count, std::move(pixels));
}

// As for the irradiance map, but with up to PrefiltermapLevels mip levels, whose texels the caller
// lays out one level after another.
void VkTextureManager::CreatePrefiltermap(int size, int count, TDynArray<uint16_t> &&pixels)
{
	CreateProbeMap({&Prefiltermap, &PrefiltermapSize, &PrefiltermapCount, PrefiltermapLevels,
	                "VkTextureManager.Prefiltermap", "VkTextureManager.PrefiltermapView",
	                "VkTextureManager.PrefiltermapStagingBuffer"},
	               size, count, std::move(pixels));
}

// Builds either probe map as a cube image, `count` being faces and not cubes. `pixels` holds three
// half floats per texel, all faces of level 0 first, then those of level 1 and so on. If it is too
// short the map stays black.
void VkTextureManager::CreateProbeMap(const FProbeMap &which, int size, int count,
                                      TDynArray<uint16_t> &&pixels)
{
	// A cube array holds whole cubes, and an image at least one.
	size = std::clamp(size, 1, 16384);
	// Rounds up to whole cubes: 7 faces become (7 + 5) / 6 * 6 = 12, and 0 becomes 0 and is then
	// raised to 6. The upper bound is 1024 cubes.
	count = std::clamp((count + 5) / 6 * 6, 6, 6 * 1024);
	// Compared after rounding, so a request that comes out at the present shape and brings no
	// pixels keeps the map as it is.
	if (size == *which.Size && count == *which.Count && pixels.IsEmpty()) return;
	*which.Size = size;
	*which.Count = count;
	VkImageResource &map = *which.Map;
	map.Reset(device);
	VulkanDevice *vk = device->GetDevice();
	const VkFormat format = VK_FORMAT_R16G16B16A16_SFLOAT;
	// A level below one texel cannot be: a small map has fewer.
	int levels = 1;
	// Adds levels while the next one would still be at least one texel wide. A size of 4 gives 4,
	// 2 and 1; 4 >> 3 is 0, so it stops at three levels even if more are wanted.
	while (levels < which.Levels && (size >> levels) > 0)
		levels++;
	ImageBuilder image;
	// A transfer source too, so that the maps can be read back as the lightmap can.
	image.Format(format)
	    .Size(size, size, levels, count)
	    .Usage(VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT)
	    .Flags(VK_IMAGE_CREATE_CUBE_COMPATIBLE_BIT)
	    .DebugName(which.ImageName);
	map.Image = image.Create(vk);
	// Without cube arrays on the device the first probe alone can be sampled.
	const bool cubeArrays = vk->EnabledFeatures.Features.imageCubeArray == VK_TRUE;
	// The image holds all faces either way. The plain cube view must cover exactly six of them, so
	// it shows the first cube and the others can't be reached through it.
	map.View =
	    ImageViewBuilder()
	        .Type(cubeArrays ? VK_IMAGE_VIEW_TYPE_CUBE_ARRAY : VK_IMAGE_VIEW_TYPE_CUBE)
	        .Image(map.Image.get(), format, VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, levels, cubeArrays ? count : 6)
	        .DebugName(which.ViewName)
	        .Create(vk);
	VulkanCommandBuffer *cmd = device->GetCommands()->GetTransferCommands();
	PipelineBarrier()
	    .AddImage(map.Image.get(), VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 0,
	              VK_ACCESS_TRANSFER_WRITE_BIT, VK_IMAGE_ASPECT_COLOR_BIT, 0, levels, 0, count)
	    .Execute(cmd, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT);
	VkClearColorValue black = {{0.0f, 0.0f, 0.0f, 1.0f}};
	VkImageSubresourceRange range = {VK_IMAGE_ASPECT_COLOR_BIT, 0, uint32_t(levels), 0, uint32_t(count)};
	cmd->clearColorImage(map.Image->image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &black, 1, &range);
	// Sums the texels of all levels and faces. With size 16, six faces and five levels that is
	// (256 + 64 + 16 + 4 + 1) * 6 = 2046, so the caller must bring at least 6138 values and the
	// staging buffer takes 16368 bytes.
	size_t texels = 0;
	for (int level = 0; level < levels; level++)
	{
		const size_t face = size_t(std::max(size >> level, 1));
		texels += face * face * size_t(count);
	}
	if (!pixels.IsEmpty() && pixels.Size() >= texels * 3)
	{
		const size_t bytes = texels * 8;
		std::unique_ptr<VulkanBuffer> staging =
		    BufferBuilder()
		        .Usage(VK_BUFFER_USAGE_TRANSFER_SRC_BIT, VMA_MEMORY_USAGE_CPU_ONLY)
		        .Size(bytes)
		        .DebugName(which.StagingName)
		        .Create(vk);
		if (auto *to = static_cast<uint16_t *>(staging->Map(0, bytes)))
		{
			const uint16_t *from = pixels.Data();
			for (size_t i = 0; i < texels; i++)
			{
				// The source has three values to a texel and the image format four, so the texels
				// are spread out one at a time and alpha is filled in.
				to[i * 4] = from[i * 3];
				to[i * 4 + 1] = from[i * 3 + 1];
				to[i * 4 + 2] = from[i * 3 + 2];
				to[i * 4 + 3] = 0x3C00; // 1.0
			}
			staging->Unmap();
			// As in CreateLightmap, orders the copy after the clear, here across all levels and
			// faces.
			PipelineBarrier()
			    .AddImage(map.Image.get(), VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
			              VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_ACCESS_TRANSFER_WRITE_BIT,
			              VK_ACCESS_TRANSFER_WRITE_BIT, VK_IMAGE_ASPECT_COLOR_BIT, 0, levels, 0, count)
			    .Execute(cmd, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT);
			std::vector<VkBufferImageCopy> regions(static_cast<size_t>(levels));
			VkDeviceSize offset = 0;
			// The regions follow the order in which the texels were packed, one level after
			// another with all its faces together. With size 16 and six faces, level 1 starts at
			// 16 * 16 * 6 * 8 = 12288 bytes.
			for (int level = 0; level < levels; level++)
			{
				const uint32_t face = uint32_t(std::max(size >> level, 1));
				VkBufferImageCopy &region = regions[size_t(level)];
				region.bufferOffset = offset;
				region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, uint32_t(level), 0, uint32_t(count)};
				region.imageExtent = {face, face, 1};
				offset += VkDeviceSize(face) * face * uint32_t(count) * 8;
			}
			cmd->copyBufferToImage(staging->buffer, map.Image->image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
			                       uint32_t(regions.size()), regions.data());
			device->GetCommands()->mUploadDeleteList->Add(std::move(staging));
		}
		pixels.Clear();
	}
	PipelineBarrier()
	    .AddImage(map.Image.get(), VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
	              VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_ACCESS_TRANSFER_WRITE_BIT,
	              VK_ACCESS_SHADER_READ_BIT, VK_IMAGE_ASPECT_COLOR_BIT, 0, levels, 0, count)
	    .Execute(cmd, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT);
	map.Layout = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
}

// Reads one page back and blocks until the GPU has delivered it. `buffer` must have room for
// LightmapSize squared times four 16-bit values. For a page that does not exist, or if mapping
// fails, it is left untouched.
void VkTextureManager::DownloadLightmap(int layer, uint16_t *buffer)
{
	if (!Lightmap.Image || layer < 0 || layer >= LightmapCount || buffer == nullptr) return;
	VulkanDevice *vk = device->GetDevice();
	const size_t bytes = size_t(LightmapSize) * size_t(LightmapSize) * 8;
	std::unique_ptr<VulkanBuffer> staging =
	    BufferBuilder()
	        .Usage(VK_BUFFER_USAGE_TRANSFER_DST_BIT, VMA_MEMORY_USAGE_CPU_ONLY)
	        .Size(bytes)
	        .DebugName("DownloadLightmap")
	        .Create(vk);
	VulkanCommandBuffer *cmd = device->GetCommands()->GetTransferCommands();
	// The page may last have been sampled, rendered into or filled by a copy, so the barrier waits
	// for all three. It expects the page in the read-only layout and moves this one layer alone.
	PipelineBarrier()
	    .AddImage(Lightmap.Image.get(), VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL,
	              VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
	              VK_ACCESS_SHADER_READ_BIT | VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT |
	                  VK_ACCESS_TRANSFER_WRITE_BIT,
	              VK_ACCESS_TRANSFER_READ_BIT, VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, layer, 1)
	    .Execute(cmd,
	             VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT | VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT |
	                 VK_PIPELINE_STAGE_TRANSFER_BIT,
	             VK_PIPELINE_STAGE_TRANSFER_BIT);
	VkBufferImageCopy region = {};
	region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, uint32_t(layer), 1};
	region.imageExtent = {uint32_t(LightmapSize), uint32_t(LightmapSize), 1};
	cmd->copyImageToBuffer(Lightmap.Image->image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, staging->buffer, 1,
	                       &region);
	// Puts the page back before anything else can use it, so Lightmap.Layout, which covers all
	// layers, stays true without being changed.
	PipelineBarrier()
	    .AddImage(Lightmap.Image.get(), VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
	              VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_ACCESS_TRANSFER_READ_BIT,
	              VK_ACCESS_SHADER_READ_BIT, VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, layer, 1)
	    .Execute(cmd, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT);
	// Until the commands have run, the staging buffer holds nothing. Once they have, it can be
	// read and then freed on return, which is why it needs no delete list.
	device->GetCommands()->WaitForCommands(false);
	const void *from = staging->Map(0, bytes);
	if (from != nullptr)
	{
		memcpy(buffer, from, bytes);
		staging->Unmap();
	}
}

// Rebuilds the shadow map when its width no longer matches the setting. The new one holds zeros
// until the next shadow pass draws it, and a descriptor naming the old view has to be written
// again.
void VkTextureManager::CheckShadowmap()
{
	if (Shadowmap.Image && int(Shadowmap.Image->width) == *gl_shadowmap_quality) return;
	Shadowmap.Reset(device);
	CreateShadowmap();
}

VkTextureManager::~VkTextureManager()
{
	// The hook is given up only if it still leads here; a manager created later has taken it over
	// and must keep it.
	if (ActiveTextureManager == this)
	{
		ActiveTextureManager = nullptr;
		ReleaseHardwareDataHook = nullptr;
	}
	Deinit();
}

// Called when a texture's pixels have changed. It empties every copy of the picture, whatever the
// translation or flags, so GetTexture uploads the new pixels when each is next asked for.
void VkTextureManager::ReleaseGameTexture(FGameTexture *tex)
{
	// The entries stay (materials keep pointers to them); their images go to the frame's delete
	// list and are made again at the next draw.
	for (GameTextureEntry &entry : GameTextures)
		if (tex != nullptr && entry.Texture == tex->GetTexture()) entry.Hw->Reset();
	// The materials' bindless entries name the views just let go.
	device->ReleaseMaterialDescriptors(tex);
}

// Frees copies of the listed textures that `used` does not name, and reports the textures
// concerned. Textures outside the list are left alone. A copy with a translation loses its entry
// altogether, an untranslated one gives up its image and keeps its entry.
std::unordered_set<FTexture *>
VkTextureManager::ReleaseUnusedTextures(const std::vector<FTexture *> &textures,
                                        const std::set<std::pair<FTexture *, int>> &used)
{
	const std::unordered_set<FTexture *> listed(textures.begin(), textures.end());
	std::unordered_set<FTexture *> released;
	// Runs backwards because erasing shifts the later entries down: after erasing entry 3, the old
	// entry 4 sits at 3, but it was already visited and the loop goes on to 2.
	for (size_t i = GameTextures.size(); i-- > 0;)
	{
		GameTextureEntry &entry = GameTextures[i];
		// Use is recorded per texture and translation, so a recoloured copy can go while the plain
		// picture stays, or the other way round.
		if (listed.count(entry.Texture) == 0 || used.count({entry.Texture, entry.Translation}) != 0) continue;
		if (entry.Translation != 0)
		{
			released.insert(entry.Texture);
			GameTextures.erase(GameTextures.begin() + std::ptrdiff_t(i));
		}
		else if (entry.Hw->GetImage()->Image != nullptr)
		{
			// The entry stays: materials look it up again and upload it at their next draw.
			released.insert(entry.Texture);
			entry.Hw->Reset();
		}
	}
	return released;
}

// The maps go first: they own their textures, whose destructors take them off the Textures list.
// What remains there belongs to others and is emptied and detached, so that those destructors
// later leave this manager alone. A second call finds everything empty.
void VkTextureManager::Deinit()
{
	GameTextures.clear();
	CanvasTextures.clear();
	SoftwareCanvasPictures.clear();
	while (!Textures.empty())
	{
		VkHardwareTexture *texture = Textures.front();
		// Reset needs the device, so it must come before DetachDevice. The entry is popped here
		// because a detached texture no longer removes itself.
		texture->Reset();
		texture->DetachDevice();
		Textures.pop_front();
	}
}

void VkTextureManager::AddTexture(VkHardwareTexture *texture)
{
	// The texture keeps its own list position, so RemoveTexture needs no search. Positions in a
	// std::list stay valid while other entries come and go.
	texture->it = Textures.insert(Textures.end(), texture);
}

void VkTextureManager::RemoveTexture(VkHardwareTexture *texture)
{
	Textures.erase(texture->it);
}

// Returns the render target of a camera texture, created at the canvas's size on first request.
// The manager owns it, keyed by the canvas pointer, until Deinit.
VkHardwareTexture *VkTextureManager::GetCanvasTexture(FCanvasTexture *canvas)
{
	std::unique_ptr<VkHardwareTexture> &hw = CanvasTextures[canvas];
	if (!hw)
	{
		hw = std::make_unique<VkHardwareTexture>(device, 4);
		hw->GetCanvasImage(canvas->Width, canvas->Height, canvas->HDR);
	}
	return hw.get();
}

// Returns the texture that takes a canvas's picture when the software renderer draws it. It starts
// without an image, and GetTexture keeps using the device-drawn target until this one reports
// being a software canvas.
VkHardwareTexture *VkTextureManager::GetSoftwareCanvasPicture(FCanvasTexture *canvas)
{
	std::unique_ptr<VkHardwareTexture> &hw = SoftwareCanvasPictures[canvas];
	if (!hw) hw = std::make_unique<VkHardwareTexture>(device, 4);
	return hw.get();
}

// Erasing destroys the texture, which passes its image to the delete list. GetTexture then returns
// to the device-drawn target. The result tells whether there was a picture to drop.
bool VkTextureManager::DropSoftwareCanvasPicture(FCanvasTexture *canvas)
{
	return SoftwareCanvasPictures.erase(canvas) > 0;
}

// Looks up without creating or uploading anything, and returns null when this combination has no
// entry. The flag mask must be the same as in GetTexture, or entries stored there would not be
// found.
VkHardwareTexture *VkTextureManager::FindTexture(const FTexture *tex, int translation, int scaleFlags) const
{
	const int flags = scaleFlags & (CTF_AddBorder | CTF_Upscale | CTF_NoMipmap);
	for (const GameTextureEntry &entry : GameTextures)
		if (entry.Texture == tex && entry.Translation == translation && entry.Flags == flags)
			return entry.Hw.get();
	return nullptr;
}

// Finds or creates the device copy of a texture. Wrappers and camera textures are settled first,
// as they have no pixels to upload; any other texture gets one entry per translation and per
// combination of the three flags that change its upload.
VkHardwareTexture *VkTextureManager::GetTexture(FTexture *tex, int translation, int scaleFlags)
{
	// A wrapper's pixels are on the device already: its own texture, whatever the translation.
	if (auto *wrapper = dynamic_cast<FWrapperTexture *>(tex))
		if (wrapper->GetSystemTexture() != nullptr)
			return static_cast<VkHardwareTexture *>(wrapper->GetSystemTexture());
	// A camera texture is a render target of its own size, drawn by the device and never
	// uploaded: one untranslated image.
	if (auto *canvas = dynamic_cast<FCanvasTexture *>(tex))
	{
		// Unless the software renderer draws it: then its picture, uploaded as it is drawn.
		auto drawn = SoftwareCanvasPictures.find(canvas);
		if (drawn != SoftwareCanvasPictures.end() && drawn->second->IsSoftwareCanvas())
			return drawn->second.get();
		return GetCanvasTexture(canvas);
	}
	// A framed, an upscaled and a one-level copy are uploads of their own, each through the pixel processing
	// (the upscaler, edge bleeding) that its flags ask for.
	const int flags = scaleFlags & (CTF_AddBorder | CTF_Upscale | CTF_NoMipmap);
	for (GameTextureEntry &entry : GameTextures)
	{
		if (entry.Texture == tex && entry.Translation == translation && entry.Flags == flags)
		{
			// Uploaded again after the texture's pixels changed.
			entry.Hw->GetImage(tex, translation);
			return entry.Hw.get();
		}
	}
	// The entry stores the masked flags, while the upload also gets CTF_PostProcess. Lookups
	// compare the masked value, so the extra flag must stay out of the key.
	GameTextureEntry entry{tex, translation, std::make_unique<VkHardwareTexture>(device, 4), flags};
	entry.Hw->UploadFlags = flags | CTF_PostProcess;
	// UploadFlags had to be set before this call, since GetImage reads it when it prepares the
	// pixels.
	entry.Hw->GetImage(tex, translation);
	GameTextures.push_back(std::move(entry));
	// The vector may move its entries as it grows, but the texture lives behind a unique_ptr, so
	// the returned pointer stays good until the entry is erased.
	return GameTextures.back().Hw.get();
}

// ---- the bindless array ----

VkDescriptorSetManager::VkDescriptorSetManager(VulkanRenderDevice *device) : device(device)
{
	// Makes the layouts, the pools and the bindless set. Sets that name the buffer manager's
	// buffers wait for Init. The ResetHWTextureSets call at the end uses the device's texture and
	// sampler managers, so both must exist before this one.
	VulkanDevice *vk = device->GetDevice();
	const VkShaderStageFlags vertexFragment = VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT;
	// Binding numbers and types must match what UpdateLevelMeshSet writes: three dynamic uniform
	// buffers at 0, 1 and 5, and storage buffers at 2, 3, 4 and 6.
	LevelMeshLayout = DescriptorSetLayoutBuilder()
	                      .AddBinding(0, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC, 1, vertexFragment)
	                      .AddBinding(1, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC, 1, vertexFragment)
	                      .AddBinding(2, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 1, vertexFragment)
	                      .AddBinding(3, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 1, vertexFragment)
	                      .AddBinding(4, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 1, VK_SHADER_STAGE_FRAGMENT_BIT)
	                      .AddBinding(5, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC, 1, vertexFragment)
	                      .AddBinding(6, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 1, VK_SHADER_STAGE_VERTEX_BIT)
	                      .DebugName("VkDescriptorSetManager.LevelMesh.Layout")
	                      .Create(vk);
	DescriptorSetLayoutBuilder rsLayout;
	// Bindings 0 to 4 are dynamic uniform buffers, so one set serves all draws with offsets given
	// at bind time. Binding 5 is the storage buffer that Init fills with the bones.
	for (int i = 0; i < 5; i++)
		rsLayout.AddBinding(i, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC, 1,
		                    VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT);
	rsLayout.AddBinding(5, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 1, VK_SHADER_STAGE_VERTEX_BIT);
	RSBufferLayout = rsLayout.DebugName("VkDescriptorSetManager.RSBuffer.Layout").Create(vk);
	const bool rayQuery = device->IsRayQueryEnabled();
	DescriptorSetLayoutBuilder fixedLayout;
	for (int i = 0; i < 5; i++)
		fixedLayout.AddBinding(i, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1, VK_SHADER_STAGE_FRAGMENT_BIT);
	// With ray queries binding 5 is the acceleration structure; without them the level mesh's
	// nodes, vertices and indices take 5 to 7. UpdateFixedSet branches on the same test and must
	// keep to it.
	if (rayQuery)
		fixedLayout.AddBinding(5, VK_DESCRIPTOR_TYPE_ACCELERATION_STRUCTURE_KHR, 1,
		                       VK_SHADER_STAGE_FRAGMENT_BIT);
	else
		for (int i = 5; i < 8; i++)
			fixedLayout.AddBinding(i, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 1, VK_SHADER_STAGE_FRAGMENT_BIT);
	FixedBindingCount = rayQuery ? 6 : 8;
	FixedLayout = fixedLayout.DebugName("VkDescriptorSetManager.Fixed.SetLayout").Create(vk);
	LightTilesLayout = DescriptorSetLayoutBuilder()
	                       .AddBinding(0, VK_DESCRIPTOR_TYPE_STORAGE_IMAGE, 1, VK_SHADER_STAGE_COMPUTE_BIT)
	                       .AddBinding(1, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 1, VK_SHADER_STAGE_COMPUTE_BIT)
	                       .AddBinding(2, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 1, VK_SHADER_STAGE_COMPUTE_BIT)
	                       .DebugName("VkDescriptorSetManager.LightTiles.Layout")
	                       .Create(vk);
	ZMinMaxLayout =
	    DescriptorSetLayoutBuilder()
	        .AddBinding(0, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1, VK_SHADER_STAGE_FRAGMENT_BIT)
	        .DebugName("VkDescriptorSetManager.ZMinMax.Layout")
	        .Create(vk);
	// Sized for 100 sets: five images each make 500, and either one acceleration structure or
	// three storage buffers each make 100 or 300. Running out is expected and handled in
	// UpdateFixedSet.
	FixedPool = DescriptorPoolBuilder()
	                .AddPoolSize(VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 500)
	                .AddPoolSize(rayQuery ? VK_DESCRIPTOR_TYPE_ACCELERATION_STRUCTURE_KHR
	                                      : VK_DESCRIPTOR_TYPE_STORAGE_BUFFER,
	                             rayQuery ? 100 : 300)
	                .MaxSets(100)
	                .DebugName("VkDescriptorSetManager.Fixed.Pool")
	                .Create(vk);
	// One set per buffer group, each with the three dynamic uniform and four storage buffers of
	// the layout above. A new binding there has to be counted here too.
	LevelMeshPool = DescriptorPoolBuilder()
	                    .AddPoolSize(VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC, 3 * BufferGroups)
	                    .AddPoolSize(VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 4 * BufferGroups)
	                    .MaxSets(BufferGroups)
	                    .DebugName("VkDescriptorSetManager.LevelMesh.Pool")
	                    .Create(vk);
	RSBufferPool = DescriptorPoolBuilder()
	                   .AddPoolSize(VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC, 5)
	                   .AddPoolSize(VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 1)
	                   .MaxSets(1)
	                   .DebugName("VkDescriptorSetManager.RSBuffer.Pool")
	                   .Create(vk);
	LightTilesPool = DescriptorPoolBuilder()
	                     .AddPoolSize(VK_DESCRIPTOR_TYPE_STORAGE_IMAGE, BufferGroups)
	                     .AddPoolSize(VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 2 * BufferGroups)
	                     .MaxSets(BufferGroups)
	                     .DebugName("VkDescriptorSetManager.LightTiles.Pool")
	                     .Create(vk);
	ZMinMaxPool = DescriptorPoolBuilder()
	                  .AddPoolSize(VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 6 * BufferGroups)
	                  .MaxSets(6 * BufferGroups)
	                  .DebugName("VkDescriptorSetManager.ZMinMax.Pool")
	                  .Create(vk);
	// Update-after-bind allows new entries to be written while the set is bound in a command
	// buffer being recorded. Partially-bound allows slots that were never written, as long as no
	// shader reads them.
	BindlessLayout = DescriptorSetLayoutBuilder()
	                     .Flags(VK_DESCRIPTOR_SET_LAYOUT_CREATE_UPDATE_AFTER_BIND_POOL_BIT)
	                     .AddBinding(0, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, MaxBindlessTextures,
	                                 VK_SHADER_STAGE_FRAGMENT_BIT,
	                                 VK_DESCRIPTOR_BINDING_UPDATE_AFTER_BIND_BIT |
	                                     VK_DESCRIPTOR_BINDING_PARTIALLY_BOUND_BIT)
	                     .DebugName("Bindless.Layout")
	                     .Create(vk);
	// The pool has to carry the update-after-bind flag as well, or a set with this layout can't be
	// allocated from it.
	BindlessPool = DescriptorPoolBuilder()
	                   .Flags(VK_DESCRIPTOR_POOL_CREATE_UPDATE_AFTER_BIND_BIT)
	                   .AddPoolSize(VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, MaxBindlessTextures)
	                   .MaxSets(MaxBindlessTextures)
	                   .DebugName("Bindless.Pool")
	                   .Create(vk);
	BindlessSet = BindlessPool->Allocate(BindlessLayout.get());
	BindlessSet->SetDebugName("Bindless.Set");
	ResetHWTextureSets();
}

// Materials are detached first, so those that outlive the manager don't call back into it. Then
// each group goes in the order set, pool, layout, because a set is returned to its pool.
VkDescriptorSetManager::~VkDescriptorSetManager()
{
	Deinit();
	for (auto &group : ZMinMaxSets)
		for (auto &set : group)
			set.reset();
	ZMinMaxPool.reset();
	ZMinMaxLayout.reset();
	for (auto &set : LightTilesSets)
		set.reset();
	LightTilesPool.reset();
	LightTilesLayout.reset();
	RSBufferSet.reset();
	RSBufferPool.reset();
	RSBufferLayout.reset();
	for (auto &set : LevelMeshSets)
		set.reset();
	LevelMeshPool.reset();
	LevelMeshLayout.reset();
	FixedSet.reset();
	FixedPool.reset();
	FixedLayout.reset();
	BindlessSet.reset();
	BindlessPool.reset();
	BindlessLayout.reset();
}

// Allocates the sets that depend on the buffer manager, so that manager must have made its buffers
// already. It may run again: each old set is released before its successor is allocated, which the
// pools rely on, as RSBufferPool has room for a single set.
void VkDescriptorSetManager::Init()
{
	VkRSBuffers *rs = device->GetBufferManager()->GetRSBuffers();
	RSBufferSet.reset();
	RSBufferSet = RSBufferPool->Allocate(RSBufferLayout.get());
	RSBufferSet->SetDebugName("VkDescriptorSetManager.RSBuffer.Set");
	for (int group = 0; group < BufferGroups; group++)
	{
		LevelMeshSets[group].reset();
		LevelMeshSets[group] = LevelMeshPool->Allocate(LevelMeshLayout.get());
		LevelMeshSets[group]->SetDebugName("VkDescriptorSetManager.LevelMesh.Set");
		LightTilesSets[group].reset();
		LightTilesSets[group] = LightTilesPool->Allocate(LightTilesLayout.get());
		LightTilesSets[group]->SetDebugName("VkDescriptorSetManager.LightTiles.Set");
		for (auto &set : ZMinMaxSets[group])
		{
			set.reset();
			set = ZMinMaxPool->Allocate(ZMinMaxLayout.get());
			set->SetDebugName("VkDescriptorSetManager.ZMinMax.Set");
		}
	}
	// For a dynamic uniform buffer the size given is the window a shader sees, not the whole
	// buffer; the offset supplied at bind time moves it. The bone buffer is a plain storage buffer
	// and takes no such offset.
	WriteDescriptors()
	    .AddBuffer(RSBufferSet.get(), 0, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC, rs->Viewpoint.UBO.get(),
	               0, sizeof(ViewpointUniforms))
	    .AddBuffer(RSBufferSet.get(), 1, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC,
	               rs->MatrixBuffer->UniformBuffer.get(), 0, VkMatrixBufferWriter::BlockBytes)
	    .AddBuffer(RSBufferSet.get(), 2, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC,
	               rs->SurfaceUniformsBuffer->UniformBuffer.get(), 0,
	               sizeof(SurfaceUniforms) * VkSurfaceUniformsBufferWriter::EntriesPerBlock)
	    .AddBuffer(RSBufferSet.get(), 3, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC, rs->Lightbuffer.UBO.get(),
	               0, 65536)
	    .AddBuffer(RSBufferSet.get(), 4, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC,
	               rs->Fogballbuffer.UBO.get(), 0, 65536)
	    .AddBuffer(RSBufferSet.get(), 5, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, rs->Bonebuffer.SSO.get())
	    .Execute(device->GetDevice());
}

// Reserves the next slot and queues its descriptor, which reaches the GPU's set when
// UpdateBindlessDescriptorSet runs. The index is good until the reset count changes, so callers
// store the count beside it.
int VkDescriptorSetManager::AddBindlessTextureIndex(VulkanImageView *imageview, VulkanSampler *sampler,
                                                    VkImageLayout layout)
{
	if (NextBindlessIndex >= MaxBindlessTextures)
	{
		// Every draw recorded so far goes to the GPU and finishes before its entries are
		// overwritten.
		device->GetCommands()->WaitForCommands(false);
		ResetHWTextureSets();
	}
	// Read after the possible reset, which has itself used slot 0 for the null texture, so the
	// first index after a reset is 1.
	const int index = NextBindlessIndex++;
	Writes.AddCombinedImageSampler(BindlessSet.get(), 0, index, imageview, sampler, layout);
	return index;
}

// Applies the queued entries and must run before the draws that use them are submitted. The queue
// is then replaced by an empty one, so entries are not written twice or kept after their views are
// gone.
void VkDescriptorSetManager::UpdateBindlessDescriptorSet()
{
	Writes.Execute(device->GetDevice());
	Writes = WriteDescriptors();
}

// Points the fixed set at the present maps, depth and level mesh. `unheld` is the caller's word
// that no command buffer still holds the set; a wrong true would change descriptors under commands
// in use.
void VkDescriptorSetManager::UpdateFixedSet(bool unheld)
{
	// A set no command buffer holds is written again where it is: a new set each frame costs a
	// small software frame a mapping of memory and its release.
	if (!FixedSet || !unheld)
	{
		// The old set may still be read by recorded commands, so it is freed with the frame and
		// its slot in the pool comes back only then.
		if (FixedSet) device->GetCommands()->mFrameDeleteList->Add(std::move(FixedSet));
		try
		{
			FixedSet = FixedPool->Allocate(FixedLayout.get());
		}
		catch (const CVulkanError &)
		{
			// The pool is full of sets earlier frames still use: those frames finish first.
			device->GetCommands()->WaitForCommands(false);
			// Waiting lets the delete lists return their sets to the pool. A second failure is not
			// caught and goes on to the caller.
			FixedSet = FixedPool->Allocate(FixedLayout.get());
		}
		FixedSet->SetDebugName("VkDescriptorSetManager.Fixed.Set");
		FixedSetsMade++;
	}
	// The shadow map, the lightmap array and the probe maps are the texture manager's, the linear
	// depth the scene's own; what is missing samples the null texture.
	VkTextureManager *textures = device->GetTextureManager();
	VulkanImageView *null = textures->GetNullTexture()->View.get();
	VkSamplerManager *samplers = device->GetSamplerManager();
	VulkanSampler *nearest = samplers->Get(false);
	VkRenderBuffers *buffers = device->GetBuffers();
	// The order of the rows is the binding number, matching the first five bindings of
	// FixedLayout.
	const struct
	{
		VkImageResource *image;
		VulkanSampler *sampler;
	} bindings[5] = {
	    {textures->GetShadowmap(), samplers->GetShadowmapSampler()},
	    {textures->GetLightmap(), samplers->GetLightmapSampler()},
	    {buffers != nullptr ? &buffers->SceneLinearDepth : nullptr, nearest},
	    {textures->GetIrradiancemap(), samplers->GetIrradiancemapSampler()},
	    {textures->GetPrefiltermap(), samplers->GetPrefiltermapSampler()},
	};
	WriteDescriptors writes;
	for (int i = 0; i < 5; i++)
	{
		// Both the resource and its view must exist; one that was reset is there but has no view.
		// A missing image takes the null texture, because each binding needs a valid descriptor.
		const bool present = bindings[i].image != nullptr && bindings[i].image->View;
		writes.AddCombinedImageSampler(FixedSet.get(), i, present ? bindings[i].image->View.get() : null,
		                               present ? bindings[i].sampler : nearest,
		                               VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
	}
	VkLevelMesh *mesh = device->GetLevelMesh();
	// The same choice as in the constructor, so the types written fit the layout the set was made
	// from.
	if (device->IsRayQueryEnabled())
	{
		writes.AddAccelerationStructure(FixedSet.get(), 5, mesh->GetAccelStruct());
	}
	else
	{
		writes.AddBuffer(FixedSet.get(), 5, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, mesh->GetNodeBuffer());
		writes.AddBuffer(FixedSet.get(), 6, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, mesh->GetVertexBuffer());
		writes.AddBuffer(FixedSet.get(), 7, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, mesh->GetIndexBuffer());
	}
	writes.Execute(device->GetDevice());
}

// Group 1 stands for the save buffers and group 0 for everything else, a null pointer included.
// BuffersOf goes the other way.
int VkDescriptorSetManager::GroupOf(VkRenderBuffers *buffers)
{
	return buffers != nullptr && buffers == device->GetSaveBuffers() ? 1 : 0;
}

VkRenderBuffers *VkDescriptorSetManager::BuffersOf(int group)
{
	return group == 1 ? device->GetSaveBuffers() : device->GetScreenBuffers();
}

// Rewrites the level mesh sets of both groups in place, so no pending command buffer may hold
// them. It has to run again whenever the mesh's buffers or a group's light tiles are replaced.
void VkDescriptorSetManager::UpdateLevelMeshSet()
{
	VkRSBuffers *rs = device->GetBufferManager()->GetRSBuffers();
	VkLevelMesh *mesh = device->GetLevelMesh();
	WriteDescriptors writes;
	for (int group = 0; group < BufferGroups; group++)
	{
		VulkanDescriptorSet *set = LevelMeshSets[group].get();
		VkRenderBuffers *buffers = BuffersOf(group);
		// Before Init the sets do not exist yet, and there is nothing to write.
		if (set == nullptr) continue;
		VulkanBuffer *tiles = buffers != nullptr ? buffers->SceneLightTiles.get() : nullptr;
		// A group without light tiles gets the dynamic light buffer instead, so that binding 4
		// still names a valid buffer.
		if (tiles == nullptr) tiles = mesh->GetDynLightBuffer();
		writes
		    .AddBuffer(set, 0, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC, rs->Viewpoint.UBO.get(), 0,
		               sizeof(ViewpointUniforms))
		    .AddBuffer(set, 1, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC,
		               rs->MatrixBuffer->UniformBuffer.get(), 0, VkMatrixBufferWriter::BlockBytes)
		    .AddBuffer(set, 2, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, mesh->GetUniformsBuffer())
		    .AddBuffer(set, 3, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, mesh->GetLightUniformsBuffer())
		    .AddBuffer(set, 4, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, tiles)
		    .AddBuffer(set, 5, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC, rs->Fogballbuffer.UBO.get(), 0,
		               65536)
		    .AddBuffer(set, 6, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, rs->Bonebuffer.SSO.get());
	}
	writes.Execute(device->GetDevice());
}

// Connects the depth pyramid and the light-tile pass of each group to that group's own images and
// buffers. These change with the size of the render buffers, so the sets must be written again
// after that.
void VkDescriptorSetManager::UpdateLightTileSets()
{
	VulkanSampler *zminmax = device->GetSamplerManager()->GetZMinMaxSampler();
	WriteDescriptors writes;
	for (int group = 0; group < BufferGroups; group++)
	{
		VkRenderBuffers *buffers = BuffersOf(group);
		VulkanDescriptorSet *set = LightTilesSets[group].get();
		// A group is skipped until its sets, its light tiles and its depth image all exist; the
		// save buffers may not be there at all.
		if (set == nullptr || buffers == nullptr || !buffers->SceneLightTiles ||
		    !buffers->SceneDepthStencil.Image)
			continue;
		// The compute shader reads the pyramid's last level as a storage image, which requires the
		// GENERAL layout, unlike the sampled levels below.
		writes
		    .AddStorageImage(set, 0, buffers->SceneZMinMax[VkRenderBuffers::ZMinMaxLevels - 1].View.get(),
		                     VK_IMAGE_LAYOUT_GENERAL)
		    .AddBuffer(set, 1, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, device->GetLevelMesh()->GetDynLightBuffer())
		    .AddBuffer(set, 2, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, buffers->SceneLightTiles.get());
		// The first pyramid set samples the scene's depth through a view of the depth aspect
		// alone, since a sampled view may not cover depth and stencil together.
		writes.AddCombinedImageSampler(ZMinMaxSets[group][0].get(), 0,
		                               buffers->SceneDepthStencil.DepthOnlyView.get(), zminmax,
		                               VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
		// Each further set samples the level made just before it: set 1 reads the image of level
		// 0, set 2 that of level 1.
		for (int level = 1; level < VkRenderBuffers::ZMinMaxLevels; level++)
			writes.AddCombinedImageSampler(ZMinMaxSets[group][level].get(), 0,
			                               buffers->SceneZMinMax[level - 1].View.get(), zminmax,
			                               VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
	}
	writes.Execute(device->GetDevice());
}

void VkDescriptorSetManager::AddMaterial(VkMaterial *material)
{
	material->it = Materials.insert(Materials.end(), material);
}

// Detaches a material for good. With Device cleared, its destructor won't come back here, and a
// later GetBindlessIndex returns 0, the null texture's slot.
void VkDescriptorSetManager::RemoveMaterial(VkMaterial *material)
{
	material->ReleaseDescriptors();
	material->Device = nullptr;
	Materials.erase(material->it);
}

// The loop ends because each deletion runs ~VkMaterial, which removes the material from this list.
void VkDescriptorSetManager::DeleteMaterials()
{
	while (!Materials.empty())
		delete Materials.back();
}

// Unlike DeleteMaterials, this leaves the materials alive and just cuts their tie to the device;
// whoever owns them still has to delete them.
void VkDescriptorSetManager::Deinit()
{
	while (!Materials.empty())
		RemoveMaterial(Materials.back());
}

// Starts the array over from slot 0. Slots are reused at once, so commands that read the old
// entries must have finished: both callers that find the array full wait for them first.
void VkDescriptorSetManager::ResetHWTextureSets()
{
	for (VkMaterial *material : Materials)
		material->ReleaseDescriptors();
	// Entries written but not yet applied would point at views that may go away.
	Writes = WriteDescriptors();
	NextBindlessIndex = 0;
	// Hardware textures are not visited as the materials are; the raised count is what makes their
	// stored indices invalid.
	ResetCount++;
	// Entry 0 is the null texture: a draw without a texture of its own samples white there, never
	// an entry nothing was written to.
	VkImageResource *null = device->GetTextureManager()->GetNullTexture();
	// Adding here can't lead back into a reset, as the next index was just set to 0. Sampler row 4
	// clamps both ways and uses no mipmaps.
	if (null->View)
		AddBindlessTextureIndex(null->View.get(), device->GetSamplerManager()->Get(4), null->Layout);
}
