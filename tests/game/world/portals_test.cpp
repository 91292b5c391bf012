// Line and sector portals on text maps built here: line portal pairs, linked sector portals,
// the portal groups with their offsets, the portal cell grid, actors carried through portals,
// a target seen, faced and floated towards through one, retargeting, and the portal arrays
// through a saved game.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "simulation/records/actor.h"
#include "simulation/records/gameglobals.h"
#include "simulation/records/player.h"
#include "simulation/records/rendererservice.h"
#include "game/gameserializer.h"
#include "game/levelsnapshot.h"
#include "simulation/actors/portalqueries.h"
#include "simulation/world/portals.h"
#include "simulation/world/portalspawn.h"
#include "simulation/records/secnode.h"
#include "simulation/records/actorlinkservice.h"
#include "simulation/maploading/mapstartservice.h"
#include "simulation/world/mapstartspecials.h"
#include "simulation/world/playsimservice.h"
#include "simulation/actors/sectorcrush.h"
#include "simulation/actors/linetrace.h"
#include "simulation/actors/sight.h"
#include "simulation/actors/worldlinks.h"
#include "simulation/actors/tickmovement.h"
#include "portalservices.h"
#include "worldtest_helpers.h"
#include "presentation/lightmaps/doomlevelmesh.h"

using worldtest::FPortalServices;
using worldtest::LinkedThing;
using worldtest::LoadedMap;

namespace
{
	// A text map of axis-aligned boxes. Each box is a sector; an edge two boxes share becomes one
	// two-sided line, its front in the box added first. Keys can be added to the line between
	// two points, and to sectors.
	class BoxMap
	{
	public:
		int Box(double x0, double y0, double x1, double y1, const std::string &sectorKeys = "", int floor = 0,
		        int ceiling = 128)
		{
			const int sector = int(sectors.size());
			sectors.push_back("sector { heightfloor = " + std::to_string(floor) +
			                  "; heightceiling = " + std::to_string(ceiling) +
			                  "; texturefloor = \"FLAT\"; textureceiling = \"FLAT\"; lightlevel = 160; " +
			                  sectorKeys + " }\n");
			const double xs[5] = {x0, x0, x1, x1, x0}, ys[5] = {y0, y1, y1, y0, y0};
			for (int i = 0; i < 4; i++)
				Edge(Vertex(xs[i], ys[i]), Vertex(xs[i + 1], ys[i + 1]), sector);
			return sector;
		}
		// Keys of the line from (x1, y1) to (x2, y2), whichever way it runs.
		void Keys(double x1, double y1, double x2, double y2, const std::string &keys)
		{
			lineKeys[{Vertex(x1, y1), Vertex(x2, y2)}] += keys;
			lineKeys[{Vertex(x2, y2), Vertex(x1, y1)}] += keys;
		}
		// The index of the line between two points.
		int LineAt(double x1, double y1, double x2, double y2)
		{
			const int a = Vertex(x1, y1), b = Vertex(x2, y2);
			for (size_t i = 0; i < lines.size(); i++)
				if ((lines[i].v1 == a && lines[i].v2 == b) || (lines[i].v1 == b && lines[i].v2 == a))
					return int(i);
			return -1;
		}
		void Thing(const std::string &keys) { things += "thing { " + keys + " }\n"; }

		std::string Text()
		{
			std::string text = "namespace = \"Korva\";\n";
			for (auto &[x, y] : verts)
				text += "vertex { x = " + std::to_string(x) + "; y = " + std::to_string(y) + "; }\n";
			for (const std::string &s : sectors)
				text += s;
			int sides = 0;
			std::string linedefs, sidedefs;
			for (const LineRec &line : lines)
			{
				std::string def = "linedef { v1 = " + std::to_string(line.v1) +
				                  "; v2 = " + std::to_string(line.v2) +
				                  "; sidefront = " + std::to_string(sides++) + ";";
				sidedefs +=
				    "sidedef { sector = " + std::to_string(line.front) + "; texturemiddle = \"WALL\"; }\n";
				if (line.back >= 0)
				{
					sidedefs += "sidedef { sector = " + std::to_string(line.back) + "; }\n";
					def += " sideback = " + std::to_string(sides++) + "; twosided = true;";
				}
				else
					def += " blocking = true;";
				auto found = lineKeys.find({line.v1, line.v2});
				if (found != lineKeys.end()) def += " " + found->second;
				linedefs += def + " }\n";
			}
			return text + sidedefs + linedefs + things;
		}

	private:
		struct LineRec
		{
			int v1, v2, front, back;
		};
		int Vertex(double x, double y)
		{
			for (size_t i = 0; i < verts.size(); i++)
				if (verts[i].first == x && verts[i].second == y) return int(i);
			verts.emplace_back(x, y);
			return int(verts.size() - 1);
		}
		void Edge(int a, int b, int sector)
		{
			for (LineRec &line : lines)
			{
				if (line.v1 == b && line.v2 == a)
				{
					line.back = sector;
					return;
				}
			}
			lines.push_back({a, b, sector, -1});
		}

		std::vector<std::pair<double, double>> verts;
		std::vector<std::string> sectors;
		std::vector<LineRec> lines;
		std::map<std::pair<int, int>, std::string> lineKeys;
		std::string things;
	};

	std::string Special(int special, int a0, int a1 = 0, int a2 = 0, int a3 = 0, int a4 = 0)
	{
		return "special = " + std::to_string(special) + "; arg0 = " + std::to_string(a0) +
		       "; arg1 = " + std::to_string(a1) + "; arg2 = " + std::to_string(a2) +
		       "; arg3 = " + std::to_string(a3) + "; arg4 = " + std::to_string(a4) + ";";
	}

	// Two rooms far apart, each with a wide space behind one wall: the wall of room A at x = 128
	// (front in A) and the wall of room B at x = 1000 (front in B) carry `keysA` and `keysB`.
	struct TwoRooms
	{
		BoxMap map;
		TwoRooms(const std::string &keysA, const std::string &keysB)
		{
			map.Box(0, 0, 128, 128);     // 0: room A
			map.Box(128, 0, 192, 128);   // 1: behind A's portal wall
			map.Box(1000, 0, 1128, 128); // 2: room B
			map.Box(936, 0, 1000, 128);  // 3: behind B's portal wall
			map.Keys(128, 0, 128, 128, keysA);
			map.Keys(1000, 0, 1000, 128, keysB);
			map.Thing("x = 32.0; y = 32.0; type = 1; skill1 = true; skill2 = true; skill3 = true;");
		}
	};

	std::string LinkedTo(int ownId, int destId)
	{
		return "id = " + std::to_string(ownId) + "; " + Special(156, destId, 0, 3, 0);
	}

	// Loads `textmap` and returns what the load printed along with the map.
	std::string LoadPrinting(std::unique_ptr<LoadedMap> &map, const std::string &textmap)
	{
		maptest::PrintCapture capture;
		map = std::make_unique<LoadedMap>(textmap);
		return capture.Output();
	}
} // namespace

