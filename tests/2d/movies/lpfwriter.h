// Writes large-page animation files ("LPF ") for the tests: a header that names 320x200 frames,
// the palette, the page descriptors and the pages with their record size tables. Records are
// given as operation streams, or made from two pictures by the encoder below, which uses every
// operation form: short and long skips, fills and copies. Header-only.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace LpfWriter
{
	inline void Put16(std::vector<uint8_t> &out, size_t at, unsigned v)
	{
		out[at] = uint8_t(v);
		out[at + 1] = uint8_t(v >> 8);
	}

	// The operations that turn `before` into `after` (64000 indices each), ended by the end
	// operation.
	inline std::vector<uint8_t> EncodeDifference(const std::vector<uint8_t> &before,
	                                             const std::vector<uint8_t> &after)
	{
		std::vector<uint8_t> ops;
		const size_t size = after.size();
		size_t i = 0;
		auto push16 = [&](unsigned v)
		{
			ops.push_back(uint8_t(v));
			ops.push_back(uint8_t(v >> 8));
		};
		while (i < size)
		{
			size_t same = 0;
			while (i + same < size && before[i + same] == after[i + same] && same < 0x7FFF)
				same++;
			if (same > 0)
			{
				if (same <= 0x7F)
					ops.push_back(uint8_t(0x80 | same));
				else
				{
					ops.push_back(0x80);
					push16(unsigned(same));
				}
				i += same;
				continue;
			}
			size_t run = 1;
			while (i + run < size && after[i + run] == after[i] && run < 0x3FFF)
				run++;
			if (run >= 4)
			{
				if (run <= 0xFF)
				{
					ops.push_back(0);
					ops.push_back(uint8_t(run));
				}
				else
				{
					ops.push_back(0x80);
					push16(0xC000 | unsigned(run));
				}
				ops.push_back(after[i]);
				i += run;
				continue;
			}
			// Literal bytes up to the next unchanged pixel or run of four.
			size_t n = 0;
			while (i + n < size && n < 0x3FFF && before[i + n] != after[i + n] &&
			       !(i + n + 3 < size && after[i + n] == after[i + n + 1] &&
			         after[i + n] == after[i + n + 2] && after[i + n] == after[i + n + 3]))
				n++;
			n = std::max<size_t>(n, 1);
			if (n <= 0x7F)
				ops.push_back(uint8_t(n));
			else
			{
				ops.push_back(0x80);
				push16(0x8000 | unsigned(n));
			}
			ops.insert(ops.end(), after.begin() + long(i), after.begin() + long(i + n));
			i += n;
		}
		ops.push_back(0x80);
		push16(0);
		return ops;
	}

	struct FRecord
	{
		std::vector<uint8_t> Ops;
		std::vector<uint8_t> Extra; // written with the extra-data flag when not empty
	};

	// `palette` holds 256 red, green, blue triples. Each page takes `perpage` records.
	inline std::vector<uint8_t> Build(const std::vector<uint8_t> &palette,
	                                  const std::vector<FRecord> &records, int perpage = 256,
	                                  int framesPerSecond = 10)
	{
		const int pages = int((records.size() + size_t(perpage) - 1) / size_t(perpage));
		std::vector<uint8_t> out(2816, 0);
		out[0] = 'L', out[1] = 'P', out[2] = 'F', out[3] = ' ';
		Put16(out, 4, 256);
		Put16(out, 6, unsigned(pages));
		Put16(out, 8, unsigned(records.size()));
		Put16(out, 12, 256);
		Put16(out, 14, 1280);
		out[16] = 'A', out[17] = 'N', out[18] = 'I', out[19] = 'M';
		Put16(out, 20, 320);
		Put16(out, 22, 200);
		out[29] = 1; // run-length compressed
		out[31] = 1; // 320x200 bitmaps
		Put16(out, 64, unsigned(records.size()));
		Put16(out, 68, unsigned(framesPerSecond));
		for (int i = 0; i < 256 && size_t(3 * i + 2) < palette.size(); i++)
		{
			out[256 + 4 * i] = palette[3 * i + 2];
			out[256 + 4 * i + 1] = palette[3 * i + 1];
			out[256 + 4 * i + 2] = palette[3 * i];
		}
		for (int p = 0; p < pages; p++)
		{
			const size_t first = size_t(p) * size_t(perpage);
			const size_t count = std::min(records.size() - first, size_t(perpage));
			std::vector<uint8_t> body;
			for (size_t r = first; r < first + count; r++)
			{
				const FRecord &rec = records[r];
				body.push_back(0x42);
				body.push_back(rec.Extra.empty() ? 0 : 1);
				body.push_back(uint8_t(rec.Extra.size()));
				body.push_back(uint8_t(rec.Extra.size() >> 8));
				body.insert(body.end(), rec.Extra.begin(), rec.Extra.end());
				if (rec.Extra.size() & 1) body.push_back(0);
				body.insert(body.end(), rec.Ops.begin(), rec.Ops.end());
			}
			const size_t descriptor = 1280 + 6 * size_t(p);
			Put16(out, descriptor, unsigned(first));
			Put16(out, descriptor + 2, unsigned(count));
			Put16(out, descriptor + 4, unsigned(body.size()));
			const size_t start = 2816 + 65536 * size_t(p);
			out.resize(start + 8 + 2 * count, 0);
			Put16(out, start, unsigned(first));
			Put16(out, start + 2, unsigned(count));
			Put16(out, start + 4, unsigned(body.size()));
			size_t at = start + 8;
			for (size_t r = first; r < first + count; r++)
			{
				const FRecord &rec = records[r];
				const size_t length = 4 + ((rec.Extra.size() + 1) & ~size_t(1)) + rec.Ops.size();
				Put16(out, at, unsigned(length));
				at += 2;
			}
			out.insert(out.end(), body.begin(), body.end());
			// Every page but the last fills its 64 KiB.
			if (p + 1 < pages) out.resize(start + 65536, 0);
		}
		return out;
	}
} // namespace LpfWriter
