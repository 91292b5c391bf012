// The FraggleScript global script: built-in variables, one function per line special, and the
// built-in functions with the core ones (control flow, waits, script starts, text, arithmetic,
// conversions, game queries). Actor, player and world functions are fsgamefunctions.cpp.
#include <cstring>

#include "framework/console/cvars.h"
#include "framework/scriptruntime/objects/collector.h"
#include "framework/utility/detmath.h"
#include "framework/utility/random.h"
#include "framework/utility/printf.h"
#include "simulation/gamesound/soundstarts.h"
#include "framework/utility/services/statusbarservice.h"
#include "simulation/gamedata/mapinfo/skills.h"
#include "simulation/levelscripts/fsbuiltins.h"
#include "simulation/records/actor.h"
#include "simulation/records/gameglobals.h"
#include "simulation/records/levelflowservice.h"
#include "simulation/records/levellocals.h"
#include "simulation/records/linespecialnames.h"

// Gives the global script its built-in names and holds the handlers behind the core ones.
// FS_RegisterBuiltins binds variables to engine fields, adds the line specials, then the table of
// core functions, and hands over to FS_RegisterGameFunctions. A handler reads its arguments from
// the interpreter and answers by setting Result, moving Cursor or raising Terminated. Bad input
// goes to FS_Error, which is relied on not to return: code after it uses the very value just
// tested.
FNamedRNG pr_script("FScript");

// Call this before reading Args[minimum - 1]; surplus arguments are let through.
void FS_CheckArgs(FFsInterpreter &fs, int minimum)
{
	if (fs.ArgCount < minimum) FS_Error("Insufficient parameters for '%s'\n", fs.FuncName.GetText());
}

namespace
{
	void SetFixedResult(FFsInterpreter &fs, double value)
	{
		fs.Result.SetFixed(FS_DoubleToFixed(value));
	}

	// The variable keeps a pointer, so the target has to live as long as the global script uses
	// it.
	DFsVariable *NewRef(DFsScript *global, const char *name, int32_t *target)
	{
		DFsVariable *v = global->NewVariable(name, svt_pInt);
		v->intRef = target;
		return v;
	}

	void FsBreak(FFsInterpreter &fs)
	{
		DFsSection *loop = fs.FindLoopAround();
		if (loop == nullptr) FS_Error("break() not in loop\n");
		// One past the loop's end, so the end is not met again and the loop is left.
		fs.Cursor = fs.PositionOf(loop->end_index) + 1;
	}

	void FsContinue(FFsInterpreter &fs)
	{
		DFsSection *loop = fs.FindLoopAround();
		if (loop == nullptr) FS_Error("continue() not in loop\n");
		// On the loop's end itself, so running goes on from there as if the body had finished.
		fs.Cursor = fs.PositionOf(loop->end_index);
	}

	void FsReturn(FFsInterpreter &fs)
	{
		fs.Terminated = true;
	}

	void FsGoto(FFsInterpreter &fs)
	{
		FS_CheckArgs(fs, 1);
		if (fs.Args[0].Type != svt_label) FS_Error("goto argument not a label\n");
		// A label lands only inside the text that is running.
		if (!fs.InRange(fs.Args[0].Number)) FS_Error("goto argument not a label\n");
		fs.Cursor = fs.PositionOf(fs.Args[0].Number);
	}

	void FsInclude(FFsInterpreter &fs)
	{
		FS_CheckArgs(fs, 1);
		// Nine zeroed bytes leave room for a terminator after the eight characters copied:
		// LONGSCRIPT becomes LONGSCRI, and the number 12 becomes the name 12.
		char name[9] = {};
		if (fs.Args[0].Type == svt_string)
			strncpy(name, fs.Args[0].Text.GetText(), 8);
		else
			snprintf(name, sizeof(name), "%i", fs.Args[0].Number);
		FS_IncludeLump(fs.Script, fs.Level, name);
	}

	void FsPrint(FFsInterpreter &fs)
	{
		Printf("%s\n", fs.ArgumentsAsText(0).GetText());
	}

