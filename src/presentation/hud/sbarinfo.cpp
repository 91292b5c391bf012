// The SBARINFO reader: the two script slots, the document's top-level statements, the bar
// blocks and popups, and the block syntax every flow-control command shares. The commands
// themselves parse their arguments (sbarinfocommands.cpp).
#include "presentation/hud/sbarinfo.h"

#include <strings.h>

#include "framework/filesystem/filesystem.h"
#include "framework/filesystem/textlumps.h"
#include "framework/utility/engineerrors.h"
#include "framework/utility/printf.h"
#include "framework/utility/readerlimits.h"
#include "framework/utility/scanner.h"
#include "framework/utility/services/gamesessionservice.h"
#include "simulation/gamedata/mapinfo/gameinfo.h"
#include "presentation/hud/mugshot.h"
#include "presentation/hud/sbarinfobar.h"
#include "presentation/hud/sbarinfoscript.h"

// Reads status bar descriptions into trees of drawing commands. Slot 0 holds the custom script
// built from the SBARINFO lumps, slot 1 the game's standard one. ParseSBarInfo empties both and
// refills them, standard first; ParseScanner takes the top-level statements and calls itself for
// includes and base lumps. Each bar is a SBarInfoMainBlock in `huds`, whose commands parse, tick
// and draw through the flow-control class they all hang from. Mug-shot states go to one list
// shared by both slots.
SBarInfo *SBarInfoScript[2] = {};

namespace
{
	// Game types of the IWAD descriptions (the game library's numbering).
	constexpr int GameDoom = 1, GameHeretic = 2, GameHexen = 4, GameStrife = 8, GameChex = 16;

	// Includes (and base lumps) nest at most this deep: a lump including itself would recurse
	// without end.
	constexpr int MaxIncludeDepth = 16;
	// The includes of the top-level lump being read.
	FIncludeBudget SBarInfoIncludes;
	// Flow-control blocks inside each other: far deeper than any bar, and shallow enough that
	// parsing, drawing and freeing the tree keep to the stack.
	constexpr int MaxFlowNesting = 64;
	// Shared by all blocks, because ParseBlock calls itself only by way of the commands' own Parse
	// and has no depth argument to pass along.
	int FlowNesting = 0;

	// The last custom lump started on, for SBarInfo_LumpFile; -1 when there is none.
	int LastSBarInfoLump = -1;

	// A name's place here is its index in `huds`, so the order has to match the STBAR constants.
	// The null ends the table.
	const char *const BarKinds[] = {
	    "none",     "fullscreen", "normal",      "automap", "inventory", "inventoryfullscreen",
	    "popuplog", "popupkeys",  "popupstatus", nullptr};

	bool ReadBool(FScriptScanner &sc)
	{
		if (sc.CheckToken(TK_True)) return true;
		sc.MustGetToken(TK_False);
		return false;
	}
} // namespace

// ---- coordinates ----

void SBarCoordinate::Parse(FScriptScanner &sc, bool fullScreenOffsets)
{
	int value = sc.MustGetSignedIntConst();
	bool relative = false;
	if (sc.CheckToken('+'))
	{
		sc.MustGetToken(TK_Identifier);
		if (!sc.CurrentEquals("center"))
			sc.ScriptError("Expected 'center' but got '%s' instead.", sc.TokenText);
		// "+ center" is accepted everywhere but takes effect only with full-screen offsets: "-20 +
		// center" is then 20 before the centre, otherwise plain -20.
		relative = fullScreenOffsets;
	}
	Set(value, relative);
}

// ---- the flow-control block syntax ----

SBarInfoCommand *SBarInfoCommandFlowControl::NextCommand(FScriptScanner &sc)
{
	// Returns a new command that the caller owns, or null once the closing brace has been read;
	// anything else is a script error.
	if (sc.CheckToken(TK_Identifier))
	{
		SBarInfoCommand *cmd = SBarInfo_MakeCommand(sc.TokenText, script);
		if (cmd == nullptr) sc.ScriptError("Unknown command '%s'.\n", sc.TokenText);
		return cmd;
	}
	sc.MustGetToken('}');
	return nullptr;
}

