// The level mesh's CPU ray queries on Freedoom 2's MAP12 geometry (tests/support/mapgeometrymesh.h):
// seeded segments of 64 to 512 and of 64 to 4096 units from eye height in the map's subsectors,
// traced by CPUAccelStruct and, as the anchor, by Embree's single-ray rtcIntersect1 over the same
// triangles and segments; the ray structure's whole build and a one-block update.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#ifdef TARVEX_HAVE_EMBREE
#include <embree3/rtcore.h>
#endif

#include "benchcheck.h"
#include "framework/rendering/cpuaccelstruct.h"
#include "framework/rendering/levelmesh.h"
#include "framework/filesystem/filesystem.h"
#include "framework/platform/framebuffer.h"
#include "framework/textures/material.h"
#include "framework/textures/palette.h"
#include "framework/textures/textureservices.h"
#include "framework/utility/services/gamedefinitionservice.h"
#include "simulation/gamedata/mapinfo/gameinfo.h"
#include "levelbench.h"
#include "presentation/lightmaps/doomlevelmesh.h"
#include "mapgeometrymesh.h"
#include "polyroommap.h"
#include "simulation/records/polyobj.h"
#include "testfiles.h"

namespace
{
	struct FSegment
	{
		FVector3 Start, End;
	};

	struct FMap12Mesh
	{
		FLevelLocals Level;
		LevelMesh Mesh;
		bool Loaded = false;
		std::vector<FSegment> Short, Long;
	};

	std::vector<FSegment> MakeSegments(FLevelLocals &level, double minLength, double maxLength, unsigned seed)
	{
		std::mt19937 rng(seed);
		std::uniform_int_distribution<unsigned> pick(0, level.subsectors.Size() - 1);
		std::uniform_real_distribution<double> angle(0, 6.283185307179586), pitch(-0.5, 0.5),
		    length(minLength, maxLength);
		std::vector<FSegment> out;
		while (out.size() < 8192)
		{
			const Subsector &sub = level.subsectors[pick(rng)];
			if (sub.numlines == 0 || sub.sector == nullptr) continue;
			double x = 0, y = 0;
			for (uint32_t k = 0; k < sub.numlines; k++)
			{
				x += sub.firstline[k].v1->fX() / sub.numlines;
				y += sub.firstline[k].v1->fY() / sub.numlines;
			}
			const double z = sub.sector->floorplane.ZatPoint(x, y) + 41.0;
			const double a = angle(rng), p = pitch(rng), len = length(rng);
			out.push_back(
			    {FVector3(float(x), float(y), float(z)),
			     FVector3(float(x + std::cos(a) * std::cos(p) * len),
			              float(y + std::sin(a) * std::cos(p) * len), float(z - std::sin(p) * len))});
		}
		return out;
	}

	FMap12Mesh *Map12(benchmark::State &state)
	{
		static std::unique_ptr<FMap12Mesh> map;
		if (!map)
		{
			map = std::make_unique<FMap12Mesh>();
			if (LoadBenchLevel(state, map->Level, std::string(TARVEX_SOURCE_DIR) + "/data/freedoom2.wad",
			                   "MAP12"))
			{
				meshtest::BuildMapGeometryMesh(map->Level, map->Mesh);
				map->Short = MakeSegments(map->Level, 64, 512, 1);
				map->Long = MakeSegments(map->Level, 64, 4096, 2);
				map->Loaded = true;
			}
		}
		if (!map->Loaded) state.SkipWithError("freedoom2.wad MAP12 did not load");
		return map->Loaded ? map.get() : nullptr;
	}

