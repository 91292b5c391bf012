// The cameras and path things in the running program: followers travelling a path of points
// with the specials of the points they reach, a mover carrying another actor, cameras that swing
// or aim, and the target monsters can be made to attack, each placed by its number on a text map.
#include <gtest/gtest.h>

#include "roommapprobe.h"
#include "skipunlessci.h"

#include <map>
#include <string>
#include <vector>

namespace
{
	// A thing line of the text map: `keys` are its position, type and arguments.
	std::string Thing(const std::string &keys)
	{
		return "thing { " + keys +
		       " skill1 = true; skill2 = true; skill3 = true; skill4 = true; skill5 = true; single = true; "
		       "}\n";
	}

	// The 512-unit room with the player start and `things`.
	std::string RoomWith(const std::vector<std::string> &things)
	{
		std::string map = testsupport::RoomWithBoxesTextMap({});
		for (const std::string &keys : things)
			map += Thing(keys);
		return map;
	}

	// A path of three points 11, 12 and 13: a second (8 octics) from the first to the second,
	// which holds for as long and turns the followers to 90 degrees and 20 down, then another
	// second up to the third, where the path ends. The special at point 12 changes a spot's
	// thing ID from 50 to 51.
	const std::vector<std::string> ThreePointPath = {
	    "x = 100.0; y = 100.0; height = 32.0; id = 11; type = 9070; arg1 = 8; arg3 = 12;",
	    "x = 300.0; y = 100.0; height = 32.0; id = 12; type = 9070; angle = 90; arg0 = 20; arg1 = 8; "
	    "arg2 = 8; arg3 = 13;",
	    "x = 300.0; y = 300.0; height = 96.0; id = 13; type = 9070;",
	    "x = 400.0; y = 400.0; id = 12; type = 9075; special = 176; arg0 = 50; arg1 = 51;",
	    "x = 450.0; y = 450.0; id = 50; type = 9001;",
	};

	std::vector<std::string> PathWith(const std::vector<std::string> &more)
	{
		std::vector<std::string> things = ThreePointPath;
		things.insert(things.end(), more.begin(), more.end());
		return things;
	}

	using testsupport::OutputLinesStarting;

	// The probe: on the first tic it activates the things of `activate` (Thing_Activate), then
	// every tic runs `body`, KScript of its WorldTick.
	std::string ActivatingProbe(const std::vector<int> &activate, const std::string &body)
	{
		std::string probe = "class Probe : EventHandler\n{\n\toverride void WorldTick()\n\t{\n";
		for (int tid : activate)
			probe += "\t\tif (level.maptime == 1) level.ExecuteSpecial(130, null, null, false, " +
			         std::to_string(tid) + ");\n";
		return probe + body + "\t}\n}\n";
	}

	void ExpectLines(const testsupport::FCommandResult &r, const std::vector<std::string> &expected)
	{
		EXPECT_EQ(r.Status, 0) << r.Output;
		for (const std::string &line : expected)
			EXPECT_NE(r.Output.find(line + "\n"), std::string::npos) << line << "\n" << r.Output;
		EXPECT_EQ(r.Output.find("Unknown type"), std::string::npos) << r.Output;
	}
} // namespace

