/*
 * Turns the command-line words into Options. parse walks the words once. Each option sets a field
 * or appends a parameter index with its value, and every other word is kept as a positional name.
 * Then checkCombination checks which options go together and assigns the inputs and the output.
 * Parameter ranges, names and defaults come from ParameterModel, so the usage text and the checks
 * read the same tables. Every error throws through fail with code 2, and help and version throw
 * with code 0 carrying the text to print.
 */
#include "Options.h"

#include <sched.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "Failure.h"
#include "ParameterModel.h"
#include "Product.h"

namespace render
{
namespace
{
using soundfile::human;

// The same lowercased name is used in the usage text and in parse's matching, so the two always
// agree.
std::string phaseName (bool inverted) { return soundfile::lower (ParameterModel::phaseTexts[inverted ? 1 : 0]); }

// The range of a parameter in its own units, as "lo..hi".
std::string range (int index) { return human (ParameterModel::unitsMin[index]) + ".." + human (ParameterModel::unitsMax[index]); }
// "Mode, Timing, Pitch, Phase", from the parameter model.
std::string idList()
{
    std::string list;
    // Only the first ParameterModel::count ids are listed, even though --param looks names up
    // among stereoCount ids.
    for (int i = 0; i < ParameterModel::count; ++i)
        list += (list.empty() ? "" : ", ") + std::string (ParameterModel::ids[i]);
    return list;
}
// The default shown in its units, as the usage text prints it.
std::string defaultText (int index) { return human (ParameterModel::defaultUnits (index)); }

// The options that set a parameter in its units, which the parameter model
// turns into values as it does for every other door. Mode takes its steps
// only.
struct UnitOption
{
    const char* name;
    int index;
    // When set, the value must be a whole number of units as well as in range.
    bool whole;
};
// parse matches an argument against these names exactly; the range check and conversion to a value
// are the same for all four.
constexpr UnitOption unitOptions[] = {
    { "--mode", ParameterModel::mode, true },
    { "--timing-ms", ParameterModel::timing, false },
    { "--pitch-cents", ParameterModel::pitch, false },
    { "--width", ParameterModel::width, false },
};

std::string voicesName (bool trio) { return soundfile::lower (ParameterModel::voicesTexts[trio ? 1 : 0]); }

// The largest uint32_t, so the cast after the --seed range check cannot overflow.
constexpr uint32_t maxSeed = 4294967295u;
// Accepted only as exact text, so "24.0" or "024" is refused.
constexpr int depths[] = { 16, 24, 32 };

// Ranges and defaults come from the parameter model and the format table.
std::string usageText()
{
    using namespace ParameterModel;
    return "Usage: vantor-render [options] IN OUT\n"
           "       vantor-render [options] IN... --out-dir DIR\n"
           "\n"
           "Doubles mono recordings: each output gets the synthesised double at its\n"
           "input's sample rate. Inputs may be WAV, RF64, W64, AIFF, AU, CAF, FLAC,\n"
           "Ogg Vorbis, Opus or MP3. Outputs are chosen by OUT's extension:\n" +
           soundfile::writableExtensions() +
           ".\n"
           "- is standard input or output; -- ends the options, for names starting with -.\n"
           "\n"
           "Sound (defaults are the plug-in's defaults):\n"
           "  --mode " +
           range (mode) + "              all-pass voicing (default " + defaultText (mode) +
           ")\n"
           "  --timing-ms " +
           range (timing) + "       delay of the double behind the dry track in ms (default " + defaultText (timing) +
           ")\n"
           "  --pitch-cents " +
           range (pitch) + "      depth of the pitch drift in cents (default " + defaultText (pitch) +
           ")\n"
           "  --phase " +
           phaseName (false) + "|" + phaseName (true) + "  polarity of the double (default " + phaseName (invertOf (defaults[phase])) +
           ")\n"
           "  --param ID=VALUE         set a parameter (" +
           idList() +
           ") to a raw 0..1 value\n"
           "\n"
           "Vantor Stereo (the take and its double in one stereo output):\n"
           "  --stereo                 render through Vantor Stereo; --param takes its\n"
           "                           Voices, Width and Double too\n"
           "  --voices " +
           voicesName (false) + "|" + voicesName (true) +
           "       the dry and one double, or the dry centred between two\n"
           "                           (default " +
           voicesName (trioOf (defaults[voices])) +
           ")\n"
           "  --width " +
           range (width) + "           how far apart the voices stand, in % (default " + defaultText (width) +
           ")\n"
           "  --double-db " +
           range (doubleLevel) + "|" + offText + "   the double's level against the dry (default " + defaultText (doubleLevel) +
           ";\n"
           "                           -30 is off)\n"
           "\n"
           "  --seed N                 a different drift (and dither) for each N, 1.." +
           human (maxSeed) +
           ";\n"
           "                           without it, or with 1, the plug-in's own\n"
           "  --state FILE             load a state block saved by --save-state or a host\n"
           "  --save-state FILE        write the state block after the options are applied\n"
           "\n"
           "Files:\n"
           "  --out-dir DIR            write each IN to DIR under its own name (DIR is created)\n"
           "  --format EXT             output format (" +
           soundfile::writableExtensions() +
           "), for -, --out-dir\n"
           "                           or an OUT without an extension\n"
           "  --bits 16|24|32          integer 16 or 24 bits, or 32-bit float (default float;\n"
           "                           FLAC 24, no float); Ogg and Opus take none. Integers are\n"
           "                           dithered (triangular, one step, the same for the same --seed)\n"
           "  --no-dither              round integers to the nearest step instead\n"
           "  --jobs N                 files rendered at once (default: the number of cores)\n"
           "  --pair                   write stereo: dry input left, double right (for\n"
           "                           Vantor Stereo's Pair, panned and balanced, use --stereo)\n"
           "  --channel N              take channel N (1-based) of a multichannel input\n"
           "  --mix                    sum a multichannel input to mono\n"
           "  --block N                block size in samples (default 512)\n"
           "  --drift-log FILE         write the drift delay per block as CSV (time_s,delay_ms,onset)\n"
           "  --quiet                  no progress bar (it is only drawn on a terminal)\n"
           "  --help                   this text\n"
           "  --version                the version\n"
           "\n"
           "Files are never lost: an output that is an input is refused, and an output\n"
           "replaces its old file only when it is whole. A FIFO, a device or - is written\n"
           "as the render goes. Pipes stream in bounded memory: WAV, AIFF, AU, W64, RF64,\n"
           "FLAC, CAF and Ogg in, and MP3, which is held in a temporary file of at most\n"
           "" +
           soundfile::human ((double) soundfile::maxHeldStreamBytes) +
           " bytes; a stream that begins as none of these is refused at its\n"
           "first bytes. WAV, FLAC, Ogg and Opus stream out (W64, AIFF and CAF write\n"
           "their header last, so they pass through a temporary file). A WAV output that\n"
           "would pass 4 GiB is written as RF64; from a stream of unknown length it is\n"
           "refused at 4 GiB. A BWF input's bext (time reference) and iXML chunks are\n"
           "kept in WAV and RF64 outputs.\n"
           "\n"
           "Exit status: 0 rendered, 1 a file could not be rendered, 2 a wrong invocation.\n"
           "\n"
           "Examples:\n"
           "  vantor-render vocal.wav vocal-double.wav\n"
           "  vantor-render guitar.flac guitar-pair.wav --pair --mode 2 --timing-ms 22\n"
           "  vantor-render vocal.wav vocal-trio.wav --stereo --voices trio --width 70 --double-db -6\n"
           "  vantor-render take.wav left.wav --seed 1 && vantor-render take.wav right.wav --seed 2\n"
           "  vantor-render takes/*.wav --out-dir doubled --format flac --jobs 4\n"
           "  sox take.aiff -t wav - | vantor-render - - --bits 16 | aplay\n";
}

// Parses a whole argument as a finite number in the inclusive range lo..hi. strtod would skip
// leading space, so that is refused first. Text left after the number ("12ms" stops at 'm') is
// refused, and so are inf and nan. strtod's other forms, such as "1e3" or hex, are accepted.
double number (const std::string& option, const std::string& text, double lo, double hi)
{
    char* end = nullptr;
    const double v = std::strtod (text.c_str(), &end);
    if (text.empty() || std::isspace ((unsigned char) text[0]) || end == nullptr || *end != '\0' || ! std::isfinite (v))
        fail (2, option + ": not a number: '" + text + "'");
    if (v < lo || v > hi)
        fail (2, option + ": " + text + " is out of range " + human (lo) + " to " + human (hi));
    return v;
}

double wholeNumber (const std::string& option, const std::string& text, double lo, double hi)
{
    const double v = number (option, text, lo, hi);
    // The range is checked first. "2.5" then fails here because its floor is 2, while "1e3" passes
    // as 1000.
    if (v != std::floor (v))
        fail (2, option + ": expected a whole number, got '" + text + "'");
    return v;
}

int cores()
{
    cpu_set_t set;
    // Counts the CPUs in this process's affinity mask and falls back to 1 if the call fails. The
    // max guards against an empty count.
    return sched_getaffinity (0, sizeof set, &set) == 0 ? std::max (1, CPU_COUNT (&set)) : 1;
}

// Which outputs a render writes, once the files are named.
void checkCombination (Options& o, const std::vector<std::string>& positional)
{
    // These checks run after the whole argument list, so options conflict whatever order they were
    // given in.
    if (o.mix && o.channel > 0)
        fail (2, "--mix and --channel exclude each other");
    if (o.stereo && o.pair)
        fail (2, "--pair and --stereo exclude each other: Vantor Stereo's Pair is --voices pair");
    // Indices at or above ParameterModel::count belong to Vantor Stereo, whether they came from
    // --voices, --width, --double-db or --param.
    for (const auto& [index, value] : o.values)
        if (index >= ParameterModel::count && ! o.stereo)
            fail (2, std::string (ParameterModel::ids[index]) + " is Vantor Stereo's: add --stereo");
    if (o.outDir.empty())
    {
        // Without --out-dir there must be exactly one input and one output name.
        if (positional.size() != 2)
            fail (2, "expected IN and OUT, or IN... --out-dir DIR (see --help)");
        o.inputs = { positional[0] };
        o.out = positional[1];
        return;
    }
    if (positional.empty())
        fail (2, "--out-dir: expected at least one IN (see --help)");
    // The standard stream can appear only in the IN OUT form.
    for (const auto& p : positional)
        if (p == soundfile::standardStream)
            fail (2, "--out-dir: standard input cannot be one of many inputs; give IN and OUT");
    // Both outputs describe a single render, so they are refused with many inputs. When both are
    // set, the message names --drift-log.
    if (! o.driftLog.empty() || ! o.stateOut.empty())
        fail (2, std::string (o.driftLog.empty() ? "--save-state" : "--drift-log") + " describes one render; use it with IN and OUT");
    o.inputs = positional;
}
} // namespace

Options parse (const std::vector<std::string>& args)
{
    using namespace ParameterModel;
    Options o;
    std::vector<std::string> positional;
    bool optionsEnded = false;
    for (size_t i = 0; i < args.size(); ++i)
    {
        const auto& a = args[i];
        // Advances i past the value, so the value is never read as an option itself. A value may
        // start with a dash, as in --timing-ms -5. When the option is the last word, it fails with
        // "needs a value".
        auto value = [&]() -> std::string {
            if (i + 1 >= args.size())
                fail (2, a + " needs a value");
            return args[++i];
        };
        // Looked up for every word before the branches below; it is used only when the word is not
        // positional or an earlier option.
        const auto* unit = std::find_if (std::begin (unitOptions), std::end (unitOptions), [&] (const auto& u) { return a == u.name; });

        // After --, every word is positional. The standard stream name is tested before the
        // leading-dash test so it is not taken for an option, and an empty word is positional too.
        if (optionsEnded || a == soundfile::standardStream || a.empty() || a[0] != '-')
            positional.push_back (a);
        else if (a == "--")
            optionsEnded = true;
        else if (a == "--help" || a == "-h")
            fail (0, usageText());
        else if (a == "--version")
            fail (0, std::string ("vantor-render ") + Product::version + "\n");
        else if (unit != std::end (unitOptions))
        {
            const auto v = value();
            // The range is checked in the parameter's units; valueOfUnits then converts the
            // number. Repeated options each append a pair, in the order given.
            const double lo = unitsMin[unit->index], hi = unitsMax[unit->index];
            o.values.push_back ({ unit->index, valueOfUnits (unit->index, unit->whole ? wholeNumber (a, v, lo, hi) : number (a, v, lo, hi)) });
        }
        else if (a == "--phase")
        {
            const auto v = value();
            // Matching is case-sensitive against the lowercased names.
            if (v != phaseName (false) && v != phaseName (true))
                fail (2, "--phase: expected " + phaseName (false) + " or " + phaseName (true) + ", got '" + v + "'");
            o.values.push_back ({ phase, valueOfUnits (phase, v == phaseName (true) ? 1 : 0) });
        }
        else if (a == "--voices")
        {
            const auto v = value();
            if (v != voicesName (false) && v != voicesName (true))
                fail (2, "--voices: expected " + voicesName (false) + " or " + voicesName (true) + ", got '" + v + "'");
            o.values.push_back ({ voices, valueOfUnits (voices, v == voicesName (true) ? 1 : 0) });
        }
        else if (a == "--double-db")
        {
            const auto v = value();
            // The off word stands for the lowest level in the range; any other text must be a
            // number in range.
            const double db = v == offText ? unitsMin[doubleLevel] : number (a, v, unitsMin[doubleLevel], unitsMax[doubleLevel]);
            o.values.push_back ({ doubleLevel, valueOfUnits (doubleLevel, db) });
        }
        else if (a == "--stereo")
            o.stereo = true;
        else if (a == "--param")
        {
            const auto v = value();
            const auto equals = v.find ('=');
            // The id is the text before the first '='. Without an '=' the index is -1 and the
            // option is refused.
            const int index = equals == std::string::npos ? -1 : indexOf (v.substr (0, equals), stereoCount);
            if (index < 0)
                fail (2, "--param: expected ID=VALUE with ID one of " + idList() + ", got '" + v + "'");
            // The value after '=' is raw 0..1 and is stored without unit conversion. The error
            // names the option with its id, such as "--param Mode".
            o.values.push_back ({ index, (float) number ("--param " + v.substr (0, equals), v.substr (equals + 1), 0, 1) });
        }
        else if (a == "--seed")
            o.seed = (uint32_t) wholeNumber (a, value(), 1, maxSeed);
        else if (a == "--state")
            o.stateIn = value();
        else if (a == "--save-state")
            o.stateOut = value();
        else if (a == "--drift-log")
            o.driftLog = value();
        else if (a == "--out-dir")
            o.outDir = value();
        else if (a == "--format")
        {
            // Lowercased first, so "FLAC" and "flac" name the same format.
            o.format = soundfile::lower (value());
            if (soundfile::formatOf (o.format) == nullptr)
                fail (2, "--format: expected one of " + soundfile::writableExtensions() + ", got '" + o.format + "'");
        }
        else if (a == "--bits")
        {
            const auto v = value();
            const auto* d = std::find_if (std::begin (depths), std::end (depths), [&] (int b) { return v == std::to_string (b); });
            if (d == std::end (depths))
                fail (2, "--bits: expected 16, 24 or 32, got '" + v + "'");
            o.bits = *d;
        }
        else if (a == "--no-dither")
            o.rounding = soundfile::Rounding::nearest;
        else if (a == "--jobs")
            o.jobs = (int) wholeNumber (a, value(), 1, 1024);
        else if (a == "--pair")
            o.pair = true;
        else if (a == "--mix")
            o.mix = true;
        else if (a == "--quiet")
            o.quiet = true;
        else if (a == "--block")
            o.block = (int) wholeNumber (a, value(), 1, 1 << 20);
        else if (a == "--channel")
            o.channel = (int) wholeNumber (a, value(), 1, 1024);
        else
            fail (2, "unknown option " + a + " (see --help; -- ends the options)");
    }
    // Runs once every word is read, so the options and the positional names can come in any order.
    checkCombination (o, positional);
    // When --jobs did not set a positive count, the number of usable cores is used.
    o.jobs = o.jobs > 0 ? o.jobs : cores();
    return o;
}
} // namespace render
