// The level mesh's buffers, their uploads of the mesh's dirty ranges and, with ray queries, an
// acceleration structure with no instances.
#include "framework/vulkanbackend/levelmesh.h"

#include <algorithm>
#include <cstring>
#include <functional>

#include "framework/textures/canvastexture.h"
#include "framework/textures/gametexture.h"
#include "framework/vulkanbackend/commandbuffer.h"
#include "framework/vulkanbackend/renderdevice.h"
#include "framework/vulkanbackend/renderstate.h"
#include "framework/vulkanbackend/shaders.h"
#include "framework/vulkanbackend/textures.h"
#include "vulkan/vulkanbuilders.h"
#include "vulkan/vulkancommands.h"
#include "vulkan/vulkandevice.h"
#include "vulkan/vulkanerror.h"

namespace
{
	// Every buffer can be a copy's source too: a grown node buffer keeps its old nodes, and the
	// others can be read back.
	std::unique_ptr<VulkanBuffer> MeshBuffer(VulkanDevice *vk, const char *name, VkBufferUsageFlags usage,
	                                         size_t size)
	{
		// Vulkan refuses a buffer of size zero and the descriptors name a buffer even when its
		// array is empty, so an empty array still gets 16 bytes. The copy destination usage is
		// what lets the staging copies land here.
		return BufferBuilder()
		    .Usage(usage | VK_BUFFER_USAGE_TRANSFER_DST_BIT | VK_BUFFER_USAGE_TRANSFER_SRC_BIT)
		    .Size(std::max<size_t>(size, 16))
		    .DebugName(name)
		    .Create(vk);
	}

	// Stored in world order, read in mesh order: the second and third components trade places.
	void PutExchanged(uint8_t *to, const FVector3 &v)
	{
		// A world vector (1, 2, 3) is stored as 1, 3, 2. Twelve bytes are written, so a fourth
		// float can follow directly after it in the same 16 bytes.
		const float f[3] = {v.X, v.Z, v.Y};
		memcpy(to, f, sizeof(f));
	}
	void PutFloat(uint8_t *to, float f)
	{
		memcpy(to, &f, 4);
	}
	void PutInt(uint8_t *to, int32_t i)
	{
		memcpy(to, &i, 4);
	}

	// Packs one surface at the fixed byte offsets of its entry. UploadChangedRanges calls it for
	// each surface in a dirty range, with `to` pointing into the staging memory.
	void WriteSurfaceEntry(uint8_t *to, const MeshSurface &surface)
	{
		// The whole entry is cleared first because the writes below leave gaps, such as bytes 20
		// to 23 and 28 to 31. Without it the buffer would receive whatever the staging memory
		// held.
		memset(to, 0, VkLevelMesh::SurfaceEntrySize);
		PutExchanged(to, FVector3(surface.Plane[0], surface.Plane[1], surface.Plane[2]));
		PutFloat(to + 12, surface.Sky ? 1.0f : 0.0f);
		PutInt(to + 16, surface.PortalIndex);
		PutFloat(to + 24, surface.Alpha);
		PutInt(to + 32, surface.LightListStart);
		// The list is stored as a start and an end, not a start and a count: a start of 10 with 3
		// lights gives 10 and 13, the end being one past the last. A surface without lights has
		// both equal.
		PutInt(to + 36, surface.LightListStart + surface.LightListCount);
	}

	// Packs one light in 16-byte rows. A vector takes the first 12 bytes of its row, and the row
	// from byte 48 also carries a scalar in its last four.
	void WriteLightEntry(uint8_t *to, const MeshLight &light)
	{
		memset(to, 0, VkLevelMesh::LightEntrySize);
		PutExchanged(to, light.Position);
		PutExchanged(to + 16, light.RelativePosition);
		PutFloat(to + 32, light.Radius);
		PutFloat(to + 36, light.Intensity);
		PutFloat(to + 40, light.SpotInnerCos);
		PutFloat(to + 44, light.SpotOuterCos);
		PutExchanged(to + 48, light.SpotDirection);
		PutFloat(to + 60, light.SoftShadowRadius);
		// The colour keeps its component order: its parts are not axes, so the exchange done for
		// positions and directions would swap green and blue.
		const float color[3] = {light.Color.X, light.Color.Y, light.Color.Z};
		memcpy(to + 64, color, sizeof(color));
	}

	// A draw state's uniforms as the shaders read them: the texture fields are its material's,
	// the texture by its bindless index, which the mesh cannot know, and in place of the time its
	// material's shader speed.
	SurfaceUniforms RefreshedUniforms(const SurfaceUniforms &recorded, const DrawMaterial *material)
	{
		// The changes go into a copy, so the mesh keeps its record as it was made and the texture
		// can be named anew at a later upload.
		SurfaceUniforms uniforms = recorded;
		// The cast gives null for a material of another class as well as for a null pointer, so
		// both take the fallback branch, which leaves the recorded specular and detail values
		// alone.
		auto *vkMaterial = material != nullptr ? dynamic_cast<VkMaterial *>(material->Material) : nullptr;
		if (vkMaterial != nullptr)
		{
			uniforms.SpecularMaterial[0] = vkMaterial->Glossiness;
			uniforms.SpecularMaterial[1] = vkMaterial->SpecularLevel;
			uniforms.DepthFadeThreshold = vkMaterial->DepthFadeThreshold;
			vkMaterial->GetDetailParams(uniforms.DetailParms);
			uniforms.TextureIndex = vkMaterial->GetBindlessIndex(material->ClampMode, material->Translation);
			// The shaders multiply the frame's time by it: an animated material moves on without
			// its record being written again.
			uniforms.Timer = vkMaterial->Source() != nullptr ? float(vkMaterial->ShaderSpeed) : 0.0f;
		}
		else
		{
			uniforms.TextureIndex = 0;
			uniforms.DepthFadeThreshold = 0.0f;
			uniforms.Timer = 0.0f;
		}
		return uniforms;
	}

	// The buffer must have been created with the shader device address usage. The mesh's buffers
	// get that usage only with ray queries, so this is called only on the paths that build
	// acceleration structures.
	VkDeviceAddress AddressOf(VulkanDevice *vk, VulkanBuffer *buffer)
	{
		auto info = MakeVkStruct<VkBufferDeviceAddressInfo>(VK_STRUCTURE_TYPE_BUFFER_DEVICE_ADDRESS_INFO);
		info.buffer = buffer->buffer;
		return vkGetBufferDeviceAddress(vk->Device, &info);
	}
} // namespace

VkLevelMesh::VkLevelMesh(VulkanRenderDevice *device) : device(device)
{
	// This has to be known before the two calls below: it decides the type of binding 5 in the
	// descriptor layout, the usage flags of the buffers and whether acceleration structures are
	// built.
	useRayQuery = device->IsRayQueryEnabled();
	CreateViewerObjects();
	RebuildAll();
}

VkLevelMesh::~VkLevelMesh() = default;

// Switches to another mesh, or to the empty placeholder for null, and rebuilds everything even if
// the same mesh is bound again. Only the pointer is kept, so the mesh must stay alive until
// another one is bound.
void VkLevelMesh::BindMesh(LevelMesh *mesh)
{
	Mirrored = mesh != nullptr ? mesh : &Placeholder;
	RebuildAll();
}

