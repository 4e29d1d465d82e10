// The per-user settings file and the maker's folders, always against a home
// folder of the test's own.

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <unistd.h>

#include <limits>
#include <string>
#include <thread>

#include "PluginPaths.h"
#include "PluginProcessor.h"
#include "PluginSettings.h"
#include "Product.h"

namespace
{
// Each test runs against a fresh folder made under the temp folder and used as HOME, with both
// plug-ins' in-memory records reset; TearDown unmounts any tmpfs the test mounted and then deletes
// that folder.
class SettingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // createTempFile only picks an unused path; the next line makes it a directory, and the
        // assertion stops the test there if that fails.
        home = juce::File::createTempFile ("settings-home");
        ASSERT_TRUE (home.createDirectory());
        // The third argument 1 overwrites any existing HOME, so every settings path the code under
        // test builds lands inside this test's folder; this must come before any load or store.
        setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
        // Both records are static and outlive a test, so Vantor's and Vantor Stereo's are each
        // reset here; without this, a width stored by one test would be seen by the next.
        PluginSettings::settings = PluginSettings();
        PluginSettings::of (Product::Stereo::name) = PluginSettings();
        // The default both save paths take on a first run: a home of /h gives /h/Documents.
        docs = home.getFullPathName() + "/Documents";
    }

    void TearDown() override
    {
        // Unmount first so the mount point is an ordinary folder again and the deletion below can
        // remove it; the result of umount is ignored.
        for (auto& m : mounts)
            umount (m.toRawUTF8());
        // Clears read-only flags down the whole tree so that nothing left unwritable under the
        // home blocks deleteRecursively.
        home.setReadOnly (false, true);
        home.deleteRecursively();
    }

    juce::File pluginDir() const { return home.getChildFile (".config/Quillfen Audio/Vantor"); }
    juce::File settingsFile() const { return pluginDir().getChildFile ("Settings.json"); }

    // Reads raw bytes instead of text lines, so comparisons see the file exactly as written,
    // including its CRLF line ends.
    static juce::String read (const juce::File& f)
    {
        juce::MemoryBlock b;
        f.loadFileAsData (b);
        return b.toString();
    }

    // The exact bytes of a saved record: CRLF line ends, two-space indent, keys in this fixed
    // order, and the same path for both save keys; expectedText (-1, docs) is what a first run
    // writes.
    juce::String expectedText (int width, const juce::String& path) const
    {
        return "{\r\n  \"PluginWidth\": " + juce::String (width) + ",\r\n  \"IrSavePath\": \"" + path + "\",\r\n  \"SpectrumSavePath\": \"" + path + "\"\r\n}";
    }

    // A tmpfs at the plug-in's folder; false when this user may not mount.
    bool mountTmpfs (const char* options)
    {
        // mount needs an existing directory as its target; createDirectory also succeeds when the
        // folder is already there.
        pluginDir().createDirectory();
        // Mounting usually needs root or CAP_SYS_ADMIN; on failure the caller skips its test
        // instead of failing it.
        if (mount ("tmpfs", pluginDir().getFullPathName().toRawUTF8(), "tmpfs", 0, options) != 0)
            return false;
        // Recorded only after a successful mount, so TearDown unmounts exactly what was mounted.
        mounts.add (pluginDir().getFullPathName());
        return true;
    }

    juce::File home;
    juce::String docs;
    juce::StringArray mounts;
};
} // namespace

