// The user-info text codec and its application to the player records.
#include "userinfo.h"

#include <cstring>
#include <strings.h>

#include "player.h"
#include "printf.h"

namespace
{
	// The entries every player has, in name order (the compact form's order).
	const char *const EntryNames[] = {"name"};

	FString *EntryValue(player_t &p, const char *name)
	{
		if (strcasecmp(name, "name") == 0) return &p.UserName;
		return nullptr;
	}

	void ApplyEntry(int player, const char *name, const FString &escaped, bool announce)
	{
		FString *slot = EntryValue(players[player], name);
		if (slot == nullptr) return;
		const FString value = UserInfo_Unescape(escaped.GetText());
		if (strcasecmp(name, "name") == 0 && announce && value.Compare(slot->GetText()) != 0)
			Printf("%s is now known as %s\n", slot->GetText(), value.GetText());
		*slot = value;
	}
} // namespace

FString UserInfo_TakeField(const char *&p)
{
	const char *start = p;
	while (*p != 0 && *p != '\\')
		p++;
	FString value(start, size_t(p - start));
	if (*p == '\\') p++;
	return value;
}

FString UserInfo_Escape(const char *text)
{
	FString out;
	for (const char *p = text; *p != 0; p++)
	{
		if (*p == '\\')
			out += "%/";
		else if (*p == '%')
			out += "%%";
		else
			out += *p;
	}
	return out;
}

FString UserInfo_Unescape(const char *text)
{
	FString out;
	for (const char *p = text; *p != 0; p++)
	{
		if (p[0] == '%' && p[1] == '/')
		{
			out += '\\';
			p++;
		}
		else if (p[0] == '%' && p[1] == '%')
		{
			out += '%';
			p++;
		}
		else
		{
			out += *p;
		}
	}
	return out;
}

FString UserInfo_BuildString(int player, bool compact)
{
	FString out;
	if (player < 0 || player >= MAXPLAYERS) return out;
	if (compact) out += '\\';
	for (const char *name : EntryNames)
	{
		out += '\\';
		if (!compact)
		{
			out += name;
			out += '\\';
		}
		out += UserInfo_Escape(EntryValue(players[player], name)->GetText());
	}
	return out;
}

void UserInfo_ReadString(int player, const char *text, bool announce)
{
	if (text == nullptr || text[0] != '\\' || player < 0 || player >= MAXPLAYERS) return;
	const char *p = text + 1;
	if (*p == '\\')
	{
		p++;
		for (const char *name : EntryNames)
		{
			if (*p == 0) break;
			ApplyEntry(player, name, UserInfo_TakeField(p), announce);
		}
		return;
	}
	while (*p != 0)
	{
		const FString name = UserInfo_TakeField(p);
		// A last name without its value sets that entry to an empty text.
		ApplyEntry(player, name.GetText(), UserInfo_TakeField(p), announce);
	}
}

void D_ReadUserInfoStrings(int player, const uint8_t **stream, const uint8_t *end, bool announce)
{
	const uint8_t *start = *stream;
	const uint8_t *zero =
	    start < end ? static_cast<const uint8_t *>(memchr(start, 0, size_t(end - start))) : nullptr;
	if (zero == nullptr)
	{
		*stream = end;
		return;
	}
	*stream = zero + 1;
	UserInfo_ReadString(player, reinterpret_cast<const char *>(start), announce);
}

void UserInfo_SetupAll()
{
	// No local user-info settings exist yet beyond the record itself, which keeps its own name.
}
