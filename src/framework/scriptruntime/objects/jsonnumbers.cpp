// The document is built from the library's event reader with numbers handed over as text; the
// library's own conversion of decimals to doubles is bypassed because its default path can miss
// by a unit in the last place, and a loaded game must hold the very numbers the saved one did.
#include "framework/scriptruntime/objects/jsonnumbers.h"

#include <charconv>
#include <cstdint>
#include <system_error>

#if defined(__clang__)
#pragma clang attribute push(__attribute__((no_sanitize("pointer-overflow"))), apply_to = function)
#endif
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>
#if defined(__clang__)
#pragma clang attribute pop
#endif

namespace
{
	// Whether a number that does not fit a double lies above it (too big) or below its smallest
	// subnormal: the sign of the decimal exponent of its first significant digit.
	bool AboveDoubleRange(const char *text, size_t length)
	{
		size_t i = 0;
		if (i < length && text[i] == '-') i++;
		int64_t magnitude = 0; // decimal exponent of the first nonzero digit, before the 'e' part
		bool found = false;
		int64_t intDigits = 0;
		for (; i < length && text[i] >= '0' && text[i] <= '9'; i++)
		{
			if (!found && text[i] != '0')
			{
				found = true;
				intDigits = 0;
			}
			if (found) intDigits++;
		}
		if (found) magnitude = intDigits - 1;
		if (i < length && text[i] == '.')
		{
			i++;
			for (int64_t pos = 1; i < length && text[i] >= '0' && text[i] <= '9'; i++, pos++)
			{
				if (!found && text[i] != '0')
				{
					found = true;
					magnitude = -pos;
				}
			}
		}
		if (!found) return false;
		int64_t exponent = 0;
		if (i < length && (text[i] == 'e' || text[i] == 'E'))
		{
			i++;
			bool negative = false;
			if (i < length && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
			// Saturates far beyond any double's range, so a long exponent cannot overflow.
			for (; i < length && text[i] >= '0' && text[i] <= '9'; i++)
				if (exponent < 100000000) exponent = exponent * 10 + (text[i] - '0');
			if (negative) exponent = -exponent;
		}
		// The digit count is bounded by the text's length, so this sum stays far inside 64 bits.
		return magnitude + exponent >= 0;
	}

	bool IsIntegerText(const char *text, size_t length)
	{
		for (size_t i = 0; i < length; i++)
			if (text[i] == '.' || text[i] == 'e' || text[i] == 'E') return false;
		return true;
	}

	// Forwards every event to the document; numbers arrive as their text and are typed here the
	// way the library's default reader types them: integers by the smallest fitting kind, all
	// else a double.
	struct FExactNumberHandler
	{
		FJsonDocument &doc;
		bool tooBig = false;

		bool Null() { return doc.Null(); }
		bool Bool(bool b) { return doc.Bool(b); }
		bool Int(int i) { return doc.Int(i); }
		bool Uint(unsigned u) { return doc.Uint(u); }
		bool Int64(int64_t i) { return doc.Int64(i); }
		bool Uint64(uint64_t u) { return doc.Uint64(u); }
		bool Double(double d) { return doc.Double(d); }
		bool String(const char *s, rapidjson::SizeType n, bool copy) { return doc.String(s, n, copy); }
		bool StartObject() { return doc.StartObject(); }
		bool Key(const char *s, rapidjson::SizeType n, bool copy) { return doc.Key(s, n, copy); }
		bool EndObject(rapidjson::SizeType members) { return doc.EndObject(members); }
		bool StartArray() { return doc.StartArray(); }
		bool EndArray(rapidjson::SizeType elements) { return doc.EndArray(elements); }

		bool RawNumber(const char *text, rapidjson::SizeType length, bool)
		{
			if (IsIntegerText(text, length))
			{
				const bool negative = length > 0 && text[0] == '-';
				if (negative)
				{
					int64_t value = 0;
					const auto r = std::from_chars(text, text + length, value);
					if (r.ec == std::errc() && r.ptr == text + length)
					{
						if (value >= INT32_MIN) return doc.Int(int(value));
						return doc.Int64(value);
					}
				}
				else
				{
					uint64_t value = 0;
					const auto r = std::from_chars(text, text + length, value);
					if (r.ec == std::errc() && r.ptr == text + length)
					{
						if (value <= UINT32_MAX) return doc.Uint(unsigned(value));
						return doc.Uint64(value);
					}
				}
				// Integers beyond 64 bits are doubles, as the default reader makes them.
			}
			double value = 0;
			if (!JSON_ExactDouble(text, length, &value))
			{
				tooBig = true;
				return false;
			}
			return doc.Double(value);
		}
	};
} // namespace

bool JSON_ExactDouble(const char *text, size_t length, double *result)
{
	double value = 0;
	const auto r = std::from_chars(text, text + length, value, std::chars_format::general);
	if (r.ptr != text + length || length == 0) return false;
	if (r.ec == std::errc::result_out_of_range)
	{
		if (AboveDoubleRange(text, length)) return false;
		value = text[0] == '-' ? -0.0 : 0.0;
	}
	else if (r.ec != std::errc())
	{
		return false;
	}
	*result = value;
	return true;
}

bool JSON_ParseDocument(FJsonDocument &doc, const char *text, size_t length)
{
	bool ok = false;
	auto generator = [&](FJsonDocument &target)
	{
		FExactNumberHandler handler{target};
		rapidjson::MemoryStream stream(text, length);
		rapidjson::Reader reader;
		constexpr unsigned flags = rapidjson::kParseIterativeFlag | rapidjson::kParseNumbersAsStringsFlag;
		ok = !reader.Parse<flags>(stream, handler).IsError();
		return ok;
	};
	doc.Populate(generator);
	if (!ok) doc.SetNull();
	return ok;
}
