// Every native the base archive declares, called through its VM entry with arguments of its
// declared types on a small text map: once with a null self, then with rows of ordinary and
// hostile values (0, -1, the ends of int, 2^30; NaN, 1e300, infinity; empty, long and format
// strings; absent, destroyed and other-level objects). A call may return, abort the script or
// raise a recoverable error; any other exception, or a call that takes a second, is a fault.
// Crashes and sanitizer reports end the run, so the sanitizer build of this test is the real
// check.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "damagetest.h"
#include "movetest_helpers.h"
#include "nativecalls.h"
#include "enginestart.h"

namespace
{
	// The compiler's own entries (casts, random draws, `new`) receive what generated code hands
	// them, generator and type records included, which no script can name or forge.
	bool CompilerEntry(const std::string &name)
	{
		return name.find(".Builtin") != std::string::npos;
	}

	class EveryNative : public ::testing::Test
	{
	protected:
		static void SetUpTestSuite()
		{
			ObjTest::EnsureObjectModel();
			nativecalls::EnsureNativeStructs();
			Engine.CompileScripts("version \"4.13\"\n");
		}
		static void TearDownTestSuite() { Engine.Stop(); }

		static inline testsupport::FEngineStart Engine;
	};

	TEST_F(EveryNative, EachComesBackFromNullSelfAndHostileArguments)
	{
		const std::vector<nativecalls::FNative> natives = nativecalls::DeclaredNatives();
		ASSERT_GT(natives.size(), 300u) << "the base archive's natives are found by their declarations";

		movetest::FMoveMap map(damagetest::Room());
		FLevelLocals *const before = CurrentLevel;
		CurrentLevel = map.operator->();
		std::vector<std::string> faults;
		int called = 0, nullSelfAborts = 0;
		{
			nativecalls::FFixture fixture(map.operator->());
			ObjTest::FCapture quiet;
			for (const nativecalls::FNative &native : natives)
			{
				if (CompilerEntry(native.Name)) continue;
				const bool method = (native.Func->Variants[0].Flags & VARF_Method) != 0;
				if (method)
				{
					nativecalls::FTableSource values(0);
					const nativecalls::FResult r = nativecalls::Call(native, fixture, values, true);
					if (r.Outcome == nativecalls::EOutcome::Other)
						faults.push_back(native.Name + " (null self): " + r.Message);
					if (r.Outcome == nativecalls::EOutcome::Aborted &&
					    r.Message.find("self") != std::string::npos)
						nullSelfAborts++;
				}
				for (int row = 0; row < nativecalls::FTableSource::Rows; row++)
				{
					nativecalls::FTableSource values(row);
					const nativecalls::FResult r = nativecalls::Call(native, fixture, values, false);
					if (r.Outcome == nativecalls::EOutcome::Skipped) break;
					called++;
					if (r.Outcome == nativecalls::EOutcome::Other)
						faults.push_back(native.Name + " row " + std::to_string(row) + ": " + r.Message);
					if (r.Seconds > 1.0)
						faults.push_back(native.Name + " row " + std::to_string(row) + " took " +
						                 std::to_string(r.Seconds) + " s");
				}
			}
			quiet.Take();
		}
		CurrentLevel = before;
		for (const std::string &fault : faults)
			ADD_FAILURE() << fault;
		EXPECT_GT(called, 1000) << "most natives get a self from the fixture";
		EXPECT_GT(nullSelfAborts, 100) << "a null self aborts the call, naming it";
	}

	// The VM wrapper of a native reads each argument slot as the C++ parameter's type says, and a
	// script declaration that names another type (an int where the native takes a double) hands
	// it a slot it reads as garbage, with no message. Every native whose slots have plain machine
	// forms must be declared with the same kinds of slots: 'i' int, 'f' double (one per vector
	// component), 's' string, 'v' pointer, out arguments and self included; and its results
	// are taken as the kinds the native writes.
	TEST_F(EveryNative, EachDeclarationUsesTheSlotKindsItsNativeReadsAndWrites)
	{
		std::vector<std::string> faults;
		int compared = 0;
		for (const nativecalls::FNative &native : nativecalls::DeclaredNatives())
		{
			const char *signature = native.Desc->DirectSignature;
			const PPrototype *proto = native.Func->Variants[0].Proto;
			if (signature == nullptr || proto == nullptr || CompilerEntry(native.Name)) continue;
			const TDynArray<uint32_t> &argflags = native.Func->Variants[0].ArgFlags;
			std::string declared;
			for (unsigned i = 0; i < proto->ArgumentTypes.Size(); i++)
			{
				const PType *type = proto->ArgumentTypes[i];
				// "..." (a null type): the compiler packs the extra arguments its own way.
				if (type == nullptr)
				{
					declared.clear();
					break;
				}
				if (i < argflags.Size() && (argflags[i] & VARF_Out))
				{
					declared += 'v';
					continue;
				}
				switch (type->RegType)
				{
				case REGT_INT:
					declared += 'i';
					break;
				case REGT_FLOAT:
					declared += std::string(type->RegCount, 'f');
					break;
				case REGT_STRING:
					declared += 's';
					break;
				default:
					declared += 'v';
					break;
				}
			}
			if (declared.empty() && proto->ArgumentTypes.Size() > 0) continue;
			std::string read(signature + 1, strcspn(signature + 1, ":"));
			// A string method's self is the string's address, whichever letter names it.
			if (!read.empty() && !declared.empty() && read[0] == 's' && declared[0] == 'v') read[0] = 'v';
			compared++;
			if (read != declared)
				faults.push_back(native.Name + ": the native reads \"" + read + "\", the script passes \"" +
				                 declared + "\"");
			// The results, one letter each; whether the first comes back as the value ("r") or
			// through a pointer, the VM wrapper stores it in the same result slot.
			const char *colon = strchr(signature, ':');
			std::string gives = colon != nullptr ? colon + 1 : "";
			if (!gives.empty() && gives[0] == 'r') gives.erase(0, 1);
			std::string wanted;
			for (unsigned i = 0; i < proto->ReturnTypes.Size(); i++)
			{
				const PType *type = proto->ReturnTypes[i];
				char letter = type->RegType == REGT_INT      ? 'i'
				              : type->RegType == REGT_STRING ? 's'
				              : type->RegType == REGT_FLOAT
				                  ? (type->RegCount == 1 ? 'f' : char('0' + type->RegCount))
				                  : 'v';
				wanted += letter;
			}
			if (gives != wanted)
				faults.push_back(native.Name + ": the native gives \"" + gives + "\", the script takes \"" +
				                 wanted + "\"");
		}
		for (const std::string &fault : faults)
			ADD_FAILURE() << fault;
		EXPECT_GT(compared, 300) << "most natives have a signature to compare";
	}
} // namespace
