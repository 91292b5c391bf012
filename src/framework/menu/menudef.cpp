// The MENUDEF reader. Menu items are not parsed by fixed rules: an item line names a script class
// (a fixed prefix plus the keyword) and its arguments are converted to the types that class's
// Init declares, so add-ons add item kinds by adding classes.
#include "framework/menu/menudef.h"

#include "framework/menu/dynamicmenus.h"

#include <cstdlib>
#include <cstring>

#include "framework/console/enginehooks.h"
#include "framework/drawing2d/fonts/fontmanager.h"
#include "framework/drawing2d/fonts/textcolors.h"
#include "framework/console/cvars.h"
#include "framework/filesystem/filesystem.h"
#include "framework/filesystem/textlumps.h"
#include "framework/menu/menu.h"
#include "framework/menu/menudescriptor.h"
#include "framework/menu/menuhooks.h"
#include "framework/scriptruntime/objects/symbols.h"
#include "framework/scriptruntime/objects/types.h"
#include "framework/scriptruntime/vm/vm.h"
#include "framework/textures/texturemanager.h"
#include "framework/utility/engineerrors.h"
#include "framework/utility/paths.h"
#include "framework/utility/printf.h"
#include "framework/utility/programargs.h"
#include "framework/utility/readerlimits.h"
#include "framework/utility/scanner.h"
#include "framework/utility/services/textureservice.h"

namespace
{
	// Both defaults objects exist just while M_ReadMenuDefLumps runs. It creates them before the
	// first lump and nulls them at the end, so ParseListMenu and ParseOptionMenu, which read
	// through these pointers without a check, must not be called outside that span.
	DListMenuDescriptor *DefaultListMenuSettings = nullptr;
	DOptionMenuDescriptor *DefaultOptionMenuSettings = nullptr;
	// Set anew for each lump and read by MenuTextureID. After reading, it keeps the value the last
	// lump gave it, and MenuDef_MenuTexture then prints or stays silent accordingly.
	bool MenuDefReportMissing = true;
	bool ReadingEngineFile = false;

	// Deeper nesting of conditional blocks than any menu needs is refused, so a crafted lump
	// cannot exhaust the stack.
	constexpr int MaxNesting = 64;
	// One depth count shared by the body parsers and ParseOptionSettings, which call themselves
	// again for each conditional block that is read.
	int Nesting = 0;

	// Held as the first local of each recursive parser, so one level lasts exactly as long as its
	// block is being read.
	struct FNestGuard
	{
		// Level is complete before the test, so when ScriptError raises out of this constructor
		// the member is still destroyed.
		explicit FNestGuard(FScriptScanner &sc) : Level(Nesting, MaxNesting)
		{
			if (Level.TooDeep) sc.ScriptError("Menu blocks nested too deeply");
		}
		FNestingGuard Level;
	};

	// Reads "(name, name...)" and returns true when the block is to be skipped. One match is
	// enough: with (Doom, Heretic) while Heretic runs, filter becomes true and the result is
	// false, so the block is read. Without the hook no name matches, so ifgame blocks are skipped
	// and ifnotgame blocks are read.
	bool CheckSkipGameBlock(FScriptScanner &sc)
	{
		bool filter = false;
		sc.MustGetStringName("(");
		do
		{
			sc.MustGetString();
			// The loop does not stop at a match, because the remaining names and the closing
			// parenthesis still have to be consumed.
			if (EngineHooks.IsGameNamed != nullptr && EngineHooks.IsGameNamed(sc.TokenText)) filter = true;
		} while (sc.CheckString(","));
		sc.MustGetStringName(")");
		return !filter;
	}

	// The engine's hook is asked first and can only add options: a "no" from it falls through to
	// the fixed words and the OpenAL query. An unknown word is simply not set, without a message.
	bool OptionHolds(const char *name)
	{
		if (EngineHooks.IsMenuOptionSet != nullptr && EngineHooks.IsMenuOptionSet(name)) return true;
		// These words count as set on any platform, even when the hook denies them.
		static const char *const always[] = {"unix", "MMX", "SWRender"};
		for (const char *word : always)
			if (strcasecmp(name, word) == 0) return true;
		if (strcasecmp(name, "OpenAL") == 0)
			return DynamicMenuSources.OpenALLoaded != nullptr && DynamicMenuSources.OpenALLoaded();
		return false;
	}

	// Same contract as CheckSkipGameBlock: true means skip, and one option that holds is enough to
	// read the block. There is no negated keyword for options, so callers use the result as it is
	// and files write the opposite case with `else`.
	bool CheckSkipOptionBlock(FScriptScanner &sc)
	{
		bool filter = false;
		sc.MustGetStringName("(");
		do
		{
			sc.MustGetString();
			if (OptionHolds(sc.TokenText)) filter = true;
		} while (sc.CheckString(","));
		sc.MustGetStringName(")");
		return !filter;
	}

	// Skips the block after a condition that failed and reads an `else` block in its place; the
	// caller reads a taken block itself.
	enum class EBranch
	{
		Read,
		Skipped,
	};

	// body must read its own opening brace. On a taken branch a following `else` is left in the
	// stream; the enclosing parser's loop then meets it as a keyword and skips its block. On a
	// failed branch the block is skipped here and body reads the `else` block, if there is one.
	// Both ways, exactly one of the two blocks takes effect.
	template <class Body> void ReadConditional(FScriptScanner &sc, bool skip, Body &&body)
	{
		if (!skip)
		{
			body();
			return;
		}
		sc.MustGetStringName("{");
		sc.SkipToEndOfBlock();
		if (sc.CheckString("else")) body();
	}

	// The word of an argument: a quoted string or a word, with a minus sign joined to the number
	// after it.
	FString ArgumentWord(FScriptScanner &sc)
	{
		sc.MustGetString();
		FString word = sc.TokenText;
		// The sign and the digits can arrive as two tokens: "-" and "5" become "-5", which the
		// number conversions in ParseItem then take as one word.
		if (word.Compare("-") == 0)
		{
			sc.MustGetString();
			word = FString("-") + sc.TokenText;
		}
		return word;
	}

	int MenuTextureID(const char *name);

	enum class EBodyKind
	{
		List,
		Option,
		Image,
	};

