// Small sky-less UDMF maps of the hardware scene's picture fixtures, one wall or flat case each.
// Every map has the same rooms: A, where the eye stands at (0, -200) looking north, and B beyond
// the case's line at y = 128; east of each a narrow alcove (EA, EB) whose heights the case's
// slopes align to; a control sector far away for 3D floors and height transfers; and, for the
// door case, a square door sector in A one unit above A's floor.
#pragma once

#include <string>
#include <vector>

namespace hwfixtures
{
	// One map to build: FixtureMap pastes these strings unparsed into the bodies of its linedef,
	// sidedef and sector blocks. Each string must therefore be complete "key = value;" text, and
	// an empty one adds nothing.
	struct FixtureCase
	{
		// Held as a bare pointer, so it must outlive the case; the names given below are string
		// literals.
		const char *Name;
		// Keys of the line between A and B, of its front (A) side, of the sectors A and B and of the
		// alcoves EA and EB (each given whole: heights, flats, light).
		std::string Line, FrontSide, A, B, EA, EB;
		// Keys of the line A | EA and of the line B | EB (slope alignment).
		std::string AlignA, AlignB;
		// Leaves the case's line without a back side, and the map without any line of B or EB.
		bool OneSided = false;
		bool Door = false;
		// Keys of the control sector's first line and its side, and of the control sector.
		std::string ControlLine, ControlSide, Control;
		// FixtureMap never writes this into the map; whoever places the camera has to read it from
		// the case.
		double EyeHeight = 41;
	};

	// Fills only the fields that every case sets. OneSided, Door, the control strings and
	// EyeHeight keep their defaults until the caller changes them on the returned value.
	inline FixtureCase Case(const char *name, std::string line, std::string front, std::string a,
	                        std::string b, std::string ea, std::string eb, std::string alignA,
	                        std::string alignB)
	{
		FixtureCase c;
		c.Name = name;
		c.Line = std::move(line), c.FrontSide = std::move(front), c.A = std::move(a), c.B = std::move(b);
		c.EA = std::move(ea), c.EB = std::move(eb), c.AlignA = std::move(alignA),
		c.AlignB = std::move(alignB);
		return c;
	}

	// Ends in a semicolon so that a case can append further keys, as the height transfers do with
	// " id = 2;".
	inline const std::string RoomA = "heightfloor = 0; heightceiling = 128; texturefloor = \"FLOOR0_1\"; "
	                                 "textureceiling = \"CEIL1_1\"; lightlevel = 192;";
	inline const std::string RoomB = "heightfloor = 0; heightceiling = 128; texturefloor = \"FLAT14\"; "
	                                 "textureceiling = \"CEIL3_5\"; lightlevel = 160;";
	inline std::string Heights(int floor, int ceiling, int light = 176)
	{
		return "heightfloor = " + std::to_string(floor) + "; heightceiling = " + std::to_string(ceiling) +
		       "; texturefloor = \"FLOOR4_8\"; textureceiling = \"FLAT5_4\"; lightlevel = " +
		       std::to_string(light) + ";";
	}
	// RoomB's flats and light at other heights; `more` goes last and carries extra keys such as
	// the id a control line refers to.
	inline std::string RoomBAt(int floor, int ceiling, const std::string &more = "")
	{
		return "heightfloor = " + std::to_string(floor) + "; heightceiling = " + std::to_string(ceiling) +
		       "; texturefloor = \"FLAT14\"; textureceiling = \"CEIL3_5\"; lightlevel = 160; " + more;
	}

