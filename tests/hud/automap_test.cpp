// The automap on freedoom2 MAP01 and on small fixtures: the lines on the draw list against this
// file's own reading of the map lumps and its own window and clipping arithmetic, the reveal
// levels, the window rules (level box, zoom, pan, marks, showing and hiding) and the colour
// sets with their MAPINFO blocks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "framework/drawing2d/drawlist2d.h"
#include "framework/console/buttons.h"
#include "framework/console/cvars.h"
#include "framework/console/dispatch.h"
#include "framework/utility/engineerrors.h"
#include "framework/scriptruntime/objects/serializer.h"
#include "framework/utility/scanner.h"
#include "framework/utility/services/gamesessionservice.h"
#include "simulation/gamedata/mapinfo/gameinfo.h"
#include "presentation/hud/automap.h"
#include "presentation/hud/automapcolors.h"
#include "presentation/hud/automapshapes.h"
#include "framework/console/bindings.h"
#include "simulation/maploading/xlat.h"
#include "enginestart.h"
#include "maptest_helpers.h"
#include "objtest_env.h"
#include "simulation/records/gameglobals.h"
#include "simulation/records/levelflags.h"
#include "simulation/records/levellocals.h"
#include "framework/scriptruntime/objects/worldservice.h"

namespace
{
	// Goes through the string form of SetValue, so a test can set a bool, int, float or colour
	// variable alike. The ASSERT leaves this helper and not the test that called it, which then
	// runs on with the variable unset.
	void Set(const char *name, const char *value)
	{
		FBaseCVar *var = FindConsoleVariable(name);
		ASSERT_NE(var, nullptr) << name;
		var->SetValue(value);
	}
	// These names cover settings that the tests change through Set. Variables are global to the
	// program, so one left changed would leak into later tests. There is no null check here: each
	// name must already be registered when this runs.
	void ResetAll()
	{
		for (const char *name :
		     {"am_colorset", "am_lineantialiasing", "am_linethickness", "am_followplayer", "am_cheat",
		      "am_overlay", "am_zoomdir", "am_linealpha", "am_markfont", "am_emptyspacemargin",
		      "am_showalllines", "am_customcolors", "am_backcolor", "am_showtriggerlines", "am_showgrid"})
			FindConsoleVariable(name)->ResetToDefault();
	}

	// ---- the test's own reading of a Doom-format map ----

	struct WadLine
	{
		// side[0] and side[1] index WadMap::sideSector. side[1] is -1 on a one-sided line and must
		// be tested before it is used as an index.
		int v1, v2, flags, special, tag, side[2];
	};
	struct WadSector
	{
		int floor, ceiling;
	};
	struct WadMap
	{
		std::vector<std::pair<int, int>> vertexes;
		std::vector<WadLine> lines;
		// The sector number of each sidedef, so a line reaches its sector by
		// sectors[sideSector[side]].
		std::vector<int> sideSector;
		std::vector<WadSector> sectors;
	};

	// Reads a little-endian signed 16-bit value. The casts to uint8_t stop a char with its top bit
	// set from spreading sign bits over the other byte: the bytes fe ff give 0xfffe, which is -2.
	// The caller must see to it that at + 1 lies inside the string.
	int16_t S16(const std::string &b, size_t at)
	{
		return int16_t(uint8_t(b[at]) | uint8_t(b[at + 1]) << 8);
	}
	// The bytes are joined as uint32_t, because shifting a high byte of 0x80 or more by 24 would
	// not fit in a signed int.
	int32_t S32(const std::string &b, size_t at)
	{
		return int32_t(uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 |
		               uint32_t(uint8_t(b[at + 2])) << 16 | uint32_t(uint8_t(b[at + 3])) << 24);
	}

	// Finds the map's label in the WAD directory, then reads four lumps that follow it. The header
	// has the entry count at byte 4 and the directory offset at byte 8. A directory entry is 16
	// bytes: data offset, size and an eight-byte name. An unknown label fails the test and gives
	// an empty map.
	WadMap ReadWadMap(const std::string &wad, const char *label)
	{
		WadMap map;
		const int count = S32(wad, 4), dir = S32(wad, 8);
		int at = -1;
		// The loop has no break, so the last entry with the label wins when a name occurs more
		// than once.
		for (int i = 0; i < count; i++)
			if (std::strncmp(wad.data() + dir + i * 16 + 8, label, 8) == 0) at = i;
		EXPECT_GE(at, 0);
		if (at < 0) return map;
		auto lump = [&](const char *name)
		{
			// The search stops 11 entries past the label, so that a lump missing here is not taken
			// from a map further on. A lump not found comes back empty, and the loops below then
			// add nothing.
			for (int i = at + 1; i < at + 12 && i < count; i++)
			{
				const size_t e = size_t(dir + i * 16);
				if (std::strncmp(wad.data() + e + 8, name, 8) == 0)
					return wad.substr(size_t(S32(wad, e)), size_t(S32(wad, e + 4)));
			}
			return std::string();
		};
		const std::string v = lump("VERTEXES"), l = lump("LINEDEFS"), s = lump("SIDEDEFS"),
		                  sec = lump("SECTORS");
		for (size_t i = 0; i + 4 <= v.size(); i += 4)
			map.vertexes.push_back({S16(v, i), S16(v, i + 2)});
		// The bound i + 14 <= size leaves out a cut-off record at the end, as the bounds of the
		// other three loops do.
		for (size_t i = 0; i + 14 <= l.size(); i += 14)
		{
			// The side numbers go through uint16_t, so that those above 32767 stay positive and
			// 0xffff can be told apart as "no side" on the next step.
			WadLine line{S16(l, i),     S16(l, i + 2), S16(l, i + 4),
			             S16(l, i + 6), S16(l, i + 8), {uint16_t(S16(l, i + 10)), uint16_t(S16(l, i + 12))}};
			if (line.side[1] == 0xffff) line.side[1] = -1;
			map.lines.push_back(line);
		}
		// A sidedef record is 30 bytes long with its sector number in the last two.
		for (size_t i = 0; i + 30 <= s.size(); i += 30)
			map.sideSector.push_back(S16(s, i + 28));
		// A sector record is 26 bytes long and begins with the floor and ceiling heights.
		for (size_t i = 0; i + 26 <= sec.size(); i += 26)
			map.sectors.push_back({S16(sec, i), S16(sec, i + 2)});
		return map;
	}

	// The drawn lines of a list: end points and colour (with alpha) per line command vertex pair.
	struct DrawnLine
	{
		// Coordinates are compared exactly, without a tolerance. That works because the tests
		// compute whole pixel values by the same truncation as the drawing.
		double x1, y1, x2, y2;
		uint32_t color;
		bool operator<(const DrawnLine &o) const
		{
			return std::tie(x1, y1, x2, y2, color) < std::tie(o.x1, o.y1, o.x2, o.y2, o.color);
		}
		bool operator==(const DrawnLine &o) const
		{
			return std::tie(x1, y1, x2, y2, color) == std::tie(o.x1, o.y1, o.x2, o.y2, o.color);
		}
	};
	// Gathers the line commands into one sorted list, so that two lists can be compared whatever
	// order the lines were drawn in. The colour is that of the first vertex of a pair. Commands of
	// other draw types, such as the triangles of thick lines, are passed over.
	std::vector<DrawnLine> LinesOf(const FDrawList2D &list)
	{
		std::vector<DrawnLine> out;
		for (const F2DCommand &cmd : list.Commands)
		{
			if (cmd.DrawType != F2DCommand::DrawTypeLines) continue;
			// Two vertexes make a line, and the test on i + 1 drops an odd one at the end.
			for (int i = 0; i + 1 < cmd.VertCount; i += 2)
			{
				const F2DVertex &a = list.Vertices[unsigned(cmd.VertIndex + i)];
				const F2DVertex &b = list.Vertices[unsigned(cmd.VertIndex + i + 1)];
				out.push_back({a.x, a.y, b.x, b.y, a.color0});
			}
		}
		std::sort(out.begin(), out.end());
		return out;
	}

