// The engine's widget resources over a zip the test writes: whole entries, the "notosans"
// family as its three files, another family as one file, and the fatal errors for a missing
// archive, a missing entry and a load outside the archive's span.
#include "framework/launcher/widgetresources.h"

#include "framework/utility/engineerrors.h"
#include "framework/utility/zipwriter.h"
#include "widgets/core/widgetresources.h"
#include "widgets/core/widgetstyle.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
	// Writes a small archive to the temporary directory and loads widget data and fonts back from
	// it, before, during and after the time it is open. One helper builds the zip, one turns a
	// fatal error into its message so that failures compare as plain strings, and one turns loaded
	// bytes into text. The open archive is global state, so the order of the steps in the test
	// matters.
	std::string WriteArchive(const std::vector<std::pair<std::string, std::string>> &members)
	{
		const std::string path = testing::TempDir() + "widgetresources_" + std::to_string(getpid()) + ".pk3";
		std::vector<FCompressedBuffer> entries;
		for (const auto &[name, data] : members)
		{
			FCompressedBuffer entry{};
			// Method 0 stores the data uncompressed, so both sizes are the plain length, and the
			// checksum is taken over the same bytes.
			entry.Size = entry.CompressedSize = data.size();
			entry.Method = 0;
			entry.CRC32 = uint32_t(crc32(0, reinterpret_cast<const Bytef *>(data.data()), uInt(data.size())));
			// The entry only borrows the data here and the name below; both belong to members,
			// which outlives the WriteZip call.
			entry.Buffer = const_cast<char *>(data.data());
			entry.FileName = name.c_str();
			entries.push_back(entry);
		}
		EXPECT_TRUE(WriteZip(path.c_str(), entries.data(), int(entries.size())));
		return path;
	}

	template <typename F> std::string FatalOf(F f)
	{
		try
		{
			f();
		}
		catch (const CFatalError &error)
		{
			// A second fatal error would end the process; each case here stands alone.
			HasFatalError = InFatalError = false;
			// The message is copied into the returned string before the exception object goes
			// away.
			return error.what();
		}
		// An empty result means that f returned without a fatal error.
		return "";
	}

	std::string Text(const std::vector<uint8_t> &bytes)
	{
		return std::string(bytes.begin(), bytes.end());
	}

	TEST(WidgetResources, TheArchiveAnswersForTheToolkitUntilClosed)
	{
		const std::string path = WriteArchive({{"widgets/noto/notosans-regular.ttf", "latin"},
		                                       {"widgets/noto/notosansarmenian-regular.ttf", "armenian"},
		                                       {"widgets/noto/notosansgeorgian-regular.ttf", "georgian"},
		                                       {"widgets/font/Poppins.ttf", "poppins"},
		                                       {"menudef.txt", ""}});
		EXPECT_EQ(FatalOf([] { InitWidgetResources("/nonexistent/tarvex.pk3"); }),
		          "Unable to open /nonexistent/tarvex.pk3");

		InitWidgetResources(path.c_str());
		EXPECT_TRUE(WidgetResourcesOpen());
		ASSERT_NE(WidgetTheme::GetTheme(), nullptr);
		EXPECT_NE(WidgetTheme::GetTheme()->GetStyle("pushbutton"), nullptr) << "the dark theme is installed";

		// The family name is matched without regard to case, and its three files come back in a
		// fixed order, latin first.
		std::vector<SingleFontData> noto = LoadWidgetFontData("NOTOSANS");
		ASSERT_EQ(noto.size(), 3u);
		EXPECT_EQ(Text(noto[0].fontdata), "latin");
		EXPECT_EQ(Text(noto[1].fontdata), "armenian");
		EXPECT_EQ(Text(noto[2].fontdata), "georgian");
		EXPECT_EQ(noto[0].language, "");
		std::vector<SingleFontData> poppins = LoadWidgetFontData("Poppins");
		ASSERT_EQ(poppins.size(), 1u);
		EXPECT_EQ(Text(poppins[0].fontdata), "poppins");
		// An entry of zero length loads as an empty vector, unlike a missing one, which is fatal.
		EXPECT_TRUE(LoadWidgetData("menudef.txt").empty());
		EXPECT_EQ(FatalOf([] { LoadWidgetFontData("Missing"); }), "Unable to find widgets/font/Missing.ttf");

		DeinitWidgetResources();
		EXPECT_FALSE(WidgetResourcesOpen());
		// The same entry loaded a moment ago, so this error comes from the closed archive and not
		// from the name.
		EXPECT_EQ(FatalOf([] { LoadWidgetData("menudef.txt"); }), "InitWidgetResources has not been called");
		std::remove(path.c_str());
	}
} // namespace
