// Fonts and images as the toolkit passes them around: a Font only names a family and a height
// (the canvas draws every text with its own font set); an Image owns 4-byte pixels in one of two
// channel orders and is converted by the canvas once, when it is first drawn.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class Font
{
public:
	virtual ~Font() = default;
	virtual const std::string &GetName() const = 0;
	virtual double GetHeight() const = 0;

	static std::shared_ptr<Font> Create(const std::string &name, double height);
};

enum class ImageFormat : int
{
	R8G8B8A8 = 0,
	B8G8R8A8 = 1, // the canvas's own order
};

class Image
{
public:
	virtual ~Image() = default;
	virtual int GetWidth() const = 0;
	virtual int GetHeight() const = 0;
	virtual ImageFormat GetFormat() const = 0;
	virtual void *GetData() = 0;

	// width x height pixels, zero-filled, then copied from data unless it is null.
	static std::shared_ptr<Image> Create(int width, int height, ImageFormat format, const void *data);
	// A picture of the widget resources, chosen by its extension (any case): ".png" at its own
	// pixel size, or ".svg" rendered by librsvg at dpiScale times its document size.
	// Errors: std::runtime_error "Unsupported image format", "Could not decode PNG file", "Could
	// not parse SVG file" (also for a side over 16384) or "Could not create SVG rasterizer". A PNG
	// keeps its pixel size whatever the scale.
	static std::shared_ptr<Image> LoadResource(const std::string &resourceName, double dpiScale = 1.0);
};