TEST_F (SettingsTest, FirstRunCreatesFoldersAndDefaultFile)
{
    PluginSettings::load();
    EXPECT_TRUE (home.getChildFile (".config/Quillfen Audio").isDirectory());
    EXPECT_TRUE (pluginDir().isDirectory());
    EXPECT_TRUE (pluginDir().getChildFile ("Presets").isDirectory());
    EXPECT_EQ (read (settingsFile()), expectedText (-1, docs));
    EXPECT_EQ (PluginPaths::getPluginResourceDir(), home.getFullPathName() + "/.config/Quillfen Audio/Vantor");
    // A save leaves no temporary ".Settings_temp" file behind in the plug-in's folder.
    EXPECT_EQ (pluginDir().getNumberOfChildFiles (juce::File::findFiles, ".Settings_temp*"), 0);

    // A second load reads the file and writes nothing.
    settingsFile().setLastModificationTime (juce::Time (2001, 0, 1, 0, 0));
    // With the file's time set to a fixed past moment, any rewrite by this second load would
    // change the time checked below.
    PluginSettings::load();
    EXPECT_EQ (settingsFile().getLastModificationTime(), juce::Time (2001, 0, 1, 0, 0));
}

// Vantor Stereo keeps its own record in its own folder beside Vantor's, in
// the same format; neither plug-in's load or store touches the other's.
TEST_F (SettingsTest, EachPluginHasItsOwnFolderAndRecord)
{
    const char* stereo = Product::Stereo::name;
    const auto stereoDir = home.getChildFile (".config/Quillfen Audio/Vantor Stereo");
    EXPECT_EQ (PluginSettings::file (stereo), stereoDir.getChildFile ("Settings.json"));
    // The name-less overloads work on PluginSettings::settings itself, which is why Vantor's
    // record and of (Product::name) are one object.
    EXPECT_EQ (&PluginSettings::of (Product::name), &PluginSettings::settings);
    EXPECT_NE (&PluginSettings::of (stereo), &PluginSettings::settings);

    PluginSettings::load (stereo);
    EXPECT_TRUE (stereoDir.getChildFile ("Presets").isDirectory());
    EXPECT_EQ (read (stereoDir.getChildFile ("Settings.json")), expectedText (-1, docs));
    // Loading Vantor Stereo's record alone creates no file for Vantor.
    EXPECT_FALSE (settingsFile().exists()) << "Vantor's file was made by Vantor Stereo's load";

    PluginSettings::storeWidth (700, stereo);
    PluginSettings::storeWidth (640);
    EXPECT_EQ (PluginSettings::width (stereo), 700);
    EXPECT_EQ (PluginSettings::width(), 640);
    EXPECT_EQ (read (stereoDir.getChildFile ("Settings.json")), expectedText (700, docs));
    EXPECT_EQ (read (settingsFile()), expectedText (640, docs));

    // Stereo's memory is wiped and reloaded, so the 700 checked next can only have come from its
    // file.
    PluginSettings::of (stereo) = PluginSettings();
    PluginSettings::load (stereo);
    EXPECT_EQ (PluginSettings::width (stereo), 700);
}

TEST_F (SettingsTest, OnlyMissingFoldersAreCreated)
{
    // The maker's folder already exists, so only the plug-in folder and Presets are left for
    // EnsureDirs to make.
    home.getChildFile (".config/Quillfen Audio").createDirectory();
    PluginPaths::EnsureDirs();
    EXPECT_TRUE (pluginDir().getChildFile ("Presets").isDirectory());
    pluginDir().getChildFile ("Presets").deleteRecursively();
    // load recreates a Presets folder that was deleted after an earlier run.
    PluginSettings::load();
    EXPECT_TRUE (pluginDir().getChildFile ("Presets").isDirectory());
}

