// The game-rule CVars (the deathmatch and compatibility flag words with their named bits, the
// compatibility presets, the frag and time limits) and the switches of the main unit that the
// start-up, the main loop and the frame display read. The rule words' callbacks reach the sky,
// the net command stream, the automap, the players' views and the level.
#include "framework/console/cvars.h"
#include "framework/platform/framebuffer.h"
#include "game/gameinput.h"
#include "framework/utility/systemclock.h"
#include "simulation/records/levellocals.h"
#include "framework/utility/printf.h"
#include "framework/utility/services/gamesessionservice.h"
#include "framework/utility/services/statusbarservice.h"
#include "simulation/records/dmflags.h"
#include "game/gameflow.h"
#include "framework/console/dispatch.h"
#include "simulation/records/player.h"
#include "simulation/records/gameglobals.h"
#include "simulation/world/levelsky.h"
#include "simulation/records/compatflags.h"
#include "simulation/records/polyobj.h"
#include "framework/utility/services/netcommandservice.h"
#include "game/cheatgate.h"
#include "game/cheats.h"
#include "game/netcommands.h"
#include "game/ticcmdbuilder.h"
#include "game/userinfo.h"
#include "framework/utility/stringtable.h"

// ---- the rule words ----

// The free-look rules decide whether a short sky is stretched. Forbidding free look levels every
// view, and forbidding field-of-view changes gives everyone the arbitrator's; both go through the
// net command stream, so that every node applies them at the same tic.
CUSTOM_CVAR(Int, dmflags, 0, CVF_ServerInfo | CVF_NoInitCall, "deathmatch rule flags")
{
	R_InitSkyMap(CurrentLevel);
	if (self & DF_NOFREELOOK) Net_WriteInt8(NetCenterView);
	if ((self & DF_NOFOV) && consoleplayer == Net_Arbitrator && consoleplayer >= 0 &&
	    consoleplayer < MAXPLAYERS)
	{
		const float fov = players[consoleplayer].DesiredFOV;
		Net_WriteInt8(NetSetFOVAll);
		Net_WriteFloat(fov != 0.f ? fov : 90.f);
	}
}
// A rule that forbids the automap closes it, one that forbids spying gives every player their own
// view back, and one that takes the chase camera away turns it off where cheats are refused.
CUSTOM_CVAR(Int, dmflags2, 0, CVF_ServerInfo | CVF_NoInitCall, "more deathmatch rule flags")
{
	if (self & DF2_NOAUTOMAP) StatusBarService->DeactivateAutomap();
	if (self & DF2_DISALLOWSPYING) G_EndForbiddenSpying();
	if ((self & DF2_CHASECAM) || !C_CheatsRefusedByTheRules()) return;
	for (int i = 0; i < MAXPLAYERS; i++)
		if (playeringame[i] && (players[i].cheats & CF_CHASECAM)) Cheat_Execute(&players[i], 20);
}
CVAR(Int, dmflags3, 0, CVF_ServerInfo | CVF_NoInitCall, "cooperative and item rule flags");
// The deathmatch rule words outside deathmatch too (no exit, weapons that stay, frags kept, team
// changes); the rules below the game read it by name, as every game rule.
CVAR(Bool, alwaysapplydmflags, false, CVF_ServerInfo, "apply the deathmatch rules in every game");
// A change reaches the current level's effective words at once, the map's overrides kept. Whole
// polyobjects and split ones are cut into the view differently, and the classic side test is a
// flag of every line, so both follow the effective words too.
CUSTOM_CVAR(Int, compatflags, 0, CVF_Archive | CVF_ServerInfo | CVF_NoInitCall, "compatibility flags")
{
	FLevelLocals *level = CurrentLevel;
	if (level == nullptr) return;
	const uint32_t was = level->compatflags;
	level->ApplyCompatibility();
	if ((was ^ level->compatflags) & COMPATF_POLYOBJ)
		for (Polyobj &po : level->Polyobjects)
			po.MarkShapeChanged();
}
CUSTOM_CVAR(Int, compatflags2, 0, CVF_Archive | CVF_ServerInfo | CVF_NoInitCall, "more compatibility flags")
{
	if (CurrentLevel == nullptr) return;
	CurrentLevel->ApplyCompatibility2();
	CurrentLevel->ApplyPointOnLineCompat(true);
}

