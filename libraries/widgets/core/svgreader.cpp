// The SVG reader: a tolerant tag scanner (comments, declarations and processing instructions
// skipped), attributes read into shapes, curves handed to the outline rasteriser as they are.
#include "widgets/core/svgreader.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>

namespace
{
	// Limits that keep a hostile file from taking all memory or time.
	constexpr size_t MaxPoints = 1u << 20;
	constexpr int MaxDepth = 64;

	// The paint state an element passes to its children. The defaults are SVG's own initial
	// values, so a shape with no attributes fills solid black by the non-zero rule.
	struct Style
	{
		bool fill = true;
		uint32_t rgb = 0;
		float opacity = 1.0f;
		OutlineFillRule rule = OutlineFillRule::NonZero;
	};

	using Attributes = std::map<std::string, std::string>;

	std::string Trim(const std::string &s)
	{
		size_t a = 0, b = s.size();
		// The cast to uint8_t matters: the ctype functions are undefined for negative values,
		// which bytes above 127 become where char is signed. The other scans in this file cast for
		// the same reason.
		while (a < b && std::isspace(uint8_t(s[a])))
			a++;
		while (b > a && std::isspace(uint8_t(s[b - 1])))
			b--;
		return s.substr(a, b - a);
	}

	std::string Lower(std::string s)
	{
		for (char &c : s)
			c = char(std::tolower(uint8_t(c)));
		return s;
	}

	// A number at p, moving p past it; false when there is none.
	bool ReadNumber(const char *&p, const char *end, double &value)
	{
		// Commas count as blanks here, so lists such as "1,2 3" need no separator handling in the
		// callers. These leading separators stay consumed even when no number follows.
		while (p < end && (std::isspace(uint8_t(*p)) || *p == ','))
			p++;
		if (p >= end) return false;
		// strtod needs a terminated text: copy the few bytes a number can take.
		char buffer[64];
		size_t n = 0;
		const char *q = p;
		// A sign is accepted only at the start, so "10-5" reads as 10 and then -5, the compact
		// form path data uses.
		if (q < end && (*q == '+' || *q == '-')) buffer[n++] = *q++;
		bool digits = false, dot = false;
		// Stopping 8 bytes short of the buffer's end leaves room for an exponent and the
		// terminator. A second dot ends the number, so "1.5.5" gives 1.5 and then .5.
		while (q < end && n < sizeof(buffer) - 8)
		{
			if (std::isdigit(uint8_t(*q)))
				digits = true;
			else if (*q == '.' && !dot)
				dot = true;
			else
				break;
			buffer[n++] = *q++;
		}
		if (!digits) return false;
		if (q < end && (*q == 'e' || *q == 'E'))
		{
			// The exponent is taken only if a digit follows the letter and its optional sign. In
			// "2em" the 'e' therefore stays unread, and ParseNumber sees "em" as the unit instead
			// of losing a letter of it.
			const char *e = q + 1;
			if (e < end && (*e == '+' || *e == '-')) e++;
			if (e < end && std::isdigit(uint8_t(*e)))
			{
				buffer[n++] = *q++;
				while (q < end && !std::isdigit(uint8_t(*q)) && n < sizeof(buffer) - 1)
					buffer[n++] = *q++;
				while (q < end && std::isdigit(uint8_t(*q)) && n < sizeof(buffer) - 1)
					buffer[n++] = *q++;
			}
		}
		buffer[n] = 0;
		value = std::strtod(buffer, nullptr);
		// An overflow such as 1e999 comes back from strtod as infinity. Refusing it here keeps
		// non-finite coordinates out of the shapes and the later arithmetic.
		if (!std::isfinite(value)) return false;
		p = q;
		return true;
	}

	// Reads one number that must fill the whole text, apart from blanks and an optional "px".
	// "12px" gives 12, while "50%" and "2em" fail, since the reader has nothing to resolve such
	// units against.
	bool ParseNumber(const std::string &text, double &value)
	{
		const char *p = text.c_str(), *end = p + text.size();
		if (!ReadNumber(p, end, value)) return false;
		std::string unit = Trim(std::string(p, end));
		return unit.empty() || unit == "px";
	}

