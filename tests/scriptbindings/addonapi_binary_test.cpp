// The tarvex program with add-ons written in the test: one that calls every helper of the actor
// library and the action functions with arguments of their declared types compiles under
// -norun with no message; and on MAP01 a DECORATE actor and a KScript actor running the same
// inventory and jump helpers log the same lines, a CVar a mod declares in CVARINFO is found and
// Console.Printf reaches the console.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "modrun.h"
#include "roommapprobe.h"

namespace
{
	// Calls as add-ons write them, each a statement of a method of an Actor subclass that holds
	// `other` (Actor), `item` (Inventory), `weap` (Weapon), `st` (State) and `cv` (CVar).
	const char *const LibraryCalls[] = {
	    // inventory
	    "CountInv(\"ApiCallToken\")",
	    "CountInv(\"ApiCallToken\", AAPTR_TARGET)",
	    "FindInventory(\"ApiCallToken\")",
	    "FindInventory(\"ApiCallToken\", true)",
	    "GiveInventory(\"ApiCallToken\", 2)",
	    "GiveInventory(\"ApiCallToken\", 2, true)",
	    "TakeInventory(\"ApiCallToken\", 1)",
	    "TakeInventory(\"ApiCallToken\", 1, true, true)",
	    "SetInventory(\"ApiCallToken\", 3)",
	    "SetInventory(\"ApiCallToken\", 3, true)",
	    "UseInventory(item)",
	    "DropInventory(item)",
	    "DropInventory(item, 2)",
	    "A_GiveInventory(\"ApiCallToken\")",
	    "A_GiveInventory(\"ApiCallToken\", 2, AAPTR_MASTER)",
	    "A_TakeInventory(\"ApiCallToken\")",
	    "A_TakeInventory(\"ApiCallToken\", 1, TIF_NOTAKEINFINITE, AAPTR_TRACER)",
	    "A_SetInventory(\"ApiCallToken\", 1)",
	    "A_GiveToTarget(\"ApiCallToken\", 1)",
	    "A_GiveToTarget(\"ApiCallToken\", 1, AAPTR_MASTER)",
	    "A_TakeFromTarget(\"ApiCallToken\", 1)",
	    "A_TakeFromTarget(\"ApiCallToken\", 1, 0, AAPTR_TRACER)",
	    "A_GiveToChildren(\"ApiCallToken\", 1)",
	    "A_TakeFromChildren(\"ApiCallToken\")",
	    "A_GiveToSiblings(\"ApiCallToken\", 1)",
	    "A_TakeFromSiblings(\"ApiCallToken\", 1)",
	    "A_DropInventory(\"ApiCallToken\")",
	    "A_DropInventory(\"ApiCallToken\", 1)",
	    "A_SelectWeapon(\"ApiCallWeapon\")",
	    "A_SelectWeapon(\"ApiCallWeapon\", SWF_SELECTPRIORITY)",
	    "GetCurrentAmmo()",
	    "GetMaxHealth()",
	    "GetMaxHealth(true)",
	    "A_JumpIfInventory(\"ApiCallToken\", 0, \"Spawn\")",
	    "A_JumpIfInventory(\"ApiCallToken\", 1, \"Spawn\", AAPTR_TARGET)",
	    // state flow and checks
	    "A_Jump(128, \"Spawn\")",
	    "A_Jump(128, \"Spawn\", \"See\", \"Death\")",
	    "A_JumpIf(health > 5, \"Spawn\")",
	    "A_JumpIfCloser(128, \"Spawn\")",
	    "A_JumpIfCloser(128, \"Spawn\", true)",
	    "A_JumpIfHealthLower(50, \"Spawn\")",
	    "A_JumpIfHealthLower(50, \"Spawn\", AAPTR_TARGET)",
	    "A_JumpIfTargetInLOS(\"Spawn\")",
	    "A_JumpIfTargetInLOS(\"Spawn\", 90, JLOSF_PROJECTILE, 512, 64)",
	    "A_JumpIfTargetInsideMeleeRange(\"Spawn\")",
	    "A_JumpIfTargetOutsideMeleeRange(\"Spawn\")",
	    "A_CheckSight(\"Spawn\")",
	    "A_CheckFloor(\"Spawn\")",
	    "A_CheckCeiling(\"Spawn\")",
	    "A_SetTics(3)",
	    "Spawn(\"ApiCallToken\", pos)",
	    "Spawn(\"ApiCallToken\", pos, ALLOW_REPLACE)",
	    "InStateSequence(curstate, st)",
	    "SetState(st)",
	    "SetState(st, true)",
	    "SetStateLabel(\"See\")",
	    "SetStateLabel(\"See\", true)",
	    "FindState(\"See\")",
	    "ResolveState(\"See\")",
	    "(player != null ? player.FindPSprite(PSP_WEAPON) : null)",
	    // presentation
	    "A_StartSound(\"misc/i_pkup\")",
	    "A_StartSound(\"misc/i_pkup\", CHAN_WEAPON, CHANF_LOOPING, 0.5, ATTN_NORM, 1.0)",
	    "A_StopSound()",
	    "A_StopSound(CHAN_WEAPON)",
	    "A_PlaySound(\"misc/i_pkup\")",
	    "A_PlaySound(\"misc/i_pkup\", CHAN_VOICE, 1.0, true, ATTN_IDLE)",
	    "A_SetScale(0.5)",
	    "A_SetScale(0.5, 2, AAPTR_TARGET, true)",
	    "A_SetTranslucent(0.5)",
	    "A_SetTranslucent(0.5, 1)",
	    "A_FadeOut()",
	    "A_FadeOut(0.2, FTF_REMOVE | FTF_CLAMP)",
	    "A_FadeIn()",
	    "A_FadeIn(0.2, FTF_CLAMP)",
	    "A_SetTranslation('Ice')",
	    "A_SetBlend(\"Red\", 0.5, 10)",
	    "A_SetBlend(\"Red\", 0.5, 10, \"Blue\", 0.1)",
	    "A_SetPitch(10)",
	    "A_SetPitch(10, SPF_INTERPOLATE, AAPTR_TARGET)",
	    "A_SetSize(10)",
	    "A_SetSize(10, 20, true)",
	    "A_ZoomFactor(2)",
	    "A_ZoomFactor(2, ZOOM_INSTANT | ZOOM_NOSCALETURNING)",
	    "A_AlertMonsters()",
	    "A_AlertMonsters(512, AMF_TARGETEMITTER | AMF_EMITFROMTARGET)",
	    // death and monsters
	    "A_Scream()",
	    "A_XScream()",
	    "A_NoBlocking()",
	    "A_NoBlocking(false)",
	    "A_Fall()",
	    "A_Explode()",
	    "A_Explode(64, 128, XF_HURTSOURCE | XF_NOTMISSILE, true, 16, 4, 5, \"BulletPuff\", 'Fire')",
	    "A_FaceTarget()",
	    "A_Face(other)",
	    "A_Face(other, 10, 20, 0, 0, FAF_MIDDLE)",
	    "A_Chase()",
	    "A_Wander()",
	    "A_MonsterRefire(128, \"See\")",
	    "A_CustomBulletAttack(5.6, 0, 3, 4)",
	    "A_CustomBulletAttack(5.6, 2, 1, 4, \"BulletPuff\", 1024, CBAF_AIMFACING | CBAF_NORANDOM | "
	    "CBAF_PUFFTARGET, "
	    "AAPTR_TRACER, \"ApiCallToken\", 24, 8)",
	    "A_Recoil(4)",
	    "A_ChangeVelocity(1, 2, 3)",
	    "A_ChangeVelocity(1, 2, 3, CVF_RELATIVE | CVF_REPLACE, AAPTR_TARGET)",
	    "A_Stop()",
	    // engine access
	    "CVar.FindCVar('sv_cheats')",
	    "CVar.GetCVar('sv_cheats')",
	    "CVar.GetCVar('sv_cheats', player)",
	    "cv.GetInt()",
	    "cv.GetFloat()",
	    "cv.GetBool()",
	    "cv.GetString()",
	    "cv.SetInt(1)",
	    "cv.SetFloat(1)",
	    "cv.SetBool(true)",
	    "cv.SetString(\"1\")",
	    "Console.Printf(\"%d %s\", 3, \"x\")",
	    "StringTable.Localize(\"$TXT_DEFAULTPICKUPMSG\")",
	    "Wads.CheckNumForName(\"MAP01\", Wads.ns_global)",
	    "GetDefaultByType(\"ApiCallToken\").MaxAmount",
	    "G_SkillPropertyInt(0)",
	    "G_SkillPropertyFloat(0)",
	    "G_SkillName()",
	    "IsDestroyed()",
	    "BasicArmor(FindInventory(\"BasicArmor\"))",
	    "(player != null ? player.GetUserName() : \"\")",
	    "new(\"ApiCallTracer\").Trace(pos, CurSector, (1, 0, 0), 64, 0)",
	    "MAXPLAYERS",
	    "BT_ATTACK | BT_ALTATTACK | BT_USE",
	    "GS_LEVEL",
	    "WRF_NOFIRE | WRF_ALLOWRELOAD",
	    "WOF_KEEPX | WOF_ADD",
	    "FBF_USEAMMO | FBF_NORANDOM",
	    "FPF_AIMATANGLE | FPF_NOAUTOAIM",
	    "CMF_AIMOFFSET | CMF_TRACKOWNER",
	    "CHAN_BODY | CHANF_OVERLAP",
	    // the action functions beside the library
	    "A_SpawnItemEx(\"ApiCallToken\", 16, 0, 8, 1, 0, 0, 0, SXF_NOCHECKPOSITION | SXF_SETMASTER)",
	    "A_SpawnItem(\"ApiCallToken\", 32)",
	    "A_SetHealth(10, AAPTR_TARGET)",
	    "A_ResetHealth()",
	    "A_ChangeFlag(\"SHOOTABLE\", false)",
	    "CheckFlag(\"SHOOTABLE\")",
	    "A_SetAngle(90, SPF_INTERPOLATE)",
	    "A_Print(\"hello\")",
	    "A_PrintBold(\"hello\", 2)",
	    "A_Log(\"hello\")",
	    "A_LogInt(3)",
	    "A_LogFloat(3.5)",
	    "A_SetRenderStyle(0.5, 2)",
	    "A_FadeTo(0.5)",
	    "A_QuakeEx(1, 1, 1, 10, 0, 256)",
	    "CheckLOF()",
	    "A_CheckLOF(\"Spawn\", CLOFF_NOAIM)",
	    "CheckIfTargetInLOS()",
	    "CheckRange(512)",
	    "A_CheckRange(512, \"Spawn\")",
	    "A_CheckSpecies(\"Spawn\")",
	    "A_CheckSpecies(\"Spawn\", 'ApiCallers', AAPTR_TARGET)",
	    "A_ClearSoundTarget()",
	    "A_SpriteOffset()",
	    "A_SpriteOffset(1, 2)",
	    "A_SetFloatBobPhase(3)",
	    "A_ActiveAndUnblock()",
	    "A_LightInverse()",
	    "A_BetaSkullAttack()",
	    "A_DualPainAttack()",
	    "A_DualPainAttack(\"ApiCallToken\")",
	    "level.frozen",
	    "level.teamdamage",
	    "level.actownspecial",
	    "level.TimeFormatted()",
	    "level.TimeFormatted(true)",
	    "A_DamageTarget(5)",
	    "A_DamageSelf(5, 'Fire', DMSS_FOILINVUL)",
	    "A_KillTarget()",
	    "A_KillChildren()",
	    "A_RemoveChildren(true)",
	    "A_RemoveTarget()",
	    "A_RearrangePointers(AAPTR_TARGET, AAPTR_MASTER)",
	    "A_TransferPointer(AAPTR_DEFAULT, AAPTR_TARGET, AAPTR_TARGET, AAPTR_TRACER)",
	    "A_CopyFriendliness()",
	    "A_Teleport(\"Spawn\")",
	    "A_Respawn()",
	    "A_Weave(2, 2, 1, 1)",
	    "A_FaceMovementDirection()",
	    "A_CheckTerrain()",
	    "GetZAt()",
	    "A_SpawnDebris(\"ApiCallToken\")",
	    "A_Burst(\"ApiCallToken\")",
	    "A_RadiusGive(\"ApiCallToken\", 128, RGF_PLAYERS)",
	    "A_CountdownArg(0, \"Death\")",
	    "A_SetUserVar('uservar', 1)",
	    "GetCVar(\"sv_cheats\")",
	    // the monster, pointer, sound, light and compatibility actions
	    "A_SetChaseThreshold(10)",
	    "A_SetSpecies('ApiCallers')",
	    "A_SetTeleFog(\"ApiCallToken\", \"ApiCallToken\")",
	    "A_SwapTeleFog()",
	    "A_ChangeCountFlags(0)",
	    "A_SetRoll(10)",
	    "A_SetViewAngle(10)",
	    "A_SetViewPitch(10)",
	    "A_SetViewRoll(10)",
	    "A_SetUserVarFloat('uservarf', 1.5)",
	    "A_SetUserArray('userarr', 0, 1)",
	    "A_SetUserArrayFloat('userarrf', 0, 1.5)",
	    "A_LineEffect()",
	    "A_SetMugshotState(\"Grin\")",
	    "A_PlaySoundEx(\"misc/i_pkup\", 'Voice')",
	    "A_StopSoundEx('Voice')",
	    "A_CopySpriteFrame(AAPTR_DEFAULT, AAPTR_TARGET)",
	    "A_SetVisibleRotation()",
	    "A_Quake(1, 10, 0, 256)",
	    "A_JumpIfInTargetLOS(\"Spawn\")",
	    "A_CheckSightOrRange(512, \"Spawn\")",
	    "A_CheckBlock(\"Spawn\")",
	    "A_DamageTracer(5)",
	    "A_DamageMaster(5)",
	    "A_DamageChildren(5)",
	    "A_DamageSiblings(5)",
	    "A_KillTracer()",
	    "A_KillMaster()",
	    "A_KillSiblings()",
	    "A_Remove(AAPTR_TRACER)",
	    "A_RemoveTracer()",
	    "A_RemoveMaster()",
	    "A_RemoveSiblings()",
	    "A_RaiseSelf()",
	    "A_RaiseMaster()",
	    "A_RaiseChildren()",
	    "A_RaiseSiblings()",
	    "A_Warp(AAPTR_TARGET, 8, 0, 0, 0, 0, \"Spawn\")",
	    "A_CustomMeleeAttack(5)",
	    "A_CustomComboAttack(\"ApiCallToken\", 32, 5)",
	    "A_BulletAttack()",
	    "A_SpawnProjectile(\"ApiCallToken\")",
	    "A_SeekerMissile(5, 10)",
	    "A_RadiusDamageSelf()",
	    "A_WolfAttack()",
	    "A_CustomRailgun(10)",
	    "A_CustomMissile(\"ApiCallToken\")",
	    "A_ThrowGrenade(\"ApiCallToken\")",
	    "A_RestoreSpecialPosition()",
	    "A_QueueCorpse()",
	    "A_DeQueueCorpse()",
	    "A_StartSoundIfNotSame(\"misc/i_pkup\", \"misc/w_pkup\")",
	    "A_StopSounds(0, 7)",
	    "A_SoundPitch(CHAN_BODY, 1.0)",
	    "A_SoundVolume(CHAN_BODY, 0.5)",
	    "A_SprayDecal(\"BulletChip\")",
	    "A_SpawnParticle(\"Red\")",
	    "A_SpawnParticleEx(\"Red\", TexMan.CheckForTexture(\"BAL1A0\"))",
	    "A_MonsterRail()",
	    "A_Look()",
	    "A_ClearLastHeard()",
	    "A_Pain()",
	    "A_ClassBossHealth()",
	    "A_DoChase(\"Spawn\", \"See\")",
	    "A_FastChase()",
	    "A_ExtChase(true, true)",
	    "A_AddFlags(0)",
	    "A_RemoveFlags(0)",
	    "A_JumpIfFlagsSet(st, 1)",
	    "A_Turn(10)",
	    "A_Die()",
	    "A_ClearTracer()",
	    "A_NoiseAlert()",
	    "A_RadiusDamage(10, 64)",
	    "A_JumpIfHealthBelow(st, 10)",
	    "A_JumpIfTargetInSight(st)",
	    "A_JumpIfTracerInSight(st)",
	    "A_MonsterProjectile(\"ApiCallToken\")",
	    "A_JumpIfTargetCloser(st, 64)",
	    "A_JumpIfTracerCloser(64, \"Spawn\")",
	    "A_JumpIfTracerCloser(64, \"Spawn\", true)",
	    "A_BasicAttack(3, \"imp/melee\", \"ApiCallToken\", 32)",
	    "A_AttachLight('apilight', 0, 0xFF8000, 48, 0)",
	    "A_AttachLightDef('apilight', 'ApiCallLightDef')",
	    "A_RemoveLight('apilight')",
	    "A_Mushroom()",
	    "A_Detonate()",
	    "A_SpawnObject(\"ApiCallToken\")",
	    "A_MonsterBulletAttack()",
	    "A_MonsterMeleeAttack()",
	    "A_HealChase(st)",
	    "A_SeekTracer(5, 10)",
	    "A_FindTracer()",
	    "A_LookEx()",
	    "A_LookEx(LOF_NOSOUNDCHECK | LOF_DONTCHASEGOAL | LOF_NOSEESOUND | LOF_NOJUMP)",
	    "A_LookEx(LOF_NOSIGHTCHECK | LOF_FULLVOLSEESOUND, 0, 512, 1024, 90, 'See')",
	    "A_LookEx(LOOKEX_NOSIGHTCHECK | LOOKEX_NOSOUNDCHECK | LOOKEX_NOGOALTARGET)",
	    "A_LookEx(LOOKEX_SILENT | LOOKEX_FULLVOLSEE | LOOKEX_NOJUMP)",
	    "A_Look2()",
	    "A_CheckForResurrection()",
	    "A_VileChase()",
	    "A_BossDeath()",
	    // weapon sprite layers
	    "A_Overlay(2, \"Spawn\")",
	    "A_Overlay(-2, \"Spawn\", true)",
	    "A_ClearOverlays()",
	    "A_ClearOverlays(2, 10, false)",
	    "A_OverlayOffset(2, 4, 36, WOF_ADD | WOF_INTERPOLATE)",
	    "A_WeaponOffset(0, 32)",
	    "A_WeaponOffset(2, 2, WOF_KEEPY | WOF_RELATIVE)",
	    "A_OverlayVertexOffset(2, 0, 1, 1)",
	    "A_OverlayScale(2, 1.5, 0, WOF_ZEROY)",
	    "A_OverlayRotate(2, 15, WOF_ADD)",
	    "A_OverlayPivot(2, 0.5, 0.5)",
	    "A_OverlayPivotAlign(2, PSPA_CENTER, PSPA_BOTTOM)",
	    "A_OverlayFlags(2, PSPF_ADDWEAPON | PSPF_FLIP, true)",
	    "A_OverlayTranslation(2, 'None')",
	    "A_OverlayAlpha(2, 0.5)",
	    "A_OverlayRenderStyle(2, 6)",
	    "OverlayX(2)",
	    "OverlayY()",
	    "OverlayAlpha(2)",
	    "OverlayID()",
	    "player.SetSafeFlash(weap, st, 1)",
	};