// The presets of "compatmode", indexed by its value; a value without a row clears both words.
struct FCompatPreset
{
	uint32_t Flags;
	uint32_t Flags2;
};
static const FCompatPreset CompatPresets[] = {
    {0, 0},
    {2820160259u, 16642},
    {3122215895u, 49675},
    {2148050944u, 16640},
    {536872960u, 16624},
    {2240325632u, 28928},
    {2416552144u, 16904},
    {2508826832u, 29448},
    {2241374208u, 12544},
    {2509875408u, 13064},
};

CUSTOM_CVAR(Int, compatmode, 0, CVF_Archive | CVF_NoInitCall, "compatibility preset")
{
	const int value = self;
	const unsigned count = sizeof(CompatPresets) / sizeof(CompatPresets[0]);
	const FCompatPreset preset =
	    value > 0 && unsigned(value) < count ? CompatPresets[value] : FCompatPreset{};
	*compatflags = int(preset.Flags);
	*compatflags2 = int(preset.Flags2);
}

EXTERN_CVAR(Int, deathmatch);
// A limit lowered below a player's frags ends the level at once, as reaching it would.
CUSTOM_CVAR(Int, fraglimit, 0, CVF_ServerInfo, "frags that end a deathmatch level")
{
	if (self <= 0 || *deathmatch == 0 || gamestate != GameState_Level || CurrentLevel == nullptr) return;
	for (int i = 0; i < MAXPLAYERS; i++)
	{
		if (!playeringame[i] || Team_SumFrags(&players[i]) < self) continue;
		Printf("%s\n", GStringTable.GetString("TXT_FRAGLIMIT"));
		G_ExitLevel(CurrentLevel, 0, false);
		return;
	}
}
CVAR(Float, timelimit, 0.f, CVF_ServerInfo, "minutes per level");
// The level flow reads it by name.
CVAR(
    Int, sv_alwaystally, 0, CVF_ServerInfo,
    "the intermission tally: 0 as the levels say, 1 also after a level that wants none, 2 also within a hub");

// ---- named bits ----

FLAG_CVAR(sv_nohealth, dmflags, DF_NOHEALTH, nullptr);
FLAG_CVAR(sv_noitems, dmflags, DF_NOITEMS, nullptr);
FLAG_CVAR(sv_weaponstay, dmflags, DF_WEAPONSTAY, nullptr);
FLAG_CVAR(sv_oldfalldamage, dmflags, DF_OLDFALLDAMAGE, nullptr);
FLAG_CVAR(sv_falldamage, dmflags, DF_FALLDAMAGE, nullptr);
MASK_CVAR(sv_fallingdamage, dmflags, 24u, nullptr);
FLAG_CVAR(sv_samelevel, dmflags, DF_SAMELEVEL, nullptr);
FLAG_CVAR(sv_spawnfarthest, dmflags, DF_SPAWNFARTHEST, nullptr);
FLAG_CVAR(sv_forcerespawn, dmflags, DF_FORCERESPAWN, nullptr);
FLAG_CVAR(sv_noarmor, dmflags, DF_NOARMOR, nullptr);
FLAG_CVAR(sv_noexit, dmflags, DF_NOEXIT, nullptr);
FLAG_CVAR(sv_infiniteammo, dmflags, DF_INFINITEAMMO, nullptr);
FLAG_CVAR(sv_nomonsters, dmflags, DF_NOMONSTERS, nullptr);
FLAG_CVAR(sv_monsterrespawn, dmflags, DF_MONSTERRESPAWN, nullptr);
FLAG_CVAR(sv_itemrespawn, dmflags, DF_ITEMRESPAWN, nullptr);
FLAG_CVAR(sv_fastmonsters, dmflags, DF_FASTMONSTERS, nullptr);
FLAG_CVAR(sv_nojump, dmflags, DF_NOJUMP, nullptr);
FLAG_CVAR(sv_allowjump, dmflags, DF_ALLOWJUMP, nullptr);
MASK_CVAR(sv_jump, dmflags, 196608u, nullptr);
FLAG_CVAR(sv_nofreelook, dmflags, DF_NOFREELOOK, nullptr);
FLAG_CVAR(sv_allowfreelook, dmflags, DF_ALLOWFREELOOK, nullptr);
MASK_CVAR(sv_freelook, dmflags, 786432u, nullptr);
FLAG_CVAR(sv_nofov, dmflags, DF_NOFOV, nullptr);
FLAG_CVAR(sv_noweaponspawn, dmflags, DF_NOWEAPONSPAWN, nullptr);
FLAG_CVAR(sv_nocrouch, dmflags, DF_NOCROUCH, nullptr);
FLAG_CVAR(sv_allowcrouch, dmflags, DF_ALLOWCROUCH, nullptr);
MASK_CVAR(sv_crouch, dmflags, 12582912u, nullptr);
FLAG_CVAR(sv_cooploseinventory, dmflags, DF_COOPLOSEINVENTORY, nullptr);
FLAG_CVAR(sv_cooplosekeys, dmflags, DF_COOPLOSEKEYS, nullptr);
FLAG_CVAR(sv_cooploseweapons, dmflags, DF_COOPLOSEWEAPONS, nullptr);
FLAG_CVAR(sv_cooplosearmor, dmflags, DF_COOPLOSEARMOR, nullptr);
FLAG_CVAR(sv_cooplosepowerups, dmflags, DF_COOPLOSEPOWERUPS, nullptr);
FLAG_CVAR(sv_cooploseammo, dmflags, DF_COOPLOSEAMMO, nullptr);
FLAG_CVAR(sv_coophalveammo, dmflags, DF_COOPHALVEAMMO, nullptr);
FLAG_CVAR(sv_instantreaction, dmflags, DF_INSTANTREACTION, nullptr);

