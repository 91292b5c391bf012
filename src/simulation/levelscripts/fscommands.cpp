// The console commands FraggleScript sources were written for: "runcommand" and the level
// information's "consolecmd" are read here, a small set of commands mapped onto this engine's
// state, and every other command skipped to its ';'.
#include <cstring>

#include "framework/console/cvars.h"
#include "framework/console/dispatch.h"
#include "simulation/actors/actorscriptfields.h"
#include "framework/utility/scanner.h"
#include "simulation/gamedata/mapinfo/levelinfo.h"
#include "simulation/gamedata/mapinfo/skills.h"
#include "simulation/levelscripts/fsbuiltins.h"
#include "simulation/records/actor.h"
#include "simulation/records/gameglobals.h"
#include "simulation/records/levelflowservice.h"
#include "simulation/records/levellocals.h"
#include "simulation/records/player.h"

namespace
{
	constexpr uint32_t DF_NoJump = 0x10000;
	constexpr uint32_t DF_NoMonsters = 0x1000;

	// Does nothing when the body's class has no field symbol called ViewHeight. That test comes
	// first because the next step writes through the field's address and takes it to hold a
	// double.
	void SetViewHeight(AActor *body, double height)
	{
		const FName name("ViewHeight");
		PSymbol *sym = body->GetClass()->FindSymbol(name, true);
		if (sym == nullptr || !sym->IsKindOf(RUNTIME_CLASS(PField))) return;
		*static_cast<double *>(body->GetScriptVariable(name, nullptr)) = height;
	}

	// Consumes the ';' itself, so the caller's next read starts the following command. The end of
	// the text also ends the skip.
	void SkipToSemicolon(FScriptScanner &sc)
	{
		while (sc.GetString())
			if (sc.CurrentEquals(";")) return;
	}

	// A name that is no console variable is ignored, matching FS_IntCVar, which reads such a name
	// as 0.
	void SetIntCVar(const char *name, int value)
	{
		if (FBaseCVar *cvar = FindConsoleVariable(name))
		{
			UCVarValue v{};
			v.Int = value;
			cvar->SetValue(v, CVAR_Int);
		}
	}

	void Gimme(FScriptScanner &sc)
	{
		static const struct
		{
			const char *Word;
			const char *Item;
		} items[] = {
		    {"health", "health"},         {"ammo", "ammo"},
		    {"armor", "greenarmor"},      {"keys", "keys"},
		    {"weapons", "weapons"},       {"chainsaw", "chainsaw"},
		    {"shotgun", "shotgun"},       {"supershotgun", "supershotgun"},
		    {"rocket", "rocketlauncher"}, {"plasma", "plasmarifle"},
		    {"bfg", "BFG9000"},           {"chaingun", "chaingun"},
		    {"berserk", "Berserk"},       {"map", "Allmap"},
		    {"fullmap", "Allmap"},
		};
		while (sc.GetString())
		{
			if (sc.CurrentEquals(";")) return;
			for (const auto &item : items)
			{
				// Compares over the table word's length, so a longer token matches by its start:
				// "rocketlauncher" finds "rocket", but "weapon" does not find "weapons". The first
				// match wins.
				if (strncasecmp(sc.TokenText, item.Word, strlen(item.Word)) != 0) continue;
				char command[96];
				snprintf(command, sizeof(command), "give %.72s", item.Item);
				QueueCommandString(command);
				break;
			}
		}
	}

