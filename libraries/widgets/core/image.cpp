// Font and Image, each with its one implementation, and the loader of resource pictures.
#include "widgets/core/image.h"
#include "widgets/core/pngdecoder.h"
#include "widgets/core/widgetresources.h"

#include <cairo.h>
#include <dlfcn.h>
#include <librsvg/rsvg.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <stdexcept>
#include <vector>

namespace
{
	// Carries only a name and a height, both fixed at construction; it opens no font file.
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

	// Owns a packed copy of the pixels, four bytes each whatever the format. The vector is never
	// resized, so the pointer from GetData stays valid as long as the image lives, and writes
	// through it change the image.
	class ImageImpl final : public Image
	{
	public:
		ImageImpl(int width, int height, ImageFormat format, const void *data)
		    : width(width), height(height), format(format)
		{
			// Multiplied in 64 bits, as 65536 x 65536 would overflow an int. The signs are tested
			// separately because two negative sizes have a positive product.
			const int64_t count = int64_t(width) * height;
			if (width < 0 || height < 0 || count > INT32_MAX) throw std::bad_array_new_length();
			// Without data the image stays all zero, which is transparent black; LoadSvg relies on
			// this as its blank drawing surface. When data is given, it must hold width * height *
			// 4 bytes.
			pixels.assign(size_t(count) * 4, 0);
			if (data && count > 0) std::memcpy(pixels.data(), data, pixels.size());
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
} // namespace

namespace
{
	// librsvg, with cairo and the text and picture libraries under it, is some twenty shared
	// libraries that only an SVG picture needs; linked into the program they were mapped and
	// relocated at every start, headless ones too. They are opened at the first SVG picture.
	struct SvgLibrary
	{
		// Naming a function inside decltype takes its type from the header without calling or
		// linking it, so the pointers keep the exact signatures while the program itself needs no
		// symbol from the library.
		decltype(&rsvg_handle_new_from_data) NewFromData = nullptr;
		decltype(&rsvg_handle_set_dpi) SetDpi = nullptr;
		decltype(&rsvg_handle_get_intrinsic_size_in_pixels) IntrinsicSizeInPixels = nullptr;
		decltype(&rsvg_handle_get_intrinsic_dimensions) IntrinsicDimensions = nullptr;
		decltype(&rsvg_handle_get_geometry_for_layer) GeometryForLayer = nullptr;
		decltype(&rsvg_handle_render_document) RenderDocument = nullptr;
		decltype(&g_object_unref) ObjectUnref = nullptr;
		decltype(&g_error_free) ErrorFree = nullptr;
		decltype(&cairo_format_stride_for_width) StrideForWidth = nullptr;
		decltype(&cairo_image_surface_create_for_data) SurfaceForData = nullptr;
		decltype(&cairo_surface_status) SurfaceStatus = nullptr;
		decltype(&cairo_surface_flush) SurfaceFlush = nullptr;
		decltype(&cairo_surface_destroy) SurfaceDestroy = nullptr;
		decltype(&cairo_create) Create = nullptr;
		decltype(&cairo_status) Status = nullptr;
		decltype(&cairo_destroy) Destroy = nullptr;
		bool Loaded = false;
	};

	// The cast cannot check anything: the name must be that of the function whose type the target
	// has. False ends the chain of lookups in Svg.
	template <typename F> bool Bind(void *library, const char *name, F &out)
	{
		out = reinterpret_cast<F>(dlsym(library, name));
		return out != nullptr;
	}

	// The library once opened, or null when it cannot be (the program then has no SVG pictures).
	const SvgLibrary *Svg()
	{
		static SvgLibrary lib;
		static bool tried = false;
		// The first outcome is final. The flag is set before the attempt, so a missing library is
		// not searched for again at each picture.
		if (tried) return lib.Loaded ? &lib : nullptr;
		tried = true;
		// Looked up through librsvg's handle, cairo and glib come from the very libraries it uses.
		void *rsvg = dlopen("librsvg-2.so.2", RTLD_NOW | RTLD_LOCAL);
		if (rsvg == nullptr) return nullptr;
		// All or nothing: the first missing symbol ends the chain and leaves Loaded false, so
		// callers never get a partly filled table. The library is not closed again, which keeps
		// the pointers valid.
		lib.Loaded = Bind(rsvg, "rsvg_handle_new_from_data", lib.NewFromData) &&
		             Bind(rsvg, "rsvg_handle_set_dpi", lib.SetDpi) &&
		             Bind(rsvg, "rsvg_handle_get_intrinsic_size_in_pixels", lib.IntrinsicSizeInPixels) &&
		             Bind(rsvg, "rsvg_handle_get_intrinsic_dimensions", lib.IntrinsicDimensions) &&
		             Bind(rsvg, "rsvg_handle_get_geometry_for_layer", lib.GeometryForLayer) &&
		             Bind(rsvg, "rsvg_handle_render_document", lib.RenderDocument) &&
		             Bind(rsvg, "g_object_unref", lib.ObjectUnref) && Bind(rsvg, "g_error_free", lib.ErrorFree) &&
		             Bind(rsvg, "cairo_format_stride_for_width", lib.StrideForWidth) &&
		             Bind(rsvg, "cairo_image_surface_create_for_data", lib.SurfaceForData) &&
		             Bind(rsvg, "cairo_surface_status", lib.SurfaceStatus) &&
		             Bind(rsvg, "cairo_surface_flush", lib.SurfaceFlush) &&
		             Bind(rsvg, "cairo_surface_destroy", lib.SurfaceDestroy) &&
		             Bind(rsvg, "cairo_create", lib.Create) && Bind(rsvg, "cairo_status", lib.Status) &&
		             Bind(rsvg, "cairo_destroy", lib.Destroy);
		return lib.Loaded ? &lib : nullptr;
	}

