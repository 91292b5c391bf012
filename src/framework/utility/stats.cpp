// Statistics pages and system time (stats.h).
#include "framework/utility/stats.h"

#include <cstdlib>
#include <ctime>
#include <strings.h>

#include "framework/utility/engineerrors.h"
#include "framework/utility/printf.h"
#include "framework/utility/dynarray.h"

namespace
{
	// Plain zero-initialised storage: pages in other units link in during static initialisation.
	constinit FStat *StatList = nullptr;

	// The "setdate" offset in seconds.
	int64_t DateOffset;
} // namespace

// Null until installed. AbortScript calls it first and throws CRecoverableError itself when there
// is no hook or the hook returns.
void (*ScriptAbortHook)(int reason, const char *message);

// ---- pages ----

FStat::FStat(const char *name) : Next(StatList), Name(name)
{
	// New pages go to the head, so Find, ListAll and DrawActive meet the latest constructed page
	// first.
	StatList = this;
}

FStat::~FStat()
{
	// Walks the links rather than the pages, so the head and a later page are unlinked by the same
	// assignment.
	for (FStat **link = &StatList; *link != nullptr; link = &(*link)->Next)
	{
		if (*link == this)
		{
			*link = Next;
			break;
		}
	}
}

double FrameDrawSeconds = 0;

FStat *FStat::First()
{
	return StatList;
}

FStat *FStat::Find(const char *name)
{
	for (FStat *page = StatList; page != nullptr; page = page->Next)
	{
		// Case is ignored, and of two pages with the same name the one constructed last wins.
		if (strcasecmp(page->Name, name) == 0) return page;
	}
	return nullptr;
}

void FStat::ToggleByName(const char *name)
{
	if (FStat *page = Find(name))
	{
		page->ToggleActive();
	}
	else
	{
		Printf("Unknown stat: %s\n", name);
	}
}

void FStat::SetActiveByName(const char *name, bool active)
{
	if (FStat *page = Find(name))
	{
		page->Active = active;
	}
	else
	{
		Printf("Unknown stat: %s\n", name);
	}
}

void FStat::ListAll()
{
	Printf("Available stats:\n");
	for (FStat *page = StatList; page != nullptr; page = page->Next)
	{
		Printf(" %c%s\n", page->Active ? '*' : ' ', page->Name);
	}
}

void FStat::DrawActive(FStatDrawer *drawer)
{
	if (drawer == nullptr) return;
	int scale = drawer->GetTextScale();
	// Keeps the divisions below from dividing by zero.
	if (scale < 1) scale = 1;
	const int lineHeight = drawer->GetFontHeight() + 1;
	const int width = drawer->GetWidth() / scale;
	const int height = drawer->GetHeight() / scale;
	// Pages stack upwards from the bottom edge, y moving up by a page's full height before it is
	// drawn. With height 200 and lineHeight 9, a two-line page is drawn at 182 and a one-line page
	// after it at 173.
	int y = height;
	for (FStat *page = StatList; page != nullptr; page = page->Next)
	{
		if (!page->Active) continue;
		const FString text = page->GetText();
		// An empty page takes up no row.
		if (text.IsEmpty()) continue;
		y -= lineHeight;
		// A final line break opens no line of its own.
		for (size_t i = 0; i + 1 < text.Length(); i++)
		{
			if (text[i] == '\n') y -= lineHeight;
		}
		drawer->DrawText(5 / scale, y, text.GetText(), width, height);
	}
}

void StatCommand(int argc, const char *const *argv)
{
	if (argc == 2)
	{
		FStat::ToggleByName(argv[1]);
		return;
	}
	Printf("Usage: stat <statistics>\n");
	FStat::ListAll();
}

// ---- system time ----

int SystemTime_Now()
{
	const time_t now = time(nullptr);
	if (now == time_t(-1)) return -1;
	// The sum is made in 64 bits and then cut to its low 32, so times past the signed range come
	// out negative.
	return int(uint32_t(uint64_t(int64_t(now) + DateOffset)));
}

namespace
{
	bool IsAllowedConversion(char c)
	{
		static const char allowed[] = "aAbBcCdDeFgGhHIjmMnprRStTuUVwWxXyYzZ";
		// strchr also finds the terminating zero, so without the first test a percent sign at the
		// end of the text would pass.
		return c != 0 && strchr(allowed, c) != nullptr;
	}

	[[noreturn]] void AbortScript(int reason, const char *message)
	{
		if (ScriptAbortHook != nullptr) ScriptAbortHook(reason, message);
		throw CRecoverableError(message);
	}
} // namespace