// Takes a braced list or, as in C, a single command without braces.
void SBarInfoCommandFlowControl::ParseBlock(SBarInfoCommandList &list, FScriptScanner &sc,
                                            bool fullScreenOffsets)
{
	// The guard lives until this call ends, so the depth it checks covers the blocks still open
	// around this one.
	const FNestingGuard nesting(FlowNesting, MaxFlowNesting);
	if (nesting.TooDeep) sc.ScriptError("Flow control statements nested more than %d deep.", MaxFlowNesting);
	if (sc.CheckToken('{'))
	{
		while (SBarInfoCommand *cmd = NextCommand(sc))
		{
			// Owned before Parse runs, so a script error inside it still frees the command.
			std::unique_ptr<SBarInfoCommand> owned(cmd);
			owned->Parse(sc, fullScreenOffsets);
			list.Push(std::move(owned));
		}
		return;
	}
	if (!sc.CheckToken(TK_Identifier)) sc.ScriptError("Missing command for flow control statement.");
	std::unique_ptr<SBarInfoCommand> owned(SBarInfo_MakeCommand(sc.TokenText, script));
	if (owned == nullptr) sc.ScriptError("Unknown command '%s'.\n", sc.TokenText);
	owned->Parse(sc, fullScreenOffsets);
	list.Push(std::move(owned));
}

// Slot 1 is the branch for a true condition and slot 0 the else branch, which stays empty without
// an "else".
void SBarInfoCommandFlowControl::Parse(FScriptScanner &sc, bool fullScreenOffsets)
{
	ParseBlock(commands[1], sc, fullScreenOffsets);
	if (sc.CheckToken(TK_Else)) ParseBlock(commands[0], sc, fullScreenOffsets);
}

void SBarInfoCommandFlowControl::Draw(const SBarInfoMainBlock *block, const DSBarInfo *statusBar)
{
	for (const auto &cmd : Active())
		cmd->Draw(block, statusBar);
}

// Resets both branches, since the one not active now may be shown later.
void SBarInfoCommandFlowControl::Reset()
{
	for (SBarInfoCommandList &list : commands)
		for (const auto &cmd : list)
			cmd->Reset();
}

void SBarInfoCommandFlowControl::Tick(const SBarInfoMainBlock *block, const DSBarInfo *statusBar,
                                      bool hudChanged)
{
	for (const auto &cmd : Active())
		cmd->Tick(block, statusBar, hudChanged);
}

// A change ticks the newly active branch at once with hudChanged set, so its commands are up to
// date before they are drawn. Without a block only the value is stored.
void SBarInfoCommandFlowControl::SetTruth(bool value, const SBarInfoMainBlock *block,
                                          const DSBarInfo *statusBar)
{
	if (value == truth) return;
	truth = value;
	if (block != nullptr) Tick(block, statusBar, true);
}

// Any word other than "not" is put back for ParseNegatable, as it belongs to the condition itself.
void SBarInfoNegatableFlowControl::Parse(FScriptScanner &sc, bool fullScreenOffsets)
{
	bool negate = false;
	if (sc.CheckToken(TK_Identifier))
	{
		if (sc.CurrentEquals("not"))
			negate = true;
		else
			sc.UnGet();
	}
	ParseNegatable(sc, fullScreenOffsets);
	SBarInfoCommandFlowControl::Parse(sc, fullScreenOffsets);
	// Negation swaps the branches instead of the test: in "not" X { A } else { B }, A moves to
	// slot 0 and is shown while X is false.
	if (negate) std::swap(commands[0], commands[1]);
}

// Reads the options after the bar's name, as in ", fullscreenoffsets, 0.5". The number is the
// alpha and ends the list, so flags have to come before it.
void SBarInfoMainBlock::Parse(FScriptScanner &sc, bool fullScreenOffsetsArg)
{
	fullScreenOffsets = fullScreenOffsetsArg;
	if (sc.CheckToken(','))
	{
		do
		{
			if (sc.CheckToken(TK_Identifier))
			{
				if (sc.CurrentEquals("forcescaled"))
					forceScaled = true;
				else if (sc.CurrentEquals("fullscreenoffsets"))
					fullScreenOffsets = true;
				else
					sc.ScriptError("Unkown flag '%s'.", sc.TokenText);
			}
			else
			{
				sc.MustGetFloat();
				alpha = sc.Float;
				break;
			}
		} while (sc.CheckToken(',') || sc.CheckToken('|'));
	}
	// Passes the member and not the argument, because the flag may just have been switched on.
	SBarInfoCommandFlowControl::Parse(sc, fullScreenOffsets);
}