// Two cameras on the same path, one on straight lines and one on the curve through the points
// and turning and tilting as they do: both reach each point in its time, hold there, stop at the
// end; the point's special runs as they arrive, and the player views through the camera the
// script chose.
TEST(CamerasBinary, AMovingCameraTravelsItsPathAndRunsThePointsSpecials)
{
	TARVEX_REQUIRE(testsupport::HaveFreedoom2Wad(), "freedoom2.wad is missing");
	const std::string map = RoomWith(PathWith({
	    "x = 64.0; y = 400.0; id = 2; type = 9072; arg0 = 11; arg2 = 1;",
	    "x = 64.0; y = 450.0; id = 3; type = 9072; arg0 = 11; arg2 = 6;",
	}));
	const std::string probe = ActivatingProbe({2, 3}, R"(
		if (level.maptime == 1) level.ExecuteSpecial(237, null, null, false, 2);
		let spot = level.CreateActorIterator(51).Next();
		if (spot != null)
		{
			Console.Printf("special at %d", level.maptime);
			spot.ChangeTid(52);
		}
		static const int times[] = { 1, 18, 36, 60, 72, 106, 130 };
		for (int i = 0; i < times.Size(); i++)
		{
			if (level.maptime != times[i]) continue;
			let lin = level.CreateActorIterator(2).Next(), cur = level.CreateActorIterator(3).Next();
			Console.Printf("at %d lin %.2f %.2f %.2f cur %.2f %.2f %.2f %.2f %.2f view %d", level.maptime,
				lin.pos.x, lin.pos.y, lin.pos.z, cur.pos.x, cur.pos.y, cur.pos.z, cur.angle, cur.pitch,
				players[consoleplayer].camera.tid);
		}
)");
	const auto r = testsupport::RunMapWithProbe("tarvex_movingcamera_", map, probe, "wait 200");
	// A second is 35 tics. On the straight line the camera goes 200/35 units a tic; the curve,
	// with the first point standing in for the one behind it, dips below the line on its way to
	// the corner and back up to the third point's height. The angle and pitch go from the first
	// point's to the second's by the share of the way gone.
	ExpectLines(r, {
	                   "at 1 lin 100.00 100.00 32.00 cur 100.00 100.00 32.00 0.00 0.00 view 2",
	                   "at 18 lin 197.14 100.00 32.00 cur 196.43 87.87 28.12 43.71 9.71 view 2",
	                   "special at 36",
	                   "at 36 lin 300.00 100.00 32.00 cur 300.00 100.00 32.00 90.00 20.00 view 2",
	                   "at 60 lin 300.00 100.00 32.00 cur 300.00 100.00 32.00 90.00 20.00 view 2",
	                   "at 72 lin 300.00 105.71 33.83 cur 302.70 103.10 32.99 87.43 19.43 view 2",
	                   "at 106 lin 300.00 300.00 96.00 cur 300.00 300.00 96.00 0.00 0.00 view 2",
	                   "at 130 lin 300.00 300.00 96.00 cur 300.00 300.00 96.00 0.00 0.00 view 2",
	               });
	EXPECT_EQ(OutputLinesStarting(r.Output, "special at").size(), 1u) << r.Output;
}

// A camera with a thing to look at keeps facing it from wherever the path takes it, whatever its
// options say; a follower facing its way of travel turns and tilts with the path.
TEST(CamerasBinary, FollowersLookAtTheirThingOrTheWayTheyGo)
{
	TARVEX_REQUIRE(testsupport::HaveFreedoom2Wad(), "freedoom2.wad is missing");
	const std::string map = RoomWith(PathWith({
	    "x = 64.0; y = 400.0; id = 2; type = 9072; arg0 = 11; arg1 = 0; arg2 = 7; arg3 = 60;",
	    "x = 200.0; y = 300.0; height = 32.0; id = 60; type = 9001;",
	    "x = 64.0; y = 450.0; id = 3; type = 9071; arg0 = 11; arg2 = 15;",
	}));
	const std::string probe = ActivatingProbe({2, 3}, R"(
		if (level.maptime != 18 && level.maptime != 90) return;
		let cam = level.CreateActorIterator(2).Next(), fol = level.CreateActorIterator(3).Next();
		let spot = level.CreateActorIterator(60).Next();
		Vector3 to = spot.pos + (0, 0, spot.Height / 2) - cam.pos;
		Console.Printf("at %d off %.2f %.2f way %.2f %.2f", level.maptime,
			Actor.deltaangle(cam.angle, VectorAngle(to.x, to.y)), cam.pitch + VectorAngle(to.xy.Length(), to.z),
			fol.angle, fol.pitch + 0.0);
)");
	const auto r = testsupport::RunMapWithProbe("tarvex_followerlook_", map, probe, "wait 200");
	// On the straight first leg the follower faces east, level; on the second it climbs north
	// by 64 over 200 units.
	ExpectLines(r, {
	                   "at 18 off 0.00 0.00 way 0.00 0.00",
	                   "at 90 off 0.00 0.00 way 90.00 -17.74",
	               });
}

