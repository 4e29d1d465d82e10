#pragma once

#include <juce_core/juce_core.h>

#include "Product.h"

// The per-user record, shared by every instance of a plug-in in the process,
// and its file "Settings.json" in the plug-in's folder. Each plug-in (named
// as its folder is) has a record and a file of its own, in the one format.
struct PluginSettings
{
    int PluginWidth = -1;
    juce::String IrSavePath;
    juce::String SpectrumSavePath;

    PluginSettings();

    // Vantor's record; of() gives any plug-in's, Vantor's being this one.
    static PluginSettings settings;
    static PluginSettings& of (const char* plugin);

    // Guards the record: instances are built on host threads while an editor
    // may store a width on the message thread. Recursive, never taken on the
    // audio thread.
    static juce::CriticalSection& lock();

    // Writes the record. The file is replaced only by a complete, flushed
    // copy; on any failure the old file stays and the temporary one goes.
    static void Save (const char* plugin = Product::name);

    // The load run by every processor construction. Creates the folders,
    // reads the file when it is a regular file, otherwise writes it afresh.
    // A file that does not parse is never rewritten.
    static void load (const char* plugin = Product::name);
    // The load, once per process for each plug-in: the first editor to open
    // reads the record, and the editors keep it up to date after that.
    static void loadOnce (const char* plugin);

    // Stores a width chosen in the editor and saves.
    static void storeWidth (int width, const char* plugin = Product::name);
    static int width (const char* plugin = Product::name);

    // The exact text Save writes.
    static juce::String toText (const PluginSettings&);
    // Applies whatever of the three keys a parsed file holds.
    static void applyJson (PluginSettings&, const juce::var& parsed);
    // Reads a file's bytes, whatever they are, and applies what they hold.
    static void applyText (PluginSettings&, const void* data, size_t size);

    static juce::File file (const char* plugin = Product::name);
};
