// CVARINFO declarations and DEFCVARS default overrides (modcvars.h). Neither may touch a CVar that
// only the user sets (C_CVarIsUserOnly), since those name files the engine reads or rewrites:
// CVARINFO only ever makes new mod CVars, and DEFCVARS refuses such a CVar by name.
#include "game/modcvars.h"

#include <strings.h>

#include "framework/console/cvars.h"
#include "game/configcommands.h"
#include "framework/filesystem/filesystem.h"
#include "game/gameconfigfile.h"
#include "framework/utility/printf.h"
#include "framework/utility/scanner.h"
#include "framework/scriptruntime/vm/scriptcvars.h"
#include "framework/utility/services/gamesessionservice.h"
#include "framework/filesystem/textlumps.h"

namespace
{
	// Reads one declaration whose first token is current, up to its semicolon.
	void ParseCVarDeclaration(FScriptScanner &sc)
	{
		// CVF_Mod is also what D_RestartCleanup deletes by, so these CVars do not outlive a
		// restart. Of the two starting flags only CVF_Archive can be taken away, by "noarchive".
		uint32_t flags = CVF_Archive | CVF_Mod;
		FString handlerClass;
		bool user = false, server = false, nosave = false;
		// Attributes may come in any order. The loop ends at the first token that is not an
		// identifier, which should be the type: in "server int foo = 3;" it takes "server" and
		// stops on "int".
		while (sc.TokenKind == TK_Identifier)
		{
			if (sc.CurrentEquals("server"))
			{
				server = true;
			}
			else if (sc.CurrentEquals("user"))
			{
				user = true;
			}
			else if (sc.CurrentEquals("noarchive"))
			{
				flags &= ~CVF_Archive;
			}
			else if (sc.CurrentEquals("cheat"))
			{
				flags |= CVF_Cheat;
			}
			else if (sc.CurrentEquals("latch"))
			{
				flags |= CVF_Latch;
			}
			else if (sc.CurrentEquals("nosave"))
			{
				nosave = true;
			}
			else if (sc.CurrentEquals("handlerClass"))
			{
				// The class is written as a string in brackets. The closing bracket is left as the
				// current token, and the shared step at the loop's end moves past it.
				sc.MustGetToken('(');
				sc.MustGetString();
				handlerClass = sc.TokenText;
				sc.MustGetToken(')');
			}
			else
			{
				sc.ScriptError("Unknown cvar attribute '%s'", sc.TokenText);
			}
			sc.MustGetNextToken();
		}
		// "nosave" is tested first and so wins over the other two: "nosave user" gives
		// CVF_ConfigOnly without CVF_UserInfo. Otherwise user == server catches both wrong cases,
		// neither word given and both given.
		if (nosave)
		{
			flags |= CVF_ConfigOnly;
		}
		else if (user == server)
		{
			sc.ScriptError("One of 'server', 'user', or 'nosave' must be specified");
		}
		else
		{
			flags |= user ? CVF_UserInfo : CVF_ServerInfo;
		}

		ECVarType type;
		// The attribute loop stopped on the type's token, so it is already current and nothing is
		// fetched here.
		switch (sc.TokenKind)
		{
		case TK_Bool:
			type = CVAR_Bool;
			break;
		case TK_Int:
			type = CVAR_Int;
			break;
		case TK_Float:
			type = CVAR_Float;
			break;
		case TK_String:
			type = CVAR_String;
			break;
		case TK_Color:
			type = CVAR_Color;
			break;
		default:
			sc.ScriptError("Bad cvar type '%s'", sc.TokenText);
			return;
		}

		sc.MustGetToken(TK_Identifier);
		// A copy is needed, since reading the default replaces the scanner's token text.
		const FString name = sc.TokenText;
		if (FindConsoleVariable(name.GetText()) != nullptr)
		{
			sc.ScriptError("cvar '%s' already exists", name.GetText());
		}

		// The default is kept as text whatever the type and handed over as CVAR_String below, so
		// one path serves all five types.
		FString defaultText;
		bool hasDefault = false;
		if (sc.CheckToken('='))
		{
			hasDefault = true;
			switch (type)
			{
			case CVAR_Bool:
				if (sc.CheckToken(TK_True))
					defaultText = "true";
				else if (sc.CheckToken(TK_False))
					defaultText = "false";
				// Released add-ons write a bool's default as the number too.
				else if (sc.CheckNumber() && (sc.Number == 0 || sc.Number == 1))
					defaultText = sc.Number != 0 ? "true" : "false";
				else
					sc.ScriptError("Expected true or false");
				break;
			case CVAR_Int:
				sc.MustGetNumber();
				defaultText = sc.TokenText;
				break;
			case CVAR_Float:
				sc.MustGetFloat();
				defaultText = sc.TokenText;
				break;
			// Strings and colours end up here; both take their default as a string.
			default:
				sc.MustGetString();
				defaultText = sc.TokenText;
				break;
			}
		}

		FBaseCVar *var = handlerClass.IsEmpty()
		                     ? C_CreateCVar(name.GetText(), type, flags)
		                     : C_CreateCustomCVar(name.GetText(), type, flags, FName(handlerClass.GetText()));
		if (hasDefault && var != nullptr)
		{
			UCVarValue value;
			// The value only borrows defaultText's buffer, so defaultText has to live until
			// SetDefaultFrom returns.
			value.String = defaultText.GetText();
			var->SetDefaultFrom(value, CVAR_String);
		}
		sc.MustGetToken(';');
	}
} // namespace

