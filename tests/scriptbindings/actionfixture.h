// The script classes and the maps the action-function tests run on: probes whose methods call the
// actions as mods do, an inventory item whose states are chains, and one room with a pillar in
// its middle (the wall sight and line-of-fire checks look past) and a tagged sector, and two
// rooms joined by a linked portal.
#pragma once

#include "actiontest.h"
#include "simulation/gamedata/decorate/gameexpressions.h"
#include "simulation/actors/sectorcrush.h"
#include "simulation/maploading/mapstartservice.h"
#include "simulation/world/mapstartspecials.h"
#include "simulation/world/playsimservice.h"

namespace actiontest
{
	// Supplies the script classes and map texts that action tests share, and the gtest fixture
	// that loads them. SetUp hands this source over before the game is brought up; a test then
	// builds an FActionMap from one of the map texts, spawns the classes by name and calls their
	// methods through the VM. Methods that take a seed reset the named generator first, so a test
	// can read the byte an action is about to draw and predict its outcome. Classes, labels and
	// methods are matched by text, so a renamed one still compiles in C++ and shows up when a test
	// runs.
	inline const char *const ActionScripts = R"(version "4.13"
class ActionProbe : Actor
{
	int uservar;
	double userfloat;
	int userarr[3];
	double userfarr[2];
	Default { Radius 16; Height 56; Health 100; +SOLID +SHOOTABLE }
	States
	{
	Spawn: UNKN A -1; Stop;
	Yes: UNKN A -1; Stop;
	Death: UNKN A -1; Stop;
	}

	// The byte a script draws from "CustomJump" right after seeding it, and what A_Jump does
	// with the same seed.
	int JumpByte(int seed) { SetRandomSeed[CustomJump](seed); return random[CustomJump](0, 255); }
	State JumpWith(int seed, int chance) { SetRandomSeed[CustomJump](seed); return A_Jump(chance, 'Yes'); }
	int SecondByte(int seed) { SetRandomSeed[CustomJump](seed); random[CustomJump](0, 255); return random[CustomJump](0, 255); }
	// The byte drawn after a jump of the given chance from that seed.
	int ByteAfterJump(int seed, int chance) { SetRandomSeed[CustomJump](seed); A_Jump(chance, 'Yes'); return random[CustomJump](0, 255); }
	State JumpToNowhere() { return A_Jump(256, 'Nowhere'); }
	State JumpOfTwo(int seed) { SetRandomSeed[CustomJump](seed); return A_Jump(256, 'Yes', 'Death'); }

