// FraggleScript: the interpreted level-script language whose source a map carries as text. The
// one thinker per level (DFraggleThinker) owns the global script (built-ins), the level script
// (the map's text, its children the numbered scripts) and the list of suspended runs. Values and
// variables are fsvalues.cpp, the level source and preprocessing fssource.cpp, statements and
// expressions fsinterpreter.cpp, the thinker and its savegame form fsthinker.cpp, the built-in
// functions fsbuiltins*.cpp.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "framework/utility/engineerrors.h"
#include "framework/utility/fstring.h"
#include "framework/utility/dynarray.h"
#include "simulation/records/dthinker.h"

class AActor;
class FFsInterpreter;
class DFsScript;
class DFraggleThinker;
struct FLevelLocals;
struct FLineSpecial;

enum FsValueType : int32_t
{
	svt_string = 0,
	svt_int = 1,
	svt_mobj = 2,
	svt_function = 3,
	svt_label = 4,
	svt_const = 5,
	svt_fixed = 6,
	svt_pInt = 7,
	svt_pMobj = 8,
	svt_linespec = 9,
};

enum FsWaitType : int32_t
{
	wt_none = 0,
	wt_delay = 1,
	wt_tagwait = 2,
	wt_scriptwait = 3,
	wt_scriptwaitpre = 4,
};

enum FsSectionType : int32_t
{
	st_empty = 0,
	st_if = 1,
	st_elseif = 2,
	st_else = 3,
	st_loop = 4,
};

enum FsTokenKind : int32_t
{
	tk_name = 0,
	tk_number = 1,
	tk_operator = 2,
	tk_string = 3,
	tk_unset = 4,
	tk_function = 5,
};

constexpr int FS_MAXSCRIPTS = 257;
constexpr int FS_SECTIONSLOTS = 17;
constexpr int FS_VARIABLESLOTS = 16;
constexpr int FS_MAXTOKENS = 256;
constexpr int FS_MAXARGS = 128;
constexpr int FS_STATNUM = 103;

// A script error raised anywhere in the interpreter or a built-in.
class CFsError
{
public:
	char Message[2048];
};

// Ends the current run without an error; the waits and "return" set the interpreter's
// Terminated flag instead.
class CFsTerminator
{
};

// The reported form of a script error: "Script %d, line %d: %s". Recoverable, so that one left
// from a level's start ends the map load as any recoverable error does.
class CFraggleScriptError : public CRecoverableError
{
public:
	using CRecoverableError::CRecoverableError;
};

[[noreturn]] void FS_Error(const char *format, ...) __attribute__((format(printf, 1, 2)));

// A 16.16 fixed-point number from a double, truncated toward zero, wrapping like int32 storage.
int32_t FS_DoubleToFixed(double value);

struct FFsValue
{
	int32_t Type = svt_int;
	FString Text;
	int32_t Number = 0;
	// The actor of a mobj value. Values live only during one statement; variables keep theirs
	// as collected references.
	AActor *Actor = nullptr;

	void SetInt(int32_t v)
	{
		Type = svt_int;
		Number = v;
	}
	void SetFixed(int32_t v)
	{
		Type = svt_fixed;
		Number = v;
	}
	void SetMobj(AActor *a)
	{
		Type = svt_mobj;
		Actor = a;
	}
	void SetString(const char *t)
	{
		Type = svt_string;
		Text = t;
	}

	int32_t ToInt() const;
	int32_t ToFixed() const;
	double ToFloat() const;
	FString ToString() const;
};

// The actor a value names: a mobj value's own, else a map-thing index into the thinker's list.
AActor *FS_ValueToActor(FLevelLocals *level, const FFsValue &value);

using FsHandler = void (*)(FFsInterpreter &);

class DFsVariable : public DObject
{
	DECLARE_CLASS(DFsVariable, DObject)
public:
	DFsVariable() = default;
	void Serialize(FSerializer &arc) override;
	size_t PropagateMark() override;

	void GetValue(FFsValue &out);
	void SetValue(FLevelLocals *level, const FFsValue &value);

	FString name;
	DFsVariable *next = nullptr;
	int32_t type = svt_int;
	FString string;
	AActor *actor = nullptr;
	int32_t value = 0;
	// The storage of built-in variables and functions; never saved (the global script is
	// rebuilt by every thinker).
	int32_t *intRef = nullptr;
	// The console player's number is this machine's own: a script that stored into it would take
	// over another player (or none) here only, so scripts read it and never write it.
	bool readOnly = false;
	AActor **mobjRef = nullptr;
	FsHandler handler = nullptr;
	const FLineSpecial *special = nullptr;
};

