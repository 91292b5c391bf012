// The game's level mesh on every Freedoom map (36 + 32 + 32), with the WADs' own textures: every one-sided
// wall with a middle texture and a height and every closed subsector's floor and ceiling have
// their surface, the OBJ export names only vertices it wrote, and the allocators leave half free.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <strings.h>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "framework/drawing2d/drawlist2d.h"
#include "framework/console/cvars.h"
#include "framework/filesystem/filesystem.h"
#include "framework/platform/framebuffer.h"
#include "framework/rendering/cpuaccelstruct.h"
#include "framework/textures/material.h"
#include "framework/textures/palette.h"
#include "framework/utility/stats.h"
#include "framework/textures/texturemanager.h"
#include "framework/textures/textureservices.h"
#include "framework/utility/services/gamedefinitionservice.h"
#include "framework/utility/services/textureservice.h"
#include "simulation/gamedata/mapinfo/gameinfo.h"
#include "presentation/lightmaps/doomlevelmesh.h"
#include "presentation/lightmaps/lightmapfile.h"
#include "simulation/actors/lightsources.h"
#include "simulation/records/linesides.h"
#include "simulation/records/sectiontable.h"
#include "framework/scriptruntime/vm/vm.h"
#include "framework/scriptruntime/vm/vmnatives.h"
#include "maplabels.h"
#include "simulation/maploading/xlat.h"
#include "presentation/hwrenderer/heighttransfers.h"
#include "presentation/hwrenderer/dynlights.h"
#include "presentation/hwrenderer/meshscene.h"
#include "simulation/world/walldecals.h"
#include "skipunlessci.h"
#include "worldtest_helpers.h"
#include "commandrun.h"
#include "enginestart.h"

namespace
{
	struct ObjCheck
	{
		unsigned Vertices = 0, Faces = 0, BadIndex = 0, OutOfRange = 0, Groups = 0;
	};

	ObjCheck ExportAndRead(const DoomLevelMesh &mesh)
	{
		char *objText = nullptr, *mtlText = nullptr;
		size_t objSize = 0, mtlSize = 0;
		FILE *obj = open_memstream(&objText, &objSize);
		FILE *mtl = open_memstream(&mtlText, &mtlSize);
		mesh.ExportObj(obj, mtl, "levelmesh.mtl");
		fclose(obj);
		fclose(mtl);
		std::istringstream in(std::string(objText, objSize));
		free(objText);
		free(mtlText);
		ObjCheck check;
		unsigned declared = 0;
		std::string line;
		while (std::getline(in, line))
		{
			unsigned a, a2, b, b2, c, c2, indexes, surfaces;
			if (sscanf(line.c_str(), "# Vertices: %u, Indexes: %u, Surfaces: %u", &declared, &indexes,
			           &surfaces) == 3)
				continue;
			if (line.rfind("v ", 0) == 0)
				check.Vertices++;
			else if (line.rfind("o Surface[", 0) == 0)
			{
				check.Groups++;
				check.BadIndex += line.find("(bad index)") != std::string::npos;
			}
			else if (sscanf(line.c_str(), "f %u/%u %u/%u %u/%u", &a, &a2, &b, &b2, &c, &c2) == 6)
			{
				check.Faces++;
				for (unsigned v : {a, b, c})
					check.OutOfRange += v < 1 || v > declared;
			}
		}
		check.OutOfRange += check.Vertices != declared;
		return check;
	}
	// Freedoom 2's MAP01 set up in `level` by `engine` (Doom's game definitions and translator,
	// the textures): the caller frees the level, then stops the engine.
	void LoadFreedoom2Map01(testsupport::FEngineStart &engine, FLevelLocals &level)
	{
		engine.StartLevelServices();
		ASSERT_TRUE(engine.MountWithFreedoom2());
		engine.ReadTextures();
		ClearLineTranslators();
		level.MapName = "MAP01";
		maptest::PrintCapture capture;
		level.SetupLevel(0, true);
	}

	// Freedoom 2's MAP01 loaded for a test, freed after it (also when an assertion ends it early)
	// with the translator the test found put back.
	class DoomLevelMeshOnMap01 : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			const std::filesystem::path data(TARVEX_TEST_DATA_DIR);
			TARVEX_REQUIRE(std::filesystem::exists(data / "freedoom2.wad"), "Freedoom WADs not downloaded");
			LoadFreedoom2Map01(engine, level);
			loaded = true;
		}
		void TearDown() override
		{
			if (!loaded) return;
			level.Thinkers.DestroyAllThinkers(false);
			level.FreeLevel(true);
			engine.Stop();
		}
		testsupport::FEngineStart engine;
		FLevelLocals level;
		bool loaded = false;
	};

	// A device without a GPU that still gives the drawing routines their materials, so that the
	// pieces draw into the recorder, and a pipeline of its own to every distinct pipeline state.
	class RecordingDevice : public DDummyFrameBuffer
	{
	public:
		FMaterial *GetMaterial(FGameTexture *texture, int flags) override
		{
			return texture != nullptr ? FMaterial::ValidateTexture(texture, flags, true) : nullptr;
		}
		int GetLevelMeshPipelineID(const MeshBuilderPipeline &pipeline, const SurfaceUniforms &,
		                           const DrawMaterial &) override
		{
			std::string key(reinterpret_cast<const char *>(&pipeline), sizeof(pipeline));
			return Ids.emplace(key, int(Ids.size()) + 1).first->second;
		}
		std::map<std::string, int> Ids;
	};

	int UsedOf(const LevelMesh &mesh, int allocator)
	{
		return mesh.Allocators[allocator].GetUsed();
	}
} // namespace

TEST_F(DoomLevelMeshOnMap01, WithoutADeviceToMirrorItAQuietFrameRebuildsNoRayBlock)
{
	ASSERT_EQ(RenderDevice, nullptr);
	CreateLevelMesh(&level);
	DoomLevelMesh *mesh = CurrentLevelMesh(&level);
	ASSERT_NE(mesh, nullptr);
	LevelMeshBeginFrame(&level);
	EXPECT_TRUE(mesh->DirtyRanges.Index.Empty());
	LevelMeshBeginFrame(&level);
	EXPECT_EQ(mesh->Collision->GetLastUpdateBlocks(), 0) << "nothing changed";
	DestroyLevelMesh();
}

TEST_F(DoomLevelMeshOnMap01, OnlyADeviceWithoutRayQueriesGetsTheNodesOfTheRayStructure)
{
	class RayQueryDevice : public DDummyFrameBuffer
	{
	public:
		bool IsRayQueryEnabled() override { return true; }
	};
	const unsigned placeholderNodes = LevelMesh().Mesh.Nodes.Size();
	ASSERT_EQ(RenderDevice, nullptr);
	{
		DoomLevelMesh walked(level);
		EXPECT_GT(walked.Mesh.Nodes.Size(), placeholderNodes) << "shaders without ray queries walk them";
	}
	RayQueryDevice device;
	RenderDevice = &device;
	{
		DoomLevelMesh traced(level);
		EXPECT_EQ(traced.Mesh.Nodes.Size(), placeholderNodes);
		// A notified sector is built again: its ray blocks are rebuilt.
		LevelMeshUpdates.Install(&traced);
		LevelMeshUpdates->NotifyFloorHeightChanged(&level.sectors[0]);
		traced.BeginFrame(level);
		EXPECT_GT(traced.Collision->GetLastUpdateBlocks(), 0);
		EXPECT_EQ(traced.Mesh.Nodes.Size(), placeholderNodes) << "nor written when the mesh changes";
		LevelMeshUpdates.Install(nullptr);
	}
	RenderDevice = nullptr;
}

TEST_F(DoomLevelMeshOnMap01, AHeightTransfersSubstituteTellsTheMeshOfThePlanesItChanges)
{
	auto mesh = std::make_unique<DoomLevelMesh>(level);
	LevelMeshUpdates.Install(mesh.get());
	const int sky = TextureService->SkyFlat();
	// An indoor sector, and another of another floor texture, its floor between the first one's
	// floor and ceiling (where a clipped transfer takes it), to give it its planes.
	Sector *room = nullptr, *transfer = nullptr;
	for (Sector &sec : level.sectors)
		if (room == nullptr && sec.linecount >= 4 && sec.GetTexture(SECTOR_CEILING).GetIndex() != sky)
			room = &sec;
	ASSERT_NE(room, nullptr);
	for (Sector &sec : level.sectors)
		if (transfer == nullptr && &sec != room &&
		    sec.GetPlaneTexZ(SECTOR_FLOOR) > room->GetPlaneTexZ(SECTOR_FLOOR) &&
		    sec.GetPlaneTexZ(SECTOR_FLOOR) < room->GetPlaneTexZ(SECTOR_CEILING) &&
		    !(sec.GetTexture(SECTOR_FLOOR) == room->GetTexture(SECTOR_FLOOR)) &&
		    sec.GetTexture(SECTOR_FLOOR).GetIndex() != sky &&
		    sec.GetTexture(SECTOR_CEILING).GetIndex() != sky)
			transfer = &sec;
	ASSERT_NE(transfer, nullptr);
	room->heightsec = transfer;
	const uint32_t flags = transfer->MoreFlags;
	// Without clipping the texture heights change; with it, the floor texture does too.
	for (const bool clip : {false, true})
	{
		SCOPED_TRACE(clip ? "clipped" : "plain");
		transfer->MoreFlags =
		    clip ? (flags | SECMF_CLIPFAKEPLANES) : (flags & ~uint32_t(SECMF_CLIPFAKEPLANES));
		mesh->BeginFrame(level);
		mesh->BeginFrame(level);
		ASSERT_EQ(mesh->LastFrameStats.Flats + mesh->LastFrameStats.Retextured, 0) << "a quiet frame";
		HWSectorSubstitutes store;
		Sector *copy = store.SubstituteSector(room, AreaNormal, false);
		ASSERT_NE(copy, room);
		EXPECT_EQ(copy->GetPlaneTexZ(SECTOR_FLOOR), transfer->GetPlaneTexZ(SECTOR_FLOOR));
		mesh->BeginFrame(level);
		EXPECT_GT(mesh->LastFrameStats.Flats, 0) << "the changed texture height was not told";
		store.ReleaseFakeSectors();
	}
	transfer->MoreFlags = flags;
	room->heightsec = nullptr;
	LevelMeshUpdates.Install(nullptr);
	mesh.reset();
}