	// Writes the fill and colour into the style; false for anything but "none", a listed name,
	// #rgb, #rrggbb or rgb() with three plain numbers. A gradient reference like url(#a) ends up
	// false too, which makes ReadSvg refuse the picture.
	bool ParseColor(std::string text, Style &style)
	{
		text = Lower(Trim(text));
		if (text == "none")
		{
			style.fill = false;
			return true;
		}
		static const std::map<std::string, uint32_t> named = {
		    {"black", 0x000000},   {"white", 0xFFFFFF},  {"red", 0xFF0000},  {"green", 0x008000},
		    {"blue", 0x0000FF},    {"yellow", 0xFFFF00}, {"gray", 0x808080}, {"grey", 0x808080},
		    {"orange", 0xFFA500},  {"purple", 0x800080}, {"lime", 0x00FF00}, {"cyan", 0x00FFFF},
		    {"magenta", 0xFF00FF}, {"silver", 0xC0C0C0}, {"navy", 0x000080}};
		// A colour must switch filling back on, because the style is inherited: a path with its
		// own colour inside a group with fill "none" is drawn.
		style.fill = true;
		if (auto it = named.find(text); it != named.end())
		{
			style.rgb = it->second;
			return true;
		}
		if (!text.empty() && text[0] == '#')
		{
			const std::string hex = text.substr(1);
			// The digits are checked before strtoul, which would otherwise accept a sign or blanks
			// and stop quietly at the first bad character. The text is already lower case, so a to
			// f are enough.
			if ((hex.size() != 3 && hex.size() != 6) ||
			    hex.find_first_not_of("0123456789abcdef") != std::string::npos)
				return false;
			const uint32_t v = uint32_t(std::strtoul(hex.c_str(), nullptr, 16));
			// The short form doubles each digit: #f80 splits into 0xF, 8 and 0, which become
			// 0xFF0000 + 0x8800 + 0, or 0xFF8800.
			style.rgb = hex.size() == 6
			                ? v
			                : ((v >> 8) & 0xF) * 0x110000 + ((v >> 4) & 0xF) * 0x1100 + (v & 0xF) * 0x11;
			return true;
		}
		if (text.rfind("rgb(", 0) == 0 && text.back() == ')')
		{
			// The end is set on the closing bracket, so the numbers must account for everything
			// between the brackets.
			const char *p = text.c_str() + 4, *end = text.c_str() + text.size() - 1;
			uint32_t rgb = 0;
			for (int i = 0; i < 3; i++)
			{
				double c;
				if (!ReadNumber(p, end, c)) return false;
				// Adding 0.5 before the cast rounds to the nearest whole number. The clamp comes
				// first, so the most it can give is 255.5, cut to 255, and no channel spills into
				// its neighbour.
				rgb = rgb << 8 | uint32_t(std::clamp(c, 0.0, 255.0) + 0.5);
			}
			while (p < end && std::isspace(uint8_t(*p)))
				p++;
			if (p != end) return false;
			style.rgb = rgb;
			return true;
		}
		return false;
	}

	// One presentation property; false for a value that is not understood or a property that
	// would draw something this reader does not.
	bool ApplyProperty(const std::string &name, const std::string &value, Style &style)
	{
		const std::string v = Lower(Trim(value));
		if (name == "fill") return ParseColor(v, style);
		if (name == "fill-rule")
		{
			if (v != "nonzero" && v != "evenodd") return false;
			style.rule = v == "evenodd" ? OutlineFillRule::EvenOdd : OutlineFillRule::NonZero;
			return true;
		}
		if (name == "fill-opacity" || name == "opacity")
		{
			double o;
			if (!ParseNumber(v, o)) return false;
			// Multiplied into the inherited value, not stored over it: a group with opacity 0.5
			// holding a path with opacity 0.5 gives 0.25.
			style.opacity *= float(std::clamp(o, 0.0, 1.0));
			return true;
		}
		// A stroke would be lost from the picture, so only an explicit "none" passes. The
		// properties on the next line are refused whatever their value.
		if (name == "stroke") return v == "none";
		if (name == "transform" || name == "filter" || name == "mask" || name == "clip-path") return false;
		return true; // ids, classes, namespaces and the like draw nothing
	}

