// The actor natives of a script given what a careless or hostile mod may pass, on a small text
// map: indices and counts at the ends of int, numbers that are not numbers or are huge, absent
// objects. Each call must come back (a return or a script abort), leave no sanitizer report,
// and leave the actor where the Parts say.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>

#include "simulation/records/actor.h"
#include "simulation/records/levellocals.h"
#include "damagetest.h"
#include "movetest_helpers.h"
#include "enginestart.h"
#include "framework/scriptruntime/vm/vmerrors.h"

namespace
{
	// Each case is one group of calls; `nan`, `inf`, `big`, `imax` and `imin` come from the test.
	const char *const Script = R"(version "4.13"
class HostileProbe : Actor
{
	int which;
	double nan, inf, big;
	int imax, imin;
	override void Activate(Actor other)
	{
		if (which == 0)
		{
			GetSpawnableType(-1); GetSpawnableType(imax); GetReplacement(null); GetReplacee(null);
			GetSpriteIndex('None'); GetDefaultSpeed(null); GetSpawnHealth(); CountsAsKill();
			RemoveFromHash(); level.FindUniqueTid(1, imax); level.FindUniqueTid(-5, -1); level.FindUniqueTid(imax, imax);
			PlayerNumber(); SetFriendPlayer(null); CopyBloodColor(null); SetDamage(imin); IsZeroDamage();
			GetModifiedDamage('None', imax, true, null, null, imax); ApplyDamageFactors(null, 'None', imax, 3);
			CheckKeys(imax, true, true); CheckKeys(-1, false, true); Key.IsLockDefined(imin);
			Key.GetMapColorForLock(imax); Key.GetMapColorForKey(null); Key.GetKeyType(-1); Key.GetKeyType(imax);
			GetMissileDamage(imax, imax, imax); GetMissileDamage(0, 0, -1); GetFloorTerrain(); A_NoBlocking(true);
		}
		else if (which == 1)
		{
			Vector2 v2 = Vec2Offset(nan, inf); v2 = Vec2Offset(big, -big, true);
			Vector3 v3 = Vec3Angle(big, nan, inf); v3 = Vec2OffsetZ(inf, nan, big);
			v2 = AngleToVector(nan, big); v2 = RotateVector((nan, inf), big);
			VelFromAngle(nan, inf); Thrust(big, big); Thrust(inf); Vel3DFromAngle(big, big, big);
			SetViewPos((nan, inf, big), imin); GetBobOffset(big); GetBobOffset(nan);
			Distance2D(self); DistanceBySpeed(other, nan); DistanceBySpeed(other, -inf); AngleTo(self);
			deltaangle(nan, big); absangle(-big, inf); Normalize180(big); PitchFromVel(); GetGravity();
		}
		else if (which == 2)
		{
			A_StartSound(0, imax, imax, nan, inf, nan, inf); A_StopSounds(imin, imax);
			A_PlaySound(0, -1, nan, true, inf, true, nan); A_SoundPitch(imin, nan); A_SoundVolume(imax, inf);
			IsActorPlayingSound(imin); SetMusicVolume(nan); A_StartSoundIfNotSame(0, 0, imax);
		}
		else if (which == 3)
		{
			IsVisible(null, true); LookForPlayers(true); CheckMonsterUseSpecials(null); isFrozen();
			isFriend(other); isHostile(other); isTeammate(other); LookForMonsters(); HitFriend();
		}
		else if (which == 4)
		{
			CheckPosition((nan, 0)); CheckPosition((big, big)); CheckPosition((-big, big), true);
			TryMove((big, 0), imax); TryMove((inf, nan), imin, true); TestMobjZ(true); TestMobjLocation();
			FindFloorCeiling(imax); GetFriction(); CheckFor3DFloorHit(nan, true); CheckFor3DCeilingHit(inf, true);
			BounceWall(null); ClearBounce(); PerformShadowChecks(null, (nan, inf, big));
			PerformShadowChecks(other, (big, -big, nan)); TeleportMove((nan, 0, 0), true);
		}
		else if (which == 5)
		{
			SetOrigin((big, big, big), false);
		}
		else if (which == 6)
		{
			SetXYZ((big, -big, big)); SetZ(-big); AddZ(big, false);
		}
		else if (which == 7)
		{
			// Self in no level, as a class's defaults are.
			GetGravity(); GetBobOffset(); isFrozen(); GiveSecret(); Vec2To(other); Distance3D(other);
		}
		else if (which == 8)
		{
			// The reference is of no level here: it is no reference, not the one to move.
			Warp(other, 8, 0, 0, 0, WARPF_MOVEPTR);
		}
	}
}
)";

	// Runs one script class's Activate once per case, each time on a fresh actor, with extreme
	// numbers, null objects or actors of no level as arguments. The test writes the extremes into
	// script fields, chooses the group of calls through which, and requires every group to return
	// without an abort and leave velocity and position finite. CurrentLevel points at the test map
	// for the duration and is put back at the end.
	class ActorHostileNatives : public ::testing::Test
	{
	protected:
		static void SetUpTestSuite() { Engine.CompileScripts(Script); }
		static void TearDownTestSuite() { Engine.Stop(); }

		// T must be the type the script declares for the field, since the address comes back
		// untyped.
		template <class T> static T &Field(AActor *a, const char *name)
		{
			return *static_cast<T *>(a->GetScriptVariable(FName(name), nullptr));
		}

		static inline testsupport::FEngineStart Engine;
	};

	TEST_F(ActorHostileNatives, HostileArgumentsComeBackWithoutHarm)
	{
		movetest::FMoveMap map(damagetest::Room());
		PClassInfo *cls = PClassInfo::FindClass("HostileProbe");
		ASSERT_NE(cls, nullptr);
		AActor *other = map.Monster(200, 128);
		// Saved so that the global can be restored before map goes out of scope; otherwise later
		// tests would find a pointer to a level that is gone.
		FLevelLocals *const before = CurrentLevel;
		CurrentLevel = map.operator->();
		// Never given a level, and flagged to stay out of the sector lists and blockmap. It is
		// only passed as other, so its own Activate does not run.
		AActor *nowhere = static_cast<AActor *>(cls->CreateNew());
		nowhere->flags |= AF1_NOSECTOR | AF1_NOBLOCKMAP;
		for (int which = 0; which <= 8; which++)
		{
			auto *self = static_cast<AActor *>(cls->CreateNew());
			// Case 7 takes the level away from self as well, while case 8 keeps self on the map
			// and has only the other actor without one.
			const bool inLevel = which != 7;
			const bool strangerOther = which >= 7;
			self->Level = inLevel ? map.operator->() : nullptr;
			// Position and size are set before LinkToWorld, because linking files the actor under
			// the place it occupies at that moment.
			self->pos = DVector3(64, 128, 0);
			self->radius = 16;
			self->Height = 56;
			// Without this flag GetBobOffset answers 0 whatever it is given, and the huge and NaN
			// arguments of case 1 would test nothing.
			self->flags2 |= AF2_FLOATBOB;
			if (inLevel)
				self->LinkToWorld(nullptr);
			else
				self->flags |= AF1_NOSECTOR | AF1_NOBLOCKMAP;
			self->flags9 |= AF9_DOSHADOWBLOCK;
			Field<int>(self, "which") = which;
			Field<double>(self, "nan") = std::numeric_limits<double>::quiet_NaN();
			Field<double>(self, "inf") = std::numeric_limits<double>::infinity();
			// Finite, so a check for NaN or infinity lets it through, yet its square would be
			// 1e600 and overflows to infinity. That reaches arithmetic which the other two values
			// may never get to.
			Field<double>(self, "big") = 1e300;
			Field<int>(self, "imax") = 2147483647;
			// Written as a subtraction because 2147483648 does not fit in an int, so negating that
			// literal would not be an int expression.
			Field<int>(self, "imin") = -2147483647 - 1;
			{
				// Every call here is allowed to return; none should abort.
				ObjTest::FCapture capture;
				try
				{
					self->CallActivate(strangerOther ? nowhere : other);
				}
				catch (const CVMAbortException &)
				{
					// The printed abort text has to be taken here, while capture is still in
					// scope.
					ADD_FAILURE() << "case " << which << " aborted: " << capture.Take();
				}
			}
			// Case 1 is the one aimed at this, with VelFromAngle, Thrust and Vel3DFromAngle given
			// NaN, infinite and huge values.
			EXPECT_TRUE(std::isfinite(self->Vel.X) && std::isfinite(self->Vel.Y) &&
			            std::isfinite(self->Vel.Z))
			    << "velocities that are no numbers are refused; case " << which;
			// Asks only for finite coordinates, not unchanged ones: cases 5 and 6 pass 1e300 as a
			// position, and a native that accepted it would still satisfy this.
			EXPECT_TRUE(std::isfinite(self->pos.X) && std::isfinite(self->pos.Y) &&
			            std::isfinite(self->pos.Z))
			    << "case " << which;
			// Undoes the LinkToWorld above before the actor is destroyed. Case 7 was never linked,
			// so it has nothing to undo.
			if (inLevel) self->UnlinkFromWorld(nullptr);
			self->Destroy();
		}
		nowhere->Destroy();
		CurrentLevel = before;
	}
} // namespace
