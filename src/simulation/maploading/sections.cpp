// The section builder: groups each sector's subsectors into connected areas, traces their
// outlines into loops of edges, merges nearby areas of one sector and writes the level's section
// table. It runs once per level, after the nodes and their miniseg repairs exist.
#include <algorithm>
#include <cmath>
#include <map>
#include <span>
#include <unordered_map>
#include <vector>

#include "framework/console/dispatch.h"
#include "framework/utility/detmath.h"
#include "simulation/records/levellocals.h"
#include "framework/utility/memarena.h"
#include "framework/utility/printf.h"
#include "framework/utility/tmap.h"
#include "simulation/maploading/internal/unusedplaces.h"

namespace
{

	struct FSectionWorkLine
	{
		// A separator, which ends a loop, has all four null.
		Vertex *start, *end;
		Side *side; // null for a miniseg
		Seg *seg;
		int outputIndex;
		int workSection;
		FSectionWorkLine *partner;

		bool IsSeparator() const { return seg == nullptr; }
	};

	// Its lists are slices of the builder's level-wide arrays, so a big map costs no allocation
	// per section.
	struct FWorkSection
	{
		int sectorIndex;
		int mapsection;
		unsigned firstLine, lineCount;       // loops in order, each followed by a separator
		unsigned firstMetSide, metSideCount; // only sides of lines with one sector on both sides
		unsigned rawSection;                 // its subsectors are the raw section's
	};

	struct SectionBox
	{
		double minx = GEOMETRY_BOX_EMPTY, miny = GEOMETRY_BOX_EMPTY;
		double maxx = -GEOMETRY_BOX_EMPTY, maxy = -GEOMETRY_BOX_EMPTY;

		void Add(const Vertex *v)
		{
			minx = std::min(minx, v->fX());
			miny = std::min(miny, v->fY());
			maxx = std::max(maxx, v->fX());
			maxy = std::max(maxy, v->fY());
		}
		bool Contains(const SectionBox &other) const
		{
			return minx <= other.minx && miny <= other.miny && maxx >= other.maxx && maxy >= other.maxy;
		}
		bool Overlaps(const SectionBox &other) const
		{
			return minx <= other.maxx && other.minx <= maxx && miny <= other.maxy && other.miny <= maxy;
		}
		// 0 for overlapping boxes, else the larger of the smaller gaps along x and along y.
		double Distance(const SectionBox &other) const
		{
			if (Overlaps(other)) return 0;
			const double xgap = std::min(std::fabs(maxx - other.minx), std::fabs(minx - other.maxx));
			const double ygap = std::min(std::fabs(maxy - other.miny), std::fabs(miny - other.maxy));
			return std::max(xgap, ygap);
		}
	};

	struct FSectionGroupMember
	{
		FWorkSection *section;
		SectionBox box;
		int index;
	};

	// A group's members are added while it is the newest group, so they are one run of the
	// builder's member array; its sides are a run of GroupSides, in the order of a set of them.
	struct FSectionGroup
	{
		unsigned firstMember, memberCount;
		unsigned firstSide, sideCount;
		unsigned edgeCount;
	};

	Sector *RenderSectorOf(const Subsector *sub)
	{
		return sub != nullptr ? sub->render_sector : nullptr;
	}

	// The outline tracer's turn measure: the angle difference as a binary angle, so that it wraps
	// into [-180, 180) the same way on every machine.
	double NormalizedTurn(double degrees)
	{
		return int32_t(det_BinaryAngle(degrees * det_DegToBam)) * 8.381903171539307e-8;
	}

	double SegAngle(const Seg *seg)
	{
		return det_atan2(seg->v2->fY() - seg->v1->fY(), seg->v2->fX() - seg->v1->fX()) * 57.29577951308232;
	}

	bool StartsItsLine(const Seg *seg)
	{
		const Line *line = seg->linedef;
		if (line == nullptr || seg->sidedef == nullptr) return false;
		return seg->v1 == (seg->sidedef == line->sidedef[0] ? line->v1 : line->v2);
	}

	class FSectionBuilder
	{
	public:
		explicit FSectionBuilder(FLevelLocals &level) : Level(level), Arena(10240) {}

		void Build()
		{
			GroupSubsectors();
			MakeRawSections();
			WorkSections.Grow(RawSectionCount());
			WorkLines.Grow(Level.segs.Size());
			for (unsigned i = 0; i < RawSectionCount(); i++)
				MakeOutlines(i);
			LinkPartners();
			MergeEdges();
			FindOuterLoops();
			GroupSections();
			WriteOutput();
		}