	void TraceCPU(benchmark::State &state, bool longSegments)
	{
		FMap12Mesh *map = Map12(state);
		if (map == nullptr) return;
		const std::vector<FSegment> &segments = longSegments ? map->Long : map->Short;
		const CPUAccelStruct &collision = *map->Mesh.Collision;
		size_t i = 0, hits = 0;
		for (auto _ : state)
		{
			const FSegment &s = segments[i++ & 8191];
			const TraceHit hit = collision.Trace(s.Start, s.End);
			hits += hit.Triangle >= 0;
			benchmark::DoNotOptimize(hit);
		}
		state.SetItemsProcessed(int64_t(state.iterations()));
		state.counters["hit_share"] = double(hits) / double(std::max<size_t>(1, i));
		state.counters["triangles"] = map->Mesh.Mesh.IndexCount / 3;
	}

	void BM_CPUTrace64To512(benchmark::State &state)
	{
		TraceCPU(state, false);
	}
	void BM_CPUTrace64To4096(benchmark::State &state)
	{
		TraceCPU(state, true);
	}
	BENCHMARK(BM_CPUTrace64To512);
	BENCHMARK(BM_CPUTrace64To4096);

	// The same triangles in one tree instead of 32 index blocks: what the block division costs.
	void BM_OneTreeTrace64To512(benchmark::State &state)
	{
		FMap12Mesh *map = Map12(state);
		if (map == nullptr) return;
		static CPUBottomLevelAccelStruct tree(map->Mesh.Mesh.Vertices.begin(),
		                                      int(map->Mesh.Mesh.Vertices.Size()),
		                                      map->Mesh.Mesh.Indexes.begin(), map->Mesh.Mesh.IndexCount);
		size_t i = 0, hits = 0;
		for (auto _ : state)
		{
			const FSegment &s = map->Short[i++ & 8191];
			const TraceHit hit = tree.Trace(s.Start, s.End);
			hits += hit.Triangle >= 0;
			benchmark::DoNotOptimize(hit);
		}
		state.SetItemsProcessed(int64_t(state.iterations()));
		state.counters["hit_share"] = double(hits) / double(std::max<size_t>(1, i));
	}
	BENCHMARK(BM_OneTreeTrace64To512);

#ifdef TARVEX_HAVE_EMBREE
	struct FEmbreeScene
	{
		RTCDevice Device = nullptr;
		RTCScene Scene = nullptr;
		explicit FEmbreeScene(const LevelMesh &mesh)
		{
			Device = rtcNewDevice("threads=1");
			Scene = rtcNewScene(Device);
			RTCGeometry geometry = rtcNewGeometry(Device, RTC_GEOMETRY_TYPE_TRIANGLE);
			const unsigned vertexCount = mesh.Mesh.Vertices.Size();
			auto *vertices = static_cast<float *>(rtcSetNewGeometryBuffer(
			    geometry, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3, 3 * sizeof(float), vertexCount));
			for (unsigned i = 0; i < vertexCount; i++)
			{
				const MeshVertex &v = mesh.Mesh.Vertices[i];
				vertices[3 * i] = v.x;
				vertices[3 * i + 1] = v.y;
				vertices[3 * i + 2] = v.z;
			}
			const unsigned triangles = unsigned(mesh.Mesh.IndexCount / 3);
			auto *indexes = static_cast<unsigned *>(rtcSetNewGeometryBuffer(
			    geometry, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3, 3 * sizeof(unsigned), triangles));
			for (unsigned i = 0; i < 3 * triangles; i++)
				indexes[i] = mesh.Mesh.Indexes[i];
			rtcCommitGeometry(geometry);
			rtcAttachGeometry(Scene, geometry);
			rtcReleaseGeometry(geometry);
			rtcCommitScene(Scene);
		}
		~FEmbreeScene()
		{
			rtcReleaseScene(Scene);
			rtcReleaseDevice(Device);
		}
	};

	RTCRayHit EmbreeRay(const FSegment &s)
	{
		RTCRayHit ray = {};
		ray.ray.org_x = s.Start.X;
		ray.ray.org_y = s.Start.Y;
		ray.ray.org_z = s.Start.Z;
		// Unnormalised, so that t is the fraction along the segment as the CPU trace gives it.
		ray.ray.dir_x = s.End.X - s.Start.X;
		ray.ray.dir_y = s.End.Y - s.Start.Y;
		ray.ray.dir_z = s.End.Z - s.Start.Z;
		ray.ray.tnear = 0.0f;
		ray.ray.tfar = 1.0f;
		ray.ray.mask = 0xFFFFFFFFu;
		ray.hit.geomID = RTC_INVALID_GEOMETRY_ID;
		return ray;
	}

