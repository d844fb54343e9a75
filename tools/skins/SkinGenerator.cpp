// pyrane_skins: draws the editor's skin images and writes them as the image archives
// ("Commons.rsc", "Amp 1.rsc", ...), or checks that the committed archives are what it draws today.
//
//   pyrane_skins write <folder>   writes the archives
//   pyrane_skins check <folder>   exit status 0 when the archives hold the same entries, the same
//                                 image sizes and the same pixels (each channel within 2 of 255,
//                                 at most 0.1 % of an image's pixels beyond that)
//   pyrane_skins sheet <folder>   writes the contact sheets and the editor's pages as PNG files
//
// Every command first checks the placements: every placed image drawn, with its frames, and
// clear of every word printed on the skins (the sheets are drawn all the same, to look at).

#include "tools/skins/SkinArchive.h"
#include "tools/skins/SkinCatalogue.h"
#include "tools/skins/SkinDrawing.h"
#include "tools/skins/SkinGeometry.h"
#include "tools/skins/SkinSheets.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{

using SkinCatalogue::SkinImage;

// Entries follow the catalogue's order, and `check` compares names in that same order, so
// reordering the catalogue makes an already written archive count as different. An archive name
// that no image carries gives an empty list.
std::vector<SkinArchive::Entry> encodedArchive(const std::string& archive)
{
    std::vector<SkinArchive::Entry> entries;
    for (const SkinImage& image : SkinCatalogue::images())
        if (image.archive == archive)
            entries.push_back({image.name, SkinArchive::encodePng(SkinCatalogue::strip(image), image.reduceColours)});
    return entries;
}

// The folder as given, relative to the working folder or absolute.
juce::File folderOf(const std::string& folder)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile(juce::String(folder));
}

// Both `write` and `check` take their paths from here, so the file that is checked is the one that
// was written. "Amp 1" becomes "Amp 1.rsc" inside the folder.
std::string archivePath(const std::string& folder, const std::string& archive)
{
    return folderOf(folder).getChildFile(juce::String(archive) + ".rsc").getFullPathName().toStdString();
}

// Controls inside their canvas and clear of the words printed for the others.
int checkPlacements()
{
    // Counts every fault and prints a line for each instead of stopping at the first, so one run
    // lists all that has to be moved. For each canvas it gathers the footprints of the controls,
    // then the rectangles of the words, and then tests words against controls, canvas edge and
    // other words.
    int faults = 0;
    const auto& text = SkinCatalogue::registeredText();
    for (const PanelLayouts::Canvas& canvas : PanelLayouts::canvases)
    {
        // Each footprint keeps a pointer to its control, because the overlap test below needs the
        // `overlay` flag. The pointers refer to the canvas's own controls, which outlive this
        // list.
        std::vector<std::pair<const PanelLayouts::Control*, SkinGeometry::Footprint>> prints;
        for (const PanelLayouts::Control& control : canvas.controls)
        {
            // A control may have an empty image name: that is no fault, and its footprint is then
            // worked out with a null image. Only a name that the catalogue doesn't know is
            // reported.
            const SkinImage* image = SkinCatalogue::find(control.archive, control.image);
            if (!control.image.empty() && image == nullptr)
            {
                std::printf("%s: no image %s in %s\n", std::string(canvas.name).c_str(),
                            std::string(control.image).c_str(), std::string(control.archive).c_str());
                ++faults;
                continue;
            }
            const juce::Image strip = image != nullptr ? SkinCatalogue::strip(*image) : juce::Image();
            // A wrong frame count is reported, but the control still gets its footprint, so
            // overlaps with words are found in the same run.
            if (image != nullptr && image->frames != control.frames)
            {
                std::printf("%s: %s has %d frames, placed with %d\n", std::string(canvas.name).c_str(),
                            image->name.c_str(), image->frames, control.frames);
                ++faults;
            }
            prints.emplace_back(&control, SkinGeometry::footprint(control, strip));
        }
        // Two kinds of words end up here: captions, measured with the font and tracking of the
        // canvas's style, and the ink registered while the skins were drawn. The second kind is
        // labelled just "printed words", so a message about it doesn't quote the text.
        std::vector<SkinGeometry::Footprint> words;
        const SkinCatalogue::CaptionStyle& style = SkinCatalogue::captionStyle(canvas.name);
        for (const SkinCatalogue::Caption& caption : SkinCatalogue::captions(canvas))
            words.push_back(SkinGeometry::rectangle(
                caption.words.toStdString(),
                SkinDrawing::textBounds(caption.words, caption.centre, style.font, style.tracking)));
        for (const auto& [name, ink] : text)
            if (name == canvas.name)
                words.push_back(SkinGeometry::rectangle("printed words", ink));
        for (const SkinGeometry::Footprint& w : words)
        {
            // Controls marked `overlay` may lie on words; for the others any overlap is a fault.
            // One word lying on two controls counts twice.
            for (const auto& [control, print] : prints)
                if (!control->overlay && SkinGeometry::overlap(w, print))
                {
                    std::printf("%s: the words \"%s\" lie on %s\n", std::string(canvas.name).c_str(), w.label.c_str(),
                                print.label.c_str());
                    ++faults;
                }
            // Words may reach exactly to the canvas edge; they fail once any part of their bounds
            // passes it.
            if (!juce::Rectangle<float>(0.0f, 0.0f, static_cast<float>(canvas.width), static_cast<float>(canvas.height))
                     .contains(w.bounds))
            {
                std::printf("%s: the words \"%s\" leave the canvas\n", std::string(canvas.name).c_str(),
                            w.label.c_str());
                ++faults;
            }
        }
        // Words keep a little air between them, so neighbouring captions never read as one.
        constexpr float air = 3.0f;
        // Both rectangles grow by `air` on each side, so two words need a gap of 6 pixels, not 3,
        // in at least one direction. If one ends at x = 100 and the next on the same line starts
        // at 105, they become 103 and 102 and are reported; starting at 106 passes. `j` starts
        // after `i`, so each pair is tested once.
        for (std::size_t i = 0; i < words.size(); ++i)
            for (std::size_t j = i + 1; j < words.size(); ++j)
                if (words[i].bounds.expanded(air).intersects(words[j].bounds.expanded(air)))
                {
                    std::printf("%s: the words \"%s\" and \"%s\" touch\n", std::string(canvas.name).c_str(),
                                words[i].label.c_str(), words[j].label.c_str());
                    ++faults;
                }
    }
    return faults;
}