// With a sun, an actor lit by the hardware scene starts from the sun's colour where the level
// mesh's trace toward the sun meets the sky: under an open sky ceiling, with the sun straight
// up; under a roof it gets none.
TEST_F(DoomLevelMeshOnMap01, AnActorUnderTheOpenSkyTakesTheSunsColour)
{
	DoomLevelMesh mesh(level);
	mesh.SunColor = FVector3(1.0f, 0.5f, 0.25f);
	mesh.SunDirection = FVector3(0.0f, 0.0f, 1.0f);
	level.lightmapMesh = &mesh;
	const int sky = TextureService->SkyFlat();
	AActor *actor = new AActor;
	actor->Level = &level;
	actor->Height = 16;
	int open = 0, roofed = 0;
	for (unsigned i = 0; i < level.sectors.Size(); i++)
	{
		Sector &sector = level.sectors[i];
		const DVector2 at = sector.centerspot;
		const double floor = sector.floorplane.ZatPoint(at), ceiling = sector.ceilingplane.ZatPoint(at);
		if (level.PointInSector(at.X, at.Y) != &sector || ceiling - floor < 64 ||
		    (sector.e != nullptr && sector.e->ffloors.Size() > 0))
			continue;
		actor->pos = DVector3(at.X, at.Y, floor + 16);
		actor->CurSector = &sector;
		float out[3];
		HW_LightColorForThing(actor, out);
		// What lies straight up: the sky only where the ceiling is the sky (and not every such
		// ceiling: one may lie under other geometry in the mesh).
		const bool seen = mesh.TraceSky(FVector3(float(at.X), float(at.Y), float(floor + 24)),
		                                FVector3(0.0f, 0.0f, 1.0f), 65536.0f);
		SCOPED_TRACE("sector " + std::to_string(i));
		if (seen)
		{
			EXPECT_EQ(sector.GetTexture(SECTOR_CEILING).GetIndex(), sky);
		}
		(seen ? open : roofed)++;
		EXPECT_EQ(out[0], seen ? 1.0f : 0.0f);
		EXPECT_EQ(out[1], seen ? 0.5f : 0.0f);
		EXPECT_EQ(out[2], seen ? 0.25f : 0.0f);
	}
	EXPECT_GT(open, 0);
	EXPECT_GT(roofed, 0);
	level.lightmapMesh = nullptr;
	actor->ObjectFlags |= OF_FreeAllowed;
	delete actor;
}

// A light baked into the lightmaps is shadowed by the level mesh for actors: through a wall it
// lights nothing behind it, while an actor before the wall, as far from the light, takes it.
TEST_F(DoomLevelMeshOnMap01, ABakedLightLightsNoActorBehindAWall)
{
	DoomLevelMesh mesh(level);
	level.lightmapMesh = &mesh;
	// A long one-sided wall of a room high enough for the light and the actors.
	const Line *wall = nullptr;
	for (unsigned i = 0; i < level.lines.Size() && wall == nullptr; i++)
	{
		const Line &line = level.lines[i];
		if (line.backsector != nullptr || line.frontsector == nullptr || line.delta.Length() < 64) continue;
		const Sector *front = line.frontsector;
		const DVector2 middle = (line.v1->p + line.v2->p) * 0.5;
		if (front->ceilingplane.ZatPoint(middle) - front->floorplane.ZatPoint(middle) >= 96) wall = &line;
	}
	ASSERT_NE(wall, nullptr);
	const DVector2 middle = (wall->v1->p + wall->v2->p) * 0.5;
	// The front lies to the right of the line's way.
	const DVector2 inward = DVector2(wall->delta.Y, -wall->delta.X) * (1 / wall->delta.Length());
	const double z = wall->frontsector->floorplane.ZatPoint(middle) + 40;
	int32_t args[5] = {255, 255, 255, 64, 0}, flags = 0x200;
	FLightSource light;
	light.Args = args;
	light.LightFlags = &flags;
	light.Level = &level;
	light.Sector = wall->frontsector;
	const DVector2 lightAt = middle + inward * 24;
	light.Pos = DVector3(lightAt.X, lightAt.Y, z);
	light.CurrentRadius = 64;
	light.Active = true;
	FLightNode node;
	node.light = &light;
	AActor *actor = new AActor;
	actor->Level = &level;
	actor->Height = 16;
	const struct
	{
		const char *what;
		double away;
		bool lit;
	} cases[] = {{"before the wall", 48, true}, {"behind it", -24, false}, {"before it again", 48, true}};
	for (const auto &c : cases)
	{
		SCOPED_TRACE(c.what);
		const DVector2 at = middle + inward * c.away;
		actor->pos = DVector3(at.X, at.Y, z - 8);
		float out[3];
		HW_LightColorAtPoint(actor, &node, 0, out, at.X, at.Y, z);
		EXPECT_EQ(out[0] > 0, c.lit);
	}
	level.lightmapMesh = nullptr;
	actor->ObjectFlags |= OF_FreeAllowed;
	delete actor;
}

TEST_F(DoomLevelMeshOnMap01, ANewFlatOfTheSameShapeGoesOnInPlaceWhileASkyCeilingRebuilds)
{
	auto mesh = std::make_unique<DoomLevelMesh>(level);
	LevelMeshUpdates.Install(mesh.get());
	const int sky = TextureService->SkyFlat();
	// An indoor sector and a flat it does not have yet.
	Sector *room = nullptr;
	FTexHandle other;
	for (Sector &sec : level.sectors)
	{
		if (room == nullptr && sec.linecount >= 4 && sec.GetTexture(SECTOR_CEILING).GetIndex() != sky)
			room = &sec;
	}
	ASSERT_NE(room, nullptr);
	for (Sector &sec : level.sectors)
	{
		const FTexHandle flat = sec.GetTexture(SECTOR_FLOOR);
		if (flat.GetIndex() != sky && !(flat == room->GetTexture(SECTOR_FLOOR)))
		{
			other = flat;
			break;
		}
	}
	ASSERT_TRUE(other.isValid());
	const int used[3] = {UsedOf(*mesh, LevelMesh::AllocVertices), UsedOf(*mesh, LevelMesh::AllocIndexes),
	                     UsedOf(*mesh, LevelMesh::AllocSurfaces)};
	mesh->DirtyRanges.ClearAll();

	room->SetTexture(SECTOR_FLOOR, other);
	LevelMeshUpdates->NotifyFloorTextureChanged(room);
	mesh->BeginFrame(level);
	EXPECT_EQ(mesh->LastFrameStats.Flats + mesh->LastFrameStats.Sides, 0) << "nothing changed shape";
	EXPECT_GT(mesh->LastFrameStats.Retextured, 0);
	EXPECT_TRUE(mesh->DirtyRanges.Index.Empty());
	EXPECT_EQ(mesh->Collision->GetLastUpdateBlocks(), 0);
	EXPECT_FALSE(mesh->DirtyRanges.Surface.Empty());
	EXPECT_FALSE(mesh->DirtyRanges.Vertex.Empty());
	EXPECT_EQ(UsedOf(*mesh, LevelMesh::AllocVertices), used[0]);
	EXPECT_EQ(UsedOf(*mesh, LevelMesh::AllocIndexes), used[1]);
	EXPECT_EQ(UsedOf(*mesh, LevelMesh::AllocSurfaces), used[2]);

	// The surfaces updated in place are what a mesh made afresh has: texture and coordinates.
	const DoomLevelMesh fresh(level);
	std::map<std::pair<int, int>, int> freshFloors;
	for (unsigned s = 0; s < fresh.Mesh.Surfaces.Size(); s++)
	{
		const SurfaceOwner &owner = fresh.Owners[s];
		if (owner.Type == 5 && owner.ControlSector < 0 && fresh.Mesh.Surfaces[s].VertexCount > 0)
			freshFloors[{owner.TypeIndex, 0}] = int(s);
	}
	int floors = 0;
	for (unsigned s = 0; s < mesh->Mesh.Surfaces.Size(); s++)
	{
		const SurfaceOwner &owner = mesh->Owners[s];
		const MeshSurface &surface = mesh->Mesh.Surfaces[s];
		if (owner.Type != 5 || owner.ControlSector >= 0 || surface.VertexCount == 0 ||
		    level.subsectors[unsigned(owner.TypeIndex)].sector != room)
			continue;
		const auto match = freshFloors.find({owner.TypeIndex, 0});
		ASSERT_NE(match, freshFloors.end());
		const MeshSurface &made = fresh.Mesh.Surfaces[unsigned(match->second)];
		EXPECT_EQ(surface.Texture, made.Texture);
		ASSERT_EQ(surface.VertexCount, made.VertexCount);
		for (int j = 0; j < surface.VertexCount; j++)
		{
			const MeshVertex &a = mesh->Mesh.Vertices[unsigned(surface.FirstVertex + j)];
			const MeshVertex &b = fresh.Mesh.Vertices[unsigned(made.FirstVertex + j)];
			EXPECT_EQ(a.u, b.u);
			EXPECT_EQ(a.v, b.v);
			EXPECT_EQ(a.x, b.x);
			EXPECT_EQ(a.z, b.z);
		}
		floors++;
	}
	EXPECT_GT(floors, 0);

	// A ceiling turned to sky changes what the surfaces are: they are made anew, and so is the
	// ray structure where they lie.
	room->SetTexture(SECTOR_CEILING, FTexHandle(sky));
	LevelMeshUpdates->NotifyCeilingTextureChanged(room);
	mesh->BeginFrame(level);
	EXPECT_GT(mesh->LastFrameStats.Flats, 0);
	EXPECT_FALSE(mesh->DirtyRanges.Index.Empty());
	EXPECT_GT(mesh->Collision->GetLastUpdateBlocks(), 0);

	LevelMeshUpdates.Install(nullptr);
	mesh.reset();
}

