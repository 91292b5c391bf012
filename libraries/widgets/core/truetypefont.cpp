// The TrueType reader: the face's tables are read once at construction; glyph outlines are read
// from the file bytes on every LoadGlyph and filled by the outline rasteriser at three times the
// horizontal resolution. Every table read is bounded by that table's own window.
#include "widgets/core/truetypefont.h"
#include "widgets/core/outlinerasterizer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace
{
	[[noreturn]] void Fail(const char *message)
	{
		throw std::runtime_error(message);
	}

	// Safe limits: a composite may pile up points without end and a huge pixel height would ask
	// for a mask larger than memory.
	constexpr size_t MaxGlyphPoints = 65536;
	constexpr int32_t MaxMaskHeight = 4096;
	// Three mask columns make up one pixel, so the width limit is three times the height limit;
	// together they cap a mask at 50,331,648 bytes.
	constexpr int32_t MaxMaskWidth = 3 * 4096;

	// Encodes one 16-bit unit as one to three bytes: 0xE9 becomes 0xC3 0xA9. Zero takes the
	// two-byte branch, as 0xC0 0x80, so no NUL byte enters the string.
	void AppendUTF16Unit(std::string &text, uint32_t unit)
	{
		if (unit >= 1 && unit <= 127)
		{
			text += static_cast<char>(unit);
		}
		else if (unit < 2048)
		{
			text += static_cast<char>(0xC0 | (unit >> 6));
			text += static_cast<char>(0x80 | (unit & 0x3F));
		}
		else
		{
			text += static_cast<char>(0xE0 | (unit >> 12));
			text += static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
			text += static_cast<char>(0x80 | (unit & 0x3F));
		}
	}
}

// The top two bits are a signed whole part and the low fourteen a fraction that is always added:
// 0x6000 is 1 + 0.5 = 1.5, and 0xE000 is -1 + 0.5 = -0.5.
float F2Dot14ToFloat(int16_t value)
{
	return static_cast<float>(value & 0x3FFF) / 16384.0f + static_cast<float>(value >> 14);
}

TrueTypeFontFileData::TrueTypeFontFileData(std::vector<uint8_t> &&fileBytes) : bytes(std::move(fileBytes))
{
	// Points into the vector just moved in, so bytes must not be changed afterwards.
	data = bytes.data();
	size = bytes.size();
}

// With owns set, the destructor frees the block with delete[], so it must come from new uint8_t[].
// Otherwise the caller keeps it alive for as long as this object.
TrueTypeFontFileData::TrueTypeFontFileData(const void *fileData, size_t fileSize, bool owns)
	: data(static_cast<const uint8_t *>(fileData)), size(fileSize), ownsData(owns)
{
}

TrueTypeFontFileData::~TrueTypeFontFileData()
{
	if (ownsData)
		delete[] const_cast<uint8_t *>(data);
}

void TrueTypeFileReader::Need(size_t count) const
{
	// Comparing with what is left, rather than adding count to pos, cannot overflow; the first
	// test keeps the subtraction from wrapping. On failure the position has not moved.
	if (pos > size || count > size - pos)
		Fail("Unexpected end of TTF file");
}

uint8_t TrueTypeFileReader::ReadUInt8()
{
	Need(1);
	return data[pos++];
}

uint16_t TrueTypeFileReader::ReadUInt16()
{
	Need(2);
	// TrueType numbers are big-endian: the bytes 0x01 0x02 give 258.
	uint16_t value = static_cast<uint16_t>((data[pos] << 8) | data[pos + 1]);
	pos += 2;
	return value;
}

uint32_t TrueTypeFileReader::ReadUInt24()
{
	Need(3);
	uint32_t value = (uint32_t(data[pos]) << 16) | (uint32_t(data[pos + 1]) << 8) | data[pos + 2];
	pos += 3;
	return value;
}

uint32_t TrueTypeFileReader::ReadUInt32()
{
	Need(4);
	// Each byte is widened before its shift; as an int, a top byte of 128 or more would be shifted
	// into the sign bit.
	uint32_t value = (uint32_t(data[pos]) << 24) | (uint32_t(data[pos + 1]) << 16) |
		(uint32_t(data[pos + 2]) << 8) | data[pos + 3];
	pos += 4;
	return value;
}

std::string TrueTypeFileReader::ReadTag()
{
	Need(4);
	std::string tag(reinterpret_cast<const char *>(data + pos), 4);
	pos += 4;
	return tag;
}

uint64_t TrueTypeFileReader::ReadLongDateTime()
{
	// The high half is read in a statement of its own because the operands of | may be evaluated
	// in either order.
	uint64_t high = ReadUInt32();
	return (high << 32) | ReadUInt32();
}

void TrueTypeFileReader::Read(void *output, size_t count)
{
	Need(count);
	std::memcpy(output, data + pos, count);
	pos += count;
}

void TrueTypeFileReader::Seek(size_t newPos)
{
	// Seeking exactly to the end is allowed; it is the next read that fails.
	if (newPos > size)
		Fail("Invalid TTF file");
	pos = newPos;
}