TEST(LinePortals, APairOfLinkedPortalsJoinsTwoGroupsWithOppositeOffsets)
{
	FPortalServices services;
	TwoRooms rooms(LinkedTo(1, 2), LinkedTo(2, 1));
	LoadedMap map(rooms.map.Text());
	ASSERT_EQ(map->linePortals.Size(), 2u);
	const int lineA = rooms.map.LineAt(128, 0, 128, 128), lineB = rooms.map.LineAt(1000, 0, 1000, 128);
	const FLinePortal &a = map->linePortals[unsigned(map->lines[lineA].portalindex)];
	const FLinePortal &b = map->linePortals[unsigned(map->lines[lineB].portalindex)];
	EXPECT_EQ(a.mType, PORTT_LINKED);
	EXPECT_EQ(a.mFlags, PORTF_TYPEINTERACTIVE);
	EXPECT_EQ(a.mDestination, &map->lines[lineB]);
	EXPECT_EQ(a.mDisplacement, DVector2(872, 0));
	EXPECT_EQ(b.mDisplacement, DVector2(-872, 0));
	EXPECT_EQ(a.mCosRot, 1);
	EXPECT_EQ(a.mSinRot, 0);

	EXPECT_EQ(map.sector(0).PortalGroup, 1);
	EXPECT_EQ(map.sector(1).PortalGroup, 1);
	EXPECT_EQ(map.sector(2).PortalGroup, 2);
	EXPECT_EQ(map.sector(3).PortalGroup, 2);
	ASSERT_EQ(map->Displacements.size, 3);
	EXPECT_TRUE(map->Displacements.At(1, 2).isSet);
	EXPECT_EQ(map->Displacements.At(1, 2).offset, DVector2(872, 0));
	EXPECT_EQ(map->Displacements.At(2, 1).offset, DVector2(-872, 0));
	EXPECT_EQ(PortalDisplacement(map.get(), 1, 2), DVector2(872, 0));
	EXPECT_EQ(map->linkedPortals.Size(), 2u);
	EXPECT_EQ(map->rejectMatrix.Size(), 0u);
	// Every line of a sector next to a linked portal does not get the connect bit: only plane
	// portals set it.
	EXPECT_EQ(map->lines[lineA].flags & ML_PORTALCONNECT, 0u);

	// The cell grid lists both portal lines and marks the cells around them.
	EXPECT_TRUE(map->PortalBlockmap.hasLinkedPortals);
	EXPECT_FALSE(map->PortalBlockmap.hasLinkedSectorPortals);

	// A move across the portal continues in room B; a short move away from it does not trace.
	EXPECT_EQ(OffsetPositionThroughPortals(map.get(), DVector2(100, 64), DVector2(40, 0)),
	          DVector2(1012, 64));
	EXPECT_EQ(OffsetPositionThroughPortals(map.get(), DVector2(64, 64), DVector2(-10, 0)), DVector2(54, 64));

	// A box straddling A's portal line reaches group 2; one in the middle of A reaches nothing.
	FPortalGroupArray near, far;
	EXPECT_TRUE(map->CollectPortalGroups(1, DVector3(124, 64, 0), 56, 16, near));
	ASSERT_EQ(near.Size(), 1u);
	EXPECT_EQ(near[0], 2);
	EXPECT_FALSE(map->CollectPortalGroups(1, DVector3(40, 64, 0), 56, 16, far));
	EXPECT_EQ(far.Size(), 0u);

	// A linked portal is not retargeted.
	EXPECT_FALSE(map->SetLinePortalTarget(&map->lines[lineA], 0, 2));
}

TEST(LinePortals, AnActorWalkingIntoALinkedPortalComesOutInTheOtherRoom)
{
	FPortalServices services;
	TwoRooms rooms(LinkedTo(1, 2), LinkedTo(2, 1));
	LoadedMap map(rooms.map.Text());
	AActor *walker = LinkedThing(map.get(), 100, 64);
	walker->Prev = walker->pos;
	ASSERT_TRUE(walker->TryMove(DVector2(130, 64), 0, nullptr));
	EXPECT_EQ(walker->pos.X, 1002);
	EXPECT_EQ(walker->pos.Y, 64);
	EXPECT_EQ(walker->CurSector, &map.sector(2));
	// The interpolation follows the shift: no streak across the map.
	EXPECT_EQ(walker->Prev.X, 972);
}

TEST(LinePortals, ATeleportPortalCarriesAnActorWithItsVelocityAndAngle)
{
	FPortalServices services;
	// Room B's wall runs the other way round from A's: the portal turns by 360 degrees, which
	// leaves directions as they are.
	TwoRooms rooms("id = 1; " + Special(156, 2, 0, 1, 0), "id = 2;");
	LoadedMap map(rooms.map.Text());
	const int lineA = rooms.map.LineAt(128, 0, 128, 128);
	const FLinePortal &portal = map->linePortals[unsigned(map->lines[lineA].portalindex)];
	EXPECT_EQ(portal.mType, PORTT_TELEPORT);
	EXPECT_EQ(portal.mFlags, PORTF_TYPETELEPORT);
	EXPECT_EQ(portal.mAngleDiff, 360);
	EXPECT_EQ(map.sector(0).PortalGroup, 0) << "teleport portals make no groups";

	AActor *walker = LinkedThing(map.get(), 100, 64);
	walker->Vel = DVector3(30, 0, 0);
	walker->angle = 10;
	ASSERT_TRUE(walker->TryMove(DVector2(130, 64), 0, nullptr));
	EXPECT_NEAR(walker->pos.X, 1002, 1e-9);
	EXPECT_NEAR(walker->pos.Y, 64, 1e-9);
	EXPECT_EQ(walker->CurSector, &map.sector(2));
	EXPECT_NEAR(walker->Vel.X, 30, 1e-9);
	EXPECT_NEAR(walker->angle, 10, 1e-6);
	EXPECT_EQ(walker->Prev, walker->pos);
}

// A fast walker that meets a portal turning it a quarter round keeps going the new way for the
// rest of its tic's move: A's east wall leads into B through B's north wall.
TEST(LinePortals, TheRestOfAMoveThroughATurningPortalTurnsWithIt)
{
	FPortalServices services;
	BoxMap boxes;
	boxes.Box(0, 0, 128, 128);       // 0: room A
	boxes.Box(128, 0, 192, 128);     // 1: behind A's portal wall
	boxes.Box(1000, 0, 1128, 128);   // 2: room B
	boxes.Box(1000, 128, 1128, 192); // 3: behind B's portal wall
	boxes.Keys(128, 0, 128, 128, "id = 1; " + Special(156, 2, 0, 1, 0));
	boxes.Keys(1000, 128, 1128, 128, "id = 2;");
	boxes.Thing("x = 32.0; y = 32.0; type = 1; skill1 = true; skill2 = true; skill3 = true;");
	LoadedMap map(boxes.Text());
	AActor *walker = LinkedThing(map.get(), 100, 64);
	walker->flags |= AF1_NOGRAVITY;
	walker->Vel = DVector3(60, 0, 0);
	// Five steps of 12: the third crosses 8 units past A's wall, the last two go on south in B.
	P_MoveHorizontally(walker, DVector2(0, 0));
	EXPECT_EQ(walker->CurSector, &map.sector(2));
	EXPECT_NEAR(walker->angle, 270, 1e-6);
	EXPECT_NEAR(walker->pos.X, 1064, 1e-6);
	EXPECT_NEAR(walker->pos.Y, 96, 1e-6);
}

namespace
{
	// The portal path points the play simulation hands the renderer.
	class FPathRecorder : public FRendererService
	{
	public:
		void AppendInterpolationPoint(const DVector3 &pos, double turn) override
		{
			Points.push_back({pos, turn});
		}
		std::vector<std::pair<DVector3, double>> Points;
	};
} // namespace

// Through a teleport portal and through a linked one: the view blends to the crossing in room A
// and on from the same place in room B, not through the space behind A's portal wall.
TEST(LinePortals, TheConsolePlayersCameraCrossingALinePortalLeavesItsPathForTheView)
{
	FPortalServices services;
	FPathRecorder recorder;
	RendererService.Install(&recorder);
	AActor *const savedCamera = players[consoleplayer].camera;
	const struct
	{
		const char *kind;
		std::string keysA, keysB;
	} portals[] = {{"teleport", "id = 1; " + Special(156, 2, 0, 1, 0), "id = 2;"},
	               {"linked", LinkedTo(1, 2), LinkedTo(2, 1)}};
	for (const auto &portal : portals)
	{
		SCOPED_TRACE(portal.kind);
		TwoRooms rooms(portal.keysA, portal.keysB);
		LoadedMap map(rooms.map.Text());
		for (const bool isCamera : {false, true})
		{
			recorder.Points.clear();
			AActor *walker = LinkedThing(map.get(), 100, 64);
			players[consoleplayer].camera = isCamera ? walker : nullptr;
			ASSERT_TRUE(walker->TryMove(DVector2(130, 64), 0, nullptr));
			EXPECT_EQ(walker->CurSector, &map.sector(2));
			if (!isCamera)
			{
				EXPECT_TRUE(recorder.Points.empty()) << "only the console player's view keeps a path";
				continue;
			}
			// Where it met the portal's line at x 128, and the same point in room B.
			ASSERT_EQ(recorder.Points.size(), 2u);
			EXPECT_NEAR(recorder.Points[0].first.X, 128, 1e-9);
			EXPECT_NEAR(recorder.Points[0].first.Y, 64, 1e-9);
			EXPECT_NEAR(recorder.Points[1].first.X, 1000, 1e-9);
			EXPECT_NEAR(recorder.Points[1].first.Y, 64, 1e-9);
			EXPECT_EQ(recorder.Points[0].second, 0);
			EXPECT_EQ(recorder.Points[1].second, 0);
		}
		players[consoleplayer].camera = nullptr;
	}
	players[consoleplayer].camera = savedCamera;
	RendererService.Install(nullptr);
}

