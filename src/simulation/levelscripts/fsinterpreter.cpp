// The FraggleScript interpreter: a statement is tokenized from the text each time it is reached
// and executed at once; control flow moves the read position using the brace sections found by
// preprocessing. Expressions split their token range at the operator of lowest precedence.
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>

#include "framework/console/cvars.h"
#include "framework/scriptruntime/objects/collector.h"
#include "framework/utility/printf.h"
#include "simulation/levelscripts/fsscript.h"
#include "simulation/records/actor.h"
#include "simulation/records/levellocals.h"
#include "simulation/records/linespecialnames.h"
#include "simulation/world/linespecials.h"

// Turns script text into actions: DFsScript::Execute builds an FFsInterpreter, and RunRange
// alternates ReadStatement and ExecuteStatement until the text ends, Terminated is set or an
// exception leaves the loop. ReadStatement fills the token arrays and Section for one statement,
// and the next read overwrites them. Cursor already stands behind the statement when it executes,
// so branches and loops work by moving Cursor. Evaluate, Operator and the call methods recurse
// over index ranges of the same token array, and handlers exchange values through ArgCount, Args
// and Result. Errors raised on the way reach RunRange, which adds script number and line, and
// Execute prints them.
CVAR(Bool, script_debug, false, 0, "print every FraggleScript statement's tokens before it runs");

int FS_StatementBudget = 2000000;
// Only raised here, across all scripts that run; unlike StatementsThisRun it is not reset by
// Execute.
int FS_TicStatements = 0;

namespace
{
	// Restarted by each Execute call, so a script resumed after a wait gets the full budget again.
	int StatementsThisRun = 0;

	bool IsOperator(int kind)
	{
		return kind == tk_operator;
	}

	// The "C" locale's letter and digit classes, which the program runs in, without the library
	// call per byte (the tokenizer asks for every byte of every statement).
	bool IsLetter(uint8_t c)
	{
		return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
	}
	bool IsDigit(uint8_t c)
	{
		return c >= '0' && c <= '9';
	}

	// The first byte decides for nearly every token, so it is compared before the rest.
	bool SameText(const char *token, const char *text)
	{
		return token[0] == text[0] && strcmp(token + 1, text + 1) == 0;
	}

	// Cuts a 64-bit result to 32 bits with two's complement wraparound. Callers compute in int64_t
	// first, because overflow in signed 32-bit arithmetic is undefined: 2147483647 + 1 comes back
	// as -2147483648.
	int64_t Wrap(int64_t v)
	{
		return int32_t(uint32_t(uint64_t(v)));
	}
} // namespace

// The token buffer can hold a statement as long as the whole text plus a terminator for each
// token. Escapes do not outgrow their source: a backslash and a digit are two bytes and become two
// bytes.
FFsInterpreter::FFsInterpreter(DFsScript *script, FLevelLocals *level, size_t textSize)
    : Level(level), Script(script), TokenBufferSize(textSize + 2 * FS_MAXTOKENS + 64),
      TokenBuffer(new char[TokenBufferSize])
{
	RangeStart = script->Text();
	RangeEnd = RangeStart != nullptr ? RangeStart + script->len : nullptr;
}

DFraggleThinker *FFsInterpreter::Thinker()
{
	return FS_LevelThinker(Level);
}

// Drops the script's reference once the actor is destroyed, so callers see either a live actor or
// null and must handle null.
AActor *FFsInterpreter::TriggerActor()
{
	AActor *t = Script->trigger;
	if (t != nullptr && t->IsDestroyed()) Script->trigger = t = nullptr;
	return t;
}

void FFsInterpreter::ReportError(const char *message)
{
	int line = 0;
	// Compared as integers, since Cursor or StatementStart need not point into this text; if
	// either does not, the line stays 0.
	const uintptr_t text = uintptr_t(Script->Text()), cursor = uintptr_t(Cursor);
	if (text != 0 && cursor >= text && cursor <= text + uintptr_t(Script->len) &&
	    uintptr_t(StatementStart) >= text && uintptr_t(StatementStart) <= cursor)
	{
		for (const char *c = Script->Text(); c < StatementStart; c++)
			if (*c == '\n') line++;
	}
	FString report;
	report.Format("Script %d, line %d: %s", Script->scriptnum, line, message);
	throw CFraggleScriptError(report.GetText());
}

void FFsInterpreter::RunRange(char *from, char *to)
{
	Cursor = from;
	PrevSection = nullptr;
	try
	{
		while (!Terminated && *Cursor != 0 && uintptr_t(Cursor) <= uintptr_t(to))
		{
			// Remembers the section of the statement just finished before ReadStatement clears
			// Section. Else branches use it to see that an if block came directly before, and
			// for() uses it to recognise a repeat.
			PrevSection = Section;
			ReadStatement(Cursor);
			if (TokenCount > 0)
			{
				FS_TicStatements++;
				// A closing brace read on its own has no tokens and costs nothing. With a budget
				// of 2000000, a loop of one while() and one body statement costs two per pass and
				// stops after a million passes.
				if (++StatementsThisRun > FS_StatementBudget)
				{
					StatementsThisRun = 0;
					FS_Error("runaway script: more than %d statements without a wait\n", FS_StatementBudget);
				}
				if (*script_debug) PrintTokens();
				ExecuteStatement();
			}
			else if (Section != nullptr)
			{
				JumpToLoopStart();
			}
		}
	}
	catch (CFsError &error)
	{
		ReportError(error.Message);
	}
	catch (CFsTerminator &)
	{
	}
}