class DFsSection : public DObject
{
	DECLARE_CLASS(DFsSection, DObject)
public:
	DFsSection() = default;
	void Serialize(FSerializer &arc) override;
	size_t PropagateMark() override;

	int32_t type = st_empty;
	int32_t start_index = 0;
	int32_t end_index = 0;
	int32_t loop_index = 0;
	DFsSection *next = nullptr;
};

class DFsScript : public DObject
{
	DECLARE_CLASS(DFsScript, DObject)
public:
	DFsScript();
	void Serialize(FSerializer &arc) override;
	void OnDestroy() override;
	size_t PropagateMark() override;

	char *Text() { return data.empty() ? nullptr : data.data(); }

	// Values and variables (fsvalues.cpp).
	DFsVariable *NewVariable(const char *name, int type);
	DFsVariable *NewFunction(const char *name, FsHandler handler);
	DFsVariable *FindOwnVariable(const char *name);
	DFsVariable *FindVariable(const char *name, DFsScript *global);
	void ClearVariables(bool complete);

	// Preprocessing (fssource.cpp).
	void Preprocess(FLevelLocals *level);
	// Blanks comments and registers labels and sections from `position` to the terminator or the
	// end of [start, end); offsets are counted from `start` plus `offset`.
	char *ScanText(char *position, char terminator, char *start, char *end, int32_t offset);
	DFsSection *NewSection(int32_t offset);
	DFsSection *FindSectionByStart(int32_t offset);
	DFsSection *FindSectionByEnd(int32_t offset);
	void ClearSections();
	void IndexSections();
	void AssignSectionTypes(FLevelLocals *level);

	// Runs the text from `position` (null: from its start) to its end.
	void Execute(DFraggleThinker *thinker, char *position = nullptr);

	std::vector<char> data; // the text and its terminator
	int32_t scriptnum = -1;
	int32_t len = 0;
	DFsSection *sections[FS_SECTIONSLOTS] = {};
	// The sections by their opening and closing brace, sorted by offset, built when first asked
	// after a change (not saved). Sorted arrays: a big source has tens of thousands of sections,
	// and a hash node per section made building the index most of a 1 MB source's preparation.
	std::vector<std::pair<int32_t, DFsSection *>> SectionStarts, SectionEnds;
	bool SectionIndexValid = false;
	DFsVariable *variables[FS_VARIABLESLOTS] = {};
	DFsScript *parent = nullptr;
	DFsScript *children[FS_MAXSCRIPTS] = {};
	AActor *trigger = nullptr;
	bool lastiftrue = false;
};

class DRunningScript : public DObject
{
	DECLARE_CLASS(DRunningScript, DObject)
public:
	DRunningScript() = default;
	DRunningScript(AActor *trigger, DFsScript *script, int32_t savePoint);
	void Serialize(FSerializer &arc) override;
	void OnDestroy() override;
	size_t PropagateMark() override;

	DFsScript *script = nullptr;
	int32_t save_point = 0;
	int32_t wait_type = wt_none;
	int32_t wait_data = 0;
	DFsVariable *variables[FS_VARIABLESLOTS] = {};
	DRunningScript *prev = nullptr, *next = nullptr;
	AActor *trigger = nullptr;
};

class DFraggleThinker : public DThinker
{
	DECLARE_CLASS(DFraggleThinker, DThinker)
public:
	DFraggleThinker();
	void Serialize(FSerializer &arc) override;
	void OnDestroy() override;
	size_t PropagateMark() override;
	size_t PointerSubstitution(DObject *oldObject, DObject *newObject, bool nullOnFail) override;
	void Tick() override;
	void PostSerialize() override;

	void AddRunningScript(DRunningScript *record);
	bool IsWaitFinished(DRunningScript *record);

	int32_t ZoomValue = 1;
	AActor *Trigger = nullptr;
	DFsScript *GlobalScript = nullptr;
	DFsScript *LevelScript = nullptr;
	DRunningScript *RunningScripts = nullptr;
	TDynArray<AActor *> SpawnedThings;
	// The records after the list's head (not saved: counted again when a game is read).
	int RunningCount = 0;
};

// The level's live thinker, null when it has none.
DFraggleThinker *FS_LevelThinker(FLevelLocals *level);
void FS_InitThinkerScripts(DFraggleThinker *thinker);
void FS_RegisterBuiltins(DFraggleThinker *thinker);
void FS_StartLevelScript(FLevelLocals *level);
bool FS_RunScript(FLevelLocals *level, int number, AActor *activator);
void FS_AddSpawnedThing(FLevelLocals *level, AActor *actor);
// Reads the source from the marker lump's bytes (or FSGLOBAL under an empty marker), applies the
// level information and makes the thinker when there are scripts; whether there are.
bool FS_ReadLevelSource(FLevelLocals *level, const char *marker, size_t markerSize);
// The map loader's call: FS_ReadLevelSource, then the line-type 270/272 exchange.
void FS_LoadLevelScript(FLevelLocals *level, int markerLump);
void FS_IncludeLump(DFsScript *script, FLevelLocals *level, const char *name);
void FS_EmulateCommand(FLevelLocals *level, const char *text);
// The scripts' share of the state digest (running scripts with their waits, triggers and
// variables; the level script's variables); 0 for a level without a thinker.
uint32_t FS_StateDigest(FLevelLocals *level);
void FS_InstallService();

