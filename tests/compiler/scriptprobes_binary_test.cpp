// Scripts an add-on would write, compiled and run by the tarvex program: calls whose code the
// compiler shapes in ways only a run shows, on both the interpreter and the JIT.
#include <gtest/gtest.h>

#include <string>

#include "modrun.h"

namespace
{
	class ScriptProbesBinary : public FModRunTest
	{
	public:
		// The add-on's handler runs `body` once the map is loaded.
		testsupport::FCommandResult RunBody(const std::string &body, const std::string &args)
		{
			Write("KSCRIPT", "version \"4.13\"\nclass ScriptProbe : StaticEventHandler\n{\n\toverride void "
			                 "WorldLoaded(WorldEvent e)\n\t{\n" +
			                     body + "\t}\n}\n");
			Write("MAPINFO", "gameinfo\n{\n\tAddEventHandlers = \"ScriptProbe\"\n}\n");
			return Run("-nosound " + args + " +map MAP01 -exec run.cfg");
		}
	};

	TEST_F(ScriptProbesBinary, AStringLiteralCallsItsConstMethods)
	{
		TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
		for (const char *engine : {"+vm_jit 0", "+vm_jit 1"})
		{
			SCOPED_TRACE(engine);
			const testsupport::FCommandResult r = RunBody(R"(
		Array<String> parts;
		"a,b,c".Split(parts, ",");
		Console.Printf("literal: %d %s %s %d", parts.Size(), parts[2], "hello".Mid(1, 3), "hello".IndexOf("l"));
)",
			                                              engine);
			EXPECT_EQ(r.Status, 0) << r.Output;
			EXPECT_NE(r.Output.find("literal: 3 c ell 2"), std::string::npos) << r.Output;
		}
	}
} // namespace