FLAG_CVAR(sv_weapondrop, dmflags2, DF2_WEAPONDROP, nullptr);
FLAG_CVAR(sv_noteamswitch, dmflags2, DF2_NOTEAMSWITCH, nullptr);
FLAG_CVAR(sv_doubleammo, dmflags2, DF2_DOUBLEAMMO, nullptr);
FLAG_CVAR(sv_degeneration, dmflags2, DF2_DEGENERATION, nullptr);
FLAG_CVAR(sv_nobfgaim, dmflags2, DF2_NOBFGAIM, nullptr);
FLAG_CVAR(sv_barrelrespawn, dmflags2, DF2_BARRELRESPAWN, nullptr);
FLAG_CVAR(sv_respawnprotect, dmflags2, DF2_RESPAWNPROTECT, nullptr);
FLAG_CVAR(sv_samespawnspot, dmflags2, DF2_SAMESPAWNSPOT, nullptr);
FLAG_CVAR(sv_keepfrags, dmflags2, DF2_KEEPFRAGS, nullptr);
FLAG_CVAR(sv_norespawn, dmflags2, DF2_NORESPAWN, nullptr);
FLAG_CVAR(sv_losefrag, dmflags2, DF2_LOSEFRAG, nullptr);
FLAG_CVAR(sv_infiniteinventory, dmflags2, DF2_INFINITEINVENTORY, nullptr);
FLAG_CVAR(sv_killallmonsters, dmflags2, DF2_KILLALLMONSTERS, nullptr);
FLAG_CVAR(sv_noautomap, dmflags2, DF2_NOAUTOMAP, nullptr);
FLAG_CVAR(sv_noautomapallies, dmflags2, DF2_NOAUTOMAPALLIES, nullptr);
FLAG_CVAR(sv_disallowspying, dmflags2, DF2_DISALLOWSPYING, nullptr);
FLAG_CVAR(sv_chasecam, dmflags2, DF2_CHASECAM, nullptr);
FLAG_CVAR(sv_disallowsuicide, dmflags2, DF2_DISALLOWSUICIDE, nullptr);
FLAG_CVAR(sv_noautoaim, dmflags2, DF2_NOAUTOAIM, nullptr);
FLAG_CVAR(sv_dontcheckammo, dmflags2, DF2_DONTCHECKAMMO, nullptr);
FLAG_CVAR(sv_killbossmonst, dmflags2, DF2_KILLBOSSMONST, nullptr);
FLAG_CVAR(sv_nocountendmonst, dmflags2, DF2_NOCOUNTENDMONST, nullptr);
FLAG_CVAR(sv_respawnsuper, dmflags2, DF2_RESPAWNSUPER, nullptr);
FLAG_CVAR(sv_nothingspawn, dmflags2, DF2_NOTHINGSPAWN, nullptr);
FLAG_CVAR(sv_alwaysspawnmulti, dmflags2, DF2_ALWAYSSPAWNMULTI, nullptr);
FLAG_CVAR(sv_novertspread, dmflags2, DF2_NOVERTSPREAD, nullptr);
FLAG_CVAR(sv_noextraammo, dmflags2, DF2_NOEXTRAAMMO, nullptr);

