// The crash-report window in process, under SDL's dummy video driver: the report text that goes
// to the clipboard, without the log's colour escapes and with the box-drawing characters.
#include "launcher/errorwindow.h"

#include "widgets/core/widgetresources.h"
#include "widgets/core/widgetstyle.h"

#include <gtest/gtest.h>

#include "widgetfixture.h"

#include <cstdlib>
#include <stdexcept>

namespace
{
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
		window.SetText("boom", "x\x1c"
		                       "Dy\x1c[Gold]z\x1d\x1e\x1f\n");
		EXPECT_EQ(window.GetReportText(),
		          "xyz\xE2\x95\x90\xE2\x95\x90\xE2\x95\x90\n\nExecution could not continue.\nboom\n");
		EXPECT_EQ(window.GetWindowTitle().rfind("Fatal Error - Tarvex ", 0), 0u);
	}
} // namespace
