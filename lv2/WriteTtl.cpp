// vantor-lv2-ttl BUNDLE_DIR BINARY UI_BINARY VERSION
// Writes the LV2 bundle's description: manifest.ttl, vantor.ttl (the plug-in
// and its ports) and presets.ttl (the "Default" preset), all from the
// parameter model and Ports.h, so the description and the binary cannot
// disagree. Run by the build after the binary is linked.

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "ParameterModel.h"
#include "Ports.h"

namespace
{
namespace pm = ParameterModel;

// Every file written starts with these prefixes, so any prefix used anywhere in the four texts is
// declared before its first use, as Turtle requires.
const char* const prefixes = "@prefix doap:  <http://usefulinc.com/ns/doap#> .\n"
                             "@prefix foaf:  <http://xmlns.com/foaf/0.1/> .\n"
                             "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
                             "@prefix pg:    <http://lv2plug.in/ns/ext/port-groups#> .\n"
                             "@prefix pset:  <http://lv2plug.in/ns/ext/presets#> .\n"
                             "@prefix rdf:   <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
                             "@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .\n"
                             "@prefix opts:  <http://lv2plug.in/ns/ext/options#> .\n"
                             "@prefix ui:    <http://lv2plug.in/ns/extensions/ui#> .\n"
                             "@prefix units: <http://lv2plug.in/ns/extensions/units#> .\n"
                             "@prefix urid:  <http://lv2plug.in/ns/ext/urid#> .\n\n";

// A Turtle number: whole values as integers, others as decimals.
std::string number (double v)
{
    char text[64];
    // A whole value prints with no point and anything else with nine significant digits. For
    // example, -12.0 gives "-12" and 2.5 gives "2.5". The same function writes port defaults,
    // bounds, scale points and preset values, so they all print alike.
    if (v == std::trunc (v))
        std::snprintf (text, sizeof text, "%.0f", v);
    else
        std::snprintf (text, sizeof text, "%.9g", v);
    return text;
}

// Wraps s in double quotes, escaping only quote and backslash; for example, a"b becomes "a\"b".
// Every other character, newline included, passes unchanged.
std::string quoted (const std::string& s)
{
    std::string out = "\"";
    for (const char c : s)
        out += (c == '"' || c == '\\') ? std::string ("\\") + c : std::string (1, c);
    return out + "\"";
}

// One anonymous scale-point node, three tabs deep on its own line. Callers join several with " ,"
// after an lv2:scalePoint predicate.
std::string scalePoint (double value, const std::string& label) { return "\n\t\t\t[ rdfs:label " + quoted (label) + " ; rdf:value " + number (value) + " ]"; }

// Builds the input control port for model parameter i at LV2 index firstControl + i. Both plug-ins
// call it, so a parameter shared by Vantor and Vantor Stereo gets the same symbol, name, range,
// default and texts in each.
std::string controlPort (int i, uint32_t firstControl)
{
    std::ostringstream t;
    t << "\t[\n\t\ta lv2:InputPort , lv2:ControlPort ;\n"
      << "\t\tlv2:index " << firstControl + (uint32_t) i << " ;\n"
      << "\t\tlv2:symbol " << quoted (pm::ids[i]) << " ;\n"
      << "\t\tlv2:name " << quoted (pm::ids[i]) << " ;\n"
      << "\t\tlv2:default " << number (pm::defaultUnits (i)) << " ;\n"
      << "\t\tlv2:minimum " << number (pm::unitsMin[i]) << " ;\n"
      << "\t\tlv2:maximum " << number (pm::unitsMax[i]);
    // A stepped control is offered as its whole units with their texts; a
    // switch as a toggle.
    if (pm::kinds[i] != pm::Kind::continuous)
    {
        // A steps parameter becomes an integer enumeration, and any other non-continuous kind is a
        // toggle.
        t << (pm::kinds[i] == pm::Kind::steps ? " ;\n\t\tlv2:portProperty lv2:integer , lv2:enumeration" : " ;\n\t\tlv2:portProperty lv2:toggled")
          << " ;\n\t\tlv2:scalePoint";
        // One scale point for each whole unit from min to max inclusive, with the bounds truncated
        // to int; min 1 and max 4 give four points, with commas after all but the last. Each label
        // is the model's text for the value that unit maps to.
        const int first = (int) pm::unitsMin[i], last = (int) pm::unitsMax[i];
        for (int u = first; u <= last; ++u)
            t << scalePoint (u, pm::valueText (i, pm::valueOfUnits (i, u))) << (u < last ? " ," : "");
    }
    else if (i == pm::timing)
        t << " ;\n\t\tunits:unit units:ms ;\n\t\trdfs:comment \"Delay of the double behind the dry track, in ms\"";
    else if (i == pm::pitch)
        t << " ;\n\t\tunits:unit units:cent ;\n\t\trdfs:comment \"Depth of the pitch drift, in cents\"";
    else if (i == pm::width)
        t << " ;\n\t\tunits:unit units:pc ;\n\t\trdfs:comment \"How far apart the voices stand\"";
    else if (i == pm::doubleLevel)
        t << " ;\n\t\tunits:unit units:db ;\n\t\trdfs:comment \"The double's level against the dry take\" ;\n\t\tlv2:scalePoint"
          << scalePoint (pm::unitsMin[i], pm::offText);
    // The node always ends with a comma because the caller appends the latency port after the
    // controls; that port closes the lv2:port list.
    t << "\n\t] ,\n";
    return t.str();
}

// The file is truncated, and binary mode writes "\n" unchanged on every platform. The stream is
// checked after close, so a failed final flush still counts as a failure; it is reported on stderr
// and false is returned.
bool write (const std::string& path, const std::string& text)
{
    std::ofstream out (path, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (! out)
        std::fprintf (stderr, "vantor-lv2-ttl: cannot write %s\n", path.c_str());
    return (bool) out;
}
// An editor, embedded in the host's window.
std::string uiDescription (const std::string& ui)
{
    // The UI's subject and its closing " ." are given in full. It is appended after the plug-in's
    // node, which the latency port already closed.
    return ui + "\n\ta ui:X11UI ;\n\tlv2:requiredFeature ui:parent , ui:idleInterface ;\n" + "\tlv2:optionalFeature ui:resize , urid:map , opts:options ;\n" +
           "\tlv2:extensionData ui:idleInterface , ui:resize ;\n\topts:supportedOption ui:scaleFactor .\n";
}
} // namespace

// Exit status is 2 for wrong usage, 1 if any file could not be written, and 0 otherwise.
int main (int argc, char** argv)
{
    if (argc != 5)
    {
        std::fprintf (stderr, "usage: vantor-lv2-ttl BUNDLE_DIR BINARY UI_BINARY VERSION\n");
        return 2;
    }
    const std::string dir = argv[1], binary = argv[2], uiBinary = argv[3], version = argv[4];
    // Each URI is wrapped in angle brackets to make a Turtle IRI. The preset's IRI is Vantor's
    // with a #default fragment, and it must match in manifest.ttl and presets.ttl.
    const std::string plugin = std::string ("<") + Lv2Ports::uri + ">";
    const std::string ui = std::string ("<") + Lv2Ports::uiUri + ">";
    const std::string preset = std::string ("<") + Lv2Ports::uri + "#default>";
    const std::string stereo = std::string ("<") + Lv2Ports::Stereo::uri + ">";
    const std::string stereoUi = std::string ("<") + Lv2Ports::Stereo::uiUri + ">";

    // LV2's minor and micro versions are the project's; its major is not one.
    int major = 0, minor = 0, micro = 0;
    // Parts that are missing or unreadable stay 0: "1.4" gives minor 4 and micro 0. The major
    // number is read but never written.
    std::sscanf (version.c_str(), "%d.%d.%d", &major, &minor, &micro);

    // The manifest names both plug-ins, both UIs and the preset, each pointing through
    // rdfs:seeAlso to the file that describes it. Both plug-ins name the same BINARY and both UIs
    // the same UI_BINARY, written as given, relative to the bundle.
    const std::string manifest = std::string (prefixes) + plugin + "\n\ta lv2:Plugin ;\n\tlv2:binary <" + binary + "> ;\n\trdfs:seeAlso <vantor.ttl> .\n\n" +
                                 ui + "\n\ta ui:X11UI ;\n\tui:binary <" + uiBinary + "> ;\n\trdfs:seeAlso <vantor.ttl> .\n\n" + preset +
                                 "\n\ta pset:Preset ;\n\tlv2:appliesTo " + plugin + " ;\n\trdfs:seeAlso <presets.ttl> .\n\n" + stereo +
                                 "\n\ta lv2:Plugin ;\n\tlv2:binary <" + binary + "> ;\n\trdfs:seeAlso <vantor-stereo.ttl> .\n\n" + stereoUi +
                                 "\n\ta ui:X11UI ;\n\tui:binary <" + uiBinary + "> ;\n\trdfs:seeAlso <vantor-stereo.ttl> .\n";

    // The port groups are named as fragments of the plug-in's own URI, so they cannot collide with
    // Vantor Stereo's groups.
    const std::string inputGroup = std::string ("<") + Lv2Ports::uri + "#input>", outputGroup = std::string ("<") + Lv2Ports::uri + "#output>";
    std::ostringstream ttl;
    ttl << prefixes << inputGroup << "\n\ta pg:InputGroup , pg:MonoGroup ;\n\tlv2:symbol \"input\" ;\n\tlv2:name \"Input\" .\n\n"
        << outputGroup << "\n\ta pg:OutputGroup , pg:MonoGroup ;\n\tlv2:symbol \"output\" ;\n\tlv2:name \"Output\" .\n\n"
        << plugin << "\n\ta lv2:Plugin , lv2:DelayPlugin , doap:Project ;\n"
        << "\tdoap:name \"" << Product::name << "\" ;\n"
        << "\trdfs:comment \"" << Product::description << ": a drifting short delay and an all-pass cascade make a track's double\" ;\n"
        << "\tdoap:maintainer [\n\t\tfoaf:name \"" << Product::maker << "\" ;\n\t\tfoaf:homepage <" << Product::makerUrl << ">\n\t] ;\n"
        << "\tlv2:minorVersion " << minor << " ;\n\tlv2:microVersion " << micro << " ;\n"
        << "\tlv2:optionalFeature lv2:hardRTCapable ;\n"
        << "\tui:ui " << ui
        << " ;\n"
        // One mono bus each way, as hosts that map ports to buses expect.
        << "\tpg:mainInput " << inputGroup << " ;\n\tpg:mainOutput " << outputGroup << " ;\n"
        << "\tlv2:port [\n\t\ta lv2:AudioPort , lv2:InputPort ;\n\t\tlv2:index " << Lv2Ports::audioIn
        << " ;\n\t\tlv2:symbol \"in\" ;\n\t\tlv2:name \"Input\" ;\n\t\tpg:group " << inputGroup
        << " ;\n\t\tlv2:designation pg:center\n\t] , [\n\t\ta lv2:AudioPort , lv2:OutputPort ;\n\t\tlv2:index " << Lv2Ports::audioOut
        << " ;\n\t\tlv2:symbol \"out\" ;\n\t\tlv2:name \"Output\" ;\n\t\tpg:group " << outputGroup << " ;\n\t\tlv2:designation pg:center\n\t] ,\n";
    // All pm::count parameters in model order take indices firstControl onward; these must be the
    // indices the binary's port connection uses from Ports.h.
    for (int i = 0; i < pm::count; ++i)
        ttl << controlPort (i, Lv2Ports::firstControl);
    // The latency output's declared range is 0 to 0. Its " ." closes the plug-in's subject, which
    // uiDescription relies on.
    ttl << "\t[\n\t\ta lv2:OutputPort , lv2:ControlPort ;\n\t\tlv2:index " << Lv2Ports::latency
        << " ;\n\t\tlv2:symbol \"latency\" ;\n\t\tlv2:name \"Latency\" ;\n"
        << "\t\tlv2:designation lv2:latency ;\n\t\tlv2:portProperty lv2:reportsLatency , lv2:integer ;\n"
        << "\t\tlv2:minimum 0 ;\n\t\tlv2:maximum 0 ;\n\t\tunits:unit units:frame\n\t] .\n\n";
    // The editor, embedded in the host's window; it reaches the plug-in
    // through the ports alone.
    ttl << uiDescription (ui);

    std::ostringstream presets;
    // The preset gives each parameter, by symbol, the same number() of defaultUnits as its port's
    // lv2:default, so loading it changes nothing. The last entry ends with " ." instead of a
    // comma.
    presets << prefixes << preset << "\n\ta pset:Preset ;\n\tlv2:appliesTo " << plugin << " ;\n\trdfs:label \"" << Product::programName << "\" ;\n\tlv2:port";
    for (int i = 0; i < pm::count; ++i)
        presets << " [\n\t\tlv2:symbol " << quoted (pm::ids[i]) << " ;\n\t\tpset:value " << number (pm::defaultUnits (i)) << "\n\t]"
                << (i + 1 < pm::count ? " ," : " .\n");

    // Vantor Stereo: one mono input, a stereo pair out, its seven controls.
    const std::string stereoInput = std::string ("<") + Lv2Ports::Stereo::uri + "#input>",
                      stereoOutput = std::string ("<") + Lv2Ports::Stereo::uri + "#output>";
    // Vantor Stereo repeats Vantor's layout with a stereo output group, two output audio ports
    // (left and right) and its own indices from Ports.h.
    std::ostringstream s;
    s << prefixes << stereoInput << "\n\ta pg:InputGroup , pg:MonoGroup ;\n\tlv2:symbol \"input\" ;\n\tlv2:name \"Input\" .\n\n"
      << stereoOutput << "\n\ta pg:OutputGroup , pg:StereoGroup ;\n\tlv2:symbol \"output\" ;\n\tlv2:name \"Output\" .\n\n"
      << stereo << "\n\ta lv2:Plugin , lv2:DelayPlugin , doap:Project ;\n"
      << "\tdoap:name \"" << Product::Stereo::name << "\" ;\n"
      << "\trdfs:comment \"" << Product::Stereo::description << ": the dry take and its double (or two) across the stereo field\" ;\n"
      << "\tdoap:maintainer [\n\t\tfoaf:name \"" << Product::maker << "\" ;\n\t\tfoaf:homepage <" << Product::makerUrl << ">\n\t] ;\n"
      << "\tlv2:minorVersion " << minor << " ;\n\tlv2:microVersion " << micro << " ;\n"
      << "\tlv2:optionalFeature lv2:hardRTCapable ;\n"
      << "\tui:ui " << stereoUi << " ;\n"
      << "\tpg:mainInput " << stereoInput << " ;\n\tpg:mainOutput " << stereoOutput << " ;\n"
      << "\tlv2:port [\n\t\ta lv2:AudioPort , lv2:InputPort ;\n\t\tlv2:index " << Lv2Ports::Stereo::audioIn
      << " ;\n\t\tlv2:symbol \"in\" ;\n\t\tlv2:name \"Input\" ;\n\t\tpg:group " << stereoInput << " ;\n\t\tlv2:designation pg:center\n\t] , [\n"
      << "\t\ta lv2:AudioPort , lv2:OutputPort ;\n\t\tlv2:index " << Lv2Ports::Stereo::left
      << " ;\n\t\tlv2:symbol \"out_left\" ;\n\t\tlv2:name \"Left\" ;\n\t\tpg:group " << stereoOutput << " ;\n\t\tlv2:designation pg:left\n\t] , [\n"
      << "\t\ta lv2:AudioPort , lv2:OutputPort ;\n\t\tlv2:index " << Lv2Ports::Stereo::right
      << " ;\n\t\tlv2:symbol \"out_right\" ;\n\t\tlv2:name \"Right\" ;\n\t\tpg:group " << stereoOutput << " ;\n\t\tlv2:designation pg:right\n\t] ,\n";
    // Only the model's first stereoCount parameters are written, numbered from Vantor Stereo's own
    // firstControl.
    for (int i = 0; i < pm::stereoCount; ++i)
        s << controlPort (i, Lv2Ports::Stereo::firstControl);
    s << "\t[\n\t\ta lv2:OutputPort , lv2:ControlPort ;\n\t\tlv2:index " << Lv2Ports::Stereo::latency
      << " ;\n\t\tlv2:symbol \"latency\" ;\n\t\tlv2:name \"Latency\" ;\n"
      << "\t\tlv2:designation lv2:latency ;\n\t\tlv2:portProperty lv2:reportsLatency , lv2:integer ;\n"
      << "\t\tlv2:minimum 0 ;\n\t\tlv2:maximum 0 ;\n\t\tunits:unit units:frame\n\t] .\n\n"
      << uiDescription (stereoUi);

    // The && chain stops at the first failed write, so the files after it are not written in that
    // run.
    const bool ok = write (dir + "/manifest.ttl", manifest) && write (dir + "/vantor.ttl", ttl.str()) && write (dir + "/presets.ttl", presets.str()) &&
                    write (dir + "/vantor-stereo.ttl", s.str());
    return ok ? 0 : 1;
}
