// The 2D list on the processor: each command's triangles, lines or points are scanned over the
// pixels, every covered pixel shaded as the 2D shader shades it and blended as the device's blend
// set-up of the command's style blends it.
#include "presentation/swrenderer/listraster.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>
#include <vector>

#include "framework/drawing2d/drawlist2d.h"
#include "framework/textures/gametexture.h"

namespace swrenderer
{
	namespace
	{
		struct FColor4
		{
			double r, g, b, a;
		};

		FColor4 Unpack(uint32_t c)
		{
			return {double((c >> 16) & 255) / 255, double((c >> 8) & 255) / 255, double(c & 255) / 255,
			        double(c >> 24) / 255};
		}

		// Into [lo, hi], NaN to lo: a script's coordinates and colours may be anything.
		double Held(double v, double lo, double hi)
		{
			return v >= lo ? (v <= hi ? v : hi) : lo;
		}

		uint32_t Pack(const FColor4 &c)
		{
			auto byte = [](double v) { return uint32_t(Held(v, 0.0, 1.0) * 255 + 0.5); };
			return byte(c.a) << 24 | byte(c.r) << 16 | byte(c.g) << 8 | byte(c.b);
		}

		// A command's texels: 32-bit rows from the texture's upload buffer, through its translation.
		struct FTexels
		{
			const uint32_t *Pixels = nullptr;
			int Width = 0, Height = 0;
		};

		class FTexelCache
		{
		public:
			FTexels Get(FGameTexture *texture, int translation)
			{
				FUploadBuffer &buffer = Buffers[{texture, translation}];
				if (buffer.Buffer == nullptr && buffer.Width == 0)
				{
					FTexture *base = texture->GetTexture();
					if (base != nullptr) buffer = base->CreateTexBuffer(translation, 0);
					// A texture without pixels is looked up once.
					if (buffer.Buffer == nullptr) buffer.Width = -1;
				}
				if (buffer.Buffer == nullptr || buffer.Width <= 0 || buffer.Height <= 0) return {};
				return {buffer.Pixels(), buffer.Width, buffer.Height};
			}

		private:
			std::map<std::pair<FGameTexture *, int>, FUploadBuffer> Buffers;
		};

		struct FPoint
		{
			double x, y, u, v;
			FColor4 color;
		};

		// The list's stencil as the device keeps it for a 2D pass: one byte a pixel, zero at the
		// start of the list, a test for equality with the reference while enabled, and the pass
		// operation on the pixels that pass. The colour mask of the set-up applies whether the test
		// is on or not.
		struct FStencil
		{
			std::vector<uint8_t> Values;
			int Width = 0;
			bool Enabled = false;
			int Reference = 0;
			int PassOp = 0; // 0 keep, 1 increment, 2 decrement (clamped), 3 keep
			bool ColorWrites = true;

			// Whether the pixel's colour is written; a pixel that passes takes the pass operation.
			bool Pass(int x, int y)
			{
				if (Enabled)
				{
					uint8_t &s = Values[size_t(y) * size_t(Width) + size_t(x)];
					if (s != Reference) return false;
					if (PassOp == 1 && s < 255)
						s++;
					else if (PassOp == 2 && s > 0)
						s--;
				}
				return ColorWrites;
			}
		};

		// The set-up of one draw command, applied to every pixel it covers.
		class FCommandShader
		{
		public:
			FCommandShader(const F2DCommand &cmd, FTexels texels, uint32_t *pixels, int pitch,
			               FStencil &stencil)
			    : Cmd(cmd), Texels(texels), Pixels(pixels), Pitch(pitch), Stencil(stencil)
			{
				Overlay = Unpack(cmd.OverlayColor);
				Special = (cmd.SpecialColormap[0] >> 24) != 0;
				SpecialFrom = Unpack(cmd.SpecialColormap[0]);
				SpecialTo = Unpack(cmd.SpecialColormap[1]);
				Packed = uint32_t(cmd.Style.BlendOp) | uint32_t(cmd.Style.SrcAlpha) << 8 |
				         uint32_t(cmd.Style.DestAlpha) << 16 | uint32_t(cmd.Style.Flags) << 24;
			}