	void FsRnd(FFsInterpreter &fs)
	{
		fs.Result.SetInt(int32_t(pr_script.GenRand32() & 0xff));
	}

	void FsInput(FFsInterpreter &)
	{
		PrintfEx(200, "input() function not available in Doom\n");
	}

	void FsBeep(FFsInterpreter &)
	{
		S_StartUnattachedSound("misc/chat", 0, 0, 1.0, 1.001);
	}

	void FsClock(FFsInterpreter &fs)
	{
		// Turns tics, 35 to the second, into hundredths of a second: 70 tics give 200. The product
		// is taken in 64 bits because it outgrows 32 long before the quotient does.
		fs.Result.SetInt(int32_t(int64_t(gametic) * 100 / 35));
	}

	// Ends this run either way; the saved record, when there is one, carries the condition for
	// going on. Without a record the effect is that of a plain return.
	void Suspend(FFsInterpreter &fs, int type, int data)
	{
		if (DRunningScript *record = fs.SuspendCurrentScript())
		{
			record->wait_type = type;
			record->wait_data = data;
		}
		fs.Terminated = true;
	}

	void FsWait(FFsInterpreter &fs)
	{
		if (fs.ArgCount != 1) FS_Error("incorrect arguments to function\n");
		// Hundredths of a second to tics, rounded toward zero: 100 gives 35, 50 gives 17, and 1 or
		// 2 give 0.
		Suspend(fs, wt_delay, int32_t(int64_t(fs.Args[0].ToInt()) * 35 / 100));
	}

	void FsTagWait(FFsInterpreter &fs)
	{
		if (fs.ArgCount != 1) FS_Error("incorrect arguments to function\n");
		Suspend(fs, wt_tagwait, fs.Args[0].ToInt());
	}

	void FsScriptWait(FFsInterpreter &fs)
	{
		if (fs.ArgCount != 1) FS_Error("insufficient arguments to function\n");
		Suspend(fs, wt_scriptwait, fs.Args[0].ToInt());
	}

	// Same as scriptwait but for the wait type, which is what tells the two apart once suspended.
	void FsScriptWaitPre(FFsInterpreter &fs)
	{
		if (fs.ArgCount != 1) FS_Error("insufficient arguments to function\n");
		Suspend(fs, wt_scriptwaitpre, fs.Args[0].ToInt());
	}

	void FsStartScript(FFsInterpreter &fs)
	{
		if (fs.ArgCount != 1) FS_Error("incorrect arguments to function\n");
		const int n = fs.Args[0].ToInt();
		// The number indexes the children array below, so its range is tested first.
		if (n < 0 || n >= FS_MAXSCRIPTS) FS_Error("script number %d out of range\n", n);
		DFraggleThinker *thinker = fs.Thinker();
		if (thinker == nullptr) return;
		DFsScript *script = thinker->LevelScript->children[n];
		if (script == nullptr) FS_Error("script %i not defined\n", n);
		// Tested before the record is allocated, so a refused start leaves nothing behind.
		if (thinker->RunningCount >= FS_MAXRUNNINGSCRIPTS)
			FS_Error("more than %d scripts running\n", FS_MAXRUNNINGSCRIPTS);
		thinker->AddRunningScript(new DRunningScript(fs.TriggerActor(), script, 0));
	}

	// The walk begins after the list's head, which is not itself examined. The number is merely
	// compared, never used as an index, so one that is out of range gives 0.
	void FsScriptRunning(FFsInterpreter &fs)
	{
		if (fs.ArgCount < 1) FS_Error("not enough arguments to function\n");
		const int n = fs.Args[0].ToInt();
		DFraggleThinker *thinker = fs.Thinker();
		int running = 0;
		if (thinker != nullptr)
			for (DRunningScript *r = thinker->RunningScripts->next; r != nullptr; r = r->next)
				if (r->script != nullptr && r->script->scriptnum == n) running = 1;
		fs.Result.SetInt(running);
	}