	// ParseItem uses the result twice: joined with the keyword it names the item's class
	// ("ListMenuItem" and "TextItem" give ListMenuItemTextItem), and alone it names the base class
	// which that class must descend from.
	const char *PrefixOf(EBodyKind kind)
	{
		return kind == EBodyKind::List     ? "ListMenuItem"
		       : kind == EBodyKind::Option ? "OptionMenuItem"
		                                   : "ImageScrollerPage";
	}

	// Script-side class names, without the D of the native types. ParseItem compares them with the
	// type of Init's first argument after self.
	const char *DescriptorClassOf(EBodyKind kind)
	{
		return kind == EBodyKind::List     ? "ListMenuDescriptor"
		       : kind == EBodyKind::Option ? "OptionMenuDescriptor"
		                                   : "ImageScrollerDescriptor";
	}

	// Walks from the class towards its ancestors, and the nearest symbol called Init decides. If
	// that one is not a function, has no variant or carries one of the two tested flag bits, the
	// answer is null; a usable Init further up is not tried.
	PFunction *PublicInit(PClassInfo *cls)
	{
		for (PClassInfo *c = cls; c != nullptr; c = c->ParentClass)
		{
			PSymbol *sym = c->FindSymbol(FName("Init", true), false);
			if (sym == nullptr) continue;
			auto *func = dynamic_cast<PFunction *>(sym);
			if (func == nullptr || func->Variants.Size() == 0) return nullptr;
			if (func->Variants[0].Flags & (0x20 | 0x40)) return nullptr;
			return func;
		}
		return nullptr;
	}

	// Creates the item a keyword names, arguments converted by its Init; null never (errors raise).
	DMenuItemBase *ParseItem(FScriptScanner &sc, EBodyKind kind, DMenuDescriptor *desc,
	                         const FString &keyword)
	{
		FString className = FString(PrefixOf(kind)) + keyword;
		PClassInfo *cls = PClassInfo::FindClass(className.GetText());
		PClassInfo *base = PClassInfo::FindClass(PrefixOf(kind));
		PFunction *init = nullptr;
		if (cls != nullptr && base != nullptr && cls->IsDescendantOf(base)) init = PublicInit(cls);
		// An unknown class, a class outside the kind's base, and one without a usable Init all end
		// in the same message. ScriptError does not return, so init can be dereferenced below.
		if (init == nullptr || init->Variants[0].Implementation == nullptr)
			sc.ScriptError("Unknown keyword '%s'", keyword.GetText());
		const FuncVariant &variant = init->Variants[0];
		const TDynArray<PType *> &types = variant.Proto->ArgumentTypes;
		TDynArray<VMValue> params;
		// Strings live here until the call: the slots point at them.
		TDynArray<FString *> strings;
		// Frees the strings on a normal return as well as when a conversion error or the Init call
		// raises. It is declared ahead of the argument loop for that reason.
		struct FStringsOwner
		{
			TDynArray<FString *> &List;
			~FStringsOwner()
			{
				for (FString *s : List)
					delete s;
			}
		} owner{strings};
		// Slot 0 is self. It stays null until the arguments have been converted, since the item is
		// created only then; a bad argument therefore leaves no half-initialised object behind.
		params.Push(VMValue(nullptr));
		unsigned start = 1;
		// An Init may take the descriptor being filled as its first argument. It is passed
		// silently and the words of the line start at index 2. The class name must match exactly:
		// a pointer to some other object class is treated as a normal argument and ends in the
		// "Invalid parameter type" error.
		if (types.Size() >= 2 && types[1]->isObjectPointer())
		{
			PClassInfo *pointed = static_cast<PObjectPointer *>(types[1])->PointedClass();
			if (pointed != nullptr && pointed->TypeName == FName(DescriptorClassOf(kind)))
			{
				params.Push(VMValue(static_cast<const void *>(desc)));
				start = 2;
			}
		}
		// Each pass reads one word, converts it by the declared type and looks for a comma. The
		// first word is read before any look at optional flags, so a bare keyword works just for
		// an Init that has nothing left to read.
		for (unsigned i = start; i < types.Size(); i++)
		{
			PType *type = types[i];
			const bool optional = i < variant.ArgFlags.Size() && (variant.ArgFlags[i] & VARF_Optional) != 0;
			FString word = ArgumentWord(sc);
			if (type == BuiltinString)
			{
				// Each string has its own allocation, so the pointers already stored in params
				// stay valid while the list grows.
				auto *s = new FString(word);
				strings.Push(s);
				params.Push(VMValue(s));
			}
			else if (type == BuiltinName)
			{
				params.Push(VMValue(FName(word.GetText()).GetIndex()));
			}
			else if (type == BuiltinColor)
			{
				params.Push(VMValue(V_ColorFromString(word.GetText())));
			}
			else if (type == BuiltinFontPtr)
			{
				FFont *font = V_GetFont(word.GetText());
				if (font == nullptr) sc.ScriptError("Unknown font %s", word.GetText());
				params.Push(VMValue(static_cast<const void *>(font)));
			}
			else if (type == BuiltinTextureID)
			{
				// Unlike a missing font, a missing texture does not stop the reading: it is
				// reported and the item receives -1. Zero counts as missing too.
				int tex = TexMan.CheckForTexture(word.GetText(), ETextureUse::Graphic, 1);
				if (tex <= 0)
				{
					sc.ScriptMessage("Unknown texture %s", word.GetText());
					tex = -1;
				}
				params.Push(VMValue(tex));
			}
			else if (type->isIntCompatible())
			{
				char *end = nullptr;
				// Base 0 also accepts hexadecimal, and a leading zero means octal: "0x10" gives 16
				// and "010" gives 8. A word that is not wholly a number is tried as a font colour
				// name next.
				long value = strtol(word.GetText(), &end, 0);
				if (end == word.GetText() || *end != 0)
				{
					const int color = V_FindFontColor(FName(word.GetText()));
					// A result of 11 is taken as "no such colour" unless the word really is
					// "untranslated", which is the one name allowed to give it.
					if (color == 11 && word.CompareNoCase("untranslated") != 0)
						sc.ScriptError("Integer expected, got %s", word.GetText());
					value = color;
					// In option menus a colour given by name arrives marked: colour 3 becomes
					// 0x12340003, while a plain 3 in the file stays 3. List items get the bare
					// index.
					if (kind == EBodyKind::Option) value |= 0x12340000;
				}
				// Normalised after the conversion, so 2 in the file reaches a bool argument as 1.
				if (type == BuiltinBool) value = value != 0 ? 1 : 0;
				params.Push(VMValue(int(value)));
			}
			else if (type->isFloat())
			{
				char *end = nullptr;
				const double value = strtod(word.GetText(), &end);
				if (end == word.GetText() || *end != 0)
					sc.ScriptError("Float expected, got %s", word.GetText());
				params.Push(VMValue(value));
			}
			else if (type->isPointer() && !type->isObjectPointer() &&
			         static_cast<PPointer *>(type)->PointedType != nullptr &&
			         dynamic_cast<PContainerType *>(static_cast<PPointer *>(type)->PointedType) != nullptr &&
			         static_cast<PContainerType *>(static_cast<PPointer *>(type)->PointedType)->TypeName ==
			             FName("CVar"))
			{
				// An empty word deliberately passes a null CVar with no message. An unknown name
				// is an error in a list menu or for a required argument; elsewhere, an optional
				// argument gets a message and null.
				FBaseCVar *cvar = word.IsEmpty() ? nullptr : FindConsoleVariable(word.GetText());
				if (cvar == nullptr && !word.IsEmpty())
				{
					if (kind == EBodyKind::List || !optional)
						sc.ScriptError("Unknown CVar %s", word.GetText());
					sc.ScriptMessage("Unknown CVar %s", word.GetText());
				}
				params.Push(VMValue(static_cast<const void *>(cvar)));
			}
			else
			{
				sc.ScriptError(kind == EBodyKind::Image ? "Invalid parameter type %s for image page"
				                                        : "Invalid parameter type %s for menu item",
				               type->DescriptiveName());
			}
			// A missing comma ends the line. That is allowed when the next argument is optional,
			// since VMCallWithDefaultArgs supplies what was not given. For Init(self, desc, text,
			// action, optional param), the line `"Play", "Start"` stops at i = 3, finds index 4
			// optional and calls with four values.
			if (!sc.CheckString(","))
			{
				if (i + 1 < types.Size())
				{
					const bool nextOptional =
					    i + 1 < variant.ArgFlags.Size() && (variant.ArgFlags[i + 1] & VARF_Optional) != 0;
					if (!nextOptional) sc.ScriptError("Insufficient parameters for %s", className.GetText());
				}
				break;
			}
			// The comma just read promises another argument, but the declared types are used up.
			if (i + 1 == types.Size()) sc.ScriptError("Too many parameters for %s", className.GetText());
		}
		// When Init has nothing to read, the loop never runs, so a stray comma has to be caught
		// here.
		if (types.Size() <= start && sc.CheckString(","))
			sc.ScriptError("Too many parameters for %s", className.GetText());
		auto *item = static_cast<DMenuItemBase *>(cls->CreateNew());
		// self can be filled in now, ahead of the call that initialises the item.
		params[0] = VMValue(static_cast<const void *>(item));
		VMCallWithDefaultArgs(variant.Implementation, params, nullptr, 0);
		return item;
	}

