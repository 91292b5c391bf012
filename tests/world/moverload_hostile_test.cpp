// Saved movers that no game wrote: out-of-range sectors, counters at the ends of their range,
// amplitudes past what a double holds, unknown states and types, and several movers claiming one
// sector. Each document is read into the grid level through the game serializer and run for 200
// tics: nothing may crash or hang, and every plane stays a finite number.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "framework/utility/engineerrors.h"
#include "simulation/records/levelserializer.h"
#include "gridlevel.h"
#include "worldtest_helpers.h"

namespace
{
	// A thinker document with `objects` (JSON object texts) in the list of `statnum`.
	std::string Document(const std::vector<std::string> &objects, int statnum = STAT_SECTOREFFECT)
	{
		// Objects are stored once in a table, and the 128 thinker lists refer to them by position.
		// Two objects under statnum give [0,1] in that slot and [] in the other 127.
		std::string lists, table;
		for (int stat = 0; stat < 128; stat++)
		{
			std::string list;
			if (stat == statnum)
				for (size_t i = 0; i < objects.size(); i++)
					list += (i ? "," : "") + std::to_string(i);
			lists += (stat ? ",[" : "[") + list + "]";
		}
		// The texts are joined as they are, without being parsed or corrected, so each damaged
		// value reaches the serializer exactly as its case spells it.
		for (size_t i = 0; i < objects.size(); i++)
			table += (i ? "," : "") + objects[i];
		return "{\"thinkers\":[" + lists + "],\"objects\":[" + table + "]}";
	}

	// A well-formed waggle, used alone as the baseline, as one of the movers competing for sector
	// 4, and again in the travelling list, where its placement is the only thing wrong.
	const char *const Waggle = R"({"classtype":"FloorWaggle","sector":4,"originaldist":0,"accumulator":3,
		"accdelta":1,"targetscale":1,"scale":0.5,"scaledelta":0.01,"ticker":70,"state":2})";
} // namespace

TEST(MoverLoadHostile, DamagedMoversRunWithFinitePlanes)
{
	ObjTest::EnsureObjectModel();
	// The service is installed only if none is present, so one set up earlier in the same program
	// stays in place.
	if (WorldService.IsNull()) World_InstallService();
	struct Case
	{
		const char *name;
		std::vector<std::string> objects;
		// Only the last two rows name another list; the rest put their movers where sector effects
		// normally run.
		int statnum = STAT_SECTOREFFECT;
	};
	// The extreme numbers sit just inside what a double can hold, about 1.8e308. The literals
	// therefore parse as finite, while one doubling of 1e308 is already infinity, so the overflow
	// happens in the movers' arithmetic and not in the document.
	const std::vector<Case> cases = {
	    {"a waggle as saved", {Waggle}},
	    {"amplitude past a double",
	     {R"({"classtype":"FloorWaggle","sector":4,"originaldist":0,"accumulator":16,"accdelta":0,
	         "targetscale":1e308,"scale":1e308,"scaledelta":0,"ticker":-1,"state":2})"}},
	    {"huge phase and counters at the ends",
	     {R"({"classtype":"CeilingWaggle","sector":4,"originaldist":128,"accumulator":1.7e308,
	         "accdelta":1e300,"targetscale":1,"scale":1,"scaledelta":-1e300,"ticker":-2147483648,"state":3})",
	      R"({"classtype":"FloorWaggle","sector":5,"originaldist":0,"accumulator":0,"accdelta":1,
	         "targetscale":1,"scale":0,"scaledelta":0.1,"ticker":-2147483647,"state":7})"}},
	    {"stairs with hostile timers",
	     {R"({"classtype":"Floor","sector":1,"type":23,"crush":-1,"direction":1,"floordestdist":-1e308,
	         "speed":1e308,"resetcount":-2147483648,"orgdist":1e308,"delay":-5,"pausetime":-2147483648,
	         "steptime":-1,"persteptime":-2147483648})",
	      R"({"classtype":"Floor","sector":2,"type":24,"direction":-1,"floordestdist":0,"speed":1,
	         "resetcount":1,"orgdist":-1.7e308})"}},
	    {"an elevator of no type and one going far",
	     {R"({"classtype":"Elevator","sector":3,"type":99,"direction":0,"speed":1})",
	      R"({"classtype":"Elevator","sector":6,"type":3,"direction":1,"floordestdist":-1.7e308,
	         "ceilingdestdist":1.7e308,"speed":1e308})"}},
	    {"movers without a sector",
	     {R"({"classtype":"Elevator","sector":-1,"type":3,"direction":1,"speed":1})",
	      R"({"classtype":"CeilingWaggle","sector":99999,"state":1,"scaledelta":1,"targetscale":1})",
	      R"({"classtype":"Floor","type":23,"speed":1})"}},
	    {"one sector claimed by several",
	     {Waggle, R"({"classtype":"Elevator","sector":4,"type":4,"direction":-1,"floordestdist":64,
	         "ceilingdestdist":-64,"speed":2})",
	      R"({"classtype":"Floor","sector":4,"type":25,"direction":1,"floordestdist":-32,"speed":1})"}},
	    {"sliding doors without their lines or their animation",
	     {R"({"classtype":"AnimatedDoor","sector":4,"line1":99999,"line2":-1,"frame":5,"dooranim":0,
	         "timer":1,"status":2,"speed":1})",
	      R"({"classtype":"AnimatedDoor","sector":5,"line1":0,"line2":0,"frame":-2147483648,
	         "dooranim":["NOSUCHTX",1],"timer":-2147483648,"status":1,"type":1,"delay":-1})"}},
	    {"values of the wrong kind",
	     {R"({"classtype":"FloorWaggle","sector":"four","originaldist":"x","state":[1],"ticker":{"a":1}})"}},
	    // These lists outlive the level, whose sectors the movers point into.
	    {"movers among the travelling thinkers", {Waggle}, STAT_TRAVELLING},
	    {"movers among the static thinkers",
	     {R"({"classtype":"Elevator","sector":3,"type":3,"direction":1,"speed":1})"},
	     STAT_STATIC},
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.name);
		// Each case gets its own level, so planes and movers damaged by one row cannot affect the
		// next.
		worldtest::FGridLevel grid(3);
		const std::string text = Document(c.objects, c.statnum);
		// Reading must succeed even for values of the wrong kind. A failure here ends the whole
		// test, not just this case, since there would be nothing meaningful to run.
		ASSERT_TRUE(worldtest::ReadThinkerDocument(grid.level, text));
		// Checked for every case before the first tic: no sector effect may remain in either list,
		// including when the document puts one there.
		for (int statnum : {STAT_TRAVELLING, STAT_STATIC})
		{
			TThinkerIterator<DSectorEffect> it(&grid.level, statnum);
			EXPECT_EQ(it.Next(), nullptr);
		}
		// Nothing is compared inside the loop; a crash or a tic that does not return is itself the
		// failure. The planes are examined once at the end, because an infinity or NaN that enters
		// a plane's distance tends to persist through later moves.
		for (int tic = 0; tic < 200; tic++)
			grid.level.Thinkers.RunThinkers(&grid.level);
		for (const Sector &s : grid.level.sectors)
		{
			EXPECT_TRUE(std::isfinite(s.floorplane.D)) << s.Index();
			EXPECT_TRUE(std::isfinite(s.ceilingplane.D)) << s.Index();
		}
	}
	// By now the last grid has gone out of scope, so the full collection deals with leftover
	// movers while none of the levels they pointed into exists.
	GC::FullGC();
}
