// BitmapCanvas: fills, axis-aligned lines, image blits and subpixel text into a 0xAARRGGBB buffer
// the size of the window. Glyphs are rendered by the TrueType reader at three times the width,
// filtered into per-channel coverage and cached with the image textures for the canvas's life.
#include "widgets/core/canvas.h"
#include "widgets/core/image.h"
#include "widgets/core/truetypefont.h"
#include "widgets/core/utf8reader.h"
#include "widgets/core/widgetresources.h"
#include "widgets/window/displaywindow.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <vector>

namespace
{
	// Packed 32-bit texels, row after row without padding, so texel (x, y) is Data[y * Width + x].
	// Pictures hold 0xAARRGGBB colours here; glyphs use the same layout, but their three colour
	// bytes are coverages, one for each colour channel.
	struct CanvasTexture
	{
		int Width = 0;
		int Height = 0;
		std::vector<uint32_t> Data;
	};

	// Offsets and advance are in device pixels, because the font height already includes the
	// window's scale. The offsets are added to the pen position on the baseline.
	struct CanvasGlyph
	{
		double xOffset = 0.0;
		double yOffset = 0.0;
		double advance = 0.0;
		double srcX = 0.0, srcY = 0.0, srcWidth = 0.0, srcHeight = 0.0;
		std::shared_ptr<CanvasTexture> texture;
	};

	struct CanvasFont
	{
		std::unique_ptr<TrueTypeFont> font;
		std::string familyName;
		double height = 0.0;
		TrueTypeTextMetrics textMetrics;
		std::unordered_map<uint32_t, std::unique_ptr<CanvasGlyph>> glyphs;

		// Glyphs are cached by glyph index and not by character, so characters that share a glyph
		// share an entry. Index 0 is TrueType's missing glyph; the null returned for it lets the
		// font group try its next font. The pointer handed out survives a rehash, since the map
		// owns each glyph through a unique_ptr.
		CanvasGlyph *GetGlyph(uint32_t codepoint)
		{
			const uint32_t index = font->GetGlyphIndex(codepoint);
			if (index == 0)
				return nullptr;
			auto it = glyphs.find(index);
			if (it != glyphs.end())
				return it->second.get();

			TrueTypeGlyph mask = font->LoadGlyph(index, height);
			auto texture = std::make_shared<CanvasTexture>();
			// Three mask columns make one pixel, rounded up: 7 columns give (7 + 2) / 3 = 3
			// pixels, the last of them only partly backed by the mask.
			texture->Width = (mask.width + 2) / 3;
			texture->Height = mask.height;
			texture->Data.assign(size_t(texture->Width) * texture->Height, 0);
			for (int y = 0; y < mask.height; y++)
			{
				const uint8_t *row = mask.grayscale.get() + size_t(y) * mask.width;
				// The filter reaches one column beyond the pixel on both sides, and the last pixel
				// may lack columns, so whatever lies outside the mask reads as uncovered.
				auto column = [&](int x) { return x >= 0 && x < mask.width ? uint32_t(row[x]) : 0u; };
				for (int i = 0; i < texture->Width; i++)
				{
					const uint32_t sp = column(3 * i - 1), s0 = column(3 * i), s1 = column(3 * i + 1);
					const uint32_t s2 = column(3 * i + 2), sn = column(3 * i + 3);
					// Each channel is a 1-2-1 average centred on its own third of the pixel, with
					// 2 added for rounding. Three full columns give (255 + 510 + 255 + 2) >> 2 =
					// 255; with the left neighbour empty, red drops to (0 + 510 + 255 + 2) >> 2 =
					// 191.
					const uint32_t r = (sp + 2 * s0 + s1 + 2) >> 2;
					const uint32_t g = (s0 + 2 * s1 + s2 + 2) >> 2;
					const uint32_t b = (s1 + 2 * s2 + sn + 2) >> 2;
					const uint32_t a = (r | g | b) ? 255u : 0u;
					texture->Data[size_t(y) * texture->Width + i] = (a << 24) | (r << 16) | (g << 8) | b;
				}
			}
			auto glyph = std::make_unique<CanvasGlyph>();
			// The mask is stretched only horizontally, so the bearing and the advance are divided
			// by three while yOffset is taken as it is. An advance of 22 columns becomes 8 pixels.
			glyph->xOffset = (mask.leftSideBearing + 2) / 3;
			glyph->yOffset = mask.yOffset;
			glyph->advance = (mask.advanceWidth + 2) / 3;
			glyph->srcWidth = texture->Width;
			glyph->srcHeight = texture->Height;
			glyph->texture = std::move(texture);
			// Taken before the move into the map, which leaves the local pointer null.
			CanvasGlyph *result = glyph.get();
			glyphs[index] = std::move(glyph);
			return result;
		}
	};