	// Cohen-Sutherland on integers as a frame of w x h takes a segment; false when nothing is left.
	bool ClipToFrame(int64_t &ax, int64_t &ay, int64_t &bx, int64_t &by, int64_t w, int64_t h)
	{
		// One bit for each side of the frame: 8 above, 4 below, 2 right, 1 left. A corner region
		// sets two bits, and 0 means the point is inside.
		auto code = [&](int64_t x, int64_t y)
		{ return (y < 0 ? 8 : 0) | (y >= h ? 4 : 0) | (x >= w ? 2 : 0) | (x < 0 ? 1 : 0); };
		// A round moves one end to one edge, so a few rounds are enough. The limit of 16 keeps
		// integer rounding from ever making this loop endless.
		for (int guard = 0; guard < 16; guard++)
		{
			const int ca = code(ax, ay), cb = code(bx, by);
			// A shared bit means both ends lie beyond the same edge, so no part can be visible.
			// Past this test the ends differ in the coordinate being clipped, which is why the
			// divisions below cannot divide by zero.
			if (ca & cb) return false;
			if (ca == 0 && cb == 0) return true;
			const bool first = ca != 0;
			// Works on the first end while it is outside, then on the second. For example, (0,
			// -10) to (100, 90) has code 8 at its first end: y becomes 0 and x becomes 0 + -10 *
			// 100 / -100 = 10, so the segment now starts at (10, 0).
			const int c = first ? ca : cb;
			int64_t x, y;
			if (c & 8)
				y = 0, x = ax + ay * (bx - ax) / (ay - by);
			else if (c & 4)
				y = h - 1, x = ax + (ay - h) * (bx - ax) / (ay - by);
			else if (c & 2)
				x = w - 1, y = ay + (by - ay) * (w - 1 - ax) / (bx - ax);
			else
				x = 0, y = ay + (by - ay) * (-ax) / (bx - ax);
			(first ? ax : bx) = x;
			(first ? ay : by) = y;
		}
		return false;
	}

	// The engine and the loaded level are shared by the whole suite, while the draw list and the
	// automap are set up anew for each test. A test that changes the level beyond the seen flags
	// and allmap, which SetUp clears, has to put it back itself.
	class AutomapMap01 : public ::testing::Test
	{
	protected:
		static void SetUpTestSuite()
		{
			// The automap asks no game definitions of the level.
			Engine.StartLevelServices(nullptr);
			// The button table is global and may have been filled by another suite in the same
			// program, so it is initialized only while empty.
			if (ButtonTable.NumButtons() == 0) ButtonTable.Initialize(GameButtonNames, 32);
			// The raw bytes are read apart from the engine's own loading, so that the expected
			// values do not rest on the code under test.
			std::ifstream in(testsupport::Freedoom2Path(), std::ios::binary);
			Wad = new std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
			EXPECT_TRUE(Engine.MountWithFreedoom2());
			Level = Engine.LoadMap("MAP01");
		}
		static void TearDownTestSuite()
		{
			// The automap has to go while the level it was made for still exists, so this comes
			// before the engine stops.
			AM_Destroy(Level);
			Engine.Stop();
			Level = nullptr;
			delete Wad;
			GC::FullGC();
		}
		// Brings back a known start: default settings, an empty 1280 x 800 list as the screen, the
		// map closed and no line seen. The expected windows in the tests are worked out from that
		// frame size.
		void SetUp() override
		{
			ResetAll();
			List.ClearCommands();
			List.Begin(1280, 800);
			OldScreen = Screen2D;
			// Redirects drawing to this fixture's list before the automap is made. TearDown must
			// restore the old pointer, because List is a member and ends with the test.
			Screen2D = &List;
			gamestate = GameState_Level;
			gameaction = 0;
			AM_Deactivate();
			// Seen flags live on the shared lines, so a test that marks the lines as mapped would
			// otherwise show them to the next one.
			for (Line &line : Level->lines)
				line.flags &= ~uint32_t(ML_MAPPED);
			Level->allmap = false;
			Map = AM_Create(Level);
		}
		void TearDown() override
		{
			AM_Deactivate();
			Screen2D = OldScreen;
			ResetAll();
		}

		// Opens the map full screen with the whole level in view and draws one frame.
		void DrawWholeLevel()
		{
			// Following is switched off first, since otherwise the window would be tied to the
			// player and not to the centre set below.
			Set("am_followplayer", "0");
			AM_ToggleMap();
			ASSERT_TRUE(automapVisible);
			// Centred on the level, as a player standing in its middle would be.
			Map->win_x = (Map->min_x + Map->max_x) / 2 - Map->win_w / 2;
			// The window is placed by its lower left corner, hence the centre less half the
			// window. This has to come before ToggleZoomOut, which then widens the view from
			// there.
			Map->win_y = (Map->min_y + Map->max_y) / 2 - Map->win_h / 2;
			Map->ToggleZoomOut();
			// Empties the list right before drawing, so that it holds the commands of this one
			// frame.
			List.ClearCommands();
			Map->DrawMap(AM_StatusBarTop(), 0);
		}

		static std::string *Wad;
		static FLevelLocals *Level;
		static inline testsupport::FEngineStart Engine;
		FDrawList2D List;
		FDrawList2D *OldScreen = nullptr;
		DAutomap *Map = nullptr;
	};
	std::string *AutomapMap01::Wad = nullptr;
	FLevelLocals *AutomapMap01::Level = nullptr;

	// Lines with these specials take the lock colour ahead of their wall or height colour, and the
	// trigger line test leaves them out of its count.
	constexpr int LockedDoomSpecials[] = {26, 27, 28, 32, 33, 34, 99, 133, 134, 135, 136, 137};

	// The colour the Doom set gives a line of the raw map with every line seen, or 0.
	uint32_t ExpectedDoomColor(const WadMap &map, const WadLine &line)
	{
		// The order of these tests decides the colour. A locked line with unequal floors is
		// yellow, not brown, and a hidden locked line is not drawn at all.
		if (line.flags & 0x80) return 0; // hidden from the map
		if (std::find(std::begin(LockedDoomSpecials), std::end(LockedDoomSpecials), line.special) !=
		    std::end(LockedDoomSpecials))
			return 0xfffcfc00;
		// Flag 0x20 makes a secret two-sided line look like a solid wall. Returning here for
		// one-sided lines also keeps -1 from being used as an index below.
		if (line.side[1] < 0 || (line.flags & 0x20)) return 0xfffc0000;
		const WadSector &front = map.sectors[size_t(map.sideSector[size_t(line.side[0])])];
		const WadSector &back = map.sectors[size_t(map.sideSector[size_t(line.side[1])])];
		// A floor step wins over a ceiling step: with floors 0 and 24 and ceilings 128 and 96 the
		// answer is brown. The ceiling counts just when the floors are equal.
		if (front.floor != back.floor) return 0xffbc7848;
		if (front.ceiling != back.ceiling) return 0xfffcfc00;
		return 0;
	}
} // namespace