	// Applies an element's attributes on top of the style it inherited. The map yields names in
	// sorted order, so "fill" and "fill-rule" come before "style", and a declaration inside the
	// style attribute overrides them, as in CSS. On false the style may be half changed, and the
	// callers give up at once.
	bool ApplyStyle(const Attributes &attributes, Style &style)
	{
		for (const auto &[name, value] : attributes)
		{
			if (name == "style")
			{
				size_t at = 0;
				while (at < value.size())
				{
					size_t semi = value.find(';', at);
					if (semi == std::string::npos) semi = value.size();
					const std::string declaration = value.substr(at, semi - at);
					at = semi + 1;
					const size_t colon = declaration.find(':');
					if (colon == std::string::npos)
					{
						// An empty piece is fine, as after the last semicolon of "fill:red;", but
						// text without a colon is malformed.
						if (!Trim(declaration).empty()) return false;
						continue;
					}
					if (!ApplyProperty(Lower(Trim(declaration.substr(0, colon))),
					                   declaration.substr(colon + 1), style))
						return false;
				}
			}
			else if (!ApplyProperty(name, value, style))
			{
				return false;
			}
		}
		return true;
	}

	// A missing attribute reads as 0 and leaves ok alone; a malformed one clears it. As ok is
	// never set back to true here, a caller can read several attributes and test it once.
	double Attribute(const Attributes &attributes, const char *name, bool &ok)
	{
		auto it = attributes.find(name);
		if (it == attributes.end()) return 0.0;
		double v = 0.0;
		if (!ParseNumber(it->second, v)) ok = false;
		return v;
	}

	// Appends subpaths to an outline it does not own, tracking the current point for relative
	// commands. A subpath holds its start point, then one, two or three points for each line,
	// quadratic or cubic command, so points and commands must be pushed together. The bool results
	// turn false when there is no subpath to extend or the point limit is passed.
	class PathBuilder
	{
	public:
		explicit PathBuilder(OutlinePath &target) : path(target) {}
		bool MoveTo(double x, double y)
		{
			path.subpaths.emplace_back();
			path.subpaths.back().points.push_back({x, y});
			start = current = {x, y};
			return Count(1);
		}
		bool LineTo(double x, double y)
		{
			if (!Open()) return false;
			Sub().points.push_back({x, y});
			Sub().commands.push_back(OutlineSubpath::Line);
			current = {x, y};
			return Count(1);
		}
		bool QuadTo(double cx, double cy, double x, double y)
		{
			if (!Open()) return false;
			Sub().points.push_back({cx, cy});
			Sub().points.push_back({x, y});
			Sub().commands.push_back(OutlineSubpath::Quadratic);
			current = {x, y};
			return Count(2);
		}
		bool CubicTo(double c1x, double c1y, double c2x, double c2y, double x, double y)
		{
			if (!Open()) return false;
			Sub().points.push_back({c1x, c1y});
			Sub().points.push_back({c2x, c2y});
			Sub().points.push_back({x, y});
			Sub().commands.push_back(OutlineSubpath::Cubic);
			current = {x, y};
			return Count(3);
		}
		void Close()
		{
			if (!path.subpaths.empty()) path.subpaths.back().closed = true;
			// Closing returns the pen to the subpath's start, so a relative command after Z is
			// measured from there. The flag makes the next drawing command open a new subpath
			// instead of adding to the closed one.
			current = start;
			closedLast = true;
		}
		OutlinePoint current, start;
		bool closedLast = false;

	private:
		OutlineSubpath &Sub() { return path.subpaths.back(); }
		// A drawing command after a close starts again from the closed subpath's start.
		bool Open()
		{
			if (path.subpaths.empty()) return false;
			if (closedLast)
			{
				closedLast = false;
				return MoveTo(start.x, start.y);
			}
			return true;
		}
		bool Count(size_t n)
		{
			// The total runs over all subpaths of this builder, including the points Open inserts.
			// It is tested after the points are stored, so a failing path can exceed the limit by
			// one command.
			points += n;
			return points <= MaxPoints;
		}
		OutlinePath &path;
		size_t points = 0;
	};