TEST(DoomLevelMesh, AMovedCeilingRebuildsItsSectorOnceAFrame)
{
	const std::filesystem::path data(TARVEX_TEST_DATA_DIR);
	TARVEX_REQUIRE(std::filesystem::exists(data / "freedoom2.wad"), "Freedoom WADs not downloaded");
	testsupport::FEngineStart engine;
	FLevelLocals level;
	LoadFreedoom2Map01(engine, level);
	auto mesh = std::make_unique<DoomLevelMesh>(level);
	LevelMeshUpdates.Install(mesh.get());
	// A closed door: a sector whose ceiling meets its floor.
	Sector *door = nullptr;
	for (Sector &sec : level.sectors)
	{
		if (sec.linecount >= 4 && sec.ceilingplane.ZatPoint(0.0, 0.0) == sec.floorplane.ZatPoint(0.0, 0.0))
		{
			door = &sec;
			break;
		}
	}
	ASSERT_NE(door, nullptr);
	const int used[3] = {UsedOf(*mesh, LevelMesh::AllocVertices), UsedOf(*mesh, LevelMesh::AllocIndexes),
	                     UsedOf(*mesh, LevelMesh::AllocSurfaces)};

	// Notified without a change: rebuilt, and the allocators hold what they held.
	LevelMeshUpdates->NotifyCeilingHeightChanged(door);
	LevelMeshUpdates->NotifyCeilingHeightChanged(door);
	mesh->BeginFrame(level);
	EXPECT_GT(mesh->LastFrameStats.Sides, 0);
	EXPECT_GT(mesh->LastFrameStats.Flats, 0);
	EXPECT_EQ(UsedOf(*mesh, LevelMesh::AllocVertices), used[0]);
	EXPECT_EQ(UsedOf(*mesh, LevelMesh::AllocIndexes), used[1]);
	EXPECT_EQ(UsedOf(*mesh, LevelMesh::AllocSurfaces), used[2]);
	mesh->BeginFrame(level);
	EXPECT_EQ(mesh->LastFrameStats.Sides, 0);
	EXPECT_EQ(mesh->LastFrameStats.Flats, 0);

	// A light change alone rebuilds nothing; light then geometry in one frame rebuilds.
	LevelMeshUpdates->NotifySectorLightChanged(door);
	mesh->BeginFrame(level);
	EXPECT_EQ(mesh->LastFrameStats.Sides + mesh->LastFrameStats.Flats, 0);
	LevelMeshUpdates->NotifySectorLightChanged(door);
	LevelMeshUpdates->NotifyCeilingHeightChanged(door);
	LevelMeshUpdates->NotifySectorLightChanged(door);
	mesh->BeginFrame(level);
	EXPECT_GT(mesh->LastFrameStats.Flats, 0);

	// The door opens by 72: its ceiling is found 72 above its floor from below.
	const double floor = door->floorplane.ZatPoint(0.0, 0.0);
	door->ceilingplane.D += 72.0 / door->ceilingplane.negiC;
	const double ceiling = door->ceilingplane.ZatPoint(0.0, 0.0);
	ASSERT_NEAR(ceiling - floor, 72.0, 1e-6);
	LevelMeshUpdates->NotifyCeilingHeightChanged(door);
	mesh->BeginFrame(level);
	EXPECT_GT(mesh->LastFrameStats.Sides, 0);
	int ceilings = 0;
	for (unsigned s = 0; s < mesh->Mesh.Surfaces.Size(); s++)
	{
		const SurfaceOwner &owner = mesh->Owners[s];
		if (owner.Type != 4 || mesh->Mesh.Surfaces[s].VertexCount == 0 ||
		    level.subsectors[unsigned(owner.TypeIndex)].sector != door)
			continue;
		ceilings++;
		EXPECT_NEAR(mesh->Mesh.Surfaces[s].Bounds.BoxMax.Z, ceiling, 1e-3);
	}
	EXPECT_GT(ceilings, 0);
	// A ray straight up inside the door meets the new ceiling.
	double cx = 0, cy = 0;
	int n = 0;
	for (const Subsector &s : level.subsectors)
	{
		if (s.sector != door || s.numlines < 3) continue;
		for (uint32_t k = 0; k < s.numlines; k++)
		{
			cx += s.firstline[k].v1->fX();
			cy += s.firstline[k].v1->fY();
			n++;
		}
		break;
	}
	ASSERT_GT(n, 0);
	const FVector3 start{float(cx / n), float(cy / n), float(floor + 1.0)};
	const MeshSurface *hit = mesh->Trace(start, FVector3(0, 0, 1), 200.0f);
	ASSERT_NE(hit, nullptr);
	EXPECT_EQ(mesh->Owners[unsigned(mesh->SurfaceIndex(hit))].Type, 4);
	EXPECT_NEAR(hit->Bounds.BoxMax.Z, ceiling, 1e-3);

	EXPECT_FALSE(mesh->TraceSky(start, FVector3(0, 0, 1), 200.0f));
	// Up from under an open sky: the ceiling there is a sky surface, far above the plane (as far
	// as the sun's rays reach).
	const int sky = TextureService->SkyFlat();
	bool sawSky = false;
	for (const Subsector &s : level.subsectors)
	{
		if (s.sector == nullptr || s.numlines < 3 || s.sector->GetTexture(SECTOR_CEILING).GetIndex() != sky)
			continue;
		double x = 0, y = 0;
		for (uint32_t k = 0; k < s.numlines; k++)
		{
			x += s.firstline[k].v1->fX() / s.numlines;
			y += s.firstline[k].v1->fY() / s.numlines;
		}
		const FVector3 outdoors{float(x), float(y), float(s.sector->floorplane.ZatPoint(x, y) + 1.0)};
		EXPECT_TRUE(mesh->TraceSky(outdoors, FVector3(0, 0, 1), 65536.0f));
		sawSky = true;
		break;
	}
	EXPECT_TRUE(sawSky);

	// The game's own mesh of the level, and its statistics page while a plane moves and after.
	mesh.reset();
	FLevelLocals *savedLevel = CurrentLevel;
	CurrentLevel = &level;
	CreateLevelMesh(&level);
	ASSERT_NE(CurrentLevelMesh(&level), nullptr);
	EXPECT_FALSE(LevelMeshUpdates.IsNull());
	FStat *page = FStat::Find("levelmesh");
	ASSERT_NE(page, nullptr);
	LevelMeshUpdates->NotifyCeilingHeightChanged(door);
	LevelMeshBeginFrame(&level);
	const std::string moving = page->GetText().GetText();
	EXPECT_EQ(moving.rfind("Sides=", 0), 0u) << moving;
	EXPECT_EQ(moving.find("Sides=0,"), std::string::npos) << moving;
	LevelMeshBeginFrame(&level);
	EXPECT_EQ(std::string(page->GetText().GetText()), "Sides=0, flats=0, portals=0, dynlights=0");
	ASSERT_NE(FStat::Find("lightmap"), nullptr);
	EXPECT_EQ(std::string(FStat::Find("lightmap")->GetText().GetText()), "No lightmap");
	DestroyLevelMesh();
	EXPECT_TRUE(LevelMeshUpdates.IsNull());
	EXPECT_EQ(std::string(page->GetText().GetText()), "No level mesh");
	CurrentLevel = savedLevel;
	level.Thinkers.DestroyAllThinkers(false);
	level.FreeLevel(true);
	engine.Stop();
}

// One WAD a test, so that each stays short under the sanitizers.
class DoomLevelMeshMaps : public ::testing::TestWithParam<const char *>
{
};

TEST_P(DoomLevelMeshMaps, EveryMapHasItsWallsAndFlatsAsSurfaces)
{
	const std::filesystem::path data(TARVEX_TEST_DATA_DIR);
	testsupport::FEngineStart engine;
	engine.StartLevelServices();
	int maps = 0;
	{
		const char *file = GetParam();
		const std::string path = (data / file).string();
		TARVEX_REQUIRE(std::filesystem::exists(path), "Freedoom WADs not downloaded");
		ASSERT_TRUE(engine.Mount({path}));
		engine.ReadTextures();
		ClearLineTranslators();
		for (const std::string &label : maptest::MountedMapLabels())
		{
			SCOPED_TRACE(std::string(file) + " " + label);
			FLevelLocals level;
			level.MapName = label.c_str();
			{
				maptest::PrintCapture capture;
				level.SetupLevel(0, true);
			}
			// Every piece drawn by its routine into the recorder, as with a device that draws.
			RecordingDevice device;
			DFrameBuffer *savedDevice = RenderDevice;
			RenderDevice = &device;
			DoomLevelMesh mesh(level);

			// What each side and subsector got, from the owners.
			std::vector<int> middles(level.sides.Size()), floors(level.subsectors.Size()),
			    ceilings(level.subsectors.Size());
			for (int i = 0; i < mesh.Mesh.IndexCount; i += 3)
			{
				const int s = mesh.Mesh.SurfaceIndexes[unsigned(i / 3)];
				ASSERT_GE(s, 0);
				ASSERT_LT(unsigned(s), mesh.Mesh.Surfaces.Size());
				if (mesh.Mesh.Surfaces[unsigned(s)].FirstIndex != i)
					continue; // count each surface once, at its first triangle
				const SurfaceOwner &owner = mesh.Owners[unsigned(s)];
				if (owner.Type == 1)
					middles[size_t(owner.TypeIndex)]++;
				else if (owner.Type == 5)
					floors[size_t(owner.TypeIndex)]++;
				else if (owner.Type == 4)
					ceilings[size_t(owner.TypeIndex)]++;
			}
			int missing = 0;
			for (const Line &line : level.lines)
			{
				const Side *side = line.sidedef[0];
				if (line.sidedef[1] != nullptr || side == nullptr || side->sector == nullptr) continue;
				const int index = side->GetTexture(SIDE_MID).GetIndex();
				FGameTexture *texture = index > 0 ? TexMan.GetGameTexture(index) : nullptr;
				const Sector *sec = side->sector;
				const double height = sec->ceilingplane.ZatPoint(line.v1) -
				                      sec->floorplane.ZatPoint(line.v1) +
				                      sec->ceilingplane.ZatPoint(line.v2) - sec->floorplane.ZatPoint(line.v2);
				const bool drawn = texture != nullptr && texture->TexelWidth > 0 && height > 0;
				missing += drawn != (middles[size_t(side->Index())] == 1);
			}
			EXPECT_EQ(missing, 0);
			missing = 0;
			for (const Subsector &sub : level.subsectors)
			{
				const int expected = sub.numlines >= 3 ? 1 : 0;
				missing +=
				    floors[size_t(sub.Index())] != expected || ceilings[size_t(sub.Index())] != expected;
			}
			EXPECT_EQ(missing, 0);

			const ObjCheck obj = ExportAndRead(mesh);
			EXPECT_EQ(obj.BadIndex, 0u);
			EXPECT_EQ(obj.OutOfRange, 0u);
			EXPECT_EQ(obj.Faces, unsigned(mesh.Mesh.IndexCount / 3));
			for (int a = 0; a < LevelMesh::AllocatorCount; a++)
			{
				EXPECT_LE(2 * mesh.Allocators[a].GetUsed(), mesh.Allocators[a].GetTotal() + 24)
				    << "allocator " << a;
			}
			// Every sector moved at once rebuilds every flat and every side it has: the
			// allocators then hold what they held, no more, and the surfaces are all there again.
			int used[LevelMesh::AllocatorCount];
			for (int a = 0; a < LevelMesh::AllocatorCount; a++)
				used[a] = mesh.Allocators[a].GetUsed();
			auto liveTriangles = [&mesh]
			{
				int live = 0;
				for (int i = 0; i + 2 < mesh.Mesh.IndexCount; i += 3)
					live += mesh.Mesh.Indexes[unsigned(i)] != mesh.Mesh.Indexes[unsigned(i + 1)];
				return live;
			};
			const int triangles = liveTriangles();
			for (Sector &sector : level.sectors)
				mesh.FloorHeightChanged(&sector);
			mesh.BeginFrame(level);
			for (int a = 0; a < LevelMesh::AllocatorCount; a++)
				EXPECT_EQ(mesh.Allocators[a].GetUsed(), used[a]) << "allocator " << a << " after the rebuild";
			EXPECT_EQ(liveTriangles(), triangles) << "the same triangles, rebuilt";
			EXPECT_EQ(ExportAndRead(mesh).BadIndex, 0u);
			RenderDevice = savedDevice;
			level.Thinkers.DestroyAllThinkers(false);
			level.FreeLevel(true);
			maps++;
		}
	}
	engine.Stop();
	EXPECT_GE(maps, 32);
}