	// Tolerates a null item and a missing script class; both count as not selectable.
	bool IsSelectable(DMenuItemBase *item)
	{
		PClassInfo *selectable = PClassInfo::FindClass("ListMenuItemSelectable");
		return item != nullptr && selectable != nullptr && item->GetClass()->IsDescendantOf(selectable);
	}

	void ParseListMenuBody(FScriptScanner &sc, DListMenuDescriptor *desc, bool &sizeCompatible,
	                       int insertIndex);

	// Creates one item, places it and keeps the descriptor's running position up to date.
	// insertIndex is a reference so that it can move past each inserted item, which keeps several
	// new items in file order.
	void ListItemLine(FScriptScanner &sc, DListMenuDescriptor *desc, const FString &keyword,
	                  bool &sizeCompatible, int &insertIndex)
	{
		// Item kinds that leave the menu's default virtual size alone. Any other keyword clears
		// sizeCompatible, and the caller then changes the width to -1 unless the menu set a size
		// itself.
		static const char *const compatible[] = {"StaticPatch", "StaticText", "StaticTextCentered",
		                                         "TextItem",    "PatchItem",  "PlayerDisplay"};
		bool isCompatible = false;
		for (const char *word : compatible)
			if (keyword.CompareNoCase(word) == 0) isCompatible = true;
		if (!isCompatible) sizeCompatible = false;

		FString className = FString("ListMenuItem") + keyword;
		PClassInfo *cls = PClassInfo::FindClass(className.GetText());
		PClassInfo *selectableClass = PClassInfo::FindClass("ListMenuItemSelectable");
		const bool selectable =
		    cls != nullptr && selectableClass != nullptr && cls->IsDescendantOf(selectableClass);
		const bool inserting = insertIndex >= 0 && unsigned(insertIndex) < desc->mItems.Size();
		double savedY = desc->mYpos;
		// A selectable item put before another takes over that item's place. mYpos must be set
		// before ParseItem, because Init may receive the descriptor. With spacing 16 and items at
		// 40 and 56, inserting at index 1 places the newcomer at 56, and the loop below moves the
		// old one to 72.
		if (selectable && inserting)
		{
			desc->mYpos = desc->mItems[unsigned(insertIndex)]->mYpos;
			savedY = desc->mYpos;
		}
		DMenuItemBase *item = ParseItem(sc, EBodyKind::List, desc, keyword);
		if (inserting)
		{
			desc->mItems.Insert(unsigned(insertIndex), item);
			insertIndex++;
			if (selectable)
			{
				// insertIndex is already past the new item, so it is not moved itself. Items that
				// cannot be selected keep their positions.
				for (unsigned i = unsigned(insertIndex); i < desc->mItems.Size(); i++)
					if (IsSelectable(desc->mItems[i])) desc->mItems[i]->mYpos += desc->mLinespacing;
			}
		}
		else
		{
			desc->mItems.Push(item);
		}
		// The collector must learn of the new reference from desc, or a marking pass already under
		// way could miss the item.
		GC::WriteBarrier(desc, item);
		if (selectable)
		{
			// The step is taken from the position saved before Init ran, so a change Init makes to
			// mYpos does not add up. Items that cannot be selected do not advance the position.
			desc->mYpos = savedY + desc->mLinespacing;
			// The first selectable item becomes the initial selection, unless a selection was set
			// before it. Find is used because the item may have been inserted rather than
			// appended.
			if (desc->mSelectedItem == -1) desc->mSelectedItem = int(desc->mItems.Find(item));
		}
	}

