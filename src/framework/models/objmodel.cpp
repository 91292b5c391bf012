// The OBJ reader. The text is rewritten so the script scanner can read it (slashes of face
// corners become "$", hash comments become "//"), then read statement by statement. Position
// indices are checked once the file is read, so the build never reads outside the positions.
#include "framework/models/objmodel.h"

#include <strings.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "framework/filesystem/filesystem.h"
#include "framework/filesystem/textlumps.h"
#include "framework/utility/printf.h"
#include "framework/utility/scanner.h"

namespace
{
	constexpr char Separator = '$';

	// The text the scanner reads: corner slashes changed, material names kept, comments marked.
	std::string ScannerText(const char *buffer, int length)
	{
		std::string text(buffer, size_t(length));
		std::vector<std::pair<size_t, std::string>> materials;
		for (size_t at = text.find("usemtl"); at != std::string::npos; at = text.find("usemtl", at + 6))
		{
			if (at > 0 && text[at - 1] != '\n') continue;
			const size_t end = text.find('\n', at);
			const std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
			if (line.find('/') != std::string::npos) materials.push_back({at, line});
		}
		// Without a branch, so that the compiler can do many characters at a time.
		for (char &c : text)
			c = c == '/' ? Separator : c;
		for (const auto &[at, line] : materials)
			text.replace(at, line.size(), line);
		char *const begin = text.data(), *const end = begin + text.size();
		for (char *at = begin; (at = static_cast<char *>(memchr(at, '#', size_t(end - at)))) != nullptr; at++)
		{
			if (at + 1 >= end || at[1] == '\n' || at[1] == '\r')
				*at = ' ';
			else
				at[0] = at[1] = '/';
		}
		return text;
	}

	// An index as the file writes it, from `text` to `end` (a separator or the end): from 1, or
	// from the end when negative; 0 is none, and so is anything out of range.
	int Index(const char *text, const char *end, unsigned countSoFar)
	{
		bool negative = false;
		if (text < end && (*text == '-' || *text == '+')) negative = *text++ == '-';
		int64_t n = 0;
		for (; text < end && *text >= '0' && *text <= '9'; text++)
			if ((n = n * 10 + (*text - '0')) > 0x7fffffff) return -1;
		if (negative) n = -n;
		if (n > 0) return int(n - 1);
		if (n < 0) return n < -int64_t(countSoFar) ? -1 : int(int64_t(countSoFar) + n);
		return -1;
	}

	// The statement words, compared without regard to case.
	bool Is(const FScriptScanner &sc, const char *word, int length)
	{
		return sc.TokenLength == length && strncasecmp(sc.TokenText, word, size_t(length)) == 0;
	}

	FOBJModel::FVec3 FlatNormal(const FOBJModel::FVec3 &p0, const FOBJModel::FVec3 &p1,
	                            const FOBJModel::FVec3 &p2)
	{
		const FOBJModel::FVec3 a{p1.x - p0.x, p1.y - p0.y, p1.z - p0.z},
		    b{p2.x - p0.x, p2.y - p0.y, p2.z - p0.z};
		return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, -(a.x * b.y - a.y * b.x)};
	}

	// Computed normals are scaled to unit length before packing, which expects one.
	FOBJModel::FVec3 Normalised(const FOBJModel::FVec3 &n)
	{
		const float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
		if (!(length > 0)) return {0, 0, 0};
		return {n.x / length, n.y / length, n.z / length};
	}
} // namespace