// The order matters: old objects are retired before their pointers are filled again, the buffers
// are uploaded before the acceleration structures read them, and the descriptors are written last
// because they name the new objects.
void VkLevelMesh::RebuildAll()
{
	BlocksBuilt = 0;
	// These are indexes into the former mesh's materials. The whole upload below passes over each
	// uniform record and collects them again.
	CanvasRecords.clear();
	RetireGpuObjects();
	AllocateMeshBuffers();
	// Everything the mesh holds travels once; the dirty ranges then name only what changes.
	UploadChangedRanges(true);
	UploadToDrawsBarrier();
	if (useRayQuery) BuildAccelStructs();
	WriteViewerDescriptors();
}

void VkLevelMesh::RetireGpuObjects()
{
	// Recorded commands may still read them: they go when the frame's commands have completed.
	VkDeleteList &release = *device->GetCommands()->mFrameDeleteList;
	// Moving a pointer into the list leaves it null, so the allocation that follows does not
	// destroy an object the GPU may still be using. Buffers that were not created in this mode are
	// null and skipped.
	for (std::unique_ptr<VulkanBuffer> *buffer :
	     {&VertexBuffer, &UniformIndexBuffer, &IndexBuffer, &SurfaceIndexBuffer, &SurfaceBuffer,
	      &UniformsBuffer, &LightUniformsBuffer, &PortalBuffer, &LightBuffer, &LightIndexBuffer,
	      &DynLightBuffer, &DrawIndexBuffer, &NodeBuffer, &InstanceBuffer, &TopLevelASBuffer, &ScratchBuffer})
	{
		if (*buffer) release.Add(std::move(*buffer));
	}
	if (TopLevelAS) release.Add(std::move(TopLevelAS));
	if (InstanceStaging) release.Add(std::move(InstanceStaging));
	for (BottomLevelBlock &block : Blocks)
		RetireBlock(block);
	Blocks.clear();
}

// Hands a block's objects to the frame's delete list and leaves it empty. BuildBottomLevel must
// find it so: assigning over a live pointer would destroy the old structure at once, while
// recorded commands may still name it.
void VkLevelMesh::RetireBlock(BottomLevelBlock &block)
{
	VkDeleteList &release = *device->GetCommands()->mFrameDeleteList;
	if (block.Scratch) release.Add(std::move(block.Scratch));
	if (block.Buffer) release.Add(std::move(block.Buffer));
	if (block.AccelStruct) release.Add(std::move(block.AccelStruct));
	block.Address = 0;
}

// Sizes each buffer for its array as it stands now. Of these only the node buffer is enlarged
// later, by UploadChangedRanges; for the others, elements past the end are cut from the upload
// until RebuildAll allocates again.
void VkLevelMesh::AllocateMeshBuffers()
{
	VulkanDevice *vk = device->GetDevice();
	const LevelMesh &mesh = *Mirrored;
	const MeshArrays &a = mesh.Mesh;
	const VkBufferUsageFlags storage = VK_BUFFER_USAGE_STORAGE_BUFFER_BIT;
	// With ray queries the acceleration structures are built from the vertices and indices.
	const VkBufferUsageFlags buildInput =
	    useRayQuery ? VK_BUFFER_USAGE_SHADER_DEVICE_ADDRESS_BIT |
	                      VK_BUFFER_USAGE_ACCELERATION_STRUCTURE_BUILD_INPUT_READ_ONLY_BIT_KHR
	                : 0;
	VertexBuffer = MeshBuffer(vk, "VertexBuffer", VK_BUFFER_USAGE_VERTEX_BUFFER_BIT | storage | buildInput,
	                          a.Vertices.Size() * sizeof(MeshVertex));
	UniformIndexBuffer = MeshBuffer(vk, "UniformIndexes", VK_BUFFER_USAGE_VERTEX_BUFFER_BIT,
	                                a.UniformIndexes.Size() * sizeof(int32_t));
	IndexBuffer = MeshBuffer(vk, "IndexBuffer", VK_BUFFER_USAGE_INDEX_BUFFER_BIT | storage | buildInput,
	                         a.Indexes.Size() * sizeof(uint32_t));
	SurfaceIndexBuffer = MeshBuffer(vk, "SurfaceBuffer", storage, a.SurfaceIndexes.Size() * sizeof(int32_t));
	SurfaceBuffer = MeshBuffer(vk, "SurfaceBuffer", storage, a.Surfaces.Size() * SurfaceEntrySize);
	UniformsBuffer =
	    MeshBuffer(vk, "SurfaceUniformsBuffer", storage, a.Uniforms.Size() * sizeof(SurfaceUniforms));
	LightUniformsBuffer = MeshBuffer(vk, "SurfaceLightUniformsBuffer", storage,
	                                 a.LightUniforms.Size() * sizeof(SurfaceLightUniforms));
	PortalBuffer = MeshBuffer(vk, "PortalBuffer", storage, mesh.Portals.Size() * PortalEntrySize);
	LightBuffer = MeshBuffer(vk, "LightBuffer", storage, a.Lights.Size() * LightEntrySize);
	LightIndexBuffer = MeshBuffer(vk, "LightIndexBuffer", storage, a.LightIndexes.Size() * sizeof(int32_t));
	DynLightBuffer =
	    MeshBuffer(vk, "DynLightBuffer", storage, a.DynLights.Size() * sizeof(MeshDynLightEntry));
	DrawIndexBuffer = MeshBuffer(vk, "DrawIndexBuffer", VK_BUFFER_USAGE_INDEX_BUFFER_BIT,
	                             a.DrawIndexes.Size() * sizeof(uint32_t));
	// The 16 extra bytes are the header with the root node's index, which lies before the first
	// node.
	NodeBuffer = MeshBuffer(vk, "NodeBuffer", storage | VK_BUFFER_USAGE_TRANSFER_SRC_BIT,
	                        a.Nodes.Size() * sizeof(MeshNode) + 16);
}

