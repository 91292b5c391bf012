// The rest of the player record as scripts see it: the counters, statistics, poison and
// hazard state, morph, conversation and view fields of the record, under their own names.

#include "simulation/records/player.h"
#include "framework/scriptruntime/vm/vmnatives.h"

// P_PlayerThink fills this with the previous command's buttons before it stores the new command in
// original_cmd, so comparing the two shows which buttons changed this tic.
DEFINE_NATIVE_FIELD_X(_PlayerInfo, player_t, original_oldbuttons);
// While this is set, P_ChoosePlayerClass returns it at once and makes no new choice.
DEFINE_NATIVE_FIELD_X(_PlayerInfo, player_t, cls);
DEFINE_NATIVE_FIELD_X(_PlayerInfo, player_t, centering);
DEFINE_NATIVE_FIELD_X(_PlayerInfo, player_t, turnticks);
// P_CheckUse sets this on a press and clears it on release, so a held button acts once.
DEFINE_NATIVE_FIELD_X(_PlayerInfo, player_t, usedown);
DEFINE_NATIVE_FIELD_X(_PlayerInfo, player_t, inventorytics);
// Holds an index into PlayerClasses in eight bits. The same number is the class's base skin in
// R_FindSkin.
DEFINE_NATIVE_FIELD_X(_PlayerInfo, player_t, CurrentPlayerClass);
DEFINE_NATIVE_FIELD_X(_PlayerInfo, player_t, frags);
DEFINE_NATIVE_FIELD_X(_PlayerInfo, player_t, fragcount);
DEFINE_NATIVE_FIELD_X(_PlayerInfo, player_t, lastkilltime);
DEFINE_NATIVE_FIELD_X(_PlayerInfo, player_t, multicount);
DEFINE_NATIVE_FIELD_X(_PlayerInfo, player_t, spreecount);
DEFINE_NATIVE_FIELD_X(_PlayerInfo, player_t, inconsistent);
DEFINE_NATIVE_FIELD_X(_PlayerInfo, player_t, waiting);
DEFINE_NATIVE_FIELD_X(_PlayerInfo, player_t, killcount);
DEFINE_NATIVE_FIELD_X(_PlayerInfo, player_t, itemcount);
DEFINE_NATIVE_FIELD_X(_PlayerInfo, player_t, secretcount);
DEFINE_NATIVE_FIELD_X(_PlayerInfo, player_t, damagecount);
DEFINE_NATIVE_FIELD_X(_PlayerInfo, player_t, bonuscount);
DEFINE_NATIVE_FIELD_X(_PlayerInfo, player_t, hazardcount);
DEFINE_NATIVE_FIELD_X(_PlayerInfo, player_t, hazardinterval);
DEFINE_NATIVE_FIELD_X(_PlayerInfo, player_t, hazardtype);
DEFINE_NATIVE_FIELD_X(_PlayerInfo, player_t, poisoncount);
DEFINE_NATIVE_FIELD_X(_PlayerInfo, player_t, poisontype);
DEFINE_NATIVE_FIELD_X(_PlayerInfo, player_t, poisonpaintype);
DEFINE_NATIVE_FIELD_X(_PlayerInfo, player_t, poisoner);
DEFINE_NATIVE_FIELD_X(_PlayerInfo, player_t, attacker);
DEFINE_NATIVE_FIELD_X(_PlayerInfo, player_t, extralight);
// A new body starts with -1 here and in fixedlightlevel, not with 0.
DEFINE_NATIVE_FIELD_X(_PlayerInfo, player_t, fixedcolormap);
DEFINE_NATIVE_FIELD_X(_PlayerInfo, player_t, fixedlightlevel);
DEFINE_NATIVE_FIELD_X(_PlayerInfo, player_t, morphTics);
DEFINE_NATIVE_FIELD_X(_PlayerInfo, player_t, MorphedPlayerClass);
DEFINE_NATIVE_FIELD_X(_PlayerInfo, player_t, MorphStyle);
DEFINE_NATIVE_FIELD_X(_PlayerInfo, player_t, MorphExitFlash);
DEFINE_NATIVE_FIELD_X(_PlayerInfo, player_t, PremorphWeapon);
DEFINE_NATIVE_FIELD_X(_PlayerInfo, player_t, chickenPeck);
DEFINE_NATIVE_FIELD_X(_PlayerInfo, player_t, respawn_time);
DEFINE_NATIVE_FIELD_X(_PlayerInfo, player_t, camera);
// PlayerDeathSound adds this name to the death sound it looks for first.
DEFINE_NATIVE_FIELD_X(_PlayerInfo, player_t, LastDamageType);
DEFINE_NATIVE_FIELD_X(_PlayerInfo, player_t, MUSINFOactor);
// Counts down to a music change. A negative value means that none is due.
DEFINE_NATIVE_FIELD_X(_PlayerInfo, player_t, MUSINFOtics);
DEFINE_NATIVE_FIELD_X(_PlayerInfo, player_t, settings_controller);
DEFINE_NATIVE_FIELD_X(_PlayerInfo, player_t, crouching);
DEFINE_NATIVE_FIELD_X(_PlayerInfo, player_t, crouchdir);
DEFINE_NATIVE_FIELD_X(_PlayerInfo, player_t, Bot);
DEFINE_NATIVE_FIELD_X(_PlayerInfo, player_t, BlendR);
DEFINE_NATIVE_FIELD_X(_PlayerInfo, player_t, BlendG);
DEFINE_NATIVE_FIELD_X(_PlayerInfo, player_t, BlendB);
DEFINE_NATIVE_FIELD_X(_PlayerInfo, player_t, BlendA);
DEFINE_NATIVE_FIELD_X(_PlayerInfo, player_t, SoundClass);
DEFINE_NATIVE_FIELD_X(_PlayerInfo, player_t, LogText);
DEFINE_NATIVE_FIELD_X(_PlayerInfo, player_t, SubtitleText);
// P_PlayerThink lowers this by one a tic and stops at 0, even for a bot the time freeze holds.
DEFINE_NATIVE_FIELD_X(_PlayerInfo, player_t, SubtitleCounter);
DEFINE_NATIVE_FIELD_X(_PlayerInfo, player_t, crouchoffset);
// P_ReplaceActorReferences moves this and ConversationPC to the new body.
DEFINE_NATIVE_FIELD_X(_PlayerInfo, player_t, ConversationNPC);
DEFINE_NATIVE_FIELD_X(_PlayerInfo, player_t, ConversationPC);
DEFINE_NATIVE_FIELD_X(_PlayerInfo, player_t, ConversationNPCAngle);
DEFINE_NATIVE_FIELD_X(_PlayerInfo, player_t, ConversationFaceTalker);
// Three turns in the order pitch, angle, roll. The next think adds them to the body and zeroes
// them, so a script must write them again for a further turn.
DEFINE_NATIVE_FIELD_X(_PlayerInfo, player_t, AngleOffsetTargets);