	// The order of the entries is the order of fallback, and the first entry also supplies the
	// line metrics for the whole group.
	struct CanvasFontGroup
	{
		struct Entry
		{
			std::unique_ptr<CanvasFont> font;
			std::string language;
		};
		double height = 0.0;
		std::vector<Entry> fonts;

		// The first font that has the character; else the first font's space, so that a missing
		// character takes a space's width; else none.
		CanvasGlyph *GetGlyph(uint32_t codepoint)
		{
			for (Entry &entry : fonts)
			{
				if (CanvasGlyph *glyph = entry.font->GetGlyph(codepoint))
					return glyph;
			}
			for (Entry &entry : fonts)
			{
				if (CanvasGlyph *glyph = entry.font->GetGlyph(32))
					return glyph;
			}
			return nullptr;
		}
	};

	double Nearest(double v)
	{
		// Halves go away from zero: 2.5 becomes 3 and -2.5 becomes -3.
		return std::round(v);
	}

	// Truncation toward zero into the int range, for device coordinates.
	int Truncate(double v)
	{
		// Both tests are negated so that NaN is caught as well; it ends up at the lower bound.
		// Converting a double outside the int range would be undefined behaviour.
		if (!(v > -1e9))
			return -1000000000;
		if (!(v < 1e9))
			return 1000000000;
		return int(v);
	}

	// Clamps, then truncates, exactly as Colorf::ToBgra8 does, so an opaque fill and a cleared
	// background of the same colour match. 0.5 gives 127, and NaN gives 0 because it fails both
	// comparisons.
	uint32_t Channel(float c)
	{
		const float v = c * 255.0f;
		return uint32_t(v > 255.0f ? 255.0f : v > 0.0f ? v : 0.0f);
	}

	// Origin, clips and arguments stay in device-independent units; the scale is applied just
	// before the pixels are worked out. FillDevice, Blit and DrawGlyph are the ones that write
	// single pixels, and each gets its loop limits from DeviceBounds, which keeps them inside the
	// buffer.
	class BitmapCanvas final : public Canvas
	{
	public:
		explicit BitmapCanvas(DisplayWindow *window) : window(window)
		{
			uiscale = window->GetDpiScale();
			// Glyphs are rendered at this device height for the canvas's whole life, while Begin
			// reads the scale anew for positions and sizes.
			font.height = 13.0 * uiscale;
			for (SingleFontData &file : LoadWidgetFontData("NotoSans"))
			{
				auto entry = std::make_unique<CanvasFont>();
				entry->font = std::make_unique<TrueTypeFont>(std::make_shared<TrueTypeFontFileData>(std::move(file.fontdata)), 0);
				entry->familyName = "NotoSans";
				entry->height = font.height;
				entry->textMetrics = entry->font->GetTextMetrics(font.height);
				// Only the font data was moved out of the file record, so its language can still
				// be read here.
				font.fonts.push_back({std::move(entry), file.language});
			}
		}

		void Begin(const Colorf &color) override
		{
			// Scale and size are read again for each frame, so a resized window gets a buffer that
			// fits. Negative sizes count as 0, since as size_t they would ask for an enormous
			// buffer.
			uiscale = window->GetDpiScale();
			width = std::max(window->GetPixelWidth(), 0);
			height = std::max(window->GetPixelHeight(), 0);
			pixels.assign(size_t(width) * height, color.ToBgra8());
		}

		void End() override { window->PresentBitmap(width, height, pixels.data()); }

