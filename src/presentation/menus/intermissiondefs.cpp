// The MAPINFO grammar of intermission blocks and end-game forms, the table of named sequences,
// and the console commands that try them (`testfinale`, `measureintermissions`).
#include "presentation/menus/intermissiondefs.h"

#include <climits>
#include <cstring>
#include <memory>
#include <strings.h>

#include "framework/drawing2d/fonts/font.h"
#include "framework/drawing2d/fonts/textcolors.h"
#include "framework/console/dispatch.h"
#include "framework/filesystem/filesystem.h"
#include "framework/utility/printf.h"
#include "framework/utility/stringtable.h"
#include "framework/utility/services/fontservice.h"
#include "simulation/gamedata/mapinfo/gameinfo.h"
#include "simulation/gamedata/mapinfo/mapinfoparser.h"
#include "presentation/menus/intermissioncontroller.h"

// Owns the descriptors it points to: replacing a name, clearing the table and program exit are
// where they are deleted. The descriptors made by CreateTextScreenIntermission never enter it;
// those go to their controller, which is told that it owns them.
TMap<FName, FIntermissionDescriptor *> IntermissionDescriptors;

namespace
{
	// Frees the table's descriptors at program exit. Declared after the table, so it runs first;
	// the controllers are the collector's and are gone by then, so none is touched.
	struct FDescriptorsAtExit
	{
		~FDescriptorsAtExit()
		{
			// The map holds plain pointers, so its own destructor would not free the descriptors
			// behind them.
			TMapIterator<FName, FIntermissionDescriptor *> it(IntermissionDescriptors);
			TMapIterator<FName, FIntermissionDescriptor *>::Pair *pair;
			while (it.Next(pair))
				delete pair->Value;
			IntermissionDescriptors.Clear();
		}
	} DescriptorsAtExit;
} // namespace

namespace
{
	// Reads "= time": seconds as a float, or "-" and a count of tics.
	int ParseTime(FMapInfoParser &parser)
	{
		// "= 2" means 2 seconds and gives 70 tics; "= -70" gives the same 70 tics directly.
		FScriptScanner &sc = parser.sc;
		parser.ParseAssign();
		if (sc.CheckString("-"))
		{
			sc.MustGetNumber();
			// The negation of INT_MIN does not fit an int, so it is caught before the sign is
			// dropped.
			if (sc.Number == INT_MIN) return INT_MAX;
			return sc.Number < 0 ? -sc.Number : sc.Number;
		}
		sc.MustGetFloat();
		// A scanner that reads the sign with the number gives tics the same way.
		const double tics = sc.Float < 0 ? -sc.Float : sc.Float * 35;
		// A time longer than a tic count holds (or no number at all) stands for ever.
		if (!(tics < double(INT_MAX))) return INT_MAX;
		// Here the value is below INT_MAX and not negative, so the cast is defined. It drops the
		// fraction: "= 2.5" makes 87.5 tics and returns 87.
		return int(tics);
	}

	FString ParseStringValue(FMapInfoParser &parser)
	{
		// Leaves the scanner on the value itself, so a caller can go on to test for an optional
		// number or a comma behind it.
		parser.ParseAssign();
		parser.sc.MustGetString();
		return FString(parser.sc.TokenText);
	}

	// A name of a small table; another name leaves `value` as it is.
	void ParseNamedValue(FMapInfoParser &parser, const char *const *names, const int *values, int count,
	                     int32_t &value)
	{
		// `names` and `values` run in parallel and must both hold `count` entries. The word is
		// consumed even when nothing matches, so reading goes on cleanly at the next key.
		parser.ParseAssign();
		parser.sc.MustGetString();
		for (int i = 0; i < count; i++)
		{
			if (parser.sc.CurrentEquals(names[i]))
			{
				value = values[i];
				return;
			}
		}
	}

