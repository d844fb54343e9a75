#include "tests/support/WindowCapture.h"

#include "tests/support/MessagePump.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace PyraneTest
{

juce::Image captureWindow(juce::Component& component)
{
    juce::ComponentPeer* peer = component.getPeer();
    if (peer == nullptr)
        return {};
    peer->performAnyPendingRepaintsNow();
    // JUCE's connection hands the pixels to the server on its own schedule.
    pumpMessages(100);
    ::Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return {};
    juce::Image image;
    const auto window = reinterpret_cast<::Window>(peer->getNativeHandle());
    XWindowAttributes attributes{};
    XImage* pixels = nullptr;
    if (XGetWindowAttributes(display, window, &attributes) != 0 && attributes.width > 0 && attributes.height > 0)
        pixels = XGetImage(display, window, 0, 0, static_cast<unsigned>(attributes.width),
                           static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (pixels != nullptr)
    {
        image = juce::Image(juce::Image::RGB, attributes.width, attributes.height, false);
        const juce::Image::BitmapData out(image, juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < attributes.height; ++y)
            for (int x = 0; x < attributes.width; ++x)
                out.setPixelColour(x, y,
                                   juce::Colour(static_cast<juce::uint32>(XGetPixel(pixels, x, y)) | 0xff000000u));
        XDestroyImage(pixels);
    }
    XCloseDisplay(display);
    return image;
}

} // namespace PyraneTest
