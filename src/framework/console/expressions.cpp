// The console expression evaluator: prefix expressions over a command's arguments, with numbers
// and texts, and the "test" and "eval" commands built on it. Commands run through the executor
// (dispatch.h); "eval" stores into CVars (cvars.h).
#include "framework/console/expressions.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "framework/console/commandline.h"
#include "framework/console/cvars.h"
#include "framework/console/dispatch.h"
#include "framework/utility/memory.h"
#include "framework/utility/printf.h"

namespace
{
	// Far deeper than any typed expression; keeps a generated one from exhausting the stack.
	constexpr int MaxExprDepth = 1000;
	// Counts the ParseExpression calls now on the stack. It is back at zero before "test" runs its
	// chosen command, so an expression inside that command gets the full depth again.
	int ExprDepth;

	// Every value starts as a fresh checked allocation owned by the caller, who passes it to a
	// function that consumes it or to FreeExprValue.
	FExprValue *NewNumber(double number)
	{
		auto value = static_cast<FExprValue *>(M_CheckedMalloc(sizeof(FExprValue)));
		value->Kind = EXPR_Number;
		value->Number = number;
		return value;
	}

	FExprValue *NewText(const char *text, size_t len)
	{
		// Text shares its storage with Number, so a short text still gets room for the whole
		// struct and a long one extends past its end.
		const size_t need = offsetof(FExprValue, Text) + len + 1;
		auto value =
		    static_cast<FExprValue *>(M_CheckedMalloc(need > sizeof(FExprValue) ? need : sizeof(FExprValue)));
		value->Kind = EXPR_Text;
		memcpy(value->Text, text, len);
		value->Text[len] = 0;
		return value;
	}

	FExprValue *NewText(const char *text)
	{
		return NewText(text, strlen(text));
	}

	// Truncation toward zero to a signed 64-bit integer. Values the integer cannot hold are
	// clamped (NaN gives 0) instead of being undefined.
	int64_t ToInt(double x)
	{
		// NaN would fail both range tests below and reach the cast, which is undefined for it.
		if (std::isnan(x))
		{
			return 0;
		}
		// As a double this constant rounds up to 2^63, the first value that no longer fits, hence
		// ">=" and not ">".
		if (x >= 9223372036854775807.0)
		{
			return INT64_MAX;
		}
		if (x <= -9223372036854775808.0)
		{
			return INT64_MIN;
		}
		return int64_t(x);
	}

	// Reads the leading number and ignores the rest: "12abc" gives 12, "abc" gives 0.
	double TextToNumber(const char *text)
	{
		return strtod(text, nullptr);
	}

	// A text operand turned into a number in place.
	FExprValue *ToNumber(FExprValue *value)
	{
		// The old value is freed here, so the caller must go on with the returned pointer; a
		// number comes back unchanged.
		if (value->Kind == EXPR_Text)
		{
			const double number = TextToNumber(value->Text);
			FreeExprValue(value);
			return NewNumber(number);
		}
		return value;
	}

	using NumberOp = FExprValue *(*)(double a, double b);
	using TextOp = FExprValue *(*)(const char *a, const char *b);

	struct FExprOperator
	{
		// The token is stored inline, so a new one may have at most seven characters plus the
		// terminator.
		char Token[8];
		NumberOp Number;
		TextOp Text; // null: the operator takes numbers only
	};

	FExprValue *Truth(bool value)
	{
		return NewNumber(value ? 1 : 0);
	}

	FExprValue *Concatenate(const char *a, const char *b)
	{
		const size_t alen = strlen(a);
		const size_t blen = strlen(b);
		FExprValue *value = NewText(a, alen + blen);
		memcpy(value->Text + alen, b, blen + 1);
		return value;
	}

