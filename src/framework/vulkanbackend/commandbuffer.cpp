// The command-buffer manager's submission ring and waits, the delete lists, GPU timing and the
// swap-chain manager.
#include "framework/vulkanbackend/commandbuffer.h"

#include <algorithm>
#include <cstring>

#include "framework/console/cvars.h"
#include "framework/platform/renderstats.h"
#include "framework/vulkanbackend/postprocess.h"
#include "framework/vulkanbackend/renderdevice.h"
#include "framework/vulkanbackend/renderstate.h"
#include "framework/vulkanbackend/textures.h"
#include "framework/utility/printf.h"
#include "vulkan/vulkancommands.h"
#include "vulkan/vulkanerror.h"

// Batches recorded command buffers into queue submissions and brings the finished frame to the
// window. FlushCommands gathers the open transfer, draw and pushed thread buffers and hands their
// ownership to the delete lists, while SubmitCommands links each submission to the one before it
// by a semaphore and gives it a fence. WaitForCommands ends a batch: it acquires the image,
// flushes, presents, waits for the fences, and only then frees the delete lists and restarts the
// ring. Timestamps are written around groups while a frame is recorded and turned into text by
// UpdateGpuStats, which has to run before BeginFrame clears their count.
CVAR(Bool, vk_exclusivefullscreen, false, CVF_Archive | CVF_GlobalConfig,
     "ask for exclusive fullscreen when the window is fullscreen");
CVAR(Bool, vk_hdr, false, CVF_Archive | CVF_GlobalConfig, "ask for an HDR surface format");

VkDeleteList::~VkDeleteList()
{
	// Users go before what they use: command buffers before the objects they refer to, descriptor
	// sets before their pools, views before their images, and acceleration structures before the
	// buffers that back them.
	CommandBuffers.clear();
	Pipelines.clear();
	Shaders.clear();
	DescriptorSets.clear();
	DescriptorPools.clear();
	AccelStructs.clear();
	Framebuffers.clear();
	ImageViews.clear();
	Images.clear();
	Samplers.clear();
	Buffers.clear();
}

// Blocks without a time limit until all the given fences are signaled. It only throws on failure;
// WaitForCommands is where a failed wait is recorded as a lost device.
void VkCheckedWaitForFences(VulkanDevice *device, uint32_t count, const VkFence *fences, const char *what)
{
	const VkResult result = vkWaitForFences(device->Device, count, fences, VK_TRUE, UINT64_MAX);
	if (result == VK_SUCCESS) return;
	FString text;
	text.Format("%s failed: %s", what,
	            result == VK_ERROR_DEVICE_LOST ? "device lost" : VkResultToString(result).c_str());
	throw CVulkanError(text.GetText());
}

namespace
{
	// A queue call whose device-lost result is named as such; the manager remembers the loss so
	// that shutdown does not wait on the dead queue again.
	void CheckQueueResult(VkCommandBufferManager *commands, VkResult result, const char *what)
	{
		// Vulkan's error codes are negative, so zero and the positive status codes pass as
		// success.
		if (result >= 0) return;
		if (result == VK_ERROR_DEVICE_LOST)
		{
			commands->SetDeviceLost();
			FString text;
			text.Format("%s failed: device lost", what);
			throw CVulkanError(text.GetText());
		}
		CheckVulkanError(result, what);
	}
} // namespace

VkCommandBufferManager::VkCommandBufferManager(VulkanRenderDevice *device) : device(device)
{
	mUploadDeleteList = std::make_unique<VkDeleteList>();
	mFrameDeleteList = std::make_unique<VkDeleteList>();
	VulkanDevice *vk = device->GetDevice();
	mCommandPool = CommandPoolBuilder().QueueFamily(vk->GraphicsFamily).DebugName("mCommandPool").Create(vk);
	for (int i = 0; i < MaxSubmits; i++)
	{
		mSubmitSemaphore[i] =
		    SemaphoreBuilder().DebugName("VkCommandBufferManager.SubmitSemaphore").Create(vk);
		mSubmitFence[i] = FenceBuilder().DebugName("VkCommandBufferManager.SubmitFence").Create(vk);
		// The raw handles are kept side by side so that WaitForCommands can pass the first few to
		// a single wait call.
		mSubmitWaitFences[i] = mSubmitFence[i]->handle;
	}
	if (vk->GraphicsTimeQueries)
	{
		mTimestampQueryPool = QueryPoolBuilder()
		                          .QueryType(VK_QUERY_TYPE_TIMESTAMP, MaxTimestamps)
		                          .DebugName("VkCommandBufferManager.TimestampQueryPool")
		                          .Create(vk);
		// Queries must be reset before their first write. This already opens the first draw
		// command buffer, so the command pool has to exist by now.
		GetDrawCommands()->resetQueryPool(mTimestampQueryPool->handle, 0, MaxTimestamps);
	}
}

