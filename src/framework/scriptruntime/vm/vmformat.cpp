// FormatString, the VM's printf: walks the format string itself so that every value taken from
// the argument slots is checked against its register type before FString's formatter (stb_sprintf)
// sees it. A script can thus never make the formatter read a value of the wrong kind or emit an
// unbounded field.

#include "framework/scriptruntime/vm/internal/vmformat.h"

#include <cstdlib>
#include <cstring>

#include "framework/utility/memory.h"
#include "framework/scriptruntime/vm/vmconvert.h"
#include "framework/scriptruntime/vm/vmerrors.h"
#include "framework/scriptruntime/vm/vmops.h"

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
		case 'd':
		case 'i':
		case 'u':
		case 'o':
		case 'x':
		case 'X':
		case 'c':
		case 'B':
			return CONV_Int;
		case 'f':
		case 'F':
		case 'e':
		case 'E':
		case 'g':
		case 'G':
		case 'a':
		case 'A':
			return CONV_Float;
		case 'p':
			return CONV_Pointer;
		case 's':
			return CONV_String;
		default:
			return CONV_None;
		}
	}

	// The collected text of one conversion: "%" and then the bytes [Start, End) of the format
	// string. It is always such a run, since an argument number restarts it after its "$".
	struct FSpecText
	{
		const char *Start;
		const char *End;

		size_t Length() const { return size_t(End - Start); } // without the "%"
		FString Text() const { return FString("%", FString(Start, Length())); }
	};

	[[noreturn]] void SpecError(const char *fmt, const FSpecText &spec)
	{
		ThrowAbortException(X_FORMAT_ERROR, fmt, spec.Text().GetText());
	}

	[[noreturn]] void NotEnoughArguments()
	{
		ThrowAbortException(X_FORMAT_ERROR, "Not enough arguments for format.");
	}

	// The conversion as stb_sprintf gets it, built on the stack: the "*" replaced by the width
	// from its argument (a negative width left-justifies, as in C), "ll" before a signed integer
	// letter (stb_sprintf's 32-bit signed path negates INT_MIN, which overflows), and "%F" as
	// "%f" (stb_sprintf has no %F; the caller raises the letters afterwards).
	class FFinalSpec
	{
	public:
		FFinalSpec(const FSpecText &spec, bool starred, int width)
		{
			// Everything that can fail is checked before the first byte is written.
			long long magnitude = width < 0 ? -(long long)width : width;
			if (starred && magnitude > MaxFieldSize)
				SpecError("Field width or precision too large for format %s.", spec);
			CheckFieldNumbers(spec);

			const char *body = spec.Start;
			const char *end = spec.End - 1; // the letter is written last
			const char letter = *end;
			Put('%');
			if (starred)
			{
				if (width < 0) Put('-');
				for (; body < end; ++body)
				{
					if (*body != '*')
					{
						Put(*body);
						continue;
					}
					char digits[12];
					int n = 0;
					do
					{
						digits[n++] = char('0' + magnitude % 10);
						magnitude /= 10;
					} while (magnitude > 0);
					while (n > 0)
						Put(digits[--n]);
				}
			}
			else
			{
				for (; body < end; ++body)
					Put(*body);
			}
			if (letter == 'd' || letter == 'i')
			{
				Put('l');
				Put('l');
			}
			Put(letter == 'F' ? 'f' : letter);
			Put(0);
		}
		~FFinalSpec()
		{
			if (Text != Local) M_CheckedFree(Text);
		}
		FFinalSpec(const FFinalSpec &) = delete;
		FFinalSpec &operator=(const FFinalSpec &) = delete;

		const char *GetText() const { return Text; }

	private:
		void Put(char c)
		{
			if (Len == Room)
			{
				// Long runs of flags or padded digits: rare, so plain doubling on the heap.
				char *grown = static_cast<char *>(M_CheckedMalloc(Room * 2));
				memcpy(grown, Text, Len);
				if (Text != Local) M_CheckedFree(Text);
				Text = grown;
				Room *= 2;
			}
			Text[Len++] = c;
		}

		// Every number written in it (width, precision) must be within bounds before stb_sprintf
		// accumulates it in an int.
		static void CheckFieldNumbers(const FSpecText &spec)
		{
			for (const char *p = spec.Start; p < spec.End;)
			{
				if (*p < '0' || *p > '9')
				{
					++p;
					continue;
				}
				long long value = 0;
				while (p < spec.End && *p >= '0' && *p <= '9')
				{
					if (value <= MaxFieldSize) value = value * 10 + (*p - '0');
					++p;
				}
				if (value > MaxFieldSize)
					SpecError("Field width or precision too large for format %s.", spec);
			}
		}

		char Local[64];
		char *Text = Local;
		size_t Len = 0;
		size_t Room = sizeof(Local);
	};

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

	// Formats one conversion (spec ends with its letter) with argument argnum, appending to out.
	// Returns the number of arguments it used.
	int FormatConversion(FString &out, const FSpecText &spec, const FFormatArgs &args, int argnum)
	{
		const char letter = spec.End[-1];
		const EConversion conv = ConversionOf(letter);
		const bool starred = spec.Start[0] == '*' || (spec.Length() > 1 && spec.Start[1] == '*');
		int used = 1;
		int width = 0;

		if (starred)
		{
			// The width comes first; for strings and pointers it is taken the same way.
			if (!args.Exists(argnum) || !args.Exists(argnum + 1)) NotEnoughArguments();
			bool valueok = conv == CONV_String    ? args.TypeOf(argnum + 1) == REGT_STRING
			               : conv == CONV_Pointer ? args.TypeOf(argnum + 1) == REGT_POINTER
			                                      : args.IsNumeric(argnum + 1);
			if (!args.IsNumeric(argnum) || (!valueok && (conv == CONV_Int || conv == CONV_Float)))
			{
				SpecError("Expected a numeric value for format %s.", spec);
			}
			if (!valueok)
			{
				SpecError(conv == CONV_String ? "Expected a string for format %s."
				                              : "Expected a pointer for format %s.",
				          spec);
			}
			width = args.AsInt(argnum);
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
				if (!args.IsNumeric(argnum)) SpecError("Expected a numeric value for format %s.", spec);
				break;
			case CONV_String:
				if (args.TypeOf(argnum) != REGT_STRING) SpecError("Expected a string for format %s.", spec);
				break;
			default:
				if (args.TypeOf(argnum) != REGT_POINTER) SpecError("Expected a pointer for format %s.", spec);
				break;
			}
		}
		const FFinalSpec final(spec, starred, width);

		switch (conv)
		{
		case CONV_Int:
			if (letter == 'd' || letter == 'i')
				out.AppendFormat(final.GetText(), (long long)args.AsInt(argnum));
			else
				out.AppendFormat(final.GetText(), args.AsInt(argnum));
			break;
		case CONV_Float:
			if (letter == 'F')
			{
				FString piece;
				piece.Format(final.GetText(), args.AsFloat(argnum));
				piece.ToUpper(); // only inf and nan have letters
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

	// The collected text goes to the output as it stands: an invalid conversion.
	void AppendLiteral(FString &out, const FSpecText &spec)
	{
		out += '%';
		out.AppendRange(spec.Start, spec.Length());
	}
} // namespace

FString FormatString(VMValue *param, int numparam, int formatslot)
{
	// Without its type list and format string the call was not made by the call emitter.
	if (numparam < formatslot + 2) NotEnoughArguments();
	FFormatArgs args;
	args.Values = param + formatslot;
	args.Types = static_cast<const uint8_t *>(param[numparam - 1].a) + formatslot;
	args.Total = numparam - formatslot;

	// A copy: the output may be written into the string the format came from.
	const FString format = args.Values[0].sp != nullptr ? *args.Values[0].sp : FString();
	FString out;
	// Room for the usual message up front, so that appending rarely reallocates.
	out.ResizeBuffer(format.Length() + 48);
	out.ResizeBuffer(0);
	out.LockBuffer()[0] = 0;
	out.UnlockBuffer();

	FSpecText spec = {nullptr, nullptr};
	bool inspec = false;
	int argnum = 1;
	int implicit = 1;
	bool explicitmode = false;

	for (const char *p = format.GetText(); *p != 0; ++p)
	{
		if (!inspec)
		{
			const char *run = p;
			while (*p != 0 && *p != '%')
				++p;
			if (p != run) out.AppendRange(run, size_t(p - run));
			if (*p == 0) break;
			if (p[1] == '%')
			{
				out += '%';
				++p;
			}
			else
			{
				spec.Start = spec.End = p + 1;
				inspec = true;
			}
			continue;
		}

		const char c = *p;
		spec.End = p + 1; // the byte belongs to the collected text in every case below
		switch (c)
		{
		case '*':
			if (!(p == spec.Start || (p == spec.Start + 1 && spec.Start[0] == '0')))
			{
				AppendLiteral(out, spec);
				inspec = false;
			}
			break;

		case '+':
		case '-':
		case '#':
		case '.':
		case '0':
		case '1':
		case '2':
		case '3':
		case '4':
		case '5':
		case '6':
		case '7':
		case '8':
		case '9':
			break;

		case ' ':
			if (p > spec.Start && p[-1] == ' ')
			{
				AppendLiteral(out, spec);
				inspec = false;
			}
			break;

		case '$':
		{
			if (!explicitmode && implicit > 1)
			{
				ThrowAbortException(X_FORMAT_ERROR, "Cannot mix explicit and implicit arguments.");
			}
			FString number(spec.Start, size_t(p - spec.Start));
			if (!number.IsIntegerText())
			{
				ThrowAbortException(X_FORMAT_ERROR, "Expected a numeric value for argument number, got '%s'.",
				                    number.GetText());
			}
			long long n = strtoll(number.GetText(), nullptr, 0);
			if (n < 1 || n > args.Total - 2)
			{
				ThrowAbortException(
				    X_FORMAT_ERROR,
				    "Not enough arguments for format (tried to access argument %lld, %d total).", n,
				    args.Total);
			}
			argnum = int(n);
			explicitmode = true;
			spec.Start = spec.End = p + 1; // flags and width follow the "$"
			break;
		}

		default:
			inspec = false;
			if (ConversionOf(c) == CONV_None)
			{
				// Length modifiers, %n and anything unknown are copied as text and use no value.
				AppendLiteral(out, spec);
				break;
			}
			if (argnum < 0 && explicitmode)
			{
				ThrowAbortException(X_FORMAT_ERROR, "Cannot mix explicit and implicit arguments.");
			}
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
			break;
		}
	}
	return out;
}