	// The caller owns the result. Null stands for an unknown kind, whose block
	// ParseIntermissionBlock still reads through and drops. Image and GotoTitle have no keys of
	// their own, so the base action with a kind is enough for them.
	FIntermissionAction *NewAction(const char *kind)
	{
		if (strcasecmp(kind, "image") == 0) return new FIntermissionAction(EIntermissionKind::Image);
		if (strcasecmp(kind, "scroller") == 0) return new FIntermissionActionScroller;
		if (strcasecmp(kind, "cast") == 0) return new FIntermissionActionCast;
		if (strcasecmp(kind, "Fader") == 0) return new FIntermissionActionFader;
		if (strcasecmp(kind, "Wiper") == 0) return new FIntermissionActionWiper;
		if (strcasecmp(kind, "TextScreen") == 0) return new FIntermissionActionTextscreen;
		if (strcasecmp(kind, "GotoTitle") == 0) return new FIntermissionAction(EIntermissionKind::GotoTitle);
		return nullptr;
	}

	// Counts on for the whole run, even past ClearIntermissionDescriptors. A number used twice
	// would make a new endgame block replace, and so delete, the descriptor of an earlier one.
	int EndSequenceCounter = 0;

	// The text of a lump of either name, cut at its first NUL.
	bool ReadTextLump(const char *name, FString &text, int *lumpOut)
	{
		// When the lump is missing, `text` and `lumpOut` stay untouched; `lumpOut` may be null.
		int lump = fileSystem.CheckNumForFullName(name, true);
		if (lump < 0) return false;
		auto data = fileSystem.ReadFile(lump);
		const char *bytes = static_cast<const char *>(data.data());
		// Lump data need not end in a NUL, so the search for one is bounded by the size of the
		// data.
		text = FString(bytes, strnlen(bytes, data.size()));
		if (lumpOut) *lumpOut = lump;
		return true;
	}

	// The lump text, with Hexen's own texts replaced by their string-table labels.
	FString TextLumpForAction(const char *name, bool *found)
	{
		FString text;
		int lump = -1;
		if (!ReadTextLump(name, text, &lump))
		{
			*found = false;
			// The message is returned as the text itself, so a screen made from it shows what is
			// missing.
			return FString::MakeFormatted("Unknown text lump '%s'", name);
		}
		*found = true;
		// The replacement depends on the file the lump was really found in: a lump of the same
		// name from another file keeps its own text.
		const char *file = fileSystem.GetResourceFileName(fileSystem.GetLumpFileIndex(lump));
		if (file != nullptr && (strcasecmp(file, "HEXEN.WAD") == 0 || strcasecmp(file, "HEXDD.WAD") == 0))
		{
			// Only the first five characters of the file name are used: CLUS1MSG in HEXEN.WAD
			// gives TXT_HEXEN_CLUS1MSG. The label is returned with a "$" in front and not resolved
			// here; without such a label the lump's text is used.
			FString label = FString::MakeFormatted("TXT_%.5s_%s", file, name);
			if (GStringTable.Exists(label.GetText())) return "$" + label;
		}
		return text;
	}
} // namespace

// The descriptor owns its actions. The link is only a name, so the sequence it leads to is not
// touched.
FIntermissionDescriptor::~FIntermissionDescriptor()
{
	for (unsigned i = 0; i < mActions.Size(); i++)
		delete mActions[i];
}