// Sends the read position back to loop_index, so the loop statement itself is tokenized and
// evaluated again. An opening brace or the end of another kind of section leaves Cursor alone.
void FFsInterpreter::JumpToLoopStart()
{
	if (BraceKind == 1 && Section->type == st_loop) Cursor = PositionOf(Section->loop_index);
}

// ---- tokenizer ----

void FFsInterpreter::AddTokenByte(char c)
{
	// Keeps one byte free for the terminator, which is rewritten after every byte so the token is
	// a valid C string at all times.
	if (TokenWrite + 1 >= TokenBuffer.get() + TokenBufferSize) FS_Error("statement too long\n");
	*TokenWrite++ = c;
	*TokenWrite = 0;
}

// Closes the current token and classifies the next one by its first byte, without consuming that
// byte except for a quote or a label's colon. An empty slot is reused, so calling this twice in a
// row adds no blank token. An empty string literal counts as filled.
void FFsInterpreter::NextToken()
{
	const int current = TokenCount - 1;
	if (Tokens[current][0] != 0 || TokenKinds[current] == tk_string)
	{
		if (TokenCount >= FS_MAXTOKENS) FS_Error("more than %d tokens in one statement\n", FS_MAXTOKENS);
		// Steps over the previous token's terminator, so that all tokens lie one after another in
		// the one buffer.
		TokenWrite++;
		if (TokenWrite + 1 >= TokenBuffer.get() + TokenBufferSize) FS_Error("statement too long\n");
		*TokenWrite = 0;
		Tokens[TokenCount] = TokenWrite;
		TokenKinds[TokenCount] = tk_unset;
		TokenCount++;
	}
	for (;;)
	{
		// As signed values, bytes from 128 up are negative, so they are skipped here together with
		// spaces and control characters.
		while (*Cursor != 0 && static_cast<signed char>(*Cursor) < 33)
			Cursor++;
		const int at = TokenCount - 1;
		const char c = *Cursor;
		if (c == 0)
		{
			// The end of the text is fine between statements, but not once the first token has
			// text.
			if (Tokens[0][0] != 0) FS_Error("missing ';'\n");
			return;
		}
		if (c == '(' && at > 0)
		{
			// Only here does a name become a function, and spaces before the parenthesis make no
			// difference. This is why "if" arrives as tk_function while a bare "else" stays
			// tk_name.
			if (TokenKinds[at - 1] == tk_name) TokenKinds[at - 1] = tk_function;
			TokenKinds[at] = tk_operator;
			return;
		}
		if (c == '{' || c == '}')
		{
			// 0 stands for an opening and 1 for a closing brace. Setting Section also ends the
			// loop in ReadStatement, which then steps over the brace.
			BraceKind = c == '{' ? 0 : 1;
			const int32_t offset = OffsetOf(Cursor);
			Section = BraceKind == 0 ? Script->FindSectionByStart(offset) : Script->FindSectionByEnd(offset);
			if (Section == nullptr) FS_Error("section not found!\n");
			return;
		}
		if (c == ':')
		{
			// A colon marks what was read so far as a label: the tokens are thrown away and the
			// statement starts afresh behind it.
			TokenCount = 1;
			TokenWrite = TokenBuffer.get();
			*TokenWrite = 0;
			Tokens[0] = TokenWrite;
			TokenKinds[0] = tk_name;
			Cursor++;
			continue;
		}
		if (c == '"')
		{
			if (at > 0 && TokenKinds[at - 1] == tk_string)
			{
				// Adjacent literals join: reopen the previous one.
				TokenCount--;
				// Writing resumes on the old terminator, so "ab" "cd" becomes the single token
				// abcd.
				TokenWrite = Tokens[TokenCount - 1] + strlen(Tokens[TokenCount - 1]);
			}
			else
			{
				TokenKinds[at] = tk_string;
			}
			Cursor++;
			return;
		}
		if (IsLetter(uint8_t(c)) || c == '_')
			TokenKinds[at] = tk_name;
		else if (IsDigit(uint8_t(c)))
			TokenKinds[at] = tk_number;
		else
			TokenKinds[at] = tk_operator;
		return;
	}
}