// Finds where a face's table directory begins. A file without the collection tag is a single face
// at offset 0, whatever index was asked for. With allFaces the offsets go into the vector, which
// must then be given, and the returned 0 means nothing.
size_t TrueTypeFont::FaceOffset(const TrueTypeFontFileData &file, int ttcFontIndex, bool allFaces,
	std::vector<uint32_t> *offsets)
{
	if (file.size > 2147483647u)
		Fail("TTF file is larger than 2 gigabytes!");
	TrueTypeFileReader reader(file.data, file.size);
	if (reader.ReadTag() != "ttcf")
	{
		if (offsets)
			offsets->assign(1, 0);
		return 0;
	}
	uint16_t majorVersion = reader.ReadUInt16();
	uint16_t minorVersion = reader.ReadUInt16();
	if (!((majorVersion == 1 || majorVersion == 2) && minorVersion == 0))
		Fail("Unsupported TTC header version");
	uint32_t numFonts = reader.ReadUInt32();
	// The count is checked against the bytes before anything is allocated for it.
	if (static_cast<uint64_t>(numFonts) * 4 > file.size)
		Fail("Unexpected end of TTF file");
	std::vector<uint32_t> tableDirectoryOffsets(numFonts);
	for (uint32_t &offset : tableDirectoryOffsets)
		offset = reader.ReadUInt32();
	if (majorVersion == 2)
	{
		// Version 2 adds three signature fields after the offsets; they are read, so a header cut
		// short fails, and then dropped.
		reader.ReadTag();
		reader.ReadUInt32();
		reader.ReadUInt32();
	}
	if (allFaces)
	{
		for (uint32_t offset : tableDirectoryOffsets)
		{
			if (offset > file.size)
				Fail("Invalid TTF file");
		}
		*offsets = tableDirectoryOffsets;
		return 0;
	}
	// The cast turns a negative index into a huge one, so this one test rejects both ends: -1
	// becomes 4294967295.
	if (static_cast<uint32_t>(ttcFontIndex) >= numFonts)
		Fail("TTC font index out of bounds");
	uint32_t offset = tableDirectoryOffsets[ttcFontIndex];
	if (offset > file.size)
		Fail("Invalid TTF file");
	return offset;
}

// Reads from the reader's current position, so the caller seeks to the face first.
TrueTypeFont::TableDirectory TrueTypeFont::ReadTableDirectory(TrueTypeFileReader &reader)
{
	TableDirectory result;
	result.sfntVersion = reader.ReadUInt32();
	uint16_t numTables = reader.ReadUInt16();
	reader.ReadUInt16(); // searchRange
	reader.ReadUInt16(); // entrySelector
	reader.ReadUInt16(); // rangeShift
	// The count has 16 bits, so at most 65535 records are allocated before a short file makes the
	// reads fail.
	result.tableRecords.resize(numTables);
	for (TrueTypeTableRecord &record : result.tableRecords)
	{
		record.tableTag = reader.ReadTag();
		record.checksum = reader.ReadUInt32();
		record.offset = reader.ReadUInt32();
		record.length = reader.ReadUInt32();
	}
	return result;
}

// Returns a reference into the given directory, which must stay alive while it is used. The first
// record with the tag wins, and a missing table throws.
const TrueTypeTableRecord &TrueTypeFont::FindTable(const TableDirectory &dir, const char *tag)
{
	for (const TrueTypeTableRecord &record : dir.tableRecords)
	{
		if (std::memcmp(record.tableTag.data(), tag, 4) == 0)
			return record;
	}
	throw std::runtime_error(std::string("Could not find required '") + tag + "' table entry");
}

TrueTypeFileReader TrueTypeFont::TableReader(const TrueTypeFontFileData &file, const TrueTypeTableRecord &record)
{
	// Added in 64 bits, since two 32-bit values could wrap round to a small sum and pass.
	if (static_cast<uint64_t>(record.offset) + record.length > file.size)
		Fail("Invalid TTF table directory record");
	// The reader starts at the table, so its positions are relative to the table and it cannot
	// read into a neighbouring one.
	return TrueTypeFileReader(file.data + record.offset, record.length);
}

// Reads all records first and their strings afterwards, as the strings lie in a storage area of
// their own. Only Windows Unicode strings are decoded; other records stay in the result with empty
// text.
std::vector<TrueTypeFont::NameRecord> TrueTypeFont::ReadNames(TrueTypeFileReader reader)
{
	uint16_t format = reader.ReadUInt16();
	uint16_t count = reader.ReadUInt16();
	uint16_t storageOffset = reader.ReadUInt16();
	std::vector<NameRecord> records(count);
	for (NameRecord &record : records)
	{
		record.platformID = reader.ReadUInt16();
		record.encodingID = reader.ReadUInt16();
		record.languageID = reader.ReadUInt16();
		record.nameID = reader.ReadUInt16();
		record.length = reader.ReadUInt16();
		record.stringOffset = reader.ReadUInt16();
	}
	if (format == 1)
		reader.ReadUInt16(); // langTagCount; the language-tag records are not needed
	for (NameRecord &record : records)
	{
		if (record.platformID != 3 || record.encodingID != 1 || record.length == 0)
			continue;
		// The storage area is counted from the start of the table, and each string from the start
		// of that area.
		reader.Seek(static_cast<size_t>(storageOffset) + record.stringOffset);
		// Length is in bytes and a unit takes two, so an odd last byte is ignored.
		for (int i = 0; i < record.length / 2; i++)
			AppendUTF16Unit(record.text, reader.ReadUInt16());
	}
	return records;
}