bool FOBJModel::Load(const char *path, int lumpnum, const char *buffer, int length)
{
	const std::string text = ScannerText(buffer, length);
	FScriptScanner sc;
	sc.OpenString(fileSystem.GetLumpFullPath(lumpnum).GetText(), FString(text.c_str(), text.size()), lumpnum);
	int smoothingGroup = 0;
	bool started = false;
	FSurface current;
	// The next separator of a corner from `from`, else null; corners are a few characters long,
	// too short to pay for a library call.
	const auto separator = [](const char *from, const char *end) -> const char *
	{
		for (; from < end; from++)
			if (*from == Separator) return from;
		return nullptr;
	};
	const auto readCorner = [&](FSide &side)
	{
		const char *corner = sc.TokenText, *end = corner + sc.TokenLength;
		const char *first = separator(corner, end);
		if (first == nullptr)
		{
			side.posIndex = Index(corner, end, verts.Size());
			someNormalsMissing = true;
			return;
		}
		if (first == corner) sc.ScriptError("Vertex reference is not optional!");
		side.posIndex = Index(corner, first, verts.Size());
		const char *second = separator(first + 1, end);
		const char *uvEnd = second != nullptr ? second : end;
		side.uvIndex = uvEnd > first + 1 ? Index(first + 1, uvEnd, uvs.Size()) : -1;
		// A normal only when the corner has exactly three parts.
		const bool three = second != nullptr && separator(second + 1, end) == nullptr;
		if (three && end > second + 1)
			side.normIndex = Index(second + 1, end, norms.Size());
		else
			someNormalsMissing = true;
	};
	// A number as the scanner reads it. Plain decimals, nearly every number of a file, take the
	// short way (correctly rounded, as the scanner's own reading is); anything else, and any
	// error, goes the scanner's way.
	const auto readFloat = [&]() -> float
	{
		if (sc.GetString())
		{
			double value = 0;
			const char *begin = sc.TokenText, *end = begin + sc.TokenLength;
			const std::from_chars_result read = std::from_chars(begin, end, value);
			if (begin != end && read.ec == std::errc() && read.ptr == end) return float(value);
			sc.UnGet();
		}
		sc.MustGetFloat();
		return float(sc.Float);
	};
	while (sc.GetString())
	{
		if (Is(sc, "v", 1) || Is(sc, "vn", 2))
		{
			const bool normal = sc.TokenLength == 2;
			FVec3 v;
			v.x = readFloat();
			v.y = readFloat();
			v.z = readFloat();
			(normal ? norms : verts).Push(v);
		}
		else if (Is(sc, "vt", 2))
		{
			FVec2 t;
			t.u = readFloat();
			t.v = readFloat();
			uvs.Push(t);
		}
		else if (Is(sc, "usemtl", 6))
		{
			sc.MustGetString();
			FTexHandle skin = LoadModelSkin("", sc.TokenText);
			if (skin.texnum <= 0) skin = LoadModelSkin(path, sc.TokenText);
			if (skin.texnum <= 0)
				sc.ScriptMessage("Material %s (#%u) not found.", sc.TokenText, surfaces.Size());
			if (!started)
			{
				// Faces read before the first material join its surface.
				started = true;
				current.skin = skin;
			}
			else if (current.faceCount == 0)
			{
				current.skin = skin;
			}
			else
			{
				surfaces.Push(current);
				const int next = current.firstFace + current.faceCount;
				current = FSurface{};
				current.firstFace = next;
				current.skin = skin;
			}
		}
		else if (Is(sc, "f", 1))
		{
			FFace face;
			face.smoothingGroup = smoothingGroup;
			for (int i = 0; i < 3; i++)
			{
				sc.MustGetString();
				readCorner(face.sides[i]);
			}
			if (sc.GetString())
			{
				if (!Is(sc, "f", 1) && strchr("-0123456789", sc.TokenText[0]) != nullptr &&
				    sc.TokenText[0] != 0)
				{
					readCorner(face.sides[3]);
					face.cornerCount = 4;
				}
				else
				{
					sc.UnGet();
				}
			}
			faces.Push(face);
			current.faceCount++;
		}
		else if (Is(sc, "s", 1))
		{
			sc.MustGetString();
			if (sc.CurrentEquals("off"))
			{
				smoothingGroup = 0;
			}
			else
			{
				sc.UnGet();
				sc.MustGetNumber();
				smoothingGroup = sc.Number;
				if (smoothingGroup != 0) usesSmoothingGroups = true;
			}
		}
	}
	if (!started) current.skin = LoadModelSkin("", "-NOFLAT-");
	surfaces.Push(current);
	if (uvs.Size() == 0) uvs.Push(FVec2{0, 0});
	// A corner naming a position the file does not have would be read outside the positions.
	for (const FFace &face : faces)
	{
		for (int i = 0; i < face.cornerCount; i++)
		{
			if (face.sides[i].posIndex < 0 || unsigned(face.sides[i].posIndex) >= verts.Size())
			{
				Printf("LoadModel: OBJ model '%s' names a vertex it does not have\n",
				       fileSystem.GetLumpFullName(lumpnum));
				return false;
			}
		}
	}
	return true;
}

int FOBJModel::FindFrame(const char *, bool nodefault)
{
	return nodefault ? -3 : 0;
}

