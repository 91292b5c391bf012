// libFuzzer harness for the line translators: the input is one translator lump's text, parsed
// over an empty lump directory, then applied to a spread of line types, tags, flags and sector
// types. Messages may be printed; nothing may crash, hang or overflow.
#include <cstddef>
#include <cstdint>

#include "simulation/records/levellocals.h"
#include "simulation/maploading/xlat.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	FLineTranslator xlat;
	ParseLineTranslatorText(xlat, "fuzz:xlat", reinterpret_cast<const char *>(data), size);

	FLevelLocals level;
	level.translator = &xlat;
	level.lines.Resize(1);
	static const uint16_t types[] = {0,      1,      2,      7,      100,    141,    272,    0x2f80,
	                                 0x3000, 0x3456, 0x3805, 0x3c07, 0x4001, 0x6000, 0x7fff, 0xffff};
	static const int16_t tags[] = {0, 1, -1, 255, -32768, 32767};
	for (uint16_t type : types)
	{
		for (int16_t tag : tags)
		{
			DoomLineRecord record;
			record.special = type;
			record.tag = tag;
			record.flags = uint16_t(type * 2654435761u >> 16);
			level.TranslateLineDef(&level.lines[0], &record, 0);
		}
	}
	for (int sector : {0, 1, 9, 0x60, 0x3ff, 0xffff, -1, int(0x80000000)})
		level.TranslateSectorSpecial(sector);
	return 0;
}