// Reads the keys common to the action kinds, with the key as the scanner's current token. True
// means the key and its values were consumed; false means that nothing was read past the key, so
// the caller can report it and skip. Subclasses test their own keys first and hand the others on
// to this method.
bool FIntermissionAction::ParseKey(FMapInfoParser &parser)
{
	FScriptScanner &sc = parser.sc;
	if (sc.CurrentEquals("music"))
	{
		mMusic = ParseStringValue(parser);
		// Without a number the order goes back to 0, so a second music key does not inherit the
		// order of the first.
		mMusicOrder = parser.CheckNumber() ? sc.Number : 0;
	}
	else if (sc.CurrentEquals("cdmusic"))
	{
		parser.ParseAssign();
		sc.MustGetNumber();
		mCdTrack = sc.Number;
		mCdId = parser.CheckNumber() ? sc.Number : 0;
	}
	else if (sc.CurrentEquals("Time"))
	{
		mDuration = ParseTime(parser);
	}
	else if (sc.CurrentEquals("Background"))
	{
		mBackground = ParseStringValue(parser);
		// Cleared first, so that a later Background without a number undoes the flag of an earlier
		// one.
		mFlatfill = false;
		if (parser.CheckNumber())
		{
			mFlatfill = sc.Number != 0;
			// The new format allows a third value here. It has to be consumed although it has no
			// effect, or the block loop would take the comma for a key.
			if (parser.format_type == FMapInfoParser::FMT_New ? sc.CheckString(",") : false)
			{
				sc.MustGetString();
				sc.ScriptMessage("Palette override will be ignored");
			}
		}
	}
	else if (sc.CurrentEquals("Sound"))
	{
		mSound = ParseStringValue(parser);
	}
	else if (sc.CurrentEquals("Subtitle"))
	{
		mSubtitle = ParseStringValue(parser);
	}
	else if (sc.CurrentEquals("Draw") || sc.CurrentEquals("DrawConditional"))
	{
		// Must be decided before ParseAssign, which moves the scanner off the key.
		const bool conditional = sc.CurrentEquals("DrawConditional");
		FIntermissionPatch patch;
		parser.ParseAssign();
		// The two forms differ only in the leading condition: "Draw = PIC, 10, 20" against
		// "DrawConditional = COND, PIC, 10, 20".
		if (conditional)
		{
			sc.MustGetString();
			patch.mCondition = FName(sc.TokenText);
			parser.ParseComma();
		}
		sc.MustGetString();
		patch.mPicName = sc.TokenText;
		parser.ParseComma();
		sc.MustGetNumber();
		patch.mX = sc.Number;
		parser.ParseComma();
		sc.MustGetNumber();
		patch.mY = sc.Number;
		// Overlays add up over repeated keys and keep the order of the script.
		mOverlays.Push(patch);
	}
	else
	{
		return false;
	}
	return true;
}

bool FIntermissionActionFader::ParseKey(FMapInfoParser &parser)
{
	if (!parser.sc.CurrentEquals("FadeType")) return FIntermissionAction::ParseKey(parser);
	static const char *const names[] = {"FadeIn", "FadeOut"};
	static const int values[] = {0, 1};
	ParseNamedValue(parser, names, values, 2, mFadeType);
	// Also true for an unknown fade name: the key was valid, so the type keeps its value and no
	// unknown-key message is printed.
	return true;
}

bool FIntermissionActionWiper::ParseKey(FMapInfoParser &parser)
{
	if (!parser.sc.CurrentEquals("WipeType")) return FIntermissionAction::ParseKey(parser);
	static const char *const names[] = {"Crossfade", "Melt", "Burn", "Fizzlefade", "Default"};
	// Matched to the names by position and not in numeric order: "Melt" gives -4 and "Burn" -3.
	// Adding a name needs a value at the same place and a higher count in the call below.
	static const int values[] = {-2, -4, -3, -5, -1};
	ParseNamedValue(parser, names, values, 5, mWipeType);
	return true;
}

bool FIntermissionActionScroller::ParseKey(FMapInfoParser &parser)
{
	FScriptScanner &sc = parser.sc;
	if (sc.CurrentEquals("ScrollDirection"))
	{
		static const char *const names[] = {"Left", "Right", "Up", "Down"};
		// ParseEndGameBlock sets these numbers directly, 0 for hscroll and 2 for vscroll, so they
		// must change together.
		static const int values[] = {0, 1, 2, 3};
		ParseNamedValue(parser, names, values, 4, mScrollDirection);
	}
	else if (sc.CurrentEquals("InitialDelay"))
		mInitialDelay = ParseTime(parser);
	else if (sc.CurrentEquals("ScrollTime"))
		mScrollTime = ParseTime(parser);
	else if (sc.CurrentEquals("Background2"))
		mBackground2 = ParseStringValue(parser);
	else
		return FIntermissionAction::ParseKey(parser);
	return true;
}

