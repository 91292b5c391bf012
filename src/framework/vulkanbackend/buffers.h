// The device's GPU buffers: VkHardwareBuffer (IBuffer for vertex, index and data buffers), the
// stream buffers handed out in fixed blocks with their matrix and surface-uniform writers, the
// render state's buffer set (flat vertices, viewpoints, lights, bones, fog balls, queries) and
// the buffer manager that owns them and lets them go before the device does.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <vector>

#include "framework/rendering/buffers.h"
#include "framework/rendering/renderstate.h"
#include "vulkan/vulkanobjects.h"

class VulkanRenderDevice;

class VkHardwareBuffer : public IBuffer
{
public:
	VkHardwareBuffer(VulkanRenderDevice *device);
	~VkHardwareBuffer() override;

	void SetData(size_t size, const void *data, int usage) override;
	void SetSubData(size_t offset, size_t size, const void *data) override;
	void *Lock(unsigned int size) override;
	void Unlock() override;
	void Resize(size_t) override {}
	void Map() override;
	void Unmap() override;

	// The GPU buffers to the delete lists (they live until the frames using them are done).
	void Reset();
	void Detach() { fb = nullptr; }

	VulkanRenderDevice *fb = nullptr;
	std::list<VkHardwareBuffer *>::iterator it;
	VkBufferUsageFlags mBufferType = 0;
	std::unique_ptr<VulkanBuffer> mBuffer;
	std::unique_ptr<VulkanBuffer> mStaging;
	bool mPersistent = false;
	std::vector<uint8_t> mStaticUpload;
};

class VkHardwareVertexBuffer : public VkHardwareBuffer
{
public:
	VkHardwareVertexBuffer(VulkanRenderDevice *device, int vertexFormat)
	    : VkHardwareBuffer(device), VertexFormat(vertexFormat)
	{
		mBufferType = VK_BUFFER_USAGE_VERTEX_BUFFER_BIT;
	}
	int VertexFormat = -1;
};

class VkHardwareIndexBuffer : public VkHardwareBuffer
{
public:
	explicit VkHardwareIndexBuffer(VulkanRenderDevice *device) : VkHardwareBuffer(device)
	{
		mBufferType = VK_BUFFER_USAGE_INDEX_BUFFER_BIT;
	}
};

class VkHardwareDataBuffer : public VkHardwareBuffer
{
public:
	explicit VkHardwareDataBuffer(VulkanRenderDevice *device) : VkHardwareBuffer(device)
	{
		mBufferType = VK_BUFFER_USAGE_STORAGE_BUFFER_BIT;
	}
};

// A mapped uniform buffer handed out in blocks of the structure size rounded up to the device's
// uniform-offset alignment.
class VkStreamBuffer
{
public:
	VkStreamBuffer(VulkanRenderDevice *device, size_t structSize, size_t count);
	~VkStreamBuffer();

	// The next block's offset; -1 (all bits set) and back to 0 when no whole further block fits.
	uint32_t NextStreamDataBlock();
	void Reset() { mStreamDataOffset = 0; }
	uint8_t *Data() { return mData; }
	size_t BlockSize() const { return mBlockSize; }

	std::unique_ptr<VulkanBuffer> UniformBuffer;

private:
	uint8_t *mData = nullptr;
	size_t mBlockSize = 0;
	uint32_t mStreamDataOffset = 0;
};

// The model, normal and texture matrices of a draw: one 192-byte block each.
class VkMatrixBufferWriter
{
public:
	static constexpr size_t BlockBytes = 192;
	explicit VkMatrixBufferWriter(VkStreamBuffer *buffer) : mBuffer(buffer) {}
	bool Write(const void *matrices);
	void Reset();
	uint32_t Offset() const { return mOffset; }
	VkStreamBuffer *Buffer() { return mBuffer; }

private:
	VkStreamBuffer *mBuffer;
	uint32_t mOffset = 0;
};

