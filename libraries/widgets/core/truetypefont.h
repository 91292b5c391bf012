// The toolkit's own reader of TrueType fonts and collections: one face's tables, its Unicode
// character map, its typographic metrics, and glyphs rendered through the outline rasteriser into
// 8-bit masks at three times the horizontal resolution, for subpixel text. Hinting, kerning and
// every other table are not read. Failures are std::runtime_error with fixed texts.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Turns font bytes into glyph bitmaps: TrueTypeFontFileData holds the bytes, TrueTypeFileReader
// steps through a span of them, and TrueTypeFont keeps the parts of a face it needs. A font holds
// its file data through a shared_ptr, so several faces of one collection can share the same bytes.
// GetGlyphIndex comes first for a code point, and the index it returns is what LoadGlyph takes,
// together with a height. GetFontNames is static and needs only the file data, so names can be
// listed without building a font.
struct TrueTypeFontFileData
{
	explicit TrueTypeFontFileData(std::vector<uint8_t> &&bytes);
	TrueTypeFontFileData(const void *data, size_t size, bool ownsData);
	~TrueTypeFontFileData();
	// Copying is deleted so that two objects never hold the same data pointer with the same claim
	// to own it.
	TrueTypeFontFileData(const TrueTypeFontFileData &) = delete;
	TrueTypeFontFileData &operator=(const TrueTypeFontFileData &) = delete;

	std::vector<uint8_t> bytes;
	const uint8_t *data = nullptr;
	size_t size = 0;
	bool ownsData = false;
};

// Borrows the bytes through a plain pointer, so whatever holds them must outlive the reader.
// Copying a reader gives a second, independent position over the same bytes.
class TrueTypeFileReader
{
public:
	TrueTypeFileReader() = default;
	TrueTypeFileReader(const void *data, size_t size) : data(static_cast<const uint8_t *>(data)), size(size) {}

	bool IsEndOfData() const { return pos >= size; }
	uint8_t ReadUInt8();
	uint16_t ReadUInt16();
	int16_t ReadInt16() { return static_cast<int16_t>(ReadUInt16()); }
	uint32_t ReadUInt24();
	uint32_t ReadUInt32();
	int32_t ReadInt32() { return static_cast<int32_t>(ReadUInt32()); }
	std::string ReadTag();
	uint64_t ReadLongDateTime();
	void Read(void *output, size_t count);
	void Seek(size_t newPos);
	size_t Position() const { return pos; }
	// A position past the end gives 0 here, where a bare unsigned subtraction would wrap to a huge
	// count.
	size_t Remaining() const { return pos < size ? size - pos : 0; }

private:
	void Need(size_t count) const;

	const uint8_t *data = nullptr;
	size_t size = 0;
	size_t pos = 0;
};

struct TrueTypeTableRecord
{
	std::string tableTag;
	uint32_t checksum = 0;
	uint32_t offset = 0;
	uint32_t length = 0;
};

// In OpenType a sequential group counts glyphs upwards from its start and a constant group gives
// one glyph to its whole range. With codes 65 to 90 and start glyph 10, code 67 is glyph 12 in the
// first kind and glyph 10 in the second.
struct TrueTypeMapGroup
{
	uint32_t startCharCode = 0;
	uint32_t endCharCode = 0;
	uint32_t startGlyphID = 0;
};

struct TrueTypeGlyph
{
	int32_t advanceWidth = 0;
	int32_t leftSideBearing = 0;
	int32_t yOffset = 0;
	int32_t width = 0;
	int32_t height = 0;
	std::unique_ptr<uint8_t[]> grayscale;
};

struct TrueTypeTextMetrics
{
	double ascender = 0.0;
	double descender = 0.0;
	double lineGap = 0.0;
};

struct TTCFontName
{
	std::string familyName;
	std::string subfamilyName;
	std::string fullName;
	std::string uniqueID;
	std::string versionString;
	std::string postscriptName;
};

struct TrueTypeGlyphOutline
{
	std::vector<int32_t> contourEnds;
	std::vector<uint8_t> flags;
	std::vector<std::pair<float, float>> points;
};

class TrueTypeFont
{
public:
	TrueTypeFont(std::shared_ptr<TrueTypeFontFileData> data, int ttcFontIndex = 0);

	TrueTypeTextMetrics GetTextMetrics(double height) const;
	uint32_t GetGlyphIndex(uint32_t codepoint) const;
	TrueTypeGlyph LoadGlyph(uint32_t glyphIndex, double height) const;
	uint32_t GetNumGlyphs() const { return numGlyphs; }

	static std::vector<TTCFontName> GetFontNames(const std::shared_ptr<TrueTypeFontFileData> &data);

	// The (3, 1) name records, as a face's names are read; GetFontNames sorts them by nameID.
	struct NameRecord
	{
		uint16_t platformID = 0, encodingID = 0, languageID = 0, nameID = 0, length = 0, stringOffset = 0;
		std::string text;
	};

private:
	struct TableDirectory
	{
		uint32_t sfntVersion = 0;
		std::vector<TrueTypeTableRecord> tableRecords;
	};

	static TableDirectory ReadTableDirectory(TrueTypeFileReader &reader);
	static size_t FaceOffset(const TrueTypeFontFileData &file, int ttcFontIndex, bool allFaces,
		std::vector<uint32_t> *offsets);
	static const TrueTypeTableRecord &FindTable(const TableDirectory &directory, const char *tag);
	static TrueTypeFileReader TableReader(const TrueTypeFontFileData &file, const TrueTypeTableRecord &record);
	static std::vector<NameRecord> ReadNames(TrueTypeFileReader reader);

	void SelectCharacterMap(TrueTypeFileReader reader);
	void LoadGlyphOutline(TrueTypeGlyphOutline &outline, uint32_t glyphIndex, int depth) const;

	std::shared_ptr<TrueTypeFontFileData> fileData;
	TableDirectory directory;
	// TrueType coordinates are fractions of this: with 2048 units per em, 1536 units are 0.75 em.
	uint16_t unitsPerEm = 0;
	int16_t indexToLocFormat = 0;
	uint16_t numberOfHMetrics = 0;
	uint16_t numGlyphs = 0;
	struct LongHorMetric
	{
		uint16_t advanceWidth;
		int16_t lsb;
	};
	// In the hmtx table, glyphs past the last full pair store only a bearing and reuse the last
	// advance. With 3 pairs, glyph 4 has the advance of pair 2 and the second lone bearing.
	std::vector<LongHorMetric> hMetrics;
	std::vector<int16_t> leftSideBearings;
	int16_t sTypoAscender = 0;
	int16_t sTypoDescender = 0;
	int16_t sTypoLineGap = 0;
	std::vector<NameRecord> names;
	TrueTypeTableRecord glyf;
	std::vector<uint32_t> loca;
	std::vector<TrueTypeMapGroup> sequentialMapGroups;
	std::vector<TrueTypeMapGroup> constantMapGroups;
};

float F2Dot14ToFloat(int16_t value);
