// The four corners a sprite piece is drawn with: flat sprites laid on their backs and turned by
// their angles, billboards facing the eye or tilting with its pitch, rolled sprites and wall
// sprites turned in their own plane. The corners are in the scene's order (x, height, y).
#include <cmath>

#include "simulation/actors/viewoffset.h"
#include "framework/console/cvars.h"
#include "simulation/records/actor.h"
#include "simulation/records/actorflags.h"
#include "presentation/hwrenderer/sprites.h"

CVAR(Int, gl_billboard_mode, 0, CVF_Archive | 0x400, nullptr);
CVAR(Bool, gl_billboard_particles, true, CVF_Archive | 0x400, nullptr);
CVAR(Bool, gl_billboard_faces_camera, false, CVF_Archive | 0x400, nullptr);
CVAR(Bool, hw_force_cambbpref, false, CVF_Archive | 0x400, nullptr);

namespace
{
	// An affine map of the scene's space: three rows of a rotation-and-scale part and a shift.
	struct Affine
	{
		float m[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};

		// this = this * other
		void Multiply(const Affine &o)
		{
			Affine r;
			for (int i = 0; i < 3; i++)
			{
				for (int j = 0; j < 4; j++)
				{
					float v = j == 3 ? m[i][3] : 0.0f;
					for (int k = 0; k < 3; k++)
						v += m[i][k] * o.m[k][j];
					r.m[i][j] = v;
				}
			}
			*this = r;
		}
		void Translate(float x, float y, float z)
		{
			Affine t;
			t.m[0][3] = x, t.m[1][3] = y, t.m[2][3] = z;
			Multiply(t);
		}
		void Scale(float x, float y, float z)
		{
			Affine s;
			s.m[0][0] = x, s.m[1][1] = y, s.m[2][2] = z;
			Multiply(s);
		}
		// Turns by `degrees` about the axis (ax, ay, az), by the right-hand rule in (x, height, y).
		void Rotate(float ax, float ay, float az, float degrees)
		{
			const float length = std::sqrt(ax * ax + ay * ay + az * az);
			if (length == 0) return;
			ax /= length, ay /= length, az /= length;
			const float a = degrees * float(M_PI / 180), c = std::cos(a), s = std::sin(a), t = 1 - c;
			Affine r;
			r.m[0][0] = c + ax * ax * t, r.m[0][1] = ax * ay * t - az * s, r.m[0][2] = ax * az * t + ay * s;
			r.m[1][0] = ay * ax * t + az * s, r.m[1][1] = c + ay * ay * t, r.m[1][2] = ay * az * t - ax * s;
			r.m[2][0] = az * ax * t - ay * s, r.m[2][1] = az * ay * t + ax * s, r.m[2][2] = c + az * az * t;
			Multiply(r);
		}
		void Apply(const float in[3], float out[3]) const
		{
			for (int i = 0; i < 3; i++)
				out[i] = m[i][0] * in[0] + m[i][1] * in[1] + m[i][2] * in[2] + m[i][3];
		}
	};

	// A billboard tilted with the view's pitch, square to the eye.
	bool TiltsWithView(uint32_t flags)
	{
		return (flags & ARF1_FORCEYBILLBOARD) ? false
		                                      : (*gl_billboard_mode == 1 || (flags & ARF1_FORCEXYBILLBOARD));
	}
	// A billboard turned to face the eye rather than across the view.
	bool FacesCamera(uint32_t flags2)
	{
		return *hw_force_cambbpref ? bool(*gl_billboard_faces_camera)
		                           : *gl_billboard_faces_camera || ((flags2 & ARF2_BILLBOARDFACECAMERA) &&
		                                                            !(flags2 & ARF2_BILLBOARDNOFACECAMERA));
	}
} // namespace

bool HWSpritePiece::MaySplit() const
{
	return kind == KindBillboard && !(renderFlags & (ARF1_WALLSPRITE | ARF1_FLATSPRITE | ARF1_ROLLSPRITE)) &&
	       !TiltsWithView(renderFlags) && !FacesCamera(renderFlags2);
}

void HWSpritePiece::ApplySpriteOffset(float matrix[3][4], float viewYaw, float viewPitch, float offx,
                                      float offy, bool withPitch)
{
	const float yaw = viewYaw * float(M_PI / 180), pitch = withPitch ? viewPitch * float(M_PI / 180) : 0.0f;
	const float cy = std::cos(yaw), sy = std::sin(yaw), cp = std::cos(pitch), sp = std::sin(pitch);
	// The view's left, level, and its up, leaning forward as the view looks down.
	const float left[3] = {-sy, 0, cy}, up[3] = {sp * cy, cp, sp * sy};
	float world[3];
	for (int i = 0; i < 3; i++)
		world[i] = offx * left[i] + offy * up[i];
	for (int i = 0; i < 3; i++)
		matrix[i][3] += matrix[i][0] * world[0] + matrix[i][1] * world[1] + matrix[i][2] * world[2];
}

