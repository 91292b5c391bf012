// The compiler tests run with the compiler's type rules installed, as the engine's start-up
// installs them; the object model's override search and function-pointer reader ask them.
#include <gtest/gtest.h>

#include "framework/compiler/expression.h"

namespace
{
	class CompilerServiceEnvironment : public ::testing::Environment
	{
	public:
		void SetUp() override { KScript_InstallCompilerService(); }
	};

	const auto *Registered = ::testing::AddGlobalTestEnvironment(new CompilerServiceEnvironment);
} // namespace
