// The level mesh's console commands: the OBJ export, the lightmap tiles marked for baking, the
// LIGHTMAP lump saved into or deleted from the map's own WAD, the CPU ray structure's statistics
// and the surface under the console player's aim.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <strings.h>
#include <string>

#include "framework/console/dispatch.h"
#include "framework/filesystem/filesystem.h"
#include "framework/platform/framebuffer.h"
#include "framework/rendering/cpuaccelstruct.h"
#include "framework/textures/gametexture.h"
#include "framework/utility/engineerrors.h"
#include "framework/utility/printf.h"
#include "presentation/lightmaps/doomlevelmesh.h"
#include "presentation/lightmaps/lightmapfile.h"
#include "simulation/records/actor.h"
#include "simulation/records/gameglobals.h"
#include "simulation/records/levellocals.h"
#include "simulation/records/player.h"

namespace
{
	// The export and the surface query build a mesh the level lacks (a run without a window makes
	// none for a level without lightmaps); the lightmap commands act on the mesh the level has,
	// which one with lightmaps gets unless the run never draws.
	DoomLevelMesh *MeshOrComplain(bool build = true)
	{
		DoomLevelMesh *mesh = build ? LevelMeshBuiltOnDemand(CurrentLevel) : CurrentLevelMesh(CurrentLevel);
		if (mesh == nullptr) Printf("No level mesh. Perhaps your level has no lightmap loaded?\n");
		return mesh;
	}

	DoomLevelMesh *LightmapMeshOrComplain()
	{
		DoomLevelMesh *mesh = MeshOrComplain(false);
		if (mesh != nullptr && !CurrentLevel->lightmapsEnabled)
		{
			Printf("Lightmap is not enabled in this level.\n");
			return nullptr;
		}
		return mesh;
	}

	// The disk path of the map's own WAD: a "maps/<name>.wad" inside a folder mounted as a resource.
	std::string MapWadPath(FLevelLocals *level)
	{
		const std::string name = "maps/" + std::string(level->MapName.GetText()) + ".wad";
		const int lump = fileSystem.CheckNumForFullName(name.c_str());
		if (lump < 0) ThrowRecoverableError("Could not find map lump");
		const int file = fileSystem.GetLumpFileIndex(lump);
		if (file < 0) ThrowRecoverableError("Could not find map folder");
		const char *folder = fileSystem.GetResourceFileFullName(file);
		const char *full = fileSystem.GetLumpFullName(lump, false);
		if (folder == nullptr || full == nullptr || *folder == 0) return std::string();
		// The lump directory keeps full names in lower case; the disk may not: each part of the
		// name is matched against the folder's entries without regard to case.
		std::filesystem::path path = folder;
		std::string rest = full;
		while (!rest.empty())
		{
			const size_t slash = rest.find('/');
			const std::string part = rest.substr(0, slash);
			rest = slash == std::string::npos ? std::string() : rest.substr(slash + 1);
			std::filesystem::path next = path / part;
			std::error_code error;
			for (const auto &entry : std::filesystem::directory_iterator(path, error))
			{
				if (strcasecmp(entry.path().filename().string().c_str(), part.c_str()) == 0)
				{
					next = entry.path();
					break;
				}
			}
			path = next;
		}
		return path.string();
	}
} // namespace

CCMD(dumplevelmesh)
{
	DoomLevelMesh *mesh = MeshOrComplain();
	if (mesh == nullptr) return;
	// Without a hardware frame since the last change (a software mode, no window) the mesh still
	// waits for it: the export shows the level as it is now.
	LevelMeshBeginFrame(CurrentLevel);
	FILE *obj = fopen("levelmesh.obj", "w");
	FILE *mtl = obj != nullptr ? fopen("levelmesh.mtl", "w") : nullptr;
	if (obj == nullptr || mtl == nullptr)
	{
		Printf("Could not create the level mesh export files in the working directory.\n");
		if (obj != nullptr) fclose(obj);
		return;
	}
	mesh->ExportObj(obj, mtl, "levelmesh.mtl");
	const bool failed = ferror(obj) != 0 || ferror(mtl) != 0;
	const bool closeFailed = (fclose(obj) != 0) | (fclose(mtl) != 0);
	if (failed || closeFailed)
	{
		Printf("Could not write the level mesh export files.\n");
		return;
	}
	Printf("Level mesh exported.\n");
}

CCMD(invalidatelightmap)
{
	DoomLevelMesh *mesh = LightmapMeshOrComplain();
	if (mesh == nullptr) return;
	int marked = 0;
	for (AtlasTile &tile : mesh->Tiles)
	{
		if (!tile.NeedsUpdate) marked++;
		tile.NeedsUpdate = true;
	}
	Printf("Marked %d out of %d tiles for update.\n", marked, int(mesh->Tiles.Size()));
}

namespace
{
	// A map whose WAD cannot be found, read or written fails the command alone: the game the
	// mapper is looking at goes on.
	template <class Body> void ReportingMapWadErrors(Body body)
	{
		try
		{
			body();
		}
		catch (const CRecoverableError &error)
		{
			Printf("%s\n", error.what());
		}
	}