TEST_F(AutomapMap01, SeenLinesAreDrawnInTheirKindColoursWithTheWholeLevelInView)
{
	const WadMap raw = ReadWadMap(*Wad, "MAP01");
	// The colours are worked out line by line from the raw map, so both readings must first agree
	// on the number of lines.
	ASSERT_EQ(raw.lines.size(), Level->lines.Size());
	for (Line &line : Level->lines)
		line.flags |= ML_MAPPED;
	Set("am_colorset", "1");
	// Without anti-aliasing and at thickness 1 a map line becomes a single vertex pair, which lets
	// the drawn list be matched one to one.
	Set("am_lineantialiasing", "0");
	Set("am_linethickness", "1");
	DrawWholeLevel();

	// The window: the whole level at the smaller of the two fits, centred where the map says.
	int minx = 1 << 30, miny = 1 << 30, maxx = -(1 << 30), maxy = -(1 << 30);
	// Takes the level box from the raw vertexes and not from the automap's own min and max fields.
	for (auto [x, y] : raw.vertexes)
	{
		minx = std::min(minx, x), maxx = std::max(maxx, x);
		miny = std::min(miny, y), maxy = std::max(maxy, y);
	}
	// The smaller ratio lets both directions fit. A level 2560 wide and 3200 high would give
	// min(0.5, 0.25) = 0.25 pixels a unit, and so a window of 5120 x 3200 units.
	const double scale = std::min(1280.0 / (maxx - minx), 800.0 / (maxy - miny));
	// The centre is the one value taken from the automap. It is checked against the level's x
	// range, and the rest of the window is derived from it.
	const DVector2 centre = Map->GetViewCenter();
	EXPECT_GE(centre.X, minx);
	EXPECT_LE(centre.X, maxx);
	const double ftom = 1 / scale;
	const double winw = 1280 * ftom, winh = 800 * ftom;
	const double winx = centre.X - winw / 2, winy = centre.Y - winh / 2;

	std::vector<DrawnLine> expected;
	int walls = 0, floors = 0, ceilings = 0;
	for (const WadLine &line : raw.lines)
	{
		const uint32_t color = ExpectedDoomColor(raw, line);
		if (color == 0) continue;
		// Comparisons add 0 or 1. Locked lines share the yellow of ceiling steps and are counted
		// among the ceilings.
		walls += color == 0xfffc0000, floors += color == 0xffbc7848, ceilings += color == 0xfffcfc00;
		const auto [x1, y1] = raw.vertexes[size_t(line.v1)];
		const auto [x2, y2] = raw.vertexes[size_t(line.v2)];
		// Map y grows upward and screen y downward, so y is taken from the bottom of the frame.
		// The cast cuts off the fraction and does not round.
		int64_t ax = int64_t((x1 - winx) * scale), ay = int64_t(800 - (y1 - winy) * scale);
		int64_t bx = int64_t((x2 - winx) * scale), by = int64_t(800 - (y2 - winy) * scale);
		// Clipping can still shift an end by a pixel here: one that lands exactly on row 800 is
		// outside rows 0 to 799 and is moved to 799.
		EXPECT_TRUE(ClipToFrame(ax, ay, bx, by, 1280, 800)) << "the whole level is in view";
		expected.push_back({double(ax), double(ay), double(bx), double(by), color});
	}
	std::sort(expected.begin(), expected.end());
	// These floors on the counts make sure the comparison covers all three kinds and does not pass
	// on a nearly empty list.
	EXPECT_GT(walls, 100);
	EXPECT_GT(floors, 10);
	EXPECT_GT(ceilings, 0);
	const std::vector<DrawnLine> drawn = LinesOf(List);
	// Has to be an ASSERT, since the loop below indexes expected by the size of drawn.
	ASSERT_EQ(drawn.size(), expected.size());
	for (size_t i = 0; i < drawn.size(); i++)
	{
		SCOPED_TRACE(i);
		EXPECT_EQ(drawn[i], expected[i]);
	}
}

TEST_F(AutomapMap01, RevealLevelsAndTheComputerMapChooseWhichLinesShow)
{
	const WadMap raw = ReadWadMap(*Wad, "MAP01");
	Set("am_colorset", "1");
	Set("am_lineantialiasing", "0");
	Set("am_linethickness", "1");
	DrawWholeLevel();
	EXPECT_TRUE(LinesOf(List).empty()) << "nothing seen, nothing drawn";

	// Flat two-sided lines, hidden ones counted too (the cheat shows them).
	int hidden = 0, flat = 0;
	for (const WadLine &line : raw.lines)
	{
		// Lines with flag 0x80 are counted here and then stripped of the flag in a copy. A colour
		// of 0 after that means the line is neither locked nor solid and has equal heights on both
		// sides.
		hidden += (line.flags & 0x80) != 0;
		WadLine shown = line;
		shown.flags &= ~0x80;
		flat += ExpectedDoomColor(raw, shown) == 0;
	}
	// No line is seen at this point, so what is drawn now comes from the computer map alone, in
	// its own grey.
	Level->allmap = true;
	List.ClearCommands();
	Map->DrawMap(AM_StatusBarTop(), 0);
	std::vector<DrawnLine> revealed = LinesOf(List);
	for (const DrawnLine &line : revealed)
		EXPECT_EQ(line.color, 0xff6c6c6cu);
	// Bounds are used and not an exact count: hidden lines must stay out, yet more than half of
	// the map has to appear.
	EXPECT_LE(revealed.size(), raw.lines.size() - size_t(hidden));
	EXPECT_GT(revealed.size(), raw.lines.size() / 2);

	// The computer map is switched off again so that the cheat alone accounts for what is drawn
	// next.
	Level->allmap = false;
	Set("am_cheat", "1");
	List.ClearCommands();
	Map->DrawMap(AM_StatusBarTop(), 0);
	int twoSided = 0;
	for (const DrawnLine &line : LinesOf(List))
		twoSided += line.color == 0xff808080u;
	// A healthy number of flat lines is needed first, or the equality after it could hold with
	// zero on both sides.
	EXPECT_GT(flat, 50);
	EXPECT_EQ(twoSided, flat);
}

