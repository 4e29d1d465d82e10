// vantor-render as a shell user drives it: files it must never lose, pipes,
// limits and signals, streams of unknown length, word length and what a take
// carries besides its audio.

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <map>

#include "RenderTestHelpers.h"

namespace
{
using namespace rtest;
using twav::runTool;
using twav::writeWav;
namespace fs = std::filesystem;

// Every entry under a folder: its kind, permissions and bytes, so that a
// change anywhere shows.
std::map<std::string, std::string> snapshot (const juce::File& folder)
{
    std::map<std::string, std::string> entries;
    const fs::path root (folder.getFullPathName().toStdString());
    for (const auto& e : fs::recursive_directory_iterator (root))
    {
        const auto status = e.symlink_status();
        std::string what = std::to_string ((int) status.type()) + " " + std::to_string ((int) status.permissions()) + " ";
        if (status.type() == fs::file_type::regular)
        {
            const auto bytes = bytesOf (e.path().string());
            what.append (static_cast<const char*> (bytes.getData()), bytes.getSize());
        }
        entries[fs::relative (e.path(), root).string()] = what;
    }
    return entries;
}

class RenderSafetyTest : public RenderTest
{
protected:
    void SetUp() override
    {
        RenderTest::SetUp();
        writeWav (dir.getChildFile ("long.wav"), tsig::pluckedPhrase (44100, 10.0), 44100.0);
        ASSERT_TRUE (input.copyFileTo (dir.getChildFile ("-x.wav")));
        // An earlier output only its owner and group may read.
        dir.getChildFile ("old.wav").replaceWithText ("an earlier render");
        ::chmod (path ("old.wav").toRawUTF8(), 0640);
        dir.getChildFile ("text.txt").replaceWithText ("not audio, not a state block");
        juce::File (path ("empty.state")).create();
        ASSERT_EQ (runTool (VANTOR_RENDER, { input.getFullPathName(), path ("x.wav"), "--save-state", path ("good.state"), "--mode", "3", "--quiet" }).code, 0);
        juce::File (path ("x.wav")).deleteFile();
        const auto state = bytesOf (path ("good.state"));
        juce::File (path ("cut.state")).replaceWithData (state.getData(), state.getSize() / 2);
        ::symlink ("in.wav", path ("link.wav").toRawUTF8());
        ::link (input.getFullPathName().toRawUTF8(), path ("hard.wav").toRawUTF8());
    }

    // A shell command run in the test's folder, with $R the renderer.
    twav::Result shell (const juce::String& command) const
    {
        return runTool ("/bin/sh", { "-c", "cd " + shellQuoted (dir.getFullPathName()) + " || exit; R=" + shellQuoted (VANTOR_RENDER) + "; " + command });
    }
};
} // namespace

