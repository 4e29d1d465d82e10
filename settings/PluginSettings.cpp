#include "PluginSettings.h"

#include "JsonReader.h"
#include "PluginPaths.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <set>
#include <string>

namespace
{
// Settings files are a few hundred bytes; anything far larger is not one.
constexpr juce::int64 maxFileSize = 1 << 20;

// The framework variant's integer conversion, without its undefined cases: a
// number beyond the int range saturates, and a text's leading integer wraps
// as the framework's unsigned reading does.
int integerOf (const juce::var& v)
{
    if (v.isDouble())
    {
        const double t = std::trunc ((double) v);
        if (t >= (double) std::numeric_limits<int>::max())
            return std::numeric_limits<int>::max();
        if (t <= (double) std::numeric_limits<int>::min())
            return std::numeric_limits<int>::min();
        return (int) t;
    }
    if (v.isString())
    {
        const auto text = v.toString().trimStart();
        auto p = text.getCharPointer();
        const bool negative = *p == '-';
        if (negative)
            ++p;
        uint32_t magnitude = 0;
        for (; *p >= '0' && *p <= '9'; ++p)
            magnitude = magnitude * 10u + (uint32_t) (*p - '0');
        return (int) (negative ? 0u - magnitude : magnitude);
    }
    return (int) v;
}

juce::String documentsPath() { return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getFullPathName(); }

// Writes text to a hidden temporary sibling of target and moves it into place
// only when every byte reached the disk. juce::File::replaceWithText would
// move a half-written file over the old one.
bool replaceFileSafely (const juce::File& target, const juce::String& text)
{
    // juce::File::moveFileTo would remove an empty folder standing in the way.
    if (target.isDirectory())
        return false;

    juce::TemporaryFile temp (target, juce::TemporaryFile::useHiddenFile);

    {
        juce::FileOutputStream out (temp.getFile());

        if (! out.openedOk())
            return false;

        // A stale file of the same name would otherwise be appended to.
        if (! out.setPosition (0) || out.truncate().failed())
            return false;

        const auto utf8 = text.toStdString();

        if (! out.write (utf8.data(), utf8.size()))
            return false;

        out.flush(); // fsyncs on POSIX

        if (out.getStatus().failed() || out.getPosition() != (juce::int64) utf8.size())
            return false;
    }

    if (temp.getFile().getSize() != (juce::int64) text.getNumBytesAsUTF8())
        return false;

    return temp.overwriteTargetFileWithTemporary();
    // The TemporaryFile's destructor deletes the temporary file on every path.
}
} // namespace

PluginSettings PluginSettings::settings;

PluginSettings::PluginSettings() : IrSavePath (documentsPath()), SpectrumSavePath (documentsPath()) {}

juce::CriticalSection& PluginSettings::lock()
{
    static juce::CriticalSection section;
    return section;
}

PluginSettings& PluginSettings::of (const char* plugin)
{
    if (std::strcmp (plugin, Product::name) == 0)
        return settings;
    // Every other plug-in's record, made as it is first asked for; a map's
    // entries stay where they are.
    const juce::ScopedLock sl (lock());
    static std::map<std::string, PluginSettings> others;
    return others[plugin];
}

juce::File PluginSettings::file (const char* plugin) { return juce::File (PluginPaths::getPluginResourceDir (plugin) + "/" + "Settings.json"); }

juce::String PluginSettings::toText (const PluginSettings& s)
{
    auto object = std::make_unique<juce::DynamicObject>();
    object->setProperty ("PluginWidth", s.PluginWidth);
    object->setProperty ("IrSavePath", s.IrSavePath);
    object->setProperty ("SpectrumSavePath", s.SpectrumSavePath);

    juce::MemoryOutputStream stream;
    stream.setNewLineString ("\r\n");
    juce::JSON::writeToStream (stream, juce::var (object.release()), false, 15);
    return stream.toString();
}

void PluginSettings::applyJson (PluginSettings& s, const juce::var& parsed)
{
    auto* object = parsed.getDynamicObject();

    if (object == nullptr) // arrays and plain values hold no object
        return;

    if (object->hasProperty ("PluginWidth"))
        s.PluginWidth = integerOf (object->getProperty ("PluginWidth"));
    if (object->hasProperty ("IrSavePath"))
        s.IrSavePath = object->getProperty ("IrSavePath").toString();
    if (object->hasProperty ("SpectrumSavePath"))
        s.SpectrumSavePath = object->getProperty ("SpectrumSavePath").toString();
}

void PluginSettings::applyText (PluginSettings& s, const void* data, size_t size)
{
    applyJson (s, JsonReader::parse (JsonReader::decodeFileText (data, size)));
}

void PluginSettings::Save (const char* plugin)
{
    const juce::ScopedLock sl (lock());
    const auto text = toText (of (plugin));

    PluginPaths::EnsureDirs (plugin);
    (void) replaceFileSafely (file (plugin), text);
}

void PluginSettings::load (const char* plugin)
{
    const juce::ScopedLock sl (lock());

    PluginPaths::EnsureDirs (plugin);
    const auto f = file (plugin);

    if (f.existsAsFile())
    {
        juce::MemoryBlock bytes;
        if (f.getSize() <= maxFileSize && f.loadFileAsData (bytes))
            applyText (of (plugin), bytes.getData(), bytes.getSize());
        return;
    }

    Save (plugin);
}

void PluginSettings::loadOnce (const char* plugin)
{
    const juce::ScopedLock sl (lock());
    static std::set<std::string> loaded;
    if (loaded.insert (plugin).second)
        load (plugin);
}

void PluginSettings::storeWidth (int w, const char* plugin)
{
    const juce::ScopedLock sl (lock());
    of (plugin).PluginWidth = w;
    Save (plugin);
}

int PluginSettings::width (const char* plugin)
{
    const juce::ScopedLock sl (lock());
    return of (plugin).PluginWidth;
}