// Reads one statement up to a semicolon, a brace or the end of the text, and returns the position
// behind it. Tokens point into the shared buffer and are valid until the next call.
char *FFsInterpreter::ReadStatement(char *p)
{
	Cursor = p;
	TokenWrite = TokenBuffer.get();
	*TokenWrite = 0;
	Tokens[0] = TokenWrite;
	TokenKinds[0] = tk_name;
	TokenCount = 1;
	Section = nullptr;
	NextToken();
	// Set after the first NextToken, so leading blank lines do not count as part of the statement
	// when an error line is worked out.
	StatementStart = Cursor;
	while (*Cursor != 0 && Section == nullptr)
	{
		const int at = TokenCount - 1;
		const int kind = TokenKinds[at];
		// Strings are handled before the semicolon test, so a semicolon inside quotes does not end
		// the statement.
		if (kind == tk_string)
		{
			while (*Cursor != 0 && *Cursor != '"')
			{
				// The look at the next byte keeps a backslash at the very end of the text from
				// carrying the read past the terminator.
				if (*Cursor == '\\' && Cursor[1] != 0)
				{
					Cursor++;
					const char e = *Cursor;
					if (e >= '0' && e <= '9')
					{
						// A digit escape gives two bytes: \3 becomes byte 28 followed by 'D'.
						AddTokenByte(28);
						AddTokenByte(char('A' + (e - '0')));
					}
					else
						AddTokenByte(e == 'a' ? 7 : e == 'n' ? 10 : e == 't' ? 9 : e);
				}
				else
				{
					AddTokenByte(*Cursor);
				}
				Cursor++;
			}
			if (*Cursor == '"') Cursor++;
			NextToken();
			continue;
		}
		if (*Cursor == ';') break;
		if (kind == tk_number)
		{
			// The dot belongs to the number, so 1.5 is one token; a dot after a name is the method
			// operator instead.
			while (IsDigit(uint8_t(*Cursor)) || *Cursor == '.')
				AddTokenByte(*Cursor++);
			NextToken();
		}
		else if (kind == tk_name)
		{
			while (IsLetter(uint8_t(*Cursor)) || IsDigit(uint8_t(*Cursor)) || *Cursor == '_')
				AddTokenByte(*Cursor++);
			NextToken();
		}
		else if (kind == tk_operator)
		{
			const char first = Tokens[at][0];
			// An operator grows only by '=' or by a repeat of its first byte, which yields <=, ==
			// and && but splits "=-" in two. Parentheses never grow, otherwise the depth counts in
			// the searches would miss nested ones. Spacing matters: "x--1" contains --, "x - -1"
			// two minus signs.
			if (first != 0 && ((*Cursor != '=' && *Cursor != first) || first == '(' || first == ')'))
				NextToken();
			else
				AddTokenByte(*Cursor++);
		}
		else
		{
			Cursor++;
		}
	}
	// NextToken usually leaves an empty slot at the end. It is dropped unless it is an empty
	// string literal, which is a real value.
	if (TokenCount > 0 && Tokens[TokenCount - 1][0] == 0 && TokenKinds[TokenCount - 1] != tk_string)
		TokenCount--;
	// The terminator is never stepped over, so RunRange still sees it and stops.
	if (*Cursor != 0) Cursor++;
	return Cursor;
}

void FFsInterpreter::PrintTokens()
{
	// Indexed by token kind, so the order has to follow the tk_ values.
	static const char *const kinds[] = {"name", "number", "operator", "string", "duh", "function name"};
	for (int i = 0; i < TokenCount; i++)
		Printf("\n'%s' \t\t --%s", Tokens[i], kinds[TokenKinds[i]]);
	Printf("\n");
	if (Section != nullptr) Printf("current section: offset %i\n", Section->start_index);
}

// ---- statements ----

void FFsInterpreter::SkipSection()
{
	// Moves behind the closing brace, so that brace is never read. For a loop this is what ends
	// it, as JumpToLoopStart does not get to run.
	if (Section != nullptr && BraceKind == 0) Cursor = PositionOf(Section->end_index) + 1;
}

void FFsInterpreter::ExecuteStatement()
{
	const char *first = Tokens[0];
	if (TokenKinds[0] == tk_function)
	{
		if (SameText(first, "if"))
		{
			Script->lastiftrue = IfStatement();
			return;
		}
		if (SameText(first, "elseif"))
		{
			// PrevSection must be the if or elseif block that was just left or skipped, so the
			// branch has to follow a braced block directly.
			if (PrevSection == nullptr || (PrevSection->type != st_if && PrevSection->type != st_elseif))
				FS_Error("elseif statement without if\n");
			Script->lastiftrue = ElseIfStatement(Script->lastiftrue);
			return;
		}
		if (SameText(first, "else"))
		{
			if (PrevSection == nullptr || (PrevSection->type != st_if && PrevSection->type != st_elseif))
				FS_Error("else statement without if\n");
			ElseStatement(Script->lastiftrue);
			Script->lastiftrue = true;
			return;
		}
		if (SameText(first, "while"))
		{
			WhileStatement();
			return;
		}
		if (SameText(first, "for"))
		{
			ForStatement();
			return;
		}
	}
	else if (TokenKinds[0] == tk_name)
	{
		if (SameText(first, "else"))
		{
			if (PrevSection == nullptr || (PrevSection->type != st_if && PrevSection->type != st_elseif))
				FS_Error("else statement without if\n");
			ElseStatement(Script->lastiftrue);
			// The chain is settled once its else has been reached.
			Script->lastiftrue = true;
			return;
		}
		if (TryDeclaration()) return;
	}
	FFsValue discard;
	Evaluate(discard, 0, TokenCount - 1);
}