bool FIntermissionActionTextscreen::ParseKey(FMapInfoParser &parser)
{
	FScriptScanner &sc = parser.sc;
	if (sc.CurrentEquals("Position"))
	{
		parser.ParseAssign();
		sc.MustGetNumber();
		mPositionX = sc.Number;
		parser.ParseComma();
		sc.MustGetNumber();
		mPositionY = sc.Number;
	}
	else if (sc.CurrentEquals("TextLump"))
	{
		FString name = ParseStringValue(parser);
		bool found = true;
		// Assigns, so a lump replaces whatever earlier Text keys gathered, while a Text key after
		// it appends to the lump's text.
		mText = TextLumpForAction(name.GetText(), &found);
		// An add-on's missing lump is its author's to hear of; the game's own are not.
		if (!found && sc.LumpIndex >= 0 &&
		    fileSystem.GetLumpFileIndex(sc.LumpIndex) > fileSystem.IwadLastFile)
			sc.ScriptMessage("%s", mText.GetText());
	}
	else if (sc.CurrentEquals("Text"))
	{
		parser.ParseAssign();
		sc.MustGetString();
		FString first = sc.TokenText;
		// A lone "$LABEL" is kept as it is, without a line break, and replaces earlier text, so
		// that it remains a plain label. With a comma behind it, it is treated as the first of
		// several lines.
		if (first[0] == '$' && !sc.CheckString(","))
		{
			mText = first;
			return true;
		}
		// The test above has already consumed the comma. It is put back so that the loop below
		// finds it and reads the second line.
		if (first[0] == '$') sc.UnGet();
		// A block may give its text over several Text keys: each adds its lines to the last.
		mText += first + "\n";
		// Each string ends in a line break, the last one too: "a", "b" becomes "a\nb\n".
		while (sc.CheckString(","))
		{
			sc.MustGetString();
			mText += sc.TokenText;
			mText += "\n";
		}
	}
	else if (sc.CurrentEquals("TextColor"))
	{
		FString name = ParseStringValue(parser);
		// The colour name is resolved while parsing, so the action stores the font colour and not
		// the name.
		mTextColor = V_FindFontColor(FName(name.GetText()));
	}
	else if (sc.CurrentEquals("TextDelay"))
		mTextDelay = ParseTime(parser);
	else if (sc.CurrentEquals("textspeed"))
	{
		// A plain number, not a time: unlike TextDelay it is not converted from seconds.
		parser.ParseAssign();
		sc.MustGetNumber();
		mTextSpeed = sc.Number;
	}
	else
		return FIntermissionAction::ParseKey(parser);
	return true;
}

bool FIntermissionActionCast::ParseKey(FMapInfoParser &parser)
{
	FScriptScanner &sc = parser.sc;
	if (sc.CurrentEquals("CastName"))
		mCastName = ParseStringValue(parser);
	else if (sc.CurrentEquals("CastClass"))
		mCastClass = FName(ParseStringValue(parser).GetText());
	else if (sc.CurrentEquals("AttackSound"))
	{
		FCastSound sound;
		parser.ParseAssign();
		sc.MustGetString();
		// Any other word gives 255, which matches neither the missile nor the melee kind; the
		// entry is still read and stored.
		sound.mAttackKind = sc.CurrentEquals("Missile") ? 0 : sc.CurrentEquals("Melee") ? 1 : 255;
		parser.ParseComma();
		sc.MustGetNumber();
		sound.mFrame = uint8_t(sc.Number);
		parser.ParseComma();
		sc.MustGetString();
		sound.mSound = sc.TokenText;
		mAttackSounds.Push(sound);
	}
	else
		return FIntermissionAction::ParseKey(parser);
	return true;
}

// Takes ownership of `desc`, which must come from new. A second definition of a name replaces the
// first as a whole; nothing is merged.
void ReplaceIntermission(FName name, FIntermissionDescriptor *desc)
{
	FIntermissionDescriptor **old = IntermissionDescriptors.CheckKey(name);
	// Registering the same descriptor again under its name must not free it, hence the comparison
	// of the pointers.
	if (old != nullptr && *old != desc)
	{
		// A running controller must never keep a descriptor this frees.
		F_DestroyControllersOf(*old);
		delete *old;
	}
	// `old` points into the map and is not used after this line, since an insertion may move the
	// entries.
	IntermissionDescriptors[name] = desc;
}

// Null for an unknown name. The table keeps ownership, so the pointer is good only until the name
// is replaced or the table is cleared.
FIntermissionDescriptor *FindIntermission(FName name)
{
	FIntermissionDescriptor **found = IntermissionDescriptors.CheckKey(name);
	return found != nullptr ? *found : nullptr;
}