	void FsStartSkill(FFsInterpreter &)
	{
		FS_Error("startskill is not supported by this implementation!\n");
	}

	void FsExitLevel(FFsInterpreter &fs)
	{
		LevelFlowService->ExitLevel(fs.Level, 0, false);
	}

	void FsExitSecret(FFsInterpreter &fs)
	{
		LevelFlowService->SecretExitLevel(fs.Level, 0);
	}

	// Nothing is printed without a trigger or when the trigger is not the local view.
	void FsTip(FFsInterpreter &fs)
	{
		if (fs.ArgCount < 1) return;
		AActor *trigger = fs.TriggerActor();
		if (trigger != nullptr && trigger->CheckLocalView())
			StatusBarService->MidPrint(fs.ArgumentsAsText(0).GetText());
	}

	// Lends con_midtime the script's time for the one MidPrint call and then puts the old value
	// back. The first argument is in hundredths, so 250 becomes 2.5. Unlike tip, this does not
	// look at the trigger.
	void FsTimedTip(FFsInterpreter &fs)
	{
		FS_CheckArgs(fs, 2);
		FBaseCVar *midtime = FindConsoleVariable("con_midtime");
		UCVarValue old{};
		if (midtime != nullptr)
		{
			old = midtime->GetValueAs(CVAR_Float);
			UCVarValue value{};
			value.Float = float(fs.Args[0].ToFloat() / 100.0);
			midtime->ForceSet(value, CVAR_Float);
		}
		StatusBarService->MidPrint(fs.ArgumentsAsText(1).GetText());
		if (midtime != nullptr) midtime->ForceSet(old, CVAR_Float);
	}

	void FsMessage(FFsInterpreter &fs)
	{
		if (fs.ArgCount < 1) return;
		AActor *trigger = fs.TriggerActor();
		if (trigger != nullptr && trigger->CheckLocalView()) Printf("%s\n", fs.ArgumentsAsText(0).GetText());
	}

	void FsGameSkill(FFsInterpreter &fs)
	{
		fs.Result.SetInt(G_SkillPropertyInt(7) + 1);
	}

	// Gives 0 outside multiplayer, whatever deathmatch says; inside it, 2 with deathmatch set and
	// 1 without.
	void FsGameMode(FFsInterpreter &fs)
	{
		int mode = 0;
		if (multiplayer) mode = FS_IntCVar("deathmatch") != 0 ? 2 : 1;
		fs.Result.SetInt(mode);
	}

	void FsLevelNum(FFsInterpreter &fs)
	{
		fs.Result.SetInt(fs.Level->levelnum);
	}

	void FsChangeHubLevel(FFsInterpreter &)
	{
		FS_Error("FS hub system permanently disabled\n");
	}

	void FsRunCommand(FFsInterpreter &fs)
	{
		FS_EmulateCommand(fs.Level, fs.ArgumentsAsText(0).GetText());
	}

	void FsSetCorona(FFsInterpreter &fs)
	{
		if (fs.ArgCount != 3) FS_Error("incorrect arguments to function\n");
		(void)fs.Args[0].ToInt();
		(void)fs.Args[1].ToInt();
		(void)fs.Args[2].ToFloat();
	}

	// Stands behind names that are accepted without effect, so a script may call them without an
	// error; Result is left as it was.
	void FsNothing(FFsInterpreter &) {}

	// Compares in fixed point whatever the argument types, so max(2, 3) answers a fixed 3.0.
	void FsMax(FFsInterpreter &fs)
	{
		FS_CheckArgs(fs, 2);
		const int32_t a = fs.Args[0].ToFixed(), b = fs.Args[1].ToFixed();
		fs.Result.SetFixed(a > b ? a : b);
	}

	void FsMin(FFsInterpreter &fs)
	{
		FS_CheckArgs(fs, 2);
		const int32_t a = fs.Args[0].ToFixed(), b = fs.Args[1].ToFixed();
		fs.Result.SetFixed(a < b ? a : b);
	}