	// Reads one braced block; serves new menus, the defaults, extensions and, through recursion,
	// conditional blocks. Lines take effect in file order, so Position and Linespacing govern just
	// the items after them. A word that is no known property is handed to ListItemLine as an item
	// keyword.
	void ParseListMenuBody(FScriptScanner &sc, DListMenuDescriptor *desc, bool &sizeCompatible,
	                       int insertIndex)
	{
		FNestGuard nest(sc);
		sc.MustGetStringName("{");
		while (!sc.CheckString("}"))
		{
			sc.MustGetString();
			// Normally met after a conditional block that was read, since ReadConditional consumes
			// the `else` of a skipped one. Its block is therefore dropped.
			if (sc.CurrentEquals("else"))
			{
				sc.MustGetStringName("{");
				sc.SkipToEndOfBlock();
			}
			else if (sc.CurrentEquals("ifgame") || sc.CurrentEquals("ifnotgame") ||
			         sc.CurrentEquals("ifoption"))
			{
				bool skip;
				if (sc.CurrentEquals("ifoption"))
					skip = CheckSkipOptionBlock(sc);
				else
				{
					// Must be noted before CheckSkipGameBlock, which moves the scanner to other
					// tokens. For ifnotgame(Doom) while Doom runs, the check returns false, the
					// flip makes it true, and the block is skipped.
					const bool notGame = sc.CurrentEquals("ifnotgame");
					skip = CheckSkipGameBlock(sc);
					if (notGame) skip = !skip;
				}
				ReadConditional(sc, skip, [&] { ParseListMenuBody(sc, desc, sizeCompatible, insertIndex); });
			}
			else if (sc.CurrentEquals("Class"))
			{
				sc.MustGetString();
				PClassInfo *cls = PClassInfo::FindClass(sc.TokenText);
				PClassInfo *base = PClassInfo::FindClass("ListMenu");
				if (cls == nullptr || base == nullptr || !cls->IsDescendantOf(base))
					sc.ScriptError("Unknown menu class '%s'", sc.TokenText);
				desc->mClass = cls;
				// A custom menu class counts like an incompatible item when the default virtual
				// size is chosen.
				sizeCompatible = false;
			}
			else if (sc.CurrentEquals("Selector"))
			{
				sc.MustGetString();
				desc->mSelector = MenuTextureID(sc.TokenText);
				sc.MustGetStringName(",");
				sc.MustGetFloat();
				desc->mSelectOfsX = sc.Float;
				sc.MustGetStringName(",");
				sc.MustGetFloat();
				desc->mSelectOfsY = sc.Float;
			}
			else if (sc.CurrentEquals("Linespacing"))
			{
				sc.MustGetNumber();
				desc->mLinespacing = sc.Number;
			}
			else if (sc.CurrentEquals("Position"))
			{
				sc.MustGetFloat();
				desc->mXpos = sc.Float;
				sc.MustGetStringName(",");
				sc.MustGetFloat();
				desc->mYpos = sc.Float;
			}
			else if (sc.CurrentEquals("Centermenu"))
				desc->mCenter = true;
			else if (sc.CurrentEquals("Selecteditem"))
				desc->mSelectedItem = int(desc->mItems.Size()) - 1;
			else if (sc.CurrentEquals("animatedtransition"))
				desc->mAnimatedTransition = true;
			else if (sc.CurrentEquals("animated"))
				desc->mAnimated = true;
			else if (sc.CurrentEquals("DontDim"))
				desc->mDontDim = true;
			else if (sc.CurrentEquals("DontBlur"))
				desc->mDontBlur = true;
			else if (sc.CurrentEquals("MouseWindow"))
			{
				sc.MustGetNumber();
				desc->mWLeft = sc.Number;
				sc.MustGetStringName(",");
				sc.MustGetNumber();
				desc->mWRight = sc.Number;
			}
			else if (sc.CurrentEquals("Font"))
			{
				sc.MustGetString();
				// An unknown font is ignored and the previous one stays, but the colours after it
				// are still read.
				if (FFont *font = V_GetFont(sc.TokenText)) desc->mFont = font;
				if (sc.CheckString(","))
				{
					sc.MustGetString();
					// A single colour sets both fields; a second one then replaces just
					// mFontColor2.
					desc->mFontColor2 = desc->mFontColor = V_FindFontColor(FName(sc.TokenText));
					if (sc.CheckString(","))
					{
						sc.MustGetString();
						desc->mFontColor2 = V_FindFontColor(FName(sc.TokenText));
					}
				}
				else
				{
					// A Font line without colours does not keep the colours copied from the list
					// defaults: both are taken from the option menu settings.
					desc->mFontColor = OptionMenuSettings.mFontColor;
					desc->mFontColor2 = OptionMenuSettings.mFontColorValue;
				}
			}
			else if (sc.CurrentEquals("NetgameMessage"))
			{
				sc.MustGetString();
				desc->mNetgameMessage = sc.TokenText;
			}
			else if (sc.CurrentEquals("size"))
			{
				// Set for each form of the property, so the parsers no longer pick a width from
				// sizeCompatible.
				desc->mVirtSizeSet = true;
				// "size 640, 400" stores both numbers. The words store a negative width as a mode,
				// -1 for clean and -2 for optclean, and leave the height untouched.
				if (sc.CheckNumber())
				{
					desc->mVirtWidth = sc.Number;
					sc.MustGetStringName(",");
					sc.MustGetNumber();
					desc->mVirtHeight = sc.Number;
				}
				else
				{
					sc.MustGetString();
					if (sc.CurrentEquals("clean"))
						desc->mVirtWidth = -1;
					else if (sc.CurrentEquals("optclean"))
						desc->mVirtWidth = -2;
					else
						sc.ScriptError("Invalid value '%s' for 'size'", sc.TokenText);
				}
			}
			else if (sc.CurrentEquals("ForceList"))
				desc->mForceList = true;
			else if (sc.CurrentEquals("CenterText"))
				desc->mCenterText = true;
			else
			{
				FString keyword = sc.TokenText;
				ListItemLine(sc, desc, keyword, sizeCompatible, insertIndex);
			}
		}
		for (DMenuItemBase *item : desc->mItems)
			GC::WriteBarrier(desc, item);
	}

