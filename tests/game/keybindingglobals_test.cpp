// The script globals Bindings and AutomapBindings read the console's real tables, so menus see
// what the user bound.
#include <gtest/gtest.h>

#include <string>

#include "framework/console/bindings.h"
#include "framework/compiler/expression.h"
#include "modscripts.h"
#include "simulation/gamedata/actors/nativestructs.h"
#include "framework/scriptruntime/vm/vmbuilder.h"

namespace
{
	// Each function wraps one table call. GetKeysForCommand returns two keys, of which FirstKey
	// passes on the first.
	const char *const ProbeScript = R"(version "4.13"
class KeyBindingProbe
{
	static String Normal(int key) { return Bindings.GetBinding(key); }
	static String Automap(int key) { return AutomapBindings.GetBinding(key); }
	static int FirstKey(String cmd) { int a, b; [a, b] = Bindings.GetKeysForCommand(cmd); return a; }
}
)";
} // namespace

TEST(KeyBindingGlobals, ScriptsReadTheConsolesTables)
{
	KccTest::EnsureObjectModel();
	InitGameNativeStructs();
	ASSERT_EQ(modscripts::CompileWithMod("tarvex_home_keybinding_globals", ProbeScript), "")
	    << KccTest::Printed;
	PClassInfo *probe = PClassInfo::FindClass(FName("KeyBindingProbe"));
	ASSERT_NE(probe, nullptr) << KccTest::Printed;
	// The tables are global, so bindings left by other tests have to go first.
	UnbindAllTables();
	Bindings.SetBind(30, "+moveleft");
	AutomapBindings.SetBind(44, "togglefollow");

	// Returns nothing because the assertion inside needs a void function; the script's string is
	// written straight into `out`.
	const auto call = [&](const char *name, VMValue arg, FString &out)
	{
		VMFunction *function = modscripts::FindFunction(probe, name);
		ASSERT_NE(function, nullptr) << name;
		VMReturn ret(&out);
		VMCall(function, &arg, 1, &ret, 1);
	};
	FString text;
	call("Normal", VMValue(30), text);
	EXPECT_STREQ(text.GetText(), "+moveleft");
	call("Automap", VMValue(44), text);
	EXPECT_STREQ(text.GetText(), "togglefollow");
	// Key 30 is bound only in the normal table. An empty answer shows that the two globals are
	// separate tables, and that the earlier text was overwritten.
	call("Automap", VMValue(30), text);
	EXPECT_STREQ(text.GetText(), "");

	const FString command = "+moveleft";
	VMFunction *first = modscripts::FindFunction(probe, "FirstKey");
	ASSERT_NE(first, nullptr);
	int key = 0;
	// The argument holds the string's address, so `command` must outlive the call.
	VMValue arg(&command);
	VMReturn ret(&key);
	VMCall(first, &arg, 1, &ret, 1);
	EXPECT_EQ(key, 30);
	UnbindAllTables();
}
