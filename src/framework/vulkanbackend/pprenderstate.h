// The post-process passes on Vulkan: the back ends of their shaders and textures, made on first
// use, and the render state that records one pass as a full-screen triangle into the frame's
// draw commands.
#pragma once

#include <map>
#include <memory>
#include <tuple>
#include <vector>

#include "framework/rendering/postprocess.h"
#include "framework/vulkanbackend/textures.h"

class VulkanRenderDevice;

// A post-process shader's two modules. The device that made them empties them when it goes
// away; a shader whose back end has no device is compiled again by the next one.
class VkPPShader : public PPShaderBackend
{
public:
	VkPPShader(VulkanRenderDevice *device, PPShader *shader);
	~VkPPShader() override;
	// The modules to the frame delete list; the back end stays, empty and without a device.
	void Release();

	VulkanRenderDevice *Device;
	std::unique_ptr<VulkanShader> VertexShader;
	std::unique_ptr<VulkanShader> FragmentShader;
};

// A post-process texture's image, with its first pixels uploaded.
class VkPPTexture : public PPTextureBackend
{
public:
	VkPPTexture(VulkanRenderDevice *device, PPTexture *texture);
	~VkPPTexture() override;
	void Release();

	VulkanRenderDevice *Device;
	VkImageResource Image;
	VkFormat Format;
};

// The Vulkan format of a post-process pixel format.
VkFormat VkPPFormat(PPPixelFormat format);

// What the passes share on one device: samplers, layouts, render passes and pipelines, the
// descriptor pool, and the list of back ends made, which the destructor empties.
class VkPPResources
{
public:
	explicit VkPPResources(VulkanRenderDevice *device);
	~VkPPResources();

	VkPPShader *GetShader(PPShader *shader);
	VkPPTexture *GetTexture(PPTexture *texture);
	VulkanSampler *GetSampler(PPSampleFilter filter, PPSampleWrap wrap);
	// A pass's set: its inputs at bindings 0 on, and with `lightBuffers` the shadow map's tree
	// nodes, lines and lights as storage buffers at 4, 5 and 6.
	VulkanDescriptorSetLayout *GetSetLayout(int inputs, bool lightBuffers = false);
	VulkanPipelineLayout *GetPipelineLayout(int inputs, int uniformSize, bool lightBuffers = false);
	// With a `stencilFormat` the pass also has that depth-stencil attachment, and its pipelines
	// draw only where the stencil equals the dynamic reference.
	VulkanRenderPass *GetRenderPass(VkFormat format, VkSampleCountFlagBits samples = VK_SAMPLE_COUNT_1_BIT,
	                                VkFormat stencilFormat = VK_FORMAT_UNDEFINED);
	VulkanPipeline *GetPipeline(VkPPShader *shader, uint32_t blend, VkFormat format, int inputs,
	                            int uniformSize, VkSampleCountFlagBits samples = VK_SAMPLE_COUNT_1_BIT,
	                            bool lightBuffers = false, VkFormat stencilFormat = VK_FORMAT_UNDEFINED);
	VulkanDescriptorPool *GetPool() { return Pool.get(); }
	// A back end going away on its own: its pipelines go with it.
	void Forget(VkPPShader *shader);
	void Forget(VkPPTexture *texture);
	int PipelineCount() const { return int(Pipelines.size()); }

private:
	VulkanRenderDevice *device;
	std::unique_ptr<VulkanSampler> Samplers[2][2];
	std::unique_ptr<VulkanDescriptorPool> Pool;
	std::map<int, std::unique_ptr<VulkanDescriptorSetLayout>> SetLayouts;
	std::map<std::pair<int, int>, std::unique_ptr<VulkanPipelineLayout>> PipelineLayouts;
	std::map<std::tuple<int, int, int>, std::unique_ptr<VulkanRenderPass>> RenderPasses;
	std::map<std::tuple<VkPPShader *, uint32_t, int, int, int, int, int>, std::unique_ptr<VulkanPipeline>>
	    Pipelines;
	std::vector<VkPPShader *> Shaders;
	std::vector<VkPPTexture *> Textures;
};

class VkPPRenderState : public PPRenderState
{
public:
	// The passes read the active render buffers' sample count.
	explicit VkPPRenderState(VulkanRenderDevice *device);
	void PushGroup(const FString &name) override;
	void PopGroup() override;
	// Outputs other than the pipeline images, a pass's own texture, the scene colour (at the
	// scene's sample count), its linear depth and the shadow map draw nothing; an input without an image
	// reads the null texture, the scene depth its depth alone.
	void Draw() override;

private:
	VkImageResource *InputImage(const PPInputBinding &input);

	VulkanRenderDevice *device;
};