TEST(LinePortals, ALinkedPortalWithoutAReversePortalBecomesATeleportPortal)
{
	FPortalServices services;
	TwoRooms rooms(LinkedTo(1, 2), "id = 2;");
	std::unique_ptr<LoadedMap> map;
	const std::string printed = LoadPrinting(map, rooms.map.Text());
	const int lineA = rooms.map.LineAt(128, 0, 128, 128);
	EXPECT_NE(
	    printed.find("\034GWarning: linked portal did not have matching reverse portal. Changing line " +
	                 std::to_string(lineA) + " to teleport-portal!\n"),
	    std::string::npos)
	    << printed;
	const FLinePortal &portal = (*map)->linePortals[0];
	EXPECT_EQ(portal.mType, PORTT_TELEPORT);
	EXPECT_EQ(portal.mDefFlags, PORTF_TYPETELEPORT);
	EXPECT_EQ((*map)->Displacements.size, 1);
}

TEST(LinePortals, MapStartCasesGiveTheirTypesFlagsAndMessages)
{
	FPortalServices services;
	struct Case
	{
		const char *what;
		std::string keysA, keysB;
		int type, flags, align;
		const char *message;
	};
	const Case cases[] = {
	    {"visual", "id = 1; " + Special(156, 2, 0, 0, 0), "id = 2;", PORTT_VISUAL, PORTF_VISIBLE, 0, nullptr},
	    {"interactive pair", "id = 1; " + Special(156, 2, 0, 2, 0), "id = 2; " + Special(156, 1, 0, 2, 0),
	     PORTT_INTERACTIVE, PORTF_TYPEINTERACTIVE, 0, nullptr},
	    {"interactive aligned", "id = 1; " + Special(156, 2, 0, 2, 1), "id = 2;", PORTT_TELEPORT,
	     PORTF_TYPETELEPORT, 1, "z-offsetting not allowed for interactive portals"},
	    {"teleport aligned to the ceiling", "id = 1; " + Special(156, 2, 0, 1, 2), "id = 2;", PORTT_TELEPORT,
	     PORTF_TYPETELEPORT, 2, nullptr},
	    {"alignment out of range", "id = 1; " + Special(156, 2, 0, 1, 7), "id = 2;", PORTT_TELEPORT,
	     PORTF_TYPETELEPORT, 0, nullptr},
	    {"linked to a visual partner", LinkedTo(1, 2), "id = 2; " + Special(156, 1, 0, 0, 0),
	     PORTT_INTERACTIVE, PORTF_TYPEINTERACTIVE, 0, nullptr},
	    {"quick linked pair", "id = 5; " + Special(301, 0), "id = 5; " + Special(301, 0), PORTT_LINKED,
	     PORTF_TYPEINTERACTIVE, 0, nullptr},
	    {"linked pair by line ID", "id = 9; " + Special(156, 0, 0, 4, 0),
	     "id = 9; " + Special(156, 1, 0, 4, 0), PORTT_LINKED, PORTF_TYPEINTERACTIVE, 0, nullptr},
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.what);
		TwoRooms rooms(c.keysA, c.keysB);
		std::unique_ptr<LoadedMap> map;
		const std::string printed = LoadPrinting(map, rooms.map.Text());
		const Line &line = (*map)->lines[rooms.map.LineAt(128, 0, 128, 128)];
		ASSERT_LT(unsigned(line.portalindex), (*map)->linePortals.Size());
		const FLinePortal &portal = (*map)->linePortals[unsigned(line.portalindex)];
		EXPECT_EQ(portal.mType, c.type);
		EXPECT_EQ(portal.mFlags, c.flags);
		EXPECT_EQ(portal.mAlign, c.align);
		EXPECT_EQ(portal.mDestination, &(*map)->lines[rooms.map.LineAt(1000, 0, 1000, 128)]);
		if (c.message != nullptr)
			EXPECT_NE(printed.find(c.message), std::string::npos) << printed;
		else
			EXPECT_EQ(printed.find("Warning"), std::string::npos) << printed;
	}
}

TEST(LinePortals, APortalOnAOneSidedLineBecomesVisual)
{
	FPortalServices services;
	BoxMap map;
	map.Box(0, 0, 128, 128);
	map.Box(1000, 0, 1128, 128);
	map.Keys(128, 0, 128, 128, LinkedTo(1, 2));
	map.Keys(1000, 0, 1000, 128, LinkedTo(2, 1));
	std::unique_ptr<LoadedMap> level;
	const std::string printed = LoadPrinting(level, map.Text());
	EXPECT_NE(printed.find("Traversable portals must have a back-sector and empty space behind them"),
	          std::string::npos)
	    << printed;
	for (const FLinePortal &portal : (*level)->linePortals)
	{
		EXPECT_EQ(portal.mType, PORTT_VISUAL);
		EXPECT_EQ(portal.mDefFlags, PORTF_VISIBLE);
	}
	EXPECT_EQ((*level)->Displacements.size, 1);
}

TEST(LinePortals, RetargetingMovesATeleportPortalAndClearsItWithoutDestination)
{
	FPortalServices services;
	TwoRooms rooms("id = 1; " + Special(156, 2, 0, 1, 0), "id = 2;");
	rooms.map.Box(2000, 0, 2128, 128);
	rooms.map.Box(1936, 0, 2000, 128);
	rooms.map.Keys(2000, 0, 2000, 128, "id = 3;");
	LoadedMap map(rooms.map.Text());
	Line *lineA = &map->lines[rooms.map.LineAt(128, 0, 128, 128)];
	Line *lineC = &map->lines[rooms.map.LineAt(2000, 0, 2000, 128)];
	FLinePortal &portal = map->linePortals[unsigned(lineA->portalindex)];

	EXPECT_TRUE(worldtest::Special(map, 107, 1, 3) != 0);
	EXPECT_EQ(portal.mDestination, lineC);
	EXPECT_EQ(portal.mFlags, PORTF_TYPETELEPORT);
	double x = 130, y = 64;
	TranslatePortalXY(lineA, x, y);
	EXPECT_NEAR(x, 2002, 1e-9);
	EXPECT_NEAR(y, 64, 1e-9);

	EXPECT_TRUE(map->SetLinePortalTarget(lineA, 0, 0));
	EXPECT_EQ(portal.mDestination, nullptr);
	EXPECT_EQ(portal.mFlags, 0);
	// A line without a portal is not retargeted.
	EXPECT_FALSE(map->SetLinePortalTarget(lineC, 0, 1));
}

TEST(LinePortals, TranslationsAndTheClippingTest)
{
	FPortalServices services;
	// Two lines of a hand-made level: the portal turns by 20 degrees.
	FLevelLocals level;
	level.vertexes.Resize(4);
	level.vertexes[0].set(0, 0);
	level.vertexes[1].set(0, 64);
	level.vertexes[2].set(500, 0);
	level.vertexes[3].set(500, 64);
	level.sectors.Resize(1);
	level.sectors[0].Level = &level;
	level.lines.Resize(2);
	for (int i = 0; i < 2; i++)
	{
		Line &line = level.lines[i];
		line.v1 = &level.vertexes[2 * i];
		line.v2 = &level.vertexes[2 * i + 1];
		line.UpdateDeltaAndBox();
		line.frontsector = &level.sectors[0];
		line.portalindex = i == 0 ? 0 : NO_LINE_PORTAL;
	}
	FLinePortal portal;
	portal.mOrigin = &level.lines[0];
	portal.mDestination = &level.lines[1];
	portal.mType = PORTT_TELEPORT;
	portal.mAngleDiff = 20;
	portal.mCosRot = 1;
	level.linePortals.Push(portal);

	double angle = 350;
	TranslatePortalAngle(&level.lines[0], angle);
	EXPECT_NEAR(angle, 10, 1e-6);
	double untouched = 350;
	TranslatePortalAngle(&level.lines[1], untouched);
	EXPECT_EQ(untouched, 350);

	// The rotation of these two parallel lines: 180 degrees.
	UpdatePortalRotation(&level.linePortals[0]);
	EXPECT_EQ(level.linePortals[0].mAngleDiff, 180);
	double vx = 3, vy = 4;
	TranslatePortalVector(&level.lines[0], vx, vy);
	EXPECT_NEAR(vx, -3, 1e-12);
	EXPECT_NEAR(vy, -4, 1e-12);

	// A line on the portal's straight is clipped, and so is one between the viewer and the
	// portal; one beyond the portal is not.
	Vertex on[2], front[2], behind[2];
	on[0].set(0, 100);
	on[1].set(0, 200);
	front[0].set(-10, 0);
	front[1].set(-10, 64);
	behind[0].set(10, 0);
	behind[1].set(10, 64);
	auto line = [](Vertex *v)
	{
		Line l;
		l.v1 = &v[0];
		l.v2 = &v[1];
		l.UpdateDeltaAndBox();
		return l;
	};
	const Line onLine = line(on), frontLine = line(front), behindLine = line(behind);
	EXPECT_TRUE(ClipLineToPortal(&onLine, &level.lines[0], DVector2(-100, 32)));
	EXPECT_TRUE(ClipLineToPortal(&frontLine, &level.lines[0], DVector2(-100, 32)));
	EXPECT_FALSE(ClipLineToPortal(&behindLine, &level.lines[0], DVector2(-100, 32)));
}

