// The outgoing net command stream of the local player, the skipping rules of every command and
// the dispatcher. A command that does not apply where it arrives (outside a level, paused, for a
// player without a body) is still read past by its length rules, so the commands after it in
// the same tic run normally.
#include "game/netcommands.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "game/gameflow.h"
#include "game/cheatgate.h"
#include "game/cheats.h"
#include "game/conversation.h"
#include "simulation/actors/decalspray.h"
#include "simulation/actors/monsterai.h"
#include "simulation/records/levellocals.h"
#include "simulation/world/linespecials.h"
#include "game/netgame.h"
#include "simulation/records/player.h"
#include "simulation/records/dmflags.h"
#include "framework/utility/printf.h"
#include "game/ticrunner.h"
#include "simulation/records/usercmd.h"
#include "game/internal/weaponcommands.h"
#include "simulation/gamedata/weaponslots.h"
#include "simulation/records/actor.h"
#include "framework/console/cvars.h"
#include "framework/console/dispatch.h"
#include "simulation/maploading/mapdata.h"
#include "game/savegame.h"
#include "game/internal/summoncommands.h"
#include "game/bots.h"
#include "simulation/scriptbindings/eventhandlers.h"
#include "simulation/scriptbindings/cheatnatives.h"
#include "simulation/records/levelscriptservice.h"
#include "simulation/gamedata/mapinfo/gameinfo.h"
#include "simulation/gamesound/soundstarts.h"
#include "framework/utility/services/statusbarservice.h"
#include "simulation/gamedata/teaminfo.h"
#include "game/userinfo.h"
#include "framework/music/musicplayer.h"
#include "framework/sound/soundengine.h"
#include <strings.h>

NetCommandBuffer playerstreams[8][BACKUPTICS];
bool demorecording = false;

static_assert(BACKUPTICS * (NET_MAXTICCOMMANDBYTES + 20) + 64 <= MAX_MSGLEN,
              "a packet of full tics must fit");

namespace
{
	// 36 buffers of one shared capacity, one per transmitted tic modulo 36.
	struct FOutgoingStream
	{
		TDynArray<uint8_t> Buffers[BACKUPTICS];
		int32_t Lengths[BACKUPTICS] = {};
		size_t Capacity = 0;
		size_t Length = 0; // of the open buffer
		int32_t OpenTic = -1;
		bool IsOpen = false;
		// A command that crossed the tic's cap: its bytes so far, set aside until it is whole,
		// so that its remaining values never land in the stream as commands of their own.
		bool Dropping = false;
		std::vector<uint8_t> DroppedBytes;

		void Reset()
		{
			Dropping = false;
			DroppedBytes.clear();
			Capacity = 256;
			for (TDynArray<uint8_t> &buffer : Buffers)
			{
				buffer.Resize(unsigned(Capacity));
			}
			memset(Lengths, 0, sizeof(Lengths));
			Length = 0;
			OpenTic = -1;
			IsOpen = false;
		}

		uint8_t *Reserve(size_t n)
		{
			if (Length + n >= Capacity)
			{
				size_t grown = Length + n + 30;
				Capacity = grown > 2 * Capacity ? grown : 2 * Capacity;
				DebugPrintf(3, "Expanding special size to %zu\n", Capacity);
				for (TDynArray<uint8_t> &buffer : Buffers)
				{
					buffer.Resize(unsigned(Capacity));
				}
			}
			uint8_t *at = &Buffers[OpenTic % BACKUPTICS][unsigned(Length)];
			Length += n;
			return at;
		}

		void Append(const uint8_t *bytes, size_t n)
		{
			if (!IsOpen) return;
			if (Dropping)
			{
				DroppedBytes.insert(DroppedBytes.end(), bytes, bytes + n);
				const uint8_t *p = DroppedBytes.data() + 1;
				const uint8_t *end = DroppedBytes.data() + DroppedBytes.size();
				if (Net_SkipCommand(DroppedBytes[0], &p, end) && p == end)
				{
					Dropping = false;
					DroppedBytes.clear();
				}
				return;
			}
			memcpy(Reserve(n), bytes, n);
			if (Length > size_t(NET_MAXTICCOMMANDBYTES)) DropLastCommand();
		}

