// The zip writer: stores prepared FCompressedBuffer entries, already in their final compressed
// form, as a plain (non-Zip64) zip archive. The savegame writer is its user; it computes the
// CRCs and compresses the members itself.
#pragma once

#include <cstdint>

#include "framework/utility/compressedbuffer.h"

namespace FileSys
{
	class FileWriter;
}

// Writes the archive to `path`, replacing any file there. False when the file cannot be
// created, an entry cannot be stored (a method number above 1336, no name) or any write
// fails; a partly written file is deleted.
bool WriteZip(const char *path, const FCompressedBuffer *entries, int count);

// One central directory record and the entry's name; 0 on success, -1 on failure.
int WriteZipCentralDirectory(FileSys::FileWriter *writer, const FCompressedBuffer &entry, uint16_t dosTime,
                             uint16_t dosDate, int64_t localHeaderOffset);
