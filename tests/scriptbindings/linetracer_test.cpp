// The script class LineTracer over a one-room level built by hand: its TraceCallback judges the
// hits (a class without an override stops at the first), the wall texture is filled in before
// the callback, and the results stay in Results.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "simulation/records/levellocals.h"
#include "simulation/scriptbindings/linetracer.h"
#include "enginestart.h"

namespace
{
	// One 256-square room, floor 0, ceiling 128, its four walls showing texture 7, on a blockmap
	// of 2 x 2 blocks that each list every wall.
	struct FRoomLevel
	{
		FLevelLocals level;
		FRoomLevel()
		{
			level.vertexes.Resize(4);
			const DVector2 corners[4] = {{0, 0}, {0, 256}, {256, 256}, {256, 0}};
			for (unsigned i = 0; i < 4; i++)
				level.vertexes[i].p = corners[i];
			level.sectors.Resize(1);
			Sector &room = level.sectors[0];
			room.Level = &level;
			room.floorplane.SetAtHeight(0, 0);
			room.ceilingplane.SetAtHeight(128, 1);
			level.sides.Resize(4);
			level.lines.Resize(4);
			for (unsigned i = 0; i < 4; i++)
			{
				Line &line = level.lines[i];
				line.v1 = &level.vertexes[i];
				line.v2 = &level.vertexes[(i + 1) % 4];
				line.linenum = int32_t(i);
				line.frontsector = &room;
				line.sidedef[0] = &level.sides[i];
				line.UpdateDeltaAndBox();
				level.sides[i].sector = &room;
				level.sides[i].linedef = &line;
				level.sides[i].SetTexture(SIDE_MID, FTexHandle(7));
			}
			level.blockmapWidth = level.blockmapHeight = 2;
			const int32_t words[] = {0, 0, 2, 2, 8, 8, 8, 8, 0, 0, 1, 2, 3, -1};
			level.blockmapLump.Resize(14);
			for (unsigned i = 0; i < 14; i++)
				level.blockmapLump[i] = words[i];
			level.blockmapOffsets = &level.blockmapLump[4];
			level.blockLinks.Resize(4);
		}
	};

	class ScriptLineTracer : public ::testing::Test
	{
	protected:
		static void SetUpTestSuite()
		{
			Engine.CompileScripts("version \"4.13\"\n"
			                      "class SkipFirstWall : LineTracer\n"
			                      "{\n"
			                      "\tint calls;\n"
			                      "\tint seenTexture;\n"
			                      "\toverride int TraceCallback()\n"
			                      "\t{\n"
			                      "\t\tcalls++;\n"
			                      "\t\tseenTexture = int(Results.HitTexture);\n"
			                      "\t\treturn Results.HitType == TRACE_HitWall && calls == 1\n"
			                      "\t\t\t? TRACE_Skip : TRACE_Stop;\n"
			                      "\t}\n"
			                      "}\n");
		}
		static void TearDownTestSuite() { Engine.Stop(); }

		static DLineTracer *Make(const char *cls)
		{
			PClassInfo *type = PClassInfo::FindClass(cls);
			EXPECT_NE(type, nullptr) << cls;
			return static_cast<DLineTracer *>(type->CreateNew());
		}
		static int Int(DObject *o, const char *field)
		{
			return *static_cast<int *>(o->GetScriptVariable(FName(field), nullptr));
		}

		static inline testsupport::FEngineStart Engine;
	};

	TEST_F(ScriptLineTracer, ATracerWithoutOverrideStopsAtTheWallWithItsTexture)
	{
		FRoomLevel room;
		DLineTracer *tracer = Make("LineTracer");
		ASSERT_NE(tracer, nullptr);
		Sector *sector = &room.level.sectors[0];
		EXPECT_TRUE(LineTracer_Trace(tracer, DVector3(32, 128, 64), TNotNull<Sector, "sector">(sector),
		                             DVector3(1, 0, 0), 1024, 0, -1, true, nullptr));
		EXPECT_EQ(tracer->Results.HitType, TRACE_HitWall);
		EXPECT_EQ(tracer->Results.HitLine, &room.level.lines[2]);
		EXPECT_EQ(tracer->Results.HitTexture.GetIndex(), 7);
		EXPECT_DOUBLE_EQ(tracer->Results.Distance, 224);
		tracer->Destroy();
	}

	TEST_F(ScriptLineTracer, TheScriptCallbackJudgesEveryHit)
	{
		FRoomLevel room;
		DLineTracer *tracer = Make("SkipFirstWall");
		ASSERT_NE(tracer, nullptr);
		Sector *sector = &room.level.sectors[0];
		// Skipping a one-sided wall leaves nothing behind it: the trace ends without a hit.
		EXPECT_FALSE(LineTracer_Trace(tracer, DVector3(32, 128, 64), TNotNull<Sector, "sector">(sector),
		                              DVector3(1, 0, 0), 1024, 0, -1, true, nullptr));
		EXPECT_EQ(Int(tracer, "calls"), 1);
		EXPECT_EQ(Int(tracer, "seenTexture"), 7);
		EXPECT_EQ(tracer->Results.HitType, TRACE_HitNone);
		tracer->Destroy();
	}
} // namespace