// The order matters: head gives the loca format, and hhea and maxp give the counts that size hmtx
// and loca. A required table that is missing or too short throws, so a constructed font has all
// its metrics loaded.
TrueTypeFont::TrueTypeFont(std::shared_ptr<TrueTypeFontFileData> data, int ttcFontIndex)
	: fileData(std::move(data))
{
	const TrueTypeFontFileData &file = *fileData;
	// Yields the position of this face's directory; the table offsets inside the directory count
	// from the start of the file, also in a collection.
	size_t faceOffset = FaceOffset(file, ttcFontIndex, false, nullptr);
	TrueTypeFileReader fileReader(file.data, file.size);
	fileReader.Seek(faceOffset);
	directory = ReadTableDirectory(fileReader);
	// This version marks outlines in the glyf table; fonts with CFF outlines carry the tag 'OTTO'
	// instead and are refused.
	if (directory.sfntVersion != 0x00010000)
		Fail("Only truetype outline fonts are supported");

	// head
	{
		TrueTypeFileReader reader = TableReader(file, FindTable(directory, "head"));
		reader.ReadUInt16(); // majorVersion
		reader.ReadUInt16(); // minorVersion
		reader.ReadUInt32(); // fontRevision
		reader.ReadUInt32(); // checksumAdjustment
		reader.ReadUInt32(); // magicNumber
		reader.ReadUInt16(); // flags
		unitsPerEm = reader.ReadUInt16();
		reader.ReadLongDateTime(); // created
		reader.ReadLongDateTime(); // modified
		for (int i = 0; i < 4; i++)
			reader.ReadInt16(); // xMin, yMin, xMax, yMax
		reader.ReadUInt16(); // macStyle
		reader.ReadUInt16(); // lowestRecPPEM
		reader.ReadInt16();  // fontDirectionHint
		indexToLocFormat = reader.ReadInt16();
		reader.ReadInt16(); // glyphDataFormat
		// Every scale divides by it.
		if (unitsPerEm == 0)
			Fail("Invalid TTF file");
	}

	// hhea: eighteen 16-bit fields, of which the last is the one used.
	{
		TrueTypeFileReader reader = TableReader(file, FindTable(directory, "hhea"));
		for (int i = 0; i < 17; i++)
			reader.ReadUInt16();
		numberOfHMetrics = reader.ReadUInt16();
	}

	// maxp
	{
		TrueTypeFileReader reader = TableReader(file, FindTable(directory, "maxp"));
		uint32_t version = reader.ReadUInt32();
		// This count sizes leftSideBearings and loca and is the bound against which glyph indices
		// are checked.
		numGlyphs = reader.ReadUInt16();
		if (version == 0x00010000)
		{
			for (int i = 0; i < 13; i++)
				reader.ReadUInt16();
		}
	}

	// hmtx
	{
		TrueTypeFileReader reader = TableReader(file, FindTable(directory, "hmtx"));
		// Without a long metric no glyph has an advance to take.
		if (numberOfHMetrics == 0 || numGlyphs < numberOfHMetrics)
			Fail("Invalid TTF file");
		hMetrics.resize(numberOfHMetrics);
		for (LongHorMetric &metric : hMetrics)
		{
			metric.advanceWidth = reader.ReadUInt16();
			metric.lsb = reader.ReadInt16();
		}
		// Glyphs past the long metrics store only a bearing and share the last advance: 100 glyphs
		// with 90 long metrics leave 10 entries here.
		leftSideBearings.resize(numGlyphs - numberOfHMetrics);
		for (int16_t &lsb : leftSideBearings)
			lsb = reader.ReadInt16();
	}

	names = ReadNames(TableReader(file, FindTable(directory, "name")));

	// OS/2
	{
		TrueTypeFileReader reader = TableReader(file, FindTable(directory, "OS/2"));
		uint16_t version = reader.ReadUInt16();
		for (int i = 0; i < 15; i++)
			reader.ReadUInt16(); // xAvgCharWidth through sFamilyClass
		uint8_t panose[10];
		reader.Read(panose, sizeof(panose));
		for (int i = 0; i < 4; i++)
			reader.ReadUInt32(); // ulUnicodeRange1-4
		reader.ReadTag();        // achVendID
		reader.ReadUInt16();     // fsSelection
		reader.ReadUInt16();     // usFirstCharIndex
		reader.ReadUInt16();     // usLastCharIndex
		sTypoAscender = reader.ReadInt16();
		sTypoDescender = reader.ReadInt16();
		sTypoLineGap = reader.ReadInt16();
		// A version 0 table may end before the two Windows fields, so their absence is no error.
		if (!reader.IsEndOfData())
		{
			reader.ReadUInt16(); // usWinAscent
			reader.ReadUInt16(); // usWinDescent
		}
		// The later fields are dropped, but reading them makes a table fail that is too short for
		// its stated version.
		if (version >= 1)
		{
			reader.ReadUInt32();
			reader.ReadUInt32();
		}
		if (version >= 2)
		{
			for (int i = 0; i < 5; i++)
				reader.ReadUInt16();
		}
		if (version >= 5)
		{
			reader.ReadUInt16();
			reader.ReadUInt16();
		}
	}

	SelectCharacterMap(TableReader(file, FindTable(directory, "cmap")));

	// loca
	{
		TrueTypeFileReader reader = TableReader(file, FindTable(directory, "loca"));
		// One entry more than there are glyphs: glyph i occupies loca[i] up to loca[i + 1], and
		// equal entries mean that it has no outline.
		loca.resize(static_cast<size_t>(numGlyphs) + 1);
		// Format 0 stores half the offset in 16 bits, so a stored 50 means byte 100; the other
		// format stores the full offset.
		for (uint32_t &offset : loca)
			offset = indexToLocFormat == 0 ? uint32_t(reader.ReadUInt16()) * 2 : reader.ReadUInt32();
	}

	// Only the record is kept; its range is checked against the file whenever LoadGlyphOutline
	// opens the table.
	glyf = FindTable(directory, "glyf");
}