namespace
{
	// Room L below room U: L's ceiling (tag 1) leads up into U, U's floor (tag 2) down into L.
	std::string StackedRooms(const std::string &extraL = "")
	{
		BoxMap map;
		map.Box(0, 0, 128, 128, "id = 1; " + extraL, 0, 128);
		map.Box(1000, 0, 1128, 128, "id = 2;", 128, 256);
		map.Keys(0, 0, 0, 128, Special(57, 1, 6, 1, 0));       // anchor of L's ceiling
		map.Keys(1000, 0, 1000, 128, Special(57, 1, 6, 1, 1)); // its reference in U
		map.Keys(1000, 0, 1128, 0, Special(57, 2, 6, 0, 0));   // anchor of U's floor
		map.Keys(0, 0, 128, 0, Special(57, 2, 6, 0, 1));       // its reference in L
		map.Thing("x = 32.0; y = 32.0; type = 1; skill1 = true; skill2 = true; skill3 = true;");
		return map.Text();
	}
} // namespace

// A ceiling that moves below its linked portal's plane closes the portal until it is back.
TEST(SectorPortals, ACeilingMovedPastItsPortalPlaneMarksThePortalObstructed)
{
	FPortalServices services;
	LoadedMap map(StackedRooms());
	Sector &lower = map.sector(0);
	ASSERT_EQ(lower.planes[SECTOR_CEILING].Flags & PLANEF_OBSTRUCTED, 0u);
	const auto moveTo = [&](double height, double amount)
	{
		lower.ceilingplane.SetAtHeight(height, 1);
		lower.SetPlaneTexZ(SECTOR_CEILING, height);
		P_ChangeSectorHeight(&lower, -1, 1, false, false, amount);
	};
	moveTo(100, -28);
	EXPECT_NE(lower.planes[SECTOR_CEILING].Flags & PLANEF_OBSTRUCTED, 0u);
	moveTo(128, 28);
	EXPECT_EQ(lower.planes[SECTOR_CEILING].Flags & PLANEF_OBSTRUCTED, 0u);
}

TEST(SectorPortals, LinkedPlanePortalsJoinARoomAboveAndARoomBelow)
{
	FPortalServices services;
	LoadedMap map(StackedRooms());
	const Sector &lower = map.sector(0), &upper = map.sector(1);
	const FSectorPortal *ceiling = GetSectorPortal(&lower, SECTOR_CEILING);
	const FSectorPortal *floor = GetSectorPortal(&upper, SECTOR_FLOOR);
	ASSERT_NE(ceiling, nullptr);
	ASSERT_NE(floor, nullptr);
	EXPECT_EQ(ceiling->mType, PORTS_LINKEDPORTAL);
	EXPECT_EQ(ceiling->mOrigin, &lower);
	EXPECT_EQ(ceiling->mDestination, &upper);
	EXPECT_EQ(ceiling->mDisplacement, DVector2(1000, 0));
	EXPECT_EQ(ceiling->mPlaneZ, 128);
	EXPECT_EQ(floor->mDisplacement, DVector2(-1000, 0));
	EXPECT_EQ(lower.Portals[SECTOR_FLOOR], 0);

	EXPECT_EQ(lower.PortalGroup, 1);
	EXPECT_EQ(upper.PortalGroup, 2);
	EXPECT_EQ(map->Displacements.At(1, 2).offset, DVector2(1000, 0));
	EXPECT_EQ(lower.planes[SECTOR_CEILING].Flags & 0x1D0, 0x100u);
	EXPECT_EQ(upper.planes[SECTOR_FLOOR].Flags & 0x1D0, 0x100u);
	for (int i = 0; i < lower.linecount; i++)
		EXPECT_NE(lower.Lines[i]->flags & ML_PORTALCONNECT, 0u);
	EXPECT_TRUE(map->PortalBlockmap.hasLinkedSectorPortals);

	FPlanePassage passage;
	ASSERT_TRUE(PlanePortalPassage(&lower, SECTOR_CEILING, passage));
	EXPECT_EQ(passage.destination, &upper);
	EXPECT_FALSE(PlanePortalBlocksSight(&lower, SECTOR_CEILING));
	EXPECT_TRUE(PlanePortalBlocksSight(&lower, SECTOR_FLOOR));

	// Method 0 ignores plane portals; method 1 reports the room above through the ceiling when
	// the box reaches above it, and nothing when it stays below.
	FPortalGroupArray lines(FPortalGroupArray::PGA_NoSectorPortals), tall(FPortalGroupArray::PGA_Full3d),
	    low(FPortalGroupArray::PGA_Full3d);
	EXPECT_FALSE(map->CollectPortalGroups(1, DVector3(64, 64, 100), 150, 16, lines));
	EXPECT_TRUE(map->CollectPortalGroups(1, DVector3(64, 64, 100), 150, 16, tall));
	ASSERT_EQ(tall.Size(), 1u);
	EXPECT_EQ(tall[0], 2 | FPortalGroupArray::UPPER);
	EXPECT_FALSE(map->CollectPortalGroups(1, DVector3(64, 64, 10), 66, 16, low));

	// The plane portal groups: one per offset and plane, each plane pointing at its own.
	ASSERT_EQ(map->portalGroups.size(), 2u);
	ASSERT_NE(lower.planePortalGroups[SECTOR_CEILING], nullptr);
	EXPECT_EQ(lower.planePortalGroups[SECTOR_CEILING]->mDisplacement, DVector2(1000, 0));
	EXPECT_EQ(lower.planePortalGroups[SECTOR_CEILING]->plane, SECTOR_CEILING);
	// The room's shape shifted up lies inside the room above: it covers U's subsectors only.
	for (int i = 0; i < lower.renderSubsectorCount; i++)
	{
		const FSubsectorCoverage &coverage = lower.renderSubsectors[i]->portalcoverage[SECTOR_CEILING];
		ASSERT_GT(coverage.sscount, 0);
		for (uint32_t covered : coverage.subsectors)
			EXPECT_EQ(map->subsectors[covered].sector, &upper);
	}
}

TEST(SectorPortals, ASlopedLinkedPlaneLosesItsPortal)
{
	FPortalServices services;
	std::unique_ptr<LoadedMap> map;
	const std::string printed = LoadPrinting(
	    map, StackedRooms("ceilingplane_a = 0.1; ceilingplane_b = 0.0; ceilingplane_c = -0.99498743710662; "
	                      "ceilingplane_d = 128.0;"));
	EXPECT_NE(printed.find("Portal on ceiling of sector 0 is sloped and will be disabled\n"),
	          std::string::npos)
	    << printed;
	EXPECT_EQ((*map)->sectors[0].Portals[SECTOR_CEILING], 0);
}