	private:
		FLevelLocals &Level;
		FMemoryArena Arena;
		// The subsectors of each (map section, render sector) key, bucketed in subsector order;
		// KeyBuckets gives each key's bucket + 1 and its walk order is the order keys are handled.
		TMap<int, unsigned> KeyBuckets;
		TDynArray<unsigned> BucketStarts;
		TDynArray<int> BucketSubsectors;
		TDynArray<int> SubsectorKey;
		// Raw section r holds RawSubsectors[RawStarts[r] .. RawStarts[r + 1]).
		TDynArray<int> RawSubsectors;
		TDynArray<unsigned> RawStarts;
		TDynArray<FWorkSection> WorkSections;
		TDynArray<FSectionWorkLine *> WorkLines;
		TDynArray<Side *> MetSides;
		TDynArray<FSectionGroupMember> Members;
		TDynArray<int> GroupSides;
		TDynArray<FSectionWorkLine *> LineOfSeg;
		TDynArray<SectionBox> OuterBoxes;
		TDynArray<FSectionGroup> Groups;

		static int KeyOf(const Subsector &sub)
		{
			const Sector *rs = sub.render_sector;
			return sub.mapsection * 65536 + (rs != nullptr ? rs->sectornum : -1);
		}

		unsigned RawSectionCount() const { return RawStarts.Size() - 1; }
		std::span<const int> RawSection(unsigned r) const
		{
			return {RawSubsectors.Data() + RawStarts[r], RawStarts[r + 1] - RawStarts[r]};
		}
		std::span<FSectionWorkLine *> Lines(const FWorkSection &work)
		{
			return {WorkLines.Data() + work.firstLine, work.lineCount};
		}
		std::span<const FSectionWorkLine *const> Lines(const FWorkSection &work) const
		{
			return {WorkLines.Data() + work.firstLine, work.lineCount};
		}
		std::span<const FSectionGroupMember> MembersOf(const FSectionGroup &group) const
		{
			return {Members.Data() + group.firstMember, group.memberCount};
		}
		void DeleteLine(FWorkSection &work, unsigned index)
		{
			FSectionWorkLine **lines = WorkLines.Data() + work.firstLine;
			std::copy(lines + index + 1, lines + work.lineCount, lines + index);
			work.lineCount--;
		}

		void GroupSubsectors()
		{
			const unsigned count = Level.subsectors.Size();
			SubsectorKey.Resize(count);
			TDynArray<unsigned> bucketOf;
			bucketOf.Resize(count);
			for (unsigned i = 0; i < count; i++)
			{
				SubsectorKey[i] = KeyOf(Level.subsectors[i]);
				unsigned &bucket = KeyBuckets[SubsectorKey[i]];
				if (bucket == 0)
				{
					BucketStarts.Push(0);
					bucket = BucketStarts.Size();
				}
				bucketOf[i] = bucket - 1;
				BucketStarts[bucket - 1]++;
			}
			// Counts become each bucket's end, then filling from the back leaves its start.
			unsigned at = 0;
			for (unsigned &start : BucketStarts)
			{
				at += start;
				start = at;
			}
			BucketStarts.Push(at);
			BucketSubsectors.Resize(count);
			for (unsigned i = count; i-- > 0;)
				BucketSubsectors[--BucketStarts[bucketOf[i]]] = int(i);
		}

		// Appends the partners of the subsector's segs that lead into the same render sector.
		void CollectPartners(const Subsector &sub, TDynArray<Seg *> &reached, bool noSideMerge)
		{
			for (uint32_t k = 0; k < sub.numlines; k++)
			{
				Seg *seg = sub.firstline + k;
				Seg *partner = seg->PartnerSeg;
				if (partner == nullptr || RenderSectorOf(partner->subsector) != sub.render_sector) continue;
				if (seg->sidedef != nullptr && noSideMerge) continue;
				reached.Push(partner);
			}
		}

		void MakeRawSections()
		{
			const bool noSideMerge = (Level.ForcedMapFixFlags & MAPFIX_NOSECTIONMERGE) != 0;
			// A subsector leaves its key's list once claimed; the list itself is popped from the end,
			// so claimed entries are skipped there instead of searched for and removed.
			TDynArray<bool> claimed;
			claimed.Resize(Level.subsectors.Size());
			for (unsigned i = 0; i < claimed.Size(); i++)
				claimed[i] = false;
			TDynArray<Seg *> reached;
			RawSubsectors.Grow(Level.subsectors.Size());
			TMapIterator<int, unsigned> it(KeyBuckets);
			TMap<int, unsigned>::Pair *pair;
			while (it.Next(pair))
			{
				const int key = pair->Key;
				const unsigned bucket = pair->Value - 1;
				for (unsigned b = BucketStarts[bucket + 1]; b-- > BucketStarts[bucket];)
				{
					const int first = BucketSubsectors[b];
					if (claimed[first]) continue;
					claimed[first] = true;
					RawStarts.Push(RawSubsectors.Size());
					RawSubsectors.Push(first);
					reached.Clear();
					CollectPartners(Level.subsectors[first], reached, noSideMerge);
					for (unsigned r = 0; r < reached.Size(); r++)
					{
						const Subsector *sub = reached[r]->subsector;
						const int index = int(sub - Level.subsectors.Data());
						if (claimed[index] || SubsectorKey[index] != key) continue;
						claimed[index] = true;
						RawSubsectors.Push(index);
						CollectPartners(*sub, reached, noSideMerge);
					}
				}
			}

			RawStarts.Push(RawSubsectors.Size());

			Sector *previous = Level.sectors.Size() > 0 ? &Level.sectors[0] : nullptr;
			for (unsigned r = 0; r < RawSectionCount(); r++)
			{
				const std::span<const int> raw = RawSection(r);
				Sector *found = nullptr;
				for (int index : raw)
				{
					if (Level.subsectors[index].sector != nullptr) found = Level.subsectors[index].sector;
				}
				if (found == nullptr) found = previous;
				for (int index : raw)
				{
					if (Level.subsectors[index].sector == nullptr) Level.subsectors[index].sector = found;
				}
				previous = found;
			}
		}

