// The chat line's input, its sending through net command 12 with the $-word substitution, its
// console commands and its drawing; the receiving side prints the message on every node
// (game/netcommands.cpp).
#include "presentation/hud/chatline.h"

#include <strings.h>

#include <cctype>

#include "framework/drawing2d/drawlist2d.h"
#include "framework/drawing2d/drawtext.h"
#include "framework/drawing2d/fonts/font.h"
#include "framework/drawing2d/fonts/textcolors.h"
#include "framework/drawing2d/screengeometry.h"
#include "framework/console/buttons.h"
#include "framework/console/bindings.h"
#include "framework/console/console.h"
#include "framework/console/cvars.h"
#include "framework/console/dispatch.h"
#include "framework/console/output.h"
#include "framework/platform/input.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "framework/scriptruntime/objects/symbols.h"
#include "framework/scriptruntime/vm/vm.h"
#include "framework/utility/services/fontservice.h"
#include "framework/utility/services/menuservice.h"
#include "framework/utility/services/netcommandservice.h"
#include "framework/utility/stringtable.h"
#include "framework/utility/utf8.h"
#include "presentation/hud/automap.h"
#include "presentation/hud/internal/scriptfields.h"
#include "presentation/hud/scoreboard.h"
#include "presentation/hud/statusbar.h"
#include "simulation/records/actor.h"
#include "simulation/records/gameglobals.h"
#include "simulation/records/levellocals.h"
#include "simulation/records/player.h"

// Keeps one line of UTF-8 text in ChatBuffer and its state in ChatMode. Opening the line clears
// the text and sets the mode; ChatResponder then edits the buffer until Enter, Escape or a macro
// closes the line. The typed line, the macros and the say commands all end in SendChatMessage,
// which builds the net command. Closing resets only the mode, so the recipient, ChatMode - 1, has
// to be worked out before CloseChatLine runs. DrawChatInput reads both variables and changes
// neither.
EXTERN_CVAR(Int, con_scale);

CVAR(Bool, chat_substitution, false, CVF_Archive, "replace $-words in chat messages before sending");
CVAR(String, chatmacro0, "No", CVF_Archive, "chat macro of Alt+0");
CVAR(String, chatmacro1, "I'm ready to kick butt!", CVF_Archive, "chat macro of Alt+1");
CVAR(String, chatmacro2, "I'm OK.", CVF_Archive, "chat macro of Alt+2");
CVAR(String, chatmacro3, "I'm not looking too good!", CVF_Archive, "chat macro of Alt+3");
CVAR(String, chatmacro4, "Help!", CVF_Archive, "chat macro of Alt+4");
CVAR(String, chatmacro5, "You suck!", CVF_Archive, "chat macro of Alt+5");
CVAR(String, chatmacro6, "Next time, scumbag...", CVF_Archive, "chat macro of Alt+6");
CVAR(String, chatmacro7, "Come here!", CVF_Archive, "chat macro of Alt+7");
CVAR(String, chatmacro8, "I'll take care of it.", CVF_Archive, "chat macro of Alt+8");
CVAR(String, chatmacro9, "Yes", CVF_Archive, "chat macro of Alt+9");

int ChatMode = 0;

namespace
{
	using hudfields::AmountOf;
	using hudfields::PointerField;

	FString ChatBuffer;

	// The buffer takes a character while it holds at most 125 bytes, so the last one may carry
	// it a few bytes past.
	constexpr unsigned ChatFullBytes = 125;

	void AppendCodePoint(int codepoint)
	{
		// At 125 bytes a four-byte character still goes in and makes 129; from 126 on, further
		// characters are dropped silently.
		if (ChatBuffer.Length() > ChatFullBytes) return;
		char bytes[4];
		int size = 0;
		if (EncodeUTF8Char(codepoint, bytes, &size) != 0) return;
		ChatBuffer.AppendRange(bytes, size_t(size));
	}