bool FFsInterpreter::IfStatement()
{
	// The search returns the parenthesis that matches the one at index 1. In "if (a + f(b)) x = 1"
	// that is index 8, so the condition is tokens 2 to 7 and the tail starts at 9.
	const int close = FindOperatorForward(0, TokenCount - 1, ")");
	if (close < 0) FS_Error("parse error in if statement\n");
	FFsValue condition;
	Evaluate(condition, 2, close - 1);
	if (Terminated) return false;
	const bool truth = condition.ToInt() != 0;
	const bool tail = close < TokenCount - 1;
	if (Section != nullptr && BraceKind == 0 && !tail)
	{
		// A true condition needs no action: Cursor is already behind the opening brace and the
		// block runs next.
		if (!truth) SkipSection();
		return truth;
	}
	if (truth && tail)
	{
		FFsValue discard;
		// The tail is evaluated purely as an expression, so declarations and control statements
		// are not recognised there.
		Evaluate(discard, close + 1, TokenCount - 1);
	}
	return truth;
}

bool FFsInterpreter::ElseIfStatement(bool lastiftrue)
{
	const int close = FindOperatorForward(0, TokenCount - 1, ")");
	if (close < 0) FS_Error("parse error in elseif statement\n");
	if (lastiftrue)
	{
		// Without a block of its own there is nothing to skip but the statement itself.
		SkipSection();
		// Staying true makes the remaining branches of the chain skip as well.
		return true;
	}
	return IfStatement();
}

void FFsInterpreter::ElseStatement(bool lastiftrue)
{
	if (lastiftrue) SkipSection();
}

void FFsInterpreter::WhileStatement()
{
	if (Section == nullptr) FS_Error("no {} section given for loop\n");
	const int close = FindOperatorForward(0, TokenCount - 1, ")");
	if (close < 0) FS_Error("parse error in loop statement\n");
	FFsValue condition;
	Evaluate(condition, 2, close - 1);
	// On a true condition the body simply follows; its closing brace brings Cursor back to this
	// statement.
	if (!Terminated && condition.ToInt() == 0) SkipSection();
}

void FFsInterpreter::ForStatement()
{
	if (Section == nullptr) FS_Error("need {} delimiters for for()\n");
	const int last = TokenCount - 1;
	const int comma1 = FindOperatorForward(2, last, ",");
	const int comma2 = comma1 >= 0 ? FindOperatorForward(comma1 + 1, last, ",") : -1;
	const int close = FindOperatorForward(0, last, ")");
	if (comma1 < 0 || comma2 < 0 || close < comma2) FS_Error("incorrect arguments to for()\n");
	FFsValue value;
	// Equal sections mean the closing brace of this same loop was read just before, so this is a
	// repeat: the step expression runs first and the condition is tested on its result.
	if (PrevSection == Section)
	{
		if (close - 1 > comma2) Evaluate(value, comma2 + 1, close - 1);
		Evaluate(value, comma1 + 1, comma2 - 1);
		if (!Terminated && value.ToInt() == 0) SkipSection();
	}
	else if (comma1 > 2)
	{
		Evaluate(value, 2, comma1 - 1);
	}
}

bool FFsInterpreter::TryDeclaration()
{
	int at = 0;
	// The word "hub" is accepted and passed over; the type is taken from the token after it.
	if (SameText(Tokens[0], "hub")) at = 1;
	if (at >= TokenCount) return false;
	const char *word = Tokens[at];
	int type;
	if (SameText(word, "const"))
		type = svt_const;
	else if (SameText(word, "string"))
		type = svt_string;
	else if (SameText(word, "int"))
		type = svt_int;
	else if (SameText(word, "mobj"))
		type = svt_mobj;
	else if (SameText(word, "fixed") || SameText(word, "float"))
		type = svt_fixed;
	else if (SameText(word, "script"))
	{
		NewScript(at);
		return true;
	}
	else
		return false;
	DeclareList(type, at + 1);
	return true;
}

// Splits at commas outside parentheses, so "int a = f(1, 2), b" declares a and b. Empty pieces are
// passed over.
void FFsInterpreter::DeclareList(int type, int first)
{
	const int last = TokenCount - 1;
	if (first > last) FS_Error("invalid name for variable: '%s'\n", "");
	int start = first;
	while (start <= last)
	{
		const int comma = FindOperatorForward(start, last, ",");
		const int end = comma >= 0 ? comma - 1 : last;
		if (end >= start) DeclareOne(type, start, end);
		if (comma < 0) break;
		start = comma + 1;
	}
}

void FFsInterpreter::DeclareOne(int type, int first, int last)
{
	if (TokenKinds[first] != tk_name) FS_Error("invalid name for variable: '%s'\n", Tokens[first]);
	if (Script->FindOwnVariable(Tokens[first]) != nullptr)
	{
		// A name this script already holds is only reported: its value stays and the initializer
		// is not evaluated.
		Printf("FS: redefined symbol: '%s'\n", Tokens[first]);
		return;
	}
	Script->NewVariable(Tokens[first], type);
	if (last > first)
	{
		FFsValue discard;
		// The range includes the name, so "a = 1" runs as an ordinary assignment; the variable
		// must therefore exist before this point.
		Evaluate(discard, first, last);
	}
}

