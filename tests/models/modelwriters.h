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

	// A box between the given corners (model units) with its faces turned outwards, every corner
	// sampling the middle of the one skin.
	inline MD3Surface BoxSurface(const std::string &skin, const int x[2], const int y[2], const int z[2])
	{
		MD3Surface box;
		box.shaders = {skin};
		for (int k = 0; k < 2; k++)
			for (int j = 0; j < 2; j++)
				for (int i = 0; i < 2; i++)
				{
					box.vertices.push_back({int16_t(x[i] * 64), int16_t(y[j] * 64), int16_t(z[k] * 64), 0});
					box.st.insert(box.st.end(), {0.5f, 0.5f});
				}
		const int faces[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1},
		                         {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
		for (const auto &f : faces)
			box.triangles.insert(box.triangles.end(), {f[0], f[1], f[2], f[0], f[2], f[3]});
		return box;
	}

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

namespace modelwriters
{
	// The tables the DMD and Quake II formats share. Vertices are three position bytes and, in
	// a Quake II file, a normal index; in a DMD file a 16-bit packed normal.
	struct MD2Vertex
	{
		uint8_t position[3];
		uint16_t normal = 0;
	};
	struct MD2Frame
	{
		std::string name;
		float scale[3] = {1, 1, 1};
		float translate[3] = {0, 0, 0};
		std::vector<MD2Vertex> vertices;
	};
	struct MD2Triangle
	{
		uint16_t vertex[3];
		uint16_t texCoord[3];
	};
	struct MD2Mesh
	{
		int skinWidth = 64, skinHeight = 32;
		std::vector<std::string> skins;
		std::vector<std::array<int16_t, 2>> texCoords;
		std::vector<MD2Triangle> triangles;
		std::vector<MD2Frame> frames;
		int numVertices() const { return frames.empty() ? 0 : int(frames[0].vertices.size()); }
	};

	inline void WriteMD2Tables(FBytes &out, const MD2Mesh &mesh)
	{
		for (const std::string &skin : mesh.skins)
			out.Text(skin, 64);
		for (const auto &st : mesh.texCoords)
		{
			out.I16(st[0]);
			out.I16(st[1]);
		}
		for (const MD2Triangle &t : mesh.triangles)
		{
			for (uint16_t v : t.vertex)
				out.I16(int16_t(v));
			for (uint16_t v : t.texCoord)
				out.I16(int16_t(v));
		}
	}
	inline void WriteMD2Frames(FBytes &out, const MD2Mesh &mesh, bool packedNormals)
	{
		for (const MD2Frame &f : mesh.frames)
		{
			for (float v : f.scale)
				out.F32(v);
			for (float v : f.translate)
				out.F32(v);
			out.Text(f.name, 16);
			for (const MD2Vertex &v : f.vertices)
			{
				out.Data.insert(out.Data.end(), v.position, v.position + 3);
				if (packedNormals)
					out.I16(int16_t(v.normal));
				else
					out.Data.push_back(uint8_t(v.normal));
			}
		}
	}

	// A Quake II model: the 68-byte header, skins, texture coordinates, triangles, `glCommands`
	// 32-bit words of GL commands (zeros), and the frames last, so the file ends with them.
	inline std::vector<uint8_t> WriteMD2(const MD2Mesh &mesh, int glCommands = 1)
	{
		const int32_t frameSize = 40 + 4 * mesh.numVertices();
		const int32_t ofsSkins = 68, ofsST = ofsSkins + 64 * int32_t(mesh.skins.size());
		const int32_t ofsTris = ofsST + 4 * int32_t(mesh.texCoords.size());
		const int32_t ofsGl = ofsTris + 12 * int32_t(mesh.triangles.size());
		const int32_t ofsFrames = ofsGl + 4 * glCommands;
		const int32_t ofsEnd = ofsFrames + frameSize * int32_t(mesh.frames.size());
		FBytes out;
		out.Text("IDP2", 4);
		for (int32_t v :
		     {8, mesh.skinWidth, mesh.skinHeight, frameSize, int32_t(mesh.skins.size()), mesh.numVertices(),
		      int32_t(mesh.texCoords.size()), int32_t(mesh.triangles.size()), glCommands,
		      int32_t(mesh.frames.size()), ofsSkins, ofsST, ofsTris, ofsFrames, ofsGl, ofsEnd})
			out.I32(v);
		WriteMD2Tables(out, mesh);
		out.Zeros(4 * size_t(glCommands));
		WriteMD2Frames(out, mesh, false);
		return out.Data;
	}

	// A DMD model: the 12-byte header, the info chunks given (each the 13 fields; the last one
	// written counts), the end chunk, then the tables and one level of detail. `info` fields
	// left at -1 are filled with the written layout.
	inline std::vector<uint8_t> WriteDMD(const MD2Mesh &mesh, int infoChunks = 1)
	{
		const int32_t frameSize = 40 + 5 * mesh.numVertices();
		const int32_t ofsSkins = 12 + infoChunks * (8 + 52) + 8;
		const int32_t ofsST = ofsSkins + 64 * int32_t(mesh.skins.size());
		const int32_t ofsTris = ofsST + 4 * int32_t(mesh.texCoords.size());
		const int32_t ofsLODs = ofsTris + 12 * int32_t(mesh.triangles.size());
		const int32_t ofsFrames = ofsLODs + 16;
		const int32_t ofsEnd = ofsFrames + frameSize * int32_t(mesh.frames.size());
		FBytes out;
		out.Text("DMDM", 4);
		out.I32(1);
		out.I32(0);
		for (int chunk = 0; chunk < infoChunks; chunk++)
		{
			out.I32(1);
			out.I32(52);
			// Every chunk but the last describes an empty model: only the last may count.
			const bool last = chunk + 1 == infoChunks;
			for (int32_t v :
			     {mesh.skinWidth, mesh.skinHeight, frameSize, last ? int32_t(mesh.skins.size()) : 0,
			      mesh.numVertices(), int32_t(mesh.texCoords.size()), last ? int32_t(mesh.frames.size()) : 0,
			      1, ofsSkins, ofsST, ofsFrames, ofsLODs, ofsEnd})
				out.I32(v);
		}
		out.I32(0);
		out.I32(0);
		WriteMD2Tables(out, mesh);
		for (int32_t v : {int32_t(mesh.triangles.size()), 0, ofsTris, 0})
			out.I32(v);
		WriteMD2Frames(out, mesh, true);
		return out.Data;
	}
} // namespace modelwriters

namespace modelwriters
{
	struct KVXSlab
	{
		uint8_t ztop, cull;
		std::vector<uint8_t> colours;
	};
	struct KVXLevel
	{
		int sizeX = 1, sizeY = 1, sizeZ = 1;
		int pivot[3] = {0, 0, 0};                // in 1/256 cells
		std::vector<std::vector<KVXSlab>> cells; // sizeX * sizeY, x major: cell x * sizeY + y
	};

	// A KVX voxel: each level (its size, pivots, column and cell offset tables, slabs), then the
	// 768-byte palette of 6-bit components.
	inline std::vector<uint8_t> WriteKVX(const std::vector<KVXLevel> &levels,
	                                     const std::vector<uint8_t> &palette)
	{
		FBytes out;
		for (const KVXLevel &level : levels)
		{
			std::vector<uint8_t> slabs;
			std::vector<int32_t> columnStarts;
			std::vector<int16_t> cellStarts;
			for (int x = 0; x < level.sizeX; x++)
			{
				const size_t column = slabs.size();
				columnStarts.push_back(int32_t(column));
				for (int y = 0; y <= level.sizeY; y++)
				{
					cellStarts.push_back(int16_t(slabs.size() - column));
					if (y == level.sizeY) break;
					for (const KVXSlab &s : level.cells[size_t(x * level.sizeY + y)])
					{
						slabs.insert(slabs.end(), {s.ztop, uint8_t(s.colours.size()), s.cull});
						slabs.insert(slabs.end(), s.colours.begin(), s.colours.end());
					}
				}
			}
			columnStarts.push_back(int32_t(slabs.size()));
			const int32_t tables = int32_t(4 * columnStarts.size() + 2 * cellStarts.size());
			out.I32(24 + tables + int32_t(slabs.size()));
			for (int32_t v :
			     {level.sizeX, level.sizeY, level.sizeZ, level.pivot[0], level.pivot[1], level.pivot[2]})
				out.I32(v);
			for (int32_t start : columnStarts)
				out.I32(start + tables);
			for (int16_t start : cellStarts)
				out.I16(start);
			out.Data.insert(out.Data.end(), slabs.begin(), slabs.end());
		}
		for (size_t i = 0; i < 768; i++)
			out.Data.push_back(i < palette.size() ? palette[i] : uint8_t(i % 64));
		return out.Data;
	}
} // namespace modelwriters

namespace modelwriters
{
	// An Inter-Quake Model, version 2, from the published layout: the 124-byte header, then the
	// text, meshes, vertex arrays (float positions, texture coordinates and normals, byte blend
	// indices, float blend weights), triangles, joints, poses, animations and frame data.
	struct IQMJoint
	{
		std::string name;
		int32_t parent;
		float translate[3], rotate[4], scale[3];
	};
	struct IQMPose
	{
		int32_t parent;
		uint32_t mask;
		float offset[10], scale[10];
	};
	struct IQMAnim
	{
		std::string name;
		uint32_t first, count;
		float framerate;
		uint32_t flags;
	};
	struct IQMMesh
	{
		std::string name, material;
		uint32_t firstVertex, numVertexes, firstTriangle, numTriangles;
	};
	struct IQMFile
	{
		uint32_t version = 2;
		std::vector<IQMMesh> meshes;
		std::vector<float> positions, texcoords, normals, weights; // 3, 2, 3, 4 per vertex
		std::vector<uint8_t> blendIndices;                         // 4 per vertex
		std::vector<uint32_t> triangles;
		std::vector<IQMJoint> joints;
		std::vector<IQMPose> poses;
		std::vector<IQMAnim> anims;
		uint32_t numFrames = 0;
		std::vector<uint16_t> frameData;
	};

	inline std::vector<uint8_t> WriteIQM(const IQMFile &f)
	{
		std::string text(1, '\0');
		auto name = [&](const std::string &s)
		{
			const uint32_t at = uint32_t(text.size());
			text += s;
			text += '\0';
			return at;
		};
		std::vector<uint32_t> meshNames, jointNames, animNames;
		for (const IQMMesh &m : f.meshes)
		{
			meshNames.push_back(name(m.name));
			meshNames.push_back(name(m.material));
		}
		for (const IQMJoint &j : f.joints)
			jointNames.push_back(name(j.name));
		for (const IQMAnim &a : f.anims)
			animNames.push_back(name(a.name));
		const uint32_t numVertexes = uint32_t(f.positions.size() / 3);
		FBytes out;
		out.Text("INTERQUAKEMODEL", 16);
		out.Zeros(124 - 16);
		auto header = [&](size_t at, uint32_t v) { out.Put32(at, int32_t(v)); };
		header(16, f.version);
		header(28, uint32_t(text.size()));
		header(32, uint32_t(out.Size()));
		out.Data.insert(out.Data.end(), text.begin(), text.end());
		header(36, uint32_t(f.meshes.size()));
		header(40, uint32_t(out.Size()));
		for (size_t i = 0; i < f.meshes.size(); i++)
		{
			const IQMMesh &m = f.meshes[i];
			out.I32(int32_t(meshNames[2 * i]));
			out.I32(int32_t(meshNames[2 * i + 1]));
			out.I32(int32_t(m.firstVertex));
			out.I32(int32_t(m.numVertexes));
			out.I32(int32_t(m.firstTriangle));
			out.I32(int32_t(m.numTriangles));
		}
		struct Array
		{
			uint32_t type, format, size;
			std::vector<uint8_t> bytes;
		};
		std::vector<Array> arrays;
		auto floats = [](const std::vector<float> &v)
		{
			FBytes b;
			for (float x : v)
				b.F32(x);
			return b.Data;
		};
		if (!f.positions.empty()) arrays.push_back({0, 7, 3, floats(f.positions)});
		if (!f.texcoords.empty()) arrays.push_back({1, 7, 2, floats(f.texcoords)});
		if (!f.normals.empty()) arrays.push_back({2, 7, 3, floats(f.normals)});
		if (!f.blendIndices.empty()) arrays.push_back({4, 1, 4, f.blendIndices});
		if (!f.weights.empty()) arrays.push_back({5, 7, 4, floats(f.weights)});
		std::vector<uint32_t> arrayOffsets;
		for (const Array &a : arrays)
		{
			arrayOffsets.push_back(uint32_t(out.Size()));
			out.Data.insert(out.Data.end(), a.bytes.begin(), a.bytes.end());
		}
		header(44, uint32_t(arrays.size()));
		header(48, numVertexes);
		header(52, uint32_t(out.Size()));
		for (size_t i = 0; i < arrays.size(); i++)
		{
			out.I32(int32_t(arrays[i].type));
			out.I32(0);
			out.I32(int32_t(arrays[i].format));
			out.I32(int32_t(arrays[i].size));
			out.I32(int32_t(arrayOffsets[i]));
		}
		header(56, uint32_t(f.triangles.size() / 3));
		header(60, uint32_t(out.Size()));
		for (uint32_t t : f.triangles)
			out.I32(int32_t(t));
		header(68, uint32_t(f.joints.size()));
		header(72, uint32_t(out.Size()));
		for (size_t i = 0; i < f.joints.size(); i++)
		{
			const IQMJoint &j = f.joints[i];
			out.I32(int32_t(jointNames[i]));
			out.I32(j.parent);
			for (float x : j.translate)
				out.F32(x);
			for (float x : j.rotate)
				out.F32(x);
			for (float x : j.scale)
				out.F32(x);
		}
		header(76, uint32_t(f.poses.size()));
		header(80, uint32_t(out.Size()));
		for (const IQMPose &p : f.poses)
		{
			out.I32(p.parent);
			out.I32(int32_t(p.mask));
			for (float x : p.offset)
				out.F32(x);
			for (float x : p.scale)
				out.F32(x);
		}
		header(84, uint32_t(f.anims.size()));
		header(88, uint32_t(out.Size()));
		for (size_t i = 0; i < f.anims.size(); i++)
		{
			out.I32(int32_t(animNames[i]));
			out.I32(int32_t(f.anims[i].first));
			out.I32(int32_t(f.anims[i].count));
			out.F32(f.anims[i].framerate);
			out.I32(int32_t(f.anims[i].flags));
		}
		header(92, f.numFrames);
		header(100, uint32_t(out.Size()));
		for (uint16_t v : f.frameData)
			out.I16(int16_t(v));
		header(20, uint32_t(out.Size())); // filesize
		return out.Data;
	}
} // namespace modelwriters
