// Registration sections: records from units that nothing references must survive linking.
#include <gtest/gtest.h>
#include <string>
#include "framework/utility/autosegs.h"
#include "../autoseg_probe/autoseg_probe.h"

// Checks that records placed in linker sections can be walked and counted, using one record
// registered here and one this code reaches only through the section.
static AutosegProbeRecord LocalRecord = {0x10CA1, "local"};
TX_REGISTER_IN(yreg, &LocalRecord);

TEST(AutoSegs, RecordsFromUnreferencedLibraryUnitsAreKept)
{
	bool foundProbe = false, foundLocal = false;
	AutoSegs::MapInfoOptions.ForEach<AutosegProbeRecord>(
	    [&](AutosegProbeRecord *r)
	    {
		    if (r->Magic == 0x5EC7104 && std::string(r->Name) == "autoseg probe") foundProbe = true;
		    if (r->Magic == 0x10CA1) foundLocal = true;
	    });
	EXPECT_TRUE(foundProbe);
	EXPECT_TRUE(foundLocal);
	// An exact count also catches a record registered twice, which the two flags would hide.
	EXPECT_EQ(AutoSegs::MapInfoOptions.Count(), 2);
}

TEST(AutoSegs, EmptySectionsHaveOnlyTheirPlaceholder)
{
	EXPECT_EQ(AutoSegs::Properties.Count(), 0);
	EXPECT_GE(AutoSegs::Properties.End - AutoSegs::Properties.Begin, 1);
}