FString SystemTime_Format(const char *format, int timestamp)
{
	// Doubled percent signs are literal; every other one must begin a whole conversion.
	FString check("a");
	check += format;
	// Makes a doubled percent sign look like an allowed conversion: "5%%" is checked as "a5%a".
	// Only this copy changes; strftime gets the caller's format.
	check.Substitute("%%", "%a");
	const char *text = check.GetText();
	for (const char *p = strchr(text, '%'); p != nullptr; p = strchr(p + 1, '%'))
	{
		if (!IsAllowedConversion(p[1]))
		{
			// An empty piece (the next percent sign or the end) names the percent sign alone.
			const FString bad =
			    (p[1] == 0 || p[1] == '%') ? FString("%") : FString::MakeFormatted("%%%c", p[1]);
			const FString message = FString::MakeFormatted(
			    "'%s' is not a valid format specifier of SystemTime.Format()", bad.GetText());
			AbortScript(7, message.GetText());
		}
	}

	const time_t t = time_t(int32_t(timestamp));
	struct tm local;
	if (localtime_r(&t, &local) == nullptr) return FString();
	char buffer[1024];
	const size_t length = strftime(buffer, sizeof(buffer), format, &local);
	// strftime gives 0 both for an empty result and for one that does not fit the buffer; either
	// way the script gets an empty string.
	if (length == 0) return FString();
	return FString(buffer, length);
}

void GetDateCommand()
{
	const time_t now = time_t(int64_t(time(nullptr)) + DateOffset);
	struct tm local;
	char buffer[1024];
	if (localtime_r(&now, &local) == nullptr ||
	    strftime(buffer, sizeof(buffer), "%H:%M:%S %d-%m-%Y%n", &local) == 0)
	{
		Printf("Error Retrieving Current Date\n");
		return;
	}
	Printf("%s\n", buffer);
}

void SetDateCommand(int argc, const char *const *argv)
{
	static const char usage[] = "setdate HH:MM:SS DD-MM-YYYY: Set the current date\n";
	if (argc != 3)
	{
		Printf("%s", usage);
		return;
	}
	// The real clock, without DateOffset, so a second setdate replaces the earlier offset instead
	// of adding to it.
	const time_t real = time(nullptr);
	struct tm current;
	if (real == time_t(-1) || localtime_r(&real, &current) == nullptr)
	{
		Printf("Unable to set the date\n");
		return;
	}

	TDynArray<FString> clock = FString(argv[1]).Split(":", 1);
	TDynArray<FString> date = FString(argv[2]).Split("-", 1);
	if (clock.Size() != 3 || date.Size() != 3)
	{
		Printf("%s", usage);
		return;
	}
	const FString *pieces[6] = {&clock[0], &clock[1], &clock[2], &date[0], &date[1], &date[2]};
	static const char *const invalid[6] = {"Invalid hour\n", "Invalid minutes\n", "Invalid seconds\n",
	                                       "Invalid day\n",  "Invalid month\n",   "Invalid year\n"};
	long values[6];
	for (int i = 0; i < 6; i++)
	{
		// IsIntegerText follows the same base rules as the conversion: a leading 0 means octal.
		if (!pieces[i]->IsIntegerText())
		{
			Printf("%s", invalid[i]);
			return;
		}
		values[i] = strtol(pieces[i]->GetText(), nullptr, 0);
	}

	// Starts from the current time to take over its daylight-saving flag, which mktime reads.
	struct tm wantedTime = current;
	wantedTime.tm_hour = int(values[0]);
	wantedTime.tm_min = int(values[1]);
	wantedTime.tm_sec = int(values[2]);
	wantedTime.tm_mday = int(values[3]);
	// struct tm counts months from 0 and years from 1900: month 12 is stored as 11, year 2024 as
	// 124. Values out of range are not refused here; mktime carries them over, so 32 January
	// becomes 1 February.
	wantedTime.tm_mon = int(values[4] - 1);
	wantedTime.tm_year = int(values[5] - 1900);
	struct tm nowTime = current;
	const time_t wanted = mktime(&wantedTime);
	const time_t now = mktime(&nowTime);
	if (wanted == time_t(-1) || now == time_t(-1))
	{
		Printf("Unable to set the date\n");
		return;
	}

	int64_t offset = int64_t(wanted) - int64_t(now);
	// The daylight-saving flag was the current one; when the wanted date lies on the other side
	// of a change, the shown hour is off by one.
	const time_t shifted = time_t(int64_t(real) + offset);
	struct tm shown;
	if (localtime_r(&shifted, &shown) != nullptr)
	{
		const long a = shown.tm_hour;
		const long h = values[0];
		// The shown hour is one behind the wanted one. The second test covers midnight: wanted 0,
		// shown 23.
		if (h == a + 1 || a - h == 23)
		{
			offset += 3600;
		}
		else if (a - h == 1 || h == a + 23)
		{
			// The opposite case, one hour ahead: wanted 12 and shown 13, or wanted 23 and shown 0.
			offset -= 3600;
		}
	}
	// Stored only here, so a command that fails any check above leaves the earlier offset in
	// force.
	DateOffset = offset;
}