	// librsvg's objects, each freed on every way out of the loader.
	struct SvgHandle
	{
		RsvgHandle *handle = nullptr;
		~SvgHandle()
		{
			// A handle can only have come from the loaded library, so Svg() is not null here.
			if (handle != nullptr) Svg()->ObjectUnref(handle);
		}
	};
	struct SvgSurface
	{
		cairo_surface_t *surface = nullptr;
		cairo_t *cr = nullptr;
		~SvgSurface()
		{
			// The drawing context goes before the surface it draws on.
			if (cr != nullptr) Svg()->Destroy(cr);
			if (surface != nullptr) Svg()->SurfaceDestroy(surface);
		}
	};

	// The document's size in pixels at the handle's dpi: its width and height, else its view
	// box, else the extent of what it draws (nothing: 0 x 0).
	void SvgDocumentSize(const SvgLibrary &svg, RsvgHandle *handle, double &width, double &height)
	{
		// Fails when the width or height cannot be turned into pixels by itself, as with
		// percentages; the steps below are then tried in turn.
		if (svg.IntrinsicSizeInPixels(handle, &width, &height)) return;
		gboolean hasWidth = false, hasHeight = false, hasViewBox = false;
		RsvgLength w{}, h{};
		RsvgRectangle box{};
		svg.IntrinsicDimensions(handle, &hasWidth, &w, &hasHeight, &h, &hasViewBox, &box);
		if (hasViewBox)
		{
			width = box.width;
			height = box.height;
			return;
		}
		const RsvgRectangle unit{0, 0, 1, 1};
		RsvgRectangle ink{}, logical{};
		GError *error = nullptr;
		if (svg.GeometryForLayer(handle, nullptr, &unit, &ink, &logical, &error))
		{
			// Measured from the document's origin and not from the left edge of the drawing, so a
			// drawing at x = 10 that is 30 wide needs 40. If the measurement fails, width and
			// height keep the caller's values, which are 0 in LoadSvg.
			width = std::max(0.0, logical.x + logical.width);
			height = std::max(0.0, logical.y + logical.height);
		}
		if (error != nullptr) svg.ErrorFree(error);
	}