	// Reads path commands one at a time and replays them on a PathBuilder in absolute coordinates.
	// A letter stays in force until the next one, so "L1 1 2 2" draws two lines. False for an arc,
	// an unknown letter, a missing number or too many points; the path may then hold the part
	// already read.
	bool ParsePathData(const std::string &d, OutlinePath &path)
	{
		PathBuilder b(path);
		const char *p = d.c_str(), *end = p + d.size();
		// Zero means no command is in force, so a number is an error: at the start of the data,
		// and again after Z, which takes no arguments to repeat.
		char command = 0;
		OutlinePoint lastControl;
		char lastCommand = 0;
		for (;;)
		{
			while (p < end && (std::isspace(uint8_t(*p)) || *p == ','))
				p++;
			if (p >= end) break;
			if (std::isalpha(uint8_t(*p)))
				command = *p++;
			else if (command == 0)
				return false;
			const bool rel = std::islower(uint8_t(command)) != 0;
			// The origin is fixed before the arguments are read, so all points of one relative
			// curve are measured from the point where it began, not from each other.
			const double ox = rel ? b.current.x : 0.0, oy = rel ? b.current.y : 0.0;
			double v[6];
			auto read = [&](int n)
			{
				for (int i = 0; i < n; i++)
					if (!ReadNumber(p, end, v[i])) return false;
				return true;
			};
			const char upper = char(std::toupper(uint8_t(command)));
			bool ok = true;
			switch (upper)
			{
			case 'M':
				ok = read(2) && b.MoveTo(ox + v[0], oy + v[1]);
				// The case is kept: pairs after "m" continue as relative lines, those after "M" as
				// absolute ones.
				command = rel ? 'l' : 'L'; // further pairs are lines
				break;
			case 'L':
				ok = read(2) && b.LineTo(ox + v[0], oy + v[1]);
				break;
			case 'H':
				ok = read(1) && b.LineTo(ox + v[0], b.current.y);
				break;
			case 'V':
				ok = read(1) && b.LineTo(b.current.x, oy + v[0]);
				break;
			case 'C':
				ok = read(6) && b.CubicTo(ox + v[0], oy + v[1], ox + v[2], oy + v[3], ox + v[4], oy + v[5]);
				// Kept in absolute coordinates, since a following S reflects it about the current
				// point.
				lastControl = {ox + v[2], oy + v[3]};
				break;
			case 'S':
			{
				// The first control point mirrors the previous cubic's second one: with the pen at
				// (10,10) and the last control at (8,6) it is (12,14). After anything but C or S
				// it is the pen position itself.
				const OutlinePoint c1 =
				    (lastCommand == 'C' || lastCommand == 'S')
				        ? OutlinePoint{2 * b.current.x - lastControl.x, 2 * b.current.y - lastControl.y}
				        : b.current;
				ok = read(4) && b.CubicTo(c1.x, c1.y, ox + v[0], oy + v[1], ox + v[2], oy + v[3]);
				lastControl = {ox + v[0], oy + v[1]};
				break;
			}
			case 'Q':
				ok = read(4) && b.QuadTo(ox + v[0], oy + v[1], ox + v[2], oy + v[3]);
				lastControl = {ox + v[0], oy + v[1]};
				break;
			case 'T':
			{
				const OutlinePoint c =
				    (lastCommand == 'Q' || lastCommand == 'T')
				        ? OutlinePoint{2 * b.current.x - lastControl.x, 2 * b.current.y - lastControl.y}
				        : b.current;
				ok = read(2) && b.QuadTo(c.x, c.y, ox + v[0], oy + v[1]);
				// The derived control point is stored too, so a run of T commands reflects each
				// from the one before.
				lastControl = c;
				break;
			}
			case 'Z':
				b.Close();
				command = 0;
				break;
			default:
				return false; // arcs and unknown commands
			}
			if (!ok) return false;
			lastCommand = upper;
		}
		return true;
	}

	// Draws the ellipse as four cubics, one for each quarter, starting from the rightmost point.
	// The factor k sets the control points' distance from the quarter's ends as a share of the
	// radius: a radius of 10 gives about 5.52. The builder's results can be ignored, as 13 points
	// are far below the limit.
	bool AddEllipse(OutlinePath &path, double cx, double cy, double rx, double ry)
	{
		if (!(rx > 0.0) || !(ry > 0.0)) return true; // draws nothing
		const double k = 0.5522847498307936;
		PathBuilder b(path);
		b.MoveTo(cx + rx, cy);
		b.CubicTo(cx + rx, cy + ry * k, cx + rx * k, cy + ry, cx, cy + ry);
		b.CubicTo(cx - rx * k, cy + ry, cx - rx, cy + ry * k, cx - rx, cy);
		b.CubicTo(cx - rx, cy - ry * k, cx - rx * k, cy - ry, cx, cy - ry);
		b.CubicTo(cx + rx * k, cy - ry, cx + rx, cy - ry * k, cx + rx, cy);
		b.Close();
		return true;
	}