// Brings the GPU's copy up to date with the mesh for one frame. The stages run in the order in
// which they read each other's results: upload, changed blocks, instances, top level, descriptors,
// with a barrier after each GPU write that a later stage reads.
void VkLevelMesh::PrepareFrame()
{
	BlocksBuilt = 0;
	// The bindless entries were handed out anew: every uniform record names its texture again.
	const int resets = device->GetDescriptorSetManager()->GetResetCount();
	if (resets != UniformsResetCount)
	{
		// The finer ranges are dropped before the full one is added, so that no record is counted
		// and copied twice.
		Mirrored->DirtyRanges.Uniforms.Clear();
		Mirrored->DirtyRanges.Uniforms.Add(0, int(Mirrored->Mesh.Uniforms.Size()));
	}
	bool indexesChanged = false;
	if (useRayQuery)
	{
		// The blocks whose indices changed are rebuilt after the upload; a range across a block
		// boundary marks both.
		const LevelMesh &mesh = *Mirrored;
		// The division rounds up, so a partly filled last block counts. With 753 indexes per
		// block, 1000 indexes need (1000 + 752) / 753 = 2 blocks.
		BlockCount = std::min(MaxBlocks, (mesh.Mesh.IndexCount + IndexesPerBlock - 1) / IndexesPerBlock);
		for (const MeshRange &r : mesh.DirtyRanges.Index)
		{
			// A range's end is exclusive. With 753 indexes per block, the range 700 to 800 gives
			// first 0 and last (800 + 752) / 753 - 1 = 1, so both blocks are marked, while 700 to
			// 753 marks only block 0.
			const int first = std::max(r.Start, 0) / IndexesPerBlock;
			const int last = std::min((r.End + IndexesPerBlock - 1) / IndexesPerBlock, MaxBlocks) - 1;
			for (int b = first; b <= last; b++)
				Blocks[size_t(b)].NeedsRebuild = true;
		}
		// This and the marks above must be taken before the upload, which clears the dirty ranges
		// when it is done.
		indexesChanged = !mesh.DirtyRanges.Index.Empty();
	}
	UploadChangedRanges();
	UploadToDrawsBarrier();
	// Fetched only after the upload, because naming a texture there can submit the transfer
	// commands and a command buffer fetched earlier would then be the wrong one.
	VulkanCommandBuffer *cmd = device->GetCommands()->GetTransferCommands();
	if (!useRayQuery)
	{
		WriteViewerDescriptors();
		return;
	}
	PipelineBarrier()
	    .AddMemory(VK_ACCESS_TRANSFER_WRITE_BIT,
	               VK_ACCESS_ACCELERATION_STRUCTURE_READ_BIT_KHR | VK_ACCESS_SHADER_READ_BIT)
	    .Execute(cmd, VK_PIPELINE_STAGE_TRANSFER_BIT,
	             VK_PIPELINE_STAGE_ACCELERATION_STRUCTURE_BUILD_BIT_KHR |
	                 VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT);
	if (indexesChanged)
	{
		// A mark on a block at or past BlockCount stays set, so that block is built once the
		// mesh's index count has grown to reach it.
		for (int b = 0; b < BlockCount; b++)
		{
			if (!Blocks[size_t(b)].NeedsRebuild) continue;
			RetireBlock(Blocks[size_t(b)]);
			BuildBottomLevel(b);
		}
		// The instances are written by the CPU at once, but the copy from the staging buffer runs
		// later on the GPU. New buffers keep an earlier recorded copy from picking up the new
		// contents.
		VkDeleteList &release = *device->GetCommands()->mFrameDeleteList;
		release.Add(std::move(InstanceStaging));
		release.Add(std::move(InstanceBuffer));
		AllocateInstanceBuffers();
		WriteInstances();
	}
	BlocksToTopLevelBarrier();
	// The top level is built again each frame, even if no block changed. It uses the existing
	// structure and scratch buffer and reads the address of the present instance buffer.
	RefreshTopLevel();
	TopLevelToShadersBarrier();
	WriteViewerDescriptors();
}

// Walks the records that showed a canvas texture when they were last uploaded, and asks for each
// canvas to be rendered again. The uniform upload fills the set; this method only removes records
// from it.
void VkLevelMesh::MarkCanvasesSeen()
{
	const MeshArrays &a = Mirrored->Mesh;
	for (auto it = CanvasRecords.begin(); it != CanvasRecords.end();)
	{
		// The material array may have become shorter since the record was noted, so an index past
		// its end counts as a record without a material and is dropped.
		FMaterial *material =
		    unsigned(*it) < a.Materials.Size() ? a.Materials[unsigned(*it)].Material : nullptr;
		if (material == nullptr || !material->HardwareCanvas)
		{
			// The record has been given another material since.
			it = CanvasRecords.erase(it);
			continue;
		}
		material->NeedsUpdate = true;
		if (auto *canvas = dynamic_cast<FCanvasTexture *>(material->Source()->GetTexture()))
			canvas->WantRender = true;
		++it;
	}
}

void VkLevelMesh::UploadToDrawsBarrier()
{
	// The mesh's draws read the vertices, uniform indexes and draw indexes as vertex input, the
	// uniform records in both shader stages; the traces read the rest in fragment shaders; a
	// grown node buffer copies the old one's nodes, and a read-back copies any of them.
	PipelineBarrier()
	    .AddMemory(VK_ACCESS_TRANSFER_WRITE_BIT, VK_ACCESS_VERTEX_ATTRIBUTE_READ_BIT |
	                                                 VK_ACCESS_INDEX_READ_BIT | VK_ACCESS_SHADER_READ_BIT |
	                                                 VK_ACCESS_TRANSFER_READ_BIT)
	    .Execute(device->GetCommands()->GetTransferCommands(), VK_PIPELINE_STAGE_TRANSFER_BIT,
	             VK_PIPELINE_STAGE_TRANSFER_BIT | VK_PIPELINE_STAGE_VERTEX_INPUT_BIT |
	                 VK_PIPELINE_STAGE_VERTEX_SHADER_BIT | VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT |
	                 VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT);
}

