// The toolkit's geometry and colour values: doubles in device-independent units, which a
// window's DPI scale turns into device pixels, and colours as four floats from 0 to 1.
#pragma once

#include <cstdint>

struct Point
{
	double x = 0.0;
	double y = 0.0;
};

struct Size
{
	double width = 0.0;
	double height = 0.0;
};

struct Rect
{
	double x = 0.0;
	double y = 0.0;
	double width = 0.0;
	double height = 0.0;

	bool contains(const Point &p) const { return p.x >= x && p.x < x + width && p.y >= y && p.y < y + height; }
};

struct Colorf
{
	float r = 0.0f;
	float g = 0.0f;
	float b = 0.0f;
	float a = 1.0f;

	// Packed 0xAARRGGBB, each channel c x 255 clamped to 0..255 and truncated.
	uint32_t ToBgra8() const
	{
		auto channel = [](float c) {
			float v = c * 255.0f;
			return uint32_t(v > 255.0f ? 255.0f : v > 0.0f ? v : 0.0f);
		};
		return (channel(a) << 24) | (channel(r) << 16) | (channel(g) << 8) | channel(b);
	}
};

// Keyboard keys and mouse buttons share one numbering; the keyboard values are those of the
// native window's table, 16 and 17 standing for either Shift or either Ctrl.
using KeyCode = int;

enum : KeyCode
{
	KeyLeftMouse = 1,
	KeyRightMouse = 2,
	KeyMiddleMouse = 4,
	KeyShift = 16,
	KeyControl = 17,
	KeyWheelUp = 236,
	KeyWheelDown = 237,
};

// 0 the default arrow, 4 the line editor's text cursor.
using CursorShape = int;
