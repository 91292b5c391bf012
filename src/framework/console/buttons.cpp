// The action-button table and the per-key press and release bookkeeping behind "+name" and
// "-name" (the executor, execute.cpp) and key bindings.
#include "framework/console/buttons.h"

#include <cstdio>
#include <cstring>

#include "framework/console/tabcomplete.h"
#include "framework/utility/paths.h"
#include "framework/utility/printf.h"

// Tracks which keys hold each action button and turns presses and releases into a held state plus
// two one-shot flags. Initialize must fill the table first, since lookups, listing and completions
// all read what it built. A press or release then finds its button by name and updates the key
// slots, and the flags stay set until ClearTriggers or ResetButtonStates clears them.
FActionButtons ButtonTable;

const char *const GameButtonNames[32] = {
    "am_panleft", "user2",      "jump",      "right",       "zoom",       "back",  "am_zoomin", "reload",
    "lookdown",   "am_zoomout", "user4",     "attack",      "user1",      "klook", "forward",   "movedown",
    "altattack",  "moveleft",   "moveright", "am_panright", "am_panup",   "mlook", "crouch",    "left",
    "lookup",     "user3",      "strafe",    "am_pandown",  "showscores", "speed", "use",       "moveup",
};

bool FActionButton::PressKey(int key)
{
	// The mask keeps a key code from ever equalling ConsoleKey (0xFFFF), so releasing a key cannot
	// free the slot of a console press.
	key &= 0x7FFF;
	if (key != 0)
	{
		int freeSlot = -1;
		// Counting down leaves freeSlot at the lowest free slot, while a key that already holds
		// the button ends the press with no change.
		for (int i = MaxKeys - 1; i >= 0; i--)
		{
			if (HeldBy[i] == key)
			{
				return false;
			}
			if (HeldBy[i] == 0)
			{
				freeSlot = i;
			}
		}
		if (freeSlot < 0)
		{
			Printf("More than %u keys pressed for a single action!\n", unsigned(MaxKeys));
			return false;
		}
		HeldBy[freeSlot] = uint16_t(key);
	}
	else
	{
		// A console press replaces the keys recorded so far, so their later releases find no slot
		// and the button stays down until a release with key 0.
		HeldBy[0] = ConsoleKey;
		for (int i = 1; i < MaxKeys; i++)
		{
			HeldBy[i] = 0;
		}
	}
	const bool wasDown = IsDown;
	IsDown = true;
	JustPressed = true;
	return !wasDown;
}

bool FActionButton::ReleaseKey(int key)
{
	const bool wasDown = IsDown;
	key &= 0x7FFF;
	if (key != 0)
	{
		int used = 0;
		int slot = -1;
		for (int i = 0; i < MaxKeys; i++)
		{
			if (HeldBy[i] != 0)
			{
				used++;
			}
			if (HeldBy[i] == key)
			{
				slot = i;
			}
		}
		if (slot < 0)
		{
			return false;
		}
		HeldBy[slot] = 0;
		JustReleased = true;
		// The count was taken before the slot was cleared, so 1 means this key was the last
		// holder. With two keys held, the first release sees 2 and leaves the button down, and the
		// second sees 1 and lifts it.
		if (used == 1)
		{
			IsDown = false;
		}
	}
	else
	{
		for (int i = 0; i < MaxKeys; i++)
		{
			HeldBy[i] = 0;
		}
		JustReleased = true;
		IsDown = false;
	}
	return wasDown && !IsDown;
}

void FActionButtons::Initialize(const char *const *names, int count)
{
	const unsigned n = count > 0 ? unsigned(count) : 0;
	Buttons.Resize(n);
	Names.Resize(n);
	Index.Clear();
	for (unsigned i = 0; i < n; i++)
	{
		Buttons[i] = FActionButton{};
		const FName name(names[i]);
		// If a name occurs twice, the later index wins the lookup.
		Index[name] = int32_t(i);
		Names[i] = name.GetChars();
	}
}

int FActionButtons::FindButtonIndex(const char *name, int length) const
{
	if (name == nullptr)
	{
		return -1;
	}
	const FName fname = length < 0 ? FName(name, true) : FName(name, size_t(length), true);
	// A name absent from the name table comes back as NAME_None, which ends the search here.
	if (fname == NAME_None)
	{
		return -1;
	}
	const int32_t *index = Index.CheckKey(fname);
	return index != nullptr ? *index : -1;
}

FActionButton *FActionButtons::FindButton(const char *name, int length)
{
	const int index = FindButtonIndex(name, length);
	return index >= 0 ? &Buttons[index] : nullptr;
}

void FActionButtons::ClearTriggers()
{
	for (FActionButton &button : Buttons)
	{
		button.JustPressed = false;
		button.JustReleased = false;
	}
}

void FActionButtons::ResetButtonStates()
{
	for (FActionButton &button : Buttons)
	{
		// A kept button retains its key slots as well, so the real key release still finds its
		// slot and lifts it.
		if (!button.KeepOnReset)
		{
			for (uint16_t &key : button.HeldBy)
			{
				key = 0;
			}
			button.IsDown = false;
		}
		button.JustPressed = false;
		button.JustReleased = false;
	}
}

int FActionButtons::ListActionCommands(const char *pattern)
{
	int count = 0;
	for (const FString &name : Names)
	{
		if (pattern == nullptr)
		{
			Printf("+%s\n", name.GetText());
			Printf("-%s\n", name.GetText());
			count += 2;
			continue;
		}
		// Both words are matched as at most 31 characters.
		char word[32];
		for (char sign : {'+', '-'})
		{
			// The sign takes one of the 31 characters, so a name is matched by its first 30 but
			// printed whole.
			snprintf(word, sizeof(word), "%c%s", sign, name.GetText());
			if (MatchWildcard(pattern, word))
			{
				Printf("%c%s\n", sign, name.GetText());
				count++;
			}
		}
	}
	return count;
}

void FActionButtons::AddCompletions()
{
	for (const FString &name : Names)
	{
		AddCompletionName(("+" + name).GetText());
		AddCompletionName(("-" + name).GetText());
	}
}
