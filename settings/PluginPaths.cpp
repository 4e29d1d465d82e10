/*
 * Builds the maker's, plug-in's and presets folder paths by appending names with '/' to the user's
 * application-data folder, computed afresh on each call. EnsureDirs creates each missing folder,
 * outermost first.
 */
#include "PluginPaths.h"

#include "Product.h"

juce::String PluginPaths::getManufacturerDir()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getFullPathName() + "/" + Product::maker;
}

juce::String PluginPaths::getPluginResourceDir (const char* plugin) { return getManufacturerDir() + "/" + plugin; }

juce::String PluginPaths::getPresetsDir (const char* plugin) { return getPluginResourceDir (plugin) + "/" + "Presets"; }

void PluginPaths::EnsureDirs (const char* plugin)
{
    for (const auto& path : { getManufacturerDir(), getPluginResourceDir (plugin), getPresetsDir (plugin) })
    {
        const juce::File folder (path);

        // A plain file in the way counts as existing and is left alone.
        if (! folder.exists())
            (void) folder.createDirectory();
    }
}