	void RemoveLastCharacter()
	{
		// "é" is the two bytes C3 A9: the loop steps back over A9 and the truncation removes C3 as
		// well. Stopping at 1 keeps the index valid in a buffer of nothing but continuation bytes.
		size_t len = ChatBuffer.Length();
		if (len == 0) return;
		// Continuation bytes go with their lead byte.
		while (len > 1 && (uint8_t(ChatBuffer[len - 1]) & 0xC0) == 0x80)
			len--;
		ChatBuffer.Truncate(len - 1);
	}

	// Adds to what is already typed and takes only the first line of the text: "ab", a line break
	// and "cd" adds "ab".
	void Paste(const FString &text)
	{
		const char *p = text.GetText();
		while (*p != 0)
		{
			const int c = DecodeNextChar(&p);
			if (c == 0 || c == 8 || c == '\n' || c == '\r') break;
			AppendCodePoint(c);
		}
	}

	void CloseChatLine()
	{
		// The text stays in ChatBuffer until OpenChatLine clears it.
		ChatMode = 0;
	}

	// The value a $-word names for the player, false for a word that names none.
	bool SubstituteWord(const FString &word, const player_t *player, FString &out)
	{
		// Copies: the checks clear a destroyed object's pointer, and this only reads the player.
		AActor *body = player != nullptr ? player->mo : nullptr;
		AActor *weapon = player != nullptr ? player->ReadyWeapon : nullptr;
		body = AActor::Checked(body);
		weapon = AActor::Checked(weapon);
		// The ammo pointers are fields looked up by name on the weapon, so they are read only once
		// the weapon has passed its own check.
		AActor *ammo1 = weapon != nullptr ? PointerField<AActor>(weapon, "Ammo1") : nullptr;
		AActor *ammo2 = weapon != nullptr ? PointerField<AActor>(weapon, "Ammo2") : nullptr;
		ammo1 = AActor::Checked(ammo1);
		ammo2 = AActor::Checked(ammo2);
		// Whole words are compared without regard to case. A word that matches none returns false
		// with `out` untouched, which lets ChatSubstitute put the original word there instead.
		if (word.CompareNoCase("health") == 0)
			out.AppendFormat("%d", player != nullptr ? player->health : 0);
		else if (word.CompareNoCase("weapon") == 0)
			out += weapon != nullptr ? weapon->GetClass()->TypeName.GetChars() : "no weapon";
		else if (word.CompareNoCase("armor") == 0)
		{
			PClassInfo *basic = PClassInfo::FindClass("BasicArmor");
			AActor *armor = body != nullptr && basic != nullptr ? body->FindInventory(basic, true) : nullptr;
			out.AppendFormat("%d", AmountOf(armor));
		}
		else if (word.CompareNoCase("ammocount") == 0)
		{
			if (weapon == nullptr)
				out += "0";
			else
			{
				// With two kinds of ammo both amounts appear, as in "50/20"; with one, just "50".
				out.AppendFormat("%d", AmountOf(ammo1));
				if (ammo2 != nullptr) out.AppendFormat("/%d", AmountOf(ammo2));
			}
		}
		else if (word.CompareNoCase("ammo") == 0)
		{
			if (ammo1 == nullptr)
				out += "no ammo";
			else
			{
				out += ammo1->GetClass()->TypeName.GetChars();
				if (ammo2 != nullptr) out.AppendFormat("/%s", ammo2->GetClass()->TypeName.GetChars());
			}
		}
		else
			return false;
		return true;
	}

	void SendMacro(int digit)
	{
		// Holds the addresses of the variable pointers, so the current value is read at each use.
		// The index is the digit itself and must be 0 to 9.
		static FStringCVar *const *const macros[] = {&chatmacro0, &chatmacro1, &chatmacro2, &chatmacro3,
		                                             &chatmacro4, &chatmacro5, &chatmacro6, &chatmacro7,
		                                             &chatmacro8, &chatmacro9};
		// Sent before closing, since closing zeroes the ChatMode this line reads. Text typed so
		// far is not sent.
		SendChatMessage((*macros[digit])->GetText(), ChatMode - 1);
		CloseChatLine();
	}

