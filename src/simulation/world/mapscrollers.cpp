// The scrollers a map starts with: those of the scroll line specials and of the scrolling
// sector specials.

#include "simulation/world/scrollers.h"

namespace
{
	enum
	{
		Sector_CopyScroller = 58,
		Scroll_Texture_Left = 100,
		Scroll_Texture_Right = 101,
		Scroll_Texture_Up = 102,
		Scroll_Texture_Down = 103,
		Scroll_Texture_Both = 221,
		Scroll_Texture_Model = 222,
		Scroll_Floor = 223,
		Scroll_Ceiling = 224,
		Scroll_Texture_Offsets = 225,
	};

	// Bits of a copy line's second argument: which of the scroll line's scrollers it copies.
	constexpr int COPY_CEILING = 1, COPY_FLOOR = 2, COPY_CARRY = 4;

	// Values outside 1 to 7, 0 included, select every part of the wall.
	int PartsFrom(int arg)
	{
		return arg >= 1 && arg <= 7 ? arg : DScroller::scw_all;
	}

	Sector *FrontSector(const Line &line)
	{
		return line.sidedef[0] != nullptr ? line.sidedef[0]->sector : nullptr;
	}

	// The plane scrollers of a tag, then those of the copy lines that take them. A displacement
	// or accelerative scroll line moves them by its control sector, copies included.
	void PlaneScrollers(FLevelLocals *level, const Line &line, const std::vector<int> &copies, int type,
	                    int copybit, Sector *control, int accel, double dx, double dy)
	{
		FSectorTagIterator it(level->tags, line.args[0]);
		for (int secnum; (secnum = it.Next()) >= 0;)
			CreateScroller(level, type, control, &level->sectors[secnum], nullptr, accel, dx, dy);
		// A copy line takes part when it has the scroll line's tag and the bit for this kind of
		// scroller. Its front sector is known to be non-null, because TakeScrollerCopyLines kept
		// no other lines.
		for (int index : copies)
		{
			const Line &copy = level->lines[index];
			if (copy.args[0] == line.args[0] && (copy.args[1] & copybit))
				CreateScroller(level, type, control, copy.frontsector, nullptr, accel, dx, dy);
		}
	}
} // namespace

// Has to run before the scroll lines are spawned, since they need the full list. A copy line loses
// its special even when it isn't kept. One whose front sector already has the tag is left out, as
// the tag walk in PlaneScrollers reaches that sector and it would get the scroller twice.
std::vector<int> TakeScrollerCopyLines(FLevelLocals *level)
{
	std::vector<int> copies;
	for (unsigned i = 0; i < level->lines.Size(); i++)
	{
		Line &line = level->lines[i];
		if (line.special != Sector_CopyScroller) continue;
		if (line.frontsector != nullptr && !level->tags.SectorHasTag(line.frontsector, line.args[0]))
			copies.push_back(int(i));
		line.special = 0;
	}
	return copies;
}