void ClearIntermissionDescriptors()
{
	// Controllers keep plain pointers to descriptors, so they have to go before the descriptors
	// are deleted.
	F_DestroyAllControllers();
	TMapIterator<FName, FIntermissionDescriptor *> it(IntermissionDescriptors);
	TMapIterator<FName, FIntermissionDescriptor *>::Pair *pair;
	while (it.Next(pair))
		delete pair->Value;
	IntermissionDescriptors.Clear();
}

void ParseIntermissionBlock(FMapInfoParser &parser)
{
	FScriptScanner &sc = parser.sc;
	sc.MustGetString();
	const FName name(sc.TokenText);
	auto *desc = new FIntermissionDescriptor;
	// Entered while still empty, so the table already owns it if a script error ends the block
	// early. From here on an earlier sequence of this name is gone.
	ReplaceIntermission(name, desc);

	sc.MustGetStringName("{");
	while (!sc.CheckString("}"))
	{
		sc.MustGetString();
		// Link stands beside the actions and has no block of its own, so it is handled before the
		// word is taken for an action kind. The last Link wins.
		if (sc.CurrentEquals("Link"))
		{
			parser.ParseAssign();
			sc.MustGetString();
			desc->mLink = FName(sc.TokenText);
			continue;
		}
		// Owned here until its block is read whole: a script error inside it must not leak it.
		std::unique_ptr<FIntermissionAction> action(NewAction(sc.TokenText));
		// An unknown kind only gives a message. The loop below then skips its keys one by one up
		// to the closing brace, and the actions after it are read as usual.
		if (action == nullptr) sc.ScriptMessage("Unknown intermission type '%s'", sc.TokenText);
		sc.MustGetStringName("{");
		while (!sc.CheckString("}"))
		{
			sc.MustGetString();
			if (action != nullptr && action->ParseKey(parser)) continue;
			if (action != nullptr) Printf("Unknown key name '%s'\n", sc.TokenText);
			parser.SkipToNext();
		}
		// The descriptor takes over the action; its destructor deletes it.
		if (action != nullptr) desc->mActions.Push(action.release());
	}
}