// Each case's bytes are written as the settings file and loaded, then the file must be
// byte-for-byte unchanged, so load never rewrites a file that exists, even one it cannot parse. A
// width of -1 means the default stayed; for example "812.9" truncates to 812, 4294967297 (2^32 +
// 1) keeps its low 32 bits as 1, and 1e999 clamps to intMax.
TEST_F (SettingsTest, LoadTableLeavesTheFileUntouched)
{
    using namespace std::string_literals;
    // Numbers beyond int range clamp to these limits instead of wrapping, as the 1e999 and -1e999
    // cases show.
    constexpr int intMax = std::numeric_limits<int>::max(), intMin = std::numeric_limits<int>::min();
    struct Case
    {
        std::string content;
        int width;
        const char* irPath; // null: the documents path it had
    };
    const Case cases[] = {
        { "{\"PluginWidth\": 812}", 812, nullptr },
        { "{\"PluginWidth\": 812.9}", 812, nullptr },
        { "{\"PluginWidth\": -3.7}", -3, nullptr },
        { "{\"PluginWidth\": \"700\"}", 700, nullptr },
        { "{\"PluginWidth\": \"wide\"}", 0, nullptr },
        { "{\"PluginWidth\": true}", 1, nullptr },
        { "{\"PluginWidth\": false}", 0, nullptr },
        { "{\"PluginWidth\": null}", 0, nullptr },
        { "{\"PluginWidth\": [3]}", 0, nullptr },
        { "{\"IrSavePath\": 5}", -1, "5" },
        { "{\"IrSavePath\": null}", -1, "" },
        { "{\"SpectrumSavePath\": \"/x\", \"Other\": 1, \"PluginWidth\": 640}", 640, nullptr },
        { "[1, 2]", -1, nullptr },
        { "", -1, nullptr },
        { "{\"PluginWidth\": 9", -1, nullptr },
        { "not json", -1, nullptr },
        { "\"just a string\"", -1, nullptr },
        // What the framework's reader accepted, and so may be on disk.
        { "\xef\xbb\xbf{\"PluginWidth\": 5}", 5, nullptr },
        { "{'PluginWidth': 5}", -1, nullptr }, // keys take double quotes
        { "{\"PluginWidth\": 5, \"IrSavePath\": 'x',}", 5, "x" },
        { "{\"PluginWidth\": - 6} trailing text", -6, nullptr },
        { "{\"PluginWidth\": 4294967297}", 1, nullptr },
        { "{\"IrSavePath\": \"\\a\\q\\/\"}", -1, "\aq/" },
        { "{\"IrSavePath\": \"caf\xe9\"}", -1, "caf\xc3\xa9" },                             // Windows-1252
        { "\xff\xfe{\0\"\0I\0r\0S\0a\0v\0e\0P\0a\0t\0h\0\"\0:\0\"\0u\0\"\0}\0"s, -1, "u" }, // UTF-16
        { "{\"IrSavePath\": \"\\ud83d\\ude00 \\ud83d\"}", -1, "\xf0\x9f\x98\x80 \xef\xbf\xbd" },
        // The framework's reader read past the end of the text after a final
        // minus sign, past a zero byte into a cut UTF-8 sequence, and had no
        // defined result for numbers beyond its integer types.
        { "{\"PluginWidth\": -", -1, nullptr },
        { "{\"PluginWidth\": -x}", -1, nullptr },
        { "{\"PluginWidth\": 7}\0\xc3"s, 7, nullptr },
        // It read one byte past a file of the UTF-8 mark alone, and of the mark
        // and one more byte.
        { "\xef\xbb\xbf", -1, nullptr },
        { "\xef\xbb\xbf{", -1, nullptr },
        { "\xfe\xff\0{"s, -1, nullptr },
        { "{\"IrSavePath\": \"\x81\"}", -1, "\x07" },
        { "{\"PluginWidth\": 1e999}", intMax, nullptr },
        { "{\"PluginWidth\": 1E13656970870, \"IrSavePath\": 2e-0000099999999999}", intMax, "0.0" },
        { "{\"PluginWidth\": -1e999}", intMin, nullptr },
        { "{\"PluginWidth\": 99999999999999999999999}", intMax, nullptr },
        { "{\"PluginWidth\": \"-2147483648\"}", intMin, nullptr },
        { "{\"IrSavePath\": \"a\\u0000b\"}", -1, nullptr },
        { std::string (100000, '['), -1, nullptr },
        { "{\"PluginWidth\": 3, \"x\": " + std::string (65, '[') + std::string (65, ']') + "}", -1, nullptr },
    };

    for (const auto& k : cases)
    {
        // Only the first 80 bytes are traced, since the 100000-bracket case would flood the
        // failure output.
        SCOPED_TRACE (k.content.substr (0, 80));
        // Reset per case; otherwise a width taken from one case would pass for the default in a
        // later case that is refused.
        PluginSettings::settings = PluginSettings();
        PluginPaths::EnsureDirs();
        // Writing zero bytes may leave no file behind, so the empty case is allowed through here
        // and made a zero-length file just below.
        ASSERT_TRUE (settingsFile().replaceWithData (k.content.data(), k.content.size()) || k.content.empty());
        if (k.content.empty())
        {
            ASSERT_TRUE (settingsFile().create());
        }
        PluginSettings::load();
        EXPECT_EQ (PluginSettings::settings.PluginWidth, k.width);
        EXPECT_EQ (PluginSettings::settings.IrSavePath, k.irPath != nullptr ? juce::String::fromUTF8 (k.irPath) : docs);
        juce::MemoryBlock after;
        settingsFile().loadFileAsData (after);
        // The comparison uses the block's size, so cases holding zero bytes, such as the UTF-16
        // text, are compared in full.
        EXPECT_EQ (std::string ((const char*) after.getData(), after.getSize()), k.content);
    }
}