	void SayCommand(FCommandLine &argv, int who, const char *usage)
	{
		if (argv.argc() < 2)
		{
			Printf("%s", usage);
			return;
		}
		FString text = argv[1];
		for (int i = 2; i < argv.argc(); i++)
		{
			text += ' ';
			text += argv[i];
		}
		SendChatMessage(text.GetText(), who);
	}
} // namespace

void ResetChatState()
{
	ChatBuffer = "";
	ChatMode = 0;
}

bool ChatLineOpen()
{
	return ChatMode != 0;
}

const FString &ChatInputText()
{
	return ChatBuffer;
}

void OpenChatLine(int mode)
{
	if (MenuService->IsActive()) return;
	// Lets go of buttons held at this moment, so that none stays pressed while the keys go to the
	// line.
	ButtonTable.ResetButtonStates();
	ChatMode = mode;
	C_HideConsole();
	ChatBuffer = "";
}

// With a health of 80, "$$5, $health hp, $foo" becomes "$5, 80 hp, $foo": a doubled sign gives
// one, a known word gives its value, and an unknown word stays as typed. A "$" with no letter
// after it, even at the very end, is copied as it is.
FString ChatSubstitute(const char *text, const player_t *player)
{
	FString out;
	const char *p = text;
	while (*p != 0)
	{
		if (*p != '$')
		{
			out += *p++;
			continue;
		}
		if (p[1] == '$')
		{
			out += '$';
			p += 2;
			continue;
		}
		const char *start = p + 1, *end = start;
		// The cast matters: isalpha is undefined for the negative values that UTF-8 bytes take in
		// a signed char.
		while (isalpha(uint8_t(*end)))
			end++;
		if (end == start)
		{
			out += *p++;
			continue;
		}
		const FString word(start, size_t(end - start));
		if (!SubstituteWord(word, player, out))
		{
			out += '$';
			out += word;
		}
		p = end;
	}
	return out;
}

void SendChatMessage(const char *text, int who)
{
	if (text == nullptr || *text == 0) return;
	// The tests run left to right and stop at the terminating zero, so a text shorter than three
	// characters is not read past its end. "/me waves" to the team turns who from 1 into 3 and
	// leaves " waves", space included.
	if (text[0] == '/' && (text[1] == 'm' || text[1] == 'M') && (text[2] == 'e' || text[2] == 'E'))
	{
		who |= 2;
		text += 3;
	}
	// The words are replaced on the sender's side with the sender's values, so the command carries
	// finished text.
	FString message = *chat_substitution ? ChatSubstitute(text, &players[consoleplayer]) : FString(text);
	V_StripTrailingColorEscape(message.LockBuffer());
	message.UnlockBuffer();
	TDynArray<uint8_t> bytes;
	// The command is laid out as type, who, text bytes and a zero; "hi" to the team takes five
	// bytes.
	bytes.Push(NetChat);
	bytes.Push(uint8_t(who));
	// Copies up to the terminating zero and not by the string's length, because the strip above
	// may have shortened the text in place.
	for (const char *c = message.GetText(); *c != 0; c++)
		bytes.Push(uint8_t(*c));
	bytes.Push(0);
	NetCommandService->WriteCommand(bytes.Data(), bytes.Size());
}

bool ChatResponder(const InputEventData *event)
{
	if (ChatMode == 0 || event == nullptr || event->type != EV_GUI) return false;
	switch (event->subtype)
	{
	case GUI_KeyDown:
	case GUI_KeyRepeat:
		switch (event->data1)
		{
		case 8:
			RemoveLastCharacter();
			return true;
		case 13:
		{
			// Text and recipient are copied first: after CloseChatLine, ChatMode - 1 would be -1.
			const FString text = ChatBuffer;
			const int who = ChatMode - 1;
			CloseChatLine();
			SendChatMessage(text.GetText(), who);
			return true;
		}
		case 27:
			CloseChatLine();
			return true;
		case 'C':
			if (event->data3 & 2)
			{
				C_PutClipboardText(ChatBuffer.GetText());
				return true;
			}
			return false;
		case 'V':
			if (event->data3 & 2) Paste(C_GetClipboardText(false));
			return false;
		// Ordinary keys are left alone here; their characters arrive as GUI_Char.
		default:
			return false;
		}
	case GUI_Char:
		// A nonzero data2 marks Alt, so Alt+7 sends chatmacro7 and a plain 7 is typed.
		if (event->data2 != 0 && event->data1 >= '0' && event->data1 <= '9')
			SendMacro(event->data1 - '0');
		else
			AppendCodePoint(event->data1);
		return true;
	case GUI_MiddleDown:
		Paste(C_GetClipboardText(true));
		return false;
	default:
		return false;
	}
}