TEST(SectorPortals, APlanesPortalReadsThroughItsIndexAndClears)
{
	FPortalServices services;
	LoadedMap map(StackedRooms());
	Sector &lower = map->sectors[0], &upper = map->sectors[1];
	EXPECT_EQ(lower.GetPortalType(SECTOR_CEILING), PORTS_LINKEDPORTAL);
	EXPECT_TRUE(lower.PortalIsLinked(SECTOR_CEILING));
	EXPECT_EQ(lower.GetPortalPlaneZ(SECTOR_CEILING), 128);
	EXPECT_EQ(lower.GetPortalDisplacement(SECTOR_CEILING), DVector2(1000, 0));
	EXPECT_EQ(lower.GetOppositePortalGroup(SECTOR_CEILING), upper.PortalGroup);
	// The floor has only the default sky box, which shows no place: the group stays its own.
	EXPECT_EQ(lower.GetPortalType(SECTOR_FLOOR), PORTS_SKYVIEWPOINT);
	EXPECT_FALSE(lower.PortalIsLinked(SECTOR_FLOOR));
	EXPECT_EQ(lower.GetPortalPlaneZ(SECTOR_FLOOR), PORTAL_NO_PLANE);
	EXPECT_EQ(lower.GetOppositePortalGroup(SECTOR_FLOOR), lower.PortalGroup);
	// Hostile plane numbers and portal indices read as no portal and change nothing.
	for (int plane : {-1, 2, 1 << 30})
	{
		EXPECT_EQ(lower.GetPortalType(plane), PORTS_SKYVIEWPOINT);
		EXPECT_EQ(lower.GetPortalDisplacement(plane), DVector2(0, 0));
		EXPECT_TRUE(lower.PortalBlocksMovement(plane));
		EXPECT_FALSE(lower.PortalBlocksView(plane));
		lower.ClearPortal(plane);
	}
	upper.Portals[SECTOR_CEILING] = 1 << 30;
	EXPECT_EQ(upper.GetPortalType(SECTOR_CEILING), PORTS_SKYVIEWPOINT);
	EXPECT_EQ(upper.GetOppositePortalGroup(SECTOR_CEILING), upper.PortalGroup);
	upper.Portals[SECTOR_CEILING] = 0;

	ASSERT_NE(lower.planePortalGroups[SECTOR_CEILING], nullptr);
	lower.ClearPortal(SECTOR_CEILING);
	EXPECT_EQ(lower.Portals[SECTOR_CEILING], 0);
	EXPECT_EQ(lower.planePortalGroups[SECTOR_CEILING], nullptr);
	EXPECT_FALSE(lower.PortalIsLinked(SECTOR_CEILING));
	// The plane keeps its linked mark, but sight no longer follows a portal that is gone.
	EXPECT_FALSE(lower.PortalBlocksSight(SECTOR_CEILING));
	EXPECT_TRUE(PlanePortalBlocksSight(&lower, SECTOR_CEILING));
	EXPECT_EQ(upper.GetPortalType(SECTOR_FLOOR), PORTS_LINKEDPORTAL) << "the way down stays";
}

TEST(SectorPortals, PlaneFlagsDecideWhatALinkedPortalLetsThrough)
{
	FPortalServices services;
	LoadedMap map(StackedRooms());
	Sector &lower = map->sectors[0];
	struct FCase
	{
		uint32_t flags;
		bool view, sight, movement, sound;
	};
	// 0x100 linked, 0x08 unrendered, 0x10 impassable, 0x20 deaf, 0x40 disabled, 0x80 obstructed.
	const FCase cases[] = {
	    {0x100, false, false, false, false}, {0x108, true, true, false, false},
	    {0x110, false, true, true, false},   {0x120, false, false, false, true},
	    {0x140, true, true, true, true},     {0x180, true, true, true, true},
	    {0x002, false, true, true, true},    {0x1ff, true, true, true, true},
	};
	for (const FCase &c : cases)
	{
		lower.planes[SECTOR_CEILING].Flags = c.flags;
		EXPECT_EQ(lower.PortalBlocksView(SECTOR_CEILING), c.view) << std::hex << c.flags;
		EXPECT_EQ(lower.PortalBlocksSight(SECTOR_CEILING), c.sight) << std::hex << c.flags;
		EXPECT_EQ(lower.PortalBlocksMovement(SECTOR_CEILING), c.movement) << std::hex << c.flags;
		EXPECT_EQ(lower.PortalBlocksSound(SECTOR_CEILING), c.sound) << std::hex << c.flags;
	}
	// Hiding a plane that is not linked hides nothing: only linked portals block the view.
	lower.planes[SECTOR_FLOOR].Flags = 0x1ff;
	EXPECT_FALSE(lower.PortalBlocksView(SECTOR_FLOOR));
}

TEST(SectorPortals, TheLoaderSharesOnePortalPerSetOfValues)
{
	FPortalServices services;
	LoadedMap map(StackedRooms());
	Sector *lower = &map->sectors[0], *upper = &map->sectors[1];
	const unsigned count = map->sectorPortals.Size();
	const unsigned found =
	    map->GetPortal(PORTS_LINKEDPORTAL, SECTOR_CEILING, lower, upper, DVector2(1000, 0));
	EXPECT_EQ(int(found), lower->Portals[SECTOR_CEILING]);
	EXPECT_EQ(map->sectorPortals.Size(), count);
	const unsigned made = map->GetPortal(PORTS_LINKEDPORTAL, SECTOR_CEILING, lower, upper, DVector2(999, 0));
	EXPECT_EQ(made, count);
	EXPECT_EQ(map->sectorPortals.Size(), count + 1);

	// Three lines share an ID; two of them carry a special.
	BoxMap boxes;
	boxes.Box(0, 0, 128, 128);
	boxes.Keys(0, 0, 0, 128, "id = 4; " + Special(80, 0));
	boxes.Keys(0, 128, 128, 128, "id = 4;");
	boxes.Keys(128, 128, 128, 0, "id = 4; " + Special(80, 0));
	LoadedMap ids(boxes.Text());
	Line *first = &ids->lines[boxes.LineAt(0, 0, 0, 128)];
	Line *plain = &ids->lines[boxes.LineAt(0, 128, 128, 128)];
	Line *quick = &ids->lines[boxes.LineAt(128, 128, 128, 0)];
	const Line *any = ids->FindPortalDestination(first, 4, 0);
	EXPECT_TRUE(any == plain || any == quick) << "0 takes any special, never the line itself";
	EXPECT_EQ(ids->FindPortalDestination(first, 4, 80), quick);
	EXPECT_EQ(ids->FindPortalDestination(quick, 4, 80), first);
	EXPECT_EQ(ids->FindPortalDestination(first, 0, 0), nullptr);
	EXPECT_EQ(ids->FindPortalDestination(first, 9, 0), nullptr);
}

TEST(PortalGroups, AThirdAreaGetsItsOffsetFromTheFirstByChaining)
{
	FPortalServices services;
	// Rooms A, B and C in a row far apart; A links to B and B to C through line portals.
	BoxMap map;
	map.Box(0, 0, 128, 128);
	map.Box(128, 0, 192, 128);
	map.Box(1000, 0, 1128, 128);
	map.Box(936, 0, 1000, 128);
	map.Box(1128, 0, 1192, 128);
	map.Box(3000, 0, 3128, 128);
	map.Box(2936, 0, 3000, 128);
	map.Keys(128, 0, 128, 128, LinkedTo(1, 2));
	map.Keys(1000, 0, 1000, 128, LinkedTo(2, 1));
	map.Keys(1128, 0, 1128, 128, LinkedTo(3, 4));
	map.Keys(3000, 0, 3000, 128, LinkedTo(4, 3));
	LoadedMap level(map.Text());
	ASSERT_EQ(level->Displacements.size, 4);
	const int a = level.sector(0).PortalGroup, b = level.sector(2).PortalGroup,
	          c = level.sector(5).PortalGroup;
	EXPECT_EQ(level.sector(4).PortalGroup, b);
	EXPECT_TRUE(a != b && b != c && a != c);
	EXPECT_EQ(level->Displacements.At(a, b).hops, 0);
	const FGroupOffset &ac = level->Displacements.At(a, c);
	EXPECT_TRUE(ac.isSet);
	EXPECT_EQ(ac.hops, 1);
	EXPECT_EQ(ac.offset, level->Displacements.At(a, b).offset + level->Displacements.At(b, c).offset);
	EXPECT_EQ(ac.offset, DVector2(872 + 1872, 0));
}

TEST(PortalGroups, ALevelWithoutPortalsStaysOneGroup)
{
	FPortalServices services;
	LoadedMap map(worldtest::RowMap({worldtest::Room{}, worldtest::Room{}}));
	for (const Sector &sector : map->sectors)
	{
		EXPECT_EQ(sector.PortalGroup, 0);
		EXPECT_EQ(sector.Portals[0], 0);
		EXPECT_EQ(sector.Portals[1], 0);
	}
	EXPECT_EQ(map->Displacements.size, 1);
	ASSERT_EQ(map->sectorPortals.Size(), 2u);
	EXPECT_EQ(map->sectorPortals[0].mFlags, PORTSF_SKYFLATONLY);
	EXPECT_EQ(map->sectorPortals[1].mType, PORTS_SKYVIEWPOINT);
	EXPECT_FALSE(map->PortalBlockmap.hasLinkedPortals);
	EXPECT_EQ(OffsetPositionThroughPortals(map.get(), DVector2(10, 10), DVector2(500, 3)), DVector2(510, 13));
	FPortalGroupArray groups(FPortalGroupArray::PGA_Full3d);
	EXPECT_FALSE(map->CollectPortalGroups(0, DVector3(64, 64, 0), 56, 16, groups));
	EXPECT_EQ(map->GetSkyboxPortal(nullptr), 1u);
}