// Returns the exit status. It stops at the first archive that can't be written, and those written
// before it stay replaced.
int write(const std::string& folder)
{
    folderOf(folder).createDirectory();
    for (const std::string& archive : SkinCatalogue::archives())
    {
        const std::vector<std::uint8_t> zip = SkinArchive::writeZip(encodedArchive(archive));
        const juce::File file(archivePath(folder, archive));
        if (!file.replaceWithData(zip.data(), zip.size()))
        {
            std::printf("cannot write %s\n", file.getFullPathName().toRawUTF8());
            return 1;
        }
        std::printf("%s: %zu bytes\n", file.getFileName().toRawUTF8(), zip.size());
    }
    return 0;
}

// `worstChannel` is a step on the 0 to 255 scale; `shareBeyond` is a fraction from 0 to 1,
// multiplied by 100 only when printed.
struct Difference
{
    int worstChannel = 0;
    double shareBeyond = 0.0;
};

// Both images must have the same size, since the loops run over the first one's pixels and read
// the second at the same coordinates. `check` skips pairs of different size before calling this.
Difference compare(const juce::Image& a, const juce::Image& b)
{
    // Converting both to ARGB gives them the same pixel layout, whatever format the decoder
    // returned. The converted images are named because the bitmap views below read their pixels.
    const juce::Image x = a.convertedToFormat(juce::Image::ARGB), y = b.convertedToFormat(juce::Image::ARGB);
    const juce::Image::BitmapData da(x, juce::Image::BitmapData::readOnly), db(y, juce::Image::BitmapData::readOnly);
    Difference d;
    long beyond = 0;
    for (int row = 0; row < x.getHeight(); ++row)
        for (int column = 0; column < x.getWidth(); ++column)
        {
            const juce::Colour p = da.getPixelColour(column, row), q = db.getPixelColour(column, row);
            // Compared as drawn (premultiplied), so invisible colour under zero alpha never counts.
            const juce::PixelARGB pp = p.getPixelARGB(), qq = q.getPixelARGB();
            // A pixel is judged by its worst channel, alpha included: differences of 1, 0, 3 and 2
            // give 3, which counts as beyond, while a largest difference of 2 doesn't.
            const int channel =
                std::max({std::abs(pp.getAlpha() - qq.getAlpha()), std::abs(pp.getRed() - qq.getRed()),
                          std::abs(pp.getGreen() - qq.getGreen()), std::abs(pp.getBlue() - qq.getBlue())});
            d.worstChannel = std::max(d.worstChannel, channel);
            if (channel > 2)
                ++beyond;
        }
    // The width becomes a double before the multiplication, so a large image can't overflow an
    // int, and the divisor never falls below 1.
    d.shareBeyond = static_cast<double>(beyond) / std::max(1.0, static_cast<double>(x.getWidth()) * x.getHeight());
    return d;
}