	void SaveLightmap(DoomLevelMesh *mesh)
	{
		// Until tiles are laid out and baked there is nothing to store, and an empty lump would
		// replace a baked one the map already has.
		if (mesh->Tiles.Size() == 0)
		{
			Printf("The level mesh has no lightmap tiles to save.\n");
			return;
		}
		const std::string path = MapWadPath(CurrentLevel);
		if (path.empty()) return;
		// The atlas holds the texels loaded from the map's lump (black where none were); an atlas of
		// another size is stale and starts black. A device that bakes reads its pages back over it.
		const unsigned pageTexels = unsigned(mesh->AtlasPageSize * mesh->AtlasPageSize * 4);
		const unsigned atlasSize = pageTexels * unsigned(mesh->AtlasPageCount);
		if (mesh->AtlasPixels.Size() != atlasSize)
		{
			mesh->AtlasPixels.Resize(atlasSize);
			for (uint16_t &texel : mesh->AtlasPixels)
				texel = 0;
		}
		if (RenderDevice != nullptr)
		{
			for (int page = 0; page < mesh->AtlasPageCount; page++)
				RenderDevice->DownloadLightmap(page, &mesh->AtlasPixels[unsigned(page) * pageTexels]);
		}
		const std::vector<uint8_t> lump = CompressLightmapLump(BuildLightmapLumpData(*mesh));
		Printf("Saving LIGHTMAP lump into %s\n", path.c_str());
		std::vector<MapWadLump> lumps = ReadMapWad(path);
		StoreLightmapLump(lumps, lump);
		WriteMapWad(path, lumps);
	}

	void DeleteLightmap()
	{
		const std::string path = MapWadPath(CurrentLevel);
		if (path.empty()) return;
		Printf("Deleting LIGHTMAP lump from %s\n", path.c_str());
		std::vector<MapWadLump> lumps = ReadMapWad(path);
		if (RemoveLightmapLump(lumps)) WriteMapWad(path, lumps);
	}
} // namespace

CCMD(savelightmap)
{
	DoomLevelMesh *mesh = LightmapMeshOrComplain();
	if (mesh == nullptr) return;
	ReportingMapWadErrors([mesh] { SaveLightmap(mesh); });
}

CCMD(deletelightmap)
{
	if (LightmapMeshOrComplain() == nullptr) return;
	ReportingMapWadErrors([] { DeleteLightmap(); });
}

CCMD(cpublasinfo)
{
	DoomLevelMesh *mesh = CurrentLevelMesh(CurrentLevel);
	if (mesh == nullptr || mesh->Collision == nullptr) return;
	mesh->Collision->PrintInfo();
}

CCMD(surfaceinfo)
{
	DoomLevelMesh *mesh = MeshOrComplain();
	if (mesh == nullptr) return;
	const player_t &player = players[consoleplayer];
	AActor *mo = player.mo;
	if (mo == nullptr)
	{
		Printf("players[consoleplayer].mo is null.\n");
		return;
	}
	const double angle = mo->angle * (M_PI / 180.0), pitch = mo->pitch * (M_PI / 180.0);
	const FVector3 start(float(mo->pos.X), float(mo->pos.Y), float(player.viewz));
	const FVector3 direction(float(std::cos(angle) * std::cos(pitch)),
	                         float(std::sin(angle) * std::cos(pitch)), float(-std::sin(pitch)));
	// The software modes leave the frame's changes waiting: the trace sees the map as it is.
	LevelMeshBeginFrame(CurrentLevel);
	const MeshSurface *surface = mesh->Trace(start, direction, 32000.0f);
	if (surface == nullptr)
	{
		Printf("No surface was hit.\n");
		return;
	}
	const int index = mesh->SurfaceIndex(surface);
	const SurfaceOwner &owner = mesh->Owners[unsigned(index)];
	Printf("Surface %d (%p)\n    Type: %d, TypeIndex: %d, ControlSector: %d\n", index,
	       static_cast<const void *>(surface), owner.Type, owner.TypeIndex, owner.ControlSector);
	if (surface->Tile >= 0 && unsigned(surface->Tile) < mesh->Tiles.Size())
	{
		const AtlasTile &tile = mesh->Tiles[unsigned(surface->Tile)];
		Printf("    Atlas page: %d, x:%d, y:%d\n", tile.AtlasPage, tile.X, tile.Y);
		Printf("    Pixels: %dx%d (area: %d)\n", tile.Width, tile.Height, tile.Width * tile.Height);
		Printf("    Sample dimension: %d\n", int(tile.TexelWorldSize));
		Printf("    Needs update?: %d\n", int(tile.NeedsUpdate));
		Printf("    Always update?: %d\n", int(tile.AlwaysUpdate));
	}
	Printf("    Sector group: %d\n", surface->SectorGroup);
	Printf("    Texture: '%s'\n",
	       surface->Texture != nullptr ? surface->Texture->Name.GetText() : "<nullptr>");
	Printf("    Alpha: %f\n", double(surface->Alpha));
}
