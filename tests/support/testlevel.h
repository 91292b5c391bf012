// Small levels made in a test: vertices, sectors, lines with their sides, and GL-style subsectors
// given as rings of segs, turned into a level whose records point into arrays sized once, as the
// map loaders leave them. Opposite segs become partners unless a seg asks to stay unpaired.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "framework/console/dispatch.h"
#include "simulation/records/levellocals.h"
#include "framework/utility/printf.h"

namespace sectiontest
{

	struct SegSpec
	{
		// Indices as AddVertex returned them; their order gives the seg's direction, which Build
		// uses to find partners.
		int v1, v2;
		int line = -1;     // -1 for a miniseg
		bool back = false; // the seg renders the line's back side
		bool unpaired = false;
	};

	// The Add methods only collect descriptions and return indices for use in later ones. Build
	// then fills `level` from them in one go, so everything has to be added before it runs, and
	// the indices must be valid by then.
	class TestLevel
	{
	public:
		FLevelLocals level;

		int AddVertex(double x, double y)
		{
			Vertices.push_back({x, y});
			return int(Vertices.size() - 1);
		}
		int AddSector(double floor = 0, double ceiling = 128)
		{
			Sectors.push_back({floor, ceiling});
			return int(Sectors.size() - 1);
		}
		int AddLine(int v1, int v2, int front, int back = -1)
		{
			Lines.push_back({v1, v2, front, back});
			return int(Lines.size() - 1);
		}
		// A subsector of the given sector (by default the sector of its first seg with a side).
		int AddSubsector(std::vector<SegSpec> segs, int sector = -1)
		{
			Subsectors.push_back({std::move(segs), sector});
			return int(Subsectors.size() - 1);
		}
		// A node whose two children are subsectors.
		void AddNode(int front, int back) { Nodes.push_back({front, back}); }