// Hands itself down as the block and ignores the one it is given, so the commands below see the
// bar they belong to.
void SBarInfoMainBlock::Tick(const SBarInfoMainBlock *, const DSBarInfo *statusBar, bool hudChanged)
{
	SBarInfoCommandFlowControl::Tick(this, statusBar, hudChanged);
}

// ---- the script ----

SBarInfo::SBarInfo()
{
	// Each bar gets an empty block, so code that walks `huds` needs no null test for kinds the
	// script leaves out.
	for (SBarInfoMainBlock *&hud : huds)
		hud = new SBarInfoMainBlock(this);
	gameType = gameinfo.gametype;
}

SBarInfo::~SBarInfo()
{
	for (SBarInfoMainBlock *&hud : huds)
	{
		delete hud;
		hud = nullptr;
	}
}

// Returns the image's index in Images, or -1 for no image. Names are compared without case, so
// "STBAR" and "stbar" share an entry, and entries are only appended here, which keeps earlier
// indexes good.
int SBarInfo::NewImage(const char *name)
{
	if (name == nullptr || *name == 0 || strcasecmp(name, "nullimage") == 0) return -1;
	for (unsigned i = 0; i < Images.Size(); i++)
		if (strcasecmp(Images[i].GetText(), name) == 0) return int(i);
	Images.Push(FString(name));
	return int(Images.Size() - 1);
}

void SBarInfo::ResetHuds()
{
	for (SBarInfoMainBlock *hud : huds)
		hud->Reset();
}

void SBarInfo::ParseLump(int lump)
{
	FScriptScanner sc;
	OpenScannerLumpNum(sc, lump);
	ParseScanner(sc, 0);
}

void SBarInfo::ParseText(const char *name, const char *text, int length)
{
	FScriptScanner sc;
	// A negative length is read as an empty text.
	sc.OpenMem(name, text, size_t(length < 0 ? 0 : length));
	ParseScanner(sc, 0);
}

// Reads the game after "base". None and Strife only set gameType, while the other three also read
// a whole lump into this same script, so statements after the base add to it or override it.
void SBarInfo::ParseBase(FScriptScanner &sc, int depth)
{
	if (sc.CheckToken(TK_None))
	{
		gameType = 0;
		return;
	}
	sc.MustGetToken(TK_Identifier);
	const FString game = sc.TokenText;
	const char *file = nullptr;
	if (sc.CurrentEquals("Doom"))
		file = "doom";
	else if (sc.CurrentEquals("Heretic"))
		file = "heretic";
	else if (sc.CurrentEquals("Hexen"))
		file = "hexen";
	else if (sc.CurrentEquals("Strife"))
	{
		gameType = GameStrife;
		return;
	}
	else
		sc.ScriptError("Bad game name: %s", game.GetText());
	const FString lumpName = FString::MakeFormatted("sbarinfo/%s.txt", file);
	const int lump = fileSystem.CheckNumForFullName(lumpName.GetText(), true);
	if (lump < 0) sc.ScriptError("Standard %s status bar not found.", game.GetText());
	// Index 0 is the first file loaded; a standard lump found in a later one stops the start-up.
	if (fileSystem.GetLumpFileIndex(lump) > 0)
		ThrowFatalError("File %s is overriding core lump sbarinfo/%s.txt.",
		                fileSystem.GetResourceFileFullName(fileSystem.GetLumpFileIndex(lump)), file);
	if (depth >= MaxIncludeDepth) sc.ScriptError("SBARINFO includes nest deeper than %d.", MaxIncludeDepth);
	FScriptScanner inner;
	OpenScannerLumpNum(inner, lump);
	ParseScanner(inner, depth + 1);
}

