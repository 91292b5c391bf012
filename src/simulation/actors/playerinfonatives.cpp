// What scripts ask of a player's record beyond its fields: the name, the weapon slots held, the
// field of view, the log text, bringing a dead player back, the skin count; and the `fov`
// setting, which asks for the same view change as the script native.
#include <cmath>
#include <cstdint>
#include <strings.h>
#include <vector>

#include "simulation/records/actor.h"
#include "simulation/actors/actorspawn.h"
#include "framework/console/cvars.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "framework/filesystem/filesystem.h"
#include "simulation/gamedata/gamebaseclasses.h"
#include "simulation/actors/morphing.h"
#include "framework/scriptruntime/vm/nativebinder.h"
#include "simulation/records/levelscriptservice.h"
#include "simulation/records/gameglobals.h"
#include "simulation/records/player.h"
#include "simulation/actors/playerpawn.h"
#include "framework/utility/printf.h"
#include "framework/utility/services/eventhandlerservice.h"
#include "framework/utility/services/gamesessionservice.h"
#include "framework/utility/services/netcommandservice.h"
#include "simulation/gamedata/actors/spritetable.h"
#include "framework/utility/stringtable.h"
#include "simulation/records/usercmd.h"
#include "framework/utility/utf8.h"
#include "simulation/gamedata/weaponslots.h"
#include "simulation/records/dmflags.h"

namespace
{
	constexpr uint32_t RenderFlag_Invisible = 0x8000;

	// Changes nothing in the player record itself: the request is checked, clamped and sent as a
	// net command for the console player.
	void RequestFOV(double fov)
	{
		// Not a number would pass the clamp below unchanged.
		if (!std::isfinite(fov)) return;
		const int me = GameSessionService->ConsolePlayer();
		// The number is checked before it indexes the array, and a player without a body makes no
		// request.
		if (me < 0 || me >= MAXPLAYERS || players[me].mo == nullptr) return;
		// Only the arbitrator may change the view while the rule forbids it; the other setting
		// controllers may not.
		if ((uint32_t(GameRuleInt("dmflags")) & DF_NOFOV) && me != Net_Arbitrator)
		{
			Printf("A setting controller has disabled FOV changes.\n");
			return;
		}
		const float value = player_t::ClampedFOV(fov);
		// The message is one command byte and the four bytes of the float, which is why the buffer
		// holds exactly five.
		uint8_t bytes[5] = {NetSetFOV};
		uint8_t *at = bytes + 1;
		WriteFloat(value, &at);
		NetCommandService->WriteCommand(bytes, sizeof(bytes));
	}

	// The number is the record's distance from the start of the array: players + 2 gives 2. A
	// record that lies outside the array gives -1.
	int PlayerNumberOf(const player_t *p)
	{
		const ptrdiff_t n = p - players;
		return n >= 0 && n < MAXPLAYERS ? int(n) : -1;
	}
} // namespace

CUSTOM_CVAR(Float, fov, 90.f, CVF_Archive | CVF_UserInfo | CVF_NoInitCall, "the field of view in degrees")
{
	RequestFOV(double(self));
}

// LogText keeps the text as given, so a "$" name stays a name in the record and is looked up just
// for printing. The text must not be null, as its first character is read.
void player_t::SetLogText(const char *text)
{
	LogText = text;
	AActor *body = AActor::Checked(mo);
	if (body == nullptr || !body->CheckLocalView()) return;
	// "$TXT_A" is looked up as "TXT_A"; text without the dollar sign is printed as it stands.
	const char *shown = text[0] == '$' ? GStringTable.GetString(text + 1) : text;
	// The literal is split after \x1c because F is a hexadecimal digit and would otherwise be read
	// as part of the escape.
	PrintfEx(PRINT_DEFAULT | PRINT_NONOTIFY,
	         "\x1c"
	         "F%s\n",
	         shown);
}

// Tries three sources in order. For 12 these are the string TXT_LOGTEXT12, then TXT_ILOG12 if the
// lump LOG12 comes from one of the files named below, then the lump's own text. With neither the
// first string nor the lump, the log stays as it was.
void player_t::SetLogNumber(int num)
{
	FString name;
	name.Format("TXT_LOGTEXT%d", num);
	if (GStringTable.Exists(name.GetText()))
	{
		SetLogText(FString("$" + name).GetText());
		return;
	}
	FString lumpname;
	lumpname.Format("LOG%d", num);
	const int lump = fileSystem.CheckNumForName(lumpname.GetText());
	if (lump < 0) return;
	const char *file = fileSystem.GetResourceFileName(fileSystem.GetLumpFileIndex(lump));
	FString ilog;
	ilog.Format("TXT_ILOG%d", num);
	if (file != nullptr && GStringTable.Exists(ilog.GetText()))
	{
		for (const char *strife : {"STRIFE0.WAD", "STRIFE1.WAD", "SVE.WAD"})
		{
			if (strcasecmp(file, strife) == 0)
			{
				SetLogText(FString("$" + ilog).GetText());
				return;
			}
		}
	}
	const int length = fileSystem.GetLumpLength(lump);
	// Lump data carries no terminator, so the buffer has one zero byte more than the lump. An
	// empty lump therefore sets an empty log text.
	std::vector<char> text(size_t(length > 0 ? length : 0) + 1, 0);
	if (length > 0) fileSystem.W_ReadFile(lump, text.data());
	SetLogText(text.data());
}

