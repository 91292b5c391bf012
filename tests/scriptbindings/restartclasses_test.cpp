// The engine's own look-ups of base-archive classes after a restart, which frees the classes and
// compiles new ones: what it knew of the old classes must not answer for the new.
#include <gtest/gtest.h>

#include <string>

#include "simulation/records/actor.h"
#include "scriptmod.h"
#include "testfiles.h"

namespace
{
	// An item of the mod's inventory class held by an actor of the archive's, in the registry of
	// the compile just made.
	bool HeldItemIsOwned()
	{
		AActor *holder = static_cast<AActor *>(PClassInfo::FindClass("Actor")->CreateNew());
		AActor *item = static_cast<AActor *>(PClassInfo::FindClass("RestartItem")->CreateNew());
		auto **owner = static_cast<AActor **>(item->GetScriptVariable(FName("Owner"), nullptr));
		EXPECT_NE(owner, nullptr);
		if (owner != nullptr) *owner = holder;
		const bool owned = !item->IsNotOwnedInventory();
		if (owner != nullptr) *owner = nullptr;
		item->Destroy();
		holder->Destroy();
		return owned;
	}
} // namespace

// The second compile takes the first one's registry down first, as a restart does.
TEST(ClassesAfterARestart, AnItemWithAnOwnerIsOwnedInventoryBeforeAndAfter)
{
	testsupport::TempDir dir;
	const std::string mod = dir.Folder("mod");
	dir.File("mod/KSCRIPT", testsupport::Bytes("version \"4.13\"\nclass RestartItem : Inventory {}\n"));
	for (const char *run : {"before the restart", "after the restart"})
	{
		SCOPED_TRACE(run);
		ScriptMod::CompileWithBaseArchive(mod);
		if (testing::Test::HasFatalFailure()) return;
		EXPECT_TRUE(HeldItemIsOwned());
	}
}