		// The command that crossed the cap is the last one: the ones before it all fit.
		void DropLastCommand()
		{
			const uint8_t *start = &Buffers[OpenTic % BACKUPTICS][0];
			const uint8_t *end = start + Length;
			const uint8_t *last = start;
			bool whole = true;
			for (const uint8_t *p = start; p < end;)
			{
				last = p;
				const uint8_t *args = p + 1;
				whole = Net_SkipCommand(*p, &args, end);
				p = args;
			}
			Printf("Net command %d dropped: one tic's commands may take at most %d bytes\n", *last,
			       NET_MAXTICCOMMANDBYTES);
			if (!whole)
			{
				DroppedBytes.assign(last, end);
				Dropping = true;
			}
			Length = size_t(last - start);
		}
	};

	FOutgoingStream &Outgoing()
	{
		static FOutgoingStream stream = []
		{
			FOutgoingStream s;
			s.Reset();
			return s;
		}();
		return stream;
	}

	// Bounded cursor steps for the skipping rules: false once the arguments run past the end.
	struct FSkipCursor
	{
		const uint8_t *p;
		const uint8_t *end;
		bool Bytes(size_t n)
		{
			if (size_t(end - p) < n)
			{
				p = end;
				return false;
			}
			p += n;
			return true;
		}
		bool Byte(int &value)
		{
			if (p >= end) return false;
			value = *p++;
			return true;
		}
		bool Short(int &value)
		{
			if (size_t(end - p) < 2)
			{
				p = end;
				return false;
			}
			value = (p[0] << 8) | p[1];
			p += 2;
			return true;
		}
		bool String()
		{
			const void *zero = memchr(p, 0, size_t(end - p));
			if (zero == nullptr)
			{
				p = end;
				return false;
			}
			p = static_cast<const uint8_t *>(zero) + 1;
			return true;
		}
		// One or two bytes: an index of 128 or more sets the first byte's high bit.
		bool Weapon()
		{
			int first;
			if (!Byte(first)) return false;
			return (first & 0x80) ? Bytes(1) : true;
		}
	};
} // namespace

bool Net_IsAssignedCommand(int id)
{
	if (id < 4 || id > 75) return false;
	switch (id)
	{
	case 22:
	case 23:
	case 24:
	case 25:
	case 30:
	case 31:
	case 45:
	case 46:
	case 51:
	case 64:
		return false;
	default:
		return true;
	}
}

bool Net_IsSettingController(int player)
{
	return unsigned(player) < MAXPLAYERS && (player == Net_Arbitrator || players[player].settings_controller);
}

// ---- buffers ----

void NetCommandBuffer::SetData(const uint8_t *bytes, int n)
{
	if (bytes == nullptr || n <= 0)
	{
		size = 0;
		return;
	}
	if (unsigned(n) > data.Size())
	{
		data.Resize(unsigned((n + 255) & ~255));
	}
	memcpy(&data[0], bytes, size_t(n));
	size = n;
}

const uint8_t *NetCommandBuffer::GetData(int *sizeOut) const
{
	if (sizeOut != nullptr) *sizeOut = size;
	return size > 0 ? &data[0] : nullptr;
}

// ---- the outgoing stream ----

void Net_ResetOutgoing()
{
	Outgoing().Reset();
}

void Net_NewOutTic()
{
	if (dupfactor <= 0) return;
	FOutgoingStream &out = Outgoing();
	const int32_t tic = localtic / dupfactor;
	if (out.IsOpen && out.OpenTic == tic) return;
	if (out.IsOpen) out.Lengths[out.OpenTic % BACKUPTICS] = int32_t(out.Length);
	out.OpenTic = tic;
	out.Length = 0;
	out.IsOpen = true;
	out.Dropping = false;
	out.DroppedBytes.clear();
}

bool Net_CommandFits(size_t bytes)
{
	const FOutgoingStream &out = Outgoing();
	return out.IsOpen && !out.Dropping && out.Length + bytes <= size_t(NET_MAXTICCOMMANDBYTES);
}

const uint8_t *Net_OutgoingBytes(int tic, int *length)
{
	FOutgoingStream &out = Outgoing();
	const int slot = tic % BACKUPTICS;
	*length = (out.IsOpen && out.OpenTic == tic) ? int(out.Length) : out.Lengths[slot];
	return &out.Buffers[slot][0];
}

void Net_WriteInt8(int value)
{
	uint8_t bytes[1], *at = bytes;
	WriteInt8(uint8_t(value), &at);
	Outgoing().Append(bytes, sizeof bytes);
}

void Net_WriteInt16(int value)
{
	uint8_t bytes[2], *at = bytes;
	WriteInt16(int16_t(uint16_t(value)), &at);
	Outgoing().Append(bytes, sizeof bytes);
}

