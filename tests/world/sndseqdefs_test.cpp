// The SNDSEQ reader's compiled words: the keywords, choice blocks, sequence numbers, a
// redefinition and the errors.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "framework/utility/engineerrors.h"
#include "simulation/world/sndseqdefs.h"

namespace
{
	// Clearing first makes every call start from an empty table, so indices count from 0 again. An
	// empty result means the text parsed; otherwise it is the error's message.
	std::string Parse(const std::string &text)
	{
		S_ClearSndSeq();
		try
		{
			S_ParseSndSeqText("SNDSEQ", text.data(), text.size());
		}
		catch (const std::exception &err)
		{
			return err.what();
		}
		return "";
	}

	const FSoundSequence &Named(const char *name)
	{
		// EXPECT is used because ASSERT needs a function returning void. The static empty sequence
		// gives the reference something to bind to when the name is missing.
		int index = S_FindSequence(FName(name));
		EXPECT_GE(index, 0) << name;
		static FSoundSequence none;
		return index >= 0 ? *S_GetSequence(index) : none;
	}

	// The operation sits in the low 8 bits and the argument in the 24 above. Converting to
	// unsigned before the shift simply drops an argument's top byte: Word(6, -5) is 0xFFFFFB06.
	uint32_t Word(int op, int arg)
	{
		return uint32_t(arg) << 8 | uint32_t(op);
	}

	TEST(SndSeqDefs, KeywordsCompileToTheirWords)
	{
		ASSERT_EQ(Parse(":Seq\n"
		                " playtime a 7\n"
		                " delayrand 10 5\n"
		                " delayonce 3\n"
		                " volume 50\n"
		                " volumerand 20 30\n"
		                " attenuation idle\n"
		                " attenuation 2\n"
		                " playloop b 9\n"
		                " restart\n"
		                "end\n"),
		          "");
		const FSoundSequence &seq = Named("Seq");
		// Volumes are percentages scaled to 65536, so 50 gives 32768 and 20 gives 13107;
		// attenuation 2 gives 131072. The reversed delay range 10 to 5 becomes a width of 1. The
		// argument of restart is 13, the number of words before it.
		const std::vector<uint32_t> want = {Word(1, 0), Word(6, 7),      Word(7, 10),      1,
		                                    Word(6, 3), Word(15, 0),     Word(8, 32768),   Word(10, 13107),
		                                    25,         Word(12, 65601), Word(12, 131072), Word(5, 0),
		                                    9,          Word(14, 13),    Word(17, 0)};
		ASSERT_EQ(seq.Script.Size(), want.size());
		for (size_t i = 0; i < want.size(); i++)
			EXPECT_EQ(seq.Script[unsigned(i)], want[i]) << i;
		// Reading the argument back extends its sign, so negative values survive the 24 bits.
		EXPECT_EQ(SndSeqArgument(Word(6, -5)), -5);
	}

	// Numbers at the ends of the int range: the delay range is counted past 32 bits and stops at
	// the word's largest, and volumes past the int range saturate instead of an undefined
	// conversion.
	TEST(SndSeqDefs, NumbersAtTheEndsOfTheIntRangeCompileWithoutOverflow)
	{
		const struct
		{
			// Delays are cut to 24 bits, not clamped: -2147483648 leaves 0 and 2147483647 leaves
			// -1. The range word is maximum - minimum + 1, so 0 to 2147483647 gives 0x80000000,
			// and the full range, 2^32, stops at 0xFFFFFFFF.
			const char *line;
			uint32_t word, extra; // extra: the second word, when the keyword has one
		} cases[] = {
		    {"delayrand -2147483648 2147483647", Word(7, 0), 0xFFFFFFFFu},
		    {"delayrand 0 2147483647", Word(7, 0), 0x80000000u},
		    {"delayrand 2147483647 -2147483648", Word(7, -1), 1},
		    {"volume 2147483647", Word(8, 0x7FFFFFFF), 0},
		    {"volumerel -2147483648", Word(9, INT32_MIN), 0},
		    {"volumerand -2147483648 2147483647", Word(10, INT32_MIN), 0x7FFFFFFFu},
		    {"attenuation 2147483647", Word(12, INT32_MAX), 0},
		    {"attenuation -1e300", Word(12, INT32_MIN), 0},
		};
		for (const auto &c : cases)
		{
			SCOPED_TRACE(c.line);
			ASSERT_EQ(Parse(std::string(":Seq\n ") + c.line + "\nend\n"), "");
			const FSoundSequence &seq = Named("Seq");
			// Even a one-word keyword is followed by the end word, so two words are the least a
			// script can have.
			ASSERT_GE(seq.Script.Size(), 2u);
			EXPECT_EQ(seq.Script[0], c.word);
			// For a keyword without a second word, the next word is the end word and is not
			// compared.
			if (c.extra != 0)
			{
				EXPECT_EQ(seq.Script[1], c.extra);
			}
		}
	}

