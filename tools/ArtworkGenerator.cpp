// Renders an editor's background picture (four times its face's base space,
// EditorLayout) with JUCE's software renderer and the embedded fonts, and
// writes it as PNG. Everything is deterministic, so the same build writes
// the same bytes on every run.
//
//   vantor-artwork vantor|stereo OUT.png

#include <BinaryData.h>
#include <juce_graphics/juce_graphics.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "EditorLayout.h"

namespace
{
// Layout coordinates are base units, and multiplying by 4 turns them into pixels, so a 20-unit cap
// height is 80 pixels. Widths given directly in pixels, like the shadow spread and the highlight
// stroke, are not scaled.
constexpr int scale = 4;

// Builds the font from one of the two embedded faces, so the picture does not depend on installed
// fonts. The height arrives in base units and is scaled here, and the kerning is a fraction of
// that height.
juce::Font font (bool semiBold, float baseHeight, float kerning)
{
    auto face = semiBold ? juce::Typeface::createSystemTypefaceFor (BinaryData::OpenSansSemiBold_ttf, (size_t) BinaryData::OpenSansSemiBold_ttfSize)
                         : juce::Typeface::createSystemTypefaceFor (BinaryData::OpenSansRegular_ttf, (size_t) BinaryData::OpenSansRegular_ttfSize);
    return juce::Font (face).withHeight (baseHeight * scale).withExtraKerningFactor (kerning);
}

// Text whose capitals span [capTop, capBottom] in base units, centred on x.
void drawCaps (juce::Graphics& g, const juce::String& text, float centreX, float capTop, float capBottom, bool semiBold, float kerning, juce::Colour colour)
{
    // Open Sans capitals are 0.714 of the font height.
    const float capHeight = (capBottom - capTop);
    // For the title, capitals from 29 to 49 give a cap height of 20, so the font height is 20 /
    // 0.714 ≈ 28.0 base units, or 112 pixels.
    const auto f = font (semiBold, capHeight / 0.714f, kerning);
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (f, text, 0.0f, 0.0f);
    // Extra kerning also trails the last letter; leave it out of the centring.
    const auto bounds = glyphs.getBoundingBox (0, -1, true);
    const float x = centreX * scale - bounds.getCentreX();
    const float baseline = capBottom * scale;
    g.setColour (colour);
    // The line was laid out at the origin, so this shift both centres the box on centreX and
    // carries the zero baseline down to capBottom, where the capitals' feet rest.
    glyphs.moveRangeOfGlyphs (0, -1, x, baseline);
    glyphs.draw (g);
}

// A brushed, barely visible grain: value noise smoothed along x.
void drawGround (juce::Image& image)
{
    const int width = image.getWidth(), height = image.getHeight();
    juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
    // A fixed seed and an xorshift step make the grain identical on every run; each draw keeps the
    // low 16 bits and maps them to [-0.5, 0.5].
    uint32_t state = 0x9e3779b9u;
    auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return (float) (state & 0xffff) / 65535.0f - 0.5f;
    };

    std::vector<float> row ((size_t) width);
    for (int y = 0; y < height; ++y)
    {
        for (auto& v : row)
            v = next();
        // Restarting at zero on each row, with a one-pole filter along x, streaks the noise
        // horizontally. Rows are independent, so there is no vertical smoothing.
        float smooth = 0.0f;
        const float t = (float) y / (float) (height - 1);
        for (int x = 0; x < width; ++x)
        {
            smooth = smooth * 0.85f + row[(size_t) x] * 0.15f;
            // The vignette is 1 at the horizontal centre and falls to 0.95 at both side edges,
            // where |x / width − 0.5| · 2 reaches 1.
            const float vignette = 1.0f - 0.05f * std::pow (std::abs ((float) x / width - 0.5f) * 2.0f, 2.0f);
            const float grain = smooth * 5.0f;
            auto channel = [&] (float top, float bottom) {
                // Blends the top colour into the bottom one by t, scales by the vignette, adds
                // grain and rounds into 0..255. The grain is at most ±2.5 levels, since the
                // smoothed noise stays within ±0.5. For example, red at the middle row's centre is
                // 60 + (54 − 60) · 0.5 = 57 before grain.
                return (juce::uint8) juce::jlimit (0.0f, 255.0f, std::round ((top + (bottom - top) * t) * vignette + grain));
            };
            pixels.setPixelColour (x, y, juce::Colour (channel (60.0f, 54.0f), channel (73.0f, 65.0f), channel (80.0f, 71.0f)));
        }
    }
}