INSTANTIATE_TEST_SUITE_P(Freedoom, DoomLevelMeshMaps,
                         ::testing::Values("freedoom1.wad", "freedoom2.wad", "freedm.wad"));

namespace
{
	// A texel value of its own for every channel of every tile's texel.
	uint16_t PatternTexel(int tile, int x, int y, int channel)
	{
		return uint16_t((tile * 131 + x * 7 + y * 3 + channel) & 0x3bff);
	}

	uint16_t AtlasTexel(const LevelMesh &mesh, const AtlasTile &tile, int x, int y, int channel)
	{
		const size_t page = size_t(mesh.AtlasPageSize);
		const size_t at =
		    ((size_t(tile.AtlasPage) * page + size_t(tile.Y + y)) * page + size_t(tile.X + x)) * 4;
		return mesh.AtlasPixels[unsigned(at + size_t(channel))];
	}
} // namespace

namespace
{
	// Freedoom 2's MAP01 with lightmaps, and its mesh.
	std::unique_ptr<DoomLevelMesh> LightmappedMap01(testsupport::FEngineStart &engine, FLevelLocals &level)
	{
		LoadFreedoom2Map01(engine, level);
		level.lightmapsEnabled = 1;
		return std::make_unique<DoomLevelMesh>(level);
	}

	// The LIGHTMAP lump the mesh would be saved as, read back.
	LightmapLumpData LumpOf(const DoomLevelMesh &mesh)
	{
		const std::vector<uint8_t> stream = CompressLightmapLump(BuildLightmapLumpData(mesh));
		LightmapLumpData lump;
		EXPECT_TRUE(ReadLightmapLump(stream.data(), stream.size(), lump));
		return lump;
	}
} // namespace

TEST(DoomLevelMesh, LightmapLumpTilesKeepTheirSizeAxesAndTexels)
{
	const std::filesystem::path data(TARVEX_TEST_DATA_DIR);
	TARVEX_REQUIRE(std::filesystem::exists(data / "freedoom2.wad"), "Freedoom WADs not downloaded");
	testsupport::FEngineStart engine;
	FLevelLocals level;
	// A baked mesh stands in for the baker: every tile gets texels of its own.
	auto baked = LightmappedMap01(engine, level);
	ASSERT_GT(baked->Tiles.Size(), 100u);
	const size_t page = size_t(baked->AtlasPageSize);
	baked->AtlasPixels.Resize(unsigned(page * page * size_t(baked->AtlasPageCount) * 4));
	for (unsigned t = 0; t < baked->Tiles.Size(); t++)
	{
		const AtlasTile &tile = baked->Tiles[t];
		for (int y = 0; y < tile.Height; y++)
			for (int x = 0; x < tile.Width; x++)
				for (int c = 0; c < 4; c++)
				{
					const size_t at =
					    ((size_t(tile.AtlasPage) * page + size_t(tile.Y + y)) * page + size_t(tile.X + x)) *
					    4;
					baked->AtlasPixels[unsigned(at + size_t(c))] = PatternTexel(int(t), x, y, c);
				}
	}
	LightmapLumpData lump = LumpOf(*baked);
	ASSERT_EQ(lump.Tiles.Size(), baked->Tiles.Size());

	// The first tile's record is changed to name a side the level does not have, the second's to
	// be larger than a page: both are passed over and baked afresh.
	const int foreign = 0, oversized = 1;
	lump.Tiles[unsigned(foreign)].Index = level.sides.Size() + level.subsectors.Size() + 10;
	lump.Tiles[unsigned(oversized)].Width = uint16_t(baked->AtlasPageSize + 1);
	lump.Tiles[unsigned(oversized)].Height = 1;

	DoomLevelMesh loaded(level, &lump);
	ASSERT_EQ(loaded.Tiles.Size(), baked->Tiles.Size());
	EXPECT_EQ(loaded.LoadedLumpTiles, int(baked->Tiles.Size()) - 2);
	EXPECT_EQ(loaded.GetTileStats().TilesNeedingUpdate, 2);
	EXPECT_TRUE(loaded.Tiles[unsigned(foreign)].NeedsUpdate);
	EXPECT_TRUE(loaded.Tiles[unsigned(oversized)].NeedsUpdate);
	int wrongTexels = 0;
	for (unsigned t = 2; t < loaded.Tiles.Size(); t++)
	{
		const AtlasTile &from = baked->Tiles[t], &tile = loaded.Tiles[t];
		SCOPED_TRACE(t);
		ASSERT_FALSE(tile.NeedsUpdate);
		ASSERT_EQ(tile.Binding.TypeIndex, from.Binding.TypeIndex);
		ASSERT_EQ(tile.Width, from.Width);
		ASSERT_EQ(tile.Height, from.Height);
		ASSERT_EQ(tile.Transform.Origin, from.Transform.Origin);
		ASSERT_EQ(tile.Transform.AxisU, from.Transform.AxisU);
		ASSERT_EQ(tile.Transform.AxisV, from.Transform.AxisV);
		for (int y = 0; y < tile.Height; y++)
			for (int x = 0; x < tile.Width; x++)
			{
				for (int c = 0; c < 3; c++)
					wrongTexels += AtlasTexel(loaded, tile, x, y, c) != PatternTexel(int(t), x, y, c);
				wrongTexels += AtlasTexel(loaded, tile, x, y, 3) != 0x3C00; // alpha 1.0
			}
	}
	EXPECT_EQ(wrongTexels, 0);
	// The passed-over tiles' places stay black.
	const AtlasTile &fresh = loaded.Tiles[unsigned(foreign)];
	EXPECT_EQ(AtlasTexel(loaded, fresh, 0, 0, 0), 0);

	// The renderer's slot lists name each surface's tile.
	int wrongSlots = 0, slots = 0;
	for (unsigned s = 0; s < loaded.Mesh.Surfaces.Size(); s++)
	{
		const MeshSurface &surface = loaded.Mesh.Surfaces[s];
		const SurfaceOwner &owner = loaded.Owners[s];
		if (surface.VertexCount == 0 || surface.Tile < 0) continue;
		slots++;
		if (owner.Type == 2)
			wrongSlots += level.sides[unsigned(owner.TypeIndex)].lightmapTiles[0] != surface.Tile;
		else if (owner.Type == 1)
			wrongSlots += level.sides[unsigned(owner.TypeIndex)].lightmapTiles[1] != surface.Tile;
		else if (owner.Type == 3)
			wrongSlots += level.sides[unsigned(owner.TypeIndex)].lightmapTiles[3] != surface.Tile;
		else if (owner.Type == 5)
			wrongSlots += level.subsectors[unsigned(owner.TypeIndex)].lightmapTilesFloor[0] != surface.Tile;
		else if (owner.Type == 4)
			wrongSlots += level.subsectors[unsigned(owner.TypeIndex)].lightmapTilesCeiling[0] != surface.Tile;
	}
	EXPECT_GT(slots, 100);
	EXPECT_EQ(wrongSlots, 0);

	// Saved again, the loaded texels go out as they came in.
	const std::vector<uint8_t> again = BuildLightmapLumpData(loaded);
	LightmapLumpData reread;
	const std::vector<uint8_t> againStream = CompressLightmapLump(again);
	ASSERT_TRUE(ReadLightmapLump(againStream.data(), againStream.size(), reread));
	ASSERT_EQ(reread.Tiles.Size(), loaded.Tiles.Size());
	const LightmapLumpTile &third = reread.Tiles[2];
	EXPECT_EQ(reread.Pixels[third.PixelOffset], PatternTexel(2, 0, 0, 0));

	// The script natives act on the game's own mesh of the level.
	FLevelLocals *savedLevel = CurrentLevel;
	CurrentLevel = &level;
	CreateLevelMesh(&level);
	DoomLevelMesh *current = CurrentLevelMesh(&level);
	ASSERT_NE(current, nullptr);
	if (NativeFunctionTable.Size() == 0) InitNativeTables();
	auto native = [](const char *name)
	{
		for (const AFuncDesc &d : NativeFunctionTable)
			if (strcasecmp(d.ClassName, "_Lightmap") == 0 && strcasecmp(d.FuncName, name) == 0)
				return *d.VMPointer;
		return static_cast<VMFunction *>(nullptr);
	};
	ASSERT_NE(native("SetSunColor"), nullptr);
	ASSERT_NE(native("SetSunDirection"), nullptr);
	ASSERT_NE(native("Invalidate"), nullptr);
	VMValue color[3] = {VMValue(1.0), VMValue(0.5), VMValue(0.25)};
	VMCall(native("SetSunColor"), color, 3, nullptr, 0);
	EXPECT_EQ(current->SunColor, FVector3(1.0f, 0.5f, 0.25f));
	EXPECT_EQ(level.lightmapSunColor[1], 0.5f);
	// A quarter turn about the vertical and 30 degrees up: (-cos 90 cos 30, -sin 90 cos 30, sin 30).
	VMValue angles[2] = {VMValue(90.0), VMValue(30.0)};
	VMCall(native("SetSunDirection"), angles, 2, nullptr, 0);
	EXPECT_NEAR(current->SunDirection.X, 0.0f, 1e-4f);
	EXPECT_NEAR(current->SunDirection.Y, -0.8660254f, 1e-4f);
	EXPECT_NEAR(current->SunDirection.Z, 0.5f, 1e-4f);
	EXPECT_EQ(level.lightmapSunDirection[2], current->SunDirection.Z);
	for (AtlasTile &tile : current->Tiles)
		tile.NeedsUpdate = false;
	VMCall(native("Invalidate"), nullptr, 0, nullptr, 0);
	EXPECT_EQ(current->GetTileStats().TilesNeedingUpdate, int(current->Tiles.Size()));
	DestroyLevelMesh();
	// Between levels they do nothing.
	VMCall(native("Invalidate"), nullptr, 0, nullptr, 0);
	VMCall(native("SetSunColor"), color, 3, nullptr, 0);
	CurrentLevel = savedLevel;

	baked.reset();
	level.Thinkers.DestroyAllThinkers(false);
	level.FreeLevel(true);
	engine.Stop();
}