	void SetHealthOf(int health, int ptr) { A_SetHealth(health, ptr); }
	bool Resize(double r, double h, bool test) { return A_SetSize(r, h, test); }
	void ViewFrom(Actor cam, bool revert) { SetCamera(cam, revert); }
	void SetVar(Name n, int v) { A_SetUserVar(n, v); }
	void SetVarFloat(Name n, double v) { A_SetUserVarFloat(n, v); }
	void SetArr(Name n, int i, int v) { A_SetUserArray(n, i, v); }
	void SetArrFloat(Name n, int i, double v) { A_SetUserArrayFloat(n, i, v); }
	bool LineEffect(int special, int tag) { return A_LineEffect(special, tag); }
	void CountFlags(int kill, int item, int secret) { A_ChangeCountFlags(kill, item, secret); }
	void Say(String text) { A_Print(text, 5); }
	void SayQuick(String text) { A_Print(text); }
	void Note(String text) { A_Log(text); }
	void Loop(Sound snd, Name channel) { A_PlaySoundEx(snd, channel, true); }
	void Once(Sound snd, Name channel) { A_PlaySoundEx(snd, channel); }
	void Hush(Name channel) { A_StopSoundEx(channel); }
	void Style(double alpha, int style) { A_SetRenderStyle(alpha, style); }
	void FadeOutBy(double step, int flags) { A_FadeOut(step, flags); }
	void FadeToBy(double target, double step, int flags) { A_FadeTo(target, step, flags); }
	void QuakeWithFalloff(double falloff) { A_QuakeEx(1, 1, 1, 10, 0, 512, "", 0, 1, 1, 1, falloff); }
	bool Lof(int flags, double range) { return CheckLOF(flags, range); }
	State LofJump(int flags) { return A_CheckLOF('Yes', flags); }
	bool InLos(double fov, int flags) { return CheckIfTargetInLOS(fov, flags); }
	bool Seen() { return CheckIfSeen(); }
	bool Near(double range, bool twod) { return CheckRange(range, twod); }
	State WarpJump(int dest, double x, int flags) { return A_Warp(dest, x, 0, 0, 0, flags, 'Yes'); }
	bool WarpTo(int dest, double x, int flags) { State s; bool ok; [s, ok] = A_Warp(dest, x, 0, 0, 0, flags, null); return ok; }
	bool TeleportTo(Class<Actor> spotclass, int flags) { State s; bool ok; [s, ok] = A_Teleport(null, spotclass, null, flags); return ok; }
	Actor SpawnEx(Class<Actor> cls, double x, double y, double vx, int flags, int chance)
	{
		bool ok;
		Actor mo;
		[ok, mo] = A_SpawnItemEx(cls, x, y, 0, vx, 0, 0, 0, flags, chance);
		return ok ? mo : null;
	}
	int SpawnItemByte(int seed) { SetRandomSeed[SpawnItemEx](seed); return random[SpawnItemEx](0, 255); }
	Actor SpawnExSeeded(int seed, int chance) { SetRandomSeed[SpawnItemEx](seed); return SpawnEx("ActionProbe", 64, 0, 0, 0, chance); }
}

class DebrisPiece : Actor
{
	Default { Health 3; Radius 2; Height 2; +NOBLOCKMAP +NOGRAVITY }
	States { Spawn: UNKN A -1; Stop; Second: UNKN A -1; Stop; Third: UNKN A -1; Stop; }
}

// A place A_Teleport goes to once it is in the level's spot lists.
class TeleportSpot : Actor
{
	Default { Radius 1; Height 1; +NOBLOCKMAP +NOGRAVITY }
	States { Spawn: UNKN A -1; Stop; }
}

class BurstChunk : Actor
{
	Default { Radius 2; Height 2; +NOBLOCKMAP +NOGRAVITY }
	States { Spawn: UNKN A -1; Stop; }
}

// Taken by whoever it is offered to; the receiver counts what it got in special1.
class GiftItem : Inventory
{
	override bool CallTryPickup(Actor toucher) { toucher.special1 += Amount; Destroy(); return true; }
}

class NoGift : Actor {}

class RaisableProbe : Actor
{
	Default { Health 40; Radius 16; Height 56; +SOLID +SHOOTABLE }
	States { Spawn: UNKN A -1; Stop; Raise: UNKN A 5; Goto Spawn; }
}

class QueuedCorpse : Actor
{
	Default { Health 10; Radius 8; Height 16; }
	States { Spawn: UNKN A -1; Stop; }
}

// Every tic a random choice among the randomised actions, as a busy mod's monsters make them.
class RandomWalker : ActionProbe
{
	Default { Health 60; -SOLID }
	States
	{
	Spawn:
		UNKN A 1 A_Jump(96, "Weave", "Debris", "Hop");
		UNKN A 1 { A_SpawnItemEx("DebrisPiece", 16, 0, 0, 1, 0, 1, random[SpawnItemEx](0, 359), SXF_NOCHECKPOSITION, 200); }
		Loop;
	Weave:
		UNKN A 1 A_Weave(3, 2, 1.5, 0.5);
		Goto Spawn;
	Debris:
		UNKN A 1 A_SpawnDebris("DebrisPiece", false, 0.5, 0.25);
		Goto Spawn;
	Hop:
		UNKN A 1 A_Teleport("Spawn", null, null, TF_RANDOMDECIDE);
		UNKN A 1 A_Recoil(2);
		Goto Spawn;
	}
}

class ActionMissile : ActionProbe
{
	Default { Radius 4; Height 4; -SOLID -SHOOTABLE +MISSILE +NOGRAVITY }
}

// What the attack actions fire and leave behind.
class AttackBall : Actor
{
	Default { Radius 4; Height 4; Speed 10; Damage 0; +MISSILE +NOGRAVITY +NOBLOCKMAP }
	States { Spawn: UNKN A -1; Stop; Death: UNKN A -1; Stop; }
}
class SeekingBall : AttackBall
{
	Default { +SEEKERMISSILE }
}
class AttackFlash : Actor
{
	Default { DamageType "Scorch"; +NOBLOCKMAP +NOGRAVITY +PUFFGETSOWNER }
	States { Spawn: UNKN A -1; Stop; }
}
class GhostPuff : Actor
{
	Default { DamageType "Spirit"; +NOBLOCKMAP +NOGRAVITY +THRUGHOST }
	States { Spawn: UNKN A -1; Stop; }
}
// A shooter with a see state, for the spawner's return to it.
class AttackShooter : ActionProbe
{
	Default { +ISMONSTER }
	States { See: UNKN A -1; Stop; }
	int BulletByte(int seed) { SetRandomSeed[CustomBullet](seed); return random[CustomBullet](0, 255); }
	int RailByte(int seed, int skip) { SetRandomSeed[CustomRailgun](seed); for (int i = 0; i < skip; i++) random[CustomRailgun](0, 255); return random[CustomRailgun](0, 255); }
	void Seed(int seed) { SetRandomSeed[CustomBullet](seed); SetRandomSeed[CustomRailgun](seed); }
	int NextBullet() { return random[CustomBullet](0, 255); }
	int NextRail() { return random[CustomRailgun](0, 255); }
	Actor Missile(int flags) { return A_CustomMissile("AttackBall", 32, 0, 0, flags); }
	State Refire(int chance) { return A_MonsterRefire(chance, 'Yes'); }
}
// A weapon whose shots cost one of its own ammunition.
class AttackAmmo : Ammo {}
class AttackGun : Weapon
{
	Default { Weapon.AmmoType "AttackAmmo"; Weapon.AmmoUse 1; }
}
class DecoupledProbe : ActionProbe
{
	Default { +DECOUPLEDANIMATIONS }
}

// Frames whose actions are natives called with constant arguments, and some whose actions are
// anything else: a mix of both kinds of state code, drawing from the named generators.
class ConstantShooter : ActionProbe
{
	Default { -SOLID +ISMONSTER }
	States
	{
	Spawn:
		UNKN A 1 A_SpawnProjectile("AttackBall", 32, 0, 0, CMF_AIMDIRECTION, 0, AAPTR_TARGET);
		UNKN A 1 A_Jump(128, "Aimed");
		UNKN A 1 A_SpawnProjectile("AttackBall", 24, 8, random[CustomJump](-20, 20));
		UNKN A 1 A_Jump(96, "Aimed", "Offset");
		Loop;
	Aimed:
		UNKN A 1 A_SpawnProjectile("AttackBall", 16, 4, 10);
		UNKN A 1 { A_Jump(64, "Offset"); return A_Jump(200, "Spawn"); }
		Goto Spawn;
	Offset:
		UNKN A 1 A_SpawnProjectile("SeekingBall", 32, -6, -5, CMF_AIMOFFSET | CMF_SAVEPITCH, 3);
		UNKN A 1 A_Recoil(1.5);
		Goto Spawn;
	Speak:
		UNKN A -1 A_Log("volley");
		Stop;
	}
}

class ChainItem : CustomInventory
{
	int calls;
	action bool Fail() { invoker.calls++; return false; }
	action bool Pass() { invoker.calls++; return true; }
	// Returns a state and success together: the chain follows the state and counts nothing.
	action state, bool GoFalsy() { invoker.calls++; return ResolveState('Falsy'), true; }
	action bool Recurse() { invoker.calls++; return invoker.CallStateChain(self, invoker.FindState('Deep')); }
	States
	{
	Spawn: UNKN A -1; Stop;
	AllFalse: UNKN A 0 Fail; UNKN A 0 Fail; Stop;
	OneTrue: UNKN A 0 Fail; UNKN A 0 Pass; UNKN A 0 Fail; Stop;
	NoAction: UNKN A 0; Stop;
	SelfLoop: UNKN A 0 Pass; Wait;
	Jumper: UNKN A 0 GoFalsy; Stop;
	Falsy: UNKN A 0 Fail; Stop;
	Deep: UNKN A 0 Recurse; Stop;
	}
}

class RenderProbe : StaticEventHandler
{
	override void RenderOverlay(RenderEvent e)
	{
		Console.Printf("overlay %.1f %.1f %.1f %.1f %.1f %.2f %d", e.ViewPos.x, e.ViewPos.z, e.ViewAngle, e.ViewPitch, e.ViewRoll, e.FracTic, e.Camera != null);
	}
	override void RenderUnderlay(RenderEvent e) { Console.Printf("underlay %.1f", e.ViewAngle); }
}
)";

	// 512 square, floor 0, ceiling 128, a pillar from (240, 200) to (272, 312); sector 0 has tag 1.
	inline const char *const ActionMap = R"(namespace = "Korva";