void drawLogo (juce::Graphics& g, const EditorLayout::Face& face)
{
    // The mark: two interlocking rings, one offset from the other, for the
    // dry track and its double.
    const float rise = (float) (face.height - EditorLayout::logoRise);
    // The rings have an 11-unit radius and their centres sit 3.5 units either side of logoX, 7
    // units apart, so they overlap; the second ring is drawn at 55% alpha.
    const float cx = (float) EditorLayout::logoX * scale, cy = rise * scale, r = 11.0f * scale;
    const auto light = juce::Colour (0xffd8dbdd);
    g.setColour (light);
    g.drawEllipse (cx - r - 3.5f * scale, cy - r, 2 * r, 2 * r, 2.2f * scale);
    g.setColour (light.withAlpha (0.55f));
    g.drawEllipse (cx - r + 3.5f * scale, cy - r, 2 * r, 2 * r, 2.2f * scale);

    const float textX = 60.0f;
    // Unlike drawCaps, this lays the text out left-aligned from textX, with its baseline at
    // capBottom and the same 0.714 cap ratio.
    auto drawLeft = [&] (const juce::String& text, float capTop, float capBottom, bool semiBold, float kerning, juce::Colour c) {
        const auto f = font (semiBold, (capBottom - capTop) / 0.714f, kerning);
        juce::GlyphArrangement glyphs;
        glyphs.addLineOfText (f, text, textX * scale, capBottom * scale);
        g.setColour (c);
        glyphs.draw (g);
    };
    // The upper word's capitals are 9 units tall and end 2 units above the rings' centre line; the
    // lower word's are 7 units tall and start 3 units below it.
    drawLeft ("QUILLFEN", rise - 11.0f, rise - 2.0f, true, 0.22f, light);
    drawLeft ("AUDIO", rise + 3.0f, rise + 10.0f, false, 0.42f, light.withAlpha (0.7f));
}
} // namespace

int main (int argc, char** argv)
{
    struct Named
    {
        const char* name;
        const EditorLayout::Face& face;
    };
    const Named faces[] = { { "vantor", EditorLayout::vantor }, { "stereo", EditorLayout::stereo } };
    const EditorLayout::Face* face = nullptr;
    // A face is chosen only with exactly two arguments and a known name; anything else leaves it
    // null and ends with exit status 2.
    for (const auto& f : faces)
        if (argc == 3 && std::strcmp (argv[1], f.name) == 0)
            face = &f.face;
    if (face == nullptr)
    {
        std::fprintf (stderr, "usage: vantor-artwork vantor|stereo OUT.png\n");
        return 2;
    }
    const char* const path = argv[2];
    const int width = face->width * scale, height = face->height * scale;

    juce::Image image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    drawGround (image);

    {
        juce::Graphics g (image);

        const auto panelBox = face->panel;
        const float centre = (float) panelBox.x + (float) panelBox.width / 2.0f;
        drawCaps (g, face->title, centre, 29.0f, 49.0f, true, 0.32f, juce::Colour (225, 227, 228));

        // The panel, with a soft shadow under it and a faint top highlight.
        const juce::Rectangle<float> panel ((float) panelBox.x * scale, (float) panelBox.y * scale, (float) panelBox.width * scale,
                                            (float) panelBox.height * scale);
        const float corner = 16.0f * scale;
        // Twelve translucent layers are offset 3 units down and widened by 2 to 24 pixels. Where
        // all of them overlap, the black builds to about 1 − 0.982^12 ≈ 0.20 alpha, thinning
        // outward to 0.018 at the outer rim.
        for (int i = 12; i >= 1; --i)
        {
            g.setColour (juce::Colours::black.withAlpha (0.018f));
            g.fillRoundedRectangle (panel.translated (0.0f, 3.0f * scale).expanded ((float) i * 2.0f), corner + (float) i * 2.0f);
        }
        g.setColour (juce::Colour (204, 207, 209));
        g.fillRoundedRectangle (panel, corner);
        g.setColour (juce::Colours::white.withAlpha (0.35f));
        g.drawRoundedRectangle (panel.reduced (1.5f), corner - 1.5f, 3.0f);

        const auto captionColour = juce::Colour (91, 92, 92);
        // Each control's caption, centred under it.
        const auto centreOf = [] (EditorLayout::Box b) { return (float) (b.x + b.width / 2); };
        const auto caption = [&] (const juce::String& text, EditorLayout::Box b, int top) {
            drawCaps (g, text, centreOf (b), (float) (top + EditorLayout::captionTop), (float) (top + EditorLayout::captionBottom), true, 0.3f, captionColour);
        };
        // Each knob is captioned with its parameter's id in capitals, placed relative to the
        // knob's top. Switch captions are placed relative to a point switchDrop above the switch
        // box.
        for (const auto& k : *face)
            caption (juce::String (ParameterModel::ids[k.parameter]).toUpperCase(), k.knob, k.knob.y);
        for (int k = 0; k < face->switchCount; ++k)
            caption (face->switches[k].caption, face->switches[k].box, face->switches[k].box.y - EditorLayout::switchDrop);

        drawLogo (g, *face);
    }

    // Opaque everywhere, whatever anti-aliasing left at the edges.
    {
        juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readWrite);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                pixels.setPixelColour (x, y, pixels.getPixelColour (x, y).withAlpha ((juce::uint8) 255));
    }

    const juce::File out (juce::File::getCurrentWorkingDirectory().getChildFile (path));
    // JUCE's FileOutputStream appends to an existing file, so any old file is removed first and
    // the image is written from the start.
    out.deleteFile();
    juce::FileOutputStream stream (out);
    juce::PNGImageFormat png;
    if (! stream.openedOk() || ! png.writeImageToStream (image, stream))
    {
        std::fprintf (stderr, "vantor-artwork: cannot write %s\n", path);
        return 1;
    }
    stream.flush();
    return stream.getStatus().wasOk() ? 0 : 1;
}