FLAG_CVAR(sv_noplayerclip, dmflags3, DF3_NOPLAYERCLIP, nullptr);
FLAG_CVAR(sv_coopsharekeys, dmflags3, DF3_COOPSHAREKEYS, nullptr);
FLAG_CVAR(sv_localitems, dmflags3, DF3_LOCALITEMS, nullptr);
FLAG_CVAR(sv_nolocaldrops, dmflags3, DF3_NOLOCALDROPS, nullptr);
FLAG_CVAR(sv_nocoopitems, dmflags3, DF3_NOCOOPITEMS, nullptr);
FLAG_CVAR(sv_nocoopthings, dmflags3, DF3_NOCOOPTHINGS, nullptr);
FLAG_CVAR(sv_rememberlastweapon, dmflags3, DF3_REMEMBERLASTWEAPON, nullptr);
FLAG_CVAR(sv_pistolstart, dmflags3, DF3_PISTOLSTART, nullptr);

FLAG_CVAR(compat_shortTex, compatflags, 1u, nullptr);
FLAG_CVAR(compat_stairs, compatflags, 2u, nullptr);
FLAG_CVAR(compat_limitpain, compatflags, 4u, nullptr);
FLAG_CVAR(compat_silentpickup, compatflags, 8u, nullptr);
FLAG_CVAR(compat_nopassover, compatflags, 16u, nullptr);
FLAG_CVAR(compat_soundslots, compatflags, 32u, nullptr);
FLAG_CVAR(compat_wallrun, compatflags, 64u, nullptr);
FLAG_CVAR(compat_notossdrops, compatflags, 128u, nullptr);
FLAG_CVAR(compat_useblocking, compatflags, 256u, nullptr);
FLAG_CVAR(compat_nodoorlight, compatflags, 512u, nullptr);
FLAG_CVAR(compat_ravenscroll, compatflags, 1024u, nullptr);
FLAG_CVAR(compat_soundtarget, compatflags, 2048u, nullptr);
FLAG_CVAR(compat_dehhealth, compatflags, 4096u, nullptr);
FLAG_CVAR(compat_trace, compatflags, 8192u, nullptr);
FLAG_CVAR(compat_dropoff, compatflags, 16384u, nullptr);
FLAG_CVAR(compat_boomscroll, compatflags, 32768u, nullptr);
FLAG_CVAR(compat_invisibility, compatflags, 65536u, nullptr);
FLAG_CVAR(compat_silentinstantfloors, compatflags, 131072u, nullptr);
FLAG_CVAR(compat_sectorsounds, compatflags, 262144u, nullptr);
FLAG_CVAR(compat_missileclip, compatflags, 524288u, nullptr);
FLAG_CVAR(compat_crossdropoff, compatflags, 1048576u, nullptr);
FLAG_CVAR(compat_anybossdeath, compatflags, 2097152u, nullptr);
FLAG_CVAR(compat_minotaur, compatflags, 4194304u, nullptr);
FLAG_CVAR(compat_mushroom, compatflags, 8388608u, nullptr);
FLAG_CVAR(compat_mbfmonstermove, compatflags, 16777216u, nullptr);
FLAG_CVAR(compat_vileghosts, compatflags, 33554432u, nullptr);
FLAG_CVAR(compat_noblockfriends, compatflags, 67108864u, nullptr);
FLAG_CVAR(compat_spritesort, compatflags, 134217728u, nullptr);
FLAG_CVAR(compat_hitscan, compatflags, 268435456u, nullptr);
FLAG_CVAR(compat_light, compatflags, 536870912u, nullptr);
FLAG_CVAR(compat_polyobj, compatflags, 1073741824u, nullptr);
FLAG_CVAR(compat_maskedmidtex, compatflags, 2147483648u, nullptr);