VkCommandBufferManager::~VkCommandBufferManager()
{
	mTimestampQueryPool.reset();
	// Command buffers are freed back to their pool, so the open ones and those held by the delete
	// lists must be gone before mCommandPool is.
	mThreadCommands.clear();
	mDrawCommands.reset();
	mTransferCommands.reset();
	mFrameDeleteList.reset();
	mUploadDeleteList.reset();
	for (int i = 0; i < MaxSubmits; i++)
	{
		mSubmitFence[i].reset();
		mSubmitSemaphore[i].reset();
	}
	mCommandPool.reset();
}

// Opens the buffer on first use. The pointer holds only until the next flush, which ends the
// buffer and gives it away, so callers should ask again instead of keeping it.
VulkanCommandBuffer *VkCommandBufferManager::GetTransferCommands()
{
	std::unique_lock lock(mMutex);
	if (!mTransferCommands)
	{
		mTransferCommands = mCommandPool->CreateBuffer();
		mTransferCommands->SetDebugName("TransferCommands");
		mTransferCommands->Begin();
	}
	return mTransferCommands.get();
}

VulkanCommandBuffer *VkCommandBufferManager::GetDrawCommands()
{
	std::unique_lock lock(mMutex);
	if (!mDrawCommands)
	{
		mDrawCommands = mCommandPool->CreateBuffer();
		mDrawCommands->SetDebugName("DrawCommands");
		mDrawCommands->Begin();
	}
	return mDrawCommands.get();
}

// The caller owns the result, already begun, and nothing submits it until it is given to
// PushCommands.
std::unique_ptr<VulkanCommandBuffer> VkCommandBufferManager::CreateUnmanagedCommands()
{
	std::unique_ptr<VulkanCommandBuffer> commands;
	{
		std::unique_lock lock(mMutex);
		commands = mCommandPool->CreateBuffer();
		commands->SetDebugName("ThreadCommands");
	}
	commands->Begin();
	return commands;
}

// Ends the recording and queues it; the next flush that is not upload-only submits it after the
// draw commands, in the order pushed.
void VkCommandBufferManager::PushCommands(std::unique_ptr<VulkanCommandBuffer> commands)
{
	commands->End();
	std::unique_lock lock(mMutex);
	mThreadCommands.push_back(std::move(commands));
}

void VkCommandBufferManager::FlushCommands(bool finish, bool lastsubmit, bool uploadOnly)
{
	// A command buffer cannot be ended inside a render pass, so the pass is closed first. This
	// also comes before the lock: mMutex is not recursive, and reaching GetDrawCommands while
	// holding it would deadlock.
	if (!uploadOnly && device->GetRenderState() != nullptr) device->GetRenderState()->EndRenderPass();
	if (device->GetDescriptorSetManager() != nullptr)
		device->GetDescriptorSetManager()->UpdateBindlessDescriptorSet();

	std::unique_lock lock(mMutex);
	// Transfers go first in the list so that uploads precede the draws that read them. The raw
	// pointer stays valid after the move because the delete list keeps the object alive.
	if (mTransferCommands)
	{
		mTransferCommands->End();
		mSubmitList.push_back(mTransferCommands.get());
		mUploadDeleteList->Add(std::move(mTransferCommands));
	}
	// An upload-only flush leaves the draw and thread commands alone, so the frame's recording can
	// go on afterwards.
	if (!uploadOnly)
	{
		if (mDrawCommands)
		{
			mDrawCommands->End();
			mSubmitList.push_back(mDrawCommands.get());
			mFrameDeleteList->Add(std::move(mDrawCommands));
		}
		for (auto &commands : mThreadCommands)
		{
			mSubmitList.push_back(commands.get());
			mFrameDeleteList->Add(std::move(commands));
		}
		mThreadCommands.clear();
	}
	if (!mSubmitList.empty())
	{
		SubmitCommands(finish, lastsubmit);
		SubmittedThisFrame += int(mSubmitList.size());
		mSubmitList.clear();
	}
}