void SBarInfo::ParseStatusBar(FScriptScanner &sc, bool &baseSet)
{
	// `baseSet` covers only the lump being read, so a "base" inside an included lump does not
	// count for the one including it.
	if (!baseSet) gameType = 0;
	int kind = 0;
	if (!sc.CheckToken(TK_None))
	{
		sc.MustGetToken(TK_Identifier);
		kind = sc.FindInTable(BarKinds);
		if (kind < 0) sc.ScriptError("Unknown keyword '%s'", sc.TokenText);
	}
	delete huds[kind];
	// Nulled before the new block is made: if that throws, the destructor must not delete the old
	// one again.
	huds[kind] = nullptr;
	huds[kind] = new SBarInfoMainBlock(this);
	if (kind == STBAR_AUTOMAP) automapbar = true;
	definesBars = true;
	huds[kind]->Parse(sc, false);
}

// Reads, for example, "keys, 320, 200, fade, 0.5, 0.25;": the popup, its size, and a transition
// with its own arguments or None.
void SBarInfo::ParsePopup(FScriptScanner &sc)
{
	sc.MustGetToken(TK_Identifier);
	int index = 0;
	if (sc.CurrentEquals("log"))
		index = 0;
	else if (sc.CurrentEquals("keys"))
		index = 1;
	else if (sc.CurrentEquals("status"))
		index = 2;
	else
		sc.ScriptError("Unkown popup: '%s'", sc.TokenText);
	SBarInfoPopup &popup = popups[index];
	sc.MustGetToken(',');
	sc.MustGetToken(TK_IntConst);
	popup.width = sc.Number;
	sc.MustGetToken(',');
	sc.MustGetToken(TK_IntConst);
	popup.height = sc.Number;
	sc.MustGetToken(',');
	if (!sc.CheckToken(TK_None))
	{
		sc.MustGetToken(TK_Identifier);
		if (sc.CurrentEquals("slideinbottom") || sc.CurrentEquals("pushup"))
		{
			popup.transition = sc.CurrentEquals("pushup") ? SBarInfoPopup::TRANSITION_PUSHUP
			                                              : SBarInfoPopup::TRANSITION_SLIDEINBOTTOM;
			sc.MustGetToken(',');
			sc.MustGetToken(TK_IntConst);
			popup.ispeed = sc.Number;
		}
		else if (sc.CurrentEquals("fade"))
		{
			popup.transition = SBarInfoPopup::TRANSITION_FADE;
			sc.MustGetToken(',');
			sc.MustGetFloat();
			// Seconds become alpha per tic at 35 tics a second: 0.5 seconds gives 1 / 17.5, about
			// 0.057.
			popup.speed = 1.0 / (35.0 * sc.Float);
			sc.MustGetToken(',');
			sc.MustGetFloat();
			popup.speed2 = 1.0 / (35.0 * sc.Float);
		}
		else
			sc.ScriptError("Unkown transition type: '%s'", sc.TokenText);
	}
	// The starting place depends on the transition: width and height without one, 0 and the height
	// for the two moving kinds, and 0, 0 with alpha 0 for a fade.
	popup.x = popup.width;
	popup.y = popup.height;
	if (popup.transition == SBarInfoPopup::TRANSITION_SLIDEINBOTTOM ||
	    popup.transition == SBarInfoPopup::TRANSITION_PUSHUP)
	{
		popup.x = 0;
	}
	else if (popup.transition == SBarInfoPopup::TRANSITION_FADE)
	{
		popup.alpha = 0;
		popup.x = popup.y = 0;
	}
	sc.MustGetToken(';');
}

void SBarInfo::ParseProtrusion(FScriptScanner &sc)
{
	// Just below zero, so that a first factor of 0 passes the strict comparison; an equal factor
	// later in the list is refused.
	double last = -2.220446049250313e-16;
	do
	{
		sc.MustGetFloat();
		const double factor = sc.Float;
		if (!(factor > last)) sc.ScriptError("Protrusion factors must be in ascending order");
		last = factor;
		sc.MustGetToken(',');
		sc.MustGetToken(TK_IntConst);
		protrusions.Push({factor, sc.Number});
	} while (sc.CheckToken(','));
	sc.MustGetToken(';');
}