		Point GetOrigin() override { return origin; }
		void SetOrigin(const Point &newOrigin) override { origin = newOrigin; }

		void PushClip(const Rect &box) override
		{
			// The origin is added when the clip is pushed, so a later SetOrigin does not move
			// clips already on the stack.
			Rect clip{box.x + origin.x, box.y + origin.y, box.width, box.height};
			if (!clipStack.empty())
			{
				const Rect &top = clipStack.back();
				const double left = std::max(top.x, clip.x), right = std::min(top.x + top.width, clip.x + clip.width);
				const double upper = std::max(top.y, clip.y), lower = std::min(top.y + top.height, clip.y + clip.height);
				// A miss is stored as an empty rectangle and not as one of negative size. Clips
				// pushed on top of it then stay empty too, because their right edge can never
				// exceed 0 while their left edge is at least 0.
				clip = right > left && lower > upper ? Rect{left, upper, right - left, lower - upper} : Rect{0, 0, 0, 0};
			}
			clipStack.push_back(clip);
		}

		void PopClip() override
		{
			if (!clipStack.empty())
				clipStack.pop_back();
		}

		void FillRect(const Rect &box, const Colorf &color) override
		{
			FillDevice((origin.x + box.x) * uiscale, (origin.y + box.y) * uiscale, box.width * uiscale,
				box.height * uiscale, color);
		}

		// Cuts the line to the clip in units, first across and then down, and then fills a thin
		// rectangle if the result is exactly vertical or horizontal.
		void DrawLine(const Point &p0, const Point &p1, const Colorf &color) override
		{
			double x0 = p0.x + origin.x, y0 = p0.y + origin.y, x1 = p1.x + origin.x, y1 = p1.y + origin.y;
			if (!clipStack.empty())
			{
				const Rect &c = clipStack.back();
				// With the ends in order of x, only the first can stick out on the left and only
				// the second on the right. The y values must swap along with them to keep the same
				// line.
				if (x0 > x1)
					std::swap(x0, x1), std::swap(y0, y1);
				if (x1 < c.x || x0 >= c.x + c.width)
					return;
				if (x0 < c.x)
				{
					if (std::fabs(x1 - x0) < 0.0001)
						return;
					// y is moved along the slope before x0 changes, since the formula needs the
					// old x0.
					y0 += (y1 - y0) * (c.x - x0) / (x1 - x0);
					x0 = c.x;
				}
				if (x1 > c.x + c.width)
				{
					if (std::fabs(x1 - x0) < 0.0001)
						return;
					y1 += (y1 - y0) * (c.x + c.width - x1) / (x1 - x0);
					x1 = c.x + c.width;
				}
				// Ordered again, now by y. A horizontal line has equal y values and keeps its
				// order by x, so both kinds of line reach the fill with a length that is not
				// negative; FillDevice draws nothing for a negative one.
				if (y0 > y1)
					std::swap(x0, x1), std::swap(y0, y1);
				if (y1 < c.y || y0 >= c.y + c.height)
					return;
				if (y0 < c.y)
				{
					if (std::fabs(y1 - y0) < 0.0001)
						return;
					x0 += (x1 - x0) * (c.y - y0) / (y1 - y0);
					y0 = c.y;
				}
				if (y1 > c.y + c.height)
				{
					if (std::fabs(y1 - y0) < 0.0001)
						return;
					x1 += (x1 - x0) * (c.y + c.height - y1) / (y1 - y0);
					y1 = c.y + c.height;
				}
				// Takes up the rounding error of the interpolation, which could leave an end
				// slightly outside the clip.
				x0 = std::clamp(x0, c.x, c.x + c.width);
				x1 = std::clamp(x1, c.x, c.x + c.width);
				y0 = std::clamp(y0, c.y, c.y + c.height);
				y1 = std::clamp(y1, c.y, c.y + c.height);
				if (x0 == x1 && y0 == y1)
					return;
			}
			// One unit is s device pixels thick, half of it on each side. At scale 1 a vertical
			// line at x = 10.5 fills column 10, while one at x = 10 spans 9.5 to 10.5 and
			// truncates to column 9.
			const double s = uiscale;
			if (x0 == x1)
				FillDevice((x0 - 0.5) * s, y0 * s, s, (y1 - y0) * s, color);
			else if (y0 == y1)
				FillDevice(x0 * s, (y0 - 0.5) * s, (x1 - x0) * s, s, color);
		}