void VkCommandBufferManager::SubmitCommands(bool finish, bool lastsubmit)
{
	VulkanDevice *vk = device->GetDevice();
	const int slot = mNextSubmit % MaxSubmits;
	// The ring has come round: with mNextSubmit at 8 the slot is 0 again, and the fence of the
	// first submission must be signaled and reset before it can be reused. Below 8 the fences are
	// still unsignaled, since WaitForCommands resets those it waited for.
	if (mNextSubmit >= MaxSubmits)
	{
		VkCheckedWaitForFences(vk, 1, &mSubmitFence[slot]->handle, "vkWaitForFences");
		vkResetFences(vk->Device, 1, &mSubmitFence[slot]->handle);
	}

	QueueSubmit submit;
	for (VulkanCommandBuffer *commands : mSubmitList)
		submit.AddCommandBuffer(commands);
	// Submission 8, for example, waits for semaphore 7 and signals semaphore 0. The first after a
	// full wait has no predecessor to wait for.
	if (mNextSubmit > 0)
		submit.AddWait(VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT,
		               mSubmitSemaphore[(mNextSubmit - 1) % MaxSubmits].get());
	VkSwapChainManager *swapchain = device->GetSwapChainManager();
	// Only the finishing submission touches the window's image: it holds back color output until
	// the image is available, and signals the semaphore that QueuePresent waits for.
	if (finish && swapchain != nullptr && swapchain->PresentImageIndex != -1)
	{
		submit.AddWait(VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT,
		               swapchain->SwapChainImageAvailableSemaphore.get());
		submit.AddSignal(swapchain->RenderFinishedSemaphore.get());
	}
	// After the last submission the count restarts at 0 and nobody would wait for this semaphore,
	// leaving it signaled when its slot is used again.
	if (!lastsubmit) submit.AddSignal(mSubmitSemaphore[slot].get());

	// The wrapper's Execute raises a plain error; the queue call is made here so that a lost
	// device is named and remembered.
	submit.submitInfo.waitSemaphoreCount = uint32_t(submit.waitSemaphores.size());
	// The pointers are taken only after everything was added, because a growing vector may move
	// its storage.
	submit.submitInfo.pWaitSemaphores = submit.waitSemaphores.data();
	submit.submitInfo.pWaitDstStageMask = submit.waitStages.data();
	submit.submitInfo.commandBufferCount = uint32_t(submit.commandBuffers.size());
	submit.submitInfo.pCommandBuffers = submit.commandBuffers.data();
	submit.submitInfo.signalSemaphoreCount = uint32_t(submit.signalSemaphores.size());
	submit.submitInfo.pSignalSemaphores = submit.signalSemaphores.data();
	CheckQueueResult(this,
	                 vkQueueSubmit(vk->GraphicsQueue, 1, &submit.submitInfo, mSubmitFence[slot]->handle),
	                 "vkQueueSubmit");
	mNextSubmit++;
}

