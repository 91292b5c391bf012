// KDEM demos: an IFF file of a header, the players' user info, the game settings, the weapon
// table and a body of every player's net commands and tic commands, tic by tic. Recording and
// playback are called by the tic runner directly.
#include "game/demo.h"

#include <cstdio>
#include <cstring>
#include <zlib.h>

#include "framework/utility/services/statusbarservice.h"

#include "framework/console/cvars.h"
#include "framework/console/dispatch.h"
#include "framework/console/utilitycommands.h"
#include "framework/utility/engineerrors.h"
#include "framework/filesystem/filesystem.h"
#include "game/framedisplay.h"
#include "game/gameflow.h"
#include "framework/utility/systemclock.h"
#include "simulation/records/levellocals.h"
#include "framework/utility/random.h"
#include "game/mainloop.h"
#include "game/netcommands.h"
#include "framework/console/output.h"
#include "framework/utility/paths.h"
#include "simulation/records/player.h"
#include "framework/utility/printf.h"
#include "framework/utility/programargs.h"
#include "game/savegame.h"
#include "simulation/records/usercmd.h"
#include "game/userinfo.h"
#include "simulation/gamedata/weaponslots.h"
#include "presentation/hud/statuspopups.h"

bool stopdemorequest = false;
bool singledemo = false;
bool commandlinedemo = false;
namespace
{
	// The command line's demo ended in an error or was refused.
	bool CommandLineDemoFailed = false;
} // namespace
bool timingdemo = false;

CVAR(Bool, demo_compress, true, CVF_Archive, "compress the body of recorded demos");

namespace
{
	constexpr int DEMOGAMEVERSION = 545;
	constexpr int MINDEMOVERSION = 515;
	constexpr size_t RecordGrowth = 131072;
	// A demo body inflates to this at most: far beyond any real recording (hours of eight
	// players), and small enough that a forged size cannot exhaust memory.
	constexpr uint32_t MaxDemoBody = 256u << 20;
	// Deflate gains about 1000:1 at the very best; a claimed size beyond that cannot be real.
	constexpr uint64_t MaxInflateRatio = 1032;

	constexpr uint32_t MakeId(char a, char b, char c, char d)
	{
		return (uint32_t(uint8_t(a)) << 24) | (uint32_t(uint8_t(b)) << 16) | (uint32_t(uint8_t(c)) << 8) |
		       uint32_t(uint8_t(d));
	}
	constexpr uint32_t FORM_ID = MakeId('F', 'O', 'R', 'M');
	constexpr uint32_t KDEM_ID = MakeId('K', 'D', 'E', 'M');
	constexpr uint32_t KDHD_ID = MakeId('K', 'D', 'H', 'D');
	constexpr uint32_t UINF_ID = MakeId('U', 'I', 'N', 'F');
	constexpr uint32_t NETD_ID = MakeId('N', 'E', 'T', 'D');
	constexpr uint32_t VARS_ID = MakeId('V', 'A', 'R', 'S');
	constexpr uint32_t WEAP_ID = MakeId('W', 'E', 'A', 'P');
	constexpr uint32_t COMP_ID = MakeId('C', 'O', 'M', 'P');
	constexpr uint32_t BODY_ID = MakeId('B', 'O', 'D', 'Y');

	struct FDemoState
	{
		TDynArray<uint8_t> Buffer;
		size_t Cursor = 0;    // next byte to read or write
		size_t BodyStart = 0; // first body byte
		size_t BodyEnd = 0;   // playback: one past the last body byte
		size_t CompPos = 0;   // recording: where the COMP value goes
		size_t FormStart = 0;
		FString Name;
		int32_t Version = 0;
		uint64_t TimingStart = 0;
		bool TimingStarted = false;
		bool CVarsBackedUp = false;
	};
	FDemoState Demo;
	bool EnteringDemoLevel = false;

	void FreeBuffer()
	{
		Demo.Buffer.Clear();
		Demo.Buffer.ShrinkToFit();
	}

	// ---- writing ----

	void Ensure(size_t more)
	{
		const size_t need = Demo.Cursor + more;
		if (need <= Demo.Buffer.Size()) return;
		size_t grown = Demo.Buffer.Size();
		while (grown < need)
			grown += RecordGrowth;
		Demo.Buffer.Resize(unsigned(grown));
	}