// A hidden line the full-map switch shows stays hidden while the game refuses cheats, seen or
// not; a cheat level that shows every line shows it either way.
TEST_F(AutomapMap01, TheFullMapSwitchShowsHiddenLinesOnlyWhileCheatsAreAllowed)
{
	// Stands in for the session service and lets a case decide whether cheats are refused.
	struct FSession : FNullGameSessionService
	{
		bool Blocked = false;
		bool CheckCheatmode(bool, bool) override { return Blocked; }
	} session;
	Set("am_colorset", "1");
	DrawWholeLevel();
	// A copy, so that the flag changes below never reach the shared level.
	Line line = Level->lines[0];
	line.flags |= ML_DONTDRAW;
	Map->show_all = true;
	// The service keeps being used through a pointer to a local object. It must be uninstalled
	// before the test ends, which is why the checks in between are EXPECTs that do not leave
	// early.
	GameSessionService.Install(&session);
	struct FCase
	{
		const char *cheat;
		// Taken with am_cheat 0, the cases show that blocked decides the outcome and mapped does
		// not. Level 1 shows the line even when blocked, while level 4 does not.
		bool mapped, blocked, shown;
	} cases[] = {
	    {"0", true, false, true},  {"0", true, true, false}, {"0", false, false, true},
	    {"0", false, true, false}, {"4", true, true, false}, {"1", true, true, true},
	};
	for (const FCase &c : cases)
	{
		SCOPED_TRACE(testing::Message() << "am_cheat " << c.cheat << (c.mapped ? " seen" : " unseen")
		                                << (c.blocked ? " blocked" : ""));
		Set("am_cheat", c.cheat);
		session.Blocked = c.blocked;
		line.flags = c.mapped ? line.flags | ML_MAPPED : line.flags & ~ML_MAPPED;
		// LineColor answers 0 for a line that is not to be drawn.
		EXPECT_EQ(Map->LineColor(line, true) != 0, c.shown);
	}
	GameSessionService.Install(nullptr);
	Set("am_cheat", "0");
	Map->show_all = false;
}

// A seen secret line between two rooms shows as a secret under every reveal level that draws
// lines by their kind, the negative ones included, and as a plain wall otherwise.
TEST_F(AutomapMap01, ASecretLineTakesTheSecretColourUnderEveryKindRevealLevel)
{
	Set("am_colorset", "0");
	DrawWholeLevel();
	const Line *twoSided = nullptr;
	// Looks for a line between two different sectors, neither flagged SECF_WASSECRET, so that
	// ML_SECRET set on the copy below is what the cases test.
	for (const Line &l : Level->lines)
		if (l.backsector != nullptr && l.frontsector != nullptr && l.backsector != l.frontsector &&
		    !(l.frontsector->Flags & SECF_WASSECRET) && !(l.backsector->Flags & SECF_WASSECRET))
		{
			twoSided = &l;
			break;
		}
	ASSERT_NE(twoSided, nullptr);
	// Changes are made to a copy with hidden cleared and no automap style, because either might
	// decide the colour before the secret flag is looked at.
	Line line = *twoSided;
	line.flags |= ML_SECRET | ML_MAPPED;
	line.flags &= ~ML_DONTDRAW;
	line.automapstyle = 0;
	// Brings a colour variable into the form LineColor returns: the low 24 bits with full alpha,
	// so 0x123456 becomes 0xff123456.
	auto colorOf = [](const char *name)
	{ return 0xff000000u | (uint32_t(FindConsoleVariable(name)->GetValueAs(CVAR_Int).Int) & 0xffffff); };
	const uint32_t secret = colorOf("am_secretwallcolor"), wall = colorOf("am_wallcolor");
	// If both variables had the same default colour, the cases below could not tell a secret from
	// a wall.
	ASSERT_NE(secret, wall);
	const struct
	{
		const char *cheat;
		uint32_t color;
	} cases[] = {{"0", wall}, {"1", secret}, {"3", secret}, {"-1", secret}, {"4", wall}, {"6", wall}};
	for (const auto &c : cases)
	{
		SCOPED_TRACE(testing::Message() << "am_cheat " << c.cheat);
		Set("am_cheat", c.cheat);
		EXPECT_EQ(Map->LineColor(line, false), c.color);
	}
	Set("am_cheat", "0");
}

// The share of hidden lines that turns the full map on counts no line of a sector that carries
// 3D floors or lends its planes to one.
TEST_F(AutomapMap01, TheFullMapShareLeavesOutTheLinesOfThreeDFloorSectors)
{
	// Every line hidden but those in front of one sector.
	Sector *kept = Level->lines[0].frontsector;
	ASSERT_NE(kept, nullptr);
	// Holds the original flags in line order. They are written back at the end because the level
	// is shared with the other tests.
	std::vector<uint32_t> flags;
	for (Line &line : Level->lines)
	{
		flags.push_back(line.flags);
		if (line.frontsector != kept)
			line.flags |= ML_DONTDRAW;
		else
			line.flags &= ~uint32_t(ML_DONTDRAW);
	}
	// The CVar's change handler asks for the same refresh in the program.
	Set("am_showalllines", "50");
	Map->RefreshFullMapSwitch();
	// Nearly the whole map is hidden now, well above the 50 percent asked for.
	EXPECT_TRUE(Map->show_all);
	// The other sectors lend their planes to 3D floors: only the kept sector's lines count.
	for (Sector &sector : Level->sectors)
		if (&sector != kept && sector.e != nullptr) sector.e->attached.Push(kept);
	// The lines that still count belong to the kept sector and none is hidden, so the share falls
	// from nearly 100 percent to 0 and the switch goes off.
	Map->RefreshFullMapSwitch();
	EXPECT_FALSE(Map->show_all);
	// Clear empties the whole array and does not just take back the one entry pushed above.
	for (Sector &sector : Level->sectors)
		if (&sector != kept && sector.e != nullptr) sector.e->attached.Clear();
	for (size_t i = 0; i < flags.size(); i++)
		Level->lines[unsigned(i)].flags = flags[i];
	Set("am_showalllines", "-1");
}

TEST_F(AutomapMap01, TheOwnColoursGiveTeleportersExitsAndTriggerLinesTheirOwn)
{
	const WadMap raw = ReadWadMap(*Wad, "MAP01");
	for (Line &line : Level->lines)
		line.flags |= ML_MAPPED;
	Set("am_colorset", "0");
	Set("am_lineantialiasing", "0");
	Set("am_linethickness", "1");
	DrawWholeLevel();
	// Doom's teleporters, exits, doors and lifts or floors by their map numbers.
	const std::vector<int> teleports{39, 97, 125, 126}, exits{11, 51, 52, 124, 197, 198};
	// Doors are listed so that they can be left out: a trigger line is expected to be highlighted
	// for lifts and floors and not for these.
	const std::vector<int> doors{1,   2,   3,   4,   16,  29,  31,  42,  46,  50,  61,  63,  75,  76,  86, 90,
	                             103, 105, 106, 107, 108, 109, 110, 111, 112, 113, 114, 115, 116, 117, 118};
	auto in = [](const std::vector<int> &set, int n)
	{ return std::find(set.begin(), set.end(), n) != set.end(); };
	auto count = [&](const std::vector<DrawnLine> &lines, uint32_t color)
	{
		return size_t(
		    std::count_if(lines.begin(), lines.end(), [&](const DrawnLine &l) { return l.color == color; }));
	};
	size_t teleportLines = 0, exitLines = 0, liftLines = 0;
	for (const WadLine &line : raw.lines)
	{
		// Three of the seven teleporter lines are hidden from the map.
		teleportLines += in(teleports, line.special) && !(line.flags & 0x80);
		// The mask 0x80 leaves out hidden exits, which are never drawn and so must not be
		// expected.
		exitLines += in(exits, line.special) && !(line.flags & 0x80);
		// The scrollers run from the map's start and are no triggers; hidden and secret lines are
		// classed before the triggers.
		liftLines += line.special != 0 && line.special != 48 && line.special != 85 && !(line.flags & 0xa0) &&
		             !in(teleports, line.special) && !in(exits, line.special) && !in(doors, line.special) &&
		             std::find(std::begin(LockedDoomSpecials), std::end(LockedDoomSpecials), line.special) ==
		                 std::end(LockedDoomSpecials);
	}
	// The exact counts pin the raw reading to this map, so that a wrong offset in the reader shows
	// up here and not as a colour mismatch below.
	EXPECT_EQ(teleportLines, 4u);
	EXPECT_EQ(exitLines, 1u);
	std::vector<DrawnLine> drawn = LinesOf(List);
	EXPECT_EQ(count(drawn, 0xff0000ffu), teleportLines);
	EXPECT_EQ(count(drawn, 0xffff0000u), exitLines);
	EXPECT_EQ(count(drawn, 0xffffffffu), 0u) << "trigger lines are off";

	// The same view is drawn again with one setting changed, so any white line must come from it.
	Set("am_showtriggerlines", "1");
	List.ClearCommands();
	Map->DrawMap(AM_StatusBarTop(), 0);
	drawn = LinesOf(List);
	EXPECT_GT(liftLines, 0u);
	EXPECT_EQ(count(drawn, 0xffffffffu), liftLines) << "lifts and floors, not doors";
}