void FOBJModel::BuildVertexBuffer(FModelRenderer *renderer)
{
	const int kind = renderer->RendererKind();
	if (mBuffers[kind] != nullptr) return;
	// Each surface's triangles: a face of four corners gives (0, 1, 3) and (1, 2, 3).
	std::vector<std::vector<FFace>> triangles(surfaces.Size());
	int total = 0;
	for (unsigned s = 0; s < surfaces.Size(); s++)
	{
		FSurface &surface = surfaces[s];
		for (int f = surface.firstFace;
		     f < surface.firstFace + surface.faceCount && unsigned(f) < faces.Size(); f++)
		{
			const FFace &face = faces[unsigned(f)];
			FFace t = face;
			t.cornerCount = 3;
			if (face.cornerCount == 4)
			{
				t.sides[2] = face.sides[3];
				triangles[s].push_back(t);
				t.sides[0] = face.sides[1];
				t.sides[1] = face.sides[2];
				t.sides[2] = face.sides[3];
			}
			triangles[s].push_back(t);
			DebugPrintf(4, "Smooth group: %d\n", face.smoothingGroup);
		}
		surface.triangleCount = int(triangles[s].size());
		surface.firstVertex = total;
		total += surface.triangleCount * 3;
	}
	const auto flatNormal = [&](const FFace &t)
	{
		return FlatNormal(verts[unsigned(t.sides[0].posIndex)], verts[unsigned(t.sides[1].posIndex)],
		                  verts[unsigned(t.sides[2].posIndex)]);
	};
	// The flat normals summed per position and smoothing group in one walk over the corners, so a
	// position that thousands of triangles share costs no more than their corners (a triangle that
	// names a position twice counts twice). The sums are made in the same order as a walk over each
	// corner's neighbours would make them, so the normals do not depend on how they are gathered.
	struct FNormalSum
	{
		FVec3 sum{0, 0, 0};
		int count = 0;
	};
	const auto smoothKey = [](int posIndex, int group)
	{ return uint64_t(uint32_t(posIndex)) << 32 | uint32_t(group); };
	std::unordered_map<uint64_t, FNormalSum> smoothSums;
	const bool smooth = someNormalsMissing && usesSmoothingGroups;
	if (smooth)
	{
		for (const std::vector<FFace> &list : triangles)
			for (const FFace &t : list)
			{
				if (t.smoothingGroup == 0) continue;
				const FVec3 f = flatNormal(t);
				for (int c = 0; c < 3; c++)
				{
					FNormalSum &acc = smoothSums[smoothKey(t.sides[c].posIndex, t.smoothingGroup)];
					acc.sum = {acc.sum.x + f.x, acc.sum.y + f.y, acc.sum.z + f.z};
					acc.count++;
				}
			}
	}
	IModelVertexBuffer *buffer = renderer->MakeVertexBuffer(false, true);
	mBuffers[kind] = buffer;
	FModelVertex *out = buffer->MapVertices(unsigned(total));
	for (unsigned s = 0; s < triangles.size(); s++)
	{
		for (const FFace &t : triangles[s])
		{
			for (int c = 2; c >= 0; c--)
			{
				const FSide &side = t.sides[c];
				const FVec3 &p = verts[unsigned(side.posIndex)];
				const FVec2 &uv = side.uvIndex >= 0 && unsigned(side.uvIndex) < uvs.Size()
				                      ? uvs[unsigned(side.uvIndex)]
				                      : uvs[0];
				out->Set(p.x, p.y, -p.z, uv.u, 1 - uv.v);
				FVec3 n;
				if (side.normIndex >= 0 && unsigned(side.normIndex) < norms.Size())
				{
					const FVec3 &given = norms[unsigned(side.normIndex)];
					n = {given.x, given.y, -given.z};
				}
				else if (t.smoothingGroup != 0 && smooth)
				{
					// The triangle itself is in its corner's sum, so the sum is never empty.
					const FNormalSum &acc = smoothSums[smoothKey(side.posIndex, t.smoothingGroup)];
					const int count = acc.count;
					const FVec3 &sum = acc.sum;
					n = Normalised(count > 0 ? FVec3{sum.x / count, sum.y / count, sum.z / count}
					                         : flatNormal(t));
				}
				else
				{
					n = Normalised(flatNormal(t));
				}
				out->SetNormal(n.x, n.y, n.z);
				out++;
			}
		}
	}
	buffer->UnmapVertices();
}

void FOBJModel::RenderFrame(FModelRenderer *renderer, FGameTexture *skin, int frame, int frame2, double,
                            FTranslationHandle translation, const FTexHandle *surfaceSkins,
                            const TDynArray<FMatrix4> &, int)
{
	if (frame < 0 || frame2 < 0) return;
	const TDynArray<FMatrix4> noBones;
	for (unsigned i = 0; i < surfaces.Size(); i++)
	{
		const FSurface &s = surfaces[i];
		FGameTexture *texture = ChooseModelSkin(skin, surfaceSkins, int(i), s.skin);
		if (texture == nullptr) continue;
		renderer->BindSkin(texture, false, translation);
		renderer->SelectFrames(this, s.firstVertex, s.firstVertex, s.triangleCount * 3, noBones, -1);
		renderer->DrawVertices(0, s.triangleCount * 3);
	}
}

void FOBJModel::AddSkins(uint8_t *hitList, const FTexHandle *surfaceSkins)
{
	for (unsigned i = 0; i < surfaces.Size(); i++)
	{
		if (i < 32 && surfaceSkins != nullptr && surfaceSkins[i].texnum > 0)
		{
			hitList[surfaceSkins[i].texnum] |= 2;
			return;
		}
		if (surfaces[i].skin.texnum > 0) hitList[surfaces[i].skin.texnum] |= 2;
	}
}