		FSectionWorkLine *NewLine(Seg *seg, int workSection)
		{
			auto *line = static_cast<FSectionWorkLine *>(Arena.Alloc(sizeof(FSectionWorkLine)));
			line->start = seg != nullptr ? seg->v1 : nullptr;
			line->end = seg != nullptr ? seg->v2 : nullptr;
			line->side = seg != nullptr ? seg->sidedef : nullptr;
			line->seg = seg;
			line->outputIndex = -1;
			line->workSection = workSection;
			line->partner = nullptr;
			return line;
		}

		// Scratch of MakeOutlines, kept across the raw sections so that each does not allocate anew.
		TDynArray<Seg *> Outline;
		// An outline seg's start position with its place in the outline, so that sorting and
		// searching by position read one packed array instead of two pointers per look.
		struct FStartKey
		{
			double x, y;
			unsigned index;
		};
		TDynArray<FStartKey> ByStart;
		TDynArray<unsigned> LineStarts;
		TDynArray<bool> Used;
		// Per side: its line has both sides and one sector behind both. Only those sides enter a
		// section's side list, and most maps have few of them, so they are picked out once here
		// instead of reading every met side's line again while the sections are written.
		TDynArray<bool> SelfReferencing;

		static bool LineIsSelfReferencing(const Line *ld)
		{
			return ld != nullptr && ld->sidedef[1] != nullptr && ld->sidedef[0] != nullptr &&
			       ld->sidedef[1]->sector == ld->sidedef[0]->sector;
		}
		bool IsSelfReferencing(const Side *side) const
		{
			const size_t index = size_t(side - Level.sides.Data());
			return index < SelfReferencing.Size() ? SelfReferencing[unsigned(index)]
			                                      : LineIsSelfReferencing(side->linedef);
		}

		void MakeOutlines(unsigned rawIndex)
		{
			Outline.Clear();
			const unsigned firstMetSide = MetSides.Size();
			for (int index : RawSection(rawIndex))
			{
				const Subsector &sub = Level.subsectors[index];
				for (uint32_t k = 0; k < sub.numlines; k++)
				{
					Seg *seg = sub.firstline + k;
					const Seg *partner = seg->PartnerSeg;
					if (partner == nullptr || RenderSectorOf(partner->subsector) != sub.render_sector)
						Outline.Push(seg);
					if (seg->sidedef != nullptr && IsSelfReferencing(seg->sidedef))
						MetSides.Push(seg->sidedef);
				}
			}
			if (Outline.IsEmpty())
			{
				MetSides.Resize(firstMetSide);
				return;
			}

			// Segs sorted by start position, so the continuations of a loop are one run of the order.
			ByStart.Resize(Outline.Size());
			for (unsigned i = 0; i < Outline.Size(); i++)
				ByStart[i] = {Outline[i]->v1->p.X, Outline[i]->v1->p.Y, i};
			auto startLess = [](const FStartKey &a, const FStartKey &b)
			{
				if (a.x != b.x) return a.x < b.x;
				if (a.y != b.y) return a.y < b.y;
				return a.index < b.index;
			};
			std::sort(ByStart.begin(), ByStart.end(), startLess);
			LineStarts.Clear();
			for (unsigned i = 0; i < Outline.Size(); i++)
			{
				if (StartsItsLine(Outline[i])) LineStarts.Push(i);
			}
			Used.Resize(Outline.Size());
			for (unsigned i = 0; i < Used.Size(); i++)
				Used[i] = false;

			const int workIndex = int(WorkSections.Size());
			FWorkSection &work = WorkSections[WorkSections.Reserve(1)];
			const Subsector *firstSub = Outline[0]->subsector;
			work.sectorIndex = firstSub->render_sector != nullptr ? firstSub->render_sector->sectornum : -1;
			work.mapsection = firstSub->mapsection;
			work.firstMetSide = firstMetSide;
			work.metSideCount = MetSides.Size() - firstMetSide;
			work.rawSection = rawIndex;
			work.firstLine = WorkLines.Size();
			work.lineCount = 0;

			const Seg *sectionFirst = nullptr;
			unsigned remaining = Outline.Size(), lineStartCursor = 0, anyCursor = 0;
			while (remaining > 0)
			{
				while (lineStartCursor < LineStarts.Size() && Used[LineStarts[lineStartCursor]])
					lineStartCursor++;
				while (Used[anyCursor])
					anyCursor++;
				unsigned current =
				    lineStartCursor < LineStarts.Size() ? LineStarts[lineStartCursor] : anyCursor;
				const Seg *loopFirst = Outline[current];
				if (sectionFirst == nullptr) sectionFirst = loopFirst;
				const Seg *last;
				for (;;)
				{
					Used[current] = true;
					remaining--;
					last = Outline[current];
					FSectionWorkLine *line = NewLine(Outline[current], workIndex);
					WorkLines.Push(line);
					LineOfSeg[unsigned(Outline[current] - Level.segs.Data())] = line;
					if (remaining == 0) break;
					const int next = PickContinuation(last);
					if (next < 0) break;
					current = unsigned(next);
				}
				if (last->v2 != loopFirst->v1)
				{
					const Sector *rs = RenderSectorOf(sectionFirst->subsector);
					DebugPrintf(3, "Unclosed loop in sector %d at position (%d, %d)\n",
					            rs != nullptr ? rs->sectornum : -1, int(sectionFirst->v1->fX()),
					            int(sectionFirst->v1->fY()));
				}
				WorkLines.Push(NewLine(nullptr, workIndex));
			}
			work.lineCount = WorkLines.Size() - work.firstLine;
		}