// Copies the text between the braces into a child script of its own and moves Cursor behind the
// block, so declaring a script does not run it.
void FFsInterpreter::NewScript(int first)
{
	if (Section == nullptr || BraceKind != 0) FS_Error("need seperators for newscript\n");
	if (TokenCount - 1 < first + 1) FS_Error("need newscript number\n");
	FFsValue number;
	Evaluate(number, first + 1, TokenCount - 1);
	const int n = number.ToInt();
	// n indexes the children array below, so the range has to be checked first.
	if (n < 0 || n >= FS_MAXSCRIPTS) FS_Error("invalid newscript number\n");
	auto *script = new DFsScript;
	const char *from = PositionOf(Section->start_index) + 1;
	const char *to = PositionOf(Section->end_index);
	script->data.assign(from, to);
	script->data.push_back(0);
	script->scriptnum = n;
	script->parent = Script;
	Script->children[n] = script;
	// The collector may already have marked either object, so it has to be told about both new
	// references.
	GC::WriteBarrier(Script, script);
	GC::WriteBarrier(script, Script);
	Cursor = PositionOf(Section->end_index) + 1;
	script->Preprocess(Level);
}

// ---- expressions ----

int FFsInterpreter::FindOperatorForward(int first, int last, const char *text)
{
	int depth = 0;
	for (int i = first; i <= last; i++)
	{
		if (!IsOperator(TokenKinds[i])) continue;
		const char *t = Tokens[i];
		if (t[0] == '(') depth++;
		if (t[0] == ')') depth--;
		if (depth == 0 && SameText(t, text)) return i;
	}
	return -1;
}

// Searching from the right makes operators group to the left: 10 - 3 - 2 splits at the second
// minus and gives 5.
int FFsInterpreter::FindOperatorBackward(int first, int last, const char *text)
{
	int depth = 0;
	for (int i = last; i >= first; i--)
	{
		if (!IsOperator(TokenKinds[i])) continue;
		const char *t = Tokens[i];
		if (t[0] == ')') depth++;
		if (t[0] == '(') depth--;
		if (depth == 0 && SameText(t, text)) return i;
	}
	return -1;
}

void FFsInterpreter::StripParentheses(int &first, int &last)
{
	while (first < last && Tokens[first][0] == '(' && Tokens[last][0] == ')' &&
	       IsOperator(TokenKinds[first]) && IsOperator(TokenKinds[last]))
	{
		int depth = 0;
		for (int i = first; i < last; i++)
		{
			if (!IsOperator(TokenKinds[i])) continue;
			if (Tokens[i][0] == '(') depth++;
			if (Tokens[i][0] == ')') depth--;
			// Depth 0 before the last token means the outer parentheses are not a pair, as in "(a)
			// + (b)", and must stay.
			if (depth == 0) return;
		}
		first++;
		last--;
	}
}

namespace
{
	struct FsOperator
	{
		const char *Text;
		// Set for assignment alone, so a = b = 2 splits at the first sign and assigns b before a.
		bool Leftmost;
	};
	// Earlier rows bind more loosely. The row number is also the case number in Operator, so table
	// and switch must change together.
	const FsOperator FsOperatorTable[] = {
	    {"=", true},   {"||", false}, {"&&", false}, {"|", false},  {"&", false},  {"==", false},
	    {"!=", false}, {"<", false},  {">", false},  {"<=", false}, {">=", false}, {"+", false},
	    {"-", false},  {"*", false},  {"/", false},  {"%", false},  {"~", false},  {"!", false},
	    {"++", false}, {"--", false}, {".", false},
	};
} // namespace

// Evaluates tokens first to last, both included, into out. An empty range is an error; after
// Terminated is set, out is left as it was.
void FFsInterpreter::Evaluate(FFsValue &out, int first, int last)
{
	// A run that ended inside this statement evaluates nothing more of it.
	if (Terminated) return;
	if (first > last || first < 0 || last >= TokenCount) FS_Error("couldnt evaluate expression: \n");
	if (IsOperator(TokenKinds[first]) && IsOperator(TokenKinds[last])) StripParentheses(first, last);
	if (first == last)
	{
		EvaluateToken(out, first);
		return;
	}
	// Without an operator at depth 0 other than parentheses no row can match.
	bool anyOperator = false;
	{
		int depth = 0;
		for (int i = first; i <= last && !anyOperator; i++)
		{
			if (!IsOperator(TokenKinds[i])) continue;
			const char c = Tokens[i][0];
			if (c == '(')
				depth++;
			else if (c == ')')
				depth--;
			else if (depth == 0)
				anyOperator = true;
		}
	}
	int row = 0;
	for (const FsOperator &op : FsOperatorTable)
	{
		// Saves the table scans for a plain call such as f(a + b), whose only operator lies inside
		// the parentheses.
		if (!anyOperator) break;
		const int at = op.Leftmost ? FindOperatorForward(first, last, op.Text)
		                           : FindOperatorBackward(first, last, op.Text);
		if (at >= 0)
		{
			Operator(out, row, first, at, last);
			return;
		}
		row++;
	}
	if (TokenKinds[first] == tk_function)
	{
		CallFunction(out, first, last);
		return;
	}
	FString text;
	for (int i = first; i <= last; i++)
	{
		text += Tokens[i];
		text += ' ';
	}
	FS_Error("couldnt evaluate expression: %s\n", text.GetText());
}