FLAG_CVAR(compat_badangles, compatflags2, 1u, nullptr);
FLAG_CVAR(compat_floormove, compatflags2, 2u, nullptr);
FLAG_CVAR(compat_soundcutoff, compatflags2, 4u, nullptr);
FLAG_CVAR(compat_pointonline, compatflags2, 8u, nullptr);
FLAG_CVAR(compat_multiexit, compatflags2, 16u, nullptr);
FLAG_CVAR(compat_teleport, compatflags2, 32u, nullptr);
FLAG_CVAR(compat_pushwindow, compatflags2, 64u, nullptr);
FLAG_CVAR(compat_checkswitchrange, compatflags2, 128u, nullptr);
FLAG_CVAR(compat_explode1, compatflags2, 256u, nullptr);
FLAG_CVAR(compat_explode2, compatflags2, 512u, nullptr);
FLAG_CVAR(compat_railing, compatflags2, 1024u, nullptr);
FLAG_CVAR(compat_avoidhazard, compatflags2, 4096u, nullptr);
FLAG_CVAR(compat_stayonlift, compatflags2, 8192u, nullptr);
FLAG_CVAR(compat_nombf21, compatflags2, 16384u, nullptr);
FLAG_CVAR(compat_voodoozombies, compatflags2, 32768u, nullptr);
FLAG_CVAR(compat_fdteleport, compatflags2, 65536u, nullptr);

// ---- switches of the main unit ----

CUSTOM_CVAR(Float, i_timescale, 1.f, CVF_NoInitCall | CVF_NoReentrantCallback, "speed of the game clock")
{
	if (GameSessionService->NetGame())
	{
		Printf("Time scale cannot be changed in net games.\n");
		self = 1.f;
		return;
	}
	if (!I_SetTimeScale(double(float(self)))) Printf("Time scale must be at least 0.05!\n");
}

// Sending the pitch limits and the texture filter mode follow the players and the render device.
CUSTOM_CVAR(Int, vid_rendermode, 4, CVF_Archive | CVF_NoInitCall | CVF_GlobalConfig, "render mode")
{
	if (self < 0 || self > 4)
		self = 4;
	else if (self == 2 || self == 3)
		self = self - 2;
	else
	{
		// The software modes filter no texture.
		if (RenderDevice != nullptr) RenderDevice->SetTextureFilterMode();
		// The software modes look less far up and down than the hardware one.
		if (userstartedgame && gamestate == GameState_Level && consoleplayer >= 0 &&
		    consoleplayer < MAXPLAYERS)
			players[consoleplayer].SendPitchLimits();
	}
}

CUSTOM_CVAR(String, vid_cursor, "None", CVF_Archive | CVF_NoInitCall, "name of the mouse cursor picture")
{
	G_ApplyCursorSetting();
}

CUSTOM_CVAR(Int, mouse_capturemode, 1, CVF_Archive | CVF_GlobalConfig, "when the game captures the mouse")
{
	if (self < 0)
		self = 0;
	else if (self > 2)
		self = 2;
}

CVAR(Bool, lookspring, true, CVF_Archive, "releasing mouse look centres the view");
CVAR(Bool, vid_activeinbackground, false, CVF_Archive | CVF_GlobalConfig,
     "keep drawing while the window is not active");
CVAR(Float, m_yaw, 1.f, CVF_Archive | CVF_GlobalConfig, "mouse turning factor");
CVAR(Float, m_pitch, 1.f, CVF_Archive | CVF_GlobalConfig, "mouse looking factor");
CVAR(Bool, cl_nointros, false, CVF_Archive, "skip the intro cutscene");
CVAR(Int, vid_showpalette, 0, 0, "draw the palette grid");
CVAR(Bool, r_debug_disable_vis_filter, false, 0, "renderer debugging switch");
CVAR(Int, snd_drawoutput, 0, 0, "draw the sound output view");
CVAR(Int, wipetype, 1, CVF_Archive, "screen wipe between game states");
// Kept so that old configurations that set it still load; nothing reads it.
CVAR(Int, vid_renderer, 1, 0, "former renderer choice");
