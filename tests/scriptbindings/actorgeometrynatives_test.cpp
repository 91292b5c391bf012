// The actor geometry natives as a script class calls them: offsets, vectors and distances to
// another actor, the speed and angle defaults, gravity, bobbing and camera height, the view
// offset object, the angle helpers at their edges, positions that are not numbers, and the
// actors a script may not hand over (none, destroyed, of another level).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>

#include "simulation/records/actor.h"
#include "simulation/records/levellocals.h"
#include "simulation/records/mapgeometry.h"
#include "enginestart.h"
#include "simulation/records/viewposition.h"
#include "framework/scriptruntime/vm/vm.h"
#include "framework/scriptruntime/vm/vmerrors.h"

// Compiles three script classes once for the suite, then drives the geometry natives in two ways.
// Most tests set up actors in C++, run a class's Activate override through CallActivate and read
// the results back from script fields or native members. The angle helpers, and one distance call
// at the end, go straight through VMCall with the function pointers declared here. Actors hold a
// plain pointer to a level local to the test, so the tests destroy them before that level goes out
// of scope.
extern VMFunction *AActor_Distance2D_VMPtr;
extern VMFunction *AActor_Normalize180_VMPtr;
extern VMFunction *AActor_deltaangle_VMPtr;
extern VMFunction *AActor_absangle_VMPtr;