// A mover puts its passenger on the path and takes it along, floating and, with option 128, not
// solid; at the end of the path, or when its mover is removed on the way, the passenger falls and
// is solid again.
TEST(CamerasBinary, AnActorMoverCarriesItsPassengerAndLetsGoAtTheEnd)
{
	TARVEX_REQUIRE(testsupport::HaveFreedoom2Wad(), "freedoom2.wad is missing");
	const std::string map = RoomWith(PathWith({
	    "x = 50.0; y = 50.0; id = 20; type = 9074; arg0 = 11; arg2 = 131; arg3 = 30;",
	    "x = 450.0; y = 100.0; id = 30; type = 2035;",
	    "x = 50.0; y = 150.0; id = 21; type = 9074; arg0 = 11; arg2 = 128; arg3 = 31;",
	    "x = 450.0; y = 200.0; id = 31; type = 2035;",
	}));
	const std::string probe = ActivatingProbe({20, 21}, R"(
		if (level.maptime == 10) level.ExecuteSpecial(132, null, null, false, 21);
		if (level.maptime == 60)
		{
			let left = level.CreateActorIterator(31).Next();
			Console.Printf("left at %.2f floats %d solid %d", left.pos.z + 0.0, left.bNoGravity, left.bSolid);
		}
		static const int times[] = { 0, 18, 60, 150 };
		for (int i = 0; i < times.Size(); i++)
		{
			if (level.maptime != times[i]) continue;
			let barrel = level.CreateActorIterator(30).Next();
			Console.Printf("at %d barrel %.2f %.2f %.2f %.2f floats %d solid %d", level.maptime, barrel.pos.x,
				barrel.pos.y, barrel.pos.z + 0.0, barrel.angle, barrel.bNoGravity, barrel.bSolid);
		}
)");
	const auto r = testsupport::RunMapWithProbe("tarvex_actormover_", map, probe, "wait 200");
	ExpectLines(r, {
	                   "at 0 barrel 450.00 100.00 0.00 0.00 floats 0 solid 1",
	                   "at 18 barrel 197.14 100.00 32.00 43.71 floats 1 solid 0",
	                   "at 60 barrel 300.00 100.00 32.00 90.00 floats 1 solid 0",
	                   "at 150 barrel 300.00 300.00 0.00 0.00 floats 0 solid 1",
	                   "left at 0.00 floats 0 solid 1",
	               });
}

// Paths that lead nowhere: a follower whose first point, next point or passenger is missing says
// so and stops where it is.
TEST(CamerasBinary, AFollowerWithAMissingPointOrPassengerSaysSoAndStops)
{
	TARVEX_REQUIRE(testsupport::HaveFreedoom2Wad(), "freedoom2.wad is missing");
	const std::string map = RoomWith({
	    "x = 100.0; y = 100.0; id = 11; type = 9070; arg1 = 4; arg3 = 77;",
	    "x = 64.0; y = 400.0; id = 2; type = 9072; arg0 = 99;",
	    "x = 64.0; y = 450.0; id = 3; type = 9071; arg0 = 11; arg2 = 1;",
	    "x = 50.0; y = 50.0; id = 4; type = 9074; arg0 = 11; arg3 = 88;",
	});
	const std::string probe = ActivatingProbe({2, 3, 4}, R"(
		if (level.maptime != 40) return;
		for (int i = 2; i <= 4; i++)
		{
			let mo = level.CreateActorIterator(i).Next();
			Console.Printf("follower %d at %.2f %.2f", i, mo.pos.x, mo.pos.y);
		}
)");
	const auto r = testsupport::RunMapWithProbe("tarvex_badpaths_", map, probe, "wait 200");
	ExpectLines(r, {
	                   "MovingCamera 2: can't find the first interpolation point 99",
	                   "InterpolationPoint 11: can't find the next point 77",
	                   "ActorMover 4: can't find thing 88 to move",
	                   "follower 2 at 64.00 400.00",
	                   "follower 3 at 100.00 100.00",
	                   "follower 4 at 50.00 50.00",
	               });
}