		void DrawText(const Point &pos, const Colorf &color, const std::string &text) override
		{
			// The pen starts on a whole device pixel and moves by rounded advances, so a glyph's
			// texels fall one to one on pixels and its subpixel coverage is never resampled.
			double x = Nearest((origin.x + pos.x) * uiscale);
			const double y = Nearest((origin.y + pos.y) * uiscale);
			UTF8Reader reader(text.data(), text.size());
			while (!reader.IsEnd())
			{
				CanvasGlyph *glyph = font.GetGlyph(reader.Character());
				// Must come before the null test: a character without any glyph would otherwise be
				// read again forever.
				reader.Next();
				if (!glyph)
					continue;
				DrawGlyph(*glyph->texture, int(Nearest(x + glyph->xOffset)), int(Nearest(y + glyph->yOffset)), color);
				x += Nearest(glyph->advance);
			}
		}

		Rect MeasureText(const std::string &text) override
		{
			// Adds up the same rounded advances as DrawText, in device pixels, and converts only
			// the sum to units, so the measured width matches the drawn one. At scale 2, 31 pixels
			// measure 15.5 units.
			double x = 0.0;
			UTF8Reader reader(text.data(), text.size());
			while (!reader.IsEnd())
			{
				if (CanvasGlyph *glyph = font.GetGlyph(reader.Character()))
					x += Nearest(glyph->advance);
				reader.Next();
			}
			const VerticalTextPosition v = VerticalTextAlign();
			return {0.0, 0.0, x / uiscale, v.bottom};
		}

		VerticalTextPosition VerticalTextAlign() override
		{
			if (font.fonts.empty())
				return {};
			const TrueTypeTextMetrics &m = font.fonts.front().font->textMetrics;
			// The descender counts as negative below the baseline. With ascender 28 and descender
			// -8 at scale 2, the baseline is at 14 and the bottom at 18.
			return {0.0, m.ascender / uiscale, (m.ascender - m.descender) / uiscale};
		}

		void DrawText(const std::shared_ptr<Font> &, const Point &pos, const std::string &text, const Colorf &color) override
		{
			DrawText(pos, color, text);
		}

		void DrawTextWithBox(const std::shared_ptr<Font> &, const Point &pos, const Rect &, const std::string &text,
			const Colorf &color) override
		{
			DrawText(pos, color, text);
		}

		Rect MeasureText(const std::shared_ptr<Font> &, const std::string &text) override { return MeasureText(text); }

		FontMetrics GetFontMetrics(const std::shared_ptr<Font> &) override
		{
			const VerticalTextPosition v = VerticalTextAlign();
			return {v.baseline - v.top, v.bottom - v.baseline, v.top, v.bottom - v.top};
		}

		int GetCharacterIndex(const std::shared_ptr<Font> &, const std::string &, const Point &) override { return 0; }

		void DrawImage(const std::shared_ptr<Image> &image, const Point &pos) override
		{
			// The key is the image object and not its content. The map's shared_ptr keeps the
			// image alive, so its address cannot be reused by another; pixels changed after the
			// first draw do not show, because the texture is copied once.
			auto it = imageTextures.find(image);
			if (it == imageTextures.end())
			{
				auto texture = std::make_unique<CanvasTexture>();
				texture->Width = image->GetWidth();
				texture->Height = image->GetHeight();
				texture->Data.resize(size_t(texture->Width) * texture->Height);
				const uint8_t *source = static_cast<const uint8_t *>(image->GetData());
				if (!texture->Data.empty())
					std::memcpy(texture->Data.data(), source, texture->Data.size() * 4);
				// On a little-endian machine the bytes R, G, B, A read as 0xAABBGGRR, so opaque
				// red arrives as 0xFF0000FF and must become 0xFFFF0000. Any other format is copied
				// unchanged.
				if (image->GetFormat() == ImageFormat::R8G8B8A8)
				{
					// Red and blue change places.
					for (uint32_t &p : texture->Data)
						p = (p & 0xFF00FF00u) | ((p & 0xFF) << 16) | ((p >> 16) & 0xFF);
				}
				it = imageTextures.emplace(image, std::move(texture)).first;
			}
			const CanvasTexture &texture = *it->second;
			const double s = uiscale;
			Blit(texture, 0, 0, texture.Width, texture.Height, (origin.x + pos.x) * s, (origin.y + pos.y) * s,
				texture.Width * s, texture.Height * s);
		}

