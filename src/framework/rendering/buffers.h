// IBuffer: a GPU buffer a renderer fills (vertices, indices, data), made by the render device.
// The vertex formats are given with a vertex buffer as per-binding strides and attribute records.
#pragma once

#include <cstddef>
#include <cstdint>

// Buffer usage kinds of IBuffer::SetData.
enum EBufferUsage : int
{
	BufferUsage_Static = 0,
	BufferUsage_Stream = 1,
	BufferUsage_Persistent = 2,
	BufferUsage_Mappable = 3,
};

// Format numbers of a vertex attribute.
enum EVertexAttributeFormat : int
{
	VFmt_Float4 = 0,
	VFmt_Float3 = 1,
	VFmt_Float2 = 2,
	VFmt_Float = 3,
	VFmt_Byte4 = 4,
	VFmt_Packed_A2R10G10B10 = 5,
	VFmt_Byte4_UInt = 6,
	VFmt_Int = 7,
};

struct VertexAttributeDesc
{
	int binding;
	int location; // 0 to 9
	int format;   // EVertexAttributeFormat
	int offset;
};
static_assert(sizeof(VertexAttributeDesc) == 16);

class IBuffer
{
public:
	virtual ~IBuffer() = default;
	// Replaces the contents (size bytes; data may be null for an uninitialised buffer).
	virtual void SetData(size_t size, const void *data, int usage) = 0;
	virtual void SetSubData(size_t offset, size_t size, const void *data) = 0;
	// The bytes to write, null when they cannot be mapped; before any SetData a CPU copy that
	// Unlock uploads.
	virtual void *Lock(unsigned int size) = 0;
	virtual void Unlock() = 0;
	virtual void Resize(size_t newsize) = 0;
	virtual void Map() = 0;
	virtual void Unmap() = 0;

	void *Memory() const { return map; }
	size_t Size() const { return buffersize; }

	size_t buffersize = 0;
	void *map = nullptr;
};