namespace
{
	// Saving and loading both go through AM_SerializeLevel, and the serializer's mode picks the
	// direction. The text is copied out before the writer closes.
	std::string SaveAutomap(FLevelLocals *level)
	{
		FSerializer writer;
		EXPECT_TRUE(writer.OpenWriter(false));
		AM_SerializeLevel(writer, level);
		std::string text = writer.GetOutput();
		writer.Close();
		return text;
	}
	void LoadAutomap(FLevelLocals *level, const std::string &text)
	{
		FSerializer reader;
		ASSERT_TRUE(reader.OpenReader(text.c_str(), text.size()));
		AM_SerializeLevel(reader, level);
		reader.Close();
	}
} // namespace

// The level's automap is an object of the class registry, under the automap's base class.
TEST_F(AutomapMap01, TheLevelsAutomapIsARegisteredObjectUnderTheAutomapBase)
{
	PClassInfo *base = PClassInfo::FindClass("AutomapBase"), *own = PClassInfo::FindClass("Automap");
	ASSERT_NE(base, nullptr);
	ASSERT_NE(own, nullptr);
	EXPECT_TRUE(own->IsDescendantOf(base));
	EXPECT_TRUE(base->IsDescendantOf(RUNTIME_CLASS(DObject)));
	ASSERT_EQ(AM_PrimaryAutomap(), Map);
	EXPECT_EQ(Map->GetClass(), own);
	// Asks through a base class pointer, so that the call works for code that knows nothing of the
	// derived class.
	DAutomapBase *asked = Map;
	EXPECT_EQ(asked->GetViewCenter(), Map->GetViewCenter());
}

TEST_F(AutomapMap01, MarksScaleAndTheComputerMapComeBackAfterALoad)
{
	Set("am_markfont", "SmallFont");
	// A mark is set at the middle of the window: 100 + 64 / 2 = 132 and 200 + 32 / 2 = 216. After
	// win_x moves to 300 the second lands at 332, 216.
	Map->win_x = 100, Map->win_y = 200, Map->win_w = 64, Map->win_h = 32;
	Map->PlaceMark();
	Map->win_x = 300;
	Map->PlaceMark();
	// The two scales are inverses of each other and have to be changed together.
	Map->scale_mtof = 1.5;
	Map->scale_ftom = 1 / 1.5;
	Level->allmap = true;
	const int back = Map->mapback;
	const std::string text = SaveAutomap(Level);
	EXPECT_NE(text.find("\"mapback\""), std::string::npos) << text;

	// The flag is cleared and a new automap made before loading, so that the values checked next
	// can come from the saved text alone.
	Level->allmap = false;
	Map = AM_Create(Level);
	LoadAutomap(Level, text);
	EXPECT_EQ(Map->markpointnum, 2);
	EXPECT_EQ(Map->markpoints[0], DVector2(132, 216));
	EXPECT_EQ(Map->markpoints[1], DVector2(332, 216));
	// An x of -1 marks a free slot.
	EXPECT_EQ(Map->markpoints[2].X, -1);
	EXPECT_EQ(Map->scale_mtof, 1.5);
	EXPECT_EQ(Map->mapback, back);
	EXPECT_TRUE(Level->allmap);

	// A file from before the flag was kept reads it as off; a damaged scale is measured again;
	// a longer mark array is read only as far as the ten marks reach.
	std::string old = text;
	const size_t key = old.find("\"automapfullmap\"");
	ASSERT_NE(key, std::string::npos) << text;
	// Both names are handled with their quotes, which makes the key 16 characters long. Renaming
	// it leaves the text well formed but without the flag.
	old.replace(key, 16, "\"somethingelse\"");
	const size_t scale = old.find("\"scale_mtof\":");
	ASSERT_NE(scale, std::string::npos);
	// Puts in a scale of -3 and hands the old number to a key that is not read, so the text stays
	// valid.
	old.replace(scale, 13, "\"scale_mtof\":-3,\"unused\":");
	const size_t marks = old.find("\"markpoints\":[");
	ASSERT_NE(marks, std::string::npos);
	// Puts 22 numbers, or 11 points, ahead of the saved ones. The tenth mark, index 9, then reads
	// the 19th and 20th numbers, and what follows must be ignored.
	old.insert(marks + 14, "1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,");
	Map = AM_Create(Level);
	LoadAutomap(Level, old);
	EXPECT_FALSE(Level->allmap);
	EXPECT_DOUBLE_EQ(Map->scale_mtof, Map->min_scale_mtof);
	EXPECT_GT(Map->scale_mtof, 0);
	EXPECT_EQ(Map->markpoints[9], DVector2(19, 20));
}

TEST_F(AutomapMap01, TheGridRunsEvery128UnitsFromTheBlockmapOrigin)
{
	Set("am_colorset", "1");
	Set("am_lineantialiasing", "0");
	Set("am_linethickness", "1");
	Set("am_showgrid", "1");
	DrawWholeLevel();
	// The frame is already on the list, so the grid can be switched off again before the lines are
	// examined.
	Set("am_showgrid", "0");
	std::vector<double> columns, rows;
	for (const DrawnLine &line : LinesOf(List))
	{
		if (line.color != 0xff4c4c4cu) continue;
		// Equal x at both ends makes a column and equal y a row. A line that is neither would be
		// skewed and fails the test.
		if (line.x1 == line.x2)
			columns.push_back(line.x1);
		else if (line.y1 == line.y2)
			rows.push_back(line.y1);
		else
			ADD_FAILURE() << "a grid line is straight";
	}
	// Each grid line spans the frame; its place is the map coordinate, 128 apart, truncated.
	const double scale = Map->scale_mtof;
	const DVector2 origin = Level->blockmapOrigin;
	std::sort(columns.begin(), columns.end());
	size_t expectedColumns = 0;
	// Starts at the first grid line at or right of the window's left edge. With win_x 300 and an
	// origin of -40, 340 / 128 rounds up to 3, which gives 3 * 128 - 40 = 344.
	for (double x = std::ceil((Map->win_x - origin.X) / 128) * 128 + origin.X; x <= Map->win_x2; x += 128)
	{
		const int64_t px = int64_t((x - Map->win_x) * scale);
		// A grid line inside the window can still land on pixel 1280, one past the last column,
		// where nothing is drawn.
		if (px >= 1280) continue;
		expectedColumns++;
		// Exactly one, so that neither a missing column nor one drawn twice gets through.
		EXPECT_EQ(std::count(columns.begin(), columns.end(), double(px)), 1) << x;
	}
	EXPECT_EQ(columns.size(), expectedColumns);
	EXPECT_GT(expectedColumns, 20u);
	EXPECT_GT(rows.size(), 10u);
}

