#pragma once

#include <juce_core/juce_core.h>

#include "Product.h"

// The maker's folder layout below the user's application-data location, a
// folder for each plug-in beside the others:
//   <app data>/Quillfen Audio/Vantor/{Settings.json, Presets}
//   <app data>/Quillfen Audio/Vantor Stereo/{Settings.json, Presets}
// Paths are rebuilt on every call so that a changed home folder is followed.
struct PluginPaths
{
    PluginPaths() = delete;

    static juce::String getManufacturerDir();
    static juce::String getPluginResourceDir (const char* plugin = Product::name);
    static juce::String getPresetsDir (const char* plugin = Product::name);

    // Creates the plug-in's three folders where nothing stands at their
    // paths yet.
    static void EnsureDirs (const char* plugin = Product::name);
};