void D_ReadCVarInfoLumps()
{
	bool declared = false;
	int lastLump = 0;
	int lump;
	// lastLump is the search's cursor: each call goes on behind the lump found before, so every
	// CVARINFO lump is read, add-ons' included, until -1 ends the search.
	while ((lump = fileSystem.FindLump("CVARINFO", &lastLump)) != -1)
	{
		FScriptScanner sc;
		OpenScannerLumpNum(sc, lump);
		sc.SetCMode(true);
		while (sc.GetToken())
		{
			ParseCVarDeclaration(sc);
			declared = true;
		}
	}
	const char *game = GameSessionService->GameConfigName();
	// The saved values are read once, after all the lumps, because the CVars must exist before the
	// config can fill them. With nothing declared, no config or no game name there is nothing to
	// read.
	if (declared && ActiveConfig != nullptr && game != nullptr && *game != 0)
	{
		ActiveConfig->ReadModCVarSections(game);
	}
}

// ---- DEFCVARS ----

namespace
{
	// Versions 219 to 225 are accepted, both ends included.
	constexpr int DefCVarsVersion = 225;
	constexpr int OldestDefCVarsVersion = 219;

	// Machine, hardware and privacy settings that belong to the user whatever the game says.
	const char *const ProtectedCVars[] = {
	    "in_mouse",
	    "disablecrashlog",
	    "gl_control_tear",
	    "gl_debug",
	    "joy_ps2raw",
	    "joy_dinput",
	    "joy_xinput",
	    "k_mergekeys",
	    "k_allowfullscreentoggle",
	    "m_swapbuttons",
	    "m_filter",
	    "queryiwad_key",
	    "sys_statsenabled47",
	    "sys_statsenabled49",
	    "save_dir",
	    "sys_statsport",
	    "sys_statshost",
	    "sentstats_hwr_done",
	    "anonstats_statsenabled411",
	    "anonstats_port",
	    "anonstats_host",
	    "vr_enable_quadbuffered",
	    "vid_adapter",
	};

	bool IsProtected(const char *name)
	{
		for (const char *protectedName : ProtectedCVars)
		{
			// Case is ignored, so "VID_Adapter" is refused just like "vid_adapter".
			if (strcasecmp(protectedName, name) == 0) return true;
		}
		return false;
	}

	void ReadDefCVarsLump(int lump)
	{
		FScriptScanner sc;
		OpenScannerLumpNum(sc, lump);
		if (!sc.GetString() || !sc.CurrentEquals("version"))
		{
			sc.ScriptError("Must declare version for defcvars! (currently: %i)", DefCVarsVersion);
		}
		sc.MustGetNumber();
		const int version = sc.Number;
		if (version > DefCVarsVersion)
		{
			sc.ScriptError("Unsupported version %i (%i supported)", version, DefCVarsVersion);
		}
		if (version < OldestDefCVarsVersion)
		{
			sc.ScriptError("Version must be at least %i (current version %i)", OldestDefCVarsVersion,
			               DefCVarsVersion);
		}

		while (sc.GetString())
		{
			// The word "set" is optional: "set foo 1" and "foo 1" mean the same.
			if (sc.CurrentEquals("set"))
			{
				sc.MustGetString();
			}
			FString name = sc.TokenText;
			if (version == 219)
			{
				// The comparisons below match case, so the name is lowered first: "Gamma" in a
				// version 219 lump sets vid_gamma.
				name.ToLower();
				if (name.Compare("gamma") == 0)
					name = "vid_gamma";
				else if (name.Compare("fullscreen") == 0)
					name = "vid_fullscreen";
				else if (name.Compare("cd_drive") == 0)
					return;
			}
			if (version <= 220 &&
			    (name.CompareNoCase("mouse_sensitivity") == 0 || name.CompareNoCase("m_noprescale") == 0))
			{
				return;
			}
			// Tested after the renames, so that the list is checked against the name that would
			// really be set. It needs no CVar, so a protected name is refused even where no such
			// CVar exists.
			if (IsProtected(name.GetText()))
			{
				sc.ScriptMessage("Cannot set cvar default for blacklisted cvar '%s'", name.GetText());
				// The value of a refused entry still has to be read, or the next round would take
				// it for a name. The refusals below do the same.
				sc.MustGetString();
				continue;
			}
			FBaseCVar *var = FindConsoleVariable(name.GetText());
			// This has to come before the two tests below, which look into the CVar.
			if (var == nullptr)
			{
				sc.ScriptMessage("Unknown cvar '%s' in defcvars", name.GetText());
				sc.MustGetString();
				continue;
			}
			if (!(var->GetFlags() & CVF_Archive))
			{
				sc.ScriptMessage("Cannot set cvar default for non-config cvar '%s'", name.GetText());
				sc.MustGetString();
				continue;
			}
			if (C_CVarIsUserOnly(var))
			{
				sc.ScriptMessage("Cannot set cvar default for cvar '%s', which names a file or path",
				                 name.GetText());
				sc.MustGetString();
				continue;
			}
			sc.MustGetString();
			UCVarValue value;
			// The pointer leads into the scanner's current token, so it must be used before
			// another token is read.
			value.String = sc.TokenText;
			var->SetDefaultFrom(value, CVAR_String);
		}
	}
} // namespace

void ReadDefCVars()
{
	int lastLump = 0;
	int lump;
	while ((lump = fileSystem.FindLump("DEFCVARS", &lastLump)) != -1)
	{
		// A lump from any file after the IWAD's last one ends the whole search, not just its own
		// turn; lumps read before it keep their effect. With IwadLastFile at 1, a lump in file 1
		// is read and one in file 2 stops the search.
		if (fileSystem.GetLumpFileIndex(lump) > fileSystem.IwadLastFile)
		{
			Printf("\x1cGCannot load DEFCVARS from a wadfile!\n");
			return;
		}
		ReadDefCVarsLump(lump);
	}
}
