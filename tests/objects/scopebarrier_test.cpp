// Tests of the scope barrier: side encodings and names, the access record along member chains
// with its messages, function-pointer scope compatibility, and the run-time construction and
// call checks.
#include <gtest/gtest.h>

#include <string>

#include "framework/scriptruntime/objects/dobject.h"
#include "objtest_env.h"
#include "framework/scriptruntime/objects/scopebarrier.h"
#include "framework/scriptruntime/objects/symbols.h"
#include "framework/scriptruntime/objects/types.h"
#include "framework/scriptruntime/vm/vm.h"
#include "framework/scriptruntime/vm/vmerrors.h"

namespace
{
	TEST(ScopeBarrierTest, SideEncodings)
	{
		EXPECT_EQ(ScopeBarrier_SideFromFieldFlags(VARF_UI | VARF_Play), Side_UI);
		EXPECT_EQ(ScopeBarrier_SideFromFieldFlags(VARF_Play | VARF_ClearScope), Side_Play);
		EXPECT_EQ(ScopeBarrier_SideFromFieldFlags(VARF_VirtualScope), Side_Virtual);
		EXPECT_EQ(ScopeBarrier_SideFromFieldFlags(VARF_ClearScope | VARF_ReadOnly), Side_Clear);
		EXPECT_EQ(ScopeBarrier_SideFromFieldFlags(VARF_ReadOnly), Side_PlainData);
		EXPECT_EQ(ScopeBarrier_SideFromObjectFlags(3), Side_UI);
		EXPECT_EQ(ScopeBarrier_SideFromObjectFlags(2), Side_Play);
		EXPECT_EQ(ScopeBarrier_SideFromObjectFlags(4), Side_PlainData);

		const uint32_t fieldflags[] = {0, 0x100000, 0x200000, 0x400000, 0x800000};
		for (int side = 0; side <= 4; side++)
		{
			EXPECT_EQ(ScopeBarrier_FlagForSide(side), fieldflags[side]);
		}
		EXPECT_EQ(ScopeBarrier_FlagForSide(-1), 0u);
		EXPECT_EQ(ScopeBarrier_ObjectFlagForSide(Side_UI), 1u);
		EXPECT_EQ(ScopeBarrier_ObjectFlagForSide(Side_Play), 2u);
		EXPECT_EQ(ScopeBarrier_ObjectFlagForSide(Side_Clear), 0u);

		EXPECT_EQ(ScopeBarrier_ChangeSideInFieldFlags(VARF_UI | VARF_ClearScope | VARF_ReadOnly, Side_Play),
		          uint32_t(VARF_Play | VARF_ReadOnly));
		EXPECT_EQ(ScopeBarrier_ChangeSideInFieldFlags(VARF_UI | 0x8, Side_PlainData), 0x8u);
		EXPECT_EQ(ScopeBarrier_SetSide(0x7, Side_UI), 0x5u);
		EXPECT_EQ(ScopeBarrier_SetSide(0x5, Side_Play), 0x6u);
		EXPECT_EQ(ScopeBarrier_SetSide(0x6, Side_Virtual), 0x4u);

		const char *names[] = {"data", "ui", "play", "virtualscope", "clearscope"};
		for (int side = 0; side <= 4; side++)
		{
			EXPECT_STREQ(ScopeBarrier_SideName(side), names[side]);
		}
		EXPECT_STREQ(ScopeBarrier_SideName(5), "unknown");
		EXPECT_STREQ(ScopeBarrier_SideName(-1), "unknown");
	}

	TEST(ScopeBarrierTest, FunctionPointerScopes)
	{
		EXPECT_TRUE(ScopeBarrier_CanAccess(Side_UI, Side_Undetermined));
		EXPECT_FALSE(ScopeBarrier_CanAccess(Side_UI, Side_Play));
		EXPECT_TRUE(ScopeBarrier_CanAccess(Side_PlainData, Side_Play));
		EXPECT_TRUE(ScopeBarrier_CanAccess(Side_Clear, Side_UI));
		EXPECT_TRUE(ScopeBarrier_CanAccess(Side_Play, Side_Play));
		EXPECT_FALSE(ScopeBarrier_CanAccess(Side_Virtual, Side_Play));
	}