// Reads one lump or text and calls itself with depth + 1 for nested ones, all writing into this
// script. Settings given twice keep the last value.
void SBarInfo::ParseScanner(FScriptScanner &sc, int depth)
{
	// Only a top-level read starts a new budget; includes inside it draw on the same one.
	if (depth == 0) SBarInfoIncludes = FIncludeBudget();
	sc.SetCMode(true);
	gameType = gameinfo.gametype;
	bool baseSet = false;
	while (sc.GetToken())
	{
		// "#include" reads as one word or as '#' and the word.
		bool include = sc.CurrentEquals("#include");
		if (!include && sc.TokenKind == '#')
		{
			if (!sc.CheckToken(TK_Identifier) && !sc.CheckToken(TK_Include))
			{
				sc.UnGet();
				break;
			}
			// Another directive is no statement either: it ends the lump as any such token does.
			if (!sc.CurrentEquals("include")) break;
			include = true;
		}
		if (include)
		{
			sc.MustGetToken(TK_StringConst);
			const FString name = sc.TokenText;
			if (depth >= MaxIncludeDepth)
				sc.ScriptError("SBARINFO includes nest deeper than %d.", MaxIncludeDepth);
			const int lump = fileSystem.CheckNumForFullName(name.GetText(), true);
			if (lump < 0) sc.ScriptError("Lump '%s' not found", name.GetText());
			SBarInfoIncludes.Take(sc, name.GetText());
			FScriptScanner inner;
			OpenScannerLumpNum(inner, lump);
			ParseScanner(inner, depth + 1);
			// An include takes no semicolon, unlike "base" and the settings below.
			continue;
		}
		// A token that is no word ends the reading without an error, and the rest of the lump is
		// left unread.
		if (sc.TokenKind != TK_Identifier) break;
		if (sc.CurrentEquals("base"))
		{
			ParseBase(sc, depth);
			baseSet = true;
			sc.MustGetToken(';');
		}
		else if (sc.CurrentEquals("height"))
		{
			sc.MustGetToken(TK_IntConst);
			height = sc.Number;
			sc.MustGetToken(';');
		}
		else if (sc.CurrentEquals("interpolatehealth") || sc.CurrentEquals("interpolatearmor"))
		{
			// Kept before ReadBool, which moves the scanner past the keyword.
			const bool armor = sc.CurrentEquals("interpolatearmor");
			const bool on = ReadBool(sc);
			(armor ? interpolateArmor : interpolateHealth) = on;
			if (sc.CheckToken(','))
			{
				sc.MustGetToken(TK_IntConst);
				(armor ? armorInterpolationSpeed : interpolationSpeed) = sc.Number;
			}
			sc.MustGetToken(';');
		}
		else if (sc.CurrentEquals("completeborder"))
		{
			completeBorder = ReadBool(sc);
			sc.MustGetToken(';');
		}
		else if (sc.CurrentEquals("monospacefonts"))
		{
			const bool on = ReadBool(sc);
			sc.MustGetToken(',');
			sc.MustGetToken(TK_StringConst);
			// The string is required even with false, which stores 0 in place of its first
			// character.
			spacingCharacter = on ? sc.TokenText[0] : 0;
			if (sc.CheckToken(','))
			{
				sc.MustGetToken(TK_Identifier);
				if (sc.CurrentEquals("left"))
					spacingAlignment = 0;
				else if (sc.CurrentEquals("center"))
					spacingAlignment = 1;
				else if (sc.CurrentEquals("right"))
					spacingAlignment = 2;
				else
					sc.ScriptError("Unknown alignment '%s'.", sc.TokenText);
			}
			sc.MustGetToken(';');
		}
		else if (sc.CurrentEquals("lowerhealthcap"))
		{
			lowerHealthCap = ReadBool(sc);
			sc.MustGetToken(';');
		}
		else if (sc.CurrentEquals("resolution"))
		{
			sc.MustGetToken(TK_IntConst);
			resW = sc.Number;
			sc.MustGetToken(',');
			sc.MustGetToken(TK_IntConst);
			resH = sc.Number;
			sc.MustGetToken(';');
		}
		else if (sc.CurrentEquals("statusbar"))
		{
			ParseStatusBar(sc, baseSet);
		}
		else if (sc.CurrentEquals("mugshot"))
		{
			ParseMugShotBlock(sc);
		}
		else if (sc.CurrentEquals("createpopup"))
		{
			ParsePopup(sc);
		}
		else if (sc.CurrentEquals("protrusion"))
		{
			ParseProtrusion(sc);
		}
		else
		{
			sc.ScriptError("Unknown keyword '%s'", sc.TokenText);
		}
	}
}