	// Same scheme as ParseListMenuBody, but option items have no running position or automatic
	// first selection, so an item is simply created and put in the list.
	void ParseOptionMenuBody(FScriptScanner &sc, DOptionMenuDescriptor *desc, int insertIndex)
	{
		FNestGuard nest(sc);
		sc.MustGetStringName("{");
		while (!sc.CheckString("}"))
		{
			sc.MustGetString();
			if (sc.CurrentEquals("else"))
			{
				sc.MustGetStringName("{");
				sc.SkipToEndOfBlock();
			}
			else if (sc.CurrentEquals("ifgame") || sc.CurrentEquals("ifnotgame") ||
			         sc.CurrentEquals("ifoption"))
			{
				bool skip;
				if (sc.CurrentEquals("ifoption"))
					skip = CheckSkipOptionBlock(sc);
				else
				{
					// Read ahead of the check for the same reason as in the list parser: the
					// current token is about to change.
					const bool notGame = sc.CurrentEquals("ifnotgame");
					skip = CheckSkipGameBlock(sc);
					if (notGame) skip = !skip;
				}
				ReadConditional(sc, skip, [&] { ParseOptionMenuBody(sc, desc, insertIndex); });
			}
			else if (sc.CurrentEquals("Class"))
			{
				sc.MustGetString();
				PClassInfo *cls = PClassInfo::FindClass(sc.TokenText);
				PClassInfo *base = PClassInfo::FindClass("OptionMenu");
				if (cls == nullptr || base == nullptr || !cls->IsDescendantOf(base))
					sc.ScriptError("Unknown menu class '%s'", sc.TokenText);
				desc->mClass = cls;
			}
			else if (sc.CurrentEquals("Title") || sc.CurrentEquals("Caption"))
			{
				sc.MustGetString();
				desc->mTitle = sc.TokenText;
			}
			else if (sc.CurrentEquals("Position"))
			{
				sc.MustGetNumber();
				desc->mPosition = sc.Number;
			}
			else if (sc.CurrentEquals("DefaultSelection"))
			{
				sc.MustGetNumber();
				desc->mSelectedItem = sc.Number;
			}
			else if (sc.CurrentEquals("ScrollTop"))
			{
				sc.MustGetNumber();
				desc->mScrollTop = sc.Number;
			}
			else if (sc.CurrentEquals("Indent"))
			{
				sc.MustGetNumber();
				desc->mIndent = sc.Number;
			}
			else if (sc.CurrentEquals("AnimatedTransition"))
				desc->mAnimatedTransition = true;
			else if (sc.CurrentEquals("Animated"))
				desc->mAnimated = true;
			else if (sc.CurrentEquals("DontDim"))
				desc->mDontDim = true;
			else if (sc.CurrentEquals("DontBlur"))
				desc->mDontBlur = true;
			else
			{
				FString keyword = sc.TokenText;
				DMenuItemBase *item = ParseItem(sc, EBodyKind::Option, desc, keyword);
				// A negative index means append. An index equal to the size is accepted as well
				// and has the same effect as Push.
				if (insertIndex >= 0 && unsigned(insertIndex) <= desc->mItems.Size())
				{
					desc->mItems.Insert(unsigned(insertIndex), item);
					// Keeps the file's order: with items A and B and index 1, adding X and then Y
					// gives A X B and then A X Y B.
					insertIndex++;
				}
				else
				{
					desc->mItems.Push(item);
				}
				GC::WriteBarrier(desc, item);
			}
		}
		for (DMenuItemBase *item : desc->mItems)
			GC::WriteBarrier(desc, item);
	}

	// Takes no insert index, because image scrollers have no extending keyword; pages are appended
	// in file order.
	void ParseImageScrollerBody(FScriptScanner &sc, DImageScrollerDescriptor *desc)
	{
		FNestGuard nest(sc);
		sc.MustGetStringName("{");
		while (!sc.CheckString("}"))
		{
			sc.MustGetString();
			if (sc.CurrentEquals("else"))
			{
				sc.MustGetStringName("{");
				sc.SkipToEndOfBlock();
			}
			else if (sc.CurrentEquals("ifgame") || sc.CurrentEquals("ifnotgame") ||
			         sc.CurrentEquals("ifoption"))
			{
				bool skip;
				if (sc.CurrentEquals("ifoption"))
					skip = CheckSkipOptionBlock(sc);
				else
				{
					const bool notGame = sc.CurrentEquals("ifnotgame");
					skip = CheckSkipGameBlock(sc);
					if (notGame) skip = !skip;
				}
				ReadConditional(sc, skip, [&] { ParseImageScrollerBody(sc, desc); });
			}
			else if (sc.CurrentEquals("Class"))
			{
				sc.MustGetString();
				PClassInfo *cls = PClassInfo::FindClass(sc.TokenText);
				PClassInfo *base = PClassInfo::FindClass("ImageScrollerMenu");
				if (cls == nullptr || base == nullptr || !cls->IsDescendantOf(base))
					sc.ScriptError("Unknown menu class '%s'", sc.TokenText);
				desc->mClass = cls;
			}
			else if (sc.CurrentEquals("animatedtransition"))
				desc->mAnimatedTransition = true;
			else if (sc.CurrentEquals("animated"))
				desc->mAnimated = true;
			else if (sc.CurrentEquals("DontDim"))
				desc->mDontDim = true;
			else if (sc.CurrentEquals("DontBlur"))
				desc->mDontBlur = true;
			else if (sc.CurrentEquals("textBackground"))
			{
				sc.MustGetString();
				desc->textBackground = MenuTextureID(sc.TokenText);
			}
			else if (sc.CurrentEquals("textBackgroundBrightness"))
			{
				sc.MustGetFloat();
				// The file gives a fraction, which is clamped to 0..255 and copied to the three
				// colour channels with full alpha. A value of 0.5 gives 127.5, cut to 127, so the
				// result is 0xff7f7f7f.
				double level = 255 * sc.Float;
				const int b = level < 0 ? 0 : level > 255 ? 255 : int(level);
				desc->textBackgroundBrightness =
				    0xff000000u | uint32_t(b) << 16 | uint32_t(b) << 8 | uint32_t(b);
			}
			else if (sc.CurrentEquals("textScale"))
			{
				sc.MustGetFloat();
				desc->textScale = sc.Float;
			}
			else if (sc.CurrentEquals("textFont"))
			{
				sc.MustGetString();
				// An unknown name keeps the SmallFont set by the caller, or the font of an earlier
				// line.
				if (FFont *font = V_GetFont(sc.TokenText)) desc->textFont = font;
			}
			else
			{
				FString keyword = sc.TokenText;
				DMenuItemBase *item = ParseItem(sc, EBodyKind::Image, desc, keyword);
				desc->mItems.Push(item);
				GC::WriteBarrier(desc, item);
			}
		}
	}