			void Shade(int x, int y, double u, double v, const FColor4 &vertex) const
			{
				FColor4 texel{1, 1, 1, 1};
				if (Texels.Pixels != nullptr) texel = Unpack(Sample(u, v));
				switch (Cmd.DrawMode)
				{
				case TM_STENCIL:
					texel = {1, 1, 1, texel.a};
					break;
				case TM_OPAQUE:
					texel.a = 1;
					break;
				case TM_INVERSE:
					texel = {1 - texel.r, 1 - texel.g, 1 - texel.b, texel.a};
					break;
				case TM_ALPHATEXTURE:
					texel = {1, 1, 1, Gray(texel) * texel.a};
					break;
				case TM_INVERTOPAQUE:
					texel = {1 - texel.r, 1 - texel.g, 1 - texel.b, 1};
					break;
				default:
					break;
				}
				FColor4 frag = texel;
				const double gray = Gray(frag);
				if (Special)
				{
					frag.r = std::clamp((SpecialFrom.r + (SpecialTo.r - SpecialFrom.r) * gray) * 2, 0.0, 1.0);
					frag.g = std::clamp((SpecialFrom.g + (SpecialTo.g - SpecialFrom.g) * gray) * 2, 0.0, 1.0);
					frag.b = std::clamp((SpecialFrom.b + (SpecialTo.b - SpecialFrom.b) * gray) * 2, 0.0, 1.0);
				}
				else if (Cmd.Desaturate != 0)
				{
					const double d = Cmd.Desaturate / 255.0;
					frag.r += (gray - frag.r) * d;
					frag.g += (gray - frag.g) * d;
					frag.b += (gray - frag.b) * d;
				}
				frag = {frag.r * vertex.r, frag.g * vertex.g, frag.b * vertex.b, frag.a * vertex.a};
				if ((Cmd.Flags & CMDF_Indexed) != 0)
				{
					const double light = Cmd.LightLevel / 255.0;
					frag.r *= light;
					frag.g *= light;
					frag.b *= light;
				}
				const double fade = Cmd.ScreenFade;
				frag.r = std::clamp(frag.r + Overlay.r, 0.0, 1.0) * fade;
				frag.g = std::clamp(frag.g + Overlay.g, 0.0, 1.0) * fade;
				frag.b = std::clamp(frag.b + Overlay.b, 0.0, 1.0) * fade;
				// The 2D pass tests alpha against 0: a clear texel leaves the pixel alone.
				if (frag.a <= 0) return;
				if (!Stencil.Pass(x, y)) return;
				uint32_t &out = Pixels[size_t(y) * size_t(Pitch) + size_t(x)];
				out = Pack(Blend(frag, Unpack(out)));
			}

		private:
			static double Gray(const FColor4 &c) { return c.r * 0.3 + c.g * 0.56 + c.b * 0.14; }

			uint32_t Sample(double u, double v) const
			{
				// Out-of-range coordinates (a wrapped fill far from the origin) saturate first.
				const int64_t tu = int64_t(Held(std::floor(u * Texels.Width), -1e15, 1e15));
				const int64_t tv = int64_t(Held(std::floor(v * Texels.Height), -1e15, 1e15));
				int x, y;
				if ((Cmd.Flags & CMDF_Wrap) != 0)
				{
					x = int(((tu % Texels.Width) + Texels.Width) % Texels.Width);
					y = int(((tv % Texels.Height) + Texels.Height) % Texels.Height);
				}
				else
				{
					x = int(std::clamp<int64_t>(tu, 0, Texels.Width - 1));
					y = int(std::clamp<int64_t>(tv, 0, Texels.Height - 1));
				}
				return Texels.Pixels[size_t(y) * size_t(Texels.Width) + size_t(x)];
			}

