// The built-in actor flag tables and their look-up by name. The three lists are sorted once at
// start-up and searched by binary search; script-declared flags are found first through the
// "@flagdef@" symbols their classes carry.
#include "simulation/gamedata/actors/actorflagdefs.h"

#include <algorithm>
#include <cstddef>
#include <strings.h>

#include "simulation/records/actor.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "framework/utility/fstring.h"

namespace
{
	// Field flags of NOSECTOR, NOBLOCKMAP and ISPUFF: scripts may read them but only change them
	// through the operations that relink the actor.
	constexpr uint32_t FLAGFIELD_RelinkAccess = 0x4018;
	// The all-zero version fills the last column of rows that name no retiring release. That
	// includes rows marked VARF_Deprecated, such as FASTER and DONTHURTSPECIES, so a zero version
	// here does not mean that the flag is current.
	constexpr VersionInfo NoVersion = {0, 0, 0};
	// Goes with rows that carry a DEPF_ number and were retired in 4.13.0, such as LOWGRAVITY; the
	// version sits beside the number in the same row, so a reader of the row gets both at once.
	constexpr VersionInfo Retired4_13 = {4, 13, 0};
} // namespace

// The bit is the record's constant of that word (prefix) and name.
#define DEFINE_FLAG(prefix, name, word, fieldflags)                                                          \
	{                                                                                                        \
		uint32_t(prefix##_##name), #name, FLAG_OFFSET(AActor, word), 4, fieldflags, NoVersion                \
	}
// Same row as DEFINE_FLAG but with a field size of 1. The rows built with it name bits of
// `effects`, and a size of 4 would describe the three bytes after that field as part of the flag
// word.
#define DEFINE_BYTE_FLAG(prefix, name, word, fieldflags)                                                     \
	{                                                                                                        \
		uint32_t(prefix##_##name), #name, FLAG_OFFSET(AActor, word), 1, fieldflags, NoVersion                \
	}
// The offset is measured in DObject instead of AActor, and the bit is passed whole because its
// constant does not share the flag's name: NOSAVEGAME stands for OF_Transient, which the
// prefix##_##name pasting of DEFINE_FLAG could not produce.
#define DEFINE_OBJECT_FLAG(name, bit)                                                                        \
	{                                                                                                        \
		uint32_t(bit), #name, FLAG_OFFSET(DObject, ObjectFlags), 4, VARF_Native, NoVersion                   \
	}
// A retired flag without storage: its number tells HandleDeprecatedFlags what to do.
#define DEFINE_DEPRECATED_FLAG(name, number, since)                                                          \
	{                                                                                                        \
		uint32_t(number), #name, -1, 0, VARF_Deprecated, since                                               \
	}
// Accepted for old definitions and ignored.
#define DEFINE_DUMMY_FLAG(name)                                                                              \
	{                                                                                                        \
		0, #name, -1, 0, 0, NoVersion                                                                        \
	}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
namespace
{
	// Not const, because SortActorFlagLists reorders the rows in place; the order written here
	// therefore carries no meaning and a new row may go anywhere. Names must stay unique within
	// one list, ignoring case, since a binary search would return whichever duplicate it happened
	// to hit first. As an example, the SOLID row holds the bit AF1_SOLID, the name "SOLID" without
	// its prefix, the offset of `flags` and the size 4.
	ActorFlagDef MainFlagDefs[] = {
	    DEFINE_FLAG(AF1, SPECIAL, flags, VARF_Native),
	    DEFINE_FLAG(AF1, SOLID, flags, VARF_Native),
	    DEFINE_FLAG(AF1, SHOOTABLE, flags, VARF_Native),
	    DEFINE_FLAG(AF1, NOSECTOR, flags, FLAGFIELD_RelinkAccess),
	    DEFINE_FLAG(AF1, NOBLOCKMAP, flags, FLAGFIELD_RelinkAccess),
	    DEFINE_FLAG(AF1, AMBUSH, flags, VARF_Native),
	    DEFINE_FLAG(AF1, JUSTHIT, flags, VARF_Native),
	    DEFINE_FLAG(AF1, JUSTATTACKED, flags, VARF_Native),
	    DEFINE_FLAG(AF1, SPAWNCEILING, flags, VARF_Native),
	    DEFINE_FLAG(AF1, NOGRAVITY, flags, VARF_Native),
	    DEFINE_FLAG(AF1, DROPOFF, flags, VARF_Native),
	    DEFINE_FLAG(AF1, PICKUP, flags, VARF_Native),
	    DEFINE_FLAG(AF1, NOCLIP, flags, VARF_Native),
	    DEFINE_FLAG(AF1, FLOAT, flags, VARF_Native),
	    DEFINE_FLAG(AF1, TELEPORT, flags, VARF_Native),
	    DEFINE_FLAG(AF1, MISSILE, flags, VARF_Native),
	    DEFINE_FLAG(AF1, DROPPED, flags, VARF_Native),
	    DEFINE_FLAG(AF1, SHADOW, flags, VARF_Native),
	    DEFINE_FLAG(AF1, NOBLOOD, flags, VARF_Native),
	    DEFINE_FLAG(AF1, CORPSE, flags, VARF_Native),
	    DEFINE_FLAG(AF1, INFLOAT, flags, VARF_Native),
	    DEFINE_FLAG(AF1, COUNTKILL, flags, VARF_Native),
	    DEFINE_FLAG(AF1, COUNTITEM, flags, VARF_Native),
	    DEFINE_FLAG(AF1, SKULLFLY, flags, VARF_Native),
	    DEFINE_FLAG(AF1, NOTDMATCH, flags, VARF_Native),
	    DEFINE_FLAG(AF1, SPAWNSOUNDSOURCE, flags, VARF_Native),
	    DEFINE_FLAG(AF1, FRIENDLY, flags, VARF_Native),
	    DEFINE_FLAG(AF1, NOLIFTDROP, flags, VARF_Native),
	    DEFINE_FLAG(AF1, STEALTH, flags, VARF_Native),
	    DEFINE_FLAG(AF1, ICECORPSE, flags, VARF_Native),
	    DEFINE_FLAG(AF2, DONTREFLECT, flags2, VARF_Native),
	    DEFINE_FLAG(AF2, WINDTHRUST, flags2, VARF_Native),
	    DEFINE_FLAG(AF2, DONTSEEKINVISIBLE, flags2, VARF_Native),
	    DEFINE_FLAG(AF2, BLASTED, flags2, VARF_Native),
	    DEFINE_FLAG(AF2, FLOORCLIP, flags2, VARF_Native),
	    DEFINE_FLAG(AF2, SPAWNFLOAT, flags2, VARF_Native),
	    DEFINE_FLAG(AF2, NOTELEPORT, flags2, VARF_Native),
	    DEFINE_FLAG(AF2, RIPPER, flags2, VARF_Native),
	    DEFINE_FLAG(AF2, PUSHABLE, flags2, VARF_Native),
	    DEFINE_FLAG(AF2, SLIDESONWALLS, flags2, VARF_Native),
	    DEFINE_FLAG(AF2, CANPASS, flags2, VARF_Native),
	    DEFINE_FLAG(AF2, CANNOTPUSH, flags2, VARF_Native),
	    DEFINE_FLAG(AF2, THRUGHOST, flags2, VARF_Native),
	    DEFINE_FLAG(AF2, BOSS, flags2, VARF_Native),
	    DEFINE_FLAG(AF2, DONTTRANSLATE, flags2, VARF_Native),
	    DEFINE_FLAG(AF2, NODAMAGETHRUST, flags2, VARF_Native),
	    DEFINE_FLAG(AF2, TELESTOMP, flags2, VARF_Native),
	    DEFINE_FLAG(AF2, FLOATBOB, flags2, VARF_Native),
	    DEFINE_FLAG(AF2, THRUACTORS, flags2, VARF_Native),
	    DEFINE_FLAG(AF2, ACTIVATEIMPACT, flags2, VARF_Native),
	    DEFINE_FLAG(AF2, CANPUSHWALLS, flags2, VARF_Native),
	    DEFINE_FLAG(AF2, ACTIVATEMCROSS, flags2, VARF_Native),
	    DEFINE_FLAG(AF2, ACTIVATEPCROSS, flags2, VARF_Native),
	    DEFINE_FLAG(AF2, CANTLEAVEFLOORPIC, flags2, VARF_Native),
	    DEFINE_FLAG(AF2, NONSHOOTABLE, flags2, VARF_Native),
	    DEFINE_FLAG(AF2, INVULNERABLE, flags2, VARF_Native),
	    DEFINE_FLAG(AF2, DORMANT, flags2, VARF_Native),
	    DEFINE_FLAG(AF2, SEEKERMISSILE, flags2, VARF_Native),
	    DEFINE_FLAG(AF2, REFLECTIVE, flags2, VARF_Native),
	    DEFINE_FLAG(AF3, FLOORHUGGER, flags3, VARF_Native),
	    DEFINE_FLAG(AF3, CEILINGHUGGER, flags3, VARF_Native),
	    DEFINE_FLAG(AF3, NORADIUSDMG, flags3, VARF_Native),
	    DEFINE_FLAG(AF3, GHOST, flags3, VARF_Native),
	    DEFINE_FLAG(AF3, ALWAYSPUFF, flags3, VARF_Native),
	    DEFINE_FLAG(AF3, SPECIALFLOORCLIP, flags3, VARF_Native),
	    DEFINE_FLAG(AF3, DONTSPLASH, flags3, VARF_Native),
	    DEFINE_FLAG(AF3, DONTOVERLAP, flags3, VARF_Native),
	    DEFINE_FLAG(AF3, DONTMORPH, flags3, VARF_Native),
	    DEFINE_FLAG(AF3, DONTSQUASH, flags3, VARF_Native),
	    DEFINE_FLAG(AF3, EXPLOCOUNT, flags3, VARF_Native),
	    DEFINE_FLAG(AF3, FULLVOLACTIVE, flags3, VARF_Native),
	    DEFINE_FLAG(AF3, ISMONSTER, flags3, VARF_Native),
	    DEFINE_FLAG(AF3, SKYEXPLODE, flags3, VARF_Native),
	    DEFINE_FLAG(AF3, STAYMORPHED, flags3, VARF_Native),
	    DEFINE_FLAG(AF3, DONTBLAST, flags3, VARF_Native),
	    DEFINE_FLAG(AF3, CANBLAST, flags3, VARF_Native),
	    DEFINE_FLAG(AF3, NOTARGET, flags3, VARF_Native),
	    DEFINE_FLAG(AF3, DONTGIB, flags3, VARF_Native),
	    DEFINE_FLAG(AF3, NOBLOCKMONST, flags3, VARF_Native),
	    DEFINE_FLAG(AF3, FULLVOLDEATH, flags3, VARF_Native),
	    DEFINE_FLAG(AF3, AVOIDMELEE, flags3, VARF_Native),
	    DEFINE_FLAG(AF3, SCREENSEEKER, flags3, VARF_Native),
	    DEFINE_FLAG(AF3, FOILINVUL, flags3, VARF_Native),
	    DEFINE_FLAG(AF3, NOTELEOTHER, flags3, VARF_Native),
	    DEFINE_FLAG(AF3, BLOODLESSIMPACT, flags3, VARF_Native),
	    DEFINE_FLAG(AF3, NOEXPLODEFLOOR, flags3, VARF_Native),
	    DEFINE_FLAG(AF3, PUFFONACTORS, flags3, VARF_Native),
	    DEFINE_FLAG(AF4, QUICKTORETALIATE, flags4, VARF_Native),
	    DEFINE_FLAG(AF4, NOICEDEATH, flags4, VARF_Native),
	    DEFINE_FLAG(AF4, BOSSDEATH, flags4, VARF_Native),
	    DEFINE_FLAG(AF4, RANDOMIZE, flags4, VARF_Native),
	    DEFINE_FLAG(AF4, NOSKIN, flags4, VARF_Native),
	    DEFINE_FLAG(AF4, FIXMAPTHINGPOS, flags4, VARF_Native),
	    DEFINE_FLAG(AF4, ACTLIKEBRIDGE, flags4, VARF_Native),
	    DEFINE_FLAG(AF4, STRIFEDAMAGE, flags4, VARF_Native),
	    DEFINE_FLAG(AF4, CANUSEWALLS, flags4, VARF_Native),
	    DEFINE_FLAG(AF4, FORCERADIUSDMG, flags4, VARF_Native),
	    DEFINE_FLAG(AF4, DONTFALL, flags4, VARF_Native),
	    DEFINE_FLAG(AF4, SEESDAGGERS, flags4, VARF_Native),
	    DEFINE_FLAG(AF4, INCOMBAT, flags4, VARF_Native),
	    DEFINE_FLAG(AF4, LOOKALLAROUND, flags4, VARF_Native),
	    DEFINE_FLAG(AF4, STANDSTILL, flags4, VARF_Native),
	    DEFINE_FLAG(AF4, SPECTRAL, flags4, VARF_Native),
	    DEFINE_FLAG(AF4, NOSPLASHALERT, flags4, VARF_Native),
	    DEFINE_FLAG(AF4, SYNCHRONIZED, flags4, VARF_Native),
	    DEFINE_FLAG(AF4, NOTARGETSWITCH, flags4, VARF_Native),
	    DEFINE_FLAG(AF4, DONTHARMCLASS, flags4, VARF_Native),
	    DEFINE_FLAG(AF4, SHIELDREFLECT, flags4, VARF_Native),
	    DEFINE_FLAG(AF4, DEFLECT, flags4, VARF_Native),
	    DEFINE_FLAG(AF4, ALLOWPARTICLES, flags4, VARF_Native),
	    DEFINE_FLAG(AF4, NOEXTREMEDEATH, flags4, VARF_Native),
	    DEFINE_FLAG(AF4, EXTREMEDEATH, flags4, VARF_Native),
	    DEFINE_FLAG(AF4, FRIGHTENED, flags4, VARF_Native),
	    DEFINE_FLAG(AF5, DONTDRAIN, flags5, VARF_Native),
	    DEFINE_FLAG(AF5, GETOWNER, flags5, VARF_Native),
	    DEFINE_FLAG(AF5, NODROPOFF, flags5, VARF_Native),
	    DEFINE_FLAG(AF5, NOFORWARDFALL, flags5, VARF_Native),
	    DEFINE_FLAG(AF5, COUNTSECRET, flags5, VARF_Native),
	    DEFINE_FLAG(AF5, NODAMAGE, flags5, VARF_Native),
	    DEFINE_FLAG(AF5, BLOODSPLATTER, flags5, VARF_Native),
	    DEFINE_FLAG(AF5, OLDRADIUSDMG, flags5, VARF_Native),
	    DEFINE_FLAG(AF5, DEHEXPLOSION, flags5, VARF_Native),
	    DEFINE_FLAG(AF5, PIERCEARMOR, flags5, VARF_Native),
	    DEFINE_FLAG(AF5, NOBLOODDECALS, flags5, VARF_Native),
	    DEFINE_FLAG(AF5, USESPECIAL, flags5, VARF_Native),
	    DEFINE_FLAG(AF5, NOPAIN, flags5, VARF_Native),
	    DEFINE_FLAG(AF5, ALWAYSFAST, flags5, VARF_Native),
	    DEFINE_FLAG(AF5, NEVERFAST, flags5, VARF_Native),
	    DEFINE_FLAG(AF5, ALWAYSRESPAWN, flags5, VARF_Native),
	    DEFINE_FLAG(AF5, NEVERRESPAWN, flags5, VARF_Native),
	    DEFINE_FLAG(AF5, DONTRIP, flags5, VARF_Native),
	    DEFINE_FLAG(AF5, NOINFIGHTING, flags5, VARF_Native),
	    DEFINE_FLAG(AF5, NOINTERACTION, flags5, VARF_Native),
	    DEFINE_FLAG(AF5, NOTIMEFREEZE, flags5, VARF_Native),
	    DEFINE_FLAG(AF5, PUFFGETSOWNER, flags5, VARF_Native),
	    DEFINE_FLAG(AF5, SPECIALFIREDAMAGE, flags5, VARF_Native),
	    DEFINE_FLAG(AF5, SUMMONEDMONSTER, flags5, VARF_Native),
	    DEFINE_FLAG(AF5, NOVERTICALMELEERANGE, flags5, VARF_Native),
	    DEFINE_FLAG(AF5, BRIGHT, flags5, VARF_Native),
	    DEFINE_FLAG(AF5, CANTSEEK, flags5, VARF_Native),
	    DEFINE_FLAG(AF5, PAINLESS, flags5, VARF_Native),
	    DEFINE_FLAG(AF5, MOVEWITHSECTOR, flags5, VARF_Native),
	    DEFINE_FLAG(AF6, NOBOSSRIP, flags6, VARF_Native),
	    DEFINE_FLAG(AF6, THRUSPECIES, flags6, VARF_Native),
	    DEFINE_FLAG(AF6, MTHRUSPECIES, flags6, VARF_Native),
	    DEFINE_FLAG(AF6, FORCEPAIN, flags6, VARF_Native),
	    DEFINE_FLAG(AF6, NOFEAR, flags6, VARF_Native),
	    DEFINE_FLAG(AF6, BUMPSPECIAL, flags6, VARF_Native),
	    DEFINE_FLAG(AF6, DONTHARMSPECIES, flags6, VARF_Native),
	    DEFINE_FLAG(AF6, STEPMISSILE, flags6, VARF_Native),
	    DEFINE_FLAG(AF6, NOTELEFRAG, flags6, VARF_Native),
	    DEFINE_FLAG(AF6, TOUCHY, flags6, VARF_Native),
	    DEFINE_FLAG(AF6, CANJUMP, flags6, VARF_Native),
	    DEFINE_FLAG(AF6, JUMPDOWN, flags6, VARF_Native),
	    DEFINE_FLAG(AF6, VULNERABLE, flags6, VARF_Native),
	    DEFINE_FLAG(AF6, NOTRIGGER, flags6, VARF_Native),
	    DEFINE_FLAG(AF6, BLOCKEDBYSOLIDACTORS, flags6, VARF_Native),
	    DEFINE_FLAG(AF6, ADDITIVEPOISONDAMAGE, flags6, VARF_Native),
	    DEFINE_FLAG(AF6, ADDITIVEPOISONDURATION, flags6, VARF_Native),
	    DEFINE_FLAG(AF6, NOMENU, flags6, VARF_Native),
	    DEFINE_FLAG(AF6, SEEINVISIBLE, flags6, VARF_Native),
	    DEFINE_FLAG(AF6, DONTCORPSE, flags6, VARF_Native),
	    DEFINE_FLAG(AF6, POISONALWAYS, flags6, VARF_Native),
	    DEFINE_FLAG(AF6, DOHARMSPECIES, flags6, VARF_Native),
	    DEFINE_FLAG(AF6, NOTAUTOAIMED, flags6, VARF_Native),
	    DEFINE_FLAG(AF6, NOTONAUTOMAP, flags6, VARF_Native),
	    DEFINE_FLAG(AF6, RELATIVETOFLOOR, flags6, VARF_Native),
	    DEFINE_FLAG(AF7, NEVERTARGET, flags7, VARF_Native),
	    DEFINE_FLAG(AF7, NOTELESTOMP, flags7, VARF_Native),
	    DEFINE_FLAG(AF7, ALWAYSTELEFRAG, flags7, VARF_Native),
	    DEFINE_FLAG(AF7, WEAPONSPAWN, flags7, VARF_Native),
	    DEFINE_FLAG(AF7, HARMFRIENDS, flags7, VARF_Native),
	    DEFINE_FLAG(AF7, BUDDHA, flags7, VARF_Native),
	    DEFINE_FLAG(AF7, FOILBUDDHA, flags7, VARF_Native),
	    DEFINE_FLAG(AF7, DONTTHRUST, flags7, VARF_Native),
	    DEFINE_FLAG(AF7, ALLOWPAIN, flags7, VARF_Native),
	    DEFINE_FLAG(AF7, CAUSEPAIN, flags7, VARF_Native),
	    DEFINE_FLAG(AF7, THRUREFLECT, flags7, VARF_Native),
	    DEFINE_FLAG(AF7, MIRRORREFLECT, flags7, VARF_Native),
	    DEFINE_FLAG(AF7, AIMREFLECT, flags7, VARF_Native),
	    DEFINE_FLAG(AF7, HITTARGET, flags7, VARF_Native),
	    DEFINE_FLAG(AF7, HITMASTER, flags7, VARF_Native),
	    DEFINE_FLAG(AF7, HITTRACER, flags7, VARF_Native),
	    DEFINE_FLAG(AF7, NODECAL, flags7, VARF_Native),
	    DEFINE_FLAG(AF7, FORCEDECAL, flags7, VARF_Native),
	    DEFINE_FLAG(AF7, LAXTELEFRAGDMG, flags7, VARF_Native),
	    DEFINE_FLAG(AF7, ICESHATTER, flags7, VARF_Native),
	    DEFINE_FLAG(AF7, ALLOWTHRUFLAGS, flags7, VARF_Native),
	    DEFINE_FLAG(AF7, USEKILLSCRIPTS, flags7, VARF_Native),
	    DEFINE_FLAG(AF7, NOKILLSCRIPTS, flags7, VARF_Native),
	    DEFINE_FLAG(AF7, SPRITEANGLE, flags7, VARF_Native),
	    DEFINE_FLAG(AF7, SMASHABLE, flags7, VARF_Native),
	    DEFINE_FLAG(AF7, NOSHIELDREFLECT, flags7, VARF_Native),
	    DEFINE_FLAG(AF7, FORCEZERORADIUSDMG, flags7, VARF_Native),
	    DEFINE_FLAG(AF7, NOINFIGHTSPECIES, flags7, VARF_Native),
	    DEFINE_FLAG(AF7, FORCEINFIGHTING, flags7, VARF_Native),
	    DEFINE_FLAG(AF8, FRIGHTENING, flags8, VARF_Native),
	    DEFINE_FLAG(AF8, BLOCKASPLAYER, flags8, VARF_Native),
	    DEFINE_FLAG(AF8, DONTFACETALKER, flags8, VARF_Native),
	    DEFINE_FLAG(AF8, HITOWNER, flags8, VARF_Native),
	    DEFINE_FLAG(AF8, NOFRICTION, flags8, VARF_Native),
	    DEFINE_FLAG(AF8, NOFRICTIONBOUNCE, flags8, VARF_Native),
	    DEFINE_FLAG(AF8, RETARGETAFTERSLAM, flags8, VARF_Native),
	    DEFINE_FLAG(AF8, STOPRAILS, flags8, VARF_Native),
	    DEFINE_FLAG(AF8, ABSVIEWANGLES, flags8, VARF_Native),
	    DEFINE_FLAG(AF8, FALLDAMAGE, flags8, VARF_Native),
	    DEFINE_FLAG(AF8, MINVISIBLE, flags8, VARF_Native),
	    DEFINE_FLAG(AF8, MVISBLOCKED, flags8, VARF_Native),
	    DEFINE_FLAG(AF8, ALLOWTHRUBITS, flags8, VARF_Native),
	    DEFINE_FLAG(AF8, FULLVOLSEE, flags8, VARF_Native),
	    DEFINE_FLAG(AF8, E1M8BOSS, flags8, VARF_Native),
	    DEFINE_FLAG(AF8, E2M8BOSS, flags8, VARF_Native),
	    DEFINE_FLAG(AF8, E3M8BOSS, flags8, VARF_Native),
	    DEFINE_FLAG(AF8, E4M8BOSS, flags8, VARF_Native),
	    DEFINE_FLAG(AF8, E4M6BOSS, flags8, VARF_Native),
	    DEFINE_FLAG(AF8, MAP07BOSS1, flags8, VARF_Native),
	    DEFINE_FLAG(AF8, MAP07BOSS2, flags8, VARF_Native),
	    DEFINE_FLAG(AF8, AVOIDHAZARDS, flags8, VARF_Native),
	    DEFINE_FLAG(AF8, STAYONLIFT, flags8, VARF_Native),
	    DEFINE_FLAG(AF8, DONTFOLLOWPLAYERS, flags8, VARF_Native),
	    DEFINE_FLAG(AF8, SEEFRIENDLYMONSTERS, flags8, VARF_Native),
	    DEFINE_FLAG(AF8, CROSSLINECHECK, flags8, VARF_Native),
	    DEFINE_FLAG(AF8, MASTERNOSEE, flags8, VARF_Native),
	    DEFINE_FLAG(AF8, ADDLIGHTLEVEL, flags8, VARF_Native),
	    DEFINE_FLAG(AF8, ONLYSLAMSOLID, flags8, VARF_Native),
	    DEFINE_FLAG(AF9, SHADOWAIM, flags9, VARF_Native),
	    DEFINE_FLAG(AF9, DOSHADOWBLOCK, flags9, VARF_Native),
	    DEFINE_FLAG(AF9, SHADOWBLOCK, flags9, VARF_Native),
	    DEFINE_FLAG(AF9, SHADOWAIMVERT, flags9, VARF_Native),
	    DEFINE_FLAG(AF9, DECOUPLEDANIMATIONS, flags9, VARF_Native),
	    DEFINE_FLAG(AF9, ISPUFF, flags9, FLAGFIELD_RelinkAccess),
	    DEFINE_BYTE_FLAG(AEF, ROCKETTRAIL, effects, VARF_Native),
	    DEFINE_BYTE_FLAG(AEF, GRENADETRAIL, effects, VARF_Native),
	    DEFINE_BYTE_FLAG(AEF, VISIBILITYPULSE, effects, VARF_Native),
	    DEFINE_FLAG(ARF1, XFLIP, renderflags, VARF_Native),
	    DEFINE_FLAG(ARF1, YFLIP, renderflags, VARF_Native),
	    DEFINE_FLAG(ARF1, WALLSPRITE, renderflags, VARF_Native),
	    DEFINE_FLAG(ARF1, FLATSPRITE, renderflags, VARF_Native),
	    DEFINE_FLAG(ARF1, INVISIBLE, renderflags, VARF_Native),
	    DEFINE_FLAG(ARF1, FORCEYBILLBOARD, renderflags, VARF_Native),
	    DEFINE_FLAG(ARF1, FORCEXYBILLBOARD, renderflags, VARF_Native),
	    DEFINE_FLAG(ARF1, ROLLSPRITE, renderflags, VARF_Native),
	    DEFINE_FLAG(ARF1, DONTFLIP, renderflags, VARF_Native),
	    DEFINE_FLAG(ARF1, ROLLCENTER, renderflags, VARF_Native),
	    DEFINE_FLAG(ARF1, MASKROTATION, renderflags, VARF_Native),
	    DEFINE_FLAG(ARF1, ABSMASKANGLE, renderflags, VARF_Native),
	    DEFINE_FLAG(ARF1, ABSMASKPITCH, renderflags, VARF_Native),
	    DEFINE_FLAG(ARF1, INTERPOLATEANGLES, renderflags, VARF_Native),
	    DEFINE_FLAG(ARF1, DONTINTERPOLATE, renderflags, VARF_Native),
	    DEFINE_FLAG(ARF1, SPRITEFLIP, renderflags, VARF_Native),
	    DEFINE_FLAG(ARF1, KORVATRANS, renderflags, VARF_Native),
	    DEFINE_FLAG(ARF1, CASTSPRITESHADOW, renderflags, VARF_Native),
	    DEFINE_FLAG(ARF1, NOSPRITESHADOW, renderflags, VARF_Native),
	    DEFINE_FLAG(ARF2, INVISIBLEINMIRRORS, renderflags2, VARF_Native),
	    DEFINE_FLAG(ARF2, ONLYVISIBLEINMIRRORS, renderflags2, VARF_Native),
	    DEFINE_FLAG(ARF2, BILLBOARDFACECAMERA, renderflags2, VARF_Native),
	    DEFINE_FLAG(ARF2, BILLBOARDNOFACECAMERA, renderflags2, VARF_Native),
	    DEFINE_FLAG(ARF2, FLIPSPRITEOFFSETX, renderflags2, VARF_Native),
	    DEFINE_FLAG(ARF2, FLIPSPRITEOFFSETY, renderflags2, VARF_Native),
	    DEFINE_FLAG(ARF2, CAMFOLLOWSPLAYER, renderflags2, VARF_Native),
	    DEFINE_FLAG(ARF2, ISOMETRICSPRITES, renderflags2, VARF_Native),
	    DEFINE_FLAG(ARF2, SQUAREPIXELS, renderflags2, VARF_Native),
	    DEFINE_FLAG(ARF2, STRETCHPIXELS, renderflags2, VARF_Native),
	    DEFINE_FLAG(ABF, BOUNCEONWALLS, BounceFlags, VARF_Native),
	    DEFINE_FLAG(ABF, BOUNCEONFLOORS, BounceFlags, VARF_Native),
	    DEFINE_FLAG(ABF, BOUNCEONCEILINGS, BounceFlags, VARF_Native),
	    DEFINE_FLAG(ABF, ALLOWBOUNCEONACTORS, BounceFlags, VARF_Native),
	    DEFINE_FLAG(ABF, BOUNCEONACTORS, BounceFlags, VARF_Native),
	    DEFINE_FLAG(ABF, BOUNCEAUTOOFF, BounceFlags, VARF_Native),
	    DEFINE_FLAG(ABF, BOUNCELIKEHERETIC, BounceFlags, VARF_Native),
	    DEFINE_FLAG(ABF, NOWALLBOUNCESND, BounceFlags, VARF_Native),
	    DEFINE_FLAG(ABF, NOBOUNCESOUND, BounceFlags, VARF_Native),
	    DEFINE_FLAG(ABF, EXPLODEONWATER, BounceFlags, VARF_Native),
	    DEFINE_FLAG(ABF, CANBOUNCEWATER, BounceFlags, VARF_Native),
	    DEFINE_FLAG(ABF, MBFBOUNCER, BounceFlags, VARF_Native),
	    DEFINE_FLAG(ABF, BOUNCEAUTOOFFFLOORONLY, BounceFlags, VARF_Native),
	    DEFINE_FLAG(ABF, USEBOUNCESTATE, BounceFlags, VARF_Native),
	    DEFINE_FLAG(ABF, DONTBOUNCEONSHOOTABLES, BounceFlags, VARF_Native),
	    DEFINE_FLAG(ABF, BOUNCEONUNRIPPABLES, BounceFlags, VARF_Native),
	    DEFINE_FLAG(ABF, DONTBOUNCEONSKY, BounceFlags, VARF_Native),
	    DEFINE_OBJECT_FLAG(NOSAVEGAME, OF_Transient),
	    DEFINE_DEPRECATED_FLAG(MISSILEMORE, DEPF_MISSILEMORE, Retired4_13),
	    DEFINE_DEPRECATED_FLAG(MISSILEEVENMORE, DEPF_MISSILEEVENMORE, Retired4_13),
	};

	// Flags of old definitions: retired ones that properties replaced, some that never did
	// anything here, and one old spelling.
	ActorFlagDef DecorateFlagDefs[] = {
	    DEFINE_DEPRECATED_FLAG(FIREDAMAGE, DEPF_FIREDAMAGE, Retired4_13),
	    DEFINE_DEPRECATED_FLAG(ICEDAMAGE, DEPF_ICEDAMAGE, Retired4_13),
	    DEFINE_DEPRECATED_FLAG(LOWGRAVITY, DEPF_LOWGRAVITY, Retired4_13),
	    DEFINE_DEPRECATED_FLAG(LONGMELEERANGE, DEPF_LONGMELEERANGE, Retired4_13),
	    DEFINE_DEPRECATED_FLAG(SHORTMISSILERANGE, DEPF_SHORTMISSILERANGE, Retired4_13),
	    DEFINE_DEPRECATED_FLAG(QUARTERGRAVITY, DEPF_QUARTERGRAVITY, Retired4_13),
	    DEFINE_DEPRECATED_FLAG(FIRERESIST, DEPF_FIRERESIST, Retired4_13),
	    DEFINE_DEPRECATED_FLAG(HERETICBOUNCE, DEPF_HERETICBOUNCE, Retired4_13),
	    DEFINE_DEPRECATED_FLAG(HEXENBOUNCE, DEPF_HEXENBOUNCE, Retired4_13),
	    DEFINE_DEPRECATED_FLAG(DOOMBOUNCE, DEPF_DOOMBOUNCE, Retired4_13),
	    DEFINE_DEPRECATED_FLAG(HIGHERMPROB, DEPF_HIGHERMPROB, Retired4_13),
	    DEFINE_DEPRECATED_FLAG(FASTER, DEPF_UNUSED, NoVersion),
	    DEFINE_DEPRECATED_FLAG(FASTMELEE, DEPF_UNUSED, NoVersion),
	    DEFINE_DEPRECATED_FLAG(EXPLODEONDEATH, DEPF_UNUSED, NoVersion),
	    DEFINE_DUMMY_FLAG(BLUETEAM),
	    DEFINE_DUMMY_FLAG(REDTEAM),
	    DEFINE_DUMMY_FLAG(USESPECIAL),
	    DEFINE_DUMMY_FLAG(BASEHEALTH),
	    DEFINE_DUMMY_FLAG(SUPERHEALTH),
	    DEFINE_DUMMY_FLAG(BASEARMOR),
	    DEFINE_DUMMY_FLAG(SUPERARMOR),
	    DEFINE_DUMMY_FLAG(SCOREPILLAR),
	    DEFINE_DUMMY_FLAG(NODE),
	    DEFINE_DUMMY_FLAG(USESTBOUNCESOUND),
	    DEFINE_DUMMY_FLAG(DONTIDENTIFYTARGET),
	    DEFINE_DUMMY_FLAG(NONETID),
	    DEFINE_DUMMY_FLAG(ALLOWCLIENTSPAWN),
	    DEFINE_DUMMY_FLAG(CLIENTSIDEONLY),
	    DEFINE_DUMMY_FLAG(SERVERSIDEONLY),
	    // The old name of DONTHARMCLASS.
	    {uint32_t(AF4_DONTHARMCLASS), "DONTHURTSPECIES", FLAG_OFFSET(AActor, flags4), 4,
	     VARF_Native | VARF_Deprecated, NoVersion},
	};

	// Run-time state bits: script fields only, never found by name.
	ActorFlagDef InternalFlagDefs[] = {
	    DEFINE_FLAG(AF1, UNMORPHED, flags, VARF_Native),
	    DEFINE_FLAG(AF2, FLY, flags2, VARF_Native),
	    DEFINE_FLAG(AF2, ONMOBJ, flags2, VARF_Native),
	    DEFINE_FLAG(AF2, ARGSDEFINED, flags2, VARF_Native),
	    DEFINE_FLAG(AF3, NOSIGHTCHECK, flags3, VARF_Native),
	    DEFINE_FLAG(AF3, CRASHED, flags3, VARF_Native),
	    DEFINE_FLAG(AF3, WARNBOT, flags3, VARF_Native),
	    DEFINE_FLAG(AF3, HUNTPLAYERS, flags3, VARF_Native),
	    DEFINE_FLAG(AF4, NOHATEPLAYERS, flags4, VARF_Native),
	    DEFINE_FLAG(AF4, SCROLLMOVE, flags4, VARF_Native),
	    DEFINE_FLAG(AF4, VFRICTION, flags4, VARF_Native),
	    DEFINE_FLAG(AF4, BOSSSPAWNED, flags4, VARF_Native),
	    DEFINE_FLAG(AF5, AVOIDINGDROPOFF, flags5, VARF_Native),
	    DEFINE_FLAG(AF5, CHASEGOAL, flags5, VARF_Native),
	    DEFINE_FLAG(AF5, INCONVERSATION, flags5, VARF_Native),
	    DEFINE_FLAG(AF6, ARMED, flags6, VARF_Native),
	    DEFINE_FLAG(AF6, FALLING, flags6, VARF_Native),
	    DEFINE_FLAG(AF6, LINEDONE, flags6, VARF_Native),
	    DEFINE_FLAG(AF6, SHATTERING, flags6, VARF_Native),
	    DEFINE_FLAG(AF6, KILLED, flags6, VARF_Native),
	    DEFINE_FLAG(AF6, BOSSCUBE, flags6, VARF_Native),
	    DEFINE_FLAG(AF6, INTRYMOVE, flags6, VARF_Native),
	    DEFINE_FLAG(AF7, HANDLENODELAY, flags7, VARF_Native),
	    DEFINE_FLAG(AF7, FLYCHEAT, flags7, VARF_Native),
	    DEFINE_FLAG(AF7, INCHASE, flags7, VARF_Native),
	    DEFINE_BYTE_FLAG(AEF, RESPAWNINVUL, effects, VARF_Native),
	};
} // namespace
#pragma GCC diagnostic pop

// The order of the three entries matters. GetActorFlagName reads entry 0 alone, a name qualified
// with a class stops at the first entry of that class, and a strict look-up asks just the first
// two, so the main list has to stay in front. The row counts come from std::size, so adding a row
// to a table needs no change here. Use tells the lists apart: the second can be looked up but
// gives no script fields, the third is the reverse.
FFlagList FlagLists[NUM_FLAG_LISTS] = {
    {NAME_Actor, MainFlagDefs, int(std::size(MainFlagDefs)), FLAGLIST_LookUp | FLAGLIST_Fields},
    {NAME_Actor, DecorateFlagDefs, int(std::size(DecorateFlagDefs)), FLAGLIST_LookUp},
    {NAME_Actor, InternalFlagDefs, int(std::size(InternalFlagDefs)), FLAGLIST_Fields},
};

namespace
{
	// Set once the lists are in name order. LookupActorFlag tests it before it searches, so a
	// look-up made ahead of the start-up sort still gets sorted lists instead of missing names
	// that are there.
	bool FlagListsSorted = false;

	// The order of the tables. It has to agree with the comparison in FindInList: if one of them
	// became case-sensitive and the other did not, the binary search would turn the wrong way and
	// report existing flags as unknown.
	bool FlagNameLess(const ActorFlagDef &a, const ActorFlagDef &b)
	{
		// Strictly less, as std::sort requires: two names that differ only in case compare equal,
		// and neither comes before the other. Using <= here would break the sort's precondition.
		return strcasecmp(a.name, b.name) < 0;
	}

	// Binary search by name, ignoring case. The list must already be sorted by FlagNameLess. The
	// result points into the static table, so the caller owns nothing, and it keeps naming the
	// same flag only as long as the rows are not reordered. Null means that the name is not in
	// this list.
	const ActorFlagDef *FindInList(const FFlagList &list, const char *name)
	{
		// Both ends are inclusive: the name, if present, lies in lo..hi. With the 283 rows of the
		// main list the first probe is (0 + 282) / 2 = 141, and at most nine probes settle any
		// name.
		int lo = 0;
		// Signed on purpose: an empty list gives hi = -1, so the loop is skipped and the result is
		// null. An unsigned index would wrap to a huge value here, and also when the search runs
		// off the front of the list.
		int hi = list.NumDefs - 1;
		while (lo <= hi)
		{
			// Rounds down, so mid is never above hi. For lo = 0 and hi = 1 it probes row 0 first;
			// a name sorting after it moves lo to 1 and row 1 is probed next.
			const int mid = (lo + hi) / 2;
			// The name sought is the first argument, so a negative result means that it sorts
			// before the probed row and the upper half can be dropped.
			const int cmp = strcasecmp(name, list.Defs[mid].name);
			if (cmp == 0) return &list.Defs[mid];
			// Either branch leaves mid itself out of the next range. That makes the range shrink
			// on each pass; keeping mid in it would loop forever once lo and hi meet on a row that
			// does not match.
			if (cmp < 0)
				hi = mid - 1;
			else
				lo = mid + 1;
		}
		// Reached when lo has passed hi. With three rows, a name that sorts between rows 0 and 1
		// probes row 1, then row 0, and ends with lo = 1 and hi = 0.
		return nullptr;
	}

	// A null class derives from nothing. This is what makes the built-in lists answer null when
	// LookupActorFlag is called without a class, instead of calling a method on a null pointer.
	bool DerivesFrom(const PClassInfo *cls, FName base)
	{
		return cls != nullptr && cls->IsDescendantOf(base);
	}

	// A script-declared flag as a definition; shared, so each look-up overwrites the last.
	ActorFlagDef ScriptFlagDef;

	// Turns a flag property of a script class into the same shape as a table row, so callers of
	// LookupActorFlag handle both alike. A flag backed by a field becomes one bit at that field's
	// offset; a flag without a field becomes a bare number with offset -1, the shape the macros
	// for retired and dummy flags give.
	const ActorFlagDef *ConvertScriptFlag(const PPropFlag *flag)
	{
		// Clears what the previous look-up left behind. The branch for a flag with a field never
		// writes varflags, so without this reset a VARF_Deprecated from an earlier flag would
		// stick to it.
		ScriptFlagDef = {};
		// The name of the symbol is not copied, and an empty string stands in its place so that
		// code printing or comparing the name never meets a null pointer. The caller still has the
		// text it asked for if it needs to report it.
		ScriptFlagDef.name = "";
		// Set for both kinds, so a size of 4 does not prove that there is storage. The offset of
		// -1 is what tells a flag without a field.
		ScriptFlagDef.fieldsize = 4;
		if (flag->Offset != nullptr)
		{
			// Here bitval is the position of a bit, not a mask: 5 gives 32. The & 31 keeps the
			// shift inside a 32-bit word, where a larger count would be undefined behaviour, so 35
			// lands on bit 3 and gives 8.
			ScriptFlagDef.flagbit = 1u << (unsigned(flag->bitval) & 31);
			// The outer Offset is the script field that holds the flag word, the inner one is that
			// field's place in the object.
			ScriptFlagDef.structoffset = int(flag->Offset->Offset);
		}
		else
		{
			// Without a field, bitval is taken whole as a number and not shifted. The cast keeps
			// the bits, so a negative value turns into a large unsigned one; that is why the sign
			// is tested on bitval below and not on flagbit.
			ScriptFlagDef.flagbit = uint32_t(flag->bitval);
			ScriptFlagDef.structoffset = -1;
			// A positive number makes a retired flag, as in rows of DEFINE_DEPRECATED_FLAG. Zero
			// or less leaves no flags set, as in rows of DEFINE_DUMMY_FLAG: 3 becomes deprecated,
			// 0 does not.
			ScriptFlagDef.varflags = flag->bitval > 0 ? VARF_Deprecated : 0;
		}
		return &ScriptFlagDef;
	}

	// The "@flagdef@" symbol of that name in the class or an ancestor; never adds the name.
	const PPropFlag *FindScriptFlag(const PClassInfo *cls, const FString &symbolname)
	{
		// With the second argument true an unknown text yields NAME_None. Symbols are keyed by
		// names that already exist, so in that case no class can carry the flag and the walk
		// through the symbol tables is spared. It also keeps misspelt flags from filling the name
		// table.
		FName name(symbolname.GetText(), true);
		if (name == NAME_None || cls == nullptr) return nullptr;
		PSymbol *sym = cls->FindSymbol(name, true);
		// The symbol table holds symbols of many kinds under one set of names. The kind is checked
		// first because the static_cast below does not check anything itself.
		if (sym == nullptr || !sym->IsKindOf(RUNTIME_CLASS(PPropFlag))) return nullptr;
		return static_cast<const PPropFlag *>(sym);
	}
} // namespace

// Puts each list into the order that FindInList needs. Whole rows are moved, so a name keeps its
// bit and offset, but a row pointer or index taken before the call may name another flag
// afterwards. Calling it again on sorted lists does no harm.
void SortActorFlagLists()
{
	for (FFlagList &list : FlagLists)
	{
		std::sort(list.Defs, list.Defs + list.NumDefs, FlagNameLess);
	}
	// Set last, after all three lists are in order, so the mark never covers a list that is still
	// being sorted.
	FlagListsSorted = true;
}

// Finds a flag by its bare name (part1, with part2 null) or by class and name (part1 and part2).
// Script-declared flags win over built-in ones in both forms. `cls` is the class the flag is meant
// for: it supplies the script symbols and must derive from Actor before a built-in list is asked.
// The result is null when nothing fits. It belongs to the tables or to the shared script record,
// so the caller must not free it, and should copy a script flag's values before looking up
// another.
const ActorFlagDef *LookupActorFlag(const PClassInfo *cls, const char *part1, const char *part2, bool strict)
{
	// part1 goes into a format string and a string comparison further down, neither of which
	// should be handed a null pointer.
	if (part1 == nullptr) return nullptr;
	if (!FlagListsSorted) SortActorFlagLists();
	if (part2 != nullptr)
	{
		FString symbolname;
		symbolname.Format("@flagdef@%s.%s", part1, part2);
		// In the qualified form `strict` plays no part: a flag marked decorateOnly is returned
		// here, while the bare form below skips it in strict mode.
		if (const PPropFlag *flag = FindScriptFlag(cls, symbolname)) return ConvertScriptFlag(flag);
		for (const FFlagList &list : FlagLists)
		{
			// The qualifier is compared with the list's own class name, not with the ancestry of
			// `cls`. Naming a subclass of Actor therefore matches no built-in list, even though
			// that class has all the built-in flags.
			if (strcasecmp(list.ClassName.GetChars(), part1) != 0) continue;
			// Only the first list of that class name is asked: all three belong to Actor, so a
			// name qualified with Actor reaches the main list alone.
			if (!DerivesFrom(cls, list.ClassName)) return nullptr;
			// A miss is final and the remaining lists are not tried: DONTHURTSPECIES, a row of the
			// second list, is found by its bare name but not when qualified with Actor.
			return FindInList(list, part2);
		}
		// The qualifier named neither a script flag's class nor the class of a built-in list.
		return nullptr;
	}

	FString symbolname;
	symbolname.Format("@flagdef@%s", part1);
	if (const PPropFlag *flag = FindScriptFlag(cls, symbolname))
	{
		// A decorateOnly flag met in strict mode does not end the search: control falls through to
		// the built-in lists, where a flag of the same name may still answer.
		if (!(strict && flag->decorateOnly)) return ConvertScriptFlag(flag);
	}
	// Strict mode stops after the main and the old-definition list. Otherwise the third list is
	// visited as well, but it lacks FLAGLIST_LookUp and the test in the loop passes over it.
	const int lists = strict ? 2 : NUM_FLAG_LISTS;
	for (int i = 0; i < lists; i++)
	{
		const FFlagList &list = FlagLists[i];
		// Both conditions skip just this list and let the loop go on, unlike the qualified form
		// above, where a class that does not derive from the list's class ends the look-up at
		// once.
		if (!(list.Use & FLAGLIST_LookUp) || !DerivesFrom(cls, list.ClassName)) continue;
		// The first hit wins, so the order of FlagLists settles a name that two lists share.
		// USESPECIAL is a real flag in the main list and a dummy in the second; the main list
		// comes first, so the working AF5 bit is what callers get.
		if (const ActorFlagDef *def = FindInList(list, part1)) return def;
	}
	return nullptr;
}

// The reverse look-up, from a bit and the offset of its word to the name. It walks the rows one by
// one because the list is ordered by name and not by bit, and so it works before the sort as well
// as after it. Only the main list is read: for the bit shared by DONTHARMCLASS and DONTHURTSPECIES
// it gives the former, and run-time state bits such as ONMOBJ come out as unknown.
const char *GetActorFlagName(uint32_t flagbit, int structoffset, int *index)
{
	const FFlagList &list = FlagLists[0];
	for (int i = 0; i < list.NumDefs; i++)
	{
		const ActorFlagDef &def = list.Defs[i];
		// The bit alone is not enough, since the flag words reuse the same 32 values; the offset
		// picks the word. The bit must match exactly, so a mask of two flags joined together finds
		// nothing.
		if (def.flagbit == flagbit && def.structoffset == structoffset)
		{
			// The row's position in the present order of the list. It is worth keeping only once
			// the lists are sorted, because sorting moves the rows.
			if (index != nullptr) *index = i;
			return def.name;
		}
	}
	// One past the last row, so a caller can tell a miss by comparing the index with NumDefs
	// without looking at the text.
	if (index != nullptr) *index = list.NumDefs;
	// Never null, so the result can go straight into a message. It is a string literal and must
	// not be freed, just like the names in the table.
	return "(unknown)";
}
