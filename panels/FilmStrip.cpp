/*
 * Turns a position into a frame number, then draws that frame or tests its pixels; both scale the
 * frame to the component's size, so they agree when given the same frame and sizes.
 */
#include "panels/FilmStrip.h"

#include <algorithm>

int FilmStrip::frameFor(double position, int frames, bool reversed)
{
    if (frames <= 0)
        return 0;
    // With 10 frames, 0.5 gives frame 5, or 4 when reversed; 1.0 gives 10 and is clamped to 9.
    const int frame = std::clamp(static_cast<int>(static_cast<double>(frames) * position), 0, frames - 1);
    return reversed ? frames - 1 - frame : frame;
}

void FilmStrip::drawFrame(juce::Graphics& g, const juce::Image& strip, int frameWidth, int frameHeight, int frame,
                          int width, int height)
{
    if (!strip.isValid() || frameWidth <= 0 || frameHeight <= 0)
        return;
    g.setImageResamplingQuality(juce::Graphics::mediumResamplingQuality);
    g.drawImage(strip, 0, 0, width, height, 0, frame * frameHeight, frameWidth, frameHeight);
}

bool FilmStrip::isOpaqueAt(const juce::Image& strip, int frameWidth, int frameHeight, int frame, int width, int height,
                           int x, int y)
{
    if (!strip.isValid() || width <= 0 || height <= 0)
        return false;
    // Scales back from component to strip: with a 50 pixel frame shown 100 wide, x 80 reads column
    // 40.
    const int px = static_cast<int>(static_cast<float>(frameWidth) / static_cast<float>(width) * static_cast<float>(x));
    const int py = frame * frameHeight + static_cast<int>(static_cast<float>(frameHeight) / static_cast<float>(height) *
                                                          static_cast<float>(y));
    return px >= 0 && px < strip.getWidth() && py >= 0 && py < strip.getHeight() &&
           strip.getPixelAt(px, py).getAlpha() > 0;
}