	// Turns one element's geometry into an outline. True with an empty path means a valid element
	// that draws nothing, such as a rectangle of zero width, and ReadSvg then adds no shape. False
	// covers bad numbers and tags not handled here, which is how text, images and lines are
	// refused.
	bool BuildShape(const std::string &tag, const Attributes &a, OutlinePath &path)
	{
		bool ok = true;
		if (tag == "path")
		{
			auto it = a.find("d");
			return it == a.end() || ParsePathData(it->second, path);
		}
		if (tag == "rect")
		{
			const double x = Attribute(a, "x", ok), y = Attribute(a, "y", ok);
			const double w = Attribute(a, "width", ok), h = Attribute(a, "height", ok);
			if (!ok || Attribute(a, "rx", ok) != 0.0 || Attribute(a, "ry", ok) != 0.0)
				return false; // rounded corners are not drawn here
			if (w > 0.0 && h > 0.0)
			{
				PathBuilder b(path);
				b.MoveTo(x, y);
				b.LineTo(x + w, y);
				b.LineTo(x + w, y + h);
				b.LineTo(x, y + h);
				b.Close();
			}
			return true;
		}
		if (tag == "circle")
		{
			const double cx = Attribute(a, "cx", ok), cy = Attribute(a, "cy", ok), r = Attribute(a, "r", ok);
			return ok && AddEllipse(path, cx, cy, r, r);
		}
		if (tag == "ellipse")
		{
			const double cx = Attribute(a, "cx", ok), cy = Attribute(a, "cy", ok);
			const double rx = Attribute(a, "rx", ok), ry = Attribute(a, "ry", ok);
			return ok && AddEllipse(path, cx, cy, rx, ry);
		}
		if (tag == "polygon")
		{
			auto it = a.find("points");
			if (it == a.end()) return true;
			const char *p = it->second.c_str(), *end = p + it->second.size();
			PathBuilder b(path);
			double x, y;
			bool first = true;
			while (ReadNumber(p, end, x))
			{
				// An x without its y makes the whole polygon malformed.
				if (!ReadNumber(p, end, y)) return false;
				if (!(first ? b.MoveTo(x, y) : b.LineTo(x, y))) return false;
				first = false;
			}
			while (p < end && (std::isspace(uint8_t(*p)) || *p == ','))
				p++;
			// The loop above also stops at text that is no number, so anything left over other
			// than separators is an error.
			if (p != end) return false;
			b.Close();
			return true;
		}
		return false;
	}

	// Reads the attributes of a tag body (after its name); false for a malformed one.
	bool ReadAttributes(const char *&p, const char *end, Attributes &attributes, bool &selfClosing)
	{
		// On success p stands just past the closing '>'. A '>' inside a quoted value does not end
		// the tag, because the value is scanned only for its own quote character. If a name
		// appears twice, the later value replaces the earlier.
		selfClosing = false;
		for (;;)
		{
			while (p < end && std::isspace(uint8_t(*p)))
				p++;
			if (p >= end) return false;
			if (*p == '>')
			{
				p++;
				return true;
			}
			if (*p == '/' && p + 1 < end && p[1] == '>')
			{
				selfClosing = true;
				p += 2;
				return true;
			}
			const char *nameStart = p;
			while (p < end && !std::isspace(uint8_t(*p)) && *p != '=' && *p != '>' && *p != '/')
				p++;
			std::string name(nameStart, p);
			if (name.empty()) return false;
			while (p < end && std::isspace(uint8_t(*p)))
				p++;
			if (p >= end || *p != '=') return false;
			p++;
			while (p < end && std::isspace(uint8_t(*p)))
				p++;
			if (p >= end || (*p != '"' && *p != '\'')) return false;
			const char quote = *p++;
			const char *valueStart = p;
			while (p < end && *p != quote)
				p++;
			if (p >= end) return false;
			attributes[name] = std::string(valueStart, p);
			p++;
		}
	}