// Raises an error for an unknown name, so callers use the result without a null check.
DFsVariable *FFsInterpreter::VariableOfToken(int index)
{
	DFraggleThinker *thinker = Thinker();
	DFsVariable *v =
	    Script->FindVariable(Tokens[index], thinker != nullptr ? thinker->GlobalScript : nullptr);
	if (v == nullptr) FS_Error("unknown variable '%s'\n", Tokens[index]);
	return v;
}

void FFsInterpreter::EvaluateToken(FFsValue &out, int index)
{
	const char *t = Tokens[index];
	switch (TokenKinds[index])
	{
	case tk_number:
		// A dot selects the fixed type. Whole numbers are read in base 10, so 010 is ten, and
		// where long has 64 bits 4294967295 wraps to -1.
		if (strchr(t, '.') != nullptr)
			out.SetFixed(FS_DoubleToFixed(strtod(t, nullptr)));
		else
			out.SetInt(int32_t(uint32_t(uint64_t(strtol(t, nullptr, 10)))));
		break;
	case tk_string:
		out.SetString(t);
		break;
	case tk_name:
		VariableOfToken(index)->GetValue(out);
		break;
	default:
		break;
	}
}

// The arguments of most calls fit the frame's own slots; longer lists take the full table.
FFsValue *FFsArguments::Slots(int count)
{
	// The table belongs to the FFsArguments object, so that object must live until the handler has
	// returned.
	if (count <= int(std::size(Local))) return Local;
	Heap = std::make_unique<FFsValue[]>(FS_MAXARGS);
	return Heap.get();
}

// An upper bound of the argument count: the commas at depth 0, plus one.
int FFsInterpreter::CountArguments(int first, int last)
{
	int count = 1;
	int depth = 0;
	for (int i = first; i <= last; i++)
	{
		if (TokenKinds[i] != tk_operator) continue;
		const char c = Tokens[i][0];
		if (c == '(') depth++;
		if (c == ')') depth--;
		// Matches exactly the commas at which EvaluateArguments splits, so the slots it hands out
		// cannot run short.
		if (depth == 0 && c == ',' && Tokens[i][1] == 0) count++;
	}
	return count;
}

// Fills args from index start and returns the total including the slots before it; CallMethod
// passes 1 because slot 0 holds the object.
int FFsInterpreter::EvaluateArguments(FFsValue *args, int first, int last, int start)
{
	int count = start;
	int at = first;
	while (at <= last)
	{
		const int comma = FindOperatorForward(at, last, ",");
		const int end = comma >= 0 ? comma - 1 : last;
		if (end < at) break; // an empty piece ends the list
		if (count >= FS_MAXARGS) FS_Error("more than %d arguments to a function\n", FS_MAXARGS);
		args[count] = FFsValue();
		Evaluate(args[count], at, end);
		count++;
		if (comma < 0) break;
		at = comma + 1;
	}
	return count;
}

void FFsInterpreter::CallFunction(FFsValue &out, int first, int last)
{
	if (!IsOperator(TokenKinds[last]) || strcmp(Tokens[last], ")") != 0)
		FS_Error("misplaced closing paren\n");
	DFraggleThinker *thinker = Thinker();
	DFsVariable *function =
	    thinker != nullptr ? thinker->GlobalScript->FindOwnVariable(Tokens[first]) : nullptr;
	if (function == nullptr) FS_Error("no such function: '%s'\n", Tokens[first]);
	if (function->type != svt_function && function->type != svt_linespec)
		FS_Error("'%s' not a function\n", Tokens[first]);
	FFsArguments frame;
	// Tokens first and first + 1 are the name and its parenthesis, so arguments run from first + 2
	// to last - 1. For f() that range is empty.
	FFsValue *args = frame.Slots(CountArguments(first + 2, last - 1));
	const int count = last > first + 2 ? EvaluateArguments(args, first + 2, last - 1, 0) : 0;
	// The call members are set only after all arguments are evaluated. In f(1, g(2)) the inner
	// call overwrites ArgCount, FuncName and Result and leaves Args null.
	ArgCount = count;
	Args = args;
	FuncName = function->name;
	Result = FFsValue();
	if (function->type == svt_function)
		function->handler(*this);
	else
		CallLineSpecial(function->special);
	// Copied out at once, since the next call reuses Result; Args is cleared because its slots end
	// with this frame.
	out = Result;
	Args = nullptr;
}