TEST_F(AutomapMap01, AntiAliasingDrawsOffsetCopiesAtAShareOfTheAlpha)
{
	Set("am_colorset", "1");
	Set("am_lineantialiasing", "1");
	// Sets frame and window by hand to one pixel a map unit, since DrawMapLine is called directly
	// without a frame being prepared by DrawMap.
	Map->frame_w = 1280, Map->frame_h = 800;
	Map->win_x = Map->win_y = 0;
	Map->scale_mtof = Map->scale_ftom = 1;
	Map->win_w = 1280, Map->win_h = 800, Map->win_x2 = 1280, Map->win_y2 = 800;
	struct Case
	{
		const char *thickness;
		size_t lines, quads;
		unsigned alpha;
	};
	// Thickness 1 gives five copies at half alpha (255 / 2 = 127) and thickness 3 gives nine at a
	// third (255 / 3 = 85). At thickness 5 the nine copies are quads, so no line commands are
	// left.
	for (const Case c : {Case{"1", 5, 0, 127}, Case{"3", 9, 0, 85}, Case{"5", 0, 9, 85}})
	{
		SCOPED_TRACE(c.thickness);
		Set("am_linethickness", c.thickness);
		List.ClearCommands();
		Map->DrawMapLine(List, {100, 100}, {200, 300}, 0xffff0000);
		const std::vector<DrawnLine> lines = LinesOf(List);
		EXPECT_EQ(lines.size(), c.lines);
		for (const DrawnLine &line : lines)
			EXPECT_EQ(line.color >> 24, c.alpha);
		size_t triangleVerts = 0;
		for (const F2DCommand &cmd : List.Commands)
			if (cmd.DrawType == F2DCommand::DrawTypeTriangles) triangleVerts += size_t(cmd.VertCount);
		// A quad has four vertexes, so nine of them make 36.
		EXPECT_EQ(triangleVerts, c.quads * 4);
	}
}

TEST_F(AutomapMap01, ZoomMultipliesOnceAndStopsAtTheLimits)
{
	Set("am_followplayer", "0");
	AM_ToggleMap();
	const double start = Map->scale_mtof;
	// The command just stores a factor. The scale changes when the next frame is drawn, which is
	// why a DrawMap follows each zoom command here.
	C_DoCommand("am_zoom 2");
	Map->DrawMap(AM_StatusBarTop(), 0);
	EXPECT_NEAR(Map->scale_mtof, std::min(start * 2.04, Map->max_scale_mtof), 1e-12);
	// Drawing the frame puts the variable back to 0, which keeps a later frame from zooming again.
	EXPECT_EQ(float(*static_cast<FFloatCVar *>(FindConsoleVariable("am_zoomdir"))), 0.f);
	const double zoomed = Map->scale_mtof;
	Map->DrawMap(AM_StatusBarTop(), 0);
	EXPECT_EQ(Map->scale_mtof, zoomed) << "the factor is used once";
	C_DoCommand("am_zoom -2");
	Map->DrawMap(AM_StatusBarTop(), 0);
	EXPECT_NEAR(Map->scale_mtof, zoomed / 2.04, 1e-12);

	// Forty steps are far more than needed to reach a limit, so the scale must have stopped there.
	for (int i = 0; i < 40; i++)
	{
		C_DoCommand("am_zoom 4");
		Map->DrawMap(AM_StatusBarTop(), 0);
	}
	// The closest zoom shows 32 map units over the frame's height: 800 / 32 = 25 pixels a unit.
	EXPECT_EQ(Map->scale_mtof, 800 / 32.0);
	for (int i = 0; i < 40; i++)
	{
		C_DoCommand("am_zoom -4");
		Map->DrawMap(AM_StatusBarTop(), 0);
	}
	EXPECT_EQ(Map->scale_mtof, Map->min_scale_mtof);
	// The widest zoom is the scale at which the automap's max_w and max_h both fit the frame.
	EXPECT_DOUBLE_EQ(Map->min_scale_mtof, std::min(1280 / Map->max_w, 800 / Map->max_h));
}

TEST_F(AutomapMap01, AHeldPanMovesFourPixelsATicAndEndsFollowing)
{
	Set("am_followplayer", "1");
	AM_ToggleMap();
	C_DoCommand("am_zoom 3");
	Map->DrawMap(AM_StatusBarTop(), 0);
	// Zoomed in and centred on the level, so that its box does not stop the pan.
	Map->win_x = (Map->min_x + Map->max_x) / 2 - Map->win_w / 2;
	const double before = Map->win_x;
	FActionButton *left = ButtonTable.FindButton("am_panleft");
	ASSERT_NE(left, nullptr);
	Set("am_followplayer", "0");
	// Holds the button by setting its state, without sending key events. Following must be off by
	// now for the pan to count.
	left->IsDown = true;
	Map->DrawMap(AM_StatusBarTop(), 1 / 35.0);
	left->IsDown = false;
	// Four pixels are meant on a screen 320 wide, so at 1280 they are 4 * 1280 / 320 = 16 frame
	// pixels, turned into map units by scale_ftom. Panning left lowers win_x, hence before minus
	// after.
	EXPECT_NEAR(before - Map->win_x, 4 * Map->scale_ftom * 1280 / 320, 1e-9);
	EXPECT_FALSE(bool(*static_cast<FBoolCVar *>(FindConsoleVariable("am_followplayer"))));
}

TEST_F(AutomapMap01, TheEleventhMarkReusesTheFirstSlot)
{
	Set("am_markfont", "SmallFont");
	for (int i = 0; i < 10; i++)
		EXPECT_EQ(Map->PlaceMark(), i);
	EXPECT_EQ(Map->PlaceMark(), 0);
	// markpointnum is the slot the next mark will use. After the wrap it is 1, because slot 0 has
	// just been filled again.
	EXPECT_EQ(Map->markpointnum, 1);
	Map->EraseMarks();
	for (const DVector2 &mark : Map->markpoints)
		EXPECT_EQ(mark.X, -1);
	// Placing a mark needs a font that can draw it. Without one PlaceMark answers -1.
	Set("am_markfont", "AMMNUMx");
	EXPECT_EQ(Map->PlaceMark(), -1) << "no mark graphics loaded";
}

