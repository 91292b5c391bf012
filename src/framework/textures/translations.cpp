// The colour translations: the range operations that build one (FColorRemap), the parser of range
// descriptions, and the tables that store every translation once and name it by handle.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <zlib.h>

#include "framework/utility/engineerrors.h"
#include "framework/textures/palette.h"
#include "framework/utility/printf.h"
#include "framework/utility/scanner.h"

// Builds colour remaps over the game palette and keeps each stored one in shared storage. The
// range operations fill two parallel arrays: Remap with palette indices and Palette with 32-bit
// colours. AddToTranslation turns a text range into one call of such an operation. A finished
// remap goes through GetUniqueRemap, which hands back a pointer that table slots then share. A
// handle packs the table number above a 16-bit slot index, and TranslationToTable unpacks it
// again. Unique[0], the identity that Init stores first, is the fallback for handles that match no
// slot.
FTranslationTables Translations;

namespace
{
	// Capping the count at 65535 keeps slot indices at 0..65534, which fit the low 16 bits of a
	// handle.
	constexpr int32_t MaxTableEntries = 65535;

	// Packs alpha, red, green, blue from the top byte down, so (255, 128, 0, 255) gives
	// 0xFFFF8000. Each value is masked to a byte: 256 wraps to 0 rather than saturating.
	uint32_t MakeColor(int r, int g, int b, int a)
	{
		return (uint32_t(a & 255) << 24) | (uint32_t(r & 255) << 16) | (uint32_t(g & 255) << 8) |
		       uint32_t(b & 255);
	}

	int Red(uint32_t c)
	{
		return int((c >> 16) & 255);
	}
	int Green(uint32_t c)
	{
		return int((c >> 8) & 255);
	}
	int Blue(uint32_t c)
	{
		return int(c & 255);
	}

	// Each bad index argument is reported on its own, in argument order.
	bool IndicesInRange(std::initializer_list<int> indices)
	{
		bool ok = true;
		for (int index : indices)
			if (index < 0 || index > 255)
			{
				Printf("\x1cIPalette index %i is out of range [0..255]\n", index);
				ok = false;
			}
		return ok;
	}

	// Does no check of its own, so callers run IndicesInRange first. Where the game palette maps
	// two indices to one, both write the same slot and the later write stays.
	int MapIndex(int index)
	{
		return GamePalette.Remap[index];
	}
} // namespace

// Entry 0 keeps the alpha of its base colour while the others are forced opaque. NumEntries must
// be set beforehand, and Inactive is left for the caller to set.
void FColorRemap::MakeIdentity()
{
	for (int i = 0; i < NumEntries; i++)
	{
		Remap[i] = uint8_t(i);
		Palette[i] = GamePalette.BaseColors[i];
		if (i > 0) Palette[i] |= 0xFF000000u;
	}
}

// Judges by Remap alone; the colours in Palette have no say.
bool FColorRemap::IsIdentity() const
{
	for (int i = 0; i < 256; i++)
		if (Remap[i] != i) return false;
	return true;
}

// Compares the entry count and four bytes per entry of Palette. Remap and Inactive take no part,
// which is why GetUniqueRemap tests Inactive separately.
bool FColorRemap::SameColors(const FColorRemap &other) const
{
	return this == &other ||
	       (NumEntries == other.NumEntries && memcmp(Palette, other.Palette, size_t(NumEntries) * 4) == 0);
}

bool FColorRemap::AddIndexRange(int start, int end, int pal1, int pal2)
{
	if (!IndicesInRange({start, end, pal1, pal2})) return false;
	auto set = [&](int index, int remap)
	{
		const int j = MapIndex(index);
		Remap[j] = uint8_t(remap);
		Palette[j] = (GamePalette.BaseColors[remap] & 0xFFFFFF) | (j == 0 ? 0 : 0xFF000000u);
	};
	// A single entry is set directly, because the step below would divide by zero.
	if (start == end)
	{
		set(start, MapIndex(pal1));
		return true;
	}
	if (start > end)
	{
		// Both pairs are swapped together, so each index keeps its target: 115:112=67:64 means the
		// same as 112:115=64:67.
		std::swap(start, end);
		std::swap(pal1, pal2);
	}
	// The position stays fractional and is rounded per entry. Mapping 0..4 to 10..12 steps by 0.5
	// and gives 10, 11, 11, 12, 12, as std::round takes halves away from zero.
	double pos = pal1;
	const double step = double(pal2 - pal1) / double(end - start);
	for (int i = start; i <= end; i++, pos += step)
		set(i, MapIndex(int(std::round(pos))));
	return true;
}

