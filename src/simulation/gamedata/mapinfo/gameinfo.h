// GameInfoStruct, the settings of the running game: its identity, which the start-up fills from
// the IWAD description before the map definitions are read, and everything the `gameinfo` blocks
// of MAPINFO and KMAPINFO set (the reader is gameinfo.cpp).
#pragma once

#include <cstdint>

#include "framework/utility/fstring.h"
#include "simulation/gamedata/mapinfo/levelinfo.h"
#include "framework/utility/name.h"
#include "framework/utility/services/gamedefinitionservice.h"
#include "framework/utility/dynarray.h"

// IWAD compatibility bits of GameInfoStruct::flags that the map definitions test.
constexpr uint32_t GAMEFLAG_SHAREWARE = 0x2;
constexpr uint32_t GAMEFLAG_EXTENDED = 0x4;

// The view border: its offset, size and eight patches, top-left first, row by row.
struct GameBorder
{
	uint8_t offset = 0;
	uint8_t size = 0;
	FString tl, t, tr, l, r, bl, b, br;
};

// An intermission font and its colour.
struct GameFontPair
{
	FName fontname;
	FName color;
};

struct GameInfoStruct
{
	uint32_t flags = 0;
	int32_t gametype = 0;
	FString ConfigName;
	FString titlePage;
	bool nokeyboardcheats = false;
	bool drawreadthis = false;
	bool noloopfinalemusic = false;
	bool intermissioncounter = false;
	bool nightmarefast = false;
	bool swapmenu = false;
	bool dontcrunchcorpses = false;
	bool correctprintbold = false;
	bool forcetextinmenus = false;
	bool forcenogfxsubstitution = false;
	TDynArray<FName> creditPages;
	TDynArray<FName> finalePages;
	TDynArray<FName> infoPages;
	TDynArray<FName> DefaultWeaponSlots[10];
	TDynArray<FName> PlayerClasses;
	TDynArray<FName> PrecachedClasses;
	TDynArray<FString> PrecachedTextures;
	TDynArray<int32_t> PrecachedSounds;
	TDynArray<FString> EventHandlers;
	FString titleMusic;
	int32_t titleOrder = 0;
	float titleTime = 0;
	float advisoryTime = 0;
	float pageTime = 0;
	FString chatSound;
	FString finaleMusic;
	int32_t finaleOrder = 0;
	FString finaleFlat;
	FString borderFlat;
	FString SkyFlatName;
	FString ArmorIcon1;
	FString ArmorIcon2;
	FName BasicArmorClass;
	FName HexenArmorClass;
	FString pausesign;
	FString endoom;
	double Armor2Percent = 0;
	FString quitSound;
	GameBorder Border;
	double telefogheight = 0;
	int32_t defKickback = 0;
	FString translator;
	uint32_t defaultbloodcolor = 0;
	uint32_t defaultbloodparticlecolor = 0;
	FString statusbar;
	int32_t statusbarfile = -1;
	FName statusbarclass;
	int32_t statusbarclassfile = -1;
	FName althudclass;
	FName MessageBoxClass;
	FName HelpMenuClass;
	FName MenuDelegateClass;
	FName backpacktype;
	FString intermissionMusic;
	int32_t intermissionOrder = 0;
	FString CursorPic;
	uint32_t dimcolor = 0;
	float dimamount = 0;
	float bluramount = 0;
	int32_t definventorymaxamount = 0;
	int32_t defaultrespawntime = 0; // seconds
	int32_t defaultdropstyle = 0;
	uint32_t pickupcolor = 0;
	TDynArray<FString> quitmessages;
	FName menufontcolor_title;
	FName menufontcolor_label;
	FName menufontcolor_value;
	FName menufontcolor_action;
	FName menufontcolor_header;
	FName menufontcolor_highlight;
	FName menufontcolor_selection;
	FName mSliderColor;
	FName mSliderBackColor;
	FString mBackButton;
	double gibfactor = 0;
	int32_t textscreenx = 0;
	int32_t textscreeny = 0;
	FName defaultconversationmenuclass;
	FName defaultendsequence;
	FString mapArrow;
	FString cheatMapArrow;
	FString easyKey;
	FString cheatKey;
	FString dialogue;
	TDynArray<FString> addDialogues;
	GameFontPair mStatscreenMapNameFont;
	GameFontPair mStatscreenFinishedFont;
	GameFontPair mStatscreenEnteringFont;
	GameFontPair mStatscreenContentFont;
	GameFontPair mStatscreenAuthorFont;
	bool norandomplayerclass = false;
	bool forcekillscripts = false;
	FName statusscreen_single;
	FName statusscreen_coop;
	FName statusscreen_dm;
	int32_t healthpic = -1;
	int32_t berserkpic = -1;
	double normforwardmove[2] = {0, 0};
	double normsidemove[2] = {0, 0};
	int32_t fullscreenautoaspect = 3;
	bool nomergepickupmsg = false;
	bool mHideParTimes = false;
	FCutsceneDef intro;
	bool forceEnableLightmaps = false;
	float defaultSunColor[3] = {1, 1, 1};
	float defaultSunDirection[3] = {0.45f, 0.3f, 0.9f};
	int32_t defaultLightmapSampleDistance = 8;

	// The n-th finale page (1-based), the first for 0 or past the end, "-NOFLAT-" with none.
	const char *GetFinalePage(unsigned n) const;
};

extern GameInfoStruct gameinfo;

// True when `name` is the current game's ("Doom", "Heretic", "Hexen", "Strife", "Chex"), ignoring
// case; with `chexisdoom`, Chex Quest answers to "Doom".
bool CheckGameName(const char *name, bool chexisdoom);