// Surface uniforms: 170 records of 384 bytes to a block, the block bound by its offset and the
// record reached by its index.
class VkSurfaceUniformsBufferWriter
{
public:
	static constexpr int EntriesPerBlock = 170;
	explicit VkSurfaceUniformsBufferWriter(VkStreamBuffer *buffer) : mBuffer(buffer) {}
	bool Write(const SurfaceUniforms &uniforms);
	void Reset();
	uint32_t Offset() const { return mOffset; }
	uint32_t DataIndex() const { return uint32_t(mIndex); }
	VkStreamBuffer *Buffer() { return mBuffer; }

private:
	VkStreamBuffer *mBuffer;
	int mIndex = EntriesPerBlock - 1;
	uint32_t mOffset = 0;
};

// The render state's buffers: every one but the flat index buffer mapped for its whole life.
class VkRSBuffers
{
public:
	explicit VkRSBuffers(VulkanRenderDevice *device);
	~VkRSBuffers();

	struct
	{
		std::unique_ptr<VulkanBuffer> VertexBuffer;
		FlatVertex *Vertices = nullptr;
		unsigned int ShadowDataSize = 0;
		unsigned int CurIndex = 0;
		unsigned int BUFFER_SIZE = 2000000;
		unsigned int BUFFER_SIZE_TO_USE = 1999500;
		std::unique_ptr<VulkanBuffer> IndexBuffer;
		int VertexFormat = -1;
	} Flatbuffer;

	struct
	{
		std::unique_ptr<VulkanBuffer> UBO;
		uint8_t *Data = nullptr;
		uint32_t BlockAlign = 0;
		int Count = 0;
		int Max = 1000;
	} Viewpoint;

	struct
	{
		std::unique_ptr<VulkanBuffer> UBO;
		float *Data = nullptr;
		int UploadIndex = 0;
		int Count = 80000; // vec4s
	} Lightbuffer;

	struct
	{
		std::unique_ptr<VulkanBuffer> SSO;
		float *Data = nullptr;
		int UploadIndex = 0;
		int Count = 80000; // matrices
	} Bonebuffer;

	struct
	{
		std::unique_ptr<VulkanBuffer> UBO;
		float *Data = nullptr;
		int UploadIndex = 0;
		int Count = 10000; // 32-byte records
	} Fogballbuffer;

	std::unique_ptr<VkStreamBuffer> MatrixBuffer;
	std::unique_ptr<VkStreamBuffer> SurfaceUniformsBuffer;
	std::unique_ptr<VkMatrixBufferWriter> MatrixWriter;
	std::unique_ptr<VkSurfaceUniformsBufferWriter> SurfaceUniformsWriter;

	struct
	{
		std::unique_ptr<VulkanQueryPool> QueryPool;
		int NextIndex = 0;
		int MaxQueries = 32000;
	} OcclusionQuery;
};

class VkBufferManager
{
public:
	explicit VkBufferManager(VulkanRenderDevice *device);
	~VkBufferManager();

	void Init();
	void Deinit();

	IBuffer *CreateVertexBuffer(int numBindingPoints, int numAttributes, size_t stride,
	                            const VertexAttributeDesc *attrs);
	IBuffer *CreateIndexBuffer();
	IBuffer *CreateDataBuffer();

	void AddBuffer(VkHardwareBuffer *buffer);
	void RemoveBuffer(VkHardwareBuffer *buffer);
	int GetBufferCount() const { return int(Buffers.size()); }

	VkRSBuffers *GetRSBuffers() { return RSBuffers.get(); }

	std::unique_ptr<VkHardwareDataBuffer> ShadowmapNodes, ShadowmapLines, ShadowmapLights;
	std::unique_ptr<VkHardwareIndexBuffer> FanToTrisIndexBuffer;

private:
	VulkanRenderDevice *device;
	std::list<VkHardwareBuffer *> Buffers;
	std::unique_ptr<VkRSBuffers> RSBuffers;
};