namespace
{
	// An `endgame { ... }` block: one action, under a generated name.
	FName ParseEndGameBlock(FMapInfoParser &parser)
	{
		// The last of pic, hscroll, vscroll and cast in the block decides the kind.
		enum
		{
			None,
			Picture,
			HScroll,
			VScroll,
			Cast,
		} kind = None;
		FScriptScanner &sc = parser.sc;
		FString pic, pic2, music;
		bool looping = true;
		bool theEnd = false;
		// ParseEndGameForm has already consumed the opening brace.
		while (!sc.CheckString("}"))
		{
			sc.MustGetString();
			if (sc.CurrentEquals("pic"))
			{
				kind = Picture;
				pic = ParseStringValue(parser);
			}
			else if (sc.CurrentEquals("hscroll"))
			{
				kind = HScroll;
				pic = ParseStringValue(parser);
				parser.ParseComma();
				sc.MustGetString();
				pic2 = sc.TokenText;
				// An optional third value; when it is not 0, the scroll is followed by the
				// sequence "TheEnd".
				if (parser.CheckNumber()) theEnd = sc.Number != 0;
			}
			else if (sc.CurrentEquals("vscroll"))
			{
				kind = VScroll;
				pic = ParseStringValue(parser);
				parser.ParseComma();
				sc.MustGetString();
				pic2 = sc.TokenText;
			}
			else if (sc.CurrentEquals("cast"))
			{
				kind = Cast;
				// A picture named earlier in the block is kept as the background, so "pic"
				// followed by "cast" gives a cast call behind that picture. In the opposite order
				// the kind becomes Picture.
				if (pic.IsEmpty()) pic = "$bgcastcall";
			}
			else if (sc.CurrentEquals("music"))
			{
				music = ParseStringValue(parser);
				if (parser.CheckNumber()) looping = sc.Number != 0;
			}
			else if (parser.format_type == FMapInfoParser::FMT_New)
			{
				Printf("Unknown property '%s' found in endgame definition\n", sc.TokenText);
				parser.SkipToNext();
			}
			else
			{
				sc.ScriptError("Unknown property '%s' found in endgame definition\n", sc.TokenText);
			}
		}

		FIntermissionAction *action = nullptr;
		// Allocated only after the block is read, so a script error in the loop above leaves
		// nothing behind.
		auto *desc = new FIntermissionDescriptor;
		switch (kind)
		{
		case Picture:
			action = new FIntermissionAction(EIntermissionKind::Image);
			break;
		case HScroll:
		{
			auto *scroller = new FIntermissionActionScroller;
			scroller->mBackground2 = pic2;
			scroller->mScrollDirection = 0;
			// The times are in tics: the wait of 230 and the scroll of 640 make 870, which leaves
			// 260 of the 1130 for the second picture to stand.
			scroller->mDuration = 1130;
			scroller->mInitialDelay = 230;
			scroller->mScrollTime = 640;
			if (theEnd) desc->mLink = FName("TheEnd");
			action = scroller;
			break;
		}
		case VScroll:
		{
			auto *scroller = new FIntermissionActionScroller;
			scroller->mBackground2 = pic2;
			scroller->mScrollDirection = 2;
			// The duration is not set here and keeps the action's default.
			scroller->mInitialDelay = 70;
			scroller->mScrollTime = 600;
			action = scroller;
			break;
		}
		case Cast:
			action = new FIntermissionAction(EIntermissionKind::Image);
			// The image lasts a single tic. It brings in the background and the music, and the
			// linked sequence does the cast call itself.
			action->mDuration = 1;
			desc->mLink = FName("Doom2Cast");
			break;
		case None:
			// Freed before the error is raised, because ScriptError need not return.
			delete desc;
			sc.ScriptError("Endgame type was not defined");
			return NAME_None;
		}
		// Common to all kinds; for the scrollers this is the first picture, with mBackground2 as
		// the second.
		action->mBackground = pic;
		action->mMusic = music;
		action->mMusicLooping = looping;
		desc->mActions.Push(action);
		const FName name(FString::MakeFormatted("@EndSequence_%d_", EndSequenceCounter++).GetText());
		ReplaceIntermission(name, desc);
		return name;
	}
} // namespace

// Turns the current word into the name of a sequence. NAME_None means the word is no end-game
// form, and then nothing past it has been read. The name alone is returned, so the sequence may be
// defined later than the place that mentions it.
FName ParseEndGameForm(FMapInfoParser &parser)
{
	FScriptScanner &sc = parser.sc;
	// Kept as a string of its own: the scanner moves on below while `w` is still compared.
	const FString word = sc.TokenText;
	const char *w = word.GetText();
	if (strcasecmp(w, "endgame") == 0)
	{
		if (sc.CheckString("{")) return ParseEndGameBlock(parser);
		// The bare word without a block stands for the default picture.
		return FName("Inter_Pic3");
	}
	// The length test makes sure there is a character at index 7: "EndGame2" has '2' there and
	// gives Inter_Pic2, while "EndGame4" falls to the default.
	if (word.Length() > 7 && strncasecmp(w, "EndGame", 7) == 0)
	{
		switch (w[7])
		{
		case '1':
			return FName("Inter_Pic1");
		case '2':
			return FName("Inter_Pic2");
		case '3':
			return FName("Inter_Bunny");
		case 'C':
			return FName("Inter_Cast");
		case 'S':
			return FName("Inter_Strife");
		case 'W':
			return FName("Inter_Underwater");
		default:
			return FName("Inter_Pic3");
		}
	}
	static const struct
	{
		const char *Word;
		const char *Sequence;
	} plain[] = {
	    {"endbunny", "Inter_Bunny"},           {"endcast", "Inter_Cast"},
	    {"enddemon", "Inter_Demonscroll"},     {"endchess", "Inter_Chess"},
	    {"endunderwater", "Inter_Underwater"}, {"endbuystrife", "Inter_BuyStrife"},
	    {"endtitle", "Inter_Titlescreen"},
	};
	for (const auto &entry : plain)
	{
		if (strcasecmp(w, entry.Word) == 0) return FName(entry.Sequence);
	}
	if (strcasecmp(w, "endpic") == 0 || strcasecmp(w, "endsequence") == 0)
	{
		parser.ParseComma();
		sc.MustGetString();
		// endpic builds a sequence for the picture on the spot; endsequence only passes on the
		// name it was given.
		return strcasecmp(w, "endpic") == 0 ? CreateEndPicIntermissionDescriptor(sc.TokenText)
		                                    : FName(sc.TokenText);
	}
	return NAME_None;
}