	void TraceEmbree(benchmark::State &state, bool longSegments)
	{
		FMap12Mesh *map = Map12(state);
		if (map == nullptr) return;
		static FEmbreeScene scene(map->Mesh);
		const std::vector<FSegment> &segments = longSegments ? map->Long : map->Short;
		RTCIntersectContext context;
		rtcInitIntersectContext(&context);
		size_t i = 0, hits = 0;
		for (auto _ : state)
		{
			const FSegment &s = segments[i++ & 8191];
			RTCRayHit ray = EmbreeRay(s);
			rtcIntersect1(scene.Scene, &context, &ray);
			hits += ray.hit.geomID != RTC_INVALID_GEOMETRY_ID;
			benchmark::DoNotOptimize(ray);
		}
		state.SetItemsProcessed(int64_t(state.iterations()));
		state.counters["hit_share"] = double(hits) / double(std::max<size_t>(1, i));
	}

	void BM_EmbreeTrace64To512(benchmark::State &state)
	{
		TraceEmbree(state, false);
	}
	void BM_EmbreeTrace64To4096(benchmark::State &state)
	{
		TraceEmbree(state, true);
	}
	BENCHMARK(BM_EmbreeTrace64To512);
	BENCHMARK(BM_EmbreeTrace64To4096);
#endif

	// The whole CPU ray structure over MAP12's triangles, as a new level's mesh builds it.
	void BM_CPUAccelStructBuild(benchmark::State &state)
	{
		FMap12Mesh *map = Map12(state);
		if (map == nullptr) return;
		for (auto _ : state)
		{
			CPUAccelStruct collision(&map->Mesh);
			benchmark::DoNotOptimize(collision.GetTopRoot());
		}
		state.counters["triangles"] = map->Mesh.Mesh.IndexCount / 3;
	}
	BENCHMARK(BM_CPUAccelStructBuild)->Unit(benchmark::kMillisecond);

	// A door's few triangles changed: one block rebuilt with the top level and node array.
	void BM_CPUAccelStructUpdateOneBlock(benchmark::State &state)
	{
		FMap12Mesh *map = Map12(state);
		if (map == nullptr) return;
		CPUAccelStruct &collision = *map->Mesh.Collision;
		for (auto _ : state)
		{
			map->Mesh.DirtyRanges.Index.Clear();
			map->Mesh.DirtyRanges.Index.Add(collision.GetIndexesPerBlock() * 3 + 30, 12);
			collision.Update();
			if (!CheckResult(state, collision.GetLastUpdateBlocks(), 1, "blocks rebuilt")) break;
		}
		map->Mesh.DirtyRanges.Index.Clear();
	}
	BENCHMARK(BM_CPUAccelStructUpdateOneBlock)->Unit(benchmark::kMillisecond);
	// MAP01 with the WAD's textures, as the game's mesh is built: a door and a lift moving a unit
	// a frame (a closed door's ceiling up, the nearest lift-like sector's floor down), notified as
	// the movers do, then BeginFrame. The bytes the device would upload are the dirty ranges.
	class FDoomSky : public FNullGameDefinitionService
	{
	public:
		int GameType() override { return 1; }
		const char *SkyFlatName() override { return "F_SKY1"; }
	};

	size_t DirtyBytes(const LevelMesh &mesh)
	{
		auto bytes = [](const MeshRangeSet &set, size_t element)
		{
			size_t n = 0;
			for (const MeshRange &r : set)
				n += size_t(r.End - r.Start) * element;
			return n;
		};
		const MeshDirtyRanges &d = mesh.DirtyRanges;
		return bytes(d.Vertex, sizeof(MeshVertex)) + bytes(d.Index, 4) + bytes(d.Node, sizeof(MeshNode)) +
		       bytes(d.SurfaceIndex, 4) + bytes(d.Surface, 48) + bytes(d.UniformIndexes, 4) +
		       bytes(d.Uniforms, sizeof(SurfaceUniforms)) +
		       bytes(d.LightUniforms, sizeof(SurfaceLightUniforms));
	}