namespace
{
	const char *const Script = R"(version "4.13"
class GeoProbe : Actor
{
	Vector3 v3off, v2offz, v3angle, v3to;
	Vector2 v2to, rotated;
	double offz, d2, d2sq, d3, ang, angabs, bySpeed, bySpeedZero, bySpeedSame, cam, pitchv, grav, bob;
	override void Activate(Actor other)
	{
		v3off = Vec3Offset(10, 20, 30);
		Vector3 t = Vec3Offset(10, 20, 30); offz = t.z;
		v2offz = Vec2OffsetZ(10, 20, 5);
		v3angle = Vec3Angle(10, 90, 1);
		v2to = Vec2To(other);
		v3to = Vec3To(other);
		rotated = RotateVector((1, 0), 90);
		d2 = Distance2D(other);
		d2sq = Distance2DSquared(other);
		d3 = Distance3D(other);
		ang = AngleTo(other);
		angabs = AngleTo(other, true);
		bySpeed = DistanceBySpeed(other, 1000);
		bySpeedZero = DistanceBySpeed(other, 0);
		bySpeedSame = DistanceBySpeed(self, 0);
		cam = GetCameraHeight();
		grav = GetGravity();
		bob = GetBobOffset();
		VelFromAngle(1e37, 90);
		Vel.z = 5;
		Thrust(2);
		pitchv = PitchFromVel();
		SetViewPos((1e-39, 2, 3), 7);
		SetViewPos((4, 5, 6));
	}
}
// Each case hands `other` to one native that requires it.
class RequiresOther : Actor
{
	int which;
	override void Activate(Actor other)
	{
		if (which == 0) Distance2D(other);
		else if (which == 1) Vec2To(other);
		else if (which == 2) AngleTo(other);
		else if (which == 3) CheckSight(other);
		else if (which == 4) Distance3DSquared(other);
	}
}
// Positions that are no numbers (the test fills nan and inf), given to each placing native.
class PlaceProbe : Actor
{
	int which;
	bool moved;
	double nan, inf;
	override void Activate(Actor other)
	{
		if (which == 0) SetZ(nan);
		else if (which == 1) AddZ(inf, false);
		else if (which == 2) SetXYZ((1, nan, 3));
		else if (which == 3) SetOrigin((inf, 0, 0), false);
		else if (which == 4) moved = TryMove((nan, 0), 0);
		else if (which == 5) moved = TeleportMove((0, 0, inf), false);
		else if (which == 6) AddZ(-inf, true);
	}
}
)";

	// Whether the abort text names exactly this parameter: quoted from the VM entry, bare from the
	// direct one (where Vec2To and Vec3To call theirs "other").
	bool NamesParameter(const std::string &text, const std::string &quoted, const std::string &bare)
	{
		// The character after the name must be whitespace or the end of the text, since a plain
		// search would let "targ" match a message about "target". Only the first occurrence of
		// each form is examined.
		const std::string lead = "In function parameter ";
		for (const std::string &form : {"\"" + quoted + "\"", bare})
		{
			const size_t at = text.find(lead + form);
			if (at == std::string::npos) continue;
			const size_t end = at + lead.size() + form.size();
			// The cast is needed because std::isspace is undefined for a negative char.
			if (end == text.size() || std::isspace(static_cast<unsigned char>(text[end]))) return true;
		}
		return false;
	}

	class ActorGeometryNatives : public ::testing::Test
	{
	protected:
		static void SetUpTestSuite() { Engine.CompileScripts(Script); }
		static void TearDownTestSuite() { Engine.Stop(); }

		// Creates an actor outside any map. The two flags keep it out of the sector lists and the
		// blockmap, which these bare levels are never given. Level stores the address of the
		// caller's object, so that object has to outlive the actor.
		AActor *Make(const char *cls, FLevelLocals &level)
		{
			PClassInfo *type = PClassInfo::FindClass(cls);
			EXPECT_NE(type, nullptr) << cls;
			auto *a = static_cast<AActor *>(type->CreateNew());
			a->Level = &level;
			a->flags |= AF1_NOSECTOR | AF1_NOBLOCKMAP;
			return a;
		}
		// Looks a script field up by name and returns a reference, so it serves both to set inputs
		// and to read results. T must match the type declared in the script, because the cast from
		// the untyped address checks nothing.
		template <class T> static T &Field(AActor *a, const char *name)
		{
			return *static_cast<T *>(a->GetScriptVariable(FName(name), nullptr));
		}
		// Relies on a script vector being stored as consecutive doubles, starting at the field's
		// address.
		static DVector3 Vec3(AActor *a, const char *name)
		{
			const double *d = &Field<double>(a, name);
			return DVector3(d[0], d[1], d[2]);
		}

		static inline testsupport::FEngineStart Engine;
	};

	TEST_F(ActorGeometryNatives, ScriptsMeasureAndMoveActorsExactly)
	{
		FLevelLocals level;
		// Matters only for the bob phase, and so only in the second activation below, once
		// FLOATBOB is set.
		level.maptime = 3;
		Sector floor;
		floor.gravity = 0.5;
		AActor *self = Make("GeoProbe", level);
		AActor *other = Make("Actor", level);
		self->pos = DVector3(100, 200, 8);
		self->angle = 180;
		self->Speed = 7;
		self->Height = 60;
		self->CameraHeight = -2147483648.0; // never set
		self->CurSector = &floor;
		// Seen from self this is (30, 40, 12). The horizontal part is a 3-4-5 triangle, giving
		// distance 50, square 2500 and angle atan2(40, 30), about 53.13 degrees; the height
		// difference adds 12 x 12 = 144 under the 3D root.
		other->pos = DVector3(130, 240, 20);
		self->CallActivate(other);

		EXPECT_EQ(Vec3(self, "v3off"), DVector3(110, 220, 38));
		EXPECT_EQ(Field<double>(self, "offz"), 38) << "through a local vector";
		EXPECT_EQ(Vec3(self, "v2offz"), DVector3(110, 220, 5)) << "Vec2OffsetZ ignores pos.z";
		// The angle argument is absolute: 90 adds 10 to y although the actor faces 180. Height is
		// 8 + 1 = 9.
		EXPECT_EQ(Vec3(self, "v3angle"), DVector3(100, 210, 9));
		EXPECT_EQ(Vec3(self, "v3to"), DVector3(30, 40, 12));
		EXPECT_EQ(Field<double>(self, "v2to"), 30);
		// Compared exactly, so the cosine of 90 degrees must be a true 0 and not the tiny
		// remainder that pi/2 in radians leaves.
		EXPECT_EQ((&Field<double>(self, "rotated"))[0], 0);
		EXPECT_EQ((&Field<double>(self, "rotated"))[1], 1);
		EXPECT_EQ(Field<double>(self, "d2"), 50);
		EXPECT_EQ(Field<double>(self, "d2sq"), 2500);
		EXPECT_EQ(Field<double>(self, "d3"), std::sqrt(2500.0 + 144.0));
		EXPECT_NEAR(Field<double>(self, "ang"), 53.13010235415598, 1e-12);
		EXPECT_EQ(Field<double>(self, "angabs"), Field<double>(self, "ang")) << "one portal group";
		// 50 units at speed 1000 is 0.05 of a move, raised to 1. With speed 0 the same distance
		// divides to infinity.
		EXPECT_EQ(Field<double>(self, "bySpeed"), 1) << "closer than one step";
		EXPECT_EQ(Field<double>(self, "bySpeedZero"), std::numeric_limits<double>::infinity());
		EXPECT_EQ(Field<double>(self, "bySpeedSame"), 1) << "0/0 is not a count of moves";
		EXPECT_EQ(Field<double>(self, "cam"), 30) << "an unset camera height is half the height";
		// Comes to 0.5. The sector supplies the factor 0.5; 800 and 1 are not set by this test and
		// so have to be the defaults of the level and the actor.
		EXPECT_EQ(Field<double>(self, "grav"), 800 * 0.5 * 1 * 0.00125);
		EXPECT_EQ(Field<double>(self, "bob"), 0) << "no FLOATBOB";
		// VelFromAngle without a speed takes the actor's own speed and facing (180), not 90; the
		// Thrust of 2 adds along the same facing.
		EXPECT_EQ(self->Vel.X, -9);
		EXPECT_NEAR(self->Vel.Y, 0, 1e-15);
		EXPECT_EQ(self->Vel.Z, 5);
		// Moving upward gives a negative pitch: 5 up over 9 along is about -29 degrees.
		EXPECT_NEAR(Field<double>(self, "pitchv"), -std::atan2(5.0, 9.0) * 57.29577951308232, 1e-12);
		ASSERT_NE(self->ViewPos, nullptr);
		// The second SetViewPos replaces the offset of the first.
		EXPECT_EQ(self->ViewPos->ViewOffset, DVector3(4, 5, 6));
		EXPECT_EQ(self->ViewPos->ViewFlags, 7) << "a negative flags value keeps the flags";

		self->flags2 |= AF2_FLOATBOB;
		self->FloatBobPhase = 13;
		self->FloatBobStrength = 2;
		self->FloatBobFactor = 1;
		// Runs the whole script again, but only the bob is read afterwards. At the crest the sine
		// is 1, so a strength of 2 gives 2 x 8 = 16.
		self->CallActivate(other);
		// (3 x 1 + 13 + 0) x 5.625 = 90 degrees: the crest of the bob.
		EXPECT_EQ(Field<double>(self, "bob"), 16);
		other->Destroy();
		self->Destroy();
	}

	TEST_F(ActorGeometryNatives, AngleHelpersNormaliseAnyDoubleThroughTheBinaryAngle)
	{
		// Always fills two parameters and lets args decide how many are passed, so the
		// one-argument Normalize180 never receives b. The result starts at -1, which no case
		// expects, so a call that wrote nothing would fail.
		auto call = [](VMFunction *f, double a, double b, int args)
		{
			VMValue params[2] = {VMValue(a), VMValue(b)};
			double out = -1;
			VMReturn ret(&out);
			VMCall(f, params, args, &ret, 1);
			return out;
		};
		const double nan = std::numeric_limits<double>::quiet_NaN();
		const double inf = std::numeric_limits<double>::infinity();
		// Results lie in [-180, 180): 180 and 540 both come back as -180, and -190 becomes -190 +
		// 360 = 170. deltaangle from 350 to 10 crosses zero and gives 20, the reverse gives -20,
		// and absangle drops the sign. NaN and the infinities count as 0.
		struct Case
		{
			VMFunction *f;
			double a, b;
			int args;
			double expected;
		} cases[] = {
		    {AActor_deltaangle_VMPtr, 350, 10, 2, 20},    {AActor_deltaangle_VMPtr, 10, 350, 2, -20},
		    {AActor_absangle_VMPtr, 10, 350, 2, 20},      {AActor_Normalize180_VMPtr, 180, 0, 1, -180},
		    {AActor_Normalize180_VMPtr, 540, 0, 1, -180}, {AActor_Normalize180_VMPtr, -190, 0, 1, 170},
		    {AActor_Normalize180_VMPtr, nan, 0, 1, 0},    {AActor_Normalize180_VMPtr, inf, 0, 1, 0},
		    {AActor_Normalize180_VMPtr, -inf, 0, 1, 0},   {AActor_deltaangle_VMPtr, inf, inf, 2, 0},
		};
		// Exact up to the one binary-angle unit that 20 or 170 degrees are rounded to.
		for (const Case &c : cases)
			EXPECT_NEAR(call(c.f, c.a, c.b, c.args), c.expected, 360.0 / 4294967296.0) << c.a << ", " << c.b;

		// So large that degrees x 2^32/360 overflows: reduced within one turn first, as exact
		// for such whole numbers of degrees.
		const double huge = 1.7e308;
		// std::fmod is exact, so both calls must convert the same remainder and can be compared
		// with EXPECT_EQ.
		EXPECT_EQ(call(AActor_Normalize180_VMPtr, huge, 0, 1),
		          call(AActor_Normalize180_VMPtr, std::fmod(huge, 360.0), 0, 1));
		// 4e15 does not overflow a double when scaled, but the result, about 4.8e22, is still
		// beyond a 64-bit integer.
		for (double big : {1e300, -1e300, 4e15, 1.7e308})
		{
			const double n = call(AActor_Normalize180_VMPtr, big, 0, 1);
			EXPECT_TRUE(n >= -180 && n < 180) << big << " gave " << n;
		}
	}

	TEST_F(ActorGeometryNatives, PositionsThatAreNoNumbersLeaveTheActorWhereItWas)
	{
		FLevelLocals level;
		for (int which = 0; which <= 6; which++)
		{
			AActor *a = Make("PlaceProbe", level);
			a->pos = DVector3(1, 2, 3);
			// Differs from pos, so a native that refused the move but still copied pos into Prev
			// would be noticed.
			a->Prev = DVector3(4, 5, 6);
			Field<int>(a, "which") = which;
			Field<double>(a, "nan") = std::numeric_limits<double>::quiet_NaN();
			Field<double>(a, "inf") = std::numeric_limits<double>::infinity();
			a->CallActivate(nullptr);
			EXPECT_EQ(a->pos, DVector3(1, 2, 3)) << "case " << which;
			EXPECT_EQ(a->Prev, DVector3(4, 5, 6)) << "case " << which;
			// Only cases 4 and 5 assign this field; there false means that the native reported the
			// move as refused.
			EXPECT_FALSE(Field<bool>(a, "moved")) << "case " << which;
			a->Destroy();
		}
	}

	TEST_F(ActorGeometryNatives, ARequiredActorThatIsMissingDestroyedOrElsewhereAborts)
	{
		FLevelLocals level, second;
		AActor *self = Make("RequiresOther", level);
		AActor *gone = Make("Actor", level);
		// The pointer is still handed over after this, so the natives must recognise a destroyed
		// actor and not merely a null one.
		gone->Destroy();
		AActor *elsewhere = Make("Actor", second);
		// Indexed by which, in the order of the branches in RequiresOther: first the name quoted
		// by the VM entry, then the bare name from the direct call.
		const char *names[][2] = {
		    {"other", "other"}, {"t", "other"}, {"targ", "targ"}, {"target", "target"}, {"other", "other"}};
		for (int which = 0; which < 5; which++)
		{
			Field<int>(self, "which") = which;
			for (AActor *bad : {static_cast<AActor *>(nullptr), gone, elsewhere})
			{
				// The native prints the abort as it passes; the script's caller gets the exception.
				ObjTest::FCapture capture;
				try
				{
					self->CallActivate(bad);
					ADD_FAILURE() << "case " << which << " accepted a bad actor";
				}
				catch (const CVMAbortException &)
				{
					// Takes the printed text and not the exception's, so it also proves that the
					// abort was reported before it reached the caller.
					const std::string text = capture.Take();
					EXPECT_TRUE(NamesParameter(text, names[which][0], names[which][1]))
					    << "case " << which << ": " << text;
				}
			}
		}

		// The VM entry names the parameter in double quotes.
		VMValue params[2] = {VMValue(static_cast<const void *>(self)),
		                     VMValue(static_cast<const void *>(gone))};
		double out = 0;
		VMReturn ret(&out);
		try
		{
			VMCall(AActor_Distance2D_VMPtr, params, 2, &ret, 1);
			ADD_FAILURE() << "a destroyed actor was measured";
		}
		catch (const CVMAbortException &err)
		{
			EXPECT_NE(std::string(err.what()).find("In function parameter \"other\""), std::string::npos)
			    << err.what();
		}
		// Both levels are still alive here; gone was destroyed before the loop.
		elsewhere->Destroy();
		self->Destroy();
	}
} // namespace
