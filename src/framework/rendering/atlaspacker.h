// AtlasPacker: first-fit placement of integer rectangles on pages of one size, each page growing a
// used area from its top-left corner and keeping the leftover as free rectangles. The level mesh
// packs its lightmap tiles with it, the baker the tiles of one bake. The same sizes in the same
// order always give the same places.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class PackerPage;

class AtlasPacker
{
public:
	struct Settings
	{
		int32_t PageWidth = 0;
		int32_t PageHeight = 0;
		int32_t SpacingX = 0;
		int32_t SpacingY = 0;
		int32_t BorderTop = 0;
		int32_t BorderBottom = 0; // not read by placement
		int32_t BorderLeft = 0;
		int32_t BorderRight = 0; // not read by placement
	};

	struct FreeRect
	{
		int32_t X, Y, Width, Height;
	};

	enum Status : int32_t
	{
		Placed = 0,
		NegativeSize = 1,
		ZeroSize = 2,
		LargerThanPage = 3
	};

	struct Result
	{
		int32_t Status = Placed;
		int32_t X = 0;
		int32_t Y = 0;
		size_t PageIndex = 0; // only meaningful when Status is Placed
	};

	// Out of line: PackerPage is complete only below.
	explicit AtlasPacker(const Settings &settings);
	~AtlasPacker();
	AtlasPacker(AtlasPacker &&) noexcept;
	AtlasPacker &operator=(AtlasPacker &&) noexcept;

	// Statuses other than Placed never create a page.
	Result Insert(int32_t width, int32_t height);

	const std::vector<PackerPage> &Pages() const { return PageList; }

private:
	Settings PackSettings;
	std::vector<PackerPage> PageList;
};

class PackerPage
{
public:
	bool Insert(const AtlasPacker::Settings &settings, int32_t width, int32_t height, int32_t &x, int32_t &y);

	const std::vector<AtlasPacker::FreeRect> &FreeList() const { return Free; }
	int32_t UsedWidth() const { return Width; }
	int32_t UsedHeight() const { return Height; }

private:
	std::vector<AtlasPacker::FreeRect> Free;
	int32_t Width = 0;
	int32_t Height = 0;
	// Free rectangles before it lie beside new columns and rows; from it on are the larger
	// left-overs of the page's growth.
	size_t InsertMark = 0;
};