	private:
		struct Bounds
		{
			int x0, y0, x1, y1;
		};

		// Yields a half-open pixel box cut to the clip and the buffer, or false when nothing is
		// left. Callers must return on false, as the box may then be unset or inverted.
		bool DeviceBounds(double x, double y, double w, double h, Bounds &out) const
		{
			if (!(w > 0.0) || !(h > 0.0))
				return false;
			// The far edge is truncated from x + w and not built from a truncated width, so
			// neighbours meet without gap or overlap: 0 to 10.5 and 10.5 to 20 both use column 10
			// as their border.
			out = {Truncate(x), Truncate(y), Truncate(x + w), Truncate(y + h)};
			int left = 0, top = 0, right = width, bottom = height;
			if (!clipStack.empty())
			{
				const Rect &c = clipStack.back();
				left = std::max(Truncate(c.x * uiscale), 0);
				top = std::max(Truncate(c.y * uiscale), 0);
				right = std::min(Truncate((c.x + c.width) * uiscale), width);
				bottom = std::min(Truncate((c.y + c.height) * uiscale), height);
			}
			out.x0 = std::max(out.x0, left);
			out.y0 = std::max(out.y0, top);
			out.x1 = std::min(out.x1, right);
			out.y1 = std::min(out.y1, bottom);
			return out.x0 < out.x1 && out.y0 < out.y1;
		}

		void FillDevice(double x, double y, double w, double h, const Colorf &color)
		{
			Bounds b;
			if (!(color.a > 0.0f) || !DeviceBounds(x, y, w, h, b))
				return;
			const uint32_t r = Channel(color.r), g = Channel(color.g), bl = Channel(color.b);
			// An opaque colour needs no look at the old pixels, so whole runs are filled at once.
			if (color.a * 255.0f >= 255.0f)
			{
				const uint32_t pixel = 0xFF000000u | (r << 16) | (g << 8) | bl;
				for (int py = b.y0; py < b.y1; py++)
					std::fill(pixels.begin() + size_t(py) * width + b.x0, pixels.begin() + size_t(py) * width + b.x1, pixel);
				return;
			}
			// Translucent: the colour counts as premultiplied by its alpha.
			const uint32_t a = uint32_t(color.a * 255.0f);
			// The weight of the old pixel, out of 256. The shifted term stretches alpha 0..255 to
			// 0..256: alpha 127 leaves 129, and alpha 128 leaves 127.
			const uint32_t inverse = 256 - a - (a >> 7);
			const uint32_t source[4] = {bl, g, r, a};
			for (int py = b.y0; py < b.y1; py++)
			{
				uint32_t *line = pixels.data() + size_t(py) * width;
				for (int px = b.x0; px < b.x1; px++)
				{
					uint32_t result = 0;
					for (int k = 0; k < 4; k++)
					{
						const uint32_t dst = (line[px] >> (8 * k)) & 0xFF;
						// The colour is not multiplied by alpha, so the sum can pass 255 and would
						// spill into the next channel without the limit. Source 200 at alpha 128
						// over 255 gives (51200 + 32385 + 127) >> 8 = 327, stored as 255.
						result |= std::min((source[k] * 256 + dst * inverse + 127) >> 8, 255u) << (8 * k);
					}
					line[px] = result;
				}
			}
		}

