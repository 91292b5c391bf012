// The native status bar base: HUD messages attached by layer and id, detached singly, by id and
// all at once; the mug shot's grin; and the ACS globals' range, as the natives take them.
#include <gtest/gtest.h>

#include <string>

#include "framework/statusbar/basestatusbar.h"
#include "framework/utility/engineerrors.h"
#include "testscope.h"
#include "framework/scriptruntime/vm/vmerrors.h"
#include "framework/scriptruntime/vm/vmnatives.h"
#include "vmtest_abort.h"

// The natives are called through these pointers with VMCall, so the tests meet the same argument
// checks and aborts as a script does.
extern VMFunction *DBaseStatusBar_GetGlobalACSValue_VMPtr;
extern VMFunction *DBaseStatusBar_GetGlobalACSArrayString_VMPtr;
extern VMFunction *DBaseStatusBar_AttachMessage_VMPtr;
extern VMFunction *DBaseStatusBar_ReceivedWeapon_VMPtr;

namespace
{
	class BaseStatusBar : public ::testing::Test
	{
	protected:
		// The registry serves the whole suite and has to be running before a test creates its bar
		// through the class metadata.
		static void SetUpTestSuite() { StartTestRegistry(); }
		static void TearDownTestSuite() { StopTestRegistry(); }

		void SetUp() override
		{
			Bar = static_cast<DBaseStatusBar *>(RUNTIME_CLASS(DBaseStatusBar)->CreateNew());
		}
		void TearDown() override { Bar->Destroy(); }

		// The fixture keeps no hold on the message: the test or the bar has to see it destroyed.
		DHUDMessageBase *Message()
		{
			return static_cast<DHUDMessageBase *>(RUNTIME_CLASS(DHUDMessageBase)->CreateNew());
		}

		DBaseStatusBar *Bar = nullptr;
	};

	TEST_F(BaseStatusBar, MessagesGoToTheirLayerAndAnIdReplacesItsHolder)
	{
		DHUDMessageBase *a = Message(), *b = Message(), *c = Message();
		// The arguments after the message are its id and then its layer. Layer 7 does not exist,
		// so the message lands in layer 0.
		Bar->AttachMessage(a, 5, 7);
		EXPECT_EQ(Bar->Messages[0], a) << "a layer past the last is the first";
		Bar->AttachMessage(b, 6, 2);
		EXPECT_EQ(Bar->Messages[2], b);
		// An id is unique across layers: attaching c to layer 1 removes and destroys a in layer 0,
		// because both use id 5.
		Bar->AttachMessage(c, 5, 1);
		EXPECT_EQ(Bar->Messages[1], c);
		EXPECT_EQ(Bar->Messages[0], nullptr) << "the message of the same id went";
		EXPECT_TRUE(a->IsDestroyed());
		// Attaching b again finds b itself as the holder of id 6. It must neither be destroyed nor
		// end up linked behind itself.
		Bar->AttachMessage(b, 6, 2);
		EXPECT_EQ(Bar->Messages[2], b);
		EXPECT_EQ(b->Next, nullptr) << "a message is attached once";

		EXPECT_EQ(Bar->DetachMessageID(99), nullptr);
		// Detaching by id or by pointer hands the message back alive, which is why b and c can be
		// attached again below. DetachAllMessages destroys what it removes.
		EXPECT_EQ(Bar->DetachMessageID(6), b);
		EXPECT_EQ(Bar->Messages[2], nullptr);
		EXPECT_EQ(Bar->DetachMessage(b), nullptr) << "nothing holds it now";
		EXPECT_EQ(Bar->DetachMessage(c), c);
		Bar->AttachMessage(b, 0, 0);
		Bar->AttachMessage(c, 0, 0);
		Bar->DetachAllMessages();
		EXPECT_EQ(Bar->Messages[0], nullptr);
		EXPECT_TRUE(b->IsDestroyed() && c->IsDestroyed());
		DHUDMessageBase *d = Message();
		Bar->AttachMessage(d, 0, 1);
		Bar->Tick();
		EXPECT_EQ(Bar->Messages[1], nullptr) << "a base message has no time of its own";
		EXPECT_TRUE(d->IsDestroyed());

		// The arguments are the bar, a null message, the id and the layer. The null has to end as
		// a script abort, not as a crash in the native.
		VMValue nullMessage[4] = {VMValue(static_cast<void *>(Bar)), VMValue(nullptr), VMValue(1),
		                          VMValue(0)};
		const std::string abort =
		    AbortOf([&] { VMCall(DBaseStatusBar_AttachMessage_VMPtr, nullMessage, 4, nullptr, 0); });
		EXPECT_NE(abort.find("read from address zero"), std::string::npos) << abort;
	}

