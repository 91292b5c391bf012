// Font and Image, each with its one implementation, and the loader of resource pictures.
#include "widgets/core/image.h"
#include "widgets/core/pngdecoder.h"
#include "widgets/core/svgreader.h"
#include "widgets/core/widgetresources.h"

#include <cmath>
#include <cstring>
#include <new>
#include <stdexcept>
#include <vector>

namespace
{
	class FontImpl final : public Font
	{
	public:
		FontImpl(const std::string &name, double height) : name(name), height(height) {}
		const std::string &GetName() const override { return name; }
		double GetHeight() const override { return height; }

	private:
		std::string name;
		double height;
	};

	class ImageImpl final : public Image
	{
	public:
		ImageImpl(int width, int height, ImageFormat format, const void *data)
			: width(width), height(height), format(format)
		{
			const int64_t count = int64_t(width) * height;
			if (width < 0 || height < 0 || count > INT32_MAX)
				throw std::bad_array_new_length();
			pixels.assign(size_t(count) * 4, 0);
			if (data && count > 0)
				std::memcpy(pixels.data(), data, pixels.size());
		}
		int GetWidth() const override { return width; }
		int GetHeight() const override { return height; }
		ImageFormat GetFormat() const override { return format; }
		void *GetData() override { return pixels.data(); }

	private:
		int width;
		int height;
		ImageFormat format;
		std::vector<uint8_t> pixels;
	};
}

std::shared_ptr<Font> Font::Create(const std::string &name, double height)
{
	return std::make_shared<FontImpl>(name, height);
}

std::shared_ptr<Image> Image::Create(int width, int height, ImageFormat format, const void *data)
{
	return std::make_shared<ImageImpl>(width, height, format, data);
}

std::shared_ptr<Image> Image::LoadResource(const std::string &resourceName, double dpiScale)
{
	const size_t mark = resourceName.find_last_of("./\\");
	if (mark == std::string::npos || resourceName[mark] != '.')
		throw std::runtime_error("Unsupported image format");
	std::string extension = resourceName.substr(mark + 1);
	for (char &c : extension)
	{
		if (c >= 'A' && c <= 'Z')
			c = char(c - 'A' + 'a');
	}
	if (extension == "svg")
	{
		const std::vector<uint8_t> file = LoadWidgetData(resourceName);
		SvgDocument document;
		if (!ReadSvg(reinterpret_cast<const char *>(file.data()), file.size(), document))
			throw std::runtime_error("Could not parse SVG file");
		const double w = std::trunc(document.width * dpiScale), h = std::trunc(document.height * dpiScale);
		// The same bound the PNG decoder keeps, so a picture's size never overflows.
		if (!(w >= 0.0 && w <= 16384.0 && h >= 0.0 && h <= 16384.0))
			throw std::runtime_error("Could not parse SVG file");
		std::shared_ptr<Image> image = Image::Create(int(w), int(h), ImageFormat::R8G8B8A8, nullptr);
		RenderSvg(document, dpiScale, static_cast<uint8_t *>(image->GetData()), int(w), int(h));
		return image;
	}
	if (extension != "png")
		throw std::runtime_error("Unsupported image format");

	std::vector<uint8_t> file = LoadWidgetData(resourceName);
	std::vector<uint8_t> pixels;
	uint64_t width = 0, height = 0;
	if (DecodePNG(pixels, width, height, file.data(), file.size(), true) != 0)
		throw std::runtime_error("Could not decode PNG file");
	return Image::Create(int(width), int(height), ImageFormat::R8G8B8A8, pixels.data());
}
