// One textured triangle drawn through the wrapper alone, and the reference the tests hold it to:
// a rasteriser of their own (pixel centres, the top-left rule, vertices on the 1/256 grid) with
// linear colour interpolation. Shared by the offscreen test and the swap-chain tests.
#pragma once

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "vulkan/shaderbuilder.h"
#include "vulkan/vulkanbuilders.h"
#include "vulkan/vulkancommands.h"

namespace VulkanTriangle
{
	// The pipeline reads these structs as raw bytes: stride 20, position at offset 0, colour at
	// offset 8. A change to the fields or their order has to be made in FScene's vertex attributes
	// too.
	struct FVertex
	{
		float X, Y;    // pixels, multiples of 1/256
		float R, G, B; // 0 to 1
	};

	// The triangle's vertices for a target of this size: one edge horizontal (a top edge), one
	// vertex on a pixel centre, the others off the grid of centres.
	inline std::vector<FVertex> Vertices(int width, int height)
	{
		// A 64 by 48 target gives (6.5, 6.5), (57.25, 6.5) and (22.0390625, 43.75). The shared y
		// of 6.5 runs the top edge exactly through the pixel centres of row 6, so the tie-breaking
		// rule decides those pixels.
		float w = float(width), h = float(height);
		return {{std::floor(w * 0.1f) + 0.5f, std::floor(h * 0.125f) + 0.5f, 1.0f, 0.0f, 0.0f},
		        {std::floor(w * 0.9f) + 0.25f, std::floor(h * 0.125f) + 0.5f, 0.0f, 1.0f, 0.0f},
		        {std::floor(w * 0.35f) + 0.0390625f, std::floor(h * 0.9f) + 0.75f, 0.0f, 0.0f, 1.0f}};
	}

	// The clear colour, as bytes.
	inline constexpr uint8_t ClearBytes[4] = {32, 64, 96, 255};

