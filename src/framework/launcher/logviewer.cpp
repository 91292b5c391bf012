// The log view: each log line becomes a text flow whose runs change colour at the engine's text
// colour escapes (the normal and bold ones named here, the others read through the font service;
// without one every other escape names no colour). The three box-drawing control characters show
// as U+2550.
#include "framework/launcher/logviewer.h"

#include "framework/utility/services/fontservice.h"
#include "framework/utility/utf8.h"
#include "widgets/controls/scrollbar.h"
#include "widgets/core/canvas.h"
#include "widgets/core/image.h"

#include <algorithm>
#include <cmath>

// Turns a log and an error message into coloured text lines and draws them from the bottom of the
// view upwards. SetText builds one layout per log line, appends the notice and the message, and
// scrolls to the end. The scrollbar holds the only scroll state: its position is the index of the
// line at the bottom edge, and the wheel, the keys and the bar itself all change it and ask for a
// repaint.
LogViewer::LogViewer(Widget *parent) : Widget(parent)
{
	largefont = Font::Create("Poppins", 16);
	smallfont = Font::Create("Poppins", 12);
	SetNoncontentSizes(8.0, 8.0, 3.0, 8.0);
	scrollbar = new Scrollbar(this);
	scrollbar->OnScroll = [this] { Update(); };
}

double LogViewer::GetScrollPosition() const
{
	return scrollbar->GetPosition();
}

namespace
{
	constexpr int NormalRange = 11, BoldRange = 10;
} // namespace

TextFlowLayout LogViewer::CreateLineLayout(const std::string &line)
{
	TextFlowLayout layout;
	Colorf color{1, 1, 1, 1};
	std::string run;
	const char *pos = line.c_str();
	for (;;)
	{
		const int c = DecodeNextChar(&pos);
		// The decoder gives 0 at the terminator, so a null character inside the line ends it too.
		if (c == 0) break;
		if (c == 28)
		{
			const uint8_t *code = reinterpret_cast<const uint8_t *>(pos);
			// The log's normal and bold escapes name the untranslated and the yellow range here,
			// not the console's message colours that the font service gives them.
			int range;
			if (*code == '-' || *code == '+')
				range = *code++ == '-' ? NormalRange : BoldRange;
			else
				range = FontService->ParseColorEscape(code);
			pos = reinterpret_cast<const char *>(code);
			// An escape that names no colour is dropped and the current run goes on in its old
			// colour.
			if (range == -1) continue;
			if (!run.empty())
			{
				// The text gathered so far belongs to the old colour, so it is added before color
				// changes.
				layout.AddText(run, smallfont, color, -1);
				run.clear();
			}
			const uint32_t rgb = FontService->ColorRangeRGB(range);
			// Splits 0xRRGGBB into parts from 0 to 1: 0xFF8000 gives 1.0, about 0.502 and 0.
			color = {((rgb >> 16) & 0xFF) / 255.0f, ((rgb >> 8) & 0xFF) / 255.0f, (rgb & 0xFF) / 255.0f,
			         1.0f};
		}
		else if (c == 29 || c == 30 || c == 31)
		{
			run += CodepointToUTF8(0x2550);
		}
		else
		{
			run += CodepointToUTF8(c);
		}
	}
	// The added space means that even an empty line has some text in its layout.
	run += " ";
	layout.AddText(run, smallfont, color, -1);
	return layout;
}

void LogViewer::SetText(const std::string &message, const std::string &log)
{
	lines.clear();
	size_t start = 0;
	for (;;)
	{
		const size_t end = log.find('\n', start);
		// The text after the last line break is a line too, even when empty. "a\nb" gives two log
		// lines, and with the blank line, notice and message below that makes five.
		lines.push_back(
		    CreateLineLayout(log.substr(start, end == std::string::npos ? std::string::npos : end - start)));
		if (end == std::string::npos) break;
		start = end + 1;
	}
	lines.push_back(CreateLineLayout(""));
	TextFlowLayout stopped;
	stopped.AddText("Execution could not continue.", largefont, {1, 170 / 255.0f, 170 / 255.0f, 1}, -1);
	lines.push_back(std::move(stopped));
	TextFlowLayout text;
	text.AddText(message, largefont, {1, 1, 170 / 255.0f, 1}, -1);
	lines.push_back(std::move(text));

	scrollbar->SetRanges(0.0, double(lines.size()), 1.0, 100.0);
	// Puts the last line, the error message, at the bottom edge: with five lines the position is
	// 4.
	scrollbar->SetPosition(double(lines.size()) - 1.0);
	Update();
}

void LogViewer::ScrollUp(int count)
{
	scrollbar->SetPosition(std::max(0.0, scrollbar->GetPosition() - count));
	Update();
}

void LogViewer::ScrollDown(int count)
{
	scrollbar->SetPosition(std::min(scrollbar->GetMax(), scrollbar->GetPosition() + count));
	Update();
}

void LogViewer::OnPaintFrame(Canvas *canvas)
{
	const Rect frame = GetFrameGeometry();
	canvas->FillRect({0, 0, frame.width, frame.height}, {38 / 255.0f, 38 / 255.0f, 38 / 255.0f, 1});
}

void LogViewer::OnPaint(Canvas *canvas)
{
	const double textWidth = GetWidth() - scrollbar->GetFrameGeometry().width;
	double y = GetHeight();
	// Position 4 means that five lines may be drawn, the last having index 4. Rounding handles
	// fractional positions, and the limit covers a position at the bar's maximum, which is one
	// past the last index.
	size_t n = std::min(lines.size(), size_t(std::max(0.0, std::round(scrollbar->GetPosition() + 1.0))));
	while (n > 0 && y > 0.0)
	{
		n--;
		TextFlowLayout &line = lines[n];
		// The height depends on how the text wraps at this width, so each line is laid out before
		// its top can be worked out from y.
		line.Layout(canvas, textWidth);
		const double height = line.GetSize().height;
		line.SetPosition({0, y - height});
		line.Draw(canvas);
		// Going upwards, the loop ends once the top edge is reached, so lines further up are not
		// laid out at all.
		y -= height;
	}
}

bool LogViewer::OnMouseWheel(const Point &, KeyCode key)
{
	if (key == KeyWheelUp)
		ScrollUp(4);
	else if (key == KeyWheelDown)
		ScrollDown(4);
	return true;
}

void LogViewer::OnKeyDown(KeyCode key)
{
	switch (key)
	{
	case 33:
		ScrollUp(20);
		break;
	case 34:
		ScrollDown(20);
		break;
	case 35:
		scrollbar->SetPosition(scrollbar->GetMax());
		Update();
		break;
	case 36:
		scrollbar->SetPosition(0.0);
		Update();
		break;
	case 38:
		ScrollUp(4);
		break;
	case 40:
		ScrollDown(4);
		break;
	default:
		break;
	}
}

void LogViewer::OnGeometryChanged()
{
	scrollbar->SetFrameGeometry({GetWidth() - 16.0, 0.0, 16.0, GetHeight()});
}