// Picks one subtable and turns it into groups of consecutive codes, the form that GetGlyphIndex
// searches.
void TrueTypeFont::SelectCharacterMap(TrueTypeFileReader reader)
{
	reader.ReadUInt16(); // version
	uint16_t numTables = reader.ReadUInt16();
	struct EncodingRecord
	{
		uint16_t platformID, encodingID;
		uint32_t subtableOffset;
	};
	std::vector<EncodingRecord> records(numTables);
	for (EncodingRecord &record : records)
	{
		record.platformID = reader.ReadUInt16();
		record.encodingID = reader.ReadUInt16();
		record.subtableOffset = reader.ReadUInt32();
	}
	if (records.empty())
		Fail("No supported cmap encoding found in truetype file");

	// Best first: the Windows and Unicode encodings that reach beyond 16 bits, then the two
	// limited to the basic plane.
	static const uint16_t preference[4][2] = {{3, 10}, {0, 4}, {3, 1}, {0, 3}};
	const EncodingRecord *chosen = nullptr;
	for (const auto &pair : preference)
	{
		for (const EncodingRecord &record : records)
		{
			if (record.platformID == pair[0] && record.encodingID == pair[1])
			{
				// A zero offset would point back at the cmap header, so such a record is not taken
				// and the next pair is tried.
				if (record.subtableOffset != 0)
					chosen = &record;
				break;
			}
		}
		if (chosen)
			break;
	}
	if (!chosen)
		Fail("No supported cmap encoding found in truetype file");

	reader.Seek(chosen->subtableOffset);
	uint16_t format = reader.ReadUInt16();
	if (format == 4)
	{
		uint16_t length = reader.ReadUInt16();
		reader.ReadUInt16(); // language
		// The file stores twice the number of segments.
		uint16_t segCount = reader.ReadUInt16() / 2;
		reader.ReadUInt16(); // searchRange
		reader.ReadUInt16(); // entrySelector
		reader.ReadUInt16(); // rangeShift
		std::vector<uint16_t> endCode(segCount), startCode(segCount), idRangeOffset(segCount);
		std::vector<int16_t> idDelta(segCount);
		for (uint16_t &v : endCode)
			v = reader.ReadUInt16();
		reader.ReadUInt16(); // reservedPad
		for (uint16_t &v : startCode)
			v = reader.ReadUInt16();
		for (int16_t &v : idDelta)
			v = reader.ReadInt16();
		for (uint16_t &v : idRangeOffset)
			v = reader.ReadUInt16();
		// The fixed fields take 16 bytes, padding included, and each segment 8; what remains are
		// 16-bit glyph ids. A length of 40 with 2 segments leaves 8 bytes, so 4 ids.
		int64_t glyphIdCount = (int64_t(length) - 16 - 8 * int64_t(segCount)) / 2;
		// Tested before halving, because division rounds towards zero and would turn -1 into an
		// acceptable 0.
		if (int64_t(length) - 16 - 8 * int64_t(segCount) < 0)
			Fail("Invalid TTF cmap subtable 4 length");
		std::vector<uint16_t> glyphIdArray(static_cast<size_t>(glyphIdCount));
		for (uint16_t &v : glyphIdArray)
			v = reader.ReadUInt16();

		for (uint16_t i = 0; i < segCount; i++)
		{
			if (idRangeOffset[i] == 0)
			{
				// Without a range offset the glyph is the code plus the delta, modulo 65536: code
				// 32 with a delta of -29 gives glyph 3. The whole segment then makes a single
				// group.
				uint32_t glyph = (uint32_t(startCode[i]) + uint32_t(uint16_t(idDelta[i]))) & 0xFFFF;
				sequentialMapGroups.push_back({startCode[i], endCode[i], glyph});
				continue;
			}
			if (endCode[i] < startCode[i])
				continue;
			bool open = false;
			TrueTypeMapGroup group;
			// The counter is 32 bits wide because a segment may end at 0xFFFF, where a 16-bit one
			// would wrap and never finish.
			for (uint32_t c = startCode[i]; c <= endCode[i]; c++)
			{
				// The range offset counts bytes from its own slot in idRangeOffset; halving makes
				// it 16-bit steps, and the slots from i to the end of that array are taken off.
				// With 3 segments, i = 1 and an offset of 4, the first code gives 2 + 0 - 2 = 0,
				// the first array entry.
				int64_t index = int64_t(idRangeOffset[i] / 2) + (int64_t(c) - startCode[i]) - (int64_t(segCount) - i);
				if (index < 0 || index >= static_cast<int64_t>(glyphIdArray.size()))
					continue;
				uint32_t glyph = glyphIdArray[static_cast<size_t>(index)];
				// Zero means a missing glyph and must stay zero, so the delta is not applied to
				// it.
				if (glyph != 0)
					glyph = (glyph + uint32_t(uint16_t(idDelta[i]))) & 0xFFFF;
				// Codes are merged while their glyphs count up with them: codes 65 to 68 with
				// glyphs 5, 6, 9, 10 become the groups 65-66 from 5 and 67-68 from 9.
				if (!open)
				{
					group = {c, c, glyph};
					open = true;
				}
				else if (glyph != group.startGlyphID + (c - group.startCharCode))
				{
					group.endCharCode = c - 1;
					sequentialMapGroups.push_back(group);
					group = {c, c, glyph};
				}
			}
			if (open)
			{
				// The last group is still open when the loop ends, as groups are otherwise stored
				// only when the next one begins.
				group.endCharCode = endCode[i];
				sequentialMapGroups.push_back(group);
			}
		}
	}
	else if (format == 12 || format == 13)
	{
		reader.ReadUInt16(); // reserved
		reader.ReadUInt32(); // length
		reader.ReadUInt32(); // language
		uint32_t numGroups = reader.ReadUInt32();
		// The count must fit the table before anything is allocated for it.
		if (static_cast<uint64_t>(numGroups) * 12 > reader.Remaining())
			Fail("Unexpected end of TTF file");
		// In format 12 the glyphs count up with the codes of a group; in format 13 all codes of a
		// group share one glyph.
		std::vector<TrueTypeMapGroup> &groups = format == 12 ? sequentialMapGroups : constantMapGroups;
		groups.resize(numGroups);
		for (TrueTypeMapGroup &group : groups)
		{
			group.startCharCode = reader.ReadUInt32();
			group.endCharCode = reader.ReadUInt32();
			group.startGlyphID = reader.ReadUInt32();
		}
	}
}

