// FormatString, the VM's printf: walks the format string itself so that every value taken from
// the argument slots is checked against its register type before FString's formatter (stb_sprintf)
// sees it. A script can thus never make the formatter read a value of the wrong kind or emit an
// unbounded field.

#include "vmformat.h"

#include <cctype>
#include <cstdlib>

#include "vmconvert.h"
#include "vmerrors.h"
#include "vmops.h"

namespace
{
	// Widths and precisions above this abort: a script's "%*d" with a huge width would otherwise
	// ask for gigabytes, which is fatal rather than a script error.
	constexpr long long MaxFieldSize = 65536;

	enum EConversion
	{
		CONV_None,
		CONV_Int,
		CONV_Float,
		CONV_Pointer,
		CONV_String,
	};

	EConversion ConversionOf(char c)
	{
		switch (c)
		{
		case 'd': case 'i': case 'u': case 'o': case 'x': case 'X': case 'c': case 'B':
			return CONV_Int;
		case 'f': case 'F': case 'e': case 'E': case 'g': case 'G': case 'a': case 'A':
			return CONV_Float;
		case 'p':
			return CONV_Pointer;
		case 's':
			return CONV_String;
		default:
			return CONV_None;
		}
	}

	[[noreturn]] void FormatError(const char *fmt, const char *text)
	{
		ThrowAbortException(X_FORMAT_ERROR, fmt, text);
	}

	[[noreturn]] void NotEnoughArguments()
	{
		ThrowAbortException(X_FORMAT_ERROR, "Not enough arguments for format.");
	}

	// Every number written in the specification (width, precision) must be within bounds before
	// stb_sprintf accumulates it in an int.
	void CheckFieldNumbers(const FString &spec)
	{
		const char *p = spec.GetText();
		while (*p != 0)
		{
			if (*p >= '0' && *p <= '9')
			{
				long long value = 0;
				while (*p >= '0' && *p <= '9')
				{
					if (value <= MaxFieldSize) value = value * 10 + (*p - '0');
					++p;
				}
				if (value > MaxFieldSize) FormatError("Field width or precision too large for format %s.", spec.GetText());
			}
			else
			{
				++p;
			}
		}
	}

	// The specification as stb_sprintf gets it: the "*" replaced by the width taken from its
	// argument (a negative width left-justifies, as in C).
	FString ExpandStar(const FString &spec, int width)
	{
		long long magnitude = width < 0 ? -(long long)width : width;
		if (magnitude > MaxFieldSize) FormatError("Field width or precision too large for format %s.", spec.GetText());
		FString out = "%";
		if (width < 0) out += '-';
		for (const char *p = spec.GetText() + 1; *p != 0; ++p)
		{
			if (*p == '*') out.AppendFormat("%d", int(magnitude));
			else out += *p;
		}
		return out;
	}

	struct FFormatArgs
	{
		VMValue *Values;      // Values[0] is the format string
		const uint8_t *Types; // register type of each slot, aligned with Values
		int Total;            // T: the slots from the format string on, the type list included

		bool Exists(int n) const { return n >= 1 && n <= Total - 2; }
		int TypeOf(int n) const { return Types[n] & REGT_TYPE; }
		bool IsNumeric(int n) const { return TypeOf(n) == REGT_INT || TypeOf(n) == REGT_FLOAT; }

		int AsInt(int n) const { return TypeOf(n) == REGT_FLOAT ? VMDoubleToInt(Values[n].f) : Values[n].i; }
		double AsFloat(int n) const { return TypeOf(n) == REGT_FLOAT ? Values[n].f : double(Values[n].i); }
	};