	// freedoom2.wad with the base archive and the WAD's textures mounted, once, and a map of it
	// loaded into `level`.
	bool LoadTexturedMap(benchmark::State &state, FLevelLocals &level, const char *map)
	{
		static FDoomSky sky;
		static bool mounted = false;
		if (!mounted)
		{
			if (RUNTIME_CLASS(DObject) == nullptr)
			{
				PClassInfo::StaticInit();
				InitBasicTypes();
			}
			if (FindConsoleVariable("gennodes") == nullptr) RegisterDeclaredCVars();
			GameDefinitionService.Install(&sky);
			gameinfo.translator = "xlat/doom_base.txt";
			TDynArray<FString> paths;
			paths.Push(FString(TARVEX_SOURCE_DIR "/resources/tarvex"));
			paths.Push(FString(TARVEX_SOURCE_DIR "/data/freedoom2.wad"));
			// The polyobject room as MAP40, in a WAD written for the run.
			static testsupport::TempDir dir;
			paths.Push(FString(
			    dir.File("polyroom.wad",
			             testsupport::BuildWad({{"MAP40", {}},
			                                    {"TEXTMAP", testsupport::Bytes(polyroom::PolyRoomMap())},
			                                    {"ENDMAP", {}}}))
			        .c_str()));
			if (!fileSystem.Initialize(paths))
			{
				state.SkipWithError("freedoom2.wad is missing");
				return false;
			}
			V_InitPalette();
			R_InitTextureSystem(nullptr);
			mounted = true;
		}
		level.MapName = map;
		level.SetupLevel(0, true);
		return true;
	}

	// The game's mesh of MAP12: wall pieces, fans, limits, the ray structure and its node array,
	// then the first frame's update, which finds everything of a new mesh to be brought up.
	void BM_DoomLevelMeshMap12(benchmark::State &state)
	{
		static FLevelLocals level;
		static bool loaded = false;
		if (!loaded && !(loaded = LoadTexturedMap(state, level, "MAP12"))) return;
		size_t surfaces = 0;
		for (auto _ : state)
		{
			DoomLevelMesh mesh(level);
			mesh.BeginFrame(level);
			surfaces = mesh.Mesh.Surfaces.Size();
			benchmark::DoNotOptimize(mesh.Mesh.IndexCount);
		}
		state.counters["surface_slots"] = double(surfaces);
	}
	BENCHMARK(BM_DoomLevelMeshMap12)->Unit(benchmark::kMillisecond);

	// The same with a device that hands the drawing routines their materials: every wall piece
	// and plane drawn into the recorder, as when the game runs on a GPU.
	class FMaterialDevice : public DDummyFrameBuffer
	{
	public:
		FMaterial *GetMaterial(FGameTexture *texture, int flags) override
		{
			return texture != nullptr ? FMaterial::ValidateTexture(texture, flags, true) : nullptr;
		}
	};

	// The material device in place of the run's for a benchmark's scope.
	class FWithMaterialDevice
	{
	public:
		FWithMaterialDevice() : Saved(RenderDevice)
		{
			static FMaterialDevice device;
			RenderDevice = &device;
		}
		~FWithMaterialDevice() { RenderDevice = Saved; }

	private:
		DFrameBuffer *Saved;
	};