// Returns whether the line keeps its special. The caller has zeroed line->special by then, which
// is why the number arrives as a parameter. Wall scrolls 100 to 103 and numbers unknown here
// return true; the others are used up.
bool SpawnScrollLine(FLevelLocals *level, Line *line, int special, const std::vector<int> &copies)
{
	const int32_t *args = line->args;
	Side *front = line->sidedef[0];
	auto wall = [&](double dx, double dy)
	{
		if (front != nullptr)
			CreateScroller(level, DScroller::sc_side, nullptr, nullptr, front, 0, dx, dy, PartsFrom(args[1]));
	};
	// Scroll_Texture_Model, Scroll_Floor and Scroll_Ceiling: a control sector for displacement
	// and accelerative scrolling, and a speed from the line's direction or the arguments.
	Sector *control = nullptr;
	int accel = 0;
	double dx = 0, dy = 0;
	if (special >= Scroll_Texture_Model && special <= Scroll_Ceiling)
	{
		// Bit 1 or 2 makes the front sector the control sector, and bit 2 adds acceleration: 1
		// gives accel 0, while 2 and 3 give accel 1.
		if (args[1] & 3)
		{
			control = FrontSector(*line);
			accel = (args[1] & 2) ? 1 : 0;
		}
		if (special == Scroll_Texture_Model || (args[1] & 4))
		{
			dx = line->delta.X / 32;
			dy = line->delta.Y / 32;
		}
		else
		{
			// 128 stands for no movement, so unsigned-looking arguments can scroll both ways: 160
			// gives 1 and 0 gives -4.
			dx = (double(args[3]) - 128) / 32;
			dy = (double(args[4]) - 128) / 32;
		}
	}

	switch (special)
	{
	case Scroll_Texture_Left:
		// The argument counts 64ths, so 32 scrolls by 0.5.
		wall(args[0] / 64.0, 0);
		return true;
	case Scroll_Texture_Right:
		wall(-double(args[0]) / 64, 0);
		return true;
	case Scroll_Texture_Up:
		wall(0, args[0] / 64.0);
		return true;
	case Scroll_Texture_Down:
		wall(0, -double(args[0]) / 64);
		return true;
	case Scroll_Texture_Both:
		// The arguments form opposing pairs, second against third and fifth against fourth, so
		// equal values cancel out. With a nonzero first argument no scroller is made here.
		if (args[0] == 0 && front != nullptr)
			CreateScroller(level, DScroller::sc_side, nullptr, nullptr, front, 0,
			               (double(args[1]) - args[2]) / 64, (double(args[4]) - args[3]) / 64);
		return false;
	case Scroll_Texture_Model:
		if (args[0] != 0)
		{
			FLineIdIterator it(level->tags, args[0]);
			// The line that lends its direction is left out even if it has the id itself.
			for (int linenum; (linenum = it.Next()) >= 0;)
				if (&level->lines[linenum] != line)
					CreateLineScroller(level, dx, dy, &level->lines[linenum], control, accel,
					                   DScroller::scw_all);
		}
		else
			CreateLineScroller(level, dx, dy, line, control, accel, DScroller::scw_all);
		return false;
	case Scroll_Floor:
		// A third argument of 0 scrolls the texture, 1 carries things, and 2 or more does both.
		// The texture takes -dx while the carrying scroller takes dx.
		if (args[2] != 1)
			PlaneScrollers(level, *line, copies, DScroller::sc_floor, COPY_FLOOR, control, accel, -dx, dy);
		if (args[2] >= 1)
			PlaneScrollers(level, *line, copies, DScroller::sc_carry, COPY_CARRY, control, accel, dx, dy);
		return false;
	case Scroll_Ceiling:
		PlaneScrollers(level, *line, copies, DScroller::sc_ceiling, COPY_CEILING, control, accel, -dx, dy);
		return false;
	case Scroll_Texture_Offsets:
	{
		if (front == nullptr) return false;
		// At least 1, so an argument of 0 can't divide by zero.
		const double divisor = std::max(args[3], 1);
		if (args[2] & 3)
		{
			control = FrontSector(*line);
			accel = (args[2] & 2) ? 1 : 0;
		}
		// The speed comes from the middle texture's offsets: an x offset of 32 with divisor 4
		// gives -8.
		dx = -front->textures[SIDE_MID].xOffset / divisor;
		dy = front->textures[SIDE_MID].yOffset / divisor;
		const int parts = PartsFrom(args[0]);
		if (args[1] != 0)
		{
			FLineIdIterator it(level->tags, args[1]);
			for (int linenum; (linenum = it.Next()) >= 0;)
				if (Side *side = level->lines[linenum].sidedef[0])
					CreateScroller(level, DScroller::sc_side, control, nullptr, side, accel, dx, dy, parts);
		}
		else
			CreateScroller(level, DScroller::sc_side, control, nullptr, front, accel, dx, dy, parts);
		return false;
	}
	// Other specials pass through here too, and true lets the later map-start steps still find
	// them.
	default:
		return true;
	}
}

void SpawnSectorScroller(FLevelLocals *level, Sector *sector)
{
	// Rows for specials 201 to 224, in half units: 201 reads the first row and gives (0, 0.5), 224
	// the last and gives (2, -2).
	static constexpr int8_t table[24][2] = {{0, 1},   {0, 2},   {0, 4},   {-1, 0}, {-2, 0}, {-4, 0},
	                                        {0, -1},  {0, -2},  {0, -4},  {1, 0},  {2, 0},  {4, 0},
	                                        {1, 1},   {2, 2},   {4, 4},   {-1, 1}, {-2, 2}, {-4, 4},
	                                        {-1, -1}, {-2, -2}, {-4, -4}, {1, -1}, {2, -2}, {4, -4}};
	const int special = sector->special;
	// dx is set on each path that reaches CreateScroller. Specials 225 to 229 double it from -0.5
	// to -8.
	double dx, dy = 0;
	if (special == 84)
		dx = -4;
	else if (special >= 201 && special <= 224)
	{
		dx = table[special - 201][0] / 2.0;
		dy = table[special - 201][1] / 2.0;
	}
	else if (special >= 225 && special <= 229)
		dx = -0.5 * double(1 << (special - 225));
	else
		return;
	CreateScroller(level, DScroller::sc_floor, nullptr, sector, nullptr, 0, dx, dy);
}