// A lump built for other geometry: its tiles for this level's surfaces came out empty. Each one
// is named, up to a hundred, while developer is on; a mismatch warning follows either way.
TEST(DoomLevelMesh, EmptyLumpTilesAreReportedAsAStaleLightmap)
{
	const std::filesystem::path data(TARVEX_TEST_DATA_DIR);
	TARVEX_REQUIRE(std::filesystem::exists(data / "freedoom2.wad"), "Freedoom WADs not downloaded");
	testsupport::FEngineStart engine;
	FLevelLocals level;
	auto baked = LightmappedMap01(engine, level);
	ASSERT_GT(baked->Tiles.Size(), 150u);
	LightmapLumpData lump = LumpOf(*baked);
	ASSERT_EQ(lump.Tiles.Size(), baked->Tiles.Size());
	for (unsigned t = 0; t < 150; t++)
		lump.Tiles[t].Width = 0;

	const int savedDeveloper = DeveloperLevel;
	for (int developer : {1, 0})
	{
		SCOPED_TRACE(developer);
		DeveloperLevel = developer;
		maptest::PrintCapture capture;
		DoomLevelMesh loaded(level, &lump);
		const std::string &out = capture.Output();
		EXPECT_EQ(loaded.LoadedLumpTiles, int(baked->Tiles.Size()) - 150);
		EXPECT_EQ(testsupport::CountInOutput(out, "Invalid lightmap tile found (type = "),
		          developer ? 100u : 0u);
		EXPECT_EQ(testsupport::CountInOutput(out,
		                                     "Pre-calculated LIGHTMAP surfaces do not match current level "
		                                     "surfaces"),
		          1u)
		    << out;
		EXPECT_EQ(out.find("Restart this level with 'developer 1'") != std::string::npos, developer == 0)
		    << out;
	}
	DeveloperLevel = savedDeveloper;
	baked.reset();
	level.Thinkers.DestroyAllThinkers(false);
	level.FreeLevel(true);
	engine.Stop();
}

namespace
{
	// A light of the level standing at `at`, linked to what it reaches; its values live with the
	// caller, as a light actor's do.
	struct TestLight
	{
		int32_t Args[5] = {255, 128, 64, 64, 0};
		int32_t Flags = 0;
		FLightSource *Light = nullptr;

		TestLight(FLevelLocals &level, const DVector3 &at, int32_t flags) : Flags(flags)
		{
			Light = NewLightSource(&level);
			Light->Args = Args;
			Light->LightFlags = &Flags;
			Light->Active = true;
			Place(level, at);
		}
		void Place(FLevelLocals &level, const DVector3 &at)
		{
			Light->Pos = at;
			Subsector *sub = level.FindRenderSubsectorAt(ToFixed(at.X), ToFixed(at.Y));
			Light->Sector = sub != nullptr ? sub->sector : nullptr;
			Light->CurrentRadius = float(Args[LIGHTARG_INTENSITY]);
			Light->LinkRadius = 2 * Light->CurrentRadius;
			Light->LinkToWorld();
		}
		~TestLight()
		{
			Light->UnlinkAll();
			Light->Release();
		}
	};

	// The lights a surface's list names, in order.
	std::vector<int> ListOf(const DoomLevelMesh &mesh, const MeshSurface &surface)
	{
		std::vector<int> list;
		for (int i = 0; i < surface.LightListCount; i++)
			list.push_back(mesh.Mesh.LightIndexes[unsigned(surface.LightListStart + i)]);
		return list;
	}

	bool Reaches(const FLightSource *light, const void *target)
	{
		for (const FLightNode *node = light->TouchingSides; node != nullptr; node = node->lightNext)
			if (node->target == target) return true;
		for (const FLightNode *node = light->TouchingSections; node != nullptr; node = node->lightNext)
			if (node->target == target) return true;
		return false;
	}

	// What a surface was made from, whose light links its list comes from.
	const void *LinkTargetOf(FLevelLocals &level, const SurfaceOwner &owner)
	{
		if (owner.Type >= 1 && owner.Type <= 3) return &level.sides[unsigned(owner.TypeIndex)];
		if (owner.Type >= 4) return level.subsectors[unsigned(owner.TypeIndex)].section;
		return nullptr;
	}
} // namespace

// The lights marked for baking are listed on every surface whose side or section they reach, in
// the order of its links, as entries that hold where they stand, how far they reach and their
// colour; a light that is not baked is in no list but in the frame's dynamic light data.
TEST_F(DoomLevelMeshOnMap01, BakedLightsAreListedOnTheSurfacesTheyReachAndOthersAreFrameLights)
{
	const int lightsBefore = CountLightSources(&level);
	DVector3 at = level.playerstarts[0].pos;
	Subsector *start = level.FindRenderSubsectorAt(ToFixed(at.X), ToFixed(at.Y));
	ASSERT_NE(start, nullptr);
	at.Z = start->sector->floorplane.ZatPoint(DVector2(at.X, at.Y)) + 40;
	{
		TestLight baked(level, at, 0x200), second(level, at + DVector3(16, 0, 0), 0x200), plain(level, at, 0);
		baked.Args[LIGHTARG_INTENSITY] = 100;
		baked.Place(level, at);
		ASSERT_NE(baked.Light->TouchingSides, nullptr) << "the start is near a wall";
		DoomLevelMesh mesh(level);

		const int first = baked.Light->LevelMeshGroups[0][0] - 1,
		          other = second.Light->LevelMeshGroups[0][0] - 1;
		ASSERT_GE(first, 0);
		ASSERT_GE(other, 0);
		EXPECT_EQ(plain.Light->LevelMeshGroups[0][0], 0) << "a light not baked gets no entry";
		const MeshLight &entry = mesh.Mesh.Lights[unsigned(first)];
		EXPECT_EQ(entry.Position, FVector3(float(at.X), float(at.Y), float(at.Z)));
		EXPECT_EQ(entry.Radius, 200.0f) << "twice the light's radius";
		EXPECT_EQ(entry.Color, FVector3(1.0f, 128.0f / 255.0f, 64.0f / 255.0f));
		EXPECT_EQ(entry.Intensity, 1.0f) << "without an owner";
		EXPECT_EQ(entry.SpotInnerCos, -1.0f);
		EXPECT_EQ(entry.SpotOuterCos, -1.0f);

		int reached = 0, wrong = 0;
		for (unsigned s = 0; s < mesh.Mesh.Surfaces.Size(); s++)
		{
			const MeshSurface &surface = mesh.Mesh.Surfaces[s];
			if (surface.VertexCount == 0) continue;
			const void *target = LinkTargetOf(level, mesh.Owners[s]);
			if (target == nullptr) continue;
			std::vector<int> expected;
			const FLightNode *head = mesh.Owners[s].Type >= 4
			                             ? static_cast<const FLevelSection *>(target)->lighthead
			                             : static_cast<const Side *>(target)->lighthead;
			for (const FLightNode *node = head; node != nullptr; node = node->targetNext)
			{
				if (node->light == baked.Light) expected.push_back(first);
				if (node->light == second.Light) expected.push_back(other);
			}
			if (Reaches(baked.Light, target)) reached++;
			wrong += ListOf(mesh, surface) != expected;
			wrong += Reaches(baked.Light, target) !=
			         (std::find(expected.begin(), expected.end(), first) != expected.end());
		}
		EXPECT_GT(reached, 2) << "walls and the floor and ceiling around the start";
		EXPECT_EQ(wrong, 0);

		// The plain light is the frame's only dynamic light besides the map's own: one light of
		// four entries in the first list.
		const MeshDynLightEntry &header = mesh.Mesh.DynLights[0];
		EXPECT_EQ(header.Values[0], 0.0f);
		EXPECT_EQ(header.Values[1], float(4 * (lightsBefore + 1)));
		EXPECT_EQ(header.Values[3], header.Values[1]);
		EXPECT_EQ(mesh.LastFrameStats.DynLights, lightsBefore + 1);
		EXPECT_EQ(mesh.Mesh.DynLights[1].Values[0], float(at.X)) << "the newest light comes first";

		// A frame refills the baked lights' entries from where they stand now.
		baked.Light->Active = false;
		mesh.BeginFrame(level);
		EXPECT_EQ(mesh.Mesh.Lights[unsigned(first)].Radius, 0.0f) << "a light switched off reaches nothing";
	}
}

// A light that lights no walls (flag 0x100) lights none of the mesh either: it stays out of the
// frame's dynamic light data, which holds the plain light beside it.
TEST_F(DoomLevelMeshOnMap01, ALightThatLightsNoWallsIsNoFrameLight)
{
	const int lightsBefore = CountLightSources(&level);
	DVector3 at = level.playerstarts[0].pos;
	Subsector *start = level.FindRenderSubsectorAt(ToFixed(at.X), ToFixed(at.Y));
	ASSERT_NE(start, nullptr);
	at.Z = start->sector->floorplane.ZatPoint(DVector2(at.X, at.Y)) + 40;
	TestLight actorsOnly(level, at + DVector3(8, 0, 0), 0x100), plain(level, at, 0);
	DoomLevelMesh mesh(level);
	const MeshDynLightEntry &header = mesh.Mesh.DynLights[0];
	EXPECT_EQ(header.Values[1], float(4 * (lightsBefore + 1)));
	EXPECT_EQ(mesh.LastFrameStats.DynLights, lightsBefore + 1);
	for (int e = 1; e < 1 + int(header.Values[3]); e += 4)
		EXPECT_NE(mesh.Mesh.DynLights[unsigned(e)].Values[0], float(at.X + 8)) << "entry " << e;
	EXPECT_EQ(mesh.Mesh.DynLights[1].Values[0], float(at.X)) << "the plain light";
}

