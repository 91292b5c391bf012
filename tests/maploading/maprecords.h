// The fields of the binary map lumps' records as the bytes a test writes into a WAD.
#pragma once

#include <string>
#include <vector>

namespace maprecords
{
	// 16-bit little-endian numbers (the low 16 bits of each value).
	inline std::string Shorts(const std::vector<int> &values)
	{
		std::string out;
		for (const int v : values)
		{
			out += char(v & 0xff);
			out += char((v >> 8) & 0xff);
		}
		return out;
	}
	inline std::string Bytes(const std::vector<int> &values)
	{
		std::string out;
		for (const int v : values)
			out += char(v);
		return out;
	}
	// An 8-byte texture or flat name, padded with zero bytes.
	inline std::string Name8(const char *name)
	{
		std::string out(name);
		out.resize(8, '\0');
		return out;
	}
} // namespace maprecords
