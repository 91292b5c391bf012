// libFuzzer harness for the hardware scene's walk: the bytes are a WAD holding one map, loaded the
// way a level change loads it; a map that loads is walked from its first player start (or its
// first vertex) at eight turns, on one thread and with the ordered worker, into a recording render
// state. The two walks must file the same pieces in the same order; crashes, hangs, overreads
// and a difference are findings.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "framework/console/cvars.h"
#include "framework/filesystem/filesystem.h"
#include "framework/filesystem/filesystemexception.h"
#include "framework/scriptruntime/objects/collector.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "framework/utility/engineerrors.h"
#include "simulation/records/dthinker.h"
#include "simulation/records/levellocals.h"
#include "recordingrenderstate.h"
#include "presentation/hwrenderer/drawinfo.h"
#include "presentation/hwrenderer/renderview.h"

EXTERN_CVAR(Bool, gl_multithread);

extern "C" const char *__lsan_default_suppressions()
{
	// The class registry's namespace levels and the walk's worker thread live for the process.
	return "leak:FNamespaceManager::NewNamespace\n";
}

namespace
{
	struct FPieceKey
	{
		int list;
		const void *what;
		int part;
		bool operator==(const FPieceKey &) const = default;
	};

	std::vector<FPieceKey> Walk(HWSceneContext &context, FRenderState &state, FLevelLocals &level,
	                            const FRenderViewpoint &vp, bool worker)
	{
		*gl_multithread = worker;
		HWDrawInfo *di = HWDrawInfo::Acquire(&context, &level, vp);
		HW_PerspectiveMatrix(di->VPUniforms.ProjectionMatrix, 73.74, 16.0 / 9);
		di->BuildScene(state);
		std::vector<FPieceKey> out;
		for (int kind = 0; kind < ListKindCount; kind++)
			for (const HWItemList::Item &item : di->Lists[kind].items)
			{
				if (item.kind == HWItemList::ItemWall)
					out.push_back({kind, di->Walls[item.index].seg, di->Walls[item.index].part});
				else if (item.kind == HWItemList::ItemFlat)
					out.push_back({kind, di->Flats[item.index].sector, di->Flats[item.index].plane});
				else
					out.push_back({kind, di->Sprites[item.index].actor, 0});
			}
		di->Release();
		return out;
	}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	if (FindConsoleVariable("gennodes") == nullptr) RegisterDeclaredCVars();
	static bool initialised = []
	{
		PClassInfo::StaticInit();
		World_InstallService();
		return true;
	}();
	(void)initialised;
	fileSystem.Clear();
	FileReader reader;
	reader.OpenMemory(data, int64_t(size));
	fileSystem.AddFile("fuzz.wad", &reader, nullptr, nullptr, nullptr);
	fileSystem.BuildHashTables();
	if (!fileSystem.ValidLump(0)) return 0;

	static FLevelLocals level;
	static HWSceneContext context;
	FRecordingRenderState state;
	level.MapName = fileSystem.GetShortName(0);
	try
	{
		level.SetupLevel(0, true);
		if (level.sectors.Size() > 0 && level.vertexes.Size() > 0)
		{
			DVector2 at = level.vertexes[0].p;
			if (level.playerstarts[0].type != 0)
				at = DVector2(level.playerstarts[0].pos.X, level.playerstarts[0].pos.Y);
			Sector *sector = level.PointInSector(at.X, at.Y);
			FRenderViewpoint vp;
			vp.Pos = DVector3(at.X, at.Y, sector != nullptr ? sector->floorplane.ZatPoint(at) + 41 : 41);
			vp.sector = sector;
			vp.ViewLevel = &level;
			for (int turn = 0; turn < 8; turn++)
			{
				vp.Yaw = turn * 45.0;
				if (Walk(context, state, level, vp, false) != Walk(context, state, level, vp, true)) abort();
			}
		}
	}
	catch (const CRecoverableError &)
	{
	}
	catch (const FileSys::FileSystemException &)
	{
	}
	*gl_multithread = true;
	level.FreeLevel(true);
	GC::FullGC();
	return 0;
}