	TEST(SndSeqDefs, AChoiceBlockCompilesItsPairs)
	{
		ASSERT_EQ(Parse("[Choice\n 0 DoorA\n 1 DoorB\n]\n"), "");
		const FSoundSequence &seq = Named("Choice");
		ASSERT_EQ(seq.Script.Size(), 6u);
		// The head word carries the number of pairs, and each pair takes two words, a choice
		// number and a name index: 1 + 2 * 2 + 1 = 6 with the end word. DoorA and DoorB are
		// defined nowhere here, so a choice may name a sequence that does not exist yet.
		EXPECT_EQ(seq.Script[0], Word(16, 2));
		EXPECT_EQ(seq.Script[1], 0u);
		EXPECT_EQ(seq.Script[2], uint32_t(FName("DoorA").GetIndex()));
		EXPECT_EQ(seq.Script[3], 1u);
		EXPECT_EQ(seq.Script[4], uint32_t(FName("DoorB").GetIndex()));
		EXPECT_EQ(seq.Script[5], Word(17, 0));
	}

	TEST(SndSeqDefs, SequenceNumbersStayOnTheirLineAndARedefinitionKeepsItsIndex)
	{
		// The trailing "word" on the door line raises no error, and platform 4097 is looked up
		// below as 1.
		ASSERT_EQ(Parse(":First\n door 5 6 word\n platform 4097\n stopsound x\nend\n"
		                ":Other\n door 7\nend\n"
		                ":First\n nostopcutoff\nend\n"),
		          "");
		int first = S_FindSequence(FName("First"));
		EXPECT_EQ(first, 0);
		// The second definition of First has no door line, yet 5 and 6 still lead to it, because
		// the numbers refer to the index and the index was kept.
		EXPECT_EQ(S_SequenceIndex(5, SEQ_DOOR), first);
		EXPECT_EQ(S_SequenceIndex(6, SEQ_DOOR), first);
		EXPECT_EQ(S_SequenceIndex(1, SEQ_PLATFORM), first);
		EXPECT_EQ(S_SequenceIndex(7, SEQ_DOOR), 1);
		EXPECT_EQ(S_SequenceIndex(8, SEQ_DOOR), -1);
		// With SEQ_NOTRANS the number is the index itself, here that of Other.
		EXPECT_EQ(S_SequenceIndex(1, SEQ_NOTRANS), 1);
		EXPECT_EQ(S_SequenceIndex(5000, SEQ_DOOR), -1);
		// A script's type below the first names no sequence (the fuzzer's -10666).
		EXPECT_EQ(S_SequenceIndex(5, -10666), -1);
		// The later definition replaced the first at the same index.
		EXPECT_EQ(S_GetSequence(first)->StopSound, -1);
	}

	TEST(SndSeqDefs, ErrorsNameWhatWentWrong)
	{
		// The messages are searched for a part, so any text around it does not matter. Here :B
		// opens while :A still lacks its end.
		EXPECT_NE(Parse(":A\n play x\n:B\nend\n").find("S_ParseSndSeq: Nested Script Error"),
		          std::string::npos);
		EXPECT_NE(Parse(":A\n whistle x\nend\n").find("Unknown keyword 'whistle'"), std::string::npos);
		EXPECT_NE(Parse(":A\n play x\n").find("End of file encountered before the final sequence ended."),
		          std::string::npos);
		// Inside a choice block a pair begins with a number, so a word in that place is reported
		// as an unknown keyword.
		EXPECT_NE(Parse("[A\n tune 3\n]\n").find("Unknown keyword 'tune'"), std::string::npos);
	}
} // namespace