// A saved game holds the followers' progress: every tic played again after loading reports what
// it reported the first time, the camera and the mover's passenger where they were.
TEST(CamerasBinary, FollowersComeBackFromASavedGameWhereTheyWere)
{
	TARVEX_REQUIRE(testsupport::HaveFreedoom2Wad(), "freedoom2.wad is missing");
	const std::string map = RoomWith(PathWith({
	    "x = 64.0; y = 400.0; id = 2; type = 9072; arg0 = 11; arg2 = 6;",
	    "x = 50.0; y = 50.0; id = 20; type = 9074; arg0 = 11; arg2 = 129; arg3 = 30;",
	    "x = 450.0; y = 100.0; id = 30; type = 2035;",
	}));
	const std::string probe = ActivatingProbe({2, 20}, R"(
		let cam = level.CreateActorIterator(2).Next(), barrel = level.CreateActorIterator(30).Next();
		Console.Printf("tic %d cam %.3f %.3f %.3f %.3f %.3f barrel %.3f %.3f %.3f solid %d", level.maptime,
			cam.pos.x, cam.pos.y, cam.pos.z, cam.angle, cam.pitch, barrel.pos.x, barrel.pos.y, barrel.pos.z,
			barrel.bSolid);
)");
	const auto r = testsupport::RunMapWithProbe("tarvex_followersave_", map, probe,
	                                            "wait 20; save probe; wait 60; load probe; wait 60");
	EXPECT_EQ(r.Status, 0) << r.Output;
	ASSERT_NE(r.Output.find("Game saved."), std::string::npos) << r.Output;
	std::map<std::string, std::string> first;
	int repeated = 0, repeatedMoving = 0;
	for (const std::string &line : OutputLinesStarting(r.Output, "tic "))
	{
		const std::string tic = line.substr(0, line.find(' ', 4));
		auto [it, fresh] = first.emplace(tic, line);
		if (fresh) continue;
		EXPECT_EQ(line, it->second) << r.Output;
		repeated++;
		repeatedMoving += line.find("solid 0") != std::string::npos;
	}
	EXPECT_GE(repeated, 3) << r.Output;
	EXPECT_GE(repeatedMoving, 1) << r.Output;
}