	void PutBytes(const void *bytes, size_t n)
	{
		Ensure(n);
		if (n > 0) memcpy(&Demo.Buffer[unsigned(Demo.Cursor)], bytes, n);
		Demo.Cursor += n;
	}
	void PutByte(int value)
	{
		const uint8_t b = uint8_t(value);
		PutBytes(&b, 1);
	}
	void PutLong(uint32_t value)
	{
		const uint8_t b[4] = {uint8_t(value >> 24), uint8_t(value >> 16), uint8_t(value >> 8),
		                      uint8_t(value)};
		PutBytes(b, 4);
	}
	void SetLongAt(size_t at, uint32_t value)
	{
		Demo.Buffer[unsigned(at)] = uint8_t(value >> 24);
		Demo.Buffer[unsigned(at + 1)] = uint8_t(value >> 16);
		Demo.Buffer[unsigned(at + 2)] = uint8_t(value >> 8);
		Demo.Buffer[unsigned(at + 3)] = uint8_t(value);
	}
	void PutString(const char *text)
	{
		PutBytes(text, strlen(text) + 1);
	}

	// Opens a chunk; the returned position is where its length goes.
	size_t StartChunk(uint32_t id)
	{
		PutLong(id);
		const size_t at = Demo.Cursor;
		PutLong(0);
		return at;
	}
	void FinishChunk(size_t lengthAt)
	{
		const size_t length = Demo.Cursor - lengthAt - 4;
		SetLongAt(lengthAt, uint32_t(length));
		if (length & 1) PutByte(0);
	}

	// ---- reading ----

	// Every read of the header goes through this: a cursor and an end, nothing past it.
	struct FReader
	{
		const uint8_t *p;
		const uint8_t *end;

		bool Has(size_t n) const { return size_t(end - p) >= n; }
		uint32_t Long()
		{
			if (!Has(4))
			{
				p = end;
				return 0;
			}
			const uint32_t v = (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
			p += 4;
			return v;
		}
		int Word()
		{
			if (!Has(2))
			{
				p = end;
				return 0;
			}
			const int v = int16_t(uint16_t((p[0] << 8) | p[1]));
			p += 2;
			return v;
		}
		int Byte() { return Has(1) ? *p++ : (p = end, 0); }
		// A zero-terminated text; a text the data does not terminate is cut at the end.
		FString String()
		{
			const uint8_t *start = p;
			while (p < end && *p != 0)
				p++;
			FString text(reinterpret_cast<const char *>(start), size_t(p - start));
			if (p < end) p++;
			return text;
		}
	};

