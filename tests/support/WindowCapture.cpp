// JUCE's own X connection, to know when the server has taken what JUCE drew.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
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
    pumpMessages(50);
    // JUCE holds a repaint back while the server has not yet taken its last picture of the window,
    // which on a loaded machine can outlast any fixed wait: wait for the server, paint, and wait for
    // the server to have taken that too.
    juce::XWindowSystem* system = juce::XWindowSystem::getInstance();
    const auto serverHasTakenItAll = [&] { return system->getNumPaintsPendingForWindow(window) == 0; };
    pumpMessagesUntil(serverHasTakenItAll);
    if (juce::ComponentPeer::isValidPeer(peer))
        peer->performAnyPendingRepaintsNow();
    pumpMessagesUntil(serverHasTakenItAll);
    {
        const juce::XWindowSystemUtilities::ScopedXLock lock;
        XSync(system->getDisplay(), False);
    }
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
