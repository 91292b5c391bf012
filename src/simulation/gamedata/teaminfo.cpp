// The TEAMINFO reader, the team queries and the `teamlist` command.
#include "simulation/gamedata/teaminfo.h"

#include <strings.h>

#include "framework/console/dispatch.h"
#include "framework/utility/engineerrors.h"
#include "framework/filesystem/filesystem.h"
#include "simulation/gamedata/mapinfo/gameinfo.h"
#include "framework/utility/printf.h"
#include "framework/utility/scanner.h"
#include "framework/utility/services/fontservice.h"
#include "framework/utility/services/textureservice.h"
#include "framework/filesystem/textlumps.h"

// Builds the list of teams from all TEAMINFO lumps and answers queries about them. ParseTeamInfo
// empties the list, reads lump after lump and passes each team block to ParseTeamDefinition, which
// adds the team if it suits the running game; the number of teams is checked at the end. A team's
// number is its index in this list, so it changes meaning when the list is read again.
TDynArray<FTeam> Teams;

namespace
{
	// Text colour when a team has none or names an unknown one.
	constexpr int DefaultTextColor = 11;

	// Whether a `Game` line names the running game; a Chex game counts as Doom, and as itself.
	bool IsCurrentGame(const char *name)
	{
		return strcasecmp(name, "Any") == 0 || CheckGameName(name, true) || CheckGameName(name, false);
	}

	// The options read only so that lumps made for richer team games still load.
	const char *const IgnoredTextOptions[] = {"RailColor",         "FlagItem",          "SkullItem",
	                                          "SmallFlagHUDIcon",  "SmallSkullHUDIcon", "LargeFlagHUDIcon",
	                                          "LargeSkullHUDIcon", "WinnerPic",         "LoserPic",
	                                          "WinnerTheme",       "LoserTheme",        nullptr};

	// Starts after the word `Team` and reads up to the closing brace. Options may come in any
	// order, and a repeated one overwrites the earlier value.
	void ParseTeamDefinition(FScriptScanner &sc)
	{
		FTeam team;
		sc.MustGetString();
		team.mName = sc.TokenText;
		sc.MustGetStringName("{");
		// No `Game` line includes the team; once one matched, later ones cannot exclude it.
		bool included = true;
		bool matched = false;
		for (;;)
		{
			sc.MustGetString();
			if (sc.CurrentEquals("}")) break;
			if (sc.CurrentEquals("Game"))
			{
				sc.MustGetString();
				if (IsCurrentGame(sc.TokenText))
				{
					// In Doom, lines for Heretic and then Doom first exclude the team and then
					// take it in; in the reverse order the second line changes nothing.
					matched = included = true;
				}
				else if (!matched)
				{
					included = false;
				}
			}
			else if (sc.CurrentEquals("PlayerColor"))
			{
				sc.MustGetString();
				team.PlayerColor = V_ColorFromString(sc.TokenText);
			}
			else if (sc.CurrentEquals("TextColor"))
			{
				sc.MustGetString();
				// Stored in brackets, "Gold" as "[Gold]", the form GetTextColor passes on to the
				// colour look-up.
				team.TextColor.Format("[%s]", sc.TokenText);
			}
			else if (sc.CurrentEquals("Logo"))
			{
				sc.MustGetString();
				team.Logo = sc.TokenText;
			}
			else if (sc.CurrentEquals("AllowCustomPlayerColor"))
			{
				team.AllowCustomPlayerColor = true;
			}
			else if (sc.CurrentEquals("PlayerStartThingNumber"))
			{
				// The number must be there but is not kept.
				sc.MustGetNumber();
			}
			else if (sc.FindInTable(IgnoredTextOptions) >= 0)
			{
				sc.MustGetString();
			}
			else
			{
				sc.ScriptError("ParseTeamDefinition: Unknown team option '%s'.\n", sc.TokenText);
			}
		}
		// A team for another game is still read to its end, so the scanner stands at the next
		// command and faults in it are reported.
		if (included) Teams.Push(team);
	}
} // namespace

bool FTeam::IsValid(int team)
{
	return team >= 0 && team < int(Teams.Size());
}

int FTeam::GetLogo() const
{
	// -1 means no logo was given; no texture is looked up.
	if (Logo.IsEmpty()) return -1;
	return TextureService->CheckForTexture(Logo.GetText(), 0, 1);
}

int FTeam::GetTextColor() const
{
	// A missing colour is normal and gives the default quietly, while an unknown name is reported
	// on each call.
	if (TextColor.IsEmpty()) return DefaultTextColor;
	const int range = FindDefinedTextColor(TextColor);
	if (range < 0)
	{
		Printf("GetTextColor: Undefined color '%s' in definition of team '%s'.\n", TextColor.GetText(),
		       mName.GetText());
		return DefaultTextColor;
	}
	return range;
}

void ParseTeamInfo()
{
	// Teams add up across lumps, and `ClearTeams` in a later lump drops those of the earlier ones.
	Teams.Clear();
	int lastlump = 0;
	int lump;
	while ((lump = fileSystem.FindLump("TEAMINFO", &lastlump)) != -1)
	{
		FScriptScanner sc;
		OpenScannerLumpNum(sc, lump);
		while (sc.GetString())
		{
			if (sc.CurrentEquals("ClearTeams"))
				Teams.Clear();
			else if (sc.CurrentEquals("Team"))
				ParseTeamDefinition(sc);
			else
				sc.ScriptError("ParseTeamInfo: Unknown team command '%s'.\n", sc.TokenText);
		}
	}
	// Counted only after the last lump, because later lumps may add or clear teams. Teams left out
	// for the running game do not count.
	if (Teams.Size() < 2) I_FatalError("ParseTeamInfo: At least two teams must be defined in TEAMINFO.");
	if (Teams.Size() > unsigned(MaxTeams))
		I_FatalError("ParseTeamInfo: Too many teams defined. (Maximum: %d)", MaxTeams);
}

CCMD(teamlist)
{
	Printf("Defined teams are as follows:\n");
	for (unsigned i = 0; i < Teams.Size(); i++)
		Printf("%d : %s\n", int(i), Teams[i].mName.GetText());
	Printf("End of team list.\n");
}
