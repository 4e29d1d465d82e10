#pragma once

// The parameters, in one place: IDs, defaults, the 0.0001 grid of their
// 0-to-1 values, the musician's units with their conversions both ways, the
// engine settings each value maps to, and the texts hosts and the editor
// show. Vantor has the first four; Vantor Stereo has those and three of its
// own. Plain C++, so the engine, every plug-in binding, the tools and the
// tests ask the same code.

#include <cstdint>
#include <string>

namespace ParameterModel
{
// Vantor's parameters.
constexpr int count = 4;
// Vantor Stereo's: Vantor's four, then Voices, Width and Double.
constexpr int stereoCount = 7;

// Index order; each ID is also the parameter's display name.
enum Index : int
{
    mode = 0,
    timing = 1,
    pitch = 2,
    phase = 3,
    voices = 4,
    width = 5,
    doubleLevel = 6
};

constexpr const char* ids[stereoCount] = { "Mode", "Timing", "Pitch", "Phase", "Voices", "Width", "Double" };
// Double's default is the grid point nearest 0 dB, which plays 0 dB.
constexpr float defaults[stereoCount] = { 1.0f, 0.2f, 0.4f, 1.0f, 0.0f, 1.0f, 0.8333f };

// How a host should offer each parameter: a continuous control, a choice of
// whole units (Mode's four voicings), or an off/on switch (Phase). The stored
// value stays on the 0-to-1 grid whatever the kind, so a saved 0.5 still
// plays Mode 2.
enum class Kind
{
    continuous,
    steps,
    toggle
};
constexpr Kind kinds[stereoCount] = { Kind::steps, Kind::continuous, Kind::continuous, Kind::toggle, Kind::steps, Kind::continuous, Kind::continuous };

// Values live on a grid of 0.0001 in single precision, snapped the way the
// plug-in framework snaps a ranged parameter.
constexpr float gridStep = 0.0001f;

// The index of an ID among the first `within` (letter case counts), or -1.
int indexOf (const std::string& id, int within = count);

// A 0-to-1 value clamped and snapped to the grid, exactly as the framework's
// parameter stores it. NaN stays NaN.
float snap (float value);

// ---- Engine settings (what Controller::applyParameter applies) ----------
// The voicing 1..4 of a Mode value; saturates for values far outside 0..1.
int32_t modeOf (float value);
// The Timing delay in ms added to the drift centre.
float timingMsOf (float value);
// The drift depth factor of a Pitch value.
float driftScaleOf (float value);
// Whether a Phase value inverts the double (NaN inverts).
bool invertOf (float value);
// Whether a Voices value is the Trio (the dry take and two doubles) rather
// than the Pair.
bool trioOf (float value);
// Width, 0 to 1: how far the voices stand from the centre.
float widthOf (float value);
// The Double level in dB, to the tenth (what a text shows is what plays);
// the lowest value, the bottom of the range (-30), is off: -infinity. The
// least level that sounds is -29.9 dB.
double doubleDbOf (float value);
// The double's gain against the dry: exactly 1 at 0 dB, 0 when off.
float doubleGainOf (float value);

// ---- Musician's units --------------------------------------------------
// Mode 1..4; Timing 10..40 ms, the whole delay of the double behind the dry
// track (the drift centre of 10 ms plus the added delay); Pitch 0..10 cent;
// Phase 0 Normal, 1 Inverted; Voices 0 Pair, 1 Trio; Width 0..100 %; Double
// -30..6 dB, its lowest setting off. Every door a setting comes through (host
// text, LV2 port, the renderer's options, the editor's labels) turns units
// into values and back here, so one setting is one value everywhere.
constexpr double driftCentreMs = 10;
constexpr double unitsMin[stereoCount] = { 1, driftCentreMs, 0, 0, 0, 0, -30 };
constexpr double unitsMax[stereoCount] = { 4, driftCentreMs + 30, 10, 1, 1, 100, 6 };

// The number of steps between the ends for a stepped kind (3 for Mode, 1 for
// Phase), 0 for a continuous one; a host shows one more choice than steps.
int stepCount (int index);
// A setting in units as a host of stepped parameters sends it: a stepped
// kind takes the whole part (1.76 is Mode 1, 0.1 is Normal), as CLAP's
// stepped parameters require; a continuous one is left as it is.
double wholeUnits (int index, double units);

// The parameter value, on the grid, of a setting in units; units outside the
// range give its end. Phase: above 0 is Inverted, as a boolean control
// reads. NaN gives NaN, which every caller ignores.
float valueOfUnits (int index, double units);
// What a value sets the engine to, in units.
double unitsOf (int index, float value);
// The same setting written with the fewest decimals that still lead back to
// the value's grid point (Timing 16, not the 15.99999952 the grid value
// reads back as): what hosts are told, so that a setting a host keeps as
// short text (Qtractor keeps six digits) comes back as the same value.
double shortestUnits (int index, float value);
// A parameter's default as hosts, the LV2 description and the renderer's
// help state it: its shortest units.
double defaultUnits (int index);

// ---- Texts ---------------------------------------------------------------
// What the engine runs, to the nearest whole unit: "1".."4", "10 ms".."40 ms",
// "0 cent".."10 cent", "Normal"/"Inverted", "Pair"/"Trio", "0 %".."100 %";
// Double to the tenth of a dB it plays, "off", "-29.9 dB".."6.0 dB".
std::string valueText (int index, float value);
// The value that shows a text: the number it starts with, in units (a unit
// after it is optional), or for Phase its name. A text that starts with no
// number ("nan" among them) gives 0, as a stored value does; "inf" is a
// number, taken as the end of the range.
float valueOfText (int index, const std::string& text);
// A text a user typed, read strictly: the value it names, or false for a
// text that names none, so that a typo changes nothing. A number (in units,
// a unit after it optional) must be finite; for a stepped kind it must be
// one of its whole units; Phase takes its names as well. Continuous
// settings beyond the range give its end.
bool parseText (int index, const std::string& text, float& value);
// The Phase, Voices and lowest Double texts, as the renderer's options spell
// them too.
constexpr const char* phaseTexts[2] = { "Normal", "Inverted" };
constexpr const char* voicesTexts[2] = { "Pair", "Trio" };
constexpr const char* offText = "off";

// The number a text starts with, after blanks: digits with an optional sign,
// point and exponent, or "inf"/"infinity"; nothing for any other text.
bool leadingNumber (const std::string& text, double& number);
} // namespace ParameterModel