// Copies the dirty ranges, or with `whole` every element, through one staging buffer. It first
// adds up the bytes, then fills the staging memory and collects the copies, then records them. The
// caller must add the barrier to the readers afterwards.
void VkLevelMesh::UploadChangedRanges(bool whole)
{
	LevelMesh &mesh = *Mirrored;
	MeshDirtyRanges &dirty = mesh.DirtyRanges;
	MeshArrays &a = mesh.Mesh;
	LastUploadBytes = 0;
	// Taken before the records name their textures: a reset while they do shows at the next
	// frame, which names them all again.
	UniformsResetCount = device->GetDescriptorSetManager()->GetResetCount();
	// Most frames change nothing (a software frame never does): the upload's set-up below
	// allocates, so it is left out then.
	if (!whole && mesh.DirtyRanges.Empty()) return;

	// One dirty set: its buffer, where its elements start there, how many the buffer and the
	// mesh both hold (a range beyond them is cut, never read or written past an end), and how
	// `count` elements from `first` are written to the staging memory.
	struct Upload
	{
		MeshRangeSet *Ranges;
		VulkanBuffer *Buffer;
		size_t ElementSize, Offset, Count;
		std::function<void(uint8_t *, size_t first, size_t count)> Write;
	};
	// Makes a writer for arrays whose layout in memory is already the shaders' layout. For 4-byte
	// elements, first 5 and count 3 copy 12 bytes from byte 20. It holds a bare pointer to the
	// array, so it is good only while the array is not resized, here until the method returns.
	auto plain = [](const void *data, size_t size)
	{
		return [data, size](uint8_t *to, size_t first, size_t count)
		{ memcpy(to, static_cast<const uint8_t *>(data) + first * size, count * size); };
	};
	std::vector<Upload> uploads;
	// The nodes must stay the first entry, since they are reached as uploads[0] below. Their
	// buffer is left null until it is known whether it has to be replaced by a larger one. Their
	// elements start at byte 16, after the header.
	uploads.push_back({&dirty.Node, nullptr, sizeof(MeshNode), 16, a.Nodes.Size(),
	                   plain(a.Nodes.Data(), sizeof(MeshNode))});
	uploads.push_back({&dirty.Vertex, VertexBuffer.get(), sizeof(MeshVertex), 0, a.Vertices.Size(),
	                   plain(a.Vertices.Data(), sizeof(MeshVertex))});
	uploads.push_back({&dirty.UniformIndexes, UniformIndexBuffer.get(), sizeof(int32_t), 0,
	                   a.UniformIndexes.Size(), plain(a.UniformIndexes.Data(), sizeof(int32_t))});
	uploads.push_back({&dirty.Index, IndexBuffer.get(), sizeof(uint32_t), 0, a.Indexes.Size(),
	                   plain(a.Indexes.Data(), sizeof(uint32_t))});
	uploads.push_back({&dirty.SurfaceIndex, SurfaceIndexBuffer.get(), sizeof(int32_t), 0,
	                   a.SurfaceIndexes.Size(), plain(a.SurfaceIndexes.Data(), sizeof(int32_t))});
	uploads.push_back({&dirty.LightIndex, LightIndexBuffer.get(), sizeof(int32_t), 0, a.LightIndexes.Size(),
	                   plain(a.LightIndexes.Data(), sizeof(int32_t))});
	uploads.push_back({&dirty.DrawIndex, DrawIndexBuffer.get(), sizeof(uint32_t), 0, a.DrawIndexes.Size(),
	                   plain(a.DrawIndexes.Data(), sizeof(uint32_t))});
	uploads.push_back({&dirty.LightUniforms, LightUniformsBuffer.get(), sizeof(SurfaceLightUniforms), 0,
	                   a.LightUniforms.Size(), plain(a.LightUniforms.Data(), sizeof(SurfaceLightUniforms))});
	uploads.push_back({&dirty.DynLight, DynLightBuffer.get(), sizeof(MeshDynLightEntry), 0,
	                   a.DynLights.Size(), plain(a.DynLights.Data(), sizeof(MeshDynLightEntry))});
	uploads.push_back({&dirty.Surface, SurfaceBuffer.get(), SurfaceEntrySize, 0, a.Surfaces.Size(),
	                   [&a](uint8_t *to, size_t first, size_t count)
	                   {
		                   for (size_t i = 0; i < count; i++)
			                   WriteSurfaceEntry(to + i * SurfaceEntrySize, a.Surfaces[unsigned(first + i)]);
	                   }});
	uploads.push_back({&dirty.Uniforms, UniformsBuffer.get(), sizeof(SurfaceUniforms), 0, a.Uniforms.Size(),
	                   [&a, this](uint8_t *to, size_t first, size_t count)
	                   {
		                   for (size_t i = 0; i < count; i++)
		                   {
			                   const unsigned index = unsigned(first + i);
			                   // Materials are matched to uniform records by index. A record past
			                   // the end of the material array gets none and so takes texture
			                   // index 0.
			                   const DrawMaterial *material =
			                       index < a.Materials.Size() ? &a.Materials[index] : nullptr;
			                   // The upload is where canvas records are noticed, as each changed
			                   // record passes through here with its present material.
			                   // MarkCanvasesSeen later removes those that no longer show a
			                   // canvas.
			                   if (material != nullptr && material->Material != nullptr &&
			                       material->Material->HardwareCanvas)
				                   CanvasRecords.insert(int(index));
			                   const SurfaceUniforms uniforms =
			                       RefreshedUniforms(a.Uniforms[index], material);
			                   memcpy(to + i * sizeof(SurfaceUniforms), &uniforms, sizeof(SurfaceUniforms));
		                   }
	                   }});
	uploads.push_back({&dirty.Portals, PortalBuffer.get(), PortalEntrySize, 0, mesh.Portals.Size(),
	                   [&mesh](uint8_t *to, size_t first, size_t count)
	                   {
		                   for (size_t i = 0; i < count; i++)
			                   memcpy(to + i * PortalEntrySize,
			                          mesh.Portals[unsigned(first + i)].Transformation, PortalEntrySize);
	                   }});
	uploads.push_back({&dirty.Light, LightBuffer.get(), LightEntrySize, 0, a.Lights.Size(),
	                   [&a](uint8_t *to, size_t first, size_t count)
	                   {
		                   for (size_t i = 0; i < count; i++)
			                   WriteLightEntry(to + i * LightEntrySize, a.Lights[unsigned(first + i)]);
	                   }});

	// A whole upload is turned into one full range for each set, so the code below needs no second
	// path. It has to come before the test for dirty nodes, which reads these ranges.
	if (whole)
	{
		for (const Upload &u : uploads)
		{
			u.Ranges->Clear();
			u.Ranges->Add(0, int(u.Count));
		}
	}
	// With ray queries the shaders read the acceleration structure at binding 5 instead of the
	// nodes, so node changes are dropped and never copied.
	const bool nodes = !useRayQuery && !dirty.Node.Empty();
	if (useRayQuery) dirty.Node.Clear();
	VulkanCommandBuffer *cmd = device->GetCommands()->GetTransferCommands();
	if (nodes)
	{
		// The node array grows as the collision structure does; the buffer doubles, keeping the
		// nodes it has, before this frame's ranges land on it.
		const size_t need = a.Nodes.Size() * sizeof(MeshNode) + 16;
		if (NodeBuffer->size < need)
		{
			std::unique_ptr<VulkanBuffer> grown =
			    MeshBuffer(device->GetDevice(), "NodeBuffer",
			               VK_BUFFER_USAGE_STORAGE_BUFFER_BIT | VK_BUFFER_USAGE_TRANSFER_SRC_BIT, 2 * need);
			// Only the dirty ranges are uploaded, so nodes that did not change exist on the GPU in
			// the old buffer alone and must be carried over.
			cmd->copyBuffer(NodeBuffer.get(), grown.get(), 0, 0, NodeBuffer->size);
			// The carried-over nodes and this frame's ranges can write the same bytes. Without
			// this barrier between the two copies the old nodes could land last.
			PipelineBarrier()
			    .AddMemory(VK_ACCESS_TRANSFER_WRITE_BIT, VK_ACCESS_TRANSFER_WRITE_BIT)
			    .Execute(cmd, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT);
			// The copy just recorded still reads the old buffer, so it is handed to the frame's
			// delete list instead of being destroyed by the assignment below.
			device->GetCommands()->mFrameDeleteList->Add(std::move(NodeBuffer));
			NodeBuffer = std::move(grown);
		}
		uploads[0].Buffer = NodeBuffer.get();
	}
	else
		uploads[0].Ranges = nullptr;

	// Cuts a range to what both the mesh and the buffer hold. With 100 elements in the mesh and
	// room for 80, a range from 70 to 120 becomes first 70 and count 10. A range that is reversed
	// or lies wholly outside gives count 0.
	auto clamped = [](const Upload &u, const MeshRange &r, size_t &first, size_t &count)
	{
		const size_t capacity = u.Buffer != nullptr ? (u.Buffer->size - u.Offset) / u.ElementSize : 0;
		const size_t end = std::min({size_t(std::max(r.End, 0)), u.Count, capacity});
		first = size_t(std::max(r.Start, 0));
		count = end > first ? end - first : 0;
	};
	// The header travels whenever nodes do, so its 16 bytes are counted even if each node range is
	// cut to nothing.
	size_t total = nodes ? 16 : 0;
	for (const Upload &u : uploads)
	{
		if (u.Ranges == nullptr) continue;
		for (const MeshRange &r : *u.Ranges)
		{
			size_t first, count;
			clamped(u, r, first, count);
			total += count * u.ElementSize;
		}
	}
	if (total > 0)
	{
		std::unique_ptr<VulkanBuffer> staging =
		    BufferBuilder()
		        .Usage(VK_BUFFER_USAGE_TRANSFER_SRC_BIT, VMA_MEMORY_USAGE_CPU_ONLY)
		        .Size(total)
		        .DebugName("UploadMeshes")
		        .Create(device->GetDevice());
		auto *to = static_cast<uint8_t *>(staging->Map(0, total));
		if (to == nullptr) VulkanError("Could not map the level mesh's upload buffer");
		std::vector<std::pair<VulkanBuffer *, VkBufferCopy>> copies;
		size_t cursor = 0;
		if (nodes)
		{
			// The root's index goes out with each node upload, since a changed tree can have
			// another root. The three zeros fill the header to 16 bytes.
			const int32_t header[4] = {a.RootNode, 0, 0, 0};
			memcpy(to, header, sizeof(header));
			copies.push_back({NodeBuffer.get(), VkBufferCopy{0, 0, 16}});
			cursor = 16;
		}
		// This pass must visit the same ranges with the same cuts as the one that added up
		// `total`, or the cursor would run past the mapped memory.
		for (const Upload &u : uploads)
		{
			if (u.Ranges == nullptr) continue;
			for (const MeshRange &r : *u.Ranges)
			{
				size_t first, count;
				clamped(u, r, first, count);
				// Vulkan does not allow a copy region of zero bytes.
				if (count == 0) continue;
				u.Write(to + cursor, first, count);
				const size_t bytes = count * u.ElementSize;
				// The source offset is the place in the staging buffer, the target offset that in
				// the mesh's buffer. For 4-byte indexes, first 10 and count 5 copy 20 bytes to
				// byte 40.
				copies.push_back({u.Buffer, VkBufferCopy{cursor, u.Offset + first * u.ElementSize, bytes}});
				cursor += bytes;
			}
		}
		staging->Unmap();
		// Naming a texture may have submitted the transfer commands (a full bindless array
		// waits for the GPU): the copies go into the current ones.
		cmd = device->GetCommands()->GetTransferCommands();
		for (const auto &[target, region] : copies)
			cmd->copyBuffer(staging->buffer, target->buffer, 1, &region);
		// The copies have only been recorded, so the staging buffer has to outlive this method.
		device->GetCommands()->mUploadDeleteList->Add(std::move(staging));
		LastUploadBytes = total;
	}
	// The ranges are used up here. Whatever needs to know what changed, such as the marking of
	// blocks in PrepareFrame, has to read them before the upload.
	dirty.ClearAll();
}