// The diagonal is derived by chaining a group's offset there and back.
TEST(PortalGroups, TheDumpsPrintTheOffsetTable)
{
	FPortalServices services;
	TwoRooms rooms(LinkedTo(1, 2), LinkedTo(2, 1));
	LoadedMap map(rooms.map.Text());
	maptest::PrintCapture capture;
	PrintLinkTable(map.get());
	EXPECT_EQ(capture.Output(), "Portal displacements for MAP01:\n"
	                            "\034D(     0,      0)\034C(   872,      0)\n"
	                            "\034C(  -872,      0)\034D(     0,      0)\n");
}

TEST(Portals, SavedPortalsComeBackAndAreFinishedAgain)
{
	FPortalServices services;
	TwoRooms rooms("id = 1; " + Special(156, 2, 0, 1, 0), "id = 2;");
	rooms.map.Box(2000, 0, 2128, 128);
	rooms.map.Box(1936, 0, 2000, 128);
	rooms.map.Keys(2000, 0, 2000, 128, "id = 3;");
	const std::string text = rooms.map.Text();
	LoadedMap saved(text), loaded(text);
	const int lineA = rooms.map.LineAt(128, 0, 128, 128), lineC = rooms.map.LineAt(2000, 0, 2000, 128);
	ASSERT_TRUE(saved->SetLinePortalTarget(&saved->lines[lineA], 0, 3));
	saved->sectorPortals.Push(FSectorPortal{});
	saved->sectorPortals.Last().mType = PORTS_HORIZON;
	saved->sectorPortals.Last().mOrigin = &saved->sectors[2];

	std::string document;
	{
		FDoomSerializer arc(saved.get());
		ASSERT_TRUE(arc.OpenWriter(false));
		G_SerializeLevel(arc, saved.get(), false);
		document = arc.GetOutput();
		arc.Close();
	}
	EXPECT_NE(document.find("\"lineportals\""), std::string::npos);
	EXPECT_NE(document.find("\"sectorportals\""), std::string::npos);
	{
		FDoomSerializer arc(loaded.get());
		ASSERT_TRUE(arc.OpenReader(document.c_str(), document.size()));
		G_SerializeLevel(arc, loaded.get(), false);
		arc.Close();
	}
	ASSERT_EQ(loaded->linePortals.Size(), 1u);
	const FLinePortal &portal = loaded->linePortals[0];
	EXPECT_EQ(portal.mOrigin, &loaded->lines[lineA]);
	EXPECT_EQ(portal.mDestination, &loaded->lines[lineC]);
	EXPECT_EQ(portal.mType, PORTT_TELEPORT);
	EXPECT_EQ(portal.mFlags, PORTF_TYPETELEPORT);
	EXPECT_EQ(portal.mAngleDiff, 360) << "the rotation is recomputed after reading";
	EXPECT_EQ(loaded->sectorPortals.Size(), 3u);
	EXPECT_EQ(loaded->sectorPortals[2].mType, PORTS_HORIZON);
	EXPECT_EQ(loaded->sectorPortals[2].mOrigin, &loaded->sectors[2]);
	EXPECT_EQ(loaded->sectorPortals[2].mPlaneZ, PORTAL_NO_PLANE);
}

TEST(Portals, DamagedSavedPortalsAreMadeHarmless)
{
	FPortalServices services;
	TwoRooms rooms(LinkedTo(1, 2), LinkedTo(2, 1));
	const std::string text = rooms.map.Text();
	LoadedMap saved(text), loaded(text);
	std::string document;
	{
		FDoomSerializer arc(saved.get());
		ASSERT_TRUE(arc.OpenWriter(false));
		G_SerializeLevel(arc, saved.get(), false);
		document = arc.GetOutput();
		arc.Close();
	}
	// Lines that do not exist and a type past the known ones.
	const size_t at = document.find("\"lineportals\"");
	ASSERT_NE(at, std::string::npos);
	const size_t origin = document.find("\"origin\"", at);
	ASSERT_NE(origin, std::string::npos);
	const size_t value = document.find_first_of("0123456789", origin);
	document.replace(value, document.find_first_not_of("0123456789", value) - value, "99999");
	{
		FDoomSerializer arc(loaded.get());
		ASSERT_TRUE(arc.OpenReader(document.c_str(), document.size()));
		G_SerializeLevel(arc, loaded.get(), false);
		arc.Close();
	}
	ASSERT_EQ(loaded->linePortals.Size(), 2u);
	EXPECT_EQ(loaded->linePortals[0].mType, PORTT_VISUAL);
	EXPECT_EQ(loaded->linePortals[0].mOrigin, nullptr);
	// The partner lost its reverse portal and is a teleport portal now.
	EXPECT_EQ(loaded->linePortals[1].mType, PORTT_TELEPORT);
	EXPECT_EQ(loaded->Displacements.size, 1);
}

TEST(PortalGroups, PastTheGroupCapLinkedPortalsStopLinking)
{
	// Pairs of one-line areas joined by linked portals, more than the table may hold.
	constexpr int Pairs = MAX_PORTAL_GROUPS / 2 + 8;
	FLevelLocals level;
	level.sectors.Resize(2 * Pairs);
	level.lines.Resize(2 * Pairs);
	level.vertexes.Resize(4 * Pairs);
	for (int i = 0; i < 2 * Pairs; i++)
	{
		Sector &sector = level.sectors[i];
		sector.sectornum = i;
		sector.Level = &level;
		Line &line = level.lines[i];
		line.linenum = i;
		line.v1 = &level.vertexes[2 * i];
		line.v2 = &level.vertexes[2 * i + 1];
		line.v1->set(i * 100.0, 0);
		line.v2->set(i * 100.0, 64);
		line.UpdateDeltaAndBox();
		line.frontsector = line.backsector = &sector;
	}
	for (int p = 0; p < Pairs; p++)
	{
		for (int side = 0; side < 2; side++)
		{
			FLinePortal portal;
			portal.mOrigin = &level.lines[2 * p + side];
			portal.mDestination = &level.lines[2 * p + 1 - side];
			portal.mType = PORTT_LINKED;
			portal.mFlags = portal.mDefFlags = PORTF_TYPEINTERACTIVE;
			portal.mDisplacement = DVector2(side == 0 ? 100 : -100, 0);
			level.linePortals.Push(portal);
			portal.mOrigin->portalindex = int32_t(level.linePortals.Size() - 1);
		}
	}
	maptest::PrintCapture capture;
	level.BuildPortalGroups();
	EXPECT_LE(level.Displacements.size, MAX_PORTAL_GROUPS);
	EXPECT_NE(capture.Output().find("Too many portal groups"), std::string::npos);
	EXPECT_EQ(level.linePortals[0].mType, PORTT_LINKED);
	EXPECT_EQ(level.linePortals.Last().mType, PORTT_TELEPORT);
	for (const Sector &sector : level.sectors)
		EXPECT_LT(sector.PortalGroup, level.Displacements.size);
}

TEST(LinePortals, SightReachesTheOtherRoomOnlyThroughALinkedPortal)
{
	FPortalServices services;
	TwoRooms linked(LinkedTo(1, 2), LinkedTo(2, 1));
	LoadedMap map(linked.map.Text());
	AActor *looker = LinkedThing(map.get(), 100, 64);
	AActor *seen = LinkedThing(map.get(), 1020, 64);
	looker->ResetInterpolation();
	EXPECT_TRUE(CheckSight(looker, seen, SF_IGNOREVISIBILITY));

	TwoRooms apart("id = 1;", "id = 2;");
	LoadedMap plain(apart.map.Text());
	AActor *blind = LinkedThing(plain.get(), 100, 64);
	AActor *hidden = LinkedThing(plain.get(), 1020, 64);
	EXPECT_FALSE(CheckSight(blind, hidden, SF_IGNOREVISIBILITY));
}