	// Parses, measures, draws and converts in that order. Failures throw, and the two holder
	// structs release the library's objects on the way out.
	std::shared_ptr<Image> LoadSvg(const std::vector<uint8_t> &file, double dpiScale)
	{
		const SvgLibrary *lib = Svg();
		if (lib == nullptr) throw std::runtime_error("Could not create SVG rasterizer");
		SvgHandle svg;
		GError *error = nullptr;
		svg.handle = lib->NewFromData(file.data(), gsize(file.size()), &error);
		if (error != nullptr) lib->ErrorFree(error);
		if (svg.handle == nullptr) throw std::runtime_error("Could not parse SVG file");
		lib->SetDpi(svg.handle, double(float(96.0 * dpiScale)));
		double documentWidth = 0, documentHeight = 0;
		SvgDocumentSize(*lib, svg.handle, documentWidth, documentHeight);
		// Partial pixels are dropped: 10.5 at scale 1.5 is 15.75 and gives 15. The range test that
		// follows is written as a negation so that NaN is refused too, before the conversion to
		// int.
		const double w = std::trunc(documentWidth * dpiScale), h = std::trunc(documentHeight * dpiScale);
		// The same bound the PNG decoder keeps, so a picture's size never overflows.
		if (!(w >= 0.0 && w <= 16384.0 && h >= 0.0 && h <= 16384.0))
			throw std::runtime_error("Could not parse SVG file");
		std::shared_ptr<Image> image = Image::Create(int(w), int(h), ImageFormat::R8G8B8A8, nullptr);
		// An empty document is a valid picture without pixels and does not need cairo.
		if (w == 0 || h == 0) return image;

		// Cairo draws premultiplied 32-bit words (alpha in the top byte) straight into the
		// image's rows, which are then turned into plain RGBA bytes in place.
		uint8_t *pixels = static_cast<uint8_t *>(image->GetData());
		const int width = int(w), height = int(h);
		// Declared after the image and so destroyed before it: the surface draws into the image's
		// memory without owning it.
		SvgSurface target;
		// The image's rows are packed, so a stride with padding would not fit its buffer.
		if (lib->StrideForWidth(CAIRO_FORMAT_ARGB32, width) != width * 4)
			throw std::runtime_error("Could not create SVG rasterizer");
		target.surface =
		    lib->SurfaceForData(pixels, CAIRO_FORMAT_ARGB32, width, height, width * 4);
		// Cairo reports a failed creation through the object's status and not through a null
		// pointer, hence the separate queries here and for the context.
		if (lib->SurfaceStatus(target.surface) != CAIRO_STATUS_SUCCESS)
			throw std::runtime_error("Could not create SVG rasterizer");
		target.cr = lib->Create(target.surface);
		if (lib->Status(target.cr) != CAIRO_STATUS_SUCCESS)
			throw std::runtime_error("Could not create SVG rasterizer");
		// Uses the size before truncation, so the drawing keeps its exact scale and only the last
		// fraction of a pixel is cut off.
		const RsvgRectangle viewport{0, 0, documentWidth * dpiScale, documentHeight * dpiScale};
		const bool drawn = lib->RenderDocument(svg.handle, target.cr, &viewport, &error);
		if (error != nullptr) lib->ErrorFree(error);
		if (!drawn) throw std::runtime_error("Could not parse SVG file");
		// Completes any pending drawing before the loop reads the memory directly.
		lib->SurfaceFlush(target.surface);
		for (size_t i = 0, n = size_t(width) * size_t(height); i < n; i++)
		{
			uint32_t word;
			// The word is copied out first, because the result is written over the same four
			// bytes.
			std::memcpy(&word, pixels + i * 4, 4);
			const uint32_t a = word >> 24;
			uint8_t *out = pixels + i * 4;
			// Avoids the division by zero below; a fully transparent pixel has no colour to
			// recover.
			if (a == 0)
			{
				out[0] = out[1] = out[2] = out[3] = 0;
				continue;
			}
			const uint32_t channel[3] = {(word >> 16) & 0xff, (word >> 8) & 0xff, word & 0xff};
			// Undoes the premultiplication, rounding to nearest: channel 64 at alpha 128 gives
			// (16320 + 64) / 128 = 128. The limit covers a channel larger than its alpha, which
			// would not fit a byte.
			for (int c = 0; c < 3; c++)
				out[c] = uint8_t(std::min<uint32_t>(255, (channel[c] * 255 + a / 2) / a));
			out[3] = uint8_t(a);
		}
		return image;
	}
} // namespace

std::shared_ptr<Font> Font::Create(const std::string &name, double height)
{
	return std::make_shared<FontImpl>(name, height);
}

std::shared_ptr<Image> Image::Create(int width, int height, ImageFormat format, const void *data)
{
	return std::make_shared<ImageImpl>(width, height, format, data);
}

// Picks the decoder by the extension alone, in any letter case. The scale affects only SVG
// pictures, which are drawn at the wanted size; a PNG keeps its own pixel size.
std::shared_ptr<Image> Image::LoadResource(const std::string &resourceName, double dpiScale)
{
	// Searching for separators as well keeps a dot in a folder name from counting: "icons.d/logo"
	// stops at the slash and is refused, while "icons.d/logo.PNG" gives "png".
	const size_t mark = resourceName.find_last_of("./\\");
	if (mark == std::string::npos || resourceName[mark] != '.')
		throw std::runtime_error("Unsupported image format");
	std::string extension = resourceName.substr(mark + 1);
	for (char &c : extension)
	{
		if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
	}
	if (extension == "svg") return LoadSvg(LoadWidgetData(resourceName), dpiScale);
	if (extension != "png") throw std::runtime_error("Unsupported image format");

	std::vector<uint8_t> file = LoadWidgetData(resourceName);
	std::vector<uint8_t> pixels;
	uint64_t width = 0, height = 0;
	// Zero means success. The pixels are copied by Image::Create, so the local buffer may go out
	// of scope afterwards.
	if (DecodePNG(pixels, width, height, file.data(), file.size(), true) != 0)
		throw std::runtime_error("Could not decode PNG file");
	return Image::Create(int(width), int(height), ImageFormat::R8G8B8A8, pixels.data());
}