			// The device's factors by number: zero, one, source alpha and its inverse, source
			// colour and its inverse, destination colour and its inverse, destination alpha and
			// its inverse.
			static double Factor(int factor, const FColor4 &src, const FColor4 &dst, double FColor4::*channel)
			{
				switch (factor % 10)
				{
				case 0:
					return 0;
				case 1:
					return 1;
				case 2:
					return src.a;
				case 3:
					return 1 - src.a;
				case 4:
					return src.*channel;
				case 5:
					return 1 - src.*channel;
				case 6:
					return dst.*channel;
				case 7:
					return 1 - dst.*channel;
				case 8:
					return dst.a;
				default:
					return 1 - dst.a;
				}
			}

			FColor4 Blend(const FColor4 &src, const FColor4 &dst) const
			{
				// One, zero and no flags: blending off.
				if (Packed == 257) return src;
				const int op = Cmd.Style.BlendOp & 15;
				FColor4 out;
				for (double FColor4::*c : {&FColor4::r, &FColor4::g, &FColor4::b, &FColor4::a})
				{
					if (op >= 4)
					{
						out.*c = src.*c * dst.*c + dst.*c * (1 - src.a);
						continue;
					}
					const double s = src.*c * Factor(Cmd.Style.SrcAlpha, src, dst, c);
					const double d = dst.*c * Factor(Cmd.Style.DestAlpha, src, dst, c);
					out.*c = op == 2 ? s - d : op == 3 ? d - s : s + d;
				}
				return out;
			}

			const F2DCommand &Cmd;
			FTexels Texels;
			uint32_t *Pixels;
			int Pitch;
			FStencil &Stencil;
			FColor4 Overlay, SpecialFrom, SpecialTo;
			bool Special = false;
			uint32_t Packed = 0;
		};

		struct FBounds
		{
			int X0, Y0, X1, Y1; // pixels [X0, X1) x [Y0, Y1)
		};

		// Whether a pixel centre exactly on edge a -> b belongs to this triangle: of the two
		// triangles sharing the edge, which run it in opposite directions, exactly one.
		bool OwnsEdge(const FPoint &a, const FPoint &b)
		{
			const double dy = b.y - a.y, dx = b.x - a.x;
			return dy > 0 || (dy == 0 && dx < 0);
		}

		double Edge(const FPoint &a, const FPoint &b, double x, double y)
		{
			return (x - a.x) * (b.y - a.y) - (y - a.y) * (b.x - a.x);
		}

		void Triangle(FPoint p0, FPoint p1, FPoint p2, const FBounds &clip, const FCommandShader &shader)
		{
			double area = Edge(p0, p1, p2.x, p2.y);
			if (!(std::fabs(area) > 0) || !std::isfinite(area)) return;
			if (area < 0)
			{
				std::swap(p1, p2);
				area = -area;
			}
			const double minX = std::min({p0.x, p1.x, p2.x}), maxX = std::max({p0.x, p1.x, p2.x});
			const double minY = std::min({p0.y, p1.y, p2.y}), maxY = std::max({p0.y, p1.y, p2.y});
			// Centres x + 0.5 from minX to maxX; non-finite corners draw nothing.
			if (!std::isfinite(minX + maxX + minY + maxY)) return;
			const int x0 = int(Held(std::floor(minX - 0.5), clip.X0, clip.X1));
			const int x1 = int(Held(std::ceil(maxX + 0.5), clip.X0, clip.X1));
			const int y0 = int(Held(std::floor(minY - 0.5), clip.Y0, clip.Y1));
			const int y1 = int(Held(std::ceil(maxY + 0.5), clip.Y0, clip.Y1));
			const bool own0 = OwnsEdge(p1, p2), own1 = OwnsEdge(p2, p0), own2 = OwnsEdge(p0, p1);
			for (int y = y0; y < y1; y++)
				for (int x = x0; x < x1; x++)
				{
					const double cx = x + 0.5, cy = y + 0.5;
					const double w0 = Edge(p1, p2, cx, cy), w1 = Edge(p2, p0, cx, cy),
					             w2 = Edge(p0, p1, cx, cy);
					if (w0 < 0 || w1 < 0 || w2 < 0) continue;
					if ((w0 == 0 && !own0) || (w1 == 0 && !own1) || (w2 == 0 && !own2)) continue;
					const double l0 = w0 / area, l1 = w1 / area, l2 = w2 / area;
					const FColor4 c{p0.color.r * l0 + p1.color.r * l1 + p2.color.r * l2,
					                p0.color.g * l0 + p1.color.g * l1 + p2.color.g * l2,
					                p0.color.b * l0 + p1.color.b * l1 + p2.color.b * l2,
					                p0.color.a * l0 + p1.color.a * l1 + p2.color.a * l2};
					shader.Shade(x, y, p0.u * l0 + p1.u * l1 + p2.u * l2, p0.v * l0 + p1.v * l1 + p2.v * l2,
					             c);
				}
		}