// Finds the first group that ends at or after the code, then checks that it also starts by then.
// The binary search relies on groups in ascending order, which is taken from the font as it
// stands. With 65-90 starting at glyph 36, code 67 gives 38.
uint32_t TrueTypeFont::GetGlyphIndex(uint32_t c) const
{
	auto byEnd = [](const TrueTypeMapGroup &group, uint32_t code) { return group.endCharCode < code; };
	auto it = std::lower_bound(sequentialMapGroups.begin(), sequentialMapGroups.end(), c, byEnd);
	if (it != sequentialMapGroups.end() && it->startCharCode <= c)
		return it->startGlyphID + (c - it->startCharCode);
	it = std::lower_bound(constantMapGroups.begin(), constantMapGroups.end(), c, byEnd);
	if (it != constantMapGroups.end() && it->startCharCode <= c)
		return it->startGlyphID;
	// Glyph 0 is the font's glyph for missing characters. Results above are not checked against
	// numGlyphs here; LoadGlyph does that.
	return 0;
}

TrueTypeTextMetrics TrueTypeFont::GetTextMetrics(double height) const
{
	// Height is the size of the em square in pixels: an ascender of 1500 at 2000 units per em and
	// height 16 gives 12. The descender keeps the sign it has in the font.
	double scale = height / unitsPerEm;
	return {sTypoAscender * scale, sTypoDescender * scale, sTypoLineGap * scale};
}