bool FColorRemap::AddColorRange(int start, int end, int r1, int g1, int b1, int r2, int g2, int b2)
{
	if (!IndicesInRange({start, end})) return false;
	auto set = [&](int index, int r, int g, int b)
	{
		const int j = MapIndex(index);
		Palette[j] = MakeColor(r, g, b, j == 0 ? 0 : 255);
		Remap[j] = uint8_t(GamePalette.BestColor(r & 255, g & 255, b & 255));
	};
	if (start == end)
	{
		set(start, r1, g1, b1);
		return true;
	}
	if (start > end)
	{
		std::swap(start, end);
		std::swap(r1, r2);
		std::swap(g1, g2);
		std::swap(b1, b2);
	}
	double r = r1 & 255, g = g1 & 255, b = b1 & 255;
	const double span = end - start;
	// The ends are masked to bytes before the steps are taken, so the interpolation stays within
	// 0..255. The loop truncates: red from 0 to 10 over entries 0..4 gives 0, 2, 5, 7, 10.
	const double rs = ((r2 & 255) - r) / span, gs = ((g2 & 255) - g) / span, bs = ((b2 & 255) - b) / span;
	for (int i = start; i <= end; i++, r += rs, g += gs, b += bs)
		set(i, int(r), int(g), int(b));
	return true;
}

bool FColorRemap::AddDesaturation(int start, int end, double r1, double g1, double b1, double r2, double g2,
                                  double b2)
{
	if (!IndicesInRange({start, end})) return false;
	// Factors are limited to 0..2, where 1 stands for full channel strength (255) and 2 overdrives
	// it.
	double dark[3] = {std::clamp(r1, 0.0, 2.0), std::clamp(g1, 0.0, 2.0), std::clamp(b1, 0.0, 2.0)};
	double bright[3] = {std::clamp(r2, 0.0, 2.0), std::clamp(g2, 0.0, 2.0), std::clamp(b2, 0.0, 2.0)};
	if (end < start)
	{
		std::swap(start, end);
		std::swap(dark, bright);
	}
	for (int i = start; i <= end; i++)
	{
		// The colour depends on the entry's own luminance, not on its place in the range. With
		// dark 0 and bright 2, luminance 100 gives 200, while 200 gives 400 and is clamped to 255.
		const double l = PaletteLuminance(GamePalette.BaseColors[i]);
		int c[3];
		for (int k = 0; k < 3; k++)
			c[k] = std::clamp(int(dark[k] * 255 + (bright[k] - dark[k]) * l), 0, 255);
		const int j = MapIndex(i);
		Palette[j] = MakeColor(c[0], c[1], c[2], j == 0 ? 0 : 255);
		Remap[j] = uint8_t(GamePalette.BestColor(c[0], c[1], c[2]));
	}
	return true;
}

bool FColorRemap::AddColorization(int start, int end, int r, int g, int b)
{
	if (!IndicesInRange({start, end})) return false;
	const int c[3] = {r & 255, g & 255, b & 255};
	for (int i = start; i < end; i++)
	{
		const uint32_t base = GamePalette.BaseColors[i];
		// The entry's brightness becomes a factor of at most 1 that scales the target colour. Pure
		// red has factor 0.299, so a target channel of 200 comes out as 59 after truncation.
		const double x = std::min(1.0, (0.299 * Red(base) + 0.587 * Green(base) + 0.114 * Blue(base)) / 255);
		int out[3];
		for (int k = 0; k < 3; k++)
			out[k] = int(x * c[k]);
		const int j = MapIndex(i);
		Palette[j] = MakeColor(out[0], out[1], out[2], j == 0 ? 0 : 255);
		Remap[j] = uint8_t(GamePalette.BestColor(out[0], out[1], out[2]));
	}
	return true;
}

bool FColorRemap::AddTint(int start, int end, int r, int g, int b, int amount)
{
	if (!IndicesInRange({start, end})) return false;
	// The amount is a percentage: at 50, a channel of 100 tinted towards 200 becomes 150. Values
	// outside 0..100 are accepted and extrapolate, so the clamp below is needed: at 200 the same
	// channel reaches 300 and is cut to 255.
	const float x = float(amount) * 0.01f;
	const int c[3] = {r & 255, g & 255, b & 255};
	for (int i = start; i < end; i++)
	{
		const uint32_t base = GamePalette.BaseColors[i];
		const int from[3] = {Red(base), Green(base), Blue(base)};
		int out[3];
		for (int k = 0; k < 3; k++)
			out[k] = int(std::clamp(float(from[k]) * (1.f - x) + float(c[k]) * x, 0.f, 255.f));
		const int j = MapIndex(i);
		Palette[j] = MakeColor(out[0], out[1], out[2], j == 0 ? 0 : 255);
		Remap[j] = uint8_t(GamePalette.BestColor(out[0], out[1], out[2]));
	}
	return true;
}

