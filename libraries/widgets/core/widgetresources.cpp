// The one provider slot behind the toolkit's loads of its data files.
#include "widgets/core/widgetresources.h"

#include <stdexcept>

namespace
{
	// Borrowed, not owned: nothing here deletes the provider, and its protected destructor rules
	// that out, so whoever installs it must keep it alive until another provider or null takes its
	// place.
	WidgetResourceProvider *installedProvider = nullptr;

	WidgetResourceProvider &Provider()
	{
		if (!installedProvider)
			throw std::runtime_error("InitWidgetResources has not been called");
		return *installedProvider;
	}
}

void SetWidgetResourceProvider(WidgetResourceProvider *provider)
{
	installedProvider = provider;
}

std::vector<uint8_t> LoadWidgetData(const std::string &name)
{
	return Provider().LoadWidgetData(name);
}

std::vector<SingleFontData> LoadWidgetFontData(const std::string &name)
{
	return Provider().LoadWidgetFontData(name);
}
