// The test's two forms of the hq scalers' colours and colour tests, written from their
// definitions (17-bit pixels bordered by transparent black, or full colours with the border
// repeated), and the model's whole picture in either form; hqmodel.h gives each block.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "hqmodel.h"

namespace hqforms
{
	using hqmodel::Form;

	// The SSE form's colour and test, from the packing's definition.
	inline uint32_t SseColour(uint32_t v)
	{
		return ((v >> 16) & 1 ? 0xFF000000u : 0) | ((v >> 11) & 31) * 8 << 16 | ((v >> 5) & 63) * 4 << 8 |
		       (v & 31) * 8;
	}
	inline bool SseDiffer(uint32_t a, uint32_t b)
	{
		const bool oa = (a >> 16) & 1, ob = (b >> 16) & 1;
		if (!oa || !ob) return oa != ob;
		const auto yuv = [](uint32_t v, int &y, int &u, int &w)
		{
			const int r = int((v >> 11) & 31) * 8, g = int((v >> 5) & 63) * 4, b = int(v & 31) * 8;
			y = (r + g + b) / 4, u = 128 + (r - b) / 4, w = 128 + (2 * g - r - b) / 8;
		};
		int ya, ua, va, yb, ub, vb;
		yuv(a, ya, ua, va);
		yuv(b, yb, ub, vb);
		return std::abs(ya - yb) > 48 || std::abs(ua - ub) > 7 || std::abs(va - vb) > 6;
	}
	// The plain form's: Y, U and V of the low 24 bits in double precision, truncated, for every
	// colour once.
	inline void PlainYuv(uint32_t c, int &y, int &u, int &v)
	{
		const double r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
		y = int((0.299 * r + 0.114 * b) + 0.587 * g);
		u = int((-0.169 * r + 0.5 * b) - 0.331 * g);
		v = int((0.5 * r - 0.081 * b) - 0.419 * g);
	}
	inline const std::vector<std::array<int16_t, 3>> &PlainYuvs()
	{
		static const std::vector<std::array<int16_t, 3>> table = []
		{
			std::vector<std::array<int16_t, 3>> t(size_t(1) << 24);
			for (uint32_t c = 0; c < (1u << 24); c++)
			{
				int y, u, v;
				PlainYuv(c, y, u, v);
				t[c] = {int16_t(y), int16_t(u), int16_t(v)};
			}
			return t;
		}();
		return table;
	}
	inline bool PlainDiffer(uint32_t a, uint32_t b)
	{
		const auto &t = PlainYuvs();
		const auto &ya = t[a & 0xFFFFFF], &yb = t[b & 0xFFFFFF];
		return std::abs(ya[0] - yb[0]) > 48 || std::abs(ya[1] - yb[1]) > 7 || std::abs(ya[2] - yb[2]) > 6;
	}
	inline uint32_t Same(uint32_t v)
	{
		return v;
	}
	inline const Form kSse{SseDiffer, SseColour}, kPlain{PlainDiffer, Same};

	// The neighbourhood of (x, y): zero outside for the SSE form, clamped for the plain one.
	inline void Neighbourhood(const std::vector<uint32_t> &img, int w, int h, int x, int y, bool clamp,
	                          uint32_t (&n)[10])
	{
		for (int k = 1; k <= 9; k++)
		{
			int nx = x + (k - 1) % 3 - 1, ny = y + (k - 1) / 3 - 1;
			if (clamp)
			{
				nx = std::clamp(nx, 0, w - 1), ny = std::clamp(ny, 0, h - 1);
				n[k] = img[size_t(ny) * w + nx];
			}
			else
				n[k] = nx < 0 || ny < 0 || nx >= w || ny >= h ? 0 : img[size_t(ny) * w + nx];
		}
	}

	inline std::vector<uint32_t> Model(int n, const std::vector<uint32_t> &img, int w, int h, bool sse)
	{
		std::vector<uint32_t> out(size_t(w) * n * h * n);
		for (int y = 0; y < h; y++)
			for (int x = 0; x < w; x++)
			{
				uint32_t nb[10];
				Neighbourhood(img, w, h, x, y, !sse, nb);
				uint32_t b[16];
				Block(n, nb, sse ? kSse : kPlain, b);
				for (int r = 0; r < n; r++)
					for (int c = 0; c < n; c++)
						out[size_t(y * n + r) * w * n + x * n + c] = b[size_t(r) * n + c];
			}
		return out;
	}

	inline std::vector<uint32_t> Pack(const std::vector<uint32_t> &img)
	{
		std::vector<uint32_t> p(img.size());
		for (size_t i = 0; i < img.size(); i++)
			p[i] = (img[i] >> 19 & 31) << 11 | (img[i] >> 10 & 63) << 5 | (img[i] >> 3 & 31) |
			       (img[i] >> 31) << 16;
		return p;
	}
} // namespace hqforms