void VkCommandBufferManager::WaitForCommands(bool finish, bool uploadOnly, bool toScreen)
{
	VkSwapChainManager *swapchain = device->GetSwapChainManager();
	// No image acquired: the submission then neither waits for one nor signals its present.
	if (finish && !toScreen)
	{
		if (swapchain != nullptr) swapchain->PresentImageIndex = -1;
		swapchain = nullptr;
	}
	if (finish)
	{
		// Acquiring also draws the present pass, so it has to come before the flush that submits
		// the frame.
		if (swapchain != nullptr) swapchain->AcquireImage();
		FlushCommands(true, true, uploadOnly);
		if (!device->GetVSync()) device->LimitFrameRate();
		if (swapchain != nullptr) swapchain->QueuePresent();
	}
	else
	{
		FlushCommands(false, true, uploadOnly);
	}

	// Only slots used since the last wait are included, as an unused fence would never signal.
	// After 3 submissions that is 3 fences; after 11 it is all 8, the older uses of slots 0 to 2
	// having been waited for on reuse.
	const int count = std::min(mNextSubmit, MaxSubmits);
	if (count >= 1)
	{
		try
		{
			VkCheckedWaitForFences(device->GetDevice(), uint32_t(count), mSubmitWaitFences,
			                       "vkWaitForFences");
		}
		catch (const CVulkanError &)
		{
			DeviceLost = true;
			throw;
		}
		vkResetFences(device->GetDevice()->Device, uint32_t(count), mSubmitWaitFences);
	}
	// Freeing is allowed only now that the fences have signaled. An upload-only wait keeps the
	// frame list, whose objects the draw commands still being recorded may use.
	DeleteFrameObjects(uploadOnly);
	mNextSubmit = 0;

	// Upload waits in the middle of a frame do not reset the count, so their submissions are
	// included in the frame's total.
	if (finish)
	{
		SubmittedLastFrame = SubmittedThisFrame;
		rsCommandBuffers = SubmittedLastFrame;
		SubmittedThisFrame = 0;
	}
}

void VkCommandBufferManager::DeleteFrameObjects(bool uploadOnly)
{
	mUploadDeleteList = std::make_unique<VkDeleteList>();
	if (!uploadOnly) mFrameDeleteList = std::make_unique<VkDeleteList>();
}

void VkCommandBufferManager::BeginFrame()
{
	if (mTimestampCount > 0)
	{
		// The reset goes into the transfer commands because they run ahead of the draw commands
		// that write the queries again.
		GetTransferCommands()->resetQueryPool(mTimestampQueryPool->handle, 0, uint32_t(mTimestampCount));
		mTimestampCount = 0;
	}
}

void VkCommandBufferManager::PushGroup(VulkanCommandBuffer *cmd, const FString &name)
{
	if (!gpuTimingActive || mTimestampCount >= MaxTimestamps || !mTimestampQueryPool) return;
	VkTimestampEntry entry;
	entry.Name = name;
	entry.StartIndex = mTimestampCount;
	// An end of 0 marks the group as unclosed; no start index is below it, so UpdateGpuStats skips
	// such an entry.
	entry.EndIndex = 0;
	cmd->writeTimestamp(VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT, mTimestampQueryPool->handle,
	                    uint32_t(mTimestampCount));
	mTimestampCount++;
	mTimestamps.push_back(entry);
	// Stores an index, not a pointer, since mTimestamps may reallocate as nested groups are added.
	mGroupStack.push_back(mTimestamps.size() - 1);
}

void VkCommandBufferManager::PopGroup(VulkanCommandBuffer *cmd)
{
	if (!gpuTimingActive || mGroupStack.empty()) return;
	VkTimestampEntry &entry = mTimestamps[mGroupStack.back()];
	mGroupStack.pop_back();
	// With the pool full the group is still popped but gets no end, and so is left out of the
	// report.
	if (mTimestampCount < MaxTimestamps && mTimestampQueryPool)
	{
		entry.EndIndex = mTimestampCount;
		cmd->writeTimestamp(VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT, mTimestampQueryPool->handle,
		                    uint32_t(mTimestampCount));
		mTimestampCount++;
	}
}

