// System services of the platform layer. A fatal error goes to standard error and, with a
// display, to kdialog, GTK's window or SDL's message box, the first of them there is.
// Nothing in this file hands text to a shell: helper programs are spawned with their arguments
// as given.
#include "framework/platform/system.h"

#include <SDL.h>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <linux/perf_event.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include "framework/platform/gtkmessagewindow.h"
#include "framework/platform/window.h"
#include "framework/launcher/launcherwindow.h"
#include "framework/console/console.h"
#include "framework/console/cvars.h"
#include "framework/console/output.h"
#include "framework/utility/files.h"
#include "framework/console/terminalservice.h"
#include "framework/utility/paths.h"
#include "framework/utility/printf.h"
#include "framework/utility/services/fontservice.h"
#include "framework/utility/services/gamesessionservice.h"
#include "framework/utility/startupscreen.h"
#include "framework/utility/version.h"

extern char **environ;

CVAR(Bool, con_printansi, true, CVF_Archive | CVF_GlobalConfig,
     "translate text colours into ANSI colour sequences on a terminal");
CVAR(Bool, con_4bitansi, false, CVF_Archive | CVF_GlobalConfig,
     "use the 16 basic ANSI colours instead of 24-bit colour");

int StatusPosition;
int StatusMaximum;

namespace
{

	FString ClipboardText;
	FString SelectionText;

	// Starts `argv[0]` (searched on PATH) with the arguments exactly as given, its standard output
	// on outFd when that is not negative; the child's id, or -1.
	pid_t SpawnProgram(const char *const *argv, int outFd = -1)
	{
		posix_spawn_file_actions_t actions;
		posix_spawn_file_actions_init(&actions);
		if (outFd >= 0)
		{
			posix_spawn_file_actions_adddup2(&actions, outFd, STDOUT_FILENO);
		}
		pid_t pid;
		const int rc =
		    posix_spawnp(&pid, argv[0], &actions, nullptr, const_cast<char *const *>(argv), environ);
		posix_spawn_file_actions_destroy(&actions);
		return rc == 0 ? pid : -1;
	}

	bool StdoutIsTerminal()
	{
		return isatty(STDOUT_FILENO) == 1;
	}

	bool TerminalSize(int &rows, int &columns)
	{
		winsize size = {};
		if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0)
		{
			return false;
		}
		rows = size.ws_row;
		columns = size.ws_col;
		return true;
	}

	bool BoolCVarValue(FBoolCVar *var, bool fallback)
	{
		return var != nullptr ? bool(*var) : fallback;
	}

	// Without the font layer a colour code is read past and names nothing.
	// Undoes one shell word of an os-release value: double quotes with their backslash escapes,
	// single quotes, and bare characters with backslash escapes. Stops at an unquoted blank or '#'.
	FString UnquoteShellWord(const char *p, const char *end)
	{
		FString out;
		while (p < end)
		{
			char c = *p;
			if (c == '"')
			{
				p++;
				while (p < end && *p != '"')
				{
					if (*p == '\\' && p + 1 < end && strchr("\"\\$`", p[1]) != nullptr)
					{
						p++;
					}
					out += *p++;
				}
				if (p < end) p++;
			}
			else if (c == '\'')
			{
				p++;
				while (p < end && *p != '\'')
				{
					out += *p++;
				}
				if (p < end) p++;
			}
			else if (c == ' ' || c == '\t' || c == '#')
			{
				break;
			}
			else if (c == '\\' && p + 1 < end)
			{
				out += p[1];
				p += 2;
			}
			else
			{
				out += c;
				p++;
			}
		}
		return out;
	}

} // namespace

// ---- operating-system line ----

