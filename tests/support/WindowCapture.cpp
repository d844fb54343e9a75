#include "tests/support/WindowCapture.h"

#include "tests/support/MessagePump.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace PyraneTest
{

namespace
{

// An area of a window of the server's, or an invalid image when the server gives no pixels.
juce::Image readPixels(::Display* display, ::Window window, juce::Rectangle<int> area)
{
    if (area.isEmpty())
        return {};
    XImage* pixels = XGetImage(display, window, area.getX(), area.getY(), static_cast<unsigned>(area.getWidth()),
                               static_cast<unsigned>(area.getHeight()), AllPlanes, ZPixmap);
    if (pixels == nullptr)
        return {};
    juce::Image image(juce::Image::RGB, area.getWidth(), area.getHeight(), false);
    const juce::Image::BitmapData out(image, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < area.getHeight(); ++y)
        for (int x = 0; x < area.getWidth(); ++x)
            out.setPixelColour(x, y, juce::Colour(static_cast<juce::uint32>(XGetPixel(pixels, x, y)) | 0xff000000u));
    XDestroyImage(pixels);
    return image;
}

} // namespace

juce::Image captureWindow(juce::Component& component)
{
    juce::ComponentPeer* peer = component.getPeer();
    if (peer == nullptr)
        return {};
    // Taken now: the component may go while the messages run.
    const auto window = reinterpret_cast<::Window>(peer->getNativeHandle());
    peer->performAnyPendingRepaintsNow();
    // JUCE's connection hands the pixels to the server on its own schedule.
    pumpMessages(100);
    ::Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return {};
    juce::Image image;
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display, window, &attributes) != 0)
        image = readPixels(display, window, {attributes.width, attributes.height});
    XCloseDisplay(display);
    return image;
}

juce::Image captureScreen(juce::Rectangle<int> area)
{
    pumpMessages(100);
    ::Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return {};
    const juce::Image image = readPixels(display, DefaultRootWindow(display), area);
    XCloseDisplay(display);
    return image;
}

} // namespace PyraneTest