	inline std::vector<FixtureCase> FixtureCases()
	{
		const std::string ea = Heights(0, 128), eb = Heights(0, 128);
		const std::string control3d = "heightfloor = 32; heightceiling = 64; texturefloor = \"FLOOR4_8\"; "
		                              "textureceiling = \"FLAT5_4\"; lightlevel = 224;";
		std::vector<FixtureCase> cases;
		// Takes its case by value, so add(c) stores a copy and the caller may change c and add it
		// again.
		auto add = [&](FixtureCase c) { cases.push_back(std::move(c)); };
		// B's opening from 32 to 96 inside A's 0 to 128 leaves an upper and a lower part, each 32
		// high, so both pegging flags have a wall to act on.
		add(Case("pegging", "dontpegtop = true; dontpegbottom = true;",
		         "texturetop = \"BROWN1\"; texturebottom = \"STARTAN3\"; offsetx = 13; offsety = 7;", RoomA,
		         RoomBAt(32, 96), ea, eb, "", ""));
		// In the skew cases arg0 = 1 goes with an alcove whose floor differs and arg1 = 1 with one
		// whose ceiling does. Here A's floor is aligned to EA's 48: the step up to B's 64 is 64
		// high where A's floor stays at 0, but only 16 high at EA's end.
		add(Case("skew1", "", "texturebottom = \"BROWN1\"; skew_bottom = 1;", RoomA, RoomBAt(64, 128),
		         Heights(48, 128), eb, "special = 181; arg0 = 1;", ""));
		add(Case("skew2", "", "texturetop = \"BROWN1\"; skew_top = 2;", RoomA, RoomBAt(0, 64), Heights(0, 80),
		         eb, "special = 181; arg1 = 1;", ""));
		// Skews 3 and 4 slope the room behind the line instead, so the alignment moves to the line
		// B | EB and the height to EB.
		add(Case("skew3", "", "texturebottom = \"BROWN1\"; skew_bottom = 3;", RoomA, RoomBAt(16, 128), ea,
		         Heights(48, 128), "", "special = 181; arg0 = 1;"));
		add(Case("skew4", "", "texturetop = \"BROWN1\"; skew_top = 4;", RoomA, RoomBAt(0, 100), ea,
		         Heights(0, 64), "", "special = 181; arg1 = 1;"));
		{
			FixtureCase c = Case("skew3onesided", "", "texturemiddle = \"BROWN1\"; skew_middle = 3;", RoomA,
			                     RoomB, Heights(48, 128), eb, "special = 181; arg0 = 1;", "");
			c.OneSided = true;
			add(c);
			c.Name = "skew4onesided";
			c.FrontSide = "texturemiddle = \"BROWN1\"; skew_middle = 4;";
			add(c);
		}
		add(Case("wrappedmiddle", "wrapmidtex = true;",
		         "texturemiddle = \"MIDGRATE\"; offsety = 20; offsetx = 8; texturetop = \"STARTAN2\"; "
		         "texturebottom = \"STARTAN2\";",
		         RoomA, RoomBAt(16, 112), ea, eb, "", ""));
		add(Case("clippedmiddle", "clipmidtex = true;",
		         "texturemiddle = \"STARTAN3\"; offsety = -40; texturetop = \"BROWN1\"; texturebottom = "
		         "\"BROWN1\";",
		         RoomA, RoomBAt(24, 100), ea, eb, "", ""));
		// B's ceiling runs from 64 in the west to EB's 192 in the east and meets A's 128 halfway
		// along the line, at x = 0, so the upper part has to end there.
		add(Case("slopedupper", "", "texturetop = \"BROWN1\";", RoomA, RoomBAt(0, 64), ea, Heights(0, 192),
		         "", "special = 181; arg1 = 1;"));
		for (const char *name : {"solid3dfloor", "translucent3dfloor", "fog3dfloor"})
		{
			// The id = 1 on B is what arg0 = 1 of the control line refers to. B has A's heights,
			// so no step needs a texture and only the 3D floor shows.
			FixtureCase c = Case(name, "", "", RoomA, RoomBAt(0, 128, "id = 1;"), ea, eb, "", "");
			// Compared as std::string, since == on two char pointers would compare addresses. The
			// solid and the translucent floor differ only in arg3, 255 against 128.
			const std::string kind = std::string(name) == "solid3dfloor" ? "arg1 = 1; arg3 = 255;"
			                         : std::string(name) == "translucent3dfloor"
			                             ? "arg1 = 1; arg3 = 128;"
			                             : "arg1 = 2; arg2 = 4; arg3 = 128;";
			c.ControlLine = "special = 160; arg0 = 1; " + kind;
			c.ControlSide = "texturemiddle = \"STARTAN3\";";
			c.Control = control3d + (std::string(name) == "fog3dfloor" ? " fadecolor = 3166463;" : "");
			add(c);
		}
		// The control planes lie at 48 and 96, so eyes at 20, 64 and 112 stand below, between and
		// above them. The transfer is given to A, the eye's own room, through id = 2.
		for (const auto &eye : {std::pair<const char *, double>{"transferbelow", 20},
		                        {"transferbetween", 64},
		                        {"transferabove", 112}})
		{
			FixtureCase c = Case(eye.first, "", "texturebottom = \"STARTAN3\";", RoomA + " id = 2;",
			                     RoomBAt(16, 128), ea, eb, "", "");
			c.ControlLine = "special = 209; arg0 = 2;";
			c.ControlSide = "texturemiddle = \"BROWN1\";";
			c.Control = "heightfloor = 48; heightceiling = 96; texturefloor = \"NUKAGE1\"; "
			            "textureceiling = \"FLAT5_4\"; lightlevel = 128;";
			c.EyeHeight = eye.second;
			add(c);
		}
		// With B's floor below A's and the ceilings level, A's side has neither a lower nor an
		// upper part and needs no texture.
		add(Case("special90", "", "", RoomA, RoomBAt(-32, 128, "special = 90; rotationfloor = 90;"), ea, eb,
		         "", ""));
		{
			FixtureCase c = Case("floordoorhack", "", "", RoomA, RoomB, ea, eb, "", "");
			c.Door = true;
			add(c);
		}
		return cases;
	}