TEST_F(AutomapMap01, ToggleMapCyclesAsTheOverlaySettingSays)
{
	struct Case
	{
		const char *overlay;
		std::vector<std::pair<bool, bool>> states; // (automapVisible, viewVisible) after each toggle
	};
	// Each cycle ends with the map closed and the view visible, which is also the state the next
	// case starts from. A new case has to keep to that.
	const Case cases[] = {
	    {"0", {{true, false}, {false, true}}},
	    {"1", {{true, true}, {true, false}, {false, true}}},
	    {"2", {{true, true}, {false, true}}},
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.overlay);
		Set("am_overlay", c.overlay);
		for (auto [map, view] : c.states)
		{
			AM_ToggleMap();
			EXPECT_EQ(automapVisible, map);
			EXPECT_EQ(viewVisible, view);
		}
	}
	// The command only asks for the action, and not over another one.
	gameaction = 0;
	C_DoCommand("togglemap");
	EXPECT_EQ(gameaction, 16);
	// Any other pending action must survive the command, and 3 serves as such an action here.
	gameaction = 3;
	C_DoCommand("togglemap");
	EXPECT_EQ(gameaction, 3);
	gameaction = 0;
}

TEST_F(AutomapMap01, ALevelWithoutAutomapClosesAnOpenMapOnTheNextTic)
{
	AM_ToggleMap();
	ASSERT_TRUE(automapVisible);
	// The flag goes on the shared level and is cleared on the last line. The checks in between are
	// EXPECTs, so that line is reached even when one fails.
	Level->tvxflags |= LEVELTVX_NOAUTOMAP;
	Map->TickMap();
	EXPECT_FALSE(automapVisible);
	AM_ToggleMap();
	EXPECT_FALSE(automapVisible) << "cannot open";
	Level->tvxflags &= ~uint32_t(LEVELTVX_NOAUTOMAP);
}

TEST(AutomapLevelBox, EachBoundIsTakenOnItsOwnAndAFlatLevelDividesByNothing)
{
	ObjTest::EnsureObjectModel();
	maptest::EnsureCVars();
	FDrawList2D list;
	list.Begin(640, 400);
	FDrawList2D *oldScreen = Screen2D;
	// The automap measures its scale against the current screen, so a 640 x 400 list takes its
	// place here. The old pointer is restored at the end because list is a local.
	Screen2D = &list;
	{
		// Every x only falls: a chained minimum-else-maximum test would never set the maximum.
		FLevelLocals level;
		// The points are (300, -250), (200, -150) and (100, -50), so x falls while y rises. Both
		// spans are 200, and the fit is min(640 / 200, 400 / 200) = 2.
		for (double x : {300.0, 200.0, 100.0})
			level.vertexes.Push(Vertex{}), level.vertexes.Last().set(x, 50 - x);
		DAutomap map(&level);
		map.SetupForLevel();
		EXPECT_EQ(map.min_x, 100);
		EXPECT_EQ(map.max_x, 300);
		EXPECT_EQ(map.min_y, -250);
		EXPECT_EQ(map.max_y, -50);
		EXPECT_DOUBLE_EQ(map.min_scale_mtof, std::min(640 / 200.0, 400 / 200.0));
	}
	{
		FLevelLocals level;
		// Two points in the same place give a level of zero width and height, where a plain
		// division would make the scale infinite.
		for (int i = 0; i < 2; i++)
			level.vertexes.Push(Vertex{}), level.vertexes.Last().set(64, 64);
		DAutomap map(&level);
		map.SetupForLevel();
		EXPECT_TRUE(std::isfinite(map.scale_mtof));
		EXPECT_GT(map.scale_mtof, 0);
		EXPECT_TRUE(std::isfinite(map.min_scale_mtof));
	}
	Screen2D = oldScreen;
}

// ---- colours ----

namespace
{
	// Hands over the scanner just past the keyword, at the opening brace, which is where the
	// parser expects to begin.
	void ParseBlock(const char *text, bool overlay = false)
	{
		FScriptScanner sc;
		sc.OpenString("MAPINFO", text);
		sc.SetCMode(true);
		sc.MustGetString(); // the keyword
		AM_ParseAutomapColors(sc, overlay);
	}
	// Returns the text of the script error, or an empty string when the block parses. A search for
	// a message in that empty string then fails the test.
	std::string ParseError(const char *text)
	{
		try
		{
			ParseBlock(text);
		}
		catch (const CRecoverableError &e)
		{
			return e.what();
		}
		return "";
	}
} // namespace

TEST(AutomapColors, ABlockSettingOnlyTheWallsLeavesBlackBackgroundAndWhiteElsewhere)
{
	maptest::EnsureCVars();
	AM_ClearMapinfoColors();
	ParseBlock("automap { WallColor = \"ff0000\" }");
	ASSERT_TRUE(AutomapMapinfoColors.defined);
	// Parsing fills the MAPINFO set alone. The active colours change when a set is selected, so
	// this call has to come before they are read.
	AM_SelectColorSet(false);
	EXPECT_EQ(AutomapActiveColors.colors[AMC_Background], 0xff000000u);
	EXPECT_EQ(AutomapActiveColors.colors[AMC_WallColor], 0xffff0000u);
	// Starts past index 0, the background, which is black and not white.
	for (int i = 1; i < AMC_Count; i++)
		if (i != AMC_WallColor)
		{
			EXPECT_EQ(AutomapActiveColors.colors[i], 0xffffffffu) << AM_ColorKeyName(i);
		}

	// With the custom colours refused, the colour set setting chooses again.
	FindConsoleVariable("am_customcolors")->SetValue("0");
	FindConsoleVariable("am_colorset")->SetValue("1");
	AM_SelectColorSet(false);
	EXPECT_EQ(AutomapActiveColors.colors[AMC_WallColor], 0xfffc0000u);
	FindConsoleVariable("am_customcolors")->ResetToDefault();
	FindConsoleVariable("am_colorset")->ResetToDefault();
	AM_ClearMapinfoColors();
}

TEST(AutomapColors, ARavenBaseThenKeysReplacesOnlyThoseKeys)
{
	maptest::EnsureCVars();
	ParseBlock("automap { base = \"Raven\" GridColor = \"10 20 30\" }");
	const FAutomapColorSet raven = AM_FamilyColorSet(2);
	// The digits in "10 20 30" are hexadecimal, so the grid colour is 0xff102030. The other
	// colours must equal the Raven set, which AM_FamilyColorSet gives for 2.
	for (int i = 0; i < AMC_Count; i++)
		EXPECT_EQ(AutomapMapinfoColors.colors[i], i == AMC_GridColor ? 0xff102030u : raven.colors[i]);
	EXPECT_TRUE(AutomapMapinfoColors.showlocks);
	ParseBlock("automap { showlocks = false }");
	EXPECT_FALSE(AutomapMapinfoColors.showlocks);
	AM_ClearMapinfoColors();
}

TEST(AutomapColors, BlockFaultsAreScriptErrorsWithTheirTexts)
{
	maptest::EnsureCVars();
	const std::pair<const char *, const char *> cases[] = {
	    {"automap { base = \"Heretic\" }", "Unknown value for 'base'. Must be 'Doom', 'Strife' or 'Raven'."},
	    {"automap { WallColor = \"ff0000\" base = \"Doom\" }",
	     "'base' must be specified before the first color"},
	    {"automap { NoSuchColor = \"ff0000\" }", "Unknown key 'NoSuchColor'"},
	};
	for (const auto &[text, message] : cases)
	{
		SCOPED_TRACE(text);
		const std::string error = ParseError(text);
		EXPECT_NE(error.find(message), std::string::npos) << error;
		// The error must also name its source, here the name given to the scanner in ParseBlock.
		EXPECT_NE(error.find("MAPINFO"), std::string::npos) << error;
	}
	AM_ClearMapinfoColors();
}