bool HWSpritePiece::ComputeCorners(const FRenderViewpoint &vp, float out[12]) const
{
	const uint32_t flags = renderFlags, flags2 = renderFlags2;
	// The corners as processed: left top, right top, left bottom, right bottom.
	float corners[4][3];
	if (kind == KindFlat)
	{
		// On its back: the picture's width along x and its height along y (the top at the far
		// end), at the origin's height.
		const float h = z1 - z2, top = z1 - z, height = z + offy;
		const float yTop = y + top, yBottom = yTop - h;
		const float c[4][3] = {
		    {x1, height, yTop}, {x2, height, yTop}, {x1, height, yBottom}, {x2, height, yBottom}};
		for (int i = 0; i < 4; i++)
			for (int j = 0; j < 3; j++)
				corners[i][j] = c[i][j];
		Affine m;
		m.Translate(x, z, y);
		m.Rotate(0, 1, 0, 270.0f - yaw);
		m.Rotate(1, 0, 0, -pitch);
		if (flags & ARF1_ROLLCENTER)
		{
			const float cx = (x1 + x2) * 0.5f, cy = (yTop + yBottom) * 0.5f;
			m.Translate(cx - x, height - z, cy - y);
			m.Rotate(0, 1, 0, -roll);
			m.Translate(-cx, -height, -cy);
		}
		else
		{
			m.Rotate(0, 1, 0, -roll);
			m.Translate(-x, -z, -y);
		}
		for (int i = 0; i < 4; i++)
			m.Apply(corners[i], out + 3 * i);
		return true;
	}

	const float c[4][3] = {{x1, z1, y1}, {x2, z1, y2}, {x1, z2, y1}, {x2, z2, y2}};
	const bool wall = kind == KindWall;
	const bool xy = TiltsWithView(flags), face = FacesCamera(flags2);
	const bool rolled = (flags & ARF1_ROLLSPRITE) != 0;
	if (!xy && !(face && !wall) && !wall && !rolled)
	{
		for (int i = 0; i < 4; i++)
			for (int j = 0; j < 3; j++)
				out[3 * i + j] = c[i][j];
		return false;
	}

	const float px = (x1 + x2) * 0.5f, pz = (z1 + z2) * 0.5f, py = (y1 + y2) * 0.5f;
	Affine m;
	m.Translate(px, pz, py);
	// A rolled sprite turns as the screen shows it: heights stretched as the view stretches
	// them, turned, and squeezed back for the view to stretch again.
	const bool stretched = rolled && pixelStretch > 0;
	const float viewYaw = float(vp.Yaw), viewPitch = float(vp.Pitch);
	// The offset moves the pivot the turns below are made about, in world units: before the
	// stretch.
	if (offx != 0 || offy != 0) ApplySpriteOffset(m.m, viewYaw, viewPitch, offx, offy, true);
	if (stretched) m.Scale(1, 1 / pixelStretch, 1);
	const float cy = std::cos(viewYaw * float(M_PI / 180)), sy = std::sin(viewYaw * float(M_PI / 180));
	if (face && !wall)
	{
		const float bearing = std::atan2(float(vp.Pos.Y) - py, px - float(vp.Pos.X)) * float(180 / M_PI);
		m.Rotate(0, 1, 0, bearing + viewYaw);
	}
	// Tilted with the view: about the line across it, so the quad stays square to the eye.
	if (xy) m.Rotate(sy, 0, -cy, viewPitch);
	if (rolled)
	{
		// About the bottom's middle, or the middle with ROLLCENTER; in the quad's own plane.
		const bool bottom = !(flags & ARF1_ROLLCENTER);
		const float pivot = bottom ? (z2 - pz) * (stretched ? pixelStretch : 1.0f) : 0;
		m.Translate(0, pivot, 0);
		if (wall)
		{
			const float wy = yaw * float(M_PI / 180);
			m.Rotate(std::cos(wy), 0, std::sin(wy), roll);
		}
		else
			m.Rotate(cy, 0, sy, roll);
		m.Translate(0, -pivot, 0);
		if (stretched) m.Scale(1, pixelStretch, 1);
	}
	for (int i = 0; i < 4; i++)
	{
		const float rel[3] = {c[i][0] - px, c[i][1] - pz, c[i][2] - py};
		m.Apply(rel, out + 3 * i);
	}
	return false;
}