void Net_WriteInt32(int value)
{
	uint8_t bytes[4], *at = bytes;
	WriteInt32(value, &at);
	Outgoing().Append(bytes, sizeof bytes);
}

void Net_WriteInt64(int64_t value)
{
	uint8_t bytes[8], *at = bytes;
	WriteInt64(value, &at);
	Outgoing().Append(bytes, sizeof bytes);
}

void Net_WriteFloat(float value)
{
	uint8_t bytes[4], *at = bytes;
	WriteFloat(value, &at);
	Outgoing().Append(bytes, sizeof bytes);
}

void Net_WriteDouble(double value)
{
	uint8_t bytes[8], *at = bytes;
	WriteDouble(value, &at);
	Outgoing().Append(bytes, sizeof bytes);
}

void Net_WriteString(const char *text)
{
	Outgoing().Append(reinterpret_cast<const uint8_t *>(text), strlen(text) + 1);
}

void Net_WriteBytes(const uint8_t *bytes, int count)
{
	for (int i = 0; i < count; i++)
		Net_WriteInt8(bytes[i]);
}

// ---- skipping and running ----

bool Net_SkipCommand(int id, const uint8_t **stream, const uint8_t *end)
{
	FSkipCursor c{*stream, end};
	bool ok = true;
	int a = 0;
	switch (id)
	{
	case 4:
	case 5:
	case 6:
	case 8:
	case 14:
	case 26:
	case 37:
	case 38:
	case 43:
	case 44:
	case 50:
	case 58:
	case 68:
	case 71:
		ok = c.String();
		break;
	case 9:
		if ((ok = c.Byte(a)))
		{
			const int type = a >> 6;
			ok = c.Bytes(size_t(a & 63));
			if (ok) ok = type == 0 ? c.Bytes(1) : type == 3 ? c.String() : c.Bytes(4);
		}
		break;
	case 33:
		ok = c.Byte(a) && c.Bytes(size_t(a & 63) + 1);
		break;
	case 10:
	case 13:
	case 48:
	case 49:
		ok = c.Bytes(1);
		break;
	case 63:
		ok = c.Bytes(2);
		break;
	case 59:
		ok = c.Bytes(3);
		break;
	case 19:
	case 27:
	case 28:
	case 75:
		ok = c.Bytes(4);
		break;
	case 35:
		ok = c.Bytes(6);
		break;
	case 34:
		ok = c.Bytes(8);
		break;
	case 11:
	case 47:
		ok = c.String() && c.Bytes(4);
		break;
	case 72:
		ok = c.String() && c.Bytes(5);
		break;
	case 12:
	case 29:
		ok = c.Bytes(1) && c.String();
		break;
	case 16:
		ok = c.Bytes(1) && c.String() && c.Bytes(4);
		break;
	case 21:
		ok = c.String() && c.String();
		break;
	case 32:
	case 40:
	case 62:
		ok = c.Bytes(2) && c.Byte(a) && c.Bytes(size_t(a) * 4);
		break;
	case 52:
	case 53:
	case 54:
		ok = c.String() && c.Bytes(25);
		break;
	case 70:
		ok = c.String() && c.Bytes(14);
		break;
	case 65:
		ok = c.String() && c.Byte(a) && c.Bytes(size_t(a & 127) * 4);
		break;
	case 74:
		// The count is read unsigned: a negative one must not move the cursor backwards.
		ok = c.String() && c.Short(a) && c.Bytes(size_t(a));
		break;
	case 55:
	case 56:
		ok = c.Bytes(1) && c.Weapon();
		break;
	case 57:
	case 67:
		ok = (id == 57 || c.Bytes(1)) && c.Bytes(1) && c.Byte(a);
		for (int i = 0; ok && i < a; i++)
			ok = c.Weapon();
		break;
	default:
		break;
	}
	*stream = c.p;
	return ok;
}

namespace
{
	// The console's `special`: the line special with no line and the player's body (null until
	// the player has one) as activator. A count above five is read past; missing arguments are 0.
	void RunSpecialCommand(const uint8_t **stream, const uint8_t *end, int player)
	{
		const uint8_t *start = *stream;
		if (!Net_SkipCommand(NetRunSpecial, stream, end)) return;
		const int special = ReadInt16(&start);
		const int count = ReadInt8(&start);
		int32_t args[5] = {};
		for (int i = 0; i < count && i < 5; i++)
			args[i] = ReadInt32(&start);
		// The special's number comes from another node: only the line specials there are.
		if (special < 0 || special > 284) return;
		// Cheats are refused by the game's rules on every node alike; only the player's node says why.
		if (C_CheatRefusedWhereItRuns(player == consoleplayer)) return;
		FLevelLocals *level = CurrentLevel;
		if (level == nullptr || level->sectors.Size() == 0) return;
		AActor *activator = unsigned(player) < MAXPLAYERS ? players[player].mo : nullptr;
		ExecuteSpecial(level, special, nullptr, activator, false, args[0], args[1], args[2], args[3],
		               args[4]);
	}
} // namespace

