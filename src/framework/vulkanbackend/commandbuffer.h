// How recorded GPU work reaches the queue: the frame's transfer and draw command buffers, the
// ring of eight submissions chained by semaphores, the delete lists that keep released objects
// alive until the GPU is done with them, GPU timing groups, and the swap chain's manager that
// acquires, remakes and presents.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "framework/utility/fstring.h"
#include "vulkan/vulkanbuilders.h"
#include "vulkan/vulkanswapchain.h"

class VulkanRenderDevice;

// Owned objects kept until the work that may use them has finished. Destroyed in the reverse of
// the declaration order: command buffers first, buffers last.
class VkDeleteList
{
public:
	~VkDeleteList();
	void Add(std::unique_ptr<VulkanBuffer> obj)
	{
		if (obj)
		{
			TotalSize += obj->size;
			Buffers.push_back(std::move(obj));
		}
	}
	void Add(std::unique_ptr<VulkanSampler> obj) { Move(Samplers, obj); }
	void Add(std::unique_ptr<VulkanImage> obj) { Move(Images, obj); }
	void Add(std::unique_ptr<VulkanImageView> obj) { Move(ImageViews, obj); }
	void Add(std::unique_ptr<VulkanFramebuffer> obj) { Move(Framebuffers, obj); }
	void Add(std::unique_ptr<VulkanAccelerationStructure> obj) { Move(AccelStructs, obj); }
	void Add(std::unique_ptr<VulkanDescriptorPool> obj) { Move(DescriptorPools, obj); }
	void Add(std::unique_ptr<VulkanDescriptorSet> obj) { Move(DescriptorSets, obj); }
	void Add(std::unique_ptr<VulkanShader> obj) { Move(Shaders, obj); }
	void Add(std::unique_ptr<VulkanCommandBuffer> obj) { Move(CommandBuffers, obj); }
	void Add(std::unique_ptr<VulkanPipeline> obj) { Move(Pipelines, obj); }

	size_t TotalSize = 0;

private:
	template <typename T> static void Move(std::vector<std::unique_ptr<T>> &list, std::unique_ptr<T> &obj)
	{
		if (obj) list.push_back(std::move(obj));
	}

	std::vector<std::unique_ptr<VulkanBuffer>> Buffers;
	std::vector<std::unique_ptr<VulkanSampler>> Samplers;
	std::vector<std::unique_ptr<VulkanImage>> Images;
	std::vector<std::unique_ptr<VulkanImageView>> ImageViews;
	std::vector<std::unique_ptr<VulkanFramebuffer>> Framebuffers;
	std::vector<std::unique_ptr<VulkanAccelerationStructure>> AccelStructs;
	std::vector<std::unique_ptr<VulkanDescriptorPool>> DescriptorPools;
	std::vector<std::unique_ptr<VulkanDescriptorSet>> DescriptorSets;
	std::vector<std::unique_ptr<VulkanShader>> Shaders;
	std::vector<std::unique_ptr<VulkanPipeline>> Pipelines;
	std::vector<std::unique_ptr<VulkanCommandBuffer>> CommandBuffers;
};

struct VkTimestampEntry
{
	FString Name;
	int StartIndex = 0;
	int EndIndex = 0;
};

// Waits for fences and checks the result: a lost device raises "<what> failed: device lost"
// instead of letting the frame run on a dead queue.
void VkCheckedWaitForFences(VulkanDevice *device, uint32_t count, const VkFence *fences, const char *what);

class VkCommandBufferManager
{
public:
	static constexpr int MaxSubmits = 8;
	static constexpr int MaxTimestamps = 100;

	explicit VkCommandBufferManager(VulkanRenderDevice *device);
	~VkCommandBufferManager();

	VulkanCommandBuffer *GetTransferCommands();
	VulkanCommandBuffer *GetDrawCommands();
	std::unique_ptr<VulkanCommandBuffer> CreateUnmanagedCommands();
	void PushCommands(std::unique_ptr<VulkanCommandBuffer> commands);

	void FlushCommands(bool finish, bool lastsubmit = false, bool uploadOnly = false);
	// A finished frame is copied to the swap chain and presented unless `toScreen` is false.
	void WaitForCommands(bool finish, bool uploadOnly = false, bool toScreen = true);

	void BeginFrame();
	void PushGroup(VulkanCommandBuffer *cmd, const FString &name);
	void PopGroup(VulkanCommandBuffer *cmd);
	void UpdateGpuStats();

	void DeleteFrameObjects(bool uploadOnly = false);

	// After the device was lost nothing is waited for again: shutdown frees at once.
	bool IsDeviceLost() const { return DeviceLost; }
	void SetDeviceLost() { DeviceLost = true; }

	// Submissions since the last wait (the ring slot is this modulo 8).
	int GetNextSubmit() const { return mNextSubmit; }
	// No draw commands are being recorded and everything submitted has finished: a descriptor
	// set no command buffer can hold may be written again in place.
	bool DrawsIdle() const { return mNextSubmit == 0 && !mDrawCommands && mThreadCommands.empty(); }
	// The command buffers this frame and the last finished frame submitted.
	int SubmittedThisFrame = 0;
	int SubmittedLastFrame = 0;

	std::unique_ptr<VkDeleteList> mUploadDeleteList;
	std::unique_ptr<VkDeleteList> mFrameDeleteList;

private:
	void SubmitCommands(bool finish, bool lastsubmit);

	VulkanRenderDevice *device = nullptr;
	std::unique_ptr<VulkanCommandPool> mCommandPool;
	std::unique_ptr<VulkanCommandBuffer> mTransferCommands;
	std::unique_ptr<VulkanCommandBuffer> mDrawCommands;
	std::vector<std::unique_ptr<VulkanCommandBuffer>> mThreadCommands;
	std::unique_ptr<VulkanSemaphore> mSubmitSemaphore[MaxSubmits];
	std::unique_ptr<VulkanFence> mSubmitFence[MaxSubmits];
	VkFence mSubmitWaitFences[MaxSubmits] = {};
	int mNextSubmit = 0;
	std::unique_ptr<VulkanQueryPool> mTimestampQueryPool;
	int mTimestampCount = 0;
	std::vector<size_t> mGroupStack;
	std::vector<VkTimestampEntry> mTimestamps;
	std::vector<VulkanCommandBuffer *> mSubmitList;
	std::mutex mMutex;
	bool DeviceLost = false;
};

class VkSwapChainManager
{
public:
	explicit VkSwapChainManager(VulkanRenderDevice *device);
	~VkSwapChainManager();

	// Remakes the swap chain when lost or when the size or a setting changed, acquires the next
	// image and draws the present pass into it.
	void AcquireImage();
	void QueuePresent();
	// Whether the next AcquireImage remakes the chain first.
	bool NeedsRemaking() const;

	std::map<int, std::unique_ptr<VulkanFramebuffer>> mPresentFramebuffers;
	std::shared_ptr<VulkanSwapChain> SwapChain;
	int PresentImageIndex = -1;
	std::unique_ptr<VulkanSemaphore> SwapChainImageAvailableSemaphore;
	std::unique_ptr<VulkanSemaphore> RenderFinishedSemaphore;
	// How many times the chain was made, for the tests of its remaking.
	int CreateCount = 0;
	int LastImageCount = 0;

private:
	VulkanRenderDevice *device = nullptr;
	int lastWidth = 0, lastHeight = 0;
	bool lastVsync = false, lastHdr = false, lastExclusive = false;
};