// A security camera swings 45 degrees to each side of where it was placed, a sweep a second, or
// with no arc turns all the way round in that time; an aiming camera turns to its thing at most
// a degree a tic, or at once with its pitch following two degrees a tic; one without its thing
// says so.
TEST(CamerasBinary, SecurityCamerasSwingAndAimingCamerasTurnToTheirThing)
{
	TARVEX_REQUIRE(testsupport::HaveFreedoom2Wad(), "freedoom2.wad is missing");
	const std::string map = RoomWith({
	    "x = 256.0; y = 256.0; id = 40; type = 9025; angle = 90; arg0 = 226; arg1 = 45; arg2 = 8;",
	    "x = 256.0; y = 300.0; id = 41; type = 9025; angle = 90; arg2 = 8;",
	    "x = 450.0; y = 450.0; id = 42; type = 9073; arg0 = 10; arg1 = 35; arg3 = 30;",
	    "x = 100.0; y = 450.0; height = 100.0; id = 43; type = 9073; arg2 = 70; arg3 = 30;",
	    "x = 100.0; y = 300.0; id = 44; type = 9073; arg3 = 89;",
	    "x = 450.0; y = 100.0; id = 30; type = 9001;",
	});
	const std::string probe = ActivatingProbe({}, R"(
		if (level.maptime != 3 && level.maptime != 7 && level.maptime != 35 && level.maptime != 120) return;
		String text = String.Format("at %d", level.maptime);
		for (int i = 40; i <= 43; i++)
		{
			let cam = level.CreateActorIterator(i).Next();
			text.AppendFormat(" %.2f %.2f", cam.angle, cam.pitch);
		}
		let cam = level.CreateActorIterator(43).Next(), spot = level.CreateActorIterator(30).Next();
		Vector3 to = spot.pos + (0, 0, spot.Height / 2) - cam.pos;
		text.AppendFormat(" off %.2f", cam.pitch + VectorAngle(to.xy.Length(), to.z));
		Console.Printf("%s", text);
)");
	const auto r = testsupport::RunMapWithProbe("tarvex_swingcams_", map, probe, "wait 200");
	// The swing is a sine: 26.45 degrees (45 sin 36) out after a fifth of the sweep, and back
	// through the middle after a whole one; the turn all the way round passes 162 at the same
	// time. The aiming camera 100 units up looks down 10.53 degrees at the middle of its spot,
	// 495 units away, and gets there in six tics.
	ExpectLines(r, {
	                   "at 3 101.97 -30.00 120.86 0.00 -3.00 10.00 -45.00 6.00 off -4.53",
	                   "at 7 116.45 -30.00 162.00 0.00 -7.00 10.00 -45.00 10.53 off 0.00",
	                   "at 35 90.00 -30.00 90.00 0.00 -35.00 10.00 -45.00 10.53 off 0.00",
	                   "at 120 46.13 -30.00 -115.71 0.00 -90.00 10.00 -45.00 10.53 off 0.00",
	                   "AimingCamera 44: can't find thing 89",
	               });
}

// A hate target placed at angle 50 has 50 health and dies of its wounds; one placed at angle 0
// takes no damage. A monster told to hate one goes for it.
TEST(CamerasBinary, AHateTargetHasTheHealthOfItsAngleAndDrawsTheHatred)
{
	TARVEX_REQUIRE(testsupport::HaveFreedoom2Wad(), "freedoom2.wad is missing");
	const std::string map = RoomWith({
	    "x = 100.0; y = 400.0; id = 70; type = 3004;",
	    "x = 400.0; y = 400.0; id = 60; type = 9076;",
	    "x = 400.0; y = 300.0; id = 61; angle = 50; type = 9076;",
	});
	const std::string probe = ActivatingProbe({}, R"(
		if (level.maptime == 1) level.ExecuteSpecial(177, null, null, false, 70, 61, 0);
		if (level.maptime == 4)
		{
			let zombie = level.CreateActorIterator(70).Next();
			Console.Printf("zombie goes for %d", zombie.target != null ? zombie.target.tid : 0);
		}
		if (level.maptime != 5 && level.maptime != 6) return;
		for (int i = 60; i <= 61; i++)
		{
			let h = level.CreateActorIterator(i).Next();
			h.DamageMobj(null, null, 30, 'None');
			Console.Printf("at %d target %d health %d shootable %d", level.maptime, i, h.health, h.bShootable);
		}
)");
	const auto r = testsupport::RunMapWithProbe("tarvex_hatetarget_", map, probe, "wait 200");
	ExpectLines(r, {
	                   "zombie goes for 61",
	                   "at 5 target 60 health 1000001 shootable 1",
	                   "at 5 target 61 health 20 shootable 1",
	                   "at 6 target 60 health 1000001 shootable 1",
	                   "at 6 target 61 health -10 shootable 0",
	               });
}
