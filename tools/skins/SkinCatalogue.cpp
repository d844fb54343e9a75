/*
 * Keeps the one list of skin images and turns its entries into pixels on demand. The list is built
 * at the first call of images() and does not change afterwards, so find() can hand out pointers
 * into it and strip() can use those addresses as the keys of its cache. loader() joins the two for
 * the canvas drawing, which asks for images by archive and name. Captions are placed from a
 * canvas's controls, and text boxes gather in a separate list that painters fill while they draw.
 */
#include "tools/skins/SkinCatalogue.h"

#include "tools/skins/SkinArt.h"
#include "tools/skins/SkinDrawing.h"
#include "tools/skins/SkinSheets.h"

#include <map>
#include <memory>

namespace SkinCatalogue
{

const std::vector<SkinImage>& images()
{
    static const std::vector<SkinImage> list = []
    {
        std::vector<SkinImage> all;
        SkinArt::addCommons(all);
        SkinArt::addAmps(all);
        SkinArt::addPedals(all);
        return all;
    }();
    return list;
}

std::vector<std::string> archives()
{
    // Only neighbours are compared, so an archive whose entries were split up would be listed
    // twice.
    std::vector<std::string> names;
    for (const SkinImage& image : images())
        if (names.empty() || names.back() != image.archive)
            names.push_back(image.archive);
    return names;
}

const SkinImage* find(std::string_view archive, std::string_view name)
{
    for (const SkinImage& image : images())
        if (image.archive == archive && image.name == name)
            return &image;
    return nullptr;
}

const juce::Image& strip(const SkinImage& image)
{
    // Pass an element of images(), not a copy: a copy has another address and would be drawn
    // again.
    static std::map<const SkinImage*, juce::Image> drawn;
    auto found = drawn.find(&image);
    if (found != drawn.end())
        return found->second;
    juce::Image result(juce::Image::ARGB, image.frameWidth, image.frameHeight * image.frames, true,
                       juce::SoftwareImageType());
    for (int frame = 0; frame < image.frames; ++frame)
    {
        // A new Graphics per frame keeps origins and clips from adding up; the clip stops glows
        // and shadows at the frame's edge.
        juce::Graphics g(result);
        g.setOrigin({0, frame * image.frameHeight});
        g.reduceClipRegion(0, 0, image.frameWidth, image.frameHeight);
        image.paint(g, frame);
    }
    return drawn.emplace(&image, result).first->second;
}

float knobValue(int frame, int frames)
{
    // Frame 5 of 11 gives 0.5; a single frame gives 0 instead of dividing by zero.
    return frames > 1 ? static_cast<float>(frame) / static_cast<float>(frames - 1) : 0.0f;
}

std::vector<Caption> captions(const PanelLayouts::Canvas& canvas)
{
    std::vector<Caption> out;
    for (const PanelLayouts::Control& control : canvas.controls)
    {
        if (control.caption.empty())
            continue;
        const juce::String words(control.caption.data(), control.caption.size());
        const auto x = static_cast<float>(control.x), y = static_cast<float>(control.captionY);
        if (words.contains("/"))
        {
            const SkinImage* image = find(control.archive, control.image);
            // A 120 px frame at scale 0.5 gives half = 30, so the words sit 24 px either side of
            // x; 30 also stands in when the image is not found.
            const float half = image != nullptr ? 0.5f * control.scale * static_cast<float>(image->frameWidth) : 30.0f;
            out.push_back({words.upToFirstOccurrenceOf("/", false, false), {x - 0.8f * half, y}});
            out.push_back({words.fromFirstOccurrenceOf("/", false, false), {x + 0.8f * half, y}});
        }
        else
            out.push_back({words, {x, y}});
    }
    return out;
}

void printCaptions(juce::Graphics& g, const PanelLayouts::Canvas& canvas, const CaptionStyle& style)
{
    for (const Caption& caption : captions(canvas))
    {
        if (!style.shade.isTransparent())
            SkinDrawing::text(g, caption.words, caption.centre.translated(0.0f, 1.0f), style.font, style.shade,
                              style.tracking);
        SkinDrawing::text(g, caption.words, caption.centre, style.font, style.colour, style.tracking);
    }
}

SkinSheets::Loader loader()
{
    return [](std::string_view archive, std::string_view name)
    {
        const SkinImage* image = find(archive, name);
        return image != nullptr ? strip(*image) : juce::Image();
    };
}

juce::Image composed(const PanelLayouts::Canvas& canvas, bool on)
{
    juce::Image out(juce::Image::ARGB, canvas.width, canvas.height, true, juce::SoftwareImageType());
    juce::Graphics g(out);
    SkinSheets::drawCanvas(g, canvas, {}, loader(), on, true, false);
    return out;
}

namespace
{
std::vector<std::pair<std::string, juce::Rectangle<float>>>& textList()
{
    static std::vector<std::pair<std::string, juce::Rectangle<float>>> list;
    return list;
}
} // namespace

void registerText(std::string_view canvas, juce::Rectangle<float> ink)
{
    // The name is copied, as the view may not outlive the call; nothing removes repeats.
    textList().emplace_back(std::string(canvas), ink);
}

const std::vector<std::pair<std::string, juce::Rectangle<float>>>& registeredText()
{
    return textList();
}

} // namespace SkinCatalogue