		// The order matters: sectors point at their extras, lines at vertices, sectors and sides,
		// and segs at the lines' sides. Each array gets its full size before the first pointer
		// into it is taken, because a later Resize could move the elements.
		void Build()
		{
			FLevelLocals &l = level;
			l.vertexes.Resize(unsigned(Vertices.size()));
			for (size_t i = 0; i < Vertices.size(); i++)
			{
				l.vertexes[i].set(Vertices[i].first, Vertices[i].second);
				l.vertexes[i].index = int(i);
			}
			l.sectors.Resize(unsigned(Sectors.size()));
			l.sectorExtras.Resize(unsigned(Sectors.size()));
			for (size_t i = 0; i < Sectors.size(); i++)
			{
				Sector &s = l.sectors[i];
				s.sectornum = int(i);
				s.Level = &l;
				s.e = &l.sectorExtras[i];
				s.floorplane.SetAtHeight(Sectors[i].first, 0);
				s.ceilingplane.SetAtHeight(Sectors[i].second, 1);
				s.SetPlaneTexZ(SECTOR_FLOOR, Sectors[i].first);
				s.SetPlaneTexZ(SECTOR_CEILING, Sectors[i].second);
			}
			// Counted ahead so that `sides` is sized once: one one-sided and one two-sided line
			// need 3 sides.
			unsigned sideCount = 0;
			for (const LineSpec &spec : Lines)
				sideCount += spec.back >= 0 ? 2 : 1;
			l.lines.Resize(unsigned(Lines.size()));
			l.sides.Resize(sideCount);
			unsigned side = 0;
			std::vector<std::vector<int>> linesOfSector(Sectors.size());
			for (size_t i = 0; i < Lines.size(); i++)
			{
				const LineSpec &spec = Lines[i];
				Line &line = l.lines[i];
				line.linenum = int(i);
				line.v1 = &l.vertexes[spec.v1];
				line.v2 = &l.vertexes[spec.v2];
				line.UpdateDeltaAndBox();
				line.frontsector = &l.sectors[spec.front];
				line.sidedef[0] = &l.sides[side];
				l.sides[side] = Side();
				l.sides[side].sector = line.frontsector;
				l.sides[side].linedef = &line;
				l.sides[side].sidenum = int(side);
				side++;
				linesOfSector[spec.front].push_back(int(i));
				if (spec.back >= 0)
				{
					line.flags |= ML_TWOSIDED;
					line.backsector = &l.sectors[spec.back];
					line.sidedef[1] = &l.sides[side];
					l.sides[side].sector = line.backsector;
					l.sides[side].linedef = &line;
					l.sides[side].sidenum = int(side);
					side++;
					// A line with the same sector on both sides is listed once for that sector,
					// not twice.
					if (spec.back != spec.front) linesOfSector[spec.back].push_back(int(i));
				}
			}
			size_t lineRefs = 0;
			for (const auto &list : linesOfSector)
				lineRefs += list.size();
			// All sectors share this one buffer, each owning a consecutive run of it. If sector 0
			// has 4 lines and sector 1 has 3, their runs start at 0 and 4. A sector without lines
			// gets a linecount of 0.
			l.sectorLineBuffer.Resize(unsigned(lineRefs));
			size_t at = 0;
			for (size_t i = 0; i < Sectors.size(); i++)
			{
				l.sectors[i].Lines = l.sectorLineBuffer.Data() + at;
				l.sectors[i].linecount = int(linesOfSector[i].size());
				for (int line : linesOfSector[i])
					l.sectorLineBuffer[unsigned(at++)] = &l.lines[line];
			}

			size_t segCount = 0;
			for (const SubsectorSpec &sub : Subsectors)
				segCount += sub.segs.size();
			l.segs.Resize(unsigned(segCount));
			l.subsectors.Resize(unsigned(Subsectors.size()));
			// Exactly full arrays, so that any growth moves them.
			l.segs.ShrinkToFit();
			l.subsectors.ShrinkToFit();
			// Seg numbers by start and end vertex, in that order, so the two directions along an
			// edge have separate entries.
			std::map<std::pair<int, int>, std::vector<int>> segsByEnds;
			size_t seg = 0;
			for (size_t i = 0; i < Subsectors.size(); i++)
			{
				const SubsectorSpec &spec = Subsectors[i];
				Subsector &sub = l.subsectors[i];
				sub.subsectornum = int(i);
				sub.firstline = &l.segs[unsigned(seg)];
				sub.numlines = uint32_t(spec.segs.size());
				int sector = spec.sector;
				for (const SegSpec &s : spec.segs)
				{
					// Only the first seg with a line decides, since `sector` is no longer negative
					// afterwards. A sector given to AddSubsector wins over the segs.
					if (sector < 0 && s.line >= 0) sector = s.back ? Lines[s.line].back : Lines[s.line].front;
				}
				// Null when no sector was given and the ring has nothing but minisegs.
				sub.sector = sub.render_sector = sector >= 0 ? &l.sectors[sector] : nullptr;
				for (const SegSpec &s : spec.segs)
				{
					Seg &out = l.segs[unsigned(seg)];
					out.segnum = int(seg);
					out.v1 = &l.vertexes[s.v1];
					out.v2 = &l.vertexes[s.v2];
					out.subsector = &sub;
					if (s.line >= 0)
					{
						Line &line = l.lines[s.line];
						out.linedef = &line;
						out.sidedef = line.sidedef[s.back ? 1 : 0];
						// A seg on the back side sees the line's sectors swapped: for a line with
						// front 0 and back 1, it gets front 1 and back 0.
						out.frontsector = s.back ? line.backsector : line.frontsector;
						out.backsector = s.back ? line.frontsector : line.backsector;
					}
					else
						out.frontsector = sub.sector;
					for (const Vertex *v : {out.v1, out.v2})
						sub.AddToBox(v->p);
					// An unpaired seg stays out of the map altogether, so it neither gets a
					// partner nor becomes the partner of the seg opposite.
					if (!s.unpaired) segsByEnds[{s.v1, s.v2}].push_back(int(seg));
					seg++;
				}
			}
			// Each direction is handled on its own turn: a seg 3-7 gets its partner under {3, 7},
			// and the seg 7-3 points back under {7, 3}. Several segs over the same edge pair up in
			// the order they were added, first with first, and any surplus keeps no partner.
			for (auto &[ends, list] : segsByEnds)
			{
				auto opposite = segsByEnds.find({ends.second, ends.first});
				if (opposite == segsByEnds.end()) continue;
				for (size_t k = 0; k < list.size() && k < opposite->second.size(); k++)
					l.segs[unsigned(list[k])].PartnerSeg = &l.segs[unsigned(opposite->second[k])];
			}
			// Nodes receive only their number and two subsector children here; no partition line
			// is set.
			l.nodes.Resize(unsigned(Nodes.size()));
			for (size_t i = 0; i < Nodes.size(); i++)
			{
				l.nodes[i].nodenum = int(i);
				l.nodes[i].children[0] = BspNode::FromSubsector(&l.subsectors[unsigned(Nodes[i].first)]);
				l.nodes[i].children[1] = BspNode::FromSubsector(&l.subsectors[unsigned(Nodes[i].second)]);
			}
		}