// A light seen from five portal groups gets an entry for each of its first four and is left out
// of the fifth's lists; asking again for a group it has gives the same entry.
TEST(DoomLevelMesh, ALightHasEntriesForFourPortalGroupsAtMost)
{
	FLevelLocals level;
	int32_t args[5] = {255, 255, 255, 32, 0}, flags = 0x200;
	FLightSource *light = NewLightSource(&level);
	light->Args = args;
	light->LightFlags = &flags;
	DoomLevelMesh mesh(level);
	std::vector<int> entries;
	for (int group = 1; group <= 5; group++)
		entries.push_back(mesh.GetLightIndex(light, group));
	EXPECT_EQ(entries[4], -1);
	for (int i = 0; i < 4; i++)
		for (int j = 0; j < i; j++)
			EXPECT_NE(entries[size_t(i)], entries[size_t(j)]);
	EXPECT_EQ(mesh.GetLightIndex(light, 3), entries[2]);
	EXPECT_EQ(mesh.Allocators[LevelMesh::AllocLights].GetUsed(), 4);
	light->Release();
}

// The frame's dynamic lights behind their header: what does not fit the 200000 entries is cut
// from the third list first, then the second, then the first, a whole light (four entries) at a
// time, and the header's last value counts the entries written.
TEST(DoomLevelMesh, DynamicLightsBeyondTheBufferShortenTheThirdListFirst)
{
	FLevelLocals level;
	DoomLevelMesh mesh(level);
	ASSERT_EQ(mesh.Mesh.DynLights.Size(), 200000u);
	struct Case
	{
		int Lights[3];
		int Kept[3];
	};
	const Case cases[] = {
	    {{10, 20, 30}, {10, 20, 30}},
	    {{0, 0, 50000}, {0, 0, 49999}},
	    {{20000, 20000, 20000}, {20000, 20000, 9999}},
	    {{30000, 30000, 0}, {30000, 19999, 0}},
	    {{60000, 1, 1}, {49999, 0, 0}},
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(testing::Message() << c.Lights[0] << " " << c.Lights[1] << " " << c.Lights[2]);
		FDynLightData lights;
		for (int list = 0; list < 3; list++)
			for (int i = 0; i < c.Lights[list]; i++)
				for (int f = 0; f < 16; f++)
					lights.arrays[list].push_back(float(list * 1000000 + i * 16 + f));
		mesh.DirtyRanges.DynLight.Clear();
		const int written = mesh.WriteDynLights(lights);
		const int a = 4 * c.Kept[0], b = 4 * c.Kept[1], d = 4 * c.Kept[2];
		EXPECT_EQ(written, a + b + d);
		EXPECT_LE(written, 199999);
		const MeshDynLightEntry &header = mesh.Mesh.DynLights[0];
		EXPECT_EQ(header.Values[1], float(a));
		EXPECT_EQ(header.Values[2], float(a + b));
		EXPECT_EQ(header.Values[3], float(a + b + d));
		ASSERT_EQ(mesh.DirtyRanges.DynLight.Size(), 1u);
		EXPECT_EQ(mesh.DirtyRanges.DynLight[0].End, written + 1);
		// Each list's first kept value where its start says.
		for (int list = 0; list < 3; list++)
		{
			if (c.Kept[list] == 0) continue;
			EXPECT_EQ(mesh.Mesh.DynLights[unsigned(1 + int(header.Values[list]))].Values[0],
			          float(list * 1000000));
		}
	}
}

// A baked light that comes into the level after the mesh is built (lights link at their first
// tic) is listed at the next frame, and the tiles it reaches are baked again; one that moves away
// leaves the lists of what it no longer reaches, and their tiles are baked again too.
TEST_F(DoomLevelMeshOnMap01, ALightComingOrMovingChangesTheListsAndTheTilesToBake)
{
	level.lightmapsEnabled = 1;
	{
		DoomLevelMesh mesh(level);
		mesh.BeginFrame(level);
		for (AtlasTile &tile : mesh.Tiles)
			tile.NeedsUpdate = false;
		DVector3 at = level.playerstarts[0].pos;
		Subsector *start = level.FindRenderSubsectorAt(ToFixed(at.X), ToFixed(at.Y));
		ASSERT_NE(start, nullptr);
		at.Z = start->sector->floorplane.ZatPoint(DVector2(at.X, at.Y)) + 40;
		TestLight light(level, at, 0x200);
		const int entry = 0;
		auto listed = [&](unsigned s)
		{
			const std::vector<int> list = ListOf(mesh, mesh.Mesh.Surfaces[s]);
			return std::find(list.begin(), list.end(), light.Light->LevelMeshGroups[entry][0] - 1) !=
			       list.end();
		};
		auto check = [&](const char *when)
		{
			SCOPED_TRACE(when);
			int reached = 0, wrong = 0, withTiles = 0, marked = 0;
			for (unsigned s = 0; s < mesh.Mesh.Surfaces.Size(); s++)
			{
				const MeshSurface &surface = mesh.Mesh.Surfaces[s];
				const void *target = LinkTargetOf(level, mesh.Owners[s]);
				if (surface.VertexCount == 0 || target == nullptr) continue;
				const bool reaches = Reaches(light.Light, target);
				reached += reaches;
				wrong += listed(s) != reaches;
				if (surface.Tile < 0 || !reaches) continue;
				withTiles++;
				marked += mesh.Tiles[unsigned(surface.Tile)].NeedsUpdate;
			}
			EXPECT_GT(reached, 2);
			EXPECT_EQ(wrong, 0);
			EXPECT_GT(withTiles, 0);
			EXPECT_EQ(marked, withTiles) << "every tile the light reaches is to be baked";
			return reached;
		};
		mesh.BeginFrame(level);
		const int firstReached = check("after it came");
		const int baking = mesh.GetTileStats().TilesNeedingUpdate;
		EXPECT_GT(baking, 0);
		EXPECT_LT(baking, int(mesh.Tiles.Size()) / 4) << "only what it reaches";

		// A quiet frame changes nothing.
		for (AtlasTile &tile : mesh.Tiles)
			tile.NeedsUpdate = false;
		mesh.BeginFrame(level);
		EXPECT_EQ(mesh.GetTileStats().TilesNeedingUpdate, 0);

		// Moved far away: what it reached before is to be baked again without it.
		std::vector<unsigned> before;
		for (unsigned s = 0; s < mesh.Mesh.Surfaces.Size(); s++)
			if (mesh.Mesh.Surfaces[s].VertexCount > 0 && listed(s)) before.push_back(s);
		ASSERT_EQ(int(before.size()), firstReached);
		const DVector2 far = level.vertexes[0].p;
		light.Place(level, DVector3(far.X + 8, far.Y + 8, at.Z));
		mesh.BeginFrame(level);
		int left = 0, rebaked = 0;
		for (unsigned s : before)
		{
			const void *target = LinkTargetOf(level, mesh.Owners[s]);
			if (Reaches(light.Light, target)) continue;
			left++;
			EXPECT_FALSE(listed(s)) << s;
			if (mesh.Mesh.Surfaces[s].Tile >= 0)
				rebaked += mesh.Tiles[unsigned(mesh.Mesh.Surfaces[s].Tile)].NeedsUpdate;
		}
		EXPECT_GT(left, 0);
		EXPECT_EQ(rebaked, left);
	}
}

// A baked light that lights otherwise without reaching anything new (switched off or on, given
// another colour or a smaller radius within its links, raised) keeps its lists, but the tiles of
// everything it reaches are to be baked again, and no other tile.
TEST_F(DoomLevelMeshOnMap01, ABakedLightSwitchedRecolouredOrResizedMarksTheTilesItReaches)
{
	level.lightmapsEnabled = 1;
	DVector3 at = level.playerstarts[0].pos;
	Subsector *start = level.FindRenderSubsectorAt(ToFixed(at.X), ToFixed(at.Y));
	ASSERT_NE(start, nullptr);
	at.Z = start->sector->floorplane.ZatPoint(DVector2(at.X, at.Y)) + 40;
	TestLight light(level, at, 0x200);
	DoomLevelMesh mesh(level);
	mesh.BeginFrame(level);
	const struct
	{
		const char *what;
		std::function<void()> change;
	} cases[] = {
	    {"switched off", [&] { light.Light->Active = false; }},
	    {"switched on", [&] { light.Light->Active = true; }},
	    {"recoloured", [&] { light.Args[LIGHTARG_GREEN] = 255; }},
	    {"a smaller radius", [&] { light.Light->CurrentRadius = 40; }},
	    {"raised", [&] { light.Light->Pos.Z += 8; }},
	};
	for (const auto &c : cases)
	{
		SCOPED_TRACE(c.what);
		for (AtlasTile &tile : mesh.Tiles)
			tile.NeedsUpdate = false;
		mesh.BeginFrame(level);
		ASSERT_EQ(mesh.GetTileStats().TilesNeedingUpdate, 0) << "a quiet frame bakes nothing";
		c.change();
		mesh.BeginFrame(level);
		int reached = 0, wrong = 0;
		for (unsigned s = 0; s < mesh.Mesh.Surfaces.Size(); s++)
		{
			const MeshSurface &surface = mesh.Mesh.Surfaces[s];
			const void *target = LinkTargetOf(level, mesh.Owners[s]);
			if (surface.VertexCount == 0 || surface.Tile < 0 || target == nullptr) continue;
			const bool reaches = Reaches(light.Light, target);
			reached += reaches;
			wrong += mesh.Tiles[unsigned(surface.Tile)].NeedsUpdate != reaches;
		}
		EXPECT_GT(reached, 2) << "walls and the floor and ceiling around the start";
		EXPECT_EQ(wrong, 0);
	}
}

// The tiles of a sector that asks for its lightmap to be baked again as its lights change
// (sector flag 0x8000) update with the lights, its walls' and its floors' alike; the others not.
TEST_F(DoomLevelMeshOnMap01, TheTilesOfASectorThatAsksToUpdateWithItsLightsAreMarkedSo)
{
	level.lightmapsEnabled = 1;
	Sector &asking = level.sectors[0];
	asking.Flags |= SECF_LMDYNAMIC;
	{
		DoomLevelMesh mesh(level);
		int wrong = 0, marked = 0;
		for (unsigned s = 0; s < mesh.Mesh.Surfaces.Size(); s++)
		{
			const MeshSurface &surface = mesh.Mesh.Surfaces[s];
			const SurfaceOwner &owner = mesh.Owners[s];
			if (surface.VertexCount == 0 || surface.Tile < 0 || owner.ControlSector >= 0) continue;
			const Sector *sector = owner.Type >= 4 ? level.subsectors[unsigned(owner.TypeIndex)].sector
			                                       : level.sides[unsigned(owner.TypeIndex)].sector;
			const uint8_t update = mesh.Tiles[unsigned(surface.Tile)].AlwaysUpdate;
			wrong += update != (sector == &asking ? 1 : 0);
			marked += update == 1;
		}
		EXPECT_GT(marked, 2);
		EXPECT_EQ(wrong, 0);
	}
	asking.Flags &= ~SECF_LMDYNAMIC;
}