	// Sorts items into groups for merging into a protected menu; the first test that fits decides.
	// Zero means none of the known kinds, and MergeDrops keeps those items.
	int MenuDef_MergeGroup(DMenuItemBase *item)
	{
		const auto is = [item](const char *name)
		{
			PClassInfo *cls = PClassInfo::FindClass(name);
			return cls != nullptr && item->GetClass()->IsDescendantOf(cls);
		};
		if (is("OptionMenuItemSubmenu")) return 1;
		if (is("OptionMenuItemCommand")) return 2;
		if (is("OptionMenuItemControlBase")) return 3;
		if (is("OptionMenuItemOptionBase") || is("OptionMenuSliderBase") || is("OptionMenuFieldBase") ||
		    is("OptionMenuItemColorPicker"))
			return 4;
		if (is("OptionMenuItemStaticText") || is("OptionMenuItemStaticTextSwitchable")) return 5;
		return 0;
	}

	// Looks through every registered menu, including the protected one being extended. The
	// replacement menu is not registered while this runs, so its items do not find themselves. The
	// group must agree too, so a command and an option with the same action name are not
	// duplicates.
	bool AnyMenuHasItem(FName action, int group)
	{
		TMapIterator<FName, DMenuDescriptor *> it(MenuDescriptors);
		TMapIterator<FName, DMenuDescriptor *>::Pair *pair;
		while (it.Next(pair))
		{
			for (DMenuItemBase *item : pair->Value->mItems)
				if (item != nullptr && item->mAction == action && MenuDef_MergeGroup(item) == group)
					return true;
		}
		return false;
	}

	// True means the item is left out when a replacement is folded into a protected menu.
	bool MergeDrops(DMenuItemBase *item)
	{
		const int group = MenuDef_MergeGroup(item);
		switch (group)
		{
		case 0:
			return false;
		// Static text is dropped without looking for a duplicate; the merge adds its own separator
		// instead.
		case 5:
			return true;
		case 1:
			// A submenu whose target has not been registered so far is kept. If the target is
			// known, the link is dropped when some menu already has it.
			if (M_GetDescriptor(item->mAction) == nullptr) return false;
			return AnyMenuHasItem(item->mAction, group);
		case 4:
		{
			// Options on these CVars are not carried over, whether or not another menu shows them.
			static const char *const dropped[] = {"snd_waterlp",     "snd_output",    "snd_output_format",
			                                      "snd_speakermode", "snd_resampler", "AlwaysRun"};
			// For options mAction names the CVar, and an option without an existing one is
			// dropped.
			if (FindConsoleVariable(item->mAction) == nullptr) return true;
			for (const char *name : dropped)
				if (strcasecmp(item->mAction.GetChars(), name) == 0) return true;
			return AnyMenuHasItem(item->mAction, group);
		}
		default:
			return AnyMenuHasItem(item->mAction, group);
		}
	}

	// Enters the menu in the table, or refuses it. True means that desc was not stored, either
	// because its items were merged into a protected menu or because the old menu was kept. The
	// image scroller branch uses this to destroy the unused descriptor.
	bool MenuDef_RegisterMenu(FScriptScanner &sc, DMenuDescriptor *desc)
	{
		DMenuDescriptor *old = M_GetDescriptor(desc->mMenuName);
		if (old == nullptr)
		{
			MenuDescriptors.Insert(desc->mMenuName, desc);
			GC::WriteBarrier(desc);
			return false;
		}
		// A protected menu is never replaced. If both menus are option menus, the new items that
		// survive MergeDrops are appended to the old one; otherwise the new menu is refused with a
		// message.
		if (old->mProtected)
		{
			auto *oldOption = dynamic_cast<DOptionMenuDescriptor *>(old);
			auto *newOption = dynamic_cast<DOptionMenuDescriptor *>(desc);
			if (oldOption == nullptr || newOption == nullptr)
			{
				sc.ScriptMessage("Cannot replace protected menu %s.", desc->mMenuName.GetChars());
				return true;
			}
			// Runs backwards so that a deletion does not shift the items still to be tested.
			for (int i = int(newOption->mItems.Size()) - 1; i >= 0; i--)
			{
				DMenuItemBase *item = newOption->mItems[unsigned(i)];
				if (item == nullptr || MergeDrops(item)) newOption->mItems.Delete(unsigned(i));
			}
			// The separator is added just when something is left to show beneath it.
			if (newOption->mItems.Size() > 0)
			{
				if (DMenuItemBase *blank = M_NewOptionStaticText(" ", -1)) oldOption->mItems.Push(blank);
				if (DMenuItemBase *line = M_NewOptionStaticText("---------------", 1))
					oldOption->mItems.Push(line);
				for (DMenuItemBase *item : newOption->mItems)
					oldOption->mItems.Push(item);
				for (DMenuItemBase *item : oldOption->mItems)
					GC::WriteBarrier(oldOption, item);
				// The items now belong to the old menu, so the discarded descriptor must stop
				// referring to them.
				newOption->mItems.Clear();
			}
			return true;
		}
		// If the old menu has a class, the new one needs that class or a descendant of it, because
		// existing code may rely on its behaviour. A new menu with no Class line is therefore
		// refused here, while an old menu without a class can be replaced freely.
		if (old->mClass != nullptr && (desc->mClass == nullptr || !desc->mClass->IsDescendantOf(old->mClass)))
		{
			sc.ScriptMessage("Tried to replace menu '%s' with a menu of different type",
			                 desc->mMenuName.GetChars());
			return true;
		}
		MenuDescriptors.Insert(desc->mMenuName, desc);
		GC::WriteBarrier(desc);
		return false;
	}