vertex { x = 0.0; y = 0.0; } vertex { x = 0.0; y = 512.0; } vertex { x = 512.0; y = 512.0; } vertex { x = 512.0; y = 0.0; }
vertex { x = 240.0; y = 200.0; } vertex { x = 272.0; y = 200.0; } vertex { x = 272.0; y = 312.0; } vertex { x = 240.0; y = 312.0; }
sector { heightfloor = 0; heightceiling = 128; texturefloor = "F"; textureceiling = "F"; id = 1; lightlevel = 128; }
sidedef { sector = 0; texturemiddle = "W"; }
linedef { v1 = 0; v2 = 1; sidefront = 0; blocking = true; }
linedef { v1 = 1; v2 = 2; sidefront = 0; blocking = true; }
linedef { v1 = 2; v2 = 3; sidefront = 0; blocking = true; }
linedef { v1 = 3; v2 = 0; sidefront = 0; blocking = true; }
linedef { v1 = 4; v2 = 5; sidefront = 0; blocking = true; }
linedef { v1 = 5; v2 = 6; sidefront = 0; blocking = true; }
linedef { v1 = 6; v2 = 7; sidefront = 0; blocking = true; }
linedef { v1 = 7; v2 = 4; sidefront = 0; blocking = true; }
)";

	// Room A (0 to 128) whose east wall is a linked portal onto the west wall of room B (1000 to
	// 1128); the spaces behind both walls are rooms of their own.
	inline const char *const LinkedRoomsMap = R"(namespace = "Korva";
