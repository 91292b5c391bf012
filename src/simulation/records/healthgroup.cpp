// The level's health groups: building them at map load, setting their health and saving it.
#include "simulation/records/healthgroup.h"

#include "simulation/records/levellocals.h"
#include "framework/utility/printf.h"
#include "framework/scriptruntime/objects/serializer.h"

namespace
{
	// A group number the explosion keys cannot mistake for an ungrouped part, else 0.
	int UsableGroup(int group)
	{
		// Zero and negative numbers mean ungrouped; the limit itself is already too large.
		return group > 0 && group < HEALTHGROUP_LIMIT ? group : 0;
	}

	void WarnUnusable(const char *what, int index, int group)
	{
		// Zero and negative numbers pass without a message, since they are the ordinary ungrouped
		// case.
		if (group >= HEALTHGROUP_LIMIT)
			Printf("\034GWarning: %s %d has health group %d, which is too large; it stays out of any group\n",
			       what, index, group);
	}
} // namespace

// Writes the value as given, without clamping, to the group and to the members listed in it.
void HealthGroup_SetHealth(FHealthGroup *group, int health)
{
	group->health = health;
	for (Line *line : group->lines)
		if (line->healthgroup == group->id) line->health = health;
	for (Sector *sector : group->sectors)
	{
		// A sector is listed as a whole, but its parts can belong to different groups, so each
		// part is checked. With ceiling group 3 and floor group 5, setting group 3 must leave the
		// floor alone.
		if (sector->healthceilinggroup == group->id) sector->healthceiling = health;
		if (sector->healthfloorgroup == group->id) sector->healthfloor = health;
		if (sector->health3dgroup == group->id) sector->health3d = health;
	}
}

// Groups store pointers into `lines` and `sectors`, so both arrays must be filled first and must
// not be reallocated afterwards.
void FLevelLocals::InitHealthGroups()
{
	healthGroups.Clear();
	TDynArray<int32_t> mismatched;
	auto join = [&](int group, int health, const char *format, int index) -> FHealthGroup *
	{
		FHealthGroup *grp = healthGroups.CheckKey(group);
		if (grp == nullptr)
		{
			grp = &healthGroups[group];
			grp->id = group;
			grp->health = health;
		}
		// A group just created matches by construction. For members with 50, 80 and 60, the group
		// starts at 50, rises to 80, and stays there at 60; the last two are reported.
		if (grp->health != health)
		{
			Printf(format, index, group, health, grp->health);
			// `Find` returns the size when nothing matches, so each group gets one summary line
			// however many members disagree.
			if (mismatched.Find(group) == mismatched.Size()) mismatched.Push(group);
			if (health > grp->health) grp->health = health;
		}
		return grp;
	};
	for (unsigned i = 0; i < lines.Size(); i++)
	{
		Line &line = lines[i];
		WarnUnusable("line", int(i), line.healthgroup);
		if (const int group = UsableGroup(line.healthgroup))
			join(group, line.health,
			     "\034GWarning: line %d in health group %d has different starting health (line health = %d, "
			     "group "
			     "health = %d)\n",
			     int(i))
			    ->lines.Push(&line);
	}
	for (unsigned i = 0; i < sectors.Size(); i++)
	{
		Sector &sec = sectors[i];
		WarnUnusable("sector ceiling", int(i), sec.healthceilinggroup);
		WarnUnusable("sector floor", int(i), sec.healthfloorgroup);
		WarnUnusable("sector 3D part", int(i), sec.health3dgroup);
		const int ceiling = UsableGroup(sec.healthceilinggroup), floor = UsableGroup(sec.healthfloorgroup);
		if (ceiling)
			join(ceiling, sec.healthceiling,
			     "\034GWarning: sector ceiling %d in health group %d has different starting health (ceiling "
			     "health = "
			     "%d, group health = %d)\n",
			     int(i))
			    ->sectors.Push(&sec);
		if (floor)
		{
			FHealthGroup *grp =
			    join(floor, sec.healthfloor,
			         "\034GWarning: sector floor %d in health group %d has different starting health "
			         "(floor health = %d, group health = %d)\n",
			         int(i));
			// When both parts share a group, the ceiling branch has already listed the sector; the
			// floor's health still went through `join`.
			if (floor != ceiling) grp->sectors.Push(&sec);
		}
	}
	for (int32_t group : mismatched)
		Printf("\034FHealth group %d is using the highest found health value of %d", group,
		       healthGroups.CheckKey(group)->health);
}

FHealthGroup *FLevelLocals::FindHealthGroup(int id)
{
	// Looks up without inserting, so an unknown id gives null and creates no group.
	return healthGroups.CheckKey(id);
}

void FLevelLocals::SetHealthGroupHealth(int id, int health)
{
	if (FHealthGroup *group = FindHealthGroup(id)) HealthGroup_SetHealth(group, health);
}

int FLevelLocals::GetHealthGroup(int id)
{
	FHealthGroup *group = FindHealthGroup(id);
	// An unknown group and one at zero health both give 0.
	return group != nullptr ? group->health : 0;
}

void SerializeHealthGroups(FSerializer &arc, FLevelLocals *level)
{
	if (!arc.BeginArray("healthgroups")) return;
	if (arc.isReading())
	{
		const unsigned n = arc.ArraySize();
		for (unsigned i = 0; i < n; i++)
		{
			if (!arc.BeginObject(nullptr)) continue;
			int32_t id = 0, health = 0;
			arc("id", id)("health", health);
			// Closed before the checks below, so that a skipped entry leaves the archive at the
			// array's level.
			arc.EndObject();
			// Loading never makes a group: the map's own are all there are, and a number no group
			// can have (a damaged save) is passed over.
			if (UsableGroup(id) == 0) continue;
			if (FHealthGroup *group = level->FindHealthGroup(id)) group->health = health;
		}
	}
	else
	{
		TMapIterator<int32_t, FHealthGroup> it(level->healthGroups);
		TMapIterator<int32_t, FHealthGroup>::Pair *pair;
		while (it.Next(pair))
		{
			arc.BeginObject(nullptr);
			// Membership is not saved, so `InitHealthGroups` must have built the groups before a
			// load.
			arc("id", pair->Value.id)("health", pair->Value.health);
			arc.EndObject();
		}
	}
	arc.EndArray();
}