		// The outline seg that continues the loop after `last`: one starting at its end position,
		// a seg with a side before a miniseg, then the smallest turn, then the earliest seg.
		int PickContinuation(const Seg *last)
		{
			const DVector2 &at = last->v2->p;
			const FStartKey *first = std::lower_bound(ByStart.begin(), ByStart.end(), at,
			                                          [](const FStartKey &key, const DVector2 &p) {
				                                          return key.x < p.X || (key.x == p.X && key.y < p.Y);
			                                          });
			// Most loop corners have one way on: the turns, and the directions behind them, are
			// worked out only once a second candidate shows up. So few segs meet such a corner
			// that their directions are not worth keeping per seg.
			double angle = 0;
			int best = -1;
			double bestTurn = 0;
			bool turnsKnown = false;
			for (const FStartKey *key = first; key != ByStart.end(); key++)
			{
				if (key->x != at.X || key->y != at.Y) break;
				const unsigned c = key->index;
				if (Used[c]) continue;
				if (best < 0)
				{
					best = int(c);
					continue;
				}
				if (!turnsKnown)
				{
					angle = SegAngle(last);
					bestTurn = NormalizedTurn(SegAngle(Outline[best]) - angle);
					turnsKnown = true;
				}
				const Seg *seg = Outline[c];
				const double turn = NormalizedTurn(SegAngle(seg) - angle);
				const bool sided = seg->sidedef != nullptr, bestSided = Outline[best]->sidedef != nullptr;
				if (sided != bestSided ? !sided : (turn > bestTurn || (turn == bestTurn && int(c) > best)))
					continue;
				best = int(c);
				bestTurn = turn;
			}
			return best;
		}

		void LinkPartners()
		{
			for (FWorkSection &work : WorkSections)
			{
				for (FSectionWorkLine *line : Lines(work))
				{
					if (line->seg != nullptr && line->seg->PartnerSeg != nullptr)
						line->partner = LineOfSeg[unsigned(line->seg->PartnerSeg - Level.segs.Data())];
				}
			}
		}

		int IndexIn(const FWorkSection &work, const FSectionWorkLine *line) const
		{
			const std::span<const FSectionWorkLine *const> lines = Lines(work);
			for (unsigned i = 0; i < lines.size(); i++)
			{
				if (lines[i] == line) return int(i);
			}
			return -1;
		}

		// Runs of edges along one side become one edge, on both sides of a two-sided line at once.
		void MergeEdges()
		{
			for (FWorkSection &work : WorkSections)
			{
				for (unsigned i = work.lineCount; i-- > 1;)
				{
					FSectionWorkLine *later = Lines(work)[i], *earlier = Lines(work)[i - 1];
					if (later->side == nullptr || later->side != earlier->side) continue;
					if (later->partner == nullptr && earlier->partner == nullptr)
					{
						earlier->end = later->end;
						DeleteLine(work, i);
						continue;
					}
					if (later->partner == nullptr || earlier->partner == nullptr ||
					    later->partner->workSection != earlier->partner->workSection)
						continue;
					FWorkSection &other = WorkSections[later->partner->workSection];
					const int at = IndexIn(other, later->partner);
					if (at < 0 || at + 1 >= int(other.lineCount) || Lines(other)[at + 1] != earlier->partner)
						continue;
					earlier->partner->start = later->partner->start;
					DeleteLine(other, unsigned(at));
					earlier->end = later->end;
					DeleteLine(work, i);
				}
			}
		}