// Appends the glyph to whatever the outline already holds, in font units, so a composite can
// gather its components by recursion. The caller clears the outline before the first call.
void TrueTypeFont::LoadGlyphOutline(TrueTypeGlyphOutline &outline, uint32_t glyphIndex, int depth) const
{
	// This also covers the read of loca[glyphIndex + 1] below, since loca has one entry more than
	// there are glyphs.
	if (glyphIndex >= numGlyphs)
		Fail("Glyph index out of bounds");
	TrueTypeFileReader reader = TableReader(*fileData, glyf);
	if (loca[glyphIndex] > glyf.length)
		Fail("Invalid TTF file");
	// A glyph without data, such as a space, adds nothing.
	if (loca[glyphIndex] == loca[glyphIndex + 1])
		return;
	reader.Seek(loca[glyphIndex]);

	int16_t numberOfContours = reader.ReadInt16();
	for (int i = 0; i < 4; i++)
		reader.ReadInt16(); // xMin, yMin, xMax, yMax

	if (numberOfContours > 0)
	{
		// Points of earlier components come first, so contour ends are moved up by their number:
		// with 4 points present, an end of 3 becomes 7.
		const size_t base = outline.points.size();
		for (int i = 0; i < numberOfContours; i++)
			outline.contourEnds.push_back(static_cast<int32_t>(base + reader.ReadUInt16()));
		uint16_t instructionLength = reader.ReadUInt16();
		// Hinting instructions are skipped; the seek also checks that their length stays inside
		// the table.
		reader.Seek(reader.Position() + instructionLength);

		// Contour ends are indices of last points, so the final one gives the total, earlier
		// components included.
		const size_t pointCount = static_cast<size_t>(outline.contourEnds.back()) + 1;
		if (pointCount > MaxGlyphPoints)
			Fail("Invalid glyph");
		if (pointCount <= base)
			return;
		outline.points.resize(pointCount);
		outline.flags.resize(pointCount);
		// Flags and coordinates are read through a local cursor into the table's bytes, bounded as
		// the reader is, and summed in locals: the point arrays are only written.
		const uint8_t *const table = fileData->data + glyf.offset;
		const size_t tableSize = glyf.length;
		size_t at = reader.Position();
		auto need = [&](size_t count)
		{
			if (at > tableSize || count > tableSize - at)
				Fail("Unexpected end of TTF file");
		};
		// These pointers hold only because neither array is resized again before the coordinates
		// are written.
		uint8_t *const flags = outline.flags.data();
		std::pair<float, float> *const points = outline.points.data();
		for (size_t filled = base; filled < pointCount;)
		{
			need(1);
			const uint8_t flag = table[at++];
			size_t count = 1;
			// The repeat bit is followed by a count of further points: a count of 3 sets this flag
			// on 4 points.
			if (flag & 0x08)
			{
				need(1);
				count += table[at++];
			}
			// A repeat reaching past the last point is cut off, so the fill stays inside the array
			// and the loop ends exactly at pointCount.
			count = std::min(count, pointCount - filled);
			std::memset(flags + filled, flag, count);
			filled += count;
		}
		// Each coordinate: a byte with its sign in the flags, unchanged, or a 16-bit delta.
		auto readDeltas = [&](uint8_t shortBit, uint8_t sameOrPositiveBit, float std::pair<float, float>::*axis)
		{
			float sum = 0.0f;
			for (size_t i = base; i < pointCount; i++)
			{
				const uint8_t flag = flags[i];
				float value;
				if (flag & shortBit)
				{
					need(1);
					const float magnitude = table[at++];
					value = (flag & sameOrPositiveBit) ? magnitude : -magnitude;
				}
				else if (flag & sameOrPositiveBit)
				{
					value = 0.0f;
				}
				else
				{
					need(2);
					// The cast to a signed 16-bit value restores negative deltas: 0xFFFE is -2.
					value = static_cast<int16_t>((table[at] << 8) | table[at + 1]);
					at += 2;
				}
				// From the glyph's second point on, each delta adds to the point before it.
				sum = i == base ? value : sum + value;
				points[i].*axis = sum;
			}
		};
		// The file holds all x deltas before the first y delta and both calls advance the same
		// cursor, so their order is fixed.
		readDeltas(0x02, 0x10, &std::pair<float, float>::first);
		readDeltas(0x04, 0x20, &std::pair<float, float>::second);
	}
	else if (numberOfContours < 0)
	{
		// Stops a composite that contains itself, directly or through others; composites may nest
		// at depths 0 to 7.
		if (depth == 8)
			Fail("Composite glyph recursion exceeded");
		const size_t base = outline.points.size();
		bool instructions = false;
		uint16_t flags;
		do
		{
			flags = reader.ReadUInt16();
			uint16_t componentIndex = reader.ReadUInt16();
			int32_t argument1, argument2;
			if (flags & 0x0001)
			{
				uint16_t a = reader.ReadUInt16(), b = reader.ReadUInt16();
				// Offsets are signed while point numbers are not; bit 0x0002 tells which of the
				// two the arguments are. The same goes for the byte form below.
				argument1 = (flags & 0x0002) ? int16_t(a) : a;
				argument2 = (flags & 0x0002) ? int16_t(b) : b;
			}
			else
			{
				uint8_t a = reader.ReadUInt8(), b = reader.ReadUInt8();
				argument1 = (flags & 0x0002) ? int8_t(a) : a;
				argument2 = (flags & 0x0002) ? int8_t(b) : b;
			}

			// At most one of the three forms applies: one scale for both axes, one for each, or a
			// full 2x2 matrix. Without any, the points keep their values and the loop over them is
			// saved.
			bool transform = true;
			float a = 1.0f, b = 0.0f, c = 0.0f, d = 1.0f;
			if (flags & 0x0008)
			{
				a = d = F2Dot14ToFloat(reader.ReadInt16());
			}
			else if (flags & 0x0040)
			{
				a = F2Dot14ToFloat(reader.ReadInt16());
				d = F2Dot14ToFloat(reader.ReadInt16());
			}
			else if (flags & 0x0080)
			{
				a = F2Dot14ToFloat(reader.ReadInt16());
				b = F2Dot14ToFloat(reader.ReadInt16());
				c = F2Dot14ToFloat(reader.ReadInt16());
				d = F2Dot14ToFloat(reader.ReadInt16());
			}
			else
			{
				transform = false;
			}

			// Everything from here on belongs to this component, so the transform and the move
			// leave earlier components alone.
			const size_t componentStart = outline.points.size();
			LoadGlyphOutline(outline, componentIndex, depth + 1);
			if (outline.points.size() > MaxGlyphPoints)
				Fail("Invalid glyph");

			if (transform)
			{
				for (size_t i = componentStart; i < outline.points.size(); i++)
				{
					auto &p = outline.points[i];
					// Both new coordinates are computed before the assignment; setting first on
					// its own would spoil the value that second still needs.
					p = {a * p.first + c * p.second, b * p.first + d * p.second};
				}
			}

			float dx, dy;
			if (!(flags & 0x0002))
			{
				// Point matching: move the component so that its point lands on the earlier one.
				uint64_t i1 = base + static_cast<uint32_t>(argument1);
				// The first number counts from the start of this composite, the second from the
				// start of the component just loaded.
				uint64_t i2 = componentStart + static_cast<uint32_t>(argument2);
				if (i1 >= outline.points.size() || i2 >= outline.points.size())
					Fail("Invalid glyph offset");
				// The component has already been transformed here, so the points are matched at
				// their final scale.
				dx = outline.points[i1].first - outline.points[i2].first;
				dy = outline.points[i1].second - outline.points[i2].second;
			}
			else if ((flags & 0x0800) && !(flags & 0x1000))
			{
				// With this flag the offset goes through the component's matrix as well: at scale
				// 0.5, an offset of (100, 40) moves it by (50, 20). Otherwise it is used unscaled.
				dx = a * argument1 + c * argument2;
				dy = b * argument1 + d * argument2;
			}
			else
			{
				dx = static_cast<float>(argument1);
				dy = static_cast<float>(argument2);
			}
			for (size_t i = componentStart; i < outline.points.size(); i++)
			{
				outline.points[i].first += dx;
				outline.points[i].second += dy;
			}
			if (flags & 0x0100)
				instructions = true;
		} while (flags & 0x0020);

		// Instructions come once, after the last component, even if several components carry the
		// flag.
		if (instructions)
		{
			uint16_t length = reader.ReadUInt16();
			reader.Seek(reader.Position() + length);
		}
	}
}