void DrawChatInput()
{
	if (CurrentLevel != nullptr && ScoreboardWanted()) ScoreboardDraw(&players[consoleplayer]);
	if (ChatMode == 0) return;
	if (StatusBar != nullptr)
	{
		// The script gets a copy of the text, so it cannot change ChatBuffer. A nonzero result
		// means it has drawn the line itself.
		if (VMFunction *func = ScriptVirtualOverride(StatusBar, FName("DrawChat")))
		{
			FString text = ChatBuffer;
			VMValue params[2] = {VMValue(static_cast<const void *>(StatusBar)), VMValue(&text)};
			int done = 0;
			VMReturn ret(&done);
			VMCall(func, params, 2, &ret, 1);
			if (done) return;
		}
	}
	FFont *font = NewConsoleFont;
	if (font == nullptr) return;
	const char *say = GStringTable.GetString("TXT_SAY");
	const FString prompt = FString::MakeFormatted("%s ", say != nullptr ? say : "Say:");
	// At least 1, because the screen size is divided by it.
	const int scale = std::max(1, V_GetConsoleScale(*Screen2D, *con_scale));
	const int W = Screen2D->GetWidth(), H = Screen2D->GetHeight();
	const int vw = W / scale, vh = H / scale;
	const bool viewShown = !automapVisible || viewVisible;
	const bool playing = gamestate == GameState_Level;
	const bool reduced = ST_HudState() == HUD_StatusBar;
	const int bottom =
	    playing && (reduced || !viewShown) && StatusBar != nullptr ? StatusBar->StatusBarTop / scale : vh;
	// With a virtual height of 360, a font 8 high and the view shown to the screen's foot, y is
	// 360 - 8 - 2 = 350. A map that hides the view during play raises the line by 20 more.
	const int y = bottom - font->GetHeight() - (viewShown || !playing ? 2 : 22);

	const char cursor[2] = {font->GetCursor(), 0};
	const int promptWidth = font->StringWidth(prompt.GetText());
	const int cursorWidth = font->StringWidth(cursor);
	// The line's end stays in sight: the text starts at the first character from which the rest
	// still fits beside the prompt and the cursor.
	const char *shown = ChatBuffer.GetText();
	// With vw 320, a prompt of 40 and a cursor of 8, the text must be narrower than 264. Whole
	// code points are dropped, so a character is never cut in two.
	while (*shown != 0 && promptWidth + 2 * cursorWidth + font->StringWidth(shown) >= vw)
		DecodeNextChar(&shown);
	FString line = shown;
	line += cursor;
	DrawText(Screen2D, font, 3, 0, y, prompt.GetText(), DTAG_VirtualWidth, vw, DTAG_VirtualHeight, vh,
	         DTAG_KeepRatio, 1, TAG_DONE);
	DrawText(Screen2D, font, 2, promptWidth, y, line.GetText(), DTAG_VirtualWidth, vw, DTAG_VirtualHeight, vh,
	         DTAG_KeepRatio, 1, TAG_DONE);
}

CCMD(messagemode)
{
	OpenChatLine(1);
}

CCMD(messagemode2)
{
	OpenChatLine(2);
}

// Sends directly, without opening the line or touching its text.
CCMD(say)
{
	SayCommand(argv, 0, "Usage: say <message>\n");
}

CCMD(say_team)
{
	SayCommand(argv, 1, "Usage: say_team <message>\n");
}