namespace
{
	// MAP01 with the recording device in place of whatever device there was.
	class DoomLevelMeshRecordedOnMap01 : public DoomLevelMeshOnMap01
	{
	protected:
		void SetUp() override
		{
			DoomLevelMeshOnMap01::SetUp();
			// Made once the screen's CVars exist, which a device's size reads.
			owned = std::make_unique<RecordingDevice>();
			saved = RenderDevice;
			RenderDevice = owned.get();
		}
		void TearDown() override
		{
			RenderDevice = saved;
			DoomLevelMeshOnMap01::TearDown();
		}
		std::unique_ptr<RecordingDevice> owned;
		RecordingDevice &device() { return *owned; }
		DFrameBuffer *saved = nullptr;
	};

	bool Live(const DoomLevelMesh &mesh, unsigned s)
	{
		return mesh.Mesh.Surfaces[s].VertexCount > 0;
	}

	// Per draw list, the indexes of its live surfaces and the indexes its ranges hold over all
	// pipelines, each sorted.
	void CheckDrawLists(const DoomLevelMesh &mesh)
	{
		std::vector<uint32_t> expected[4], got[4];
		for (unsigned s = 0; s < mesh.Mesh.Surfaces.Size(); s++)
		{
			if (!Live(mesh, s)) continue;
			const int list = mesh.SurfaceDrawList[s];
			ASSERT_GE(list, 0);
			ASSERT_LE(list, 3);
			const MeshSurface &surface = mesh.Mesh.Surfaces[s];
			for (int i = 0; i < surface.IndexCount; i++)
				expected[list].push_back(mesh.Mesh.Indexes[unsigned(surface.FirstIndex + i)]);
		}
		for (int list = 0; list < 4; list++)
		{
			for (const auto &[pipeline, ranges] : mesh.DrawList[list])
				for (const MeshRange &range : ranges)
					for (int i = range.Start; i < range.End; i++)
						got[list].push_back(mesh.Mesh.DrawIndexes[unsigned(i)]);
			std::sort(expected[list].begin(), expected[list].end());
			std::sort(got[list].begin(), got[list].end());
			EXPECT_EQ(got[list].size(), expected[list].size()) << "list " << list;
			EXPECT_TRUE(got[list] == expected[list]) << "list " << list;
		}
	}
} // namespace

// Every piece drawn by its own routine: each vertex names a uniform entry of its surface's run
// whose material is the device's material of the surface's texture; surfaces that show no
// texture (portals, the sky) have none.
TEST_F(DoomLevelMeshRecordedOnMap01, EverySurfaceNamesAUniformEntryWithItsPiecesMaterial)
{
	DoomLevelMesh mesh(level);
	int recorded = 0, wrong = 0;
	for (unsigned s = 0; s < mesh.Mesh.Surfaces.Size(); s++)
	{
		if (!Live(mesh, s)) continue;
		const MeshSurface &surface = mesh.Mesh.Surfaces[s];
		const MeshRange &run = mesh.SurfaceUniforms[s];
		ASSERT_LT(run.Start, run.End);
		ASSERT_LE(run.End, int(mesh.Mesh.Uniforms.Size()));
		FMaterial *material = surface.Sky || mesh.Owners[s].Type == 0 || surface.Texture == nullptr
		                          ? nullptr
		                          : device().GetMaterial(surface.Texture, 0);
		for (int v = surface.FirstVertex; v < surface.FirstVertex + surface.VertexCount; v++)
		{
			const int u = mesh.Mesh.UniformIndexes[unsigned(v)];
			wrong += u < run.Start || u >= run.End;
			if (u >= run.Start && u < run.End) wrong += mesh.Mesh.Materials[unsigned(u)].Material != material;
		}
		recorded += material != nullptr;
		// The light uniforms are the uniform block's light values.
		const SurfaceUniforms &uniforms = mesh.Mesh.Uniforms[unsigned(run.Start)];
		const SurfaceLightUniforms &light = mesh.Mesh.LightUniforms[unsigned(run.Start)];
		wrong += light.LightLevel != uniforms.LightLevel || light.VertexColor[0] != uniforms.VertexColor[0];
	}
	EXPECT_EQ(wrong, 0);
	EXPECT_GT(recorded, 500);
	EXPECT_GT(device().Ids.size(), 1u) << "portals and opaque walls draw with pipelines of their own";
}

// The draw lists hold exactly the indexes of their surfaces, over all pipelines, when the mesh is
// made and after every sector was rebuilt; the rebuild gives every allocator back what it took.
TEST_F(DoomLevelMeshRecordedOnMap01, DrawListsHoldTheirSurfacesIndexesAndRebuildsFreeWhatTheyTook)
{
	DoomLevelMesh mesh(level);
	CheckDrawLists(mesh);
	for (int list = 0; list < 4; list++)
		for (const auto &[pipeline, ranges] : mesh.DrawList[list])
			EXPECT_EQ(ranges.Size(), 1u) << "list " << list << " pipeline " << pipeline << " is one block";
	int used[LevelMesh::AllocatorCount];
	for (int a = 0; a < LevelMesh::AllocatorCount; a++)
	{
		used[a] = mesh.Allocators[a].GetUsed();
		EXPECT_LE(2 * used[a], mesh.Allocators[a].GetTotal() + 24) << "allocator " << a;
	}
	for (Sector &sector : level.sectors)
		mesh.FloorHeightChanged(&sector);
	mesh.BeginFrame(level);
	EXPECT_GT(mesh.LastFrameStats.Sides, 0);
	for (int a = 0; a < LevelMesh::AllocatorCount; a++)
		EXPECT_EQ(mesh.Allocators[a].GetUsed(), used[a]) << "allocator " << a;
	CheckDrawLists(mesh);
}

// Where each kind of piece is filed: a one-sided wall in list 0, an upper or lower part in list 1,
// the sky above a sky sector's wall in list 2 as sky with no type, a floor of five segs as a fan
// of three triangles wound against its ceiling's.
TEST_F(DoomLevelMeshRecordedOnMap01, PiecesLandInTheirListsAndAFloorWindsAgainstItsCeiling)
{
	DoomLevelMesh mesh(level);
	std::map<int, std::set<int>> listsOfType;
	int skyWalls = 0;
	for (unsigned s = 0; s < mesh.Mesh.Surfaces.Size(); s++)
	{
		if (!Live(mesh, s)) continue;
		const SurfaceOwner &owner = mesh.Owners[s];
		const MeshSurface &surface = mesh.Mesh.Surfaces[s];
		if (owner.Type >= 1 && owner.Type <= 3 && owner.ControlSector < 0)
		{
			const Side &side = level.sides[unsigned(owner.TypeIndex)];
			const bool twoSided = side.linedef->sidedef[1] != nullptr;
			if (owner.Type == 1 && !twoSided)
			{
				EXPECT_EQ(mesh.SurfaceDrawList[s], 0) << "surface " << s;
			}
			if (owner.Type != 1)
			{
				EXPECT_EQ(mesh.SurfaceDrawList[s], 1) << "surface " << s;
			}
		}
		if (owner.Type == 0 && surface.Sky)
		{
			skyWalls++;
			EXPECT_EQ(mesh.SurfaceDrawList[s], 2);
			EXPECT_EQ(surface.Tile, -1);
		}
		listsOfType[owner.Type].insert(mesh.SurfaceDrawList[s]);
	}
	EXPECT_GT(skyWalls, 0) << "MAP01 starts outdoors";
	EXPECT_EQ(listsOfType[2], (std::set<int>{1}));
	EXPECT_EQ(listsOfType[3], (std::set<int>{1}));
	EXPECT_TRUE(listsOfType[1].count(0));

	// The surfaces of one subsector of five segs: its own floor and ceiling.
	const Subsector *five = nullptr;
	for (const Subsector &sub : level.subsectors)
		if (sub.numlines == 5 &&
		    sub.sector->GetTexture(SECTOR_CEILING).GetIndex() != TextureService->SkyFlat())
		{
			five = &sub;
			break;
		}
	ASSERT_NE(five, nullptr);
	auto normalZ = [&](const MeshSurface &surface)
	{
		// The first triangle's normal in world order (the vertices hold the height second).
		FVector3 p[3];
		for (int k = 0; k < 3; k++)
		{
			const MeshVertex &v = mesh.Mesh.Vertices[mesh.Mesh.Indexes[unsigned(surface.FirstIndex + k)]];
			p[k] = FVector3(v.x, v.y, v.z);
		}
		return (p[1] - p[0]).Cross(p[2] - p[0]).Z;
	};
	float floorZ = 0, ceilingZ = 0;
	int found = 0;
	for (unsigned s = 0; s < mesh.Mesh.Surfaces.Size(); s++)
	{
		const SurfaceOwner &owner = mesh.Owners[s];
		if (!Live(mesh, s) || owner.TypeIndex != five->Index() || owner.ControlSector >= 0 || owner.Type < 4)
			continue;
		const MeshSurface &surface = mesh.Mesh.Surfaces[s];
		EXPECT_EQ(surface.VertexCount, 5);
		EXPECT_EQ(surface.IndexCount, 9);
		(owner.Type == 5 ? floorZ : ceilingZ) = normalZ(surface);
		found++;
	}
	ASSERT_EQ(found, 2);
	EXPECT_NE(floorZ, 0.0f);
	EXPECT_LT(floorZ * ceilingZ, 0.0f) << "the floor winds the other way round";
}

