// The version texts: the build's version number, no extra text, revision "0".
#include <gtest/gtest.h>

#include "framework/utility/version.h"

TEST(Version, TextsOfTheBuild)
{
	EXPECT_STREQ(GetVersionString(), TARVEX_VERSION_STRING);
	EXPECT_STREQ(GetVersionDescription(), TARVEX_VERSION_STRING);
	EXPECT_STREQ(GetVersionExtraString(), "");
	EXPECT_STREQ(GetRevisionString(), "0");
	EXPECT_STREQ(GAMENAME, "Tarvex");
}
