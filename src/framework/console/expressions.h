// The console's prefix-notation expression evaluator behind "test" and "eval" (expressions.cpp).
// Arguments arrive already split, CVar values already substituted for "$name" (commandline.h).
#pragma once

class FCommandLine;

// A tagged value from the checked allocator; every operation consumes its operands.
struct FExprValue
{
	int Kind; // 0 text, 1 number
	union
	{
		double Number;
		char Text[1]; // zero-terminated, stored inline
	};
};
enum
{
	EXPR_Text = 0,
	EXPR_Number = 1,
};

// True when the whole text is a decimal number (sign, digits with an optional fraction, an
// optional exponent).
bool C_IsNumber(const char *text);
// Parses one expression from the argument at index (advanced past it); null when nothing is left
// or an operand is missing. The result is released with FreeExprValue.
FExprValue *ParseConsoleExpression(FCommandLine &args, int &index);
// The number as "%g" text; the number value is released.
FExprValue *NumberToText(FExprValue *value);
void FreeExprValue(FExprValue *value);
