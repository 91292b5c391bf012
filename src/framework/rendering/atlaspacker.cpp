// The atlas packer's placement: first fit in the free list, else growth to the right or downward,
// whichever keeps the used area closer to square.
#include "framework/rendering/atlaspacker.h"

// Rectangles are tried on the pages in order, and a new page opens only when none has room. Within
// a page, gaps left by earlier placements are tried before the used area grows. That area is
// measured without the borders, which only shift the returned positions.
AtlasPacker::AtlasPacker(const Settings &settings) : PackSettings(settings) {}
AtlasPacker::~AtlasPacker() = default;
AtlasPacker::AtlasPacker(AtlasPacker &&) noexcept = default;
AtlasPacker &AtlasPacker::operator=(AtlasPacker &&) noexcept = default;

AtlasPacker::Result AtlasPacker::Insert(int32_t width, int32_t height)
{
	Result result;
	if (width < 0 || height < 0)
	{
		result.Status = NegativeSize;
		return result;
	}
	if (width == 0 || height == 0)
	{
		result.Status = ZeroSize;
		return result;
	}
	// The first placement on a page checks no size, so this test keeps oversized rectangles out;
	// one of exactly the page's size passes.
	if (width > PackSettings.PageWidth || height > PackSettings.PageHeight)
	{
		result.Status = LargerThanPage;
		return result;
	}
	for (size_t i = 0; i < PageList.size(); i++)
	{
		if (PageList[i].Insert(PackSettings, width, height, result.X, result.Y))
		{
			result.PageIndex = i;
			return result;
		}
	}
	PageList.emplace_back();
	PageList.back().Insert(PackSettings, width, height, result.X, result.Y);
	result.PageIndex = PageList.size() - 1;
	return result;
}

bool PackerPage::Insert(const AtlasPacker::Settings &s, int32_t w, int32_t h, int32_t &x, int32_t &y)
{
	const int32_t sx = s.SpacingX, sy = s.SpacingY;
	if (Width == 0)
	{
		Width = w;
		Height = h;
		x = s.BorderLeft;
		y = s.BorderTop;
		return true;
	}

	for (size_t i = 0; i < Free.size(); i++)
	{
		AtlasPacker::FreeRect &r = Free[i];
		if (r.Width < w || r.Height < h) continue;
		x = r.X;
		y = r.Y;
		const int32_t rw = r.Width - w, rh = r.Height - h;
		if (rw > sx)
		{
			// Computed before r is overwritten. With spacing 2, placing 30x20 in a 100x50 gap
			// leaves 68x20 to the right and 100x28 below.
			const AtlasPacker::FreeRect below = {r.X, r.Y + h + sy, r.Width, rh - sy};
			r = {r.X + w + sx, r.Y, rw - sx, h};
			if (rh > sy)
			{
				Free.insert(Free.begin() + ptrdiff_t(i) + 1, below);
				if (InsertMark >= i) InsertMark++;
			}
		}
		else if (rh > sy)
		{
			r = {r.X, r.Y + h + sy, r.Width, rh - sy};
		}
		else
		{
			Free.erase(Free.begin() + ptrdiff_t(i));
			if (i < InsertMark) InsertMark--;
		}
		return true;
	}

	const int32_t aw = s.PageWidth - Width, ah = s.PageHeight - Height;
	const bool canDown = h + sy <= ah;
	const bool canRight = w + sx <= aw;
	bool right;
	// Without spacing, a 64x64 area grows right for a 32x32 rectangle (64 < 96), giving 96x64.
	// Once the gap below that is filled, another 32x32 goes down, as 96 < 96 fails.
	if (canDown)
		right = Width + sx < Height + h + sy && canRight;
	else if (canRight)
		right = true;
	else
		return false;

	if (right)
	{
		x = Width + s.BorderLeft + sx;
		y = s.BorderTop;
		if (h > Height)
		{
			if (h - Height > sy)
				Free.push_back({s.BorderLeft, s.BorderTop + Height + sy, Width, h - Height - sy});
			Height = h;
		}
		else if (Height - h > sy)
		{
			Free.insert(Free.begin(), {Width + s.BorderLeft + sx, s.BorderTop + h + sy, w, Height - h - sy});
			InsertMark++;
		}
		Width += w + sx;
	}
	else
	{
		x = s.BorderLeft;
		y = s.BorderTop + Height + sy;
		if (w > Width)
		{
			if (w - Width > sx)
			{
				Free.insert(Free.begin(), {Width + s.BorderLeft + sx, s.BorderTop, w - Width - sx, Height});
				InsertMark++;
			}
			Width = w;
		}
		else if (Width - w > sx)
		{
			// Inserted at the mark, so first fit tries it after the gaps before the mark and ahead
			// of those behind it.
			Free.insert(Free.begin() + ptrdiff_t(InsertMark),
			            {s.BorderLeft + w + sx, s.BorderTop + Height + sy, Width - w - sx, h});
			InsertMark++;
		}
		// Grown last, since the position and gaps above need the old height.
		Height += h + sy;
	}
	return true;
}