TEST_F (SettingsTest, ExtraKeysVanishAndNonAsciiIsEscaped)
{
    PluginPaths::EnsureDirs();
    settingsFile().replaceWithText (juce::String (juce::CharPointer_UTF8 ("{\"Extra\": 1, \"PluginWidth\": 700, \"IrSavePath\": \"/home/ren\xc3\xa9/a/b\"}")));
    PluginSettings::load();
    // Save writes all three keys in fixed order; SpectrumSavePath, absent from the file, keeps its
    // documents default.
    PluginSettings::Save();
    EXPECT_EQ (read (settingsFile()),
               "{\r\n  \"PluginWidth\": 700,\r\n  \"IrSavePath\": \"/home/ren\\u00e9/a/b\",\r\n  \"SpectrumSavePath\": \"" + docs + "\"\r\n}");

    PluginSettings::settings = PluginSettings();
    PluginSettings::load();
    EXPECT_EQ (PluginSettings::settings.IrSavePath, juce::String (juce::CharPointer_UTF8 ("/home/ren\xc3\xa9/a/b")));
}

TEST_F (SettingsTest, QuotesBackslashesAndControlCharactersAreEscaped)
{
    PluginSettings::settings.IrSavePath = "a\"b\\c\td";
    PluginSettings::Save();
    EXPECT_TRUE (read (settingsFile()).contains ("\"IrSavePath\": \"a\\\"b\\\\c\\td\","));
    PluginSettings::settings = PluginSettings();
    PluginSettings::load();
    EXPECT_EQ (PluginSettings::settings.IrSavePath, "a\"b\\c\td");
}

TEST_F (SettingsTest, AFailedWriteKeepsTheOldFile)
{
    if (! mountTmpfs ("size=8k"))
        GTEST_SKIP() << "needs permission to mount a tmpfs";

    PluginSettings::settings.PluginWidth = 777;
    PluginSettings::Save();
    const auto before = read (settingsFile());
    ASSERT_EQ (before, expectedText (777, docs));

    // Fill what is left of the tiny filesystem.
    {
        // The inner scope closes the stream before the next save runs.
        juce::FileOutputStream filler (pluginDir().getChildFile ("filler"));
        std::vector<char> page (4096, 'x');
        // Eight 4096-byte pages come to 32 KiB, more than the 8k filesystem holds, so every free
        // block is used up.
        for (int i = 0; i < 8; ++i)
            filler.write (page.data(), page.size());
    }

    PluginSettings::settings.PluginWidth = 1234;
    // "long/" repeated 4000 times is 20000 characters, which cannot fit in the space left.
    PluginSettings::settings.IrSavePath = juce::String::repeatedString ("long/", 4000);
    PluginSettings::Save();

    // The failed save leaves the earlier file whole and removes its temporary file.
    EXPECT_EQ (read (settingsFile()), before);
    EXPECT_EQ (pluginDir().getNumberOfChildFiles (juce::File::findFiles, ".Settings_temp*"), 0);
    EXPECT_EQ (PluginSettings::settings.PluginWidth, 1234); // memory keeps the new value
}