	void BM_DoomLevelMeshMap12Recorded(benchmark::State &state)
	{
		static FLevelLocals level;
		static bool loaded = false;
		if (!loaded && !(loaded = LoadTexturedMap(state, level, "MAP12"))) return;
		FWithMaterialDevice device;
		size_t uniforms = 0;
		for (auto _ : state)
		{
			DoomLevelMesh mesh(level);
			mesh.BeginFrame(level);
			uniforms = size_t(mesh.Allocators[LevelMesh::AllocUniforms].GetUsed());
			benchmark::DoNotOptimize(mesh.Mesh.IndexCount);
		}
		state.counters["draw_states"] = double(uniforms);
	}
	BENCHMARK(BM_DoomLevelMeshMap12Recorded)->Unit(benchmark::kMillisecond);

	// The game's own mesh of MAP12 (the hardware renderer's wall pieces and the subsectors' fans,
	// laid out along a space curve), traced over the same kind of segments.
	struct FGameMap12
	{
		FLevelLocals Level;
		std::unique_ptr<DoomLevelMesh> Mesh;
		std::vector<FSegment> Short, Long;
	};

	FGameMap12 *GameMap12(benchmark::State &state)
	{
		static std::unique_ptr<FGameMap12> map;
		static bool tried = false;
		if (!tried)
		{
			tried = true;
			auto loaded = std::make_unique<FGameMap12>();
			if (LoadTexturedMap(state, loaded->Level, "MAP12"))
			{
				loaded->Mesh = std::make_unique<DoomLevelMesh>(loaded->Level);
				loaded->Short = MakeSegments(loaded->Level, 64, 512, 1);
				loaded->Long = MakeSegments(loaded->Level, 64, 4096, 2);
				map = std::move(loaded);
			}
		}
		if (!map) state.SkipWithError("freedoom2.wad MAP12 did not load");
		return map.get();
	}

	void TraceGameMesh(benchmark::State &state, bool longSegments)
	{
		FGameMap12 *map = GameMap12(state);
		if (map == nullptr) return;
		const std::vector<FSegment> &segments = longSegments ? map->Long : map->Short;
		const CPUAccelStruct &collision = *map->Mesh->Collision;
		size_t i = 0, hits = 0;
		for (auto _ : state)
		{
			const FSegment &s = segments[i++ & 8191];
			const TraceHit hit = collision.Trace(s.Start, s.End);
			hits += hit.Triangle >= 0;
			benchmark::DoNotOptimize(hit);
		}
		state.SetItemsProcessed(int64_t(state.iterations()));
		state.counters["hit_share"] = double(hits) / double(std::max<size_t>(1, i));
		state.counters["triangles"] = map->Mesh->Mesh.IndexCount / 3;
	}
	void BM_GameMeshTrace64To512(benchmark::State &state)
	{
		TraceGameMesh(state, false);
	}
	void BM_GameMeshTrace64To4096(benchmark::State &state)
	{
		TraceGameMesh(state, true);
	}
	BENCHMARK(BM_GameMeshTrace64To512);
	BENCHMARK(BM_GameMeshTrace64To4096);

#ifdef TARVEX_HAVE_EMBREE
	void BM_GameMeshEmbreeTrace64To512(benchmark::State &state)
	{
		FGameMap12 *map = GameMap12(state);
		if (map == nullptr) return;
		static FEmbreeScene scene(*map->Mesh);
		RTCIntersectContext context;
		rtcInitIntersectContext(&context);
		size_t i = 0, hits = 0;
		for (auto _ : state)
		{
			const FSegment &s = map->Short[i++ & 8191];
			RTCRayHit ray = EmbreeRay(s);
			rtcIntersect1(scene.Scene, &context, &ray);
			hits += ray.hit.geomID != RTC_INVALID_GEOMETRY_ID;
			benchmark::DoNotOptimize(ray);
		}
		state.SetItemsProcessed(int64_t(state.iterations()));
		state.counters["hit_share"] = double(hits) / double(std::max<size_t>(1, i));
	}
	BENCHMARK(BM_GameMeshEmbreeTrace64To512);
#endif