	// Reads the optional BEFORE or AFTER clause, so it must run between the menu's name and its
	// body. The result is an index, or -1 for appending, which also covers a name that is not
	// found. With actions A, B and C, BEFORE B gives 1, AFTER B gives 2, and AFTER C would give 3,
	// the size, and so returns -1.
	int MenuDef_InsertPosition(FScriptScanner &sc, DMenuDescriptor *desc)
	{
		bool after = false;
		if (sc.CheckString("BEFORE"))
			after = false;
		else if (sc.CheckString("AFTER"))
			after = true;
		else
			return -1;
		sc.MustGetString();
		const FName name(sc.TokenText);
		for (unsigned i = 0; i < desc->mItems.Size(); i++)
		{
			if (desc->mItems[i] != nullptr && desc->mItems[i]->mAction == name)
			{
				const unsigned pos = i + (after ? 1 : 0);
				return pos == desc->mItems.Size() ? -1 : int(pos);
			}
		}
		return -1;
	}

	// Builds a list menu from the current defaults, reads its body over them and registers it. The
	// defaults are copied at this moment, so a DEFAULTLISTMENU later in the lumps does not change
	// menus already read.
	void ParseListMenu(FScriptScanner &sc, int lump)
	{
		sc.MustGetString();
		auto *desc = new DListMenuDescriptor;
		desc->Reset();
		desc->mMenuName = sc.TokenText;
		// -1 lets ListItemLine select the first selectable item.
		desc->mSelectedItem = -1;
		desc->mAutoselect = -1;
		DListMenuDescriptor *def = DefaultListMenuSettings;
		desc->mSelectOfsX = def->mSelectOfsX;
		desc->mSelectOfsY = def->mSelectOfsY;
		desc->mSelector = def->mSelector;
		desc->mDisplayTop = def->mDisplayTop;
		desc->mXpos = def->mXpos;
		desc->mYpos = def->mYpos;
		desc->mLinespacing = def->mLinespacing;
		desc->mNetgameMessage = def->mNetgameMessage;
		desc->mFont = def->mFont;
		desc->mFontColor = def->mFontColor;
		desc->mFontColor2 = def->mFontColor2;
		// The default class is not copied, so the type check in MenuDef_RegisterMenu sees a class
		// only if the body names one.
		desc->mClass = nullptr;
		desc->mFromEngineFile = fileSystem.GetLumpFileIndex(lump) == 0;
		// The starting width is the optclean mode unless the defaults carry a size. After the
		// body, a menu with no size of its own or from the defaults that had a Class line or an
		// incompatible item changes to -1, the clean mode.
		desc->mVirtWidth = -2;
		if (def->mVirtSizeSet)
		{
			desc->mVirtWidth = def->mVirtWidth;
			desc->mVirtHeight = def->mVirtHeight;
			desc->mVirtSizeSet = true;
		}
		bool sizeCompatible = true;
		ParseListMenuBody(sc, desc, sizeCompatible, -1);
		if (!desc->mVirtSizeSet && !sizeCompatible) desc->mVirtWidth = -1;
		MenuDef_RegisterMenu(sc, desc);
	}

	// Reads pairs of value and shown text. With strings set, the value is text and the numeric
	// field holds the OptionStringValue marker. The list enters the table only after its closing
	// brace, so an error leaves an earlier list of the same name in place.
	void ParseOptionValue(FScriptScanner &sc, bool strings)
	{
		sc.MustGetString();
		const FName name(sc.TokenText);
		auto *values = new FOptionValues;
		sc.MustGetStringName("{");
		// The list is a plain heap object with no other owner yet, so a raised error must free it
		// before passing on.
		try
		{
			while (!sc.CheckString("}"))
			{
				FOptionValues::Pair pair;
				if (strings)
				{
					sc.MustGetString();
					pair.TextValue = sc.TokenText;
					pair.Value = OptionStringValue;
				}
				else
				{
					sc.MustGetFloat();
					pair.Value = sc.Float;
				}
				sc.MustGetStringName(",");
				sc.MustGetString();
				// The shown text takes "\n" and the other escapes; a string list's value is kept
				// as written, since it is compared with the CVar's text.
				pair.Text = UnescapeString(sc.TokenText);
				values->mValues.Push(pair);
			}
		}
		catch (...)
		{
			delete values;
			throw;
		}
		// A later list replaces an earlier one of the same name. The old object is freed here,
		// which ends any pointer to it that was kept elsewhere.
		if (FOptionValues **old = OptionValues.CheckKey(name)) delete *old;
		OptionValues.Insert(name, values);
	}

	// Accepts the settings block without applying it. Game conditions work as in the menu bodies,
	// but ifoption is not known here and raises the error below.
	void ParseOptionSettings(FScriptScanner &sc)
	{
		FNestGuard nest(sc);
		sc.MustGetStringName("{");
		while (!sc.CheckString("}"))
		{
			sc.MustGetString();
			if (sc.CurrentEquals("else"))
			{
				sc.MustGetStringName("{");
				sc.SkipToEndOfBlock();
			}
			else if (sc.CurrentEquals("ifgame") || sc.CurrentEquals("ifnotgame"))
			{
				const bool notGame = sc.CurrentEquals("ifnotgame");
				bool skip = CheckSkipGameBlock(sc);
				if (notGame) skip = !skip;
				ReadConditional(sc, skip, [&] { ParseOptionSettings(sc); });
			}
			else if (sc.CurrentEquals("Linespacing") || sc.CurrentEquals("LabelOffset"))
			{
				// The number is read just to keep the scanner in step. Line spacing stays at the
				// value M_ReadMenuDefLumps sets.
				sc.MustGetNumber();
			}
			else
			{
				sc.ScriptError("Unknown keyword '%s'", sc.TokenText);
			}
		}
	}

	void ParseOptionMenu(FScriptScanner &sc)
	{
		sc.MustGetString();
		auto *desc = new DOptionMenuDescriptor;
		desc->mMenuName = sc.TokenText;
		desc->mFont = V_GetFont("BigUpper");
		desc->mSelectedItem = -1;
		desc->mScrollPos = 0;
		// Stays null without a Class line; MenuDef_RegisterMenu then refuses to replace a menu
		// that does have a class.
		desc->mClass = nullptr;
		desc->mPosition = DefaultOptionMenuSettings->mPosition;
		desc->mScrollTop = DefaultOptionMenuSettings->mScrollTop;
		desc->mIndent = DefaultOptionMenuSettings->mIndent;
		// The word stands between the name and the opening brace, so it has to be tested before
		// the body is read.
		if (sc.CheckString("protected")) desc->mProtected = true;
		ParseOptionMenuBody(sc, desc, -1);
		MenuDef_RegisterMenu(sc, desc);
	}