		bool Inside(const FBounds &clip, double x, double y)
		{
			return x >= clip.X0 && x < clip.X1 && y >= clip.Y0 && y < clip.Y1;
		}

		// A line one pixel a step along its longer axis from its start; its end pixel is left to
		// the next line, as the device's lines leave it.
		void Line(const FPoint &a, const FPoint &b, const FBounds &clip, const FCommandShader &shader)
		{
			const double steps = std::ceil(std::max(std::fabs(b.x - a.x), std::fabs(b.y - a.y)));
			if (!(steps >= 1) || steps > 1e6) return;
			for (int i = 0; i < int(steps); i++)
			{
				const double t = i / steps;
				const double x = std::floor(a.x + (b.x - a.x) * t), y = std::floor(a.y + (b.y - a.y) * t);
				if (!Inside(clip, x, y)) continue;
				const FColor4 c{
				    a.color.r + (b.color.r - a.color.r) * t, a.color.g + (b.color.g - a.color.g) * t,
				    a.color.b + (b.color.b - a.color.b) * t, a.color.a + (b.color.a - a.color.a) * t};
				shader.Shade(int(x), int(y), a.u + (b.u - a.u) * t, a.v + (b.v - a.v) * t, c);
			}
		}
	} // namespace

	void RasterizeDrawList(const FDrawList2D &list, uint32_t *pixels, int width, int height, int pitch)
	{
		if (pixels == nullptr || width <= 0 || height <= 0) return;
		FTexelCache texels;
		FStencil stencil;
		stencil.Width = width;
		for (unsigned i = 0; i < list.Commands.Size(); i++)
		{
			const F2DCommand &cmd = list.Commands[i];
			// Most lists never touch the stencil: its bytes are made by the first command that does.
			if (cmd.Kind != 0 && stencil.Values.empty())
				stencil.Values.assign(size_t(width) * size_t(height), 0);
			if (cmd.Kind == 1)
				stencil.Enabled = cmd.StencilEnable;
			else if (cmd.Kind == 2)
			{
				// The device compares the reference's low eight bits, the stencil's size.
				stencil.Reference = cmd.StencilOffset & 255;
				stencil.PassOp = cmd.StencilOp & 3;
				if (cmd.StencilFlags != -1) stencil.ColorWrites = (cmd.StencilFlags & 1) == 0;
			}
			else if (cmd.Kind == 3)
				std::fill(stencil.Values.begin(), stencil.Values.end(), uint8_t(0));
			if (cmd.Kind != 0) continue;
			FBounds clip{0, 0, width, height};
			if ((cmd.Flags & CMDF_Scissor) != 0)
			{
				clip.X0 = std::clamp(cmd.Scissor[0], 0, width);
				clip.Y0 = std::clamp(cmd.Scissor[1], 0, height);
				clip.X1 = std::clamp(cmd.Scissor[2], clip.X0, width);
				clip.Y1 = std::clamp(cmd.Scissor[3], clip.Y0, height);
			}
			FTexels source;
			if (cmd.Texture != nullptr && cmd.Texture->UseType != ETextureUse::Null)
				source = texels.Get(cmd.Texture, cmd.Translation);
			const FCommandShader shader(cmd, source, pixels, pitch, stencil);

			// A shape's vertices are its own, always in the engine's colour order; the list's were
			// turned to the device's order once a device drew the list.
			const F2DVertex *vertices = list.Vertices.Size() > 0 ? &list.Vertices[0] : nullptr;
			size_t vertexCount = list.Vertices.Size();
			const uint32_t *indices = list.Indices.Size() > 0 ? &list.Indices[0] : nullptr;
			size_t indexCount = list.Indices.Size();
			bool engineOrder = list.ColorsInEngineOrder;
			int64_t first = cmd.IndexIndex, count = cmd.IndexCount;
			bool indexed = cmd.IndexCount > 0;
			if (cmd.ShapeBuffers != nullptr)
			{
				const DShape2DBufferInfo *info = cmd.ShapeBuffers;
				if (cmd.ShapeBufferIndex < 0 || size_t(cmd.ShapeBufferIndex) >= info->Buffers.size())
					continue;
				const F2DVertexBuffer &pair = info->Buffers[size_t(cmd.ShapeBufferIndex)];
				vertices = pair.Vertices.Size() > 0 ? &pair.Vertices[0] : nullptr;
				vertexCount = pair.Vertices.Size();
				indices = pair.Indices.Size() > 0 ? &pair.Indices[0] : nullptr;
				indexCount = pair.Indices.Size();
				engineOrder = true;
				first = 0;
				count = cmd.ShapeIndexCount;
				indexed = true;
			}
			auto point = [&](size_t k)
			{
				const F2DVertex &v = vertices[k];
				FPoint p{v.x, v.y, v.u, v.v, {}};
				if (cmd.UseTransform) cmd.Transform.Map(v.x, v.y, p.x, p.y);
				uint32_t c = v.color0;
				if (!engineOrder) c = (c & 0xff00ff00) | ((c >> 16) & 0xff) | ((c & 0xff) << 16);
				p.color = Unpack(c);
				return p;
			};

			if (cmd.ShapeBuffers == nullptr && cmd.DrawType != F2DCommand::DrawTypeTriangles)
			{
				if (cmd.VertIndex < 0 || cmd.VertCount <= 0 ||
				    uint64_t(cmd.VertIndex) + uint64_t(cmd.VertCount) > vertexCount)
					continue;
				const size_t v0 = size_t(cmd.VertIndex);
				if (cmd.DrawType == F2DCommand::DrawTypeLines)
					for (size_t k = 0; k + 1 < size_t(cmd.VertCount); k += 2)
						Line(point(v0 + k), point(v0 + k + 1), clip, shader);
				else
					for (size_t k = 0; k < size_t(cmd.VertCount); k++)
					{
						const FPoint p = point(v0 + k);
						const double x = std::floor(p.x), y = std::floor(p.y);
						if (Inside(clip, x, y)) shader.Shade(int(x), int(y), p.u, p.v, p.color);
					}
				continue;
			}
			if (indexed)
			{
				if (first < 0 || count <= 0 || uint64_t(first) + uint64_t(count) > indexCount) continue;
				for (int64_t k = first; k + 2 < first + count; k += 3)
				{
					const uint32_t a = indices[k], b = indices[k + 1], c = indices[k + 2];
					if (a >= vertexCount || b >= vertexCount || c >= vertexCount) continue;
					Triangle(point(a), point(b), point(c), clip, shader);
				}
			}
			else
			{
				if (cmd.VertIndex < 0 || cmd.VertCount <= 0 ||
				    uint64_t(cmd.VertIndex) + uint64_t(cmd.VertCount) > vertexCount)
					continue;
				for (size_t k = size_t(cmd.VertIndex); k + 2 < size_t(cmd.VertIndex) + size_t(cmd.VertCount);
				     k += 3)
					Triangle(point(k), point(k + 1), point(k + 2), clip, shader);
			}
		}
	}
} // namespace swrenderer