TEST(LinePortals, ATraceCrossesALinkedPortalAndATeleportPortalMarksItUnlinked)
{
	FPortalServices services;
	struct Case
	{
		const char *what;
		std::string keysA, keysB;
		bool unlinked;
	};
	const Case cases[] = {
	    {"linked", LinkedTo(1, 2), LinkedTo(2, 1), false},
	    {"teleport", "id = 1; " + Special(156, 2, 0, 1, 0), "id = 2;", true},
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.what);
		TwoRooms rooms(c.keysA, c.keysB);
		LoadedMap map(rooms.map.Text());
		FTraceResults results;
		// Along +x from the middle of room A: through A's portal wall into room B, up to its far
		// wall at x = 1128.
		ASSERT_TRUE(Trace(DVector3(64, 64, 32), &map.sector(0), DVector3(1, 0, 0), 2048, 0,
		                  ML_BLOCKEVERYTHING, nullptr, results));
		EXPECT_EQ(results.HitType, TRACE_HitWall);
		EXPECT_EQ(results.HitLine, &map->lines[rooms.map.LineAt(1128, 0, 1128, 128)]);
		EXPECT_NEAR(results.HitPos.X, 1128, 1e-6);
		EXPECT_NEAR(results.Distance, 64 + 128, 1e-6);
		EXPECT_EQ(results.unlinked, c.unlinked);
	}
}

TEST(PortalNodes, AnActorNearALinkedLinePortalIsListedInItUntilItMovesAway)
{
	FPortalServices services;
	TwoRooms rooms(LinkedTo(1, 2), LinkedTo(2, 1));
	LoadedMap map(rooms.map.Text());
	FLinePortal &portalA =
	    map->linePortals[unsigned(map->lines[rooms.map.LineAt(128, 0, 128, 128)].portalindex)];
	// Within one and a half radii of A's portal line (x = 128), not of B's.
	AActor *near = LinkedThing(map.get(), 110, 64);
	ASSERT_NE(near->RenderNodes, nullptr);
	EXPECT_EQ(near->RenderNodes->portal, &portalA);
	EXPECT_EQ(near->RenderNodes->thingNext, nullptr);
	ASSERT_NE(portalA.lineportal_thinglist, nullptr);
	EXPECT_EQ(portalA.lineportal_thinglist->thing, near);
	// A far one is in no portal's list; a rise keeps the list, a walk away empties it.
	AActor *far = LinkedThing(map.get(), 40, 64);
	EXPECT_EQ(far->RenderNodes, nullptr);
	FSecnode *kept = near->RenderNodes;
	near->SetOrigin(110, 64, 20, false);
	EXPECT_EQ(near->RenderNodes, kept);
	near->SetOrigin(40, 40, 20, false);
	EXPECT_EQ(near->RenderNodes, nullptr);
	EXPECT_EQ(portalA.lineportal_thinglist, nullptr);
	// Going away takes its node out of the portal's list.
	near->SetOrigin(112, 64, 0, false);
	ASSERT_NE(portalA.lineportal_thinglist, nullptr);
	near->Destroy();
	EXPECT_EQ(portalA.lineportal_thinglist, nullptr);
}

TEST(PortalNodes, AnActorTallEnoughForTheRoomAboveIsListedThereThroughTheCeilingPortal)
{
	FPortalServices services;
	LoadedMap map(StackedRooms());
	Sector &lower = map.sector(0), &upper = map.sector(1);
	// Its top plus 64 stays below the portal at 128: nothing; higher up it shows in U.
	AActor *low = LinkedThing(map.get(), 64, 64, 0);
	EXPECT_EQ(low->SectorPortalNodes, nullptr);
	AActor *high = LinkedThing(map.get(), 64, 64, 40);
	ASSERT_NE(high->SectorPortalNodes, nullptr);
	EXPECT_EQ(high->SectorPortalNodes->sector, &upper);
	EXPECT_EQ(high->SectorPortalNodes->thingNext, nullptr);
	ASSERT_NE(upper.sectorportal_thinglist, nullptr);
	EXPECT_EQ(upper.sectorportal_thinglist->thing, high);
	EXPECT_EQ(lower.sectorportal_thinglist, nullptr);
	// One standing in U near its floor shows in L below.
	AActor *above = LinkedThing(map.get(), 1064, 64, 140);
	ASSERT_NE(above->SectorPortalNodes, nullptr);
	EXPECT_EQ(above->SectorPortalNodes->sector, &lower);
	// Dropping back down leaves U's list.
	high->SetOrigin(64, 64, 0, false);
	EXPECT_EQ(high->SectorPortalNodes, nullptr);
	EXPECT_EQ(upper.sectorportal_thinglist, nullptr);
}

// The level mesh holds a linked portal's opening, and a trace that meets it goes on from the
// other room: a ray falling through room A's portal wall lands on room B's floor.
TEST(LinePortals, ALevelMeshTraceThroughALinkedPortalLandsInTheOtherRoom)
{
	FPortalServices services;
	TwoRooms rooms(LinkedTo(1, 2), LinkedTo(2, 1));
	LoadedMap map(rooms.map.Text());
	DoomLevelMesh mesh(*map.get());
	int openings = 0;
	for (unsigned s = 0; s < mesh.Mesh.Surfaces.Size(); s++)
		openings += mesh.Mesh.Surfaces[s].VertexCount > 0 && mesh.Mesh.Surfaces[s].PortalIndex > 0;
	EXPECT_EQ(openings, 2) << "one opening on each portal line";
	// Each opening is a portal wall the scene can query and open: a line portal of its line, on
	// the portal list.
	int linePortals = 0;
	for (const MeshPortalWall *wall : mesh.PortalWalls)
	{
		if (wall->PortalKind != MeshPortalLine) continue;
		linePortals++;
		ASSERT_NE(wall->SourceLine, nullptr);
		EXPECT_TRUE(wall->SourceLine->isVisualPortal());
		EXPECT_GT(mesh.Mesh.Surfaces[unsigned(wall->Surface)].PortalIndex, 0);
		EXPECT_EQ(mesh.SurfaceDrawList[unsigned(wall->Surface)], 2);
		EXPECT_FALSE(mesh.Mesh.Surfaces[unsigned(wall->Surface)].Sky);
	}
	EXPECT_EQ(linePortals, 2);

	// From the middle of room A, down at two in three: without the portal it would land at
	// x = 160 behind the wall; through it, 32 units past room B's wall at x = 1000.
	const FVector3 start(64.0f, 64.0f, 64.0f);
	const FVector3 direction = FVector3(3.0f, 0.0f, -2.0f) / std::sqrt(13.0f);
	const MeshSurface *hit = mesh.Trace(start, direction, 400.0f);
	ASSERT_NE(hit, nullptr);
	const SurfaceOwner &owner = mesh.Owners[unsigned(mesh.SurfaceIndex(hit))];
	EXPECT_EQ(owner.Type, 5);
	EXPECT_EQ(map->subsectors[unsigned(owner.TypeIndex)].sector, &map.sector(2));
	EXPECT_GE(hit->Bounds.BoxMax.X, 1032.0f);
	EXPECT_LE(hit->Bounds.BoxMin.X, 1032.0f);

	// Steeply down the other way nothing leads away: room A's own floor.
	hit = mesh.Trace(start, FVector3(-1.0f, 0.0f, -2.0f) / std::sqrt(5.0f), 400.0f);
	ASSERT_NE(hit, nullptr);
	EXPECT_EQ(map->subsectors[unsigned(mesh.Owners[unsigned(mesh.SurfaceIndex(hit))].TypeIndex)].sector,
	          &map.sector(0));
}

// The level mesh numbers its rooms by the lines that join their sectors, not by the portals
// between them: each linked room and a room apart from both are groups of their own, and each
// line portal looks from its room's group into the other's.
TEST(LinePortals, TheLevelMeshsSectorGroupsAreTheRoomsLinesJoin)
{
	FPortalServices services;
	TwoRooms rooms(LinkedTo(1, 2), LinkedTo(2, 1));
	rooms.map.Box(3000, 0, 3128, 128); // 4: a room of its own
	LoadedMap map(rooms.map.Text());
	// The count is a developer's message: shown from developer 5 up, and not below.
	struct FDeveloperAt
	{
		int Saved = DeveloperLevel;
		explicit FDeveloperAt(int level) { DeveloperLevel = level; }
		~FDeveloperAt() { DeveloperLevel = Saved; }
	};
	{
		FDeveloperAt developer(4);
		maptest::PrintCapture quiet;
		DoomLevelMesh unheard(*map.get());
		EXPECT_EQ(quiet.Output().find("BuildSectorGroups"), std::string::npos) << quiet.Output();
	}
	FDeveloperAt developer(5);
	maptest::PrintCapture capture;
	DoomLevelMesh mesh(*map.get());
	EXPECT_NE(capture.Output().find("DoomLevelMesh::BuildSectorGroups created 3 groups."), std::string::npos)
	    << capture.Output();
	EXPECT_EQ(mesh.SectorGroups, (std::vector<int>{1, 1, 2, 2, 3}));
	std::set<std::pair<int, int>> looks;
	for (unsigned i = 0; i < mesh.Portals.Size(); i++)
		if (mesh.Portals[i].SourceGroup != 0)
			looks.insert({mesh.Portals[i].SourceGroup, mesh.Portals[i].TargetGroup});
	EXPECT_EQ(looks, (std::set<std::pair<int, int>>{{1, 2}, {2, 1}}));
}

