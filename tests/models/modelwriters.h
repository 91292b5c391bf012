// Writers of model files for the tests, from the published layouts of the formats: each takes
// the geometry as the test states it and gives the file's bytes.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace modelwriters
{
	class FBytes
	{
	public:
		std::vector<uint8_t> Data;

		size_t Size() const { return Data.size(); }
		void I32(int32_t v)
		{
			for (int i = 0; i < 4; i++)
				Data.push_back(uint8_t(uint32_t(v) >> (8 * i)));
		}
		void I16(int16_t v)
		{
			Data.push_back(uint8_t(uint16_t(v)));
			Data.push_back(uint8_t(uint16_t(v) >> 8));
		}
		void F32(float f)
		{
			uint32_t bits;
			memcpy(&bits, &f, 4);
			I32(int32_t(bits));
		}
		void Text(const std::string &text, size_t width)
		{
			for (size_t i = 0; i < width; i++)
				Data.push_back(i < text.size() ? uint8_t(text[i]) : 0);
		}
		void Zeros(size_t n) { Data.insert(Data.end(), n, 0); }
		void Put32(size_t at, int32_t v)
		{
			for (int i = 0; i < 4; i++)
				Data[at + i] = uint8_t(uint32_t(v) >> (8 * i));
		}
	};

	struct MD3Vertex
	{
		int16_t x, y, z;
		uint16_t normal; // latitude in the high byte, longitude in the low one
	};
	struct MD3Surface
	{
		std::vector<std::string> shaders;
		std::vector<int32_t> triangles;  // three per triangle
		std::vector<float> st;           // two per vertex
		std::vector<MD3Vertex> vertices; // numVerts per frame, frame after frame
	};

	// A Quake III model: the header, the frames, then the surfaces one after the other.
	inline std::vector<uint8_t> WriteMD3(const std::vector<std::string> &frames,
	                                     const std::vector<MD3Surface> &surfaces)
	{
		FBytes out;
		out.Text("IDP3", 4);
		out.I32(15);
		out.Text("test", 64);
		out.I32(0);                      // flags
		out.I32(int32_t(frames.size())); // 76
		out.I32(0);                      // tags
		out.I32(int32_t(surfaces.size()));
		out.I32(0);   // skins
		out.I32(108); // ofsFrames (92)
		out.I32(0);   // ofsTags
		const size_t ofsSurfacesAt = out.Size();
		out.I32(0); // ofsSurfaces (100)
		const size_t ofsEndAt = out.Size();
		out.I32(0);
		for (const std::string &name : frames)
		{
			out.Zeros(40); // bounds, origin, radius
			out.Text(name, 16);
		}
		out.Put32(ofsSurfacesAt, int32_t(out.Size()));
		for (const MD3Surface &s : surfaces)
		{
			const size_t start = out.Size();
			const int32_t numVerts = int32_t(s.st.size() / 2);
			out.Text("IDP3", 4);
			out.Text("surface", 64);
			out.I32(0);
			out.I32(int32_t(frames.size()));
			out.I32(int32_t(s.shaders.size())); // 76
			out.I32(numVerts);
			out.I32(int32_t(s.triangles.size() / 3));
			const int32_t ofsTriangles = 108;
			const int32_t ofsShaders = ofsTriangles + int32_t(s.triangles.size()) * 4;
			const int32_t ofsST = ofsShaders + int32_t(s.shaders.size()) * 68;
			const int32_t ofsXYZ = ofsST + numVerts * 8;
			const int32_t ofsEnd = ofsXYZ + int32_t(s.vertices.size()) * 8;
			out.I32(ofsTriangles);
			out.I32(ofsShaders);
			out.I32(ofsST);
			out.I32(ofsXYZ);
			out.I32(ofsEnd);
			for (int32_t t : s.triangles)
				out.I32(t);
			for (const std::string &shader : s.shaders)
			{
				out.Text(shader, 64);
				out.I32(0);
			}
			for (float f : s.st)
				out.F32(f);
			for (const MD3Vertex &v : s.vertices)
			{
				out.I16(v.x);
				out.I16(v.y);
				out.I16(v.z);
				out.I16(int16_t(v.normal));
			}
			(void)start;
		}
		out.Put32(ofsEndAt, int32_t(out.Size()));
		return out.Data;
	}
} // namespace modelwriters

namespace modelwriters
{
	struct UE1Poly
	{
		uint16_t index[3];
		uint8_t type = 0;
		uint8_t uv[3][2] = {};
		uint8_t texNum = 0;
	};

	// The data file of a UE1 mesh: a 48-byte header (triangle and vertex counts first), then
	// 16 bytes a triangle.
	inline std::vector<uint8_t> WriteUE1Data(int numVerts, const std::vector<UE1Poly> &polys)
	{
		FBytes out;
		out.I16(int16_t(polys.size()));
		out.I16(int16_t(numVerts));
		out.Zeros(44);
		for (const UE1Poly &p : polys)
		{
			for (uint16_t i : p.index)
				out.I16(int16_t(i));
			out.Data.push_back(p.type);
			out.Data.push_back(0); // colour
			for (const auto &uv : p.uv)
				out.Data.insert(out.Data.end(), {uv[0], uv[1]});
			out.Data.push_back(p.texNum);
			out.Data.push_back(0); // flags
		}
		return out.Data;
	}

	// Packs a position into the animation file's 32-bit form: x and y in 11 signed bits, z in 10,
	// read as quarters (x, y) and halves (z).
	inline uint32_t PackUE1(int x, int y, int z)
	{
		return (uint32_t(x) & 0x7ff) | (uint32_t(y) & 0x7ff) << 11 | (uint32_t(z) & 0x3ff) << 22;
	}

	// The animation file: frame count and frame size, then each frame's vertices, packed (4 bytes
	// a vertex) or as four 16-bit numbers.
	inline std::vector<uint8_t> WriteUE1AnimPacked(const std::vector<std::vector<uint32_t>> &frames)
	{
		FBytes out;
		out.I16(int16_t(frames.size()));
		out.I16(int16_t(frames.empty() ? 0 : frames[0].size() * 4));
		for (const auto &frame : frames)
			for (uint32_t v : frame)
				out.I32(int32_t(v));
		return out.Data;
	}
	inline std::vector<uint8_t>
	WriteUE1AnimWide(const std::vector<std::vector<std::array<int16_t, 3>>> &frames)
	{
		FBytes out;
		out.I16(int16_t(frames.size()));
		out.I16(int16_t(frames.empty() ? 0 : frames[0].size() * 8));
		for (const auto &frame : frames)
			for (const auto &v : frame)
			{
				out.I16(v[0]);
				out.I16(v[1]);
				out.I16(v[2]);
				out.I16(0);
			}
		return out.Data;
	}
} // namespace modelwriters