// An output that is an input, a render that fails, a signal or a limit:
// nothing the user had changes, and nothing is left beside it.
TEST_F (RenderSafetyTest, NothingTheUserHadIsLost)
{
    // A stream of unknown length, read until its writer stops, so that a
    // render is caught writing: it ends when something opens the FIFO "gate".
    {
        auto bytes = bytesOf (input.getFullPathName());
        auto* b = static_cast<uint8_t*> (bytes.getData());
        for (const size_t at : { (size_t) 4, offsetOf (bytes, "data") + 4 })
            std::memset (b + at, 0xFF, 4);
        juce::File (path ("stream.wav")).replaceWithData (bytes.getData(), bytes.getSize());
        ASSERT_EQ (::mkfifo (path ("gate").toRawUTF8(), 0644), 0);
    }
#define WRITING "{ cat stream.wav && cat gate; } | $R - out.wav & for i in $(seq 1000); do ls .out.wav.part* >/dev/null 2>&1 && break; sleep 0.01; done && "
#define THEN_END " && : > gate && wait $!"
    struct Case
    {
        const char* command;
        int code;
        const char* message;                    // in the output; empty: no output
        std::vector<std::string> changes = {}; // the entries that may change or appear
    };
    const Case cases[] = {
        // The same file under any name, for every kind of output.
        { "$R in.wav in.wav", 2, "vantor-render: the output in.wav is the input in.wav: it would be lost" },
        { "$R in.wav hard.wav", 2, "the output hard.wav is the input in.wav" },
        { "$R link.wav in.wav", 2, "the output in.wav is the input link.wav" },
        { "$R in.wav old.wav --drift-log in.wav", 2, "--drift-log in.wav is the input in.wav" },
        { "$R in.wav old.wav --save-state hard.wav", 2, "--save-state hard.wav is the input in.wav" },
        { "$R in.wav old.wav --state good.state --save-state good.state", 2, "--save-state good.state is the input good.state" },
        { "$R - old.wav < old.wav", 2, "the output old.wav is the input -" },
        { "$R in.wav - >> in.wav", 2, "the output - is the input in.wav" },
        { "$R in.wav old.wav --drift-log old.wav", 2, "two outputs would both be written to old.wav" },
        // Failures keep the old output.
        { "$R text.txt old.wav", 1, "cannot read text.txt: unknown or unreadable audio format" },
        { "$R in.wav old.wav --state text.txt", 1, "cannot use state text.txt: it is not a state block" },
        { "$R in.wav old.wav --state empty.state", 1, "cannot use state empty.state: it is empty" },
        { "$R in.wav old.wav --state cut.state", 1, "cannot use state cut.state: it is cut short" },
        { "$R in.wav old.wav --bits 16 --format ogg", 2, "--format ogg does not match the extension of old.wav" },
        // A reader that goes away, the file size limit, hang-up: the process
        // dies of the signal as it would have, and removes what it started.
        { "$R long.wav - --drift-log d.csv | head -c 10 >/dev/null", 0, "" },
        { "ulimit -f 64 && $R long.wav old.wav", 128 + SIGXFSZ, "File size limit exceeded" },
        { "trap '' XFSZ && ulimit -f 64 && $R long.wav old.wav", 1, "cannot write old.wav: File too large" },
        { WRITING "kill -HUP $!" THEN_END, 128 + SIGHUP, "Hangup" },
        { WRITING "kill -TERM $!" THEN_END, 128 + SIGTERM, "Terminated" },
        // nohup: a signal the caller ignores stays ignored.
        { "trap '' HUP && " WRITING "kill -HUP $!" THEN_END, 0, "", { "out.wav" } },
        // -- ends the options, for a name that starts with one.
        { "$R --quiet -- -x.wav out.wav", 0, "", { "out.wav" } },
        // A replaced output keeps its permissions.
        { "$R in.wav old.wav --quiet && ls -l old.wav | cut -c1-10", 0, "-rw-r-----", { "old.wav" } },
    };
    for (const auto& k : cases)
    {
        SCOPED_TRACE (k.command);
        const auto before = snapshot (dir);
        const auto r = shell (k.command);
        EXPECT_EQ (r.code, k.code) << r.output;
        if (*k.message == '\0')
            EXPECT_EQ (r.output, "");
        else
            EXPECT_TRUE (r.output.contains (k.message)) << r.output;
        EXPECT_EQ (r.output.trim().indexOfChar ('\n'), -1) << r.output;

        auto after = snapshot (dir);
        for (const auto& name : k.changes)
        {
            EXPECT_TRUE (after.count (name) == 1) << name;
            after.erase (name);
        }
        auto expected = before;
        for (const auto& name : k.changes)
            expected.erase (name);
        EXPECT_EQ (after.size(), expected.size());
        for (const auto& [name, what] : expected)
            EXPECT_TRUE (after.count (name) == 1 && after[name] == what) << name << " changed or is gone";
        for (const auto& [name, what] : after)
            EXPECT_TRUE (expected.count (name) == 1) << name << " was left behind";
        juce::File (path ("out.wav")).deleteFile();
    }
#undef WRITING
#undef THEN_END
}

// A FIFO or a device stays what it is: the render goes into it.
TEST_F (RenderSafetyTest, FifosAndDevicesAreWrittenInPlace)
{
    ASSERT_EQ (runTool (VANTOR_RENDER, { input.getFullPathName(), path ("file.wav"), "--quiet" }).code, 0);
    ASSERT_EQ (::mkfifo (path ("fifo.wav").toRawUTF8(), 0644), 0);
    const auto r = shell ("{ $R in.wav fifo.wav --quiet & } && cat fifo.wav > got.wav && wait");
    ASSERT_EQ (r.code, 0) << r.output;
    EXPECT_TRUE (fs::is_fifo (path ("fifo.wav").toStdString()));
    // The length is known ahead, so the stream's header is the file's.
    EXPECT_EQ (bytesOf (path ("got.wav")), bytesOf (path ("file.wav")));

    EXPECT_EQ (shell ("$R in.wav /dev/null --quiet").code, 0);
    EXPECT_TRUE (fs::is_character_file ("/dev/null"));
}
