// Angles, view offsets and the local-view tests on Freedoom's MAP01: the setters with a
// player's pitch limits and pending offsets, the camera's field of view, local rendering, team
// visibility and the visible-angle window.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <strings.h>

#include "framework/console/cvars.h"

#include "simulation/records/actor.h"
#include "simulation/records/levellocals.h"
#include "map01actors.h"
#include "simulation/records/player.h"
#include "skipunlessci.h"
#include "spawntest.h"

namespace
{
	class ActorView : public FMap01Actors
	{
	protected:
		void SetUp() override
		{
			FMap01Actors::SetUp();
			Saved = players[0];
		}
		void TearDown() override
		{
			players[0] = Saved;
			FMap01Actors::TearDown();
		}

		// A body that player 0 owns and looks through.
		AActor *Body()
		{
			AActor *body = Make();
			body->player = &players[0];
			players[0].mo = body;
			players[0].camera = body;
			players[0].cheats = 0;
			return body;
		}

		player_t Saved;
	};

	TEST_F(ActorView, SettersClampPitchAndHandPlayersTheirOffsets)
	{
		AActor *monster = Make();
		monster->SetPitch(120, 0);
		EXPECT_EQ(monster->pitch, 120); // no clamp asked
		monster->SetPitch(120, 0x1);
		EXPECT_EQ(monster->pitch, 89);
		monster->SetViewPitch(-100, 0x1);
		EXPECT_EQ(monster->viewpitch, -89);

		AActor *body = Body();
		players[0].MinPitch = -30;
		players[0].MaxPitch = 60;
		body->SetPitch(80, 0);
		EXPECT_EQ(body->pitch, 60);
		EXPECT_EQ(players[0].cheats, 0u);
		body->SetPitch(-50, 0x2);
		EXPECT_EQ(body->pitch, -30);
		EXPECT_EQ(players[0].cheats, 0x4000u);

		// An offset request leaves the angle and stores the difference, wrapped to [-180, 180).
		players[0].cheats = 0;
		body->angle = 170;
		body->SetAngle(-170, 0x4);
		EXPECT_EQ(body->angle, 170);
		EXPECT_EQ(players[0].cheats, 0x20000u);
		EXPECT_NEAR(players[0].AngleOffsetTargets[1], 20, 1e-7); // through 32-bit angle units
		body->roll = 0;
		body->SetRoll(190, 0x4);
		EXPECT_NEAR(players[0].AngleOffsetTargets[2], -170, 1e-7);
		// An unchanged value sets nothing.
		players[0].cheats = 0;
		body->SetAngle(170, 0x2);
		EXPECT_EQ(players[0].cheats, 0u);

		body->SetViewAngle(15, 0x2);
		EXPECT_EQ(body->viewangle, 15);
		EXPECT_EQ(players[0].cheats, 0x8000u);
		body->SetViewRoll(5, 0);
		EXPECT_EQ(body->viewroll, 5);
	}

	TEST_F(ActorView, CameraFovInterpolatesUnlessThePlayerAsksNot)
	{
		AActor *camera = Make();
		camera->CameraFOV = 100;
		camera->PrevFOV = 60;
		EXPECT_DOUBLE_EQ(camera->GetCameraFOV(0.25), 70);
		AActor *body = Body();
		players[0].FOV = 110;
		body->PrevFOV = 90;
		EXPECT_DOUBLE_EQ(body->GetCameraFOV(0.5), 100);
		players[0].cheats = 0x10000;
		EXPECT_DOUBLE_EQ(body->GetCameraFOV(0.5), 110);
	}

	TEST_F(ActorView, TheLocalViewAndLocalRendering)
	{
		AActor *body = Body();
		AActor *other = Make();
		EXPECT_TRUE(body->CheckLocalView());
		EXPECT_FALSE(other->CheckLocalView());
		// Looking through a camera that is no monster and no player: the body still counts.
		AActor *camera = Make("SpawnFloater");
		players[0].camera = camera;
		EXPECT_TRUE(camera->CheckLocalView());
		EXPECT_TRUE(body->CheckLocalView());
		camera->flags3 |= AF3_ISMONSTER;
		EXPECT_FALSE(body->CheckLocalView());
		// A destroyed camera is cleared.
		camera->Destroy();
		EXPECT_FALSE(body->CheckLocalView());
		EXPECT_EQ(players[0].camera, nullptr);
		EXPECT_TRUE(other->IsVisibleToPlayer()); // no camera: everything shows

		players[0].camera = body;
		EXPECT_TRUE(other->ShouldRenderLocally());
		other->nolocalrender = true;
		EXPECT_FALSE(other->ShouldRenderLocally());
		EXPECT_FALSE(other->IsVisibleToPlayer());
		other->nolocalrender = false;
	}