	void EndPlayback()
	{
		if (Demo.CVarsBackedUp)
		{
			C_RestoreCVars();
			Demo.CVarsBackedUp = false;
		}
		FreeBuffer();
		Demo.Cursor = Demo.BodyStart = Demo.BodyEnd = 0;
		// The demo's own weapon table gives way to the game's again.
		BuildWeaponIndexTable();
		demoplayback = false;
		netgame = false;
		multiplayer = false;
		singletic_mode = false;
		for (int i = 1; i < MAXPLAYERS; i++)
			playeringame[i] = false;
		consoleplayer = 0;
		players[0].camera = nullptr;
	}
} // namespace

// ---- recording ----

void G_RecordDemo(const char *name)
{
	userstartedgame = false;
	Demo.Name = name;
	Demo.Name.ReplaceCharacters('\\', '/');
	AddExtensionIfMissing(Demo.Name, ".lmp");
	FreeBuffer();
	Demo.Buffer.Resize(unsigned(RecordGrowth));
	Demo.Cursor = 0;
	// A "stop" given while nothing was recorded is not meant for this recording.
	stopdemorequest = false;
	demorecording = true;
}

void G_WriteDemoHeader(const char *map)
{
	FLevelLocals *level = G_PrimaryLevel();
	const FString mapname = map != nullptr ? FString(map) : level->MapName;
	Demo.Cursor = 0;
	PutLong(FORM_ID);
	PutLong(0);
	PutLong(KDEM_ID);
	size_t chunk = StartChunk(KDHD_ID);
	PutByte(DEMOGAMEVERSION >> 8);
	PutByte(DEMOGAMEVERSION & 0xff);
	PutByte(MINDEMOVERSION >> 8);
	PutByte(MINDEMOVERSION & 0xff);
	PutString(mapname.GetText());
	PutLong(rngseed);
	PutByte(consoleplayer);
	FinishChunk(chunk);
	for (int i = 0; i < MAXPLAYERS; i++)
	{
		if (!playeringame[i]) continue;
		chunk = StartChunk(UINF_ID);
		PutByte(i);
		PutString(UserInfo_BuildString(i, false).GetText());
		FinishChunk(chunk);
	}
	if (multiplayer) FinishChunk(StartChunk(NETD_ID));
	chunk = StartChunk(VARS_ID);
	PutString(C_BuildCVarInfoString(CVF_ServerInfo | CVF_DemoSave, false).GetText());
	FinishChunk(chunk);
	chunk = StartChunk(WEAP_ID);
	TDynArray<uint8_t> table;
	WriteWeaponIndexTable(table);
	PutBytes(table.Data(), table.Size());
	FinishChunk(chunk);
	chunk = StartChunk(COMP_ID);
	Demo.CompPos = Demo.Cursor;
	PutLong(0);
	FinishChunk(chunk);
	PutLong(BODY_ID);
	PutLong(0);
	Demo.BodyStart = Demo.Cursor;
}

void G_WriteDemoTic(TicCmd *newcmd, int player, int slot)
{
	if (stopdemorequest)
	{
		G_CheckDemoStatus();
		if (!netgame) gameaction = GameAction_FullConsole;
		return;
	}
	NetCommandBuffer &commands = playerstreams[player][slot];
	int size = 0;
	const uint8_t *bytes = commands.GetData(&size);
	if (bytes != nullptr && size > 0 && dupfactor > 0 && gametic % dupfactor == 0)
	{
		PutBytes(bytes, size_t(size));
		commands.SetData(nullptr, 0);
	}
	uint8_t packed[64];
	uint8_t *out = packed;
	WriteUserCmd(newcmd->ucmd, &players[player].cmd.ucmd, &out);
	PutBytes(packed, size_t(out - packed));
}

void G_EndDemoForNewGame()
{
	if (!demoplayback) return;
	EndPlayback();
	timingdemo = false;
	Demo.TimingStarted = false;
	// The game that follows is the console's: its errors are not the demo's.
	commandlinedemo = false;
	UserInfo_SetupAll();
}

bool G_CheckDemoStatus()
{
	if (!demorecording) UserInfo_SetupAll();
	if (demoplayback)
	{
		const bool timed = timingdemo;
		const uint64_t elapsed = Demo.TimingStarted ? I_ClockNanoseconds() - Demo.TimingStart : 0;
		const uint64_t realtics = elapsed * 35 / 1000000000;
		EndPlayback();
		timingdemo = false;
		Demo.TimingStarted = false;
		// The bar may have shown another of the demo's players; the game left is player 0's.
		StatusBarService->CallAttachToPlayer(0);
		if (timed)
		{
			// A timed run ends the program: its figure is what was asked for, not an error. A run
			// too short to measure reports 0 fps rather than dividing by zero.
			// The rate from the exact time: a short run on a fast machine takes less than a tic.
			const double fps = elapsed > 0 ? double(gametic) / (double(elapsed) / 1e9) : 0.0;
			Printf("timed %i gametics in %i realtics (%.1f fps)\n", gametic, int(realtics), fps);
			throw CExitEvent(CommandLineDemoFailed ? 1 : 0);
		}
		if (CommandLineDemoFailed) throw CExitEvent(1);
		// From here on the program is the console's: its later errors are not the demo's.
		commandlinedemo = false;
		if (singledemo)
		{
			Printf("Demo ended.\n");
			gameaction = GameAction_FullConsole;
			return false;
		}
		D_RequestPageAdvance();
		return true;
	}
	if (!demorecording) return false;

	PutByte(NetDemoEnd);
	size_t bodyLength = Demo.Cursor - Demo.BodyStart;
	if (*demo_compress && bodyLength > 0)
	{
		uLongf outlen = uLongf(bodyLength + bodyLength / 100 + 12);
		TDynArray<uint8_t> packed;
		packed.Resize(unsigned(outlen));
		const int r =
		    compress2(packed.Data(), &outlen, &Demo.Buffer[unsigned(Demo.BodyStart)], uLong(bodyLength), 9);
		if (r == Z_OK && size_t(outlen) < bodyLength)
		{
			SetLongAt(Demo.CompPos, uint32_t(bodyLength));
			Demo.Cursor = Demo.BodyStart;
			PutBytes(packed.Data(), size_t(outlen));
			bodyLength = outlen;
		}
	}
	SetLongAt(Demo.BodyStart - 4, uint32_t(bodyLength));
	if (bodyLength & 1) PutByte(0);
	SetLongAt(4, uint32_t(Demo.Cursor - 8));

	bool saved = false;
	if (FILE *f = fopen(Demo.Name.GetText(), "wb"))
	{
		saved = fwrite(Demo.Buffer.Data(), 1, Demo.Cursor, f) == Demo.Cursor;
		saved = (fclose(f) == 0) && saved;
		if (!saved) remove(Demo.Name.GetText());
	}
	Printf(saved ? "Demo %s recorded\n" : "Demo %s could not be saved\n", Demo.Name.GetText());
	FreeBuffer();
	Demo.Cursor = 0;
	demorecording = false;
	stopdemorequest = false;
	return false;
}

// ---- playback ----

void G_DeferedPlayDemo(const char *name)
{
	Demo.Name = name;
	gameaction = gameaction == GameAction_LoadGame ? GameAction_LoadGamePlayDemo : GameAction_PlayDemo;
}

void G_TimeDemo(const char *name)
{
	if (ProgramArgs.FindOption("-nodraw") > 0) nodrawers = true;
	if (ProgramArgs.FindOption("-noblit") > 0) noblit = true;
	timingdemo = true;
	singletic_mode = true;
	G_DeferedPlayDemo(name);
}

bool G_ReadDemoHeader(FString &mapname)
{
	demoplayback = true;
	for (bool &ingame : playeringame)
		ingame = false;
	FReader r{Demo.Buffer.Data(), Demo.Buffer.Data() + Demo.Buffer.Size()};
	r.Long(); // FORM
	const uint32_t formLength = r.Long();
	// The FORM length names the end; a file shorter than it says ends where it ends.
	const uint64_t formEnd = 8 + ((uint64_t(formLength) + 1) & ~uint64_t(1));
	if (formEnd < Demo.Buffer.Size()) r.end = Demo.Buffer.Data() + formEnd;
	if (r.Long() != KDEM_ID)
	{
		Printf("Not a Tarvex demo file!\n");
		return true;
	}
	if (!r.Has(1))
	{
		Printf("Demo has no header!\n");
		return true;
	}
	bool headerSeen = false;
	int numPlayers = 0;
	uint32_t uncompressed = 0;
	while (r.Has(8))
	{
		const uint32_t id = r.Long();
		const uint32_t length = r.Long();
		const uint64_t padded = (uint64_t(length) + 1) & ~uint64_t(1);
		if (padded > uint64_t(r.end - r.p))
		{
			// Only the body's pad byte may be missing: the last odd byte of a file cut short
			// after its body would otherwise be refused although everything is there.
			if (!(id == BODY_ID && length <= uint64_t(r.end - r.p)))
			{
				Printf("Demo is mangled!\n");
				return true;
			}
		}
		FReader chunk{r.p, r.p + length};
		const uint8_t *next = r.p + std::min<uint64_t>(padded, uint64_t(r.end - r.p));
		switch (id)
		{
		case KDHD_ID:
		{
			Demo.Version = chunk.Word();
			ST_PlayingDemoVersion = Demo.Version;
			if (Demo.Version < DEMOGAMEVERSION) Printf("Demo requires an older version of Tarvex!\n");
			if (chunk.Word() > DEMOGAMEVERSION)
			{
				Printf("Demo requires a newer version of Tarvex!\n");
				return true;
			}
			if (Demo.Version > 537)
			{
				mapname = chunk.String();
			}
			else
			{
				char name[9] = {};
				for (int i = 0; i < 8 && chunk.Has(1); i++)
					name[i] = char(chunk.Byte());
				mapname = name;
			}
			rngseed = chunk.Long();
			if (!mapname.IsEmpty()) FNamedRNG::ReseedAll();
			// A player number from the file indexes the eight slots.
			const int console = chunk.Byte();
			if (console >= MAXPLAYERS)
			{
				Printf("Demo is mangled!\n");
				return true;
			}
			consoleplayer = console;
			headerSeen = true;
			break;
		}
		case UINF_ID:
		{
			const int player = chunk.Byte();
			if (player >= MAXPLAYERS) break;
			if (!playeringame[player]) numPlayers++;
			playeringame[player] = true;
			const FString text = chunk.String();
			UserInfo_ReadString(player, text.GetText(), false);
			break;
		}
		case NETD_ID:
			multiplayer = true;
			break;
		case VARS_ID:
		{
			const FString text = chunk.String();
			C_ApplySettingsText(text.GetText(), CVF_ServerInfo | CVF_DemoSave);
			break;
		}
		case WEAP_ID:
		{
			const uint8_t *p = chunk.p;
			ReadWeaponIndexTable(p, chunk.end);
			break;
		}
		case COMP_ID:
			uncompressed = chunk.Long();
			break;
		case BODY_ID:
		{
			if (!headerSeen)
			{
				Printf("Demo has no header!\n");
				return true;
			}
			if (numPlayers == 0)
			{
				Printf("Demo has no players!\n");
				return true;
			}
			if (numPlayers > 1) netgame = multiplayer = true;
			const size_t start = size_t(chunk.p - Demo.Buffer.Data());
			if (uncompressed != 0)
			{
				if (uncompressed > MaxDemoBody ||
				    uint64_t(uncompressed) > uint64_t(length) * MaxInflateRatio + 64)
				{
					Printf("Could not decompress demo! %s\n", "body size out of range");
					return true;
				}
				TDynArray<uint8_t> body;
				body.Resize(uncompressed);
				uLongf outlen = uncompressed;
				const int err = uncompress(body.Data(), &outlen, chunk.p, uLong(length));
				if (err != Z_OK || outlen != uncompressed)
				{
					Printf("Could not decompress demo! %s\n",
					       err != Z_OK ? ZLibErrorString(err).GetText() : "size mismatch");
					return true;
				}
				Demo.Buffer = std::move(body);
				Demo.BodyStart = Demo.Cursor = 0;
				Demo.BodyEnd = uncompressed;
			}
			else
			{
				Demo.BodyStart = Demo.Cursor = start;
				Demo.BodyEnd = start + length;
			}
			return false;
		}
		default:
			break;
		}
		r.p = next;
	}
	if (!headerSeen)
		Printf("Demo has no header!\n");
	else if (numPlayers > 0)
		Printf("Demo has no BODY chunk!\n");
	else
		Printf("Demo has no players!\n");
	return true;
}

void G_DoPlayDemo()
{
	gameaction = GameAction_None;
	// A lump of an archive with folders goes by its path, a lump of a WAD by its own name.
	const int lump = fileSystem.CheckNumForFullName(Demo.Name.GetText(), true);
	if (lump >= 0)
	{
		FileData data = fileSystem.ReadFile(lump);
		G_SetDemoBytes(static_cast<const uint8_t *>(data.data()), data.size());
	}
	else
	{
		FString path = Demo.Name;
		path.ReplaceCharacters('\\', '/');
		AddExtensionIfMissing(path, ".lmp");
		FILE *f = fopen(path.GetText(), "rb");
		if (f == nullptr) ThrowRecoverableError("Unable to open demo '%s'", path.GetText());
		fseek(f, 0, SEEK_END);
		const long size = ftell(f);
		fseek(f, 0, SEEK_SET);
		bool ok = size >= 0 && size <= long(MaxDemoBody);
		if (ok)
		{
			Demo.Buffer.Resize(unsigned(size));
			ok = size == 0 || fread(Demo.Buffer.Data(), 1, size_t(size), f) == size_t(size);
		}
		fclose(f);
		if (!ok)
		{
			FreeBuffer();
			ThrowRecoverableError("Unable to read demo '%s'", path.GetText());
		}
	}
	if (singledemo) Printf("Playing demo %s\n", Demo.Name.GetText());
	G_StartDemoPlayback();
}

void G_SetDemoBytes(const uint8_t *bytes, size_t size)
{
	Demo.Buffer.Resize(unsigned(size));
	if (size > 0) memcpy(Demo.Buffer.Data(), bytes, size);
}

bool G_EnteringDemoLevel()
{
	return EnteringDemoLevel;
}

void G_StartDemoPlayback()
{
	C_BackupCVars();
	Demo.CVarsBackedUp = true;
	if (Demo.Buffer.Size() < 4 || memcmp(Demo.Buffer.Data(), "FORM", 4) != 0)
	{
		C_ForgetCVarBackup();
		Demo.CVarsBackedUp = false;
		FreeBuffer();
		demoplayback = false;
		if (singledemo) ThrowRecoverableError("Cannot play non-Tarvex demos.\n");
		return;
	}
	FString mapname;
	if (G_ReadDemoHeader(mapname))
	{
		EndPlayback();
		playeringame[consoleplayer] = true;
		// The reason has been printed; a timed or named run has nothing left to do.
		if (commandlinedemo) throw CExitEvent(1);
		return;
	}
	if (!mapname.IsEmpty())
	{
		EnteringDemoLevel = true;
		try
		{
			G_BeginNewGame(mapname.GetText(), false);
		}
		catch (...)
		{
			EnteringDemoLevel = false;
			throw;
		}
		EnteringDemoLevel = false;
	}
	else if (G_PrimaryLevel()->sectors.Size() == 0)
	{
		EndPlayback();
		playeringame[consoleplayer] = true;
		ThrowRecoverableError("Cannot play demo without its savegame\n");
	}
	C_HideConsole();
	userstartedgame = false;
	demoplayback = true;
	if (timingdemo)
	{
		Demo.TimingStart = I_ClockNanoseconds();
		Demo.TimingStarted = true;
	}
}

void G_DemoFailed()
{
	if (!commandlinedemo) return;
	CommandLineDemoFailed = true;
	// A playing demo ends through its status check, which reports a timed run first.
	if (!demoplayback) throw CExitEvent(1);
}

void G_ReadDemoTic(UserCmd *cmd, int player)
{
	for (;;)
	{
		if (!demorecording && Demo.Cursor >= Demo.BodyEnd)
		{
			G_CheckDemoStatus();
			return;
		}
		const uint8_t *base = Demo.Buffer.Data();
		const uint8_t *p = base + Demo.Cursor;
		const uint8_t *end = base + Demo.BodyEnd;
		const int id = *p++;
		switch (id)
		{
		case UserCmdMarker_Packed:
		{
			// A packed command cut off by the end of the body ends the demo.
			if (PackedUserCmdSize(p, int(end - p)) == 0)
			{
				G_CheckDemoStatus();
				return;
			}
			UnpackUserCmd(*cmd, cmd, &p);
			Demo.Cursor = size_t(p - base);
			return;
		}
		case UserCmdMarker_Same:
			Demo.Cursor = size_t(p - base);
			return;
		case NetDemoEnd:
			G_CheckDemoStatus();
			return;
		case NetDropPlayer:
		{
			const int who = p < end ? *p++ : MAXPLAYERS;
			Demo.Cursor = size_t(p - base);
			if (who < MAXPLAYERS) playeringame[who] = false;
			break;
		}
		default:
			Demo.Cursor = size_t(p - base);
			Net_ExecuteCommand(id, &p, end, player);
			// The command may have ended the demo and released the buffer.
			if (!demoplayback) return;
			Demo.Cursor = size_t(p - Demo.Buffer.Data());
			break;
		}
	}
}

// ---- console commands ----

CCMD(stop)
{
	stopdemorequest = true;
}

namespace
{
	// A demo replaces the game under way: a net game goes on on the other nodes without this one,
	// and a recording would take in the playback.
	bool DemoPlaybackRefused()
	{
		if (netgame)
		{
			Printf("End your current netgame first!\n");
			return true;
		}
		// The recording keeps its name and goes on; the user ends it first.
		if (demorecording)
		{
			Printf("End your current demo first!\n");
			return true;
		}
		return false;
	}
} // namespace

UNSAFE_CCMD(playdemo)
{
	if (DemoPlaybackRefused()) return;
	if (argv.argc() > 1)
	{
		G_DeferedPlayDemo(argv[1]);
		singledemo = true;
	}
}

UNSAFE_CCMD(timedemo)
{
	if (DemoPlaybackRefused()) return;
	if (argv.argc() > 1)
	{
		G_TimeDemo(argv[1]);
		singledemo = true;
	}
}