FString I_ParseOSRelease(const char *text)
{
	FString name;
	if (text == nullptr) return name;
	const char *p = text;
	while (*p != 0)
	{
		const char *lineEnd = strchr(p, '\n');
		if (lineEnd == nullptr) lineEnd = p + strlen(p);
		const char *q = p;
		while (q < lineEnd && (*q == ' ' || *q == '\t'))
			q++;
		static const char key[] = "PRETTY_NAME=";
		if (size_t(lineEnd - q) >= sizeof(key) - 1 && strncmp(q, key, sizeof(key) - 1) == 0)
		{
			// Later assignments win, as they would when the file is sourced.
			name = UnquoteShellWord(q + sizeof(key) - 1, lineEnd);
		}
		p = *lineEnd != 0 ? lineEnd + 1 : lineEnd;
	}
	return name;
}

FString I_DescribeOS(const char *const *releaseFiles, int count)
{
	FString description;
	for (int i = 0; i < count; i++)
	{
		if (!FileExists(releaseFiles[i])) continue;
		FILE *file = fopen(releaseFiles[i], "r");
		if (file != nullptr)
		{
			FString text;
			char buffer[4096];
			size_t got;
			// An os-release file is a few hundred bytes; a huge one is not read whole.
			while (text.Length() < 65536 && (got = fread(buffer, 1, sizeof(buffer), file)) > 0)
			{
				text += FString(buffer, got);
			}
			fclose(file);
			description = I_ParseOSRelease(text.GetText());
		}
		break;
	}
	utsname info;
	if (uname(&info) == 0)
	{
		if (!description.IsEmpty()) description += ", ";
		description.AppendFormat("%s %s on %s", info.sysname, info.release, info.machine);
	}
	return description;
}

FString WindowTitle;

void I_SetWindowTitle(const char *title)
{
	if (title != nullptr)
		WindowTitle = title;
	else
		WindowTitle = I_DefaultWindowTitle();
	if (Window != nullptr) SDL_SetWindowTitle(Window, WindowTitle.GetText());
}

void I_DetectOS()
{
	static const char *const files[] = {"/etc/os-release", "/usr/lib/os-release"};
	FString description = I_DescribeOS(files, 2);
	if (!description.IsEmpty())
	{
		Printf("OS: %s\n", description.GetText());
	}
}

// ---- fatal errors and helper programs ----

bool I_ProgramExists(const char *name)
{
	if (name == nullptr || *name == 0) return false;
	auto runnable = [](const char *path)
	{
		struct stat info;
		return stat(path, &info) == 0 && S_ISREG(info.st_mode) && access(path, X_OK) == 0;
	};
	if (strchr(name, '/') != nullptr) return runnable(name);
	const char *path = getenv("PATH");
	if (path == nullptr) return false;
	for (const char *p = path;;)
	{
		const char *end = strchr(p, ':');
		size_t len = end != nullptr ? size_t(end - p) : strlen(p);
		FString candidate = len > 0 ? FString(p, len) : FString(".");
		candidate += "/";
		candidate += name;
		if (runnable(candidate.GetText())) return true;
		if (end == nullptr) break;
		p = end + 1;
	}
	return false;
}

void I_ShowFatalError(const char *message)
{
	if (message == nullptr) message = "";
	// Standard error always gets the text, so a log or a terminal keeps it whether or not a
	// dialog shows it too.
	fprintf(stderr, "\n%s\n", message);
	fflush(stderr);
	// The game window goes before the message shows, so that nothing sits over it.
	if (SDL_WasInit(SDL_INIT_VIDEO) != 0) SDL_QuitSubSystem(SDL_INIT_VIDEO);
	Window = nullptr;
	FString title;
	title.Format("Tarvex %s", GetVersionString());
	if (I_ProgramExists("kdialog"))
	{
		const char *argv[] = {"kdialog", "--title", title.GetText(), "--msgbox", message, nullptr};
		SpawnProgram(argv);
		return;
	}
	// Without a display there is nobody to show a box to: standard error has the text.
	if (!I_DisplayAvailable()) return;
	if (I_LoadGtk())
	{
		I_ShowGtkFatalError(message);
		return;
	}
	if (SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title.GetText(), message, nullptr) != 0)
		printf("\n%s\n", message);
}