void VkCommandBufferManager::UpdateGpuStats()
{
	uint64_t timestamps[MaxTimestamps] = {};
	if (mTimestampCount > 0)
	{
		// The wait flag blocks until every query is available, so the commands that write them
		// must already have been submitted.
		const VkResult result = vkGetQueryPoolResults(
		    device->GetDevice()->Device, mTimestampQueryPool->handle, 0, uint32_t(mTimestampCount),
		    sizeof(uint64_t) * size_t(mTimestampCount), timestamps, sizeof(uint64_t),
		    VK_QUERY_RESULT_64_BIT | VK_QUERY_RESULT_WAIT_BIT);
		CheckVulkanError(result, "vkGetQueryPoolResults failed");
	}
	if (mTimestampCount > 0 || gpuTimingActive)
	{
		const double period =
		    double(device->GetDevice()->PhysicalDevice.Properties.Properties.limits.timestampPeriod);
		FString text;
		for (const VkTimestampEntry &entry : mTimestamps)
		{
			if (entry.StartIndex >= entry.EndIndex) continue;
			const uint64_t start = timestamps[entry.StartIndex], end = timestamps[entry.EndIndex];
			// Ticks times nanoseconds per tick, scaled to milliseconds: 2,500,000 ticks at a
			// period of 1 give 2.50 ms. An end before its start counts as 0 instead of wrapping
			// round.
			const double ms = double(end > start ? end - start : 0) * period * 1e-6;
			FString line;
			line.Format("%s=%04.2f ms\n", entry.Name.GetText(), ms);
			text += line;
		}
		gpuTimingText = text;
	}
	mTimestamps.clear();
	mGroupStack.clear();
	// A request is used up here and holds until the next call, so continuous timing needs a new
	// request each time.
	gpuTimingActive = gpuTimingRequested;
	gpuTimingRequested = false;
}

// ---- the swap chain ----

VkSwapChainManager::VkSwapChainManager(VulkanRenderDevice *device) : device(device)
{
	VulkanDevice *vk = device->GetDevice();
	// The images are made later: the remembered size starts at 0 by 0, so the first AcquireImage
	// with a nonempty window creates them.
	SwapChain = VulkanSwapChainBuilder().Create(vk);
	SwapChainImageAvailableSemaphore =
	    SemaphoreBuilder().DebugName("SwapChainImageAvailableSemaphore").Create(vk);
	RenderFinishedSemaphore = SemaphoreBuilder().DebugName("RenderFinishedSemaphore").Create(vk);
}

VkSwapChainManager::~VkSwapChainManager()
{
	SwapChainImageAvailableSemaphore.reset();
	RenderFinishedSemaphore.reset();
	SwapChain.reset();
	mPresentFramebuffers.clear();
}

bool VkSwapChainManager::NeedsRemaking() const
{
	// Compares the effective mode, so changing the setting while windowed does not remake the
	// chain.
	const bool exclusive = device->IsFullscreen() && *vk_exclusivefullscreen;
	return SwapChain->Lost() || device->GetClientWidth() != lastWidth ||
	       device->GetClientHeight() != lastHeight || device->GetVSync() != lastVsync || *vk_hdr != lastHdr ||
	       exclusive != lastExclusive;
}

void VkSwapChainManager::AcquireImage()
{
	const bool exclusive = device->IsFullscreen() && *vk_exclusivefullscreen;
	const int width = device->GetClientWidth(), height = device->GetClientHeight();
	if (NeedsRemaking())
	{
		// The old chain's framebuffers may still be used by the frames in flight; the wait
		// that ends this frame frees them.
		for (auto &entry : mPresentFramebuffers)
			device->GetCommands()->mFrameDeleteList->Add(std::move(entry.second));
		mPresentFramebuffers.clear();
		lastWidth = width;
		lastHeight = height;
		lastVsync = device->GetVSync();
		lastHdr = *vk_hdr;
		lastExclusive = exclusive;
		// Two images with vsync, three without.
		LastImageCount = lastVsync ? 2 : 3;
		// The images of the old chain may be used by the present of the last frame.
		vkQueueWaitIdle(device->GetDevice()->PresentQueue);
		SwapChain->Create(width, height, LastImageCount, lastVsync, lastHdr, exclusive);
		CreateCount++;
	}
	// An index of -1 means no image was obtained; the present pass, the submission's window
	// semaphores and QueuePresent are then all skipped.
	PresentImageIndex = SwapChain->AcquireImage(SwapChainImageAvailableSemaphore.get());
	if (PresentImageIndex != -1)
		device->GetPostprocess()->DrawPresentTexture(device->windowPicture, true, false);
}

void VkSwapChainManager::QueuePresent()
{
	if (PresentImageIndex == -1) return;
	try
	{
		SwapChain->QueuePresent(PresentImageIndex, RenderFinishedSemaphore.get());
	}
	catch (const CVulkanError &error)
	{
		// The loss is recognized by the words in the message, so this check depends on that
		// wording.
		if (strstr(error.what(), "device lost") != nullptr) device->GetCommands()->SetDeviceLost();
		throw;
	}
}