	// Both operands are evaluated before the function runs, so "&&" and "||" do not short-circuit.
	// They and the bitwise operators truncate first, which makes 0.5 count as 0. Text comparisons
	// ignore case.
	const FExprOperator ExprOperators[] = {
	    {"+", [](double a, double b) { return NewNumber(a + b); }, Concatenate},
	    {"-", [](double a, double b) { return NewNumber(a - b); }, nullptr},
	    {"*", [](double a, double b) { return NewNumber(a * b); }, nullptr},
	    {"/", [](double a, double b) { return NewNumber(a / b); }, nullptr},
	    {"%", [](double a, double b) { return NewNumber(fmod(a, b)); }, nullptr},
	    {"^", [](double a, double b) { return NewNumber(pow(a, b)); }, nullptr},
	    {"<", [](double a, double b) { return Truth(a < b); },
	     [](const char *a, const char *b) { return Truth(strcasecmp(a, b) < 0); }},
	    {"<=", [](double a, double b) { return Truth(a <= b); },
	     [](const char *a, const char *b) { return Truth(strcasecmp(a, b) <= 0); }},
	    {">", [](double a, double b) { return Truth(a > b); },
	     [](const char *a, const char *b) { return Truth(strcasecmp(a, b) > 0); }},
	    {">=", [](double a, double b) { return Truth(a >= b); },
	     [](const char *a, const char *b) { return Truth(strcasecmp(a, b) >= 0); }},
	    {"=", [](double a, double b) { return Truth(a == b); },
	     [](const char *a, const char *b) { return Truth(strcasecmp(a, b) == 0); }},
	    {"==", [](double a, double b) { return Truth(a == b); },
	     [](const char *a, const char *b) { return Truth(strcasecmp(a, b) == 0); }},
	    {"!=", [](double a, double b) { return Truth(a != b); },
	     [](const char *a, const char *b) { return Truth(strcasecmp(a, b) != 0); }},
	    {"<>", [](double a, double b) { return Truth(a != b); },
	     [](const char *a, const char *b) { return Truth(strcasecmp(a, b) != 0); }},
	    {"xor", [](double a, double b) { return NewNumber(double(ToInt(a) ^ ToInt(b))); }, nullptr},
	    {"&", [](double a, double b) { return NewNumber(double(ToInt(a) & ToInt(b))); }, nullptr},
	    {"|", [](double a, double b) { return NewNumber(double(ToInt(a) | ToInt(b))); }, nullptr},
	    {"&&", [](double a, double b) { return Truth(ToInt(a) != 0 && ToInt(b) != 0); }, nullptr},
	    {"||", [](double a, double b) { return Truth(ToInt(a) != 0 || ToInt(b) != 0); }, nullptr},
	};
	// Adding or removing an operator means changing this count as well.
	static_assert(sizeof(ExprOperators) / sizeof(ExprOperators[0]) == 19);

	inline bool IsDigit(char c)
	{
		return c >= '0' && c <= '9';
	}

	// Declared ahead because operators and their operands parse each other recursively.
	FExprValue *ParseExpression(FCommandLine &args, int &index);

	FExprValue *ApplyOperator(const FExprOperator &op, FCommandLine &args, int &index)
	{
		// Two separate statements fix the order: the first operand moves index to where the second
		// begins. For "- 10 * 2 3", a is 10, b becomes 6 and the result is 4.
		FExprValue *a = ParseExpression(args, index);
		FExprValue *b = ParseExpression(args, index);
		if (a == nullptr || b == nullptr)
		{
			Printf("Missing argument to %s\n", op.Token);
			FreeExprValue(a);
			FreeExprValue(b);
			return nullptr;
		}
		if (op.Text == nullptr)
		{
			// Operators without a text form accept text by converting it, so "* 2 abc" yields 0.
			a = ToNumber(a);
			b = ToNumber(b);
		}
		else if (a->Kind != b->Kind)
		{
			// With mixed kinds the number becomes text: "< 10 abc" compares "10" with "abc" and is
			// true.
			if (a->Kind == EXPR_Number)
			{
				a = NumberToText(a);
			}
			else
			{
				b = NumberToText(b);
			}
		}
		// Both kinds agree by now, so testing a alone is enough. The result is a new allocation,
		// which lets both operands be freed below.
		FExprValue *result =
		    a->Kind == EXPR_Number ? op.Number(a->Number, b->Number) : op.Text(a->Text, b->Text);
		FreeExprValue(a);
		FreeExprValue(b);
		return result;
	}

	FExprValue *ParseExpression(FCommandLine &args, int &index)
	{
		if (index >= args.argc())
		{
			// No message here; the operator or command that wanted the operand reports it.
			return nullptr;
		}
		if (ExprDepth >= MaxExprDepth)
		{
			Printf("Expression nested too deeply\n");
			return nullptr;
		}
		struct DepthGuard
		{
			DepthGuard() { ExprDepth++; }
			~DepthGuard() { ExprDepth--; }
		} depth;

		// Moving index before evaluating leaves it on the first argument after the whole
		// expression, where the commands look for what follows.
		const char *arg = args[index++];
		// Numbers are tried before operators, so "-5" is a number while a lone "-" is a
		// subtraction.
		if (C_IsNumber(arg))
		{
			return NewNumber(strtod(arg, nullptr));
		}
		if (strcasecmp(arg, "true") == 0)
		{
			return NewNumber(1);
		}
		if (strcasecmp(arg, "false") == 0)
		{
			return NewNumber(0);
		}
		for (const FExprOperator &op : ExprOperators)
		{
			// Operator names must match exactly, unlike "true" and "false", so "XOR" is plain
			// text.
			if (strcmp(arg, op.Token) == 0)
			{
				return ApplyOperator(op, args, index);
			}
		}
		// Handled apart from the table, whose operators all take two operands.
		if (strcmp(arg, "!") == 0)
		{
			FExprValue *operand = ParseExpression(args, index);
			if (operand == nullptr)
			{
				Printf("Missing argument to %s\n", "!");
				return nullptr;
			}
			operand = ToNumber(operand);
			const bool isZero = operand->Number == 0;
			FreeExprValue(operand);
			return Truth(isZero);
		}
		return NewText(arg);
	}