TEST_F (SettingsTest, ReadOnlyFolderIsQuietlyIgnored)
{
    if (! mountTmpfs ("ro,size=8k"))
        GTEST_SKIP() << "needs permission to mount a tmpfs";

    PluginSettings::settings.PluginWidth = 901;
    // On a read-only mount the settings file cannot be created; load and Save neither throw nor
    // alter the width held in memory.
    PluginSettings::load();
    PluginSettings::Save();
    EXPECT_FALSE (settingsFile().exists());
    EXPECT_EQ (PluginSettings::settings.PluginWidth, 901);
}

TEST_F (SettingsTest, AFolderNamedSettingsJson)
{
    ASSERT_TRUE (settingsFile().createDirectory()); // empty: the framework's move would remove it
    PluginSettings::settings.PluginWidth = 640;
    PluginSettings::load(); // treated as missing: the save fails quietly
    // The empty folder survives both load and its attempted save, and the width in memory stays as
    // set.
    EXPECT_TRUE (settingsFile().isDirectory());
    EXPECT_EQ (PluginSettings::settings.PluginWidth, 640);
    EXPECT_EQ (pluginDir().getNumberOfChildFiles (juce::File::findFiles, ".Settings_temp*"), 0);
}

TEST_F (SettingsTest, APlainFileWhereTheMakersFolderShouldBe)
{
    home.getChildFile (".config").createDirectory();
    ASSERT_TRUE (home.getChildFile (".config/Quillfen Audio").replaceWithText ("not a folder"));
    PluginSettings::settings.PluginWidth = 555;
    VantorixAudioProcessor processor; // the constructor's load must cope
    EXPECT_EQ (PluginSettings::settings.PluginWidth, 555);
    // The processor's load leaves the plain file standing at the maker folder's path, with its
    // contents unchanged.
    EXPECT_TRUE (home.getChildFile (".config/Quillfen Audio").existsAsFile());
    EXPECT_EQ (read (home.getChildFile (".config/Quillfen Audio")), "not a folder");
}

TEST_F (SettingsTest, ASecondProcessorReadsTheSavedWidth)
{
    {
        // The first processor is destroyed at the end of this scope; the width stored here must be
        // read back from the file.
        VantorixAudioProcessor first;
        PluginSettings::storeWidth (900);
    }
    // Memory is set back to -1 so that 900 can only come from the file the second processor's
    // constructor loads.
    PluginSettings::settings.PluginWidth = -1;
    VantorixAudioProcessor second;
    EXPECT_EQ (PluginSettings::settings.PluginWidth, 900);
}

TEST_F (SettingsTest, ConcurrentSavesLeaveOneCompleteVersion)
{
    PluginSettings::load();
    std::vector<std::thread> writers;
    // Four threads each store 25 widths, from 1000 + 100·t up to 1024 + 100·t, so the last
    // thread's final value is 1324; which store lands last is left open, and only agreement
    // between file and memory is required.
    for (int t = 0; t < 4; ++t)
        writers.emplace_back ([t] {
            for (int i = 0; i < 25; ++i)
                PluginSettings::storeWidth (1000 + t * 100 + i);
        });
    for (auto& w : writers)
        w.join();

    const auto parsed = juce::JSON::parse (read (settingsFile()));
    ASSERT_TRUE (parsed.isObject());
    EXPECT_EQ ((int) parsed["PluginWidth"], PluginSettings::settings.PluginWidth);
    // The file holds exactly one complete record, the one matching memory, in the same layout a
    // single save writes.
    EXPECT_EQ (read (settingsFile()), expectedText (PluginSettings::settings.PluginWidth, docs));
    EXPECT_EQ (pluginDir().getNumberOfChildFiles (juce::File::findFiles, ".Settings_temp*"), 0);
}