		void FindOuterLoops()
		{
			OuterBoxes.Resize(WorkSections.Size());
			for (unsigned w = 0; w < WorkSections.Size(); w++)
			{
				const FWorkSection &work = WorkSections[w];
				SectionBox outer, loop;
				bool haveOuter = false;
				auto closeLoop = [&]()
				{
					if (!haveOuter || loop.Contains(outer))
					{
						outer = loop;
						haveOuter = true;
					}
					loop = SectionBox();
				};
				const std::span<const FSectionWorkLine *const> lines = Lines(work);
				for (const FSectionWorkLine *line : lines)
				{
					if (line->IsSeparator())
					{
						closeLoop();
						continue;
					}
					loop.Add(line->start);
					loop.Add(line->end);
				}
				if (lines.empty() || !lines.back()->IsSeparator()) closeLoop();
				OuterBoxes[w] = outer;
			}
		}

		FSectionGroup &NewGroup(int workIndex, TDynArray<int> &sectionGroup)
		{
			FSectionGroup &group = Groups[Groups.Reserve(1)];
			group.firstMember = Members.Size();
			group.memberCount = 0;
			AddMember(group, workIndex, int(Groups.Size() - 1), sectionGroup);
			return group;
		}

		void AddMember(FSectionGroup &group, int workIndex, int groupIndex, TDynArray<int> &sectionGroup)
		{
			FWorkSection &work = WorkSections[workIndex];
			Members.Push({&work, OuterBoxes[workIndex], workIndex});
			group.memberCount++;
			sectionGroup[workIndex] = groupIndex;
		}

		void GroupSections()
		{
			Groups.Grow(WorkSections.Size());
			Members.Grow(WorkSections.Size());
			TDynArray<int> sectionGroup;
			sectionGroup.Resize(WorkSections.Size());
			for (unsigned i = 0; i < sectionGroup.Size(); i++)
				sectionGroup[i] = -1;
			// Sides of the member being compared, marked with the member's stamp.
			TDynArray<int> sideStamp;
			sideStamp.Resize(Level.sides.Size());
			for (unsigned i = 0; i < sideStamp.Size(); i++)
				sideStamp[i] = -1;
			int stamp = 0;

			for (unsigned w = 0; w < WorkSections.Size();)
			{
				unsigned end = w + 1;
				while (end < WorkSections.Size() &&
				       WorkSections[end].sectorIndex == WorkSections[w].sectorIndex &&
				       WorkSections[end].mapsection == WorkSections[w].mapsection)
					end++;
				if (end - w == 1)
					NewGroup(int(w), sectionGroup);
				else
					GroupRun(w, end, sectionGroup, sideStamp, stamp);
				w = end;
			}
		}

		// A run's sections are looked up through an index of their boxes and sides: comparing each
		// member with every section left made a sector split into thousands of sections quadratic.
		static constexpr double IndexCell = 512;

		// A box the index can file in a few cells, or none (an empty box joins by its sides only).
		enum class BoxKind
		{
			Empty,
			Small,
			Large
		};
		static BoxKind KindOf(const SectionBox &box, double margin)
		{
			if (box.minx > box.maxx || box.miny > box.maxy) return BoxKind::Empty;
			const double limit = 1e9;
			if (!(box.minx >= -limit && box.maxx <= limit && box.miny >= -limit && box.maxy <= limit))
				return BoxKind::Large;
			const double cells = (std::floor((box.maxx + margin) / IndexCell) -
			                      std::floor((box.minx - margin) / IndexCell) + 1) *
			                     (std::floor((box.maxy + margin) / IndexCell) -
			                      std::floor((box.miny - margin) / IndexCell) + 1);
			return cells > 64 ? BoxKind::Large : BoxKind::Small;
		}
		template <class Visit> static void ForEachCell(const SectionBox &box, double margin, Visit visit)
		{
			const int64_t x0 = int64_t(std::floor((box.minx - margin) / IndexCell));
			const int64_t x1 = int64_t(std::floor((box.maxx + margin) / IndexCell));
			const int64_t y0 = int64_t(std::floor((box.miny - margin) / IndexCell));
			const int64_t y1 = int64_t(std::floor((box.maxy + margin) / IndexCell));
			for (int64_t y = y0; y <= y1; y++)
			{
				for (int64_t x = x0; x <= x1; x++)
					visit((uint64_t(x) << 32) ^ uint64_t(uint32_t(y)));
			}
		}