// ---- start-up ----

void ParseSBarInfoText(const char *name, const char *text, int length)
{
	// Made on the first call only, so further texts add to the same custom script.
	if (SBarInfoScript[0] == nullptr) SBarInfoScript[0] = new SBarInfo();
	SBarInfoScript[0]->ParseText(name, text, length);
}

namespace
{
	// Parses into a slot; a script that fails half-way is freed and the slot left empty.
	void ParseIntoSlot(int slot, int lump)
	{
		// A filled slot is kept, so several SBARINFO lumps build up one script and later
		// statements override earlier ones.
		const bool fresh = SBarInfoScript[slot] == nullptr;
		if (fresh) SBarInfoScript[slot] = new SBarInfo();
		try
		{
			SBarInfoScript[slot]->ParseLump(lump);
		}
		catch (...)
		{
			// The whole slot goes, with anything earlier lumps put there, and the error travels on
			// to the caller.
			delete SBarInfoScript[slot];
			SBarInfoScript[slot] = nullptr;
			throw;
		}
	}

	// The game's standard lump: GAMEINFO's "statusbar", else the one of the game type, Doom's
	// for a game without its own (the face states every bar's mug shot uses come from it).
	int DefaultLump()
	{
		// A GAMEINFO name without a lump is no error; the choice by game type below takes over.
		if (!gameinfo.statusbar.IsEmpty())
		{
			const int lump = fileSystem.CheckNumForFullName(gameinfo.statusbar.GetText(), true);
			if (lump >= 0) return lump;
		}
		const char *standard = nullptr;
		switch (gameinfo.gametype)
		{
		case GameDoom:
		case GameChex:
			standard = "sbarinfo/doom.txt";
			break;
		case GameHeretic:
			standard = "sbarinfo/heretic.txt";
			break;
		case GameHexen:
			standard = "sbarinfo/hexen.txt";
			break;
		default:
			break;
		}
		int lump = standard != nullptr ? fileSystem.CheckNumForFullName(standard) : -1;
		// Also reached by games without a case above; the result is still -1 if this lump is
		// missing too.
		if (lump < 0) lump = fileSystem.CheckNumForFullName("sbarinfo/doom.txt");
		return lump;
	}
} // namespace

// The standard script is read before the custom ones because the face states share one list: a
// custom "mugshot" block then replaces the standard state of the same name, not the reverse.
void ParseSBarInfo()
{
	SBarInfo_Unload();
	// A batch ("-errorlog") start-up keeps its progress lines out of the output.
	const bool quiet = GameSessionService->StartupMessagesSuppressed();
	const int standard = DefaultLump();
	if (standard >= 0)
	{
		// Announced only for the lump GAMEINFO names: a name without a lump falls back silently.
		const bool named = !gameinfo.statusbar.IsEmpty() &&
		                   fileSystem.CheckNumForFullName(gameinfo.statusbar.GetText(), true) == standard;
		if (named && !quiet) Printf("ParseSBarInfo: Loading default status bar definition.\n");
		ParseIntoSlot(1, standard);
	}
	// Slot 0 stays null without a custom lump.
	if (fileSystem.CheckNumForName("SBARINFO") < 0) return;
	if (!quiet) Printf("ParseSBarInfo: Loading custom status bar definition.\n");
	int last = 0, lump;
	// `last` carries the search position, so each SBARINFO lump is read once, in the order they
	// are found.
	while ((lump = fileSystem.FindLump("SBARINFO", &last)) != -1)
	{
		LastSBarInfoLump = lump;
		ParseIntoSlot(0, lump);
	}
}

void SBarInfo_Unload()
{
	// Bars still running a script would read it after it is gone: they draw nothing from now on.
	SBarInfo_ForgetAllBars();
	for (SBarInfo *&script : SBarInfoScript)
	{
		delete script;
		script = nullptr;
	}
	// The states came from the scripts just deleted; kept, they would mix with those of the next
	// parse.
	ClearFaceStates();
	LastSBarInfoLump = -1;
}

// The index of the file holding the last custom lump, or -1 without one; the standard lump does
// not count.
int SBarInfo_LumpFile()
{
	return LastSBarInfoLump >= 0 ? fileSystem.GetLumpFileIndex(LastSBarInfoLump) : -1;
}
