// Every control's image, placed at its centre and scale, stays inside its canvas and clear of
// every other control shown with it, on its own canvas and across the canvases that one page of
// the editor puts together (a view, the footer over it, the toolbar).

#include "tests/skins/SkinExpectations.h"

#include "panels/PanelLayouts.h"
#include "tools/skins/SkinGeometry.h"

#include <gtest/gtest.h>

namespace PanelLayouts
{
// Test names and messages show the canvas, not its bytes.
inline void PrintTo(const Canvas& canvas, std::ostream* out)
{
    *out << canvas.name;
}
} // namespace PanelLayouts

namespace
{

using PanelLayouts::Canvas;
using PanelLayouts::Control;

struct Placed
{
    const Canvas* canvas;
    const Control* control;
    SkinGeometry::Footprint print;
};

std::vector<Placed> place(const Canvas& canvas, juce::Point<float> origin = {})
{
    std::vector<Placed> out;
    for (const Control& control : canvas.controls)
    {
        const juce::Image strip =
            control.image.empty() ? juce::Image() : SkinExpectations::committed(control.archive, control.image);
        out.push_back({&canvas, &control, SkinGeometry::footprint(control, strip, origin)});
    }
    return out;
}

std::string describe(const Placed& p)
{
    return std::string(p.canvas->name) + " " + p.print.label + " at " + std::to_string(p.control->x) + ", " +
           std::to_string(p.control->y);
}

// Controls that JUCE draws may lie over each other (that is the controls' own business); an
// image may lie over nothing.
bool checked(const Placed& a, const Placed& b)
{
    const bool aImage = !a.control->image.empty(), bImage = !b.control->image.empty();
    if (!aImage && !bImage)
        return false;
    return a.canvas != b.canvas || !SkinGeometry::exempt(*a.control, *b.control);
}

void expectClear(const std::vector<Placed>& all)
{
    for (std::size_t i = 0; i < all.size(); ++i)
        for (std::size_t j = i + 1; j < all.size(); ++j)
            if (checked(all[i], all[j]) && !all[i].control->overlay && !all[j].control->overlay)
            {
                EXPECT_FALSE(SkinGeometry::overlap(all[i].print, all[j].print))
                    << describe(all[i]) << " overlaps " << describe(all[j]);
            }
}

class CanvasLayout : public ::testing::TestWithParam<Canvas>
{
};

TEST_P(CanvasLayout, EveryImageIsThereInsideItsCanvasAndClearOfTheOthers)
{
    const Canvas& canvas = GetParam();
    const juce::Rectangle<float> whole(0.0f, 0.0f, static_cast<float>(canvas.width), static_cast<float>(canvas.height));
    if (!canvas.skin.empty())
    {
        EXPECT_TRUE(SkinExpectations::committed(canvas.archive, canvas.skin).isValid()) << canvas.skin;
    }
    const std::vector<Placed> all = place(canvas);
    for (const Placed& p : all)
    {
        if (p.control->image.empty())
            continue;
        const SkinExpectations::Expected* expected = SkinExpectations::find(p.control->archive, p.control->image);
        ASSERT_NE(expected, nullptr) << describe(p) << ": no such image in " << p.control->archive;
        EXPECT_EQ(p.control->frames, expected->frames) << describe(p);
        EXPECT_TRUE(SkinExpectations::committed(p.control->archive, p.control->image).isValid()) << describe(p);
        EXPECT_TRUE(whole.contains(p.print.bounds)) << describe(p) << " leaves its canvas";
    }
    expectClear(all);
}

std::string canvasName(const ::testing::TestParamInfo<Canvas>& info)
{
    std::string name(info.param.name);
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(EveryCanvas, CanvasLayout, ::testing::ValuesIn(PanelLayouts::canvases), canvasName);

// One page of the editor: its view's canvases where the view puts them, a footer and the toolbar.
struct Page
{
    std::string name;
    std::vector<std::pair<std::string_view, juce::Point<float>>> canvases;
};

std::vector<Page> pages()
{
    std::vector<Page> out;
    for (std::string_view footer : {"Footer", "Mixer Footer"})
    {
        for (std::string_view amp : {"Amp1", "Amp2", "Amp3"})
            out.push_back(
                {std::string(amp) + " with " + std::string(footer), {{amp, {}}, {footer, {}}, {"Toolbar", {}}}});
        out.push_back(
            {"CabinetView with " + std::string(footer), {{"CabinetView", {}}, {footer, {}}, {"Toolbar", {}}}});
        for (const auto& trio :
             {std::array<std::string_view, 3>{"Overdrive View", "Malvorn View", "Routing Pedal View"},
              std::array<std::string_view, 3>{"Delay Pedal", "Reverb View", "Lofi View"}})
        {
            Page page{std::string(trio[0]) + " page with " + std::string(footer), {{footer, {}}, {"Toolbar", {}}}};
            for (std::size_t i = 0; i < trio.size(); ++i)
                page.canvases.push_back(
                    {trio[i],
                     {static_cast<float>(PanelLayouts::pedalPanelCentresX[i] - PanelLayouts::pedalSize / 2),
                      static_cast<float>(PanelLayouts::pedalPanelCentreY - PanelLayouts::pedalSize / 2)}});
            out.push_back(page);
        }
    }
    return out;
}

TEST(PageLayout, TheCanvasesOfEveryPageLeaveEachOthersImagesClear)
{
    for (const Page& page : pages())
    {
        SCOPED_TRACE(page.name);
        std::vector<Placed> all;
        for (const auto& [name, origin] : page.canvases)
        {
            const Canvas* canvas = PanelLayouts::findCanvas(name);
            ASSERT_NE(canvas, nullptr) << name;
            const std::vector<Placed> placed = place(*canvas, origin);
            all.insert(all.end(), placed.begin(), placed.end());
        }
        // Within one canvas the canvas test has looked already; here only pairs across canvases.
        for (std::size_t i = 0; i < all.size(); ++i)
            for (std::size_t j = i + 1; j < all.size(); ++j)
                if (all[i].canvas != all[j].canvas && checked(all[i], all[j]) && !all[i].control->overlay &&
                    !all[j].control->overlay)
                {
                    EXPECT_FALSE(SkinGeometry::overlap(all[i].print, all[j].print))
                        << describe(all[i]) << " overlaps " << describe(all[j]);
                }
    }
}

TEST(PageLayout, TheModelGuidesLeaveTheRowTitleClear)
{
    // A model row is 1500 x 154; its guide is drawn at the row's height, aligned left, and the
    // title label begins at 945 - 1125 / 2.
    constexpr float rowHeight = 154.0f, titleLeft = 945.0f - 1125.0f / 2.0f;
    for (const char* archive : {"Amp 1", "Amp 2", "Amp 3"})
    {
        const juce::Image guide = SkinExpectations::committed(archive, std::string("Amp") + archive[4] + "Guide.png");
        ASSERT_TRUE(guide.isValid()) << archive;
        const float shownWidth =
            rowHeight * static_cast<float>(guide.getWidth()) / static_cast<float>(guide.getHeight());
        EXPECT_LT(shownWidth, titleLeft) << archive;
    }
}

} // namespace
