#include "simulation/maploading/polybsp.h"

#include <memory>

#include "simulation/maploading/nodebuild/nodebuild.h"
#include "simulation/records/levellocals.h"
#include "simulation/records/mapgeometry.h"
#include "simulation/records/polyobj.h"

namespace
{
	// The builder reads the level's lines and sides through its input record; a new level (or
	// arrays moved) makes a new pair.
	struct FSharedPolyBuilder
	{
		FNodeBuilderInput Input;
		std::unique_ptr<FNodeBuilder> Builder;

		FNodeBuilder &For(FLevelLocals *level)
		{
			if (Builder == nullptr || Input.Lines != level->lines.Data() ||
			    Input.NumLines != int(level->lines.Size()) || Input.Sides != level->sides.Data() ||
			    Input.NumSides != int(level->sides.Size()) || Input.Vertices != level->vertexes.Data() ||
			    Input.NumVertices != int(level->vertexes.Size()))
			{
				Builder.reset();
				Input = FNodeBuilderInput();
				Input.Lines = level->lines.Data();
				Input.NumLines = int(level->lines.Size());
				Input.Sides = level->sides.Data();
				Input.NumSides = int(level->sides.Size());
				Input.Vertices = level->vertexes.Data();
				Input.NumVertices = int(level->vertexes.Size());
				Builder = std::make_unique<FNodeBuilder>(Input);
			}
			return *Builder;
		}
	};
	FSharedPolyBuilder SharedPolyBuilder;
} // namespace

void BuildSubsectorPolyBSP(FLevelLocals *level, Subsector *sub,
                           const TDynArray<const TDynArray<FPolySeg> *> &pieces, FPolyBSP &bsp)
{
	// Until the build has succeeded the record asks for another.
	bsp.dirty = true;
	FNodeBuilder &builder = SharedPolyBuilder.For(level);
	builder.ClearPolyBSP();
	builder.AddSubsectorSegs(sub->firstline, sub->numlines);
	for (const TDynArray<FPolySeg> *segs : pieces)
		builder.AddPolySegs(segs->Data(), segs->Size());
	builder.BuildPolyBSP(false);
	builder.ExtractPolyBSP(bsp);
	for (Subsector &leaf : bsp.Subsectors)
	{
		leaf.sector = sub->sector;
		leaf.render_sector = sub->render_sector;
		leaf.section = sub->section;
		// Not one of the level's subsectors: nothing indexed by subsector is read for a leaf.
		leaf.subsectornum = -1;
	}
	for (Seg &seg : bsp.Segs)
	{
		seg.PartnerSeg = nullptr;
		seg.subsector = sub;
	}
}
