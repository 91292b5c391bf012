// A mod folder that holds the console player's extra light (the weapon's flash) at a value the
// test chooses: its KSCRIPT turns every TechPillar (thing 48) into an unseen thing that sets the
// light each tic, so a map places one where the view does not reach it.
#pragma once

#include <filesystem>
#include <fstream>

namespace testsupport
{
	inline void WriteExtraLightMod(const std::filesystem::path &folder, int extra)
	{
		std::filesystem::create_directories(folder);
		std::ofstream(folder / "KSCRIPT") << "version \"4.13\"\n"
		                                     "class FlashHolder : TechPillar replaces TechPillar\n{\n"
		                                     "\tStates { Spawn: TNT1 A -1; Stop; }\n"
		                                     "\toverride void Tick()\n\t{\n\t\tSuper.Tick();\n"
		                                     "\t\tplayers[0].extralight = "
		                                  << extra << ";\n\t}\n}\n";
	}
} // namespace testsupport