		// Groups the run of sections [first, end) of one sector and map section: a group starts at
		// the first section left, and each member in turn adds, in run order, the sections left that
		// it joins. The index only narrows down which sections Joins is asked about.
		void GroupRun(unsigned first, unsigned end, TDynArray<int> &sectionGroup, TDynArray<int> &sideStamp,
		              int &stamp)
		{
			std::unordered_map<uint64_t, std::vector<unsigned>> cells;
			std::vector<unsigned> large;
			std::map<int, std::vector<unsigned>> sectionsOfSide;
			for (unsigned w = first; w < end; w++)
			{
				const SectionBox &box = OuterBoxes[w];
				const BoxKind kind = KindOf(box, 0);
				if (kind == BoxKind::Large)
					large.push_back(w);
				else if (kind == BoxKind::Small)
					ForEachCell(box, 0, [&](uint64_t key) { cells[key].push_back(w); });
				for (const FSectionWorkLine *line : Lines(WorkSections[w]))
				{
					if (line->side == nullptr) continue;
					std::vector<unsigned> &list = sectionsOfSide[line->side->sidenum];
					if (list.empty() || list.back() != w) list.push_back(w);
				}
			}
			std::vector<uint8_t> grouped(end - first);
			std::vector<int> seen(end - first, -1);
			std::vector<unsigned> joined;
			FUnusedPlaces left; // the sections left, by place in the run
			left.Reset(end - first);
			auto markGrouped = [&](unsigned w)
			{
				grouped[w - first] = 1;
				left.Use(w - first);
			};
			// A list of the index, with the sections grouped since the last visit dropped.
			auto visitList = [&](std::vector<unsigned> &list, auto &&consider)
			{
				unsigned kept = 0;
				for (unsigned c : list)
				{
					if (grouped[c - first]) continue;
					list[kept++] = c;
					consider(c);
				}
				list.resize(kept);
			};
			for (;;)
			{
				const unsigned next = first + left.FirstFrom(0);
				if (next == end) break;
				const int groupIndex = int(Groups.Size());
				NewGroup(int(next), sectionGroup);
				markGrouped(next);
				for (unsigned m = 0; m < Groups[groupIndex].memberCount; m++)
				{
					const FSectionGroupMember member = Members[Groups[groupIndex].firstMember + m];
					stamp++;
					joined.clear();
					auto consider = [&](unsigned c)
					{
						if (grouped[c - first] || seen[c - first] == stamp) return;
						seen[c - first] = stamp;
						if (Joins(member, int(c), sideStamp, stamp)) joined.push_back(c);
					};
					for (const FSectionWorkLine *line : Lines(*member.section))
					{
						if (line->side != nullptr) sideStamp[line->side->sidenum] = stamp;
					}
					const BoxKind kind = KindOf(member.box, 256);
					if (kind == BoxKind::Large)
					{
						for (unsigned c = first + left.FirstFrom(0); c < end;
						     c = first + left.FirstFrom(c - first + 1))
							consider(c);
					}
					else
					{
						if (kind == BoxKind::Small)
						{
							ForEachCell(member.box, 256,
							            [&](uint64_t key)
							            {
								            auto found = cells.find(key);
								            if (found != cells.end()) visitList(found->second, consider);
							            });
						}
						visitList(large, consider);
						for (const FSectionWorkLine *line : Lines(*member.section))
						{
							if (line->side == nullptr) continue;
							auto found = sectionsOfSide.find(line->side->sidenum);
							if (found == sectionsOfSide.end()) continue;
							for (unsigned c : found->second)
								consider(c);
						}
					}
					std::sort(joined.begin(), joined.end());
					for (unsigned c : joined)
					{
						AddMember(Groups[groupIndex], int(c), groupIndex, sectionGroup);
						markGrouped(c);
					}
				}
			}
		}

		bool Joins(const FSectionGroupMember &member, int candidate, const TDynArray<int> &sideStamp,
		           int stamp) const
		{
			const SectionBox &box = OuterBoxes[candidate];
			if (member.box.Overlaps(box) || member.box.Distance(box) < 256) return true;
			for (const FSectionWorkLine *line : Lines(WorkSections[candidate]))
			{
				if (line->side != nullptr && sideStamp[line->side->sidenum] == stamp) return true;
			}
			return false;
		}

		static double DistanceToBounds(const SectionBox &box, const FLevelSection &section)
		{
			SectionBox bounds;
			bounds.minx = section.bounds[0];
			bounds.miny = section.bounds[1];
			bounds.maxx = section.bounds[2];
			bounds.maxy = section.bounds[3];
			return box.Distance(bounds);
		}