	TEST_F(BaseStatusBar, AWeaponAsksTheFaceToGrin)
	{
		VMValue self(static_cast<void *>(Bar));
		VMCall(DBaseStatusBar_ReceivedWeapon_VMPtr, &self, 1, nullptr, 0);
		EXPECT_TRUE(Bar->MugShot.EvilGrin);
		// Reset clears the grin request and leaves the face with no current state, shown as -1.
		Bar->MugShot.Reset();
		EXPECT_FALSE(Bar->MugShot.EvilGrin);
		EXPECT_EQ(Bar->MugShot.CurrentState, -1);
	}

	TEST_F(BaseStatusBar, MessagesKeepDescendingIdsTheNewerFirstAmongEqualOnes)
	{
		DHUDMessageBase *five = Message(), *older = Message(), *newer = Message();
		Bar->AttachMessage(five, 5, 0);
		Bar->AttachMessage(older, 0, 0);
		Bar->AttachMessage(newer, 0, 0);
		EXPECT_EQ(Bar->Messages[0], five);
		// Id 5 goes ahead of both messages of id 0, though it was attached first. Between the
		// equal ids the later one is put in front, giving five, newer, older.
		EXPECT_EQ(five->Next, newer);
		EXPECT_EQ(newer->Next, older) << "the older id-0 message is drawn last";
		EXPECT_FALSE(older->IsDestroyed()) << "id 0 never replaces";
	}

	TEST_F(BaseStatusBar, AGrownCrosshairIsBackToSizeWithinSevenTics)
	{
		// The size is 1 + 1/18, about 1.056, above normal. Seven tics must remove all of it, at
		// least 0.151 a tic on average, and stop at exactly 1.0 without going below.
		Bar->CrosshairSize = 2. + 1. / 18;
		for (int tic = 0; tic < 7; tic++)
			Bar->Tick();
		EXPECT_DOUBLE_EQ(Bar->CrosshairSize, 1.0);
	}

	TEST_F(BaseStatusBar, ACSGlobalsOutsideZeroToSixtyThreeAbortTheScript)
	{
		struct FCase
		{
			int index;
			bool fails;
		};
		// The cases are the first and last valid index, the nearest index beyond each, and both
		// ends of int. The smallest int is written as a subtraction because 2147483648 does not
		// fit an int literal.
		for (const FCase c : {FCase{0, false}, FCase{63, false}, FCase{64, true}, FCase{-1, true},
		                      FCase{2147483647, true}, FCase{-2147483647 - 1, true}})
		{
			SCOPED_TRACE(c.index);
			// Starts at 7, as the string below starts at "x", so the expected 0 and empty string
			// can only come from the native writing its result.
			int value = 7;
			VMReturn ret(&value);
			VMValue arg(c.index);
			std::string error;
			try
			{
				VMCall(DBaseStatusBar_GetGlobalACSValue_VMPtr, &arg, 1, &ret, 1);
			}
			catch (const CVMAbortException &err)
			{
				error = err.what();
			}
			EXPECT_EQ(error, c.fails ? "VM execution aborted: Out of bounds memory access in ACS VM" : "");
			if (!c.fails)
			{
				EXPECT_EQ(value, 0);
			}

			FString text = "x";
			VMReturn sret(&text);
			// Only the first argument is the global's number and under test; the 5 is the element
			// within that global's array and stays the same.
			VMValue args[2] = {VMValue(c.index), VMValue(5)};
			error.clear();
			try
			{
				VMCall(DBaseStatusBar_GetGlobalACSArrayString_VMPtr, args, 2, &sret, 1);
			}
			catch (const CVMAbortException &err)
			{
				error = err.what();
			}
			EXPECT_EQ(!error.empty(), c.fails);
			if (!c.fails)
			{
				EXPECT_STREQ(text.GetText(), "");
			}
		}
	}
} // namespace
