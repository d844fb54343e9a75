// The picture of the work: a contact sheet of every image in the committed archives (each knob
// at 0, 0.5 and 1, each switch in both states), every skin at full size, and the editor's pages
// put together from the placement tables, saved under build/artefacts/skins to be looked at.

#include "tests/skins/SkinExpectations.h"

#include "tools/skins/SkinSheets.h"

#include <gtest/gtest.h>

namespace
{

bool save(const juce::Image& image, const juce::File& file)
{
    file.deleteFile();
    juce::FileOutputStream out(file);
    return image.isValid() && out.openedOk() && juce::PNGImageFormat().writeImageToStream(image, out);
}

TEST(SkinContactSheet, IsSavedWithEveryImageOfTheArchives)
{
    const juce::File folder(PYRANE_ARTEFACTS_DIR);
    ASSERT_TRUE(folder.createDirectory());
    int missing = 0;
    const SkinSheets::Loader load = [&missing](std::string_view archive, std::string_view name)
    {
        const juce::Image image = SkinExpectations::committed(archive, name);
        missing += image.isValid() ? 0 : 1;
        return image;
    };
    std::vector<SkinSheets::Listed> listed;
    for (const SkinExpectations::Expected& e : SkinExpectations::all())
        listed.push_back({std::string(e.archive), std::string(e.name), e.frames});

    EXPECT_TRUE(save(SkinSheets::contactSheet(listed, load), folder.getChildFile("skins-contact-sheet.png")));
    EXPECT_TRUE(save(SkinSheets::skinSheet(load), folder.getChildFile("skins-full-size.png")));
    for (const std::string& page : SkinSheets::pageNames())
        for (bool on : {false, true})
            EXPECT_TRUE(save(SkinSheets::page(page, load, on),
                             folder.getChildFile("skins-page-" + page + (on ? "-on" : "") + ".png")))
                << page;
    EXPECT_EQ(missing, 0) << "images asked for and not found in the archives";
}

} // namespace