vertex { x = 0.0; y = 0.0; } vertex { x = 0.0; y = 128.0; } vertex { x = 128.0; y = 128.0; } vertex { x = 128.0; y = 0.0; }
vertex { x = 192.0; y = 128.0; } vertex { x = 192.0; y = 0.0; }
vertex { x = 1000.0; y = 0.0; } vertex { x = 1000.0; y = 128.0; } vertex { x = 1128.0; y = 128.0; } vertex { x = 1128.0; y = 0.0; }
vertex { x = 936.0; y = 0.0; } vertex { x = 936.0; y = 128.0; }
sector { heightfloor = 0; heightceiling = 128; texturefloor = "F"; textureceiling = "F"; }
sector { heightfloor = 0; heightceiling = 128; texturefloor = "F"; textureceiling = "F"; }
sector { heightfloor = 0; heightceiling = 128; texturefloor = "F"; textureceiling = "F"; }
sector { heightfloor = 0; heightceiling = 128; texturefloor = "F"; textureceiling = "F"; }
sidedef { sector = 0; texturemiddle = "W"; }
sidedef { sector = 1; texturemiddle = "W"; }
sidedef { sector = 2; texturemiddle = "W"; }
sidedef { sector = 3; texturemiddle = "W"; }
sidedef { sector = 0; }
sidedef { sector = 1; }
sidedef { sector = 2; }
sidedef { sector = 3; }
linedef { v1 = 0; v2 = 1; sidefront = 0; blocking = true; }
linedef { v1 = 1; v2 = 2; sidefront = 0; blocking = true; }
linedef { v1 = 2; v2 = 3; sidefront = 4; sideback = 5; twosided = true; id = 1; special = 156; arg0 = 2; arg2 = 3; }
linedef { v1 = 3; v2 = 0; sidefront = 0; blocking = true; }
linedef { v1 = 2; v2 = 4; sidefront = 1; blocking = true; }
linedef { v1 = 4; v2 = 5; sidefront = 1; blocking = true; }
linedef { v1 = 5; v2 = 3; sidefront = 1; blocking = true; }
linedef { v1 = 6; v2 = 7; sidefront = 6; sideback = 7; twosided = true; id = 2; special = 156; arg0 = 1; arg2 = 3; }
linedef { v1 = 7; v2 = 8; sidefront = 2; blocking = true; }
linedef { v1 = 8; v2 = 9; sidefront = 2; blocking = true; }
linedef { v1 = 9; v2 = 6; sidefront = 2; blocking = true; }
linedef { v1 = 10; v2 = 11; sidefront = 3; blocking = true; }
linedef { v1 = 11; v2 = 7; sidefront = 3; blocking = true; }
linedef { v1 = 6; v2 = 10; sidefront = 3; blocking = true; }
)";

	// The map start that links a map's portals and the play services that walk them, for the
	// length of a test on a map with portals.
	struct FLinkedPortalServices
	{
		// Both services have to be in place before the map is built, so a test declares this
		// object above its FActionMap, as the portal debris test does. C++ destroys locals in
		// reverse order, which means the map goes first and the services are still installed while
		// it is torn down.
		FLinkedPortalServices()
		{
			World_InstallMapStartService();
			// Map start makes the link, and these services follow it when an action places
			// something across the line. The rooms lie 1000 - 128 = 872 apart: a piece thrown 8
			// east from a spawner at x 124 would stand at 132, past the wall, and belongs at 132 +
			// 872 = 1004 in room B. The test counts such pieces from x 1000 upwards.
			Actors_InstallPlaySimService();
		}
		// The services sit in globals that outlive a single test, so they are taken out when the
		// object leaves scope. That also covers a test that returns early from a failed ASSERT,
		// because the destructor still runs then.
		~FLinkedPortalServices()
		{
			// Installing null empties the slot; it does not put back whatever was installed
			// before. Hold one of these objects at a time: the end of an inner one would leave an
			// outer one without its services for the rest of its test.
			PlaySimService.Install(nullptr);
			// Removed last because it was installed first. The slot is emptied in the same way, so
			// a later test on a map with portals needs an object of its own.
			MapStartService.Install(nullptr);
		}
		// A copy would run the destructor a second time and empty both slots while the other
		// object still counts on them. Declaring this also keeps the compiler from generating a
		// move constructor, so the object stays in the scope that made it.
		FLinkedPortalServices(const FLinkedPortalServices &) = delete;
		// Assignment is ruled out as well: there is no state to carry over, and each object stands
		// for one install and one removal.
		FLinkedPortalServices &operator=(const FLinkedPortalServices &) = delete;
	};

	// The base archive with the classes above, and the services, for every test.
	class ActionTest : public ::testing::Test
	{
	protected:
		// gtest makes a new fixture object for each test and runs this before the body. A derived
		// fixture with a SetUp of its own has to call this one before it builds a map or spawns
		// anything, as StateChains does; the suites that are plain aliases of ActionTest use it
		// unchanged.
		void SetUp() override
		{
			// The source is named ahead of EnsureGame so that the classes are there by the time a
			// test spawns "ActionProbe" or looks up "DebrisPiece" with FindClass.
			UseFixture(ActionScripts);
			// State labels written as texts are the game compiler's to resolve.
			GameCompiler_InstallService();
			// Comes after the two steps above because it builds on both: the scripts, and the
			// service that resolves labels written as text, such as "Weave", "Debris" and "Hop" in
			// RandomWalker's A_Jump. TearDown gives the game back with the matching ReleaseGame.
			spawntest::EnsureGame();
		}
		// Runs after the test body has returned, so maps held in local variables are already gone
		// when the game is released. A fixture that keeps its map in a member has to drop it
		// before calling this, since the actors in it are instances of the game's classes. gtest
		// calls this after a failed ASSERT too.
		void TearDown() override { spawntest::ReleaseGame(); }
	};
} // namespace actiontest