	// Classes derived from the library's item classes, with the flags and properties add-ons set.
	const char *const ItemClasses = R"(
class ApiCallItem : Inventory
{
	Default
	{
		Inventory.Amount 2;
		Inventory.MaxAmount 20;
		Inventory.InterHubAmount 5;
		Inventory.Icon "TNT1A0";
		Inventory.PickupMessage "got it";
		Inventory.PickupSound "misc/i_pkup";
		Inventory.UseSound "misc/invuse";
		Inventory.RespawnTics 350;
		+INVENTORY.UNDROPPABLE +INVENTORY.UNTOSSABLE +INVENTORY.IGNORESKILL +INVENTORY.QUIET
		+INVENTORY.INVBAR +INVENTORY.HUBPOWER +INVENTORY.PERSISTENTPOWER +INVENTORY.INTERHUBSTRIP
		+INVENTORY.AUTOACTIVATE +INVENTORY.ALWAYSPICKUP +INVENTORY.KEEPDEPLETED +INVENTORY.NOSCREENFLASH
		+INVENTORY.FANCYPICKUPSOUND +INVENTORY.BIGPOWERUP +INVENTORY.NEVERRESPAWN +INVENTORY.ADDITIVETIME
		+INVENTORY.ISHEALTH +INVENTORY.ISARMOR +INVENTORY.UNCLEARABLE +INVENTORY.TRANSFER
	}
}
class ApiCallGun : Weapon
{
	Default
	{
		Weapon.AmmoType "ApiCallShells";
		Weapon.AmmoType2 "ApiCallShells";
		Weapon.AmmoGive 8;
		Weapon.AmmoGive2 2;
		Weapon.AmmoUse 1;
		Weapon.AmmoUse2 2;
		Weapon.SelectionOrder 400;
		Weapon.SlotNumber 3;
		Weapon.Kickback 100;
		Weapon.BobStyle "Smooth";
		Weapon.BobSpeed 2;
		Weapon.UpSound "misc/w_pkup";
		+WEAPON.NOAUTOFIRE +WEAPON.MELEEWEAPON +WEAPON.AMMO_OPTIONAL +WEAPON.ALT_AMMO_OPTIONAL
		+WEAPON.AMMO_CHECKBOTH +WEAPON.NOALERT +WEAPON.DONTBOB +WEAPON.WIMPY_WEAPON +WEAPON.EXPLOSIVE
		+WEAPON.BFG +WEAPON.CHEATNOTWEAPON +WEAPON.NO_AUTO_SWITCH +WEAPON.NOAUTOAIM +WEAPON.AXEBLOOD
		+WEAPON.READYSNDHALF +WEAPON.PRIMARY_USES_BOTH +WEAPON.NODEATHDESELECT +WEAPON.NOAUTOSWITCHTO
	}
}
class ApiCallShells : Ammo { Default { Inventory.Amount 4; Inventory.MaxAmount 50; Ammo.BackpackAmount 4; Ammo.BackpackMaxAmount 100; Ammo.DropAmount 2; } }
class ApiCallShellBox : ApiCallShells { Default { Inventory.Amount 20; } }
class ApiCallPack : BackpackItem {}
class ApiCallStim : Health { Default { Inventory.Amount 10; Inventory.MaxAmount 100; Health.LowMessage 25, "needed that"; } }
class ApiCallFlask : HealthPickup { Default { Health 25; HealthPickup.AutoUse 1; } }
class ApiCallVest : BasicArmorPickup { Default { Armor.SaveAmount 100; Armor.SavePercent 33.335; Armor.MaxAbsorb 10; } }
class ApiCallShard : BasicArmorBonus { Default { Armor.SaveAmount 1; Armor.MaxSaveAmount 200; Armor.SavePercent 33.335; } }
class ApiCallShield : PowerProtection { Default { Powerup.Duration -30; DamageFactor 0.5; } }
class ApiCallShieldGiver : PowerupGiver { Default { Powerup.Type "ApiCallShield"; Powerup.Color "Gold", 0.25; } }
class ApiCallRage : PowerDamage {}
class ApiCallHaste : PowerSpeed {}
class ApiCallMending : PowerRegeneration { Default { Powerup.Strength 2; } }
class ApiCallFiringGun : Weapon
{
	action void FireEverything()
	{
		A_FireBullets(5.6, 0, 1, 5);
		A_FireBullets(5.6, 0, -1, 5, "BulletPuff", FBF_USEAMMO | FBF_NORANDOM, 2048, null, 32, 0);
		A_FireProjectile("ApiCallToken");
		A_FireProjectile("ApiCallToken", 5, false, 4, 8, FPF_AIMATANGLE, 2);
		A_CustomPunch(5);
		A_CustomPunch(5, true, CPF_USEAMMO, "BulletPuff", 64, 0.5, 50);
		A_RailAttack(10);
		A_WeaponProjectile("ApiCallToken");
		A_WeaponBulletAttack();
		A_WeaponMeleeAttack();
		A_WeaponSound("misc/w_pkup");
		A_WeaponAlert();
		A_WeaponJump(null, 128);
		A_CheckAmmo(null, 1);
		A_RefireTo(null);
		A_GunFlashTo(null);
		A_FireOldBFG();
		A_WeaponReady();
		A_WeaponReady(WRF_NOFIRE | WRF_ALLOWRELOAD);
		A_ReFire();
		A_Raise();
		A_Lower();
		A_GunFlash();
		A_CheckForReload(6, "Ready");
		A_CheckForReload(6, "Ready", true);
		A_ResetReloadCounter();
	}
}
class ApiCallTracer : LineTracer
{
	override int TraceCallback() { return Results.HitType == TRACE_HitActor ? TRACE_Skip : TRACE_Stop; }
}
class ApiCallInvulnerable : PowerInvulnerable {}
class ApiCallStrength : PowerStrength {}
class ApiCallInvisible : PowerInvisibility {}
class ApiCallIronFeet : PowerIronFeet {}
class ApiCallLightAmp : PowerLightAmp {}
class ApiCallFlight : PowerFlight {}
class ApiCallFreeze : PowerTimeFreezer {}
class ApiCallGear : PuzzleItem { Default { PuzzleItem.Number 3; PuzzleItem.FailMessage "not here"; } }
class ApiCallGunGiver : WeaponGiver { Default { DropItem "ApiCallGun"; Weapon.AmmoGive1 3; } }
class ApiCallSpawner : RandomSpawner { Default { DropItem "ApiCallShells", 255, 1; DropItem "ApiCallStim", 128; DropItem "None", 16; } }
)";

	// Runs the program on add-on text written by the test and looks at what it printed. Block is
	// the one helper added to the fixture. It depends on the begin and end lines that CaseSteps
	// logs and Steps fills with a tag, so a change to the marker format has to be made in both
	// places.
	class AddonApiBinary : public FModRunTest
	{
	protected:
		// The block of lines a case actor logged between its begin and end markers.
		static std::string Block(const std::string &out, const std::string &tag)
		{
			// With the tag kscript, the lines kscript begin, 3, 5 and kscript end give back 3 and
			// 5, each with its newline. The newline belongs to the marker, 14 characters in this
			// case, so the block starts at the beginning of the next line.
			const std::string begin = tag + " begin\n", end = tag + " end\n";
			const size_t from = out.find(begin);
			if (from == std::string::npos) return "";
			// Searching from the begin marker passes over an end line printed earlier, so the
			// length taken below cannot become negative.
			const size_t to = out.find(end, from);
			// A missing marker gives an empty string, just as a block without lines does. The
			// caller compares the result with text that is not empty, so an actor that did not
			// start, or stopped halfway, still fails the test.
			if (to == std::string::npos) return "";
			return out.substr(from + begin.size(), to - from - begin.size());
		}
	};

	// Joins the fixed class headers, ItemClasses and one method made of the whole LibraryCalls
	// table into a single KScript, then has the program compile it. Nothing calls that method, so
	// the test shows that names, argument types and default arguments are accepted; what the calls
	// do is left to the tests that run a map.
	TEST_F(AddonApiBinary, AnAddonCallingEveryHelperCompilesWithNoMessage)
	{
		TARVEX_REQUIRE(std::filesystem::exists(TARVEX_TEST_DATA_DIR "/freedoom2.wad"),
		               "freedoom2.wad is missing");
		// The table entries lean on names declared here: the classes ApiCallToken and
		// ApiCallWeapon, the fields uservar and uservarf, the labels Spawn, See and Death, and the
		// method's parameters. A new entry that uses another local variable needs a matching
		// parameter. ItemClasses is wrapped in std::string because two character pointers cannot
		// be joined with a plus sign.
		std::string source =
		    "version \"4.13\"\n"
		    "class ApiCallToken : Inventory { Default { Inventory.MaxAmount 9; } }\n"
		    "class ApiCallWeapon : Weapon {}\n" +
		    std::string(ItemClasses) +
		    "class ApiCaller : Actor\n{\n\tint uservar;\n\tdouble uservarf;\n"
		    "\tStates { Spawn: TNT1 A -1; Stop; See: TNT1 A -1; Stop; Death: TNT1 A -1; Stop; }\n"
		    "\taction void CallEverything(Actor other, Inventory item, Weapon weap, State st, CVar "
		    "cv)\n\t{\n";
		// The semicolon is added here, so a table entry is written without one. Entries such as
		// MAXPLAYERS or WOF_KEEPX | WOF_ADD become statements with no effect, whose use is to make
		// the compiler look the constants up.
		for (const char *call : LibraryCalls)
			source += std::string("\t\t") + call + ";\n";
		source += "\t}\n}\n";
		Write("KSCRIPT", source);
		const testsupport::FCommandResult r = Run("-nosound -norun");
		// A run under -norun is expected to end with status 57, while the map runs below end with
		// 0, so the two expectations cannot be swapped.
		EXPECT_EQ(r.Status, 57) << r.Output;
		EXPECT_EQ(r.Output.find("Script error"), std::string::npos) << r.Output;
		// Leaving off the first letter catches Error and error alike, whichever part of the
		// startup prints it. It also covers the check above, which is kept apart so that its
		// failure points straight at the script.
		EXPECT_EQ(r.Output.find("rror"), std::string::npos) << r.Output;
	}

	// The same steps in both languages; each actor logs them within one tic, between markers.
	const char *const CaseSteps = R"(	Spawn:
		TNT1 A 1;
		TNT1 A 0 A_Log("$TAG begin");
		TNT1 A 0 A_GiveInventory("ApiCaseToken", 3);
		TNT1 A 0 A_LogInt(CountInv("ApiCaseToken"));
		TNT1 A 0 A_GiveInventory("ApiCaseToken", 9);
		TNT1 A 0 A_LogInt(CountInv("ApiCaseToken"));
		TNT1 A 0 A_JumpIfInventory("ApiCaseToken", 0, "AtMax");
		TNT1 A 0 A_Log("below the limit");
	AtMax:
		TNT1 A 0 A_TakeInventory("ApiCaseToken", 2);
		TNT1 A 0 A_LogInt(CountInv("ApiCaseToken"));
		TNT1 A 0 A_JumpIfInventory("ApiCaseToken", 4, "Wrong");
		TNT1 A 0 A_JumpIfInventory("ApiCaseToken", 0, "Wrong");
		TNT1 A 0 A_JumpIfHealthLower(1000, "Lower");
		TNT1 A 0 A_Log("health not lower");
	Lower:
		TNT1 A 0 A_Jump(0, "Wrong");
		TNT1 A 0 A_Jump(256, "Always");
		TNT1 A 0 A_Log("A_Jump 256 fell through");
	Always:
		TNT1 A 0 A_JumpIf(CountInv("ApiCaseToken") == 3, "Three");
		TNT1 A 0 A_Log("A_JumpIf missed");
	Three:
		TNT1 A 0 A_DropInventory("ApiCaseToken", 1);
		TNT1 A 0 A_LogInt(CountInv("ApiCaseToken"));
		TNT1 A 0 A_SetInventory("ApiCaseToken", 4);
		TNT1 A 0 A_LogInt(CountInv("ApiCaseToken"));
		TNT1 A 0 A_TakeInventory("ApiCaseToken");
		TNT1 A 0 A_LogInt(CountInv("ApiCaseToken"));
		TNT1 A 0 A_SetScale(2);
		TNT1 A 0 A_ChangeVelocity(3, 0, 0, CVF_REPLACE);
		TNT1 A 0 A_JumpIf(velx == 3, "Moved");
		TNT1 A 0 A_Log("not moved");
	Moved:
		TNT1 A 0 A_Stop;
		TNT1 A 0 A_JumpIf(velx == 0, "Stopped");
		TNT1 A 0 A_Log("not stopped");
	Stopped:
		TNT1 A 0 A_Log("$TAG end");
		TNT1 A -1;
		Stop;
	Wrong:
		TNT1 A 0 A_Log("a jump that should not happen");
		TNT1 A 0 A_Log("$TAG end");
		Stop;
)";

	// DECORATE frame lines end without a semicolon.
	std::string Steps(const std::string &tag, bool decorate)
	{
		// Works on a copy, since CaseSteps is shared by both languages. The tag lands in three
		// lines: the begin marker, the end marker of the normal finish and the end marker under
		// Wrong.
		std::string s = CaseSteps;
		// The search starts again from the front after each replacement and stops when no $TAG is
		// left, so a tag that itself contained $TAG would keep the loop going forever. The 4 is
		// the length of $TAG.
		for (size_t at; (at = s.find("$TAG")) != std::string::npos;)
			s.replace(at, 4, tag);
		// This drops the semicolons wherever they stand, turning "TNT1 A 1;" into "TNT1 A 1". It
		// works as long as no string or expression in CaseSteps holds one. Labels end in a colon
		// and are not touched.
		if (decorate) std::erase(s, ';');
		return s;
	}

	// The logged numbers follow from the token's limit of 5. Giving 3 logs 3, and giving 9 more
	// stops at 5. A jump on amount 0 asks whether the limit is reached, so it is taken there.
	// Taking 2 leaves 3, where the jumps on 4 and on 0 are both refused. Dropping 1 leaves 2,
	// setting makes it 4, and taking without an amount empties it to 0. A line such as "below the
	// limit" marks a jump that was missed and would land among the numbers.
	TEST_F(AddonApiBinary, DecorateAndKScriptActorsUsingTheHelpersBehaveTheSame)
	{
		TARVEX_REQUIRE(std::filesystem::exists(TARVEX_TEST_DATA_DIR "/freedoom2.wad"),
		               "freedoom2.wad is missing");
		Write("CVARINFO", "server int apicase_level = 42;\n");
		// Replacing TechPillar gets the script running without an event handler, but it relies on
		// MAP01 placing at least one. Tick looks for an ApiCaseK before it spawns the pair, so
		// several pillars still produce a single pair; the actor rests in its endless last frame
		// and keeps that search successful. The null test on the CVar prints -1 instead of
		// stopping the script when the variable is not found.
		Write("KSCRIPT", "version \"4.13\"\n"
		                 "class ApiCaseToken : Inventory { Default { Inventory.MaxAmount 5; } }\n"
		                 "class ApiCaseK : Actor\n{\n\tDefault { Health 50; +NOGRAVITY }\n\tStates\n\t{\n" +
		                     Steps("kscript", false) +
		                     "\t}\n}\n"
		                     "class ApiCaseStarter : TechPillar replaces TechPillar\n{\n"
		                     "\tStates { Spawn: TNT1 A -1; Stop; }\n"
		                     "\toverride void Tick()\n\t{\n\t\tSuper.Tick();\n"
		                     "\t\tif (ThinkerIterator.Create(\"ApiCaseK\").Next() != null) return;\n"
		                     "\t\tSpawn(\"ApiCaseK\", pos);\n"
		                     "\t\tSpawn(\"ApiCaseD\", (pos.x + 64, pos.y, pos.z));\n"
		                     "\t\tlet cv = CVar.FindCVar('apicase_level');\n"
		                     "\t\tConsole.Printf(\"mod cvar %d\", cv != null ? cv.GetInt() : -1);\n"
		                     "\t}\n}\n");
		// ApiCaseToken is not declared again here: the class from KSCRIPT serves both actors, so
		// both count against the same limit of 5. Health 50 and +NOGRAVITY match ApiCaseK as well;
		// if the two headers drifted apart, a difference in the logs would no longer point at the
		// language.
		Write("DECORATE", "actor ApiCaseD\n{\n\tHealth 50\n\t+NOGRAVITY\n\tStates\n\t{\n" +
		                      Steps("decorate", true) + "\t}\n}\n");
		const testsupport::FCommandResult r = Run("-nosound +map MAP01 -exec run.cfg");
		EXPECT_EQ(r.Status, 0) << r.Output;
		// The steps sit in zero-tic frames, so one actor gets through its whole chain before the
		// other one starts and the two blocks do not mix. Block reads the first pair of markers; a
		// later run of the steps, as after the Stop that removes an actor on the Wrong branch,
		// does not change what is compared.
		const std::string k = Block(r.Output, "kscript");
		const std::string d = Block(r.Output, "decorate");
		EXPECT_EQ(k, "3\n5\n3\n2\n4\n0\n") << r.Output;
		// Comparing with the KScript block rather than with the literal shows a difference between
		// the languages even when neither matches the expected numbers.
		EXPECT_EQ(d, k) << r.Output;
		EXPECT_NE(r.Output.find("mod cvar 42\n"), std::string::npos) << r.Output;
	}

	// The planes' equations and the sectors' colours as add-ons read them: every level plane of
	// MAP01 is flat, its height -D x negiC, the floor facing up and the ceiling down; the map gives
	// no sector colours, so each part's tint is white and nothing is added.
	TEST_F(AddonApiBinary, AnAddonReadsThePlanesEquationsAndTheSectorsColours)
	{
		TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
		Write("MAPINFO", "gameinfo { AddEventHandlers = \"PlaneReader\" }\n");
		// With a floor at height 24, the normal (0, 0, 1) gives D = -24 and negiC = -1, whose
		// product is 24 again. A ceiling at 128 has the normal (0, 0, -1), D = 128 and negiC = 1.
		// The comparisons are exact, so a sloped plane would count as wrong. The variable wrong
		// counts failed checks, up to seven for a sector, and can therefore exceed the sector
		// count printed after it.
		Write("KSCRIPT", R"(version "4.13"
class PlaneReader : EventHandler
{
	override void WorldLoaded(WorldEvent e)
	{
		int wrong = 0;
		foreach (s : level.Sectors)
		{
			let f = s.floorplane, c = s.ceilingplane;
			if (f.Normal != (0, 0, 1) || f.negiC != -1 || f.D * f.negiC != s.CenterFloor()) wrong++;
			if (c.Normal != (0, 0, -1) || c.negiC != 1 || c.D * c.negiC != s.CenterCeiling()) wrong++;
			for (int i = 0; i < 5; i++)
				if (s.SpecialColors[i] != 0xffffffff || s.AdditiveColors[i] != 0) wrong++;
		}
		Console.Printf("planes read, %d of %d sectors wrong", wrong, level.Sectors.Size());
	}
}
)");
		const testsupport::FCommandResult r = Run("-nosound +map MAP01 -exec run.cfg");
		EXPECT_EQ(r.Status, 0) << r.Output;
		// The match ends before the sector count, so the test does not depend on how many sectors
		// the map has.
		EXPECT_NE(r.Output.find("planes read, 0 of "), std::string::npos) << r.Output;
	}

	// The stencil's operations and flags by the names add-ons give them, with the values the
	// render state takes.
	TEST_F(AddonApiBinary, AnAddonNamesTheStencilsOperationsAndFlags)
	{
		TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
		Write("MAPINFO", "gameinfo { AddEventHandlers = \"StencilNames\" }\n");
		// The names are used inside a running handler, so this checks both that they compile and
		// which numbers they carry. The operations count 0, 1, 2; the two mask flags are 1 and 2,
		// separate bits that can be combined, beside 0 for SF_AllOn.
		Write("KSCRIPT", R"(version "4.13"
class StencilNames : EventHandler
{
	override void WorldLoaded(WorldEvent e)
	{
		Console.Printf("stencil %d %d %d %d %d %d", SOP_Keep, SOP_Increment, SOP_Decrement, SF_AllOn,
			SF_ColorMaskOff, SF_DepthMaskOff);
	}
}
)");
		const testsupport::FCommandResult r = Run("-nosound +map MAP01 -exec run.cfg");
		EXPECT_EQ(r.Status, 0) << r.Output;
		// The closing newline belongs to the match: without it a last value of 20 would pass for
		// 2.
		EXPECT_NE(r.Output.find("stencil 0 1 2 0 1 2\n"), std::string::npos) << r.Output;
	}

	// A monster's combined attack: the near attacker's blow takes exactly its damage and fires
	// nothing; the far one fires its missile and hurts no one yet.
	TEST(AddonApiRoomBinary, TheBasicAttackHitsInReachAndShootsOutOfIt)
	{
		TARVEX_REQUIRE(FModRunTest::HaveIwad(), "freedoom2.wad is missing");
		// The attacker waits one tic before A_BasicAttack, which leaves the probe time to set its
		// target after the spawn. Its attack frame then lasts forever, so it strikes or shoots
		// once. The ball has speed 1 and damage 0, so it is still in the air when the probe counts
		// and could not spoil the far victim's health.
		const std::string decorate = R"(actor ApiBasicVictim
{
	Health 100
	Radius 16
	Height 56
	+SHOOTABLE
	States
	{
	Spawn:
		TNT1 A -1
		Stop
	}
}
actor ApiBasicBall
{
	Projectile
	Speed 1
	Damage 0
	Radius 2
	Height 2
	States
	{
	Spawn:
		TNT1 A -1
		Stop
	}
}
actor ApiBasicAttacker
{
	Radius 16
	Height 56
	States
	{
	Spawn:
		TNT1 A 1
		TNT1 A -1 A_BasicAttack(7, "imp/melee", "ApiBasicBall", 32)
		Stop
	}
}
)";
		// The near pair stands 40 units apart, more than the 32 of their two radii, so the bodies
		// do not overlap and the blow still reaches. The far pair is 320 units apart. By tic 8 a
		// ball at speed 1 has covered only a few of those units. A missile's target is its
		// shooter, which is how the loop tells whose ball it found.
		const std::string probe = R"(class Probe : EventHandler
{
	Actor NearVictim, FarVictim, FarAttacker;
	override void WorldTick()
	{
		if (level.maptime == 1)
		{
			NearVictim = Actor.Spawn("ApiBasicVictim", (160, 128, 0));
			Actor.Spawn("ApiBasicAttacker", (120, 128, 0)).target = NearVictim;
			FarVictim = Actor.Spawn("ApiBasicVictim", (448, 400, 0));
			FarAttacker = Actor.Spawn("ApiBasicAttacker", (128, 400, 0));
			FarAttacker.target = FarVictim;
		}
		if (level.maptime != 8) return;
		int balls = 0, fromFar = 0;
		let it = ThinkerIterator.Create("ApiBasicBall");
		Actor ball;
		while ((ball = Actor(it.Next())) != null)
		{
			balls++;
			if (ball.target == FarAttacker) fromFar++;
		}
		Console.Printf("basic near %d far %d balls %d from far %d", NearVictim.health, FarVictim.health,
			balls, fromFar);
	}
}
)";
		// Ten tics of waiting carry the map past tic 8, where the probe prints. A later report in
		// the script needs a longer wait here too.
		const auto r =
		    testsupport::RunMapWithProbe("tarvex_basicattack_", testsupport::RoomWithBoxesTextMap({}), probe,
		                                 "wait 10", "", {{"DECORATE", decorate}});
		EXPECT_EQ(r.Status, 0) << r.Output;
		// The near victim goes from 100 to 93, the 7 given to A_BasicAttack with no random factor.
		// One ball in total and one from the far attacker means that the near one fired none.
		EXPECT_NE(r.Output.find("basic near 93 far 100 balls 1 from far 1\n"), std::string::npos) << r.Output;
	}

	// A weapon's magazine of three: two shots jump, the third falls through to the reload and
	// starts the count again; dontincrement leaves the count; a reset empties it.
	TEST(AddonApiRoomBinary, TheReloadCounterJumpsUntilTheMagazineIsEmpty)
	{
		TARVEX_REQUIRE(FModRunTest::HaveIwad(), "freedoom2.wad is missing");
		// The counter runs 1, 2, 3 through Ready, Shot1 and Shot2, and the third call falls
		// through and starts again. The next call makes it 1; Shot4 passes true, so it stays 1 and
		// still jumps; Shot5 makes it 2 and Shot6 makes it 3. Another call leaves 1, which Shot8
		// clears. Without that reset, its check against 2 would reach 2 and fall through. Idle is
		// kept apart from Ready so that the sequence is not repeated.
		const std::string decorate = R"(actor ApiReloadGun : Weapon
{
	Weapon.SelectionOrder 1
	States
	{
	Select:
		TNT1 A 1 A_Raise
		Loop
	Deselect:
		TNT1 A 1 A_Lower
		Loop
	Fire:
		TNT1 A 1
		Goto Idle
	Ready:
		TNT1 A 0 A_Log("reload begin")
		TNT1 A 0 A_CheckForReload(3, "Shot1")
		TNT1 A 0 A_Log("no jump at 1")
	Shot1:
		TNT1 A 0 A_CheckForReload(3, "Shot2")
		TNT1 A 0 A_Log("no jump at 2")
	Shot2:
		TNT1 A 0 A_CheckForReload(3, "Wrong")
		TNT1 A 0 A_Log("empty at 3")
		TNT1 A 0 A_CheckForReload(3, "Shot4")
		TNT1 A 0 A_Log("no jump after the reload")
	Shot4:
		TNT1 A 0 A_CheckForReload(3, "Shot5", true)
		TNT1 A 0 A_Log("no jump without a shot")
	Shot5:
		TNT1 A 0 A_CheckForReload(3, "Shot6")
		TNT1 A 0 A_Log("no jump at 2 again")
	Shot6:
		TNT1 A 0 A_CheckForReload(3, "Wrong")
		TNT1 A 0 A_Log("empty at 3 again")
		TNT1 A 0 A_CheckForReload(3, "Shot8")
		TNT1 A 0 A_Log("no jump at 1 again")
	Shot8:
		TNT1 A 0 A_ResetReloadCounter
		TNT1 A 0 A_CheckForReload(2, "Shot9")
		TNT1 A 0 A_Log("no jump after the reset")
	Shot9:
		TNT1 A 0 A_CheckForReload(2, "Wrong")
		TNT1 A 0 A_Log("empty at 2")
		TNT1 A 0 A_Log("reload end")
	Idle:
		TNT1 A 1 A_WeaponReady
		Loop
	Wrong:
		TNT1 A 0 A_Log("a jump that should not happen")
		Goto Idle
	}
}
)";
		// The weapon is given and selected once, on the first tic, and the sequence starts when
		// its raising reaches Ready. The player's body is tested first, because the handler would
		// otherwise call through null if there were none yet.
		const std::string probe = R"(class Probe : EventHandler
{
	override void WorldTick()
	{
		let mo = players[0].mo;
		if (level.maptime != 1 || mo == null) return;
		mo.GiveInventory("ApiReloadGun", 1);
		mo.A_SelectWeapon("ApiReloadGun");
	}
}
)";
		// The wait of 100 tics covers putting the old weapon away and raising the new one; the
		// sequence itself takes no tics.
		const auto r =
		    testsupport::RunMapWithProbe("tarvex_reloadcounter_", testsupport::RoomWithBoxesTextMap({}),
		                                 probe, "wait 100", "", {{"DECORATE", decorate}});
		EXPECT_EQ(r.Status, 0) << r.Output;
		// Matching the five lines as one piece also proves that nothing was printed between them,
		// so a single "no jump" line or the line under Wrong fails the test.
		EXPECT_NE(r.Output.find("reload begin\nempty at 3\nempty at 3 again\nempty at 2\nreload end\n"),
		          std::string::npos)
		    << r.Output;
	}

	// The tracer's distance jump as add-ons write it (distance first) and as a DeHackEd patch
	// gives it to the zombieman's first standing frame (174: jump to 176 within 100 units; 175
	// loses its look so that nothing else wakes it).
	TEST(AddonApiRoomBinary, TheTracerDistanceJumpTakesBothArgumentOrders)
	{
		TARVEX_REQUIRE(FModRunTest::HaveIwad(), "freedoom2.wad is missing");
		// The first frame lasts a tic, so that the probe can set the tracer before the distance is
		// checked. Both outcomes end in an endless frame, so each jumper logs one line.
		const std::string decorate = R"(actor ApiTracerJumper
{
	States
	{
	Spawn:
		TNT1 A 1
		TNT1 A 0 A_JumpIfTracerCloser(100, "Near")
		TNT1 A -1 A_Log("decorate far")
		Stop
	Near:
		TNT1 A -1 A_Log("decorate near")
		Stop
	}
}
)";
		// The patch gives the distance in 16.16 fixed point: 100 x 65536 = 6553600. The arguments
		// come with the state first and the distance second, the reverse of the DECORATE call.
		// Frame 176 is where the zombieman's walking frames begin.
		const std::string patch = "Patch File for DeHackEd v3.0\nDoom version = 2021\nPatch format = 6\n\n"
		                          "Frame 174\nArgs1 = 176\nArgs2 = 6553600\n\n"
		                          "[CODEPTR]\nFrame 174 = A_JumpIfTracerCloser\nFrame 175 = NULL\n";
		// Both pairs use the same distances: 50 units to the near tracer and 150 to the far one,
		// on either side of the limit of 100. NearLeft and FarLeft are set once and not cleared,
		// because a zombieman with no target may fall back to standing before tic 40. Standing
		// frames of ten tics bring frame 174 round about every twenty, so the check has run by
		// then.
		const std::string probe = R"(class Probe : EventHandler
{
	Actor NearZombie, FarZombie;
	bool NearLeft, FarLeft;
	override void WorldTick()
	{
		// Whether each has left its standing frames once: what it does next is the chase's.
		if (NearZombie != null && !NearZombie.InStateSequence(NearZombie.curstate, NearZombie.SpawnState)) NearLeft = true;
		if (FarZombie != null && !FarZombie.InStateSequence(FarZombie.curstate, FarZombie.SpawnState)) FarLeft = true;
		if (level.maptime == 1)
		{
			Actor.Spawn("ApiTracerJumper", (100, 300, 0)).tracer = Actor.Spawn("MapSpot", (150, 300, 0));
			Actor.Spawn("ApiTracerJumper", (300, 300, 0)).tracer = Actor.Spawn("MapSpot", (450, 300, 0));
			NearZombie = Actor.Spawn("ZombieMan", (100, 450, 0));
			NearZombie.tracer = Actor.Spawn("MapSpot", (150, 450, 0));
			FarZombie = Actor.Spawn("ZombieMan", (300, 450, 0));
			FarZombie.tracer = Actor.Spawn("MapSpot", (450, 450, 0));
		}
		if (level.maptime != 40) return;
		Console.Printf("deh near %d far %d", NearLeft, FarLeft);
	}
}
)";
		// The DECORATE actor and the DeHackEd patch are loaded in the same run, so the two forms
		// of the one function are tested side by side. The wait ends two tics after the report at
		// 40.
		const auto r =
		    testsupport::RunMapWithProbe("tarvex_tracercloser_", testsupport::RoomWithBoxesTextMap({}), probe,
		                                 "wait 42", "", {{"DECORATE", decorate}, {"DEHACKED", patch}});
		EXPECT_EQ(r.Status, 0) << r.Output;
		EXPECT_NE(r.Output.find("decorate near\n"), std::string::npos) << r.Output;
		EXPECT_NE(r.Output.find("decorate far\n"), std::string::npos) << r.Output;
		// The far zombieman is the control: had frame 175 kept its look, or had the distance been
		// misread, it could have left its standing frames as well.
		EXPECT_NE(r.Output.find("deh near 1 far 0\n"), std::string::npos) << r.Output;
	}

	// The actor actions add-ons call beside the games' own, each run on the map once: a table of
	// the lines they must print.
	TEST(AddonApiRoomBinary, TheKinSpeciesSoundAndLightActionsAct)
	{
		TARVEX_REQUIRE(FModRunTest::HaveIwad(), "freedoom2.wad is missing");
		// ApiPlain is the neutral body for the cases, with health 1000 so that a blow can be
		// measured without killing. ApiSpeciesChecker waits a tic for its target and then sets its
		// health to 77 on a match, a mark the probe can read later. Damage 2 on ApiBetaSoul gives
		// blows of 2 to 16 in steps of 2.
		const std::string decorate = R"(actor ApiKinToken : Inventory
{
	Inventory.MaxAmount 10
}
actor ApiPlain
{
	Health 1000
	Radius 16
	Height 56
	+SHOOTABLE
	+SOLID
	States
	{
	Spawn:
		TNT1 A -1
		Stop
	}
}
actor ApiImpish : ApiPlain
{
	Species "ApiImps"
}
actor ApiSpeciesChecker : ApiPlain
{
	States
	{
	Spawn:
		TNT1 A 1
		TNT1 A 0 A_CheckSpecies("Match", "ApiImps", AAPTR_TARGET)
		TNT1 A -1
		Stop
	Match:
		TNT1 A -1 A_SetHealth(77)
		Stop
	}
}
actor ApiBetaSoul : ApiPlain
{
	Damage 2
	AttackSound "skull/melee"
}
)";
		// Most cases act and report on tic 1. Among the kin, c1 and c2 have m as master. Giving 2
		// to m's children and then 3 to c1's siblings leaves c1 with 2 and c2 with 5, since the
		// giver is left out. Taking 1 from each leaves 1 and 4. l1 and l2 have no master and must
		// not count as siblings for that. The lost souls are destroyed as they are counted, and
		// the species is read on tic 3, after the checkers' first frame.
		const std::string probe = R"(class Probe : EventHandler
{
	Array<Actor> Checkers;
	override void WorldTick()
	{
		if (level.maptime == 1)
		{
			for (int i = 0; i < 3; i++) Checkers.Push(Actor.Spawn("ApiSpeciesChecker", (64 + 48 * i, 440, 0)));
			Checkers[0].target = Actor.Spawn("ApiImpish", (64, 380, 0));
			Checkers[1].target = Actor.Spawn("ApiPlain", (112, 380, 0));

			let pmo = players[0].mo;
			let hearer = Actor.Spawn("ApiPlain", (200, 200, 0));
			let boxed = Actor.Spawn("ApiPlain", (632, 32, 32));
			hearer.LastHeard = pmo;
			boxed.LastHeard = pmo;
			hearer.CurSector.SoundTarget = pmo;
			boxed.CurSector.SoundTarget = pmo;
			Actor.Spawn("ApiPlain", (250, 200, 0)).A_ClearSoundTarget();
			Console.Printf("sound %d %d %d %d", hearer.CurSector.SoundTarget == null, hearer.LastHeard == null,
				boxed.LastHeard == null, boxed.CurSector.SoundTarget == null);

			let a = Actor.Spawn("ApiPlain", (300, 300, 0));
			a.A_SpriteOffset(3, -4);
			// Out of range leaves the phase as it was.
			String bob = "bob";
			a.A_SetFloatBobPhase(40);
			bob.AppendFormat(" %d", a.FloatBobPhase);
			a.A_SetFloatBobPhase(64);
			bob.AppendFormat(" %d", a.FloatBobPhase);
			a.A_SetFloatBobPhase(-1);
			bob.AppendFormat(" %d", a.FloatBobPhase);
			a.A_SetFloatBobPhase(0);
			bob.AppendFormat(" %d", a.FloatBobPhase);
			Console.Printf("offset %.1f %.1f %s", a.SpriteOffset.x, a.SpriteOffset.y, bob);

			let m = Actor.Spawn("ApiPlain", (400, 60, 0));
			let c1 = Actor.Spawn("ApiPlain", (440, 60, 0));
			let c2 = Actor.Spawn("ApiPlain", (480, 60, 0));
			let o = Actor.Spawn("ApiPlain", (400, 100, 0));
			let l1 = Actor.Spawn("ApiPlain", (440, 100, 0));
			let l2 = Actor.Spawn("ApiPlain", (480, 100, 0));
			c1.master = m;
			c2.master = m;
			o.master = l1;
			m.A_GiveToChildren("ApiKinToken", 2);
			bool gave = c1.A_GiveToSiblings("ApiKinToken", 3);
			Console.Printf("kin give %d: %d %d %d %d", gave, c1.CountInv("ApiKinToken"), c2.CountInv("ApiKinToken"),
				m.CountInv("ApiKinToken"), o.CountInv("ApiKinToken"));
			bool took = m.A_TakeFromChildren("ApiKinToken", 1);
			Console.Printf("kin take %d: %d %d", took, c1.CountInv("ApiKinToken"), c2.CountInv("ApiKinToken"));
			took = c2.A_TakeFromSiblings("ApiKinToken");
			Console.Printf("kin siblings %d: %d %d", took, c1.CountInv("ApiKinToken"), c2.CountInv("ApiKinToken"));
			bool lone = l2.A_GiveToSiblings("ApiKinToken", 1);
			Console.Printf("kin lone %d %d %d", lone, l1.CountInv("ApiKinToken"), o.CountInv("ApiKinToken"));
			bool first = m.A_TakeFromChildren("ApiKinToken");
			bool second = m.A_TakeFromChildren("ApiKinToken");
			Console.Printf("kin empty %d %d %d", first, second, c2.CountInv("ApiKinToken"));

			let u = Actor.Spawn("ApiPlain", (350, 420, 0));
			u.A_ActiveAndUnblock();
			u.A_LightInverse();
			int before = players[0].extralight;
			pmo.A_LightInverse();
			Console.Printf("unblock %d light %d %d", u.bSolid, before, players[0].extralight);
			players[0].extralight = 0;

			let victim = Actor.Spawn("ApiPlain", (400, 200, 0));
			let soul = Actor.Spawn("ApiBetaSoul", (100, 200, 0));
			let kin = Actor.Spawn("ApiBetaSoul", (100, 300, 0));
			soul.angle = 90;
			soul.target = victim;
			soul.A_BetaSkullAttack();
			int lost = 1000 - victim.health;
			soul.target = kin;
			soul.A_BetaSkullAttack();
			soul.target = null;
			soul.A_BetaSkullAttack();
			Console.Printf("beta %d %.0f %d", lost >= 2 && lost <= 16 && lost % 2 == 0, soul.angle, kin.health);

			let pain = Actor.Spawn("ApiPlain", (100, 120, 0));
			pain.A_DualPainAttack();
			pain.target = Actor.Spawn("ApiPlain", (400, 120, 0));
			pain.A_DualPainAttack();
			int left = 0, right = 0;
			let souls = ThinkerIterator.Create("LostSoul");
			Actor s;
			while ((s = Actor(souls.Next())) != null)
			{
				if (s.pos.y > 120) left++;
				if (s.pos.y < 120) right++;
				s.Destroy();
			}
			Console.Printf("dual %d %d", left, right);
		}
		if (level.maptime == 3)
		{
			Console.Printf("species %d %d %d", Checkers[0].health, Checkers[1].health, Checkers[2].health);
		}
	}
}
)";
		// Unlike the other room tests, this one passes a list with one entry to the map builder.
		// The sound case needs a second sector for the actor it calls boxed, to show that clearing
		// the target in one sector leaves the other alone.
		const auto r =
		    testsupport::RunMapWithProbe("tarvex_kinspecies_", testsupport::RoomWithBoxesTextMap({""}), probe,
		                                 "wait 5", "", {{"DECORATE", decorate}});
		EXPECT_EQ(r.Status, 0) << r.Output;
		// In the bob values, 40 is accepted, 64 and -1 are refused and leave it, and 0 is
		// accepted. The light stays 0 for an ordinary actor and becomes the lowest 32-bit integer
		// for the player's body. In the beta line, the soul has turned from 90 degrees to 0
		// towards its victim, and its own kind keeps 1000. The dual line is one soul to either
		// side of y = 120, with none from the call made without a target.
		const char *const expected[] = {
		    "sound 1 1 0 0\n",        "offset 3.0 -4.0 bob 40 40 40 0\n",
		    "kin give 1: 2 5 0 0\n",  "kin take 1: 1 4\n",
		    "kin siblings 1: 0 4\n",  "kin lone 0 0 0\n",
		    "kin empty 1 0 0\n",      "unblock 0 light 0 -2147483648\n",
		    "beta 1 0 1000\n",        "dual 1 1\n",
		    "species 77 1000 1000\n",
		};
		// The lines are searched for one by one, so their order is free and a failure names the
		// line that is missing ahead of the full output.
		for (const char *line : expected)
			EXPECT_NE(r.Output.find(line), std::string::npos) << line << r.Output;
	}

	// The level's members add-ons read: the map's MAPINFO settings, the freeze word beside the
	// time-freeze bit, and the clock as hours, minutes and seconds.
	TEST(AddonApiRoomBinary, TheLevelMembersReadTheMapinfoTheFreezeAndTheClock)
	{
		TARVEX_REQUIRE(FModRunTest::HaveIwad(), "freedoom2.wad is missing");
		// The freeze is switched on and off within one tic, and each state is copied into a
		// variable before the next change. Writing 2 straight into frozen shows that isFrozen
		// answers yes to a value other than 1. It goes back to 0 so that the level is not left
		// frozen while the clock runs on to tic 71.
		const std::string probe = R"(class Probe : EventHandler
{
	override void WorldTick()
	{
		if (level.maptime == 1)
		{
			Console.Printf("level %.2f %d", level.teamdamage, level.actownspecial);
			level.actownspecial = false;
			Console.Printf("own special cleared %d", level.actownspecial);
			level.setFrozen(true);
			int on = level.frozen;
			level.setFrozen(false);
			int off = level.frozen;
			level.frozen = 2;
			bool written = level.isFrozen();
			level.frozen = 0;
			Console.Printf("frozen %d %d %d", on, off, written);
		}
		if (level.maptime == 71) Console.Printf("time %s %s", level.TimeFormatted(), level.TimeFormatted(true));
	}
}
)";
		// This test passes a MAPINFO of its own, so it registers the Probe handler there beside
		// the two map settings. Without that first line the settings would stand, but this text
		// would name no handler to print them.
		const std::string mapinfo =
		    "gameinfo { AddEventHandlers = \"Probe\" }\n"
		    "map MAP01 \"Probe room\" { teamdamage = 0.5 activateowndeathspecials }\n";
		const auto r =
		    testsupport::RunMapWithProbe("tarvex_levelmembers_", testsupport::RoomWithBoxesTextMap({}), probe,
		                                 "wait 73", "", {{"MAPINFO", mapinfo}});
		EXPECT_EQ(r.Status, 0) << r.Output;
		// At 35 tics a second, tic 71 is two full seconds and one tic, and the rest is dropped:
		// 00:00:02. The three freeze values are on, off, and frozen after the direct write.
		for (const char *line :
		     {"level 0.50 1\n", "own special cleared 0\n", "frozen 1 0 1\n", "time 00:00:02 00:00:02\n"})
			EXPECT_NE(r.Output.find(line), std::string::npos) << line << r.Output;
	}

	// What add-ons take from the other games: a splatter of their own in place of the
	// BLOODSPLATTER missile's, gibs derived from the tossed meat, meat from what bleeds and junk
	// from what does not, a hidden thing shown again, and the body's whole height, which a change
	// of size keeps.
	TEST(AddonApiRoomBinary, TheOtherGamesBloodAndGibsAreTheresToDeriveAndToss)
	{
		TARVEX_REQUIRE(FModRunTest::HaveIwad(), "freedoom2.wad is missing");
		// The bleeder has health enough to outlast the eight balls, so no death adds to what is
		// counted. ApiSplat takes the place of BloodSplatter, which lets the probe recognise the
		// splatter by the new class. ApiHider hides after one tic and shows itself six tics later,
		// which sets the times at which the probe looks.
		const std::string decorate = R"(actor ApiSplat : BloodSplatter replaces BloodSplatter
{
	+FORCEXYBILLBOARD
}
actor ApiMeat : Meat
{
	-NOCLIP
}
actor ApiAxeBlood : AxeBlood {}
actor ApiBleeder
{
	Health 100000
	Radius 16
	Height 56
	+SHOOTABLE
	States
	{
	Spawn:
		TNT1 A -1
		Stop
	}
}
actor ApiSplatBall
{
	Projectile
	Speed 10
	Damage 1
	Radius 2
	Height 2
	+BLOODSPLATTER
	States
	{
	Spawn:
		TNT1 A -1
		Stop
	}
}
actor ApiHider
{
	States
	{
	Spawn:
		TNT1 A 1
		TNT1 A 6 A_HideThing
		TNT1 A -1 A_UnHideThing
		Stop
	}
}
)";
		// Passing -1 as radius leaves it alone, and FullHeight then reads 40: it follows the new
		// height instead of staying at 56. The balls start 100 units from the bleeder and move 10
		// a tic, so they arrive before the count on tic 15. Junk is found by a search for Meat
		// because it derives from it, so it is tested before the rest are counted as meat; ApiMeat
		// is skipped, having been spawned by hand.
		const std::string probe = R"(class Probe : EventHandler
{
	int Splats, Meats, Junks, GoodFrames;
	Actor Hider;
	override void WorldThingSpawned(WorldEvent e)
	{
		if (e.thing is "ApiSplat") Splats++;
	}
	override void WorldTick()
	{
		let pawn = PlayerPawn(players[consoleplayer].mo);
		if (level.maptime == 1)
		{
			Console.Printf("fullheight %d %d", pawn.FullHeight, pawn.Height);
			pawn.A_SetSize(-1, 40);
			Console.Printf("resized %d", pawn.FullHeight);
			Actor.Spawn("ApiBleeder", (400, 300, 0));
			for (int i = 0; i < 8; i++)
			{
				let ball = Actor.Spawn("ApiSplatBall", (300, 300, 10 + 4 * i));
				ball.Vel = (10, 0, 0);
			}
			let bleeds = Actor.Spawn("ApiBleeder", (200, 150, 0));
			let dry = Actor.Spawn("ApiBleeder", (300, 150, 0));
			dry.bNoBlood = true;
			for (int i = 0; i < 3; i++) bleeds.A_TossGib();
			dry.A_TossGib();
			let meat = Actor.Spawn("ApiMeat", (150, 150, 0));
			Console.Printf("derived meat noclip %d frame below 20 %d", meat.bNoClip, meat.frame < 20);
			let axe = Actor.Spawn("ApiAxeBlood", (150, 200, 20));
			Console.Printf("axe blood floats %d", axe.bNoGravity);
			Hider = Actor.Spawn("ApiHider", (250, 250, 0));
		}
		if (level.maptime == 5) Console.Printf("hidden %d", Hider.bInvisible);
		if (level.maptime == 14) Console.Printf("shown again %d", Hider.bInvisible);
		if (level.maptime == 15)
		{
			let it = ThinkerIterator.Create("Meat");
			Actor mo;
			while ((mo = Actor(it.Next())) != null)
			{
				if (mo is "ApiMeat") continue;
				if (mo is "Junk") Junks++;
				else Meats++;
				if (mo.frame < 20 && mo.pos.z >= mo.floorz) GoodFrames++;
			}
			Console.Printf("gibs meat %d junk %d good %d splats %d", Meats, Junks, GoodFrames, Splats > 0);
		}
	}
}
)";
		const auto r = testsupport::RunMapWithProbe("tarvex_gibs_", testsupport::RoomWithBoxesTextMap({}),
		                                            probe, "wait 17", "", {{"DECORATE", decorate}});
		EXPECT_EQ(r.Status, 0) << r.Output;
		// Three tosses from the bleeding body and one from the body with bNoBlood give 3 and 1,
		// and good 4 says that the four have a frame below 20 and lie no lower than their floor.
		// The splatter is reported as present or absent, so the test does not depend on how many
		// of the eight balls produce one.
		for (const char *line : {"fullheight 56 56\n", "resized 40\n",
		                         "derived meat noclip 0 frame below 20 1\n", "axe blood floats 1\n",
		                         "hidden 1\n", "shown again 0\n", "gibs meat 3 junk 1 good 4 splats 1\n"})
			EXPECT_NE(r.Output.find(line), std::string::npos) << line << r.Output;
	}

	// A missile's hit on a monster, through the movement's own contact: poison given with the
	// damage, a negative damage that heals, a harmless FORCEPAIN ball that still pains.
	TEST(AddonApiRoomBinary, AMissilesContactPoisonsHealsAndPainsAsItsPropertiesSay)
	{
		TARVEX_REQUIRE(FModRunTest::HaveIwad(), "freedoom2.wad is missing");
		// The brackets around the damage make it an exact value instead of one multiplied by a
		// random roll, which is what allows exact results below. The target's Pain frame lasts
		// forever, so a target that felt pain is still in it when the probe looks.
		const std::string decorate = R"(actor ApiTarget
{
	Health 500
	Radius 16
	Height 56
	PainChance 256
	+SHOOTABLE
	+NOBLOOD
	States
	{
	Spawn:
		TNT1 A -1
		Stop
	Pain:
		TNT1 A -1
		Stop
	}
}
actor ApiBall
{
	Projectile
	Speed 10
	Radius 2
	Height 2
	States
	{
	Spawn:
		TNT1 A -1
		Stop
	}
}
actor ApiPoisonBall : ApiBall
{
	Damage (1)
	PoisonDamage 6, 10, 2
}
actor ApiHealBall : ApiBall
{
	Damage (-20)
}
actor ApiPainBall : ApiBall
{
	Damage (0)
	+FORCEPAIN
}
)";
		// Spawn gives a missile no motion, whatever its Speed, so Aim sets the velocity itself.
		// The gap between the two edges is 100 - 16 - 2 = 82 units, about nine tics at 10 a tic,
		// and the report comes on tic 12. The three lanes are 150 units apart, so no ball meets
		// another's target. Healed is lowered to 100, under its starting 500, so that there is
		// room to heal.
		const std::string probe = R"(class Probe : EventHandler
{
	Actor Poisoned, Healed, Pained;
	Actor Aim(Name ball, double y)
	{
		let victim = Actor.Spawn("ApiTarget", (400, y, 0));
		let missile = Actor.Spawn(ball, (300, y, 20));
		missile.Vel = (10, 0, 0);
		return victim;
	}
	override void WorldTick()
	{
		if (level.maptime == 1)
		{
			Poisoned = Aim("ApiPoisonBall", 100);
			Healed = Aim("ApiHealBall", 250);
			Healed.health = 100;
			Pained = Aim("ApiPainBall", 400);
		}
		if (level.maptime == 12)
			Console.Printf("contact poison %d healed %d pained %d", Poisoned.PoisonDamageReceived,
				Healed.health, Pained.InStateSequence(Pained.CurState, Pained.FindState("Pain")));
	}
}
)";
		const auto r =
		    testsupport::RunMapWithProbe("tarvex_missilecontact_", testsupport::RoomWithBoxesTextMap({}),
		                                 probe, "wait 14", "", {{"DECORATE", decorate}});
		EXPECT_EQ(r.Status, 0) << r.Output;
		// The poison is the 6 from PoisonDamage, separate from the 1 point of the hit itself. A
		// damage of -20 takes 100 up to 120, and the ball without damage still puts its target
		// into the Pain frames.
		EXPECT_NE(r.Output.find("contact poison 6 healed 120 pained 1\n"), std::string::npos) << r.Output;
	}

	// A patched weapon's railgun, one rail of 150 points outside deathmatch through what stands
	// in the line of fire, and the held trigger forgotten after it.
	TEST(AddonApiRoomBinary, TheRailgunPointerFiresItsRailAndTheRefireCanBeCleared)
	{
		TARVEX_REQUIRE(FModRunTest::HaveIwad(), "freedoom2.wad is missing");
		// The rail and the refire count are tested by one weapon. SetRefire plants 7, a value that
		// differs from the 0 expected afterwards, so the second print shows the clearing and not
		// an untouched field. Ready runs into Idle, which loops on itself, so the rail is fired
		// once. Both victims stand on the player's own y with the view turned to angle 0 and pitch
		// 0, one behind the other.
		const std::string probe = R"(class ApiRailVictim : Actor
{
	Default
	{
		Health 1000;
		Radius 16;
		Height 56;
		+SHOOTABLE
		+NOBLOOD
	}
	States
	{
	Spawn:
		TNT1 A -1;
		Stop;
	}
}
class ApiClearGun : Weapon
{
	Default
	{
		Weapon.SelectionOrder 1;
		Weapon.AmmoType "Cell";
		Weapon.AmmoUse 1;
		Weapon.AmmoGive 40;
	}
	action void SetRefire(int count) { player.refire = count; }
	action void PrintRefire(int stage) { Console.Printf("refire %s %d", stage == 0 ? "before" : "after", player.refire); }
	States
	{
	Select:
		TNT1 A 1 A_Raise;
		Loop;
	Deselect:
		TNT1 A 1 A_Lower;
		Loop;
	Fire:
		TNT1 A 1;
		Goto Idle;
	Ready:
		TNT1 A 0 SetRefire(7);
		TNT1 A 0 PrintRefire(0);
		TNT1 A 0 A_FireRailgun;
		TNT1 A 0 A_ClearReFire;
		TNT1 A 0 PrintRefire(1);
	Idle:
		TNT1 A 1 A_WeaponReady;
		Loop;
	}
}
class Probe : EventHandler
{
	Actor Near, Far;
	override void WorldTick()
	{
		let mo = players[0].mo;
		if (mo == null) return;
		if (level.maptime == 1)
		{
			Near = Actor.Spawn("ApiRailVictim", (200, mo.pos.y, 0));
			Far = Actor.Spawn("ApiRailVictim", (400, mo.pos.y, 0));
			mo.angle = 0;
			mo.pitch = 0;
			mo.GiveInventory("ApiClearGun", 1);
			mo.A_SelectWeapon("ApiClearGun");
		}
		if (level.maptime == 100) Console.Printf("rail %d %d", Near.health, Far.health);
	}
}
)";
		// The weapon is written in KScript inside the probe's own text, so no DECORATE is passed.
		// The wait of 120 tics runs past the report at tic 100, which comes late enough for the
		// weapon to be raised first.
		const auto r = testsupport::RunMapWithProbe("tarvex_clearrefire_",
		                                            testsupport::RoomWithBoxesTextMap({}), probe, "wait 120");
		EXPECT_EQ(r.Status, 0) << r.Output;
		// Both victims fall from 1000 to 850, so one rail of 150 went through the near one and hit
		// the far one with full force. The two refire lines are matched as one piece, which fixes
		// their order.
		for (const char *line : {"refire before 7\nrefire after 0\n", "rail 850 850\n"})
			EXPECT_NE(r.Output.find(line), std::string::npos) << line << r.Output;
	}

	// The inventory keys walk the items the bar shows, never a weapon or ammunition, and open the
	// bar for five seconds, after which it shuts by itself.
	TEST(AddonApiRoomBinary, TheInventoryKeysSelectBarItemsAndOpenTheBarForFiveSeconds)
	{
		TARVEX_REQUIRE(FModRunTest::HaveIwad(), "freedoom2.wad is missing");
		// Two bar items and a gun with its shells are given on the first tic, the gun and the
		// shells being what the selection must pass over. ApiOtherBarItem gets the bar flag from
		// its parent. Opened and Closed let each message be printed once: OpenedAt is the first
		// tic on which inventorytics is above 0, and the bar counts as shut on the first later tic
		// on which it is back at 0.
		const std::string probe = R"(class ApiBarItem : Inventory
{
	Default
	{
		+INVENTORY.INVBAR
		Inventory.MaxAmount 5;
	}
}
class ApiOtherBarItem : ApiBarItem {}
class Probe : EventHandler
{
	int OpenedAt;
	bool Opened, Closed;
	override void WorldTick()
	{
		let p = players[0];
		if (p.mo == null) return;
		if (level.maptime == 1)
		{
			p.mo.GiveInventory("ApiBarItem", 1);
			p.mo.GiveInventory("Shotgun", 1);
			p.mo.GiveInventory("ApiOtherBarItem", 1);
			p.mo.GiveInventory("Shell", 4);
		}
		if (!Opened && p.inventorytics > 0)
		{
			Opened = true;
			OpenedAt = level.maptime;
			Console.Printf("opened on %s", PlayerPawn(p.mo).InvSel.GetClassName());
		}
		if (Opened && !Closed && p.inventorytics == 0)
		{
			Closed = true;
			Console.Printf("closed after %d", level.maptime - OpenedAt);
		}
	}
}
)";
		// The five tics before the key let the items be handed out first. The 400 after it are
		// more than twice the 175 tics of five seconds at 35 a second, so the closing is seen
		// within the run.
		const auto r = testsupport::RunMapWithProbe("tarvex_invbar_", testsupport::RoomWithBoxesTextMap({}),
		                                            probe, "wait 5; invnext; wait 400");
		EXPECT_EQ(r.Status, 0) << r.Output;
		const size_t opened = r.Output.find("opened on ");
		// This has to stop the test, because the position is used to cut the text below, and npos
		// plus 10 would point at an unrelated place.
		ASSERT_NE(opened, std::string::npos) << r.Output;
		// The 10 is the length of "opened on ", so what remains is the class name up to the end of
		// its line.
		const std::string item = r.Output.substr(opened + 10, r.Output.find('\n', opened) - opened - 10);
		// Either bar item is accepted, because the test does not fix the order in which the
		// inventory holds them. Shotgun or Shell would fail.
		EXPECT_TRUE(item == "ApiBarItem" || item == "ApiOtherBarItem") << item;
		const size_t closed = r.Output.find("closed after ");
		ASSERT_NE(closed, std::string::npos) << r.Output;
		// The 13 skips "closed after ", and atoi stops reading at the end of the digits.
		const int after = std::atoi(r.Output.c_str() + closed + 13);
		// Five seconds are 175 tics. The range from 173 to 176 leaves room for where in a tic the
		// key and the handler fall, while a bar that shut at once or much later still fails.
		EXPECT_GE(after, 173) << r.Output;
		EXPECT_LE(after, 176) << r.Output;
	}
} // namespace