	TEST(ScopeBarrierTest, AccessRules)
	{
		struct Case
		{
			uint32_t context, member;
			bool readable, writable, callable;
			const char *readerror, *writeerror, *callerror;
		};
		const Case cases[] = {
		    // Play data seen from ui: readable, nothing else unless the function is read-only.
		    {VARF_UI, VARF_Play, true, false, false, "", "Can't write play field m from ui context",
		     "Can't call play function m from ui context"},
		    {VARF_UI, VARF_Play | VARF_ReadOnly, true, false, true, "",
		     "Can't write play field m from ui context", ""},
		    // Ui data from play or data: unreachable.
		    {VARF_Play, VARF_UI, false, false, false, "Can't read ui field m from play context",
		     "Can't write ui field m from play context (not readable)",
		     "Can't call ui function m from play context (not readable)"},
		    {0, VARF_UI | VARF_ReadOnly, false, false, false, "Can't read ui field m from data context",
		     "Can't write ui field m from data context (not readable)",
		     "Can't call ui function m from data context (not readable)"},
		    // Same side, or no side at all: open.
		    {VARF_Play, VARF_Play, true, true, true, "", "", ""},
		    {VARF_UI, 0, true, true, true, "", "", ""},
		    {0, 0, true, true, true, "", "", ""},
		    // Data context writing play data.
		    {0, VARF_Play, true, false, false, "", "Can't write play field m from data context",
		     "Can't call play function m from data context"},
		    // Clear and virtual scope contexts count as data.
		    {VARF_ClearScope, VARF_Play, true, false, false, "", "Can't write play field m from data context",
		     "Can't call play function m from data context"},
		};
		for (const Case &c : cases)
		{
			SCOPED_TRACE(testing::Message() << std::hex << c.context << " " << c.member);
			ScopeBarrier b = ScopeBarrier_Construct(c.context, c.member, "m");
			EXPECT_EQ(b.readable, c.readable);
			EXPECT_EQ(b.writable, c.writable);
			EXPECT_EQ(b.callable, c.callable);
			EXPECT_STREQ(b.readerror.GetText(), c.readerror);
			EXPECT_STREQ(b.writeerror.GetText(), c.writeerror);
			EXPECT_STREQ(b.callerror.GetText(), c.callerror);

			// Without a name the booleans come out the same and no text is made.
			ScopeBarrier quiet = ScopeBarrier_Construct(c.context, c.member, nullptr);
			EXPECT_EQ(quiet.readable, c.readable);
			EXPECT_EQ(quiet.writable, c.writable);
			EXPECT_EQ(quiet.callable, c.callable);
			EXPECT_TRUE(quiet.readerror.IsEmpty() && quiet.writeerror.IsEmpty() && quiet.callerror.IsEmpty());
		}

		ScopeBarrier fresh;
		EXPECT_TRUE(fresh.readable && fresh.writable && fresh.callable);
		EXPECT_EQ(fresh.sidefrom, -1);
		EXPECT_EQ(fresh.sidelast, -1);
	}

	TEST(ScopeBarrierTest, MemberChainsInheritTheLastSide)
	{
		// ui code calling a.b() where a is a read-only play member and b has no side of its own:
		// b is play too, so the call is refused, naming b and the inherited side.
		ScopeBarrier b = ScopeBarrier_Construct(VARF_UI, VARF_Play | VARF_ReadOnly, "a");
		EXPECT_EQ(b.sidelast, Side_Play);
		EXPECT_TRUE(b.callable);
		ScopeBarrier_AddFlags(b, VARF_UI, 0, "b");
		EXPECT_TRUE(b.readable);
		EXPECT_FALSE(b.writable);
		EXPECT_FALSE(b.callable);
		EXPECT_STREQ(b.callerror.GetText(), "Can't call play function b from ui context");
		// The first refusal's text stays: later steps only write where a right is lost.
		EXPECT_STREQ(b.writeerror.GetText(), "Can't write play field a from ui context");
		EXPECT_EQ(b.sidefrom, Side_UI);

		// Once unreadable, AddFlagsIfReadable leaves the record (and its messages) as they are.
		ScopeBarrier u = ScopeBarrier_Construct(VARF_Play, VARF_UI, "x");
		ScopeBarrier_AddFlagsIfReadable(u, VARF_Play, VARF_Play, "y");
		EXPECT_STREQ(u.readerror.GetText(), "Can't read ui field x from play context");
		EXPECT_FALSE(u.readable);

		// The context is fixed by the first step.
		ScopeBarrier c = ScopeBarrier_Construct(VARF_Play, 0, "p");
		ScopeBarrier_AddFlags(c, VARF_UI, VARF_Play, "q");
		EXPECT_EQ(c.sidefrom, Side_Play);
		EXPECT_TRUE(c.writable);
	}