void Net_RunScriptCommand(const uint8_t **stream, AActor *pawn, int script, int n, bool always)
{
	int32_t args[4] = {};
	for (int i = 0; i < n; i++)
	{
		const int32_t value = ReadInt32(stream);
		if (i < 4) args[i] = value;
	}
	FLevelLocals *level = CurrentLevel;
	if (pawn == nullptr || level == nullptr) return;
	const int flags = LevelScriptStart_Net | (always ? LevelScriptStart_Always : 0);
	LevelScriptService->StartScript(level, script, level->MapName.GetText(), pawn, args, n < 4 ? n : 4,
	                                flags);
}

namespace
{
	// The class a kill or remove command names, with its replacement when another class stands in
	// for it; null (and the message) when it names no actor class.
	PClassInfo *CommandClass(const char *name, PClassInfo *&replacement)
	{
		PClassInfo *cls = PClassInfo::FindClass(FName(name, true));
		if (cls == nullptr || !cls->IsDescendantOf(RUNTIME_CLASS(AActor)))
		{
			Printf("%s is not an actor class.\n", name);
			return nullptr;
		}
		replacement = cls->GetReplacement(CurrentLevel);
		if (replacement == cls) replacement = nullptr;
		return cls;
	}

	void KillClassCommand(const char *name)
	{
		PClassInfo *replacement = nullptr;
		PClassInfo *cls = CommandClass(name, replacement);
		if (cls == nullptr) return;
		int killed = P_Massacre(CurrentLevel, false, cls->TypeName);
		if (replacement != nullptr) killed += P_Massacre(CurrentLevel, false, replacement->TypeName);
		Printf("Killed %d monsters of type %s.\n", killed, name);
	}

	// Every actor of exactly the class (or its replacement) goes, out of the level's counts
	// first; player pawns and carried items stay.
	void RemoveClassCommand(const char *name)
	{
		PClassInfo *replacement = nullptr;
		PClassInfo *cls = CommandClass(name, replacement);
		if (cls == nullptr) return;
		FLevelLocals *level = CurrentLevel;
		std::vector<AActor *> doomed;
		bool players = false;
		FThinkerIterator it(level, RUNTIME_CLASS(AActor));
		while (DThinker *t = it.Next())
		{
			auto *actor = static_cast<AActor *>(t);
			if (actor->GetClass() != cls && actor->GetClass() != replacement) continue;
			if (actor->player != nullptr)
			{
				players = true;
				continue;
			}
			if (!actor->IsNotOwnedInventory()) continue;
			doomed.push_back(actor);
		}
		if (players) Printf("Cannot remove live players!\n");
		int removed = 0;
		for (AActor *actor : doomed)
		{
			if (actor->IsDestroyed()) continue;
			if ((actor->flags & AF1_COUNTKILL) && actor->health > 0) level->total_monsters--;
			if (actor->flags & AF1_COUNTITEM) level->total_items--;
			if (actor->flags5 & AF5_COUNTSECRET) level->total_secrets--;
			actor->Destroy();
			removed++;
		}
		Printf("Removed %d actors of type %s.\n", removed, name);
	}
} // namespace

namespace
{
	// The console's `puke` and `pukename`: a script of the current map started on the sender's
	// body. The whole command is checked to be there before its arguments are read.
	void RunScriptNetCommand(int id, const uint8_t **stream, const uint8_t *end, int player)
	{
		const uint8_t *p = *stream;
		if (!Net_SkipCommand(id, stream, end)) return;
		AActor *pawn = unsigned(player) < MAXPLAYERS ? AActor::Checked(players[player].mo) : nullptr;
		if (id == NetRunNamedScript)
		{
			// A name this node has never seen names no script here; it is not added, and only
			// the arguments are read.
			const FName name(ReadString(&p), true);
			const int a = ReadInt8(&p);
			Net_RunScriptCommand(&p, name.GetIndex() != 0 ? pawn : nullptr, -name.GetIndex(), a & 127,
			                     (a & 128) != 0);
			return;
		}
		const int script = ReadInt16(&p);
		const int n = ReadInt8(&p);
		Net_RunScriptCommand(&p, pawn, script, n, id == NetRunScriptAlways);
	}
} // namespace

