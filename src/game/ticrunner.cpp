// NetUpdate and TryRunTics, the consistency check of the game ticker, and the engine's own game
// tic. A single-player game is a network game of one node whose packets loop back (netgame.cpp),
// so nodetics[0] advances exactly as a remote node's would.
#include "game/ticrunner.h"

#include <chrono>
#include <cmath>
#include <cstring>

#include "framework/console/cvars.h"
#include "framework/console/dispatch.h"
#include "framework/scriptruntime/objects/collector.h"
#include "game/framedisplay.h"
#include "game/demo.h"
#include "game/gameflow.h"
#include "game/internal/gameprediction.h"
#include "simulation/actors/prediction.h"
#include "framework/platform/eventqueue.h"
#include "framework/platform/input.h"
#include "framework/utility/systemclock.h"
#include "framework/utility/random.h"
#include "game/mainloop.h"
#include "game/netcommands.h"
#include "game/netgame.h"
#include "framework/console/output.h"
#include "simulation/records/player.h"
#include "framework/utility/printf.h"
#include "framework/utility/services/menuservice.h"
#include "game/ticcmdbuilder.h"
#include "framework/music/musicplayer.h"
#include "simulation/gamesound/doomsoundengine.h"
#include "simulation/records/actor.h"
#include "presentation/renderview/viewsetup.h"

CVAR(Bool, r_ticstability, true, CVF_Archive | CVF_GlobalConfig,
     "when no tic is due, wait as long as the last game tic took");
CUSTOM_CVAR(Int, net_extratic, 0, CVF_ServerInfo | CVF_NotSaved, "how far back packets start (0 to 2)")
{
	if (self < 0)
		self = 0;
	else if (self > 2)
		self = 2;
}
CVAR(Bool, net_ticbalance, false, CVF_ServerInfo | CVF_NotSaved,
     "peer to peer: lead the arbitrator by the delay");
EXTERN_CVAR(Bool, cl_capfps);

int32_t localtic = 0;
int32_t dupfactor = 0;
int32_t lastnetupdatetic = 0;
int32_t skipcount = 0;
int32_t runnertic = 0, prevrunnertic = 0;
int64_t lastadvancetic = 0;
bool stalled = false;
int64_t ticstartus = 0, lastticus = 0;
int32_t arbitratortics = 0, prevnodetics = 0, delaybalance = 0;
int32_t aheadflags[4];
TicCmd localring[LOCALCMDTICS];
int16_t consistencytable[8][36];
bool outsidepause = false;

EXTERN_CVAR(Float, turbo);

namespace
{
	// Set by a level's entry until the pass that runs the level's first tic has run it.
	bool LevelStartPending = false;
} // namespace

void D_MarkLevelStart()
{
	LevelStartPending = true;
}

namespace
{
	int64_t SteadyMicroseconds()
	{
		using namespace std::chrono;
		return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
	}

	double TicRate()
	{
		return double(GameTicRate);
	}

	void Predict()
	{
		G_PredictConsolePlayer();
	}

	void UnPredict()
	{
		P_UnPredictPlayer();
	}

	// The console's and the menus' tic while the game waits: they go on at the clock's pace when
	// the game cannot.
	void WaitingTic()
	{
		C_Ticker();
		MenuService->Ticker();
		UnPredict();
		Predict();
	}

	// The smallest nodetics of the active nodes, 2147483647 when there is none.
	int64_t LowestNodeTic()
	{
		int64_t lowest = 2147483647;
		for (int i = 0; i < doomcom.numnodes; i++)
		{
			if (nodeactive[i] && nodetics[i] < lowest) lowest = nodetics[i];
		}
		return lowest;
	}

	// Angles and positions become integers through 64 bits and wrap to 32; a value that is not
	// finite counts as 0, so no conversion of a broken body is undefined.
	uint32_t RoundToWrapped32(double v)
	{
		if (!std::isfinite(v)) return 0;
		return uint32_t(int64_t(std::fmod(std::nearbyint(v), 4294967296.0)));
	}

	uint32_t TruncToWrapped32(double v)
	{
		if (!std::isfinite(v)) return 0;
		return uint32_t(int64_t(std::fmod(std::trunc(v), 4294967296.0)));
	}