// The level mesh carries a stacked ceiling's displacement: the ceiling's surface is a portal
// surface far above the plane, and a trace that crosses the plane itself goes on in the room
// above, as one falling through the room above's floor goes on in the room below.
TEST(SectorPortals, ALevelMeshTraceThroughAStackedCeilingGoesOnInTheRoomAbove)
{
	FPortalServices services;
	LoadedMap map(StackedRooms());
	DoomLevelMesh mesh(*map.get());
	const int up = mesh.CeilingPortals[0], down = mesh.FloorPortals[1];
	ASSERT_GT(up, 0);
	ASSERT_GT(down, 0);
	EXPECT_NE(up, down) << "opposite displacements are two entries";
	EXPECT_EQ(mesh.FloorPortals[0], 0);
	EXPECT_EQ(mesh.CeilingPortals[1], 0);
	EXPECT_FLOAT_EQ(mesh.Portals[unsigned(up)].Transformation[12], 1000.0f);
	EXPECT_FLOAT_EQ(mesh.Portals[unsigned(up)].Transformation[13], 0.0f);
	EXPECT_FLOAT_EQ(mesh.Portals[unsigned(up)].Transformation[14], 0.0f);
	EXPECT_FLOAT_EQ(mesh.Portals[unsigned(down)].Transformation[12], -1000.0f);

	// Room L's ceiling is nothing but its portal surface, on the portal list, far above.
	int portalCeilings = 0, otherCeilings = 0;
	for (unsigned s = 0; s < mesh.Mesh.Surfaces.Size(); s++)
	{
		const MeshSurface &surface = mesh.Mesh.Surfaces[s];
		const SurfaceOwner &owner = mesh.Owners[s];
		if (surface.VertexCount == 0 || owner.Type != 4 ||
		    map->subsectors[unsigned(owner.TypeIndex)].sector != &map.sector(0))
			continue;
		if (surface.PortalIndex != up)
		{
			otherCeilings++;
			continue;
		}
		portalCeilings++;
		EXPECT_TRUE(surface.Sky);
		EXPECT_EQ(mesh.SurfaceDrawList[s], 2);
		EXPECT_FLOAT_EQ(surface.Bounds.BoxMin.Z, 32768.0f);
	}
	EXPECT_GT(portalCeilings, 0);
	EXPECT_EQ(otherCeilings, 0);
	// Both planes are entries the scene queries and opens.
	std::set<std::pair<int, int>> planes;
	for (const DoomLevelMesh::MeshPortalPlane &plane : mesh.PortalPlanes)
	{
		EXPECT_EQ(plane.PortalKind, MeshPortalSector);
		planes.insert({plane.SourceSector->Index(), plane.Plane});
	}
	EXPECT_EQ(planes, (std::set<std::pair<int, int>>{{0, SECTOR_CEILING}, {1, SECTOR_FLOOR}}));

	auto sectorOf = [&](const MeshSurface *hit)
	{ return map->subsectors[unsigned(mesh.Owners[unsigned(mesh.SurfaceIndex(hit))].TypeIndex)].sector; };
	// Up and a little east from the middle of L: through the ceiling at 128, on to U's ceiling.
	const FVector3 slant = FVector3(0.1f, 0.0f, 1.0f) / std::sqrt(1.01f);
	const MeshSurface *hit = mesh.Trace(FVector3(64.0f, 64.0f, 64.0f), slant, 400.0f);
	ASSERT_NE(hit, nullptr);
	EXPECT_EQ(mesh.Owners[unsigned(mesh.SurfaceIndex(hit))].Type, 4);
	EXPECT_EQ(sectorOf(hit), &map.sector(1));
	EXPECT_FLOAT_EQ(hit->Bounds.BoxMax.Z, 256.0f);
	// Down through U's floor: L's floor.
	hit = mesh.Trace(FVector3(1064.0f, 64.0f, 200.0f), FVector3(0.0f, 0.0f, -1.0f), 400.0f);
	ASSERT_NE(hit, nullptr);
	EXPECT_EQ(mesh.Owners[unsigned(mesh.SurfaceIndex(hit))].Type, 5);
	EXPECT_EQ(sectorOf(hit), &map.sector(0));
	// A ray that ends before the plane meets nothing.
	EXPECT_EQ(mesh.Trace(FVector3(64.0f, 64.0f, 64.0f), FVector3(0.0f, 0.0f, 1.0f), 60.0f), nullptr);
}

// A reflective floor is a mirror the scene opens, its mesh surface far below the plane; with
// reflections turned off it is made again at the next frame as a plain floor, and back again.
TEST(SectorPortals, AReflectiveFloorFollowsPlaneReflectionsBeingTurnedOnAndOff)
{
	FPortalServices services;
	LoadedMap map(StackedRooms("floor_reflect = 0.5;"));
	FBaseCVar *reflections = FindConsoleVariable("gl_plane_reflection");
	ASSERT_NE(reflections, nullptr);
	reflections->SetValue("1");
	DoomLevelMesh mesh(*map.get());
	auto mirrored = [&]
	{
		int planes = 0;
		for (const DoomLevelMesh::MeshPortalPlane &plane : mesh.PortalPlanes)
			planes += plane.SourceSector == &map.sector(0) && plane.Plane == SECTOR_FLOOR &&
			          plane.PortalKind == MeshPortalPlaneMirror;
		int below = 0;
		for (unsigned s = 0; s < mesh.Mesh.Surfaces.Size(); s++)
		{
			const MeshSurface &surface = mesh.Mesh.Surfaces[s];
			if (surface.VertexCount > 0 && mesh.Owners[s].Type == 5 && surface.Bounds.BoxMax.Z == -32768.0f &&
			    map->subsectors[unsigned(mesh.Owners[s].TypeIndex)].sector == &map.sector(0))
				below++;
		}
		EXPECT_EQ(planes > 0, below > 0);
		return planes == 1 && below > 0;
	};
	EXPECT_TRUE(mirrored());
	reflections->SetValue("0");
	mesh.BeginFrame(*map.get());
	mesh.BeginFrame(*map.get());
	EXPECT_FALSE(mirrored());
	reflections->SetValue("1");
	mesh.BeginFrame(*map.get());
	mesh.BeginFrame(*map.get());
	EXPECT_TRUE(mirrored());
}

// A thing facing, or floating towards, its target on the far side of a linked portal goes by
// where the target stands as seen through the portal, not by its place on the map: room B's
// (1064, 96) lies at (192, 96) beside room A.
TEST(LinePortals, AThingAimsAndFloatsAtItsTargetWhereThePortalShowsIt)
{
	FPortalServices services;
	TwoRooms linked(LinkedTo(1, 2), LinkedTo(2, 1));
	LoadedMap map(linked.map.Text());
	AActor *hunter = LinkedThing(map.get(), 64, 32);
	AActor *prey = LinkedThing(map.get(), 1064, 96);
	ASSERT_NE(hunter->CurSector->PortalGroup, prey->CurSector->PortalGroup);
	const double seen = std::atan2(96.0 - 32.0, 192.0 - 64.0) * 180 / M_PI;

	hunter->angle = 0;
	hunter->A_Face(prey, 0, 270, 0, 0, 0, 0);
	EXPECT_NEAR(hunter->angle, seen, 1e-6);

	// A small floater 100 up sinks towards a target that is near through the portal (about 143
	// units away, within three times the 72 it is above the target's middle).
	hunter->flags |= AF1_FLOAT | AF1_NOGRAVITY;
	hunter->FloatSpeed = 4;
	hunter->target = prey;
	hunter->Height = 16;
	prey->Height = 56;
	hunter->pos.Z = 100;
	hunter->Vel = DVector3(0, 0, 0);
	hunter->ZMovement(hunter->floorz);
	EXPECT_EQ(hunter->pos.Z, 96);
}
