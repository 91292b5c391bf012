// The game's settings as scripts read them: the global `gameinfo` and the fields of the struct
// GameInfoStruct that add-ons look at (kscript/gameinfo.txt). Everything else stays engine-only.
#include "simulation/gamedata/mapinfo/gameinfo.h"
#include "framework/scriptruntime/vm/vmnatives.h"

// This line binds the object and the lines below bind its members. An expression such as
// gameinfo.gametype in a script needs both.
DEFINE_NATIVE_GLOBAL(gameinfo);

// The first argument is the struct as the script side names it, the second is the C++ type, and
// the member name serves both sides. Renaming a member in C++ therefore renames it for every
// script that reads it. Where the two names must differ, the NAMED form takes the script's name as
// an extra last argument, as the plane bindings of F3DFloor do.
DEFINE_NATIVE_FIELD_X(_GameInfoStruct, GameInfoStruct, gametype);
DEFINE_NATIVE_FIELD_X(_GameInfoStruct, GameInfoStruct, intermissioncounter);
DEFINE_NATIVE_FIELD_X(_GameInfoStruct, GameInfoStruct, infoPages);
DEFINE_NATIVE_FIELD_X(_GameInfoStruct, GameInfoStruct, ArmorIcon1);
DEFINE_NATIVE_FIELD_X(_GameInfoStruct, GameInfoStruct, ArmorIcon2);
DEFINE_NATIVE_FIELD_X(_GameInfoStruct, GameInfoStruct, BasicArmorClass);
DEFINE_NATIVE_FIELD_X(_GameInfoStruct, GameInfoStruct, HexenArmorClass);
DEFINE_NATIVE_FIELD_X(_GameInfoStruct, GameInfoStruct, Armor2Percent);
DEFINE_NATIVE_FIELD_X(_GameInfoStruct, GameInfoStruct, telefogheight);
DEFINE_NATIVE_FIELD_X(_GameInfoStruct, GameInfoStruct, defKickback);
DEFINE_NATIVE_FIELD_X(_GameInfoStruct, GameInfoStruct, defaultbloodcolor);
DEFINE_NATIVE_FIELD_X(_GameInfoStruct, GameInfoStruct, backpacktype);
DEFINE_NATIVE_FIELD_X(_GameInfoStruct, GameInfoStruct, defaultdropstyle);
// The leading m belongs to the name scripts use, since this form has no place for a second name:
// they write gameinfo.mSliderColor.
DEFINE_NATIVE_FIELD_X(_GameInfoStruct, GameInfoStruct, mSliderColor);
DEFINE_NATIVE_FIELD_X(_GameInfoStruct, GameInfoStruct, mSliderBackColor);
DEFINE_NATIVE_FIELD_X(_GameInfoStruct, GameInfoStruct, mBackButton);
DEFINE_NATIVE_FIELD_X(_GameInfoStruct, GameInfoStruct, gibfactor);
DEFINE_NATIVE_FIELD_X(_GameInfoStruct, GameInfoStruct, mStatscreenMapNameFont);
DEFINE_NATIVE_FIELD_X(_GameInfoStruct, GameInfoStruct, mStatscreenFinishedFont);
DEFINE_NATIVE_FIELD_X(_GameInfoStruct, GameInfoStruct, mStatscreenEnteringFont);
DEFINE_NATIVE_FIELD_X(_GameInfoStruct, GameInfoStruct, mStatscreenContentFont);
DEFINE_NATIVE_FIELD_X(_GameInfoStruct, GameInfoStruct, mStatscreenAuthorFont);
DEFINE_NATIVE_FIELD_X(_GameInfoStruct, GameInfoStruct, norandomplayerclass);
// Three separate fields, with no choice between them made here; a script has to pick the one it
// wants.
DEFINE_NATIVE_FIELD_X(_GameInfoStruct, GameInfoStruct, statusscreen_single);
DEFINE_NATIVE_FIELD_X(_GameInfoStruct, GameInfoStruct, statusscreen_coop);
DEFINE_NATIVE_FIELD_X(_GameInfoStruct, GameInfoStruct, statusscreen_dm);
DEFINE_NATIVE_FIELD_X(_GameInfoStruct, GameInfoStruct, healthpic);
DEFINE_NATIVE_FIELD_X(_GameInfoStruct, GameInfoStruct, berserkpic);
DEFINE_NATIVE_FIELD_X(_GameInfoStruct, GameInfoStruct, normforwardmove);
DEFINE_NATIVE_FIELD_X(_GameInfoStruct, GameInfoStruct, normsidemove);
DEFINE_NATIVE_FIELD_X(_GameInfoStruct, GameInfoStruct, mHideParTimes);
DEFINE_NATIVE_FIELD_X(_GameInfoStruct, GameInfoStruct, forceEnableLightmaps);
// A member added to GameInfoStruct stays out of reach of scripts until it gets a line of its own
// in this list.
DEFINE_NATIVE_FIELD_X(_GameInfoStruct, GameInfoStruct, defaultSunColor);
DEFINE_NATIVE_FIELD_X(_GameInfoStruct, GameInfoStruct, defaultSunDirection);
DEFINE_NATIVE_FIELD_X(_GameInfoStruct, GameInfoStruct, defaultLightmapSampleDistance);