	void FsAbs(FFsInterpreter &fs)
	{
		FS_CheckArgs(fs, 1);
		const int32_t a = fs.Args[0].ToFixed();
		// Negated as unsigned, because negating the lowest int32_t would overflow; that one value
		// comes back unchanged.
		fs.Result.SetFixed(a < 0 ? int32_t(0u - uint32_t(a)) : a);
	}

	void FsFloor(FFsInterpreter &fs)
	{
		FS_CheckArgs(fs, 1);
		// Clearing the 16 fraction bits of a two's complement value rounds down, also below zero:
		// -1.5 (0xFFFE8000) becomes -2.0 (0xFFFE0000).
		fs.Result.SetFixed(int32_t(uint32_t(fs.Args[0].ToFixed()) & 0xffff0000u));
	}

	// Scripts give radians, while the sine table takes a 32-bit angle with a full turn at 2^32.
	uint32_t RadiansToAngle(double radians)
	{
		return det_BinaryAngle(radians * det_RadToBam);
	}

	void FsSin(FFsInterpreter &fs)
	{
		FS_CheckArgs(fs, 1);
		SetFixedResult(fs, FQuarterSineTable::Sin(RadiansToAngle(fs.Args[0].ToFloat())));
	}

	void FsCos(FFsInterpreter &fs)
	{
		FS_CheckArgs(fs, 1);
		SetFixedResult(fs, FQuarterSineTable::Cos(RadiansToAngle(fs.Args[0].ToFloat())));
	}

	// The function is a template argument, so each instance is a plain handler that fits the
	// registration table.
	template <double (*F)(double)> void FsMath(FFsInterpreter &fs)
	{
		FS_CheckArgs(fs, 1);
		SetFixedResult(fs, F(fs.Args[0].ToFloat()));
	}

	void FsPow(FFsInterpreter &fs)
	{
		FS_CheckArgs(fs, 2);
		SetFixedResult(fs, det_pow(fs.Args[0].ToFloat(), fs.Args[1].ToFloat()));
	}

	void FsPointToAngle(FFsInterpreter &fs)
	{
		FS_CheckArgs(fs, 4);
		const double x1 = fs.Args[0].ToFloat(), y1 = fs.Args[1].ToFloat();
		const double x2 = fs.Args[2].ToFloat(), y2 = fs.Args[3].ToFloat();
		const double degrees = det_atan2(y2 - y1, x2 - x1) * (180.0 / M_PI);
		// The trip through a 32-bit angle folds negative results into one turn: -90 degrees
		// becomes 0xC0000000, then 270.
		const uint32_t bam = det_BinaryAngle(degrees * det_DegToBam);
		SetFixedResult(fs, bam * (360.0 / 4294967296.0));
	}

	void FsPointToDist(FFsInterpreter &fs)
	{
		FS_CheckArgs(fs, 4);
		const double dx = fs.Args[2].ToFloat() - fs.Args[0].ToFloat();
		const double dy = fs.Args[3].ToFloat() - fs.Args[1].ToFloat();
		SetFixedResult(fs, det_sqrt(dx * dx + dy * dy));
	}

	void FsIntValue(FFsInterpreter &fs)
	{
		FS_CheckArgs(fs, 1);
		fs.Result.SetInt(fs.Args[0].ToInt());
	}

	void FsFixedValue(FFsInterpreter &fs)
	{
		FS_CheckArgs(fs, 1);
		fs.Result.SetFixed(fs.Args[0].ToFixed());
	}

	void FsStringValue(FFsInterpreter &fs)
	{
		FS_CheckArgs(fs, 1);
		fs.Result.SetString(fs.Args[0].ToString().GetText());
	}

	void FsMobjValue(FFsInterpreter &fs)
	{
		FS_CheckArgs(fs, 1);
		fs.Result.SetMobj(FS_ValueToActor(fs.Level, fs.Args[0]));
	}
} // namespace

