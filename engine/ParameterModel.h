#pragma once

// The four parameters, in one place: IDs, defaults, the 0.0001 grid of their
// 0-to-1 values, the musician's units with their conversions both ways, the
// engine settings each value maps to, and the texts hosts and the editor
// show. Plain C++, so the engine, every plug-in binding, the tools and the
// tests ask the same code.

#include <cstdint>
#include <string>

namespace ParameterModel
{
constexpr int count = 4;

// Index order; each ID is also the parameter's display name.
enum Index : int
{
    mode = 0,
    timing = 1,
    pitch = 2,
    phase = 3
};

constexpr const char* ids[count] = { "Mode", "Timing", "Pitch", "Phase" };
constexpr float defaults[count] = { 1.0f, 0.2f, 0.4f, 1.0f };

// Values live on a grid of 0.0001 in single precision, snapped the way the
// plug-in framework snaps a ranged parameter.
constexpr float gridStep = 0.0001f;

// The index of an ID (letter case counts), or -1.
int indexOf (const std::string& id);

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

// ---- Musician's units --------------------------------------------------
// Mode 1..4, Timing 0..30 ms added delay, Pitch 0..10 cent, Phase off/on.
// Each gives the unsnapped 0-to-1 value; snap() puts it on the grid, where
// the engine setting reads back as the unit value for every whole unit.
constexpr double modeMin = 1, modeMax = 4;
constexpr double timingMsMax = 30, pitchCentsMax = 10;
// The Timing text and the README speak of the whole delay behind the dry
// track: the drift centre of 10 ms plus the added delay.
constexpr double driftCentreMs = 10;

float valueOfMode (double voicing);
float valueOfTimingMs (double addedMs);
float valueOfPitchCents (double cents);
float valueOfPhase (bool inverted);

// The same by index, for bindings whose controls speak units (LV2's ports):
// each parameter's range in its units (Phase 0 Normal, 1 Inverted), the
// unsnapped 0-to-1 value of a unit value (Phase: above 0 is Inverted, as
// a boolean control reads), and the unit value a 0-to-1 value sets.
constexpr double unitsMin[count] = { modeMin, 0, 0, 0 };
constexpr double unitsMax[count] = { modeMax, timingMsMax, pitchCentsMax, 1 };
float valueOfUnits (int index, double units);
double unitsOf (int index, float value);

// ---- Texts ---------------------------------------------------------------
// "1".."4", "10 ms".."40 ms", "0 cent".."10 cent", "Normal"/"Inverted".
std::string valueText (int index, float value);
// The Phase texts, as the renderer's options spell them too.
constexpr const char* phaseTexts[2] = { "Normal", "Inverted" };
} // namespace ParameterModel
