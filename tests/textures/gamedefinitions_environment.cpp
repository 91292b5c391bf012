// The texture tests set the game type, the sky flat and the sprite table in the game definitions
// and the texture system reads them through FGameDefinitionService, as it does in the engine once
// start-up installs the game definitions' answers.
#include <gtest/gtest.h>

#include "definitionservice.h"
#include "services/gamedefinitionservice.h"

namespace
{
	class FGameDefinitionsEnvironment : public testing::Environment
	{
	public:
		void SetUp() override { GameData_InstallDefinitionService(); }
		void TearDown() override { GameDefinitionService.Install(nullptr); }
	};

	[[maybe_unused]] const testing::Environment *const Installed =
	    testing::AddGlobalTestEnvironment(new FGameDefinitionsEnvironment);
} // namespace