// Reads three bytes per colour, so the buffer must hold count * 3. The transparent index is
// compared with the mapped slot, not the one asked for; -1 matches none and makes even slot 0
// opaque.
bool FColorRemap::AddColors(int start, int count, const uint8_t *colors, int transparent)
{
	if (!IndicesInRange({start, start + count - 1})) return false;
	for (int i = start; i < start + count; i++, colors += 3)
	{
		const int j = MapIndex(i);
		Palette[j] = MakeColor(colors[0], colors[1], colors[2], j == transparent ? 0 : 255);
		Remap[j] = uint8_t(GamePalette.BestColor(colors[0], colors[1], colors[2]));
	}
	return true;
}

// Accepts a:b=c:d, a:b=[r,g,b]:[r,g,b], a:b=%[..]:[..], a:b=#[..] and a:b=@n[..]. The token after
// the equals sign picks the operation.
bool FColorRemap::AddToTranslation(const char *range)
{
	FScriptScanner sc;
	sc.OpenMem("translation", range, strlen(range));
	sc.SetCMode(true);
	auto number = [&]()
	{
		sc.MustGetToken(TK_IntConst);
		return sc.Number;
	};
	auto value = [&]()
	{
		// Takes an integer where a float is expected, so %[0,0,0]:[1,1,1] needs no decimal points.
		if (!sc.CheckToken(TK_IntConst)) sc.MustGetToken(TK_FloatConst);
		return sc.TokenKind == TK_IntConst ? double(sc.Number) : sc.Float;
	};
	// "[" a "," b "," c "]"
	auto triple = [&](auto read, auto(&out)[3])
	{
		sc.MustGetToken('[');
		out[0] = read();
		sc.MustGetToken(',');
		out[1] = read();
		sc.MustGetToken(',');
		out[2] = read();
		sc.MustGetToken(']');
	};

	const int start = number();
	sc.MustGetToken(':');
	const int end = number();
	sc.MustGetToken('=');
	if (start < 0 || start > 255 || end < 0 || end > 255) sc.ScriptError("Palette index out of range");
	sc.MustGetNextToken();
	if (sc.TokenKind == '[')
	{
		// The bracket is put back because triple demands it as its own first token.
		sc.UnGet();
		int c1[3], c2[3];
		triple(number, c1);
		sc.MustGetToken(':');
		triple(number, c2);
		return AddColorRange(start, end, c1[0], c1[1], c1[2], c2[0], c2[1], c2[2]);
	}
	if (sc.TokenKind == '%')
	{
		double c1[3], c2[3];
		triple(value, c1);
		sc.MustGetToken(':');
		triple(value, c2);
		return AddDesaturation(start, end, c1[0], c1[1], c1[2], c2[0], c2[1], c2[2]);
	}
	if (sc.TokenKind == '#')
	{
		int c[3];
		triple(number, c);
		return AddColorization(start, end, c[0], c[1], c[2]);
	}
	if (sc.TokenKind == '@')
	{
		const int amount = number();
		int c[3];
		triple(number, c);
		return AddTint(start, end, c[0], c[1], c[2], amount);
	}
	// Tests the token already read; calling number() here would skip past the first index.
	sc.RequireToken(TK_IntConst);
	const int pal1 = sc.Number;
	sc.MustGetToken(':');
	const int pal2 = number();
	return AddIndexRange(start, end, pal1, pal2);
}

// Tables and Unique point into Arena, so all three are emptied together. Remap pointers handed out
// earlier are invalid afterwards.
void FTranslationTables::Clear()
{
	Tables.clear();
	Unique.clear();
	Arena.clear();
}

void FTranslationTables::Init(int tables)
{
	Clear();
	FColorRemap identity;
	for (int i = 0; i < 256; i++)
	{
		identity.Remap[i] = uint8_t(i);
		identity.Palette[i] = GamePalette.RawColors[i] | 0xFF000000u;
	}
	identity.Inactive = true;
	// At least one table must exist before the next call: Table runs Init when the set is empty,
	// which would recurse without end. The identity then becomes Unique[0] and gets handle 0.
	Tables.resize(size_t(std::max(tables, 1)));
	AddTranslation(0, &identity);
}