// A light change rewrites the light uniforms of the sector's surfaces and nothing else; the
// portal walls are gathered at every frame from the sides that have them.
TEST_F(DoomLevelMeshRecordedOnMap01, ALightChangeRewritesOnlyLightUniformsAndPortalWallsAreGathered)
{
	auto mesh = std::make_unique<DoomLevelMesh>(level);
	LevelMeshUpdates.Install(mesh.get());
	mesh->BeginFrame(level);
	mesh->DirtyRanges.ClearAll();
	// A sector of walls and flats that are all drawn.
	Sector *room = &level.sectors[0];
	for (Sector &sec : level.sectors)
		if (sec.linecount >= 4 && sec.lightlevel >= 128)
		{
			room = &sec;
			break;
		}
	std::vector<unsigned> touched;
	for (unsigned s = 0; s < mesh->Mesh.Surfaces.Size(); s++)
	{
		const SurfaceOwner &owner = mesh->Owners[s];
		if (!Live(*mesh, s) || owner.ControlSector >= 0 || mesh->Mesh.Surfaces[s].Texture == nullptr)
			continue;
		if (owner.Type >= 4 && level.subsectors[unsigned(owner.TypeIndex)].sector == room)
			touched.push_back(s);
	}
	ASSERT_FALSE(touched.empty());
	std::vector<SurfaceUniforms> uniformsBefore;
	std::vector<float> lightBefore;
	for (unsigned s : touched)
	{
		uniformsBefore.push_back(mesh->Mesh.Uniforms[unsigned(mesh->SurfaceUniforms[s].Start)]);
		const SurfaceLightUniforms &light =
		    mesh->Mesh.LightUniforms[unsigned(mesh->SurfaceUniforms[s].Start)];
		// The light mode puts the level into LightLevel, or into the colour.
		lightBefore.push_back(light.VertexColor[0] + light.LightLevel);
	}
	room->lightlevel = int16_t(room->lightlevel / 2);
	// Every sector at once: no side or flat of the level is rebuilt for it.
	for (Sector &sec : level.sectors)
		LevelMeshUpdates->NotifySectorLightChanged(&sec);
	mesh->BeginFrame(level);
	EXPECT_EQ(mesh->LastFrameStats.Sides + mesh->LastFrameStats.Flats, 0);
	EXPECT_FALSE(mesh->DirtyRanges.LightUniforms.Empty());
	for (const MeshRangeSet *untouched :
	     {&mesh->DirtyRanges.Uniforms, &mesh->DirtyRanges.Vertex, &mesh->DirtyRanges.Index,
	      &mesh->DirtyRanges.Surface, &mesh->DirtyRanges.DrawIndex, &mesh->DirtyRanges.UniformIndexes})
		EXPECT_TRUE(untouched->Empty());
	int darker = 0;
	for (size_t k = 0; k < touched.size(); k++)
	{
		const int u = mesh->SurfaceUniforms[touched[k]].Start;
		EXPECT_EQ(std::memcmp(&mesh->Mesh.Uniforms[unsigned(u)], &uniformsBefore[k], sizeof(SurfaceUniforms)),
		          0);
		const SurfaceLightUniforms &light = mesh->Mesh.LightUniforms[unsigned(u)];
		darker += light.VertexColor[0] + light.LightLevel < lightBefore[k];
	}
	EXPECT_EQ(darker, int(touched.size()));

	// Every portal wall pointer is a wall of its side's list, made with a live surface of no type
	// in the portal list.
	ASSERT_FALSE(mesh->PortalWalls.empty());
	size_t walls = 0;
	for (int side : mesh->PortalWallSides)
		walls += mesh->SideInfo[size_t(side)].Walls.size();
	EXPECT_EQ(mesh->PortalWalls.size(), walls);
	for (const MeshPortalWall *wall : mesh->PortalWalls)
	{
		ASSERT_GE(wall->Surface, 0);
		const unsigned s = unsigned(wall->Surface);
		EXPECT_TRUE(Live(*mesh, s));
		EXPECT_EQ(mesh->Owners[s].Type, 0);
		EXPECT_EQ(mesh->SurfaceDrawList[s], 2);
		EXPECT_EQ(wall->Piece.seg->sidedef->Index(), mesh->Owners[s].TypeIndex);
		EXPECT_EQ(mesh->Mesh.Surfaces[s].Sky, wall->PortalKind < MeshPortalLineMirror);
	}
	LevelMeshUpdates.Install(nullptr);
	mesh.reset();
}

// A wall's decals are kept with its side as the wall processing places them: the side joins the
// decal sides once however often it is notified, its decals move with its wall when the ceiling
// they hang from rises, take its new light, and go when the side loses them.
TEST_F(DoomLevelMeshOnMap01, ASidesDecalsFollowItsRebuildsAndGoWithTheDecals)
{
	auto mesh = std::make_unique<DoomLevelMesh>(level);
	LevelMeshUpdates.Install(mesh.get());
	mesh->BeginFrame(level);
	EXPECT_TRUE(mesh->DecalSides.empty()) << "MAP01 starts without decals";

	// A one-sided wall hung from its ceiling, at least 64 high.
	Side *side = nullptr;
	for (Line &line : level.lines)
	{
		Side *front = line.sidedef[0];
		if (line.sidedef[1] != nullptr || front == nullptr || front->sector == nullptr ||
		    (line.flags & ML_DONTPEGBOTTOM) || front->GetTexture(SIDE_MID).GetIndex() <= 0 ||
		    front->sector->GetPlaneTexZ(SECTOR_CEILING) - front->sector->GetPlaneTexZ(SECTOR_FLOOR) < 64 ||
		    (line.v2->p - line.v1->p).Length() < 64)
			continue;
		side = front;
		break;
	}
	ASSERT_NE(side, nullptr);
	const int index = side->Index();
	Sector *room = side->sector;
	const double ceiling = room->GetPlaneTexZ(SECTOR_CEILING), floor = room->GetPlaneTexZ(SECTOR_FLOOR);

	std::vector<std::unique_ptr<DBaseDecal, void (*)(DBaseDecal *)>> decals;
	auto add = [&](double along)
	{
		decals.emplace_back(new DBaseDecal,
		                    [](DBaseDecal *d)
		                    {
			                    d->UnlinkFromSide();
			                    d->ObjectFlags |= OF_FreeAllowed;
			                    delete d;
		                    });
		DBaseDecal *d = decals.back().get();
		d->PicNum = side->GetTexture(SIDE_MID);
		d->ScaleX = d->ScaleY = 0.125;
		d->LeftDistance = along;
		// Its top 8 over the wall's middle, below the ceiling.
		d->WallZ = (ceiling + floor) / 2 + 8 - ceiling;
		d->RenderFlags = DECAL_RelativeMiddle;
		d->RenderStyle = LegacyRenderStyle(1);
		d->LinkToSide(side);
		LevelMeshUpdates->NotifySideDecalsChanged(side);
		return d;
	};
	const SideMeshInfo &info = mesh->SideInfo[size_t(index)];
	DBaseDecal *first = add(0.25);
	mesh->BeginFrame(level);
	EXPECT_EQ(mesh->LastFrameStats.Sides, 0) << "a decal changes none of the side's surfaces";
	ASSERT_EQ(mesh->DecalSides, std::vector<int>{index});
	ASSERT_EQ(info.Decals.size(), 1u);
	EXPECT_EQ(info.Decals[0].decal, first);
	DBaseDecal *second = add(0.5);
	LevelMeshUpdates->NotifySideDecalsChanged(side);
	mesh->BeginFrame(level);
	EXPECT_EQ(mesh->DecalSides, std::vector<int>{index}) << "the side is listed once";
	ASSERT_EQ(info.Decals.size(), 2u);
	EXPECT_EQ(info.Decals[1].decal, second);
	// Left-top corner's height.
	const float top = info.Decals[0].vertices[1][2];
	EXPECT_NEAR(top, (ceiling + floor) / 2 + 8, 0.01);

	// The ceiling rises 16: the wall is rebuilt and the decals hang 16 higher with it.
	// (A mover takes the texture's height along with the plane.)
	room->ceilingplane.D += 16.0 / room->ceilingplane.negiC;
	room->SetPlaneTexZ(SECTOR_CEILING, ceiling + 16);
	LevelMeshUpdates->NotifyCeilingHeightChanged(room);
	mesh->BeginFrame(level);
	EXPECT_GT(mesh->LastFrameStats.Sides, 0);
	ASSERT_EQ(info.Decals.size(), 2u);
	EXPECT_NEAR(info.Decals[0].vertices[1][2], top + 16, 0.01);

	// A light change alone rebuilds no surface; the decals take the wall's new light.
	const int before = info.Decals[0].lightlevel;
	room->SetLightLevel(room->GetLightLevel() >= 128 ? room->GetLightLevel() - 64
	                                                 : room->GetLightLevel() + 64);
	LevelMeshUpdates->NotifySectorLightChanged(room);
	mesh->BeginFrame(level);
	EXPECT_EQ(mesh->LastFrameStats.Sides + mesh->LastFrameStats.Flats, 0);
	ASSERT_EQ(info.Decals.size(), 2u);
	EXPECT_NE(info.Decals[0].lightlevel, before);
	EXPECT_EQ(info.Decals[0].lightlevel, side->GetLightLevel(false, room->GetLightLevel(), SIDE_MID));

	// Both gone: the side keeps its place in the list with nothing to draw.
	decals.clear();
	LevelMeshUpdates->NotifySideDecalsChanged(side);
	mesh->BeginFrame(level);
	EXPECT_TRUE(info.Decals.empty());
	EXPECT_EQ(mesh->DecalSides, std::vector<int>{index});
	ResetLevelMeshUpdater();
}

// The scene's adapter counts on the current mesh the nested views that walked the level and the
// portals it opened, which the frame's statistics show until the next frame starts anew.
TEST_F(DoomLevelMeshOnMap01, TheSceneCountsFallbackViewsAndOpenedPortalsOnTheCurrentMesh)
{
	ASSERT_NE(MeshSceneSource, nullptr);
	CreateLevelMesh(&level);
	DoomLevelMesh *mesh = CurrentLevelMesh(&level);
	ASSERT_NE(mesh, nullptr);
	LevelMeshBeginFrame(&level);
	MeshSceneSource->CountFallbackView(&level);
	MeshSceneSource->CountFallbackView(&level);
	MeshSceneSource->CountPortalsDrawn(&level, 3);
	EXPECT_EQ(mesh->FallbackViews, 2);
	EXPECT_EQ(mesh->LastFrameStats.Portals, 3);
	LevelMeshBeginFrame(&level);
	EXPECT_EQ(mesh->LastFrameStats.Portals, 0);
	// Another level's views count on no mesh.
	FLevelLocals other;
	MeshSceneSource->CountFallbackView(&other);
	EXPECT_EQ(mesh->FallbackViews, 2);
	DestroyLevelMesh();
}