	FNamedRNG *SeedGenerators[4];
} // namespace

bool TicRunner_WaitMode()
{
	// A world that holds draws the same picture every frame: unless a menu moves over it, frames
	// between tics only spend the machine.
	return *cl_capfps || outsidepause || (FreezeInterpolation && !MenuService->WantsAnimation()) ||
	       !D_HasRenderDevice();
}

// ---- the consistency check ----

uint32_t G_ConsistencySeed()
{
	static const char *const names[4] = {"SpawnActor", "ACS", "Chase", "ActorTakeDamage"};
	uint32_t seed = 0;
	for (int i = 0; i < 4; i++)
	{
		if (SeedGenerators[i] == nullptr) SeedGenerators[i] = FNamedRNG::FindOrCreate(names[i]);
		seed += SeedGenerators[i]->state[0] + SeedGenerators[i]->state[2];
	}
	return seed;
}

int16_t G_ConsistencyValue(const player_t &player, uint32_t seed)
{
	const AActor *mo = player.mo;
	if (mo == nullptr) return int16_t(uint16_t(seed));
	const double toBam = 4294967296.0 / 360.0;
	const uint32_t pitch = RoundToWrapped32(mo->pitch * toBam);
	const uint32_t angle = RoundToWrapped32(mo->angle * toBam);
	const uint32_t position = TruncToWrapped32((mo->pos.Y + mo->pos.X + mo->pos.Z) * 257.0);
	const uint32_t sum = (pitch + angle + seed + position) ^ uint32_t(player.health);
	return int16_t(uint16_t(sum));
}

void G_TakePlayerCommands(uint32_t seed)
{
	if (dupfactor <= 0) return;
	const int slot = (gametic / dupfactor) % BACKUPTICS;
	const bool groupStart = gametic % dupfactor == 0;
	for (int i = 0; i < MAXPLAYERS; i++)
	{
		if (!playeringame[i]) continue;
		player_t &player = players[i];
		if (groupStart) Net_RunCommands(i, slot);
		// Before the player's command is replaced: the recording stores this tic's command as a
		// change from the last one.
		if (demorecording) G_WriteDemoTic(&playercmds[i][slot], i, slot);
		player.oldbuttons = player.cmd.ucmd.buttons;
		if (demoplayback)
			G_ReadDemoTic(&player.cmd.ucmd, i);
		else
			player.cmd = playercmds[i][slot];
		// Each player is looked at once every 256 tics.
		if (multiplayer && turbo != nullptr && float(*turbo) > 100.f && player.cmd.ucmd.forwardmove > 12800 &&
		    (gametic & 31) == 0 && ((gametic >> 5) & 7) == i)
		{
			Printf("%s is turbo!\n", player.UserName.GetText());
		}
		if (!netgame) continue;
		// A bot's commands are built on every node alike and carry no check value: comparing
		// them would mark every bot out of sync for the whole game. A bot whose record is being
		// destroyed is dropped from its player here, and the player is checked again.
		if (player.Bot != nullptr && player.Bot->IsDestroyed()) player.Bot = nullptr;
		if (player.Bot != nullptr || demoplayback || !groupStart) continue;
		// The values of the first 36 transmitted tics were never computed by anyone.
		if (int64_t(gametic) > int64_t(dupfactor) * 36 && consistencytable[i][slot] != player.cmd.consistency)
		{
			player.inconsistent = gametic - dupfactor * 36;
		}
		consistencytable[i][slot] = G_ConsistencyValue(player, seed);
	}
}

void D_RunEngineTic()
{
	G_TakePlayerCommands(G_ConsistencySeed());
	C_RunDelayedCommands();
}

// ---- the runner ----