		void WriteOutput()
		{
			FSectionTable &table = Level.sections;
			table.Clear();

			int edgeCount = 0;
			unsigned sideCount = 0;
			for (FSectionGroup &group : Groups)
			{
				const std::span<const FSectionGroupMember> members = MembersOf(group);
				group.edgeCount = 0;
				bool anySides = false;
				for (const FSectionGroupMember &member : members)
				{
					for (FSectionWorkLine *line : Lines(*member.section))
					{
						if (line->IsSeparator()) continue;
						line->outputIndex = edgeCount++;
						group.edgeCount++;
					}
					anySides |= member.section->metSideCount > 0;
				}
				group.firstSide = GroupSides.Size();
				group.sideCount = 0;
				if (!anySides) continue;
				// The sides go out in the set's own walk order, which a later reader may rely on.
				TMap<int, bool> sideSet;
				for (const FSectionGroupMember &member : members)
				{
					for (unsigned k = 0; k < member.section->metSideCount; k++)
						sideSet[MetSides[member.section->firstMetSide + k]->sidenum] = true;
				}
				TMapIterator<int, bool> sides(sideSet);
				TMap<int, bool>::Pair *pair;
				while (sides.Next(pair))
					GroupSides.Push(pair->Key);
				group.sideCount = sideSet.CountUsed();
				sideCount += group.sideCount;
			}

			table.allSections.Resize(Groups.Size());
			table.allEdges.Resize(unsigned(edgeCount));
			table.allSides.Resize(sideCount);
			table.allSubsectors.Resize(Level.subsectors.Size());
			const unsigned sectorCount = Level.sectors.Size();
			table.sectorSectionIndexes.Resize(sectorCount * 2);
			table.firstSectionOfSector = table.sectorSectionIndexes.Data();
			table.sectionCountOfSector = table.sectorSectionIndexes.Data() + sectorCount;
			for (unsigned i = 0; i < sectorCount; i++)
			{
				table.firstSectionOfSector[i] = -1;
				table.sectionCountOfSector[i] = 0;
			}
			for (Subsector &sub : Level.subsectors)
				sub.section = nullptr;

			unsigned edgeAt = 0, sideAt = 0, subAt = 0;
			for (unsigned j = 0; j < Groups.Size(); j++)
			{
				FSectionGroup &group = Groups[j];
				FLevelSection &section = table.allSections[j];
				const std::span<const FSectionGroupMember> members = MembersOf(group);
				const FWorkSection &lead = *members[0].section;
				section.sector = lead.sectorIndex >= 0 ? &Level.sectors[lead.sectorIndex] : nullptr;
				section.mapsection = int16_t(lead.mapsection);
				section.bounds[0] = section.bounds[1] = GEOMETRY_BOX_EMPTY;
				section.bounds[2] = section.bounds[3] = -GEOMETRY_BOX_EMPTY;
				if (lead.sectorIndex >= 0)
				{
					if (table.firstSectionOfSector[lead.sectorIndex] == -1)
						table.firstSectionOfSector[lead.sectorIndex] = int(j);
					table.sectionCountOfSector[lead.sectorIndex]++;
				}

				section.edges = table.allEdges.Data() + edgeAt;
				section.edgeCount = group.edgeCount;
				for (const FSectionGroupMember &member : members)
				{
					for (const FSectionWorkLine *line : Lines(*member.section))
					{
						if (line->IsSeparator()) continue;
						FSectionEdge &edge = table.allEdges[unsigned(line->outputIndex)];
						edge.start = line->start;
						edge.end = line->end;
						edge.side = line->side;
						edge.section = &section;
						edge.partner = line->partner != nullptr && line->partner->outputIndex >= 0
						                   ? &table.allEdges[unsigned(line->partner->outputIndex)]
						                   : nullptr;
						section.bounds[0] = std::min({section.bounds[0], line->start->fX(), line->end->fX()});
						section.bounds[1] = std::min({section.bounds[1], line->start->fY(), line->end->fY()});
						section.bounds[2] = std::max({section.bounds[2], line->start->fX(), line->end->fX()});
						section.bounds[3] = std::max({section.bounds[3], line->start->fY(), line->end->fY()});
					}
				}
				edgeAt += group.edgeCount;

				section.sides = table.allSides.Data() + sideAt;
				section.sideCount = group.sideCount;
				for (unsigned k = 0; k < group.sideCount; k++)
					table.allSides[sideAt++] = &Level.sides[GroupSides[group.firstSide + k]];

				section.subsectors = table.allSubsectors.Data() + subAt;
				const unsigned subStart = subAt;
				for (const FSectionGroupMember &member : members)
				{
					for (int index : RawSection(member.section->rawSection))
					{
						table.allSubsectors[subAt++] = &Level.subsectors[index];
						Level.subsectors[index].section = &section;
					}
				}
				section.subsectorCount = subAt - subStart;
			}

			AssignLeftoverSubsectors();
			for (unsigned i = 0; i < sectorCount; i++)
			{
				if (table.firstSectionOfSector[i] != -1) continue;
				table.firstSectionOfSector[i] = 0;
				if (table.sectionCountOfSector[i] > 0)
				{
					Printf("Warning: Sector %d has a non-empty section list with no address\n", int(i));
					table.sectionCountOfSector[i] = 0;
				}
			}
		}