	// Unlike ToNumber, this leaves the value allocated; the caller still has to free it.
	double AsNumber(const FExprValue *value)
	{
		return value->Kind == EXPR_Number ? value->Number : TextToNumber(value->Text);
	}
} // namespace

// Stricter than strtod: ".5" and "-3e+2" pass, while "5.", "1e", "0x10", "inf" and the empty text
// do not and are parsed as text.
bool C_IsNumber(const char *text)
{
	const char *p = text;
	if (*p == '+' || *p == '-')
	{
		p++;
	}
	if (IsDigit(*p))
	{
		while (IsDigit(*p))
		{
			p++;
		}
		if (*p == '.')
		{
			p++;
			if (!IsDigit(*p))
			{
				return false;
			}
			while (IsDigit(*p))
			{
				p++;
			}
		}
	}
	else if (*p == '.')
	{
		p++;
		if (!IsDigit(*p))
		{
			return false;
		}
		while (IsDigit(*p))
		{
			p++;
		}
	}
	else
	{
		return false;
	}
	if (*p == 'e' || *p == 'E')
	{
		p++;
		if (*p == '+' || *p == '-')
		{
			p++;
		}
		if (!IsDigit(*p))
		{
			return false;
		}
		while (IsDigit(*p))
		{
			p++;
		}
	}
	return *p == 0;
}

FExprValue *ParseConsoleExpression(FCommandLine &args, int &index)
{
	return ParseExpression(args, index);
}

FExprValue *NumberToText(FExprValue *value)
{
	char text[128];
	// "%g" keeps six significant digits, so 1234567 becomes "1.23457e+06".
	snprintf(text, sizeof(text), "%g", value->Number);
	FreeExprValue(value);
	return NewText(text);
}

void FreeExprValue(FExprValue *value)
{
	M_CheckedFree(value);
}

CCMD(test)
{
	int index = 1;
	FExprValue *value = ParseConsoleExpression(argv, index);
	// The expression decides where the commands begin; at least the true command must remain after
	// it.
	if (value == nullptr || index >= argv.argc())
	{
		FreeExprValue(value);
		Printf("Usage: test <expr> <true cmd> [false cmd]\n");
		return;
	}
	const double number = AsNumber(value);
	FreeExprValue(value);
	// NaN counts as true here: it is not 0.
	if (number != 0)
	{
		QueueCommandString(argv[index], 0);
	}
	else if (index + 1 < argv.argc())
	{
		// Without a false command, a zero result does nothing.
		QueueCommandString(argv[index + 1], 0);
	}
}

CCMD(eval)
{
	if (argv.argc() >= 2)
	{
		int index = 1;
		if (FExprValue *value = ParseConsoleExpression(argv, index))
		{
			if (index < argv.argc())
			{
				// Just the argument right after the expression is taken as the variable; later
				// ones are ignored.
				if (FBaseCVar *var = FindConsoleVariable(argv[index]))
				{
					UCVarValue v;
					if (value->Kind == EXPR_Number)
					{
						v.Float = float(value->Number);
						var->SetValue(v, CVAR_Float);
					}
					else
					{
						// This points into the value itself, so the value must stay allocated
						// until SetValue has returned.
						v.String = value->Text;
						var->SetValue(v, CVAR_String);
					}
				}
				else
				{
					Printf("Unknown variable %s\n", argv[index]);
				}
			}
			else if (value->Kind == EXPR_Number)
			{
				char text[128];
				snprintf(text, sizeof(text), "%g", value->Number);
				Printf("%s\n", text);
			}
			else
			{
				Printf("%s\n", value->Text);
			}
			FreeExprValue(value);
			return;
		}
	}
	// Reached without an expression or when parsing failed, in which case a more specific message
	// may already have been printed.
	Printf("Usage: eval <expression> [variable]\n");
}