void NetUpdate()
{
	GC::UpdateAllocationHistory();
	if (dupfactor <= 0) return;

	const int32_t now = I_TicCount(TicRate());
	int32_t newtics = now - lastnetupdatetic;
	lastnetupdatetic = now;
	if (newtics <= 0)
	{
		Net_ReceivePackets();
		return;
	}
	if (skipcount > newtics)
	{
		skipcount -= newtics;
		newtics = 0;
	}
	else
	{
		newtics -= skipcount;
		skipcount = 0;
	}

	int built = 0;
	for (int i = 0; i < newtics; i++)
	{
		// Input keeps being drained while building waits for the game to catch up.
		I_PumpInput();
		D_ProcessEvents();
		if (outsidepause || (localtic - gametic) / dupfactor > 16) break;
		G_BuildLocalTicCmd(&localring[localtic % LOCALCMDTICS]);
		localtic++;
		built++;
		if (dupfactor == 1 || localtic == 0)
		{
			Net_NewOutTic();
		}
		else if (localtic % dupfactor != 0)
		{
			// Inside a dup group every slot carries the buttons pressed in any of its tics.
			for (int j = localtic - 2; j >= localtic - (localtic % dupfactor); j--)
				localring[j % LOCALCMDTICS].ucmd.buttons |= localring[(j + 1) % LOCALCMDTICS].ucmd.buttons;
		}
		else
		{
			// The group's last tic joins the buttons too: a press held only in that tic would
			// otherwise never reach the group's command, which is the first slot's.
			for (int j = localtic - 2; j >= localtic - dupfactor; j--)
				localring[j % LOCALCMDTICS].ucmd.buttons |= localring[(j + 1) % LOCALCMDTICS].ucmd.buttons;
			int32_t sums[6] = {};
			for (int j = localtic - dupfactor; j < localtic; j++)
			{
				const UserCmd &u = localring[j % LOCALCMDTICS].ucmd;
				const int16_t values[6] = {u.pitch, u.yaw, u.roll, u.forwardmove, u.sidemove, u.upmove};
				for (int k = 0; k < 6; k++)
					sums[k] += values[k];
			}
			for (int j = localtic - dupfactor; j < localtic; j++)
			{
				UserCmd &u = localring[j % LOCALCMDTICS].ucmd;
				int16_t *fields[6] = {&u.pitch, &u.yaw, &u.roll, &u.forwardmove, &u.sidemove, &u.upmove};
				for (int k = 0; k < 6; k++)
					*fields[k] = int16_t(sums[k] / dupfactor);
			}
			Net_NewOutTic();
		}
	}

	if (singletic_mode) return;
	if (demoplayback)
	{
		nodetics[0] = sendfrom[0] = localtic / dupfactor;
		return;
	}

	const bool resendonly = localtic / dupfactor == (localtic - built) / dupfactor;
	Net_SendTicPackets(resendonly);
	Net_ReceivePackets();

	if (resendonly || consoleplayer == Net_Arbitrator) return;
	// Pacing against the arbitrator: peer to peer from its own delivered tics, through a packet
	// server from the lowest tic it reported in its last packet.
	if (netmode == 0)
	{
		int32_t extra = 0;
		const int arbitratorNode = playernode[Net_Arbitrator];
		if (*net_ticbalance)
		{
			int32_t nodeavg = 0, arbavg = 0;
			for (int k = 0; k < BACKUPTICS; k++)
			{
				nodeavg += nodedelay[0][k];
				arbavg += nodedelay[arbitratorNode][k];
			}
			nodeavg /= BACKUPTICS;
			arbavg /= BACKUPTICS;
			if (nodeavg < arbavg)
			{
				delaybalance = (nodeavg + arbavg) / 2;
			}
			else if (nodeavg > arbavg + 2 && delaybalance > 0)
			{
				delaybalance--;
			}
			extra = delaybalance;
		}
		arbitratortics = nodetics[arbitratorNode] + extra;
	}
	if (nodetics[0] <= arbitratortics)
	{
		lastnetupdatetic--;
		if (debugfile != nullptr) fprintf(debugfile, "-");
	}
	aheadflags[(localtic / dupfactor) & 3] =
	    netmode == 1 ? prevnodetics - arbitratortics > 3 : prevnodetics > arbitratortics;
	if (aheadflags[0] && aheadflags[1] && aheadflags[2] && aheadflags[3])
	{
		skipcount = 1;
		if (debugfile != nullptr) fprintf(debugfile, "+");
	}
	prevnodetics = nodetics[0];
}

void Net_KeepAliveDuringFrame()
{
	NetUpdate();
}

void TryRunTics()
{
	TryRunTics(G_RunTic);
}

