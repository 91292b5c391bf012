// The crash-report window in process, under SDL's dummy video driver: the report text that goes
// to the clipboard, without the log's colour escapes and with the box-drawing characters.
#include "framework/launcher/errorwindow.h"

#include "framework/filesystem/resourcefile.h"
#include "widgets/controls/lineedit.h"
#include "widgets/controls/pushbutton.h"
#include "widgets/core/widgetresources.h"
#include "widgets/core/widgetstyle.h"

#include <gtest/gtest.h>

#include "widgetfixture.h"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <unistd.h>

namespace
{
	// Fixture for the tests that build an ErrorWindow in process. Each window gets its dump
	// through the constructor and its message and log through SetText, so no state is shared
	// between tests here.
	class CrashReport : public widgettest::WidgetFixture
	{
	protected:
		void SetUp() override { WidgetFixture::SetUp(); }
	};

	TEST_F(CrashReport, ReportTextIsTheLogWithoutEscapesThenTheNoticeAndTheMessage)
	{
		ErrorWindow window({});
		window.SetText("M", "A");
		EXPECT_EQ(window.GetReportText(), "A\nExecution could not continue.\nM\n");
		// The literal is split because a hex escape takes every hex digit that follows, so an
		// unbroken \x1cD would be read as one number. The code and its letter D vanish, as does
		// the whole [Gold] name, and the bytes 1d, 1e and 1f each become one three-byte box
		// character. The log's own line end plus the one before the notice leave a blank line.
		window.SetText("boom", "x\x1c"
		                       "Dy\x1c[Gold]z\x1d\x1e\x1f\n");
		EXPECT_EQ(window.GetReportText(),
		          "xyz\xE2\x95\x90\xE2\x95\x90\xE2\x95\x90\n\nExecution could not continue.\nboom\n");
		EXPECT_EQ(window.GetWindowTitle().rfind("Fatal Error - Tarvex ", 0), 0u);
	}
	std::string Member(FileSys::FResourceFile *zip, const char *name)
	{
		// A negative index means the archive has no such entry, and the marker text then makes the
		// caller's comparison fail readably.
		const int entry = zip->FindEntry(name);
		if (entry < 0) return "(missing)";
		FileReader reader = zip->GetEntryReader(uint32_t(entry), 0, 1);
		std::string bytes(size_t(reader.GetLength()), 0);
		if (!bytes.empty()) reader.Read(bytes.data(), int64_t(bytes.size()));
		return bytes;
	}

	TEST_F(CrashReport, AMinidumpGivesSaveReportWhosePopupWritesTheDumpAndTheReport)
	{
		EXPECT_NE(ErrorWindow({}).GetRestartButton(), nullptr);
		EXPECT_EQ(ErrorWindow({}).GetSaveReportButton(), nullptr);

		std::vector<uint8_t> dump(70000);
		// The i / 300 term shifts the pattern every 300 bytes, so a repeated or misplaced block
		// shows up: byte 300 is 2100 + 1, which is 53 after the cast.
		for (size_t i = 0; i < dump.size(); i++)
			dump[i] = uint8_t(i * 7 + i / 300);
		ErrorWindow window(dump);
		window.SetText("boom", "line one\n\x1c[Red]line two\n");
		ASSERT_NE(window.GetSaveReportButton(), nullptr);
		EXPECT_EQ(window.GetRestartButton(), nullptr);
		window.GetSaveReportButton()->Click();
		ASSERT_NE(window.GetSavePopup(), nullptr);
		EXPECT_EQ(window.GetSavePopup()->GetFileNameEdit()->GetText(), "CrashReport.zip");

		// The process id keeps test runs that go on at the same time out of each other's folder.
		const std::string folder = testing::TempDir() + "crashreport_" + std::to_string(getpid());
		std::filesystem::create_directories(folder);
		window.GetSavePopup()->GetFileNameEdit()->SetText(folder + "/CrashReport.zip");
		EXPECT_TRUE(window.GetSavePopup()->Save());
		std::unique_ptr<FileSys::FResourceFile> zip(FileSys::FResourceFile::OpenResourceFile(
		    (folder + "/CrashReport.zip").c_str(), false, nullptr, nullptr, nullptr));
		ASSERT_NE(zip, nullptr);
		EXPECT_EQ(Member(zip.get(), "minidump.dmp"), std::string(dump.begin(), dump.end()));
		EXPECT_EQ(Member(zip.get(), "log.txt"), window.GetReportText());

		// The folder "missing" is not created, so the archive cannot be opened for writing and
		// Save has to report it.
		const std::string nowhere = folder + "/missing/CrashReport.zip";
		window.GetSavePopup()->GetFileNameEdit()->SetText(nowhere);
		EXPECT_FALSE(window.GetSavePopup()->Save());
		EXPECT_FALSE(std::filesystem::exists(nowhere)) << "no file for a report that could not be written";
		std::filesystem::remove_all(folder);
	}
} // namespace
