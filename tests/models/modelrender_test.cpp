// The actor model matrix against the test's own reading of it: each step applied to points in
// double precision (rotations by Rodrigues' formula, right-handed, in degrees), the last step
// first, compared with the engine's single-precision matrix.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <vector>

#include "common/models/modeldef.h"
#include "common/models/modelrender.h"

namespace
{
	using Point = std::array<double, 3>;
	using Step = std::function<Point(const Point &)>;

	Step Translate(double x, double y, double z)
	{
		return [=](const Point &p) { return Point{p[0] + x, p[1] + y, p[2] + z}; };
	}
	Step Scale(double x, double y, double z)
	{
		return [=](const Point &p) { return Point{p[0] * x, p[1] * y, p[2] * z}; };
	}
	Step Rotate(double degrees, double ax, double ay, double az)
	{
		return [=](const Point &p)
		{
			const double length = sqrt(ax * ax + ay * ay + az * az);
			const double k[3] = {ax / length, ay / length, az / length};
			const double a = degrees * M_PI / 180, c = cos(a), s = sin(a);
			const double dot = k[0] * p[0] + k[1] * p[1] + k[2] * p[2];
			const double cross[3] = {k[1] * p[2] - k[2] * p[1], k[2] * p[0] - k[0] * p[2], k[0] * p[1] - k[1] * p[0]};
			Point q;
			for (int i = 0; i < 3; i++)
				q[size_t(i)] = p[size_t(i)] * c + cross[i] * s + k[i] * dot * (1 - c);
			return q;
		};
	}

	// The steps as written (the first one acts last on a point).
	void ExpectSameTransform(const FMatrix4 &m, const std::vector<Step> &steps)
	{
		for (const Point &start : {Point{0, 0, 0}, Point{10, -3, 7}, Point{-5, 20, 1.5}})
		{
			Point want = start;
			for (size_t i = steps.size(); i-- > 0;)
				want = steps[i](want);
			const float in[4] = {float(start[0]), float(start[1]), float(start[2]), 1};
			float out[4];
			m.MultiplyVector(in, out);
			for (int c = 0; c < 3; c++)
				EXPECT_NEAR(out[c], want[size_t(c)], 2e-3) << "point " << start[0] << " component " << c;
		}
	}

	ModelFrameDef Definition()
	{
		ModelFrameDef def;
		def.scale[0] = 1.5f;
		def.scale[1] = 2;
		def.scale[2] = 0.5f;
		def.offset[0] = 3;
		def.offset[1] = -6;
		def.offset[2] = 8;
		def.rotationCenter[0] = 1;
		def.rotationCenter[1] = 2;
		def.rotationCenter[2] = 4;
		def.rotationVector[0] = 0.2f;
		def.rotationVector[1] = 1;
		def.angleOffset = 30;
		def.pitchOffset = -10;
		def.rollOffset = 5;
		return def;
	}

	TEST(ModelRender, AnActorsMatrixTurnsAboutItsCentreAndRotatesAsDefined)
	{
		const ModelFrameDef def = Definition();
		FModelPlacement p;
		p.x = 100;
		p.y = -50;
		p.h = 24;
		p.yaw = 70;
		p.pitch = 12;
		p.roll = -8;
		p.scaleX = 2;
		p.scaleY = 0.5;
		p.spriteRotation = 15;
		p.rotationAngle = 40;
		const uint32_t flags = MDL_USEROTATIONCENTER | MDL_ROTATING | MDL_USEACTORPITCH | MDL_USEACTORROLL;
		bool mirrored = true;
		const FMatrix4 m = ModelObjectToWorld(def, flags, p, &mirrored);
		EXPECT_FALSE(mirrored);
		const double sx = 1.5 * 2, sy = 2 * 2, sz = 0.5 * 0.5, a = -(70 + 15), pitch = -12, roll = 8;
		ExpectSameTransform(m, {Translate(100, 24, -50),
		                        Translate(1, 4, 2), Rotate(a, 0, 1, 0), Rotate(pitch, 0, 0, 1), Rotate(roll, 1, 0, 0),
		                        Translate(-1, -4, -2),
		                        Translate(1, 2, 4), Rotate(40, 0.2, 1, 0), Translate(-1, -2, -4),
		                        Scale(sx, sz, sy), Translate(3 / 1.5, 8 / 0.5, -6 / 2.0),
		                        Rotate(-30, 0, 1, 0), Rotate(-10, 0, 0, 1), Rotate(-5, 1, 0, 0),
		                        Scale(1, 1 / 1.2, 1)});
	}

	TEST(ModelRender, PixelStretchCorrectionScalesFirstAndPitchFollowsTheMotion)
	{
		const ModelFrameDef def = Definition();
		FModelPlacement p;
		p.yaw = 30;
		p.velX = 3;
		p.velY = -4;
		p.velZ = 5;
		// A flipped height turns the model inside out (a flipped width flips two axes).
		p.scaleY = -1;
		const uint32_t flags = MDL_CORRECTPIXELSTRETCH | MDL_PITCHFROMMOMENTUM;
		// Moving forwards and up at 45 degrees.
		EXPECT_NEAR(ModelPitch(flags, p), 45, 1e-9);
		bool mirrored = false;
		const FMatrix4 m = ModelObjectToWorld(def, flags, p, &mirrored);
		EXPECT_TRUE(mirrored);
		const double k = 1 / 1.2;
		ExpectSameTransform(m, {Translate(0, 0, 0), Scale(1, k, 1), Rotate(-30, 0, 1, 0), Rotate(45, 0, 0, 1),
		                        Rotate(-0.0, 1, 0, 0), Scale(1.5, -0.5, 2), Translate(3 / 1.5, 8 / (k * 0.5), -6 / 2.0),
		                        Rotate(-30, 0, 1, 0), Rotate(-10, 0, 0, 1), Rotate(-5, 1, 0, 0)});
		// Backwards it pitches the other way; straight down it points up its full quarter turn.
		p.yaw = 210;
		EXPECT_NEAR(ModelPitch(flags, p), -45, 1e-9);
		p.velX = p.velY = 0;
		p.velZ = -2;
		EXPECT_NEAR(ModelPitch(flags, p), 90, 1e-9);
		// Too slow to count, and the actor's own pitch added with the other rotation order word.
		p.velZ = 0.001;
		p.pitch = 7;
		EXPECT_EQ(ModelPitch(flags | MDL_USEACTORPITCH | MDL_BADROTATION, p), 7);
	}
} // namespace