// Calls mo.f(5) as f(mo, 5): the part before the dot fills slot 0 and the arguments follow. The
// parentheses may be left out, as in mo.f, and line specials are not accepted here.
void FFsInterpreter::CallMethod(FFsValue &out, int first, int op, int last)
{
	if (op + 1 > last) FS_Error("couldnt evaluate expression: .\n");
	DFraggleThinker *thinker = Thinker();
	const char *name = Tokens[op + 1];
	DFsVariable *function = thinker != nullptr ? thinker->GlobalScript->FindOwnVariable(name) : nullptr;
	if (function == nullptr) FS_Error("no such function: '%s'\n", name);
	if (function->type != svt_function) FS_Error("'%s' not a function\n", name);
	FFsArguments frame;
	FFsValue *args = frame.Slots(1 + (op + 1 < last ? CountArguments(op + 3, last - 1) : 0));
	Evaluate(args[0], first, op - 1);
	int count = 1;
	if (op + 1 < last) count = EvaluateArguments(args, op + 3, last - 1, 1);
	ArgCount = count;
	Args = args;
	FuncName = function->name;
	Result = FFsValue();
	function->handler(*this);
	out = Result;
	Args = nullptr;
}

void FFsInterpreter::CallLineSpecial(const FLineSpecial *special)
{
	if (ArgCount < special->min_args) FS_Error("Insufficient parameters for '%s'\n", FuncName.GetText());
	// Arguments not given are passed as 0, and those after the fifth are ignored.
	int32_t a[5] = {};
	for (int i = 0; i < 5 && i < ArgCount; i++)
		a[i] = Args[i].ToInt();
	const int result =
	    ExecuteSpecial(Level, special->number, nullptr, TriggerActor(), false, a[0], a[1], a[2], a[3], a[4]);
	Result.SetInt(result);
}

void FFsInterpreter::Operator(FFsValue &out, int row, int first, int op, int last)
{
	FFsValue left, right;
	auto both = [&]()
	{
		Evaluate(left, first, op - 1);
		Evaluate(right, op + 1, last);
	};
	// One fixed operand is enough to make the whole operation fixed, so 1 + 0.5 keeps its
	// fraction.
	auto anyFixed = [&]() { return left.Type == svt_fixed || right.Type == svt_fixed; };
	switch (row)
	{
	case 0: // =
	{
		DFsVariable *v = VariableOfToken(first);
		// The value stays in out as the result of the expression, which chained assignment relies
		// on.
		Evaluate(out, op + 1, last);
		v->SetValue(Level, out);
		return;
	}
	case 1: // ||
		Evaluate(left, first, op - 1);
		// The right side is not evaluated once the left decides, so its calls have no effect; |
		// and & below evaluate both sides. The result is 0 or 1.
		if (left.ToInt() != 0)
		{
			out.SetInt(1);
			return;
		}
		Evaluate(right, op + 1, last);
		out.SetInt(right.ToInt() != 0);
		return;
	case 2: // &&
		Evaluate(left, first, op - 1);
		if (left.ToInt() == 0)
		{
			out.SetInt(0);
			return;
		}
		Evaluate(right, op + 1, last);
		out.SetInt(right.ToInt() != 0);
		return;
	case 3:
		both();
		out.SetInt(left.ToInt() | right.ToInt());
		return;
	case 4:
		both();
		out.SetInt(left.ToInt() & right.ToInt());
		return;
	case 5:
	case 6:
	{
		both();
		bool equal;
		// Strings compare by text and actors by identity, but only when both sides have that type;
		// mixed operands compare as numbers.
		if (left.Type == svt_string && right.Type == svt_string)
			equal = strcmp(left.Text.GetText(), right.Text.GetText()) == 0;
		else if (left.Type == svt_mobj && right.Type == svt_mobj)
			equal = left.Actor == right.Actor;
		else if (anyFixed())
			equal = left.ToFixed() == right.ToFixed();
		else
			equal = left.ToInt() == right.ToInt();
		out.SetInt(row == 5 ? equal : !equal);
		return;
	}
	case 7:
	case 8:
	case 9:
	case 10:
	{
		both();
		int64_t l, r;
		if (anyFixed())
			l = left.ToFixed(), r = right.ToFixed();
		else
			l = left.ToInt(), r = right.ToInt();
		const bool result = row == 7 ? l < r : row == 8 ? l > r : row == 9 ? l <= r : l >= r;
		out.SetInt(result);
		return;
	}
	case 11: // +
		both();
		// Only a string on the left joins text: "x" + 1.5 gives x1.5000 and "x" + 2 gives x2.
		if (left.Type == svt_string)
		{
			char buffer[64];
			FString text = left.Text;
			if (right.Type == svt_string)
				text += right.Text;
			else if (right.Type == svt_fixed)
			{
				snprintf(buffer, sizeof(buffer), "%4.4f", right.ToFloat());
				text += buffer;
			}
			else
			{
				snprintf(buffer, sizeof(buffer), "%i", right.ToInt());
				text += buffer;
			}
			out.SetString(text.GetText());
		}
		else if (anyFixed())
			out.SetFixed(int32_t(Wrap(int64_t(left.ToFixed()) + right.ToFixed())));
		else
			out.SetInt(int32_t(Wrap(int64_t(left.ToInt()) + right.ToInt())));
		return;
	case 12: // -
		// A leading minus is computed as 0 minus the operand.
		if (op == first)
			left.SetInt(0);
		else
			Evaluate(left, first, op - 1);
		Evaluate(right, op + 1, last);
		if (anyFixed())
			out.SetFixed(int32_t(Wrap(int64_t(left.ToFixed()) - right.ToFixed())));
		else
			out.SetInt(int32_t(Wrap(int64_t(left.ToInt()) - right.ToInt())));
		return;
	case 13: // *
		both();
		// Goes through double, because the product of two raw fixed values would carry the scale
		// twice.
		if (anyFixed())
			out.SetFixed(FS_DoubleToFixed(left.ToFloat() * right.ToFloat()));
		else
			out.SetInt(int32_t(Wrap(int64_t(left.ToInt()) * right.ToInt())));
		return;
	case 14: // /
		both();
		if (anyFixed())
		{
			const double divisor = right.ToFloat();
			if (divisor == 0.0) FS_Error("divide by zero\n");
			out.SetFixed(FS_DoubleToFixed(left.ToFloat() / divisor));
		}
		else
		{
			// The 64-bit divisor keeps -2147483648 / -1 from overflowing; the quotient then wraps
			// back to -2147483648.
			const int64_t divisor = right.ToInt();
			if (divisor == 0) FS_Error("divide by zero\n");
			out.SetInt(int32_t(Wrap(int64_t(left.ToInt()) / divisor)));
		}
		return;
	case 15: // %
	{
		both();
		const int64_t divisor = right.ToInt();
		if (divisor == 0) FS_Error("divide by zero\n");
		out.SetInt(int32_t(Wrap(int64_t(left.ToInt()) % divisor)));
		return;
	}
	case 16: // ~
		Evaluate(right, op + 1, last);
		out.SetInt(~right.ToInt());
		return;
	case 17: // !
		Evaluate(right, op + 1, last);
		out.SetInt(right.ToInt() == 0);
		return;
	case 18: // ++
	case 19: // --
	{
		const int step = row == 18 ? 1 : -1;
		int nameIndex;
		bool prefix;
		// The variable is at the far end from the operator: ++i is the prefix form, i++ the
		// postfix form.
		if (op == first)
			nameIndex = last, prefix = true;
		else if (op == last)
			nameIndex = first, prefix = false;
		else
			FS_Error(row == 18 ? "incorrect arguments to ++ operator\n"
			                   : "incorrect arguments to -- operator\n");
		DFsVariable *v = VariableOfToken(nameIndex);
		FFsValue old;
		v->GetValue(old);
		FFsValue updated;
		// The step is one whole unit for fixed values too, so 1.5 becomes 2.5.
		if (v->type == svt_fixed)
			updated.SetFixed(FS_DoubleToFixed(old.ToFloat() + step));
		else
			updated.SetInt(int32_t(Wrap(int64_t(old.ToInt()) + step)));
		v->SetValue(Level, updated);
		// The prefix form reads the variable back and yields what was really stored; the postfix
		// form yields the value from before.
		if (prefix)
			v->GetValue(out);
		else
			out = old;
		return;
	}
	case 20:
		CallMethod(out, first, op, last);
		return;
	}
}