	// Moves p just past the next occurrence of the marker, searching from p itself. False if the
	// text ends first, which the callers treat as a broken document.
	bool SkipPast(const char *&p, const char *end, const char *marker)
	{
		const size_t n = std::strlen(marker);
		for (; p + n <= end; p++)
		{
			if (std::memcmp(p, marker, n) == 0)
			{
				p += n;
				return true;
			}
		}
		return false;
	}
} // namespace

// Walks the tags once with two stacks: open holds the names of the elements not yet closed, styles
// the paint state of those that can draw. Elements counted by ignored have no style entry, so
// open.size() equals styles.size() + ignored, and pushes and pops must keep it so. On false the
// document may hold some of its shapes and should not be used.
bool ReadSvg(const char *text, size_t length, SvgDocument &document)
{
	document = SvgDocument{};
	const char *p = text, *end = text + length;
	std::vector<Style> styles;
	std::vector<std::string> open;
	int ignored = 0; // depth inside elements that draw nothing (title, desc, metadata)
	bool seenRoot = false, rootClosed = false;
	while (p < end)
	{
		if (*p != '<')
		{
			p++;
			continue;
		}
		// Comments are tested before the "<!" case, since they may contain a '>' and end only at
		// "-->".
		if (end - p >= 4 && std::memcmp(p, "<!--", 4) == 0)
		{
			if (!SkipPast(p, end, "-->")) return false;
			continue;
		}
		if (end - p >= 2 && (p[1] == '?' || p[1] == '!'))
		{
			if (!SkipPast(p, end, ">")) return false;
			continue;
		}
		p++;
		if (p < end && *p == '/')
		{
			p++;
			const char *nameStart = p;
			while (p < end && *p != '>' && !std::isspace(uint8_t(*p)))
				p++;
			const std::string name(nameStart, p);
			if (!SkipPast(p, end, ">") || open.empty() || open.back() != name) return false;
			open.pop_back();
			// Whatever is opened inside an ignored element is ignored as well, so the innermost
			// open elements are the ignored ones. Counting them off first leaves the style stack
			// untouched until a drawing element closes.
			if (ignored > 0)
				ignored--;
			else
			{
				styles.pop_back();
				if (open.empty()) rootClosed = true;
			}
			continue;
		}
		const char *nameStart = p;
		while (p < end && !std::isspace(uint8_t(*p)) && *p != '>' && *p != '/')
			p++;
		std::string name(nameStart, p);
		Attributes attributes;
		bool selfClosing = false;
		if (name.empty() || !ReadAttributes(p, end, attributes, selfClosing) || rootClosed) return false;
		// Inside an ignored element every tag lands here, so unsupported names and properties
		// there do not refuse the picture. The tags must still nest properly.
		if (ignored > 0 || name == "title" || name == "desc" || name == "metadata")
		{
			if (!selfClosing)
			{
				open.push_back(name);
				ignored++;
			}
			continue;
		}
		if (!seenRoot)
		{
			if (name != "svg") return false;
			seenRoot = true;
			bool ok = true;
			document.width = Attribute(attributes, "width", ok);
			document.height = Attribute(attributes, "height", ok);
			if (!ok) return false;
			if (auto it = attributes.find("viewBox"); it != attributes.end())
			{
				const char *q = it->second.c_str(), *qend = q + it->second.size();
				double box[4];
				for (double &value : box)
					if (!ReadNumber(q, qend, value)) return false;
				// Both sides must be above zero, because RenderSvg divides by them.
				if (!(box[2] > 0.0) || !(box[3] > 0.0)) return false;
				document.viewX = box[0];
				document.viewY = box[1];
				document.viewWidth = box[2];
				document.viewHeight = box[3];
				// A width or height that was not given has read as 0 and takes the viewBox's
				// value.
				if (document.width <= 0.0) document.width = box[2];
				if (document.height <= 0.0) document.height = box[3];
			}
			else
			{
				document.viewWidth = document.width;
				document.viewHeight = document.height;
			}
			if (!(document.width > 0.0) || !(document.height > 0.0)) return false;
			attributes.erase("width");
			attributes.erase("height");
			attributes.erase("viewBox");
			attributes.erase("version");
			attributes.erase("preserveAspectRatio");
			Style style;
			if (!ApplyStyle(attributes, style)) return false;
			// A self-closed root is a valid empty picture; nothing after it is read.
			if (selfClosing) return true;
			styles.push_back(style);
			open.push_back(name);
			continue;
		}
		if (open.empty() || int(open.size()) > MaxDepth) return false;
		// Works on a copy of the parent's style, so changes made here reach this element's
		// children but not its siblings.
		Style style = styles.back();
		if (name == "g")
		{
			if (!ApplyStyle(attributes, style)) return false;
			if (!selfClosing)
			{
				styles.push_back(style);
				open.push_back(name);
			}
			continue;
		}
		// The geometry attributes go to the shape; the rest must be presentation this reader draws.
		Attributes presentation = attributes;
		for (const char *geometry : {"d", "x", "y", "width", "height", "rx", "ry", "cx", "cy", "r", "points"})
			presentation.erase(geometry);
		SvgShape shape;
		// Both run even when the fill is "none", so an invisible element with something
		// unsupported still refuses the picture.
		if (!ApplyStyle(presentation, style) || !BuildShape(name, attributes, shape.path)) return false;
		if (style.fill && !shape.path.subpaths.empty())
		{
			shape.path.fillRule = style.rule;
			shape.rgb = style.rgb;
			shape.opacity = style.opacity;
			document.shapes.push_back(std::move(shape));
		}
		// A shape written with a separate end tag, perhaps around a title, needs its entries on
		// both stacks for that end tag to match.
		if (!selfClosing)
		{
			styles.push_back(style);
			open.push_back(name);
		}
	}
	// A text that breaks off before the root's end tag fails here.
	return seenRoot && rootClosed && open.empty();
}