namespace
{
	player_t *CommandPlayer(int player)
	{
		return unsigned(player) < MAXPLAYERS ? &players[player] : nullptr;
	}

	// Server settings change only when the sender may change them, and only for server CVars
	// that outside input may set.
	FBaseCVar *SettableServerCVar(const char *name, int player)
	{
		if (*name == 0) return nullptr;
		if (!Net_IsSettingController(player)) return nullptr;
		FBaseCVar *var = FindConsoleVariable(name);
		if (var == nullptr || !(var->GetFlags() & CVF_ServerInfo) || C_CVarIsUserOnly(var)) return nullptr;
		return var;
	}

	void ForceCVar(FBaseCVar *var, UCVarValue value, ECVarType type)
	{
		var->ForceSet(value, type);
		if (netgame) Printf("%s changed to %s\n", var->GetName(), var->GetValueText(-1));
	}

	void ServerCVarChanged(const uint8_t *p, int player)
	{
		const int h = ReadInt8(&p);
		const int length = h & 63;
		const FString name(reinterpret_cast<const char *>(p), size_t(length));
		p += length;
		FBaseCVar *var = SettableServerCVar(name.GetText(), player);
		UCVarValue value;
		ECVarType type;
		FString text;
		switch (h >> 6)
		{
		case 0:
			value.Bool = ReadInt8(&p) != 0;
			type = CVAR_Bool;
			break;
		case 1:
			value.Int = ReadInt32(&p);
			type = CVAR_Int;
			break;
		case 2:
			value.Float = ReadFloat(&p);
			type = CVAR_Float;
			break;
		default:
			text = ReadString(&p);
			value.String = text.GetText();
			type = CVAR_String;
			break;
		}
		if (var != nullptr) ForceCVar(var, value, type);
	}

	void ServerCVarFlag(const uint8_t *p, int player)
	{
		const int length = ReadInt8(&p) & 63;
		const FString name(reinterpret_cast<const char *>(p), size_t(length));
		p += length;
		const int bits = ReadInt8(&p);
		FBaseCVar *var = SettableServerCVar(name.GetText(), player);
		if (var == nullptr || var->GetRealType() != CVAR_Int) return;
		ECVarType type;
		int32_t current = var->GetValueNative(&type).Int;
		const uint32_t bit = 1u << (bits & 31);
		current = int32_t((bits & 0x20) ? (uint32_t(current) | bit) : (uint32_t(current) & ~bit));
		UCVarValue value;
		value.Int = current;
		ForceCVar(var, value, CVAR_Int);
	}

	void Chat(const uint8_t *p, int player)
	{
		const int flags = ReadInt8(&p);
		const char *message = ReadString(&p);
		const player_t *sender = CommandPlayer(player);
		if (sender == nullptr) return;
		const char *name = sender->UserName.GetText();
		const int team = UserInfo_Of(player).GetTeam();
		if (!(flags & 1) || !FTeam::IsValid(team))
		{
			if (flags & 2)
				PrintfEx(3, "\x1c+* %s\x1c+%s\x1c+\n", name, message);
			else
				PrintfEx(3, "%s\x1c*: %s\x1c*\n", name, message);
		}
		else
		{
			// A team line reaches only the sender's team.
			if (UserInfo_Of(consoleplayer).GetTeam() != team) return;
			if (flags & 2)
				PrintfEx(4, "\x1c+* (%s\x1c+)%s\x1c+\n", name, message);
			else
				PrintfEx(4, "(%s\x1c!): %s\x1c!\n", name, message);
		}
		if (!gameinfo.chatSound.IsEmpty())
			S_StartUnattachedSound(gameinfo.chatSound.GetText(), 2, 0x20, 1, 0);
	}