namespace
{
	// The device may demand that a scratch address be a multiple of this value. A reported 0
	// becomes 1, which asks for no special alignment.
	VkDeviceSize ScratchAlignment(VulkanDevice *vk)
	{
		return std::max<VkDeviceSize>(vk->PhysicalDevice.Properties.AccelerationStructure
		                                  .minAccelerationStructureScratchOffsetAlignment,
		                              1);
	}
} // namespace

// Splits the index array into at most MaxBlocks blocks, each with its own bottom-level structure,
// so that a later change rebuilds only the blocks it touches. It relies on RebuildAll having
// emptied the block list and recorded the uploads.
void VkLevelMesh::BuildAccelStructs()
{
	const LevelMesh &mesh = *Mirrored;
	Blocks.resize(MaxBlocks);
	// The size is a multiple of 3, so no triangle is split, and at least 3, so nothing divides by
	// zero. It comes from the whole array, not the indexes in use, so the mesh can fill its array
	// without moving the boundaries. Were MaxBlocks 4, 3000 indexes would give 1000 / 4 * 3 + 3 =
	// 753, and four blocks would cover 3012.
	IndexesPerBlock = int((mesh.Mesh.Indexes.Size() + 2) / 3 / MaxBlocks) * 3 + 3;
	BlockCount = std::min(MaxBlocks, (mesh.Mesh.IndexCount + IndexesPerBlock - 1) / IndexesPerBlock);
	VulkanCommandBuffer *cmd = device->GetCommands()->GetTransferCommands();
	// The vertices and indexes were only just copied into their buffers. The builds must wait for
	// those copies, or they would read unfinished data.
	PipelineBarrier()
	    .AddMemory(VK_ACCESS_TRANSFER_WRITE_BIT,
	               VK_ACCESS_ACCELERATION_STRUCTURE_READ_BIT_KHR | VK_ACCESS_SHADER_READ_BIT)
	    .Execute(cmd, VK_PIPELINE_STAGE_TRANSFER_BIT,
	             VK_PIPELINE_STAGE_ACCELERATION_STRUCTURE_BUILD_BIT_KHR |
	                 VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT);
	for (int i = 0; i < BlockCount; i++)
		BuildBottomLevel(i);
	AllocateInstanceBuffers();
	WriteInstances();
	BlocksToTopLevelBarrier();
	BuildTopLevel();
	TopLevelToShadersBarrier();
}

// The top-level build reads the blocks' structures and the instance buffer, so it waits both for
// the bottom-level builds and for the copy that WriteInstances records.
void VkLevelMesh::BlocksToTopLevelBarrier()
{
	PipelineBarrier()
	    .AddMemory(VK_ACCESS_ACCELERATION_STRUCTURE_WRITE_BIT_KHR | VK_ACCESS_TRANSFER_WRITE_BIT,
	               VK_ACCESS_ACCELERATION_STRUCTURE_READ_BIT_KHR | VK_ACCESS_SHADER_READ_BIT)
	    .Execute(device->GetCommands()->GetTransferCommands(),
	             VK_PIPELINE_STAGE_ACCELERATION_STRUCTURE_BUILD_BIT_KHR | VK_PIPELINE_STAGE_TRANSFER_BIT,
	             VK_PIPELINE_STAGE_ACCELERATION_STRUCTURE_BUILD_BIT_KHR);
}

// The fragment shaders trace against the top level, so they wait until its build has finished.
void VkLevelMesh::TopLevelToShadersBarrier()
{
	PipelineBarrier()
	    .AddMemory(VK_ACCESS_ACCELERATION_STRUCTURE_WRITE_BIT_KHR, VK_ACCESS_SHADER_READ_BIT)
	    .Execute(device->GetCommands()->GetTransferCommands(),
	             VK_PIPELINE_STAGE_ACCELERATION_STRUCTURE_BUILD_BIT_KHR,
	             VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT);
}