TEST(AutomapColors, AlmostBackgroundMovesEachByteSixteenTowardTheMiddle)
{
	// A dark byte goes up, 0x0a + 0x10 = 0x1a, and one from the middle goes down, 0x80 - 0x10 =
	// 0x70. The result also gets full alpha.
	EXPECT_EQ(AM_AlmostBackground(0x0a0a0a), 0xff1a1a1au);
	EXPECT_EQ(AM_AlmostBackground(0x808080), 0xff707070u);
	maptest::EnsureCVars();
	FindConsoleVariable("am_backcolor")->SetValue("0a 0a 0a");
	AM_SelectColorSet(false);
	EXPECT_EQ(AutomapActiveColors.colors[AMC_AlmostBackgroundColor], 0xff1a1a1au);
	FindConsoleVariable("am_backcolor")->ResetToDefault();
}

TEST(AutomapColors, TheOverlayNeverUsesTheFamilyTables)
{
	maptest::EnsureCVars();
	for (const char *set : {"1", "2", "3"})
	{
		// Each of these sets would give other wall colours on the full map. The overlay keeps its
		// own green.
		FindConsoleVariable("am_colorset")->SetValue(set);
		AM_SelectColorSet(true);
		EXPECT_EQ(AutomapActiveColors.colors[AMC_WallColor], 0xff00ff00u) << set;
		EXPECT_TRUE(AutomapActiveColors.showlocks);
	}
	FindConsoleVariable("am_colorset")->ResetToDefault();
	// Restoring puts a changed overlay variable back.
	FindConsoleVariable("am_ovwallcolor")->SetValue("12 34 56");
	gamestate = GameState_Level; // commands of the start-up state wait for the game
	// The green seen afterwards proves the restore, since the variable was set to another colour
	// just before.
	C_DoCommand("am_restorecolors");
	AM_SelectColorSet(true);
	EXPECT_EQ(AutomapActiveColors.colors[AMC_WallColor], 0xff00ff00u);
}

// ---- shapes, arrows, keys, marks, rotation, input ----

namespace
{
	// The name given to OpenString stands for the lump, and the fault test looks for it in the
	// error texts.
	FMapShape ParseShapeText(const char *text)
	{
		FScriptScanner sc;
		sc.OpenString("automap/test.txt", text);
		FMapShape shape;
		AM_ParseShape(sc, shape);
		return shape;
	}
	std::string ShapeError(const std::string &text)
	{
		try
		{
			ParseShapeText(text.c_str());
		}
		catch (const CRecoverableError &e)
		{
			return e.what();
		}
		return "";
	}
} // namespace

TEST(AutomapShapes, SegmentsAreReadInUnitsOfEighteenMapUnits)
{
	const FMapShape shape = ParseShapeText("// a comment\n(1, 0), (-0.5, 0.25)\n(0,0),(0,-1)");
	ASSERT_EQ(shape.size(), 2u);
	// Coordinates are multiplied by 18: 1 becomes 18, -0.5 becomes -9 and 0.25 becomes 4.5.
	EXPECT_EQ(shape[0].a, DVector2(18, 0));
	EXPECT_EQ(shape[0].b, DVector2(-9, 4.5));
	EXPECT_EQ(shape[1].b, DVector2(0, -18));
	EXPECT_TRUE(ParseShapeText("").empty());
}

TEST(AutomapShapes, FaultsAreScriptErrorsNamingTheLumpAndLine)
{
	std::string tooLong;
	// The <= makes one segment more than the limit allows, 4097 in all.
	for (size_t i = 0; i <= MaxShapeLines; i++)
		tooLong += "(0, 0), (1, 1)\n";
	// Most faults sit on the second line behind a good segment, so a parser that stops checking
	// after the first one would be caught.
	const std::pair<std::string, const char *> cases[] = {
	    {"(0, 0), (1, 1)\n(nan, 0), (1, 1)", "finite"},
	    {"(0, 0), (1, 1)\n(1e999, 0), (1, 1)", "finite"},
	    // Finite as written, but not once scaled to map units.
	    {"(0, 0), (1, 1)\n(1e308, -1e308), (1, 1)", "finite"},
	    {"(0, 0), (1, 1)\n(0, 0) (1, 1)", "line 2"},
	    {"(0, 0), (1, 1)\nshape", "Expected '('"},
	    {"(0, 0), (1, 1)\n(0, 0), (1", "unexpected end of file"},
	    {tooLong, "at most 4096 segments"},
	};
	for (const auto &[text, message] : cases)
	{
		SCOPED_TRACE(text.substr(0, 40));
		const std::string error = ShapeError(text);
		EXPECT_NE(error.find(message), std::string::npos) << error;
		EXPECT_NE(error.find("automap/test.txt"), std::string::npos) << error;
	}
}

TEST_F(AutomapMap01, KeysOfTheMapBindingsRunWhileTheMapIsShown)
{
	Set("am_followplayer", "0");
	// The same key gets a map binding and an ordinary one, so the test can tell which of the two
	// takes an event.
	AutomapBindings.SetBind(KeyCodeForName("LeftArrow"), "+am_panleft");
	Bindings.SetBind(KeyCodeForName("LeftArrow"), "+left");
	AM_ToggleMap();
	InputEventData down;
	down.type = EV_KeyDown;
	down.data1 = int16_t(KeyCodeForName("LeftArrow"));
	EXPECT_TRUE(AM_Responder(&down, false));
	EXPECT_TRUE(ButtonTable.FindButton("am_panleft")->IsDown);
	// The key-up of a key whose ordinary binding holds a button goes on to that binding.
	InputEventData up = down;
	up.type = EV_KeyUp;
	// The map's button is let go although the event is not taken. If it were taken, the button of
	// the ordinary binding would never hear of the release.
	EXPECT_FALSE(AM_Responder(&up, false));
	EXPECT_FALSE(ButtonTable.FindButton("am_panleft")->IsDown);
	// With the second argument true, the key-up is taken as well and not passed on.
	EXPECT_TRUE(AM_Responder(&down, true));
	EXPECT_TRUE(AM_Responder(&up, true));
	// While following, the panning keys are left alone.
	Set("am_followplayer", "1");
	EXPECT_FALSE(AM_Responder(&down, false));
	EXPECT_FALSE(ButtonTable.FindButton("am_panleft")->IsDown);
	// A key with no map binding is not the map's.
	InputEventData other = down;
	other.data1 = int16_t(KeyCodeForName("F12"));
	EXPECT_FALSE(AM_Responder(&other, false));
	AM_Deactivate();
	EXPECT_FALSE(AM_Responder(&down, false));
	// Both binding tables are global, so the key is unbound again for the tests that follow.
	AutomapBindings.SetBind(KeyCodeForName("LeftArrow"), "");
	Bindings.SetBind(KeyCodeForName("LeftArrow"), "");
}