// ---- cycle timer ----

void I_CalibrateCPUTimer()
{
	CycleTimerAvailable = false;
	SecondsPerCycle = 0;
	MillisecondsPerCycle = 0;

	perf_event_attr attr;
	memset(&attr, 0, sizeof(attr));
	attr.size = sizeof(attr);
	attr.type = PERF_TYPE_HARDWARE;
	attr.config = PERF_COUNT_HW_INSTRUCTIONS;
	attr.disabled = 1;
	attr.exclude_kernel = 1;
	attr.exclude_hv = 1;
	int fd = int(syscall(SYS_perf_event_open, &attr, 0, -1, -1, 0));
	if (fd < 0) return;

	void *page = mmap(nullptr, 4096, PROT_READ, MAP_SHARED, fd, 0);
	if (page != MAP_FAILED)
	{
		auto *info = static_cast<const perf_event_mmap_page *>(page);
		if ((info->capabilities & 8) != 0 && info->time_mult != 0)
		{
			double speed = double(uint64_t(1000) << info->time_shift) / double(info->time_mult);
			SecondsPerCycle = 0.000001 / speed;
			MillisecondsPerCycle = SecondsPerCycle * 1000.0;
			CycleTimerAvailable = true;
			if (!GameSessionService->StartupMessagesSuppressed())
			{
				Printf("CPU speed: %.0f MHz\n", speed);
			}
		}
	}
	close(fd);
}

// ---- terminal output ----

FString I_AnsiColorSequence(uint32_t rgb, bool fourBit)
{
	unsigned red = (rgb >> 16) & 0xff, green = (rgb >> 8) & 0xff, blue = rgb & 0xff;
	FString out;
	if (!fourBit)
	{
		out.Format("\033[38;2;%u;%u;%um", red, green, blue);
		return out;
	}
	double r = red / 255.0, g = green / 255.0, b = blue / 255.0;
	double high = std::max(r, std::max(g, b)), low = std::min(r, std::min(g, b));
	double delta = high - low;
	double value = high;
	double saturation = high > 0 ? delta / high : 0;
	unsigned code;
	if (saturation == 0)
	{
		code = value < 0.33 ? 90 : value < 0.9 ? 37 : 97;
	}
	else
	{
		double hue;
		if (high == r)
			hue = 60.0 * std::fmod((g - b) / delta, 6.0);
		else if (high == g)
			hue = 60.0 * ((b - r) / delta + 2.0);
		else
			hue = 60.0 * ((r - g) / delta + 4.0);
		if (hue < 0) hue += 360.0;
		// Back to RGB at full saturation and value: the components at 1 are the basic colour.
		double x = 1.0 - std::fabs(std::fmod(hue / 60.0, 2.0) - 1.0);
		double rr = 0, gg = 0, bb = 0;
		switch (int(hue / 60.0) % 6)
		{
		case 0:
			rr = 1;
			gg = x;
			break;
		case 1:
			rr = x;
			gg = 1;
			break;
		case 2:
			gg = 1;
			bb = x;
			break;
		case 3:
			gg = x;
			bb = 1;
			break;
		case 4:
			rr = x;
			bb = 1;
			break;
		default:
			rr = 1;
			bb = x;
			break;
		}
		code = unsigned(rr == 1) | unsigned(gg == 1) << 1 | unsigned(bb == 1) << 2;
		code += value > 0.6 ? 90 : 30;
	}
	out.Format("\033[%um", code);
	return out;
}

