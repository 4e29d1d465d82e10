/*
 * Turns the parsed options into jobs, each an input path, an output path and the output format,
 * and refuses a bad plan before any audio is read. plan builds the jobs in one of two ways: one
 * job for IN OUT, or one job per input inside --out-dir. It then checks the bit depth against each
 * job's format, then checks through checkNoOverlap that no output is an input or another output.
 * It creates the output folder only after all of these pass. Every refusal goes through fail with
 * code 2; only a folder that cannot be made uses code 1.
 */
#include "Plan.h"

#include <filesystem>
#include <map>
#include <sys/stat.h>

#include "Failure.h"

namespace render
{
namespace
{
namespace fs = std::filesystem;

std::string extensionOf (const std::string& path)
{
    const auto e = fs::path (path).extension().string();
    // extension() keeps the leading dot, so "song.wav" gives "wav", and a name without an
    // extension gives "".
    return e.empty() ? e : e.substr (1);
}

// A path equal to soundfile::standardStream is never a folder, whatever the filesystem holds under
// that name.
bool isFolder (const std::string& path) { return path != soundfile::standardStream && fs::is_directory (path); }

// A FIFO, a device or standard output: written as it comes, WAV unless
// told otherwise, like standard output.
bool isStream (const std::string& path)
{
    struct stat s
    {
    };
    // A path that stat cannot find yet, such as a new output, counts as a regular file, not a
    // stream.
    return path == soundfile::standardStream || (::stat (path.c_str(), &s) == 0 && ! S_ISREG (s.st_mode) && ! S_ISDIR (s.st_mode));
}

const soundfile::Format& formatFor (const Options& o, const std::string& out)
{
    const auto* named = soundfile::formatOf (extensionOf (out));
    if (! o.format.empty())
    {
        const auto* chosen = soundfile::formatOf (o.format);
        // An extension naming another format is refused, but an unknown or missing extension lets
        // --format decide: "x.wav" with --format flac fails, while "x.bin" passes.
        if (named != nullptr && named != chosen)
            fail (2, "--format " + o.format + " does not match the extension of " + out + "; give the name its format's extension");
        return *chosen;
    }
    if (named != nullptr)
        return *named;
    // The order is --format first, then the extension, then the stream default.
    if (isStream (out))
        return *soundfile::formatOf ("wav");
    fail (2, "cannot tell the format of " + out + " from its name: give it one of " + soundfile::writableExtensions() + ", or use --format");
}

void checkBits (const Options& o, const soundfile::Format& format)
{
    if (! soundfile::takesBits (format, o.bits))
        fail (2, "--bits: " + soundfile::bitsMismatch (format, o.bits));
}

// A file as the system knows it when it exists, otherwise its name made
// whole, so that two names for one file are one key.
std::string keyOf (const std::string& path, bool output)
{
    soundfile::FileId id;
    // Device and inode make hard links and different spellings of one existing file share a key.
    if (soundfile::fileIdOf (path, output, id))
        return "file " + std::to_string (id.device) + ":" + std::to_string (id.inode);
    std::error_code ec;
    return "name " + fs::weakly_canonical (path, ec).string();
}

// No output may be an input or another output: refused before anything is
// read, so nothing is lost.
void checkNoOverlap (const Options& o, const std::vector<Job>& jobs)
{
    // Both maps go from key to the path as the user gave it, so a message can name both paths.
    std::map<std::string, std::string> inputs, outputs;
    auto addInput = [&] (const std::string& path) {
        if (! path.empty())
            inputs.emplace (keyOf (path, false), path);
    };
    for (const auto& j : jobs)
        addInput (j.in);
    // The state file is read, so no output may overwrite it either.
    addInput (o.stateIn);

    auto addOutput = [&] (const std::string& path, const char* what) {
        if (path.empty())
            return;
        const auto key = keyOf (path, true);
        // Inputs are checked first, so a clash with an input is reported as such even when an
        // output also repeats.
        if (const auto in = inputs.find (key); in != inputs.end())
            fail (2, std::string (what) + " " + path + " is the input " + in->second + ": it would be lost");
        if (const auto out = outputs.find (key); out != outputs.end())
            fail (2, "two outputs would both be written to " + path);
        outputs.emplace (key, path);
    };
    for (const auto& j : jobs)
        addOutput (j.out, "the output");
    // The drift log and the saved state join the same check, so neither can replace the audio or
    // each other.
    addOutput (o.driftLog, "--drift-log");
    addOutput (o.stateOut, "--save-state");
}
} // namespace

std::vector<Job> plan (const Options& o)
{
    std::vector<Job> jobs;
    if (o.outDir.empty())
    {
        if (isFolder (o.out))
            fail (2, o.out + " is a folder: to write into it, use --out-dir");
        // Without --out-dir, only the first input is planned.
        jobs.push_back ({ o.inputs[0], o.out, &formatFor (o, o.out) });
    }
    else
        for (const auto& in : o.inputs)
        {
            // Without --format, the output keeps the input's extension, lowercased: "Take.WAV"
            // gives "wav".
            const auto extension = o.format.empty() ? soundfile::lower (extensionOf (in)) : o.format;
            const auto* format = soundfile::formatOf (extension);
            if (format == nullptr)
                fail (2, "cannot write " + in + " as " + (extension.empty() ? "a file without an extension" : "." + extension) + ": use --format with one of " +
                             soundfile::writableExtensions());
            // "in/a.flac" with --out-dir out gives "out/a.flac"; two inputs with one stem map to
            // one output, which checkNoOverlap refuses.
            jobs.push_back ({ in, (fs::path (o.outDir) / fs::path (in).stem()).string() + "." + extension, format });
        }
    for (const auto& j : jobs)
        checkBits (o, *j.format);
    checkNoOverlap (o, jobs);

    if (! o.outDir.empty())
    {
        std::error_code ec;
        // The error code is only used for the message; an existing folder passes even if
        // create_directories reported something.
        fs::create_directories (o.outDir, ec);
        if (! fs::is_directory (o.outDir))
            fail (1, "cannot write to " + o.outDir + ": " + (ec ? ec.message() : "not a folder"));
    }
    return jobs;
}
} // namespace render