	inline std::string FixtureMap(const FixtureCase &c)
	{
		std::string text = "namespace = \"Korva\";\n";
		// The edges below refer to these by position, so a new vertex belongs at the end.
		const double vertices[][2] = {{-256, -256}, {256, -256},  {256, 128},   {-256, 128}, {256, 512},
		                              {-256, 512},  {320, -256},  {320, 128},   {320, 512},  {1000, 1000},
		                              {1000, 1064}, {1064, 1064}, {1064, 1000}, {-64, -100}, {-64, -36},
		                              {64, -36},    {64, -100}};
		for (const auto &v : vertices)
			text += "vertex { x = " + std::to_string(v[0]) + "; y = " + std::to_string(v[1]) + "; }\n";
		struct Edge
		{
			int v1, v2, front, back;
			std::string line, side;
		};
		// These values are written as sector numbers into the sidedefs, so their order must match
		// the order in which the sector blocks are written at the end.
		enum
		{
			A,
			B,
			EA,
			EB,
			Control,
			Door
		};
		// A line's front is on the right going from v1 to v2, so each room's own lines run
		// clockwise: {0, 3} goes north along x = -256 with A to its east. The case's line is
		// linedef 1 and the control line linedef 6 in every map, because optional edges are only
		// added after these.
		std::vector<Edge> edges = {
		    {0, 3, A, -1, "", "texturemiddle = \"STARTAN2\";"},
		    {3, 2, A, c.OneSided ? -1 : B, c.Line, c.FrontSide},
		    {2, 1, A, EA, c.AlignA, "texturebottom = \"STARTAN2\"; texturetop = \"STARTAN2\";"},
		    {1, 0, A, -1, "", "texturemiddle = \"STARTAN2\";"},
		    {7, 6, EA, -1, "", "texturemiddle = \"BROWN1\";"},
		    {6, 1, EA, -1, "", "texturemiddle = \"BROWN1\";"},
		    {9, 10, Control, -1, c.ControlLine, c.ControlSide},
		    {10, 11, Control, -1, "", "texturemiddle = \"STARTAN2\";"},
		    {11, 12, Control, -1, "", "texturemiddle = \"STARTAN2\";"},
		    {12, 9, Control, -1, "", "texturemiddle = \"STARTAN2\";"},
		};
		// With B gone, EA's north end needs a solid wall of its own; otherwise the same line, 2 to
		// 7, opens into EB.
		if (c.OneSided)
			edges.push_back({2, 7, EA, -1, "", "texturemiddle = \"BROWN1\";"});
		else
		{
			edges.push_back({3, 5, B, -1, "", "texturemiddle = \"STARTAN2\";"});
			edges.push_back({5, 4, B, -1, "", "texturemiddle = \"STARTAN2\";"});
			edges.push_back(
			    {4, 2, B, EB, c.AlignB, "texturebottom = \"STARTAN2\"; texturetop = \"STARTAN2\";"});
			edges.push_back({2, 7, EA, EB, "", "texturebottom = \"BROWN1\"; texturetop = \"BROWN1\";"});
			edges.push_back({4, 8, EB, -1, "", "texturemiddle = \"BROWN1\";"});
			edges.push_back({8, 7, EB, -1, "", "texturemiddle = \"BROWN1\";"});
		}
		// The door's front sides face inwards and A is behind them. They carry no textures, so the
		// one-unit step up from A's floor is left bare.
		if (c.Door)
			for (const auto &e : {std::pair<int, int>{13, 14}, {14, 15}, {15, 16}, {16, 13}})
				edges.push_back({e.first, e.second, Door, A, "", ""});
		// Sidedefs are numbered by their order in the text, so the number taken for a front or
		// back side must match the order of the blocks written below: front first, then back.
		int sides = 0;
		for (const Edge &e : edges)
		{
			text += "linedef { v1 = " + std::to_string(e.v1) + "; v2 = " + std::to_string(e.v2) +
			        "; sidefront = " + std::to_string(sides++) + ";";
			if (e.back >= 0) text += " sideback = " + std::to_string(sides++) + "; twosided = true;";
			text += " " + e.line + " }\n";
			text += "sidedef { sector = " + std::to_string(e.front) + "; " + e.side + " }\n";
			if (e.back >= 0) text += "sidedef { sector = " + std::to_string(e.back) + "; }\n";
		}
		// The control sector's lines are in every map, so it needs a valid body even when the case
		// gives none.
		const std::string control = c.Control.empty()
		                                ? "heightfloor = 0; heightceiling = 64; texturefloor = \"FLOOR4_8\"; "
		                                  "textureceiling = \"FLAT5_4\"; lightlevel = 160;"
		                                : c.Control;
		// All five are written even when OneSided leaves B and EB without lines; skipping them
		// would shift the control sector's number.
		for (const std::string &s : {c.A, c.B, c.EA, c.EB, control})
			text += "sector { " + s + " }\n";
		// Must stay last: it becomes sector 5, the number the door's edges use.
		if (c.Door)
			text += "sector { heightfloor = 1; heightceiling = 128; texturefloor = \"FLAT14\"; "
			        "textureceiling = \"CEIL3_5\"; lightlevel = 192; }\n";
		text += "thing { x = 0.0; y = -200.0; type = 1; angle = 90; }\n";
		return text;
	}
} // namespace hwfixtures