		// A square ring of one-sided lines facing inwards, clockwise from (x, y); returns the
		// vertex and line indices.
		struct Square
		{
			int v[4];
			int line[4];
		};
		Square AddSquare(double x, double y, double size, int sector)
		{
			// For size 64 at (0, 0) the corners are (0, 0), (0, 64), (64, 64) and (64, 0). The
			// inside lies to the right of each line, which is its front. The modulo joins the last
			// corner to the first.
			Square sq;
			sq.v[0] = AddVertex(x, y);
			sq.v[1] = AddVertex(x, y + size);
			sq.v[2] = AddVertex(x + size, y + size);
			sq.v[3] = AddVertex(x + size, y);
			for (int k = 0; k < 4; k++)
				sq.line[k] = AddLine(sq.v[k], sq.v[(k + 1) % 4], sector);
			return sq;
		}
		// The ring to hand to AddSubsector, one front-side seg for each line. The default sector
		// is then the one the square was made with.
		static std::vector<SegSpec> SquareSegs(const Square &sq)
		{
			std::vector<SegSpec> segs;
			for (int k = 0; k < 4; k++)
				segs.push_back({sq.v[k], sq.v[(k + 1) % 4], sq.line[k]});
			return segs;
		}

	private:
		struct LineSpec
		{
			// Vertex and sector indices; a negative `back` makes the line one-sided.
			int v1, v2, front, back;
		};
		struct SubsectorSpec
		{
			std::vector<SegSpec> segs;
			int sector;
		};
		std::vector<std::pair<double, double>> Vertices;
		// Floor height first, ceiling height second.
		std::vector<std::pair<double, double>> Sectors;
		std::vector<LineSpec> Lines;
		std::vector<SubsectorSpec> Subsectors;
		std::vector<std::pair<int, int>> Nodes;
	};

	// Records everything printed while it lives, with the developer level it asks for.
	class PrintCapture
	{
	public:
		// The texts live in one static list, emptied here, so a new capture discards what an
		// earlier one recorded. The previous hook and developer level are kept for the destructor,
		// so nested captures must end in reverse order.
		explicit PrintCapture(int developer = 0) : SavedDeveloper(DeveloperLevel)
		{
			DeveloperLevel = developer;
			Texts().clear();
			Saved = SetPrintStringHook(&Record);
		}
		~PrintCapture()
		{
			SetPrintStringHook(Saved);
			DeveloperLevel = SavedDeveloper;
		}
		const std::vector<std::pair<int, std::string>> &Lines() const { return Texts(); }
		// Counts calls of the print hook, not lines of output: a text with several line breaks is
		// one entry, and only its beginning is compared. An empty prefix counts every entry.
		int Count(const std::string &prefix) const
		{
			int n = 0;
			for (const auto &[level, text] : Texts())
				n += text.compare(0, prefix.size(), prefix) == 0;
			return n;
		}
		std::string All() const
		{
			std::string all;
			// Joined without separators, so a message printed in pieces can be searched as a
			// whole.
			for (const auto &entry : Texts())
				all += entry.second;
			return all;
		}

	private:
		PrintStringFunc Saved;
		int SavedDeveloper;
		static std::vector<std::pair<int, std::string>> &Texts()
		{
			static std::vector<std::pair<int, std::string>> texts;
			return texts;
		}
		// Static because the hook is a plain function pointer with no object to go with it, which
		// is also why the list is static. Bits of the level outside PRINT_LEVELMASK are dropped
		// before it is stored.
		static int Record(int level, const char *text)
		{
			Texts().push_back({level & PRINT_LEVELMASK, text});
			return int(std::string(text).size());
		}
	};

	// Runs a console command's handler directly, as the console would.
	inline bool RunConsoleCommand(const char *text)
	{
		// The first word of `text` names the command. False means only that no such command
		// exists; the handler's own outcome is not reported.
		FCommandLine line(text);
		FConsoleCommand *cmd = FindConsoleCommand(line.argv(0));
		if (cmd == nullptr) return false;
		cmd->Run(line, 0);
		return true;
	}

} // namespace sectiontest
