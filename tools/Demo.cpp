// vantor-demo plot IN DOUBLE CSV OUT.svg: the demo's picture of the input,
// the double and the drift over time, as SVG. Plain C++ over the renderer's
// sound files, like vantor-demo-phrase, so the whole demo builds nothing of
// the framework; any browser shows the picture.

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "SoundFile.h"

namespace
{
// The left margin of 90 leaves room for the millisecond labels, which are right-aligned at x 80.
// Each panel is then 1480 wide, one waveform column per pixel.
constexpr int width = 1600, height = 900;
constexpr double left = 90, right = width - 30;

struct Box
{
    double x, y, w, h;
};
// The panels are stacked at y 50, 320 and 590, and each 50-pixel gap above a panel holds that
// panel's title.
constexpr Box top { left, 50, right - left, 220 }, middle { left, 320, right - left, 220 }, bottom { left, 590, right - left, 260 };

// The first channel of a file, whole.
std::vector<float> firstChannel (const std::string& path, double& rate)
{
    soundfile::Reader in (path);
    rate = in.sampleRate();
    // At least one channel, so the stride below is never zero.
    const int channels = std::max (1, in.channels());
    std::vector<float> frames ((size_t) channels * 4096), mono;
    // Takes values at a stride of `channels`, which is the first value of each interleaved frame,
    // for as many frames as read reports, until it reports none.
    for (int64_t got; (got = in.read (frames.data(), 4096)) > 0;)
        for (int64_t i = 0; i < got; ++i)
            mono.push_back (frames[(size_t) (i * channels)]);
    return mono;
}

std::string number (double v)
{
    char text[32];
    std::snprintf (text, sizeof text, "%.1f", v);
    return text;
}

// One column per pixel, from its lowest sample to its highest.
std::string waveform (const std::vector<float>& x, const Box& area, const char* colour)
{
    std::string d;
    const auto n = (int64_t) x.size();
    const int columns = (int) area.w;
    const double mid = area.y + area.h / 2, half = area.h / 2;
    for (int c = 0; c < columns && n > 0; ++c)
    {
        // Column c covers samples [n·c/columns, n·(c+1)/columns), widened to at least one sample
        // and capped at n. Six seconds at 44.1 kHz over 1480 columns gives about 179 samples each.
        // With only 100 samples, column 15 gets s0 = 1 and s1 = max(2, 1) = 2, repeating a sample
        // rather than leaving a gap.
        const int64_t s0 = n * c / columns, s1 = std::min (n, std::max (s0 + 1, n * (c + 1) / columns));
        const auto [lo, hi] = std::minmax_element (x.begin() + s0, x.begin() + s1);
        // Draws a vertical stroke on the pixel's centre line, from the highest value to the
        // lowest; the extra pixel keeps a flat column visible.
        d += "M" + number (area.x + c + 0.5) + " " + number (mid - *hi * half) + "V" + number (mid - *lo * half + 1.0);
    }
    return "<path d=\"" + d + "\" stroke=\"" + colour + "\" stroke-width=\"1\"/>\n";
}

std::string text (double x, double y, const std::string& s, int size, const char* anchor = "start")
{
    return "<text x=\"" + number (x) + "\" y=\"" + number (y) + "\" font-size=\"" + std::to_string (size) + "\" text-anchor=\"" + anchor + "\">" + s +
           "</text>\n";
}

int plot (const std::string& in, const std::string& doubled, const std::string& csvPath, const std::string& outPath)
{
    double rate = 44100.0, doubleRate = 44100.0;
    const auto dry = firstChannel (in, rate), wet = firstChannel (doubled, doubleRate);
    if (dry.empty() || wet.empty())
    {
        std::fprintf (stderr, "vantor-demo: no audio to plot\n");
        return 1;
    }

    // The drift log: time (s), delay (ms), whether an onset was accepted.
    std::ifstream csv (csvPath);
    std::vector<std::pair<double, double>> delay;
    std::vector<double> onsets;
    std::string line;
    // The first line is a header and is skipped.
    std::getline (csv, line);
    while (std::getline (csv, line))
    {
        double t = 0, ms = 0;
        int onset = 0;
        // Lines that do not parse are skipped.
        if (std::sscanf (line.c_str(), "%lf,%lf,%d", &t, &ms, &onset) != 3)
            continue;
        delay.emplace_back (t, ms);
        if (onset == 1)
            onsets.push_back (t);
    }

    const double seconds = (double) dry.size() / rate;
    // Times map across the dry file's length, and the drift times share that scale. The double's
    // waveform instead spreads over the full width by its own length. Depths map 0 ms to the
    // bottom panel's lower edge and 22 ms to its top, so 20 ms lands at 850 − 236.4 = 613.6.
    const auto xFor = [&] (double t) { return left + t / seconds * (right - left); };
    // The drift's range is 2 to 20 ms.
    const auto yFor = [&] (double ms) { return bottom.y + bottom.h - ms / 22.0 * bottom.h; };

    std::ostringstream svg;
    svg << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << width << "\" height=\"" << height << "\" viewBox=\"0 0 " << width << " " << height
        << "\" font-family=\"sans-serif\">\n";
    svg << "<rect width=\"100%\" height=\"100%\" fill=\"#1e2428\"/>\n";
    for (const auto& b : { top, middle, bottom })
        svg << "<rect x=\"" << number (b.x) << "\" y=\"" << number (b.y) << "\" width=\"" << number (b.w) << "\" height=\"" << number (b.h)
            << "\" fill=\"#2a3238\"/>\n";
    svg << "<g fill=\"#ffffff\" fill-opacity=\"0.85\">\n"
        << text (left, 40, "Input (dry)", 18) << text (left, 310, "Vantor double", 18) << text (left, 580, "Drift delay (ms); accepted onsets marked", 18)
        << "</g>\n";
    svg << waveform (dry, top, "#c8ccce") << waveform (wet, middle, "#67a3ce");

    svg << "<g fill=\"#ffffff\" fill-opacity=\"0.6\">\n";
    for (const double ms : { 2.0, 10.0, 20.0 })
        svg << "<line x1=\"" << number (bottom.x) << "\" x2=\"" << number (bottom.x + bottom.w) << "\" y1=\"" << number (yFor (ms)) << "\" y2=\""
            << number (yFor (ms)) << "\" stroke=\"#ffffff\" stroke-opacity=\"0.15\"/>\n"
            << text (80, yFor (ms) + 5, std::to_string ((int) ms) + " ms", 14, "end");
    // One label for each whole second, up to the last full one.
    for (int s = 0; s <= (int) seconds; ++s)
        svg << text (xFor (s), bottom.y + bottom.h + 24, std::to_string (s) + " s", 14, "middle");
    svg << "</g>\n";

    // Onset markers run through all three panels.
    for (const double t : onsets)
        svg << "<line class=\"onset\" x1=\"" << number (xFor (t)) << "\" x2=\"" << number (xFor (t)) << "\" y1=\"" << number (top.y) << "\" y2=\""
            << number (bottom.y + bottom.h) << "\" stroke=\"#e0a040\" stroke-opacity=\"0.8\"/>\n";

    svg << "<polyline class=\"drift\" fill=\"none\" stroke=\"#74d2a0\" stroke-width=\"2.5\" points=\"";
    for (size_t i = 0; i < delay.size(); ++i)
        svg << (i == 0 ? "" : " ") << number (xFor (delay[i].first)) << "," << number (yFor (delay[i].second));
    svg << "\"/>\n</svg>\n";

    std::ofstream out (outPath, std::ios::binary | std::ios::trunc);
    out << svg.str();
    out.flush();
    // Checked after the flush, so a failed write is reported.
    if (! out)
    {
        std::fprintf (stderr, "vantor-demo: cannot write %s\n", outPath.c_str());
        return 1;
    }
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    // Only the plot command exists; file errors end with status 1 and bad usage with status 2.
    if (argc == 6 && std::string (argv[1]) == "plot")
    {
        try
        {
            return plot (argv[2], argv[3], argv[4], argv[5]);
        }
        catch (const soundfile::Error& e)
        {
            std::fprintf (stderr, "vantor-demo: %s\n", e.what());
            return 1;
        }
    }
    std::fprintf (stderr, "usage: vantor-demo plot IN DOUBLE CSV OUT.svg\n");
    return 2;
}