	// The expected RGBA bytes of every pixel, row by row.
	inline std::vector<uint8_t> Reference(int width, int height, const std::vector<FVertex> &v)
	{
		std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4);
		// Coordinates become whole 1/256 steps, 57.25 turning into 14656, so the edge tests below
		// are exact and a point on an edge gives precisely zero.
		auto fixed = [](float value) { return int64_t(std::llround(double(value) * 256.0)); };
		int64_t x[3], y[3];
		int order[3] = {0, 1, 2};
		for (int i = 0; i < 3; i++)
		{
			x[i] = fixed(v[i].X);
			y[i] = fixed(v[i].Y);
		}
		// Twice the signed area of the triangle a, b, p. It is positive when p lies to the right
		// of the walk from a to b, as seen on a screen with y down, and zero when p is on the
		// line.
		auto edge = [&](int a, int b, int64_t px, int64_t py)
		{ return (x[b] - x[a]) * (py - y[a]) - (y[b] - y[a]) * (px - x[a]); };
		// Either winding is accepted: a negative area swaps the last two vertices, so that inside
		// points give three positive values. Colours are looked up through the same order and
		// follow along.
		if (edge(0, 1, x[2], y[2]) < 0) std::swap(order[1], order[2]);
		int a0 = order[0], a1 = order[1], a2 = order[2];
		int64_t area = edge(a0, a1, x[a2], y[a2]);
		// With y down and this winding a top edge runs to +x at constant y, a left edge up.
		auto topLeft = [&](int a, int b)
		{
			int64_t dx = x[b] - x[a], dy = y[b] - y[a];
			return (dy == 0 && dx > 0) || dy < 0;
		};
		for (int py = 0; py < height; py++)
		{
			for (int px = 0; px < width; px++)
			{
				// Pixel 6 has its centre at 6 * 256 + 128 = 1664, which is 6.5 on the grid. In the
				// 64 by 48 case pixel (6, 6) therefore sits on the first vertex, where w1 and w2
				// are both 0.
				int64_t cx = int64_t(px) * 256 + 128, cy = int64_t(py) * 256 + 128;
				int64_t w0 = edge(a1, a2, cx, cy), w1 = edge(a2, a0, cx, cy), w2 = edge(a0, a1, cx, cy);
				// A centre exactly on an edge counts only if that edge is a top or left one. Pixel
				// (6, 6) passes: a0 to a1 is the top edge and a2 to a0 runs up.
				bool inside = (w0 > 0 || (w0 == 0 && topLeft(a1, a2))) &&
				              (w1 > 0 || (w1 == 0 && topLeft(a2, a0))) &&
				              (w2 > 0 || (w2 == 0 && topLeft(a0, a1)));
				uint8_t *out = &pixels[(size_t(py) * size_t(width) + size_t(px)) * 4];
				if (!inside)
				{
					for (int c = 0; c < 4; c++)
						out[c] = ClearBytes[c];
					continue;
				}
				// Each value belongs to the vertex opposite its edge, and the three add up to the
				// area, so the weights sum to 1. On the first vertex they are 1, 0, 0, which gives
				// pure red. A zero area never reaches this division, because no centre can pass
				// the inside test then.
				double b0 = double(w0) / double(area), b1 = double(w1) / double(area),
				       b2 = double(w2) / double(area);
				double r = b0 * v[a0].R + b1 * v[a1].R + b2 * v[a2].R;
				double g = b0 * v[a0].G + b1 * v[a1].G + b2 * v[a2].G;
				double b = b0 * v[a0].B + b1 * v[a1].B + b2 * v[a2].B;
				// Rounds to the nearest byte, halves upward: 0.5 gives 127.5 and so 128. The clamp
				// removes what floating-point error adds beyond 0 or 1.
				out[0] = uint8_t(std::lround(std::clamp(r, 0.0, 1.0) * 255.0));
				out[1] = uint8_t(std::lround(std::clamp(g, 0.0, 1.0) * 255.0));
				out[2] = uint8_t(std::lround(std::clamp(b, 0.0, 1.0) * 255.0));
				out[3] = 255;
			}
		}
		return pixels;
	}

	inline const char *VertexShader()
	{
		// Vulkan's clip space has y down like the pixel grid, so no flip is needed. At width 64,
		// HalfSize.x is 32 and x = 6.5 becomes -0.796875. With w fixed at 1 the colour varies
		// linearly over the screen, as Reference assumes.
		return "#version 450\n"
		       "layout(location = 0) in vec2 aPosition;\n"
		       "layout(location = 1) in vec3 aColor;\n"
		       "layout(push_constant) uniform Target { vec2 HalfSize; };\n"
		       "layout(location = 0) out vec3 vColor;\n"
		       "void main()\n"
		       "{\n"
		       "\tgl_Position = vec4(aPosition / HalfSize - 1.0, 0.0, 1.0);\n"
		       "\tvColor = aColor;\n"
		       "}\n";
	}

	// The texture's second texel is white, its first black: a wrong descriptor draws black.
	inline const char *FragmentShader()
	{
		return "#version 450\n"
		       "layout(set = 0, binding = 0) uniform sampler2D Tex;\n"
		       "layout(location = 0) in vec3 vColor;\n"
		       "layout(location = 0) out vec4 FragColor;\n"
		       "void main()\n"
		       "{\n"
		       "\tFragColor = vec4(vColor * texelFetch(Tex, ivec2(1, 0), 0).rgb, 1.0);\n"
		       "}\n";
	}

	// Everything the draw needs for targets of one format and size.
	class FScene
	{
	public:
		// The device is borrowed and must outlive the scene. Viewport, scissor and vertices are
		// fixed to this size, so another target size needs another scene. The render pass leaves
		// the image in finalLayout, which the caller picks for its next use.
		FScene(VulkanDevice *device, VkFormat format, int width, int height, VkImageLayout finalLayout)
		    : Device(device), Width(width), Height(height)
		{
			CommandPool = CommandPoolBuilder().DebugName("Triangle.CommandPool").Create(device);
			// Inside the class the member of the same name hides the free function, hence the
			// qualified call for the source text.
			VertexShader = ShaderBuilder()
			                   .Type(0)
			                   .AddSource("vert.glsl", VulkanTriangle::VertexShader())
			                   .DebugName("Triangle.VertexShader")
			                   .Create("vertex", device);
			FragmentShader = ShaderBuilder()
			                     .Type(4)
			                     .AddSource("frag.glsl", VulkanTriangle::FragmentShader())
			                     .DebugName("Triangle.FragmentShader")
			                     .Create("fragment", device);
			SetLayout =
			    DescriptorSetLayoutBuilder()
			        .AddBinding(0, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1, VK_SHADER_STAGE_FRAGMENT_BIT)
			        .DebugName("Triangle.SetLayout")
			        .Create(device);
			Pool = DescriptorPoolBuilder()
			           .AddPoolSize(VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1)
			           .MaxSets(1)
			           .DebugName("Triangle.Pool")
			           .Create(device);
			Set = Pool->Allocate(SetLayout.get());
			Layout = PipelineLayoutBuilder()
			             .AddSetLayout(SetLayout.get())
			             .AddPushConstantRange(VK_SHADER_STAGE_VERTEX_BIT, 0, 8)
			             .DebugName("Triangle.PipelineLayout")
			             .Create(device);
			// The old contents are dropped, since the load clears them anyway. The external
			// dependency holds the layout change back to the colour output stage, where a
			// swap-chain submission can wait for its acquired image.
			RenderPass =
			    RenderPassBuilder()
			        .AddAttachment(format, VK_SAMPLE_COUNT_1_BIT, VK_ATTACHMENT_LOAD_OP_CLEAR,
			                       VK_ATTACHMENT_STORE_OP_STORE, VK_IMAGE_LAYOUT_UNDEFINED, finalLayout)
			        .AddSubpass()
			        .AddColorAttachmentRef(0, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL)
			        .AddExternalSubpassDependency(VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT,
			                                      VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT, 0,
			                                      VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT)
			        .DebugName("Triangle.RenderPass")
			        .Create(device);
			GraphicsPipelineBuilder pipeline;
			pipeline.AddVertexShader(VertexShader.get())
			    .AddFragmentShader(FragmentShader.get())
			    .AddVertexBufferBinding(0, sizeof(FVertex))
			    .AddVertexAttribute(0, 0, VK_FORMAT_R32G32_SFLOAT, 0)
			    .AddVertexAttribute(1, 0, VK_FORMAT_R32G32B32_SFLOAT, 8)
			    .Viewport(0.0f, 0.0f, float(width), float(height))
			    .Scissor(0, 0, width, height)
			    .Layout(Layout.get())
			    .RenderPass(RenderPass.get())
			    .DebugName("Triangle.Pipeline");
			Pipeline = pipeline.Create(device);
			Sampler = SamplerBuilder()
			              .MinFilter(VK_FILTER_NEAREST)
			              .MagFilter(VK_FILTER_NEAREST)
			              .DebugName("Triangle.Sampler")
			              .Create(device);
			Texture = ImageBuilder()
			              .Size(2, 1)
			              .Format(VK_FORMAT_R8G8B8A8_UNORM)
			              .Usage(VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT)
			              .DebugName("Triangle.Texture")
			              .Create(device);
			TextureView = ImageViewBuilder()
			                  .Image(Texture.get(), VK_FORMAT_R8G8B8A8_UNORM)
			                  .DebugName("Triangle.TextureView")
			                  .Create(device);
			VertexBuffer = BufferBuilder()
			                   .Size(3 * sizeof(FVertex))
			                   .Usage(VK_BUFFER_USAGE_VERTEX_BUFFER_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT)
			                   .DebugName("Triangle.VertexBuffer")
			                   .Create(device);
			// Writing the descriptor does not read the image, so it can precede Upload. The layout
			// named here must match the one Upload leaves the texture in.
			WriteDescriptors()
			    .AddCombinedImageSampler(Set.get(), 0, TextureView.get(), Sampler.get(),
			                             VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL)
			    .Execute(device);
			Upload();
		}

		// The vertices in two blocks and the texture, waited for.
		void Upload()
		{
			std::vector<FVertex> vertices = Vertices(Width, Height);
			auto cmd = CommandPool->CreateBuffer();
			cmd->Begin();
			// Two blocks of 40 and 20 bytes fill the 60-byte buffer. The result stays in a local
			// past the fence wait, since the copy runs only when the queue executes it.
			auto staging = BufferTransfer()
			                   .AddBuffer(VertexBuffer.get(), 0, vertices.data(), 2 * sizeof(FVertex),
			                              &vertices[2], sizeof(FVertex))
			                   .Execute(Device, cmd.get());
			PipelineBarrier()
			    .AddBuffer(VertexBuffer.get(), VK_ACCESS_TRANSFER_WRITE_BIT,
			               VK_ACCESS_VERTEX_ATTRIBUTE_READ_BIT)
			    .Execute(cmd.get(), VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_VERTEX_INPUT_BIT);

			const uint8_t texels[8] = {0, 0, 0, 255, 255, 255, 255, 255};
			auto textureStaging = BufferBuilder()
			                          .Size(sizeof(texels))
			                          .Usage(VK_BUFFER_USAGE_TRANSFER_SRC_BIT, VMA_MEMORY_USAGE_CPU_ONLY)
			                          .DebugName("Triangle.TextureStaging")
			                          .Create(Device);
			void *data = textureStaging->Map(0, sizeof(texels));
			memcpy(data, texels, sizeof(texels));
			textureStaging->Unmap();
			// The new image holds nothing to keep or wait for, so the change starts from UNDEFINED
			// with no source access.
			PipelineBarrier()
			    .AddImage(Texture.get(), VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 0,
			              VK_ACCESS_TRANSFER_WRITE_BIT, VK_IMAGE_ASPECT_COLOR_BIT)
			    .Execute(cmd.get(), VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT);
			VkBufferImageCopy region = {};
			region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
			region.imageExtent = {2, 1, 1};
			cmd->copyBufferToImage(textureStaging->buffer, Texture->image,
			                       VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &region);
			PipelineBarrier()
			    .AddImage(Texture.get(), VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
			              VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_ACCESS_TRANSFER_WRITE_BIT,
			              VK_ACCESS_SHADER_READ_BIT, VK_IMAGE_ASPECT_COLOR_BIT)
			    .Execute(cmd.get(), VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT);
			cmd->End();
			auto fence = FenceBuilder().DebugName("Triangle.UploadFence").Create(Device);
			QueueSubmit().AddCommandBuffer(cmd.get()).Execute(Device, fence.get());
			// Waits without a time limit. The command buffer, the staging memory and the fence may
			// be destroyed only once the queue has finished with them.
			vkWaitForFences(Device->Device, 1, &fence->handle, VK_TRUE, UINT64_MAX);
		}

		// Clears the framebuffer's image and draws the triangle into it.
		void Record(VulkanCommandBuffer *cmd, VulkanFramebuffer *framebuffer)
		{
			VkClearValue clear = {};
			// On a UNORM target 32 / 255 is stored as 32 again, so uncovered pixels match the
			// bytes Reference writes.
			for (int c = 0; c < 4; c++)
				clear.color.float32[c] = float(ClearBytes[c]) / 255.0f;
			auto begin = MakeVkStruct<VkRenderPassBeginInfo>(VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO);
			begin.renderPass = RenderPass->handle;
			begin.framebuffer = framebuffer->handle;
			begin.renderArea.extent = {uint32_t(Width), uint32_t(Height)};
			begin.clearValueCount = 1;
			begin.pClearValues = &clear;
			cmd->beginRenderPass(begin);
			cmd->bindPipeline(VK_PIPELINE_BIND_POINT_GRAPHICS, Pipeline->handle);
			cmd->bindDescriptorSet(VK_PIPELINE_BIND_POINT_GRAPHICS, Layout->handle, 0, Set.get());
			// For 64 by 48 this is {32, 24}. Its 8 bytes fill the push constant range of the
			// layout and must be set before the draw.
			float halfSize[2] = {float(Width) / 2.0f, float(Height) / 2.0f};
			cmd->pushConstants(Layout->handle, VK_SHADER_STAGE_VERTEX_BIT, 0, sizeof(halfSize), halfSize);
			VkDeviceSize offset = 0;
			cmd->bindVertexBuffers(0, 1, &VertexBuffer->buffer, &offset);
			cmd->draw(3, 1, 0, 0);
			cmd->endRenderPass();
		}

		std::unique_ptr<VulkanFramebuffer> Framebuffer(VulkanImageView *view)
		{
			return FramebufferBuilder()
			    .RenderPass(RenderPass.get())
			    .AddAttachment(view)
			    .Size(Width, Height)
			    .DebugName("Triangle.Framebuffer")
			    .Create(Device);
		}

		VulkanDevice *Device;
		int Width, Height;
		// Members are destroyed from the bottom up, so the set goes before its pool and the view
		// before its image. Nothing here waits for the GPU: submitted draws must have finished
		// before the scene is destroyed.
		std::unique_ptr<VulkanCommandPool> CommandPool;
		std::unique_ptr<VulkanShader> VertexShader, FragmentShader;
		std::unique_ptr<VulkanDescriptorSetLayout> SetLayout;
		std::unique_ptr<VulkanDescriptorPool> Pool;
		std::unique_ptr<VulkanDescriptorSet> Set;
		std::unique_ptr<VulkanPipelineLayout> Layout;
		std::unique_ptr<VulkanRenderPass> RenderPass;
		std::unique_ptr<VulkanPipeline> Pipeline;
		std::unique_ptr<VulkanSampler> Sampler;
		std::unique_ptr<VulkanImage> Texture;
		std::unique_ptr<VulkanImageView> TextureView;
		std::unique_ptr<VulkanBuffer> VertexBuffer;
	};
} // namespace VulkanTriangle