// Turns a glyph into a coverage mask in three passes: the outline in font units, a scaled path
// with its bounding box, then the fill. Widths, advance and bearing are in thirds of a pixel,
// while rows are whole pixels.
TrueTypeGlyph TrueTypeFont::LoadGlyph(uint32_t glyphIndex, double height) const
{
	const double scale = height / unitsPerEm;
	if (glyphIndex >= numGlyphs)
		Fail("Glyph index out of bounds");

	int32_t advance, lsb;
	if (glyphIndex < numberOfHMetrics)
	{
		advance = hMetrics[glyphIndex].advanceWidth;
		lsb = hMetrics[glyphIndex].lsb;
	}
	else
	{
		advance = hMetrics.back().advanceWidth;
		lsb = leftSideBearings[glyphIndex - numberOfHMetrics];
	}

	TrueTypeGlyph glyph;
	// An advance of 1000 at 2000 units per em and height 16 is 8 pixels, stored as 24.
	glyph.advanceWidth = static_cast<int32_t>(std::lround(advance * scale * 3.0));
	// Without an outline there is nothing to fill; the glyph returns with just its advance and the
	// bearing from the font.
	if (loca[glyphIndex + 1] == loca[glyphIndex])
	{
		glyph.leftSideBearing = static_cast<int32_t>(std::lround(lsb * scale * 3.0));
		return glyph;
	}

	// Glyphs are loaded one after another: the scratch outline, path and rasteriser keep their
	// storage. The path is one list of points, each with the step that reaches it, and goes to the
	// rasteriser straight from there: the same points, flipped, stretched and moved, that an
	// OutlinePath would hold, without one list per contour.
	enum PathStep : uint8_t
	{
		Start,
		Line,
		Control,
		CurveEnd,
	};
	thread_local TrueTypeGlyphOutline outline;
	thread_local std::vector<OutlinePoint> pathPoints;
	thread_local std::vector<uint8_t> pathSteps;
	thread_local OutlineRasterizer rasterizer;
	// The scratch outline still holds this thread's previous glyph, and LoadGlyphOutline appends.
	outline.contourEnds.clear();
	outline.flags.clear();
	outline.points.clear();
	LoadGlyphOutline(outline, glyphIndex, 0);

	// Each point is stored once, or twice for a control point followed by another (with the
	// midpoint), and each contour adds its start.
	const int32_t pointCount = static_cast<int32_t>(outline.points.size());
	const size_t capacity = 2 * outline.points.size() + outline.contourEnds.size();
	// The arrays only grow, and add writes by index without a check, so they must have this size
	// before the first point is stored.
	if (pathPoints.size() < capacity)
	{
		pathPoints.resize(capacity);
		pathSteps.resize(capacity);
	}
	size_t stored = 0;
	auto pointAt = [&](int32_t i)
	{ return OutlinePoint{outline.points[i].first * scale, outline.points[i].second * scale}; };
	auto onCurve = [&](int32_t i) { return (outline.flags[i] & 1) != 0; };
	auto midpoint = [](OutlinePoint p, OutlinePoint q)
	{ return OutlinePoint{(p.x + q.x) * 0.5, (p.y + q.y) * 0.5}; };
	// Flip and stretch as each point is stored; the box always holds the pen position (0, 0).
	double minX = 0.0, minY = 0.0, maxX = 0.0, maxY = 0.0;
	auto add = [&](OutlinePoint p, PathStep step)
	{
		p.x *= 3.0;
		// Font coordinates go up while mask rows go down.
		p.y = -p.y;
		minX = std::min(minX, p.x);
		minY = std::min(minY, p.y);
		maxX = std::max(maxX, p.x);
		maxY = std::max(maxY, p.y);
		pathPoints[stored] = p;
		pathSteps[stored++] = step;
	};
	int32_t first = 0;
	for (int32_t end : outline.contourEnds)
	{
		// Contour ends must not run backwards or past the points, since the lambdas index the
		// arrays directly.
		if (end < first || end >= pointCount)
			Fail("Invalid glyph");
		// The path starts where the contour closes: on its last point if that is on the curve,
		// else on the first, else halfway between the two control points. The loop below thereby
		// ends where it began.
		if (onCurve(end))
			add(pointAt(end), Start);
		else if (onCurve(first))
			add(pointAt(first), Start);
		else
			add(midpoint(pointAt(end), pointAt(first)), Start);

		for (int32_t j = first; j <= end;)
		{
			if (onCurve(j))
			{
				add(pointAt(j), Line);
				j++;
				continue;
			}
			// After the last point the contour wraps round to its first.
			const int32_t next = j < end ? j + 1 : first;
			add(pointAt(j), Control);
			if (onCurve(next))
			{
				add(pointAt(next), CurveEnd);
				// The next point was used as the end of this curve, so both are passed.
				j += 2;
			}
			else
			{
				// Between two control points TrueType implies a curve point halfway: (0, 0) and
				// (10, 20) give (5, 10). Only one step is taken, as the next point is the control
				// of the following curve.
				add(midpoint(pointAt(j), pointAt(next)), CurveEnd);
				j += 1;
			}
		}
		first = end + 1;
	}

	// The box is widened to whole columns and rows: x from -0.4 to 10.2 gives x0 = -1 and a width
	// of floor(11.2) + 1 = 12.
	const double x0 = std::floor(minX), y0 = std::floor(minY);
	const double width = std::floor(maxX - x0) + 1.0, rows = std::floor(maxY - y0) + 1.0;
	// Written as a negated conjunction so that a NaN fails too, and placed ahead of the casts and
	// the allocation that depend on these values.
	if (!(width <= MaxMaskWidth && rows <= MaxMaskHeight && x0 >= -MaxMaskWidth && y0 >= -MaxMaskHeight))
		Fail("Invalid glyph");

	// This is the left edge of the mask, not the font's own bearing; as the box includes the pen
	// position, it is never positive, and neither is yOffset.
	glyph.leftSideBearing = static_cast<int32_t>(x0);
	glyph.yOffset = static_cast<int32_t>(y0);
	glyph.width = static_cast<int32_t>(width);
	glyph.height = static_cast<int32_t>(rows);
	glyph.grayscale.reset(new uint8_t[static_cast<size_t>(glyph.width) * glyph.height]);
	// The array comes uninitialised from new, so it is cleared before the fill.
	std::memset(glyph.grayscale.get(), 0, static_cast<size_t>(glyph.width) * glyph.height);
	// Every contour is a closed subpath under the nonzero rule.
	rasterizer.Begin(glyph.width, glyph.height);
	for (size_t i = 0; i < stored; i++)
	{
		// Moves the point so that the box's top left corner becomes the mask's (0, 0).
		const OutlinePoint p{pathPoints[i].x - x0, pathPoints[i].y - y0};
		switch (pathSteps[i])
		{
		case Start:
			// A new contour closes the one before it; the last one is closed after the loop.
			if (i > 0)
				rasterizer.Close(true);
			rasterizer.MoveTo(p.x, p.y);
			break;
		case Line:
			rasterizer.LineTo(p.x, p.y);
			break;
		case Control:
			// A control point is always stored with its curve end right behind it, so i + 1 is in
			// range, and the extra step skips that end.
			rasterizer.QuadraticTo(p.x, p.y, pathPoints[i + 1].x - x0, pathPoints[i + 1].y - y0);
			i++;
			break;
		default:
			break;
		}
	}
	if (stored > 0)
		rasterizer.Close(true);
	rasterizer.Fill(OutlineFillRule::NonZero, glyph.grayscale.get(), glyph.width, glyph.height);
	return glyph;
}

