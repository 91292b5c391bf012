// Line.GetMidTexturePosition as scripts call it: a side outside 0..1 aborts the script with its
// own message before the line is looked at; a line without two sides answers false.
#include <gtest/gtest.h>

#include <string>

#include "simulation/records/levellocals.h"
#include "objtest_env.h"
#include "framework/scriptruntime/vm/vm.h"
#include "framework/scriptruntime/vm/vmerrors.h"
#include "framework/scriptruntime/vm/vmnatives.h"

extern VMFunction *_Line_GetMidTexturePosition_VMPtr;

namespace
{
	TEST(MidTextureNatives, ASideOutsideTheLineAbortsAndAOneSidedLineHasNone)
	{
		ObjTest::EnsureObjectModel();
		InitNativeTables();
		Line line;
		int found = 1;
		double top = -1, bottom = -1;
		VMReturn rets[3] = {VMReturn(&found), VMReturn(&top), VMReturn(&bottom)};
		struct FCase
		{
			int side;
			const char *message;
		} cases[] = {{-1, "side is negative"}, {2, "side is greater than one"}};
		for (const FCase &c : cases)
		{
			VMValue params[2] = {VMValue(static_cast<const void *>(&line)), VMValue(c.side)};
			try
			{
				VMCall(_Line_GetMidTexturePosition_VMPtr, params, 2, rets, 3);
				ADD_FAILURE() << "side " << c.side << " was accepted";
			}
			catch (const CVMAbortException &err)
			{
				EXPECT_NE(std::string(err.what()).find(c.message), std::string::npos) << err.what();
			}
		}
		VMValue params[2] = {VMValue(static_cast<const void *>(&line)), VMValue(0)};
		VMCall(_Line_GetMidTexturePosition_VMPtr, params, 2, rets, 3);
		EXPECT_EQ(found, 0);
		EXPECT_EQ(top, 0);
		EXPECT_EQ(bottom, 0);
	}
} // namespace