	// Savegame names arrive from other nodes: only the last path part is taken, never "..", and
	// the file always lands in this node's savegame folder with the savegame extension.
	void SaveGameCommand(const uint8_t *p)
	{
		const char *file = ReadString(&p);
		const FString description = ReadString(&p);
		// The save this node sent has arrived; from here the game action carries it.
		if (sentsavefile == file)
		{
			sentsavefile = "";
			sentsavetitle = "";
		}
		if (gamestate == GameState_Level)
		{
			FString name = file;
			name.ReplaceCharacters('\\', '/');
			const char *slash = strrchr(name.GetText(), '/');
			FString base = slash != nullptr ? FString(slash + 1) : name;
			if (base.IsEmpty() || strstr(base.GetText(), "..") != nullptr)
			{
				Printf("Savegame name refused: %s\n", file);
				pendingsavefile = "";
			}
			else
			{
				const size_t len = base.Length();
				if (len < 4 || strcasecmp(base.GetText() + len - 4, ".kds") != 0) base += ".kds";
				// The folder is this node's own, taken when the save is written.
				pendingsavefile = base;
				pendingsavetitle = description;
			}
		}
		gameaction = GameAction_SaveGame;
	}

	void CheckAutosave()
	{
		const player_t &me = players[consoleplayer];
		const bool alive = me.mo != nullptr && me.health > 0 && me.playerstate == PST_LIVE;
		if (multiplayer || demoplayback || !alive || G_IntCVar("disableautosave") > 1 ||
		    G_IntCVar("autosavecount") == 0)
			return;
		Net_WriteInt8(NetDoAutosave);
	}

	// Only the arbitrator adds and removes controllers: a controller that could add others, or
	// a player that could add itself, would take the settings over.
	void ControllerCommand(const uint8_t *p, bool add, int player)
	{
		const int who = ReadInt8(&p);
		if (player != Net_Arbitrator || who >= MAXPLAYERS || !playeringame[who]) return;
		players[who].settings_controller = add;
		if (consoleplayer == who || consoleplayer == Net_Arbitrator)
		{
			Printf(add ? "%s has been added to the controller list.\n"
			           : "%s has been removed from the controller list.\n",
			       players[who].UserName.GetText());
		}
	}

	// The warp cheat: the body goes to the spot whatever stands there, which is telefragged. The
	// height 0x8000 (-32768) is what the command sends when none was given: the floor there.
	void WarpCommand(AActor *pawn, const uint8_t *p)
	{
		const double x = ReadInt16(&p);
		const double y = ReadInt16(&p);
		const int z = ReadInt16(&p);
		if (pawn == nullptr || pawn->Level == nullptr) return;
		double height = z;
		if (z == -0x8000)
		{
			const Sector *sector = pawn->Level->PointInSector(x, y);
			height = sector != nullptr ? sector->floorplane.ZatPoint(x, y) : pawn->pos.Z;
		}
		pawn->TeleportMove(DVector3(x, y, height), true);
	}

	void ChangeMapCommand(const uint8_t *p, bool withPosition)
	{
		const int position = withPosition ? ReadInt8(&p) : 0;
		const char *map = ReadString(&p);
		FLevelLocals *level = CurrentLevel;
		if (level == nullptr || !MapExists(map)) return;
		// A map changed to by command is not one the player finished: it is not marked visited
		// and shows no exit text, and its autosave slot is used again.
		level->flags |= 0x40000000u;
		level->flags2 |= 0x40000000u;
		G_ChangeLevel(level, map, position, 0, -1);
	}
} // namespace

namespace
{
	// The commands that read fixed arguments: the whole command is checked to be there first, so
	// the readers below never pass its end. One cut short ends the sender's commands of the tic.
	// The commands that change the game for everyone, taken only from a setting controller; the
	// senders' own nodes refuse them to anyone else before they are sent.
	bool IsSettingCommand(int id)
	{
		switch (id)
		{
		case NetChangeMap:
		case NetChangeMapAt:
		case NetEndGame:
		case NetAddBot:
		case NetKillBots:
		case NetSaveGame:
		case NetDoAutosave:
		case NetSetNextSkill:
		case NetSetFOVAll:
			return true;
		default:
			return false;
		}
	}

	bool IsCheatCommand(int id)
	{
		switch (id)
		{
		case NetWarp:
		case NetKillClass:
		case NetRemoveClass:
		case NetSummon:
		case NetSummonFriend:
		case NetSummonFoe:
		case NetSummonArgs:
		case NetSummonFriendArgs:
		case NetSummonFoeArgs:
		case NetSummonFriendMarked:
			return true;
		default:
			return false;
		}
	}