// Makes the structure, storage and scratch memory of one block and records its build. The block
// must have been retired or never built. It replaces the block's address, so the instances have to
// be written again afterwards.
void VkLevelMesh::BuildBottomLevel(int index)
{
	VulkanDevice *vk = device->GetDevice();
	const LevelMesh &mesh = *Mirrored;
	BottomLevelBlock &block = Blocks[size_t(index)];
	// With 753 indexes per block and 999 in use, block 1 starts at index 753 and takes min(999,
	// 1506) - 753 = 246 indexes, or 82 triangles. Its first triangle is 251, so a hit on its
	// primitive 5 is triangle 256 of the mesh.
	const int first = index * IndexesPerBlock;
	const int count = std::min(mesh.Mesh.IndexCount, (index + 1) * IndexesPerBlock) - first;
	block.FirstTriangle = first / 3;
	block.NeedsRebuild = false;
	// Less than one triangle leaves the block without a structure. WriteInstances then gives its
	// instance a null reference.
	if (count < 3) return;

	auto triangles = MakeVkStruct<VkAccelerationStructureGeometryTrianglesDataKHR>(
	    VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_GEOMETRY_TRIANGLES_DATA_KHR);
	// The position is a vertex's first three floats, in mesh order.
	triangles.vertexFormat = VK_FORMAT_R32G32B32_SFLOAT;
	triangles.vertexData.deviceAddress = AddressOf(vk, VertexBuffer.get());
	triangles.vertexStride = sizeof(MeshVertex);
	// This is the highest vertex index, not a count. The lower bound of 1 keeps an empty array
	// from wrapping the unsigned subtraction; it gives 0.
	triangles.maxVertex = std::max(mesh.Mesh.Vertices.Size(), 1u) - 1;
	triangles.indexType = VK_INDEX_TYPE_UINT32;
	// The block's start is put into the index address, so the build range below can keep its
	// offsets at zero. The indexes count from the start of the vertex buffer, so the vertex
	// address is the same for each block.
	triangles.indexData.deviceAddress = AddressOf(vk, IndexBuffer.get()) + VkDeviceAddress(first) * 4;
	auto geometry = MakeVkStruct<VkAccelerationStructureGeometryKHR>(
	    VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_GEOMETRY_KHR);
	geometry.geometryType = VK_GEOMETRY_TYPE_TRIANGLES_KHR;
	geometry.geometry.triangles = triangles;
	// Opaque triangles are accepted by a ray query as hits by themselves, without the shader
	// having to confirm each one.
	geometry.flags = VK_GEOMETRY_OPAQUE_BIT_KHR;
	auto build = MakeVkStruct<VkAccelerationStructureBuildGeometryInfoKHR>(
	    VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_BUILD_GEOMETRY_INFO_KHR);
	build.type = VK_ACCELERATION_STRUCTURE_TYPE_BOTTOM_LEVEL_KHR;
	build.mode = VK_BUILD_ACCELERATION_STRUCTURE_MODE_BUILD_KHR;
	// Blocks can be rebuilt in the middle of play, so this flag favours a short build over the
	// fastest trace. The top level asks for the opposite.
	build.flags = VK_BUILD_ACCELERATION_STRUCTURE_PREFER_FAST_BUILD_BIT_KHR;
	build.geometryCount = 1;
	build.pGeometries = &geometry;
	const uint32_t primitives = uint32_t(count / 3);
	auto sizes = MakeVkStruct<VkAccelerationStructureBuildSizesInfoKHR>(
	    VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_BUILD_SIZES_INFO_KHR);
	// The sizes depend on the type, flags, geometry and triangle count, so they can be asked for
	// before the target and scratch addresses are filled in. The storage has to exist before the
	// structure that is placed in it.
	vkGetAccelerationStructureBuildSizesKHR(vk->Device, VK_ACCELERATION_STRUCTURE_BUILD_TYPE_DEVICE_KHR,
	                                        &build, &primitives, &sizes);
	const VkBufferUsageFlags address = VK_BUFFER_USAGE_SHADER_DEVICE_ADDRESS_BIT;
	block.Buffer = BufferBuilder()
	                   .Usage(VK_BUFFER_USAGE_ACCELERATION_STRUCTURE_STORAGE_BIT_KHR | address)
	                   .Size(size_t(sizes.accelerationStructureSize))
	                   .DebugName("BLAS.AccelStructBuffer")
	                   .Create(vk);
	block.AccelStruct = AccelerationStructureBuilder()
	                        .Type(VK_ACCELERATION_STRUCTURE_TYPE_BOTTOM_LEVEL_KHR)
	                        .Buffer(block.Buffer.get(), sizes.accelerationStructureSize)
	                        .DebugName("BLAS.AccelStruct")
	                        .Create(vk);
	// Each block has its own scratch memory because several builds are recorded one after another
	// with no barrier between them and may overlap on the GPU.
	block.Scratch = BufferBuilder()
	                    .Usage(VK_BUFFER_USAGE_STORAGE_BUFFER_BIT | address)
	                    .Size(size_t(std::max<VkDeviceSize>(sizes.buildScratchSize, 16)))
	                    .MinAlignment(ScratchAlignment(vk))
	                    .DebugName("BLAS.ScratchBuffer")
	                    .Create(vk);
	auto addressInfo = MakeVkStruct<VkAccelerationStructureDeviceAddressInfoKHR>(
	    VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_DEVICE_ADDRESS_INFO_KHR);
	addressInfo.accelerationStructure = block.AccelStruct->handle;
	block.Address = vkGetAccelerationStructureDeviceAddressKHR(vk->Device, &addressInfo);
	build.dstAccelerationStructure = block.AccelStruct->handle;
	build.scratchData.deviceAddress = AddressOf(vk, block.Scratch.get());
	VkAccelerationStructureBuildRangeInfoKHR range = {};
	range.primitiveCount = primitives;
	const VkAccelerationStructureBuildRangeInfoKHR *ranges = &range;
	vkCmdBuildAccelerationStructuresKHR(device->GetCommands()->GetTransferCommands()->buffer, 1, &build,
	                                    &ranges);
	// Counts the blocks really built; one too small for a triangle returns above without being
	// counted. PrepareFrame and RebuildAll set it back to 0.
	BlocksBuilt++;
}

// Both buffers have room for an instance of every block, used or not, so their size does not
// change with BlockCount. They are made anew whenever the instances change.
void VkLevelMesh::AllocateInstanceBuffers()
{
	VulkanDevice *vk = device->GetDevice();
	const size_t size = sizeof(VkAccelerationStructureInstanceKHR) * Blocks.size();
	InstanceStaging = BufferBuilder()
	                      .Usage(VK_BUFFER_USAGE_TRANSFER_SRC_BIT, VMA_MEMORY_USAGE_CPU_ONLY)
	                      .Size(size)
	                      .DebugName("TopLevelAS.TransferBuffer")
	                      .Create(vk);
	InstanceBuffer = BufferBuilder()
	                     .Usage(VK_BUFFER_USAGE_ACCELERATION_STRUCTURE_BUILD_INPUT_READ_ONLY_BIT_KHR |
	                            VK_BUFFER_USAGE_SHADER_DEVICE_ADDRESS_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT)
	                     .Size(size)
	                     .DebugName("TopLevelAS.InstanceBuffer")
	                     .Create(vk);
}

void VkLevelMesh::WriteInstances()
{
	const size_t size = sizeof(VkAccelerationStructureInstanceKHR) * Blocks.size();
	auto *instances = static_cast<VkAccelerationStructureInstanceKHR *>(InstanceStaging->Map(0, size));
	if (instances == nullptr) VulkanError("Could not map the level mesh's instance buffer");
	for (size_t i = 0; i < Blocks.size(); i++)
	{
		VkAccelerationStructureInstanceKHR &instance = instances[i];
		// The cleared instance has no flags, no table offset and no translation; with the three
		// ones below on the diagonal the transform is the identity, since the vertices are already
		// in their final places.
		instance = {};
		instance.transform.matrix[0][0] = instance.transform.matrix[1][1] = instance.transform.matrix[2][2] =
		    1.0f;
		// A hit's primitive in its block plus the block's first triangle is its triangle in the mesh.
		instance.instanceCustomIndex = uint32_t(Blocks[i].FirstTriangle) & 0xffffff;
		instance.mask = 0xff;
		// A block without a structure gets reference 0, which Vulkan treats as an inactive
		// instance that no ray can hit. It still keeps its slot, so the instances stay in block
		// order.
		instance.accelerationStructureReference = Blocks[i].AccelStruct ? Blocks[i].Address : 0;
	}
	InstanceStaging->Unmap();
	device->GetCommands()->GetTransferCommands()->copyBuffer(InstanceStaging.get(), InstanceBuffer.get(), 0,
	                                                         0, size);
}