FString I_FormatTerminalText(const char *text, bool colors, bool fourBit)
{
	FString out;
	if (text == nullptr) return out;
	const uint8_t *p = reinterpret_cast<const uint8_t *>(text);
	while (*p != 0)
	{
		uint8_t c = *p++;
		if (c == 0x1C && colors)
		{
			int range = FontService->ParseColorEscape(p);
			if (range >= 0)
			{
				out += I_AnsiColorSequence(FontService->ColorRangeRGB(range), fourBit);
			}
		}
		else if (c == 0x1C || c == 29 || c == 30 || c == 31)
		{
			if (*p == 0) break;
			if (c == 0x1C && *p == '[')
			{
				// A colour given by name goes whole, as the log drops it: only its escape byte and
				// the bracket would leave "Red]" in front of the text.
				const char *end = strchr(reinterpret_cast<const char *>(p), ']');
				p = end != nullptr ? reinterpret_cast<const uint8_t *>(end) + 1
				                   : p + strlen(reinterpret_cast<const char *>(p));
			}
			else
			{
				p++;
			}
		}
		else if (const int control = C_TerminalControlLength(reinterpret_cast<const char *>(p - 1)))
		{
			p += control - 1;
		}
		else
		{
			out += char(c);
		}
	}
	return out;
}

void I_PrintToTerminal(const char *text)
{
	bool terminal = StdoutIsTerminal();
	FString out = I_FormatTerminalText(text, terminal && BoolCVarValue(con_printansi, true),
	                                   BoolCVarValue(con_4bitansi, false));
	if (StartupScreen != nullptr)
	{
		I_ClearStatusLine();
	}
	fputs(out.GetText(), stdout);
	if (terminal)
	{
		fputs("\033[0m", stdout);
		if (StartupScreen != nullptr)
		{
			I_DrawStatusBar(StatusPosition, StatusMaximum);
		}
	}
	fflush(stdout);
}

void I_ClearStatusLine()
{
	if (!StdoutIsTerminal()) return;
	int rows, columns;
	if (!TerminalSize(rows, columns)) return;
	printf("\0337\033[%d;%dH\033[0J\0338", rows, 0);
	fflush(stdout);
}

FString I_FormatStatusBar(int rows, int columns, int position, int maximum)
{
	FString out;
	int width = std::min(columns, 512);
	// A terminal that reports no columns has no room for a bar.
	if (width < 1) return out;
	double fraction = maximum != 0 ? double(position) / double(maximum) : 0.0;
	if (!(fraction >= 0)) fraction = 0; // also a NaN
	if (fraction > 1) fraction = 1;
	int filled = std::clamp(int(width * fraction), 0, width - 1);
	FString bar;
	for (int i = 0; i < width - 1; i++)
	{
		bar += i < filled ? '=' : '.';
	}
	out.Format("\0337\033[%d;%dH\033[2K[%s\033[%d;%dH]\0338", rows, 0, bar.GetText(), rows, width);
	return out;
}

void I_DrawStatusBar(int position, int maximum)
{
	I_ClearStatusLine();
	int rows = 0, columns = 0;
	if (TerminalSize(rows, columns))
	{
		FString out = I_FormatStatusBar(rows, columns, position, maximum);
		fputs(out.GetText(), stdout);
		fflush(stdout);
	}
	StatusPosition = position;
	StatusMaximum = maximum;
}

void I_UpdateStatusBar(int position, int maximum)
{
	if (StdoutIsTerminal())
	{
		I_DrawStatusBar(position, maximum);
	}
}

// ---- clipboard, working directory, random seed ----

// While a window runs the system's clipboard and primary selection hold the text; without one it
// is kept in the process.
void I_PutInClipboard(const char *text)
{
	ClipboardText = text != nullptr ? text : "";
	if (I_VideoRunning()) SDL_SetClipboardText(ClipboardText.GetText());
}

namespace
{
	FString SystemText(char *text, const FString &fallback)
	{
		if (text == nullptr) return fallback;
		FString result = text;
		SDL_free(text);
		return result;
	}
} // namespace

FString I_GetFromClipboard()
{
	if (!I_VideoRunning()) return ClipboardText;
	return SystemText(SDL_HasClipboardText() ? SDL_GetClipboardText() : nullptr, FString());
}