	void RunSimpleCommand(int id, const uint8_t **stream, const uint8_t *end, int player)
	{
		const uint8_t *p = *stream;
		if (!Net_SkipCommand(id, stream, end)) return;
		player_t *pl = CommandPlayer(player);
		AActor *pawn = pl != nullptr ? AActor::Checked(pl->mo) : nullptr;
		const bool inLevel = gamestate == GameState_Level && CurrentLevel != nullptr;
		// The console cheats that travel as commands of their own are refused here too, as the
		// other cheats are: the sender's node is another machine. Only the sender's node says why.
		if (IsCheatCommand(id) && C_CheatRefusedWhereItRuns(player == consoleplayer)) return;
		switch (id)
		{
		case NetServerCVarChanged:
			ServerCVarChanged(p, player);
			break;
		case NetServerCVarFlag:
			ServerCVarFlag(p, player);
			break;
		case NetChat:
			Chat(p, player);
			break;
		case NetMusicChange:
			S_ChangeMusic(ReadString(&p), 0, true, false, true);
			break;
		case NetCenterPrint:
			StatusBarService->MidPrint(ReadString(&p));
			break;
		case NetWarp:
			if (inLevel) WarpCommand(pawn, p);
			break;
		case NetChangeMap:
			ChangeMapCommand(p, false);
			break;
		case NetChangeMapAt:
			ChangeMapCommand(p, true);
			break;
		case NetKillBots:
			Bot_ExecuteKillBots();
			break;
		case NetKillClass:
			if (inLevel) KillClassCommand(ReadString(&p));
			break;
		case NetRemoveClass:
			if (inLevel) RemoveClassCommand(ReadString(&p));
			break;
		case NetPause:
			if (!inLevel) break;
			// The game's music and sounds hold with it.
			if (paused != 0)
			{
				paused = 0;
				S_ResumeSound(false);
			}
			else
			{
				paused = player + 1;
				S_PauseSound(false, false);
			}
			break;
		case NetSaveGame:
			SaveGameCommand(p);
			break;
		case NetSetFOVAll:
		{
			const float asked = ReadFloat(&p);
			if (!std::isfinite(asked)) break;
			const float fov = player_t::ClampedFOV(asked);
			if (fov != players[consoleplayer].DesiredFOV)
				Printf("FOV%s set to %g\n", consoleplayer == Net_Arbitrator ? " for everyone" : "",
				       double(fov));
			for (int i = 0; i < MAXPLAYERS; i++)
				if (playeringame[i]) players[i].DesiredFOV = fov;
			break;
		}
		case NetSetFOV:
		{
			// A peer's bytes may spell infinity or not a number; the view keeps its angle. The
			// range and the rule that only the arbitrator changes the view while it is forbidden
			// are kept by the sender's node, but another machine's bytes need not keep them.
			const float fov = ReadFloat(&p);
			if (pl == nullptr || !std::isfinite(fov)) break;
			if ((uint32_t(G_IntCVar("dmflags")) & DF_NOFOV) && player != Net_Arbitrator) break;
			pl->DesiredFOV = player_t::ClampedFOV(fov);
			break;
		}
		case NetCenterView:
			if (pl != nullptr) pl->centering = true;
			break;
		case NetCrouch:
			// A player who may not move (the freeze cheat, a body's own freeze, a frozen level,
			// the title map) keeps the stance it has: the request is not kept for later.
			if (inLevel && pawn != nullptr && pl->health > 0 && !(pl->oldbuttons & 4) &&
			    !pl->IsTotallyFrozen())
				pl->crouching = pl->crouchdir < 0 ? 1 : -1;
			break;
		case NetCheckAutosave:
			CheckAutosave();
			break;
		case NetDoAutosave:
			gameaction = GameAction_AutoSave;
			break;
		case NetAddController:
			ControllerCommand(p, true, player);
			break;
		case NetRemoveController:
			ControllerCommand(p, false, player);
			break;
		case NetPitchLimits:
			if (pl != nullptr)
			{
				// The sender's node derives its limits from maxviewpitch; bytes from another
				// machine may ask for more, up to looking behind.
				const int most = player_t::MostViewPitch();
				const int up = ReadInt8(&p);
				const int down = ReadInt8(&p);
				pl->MinPitch = -double(up < most ? up : most);
				pl->MaxPitch = double(down < most ? down : most);
			}
			break;
		case NetConversationReply:
		case NetConversationClose:
		case NetConversationNull:
			if (inLevel) P_ConversationCommand(id, player, &p);
			break;
		case NetRevertCamera:
			if (pl != nullptr) pl->camera = pl->mo;
			break;
		case NetGenericCheat:
		case NetGiveCheat:
		case NetTakeCheat:
		case NetTakeInventory:
		case NetMorph:
		case NetKillCheat:
			Cheat_RunNetCommand(id, p, player);
			break;
		case NetEndGame:
			if (CurrentLevel != nullptr &&
			    (gamestate == GameState_Level || gamestate == GameState_TitleLevel))
				G_ChangeLevel(CurrentLevel, nullptr, 0, 0, -1);
			break;
		case NetSummon:
		case NetSummonFriend:
		case NetSummonFoe:
		case NetSummonArgs:
		case NetSummonFriendArgs:
		case NetSummonFoeArgs:
		case NetSummonFriendMarked:
			if (inLevel) Net_RunSummonCommand(id, p, player);
			break;
		case NetEvent:
			Events_ReceiveNetworkEvent(p, *stream, player);
			break;
		case NetScriptCommand:
			Events_ReceiveNetworkCommand(p, *stream, player);
			break;
		case NetSetNextSkill:
		{
			const int skill = ReadInt32(&p);
			pendingskill = skill >= 0 && skill < G_SkillCount() ? skill : -1;
			break;
		}
		case NetInvUseAll:
			if (inLevel && paused == 0) Net_UseAllItems(pawn);
			break;
		case NetInvUse:
		case NetInvDrop:
		{
			const uint32_t item = uint32_t(ReadInt32(&p));
			if (!inLevel || paused != 0 || pl == nullptr || pl->playerstate == PST_DEAD) break;
			if (id == NetInvUse)
				Net_UseItem(pawn, item);
			else
				Net_DropItem(pawn, item, ReadInt32(&p));
			break;
		}
		case NetSuicide:
			// The rule that forbids suicide is asked here too: the sender's node is another machine.
			if (pl != nullptr && !(uint32_t(G_IntCVar("dmflags2")) & DF2_DISALLOWSUICIDE)) Cheat_Suicide(pl);
			break;
		case NetSprayDecal:
			if (inLevel && pawn != nullptr)
				SprayDecal(pawn, ReadString(&p), false, 0, 172, DVector3(), DVector3());
			break;
		default:
			break;
		}
	}
} // namespace