// Reads only the directory and the name table of each face, so it can also name faces that the
// constructor would refuse, such as those with CFF outlines. The results follow the collection's
// order, so a position in them serves as ttcFontIndex.
std::vector<TTCFontName> TrueTypeFont::GetFontNames(const std::shared_ptr<TrueTypeFontFileData> &data)
{
	const TrueTypeFontFileData &file = *data;
	std::vector<uint32_t> offsets;
	FaceOffset(file, 0, true, &offsets);
	std::vector<TTCFontName> result;
	for (uint32_t offset : offsets)
	{
		TrueTypeFileReader reader(file.data, file.size);
		reader.Seek(offset);
		// Held in a variable because FindTable returns a reference into it.
		TableDirectory dir = ReadTableDirectory(reader);
		TTCFontName face;
		for (const NameRecord &record : ReadNames(TableReader(file, FindTable(dir, "name"))))
		{
			// The standard name ids; records with other ids are ignored.
			switch (record.nameID)
			{
			case 1: face.familyName = record.text; break;
			case 2: face.subfamilyName = record.text; break;
			case 3: face.uniqueID = record.text; break;
			case 4: face.fullName = record.text; break;
			case 5: face.versionString = record.text; break;
			case 6: face.postscriptName = record.text; break;
			default: break;
			}
		}
		result.push_back(std::move(face));
	}
	return result;
}