void I_PutInPrimarySelection(const char *text)
{
	SelectionText = text != nullptr ? text : "";
	if (I_VideoRunning()) SDL_SetPrimarySelectionText(SelectionText.GetText());
}

FString I_GetFromPrimarySelection()
{
	if (!I_VideoRunning()) return SelectionText;
	return SystemText(SDL_HasPrimarySelectionText() ? SDL_GetPrimarySelectionText() : nullptr, FString());
}

void I_InstallClipboard()
{
	ConsoleGameHooks.GetClipboard = [](bool selection)
	{ return selection ? I_GetFromPrimarySelection() : I_GetFromClipboard(); };
	ConsoleGameHooks.PutClipboard = [](const char *text, bool selection)
	{
		if (selection)
			I_PutInPrimarySelection(text);
		else
			I_PutInClipboard(text);
	};
}

FString I_GetCWD()
{
	char *dir = getcwd(nullptr, 0);
	if (dir == nullptr) return FString();
	FString result = dir;
	free(dir);
	return result;
}

bool I_ChangeDirectory(const char *path)
{
	return path != nullptr && chdir(path) == 0;
}

uint32_t I_MakeRandomSeed()
{
	uint32_t seed = uint32_t(time(nullptr));
	int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
	if (fd < 0) fd = open("/dev/random", O_RDONLY | O_CLOEXEC);
	if (fd >= 0)
	{
		uint32_t bytes;
		if (read(fd, &bytes, sizeof(bytes)) == ssize_t(sizeof(bytes)))
		{
			seed = bytes;
		}
		close(fd);
	}
	return seed;
}

// ---- folders, configuration failures, the launcher ----

void I_OpenShellFolder(const char *path)
{
	FBaseCVar *longMessages = FindConsoleVariable("longsavemessages");
	bool verbose = longMessages != nullptr && longMessages->GetValueAs(CVAR_Bool).Bool != 0;
	FString previous = I_GetCWD();
	if (path == nullptr || chdir(path) != 0)
	{
		if (verbose)
			Printf("Unable to open directory '%s\n", path != nullptr ? path : "");
		else
			Printf("Unable to open requested directory\n");
		return;
	}
	// The opener gets the resolved folder as one argument; we go straight back to where we were.
	FString folder = I_GetCWD();
	if (!previous.IsEmpty() && chdir(previous.GetText()) != 0)
	{
		perror("chdir");
	}
	if (verbose) Printf("Opening folder: %s\n", path);
	const char *argv[] = {"xdg-open", !folder.IsEmpty() ? folder.GetText() : path, nullptr};
	I_RunProgram(argv, -1);
}

int I_RunProgram(const char *const *argv, int outFd)
{
	const pid_t pid = SpawnProgram(argv, outFd);
	if (pid < 0) return -1;
	int status = 0;
	while (waitpid(pid, &status, 0) < 0 && errno == EINTR)
	{
	}
	return status;
}

bool I_ReportConfigSaveFailure(const char *path)
{
	printf("The config file %s could not be saved:\n%s\n", path != nullptr ? path : "", strerror(errno));
	return false;
}

int I_PickGame(WadStuff *wads, int count, bool showWindow, int defaultIndex, int *autoloadFlags,
               FString *extraArgs)
{
	// There is no launcher window without a window system: the default choice stands.
	if (!showWindow || !I_DisplayAvailable() || count < 1) return defaultIndex;
	return LauncherWindow::ExecModal(wads, count, defaultIndex, autoloadFlags, extraArgs);
}

namespace
{
	class FPlatformTerminal final : public FTerminalService
	{
	public:
		void Print(const char *text) override { I_PrintToTerminal(text); }
	} PlatformTerminal;
} // namespace

void I_InstallTerminalWriter()
{
	TerminalService.Install(&PlatformTerminal);
}