	// Dispatches the top-level keywords until the lump ends. Order in the lumps matters: defaults
	// affect just the menus after them, and an extending keyword needs its menu to be registered
	// already.
	void ReadLump(FScriptScanner &sc, int lump)
	{
		while (sc.GetString())
		{
			if (sc.CurrentEquals("LISTMENU"))
				ParseListMenu(sc, lump);
			else if (sc.CurrentEquals("DEFAULTLISTMENU"))
			{
				// Required by the parser but not used afterwards, as the defaults take a size only
				// from a size line.
				bool sizeCompatible = false;
				ParseListMenuBody(sc, DefaultListMenuSettings, sizeCompatible, -1);
				if (DefaultListMenuSettings->mItems.Size() > 0)
					I_FatalError("You cannot add menu items to the menu default settings.");
			}
			else if (sc.CurrentEquals("ADDLISTMENU"))
			{
				sc.MustGetString();
				// The cast gives null both for an unknown name and for a menu of another kind, so
				// one test covers both.
				auto *desc = dynamic_cast<DListMenuDescriptor *>(M_GetDescriptor(FName(sc.TokenText)));
				if (desc == nullptr)
					sc.ScriptError("%s is not a list menu that can be extended", sc.TokenText);
				const int pos = MenuDef_InsertPosition(sc, desc);
				// Starts from true, so an extension made of compatible items leaves the menu's
				// width as it was.
				bool sizeCompatible = true;
				ParseListMenuBody(sc, desc, sizeCompatible, pos);
				if (!desc->mVirtSizeSet && !sizeCompatible) desc->mVirtWidth = -1;
			}
			else if (sc.CurrentEquals("OPTIONVALUE"))
				ParseOptionValue(sc, false);
			else if (sc.CurrentEquals("OPTIONSTRING"))
				ParseOptionValue(sc, true);
			else if (sc.CurrentEquals("OPTIONMENUSETTINGS"))
				ParseOptionSettings(sc);
			else if (sc.CurrentEquals("OPTIONMENU"))
				ParseOptionMenu(sc);
			else if (sc.CurrentEquals("ADDOPTIONMENU"))
			{
				sc.MustGetString();
				auto *desc = dynamic_cast<DOptionMenuDescriptor *>(M_GetDescriptor(FName(sc.TokenText)));
				if (desc == nullptr)
					sc.ScriptError("%s is not an option menu that can be extended", sc.TokenText);
				const int pos = MenuDef_InsertPosition(sc, desc);
				ParseOptionMenuBody(sc, desc, pos);
			}
			else if (sc.CurrentEquals("DEFAULTOPTIONMENU"))
			{
				ParseOptionMenuBody(sc, DefaultOptionMenuSettings, -1);
				if (DefaultOptionMenuSettings->mItems.Size() > 0)
					I_FatalError("You cannot add menu items to the menu default settings.");
			}
			else if (sc.CurrentEquals("IMAGESCROLLER"))
			{
				sc.MustGetString();
				auto *desc = new DImageScrollerDescriptor;
				desc->mMenuName = sc.TokenText;
				desc->textFont = V_GetFont("SmallFont");
				ParseImageScrollerBody(sc, desc);
				// A refused scroller is in no table and is destroyed at once.
				if (MenuDef_RegisterMenu(sc, desc)) desc->Destroy();
			}
			else
			{
				sc.ScriptError("Unknown keyword '%s'", sc.TokenText);
			}
		}
	}

	// Folds "not found" and index 0 into -1, so callers have one value for "no texture".
	int MenuTextureID(const char *name)
	{
		int tex = TexMan.CheckForTexture(name, ETextureUse::Graphic, 1);
		if (tex <= 0)
		{
			if (MenuDefReportMissing) Printf("Missing menu texture: \"%s\"\n", name);
			return -1;
		}
		return tex;
	}
} // namespace

int MenuDef_MenuTexture(const char *name)
{
	return MenuTextureID(name);
}

// Creates the defaults, reads the MENUDEF lumps in the order FindLump gives them, and publishes
// the default menu classes at the end. Later lumps can extend or replace what earlier ones
// defined.
void M_ReadMenuDefLumps()
{
	DefaultListMenuSettings = new DListMenuDescriptor;
	DefaultListMenuSettings->Reset();
	DefaultOptionMenuSettings = new DOptionMenuDescriptor;
	DefaultOptionMenuSettings->Reset();
	// No collected object refers to the defaults, so without pinning a collection during the
	// reading could free them.
	GC::PinObject(DefaultListMenuSettings);
	GC::PinObject(DefaultOptionMenuSettings);
	OptionMenuSettings.mLinespacing = 17;
	Nesting = 0;

	const int iwadFile = fileSystem.IwadLastFile;
	// Without an IWAD file this is -1, which each lump number passes below, so missing textures
	// are then reported for all lumps.
	const int iwadLump =
	    iwadFile >= 0 ? fileSystem.CheckNumForNameInFile("MENUDEF", FileSys::Global, iwadFile) : -1;
	const bool customAllowed = ProgramArgs.FindOption("-nocustommenu") <= 0;

	// A guard object, so the clean-up also runs when a lump raises an error. The classes are
	// copied out first, since the descriptors are destroyed a few lines later.
	struct FDefaultsRelease
	{
		~FDefaultsRelease()
		{
			DefaultListMenuClass = DefaultListMenuSettings->mClass;
			DefaultOptionMenuClass = DefaultOptionMenuSettings->mClass;
			GC::UnpinObject(DefaultListMenuSettings);
			GC::UnpinObject(DefaultOptionMenuSettings);
			DefaultListMenuSettings->Destroy();
			DefaultOptionMenuSettings->Destroy();
			DefaultListMenuSettings = nullptr;
			DefaultOptionMenuSettings = nullptr;
		}
	} release;

	int lastlump = 0;
	int lump;
	while ((lump = fileSystem.FindLump("MENUDEF", &lastlump)) != -1)
	{
		FScriptScanner sc;
		OpenScannerLumpNum(sc, lump);
		sc.SetCMode(true);
		// Lumps numbered below the IWAD's own MENUDEF may name textures the game lacks without a
		// message. With that lump at 500, lump 20 is silent while 500 and 900 report.
		MenuDefReportMissing = lump >= iwadLump;
		ReadingEngineFile = fileSystem.GetLumpFileIndex(lump) == 0;
		ReadLump(sc, lump);
		// With -nocustommenu the reading ends after the first MENUDEF lump found.
		if (!customAllowed) break;
	}
}