void TryRunTics(void (*runTic)())
{
	const bool wait = TicRunner_WaitMode();
	runnertic = wait ? I_WaitForNextTic(prevrunnertic, TicRate()) : I_TicCount(TicRate());
	const int32_t realtics = runnertic - prevrunnertic;
	prevrunnertic = runnertic;

	NetUpdate();
	if (outsidepause) return;

	const int64_t dup = dupfactor > 0 ? dupfactor : 1;
	int64_t lowtic = LowestNodeTic();
	const int64_t availabletics = dup <= 1 ? lowtic - gametic : lowtic - gametic / dup;
	int64_t counts;
	if (realtics < availabletics - 1)
		counts = realtics + 1;
	else if (realtics < availabletics)
		counts = realtics;
	else
		counts = availabletics;

	if (counts == 0 && !wait)
	{
		if (*r_ticstability)
		{
			const int64_t start = SteadyMicroseconds();
			while (SteadyMicroseconds() - start <= lastticus)
			{
			}
		}
		if (I_TicCount(TicRate()) - lastadvancetic > 104) Net_CheckStall(0);
		if (realtics > 0) WaitingTic();
		return;
	}
	if (counts < 1) counts = 1;
	if (debugfile != nullptr)
		fprintf(debugfile, "=======real: %i  avail: %lli  game: %lli\n", realtics, (long long)availabletics,
		        (long long)counts);

	while (lowtic < gametic + counts)
	{
		NetUpdate();
		lowtic = LowestNodeTic() * dup;
		if (lowtic < gametic) ThrowRecoverableError("TryRunTics: lowtic < gametic");
		if (I_TicCount(TicRate()) - lastadvancetic > 104) Net_CheckStall(int(counts));
		if (lowtic < gametic + counts)
		{
			// In wait mode the wait for the other nodes sleeps to the next clock tic too.
			if (wait)
				I_WaitForNextTic(runnertic, TicRate());
			else
				I_MarkFrameStart();
		}
		if (I_TicCount(TicRate()) > runnertic)
		{
			WaitingTic();
			return;
		}
	}

	stalled = false;
	for (player_t &player : players)
		player.waiting = false;
	lastadvancetic = I_TicCount(TicRate());
	UnPredict();

	for (int64_t i = 0; i < counts; i++)
	{
		ticstartus = SteadyMicroseconds();
		if (gametic > lowtic) ThrowRecoverableError("gametic>lowtic");
		if (page_advance_requested) D_AdvancePageCycle();
		if (debugfile != nullptr) fprintf(debugfile, "run tic %d\n", gametic);
		C_Ticker();
		runTic();
		gametic++;
		NetUpdate();
		const int64_t elapsed = SteadyMicroseconds() - ticstartus;
		lastticus = elapsed < 1000000 ? elapsed : 1000000;
		// The load counts as game time, so the tics it took are caught up as ever: after the
		// level's first tic, though, its picture comes first. The tic commands are built by the
		// clock as before and the console's waits count game tics, so a scripted run meets the
		// same tics; a run without a window, which shows no frame, keeps its passes as they were.
		if (LevelStartPending)
		{
			LevelStartPending = false;
			if (D_HasRenderDevice()) break;
		}
	}
	Predict();
	S_UpdateSoundsForConsolePlayer();
	S_UpdateMusic();
}

namespace
{
	// The mean of a node's delay samples, in milliseconds: each sample counts transmitted tics,
	// each of dupfactor game tics of 28 milliseconds.
	int32_t NodeDelay(int node)
	{
		if (node < 0 || node >= MAXNETNODES) return 0;
		int32_t sum = 0;
		for (int k = 0; k < BACKUPTICS; k++)
			sum += nodedelay[node][k];
		return sum / BACKUPTICS * dupfactor * 28;
	}
} // namespace

int32_t GetLatency(int32_t *localdelay, int32_t *arbitratordelay)
{
	*localdelay = NodeDelay(0);
	*arbitratordelay = NodeDelay(playernode[Net_Arbitrator]);
	const int32_t m = *localdelay > *arbitratordelay ? *localdelay : *arbitratordelay;
	if (m >= 476 * dupfactor) return 3;
	if (m > 400) return 2;
	if (m > 200) return 1;
	return 0;
}

int32_t GetPlayerDelay(int player)
{
	return player >= 0 && player < 8 ? NodeDelay(playernode[player]) : 0;
}