FName CreateEndPicIntermissionDescriptor(const char *picture)
{
	// The name follows from the picture, so asking twice for the same one replaces an equal
	// descriptor and the table does not grow.
	const FName name(FString::MakeFormatted("@EndPic_%s", picture).GetText());
	auto *desc = new FIntermissionDescriptor;
	auto *action = new FIntermissionAction(EIntermissionKind::Image);
	action->mBackground = picture;
	desc->mActions.Push(action);
	ReplaceIntermission(name, desc);
	return name;
}

FString IntermissionTextLump(const char *name, bool *found)
{
	// Unlike TextLumpForAction this returns the lump's text as it stands, without looking for a
	// Hexen label.
	FString text;
	*found = ReadTextLump(name, text, nullptr);
	if (!*found) return FString::MakeFormatted("Unknown text lump '%s'", name);
	return text;
}

DIntermissionController *CreateTextScreenIntermission(const char *music, int musicorder, int cdtrack,
                                                      int cdid, const char *flat, const char *text,
                                                      bool textInLump, bool finalePic, bool lookupText,
                                                      bool ending, FName endsequence)
{
	// With no text to show, or with the chess ending, the text screen is left out. An ending then
	// starts its end sequence at once, and other calls get null. That descriptor belongs to the
	// table, so the controller is told not to own it.
	if (text == nullptr || *text == 0 || endsequence == FName("Inter_Chess"))
	{
		if (!ending) return nullptr;
		FIntermissionDescriptor *desc = FindIntermission(endsequence);
		return desc != nullptr ? F_CreateIntermission(desc, false, true) : nullptr;
	}
	auto *action = new FIntermissionActionTextscreen;
	// `text` is one of three things: the name of a lump, a string label that gets its "$" here, or
	// the text itself. textInLump goes before lookupText.
	if (textInLump)
	{
		bool found = true;
		action->mText = IntermissionTextLump(text, &found);
	}
	else if (lookupText)
		action->mText = FString("$") + text;
	else
		action->mText = text;
	action->mTextDelay = 10;
	action->mBackground = (flat != nullptr && *flat != 0) ? flat : "-";
	action->mFlatfill = !finalePic;
	if (music != nullptr && *music != 0)
	{
		action->mMusic = music;
		action->mMusicOrder = musicorder;
	}
	// A track of 0 or less means no CD music; testfinale passes -1.
	if (cdtrack > 0)
	{
		action->mCdTrack = cdtrack;
		action->mCdId = cdid;
	}
	auto *desc = new FIntermissionDescriptor;
	desc->mActions.Push(action);
	if (ending)
	{
		// The text screen is followed by a wipe and then by the end sequence, reached through the
		// link.
		desc->mLink = endsequence;
		desc->mActions.Push(new FIntermissionActionWiper);
	}
	// This descriptor is in no table, so the controller must own it. It counts as an ending only
	// when there is an end sequence to go to.
	return F_CreateIntermission(desc, true, ending && endsequence != NAME_None);
}

DIntermissionController *F_CreateNamedIntermission(FName name)
{
	FIntermissionDescriptor *desc = FindIntermission(name);
	// The size is tested before the first action is read. A sequence that opens with GotoTitle has
	// no screen to show, so it gives null like an unknown or an empty one.
	if (desc == nullptr || desc->mActions.Size() == 0) return nullptr;
	if (desc->mActions[0]->mKind == EIntermissionKind::GotoTitle) return nullptr;
	return F_CreateIntermission(desc, false, false);
}

// ---- console commands ----