void Net_ExecuteCommand(int id, const uint8_t **stream, const uint8_t *end, int player)
{
	if (!Net_IsAssignedCommand(id))
	{
		ThrowRecoverableError("Unknown net command: %d", id);
	}
	if (IsSettingCommand(id) && !Net_IsSettingController(player))
	{
		Net_SkipCommand(id, stream, end);
		return;
	}
	switch (id)
	{
	case NetPrint:
	{
		const uint8_t *start = *stream;
		if (Net_SkipCommand(id, stream, end)) Printf("%s", reinterpret_cast<const char *>(start));
		break;
	}
	case NetEndScreenJob:
		G_FinishScreenJob();
		break;
	case NetUserInfoChanged:
		D_ReadUserInfoStrings(player, stream, end, true);
		break;
	case NetAddBot:
	{
		const uint8_t *start = *stream;
		if (Net_SkipCommand(id, stream, end)) Bot_ExecuteAddBot(&start, *stream, player);
		break;
	}
	case NetDemoEnd:
	case NetDropPlayer:
		// Demo bodies only; the demo reader takes them before they come here.
		Net_SkipCommand(id, stream, end);
		break;
	default:
		RunSimpleCommand(id, stream, end, player);
		break;
	case NetRunSpecial:
		RunSpecialCommand(stream, end, player);
		break;
	case NetRunScript:
	case NetRunScriptAlways:
	case NetRunNamedScript:
		RunScriptNetCommand(id, stream, end, player);
		break;
	case NetSlotAddIfAbsent:
	case NetSlotAdd:
	case NetSlotSet:
	case NetSlotSetForPlayer:
		WeaponSlots_NetCommand(id, player, *stream, end);
		break;
	}
}

void Net_RunCommands(int player, int slot)
{
	if (dupfactor <= 0 || gametic % dupfactor != 0) return;
	NetCommandBuffer &buffer = playerstreams[player][slot];
	int size = 0;
	const uint8_t *data = buffer.GetData(&size);
	if (data == nullptr) return;
	// A command may write to this very buffer's slot of a later tic, never to this one, but
	// the bytes are copied so a command that resets the network state cannot pull them away.
	std::vector<uint8_t> bytes(data, data + size);
	const uint8_t *stream = bytes.data();
	const uint8_t *end = stream + size;
	if (!demorecording) buffer.SetData(nullptr, 0);
	while (stream < end)
	{
		const int id = ReadInt8(&stream);
		Net_ExecuteCommand(id, &stream, end, player);
	}
}