	// The local player's own "team" setting, as the game's user info hands it out.
	FIntCVar LocalTeam(nullptr, 255, CVF_UserInfo);
	FBaseCVar *LocalPlayersCVar(int32_t player, const char *name)
	{
		return player == 0 && strcasecmp(name, "team") == 0 ? &LocalTeam : nullptr;
	}

	TEST_F(ActorView, ATeamsActorShowsOnlyToThatTeamsLocalPlayerInTeamPlay)
	{
		if (FindConsoleVariable("team") == nullptr) C_CreateCVar("team", CVAR_Int, CVF_UserInfo);
		FCVarHooks hooks;
		hooks.GetUserCVar = LocalPlayersCVar;
		const FCVarHooks *saved = C_GetCVarHooks();
		C_InstallCVarHooks(&hooks);
		LocalTeam.PlayerNum = 0;
		Body();
		AActor *other = Make();
		other->VisibleToTeam = 2; // team 1
		struct Case
		{
			int localTeam;
			bool teamplay, visible;
		} cases[] = {
		    {1, true, true},  {0, true, false},   {255, true, false}, // 255: on no team
		    {0, false, true}, {255, false, true},
		};
		for (const Case &c : cases)
		{
			spawntest::SetIntCVar("teamplay", c.teamplay ? 1 : 0);
			LocalTeam.SetValueFrom(UCVarValue{.Int = c.localTeam}, CVAR_Int);
			EXPECT_EQ(other->IsVisibleToPlayer(), c.visible) << c.localTeam << " " << c.teamplay;
		}
		// Without a team of its own the actor shows to everyone.
		other->VisibleToTeam = 0;
		spawntest::SetIntCVar("teamplay", 1);
		EXPECT_TRUE(other->IsVisibleToPlayer());
		spawntest::SetIntCVar("teamplay", 0); // later tests play without teams
		C_InstallCVarHooks(saved);
	}

	TEST_F(ActorView, TheVisibleAngleWindowIsRelativeOrAbsolute)
	{
		Body();
		AActor *a = Make();
		a->renderflags |= ARF1_MASKROTATION;
		a->VisibleStartAngle = 90; // given in either order
		a->VisibleEndAngle = 0;
		a->VisibleStartPitch = -90;
		a->VisibleEndPitch = 90;
		a->angle = 90;
		struct Case
		{
			double dx, dy;
			uint32_t flags;
			bool inside;
		} cases[] = {
		    {0, 100, 0, true},                  // straight ahead (north, the facing)
		    {-100, 10, 0, true},                // a little counter-clockwise of it
		    {100, 10, 0, false},                // clockwise of the facing
		    {100, 10, ARF1_ABSMASKANGLE, true}, // within 90 of east
		    {-100, 10, ARF1_ABSMASKANGLE, false},
		};
		for (const Case &c : cases)
		{
			a->renderflags = ARF1_MASKROTATION | c.flags;
			const DVector3 view(a->pos.X + c.dx, a->pos.Y + c.dy, a->pos.Z);
			EXPECT_EQ(a->IsInsideVisibleAngles(view, 0), c.inside) << c.dx << " " << c.dy << " " << c.flags;
		}
		// The pitch window: seen from far above (looking down at it) is pitch -90 here.
		a->renderflags = ARF1_MASKROTATION;
		a->VisibleStartPitch = 0;
		a->VisibleEndPitch = 45;
		EXPECT_FALSE(a->IsInsideVisibleAngles(DVector3(a->pos.X, a->pos.Y + 1, a->pos.Z + 1000), 0));
		EXPECT_TRUE(a->IsInsideVisibleAngles(DVector3(a->pos.X, a->pos.Y + 1000, a->pos.Z - 100), 0));
		a->renderflags = 0;
		EXPECT_TRUE(a->IsInsideVisibleAngles(DVector3(a->pos.X, a->pos.Y + 1, a->pos.Z + 1000), 0));
	}

	TEST_F(ActorView, ShadeAndTranslation)
	{
		AActor *a = Make();
		a->SetShade(0x123456);
		EXPECT_EQ(a->fillcolor, 0x01123456u); // no palette loaded: index 1
		a->Translation = FTranslationHandle(5);
		a->A_SetTranslation(FName("Ice"));
		EXPECT_EQ(a->Translation, FTranslationHandle(0x30007));
		a->A_SetTranslation(FName("NoSuchTranslation"));
		EXPECT_EQ(a->Translation, FTranslationHandle(0x30007));
		a->A_SetTranslation(NAME_None);
		EXPECT_EQ(a->Translation, FTranslationHandle(0));
	}
} // namespace