// Creates the top level's storage, structure and scratch memory once for each rebuild of the mesh
// and then records the first build. The instance buffer must exist already, as its address goes
// into the build description.
void VkLevelMesh::BuildTopLevel()
{
	VulkanDevice *vk = device->GetDevice();
	FillTopLevelBuild();
	// The sizes are taken for all blocks, not for those now in use. Later frames can then build
	// with a larger BlockCount in the same memory.
	const uint32_t maxInstances = uint32_t(Blocks.size());
	auto sizes = MakeVkStruct<VkAccelerationStructureBuildSizesInfoKHR>(
	    VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_BUILD_SIZES_INFO_KHR);
	vkGetAccelerationStructureBuildSizesKHR(vk->Device, VK_ACCELERATION_STRUCTURE_BUILD_TYPE_DEVICE_KHR,
	                                        &TopBuild, &maxInstances, &sizes);
	const VkBufferUsageFlags address = VK_BUFFER_USAGE_SHADER_DEVICE_ADDRESS_BIT;
	TopLevelASBuffer = BufferBuilder()
	                       .Usage(VK_BUFFER_USAGE_ACCELERATION_STRUCTURE_STORAGE_BIT_KHR | address)
	                       .Size(size_t(sizes.accelerationStructureSize))
	                       .DebugName("TopLevelAS.AccelStructBuffer")
	                       .Create(vk);
	TopLevelAS = AccelerationStructureBuilder()
	                 .Type(VK_ACCELERATION_STRUCTURE_TYPE_TOP_LEVEL_KHR)
	                 .Buffer(TopLevelASBuffer.get(), sizes.accelerationStructureSize)
	                 .DebugName("TopLevelAS.AccelStruct")
	                 .Create(vk);
	ScratchBuffer = BufferBuilder()
	                    .Usage(VK_BUFFER_USAGE_STORAGE_BUFFER_BIT | address)
	                    .Size(size_t(std::max<VkDeviceSize>(sizes.buildScratchSize, 16)))
	                    .MinAlignment(ScratchAlignment(vk))
	                    .DebugName("TopLevelAS.ScratchBuffer")
	                    .Create(vk);
	RefreshTopLevel();
}

// Describes the build from the current instance buffer. It is filled in again before each build
// because PrepareFrame may have replaced that buffer, and with it the address.
void VkLevelMesh::FillTopLevelBuild()
{
	TopInstances = MakeVkStruct<VkAccelerationStructureGeometryInstancesDataKHR>(
	    VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_GEOMETRY_INSTANCES_DATA_KHR);
	TopInstances.data.deviceAddress = AddressOf(device->GetDevice(), InstanceBuffer.get());
	TopGeometry = MakeVkStruct<VkAccelerationStructureGeometryKHR>(
	    VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_GEOMETRY_KHR);
	TopGeometry.geometryType = VK_GEOMETRY_TYPE_INSTANCES_KHR;
	// The instance data is copied into the geometry here, so it has to be complete by now. The
	// build description then points to TopGeometry, which is a member so that it is still there
	// when a caller records the build.
	TopGeometry.geometry.instances = TopInstances;
	TopBuild = MakeVkStruct<VkAccelerationStructureBuildGeometryInfoKHR>(
	    VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_BUILD_GEOMETRY_INFO_KHR);
	TopBuild.type = VK_ACCELERATION_STRUCTURE_TYPE_TOP_LEVEL_KHR;
	TopBuild.mode = VK_BUILD_ACCELERATION_STRUCTURE_MODE_BUILD_KHR;
	TopBuild.flags = VK_BUILD_ACCELERATION_STRUCTURE_PREFER_FAST_TRACE_BIT_KHR;
	TopBuild.geometryCount = 1;
	TopBuild.pGeometries = &TopGeometry;
}

void VkLevelMesh::RefreshTopLevel()
{
	// A fresh build of the same structure from the current instances: no update, nothing made.
	FillTopLevelBuild();
	TopBuild.dstAccelerationStructure = TopLevelAS->handle;
	TopBuild.scratchData.deviceAddress = AddressOf(device->GetDevice(), ScratchBuffer.get());
	VkAccelerationStructureBuildRangeInfoKHR range = {};
	// Only the first BlockCount instances are read, so a block past the mesh's present index count
	// is ignored even if it still has a structure from before.
	range.primitiveCount = uint32_t(BlockCount);
	const VkAccelerationStructureBuildRangeInfoKHR *ranges = &range;
	vkCmdBuildAccelerationStructuresKHR(device->GetCommands()->GetTransferCommands()->buffer, 1, &TopBuild,
	                                    &ranges);
}

// Gives the text put before both viewer shaders. GLSL accepts only blanks and comments ahead of
// the version line and wants extensions named before any code, so this must be the first source.
// The defines select the matching variant of the shader.
FString VkLevelMesh::ViewerVersionBlock(bool rayQuery, bool gbuffer)
{
	FString block = "\n\t\t\t#version 460\n\t\t\t#extension GL_GOOGLE_include_directive : enable\n\t\t\t"
	                "#extension GL_EXT_nonuniform_qualifier : enable\n\t\t";
	if (rayQuery) block += "#extension GL_EXT_ray_query : require\r\n#define USE_RAYQUERY\r\n";
	if (gbuffer) block += "#define GBUFFER_PASS\n";
	return block;
}

void VkLevelMesh::CreateViewerObjects()
{
	VulkanDevice *vk = device->GetDevice();
	const VkDescriptorType storage = VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
	DescriptorSetLayoutBuilder layout;
	// Binding 5 is what the rays are traced against: the top-level structure with ray queries, the
	// node buffer without. The other seven are storage buffers in both cases.
	for (int i = 0; i < 8; i++)
		layout.AddBinding(i, i == 5 && useRayQuery ? VK_DESCRIPTOR_TYPE_ACCELERATION_STRUCTURE_KHR : storage,
		                  1, VK_SHADER_STAGE_FRAGMENT_BIT);
	ViewerSetLayout = layout.DebugName("Viewer.DescriptorSetLayout").Create(vk);
	DescriptorPoolBuilder pool;
	// The pool holds exactly the one set that is ever allocated from it, so its counts must match
	// the layout: 7 and 1 with ray queries, 8 storage buffers without.
	if (useRayQuery)
		pool.AddPoolSize(storage, 7).AddPoolSize(VK_DESCRIPTOR_TYPE_ACCELERATION_STRUCTURE_KHR, 1);
	else
		pool.AddPoolSize(storage, 8);
	ViewerPool = pool.MaxSets(1).DebugName("Viewer.DescriptorPool").Create(vk);
	ViewerSet = ViewerPool->Allocate(ViewerSetLayout.get());
	ViewerSet->SetDebugName("raytrace.descriptorSet1");
}