		// Subsectors whose raw section had no outline: the nearest section of their sector, preferring
		// their own map section.
		void AssignLeftoverSubsectors()
		{
			FSectionTable &table = Level.sections;
			for (Subsector &sub : Level.subsectors)
			{
				if (sub.section != nullptr) continue;
				const Sector *sector = sub.render_sector != nullptr ? sub.render_sector : sub.sector;
				const int sectorIndex = sector != nullptr ? sector->sectornum : -1;
				if (sectorIndex < 0 || sectorIndex >= int(Level.sectors.Size()) ||
				    table.sectionCountOfSector[sectorIndex] == 0)
				{
					sub.section = table.allSections.Size() > 0 ? &table.allSections[0] : nullptr;
					continue;
				}
				SectionBox box;
				for (uint32_t k = 0; k < sub.numlines; k++)
				{
					box.Add(sub.firstline[k].v1);
					box.Add(sub.firstline[k].v2);
				}
				const int first = table.firstSectionOfSector[sectorIndex];
				FLevelSection *best = &table.allSections[first];
				double bestDistance = DistanceToBounds(box, *best);
				for (int s = first + 1; s < first + table.sectionCountOfSector[sectorIndex]; s++)
				{
					FLevelSection *candidate = &table.allSections[s];
					const double distance = DistanceToBounds(box, *candidate);
					const bool otherMapsection =
					    candidate->mapsection != best->mapsection && candidate->mapsection == sub.mapsection;
					const bool nearer = candidate->mapsection == best->mapsection &&
					                    candidate->mapsection == sub.mapsection && distance < bestDistance;
					if (otherMapsection || nearer)
					{
						best = candidate;
						bestDistance = distance;
					}
				}
				sub.section = best;
			}
		}

	public:
		// The per-seg line table needs the seg count before the outlines are traced.
		void Prepare()
		{
			LineOfSeg.Resize(Level.segs.Size());
			SelfReferencing.Resize(Level.sides.Size());
			for (unsigned i = 0; i < Level.sides.Size(); i++)
				SelfReferencing[i] = LineIsSelfReferencing(Level.sides[i].linedef);
		}
	};

} // namespace

void FLevelLocals::CreateSections()
{
	FSectionBuilder builder(*this);
	builder.Prepare();
	builder.Build();
}

void FLevelLocals::PrintSections()
{
	Printf("Sections for %s\n", MapName.GetText());
	for (unsigned i = 0; i < sections.allSections.Size(); i++)
	{
		const FLevelSection &section = sections.allSections[i];
		PrintfEx(PRINT_LOGONLY,
		         "\n\nStart of section %d sector %d, mapsection %d, bounds=(%2.3f, %2.3f, %2.3f, %2.3f)\n",
		         int(i), section.sector != nullptr ? section.sector->sectornum : -1, section.mapsection,
		         section.bounds[0], section.bounds[1], section.bounds[2], section.bounds[3]);
		for (uint32_t k = 0; k < section.edgeCount; k++)
		{
			const FSectionEdge &edge = section.edges[k];
			if (k > 0 && edge.start != section.edges[k - 1].end) PrintfEx(PRINT_LOGONLY, "\n");
			FString suffix;
			if (edge.partner != nullptr && edge.partner->side != nullptr)
				suffix.Format(", partner = %d (line %d)", edge.partner->side->sidenum,
				              edge.partner->side->linedef != nullptr ? edge.partner->side->linedef->linenum
				                                                     : -1);
			else if (edge.partner != nullptr)
				suffix = ", partner = seg";
			else if (edge.side != nullptr && edge.side->linedef != nullptr)
				suffix = ", one-sided line";
			if (edge.side != nullptr)
				PrintfEx(PRINT_LOGONLY,
				         "segment for sidedef %d (line %d) from (%2.6f, %2.6f) to (%2.6f, %2.6f)%s\n",
				         edge.side->sidenum, edge.side->linedef != nullptr ? edge.side->linedef->linenum : -1,
				         edge.start->fX(), edge.start->fY(), edge.end->fX(), edge.end->fY(),
				         suffix.GetText());
			else
				PrintfEx(PRINT_LOGONLY, "segment for seg from (%2.6f, %2.6f) to (%2.6f, %2.6f)%s\n",
				         edge.start->fX(), edge.start->fY(), edge.end->fX(), edge.end->fY(),
				         suffix.GetText());
		}
	}
	PrintfEx(PRINT_LOGONLY, "%d sectors, %d subsectors, %d sections\n\n", int(sectors.Size()),
	         int(subsectors.Size()), int(sections.allSections.Size()));
}

CCMD(printsections)
{
	// The dump reads the level's table, which exists only while a level is loaded.
	if (CurrentLevel == nullptr)
	{
		Printf("No level loaded\n");
		return;
	}
	CurrentLevel->PrintSections();
}