// How many statements one run may execute without waiting; past it the run ends as a script
// error (the fuzzer lowers it).
extern int FS_StatementBudget;
// Statements run in the current tic by all runs together; once past the budget, the rest of the
// runs wait for the next tic, so runs that start more runs cannot hang the game.
extern int FS_TicStatements;
// The most runs that may wait at once; a start past it is a script error.
constexpr int FS_MAXRUNNINGSCRIPTS = 4096;
// The biggest source a map may carry.
constexpr size_t FS_MAXSOURCESIZE = 16 * 1024 * 1024;

// The argument slots of one call.
struct FFsArguments
{
	FFsValue *Slots(int count);
	FFsValue Local[8];
	std::unique_ptr<FFsValue[]> Heap;
};

// The interpreter of one execution of a text.
class FFsInterpreter
{
public:
	FFsInterpreter(DFsScript *script, FLevelLocals *level, size_t textSize);

	void RunRange(char *from, char *to);
	char *ReadStatement(char *position);
	void ExecuteStatement();

	// Expressions.
	void Evaluate(FFsValue &out, int first, int last);
	void EvaluateToken(FFsValue &out, int index);
	int FindOperatorForward(int first, int last, const char *text);
	int FindOperatorBackward(int first, int last, const char *text);
	void CallFunction(FFsValue &out, int first, int last);
	void CallMethod(FFsValue &out, int first, int op, int last);
	void CallLineSpecial(const FLineSpecial *special);

	DRunningScript *SuspendCurrentScript();
	DFsSection *FindLoopAround();
	FString ArgumentsAsText(int first);
	DFraggleThinker *Thinker();
	AActor *TriggerActor();

	char *TextStart() { return Script->Text(); }

	char *StatementStart = nullptr;
	char *Cursor = nullptr;
	char *Tokens[FS_MAXTOKENS] = {};
	int32_t TokenKinds[FS_MAXTOKENS] = {};
	int TokenCount = 0;
	FLevelLocals *Level = nullptr;
	DFsScript *Script = nullptr;
	DFsSection *Section = nullptr, *PrevSection = nullptr;
	int BraceKind = 0;

	// Set by "return" and the waits: the run ends after the current statement, which evaluates
	// nothing more (an unwinding throw on every wait would cost more than the wait's work).
	bool Terminated = false;

	int ArgCount = 0;
	FFsValue *Args = nullptr;
	FFsValue Result;
	FString FuncName;

	// The text being run: its first byte, its end, and the offset of its first byte in the
	// script's section and label numbering (an included lump counts from past the script's text).
	char *RangeStart = nullptr;
	char *RangeEnd = nullptr;
	int32_t RangeOffset = 0;
	int32_t OffsetOf(const char *p) const { return int32_t(p - RangeStart) + RangeOffset; }
	char *PositionOf(int32_t offset) const { return RangeStart + (offset - RangeOffset); }
	bool InRange(int32_t offset) const
	{
		return offset >= RangeOffset && offset <= RangeOffset + int32_t(RangeEnd - RangeStart);
	}

private:
	void NextToken();
	void AddTokenByte(char c);
	void StripParentheses(int &first, int &last);
	void PrintTokens();
	[[noreturn]] void ReportError(const char *message);
	bool IfStatement();
	bool ElseIfStatement(bool lastiftrue);
	void ElseStatement(bool lastiftrue);
	void WhileStatement();
	void ForStatement();
	bool TryDeclaration();
	void DeclareList(int type, int first);
	void DeclareOne(int type, int first, int last);
	void NewScript(int first);
	void JumpToLoopStart();
	void SkipSection();
	void Operator(FFsValue &out, int row, int first, int op, int last);
	int EvaluateArguments(FFsValue *args, int first, int last, int start);
	int CountArguments(int first, int last);
	DFsVariable *VariableOfToken(int index);

	// Room for the longest statement the text can hold. Left uncleared: every byte written is
	// followed by its terminator, and a wake of a small script would otherwise clear a buffer the
	// size of the whole level script.
	size_t TokenBufferSize;
	std::unique_ptr<char[]> TokenBuffer;
	char *TokenWrite = nullptr;
	int StatementsRun = 0;
};
