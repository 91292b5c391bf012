// Saved light thinkers that no game wrote: glows of no length or of extreme levels, phases past
// 63, missing or out-of-range sectors, transfers without a source. Each is read into the grid
// level through the game serializer and run for 200 tics: nothing may crash or hang, a glow of
// no length ends and a phase stays within its cycle.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/utility/engineerrors.h"
#include "simulation/records/levelserializer.h"
#include "gridlevel.h"
#include "simulation/world/lighteffects.h"
#include "worldtest_helpers.h"

namespace
{
	std::string Document(const std::string &object, int statnum)
	{
		std::string lists;
		for (int stat = 0; stat < 128; stat++)
			lists += std::string(stat ? ",[" : "[") + (stat == statnum ? "0" : "") + "]";
		return "{\"thinkers\":[" + lists + "],\"objects\":[" + object + "]}";
	}
} // namespace

TEST(LightLoadHostile, ForgedLightThinkersRunWithoutHarm)
{
	ObjTest::EnsureObjectModel();
	if (WorldService.IsNull()) World_InstallService();
	struct Case
	{
		const char *object;
		int statnum;
	};
	const Case cases[] = {
	    {R"({"classtype":"Glow2","sector":1,"end":200,"maxtics":0,"oneshot":false,"start":0,"tics":5})",
	     STAT_LIGHT},
	    {R"({"classtype":"Glow2","sector":1,"end":2147483647,"maxtics":2147483647,"oneshot":false,"start":-2147483648,"tics":2147483647})",
	     STAT_LIGHT},
	    {R"({"classtype":"Glow2","sector":1,"end":5,"maxtics":-7,"oneshot":true,"start":0,"tics":-2147483648})",
	     STAT_LIGHT},
	    {R"({"classtype":"Phased","sector":2,"baselevel":255,"phase":250})", STAT_LIGHT},
	    {R"({"classtype":"Strobe","sector":99999,"count":1,"maxlight":1,"minlight":0,"darktime":0,"brighttime":-5})",
	     STAT_LIGHT},
	    {R"({"classtype":"Strobe","sector":3,"count":-2147483648,"maxlight":2147483647,"minlight":-2147483648})",
	     STAT_LIGHT},
	    {R"({"classtype":"Glow","sector":3,"direction":7,"maxlight":2147483647,"minlight":-2147483648})",
	     STAT_LIGHT},
	    {R"({"classtype":"LightFlash","sector":4,"count":1,"maxlight":0,"minlight":0,"maxtime":-1,"mintime":-1})",
	     STAT_LIGHT},
	    {R"({"classtype":"FireFlicker","count":1,"maxlight":0,"minlight":0})", STAT_LIGHT},
	    {R"({"classtype":"LightTransfer","lastlight":0,"source":-4,"targettag":1,"copyfloor":true})",
	     STAT_LIGHTTRANSFER},
	    {R"({"classtype":"WallLightTransfer","lastlight":0,"source":"x","targetid":1,"flags":255})",
	     STAT_LIGHTTRANSFER},
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.object);
		worldtest::FGridLevel grid(3);
		const std::string text = Document(c.object, c.statnum);
		ASSERT_TRUE(worldtest::ReadThinkerDocument(grid.level, text));
		for (int tic = 0; tic < 200; tic++)
			grid.level.Thinkers.RunThinkers(&grid.level);
		// A glow of no length has ended; a phase stays within its 64 steps.
		TThinkerIterator<DGlow2> glows(&grid.level);
		while (DGlow2 *glow = glows.Next())
			EXPECT_GT(glow->m_MaxTics, 0);
		TThinkerIterator<DPhased> phases(&grid.level);
		while (DPhased *phased = phases.Next())
			EXPECT_LT(phased->m_Phase, 64);
	}
	GC::FullGC();
}