void FS_RegisterBuiltins(DFraggleThinker *thinker)
{
	FS_ResolveMobjTypes();
	DFsScript *global = thinker->GlobalScript;
	// Both names read the same engine variable and are marked read-only.
	NewRef(global, "consoleplayer", &consoleplayer)->readOnly = true;
	NewRef(global, "displayplayer", &consoleplayer)->readOnly = true;
	// zoom and fov share one field, so assigning either changes what the other reads.
	NewRef(global, "zoom", &thinker->ZoomValue);
	NewRef(global, "fov", &thinker->ZoomValue);
	DFsVariable *trigger = global->NewVariable("trigger", svt_pMobj);
	// Bound to the thinker's field and not to an actor, so the name follows the trigger as it
	// changes.
	trigger->mobjRef = &thinker->Trigger;

	const int maxSpecial = GetMaxLineSpecial();
	// The highest number is itself included; gaps in the numbering and specials with a negative
	// max_args get no name.
	for (int i = 0; i <= maxSpecial; i++)
	{
		const FLineSpecial *special = GetLineSpecialInfo(i);
		if (special == nullptr || special->max_args < 0) continue;
		DFsVariable *v = global->NewVariable(special->name, svt_linespec);
		v->special = special;
	}

	// Control flow words sit here as ordinary functions, and names may share a handler, as rnd and
	// prnd do. A new core function takes a handler above and a row here.
	static const struct
	{
		const char *Name;
		FsHandler Handler;
	} core[] = {
	    {"break", FsBreak},
	    {"continue", FsContinue},
	    {"return", FsReturn},
	    {"goto", FsGoto},
	    {"include", FsInclude},
	    {"print", FsPrint},
	    {"rnd", FsRnd},
	    {"prnd", FsRnd},
	    {"input", FsInput},
	    {"beep", FsBeep},
	    {"clock", FsClock},
	    {"wait", FsWait},
	    {"tagwait", FsTagWait},
	    {"scriptwait", FsScriptWait},
	    {"startscript", FsStartScript},
	    {"scriptrunning", FsScriptRunning},
	    {"startskill", FsStartSkill},
	    {"exitlevel", FsExitLevel},
	    {"tip", FsTip},
	    {"timedtip", FsTimedTip},
	    {"message", FsMessage},
	    {"gameskill", FsGameSkill},
	    {"gamemode", FsGameMode},
	    {"colormap", FsNothing},
	    {"skincolor", FsNothing},
	    {"changehublevel", FsChangeHubLevel},
	    {"newhupic", FsNothing},
	    {"createpic", FsNothing},
	    {"deletehupic", FsNothing},
	    {"modifyhupic", FsNothing},
	    {"modifypic", FsNothing},
	    {"sethupicdisplay", FsNothing},
	    {"setpicvisible", FsNothing},
	    {"playdemo", FsNothing},
	    {"runcommand", FsRunCommand},
	    {"checkcvar", FsNothing},
	    {"max", FsMax},
	    {"min", FsMin},
	    {"abs", FsAbs},
	    {"sin", FsSin},
	    {"asin", FsMath<det_asin>},
	    {"cos", FsCos},
	    {"acos", FsMath<det_acos>},
	    {"tan", FsMath<det_tan>},
	    {"atan", FsMath<det_atan>},
	    {"exp", FsMath<det_exp>},
	    {"log", FsMath<det_log>},
	    {"sqrt", FsMath<det_sqrt>},
	    {"floor", FsFloor},
	    {"pow", FsPow},
	    {"pointtoangle", FsPointToAngle},
	    {"pointtodist", FsPointToDist},
	    {"scriptwaitpre", FsScriptWaitPre},
	    {"exitsecret", FsExitSecret},
	    {"mobjvalue", FsMobjValue},
	    {"stringvalue", FsStringValue},
	    {"intvalue", FsIntValue},
	    {"fixedvalue", FsFixedValue},
	    {"levelnum", FsLevelNum},
	    {"setcorona", FsSetCorona},
	};
	for (const auto &entry : core)
		global->NewFunction(entry.Name, entry.Handler);
	FS_RegisterGameFunctions(global);
}