	// Formats one conversion (spec holds flags, width, precision and the letter) with argument
	// argnum, appending to out. Returns the number of arguments it used.
	int FormatConversion(FString &out, const FString &spec, const FFormatArgs &args, int argnum)
	{
		const char letter = spec[spec.Length() - 1];
		const EConversion conv = ConversionOf(letter);
		const bool starred = spec[1] == '*' || (spec.Length() > 2 && spec[2] == '*');
		int used = 1;
		FString final;

		if (starred)
		{
			// The width comes first; for strings and pointers it is taken the same way.
			if (!args.Exists(argnum) || !args.Exists(argnum + 1)) NotEnoughArguments();
			bool valueok = conv == CONV_String ? args.TypeOf(argnum + 1) == REGT_STRING
				: conv == CONV_Pointer ? args.TypeOf(argnum + 1) == REGT_POINTER
				: args.IsNumeric(argnum + 1);
			if (!args.IsNumeric(argnum) || (!valueok && (conv == CONV_Int || conv == CONV_Float)))
			{
				FormatError("Expected a numeric value for format %s.", spec.GetText());
			}
			if (!valueok)
			{
				FormatError(conv == CONV_String ? "Expected a string for format %s." : "Expected a pointer for format %s.",
					spec.GetText());
			}
			final = ExpandStar(spec, args.AsInt(argnum));
			argnum++;
			used = 2;
		}
		else
		{
			if (!args.Exists(argnum)) NotEnoughArguments();
			switch (conv)
			{
			case CONV_Int:
			case CONV_Float:
				if (!args.IsNumeric(argnum)) FormatError("Expected a numeric value for format %s.", spec.GetText());
				break;
			case CONV_String:
				if (args.TypeOf(argnum) != REGT_STRING) FormatError("Expected a string for format %s.", spec.GetText());
				break;
			default:
				if (args.TypeOf(argnum) != REGT_POINTER) FormatError("Expected a pointer for format %s.", spec.GetText());
				break;
			}
			final = spec;
		}
		CheckFieldNumbers(final);

		switch (conv)
		{
		case CONV_Int:
			out.AppendFormat(final.GetText(), args.AsInt(argnum));
			break;
		case CONV_Float:
			if (letter == 'F')
			{
				// stb_sprintf has no %F: %f with the letters (inf, nan) raised afterwards.
				FString lower = final;
				lower.LockBuffer()[lower.Length() - 1] = 'f';
				lower.UnlockBuffer();
				FString piece;
				piece.Format(lower.GetText(), args.AsFloat(argnum));
				piece.ToUpper();
				out += piece;
			}
			else
			{
				out.AppendFormat(final.GetText(), args.AsFloat(argnum));
			}
			break;
		case CONV_String:
		{
			const FString *s = args.Values[argnum].sp;
			out.AppendFormat(final.GetText(), s != nullptr ? s->GetText() : "");
			break;
		}
		default:
			out.AppendFormat(final.GetText(), args.Values[argnum].a);
			break;
		}
		return used;
	}
}

FString FormatString(VMValue *param, int numparam, int formatslot)
{
	FFormatArgs args;
	args.Values = param + formatslot;
	args.Types = static_cast<const uint8_t *>(param[numparam - 1].a) + formatslot;
	args.Total = numparam - formatslot;

	// A copy: an argument's text may share the format string's buffer.
	const FString format = args.Values[0].sp != nullptr ? *args.Values[0].sp : FString();
	FString out;
	FString spec;
	bool inspec = false;
	int argnum = 1;
	int implicit = 1;
	bool explicitmode = false;

	for (const char *p = format.GetText(); *p != 0; ++p)
	{
		const char c = *p;
		if (!inspec)
		{
			if (c != '%')
			{
				out += c;
			}
			else if (p[1] == '%')
			{
				out += '%';
				++p;
			}
			else
			{
				spec = "%";
				inspec = true;
			}
			continue;
		}

		switch (c)
		{
		case '*':
			spec += c;
			if (spec.Length() != 2 && !(spec.Length() == 3 && spec[1] == '0'))
			{
				out += spec;
				inspec = false;
			}
			break;

		case '+': case '-': case '#': case '.':
		case '0': case '1': case '2': case '3': case '4': case '5': case '6': case '7': case '8': case '9':
			spec += c;
			break;

		case ' ':
		{
			const bool twice = spec[spec.Length() - 1] == ' ';
			spec += c;
			if (twice)
			{
				out += spec;
				inspec = false;
			}
			break;
		}

		case '$':
		{
			if (!explicitmode && implicit > 1)
			{
				ThrowAbortException(X_FORMAT_ERROR, "Cannot mix explicit and implicit arguments.");
			}
			FString number = spec.Mid(1);
			if (!number.IsIntegerText())
			{
				FormatError("Expected a numeric value for argument number, got '%s'.", number.GetText());
			}
			long long n = strtoll(number.GetText(), nullptr, 0);
			if (n < 1 || n > args.Total - 2)
			{
				ThrowAbortException(X_FORMAT_ERROR,
					"Not enough arguments for format (tried to access argument %lld, %d total).", n, args.Total);
			}
			argnum = int(n);
			explicitmode = true;
			spec = "%";
			break;
		}

		default:
			spec += c;
			if (ConversionOf(c) == CONV_None)
			{
				// Length modifiers, %n and anything unknown are copied as text and use no value.
				out += spec;
				inspec = false;
				break;
			}
			if (argnum < 0 && explicitmode)
			{
				ThrowAbortException(X_FORMAT_ERROR, "Cannot mix explicit and implicit arguments.");
			}
			{
				const int used = FormatConversion(out, spec, args, argnum);
				if (explicitmode)
				{
					argnum = -1;
				}
				else
				{
					implicit += used;
					argnum = implicit;
				}
			}
			inspec = false;
			break;
		}
	}
	return out;
}