void RenderSvg(const SvgDocument &document, double scale, uint8_t *rgba, int width, int height)
{
	std::fill(rgba, rgba + size_t(width) * size_t(height) * 4, uint8_t(0));
	if (width <= 0 || height <= 0) return;
	// The view box fits the viewport whole and centred.
	const double viewportW = document.width * scale, viewportH = document.height * scale;
	// One factor for both axes keeps the proportions. A 100 x 50 document with viewBox "0 0 10 10"
	// at scale 1 gives s = min(10, 5) = 5 and dx = (100 - 50) / 2 = 25, leaving 25 pixels free on
	// either side. The viewBox origin is subtracted in scaled units.
	const double s = std::min(viewportW / document.viewWidth, viewportH / document.viewHeight);
	const double dx = (viewportW - document.viewWidth * s) * 0.5 - document.viewX * s;
	const double dy = (viewportH - document.viewHeight * s) * 0.5 - document.viewY * s;
	std::vector<uint8_t> mask(size_t(width) * size_t(height));
	for (const SvgShape &shape : document.shapes)
	{
		// The outline is copied before it is moved into pixel space, so the document stays in its
		// own units and can be drawn again at another scale.
		OutlinePath placed = shape.path;
		for (OutlineSubpath &sub : placed.subpaths)
			for (OutlinePoint &point : sub.points)
				point = {point.x * s + dx, point.y * s + dy};
		OutlineRasterizer::Rasterize(placed, mask.data(), width, height);
		const float r = float((shape.rgb >> 16) & 0xFF), g = float((shape.rgb >> 8) & 0xFF),
		            b = float(shape.rgb & 0xFF);
		for (size_t i = 0; i < mask.size(); i++)
		{
			if (mask[i] == 0) continue;
			uint8_t *d = rgba + i * 4;
			// The shape is laid over what is already there, so document order is stacking order.
			// The mask serves as coverage and is multiplied by the opacity to give the source
			// alpha.
			const float a = mask[i] / 255.0f * shape.opacity;
			const float da = d[3] / 255.0f;
			const float oa = a + da * (1.0f - a);
			// Covered pixels of a shape with opacity 0 over empty background give 0 here, and mix
			// divides by this value.
			if (oa <= 0.0f) continue;
			// Dividing by the resulting alpha keeps the colour unpremultiplied. White at alpha 0.5
			// over a clear pixel gives 127.5 / 0.5 = 255 with alpha 128; over opaque black it
			// gives 128 with alpha 255.
			auto mix = [&](float c, uint8_t dc)
			{ return uint8_t(std::lround((c * a + dc * da * (1.0f - a)) / oa)); };
			d[0] = mix(r, d[0]);
			d[1] = mix(g, d[1]);
			d[2] = mix(b, d[2]);
			d[3] = uint8_t(std::lround(oa * 255.0f));
		}
	}
}