	void BM_BeginFrameDoorAndLiftMoving(benchmark::State &state)
	{
		// Every piece recorded, as on a GPU device (once the map has made the CVars it reads).
		std::optional<FWithMaterialDevice> device;
		static FLevelLocals level;
		static std::unique_ptr<DoomLevelMesh> mesh;
		if (!mesh)
		{
			if (!LoadTexturedMap(state, level, "MAP01")) return;
			device.emplace();
			mesh = std::make_unique<DoomLevelMesh>(level);
		}
		if (!device) device.emplace();
		Sector *door = nullptr, *lift = nullptr;
		for (Sector &sec : level.sectors)
		{
			const double f = sec.floorplane.ZatPoint(0.0, 0.0), c = sec.ceilingplane.ZatPoint(0.0, 0.0);
			if (door == nullptr && sec.linecount >= 4 && c == f)
				door = &sec;
			else if (lift == nullptr && sec.linecount >= 4 && c - f > 64)
				lift = &sec;
		}
		if (!CheckResult(state, door != nullptr && lift != nullptr, true, "a door and a lift")) return;
		mesh->BeginFrame(level);
		mesh->DirtyRanges.ClearAll();
		size_t upload = 0, nodes = 0, frames = 0;
		double step = 1.0;
		for (auto _ : state)
		{
			door->ceilingplane.D += step / door->ceilingplane.negiC;
			lift->floorplane.D += step / lift->floorplane.negiC;
			mesh->NotifyCeilingHeightChanged(door);
			mesh->NotifyFloorHeightChanged(lift);
			mesh->BeginFrame(level);
			upload += DirtyBytes(*mesh);
			for (const MeshRange &r : mesh->DirtyRanges.Node)
				nodes += size_t(r.End - r.Start) * sizeof(MeshNode);
			frames++;
			mesh->DirtyRanges.ClearAll();
			step = -step;
		}
		state.counters["upload_bytes_per_frame"] = double(upload) / double(std::max<size_t>(1, frames));
		// Of which the collision nodes, rewritten whole for devices without ray queries.
		state.counters["node_bytes_per_frame"] = double(nodes) / double(std::max<size_t>(1, frames));
		state.counters["sides"] = mesh->LastFrameStats.Sides;
		state.counters["flats"] = mesh->LastFrameStats.Flats;
	}
	BENCHMARK(BM_BeginFrameDoorAndLiftMoving)->Unit(benchmark::kMillisecond);

	// The polyobject room, lightmapped: the polyobject slides back and forth a unit a frame, and
	// every frame rebuilds its walls and packs their fresh tiles.
	void BM_BeginFramePolyobjectMoving(benchmark::State &state)
	{
		// Every piece recorded, as on a GPU device (once the map has made the CVars it reads).
		std::optional<FWithMaterialDevice> device;
		static FLevelLocals level;
		static std::unique_ptr<DoomLevelMesh> mesh;
		if (!mesh)
		{
			polyroom::PolyobjServices services;
			if (!LoadTexturedMap(state, level, "MAP40")) return;
			device.emplace();
			mesh = std::make_unique<DoomLevelMesh>(level);
		}
		if (!device) device.emplace();
		if (!CheckResult(state, level.Polyobjects.Size() == 1u, true, "the polyobject")) return;
		Polyobj &po = level.Polyobjects[0];
		mesh->BeginFrame(level);
		mesh->DirtyRanges.ClearAll();
		size_t upload = 0, frames = 0;
		double step = 1.0;
		for (auto _ : state)
		{
			po.Move(DVector2(step, 0.0));
			mesh->BeginFrame(level);
			upload += DirtyBytes(*mesh);
			frames++;
			mesh->DirtyRanges.ClearAll();
			step = -step;
		}
		state.counters["upload_bytes_per_frame"] = double(upload) / double(std::max<size_t>(1, frames));
		state.counters["sides"] = mesh->LastFrameStats.Sides;
		state.counters["dynamic_tiles"] = double(mesh->Tiles.Size()) - double(mesh->StaticTileCount);
	}
	BENCHMARK(BM_BeginFramePolyobjectMoving)->Unit(benchmark::kMillisecond);
} // namespace
