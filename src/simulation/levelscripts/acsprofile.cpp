// The ACS diagnostics: `acsprofile`, the instruction-count profiles of every script and function
// of the level's modules, and the "ACS" statistics page with the time the last tic's scripts took.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <vector>

#include "framework/console/dispatch.h"
#include "framework/utility/printf.h"
#include "framework/utility/stats.h"
#include "simulation/levelscripts/acsmodule.h"
#include "simulation/levelscripts/acsscript.h"
#include "simulation/records/levellocals.h"

namespace
{
	// Builds one row per script and per locally defined function, each pointing at the live
	// counter inside its module, so the command can reset counters through the rows as well as
	// sort and print them. Index selects an entry of the module's Scripts or Functions, and the
	// flag given to PrintTable says which. The rows hold raw pointers into module vectors and live
	// only as long as one run of the command. The statistics page is separate and shows just the
	// time measured by the script thinker.
	struct FProfileRow
	{
		ACSProfileCounter *Counter;
		FACSModule *Module;
		int Index;
	};

	enum EColumn
	{
		Column_Total,
		Column_Min,
		Column_Max,
		Column_Avg,
		Column_Runs,
	};

	// Gives the sort key for a column. An entry that never ran has MinInstr 0xFFFFFFFF, which
	// becomes -1 here and so sorts below every minimum from 0 up.
	int32_t ColumnValue(const ACSProfileCounter &c, int column)
	{
		switch (column)
		{
		case Column_Min:
			return int32_t(c.MinInstr);
		case Column_Max:
			return int32_t(c.MaxInstr);
		case Column_Avg:
			// The division truncates: 7 instructions in 2 runs average 3. The test keeps an entry
			// without runs from dividing by zero.
			return int32_t(c.NumRuns != 0 ? c.TotalInstr / c.NumRuns : 0);
		case Column_Runs:
			return int32_t(c.NumRuns);
		default:
			return int32_t(uint32_t(c.TotalInstr));
		}
	}

	void PrintTable(std::vector<FProfileRow> &rows, long long limit, int column, const char *kind,
	                bool functions)
	{
		if (rows.empty()) return;
		// Stable, so rows with equal values stay in module and index order.
		std::stable_sort(rows.begin(), rows.end(),
		                 [column](const FProfileRow &a, const FProfileRow &b)
		                 { return ColumnValue(*a.Counter, column) > ColumnValue(*b.Counter, column); });
		size_t count = rows.size();
		if (limit <= 0)
			Printf("\034IAll %ss:\n", kind);
		else
		{
			Printf("\034ITop %lld %ss:\n", limit, kind);
			// The limit is applied before rows without runs are skipped: if only 4 scripts have
			// run, a top 10 by total prints 4 lines.
			count = std::min<size_t>(count, size_t(limit));
		}
		Printf("\034KModule       %-20s      Total    Runs     Avg     Min     Max\n", kind);
		Printf("\034K------------ -------------------- ---------- ------- ------- ------- -------\n");
		for (size_t i = 0; i < count; i++)
		{
			const FProfileRow &row = rows[i];
			const ACSProfileCounter &c = *row.Counter;
			if (c.NumRuns == 0) continue;
			FString name;
			if (functions)
			{
				const char *fname = row.Module->FunctionName(row.Index);
				name = fname != nullptr ? FString(fname) : FString::MakeFormatted("Function %d", row.Index);
			}
			else
			{
				name = ScriptDisplayName(row.Module->Scripts[row.Index].Number);
				// "script 12" becomes "12", as the table heading already says script; a named
				// script begins with a quote and keeps its whole name.
				if (strncmp(name.GetText(), "script ", 7) == 0) name = name.Mid(7);
			}
			Printf("%-12.12s %-20.20s%11llu%8u%8u%8u%8u\n", row.Module->ModuleName, name.GetText(),
			       (unsigned long long)c.TotalInstr, c.NumRuns,
			       uint32_t(c.NumRuns != 0 ? c.TotalInstr / c.NumRuns : 0), c.MinInstr, c.MaxInstr);
		}
	}

	class Stat_ACS : public FStat
	{
	public:
		Stat_ACS() : FStat("ACS") {}
		FString GetText() override
		{
			return FString::MakeFormatted("ACS time: %f ms", ACS_TicSeconds * 1000);
		}
	};
	Stat_ACS StatACS;
} // namespace

CCMD(acsprofile)
{
	FLevelLocals *level = CurrentLevel;
	if (level == nullptr) return;
	Printf("ACS profile for %s\n", level->MapName.GetText());
	std::vector<FProfileRow> scripts, functions;
	if (FACSModuleSet *modules = ACS_FindLevelModules(level))
		for (unsigned m = 0; m < modules->ModuleCount(); m++)
		{
			FACSModule *module = modules->GetModule(m);
			for (size_t i = 0; i < module->Scripts.size(); i++)
				scripts.push_back({&module->Scripts[i].Profile, module, int(i)});
			// ImportIndex 0 means defined here, so a function imported by other modules is listed
			// only under its own.
			for (size_t i = 0; i < module->Functions.size() && i < module->FunctionCounters.size(); i++)
				if (module->Functions[i].ImportIndex == 0)
					functions.push_back({&module->FunctionCounters[i], module, int(i)});
		}
	// Recognized only as the first argument; further along, "clear" is an unknown option.
	if (argv.argc() > 1 && strcasecmp(argv[1], "clear") == 0)
	{
		for (auto *rows : {&scripts, &functions})
			for (FProfileRow &row : *rows)
				*row.Counter = ACSProfileCounter();
		return;
	}
	long long limit = 10;
	int column = Column_Total;
	static const struct
	{
		const char *Name;
		size_t Shortest;
	} columns[] = {{"total", 1}, {"min", 2}, {"max", 2}, {"avg", 1}, {"runs", 1}};
	for (int i = 1; i < argv.argc(); i++)
	{
		const char *arg = argv[i];
		if ((arg[0] >= '0' && arg[0] <= '9') || (arg[0] == '-' && arg[1] >= '0' && arg[1] <= '9'))
		{
			// Base 0 lets 0x10 mean 16. Zero or a negative number makes PrintTable show all rows.
			limit = strtoll(arg, nullptr, 0);
			continue;
		}
		const size_t length = strlen(arg);
		int found = -1;
		// Accepts abbreviations: "t" is total and "mi" is min, but "m" is too short to tell min
		// from max. The index found is used as an EColumn value, so the table must keep the enum's
		// order.
		for (int c = 0; c < 5 && found < 0; c++)
			if (length >= columns[c].Shortest && length <= strlen(columns[c].Name) &&
			    strncasecmp(arg, columns[c].Name, length) == 0)
				found = c;
		if (found < 0)
		{
			Printf("Unknown option '%s'\n", arg);
			Printf("acsprofile clear : Reset profiling information\n");
			Printf("acsprofile [total|min|max|avg|runs] [<limit>]\n");
			return;
		}
		column = found;
	}
	PrintTable(scripts, limit, column, "script", false);
	PrintTable(functions, limit, column, "function", true);
}
