#include "PluginPaths.h"

#include "Product.h"

juce::String PluginPaths::getManufacturerDir()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getFullPathName() + "/" + Product::maker;
}

juce::String PluginPaths::getPluginResourceDir() { return getManufacturerDir() + "/" + Product::name; }

juce::String PluginPaths::getPresetsDir() { return getPluginResourceDir() + "/" + "Presets"; }

void PluginPaths::EnsureDirs()
{
    for (const auto& path : { getManufacturerDir(), getPluginResourceDir(), getPresetsDir() })
    {
        const juce::File folder (path);

        // A plain file in the way counts as existing and is left alone.
        if (! folder.exists())
            (void) folder.createDirectory();
    }
}
