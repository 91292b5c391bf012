// Stereo layouts and the per-eye projections and offsets.
#include "presentation/hwrenderer/stereo.h"

#include <cmath>

#include "framework/console/cvars.h"
#include "presentation/hwrenderer/renderview.h"

// Maps vr_mode to one of five constant layouts and computes each eye's projection and sideways
// offset. SelectStereoMode picks a view's layout. Its eyes then supply BuildProjection and
// ViewOffset, which both take their distance from SignedDistance and so agree on the eye's side.
// Settings are read at each call, so a change takes effect with the next matrix or offset
// computed.
CVAR(Int, vr_mode, 0, CVF_Archive | CVF_GlobalConfig, nullptr);
CVAR(Float, vr_ipd, 0.062f, CVF_Archive | CVF_GlobalConfig, nullptr);
CVAR(Bool, vr_swap_eyes, false, CVF_Archive | CVF_GlobalConfig, nullptr);
CVAR(Float, vr_screendist, 0.8f, CVF_Archive | CVF_GlobalConfig, nullptr);
CVAR(Float, vr_hunits_per_meter, 41.0f, CVF_Archive | CVF_GlobalConfig, nullptr);

namespace
{
	constexpr double NearPlane = 5, FarPlane = 65536;

	const StereoMode Mono = {1, 1.0f, {{0.0f, 1.0f}, {}}};
	const StereoMode TwoEyes = {2, 1.0f, {{-0.5f, 1.0f}, {0.5f, 1.0f}}};
	const StereoMode SideBySideSqueezed = {2, 2.0f, {{-0.5f, 0.5f}, {0.5f, 0.5f}}};
	const StereoMode LeftEyeOnly = {1, 1.0f, {{-0.5f, 1.0f}, {}}};
	const StereoMode RightEyeOnly = {1, 1.0f, {{0.5f, 1.0f}, {}}};

	// vid_rendermode belongs to the game rules; read by name. Only 4 is this renderer's.
	bool HardwareMode()
	{
		FBaseCVar *mode = FindConsoleVariable("vid_rendermode");
		// A missing variable counts as hardware mode, so stereo still works without those game
		// rules.
		return mode == nullptr || mode->GetValueAs(CVAR_Int).Int == 4;
	}

	void Frustum(float *m, double l, double r, double b, double t, double n, double f)
	{
		for (int i = 0; i < 16; i++)
			m[i] = 0;
		m[0] = float(2 * n / (r - l));
		m[5] = float(2 * n / (t - b));
		m[8] = float((r + l) / (r - l));
		m[9] = float((t + b) / (t - b));
		m[10] = float(-(f + n) / (f - n));
		// Copies -z into w for the perspective divide; m[15] must stay 0.
		m[11] = -1;
		m[14] = float(-2 * f * n / (f - n));
	}

	void Ortho(float *m, double l, double r, double b, double t, double n, double f)
	{
		for (int i = 0; i < 16; i++)
			m[i] = 0;
		m[0] = float(2 / (r - l));
		m[5] = float(2 / (t - b));
		m[10] = float(-2 / (f - n));
		m[12] = float(-(r + l) / (r - l));
		m[13] = float(-(t + b) / (t - b));
		m[14] = float(-(f + n) / (f - n));
		m[15] = 1;
	}
} // namespace

double StereoEye::SignedDistance() const
{
	const double d = double(Offset) * double(float(*vr_ipd));
	return *vr_swap_eyes ? -d : d;
}

void StereoEye::BuildProjection(float *m, bool orthographic, float fov, float ratio, float fovratio) const
{
	const double t = std::tan(double(fov) * 0.017453292 * 0.5);
	if (orthographic)
	{
		// No eye shift enters here: both eyes of a layout get the same box.
		const double fH = t / fovratio, w = ratio * fH * AspectFactor;
		Ortho(m, -w, w, -fH, fH, -3.0 / fovratio, FarPlane);
		return;
	}
	if (Offset == 0)
	{
		// The division acts on the tangent, not the angle: fov 90 with fovratio 1.333 gives about
		// 73.7 degrees.
		HW_PerspectiveMatrix(m, 2 * std::atan(t / fovratio) * 57.29578, ratio);
		return;
	}
	const double s = SignedDistance();
	const double screen = double(float(*vr_screendist));
	// Metres cancel, leaving map units at the near plane. For the left eye at defaults, -0.031 * 5
	// / 0.8 is about -0.19, moving both edges right, towards the centre. A zero vr_screendist
	// leaves the axes parallel.
	const double shift = screen != 0 ? s * NearPlane / screen : 0;
	const double fH = NearPlane * t / fovratio, w = ratio * fH * AspectFactor;
	Frustum(m, -w - shift, w - shift, -fH, fH, NearPlane, FarPlane);
}

DVector3 StereoEye::ViewOffset(double yaw) const
{
	if (Offset == 0) return DVector3(0, 0, 0);
	const double s = SignedDistance() * double(float(*vr_hunits_per_meter));
	const double a = yaw * 0.017453292;
	// The eye's right is (sin, -cos) of the view's yaw.
	return DVector3(std::sin(a) * s, -std::cos(a) * s, 0);
}

void StereoMode::WeaponProjection(float *m, int width, int height) const
{
	// With width 1920 and WeaponScale 2, the box runs from 480 to 1440.
	const double sw = double(width) / double(WeaponScale), left = (double(width) - sw) / 2;
	// Passing height as the bottom makes y grow downwards.
	Ortho(m, left, left + sw, double(height), 0, -1, 1);
}

const StereoMode &StereoModeOf(int mode)
{
	// The cast turns negative modes into huge values, which reach default.
	switch (unsigned(mode))
	{
	case 1:
	case 2:
	case 4:
	case 7:
	case 8:
	case 9:
	case 11:
	case 12:
	case 13:
	case 14:
		return TwoEyes;
	case 3:
		return SideBySideSqueezed;
	case 5:
		return LeftEyeOnly;
	case 6:
		return RightEyeOnly;
	default:
		return Mono;
	}
}

const StereoMode &SelectStereoMode(bool toscreen)
{
	if (!toscreen || !HardwareMode()) return Mono;
	return StereoModeOf(*vr_mode);
}