FColorRemap *FTranslationTables::GetUniqueRemap(const FColorRemap &remap)
{
	const uint32_t crc =
	    uint32_t(crc32(0, reinterpret_cast<const Bytef *>(remap.Palette), sizeof(remap.Palette)));
	// The checksum weeds out most candidates cheaply, and SameColors settles the case where two
	// palettes share a checksum.
	for (FColorRemap *stored : Unique)
		if (stored->Crc == crc && stored->Inactive == remap.Inactive && stored->SameColors(remap))
			return stored;
	// Unique and the table slots keep raw pointers to the copy, so Arena must leave its elements
	// in place as it grows.
	FColorRemap &copy = Arena.emplace_back(remap);
	copy.Crc = crc;
	copy.Index = int32_t(Unique.size());
	Unique.push_back(&copy);
	return &copy;
}

std::vector<FColorRemap *> *FTranslationTables::Table(int table)
{
	// A translation stored before the start-up made the tables still finds the identity at 0.
	// Only the tables the start-up made take writes: a number past them is refused rather than
	// growing the set.
	if (Tables.empty()) Init(12);
	if (table < 0 || size_t(table) >= Tables.size()) return nullptr;
	return &Tables[size_t(table)];
}

// Only the slots go; the remaps stay in Unique and Arena. Old handles into the table resolve to
// the identity until their slots are filled again.
void FTranslationTables::ClearTable(int table)
{
	if (std::vector<FColorRemap *> *entries = Table(table)) entries->clear();
}

// Reuses a slot of this table that has the same colours, so equal remaps get equal handles. Slot 3
// of table 10 is 0xA0003. A refused table number gives 0, which is also the identity's handle.
int32_t FTranslationTables::AddTranslation(int table, const FColorRemap *remap)
{
	std::vector<FColorRemap *> *entries = Table(table);
	if (entries == nullptr) return 0;
	for (size_t i = 0; i < entries->size(); i++)
		if ((*entries)[i] != nullptr && (*entries)[i]->SameColors(*remap))
			return int32_t((table << 16) | int(i));
	if (entries->size() >= size_t(MaxTableEntries)) throw CRecoverableError("Too many DECORATE translations");
	return AddRemapsToTable(table, remap, 1);
}

// Appends without looking for equal slots, so a batch lands in consecutive ones, and returns the
// last handle: eight remaps in an empty table 3 give 0x30007.
int32_t FTranslationTables::AddRemapsToTable(int table, const FColorRemap *remaps, int count)
{
	std::vector<FColorRemap *> *entries = Table(table);
	if (entries == nullptr) return 0;
	int last = 0;
	for (int i = 0; i < count; i++)
	{
		last = int(entries->size());
		entries->push_back(GetUniqueRemap(remaps[i]));
	}
	return int32_t((table << 16) | last);
}

void FTranslationTables::UpdateTranslation(int32_t handle, const FColorRemap *remap)
{
	// Comes before the use of Unique[0], because Table may run Init, which stores the identity
	// there.
	std::vector<FColorRemap *> *entries = Table((handle >> 16) & 0xFF);
	if (entries == nullptr) return;
	FColorRemap *stored = remap != nullptr ? GetUniqueRemap(*remap) : (Unique.empty() ? nullptr : Unique[0]);
	const size_t index = size_t(handle & 0xFFFF);
	// Slots skipped over stay null: writing index 8 of an empty table leaves 0..7 null, and
	// TranslationToTable returns that null.
	if (entries->size() <= index) entries->resize(index + 1, nullptr);
	(*entries)[index] = stored;
}

// Both slots share one stored remap. A later UpdateTranslation on the source swaps only that
// slot's pointer, so the destination keeps the old colours.
void FTranslationTables::CopyTranslation(int32_t dest, int32_t src)
{
	FColorRemap *from = TranslationToTable(src);
	std::vector<FColorRemap *> *entries = Table((dest >> 16) & 0xFF);
	if (entries == nullptr) return;
	const size_t index = size_t(dest & 0xFFFF);
	if (entries->size() <= index) entries->resize(index + 1, nullptr);
	(*entries)[index] = from;
}

FColorRemap *FTranslationTables::TranslationToTable(int32_t handle) const
{
	if (handle > 0 && (handle & 0x40000000) != 0) return nullptr;
	const size_t table = size_t((handle >> 16) & 0xFF), index = size_t(handle & 0xFFFF);
	if (table < Tables.size() && index < Tables[table].size()) return Tables[table][index];
	return Unique.empty() ? nullptr : Unique[0];
}
