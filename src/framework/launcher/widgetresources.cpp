// The widget toolkit's resource provider over one resource archive of the file system: entries
// read whole, and the "notosans" family as its three script files.
#include "framework/launcher/widgetresources.h"

#include "framework/filesystem/resourcefile.h"
#include "framework/utility/engineerrors.h"
#include "widgets/core/widgetresources.h"
#include "widgets/core/widgetstyle.h"

#include <memory>
#include <strings.h>

namespace
{
	// Serves the toolkit's loads from the archive it owns. The functions below reach into the same
	// object to open, close and query that archive.
	class ArchiveResources final : public WidgetResourceProvider
	{
	public:
		std::vector<uint8_t> LoadWidgetData(const std::string &name) override
		{
			if (!archive) ThrowFatalError("InitWidgetResources has not been called");
			const int entry = archive->FindEntry(name.c_str());
			if (entry < 0) ThrowFatalError("Unable to find %s", name.c_str());
			return ReadEntry(entry);
		}

		std::vector<uint8_t> ReadEntry(int entry)
		{
			FileReader reader = archive->GetEntryReader(uint32_t(entry), 0, 1);
			std::vector<uint8_t> bytes;
			if (reader.isOpen())
			{
				bytes.assign(size_t(reader.GetLength()), 0);
				// The buffer gets its full size before the read, since Read writes straight into
				// it; an entry of length zero skips the read.
				if (!bytes.empty()) reader.Read(bytes.data(), int64_t(bytes.size()));
				reader.Close();
			}
			return bytes;
		}

		std::vector<SingleFontData> LoadWidgetFontData(const std::string &name) override
		{
			std::vector<SingleFontData> fonts;
			// The family name is compared without regard to case and yields three fonts, in this
			// order. Any other name stands for one file: "mono" loads "widgets/font/mono.ttf".
			if (strcasecmp(name.c_str(), "notosans") == 0)
			{
				for (const char *file :
				     {"widgets/noto/notosans-regular.ttf", "widgets/noto/notosansarmenian-regular.ttf",
				      "widgets/noto/notosansgeorgian-regular.ttf"})
					fonts.push_back({LoadWidgetData(file), ""});
			}
			else
			{
				fonts.push_back({LoadWidgetData("widgets/font/" + name + ".ttf"), ""});
			}
			return fonts;
		}

		std::unique_ptr<FileSys::FResourceFile> archive;
	};

	// The toolkit is given this object's address, so it has static storage and stays in place when
	// the archive is closed.
	ArchiveResources resources;
} // namespace

void InitWidgetResources(const char *filename)
{
	// The new archive is opened before reset drops the previous one, so calling this again swaps
	// archives.
	resources.archive.reset(
	    FileSys::FResourceFile::OpenResourceFile(filename, false, nullptr, nullptr, nullptr));
	if (!resources.archive) ThrowFatalError("Unable to open %s", filename);
	SetWidgetResourceProvider(&resources);
	WidgetTheme::SetTheme(std::make_unique<DarkWidgetTheme>());
}

void DeinitWidgetResources()
{
	// The provider stays registered with the toolkit; just its archive goes, which LoadWidgetData
	// checks for on each load.
	resources.archive.reset();
}

bool WidgetResourcesOpen()
{
	return resources.archive != nullptr;
}

std::vector<uint8_t> ReadWidgetArchiveEntry(const char *name)
{
	// Unlike LoadWidgetData, a closed archive or a missing entry is no error here; the caller gets
	// an empty vector.
	if (!resources.archive) return {};
	const int entry = resources.archive->FindEntry(name);
	return entry < 0 ? std::vector<uint8_t>() : resources.ReadEntry(entry);
}