// ---- the call frame's helpers ----

DFsSection *FFsInterpreter::FindLoopAround()
{
	const int32_t at = OffsetOf(Cursor);
	DFsSection *best = nullptr;
	for (DFsSection *bucket : Script->sections)
		for (DFsSection *s = bucket; s != nullptr; s = s->next)
			if (s->type == st_loop && s->start_index <= at && at <= s->end_index &&
			    (best == nullptr || s->start_index > best->start_index))
				best = s;
	return best;
}

FString FFsInterpreter::ArgumentsAsText(int first)
{
	FString text;
	for (int i = first; i < ArgCount; i++)
		text += Args[i].ToString();
	return text;
}

// Records where to resume. Cursor is already behind the current statement, so that statement is
// not repeated. This does not stop the current run, and it returns null without a thinker.
DRunningScript *FFsInterpreter::SuspendCurrentScript()
{
	DFraggleThinker *thinker = Thinker();
	if (thinker == nullptr) return nullptr;
	auto *record = new DRunningScript(TriggerActor(), Script, OffsetOf(Cursor));
	thinker->AddRunningScript(record);
	return record;
}

// ---- running a script ----

void DFsScript::Execute(DFraggleThinker *thinker, char *position)
{
	if (data.empty() || thinker == nullptr) return;
	if (position == nullptr)
	{
		lastiftrue = false;
		position = Text();
	}
	else if (uintptr_t(position) < uintptr_t(Text()) || uintptr_t(position) > uintptr_t(Text() + len))
	{
		Printf("script %d: trying to continue from point outside script!\n", scriptnum);
		return;
	}
	thinker->Trigger = trigger;
	StatementsThisRun = 0;
	FFsInterpreter interpreter(this, thinker->Level, size_t(len));
	try
	{
		interpreter.RunRange(position, Text() + len);
	}
	catch (CRecoverableError &error)
	{
		// The script errors, and a missing include or a bad operand of an emulated command:
		// each ends this run only.
		PrintfEx(PRINT_DEFAULT, "%s\n", error.what());
	}
	// Comes after the run, so a DRunningScript created during it was built while the variables
	// were still in place. Script number -1 skips the clearing.
	if (scriptnum != -1) ClearVariables(false);
	lastiftrue = false;
}