// Points the single viewer set at the current objects. It has to run after anything that replaces
// one of them, such as RebuildAll or an upload that enlarged the node buffer. The binding numbers
// and types must agree with CreateViewerObjects.
void VkLevelMesh::WriteViewerDescriptors()
{
	const VkDescriptorType storage = VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
	WriteDescriptors writes;
	writes.AddBuffer(ViewerSet.get(), 0, storage, SurfaceIndexBuffer.get());
	writes.AddBuffer(ViewerSet.get(), 1, storage, SurfaceBuffer.get());
	writes.AddBuffer(ViewerSet.get(), 2, storage, LightBuffer.get());
	writes.AddBuffer(ViewerSet.get(), 3, storage, LightIndexBuffer.get());
	writes.AddBuffer(ViewerSet.get(), 4, storage, PortalBuffer.get());
	if (useRayQuery)
		writes.AddAccelerationStructure(ViewerSet.get(), 5, TopLevelAS.get());
	else
		writes.AddBuffer(ViewerSet.get(), 5, storage, NodeBuffer.get());
	writes.AddBuffer(ViewerSet.get(), 6, storage, VertexBuffer.get());
	writes.AddBuffer(ViewerSet.get(), 7, storage, IndexBuffer.get());
	writes.Execute(device->GetDevice());
}

// Records a draw that traces the scene for each pixel it covers. The command buffer must be inside
// a render pass that fits `key`, with viewport and scissor already set, since the pipeline leaves
// both dynamic. The aspect must not be zero and the field of view must lie between 0 and 180
// degrees.
void VkLevelMesh::TraceView(const VkRenderTargetKey &key, VulkanCommandBuffer *cmd, const float cameraPos[3],
                            const float viewMatrix[16], float fovDegrees, float aspect)
{
	VulkanDevice *vk = device->GetDevice();
	// Compiled on first use, not with the device: lavapipe takes a while over each shader, and most
	// runs never trace the view.
	auto compile = [&](int stage, const char *name, const FString &block, const char *debugName)
	{
		const FString code =
		    VkShaderText::LoadPrivateShaderLump((FString("shaders/lightmap/") + name).GetText());
		auto include = [](bool system)
		{
			return [system](std::string headerName, std::string, size_t depth)
			{ return VkShaderText::OnInclude(FString(headerName.c_str()), depth, system); };
		};
		return ShaderBuilder()
		    .Type(stage)
		    .AddSource("versionblock", block.GetText())
		    .AddSource(name, code.GetText())
		    .OnIncludeLocal(include(false))
		    .OnIncludeSystem(include(true))
		    .DebugName(debugName)
		    .Create(debugName, vk);
	};
	// The layout stands for the vertex shader as well: both are made here once and shared by all
	// the viewer's pipelines.
	if (!ViewerLayout)
	{
		ViewerVertexShader =
		    compile(0, "vert_viewer.glsl", ViewerVersionBlock(useRayQuery), "Viewer.VertexShader");
		ViewerLayout = PipelineLayoutBuilder()
		                   .AddSetLayout(ViewerSetLayout.get())
		                   .AddSetLayout(device->GetDescriptorSetManager()->GetBindlessLayout())
		                   .AddPushConstantRange(VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT, 0,
		                                         ViewerPushBlockSize)
		                   .DebugName("Viewer.PipelineLayout")
		                   .Create(vk);
	}
	// More than one colour target selects the fragment shader built with GBUFFER_PASS. A key with
	// three draw buffers uses that variant and gets three blend attachments below; a key with one
	// uses the plain variant.
	const bool gbuffer = key.DrawBuffers > 1;
	std::unique_ptr<VulkanShader> &fragment = ViewerFragmentShader[gbuffer ? 1 : 0];
	if (!fragment)
		fragment =
		    compile(4, "frag_viewer.glsl", ViewerVersionBlock(useRayQuery, gbuffer), "Viewer.FragmentShader");
	// There is one pipeline for each distinct render target key, since the render pass, the sample
	// count and the number of colour targets are fixed in it. The reference is to the stored
	// entry, so the pipeline made below is kept for later calls.
	std::unique_ptr<VulkanPipeline> &pipeline = ViewerPipelines[key.Bytes()];
	if (!pipeline)
	{
		GraphicsPipelineBuilder builder;
		builder.RenderPass(device->GetRenderPassManager()->GetRenderPass(key)->GetRenderPass(0))
		    .Layout(ViewerLayout.get())
		    .Topology(VK_PRIMITIVE_TOPOLOGY_TRIANGLE_STRIP)
		    .AddVertexShader(ViewerVertexShader.get())
		    .AddFragmentShader(fragment.get())
		    .AddDynamicState(VK_DYNAMIC_STATE_VIEWPORT)
		    .AddDynamicState(VK_DYNAMIC_STATE_SCISSOR)
		    .RasterizationSamples(VkSampleCountFlagBits(key.Samples));
		// A scene pass with fog and normal buffers needs a blend state for each of them.
		for (int32_t i = 0; i < key.DrawBuffers; i++)
			builder.AddColorBlendAttachment(ColorBlendAttachmentBuilder().Create());
		pipeline = builder.DebugName("Viewer.Pipeline").Create(vk);
	}

	// The block is filled by byte offset: the matrix from 0, the camera from 64, the sun's
	// direction from 80 and its colour from 96, each vector followed by one float. Bytes that are
	// not written stay zero.
	uint8_t push[ViewerPushBlockSize] = {};
	memcpy(push, viewMatrix, 64);
	// The camera position is copied in the order the caller gives it. The sun's direction below is
	// held in world order and has to be exchanged.
	memcpy(push + 64, cameraPos, 12);
	// The factor turns degrees into radians and halves the angle. A field of view of 90 degrees
	// gives tan(45°) = 1, so f is 1; with an aspect of 16:9 the horizontal value f / aspect is
	// 0.5625.
	const float f = 1.0f / std::tan(fovDegrees * 0.008726646f);
	PutFloat(push + 76, f / aspect);
	PutExchanged(push + 80, Mirrored->SunDirection);
	PutFloat(push + 92, f);
	const float sun[3] = {Mirrored->SunColor.X, Mirrored->SunColor.Y, Mirrored->SunColor.Z};
	memcpy(push + 96, sun, 12);
	PutFloat(push + 108, 1.0f);

	// The set numbers follow the order in which the pipeline layout was given its set layouts: 0
	// for the mesh's buffers, 1 for the bindless textures.
	cmd->bindDescriptorSet(VK_PIPELINE_BIND_POINT_GRAPHICS, ViewerLayout->handle, 0, ViewerSet.get());
	cmd->bindDescriptorSet(VK_PIPELINE_BIND_POINT_GRAPHICS, ViewerLayout->handle, 1,
	                       device->GetDescriptorSetManager()->GetBindlessSet());
	cmd->bindPipeline(VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline->handle);
	cmd->pushConstants(ViewerLayout->handle, VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT, 0,
	                   ViewerPushBlockSize, push);
	// Four vertices of a triangle strip make two triangles. No vertex buffer is bound, so the
	// vertex shader has to derive the corners from the vertex index.
	cmd->draw(4, 1, 0, 0);
}