	// Unlike the other commands this one reads its options to the end of the text, not to the next
	// ';', and then changes the level.
	void FS_EmulateMapCommand(FLevelLocals *level, FScriptScanner &sc)
	{
		sc.MustGetString();
		// One byte more than strncpy may fill, so the zeroed last byte ends a name of eight
		// letters.
		char map[9] = {};
		strncpy(map, sc.TokenText, 8);
		int skill = -1;
		int flags = 0x22;
		if (uint32_t(FS_IntCVar("dmflags")) & DF_NoMonsters) flags |= 0x4;
		while (sc.GetString())
		{
			// The C grammar reads "-skill" as '-' and the word.
			FString word = sc.TokenText;
			if (word.Compare("-") == 0 && sc.GetString()) word += sc.TokenText;
			if (word.CompareNoCase("-skill") == 0)
			{
				sc.MustGetNumber();
				const int count = int(SkillInfos.Size());
				// Script skills count from 1, the table from 0. With five skills, "-skill 4" gives
				// 3, "-skill 9" gives 4 and "-skill 0" gives 0. The lower clamp runs last, so an
				// empty table gives 0 and not -1.
				skill = sc.Number > 0 ? sc.Number - 1 : 0;
				if (skill > count - 1) skill = count - 1;
				if (skill < 0) skill = 0;
			}
			else if (word.CompareNoCase("-monsters") == 0)
			{
				sc.MustGetNumber();
				if (sc.Number != 0)
					flags &= ~0x4;
				else
					flags |= 0x4;
			}
			else if (word.CompareNoCase("-noresetplayers") == 0)
			{
				flags &= ~0x22;
			}
		}
		LevelFlowService->ChangeLevel(level, map, 0, flags, skill);
	}
} // namespace

int FS_IntCVar(const char *name)
{
	FBaseCVar *cvar = FindConsoleVariable(name);
	return cvar != nullptr ? cvar->GetValueAs(CVAR_Int).Int : 0;
}

void FS_EmulateCommand(FLevelLocals *level, const char *text)
{
	FScriptScanner sc;
	sc.OpenMem("RUNCMD", text, strlen(text));
	// Commands end at ';', which the plain grammar would take for a comment.
	sc.SetCMode(true);
	while (sc.GetString())
	{
		if (sc.CurrentEquals("GIMME"))
		{
			Gimme(sc);
		}
		else if (sc.CurrentEquals("ALLOWJUMP"))
		{
			sc.MustGetNumber();
			uint32_t flags = uint32_t(FS_IntCVar("dmflags"));
			flags = sc.Number != 0 ? flags & ~DF_NoJump : flags | DF_NoJump;
			SetIntCVar("dmflags", int(flags));
			SkipToSemicolon(sc);
		}
		else if (sc.CurrentEquals("gravity"))
		{
			sc.MustGetFloat();
			// The argument is a factor on 800: 0.5 sets 400.
			level->gravity = float(800 * sc.Float);
			SkipToSemicolon(sc);
		}
		else if (sc.CurrentEquals("viewheight"))
		{
			sc.MustGetFloat();
			const double height = sc.Float;
			for (player_t &player : players)
			{
				AActor *body = AActor::Checked(player.mo);
				if (body != nullptr) SetViewHeight(body, height);
				player.viewheight = height;
				// A crouching player is stood up, or the old crouch offsets would be applied to
				// the new height. The view height is then read back from the body, where
				// SetViewHeight has just stored it.
				if (player.crouchfactor != 1.0)
				{
					player.crouching = 0;
					player.crouchviewdelta = 0;
					player.crouchfactor = 1.0;
					player.crouchoffset = 0;
					player.viewheight = body != nullptr ? ActorScriptDouble(body, FName("ViewHeight"), 0) : 0;
				}
			}
			SkipToSemicolon(sc);
		}
		else if (sc.CurrentEquals("map"))
		{
			FS_EmulateMapCommand(level, sc);
		}
		else if (sc.CurrentEquals("gr_fogdensity"))
		{
			sc.MustGetNumber();
			// Widened to 64 bits so that the product cannot overflow; the division truncates, so
			// 100 becomes 17.
			level->fogdensity = int32_t(int64_t(sc.Number) * 70 / 400);
			level->outsidefogdensity = 0;
			level->skyfog = 0;
			if (level->info != nullptr) level->info->outsidefog = 0;
		}
		else if (sc.CurrentEquals("gr_fogcolor"))
		{
			sc.MustGetString();
			level->fadeto = uint32_t(strtoul(sc.TokenText, nullptr, 16));
		}
		else
		{
			// The fog commands leave their ';' unread and it arrives here as a token of its own.
			// Skipping from it would swallow the whole next command.
			if (!sc.CurrentEquals(";")) SkipToSemicolon(sc);
		}
	}
}