	class ScopeCheckTest : public ::testing::Test
	{
	protected:
		// The registry and the built-in types are set up once for the whole test program; the
		// classes made here stay in it and are reused.
		void SetUp() override
		{
			ObjTest::EnsureObjectModel();
			if (BuiltinSInt32 == nullptr) InitBasicTypes();
			PClassInfo *root = RUNTIME_CLASS(DObject);
			NewClassType(root);
			UiClass = PClassInfo::FindClass("ScopeUiThing");
			if (UiClass == nullptr) UiClass = root->CreateDerivedClass("ScopeUiThing", root->Size);
			PlainClass = PClassInfo::FindClass("ScopePlainThing");
			if (PlainClass == nullptr) PlainClass = root->CreateDerivedClass("ScopePlainThing", root->Size);
			ASSERT_NE(UiClass, nullptr);
			ASSERT_NE(PlainClass, nullptr);
			UiClass->VMType->ScopeFlags = ScopeObjectFlag_UI;
		}

		static std::string AbortText(void (*check)(PClassInfo *, int), PClassInfo *cls, int side)
		{
			try
			{
				check(cls, side);
			}
			catch (const CVMAbortException &err)
			{
				return err.what();
			}
			return "";
		}

		PClassInfo *UiClass = nullptr;
		PClassInfo *PlainClass = nullptr;
	};

	TEST_F(ScopeCheckTest, ConstructionFromTheWrongSideAborts)
	{
		std::string msg = AbortText(ScopeBarrier_CheckNew, UiClass, Side_Play);
		EXPECT_NE(msg.find("Cannot construct ui class ScopeUiThing from play context"), std::string::npos)
		    << msg;
		EXPECT_EQ(AbortText(ScopeBarrier_CheckNew, UiClass, Side_UI), "");
		EXPECT_EQ(AbortText(ScopeBarrier_CheckNew, PlainClass, Side_Play), "");
		EXPECT_EQ(AbortText(ScopeBarrier_CheckNew, PlainClass, Side_UI), "");

		PClassInfo *root = RUNTIME_CLASS(DObject);
		PClassInfo *typeless = root->FindOrCreatePlaceholder("ScopeNoTypeYet");
		ASSERT_NE(typeless, nullptr);
		ASSERT_EQ(typeless->VMType, nullptr);
		msg = AbortText(ScopeBarrier_CheckNew, typeless, Side_Play);
		EXPECT_NE(msg.find("Cannot instantiate invalid class ScopeNoTypeYet"), std::string::npos) << msg;
	}

	TEST_F(ScopeCheckTest, CallsFromTheWrongSideAbort)
	{
		// Functions belong to the VM's list until the registry's shutdown.
		auto *func = new VMNativeFunction(nullptr, "ScopeTestFunc");
		func->PrintableName = "ScopeUiThing.Draw";
		try
		{
			ScopeBarrier_CheckCall(UiClass, func, Side_Play);
			ADD_FAILURE() << "no abort";
		}
		catch (const CVMAbortException &err)
		{
			EXPECT_NE(
			    std::string(err.what()).find("Cannot call ui function ScopeUiThing.Draw from play context"),
			    std::string::npos)
			    << err.what();
		}
		EXPECT_NO_THROW(ScopeBarrier_CheckCall(UiClass, func, Side_UI));
		EXPECT_NO_THROW(ScopeBarrier_CheckCall(PlainClass, func, Side_Play));
	}

} // namespace
