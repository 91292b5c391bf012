// DECORATE state blocks through the DECORATE step of the actor load: a mod's DECORATE actor below
// a KScript actor, its states finalised and its state code built and run.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "simulation/gamedata/decorate/decorate.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "framework/utility/engineerrors.h"
#include "gamedatatest.h"
#include "objtest_env.h"
#include "simulation/gamedata/actors/states.h"
#include "framework/scriptruntime/vm/vm.h"

using namespace GameDataTest;

// The KScript parent is compiled before the DECORATE text is loaded, because DslChild names
// DslBase as its parent and calls its action A_Hit. An empty string from LoadDecorate means
// success.
TEST(DecorateStateLoad, ADecorateActorsStatesCallTheActionsOfItsKScriptParent)
{
	Unit u;
	ASSERT_EQ(CompileGame(u, "class DslBase : Actor\n{\n"
	                         "\tint hits;\n"
	                         "\taction void A_Hit(int much = 1) { invoker.hits += much; }\n"
	                         "}\n"),
	          0)
	    << Printed;
	ASSERT_EQ(LoadDecorate("actor DslChild : DslBase\n"
	                       "{\n"
	                       "  States\n"
	                       "  {\n"
	                       "  Spawn:\n"
	                       "    DSLC A 3 A_Hit\n"
	                       "    DSLC B 3 A_Hit(4)\n"
	                       "    DSLC C 3\n"
	                       "    {\n"
	                       "      A_Hit(10);\n"
	                       "      if (hits > 100) { A_Hit(1000); }\n"
	                       "    }\n"
	                       "    Loop\n"
	                       "  }\n"
	                       "}\n"),
	          "")
	    << Printed;
	PClassInfo *cls = PClassInfo::FindClass("DslChild");
	ASSERT_NE(cls, nullptr);
	const ActorInfo *info = cls->GetActorInfo();
	// A frame line with one letter makes one state, so the three DSLC lines give three.
	ASSERT_EQ(info->NumOwnedStates, 3);
	EXPECT_EQ(info->OwnedStates[2].NextState, &info->OwnedStates[0]);
	EXPECT_EQ(cls->FindStateByString("Spawn"), &info->OwnedStates[0]);

	// A_Hit adds to invoker.hits, and the totals are read back from the class defaults of
	// DslChild. The checks hold only when RunAction runs the actions on those same defaults.
	int *hits = static_cast<int *>(
	    reinterpret_cast<DObject *>(cls->Defaults)->GetScriptVariable(FName("hits"), nullptr));
	ASSERT_NE(hits, nullptr);
	*hits = 0;
	// The totals run on: the default argument adds 1, A_Hit(4) makes 5 and A_Hit(10) makes 15.
	// Then hits is 15, not above 100, so the braced block skips A_Hit(1000); a wrong branch would
	// give 1015.
	const int expected[] = {1, 5, 15};
	for (int i = 0; i < 3; i++)
	{
		RunAction(info->OwnedStates[i], cls);
		EXPECT_EQ(*hits, expected[i]) << "after state " << i;
	}
}

TEST(DecorateStateLoad, AFatalErrorInAStateBlockEndsTheLoadWithItsText)
{
	const std::string error =
	    LoadDecorate("actor DslBroken\n{\n  States\n  {\n  Spawn:\n    DSLB A 1 A_NoSuchAction\n"
	                 "    Stop\n  }\n}\n");
	// The action name comes back in lower case although the block wrote A_NoSuchAction, while the
	// class name keeps its capitals.
	EXPECT_NE(error.find("Invalid parameter 'a_nosuchaction'\na_nosuchaction is not an action function of "
	                     "DslBroken or its parents"),
	          std::string::npos)
	    << error << Printed;
}
