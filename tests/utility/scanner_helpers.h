// Helpers of the script scanner tests: a print hook that records what the scanner prints, and
// readers that run a text through one scanner mode and collect what comes out.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "framework/utility/engineerrors.h"
#include "framework/utility/printf.h"
#include "framework/utility/scanner.h"

namespace sctest
{
	inline std::vector<std::string> &Printed()
	{
		static std::vector<std::string> printed;
		return printed;
	}

	inline int RecordPrint(int, const char *text)
	{
		Printed().push_back(text);
		return int(strlen(text));
	}

	// Records everything printed while it lives.
	struct PrintCapture
	{
		PrintStringFunc Old;
		PrintCapture() : Old(SetPrintStringHook(RecordPrint)) { Printed().clear(); }
		~PrintCapture() { SetPrintStringHook(Old); }
		std::string All() const
		{
			std::string all;
			for (const std::string &s : Printed())
				all += s;
			return all;
		}
	};

	struct Token
	{
		int Kind;
		std::string Text;
		bool operator==(const Token &) const = default;
	};

	inline std::ostream &operator<<(std::ostream &os, const Token &t)
	{
		return os << "{" << t.Kind << ", \"" << t.Text << "\"}";
	}

	using Setup = std::function<void(FScriptScanner &)>;

	inline void OpenText(FScriptScanner &sc, const std::string &text, const Setup &setup = nullptr)
	{
		sc.OpenMem("test", text.data(), text.size());
		if (setup) setup(sc);
	}

	inline std::vector<Token> Tokens(const std::string &text, const Setup &setup = nullptr,
	                                 bool evaluate = false)
	{
		FScriptScanner sc;
		OpenText(sc, text, setup);
		std::vector<Token> out;
		while (sc.GetToken(evaluate))
		{
			out.push_back({sc.TokenKind, std::string(sc.TokenText, size_t(sc.TokenLength))});
		}
		return out;
	}

	inline std::vector<std::string> Strings(const std::string &text, bool cmode, const Setup &setup = nullptr)
	{
		FScriptScanner sc;
		OpenText(sc, text, setup);
		sc.SetCMode(cmode);
		std::vector<std::string> out;
		while (sc.GetString())
		{
			out.push_back(std::string(sc.TokenText, size_t(sc.TokenLength)));
		}
		return out;
	}

	// The message of the recoverable error an action raises, or "" when it raises none.
	inline std::string ErrorOf(const std::function<void()> &action)
	{
		try
		{
			action();
		}
		catch (const CRecoverableError &err)
		{
			return err.what();
		}
		return "";
	}
} // namespace sctest