CCMD(testfinale)
{
	if (argv.argc() < 2)
	{
		Printf("Usage: testfinale stringlabel [langId]\n");
		return;
	}
	const char *text;
	if (argv.argc() > 2)
	{
		const char *id = argv[2];
		const size_t length = strlen(id);
		// The limit keeps the code within the low three bytes of `lang`.
		if (length < 2 || length > 3)
		{
			Printf("Language ID must be 2 or 3 characters\n");
			return;
		}
		// The letters are packed in lower case with the first in the lowest byte: "de" is 0x64 and
		// 0x65 and makes 0x6564.
		uint32_t lang = 0;
		for (size_t i = 0; i < length; i++)
			lang |= uint32_t(uint8_t(tolower(uint8_t(id[i])))) << (8 * i);
		text = GStringTable.FindLanguageString(argv[1], lang);
	}
	else
	{
		text = GStringTable.FindString(argv[1]);
	}
	if (text == nullptr)
	{
		Printf("Text does not exist\n");
		return;
	}
	// The hand-over decides where the game returns to, so it sees the state from before.
	const int before = gamestate;
	DIntermissionController *controller = CreateTextScreenIntermission(
	    gameinfo.finaleMusic.GetText(), gameinfo.finaleOrder, -1, 0, gameinfo.finaleFlat.GetText(), text,
	    false, false, true, true, NAME_None);
	gamestate = before;
	F_RunTestController(controller);
}

CCMD(measureintermissions)
{
	static const char *const languages[] = {"",   "cz", "de", "eng", "es", "esm", "fr",
	                                        "hu", "it", "pl", "pt",  "ro", "ru",  "sr"};
	static const char *const labels[] = {
	    "E1TEXT",
	    "E2TEXT",
	    "E3TEXT",
	    "E4TEXT",
	    "C1TEXT",
	    "C2TEXT",
	    "C3TEXT",
	    "C4TEXT",
	    "C5TEXT",
	    "P1TEXT",
	    "P2TEXT",
	    "P3TEXT",
	    "P4TEXT",
	    "P5TEXT",
	    "T1TEXT",
	    "T2TEXT",
	    "T3TEXT",
	    "T4TEXT",
	    "T5TEXT",
	    "NERVETEXT",
	    "HE1TEXT",
	    "HE2TEXT",
	    "HE3TEXT",
	    "HE4TEXT",
	    "HE5TEXT",
	    "TXT_HEXEN_CLUS1MSG",
	    "TXT_HEXEN_CLUS2MSG",
	    "TXT_HEXEN_CLUS3MSG",
	    "TXT_HEXEN_CLUS4MSG",
	    "TXT_HEXEN_WIN1MSG",
	    "TXT_HEXEN_WIN2MSG",
	    "TXT_HEXEN_WIN3MSG",
	    "TXT_HEXDD_CLUS1MSG",
	    "TXT_HEXDD_CLUS2MSG",
	    "TXT_HEXDD_WIN1MSG",
	    "TXT_HEXDD_WIN2MSG",
	    "TXT_HEXDD_WIN3MSG",
	};
	// Goes through each label in each language and prints only the texts that are too large, so no
	// output means that all those found fit.
	for (const char *language : languages)
	{
		uint32_t lang = 0;
		if (*language == 0)
			lang = '*' | ('*' << 8);
		else
			for (size_t i = 0; language[i] != 0; i++)
				lang |= uint32_t(uint8_t(language[i])) << (8 * i);
		for (const char *label : labels)
		{
			const char *text = GStringTable.FindLanguageString(label, lang);
			// Not every label exists in every language or game; missing ones are passed over
			// without a message.
			if (text == nullptr) continue;
			// Counts line breaks plus one, so a text that ends in a break counts one line more
			// than it shows.
			int lines = 1;
			for (const char *p = text; *p; p++)
				if (*p == '\n') lines++;
			// Without a small font the width is taken as 0, and only the number of lines can
			// trigger a report.
			const int width = SmallFont != nullptr ? SmallFont->StringWidth(text) : 0;
			// Both limits are inclusive: 360 wide and 20 lines still fit, 361 or 21 is reported.
			if (width > 360 || lines > 20)
				Printf("%s, %s: %d x %d\n", label, *language ? language : "**", width, lines);
		}
	}
}