		void Blit(const CanvasTexture &texture, double sx, double sy, double sw, double sh, double x, double y, double w, double h)
		{
			Bounds b;
			if (!DeviceBounds(x, y, w, h, b))
				return;
			for (int py = b.y0; py < b.y1; py++)
			{
				// Takes the nearest texel by mapping the pixel's centre back into the picture. At
				// scale 2, the fourth row of the drawn picture maps to 3.5 / 2 = 1.75, which is
				// texel row 1.
				const int row = int(float(sy) + (float(py) + 0.5f - float(y)) * float(sh) / float(h));
				if (row < 0 || row >= texture.Height)
					continue;
				uint32_t *line = pixels.data() + size_t(py) * width;
				for (int px = b.x0; px < b.x1; px++)
				{
					const int column = int(float(sx) + (float(px) + 0.5f - float(x)) * float(sw) / float(w));
					if (column < 0 || column >= texture.Width)
						continue;
					const uint32_t texel = texture.Data[size_t(row) * texture.Width + column];
					// A tint of (1, 1, 1, 1) leaves the texel as it is: (256 c + 127) >> 8 = c.
					const uint32_t alpha = texel >> 24;
					// Stretches alpha to 0..256 so that 255 replaces the pixel entirely and 0
					// leaves it alone. The two weights always add up to 256, so unlike in
					// FillDevice no limit is needed. The texel is multiplied by its alpha here, so
					// pictures carry colours that are not premultiplied.
					const uint32_t k = alpha + (alpha >> 7);
					uint32_t result = 0;
					for (int shift = 0; shift < 32; shift += 8)
					{
						const uint32_t t = (texel >> shift) & 0xFF, d = (line[px] >> shift) & 0xFF;
						result |= ((t * k + d * (256 - k) + 127) >> 8) << shift;
					}
					line[px] = result;
				}
			}
		}

		// Each colour channel blends with its own coverage, in linear light. A channel without
		// coverage keeps its value, and the blend rounds once, so that text leaves the background
		// between its strokes exactly as it was.
		void DrawGlyph(const CanvasTexture &texture, int x, int y, const Colorf &color)
		{
			Bounds b;
			if (!DeviceBounds(x, y, texture.Width, texture.Height, b))
				return;
			// Blue first, to match the shifts of 0, 8 and 16 below. The colour's alpha is not
			// used.
			const double text[3] = {color.b, color.g, color.r};
			for (int py = b.y0; py < b.y1; py++)
			{
				uint32_t *line = pixels.data() + size_t(py) * width;
				// The row offset cannot be negative: x and y are whole numbers and DeviceBounds
				// only ever moves the near edges inward.
				const uint32_t *source = texture.Data.data() + size_t(py - y) * texture.Width;
				for (int px = b.x0; px < b.x1; px++)
				{
					const uint32_t texel = source[px - x];
					if ((texel & 0x00FFFFFFu) == 0)
						continue;
					uint32_t result = 0xFF000000u;
					for (int k = 0; k < 3; k++)
					{
						const uint32_t coverage = (texel >> (8 * k)) & 0xFF;
						const uint32_t dst = (line[px] >> (8 * k)) & 0xFF;
						uint32_t value = dst;
						if (coverage != 0)
						{
							const double c = coverage / 255.0, d = dst / 255.0, t = text[k];
							// Squaring stands in for decoding to linear light and the root for
							// encoding back. Black text with coverage 128 over white gives
							// sqrt(127 / 255) * 255, rounded to 180, where a plain mix of the
							// stored values would give 127.
							const double blended = std::nearbyint(std::sqrt((1.0 - c) * d * d + c * t * t) * 255.0);
							value = uint32_t(std::clamp(blended, 0.0, 255.0));
						}
						result |= value << (8 * k);
					}
					line[px] = result;
				}
			}
		}

		DisplayWindow *window;
		CanvasFontGroup font;
		Point origin;
		double uiscale = 1.0;
		// Each entry is already intersected with those below it, so looking at the top one is
		// enough.
		std::vector<Rect> clipStack;
		int width = 0;
		int height = 0;
		std::vector<uint32_t> pixels;
		std::unordered_map<std::shared_ptr<Image>, std::unique_ptr<CanvasTexture>> imageTextures;
	};
}

std::unique_ptr<Canvas> Canvas::Create(DisplayWindow *window)
{
	return std::make_unique<BitmapCanvas>(window);
}