// Returns the number of faults and goes on after each, so a damaged archive doesn't hide
// differences in the next ones.
int check(const std::string& folder)
{
    int faults = 0;
    std::string worstName;
    Difference worst;
    for (const std::string& archive : SkinCatalogue::archives())
    {
        std::vector<SkinArchive::Entry> committed;
        if (!SkinArchive::readZip(archivePath(folder, archive), committed))
        {
            std::printf("%s.rsc: missing or damaged\n", archive.c_str());
            ++faults;
            continue;
        }
        // Holds pointers into the catalogue's list, which therefore has to stay in place while the
        // archive is compared.
        std::vector<const SkinImage*> drawn;
        for (const SkinImage& image : SkinCatalogue::images())
            if (image.archive == archive)
                drawn.push_back(&image);
        // Joining the names in order makes a changed order a difference too: "a b " is not "b a ".
        // The loop below depends on this, as it pairs committed and drawn images by index.
        std::string namesCommitted, namesDrawn;
        for (const auto& entry : committed)
            namesCommitted += entry.name + " ";
        for (const SkinImage* image : drawn)
            namesDrawn += image->name + " ";
        if (namesCommitted != namesDrawn)
        {
            std::printf("%s.rsc: entries differ\n  committed: %s\n  drawn:     %s\n", archive.c_str(),
                        namesCommitted.c_str(), namesDrawn.c_str());
            ++faults;
            continue;
        }
        for (std::size_t i = 0; i < drawn.size(); ++i)
        {
            const juce::Image old = SkinArchive::decode(committed[i].bytes);
            // The fresh drawing is encoded and decoded like the committed one, so whatever the
            // colour reduction changes is present on both sides and isn't taken for a difference.
            const juce::Image now =
                SkinArchive::decode(SkinArchive::encodePng(SkinCatalogue::strip(*drawn[i]), drawn[i]->reduceColours));
            const std::string name = archive + "/" + drawn[i]->name;
            if (old.getBounds() != now.getBounds())
            {
                std::printf("%s: %d x %d committed, %d x %d drawn\n", name.c_str(), old.getWidth(), old.getHeight(),
                            now.getWidth(), now.getHeight());
                ++faults;
                continue;
            }
            const Difference d = compare(old, now);
            // The limit is a fraction: in an image of 100 x 100 pixels, 10 pixels beyond pass and
            // 11 fail. How far those pixels are off plays no part.
            if (d.shareBeyond > 0.001)
            {
                std::printf("%s: %.3f %% of pixels differ by more than 2 (at most %d)\n", name.c_str(),
                            100.0 * d.shareBeyond, d.worstChannel);
                ++faults;
            }
            // The empty name lets the first compared image in even when it matches exactly. After
            // that the larger share wins, and equal shares are settled by the larger channel
            // difference. Images within the limit take part too.
            if (worstName.empty() || d.shareBeyond > worst.shareBeyond ||
                (d.shareBeyond == worst.shareBeyond && d.worstChannel > worst.worstChannel))
            {
                worst = d;
                worstName = name;
            }
        }
    }
    if (!worstName.empty())
        std::printf("worst image: %s, %.4f %% of pixels beyond 2, largest channel difference %d\n", worstName.c_str(),
                    100.0 * worst.shareBeyond, worst.worstChannel);
    return faults;
}

bool save(const juce::Image& image, const juce::File& file)
{
    // A JUCE file stream opens an existing file at its end, so without the deletion the new PNG
    // would be appended to the old one.
    file.deleteFile();
    juce::FileOutputStream out(file);
    return out.openedOk() && juce::PNGImageFormat().writeImageToStream(image, out);
}

int sheet(const std::string& folder)
{
    const juce::File out = folderOf(folder);
    out.createDirectory();
    std::vector<SkinSheets::Listed> listed;
    for (const SkinImage& image : SkinCatalogue::images())
        listed.push_back({image.archive, image.name, image.frames});
    const SkinSheets::Loader load = SkinCatalogue::loader();
    bool ok = save(SkinSheets::contactSheet(listed, load), out.getChildFile("skins-contact-sheet.png"));
    // `save` stands to the left of `&&`, so it runs even after an earlier failure: the remaining
    // sheets are still written, and `ok` stays false once it has become so.
    ok = save(SkinSheets::skinSheet(load), out.getChildFile("skins-full-size.png")) && ok;
    for (const std::string& page : SkinSheets::pageNames())
        for (bool on : {false, true})
            ok = save(SkinSheets::page(page, load, on),
                      out.getChildFile("skins-page-" + page + (on ? "-on" : "") + ".png")) &&
                 ok;
    return ok ? 0 : 1;
}

} // namespace

// Exit status 2 means wrong usage; 1 means placement faults, differing archives or a failed write;
// 0 means success.
int main(int argc, char** argv)
{
    const std::string command = argc > 1 ? argv[1] : "";
    if (argc != 3 || (command != "write" && command != "check" && command != "sheet"))
    {
        std::fprintf(stderr, "usage: pyrane_skins write|check|sheet <folder>\n");
        return 2;
    }
    // Has to exist before the first drawing and lasts until `main` returns, when it shuts JUCE
    // down again.
    juce::ScopedJuceInitialiser_GUI juce;
    // Draw everything first, so the placement check sees every printed word.
    for (const SkinImage& image : SkinCatalogue::images())
        SkinCatalogue::strip(image);
    const int misplaced = checkPlacements();
    // Faults stop `write` before it touches an archive, and `check` before it compares one.
    if (misplaced > 0 && command != "sheet")
    {
        std::printf("%d placement faults\n", misplaced);
        return 1;
    }
    if (command == "write")
        return write(argv[2]);
    if (command == "sheet")
        return sheet(argv[2]);
    const int faults = check(argv[2]);
    // The first format has no placeholder, so the extra argument is simply ignored when there are
    // no faults.
    std::printf(faults == 0 ? "the archives are what the generator draws\n" : "%d faults\n", faults);
    return faults == 0 ? 0 : 1;
}