// Returns false, with nothing changed, when there is no live body or the body is a PlayerChunk.
// Otherwise the same body is reset from its class defaults rather than replaced.
bool player_t::Resurrect()
{
	AActor *body = AActor::Checked(mo);
	if (body == nullptr) return false;
	PClassInfo *chunk = PClassInfo::FindClass(FName("PlayerChunk"));
	if (chunk != nullptr && body->GetClass()->IsDescendantOf(chunk)) return false;
	const auto *defaults = reinterpret_cast<const AActor *>(body->GetClass()->Defaults);
	body->Revive();
	playerstate = PST_LIVE;
	// The record and the body each hold a health value, so both are set together.
	health = body->health = defaults != nullptr ? defaults->health : 100;
	viewheight = P_PawnDouble(body, "ViewHeight", 41);
	body->renderflags &= ~RenderFlag_Invisible;
	if (defaults != nullptr)
	{
		body->radius = defaults->radius;
		body->Height = defaults->Height;
	}
	body->special1 = 0;
	body->SetState(body->SpawnState);
	// The handle is 65536 plus the player's number, so player 2 gets 65538.
	if (!(body->flags2 & AF2_DONTTRANSLATE))
		body->Translation = FTranslationHandle((1 << 16) + PlayerNumberOf(this));
	if (AActor *ready = AActor::Checked(ReadyWeapon))
	{
		// Making the weapon already held the pending one gives BringUpWeapon something to raise.
		PendingWeapon = ready;
		if (VMFunction *func = P_PawnVirtual(body, "BringUpWeapon"))
		{
			VMValue params[1] = {VMValue(static_cast<const void *>(body))};
			VMCall(func, params, 1, nullptr, 0);
		}
	}
	if (AActor::Checked(body->alternative) != nullptr) CallUnmorph(body, body, 0, true);
	// Coming back is a respawn to the mods and maps that watch for one, as a rebirth in a new
	// body is.
	if (FLevelLocals *level = body->Level)
	{
		EventHandlerService->PlayerRespawned(level, PlayerNumberOf(this));
		LevelScriptService->StartTypedScripts(level, LevelScript_Respawn, body, true, 0, false);
	}
	return true;
}

namespace
{
	// A limit of 4 turns "Marine" into "Mari...", so the dots come on top of the limit. A limit of
	// 0 or less means no limit.
	FString PlayerInfo_GetUserName(player_t *self, int limit)
	{
		const char *name = self->UserName.GetText();
		if (limit <= 0) return self->UserName;
		// Counted in characters, not bytes.
		const char *at = name;
		for (int n = 0; n < limit && *at != 0; n++)
			DecodeNextChar(&at);
		// Stopping on the terminator means the whole name fitted, so "Mari" with a limit of 4 gets
		// no dots.
		if (*at == 0) return self->UserName;
		return FString(name, size_t(at - name)) + "...";
	}

	// The slot list holds weapon classes, not weapons owned, so each class is looked up in the
	// body's inventory until one is found.
	bool PlayerInfo_HasWeaponsInSlot(player_t *self, int slot)
	{
		const int n = PlayerNumberOf(self);
		AActor *body = AActor::Checked(self->mo);
		if (n < 0 || body == nullptr || slot < 0 || slot >= NUM_WEAPON_SLOTS) return false;
		const FWeaponSlotList &list = players[n].weapons.Slots[slot];
		for (int i = 0; i < list.Size(); i++)
		{
			if (PClassInfo *type = list.GetWeapon(i); type != nullptr && body->FindInventory(type) != nullptr)
				return true;
		}
		return false;
	}

	void PlayerInfo_SetFOV(player_t *, double fov)
	{
		RequestFOV(fov);
	}

	void PlayerInfo_SetLogText(player_t *self, const FString &text)
	{
		self->SetLogText(text.GetText());
	}

	void PlayerInfo_SetLogNumber(player_t *self, int num)
	{
		self->SetLogNumber(num);
	}

	bool PlayerInfo_Resurrect(player_t *self)
	{
		return self->Resurrect();
	}

	// The count includes the base skins, which take the first numbers of the table, one for each
	// class.
	int PlayerInfo_GetSkinCount(player_t *)
	{
		return int(PlayerSkins.Size());
	}
} // namespace

DEFINE_NATIVE_METHOD(_PlayerInfo, GetUserName, PlayerInfo_GetUserName);
DEFINE_NATIVE_METHOD(_PlayerInfo, HasWeaponsInSlot, PlayerInfo_HasWeaponsInSlot);
DEFINE_NATIVE_METHOD(_PlayerInfo, SetFOV, PlayerInfo_SetFOV);
DEFINE_NATIVE_METHOD(_PlayerInfo, SetLogText, PlayerInfo_SetLogText);
DEFINE_NATIVE_METHOD(_PlayerInfo, SetLogNumber, PlayerInfo_SetLogNumber);
DEFINE_NATIVE_METHOD(_PlayerInfo, Resurrect, PlayerInfo_Resurrect);
DEFINE_NATIVE_METHOD(_PlayerInfo, GetSkinCount, PlayerInfo_GetSkinCount);
DEFINE_NATIVE_FIELD_X(_PlayerInfo, player_t, DesiredFOV);
DEFINE_NATIVE_FIELD_X(_PlayerInfo, player_t, FOV);
