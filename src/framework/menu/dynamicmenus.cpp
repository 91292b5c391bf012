/*
 * Fills menus that already exist with items generated from what the callbacks in
 * DynamicMenuSources report. Each sound font becomes a console command item in the menus whose
 * kind mask fits it, and each OPL bank becomes an item that sets the bank by its index. The device
 * lists are handed to their callbacks to be filled in place. The menu descriptors and option lists
 * must therefore exist before M_BuildDynamicMenus runs; absent ones are passed over.
 */
#include "framework/menu/dynamicmenus.h"

#include "framework/menu/menudescriptor.h"
#include "framework/scriptruntime/objects/collector.h"

FDynamicMenuSources DynamicMenuSources;

namespace
{
	struct FFontMenuRow
	{
		const char *Menu;
		const char *CVar;
		// A bit mask matched against a font's Kinds: the 3 of the Timidity row takes fonts of kind
		// 1 as well as kind 2.
		int Kinds;
	};

	const FFontMenuRow FontMenus[] = {
	    {"GusConfigMenu", "midi_config", 2},
	    {"WildMidiConfigMenu", "wildmidi_config", 2},
	    {"TimidityConfigMenu", "timidity_config", 3},
	    {"FluidPatchsetMenu", "fluid_patchset", 1},
	    {"ADLMIDICustomBanksMenu", "adl_custom_bank", 4},
	    {"OPNMIDICustomBanksMenu", "opn_custom_bank", 8},
	};

	// Null both when the name is unknown and when it belongs to a menu that is not an option menu.
	DOptionMenuDescriptor *OptionMenu(const char *name)
	{
		return dynamic_cast<DOptionMenuDescriptor *>(M_GetDescriptor(FName(name)));
	}

	void AppendCommand(DOptionMenuDescriptor *menu, const char *label, const FString &command)
	{
		DMenuItemBase *item = M_NewCommandItem(label, FName(command.GetText()), true);
		if (item == nullptr) return;
		menu->mItems.Push(item);
		// The menu may already have been scanned by the collector, so it has to be told about the
		// newly stored item.
		GC::WriteBarrier(menu, item);
	}

	void FillList(const char *name, void (*source)(FOptionValues *))
	{
		if (source == nullptr) return;
		if (FOptionValues *list = M_GetOptionValues(FName(name))) source(list);
	}
} // namespace

FString M_QuotedArgument(const char *text)
{
	FString quoted = "\"";
	for (const char *p = text; *p != 0; p++)
	{
		// The backslash goes in front of the character it escapes: the text a"b comes out as
		// "a\"b", outer quotes included.
		if (*p == '"' || *p == '\\') quoted += '\\';
		quoted += *p;
	}
	quoted += '"';
	return quoted;
}

void M_BuildDynamicMenus()
{
	TDynArray<FDynamicMenuSources::FSoundFont> fonts;
	if (DynamicMenuSources.SoundFonts != nullptr) DynamicMenuSources.SoundFonts(fonts);
	for (const FFontMenuRow &row : FontMenus)
	{
		DOptionMenuDescriptor *menu = OptionMenu(row.Menu);
		if (menu == nullptr) continue;
		if (fonts.Size() > 0)
		{
			for (const FDynamicMenuSources::FSoundFont &font : fonts)
			{
				if (!(font.Kinds & row.Kinds)) continue;
				FString label = font.Name;
				// Underscores become spaces in the label alone; the command below keeps the font's
				// real name, by which it has to be found.
				label.Substitute("_", " ");
				FString command;
				command.Format("%s %s", row.CVar, M_QuotedArgument(font.Name.GetText()).GetText());
				AppendCommand(menu, label.GetText(), command);
			}
		}
		else if (DOptionMenuDescriptor *advanced = OptionMenu("AdvSoundOptions"))
		{
			// With nothing to choose from, the way into the empty menu goes.
			const FName action(row.Menu);
			for (unsigned i = 0; i < advanced->mItems.Size(); i++)
			{
				if (advanced->mItems[i] != nullptr && advanced->mItems[i]->mAction == action)
				{
					// Deleting shifts the later items down, so the search ends here, with the
					// first match removed.
					advanced->mItems.Delete(i);
					break;
				}
			}
		}
	}

	if (DOptionMenuDescriptor *banks = OptionMenu("ADLBankMenu");
	    banks != nullptr && DynamicMenuSources.OplBanks)
	{
		TDynArray<FString> names;
		DynamicMenuSources.OplBanks(names);
		for (unsigned i = 0; i < names.Size(); i++)
		{
			FString command;
			// The command carries the bank's position in the list, so the source has to report the
			// banks in the library's own order.
			command.Format("adl_bank %u", i);
			AppendCommand(banks, names[i].GetText(), command);
		}
	}

	FillList("Mididevices", DynamicMenuSources.MidiDevices);
	FillList("Aldevices", DynamicMenuSources.OpenALDevices);
	FillList("Alresamplers", DynamicMenuSources.OpenALResamplers);
	FillList("Vkdevices", DynamicMenuSources.VulkanDevices);
}
