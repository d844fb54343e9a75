// pyrane_curve_tables: generates the amplifiers' power-tube curves (data/curves/*.inc) from the power
// stage's driven solve, or checks that the curves compiled into the circuits library are what it
// generates today.
//
//   pyrane_curve_tables write <folder>   writes peavey5150.inc, evh5150iii.inc and voxac30.inc
//   pyrane_curve_tables check            exit status 0 when every value matches within tolerance

#include "circuits/PentodeTypes.h"
#include "circuits/PowerTubeCurves.h"
#include "circuits/PushPullPentodeStage.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace
{

using namespace PyraneLib;

struct TubeGrid
{
    double lower, upper; // the plate-voltage and screen-current grid
};

struct TypeGrid
{
    int type;
    TubeGrid push, pull;
};

struct Amplifier
{
    const char* file;   // file name without .inc
    const char* symbol; // prefix of the array names
    const char* title;
    PentodeStageComponents circuit;
    std::vector<TypeGrid> types;
    std::function<std::span<const PentodeTypeCurves>()> committed;
};

// The grids cover each curve from where the tube is cut off (the plate sits at the supply) to deep
// grid conduction.
const std::vector<Amplifier>& amplifiers()
{
    static const std::vector<Amplifier> list{
        {"peavey5150",
         "peavey5150",
         "Peavey 5150",
         peavey5150PowerTube,
         {{0, {-219.0, 147.0}, {-239.0, 132.0}}, {1, {-269.0, 147.0}, {-294.0, 132.0}},
          {2, {-386.0, 147.0}, {-421.0, 132.0}}},
         peavey5150PowerTubeCurves},
        {"evh5150iii",
         "evh5150III",
         "EVH 5150 III",
         evh5150IIIPowerTube,
         {{0, {-219.0, 139.0}, {-239.0, 125.0}}, {1, {-270.0, 139.0}, {-294.0, 125.0}},
          {2, {-386.0, 139.0}, {-423.0, 125.0}}},
         evh5150IIIPowerTubeCurves},
        {"voxac30", "voxAC30", "Vox AC30", voxAC30PowerTube, {{4, {-84.0, 130.0}, {-92.0, 120.0}}},
         voxAC30PowerTubeCurves},
    };
    return list;
}

struct Curve
{
    double firstX = 0.0;
    std::vector<double> y;
};

struct TubeCurves
{
    Curve grid, plate, screen;
};

struct TypeCurves
{
    int type;
    TubeCurves push, pull;
};

TubeCurves solveTube(int type, double spread, const PentodeStageComponents& circuit, const TubeGrid& g)
{
    const PentodeTube tube(type, spread);
    const PushPullPentodeStage stage(tube.models(), circuit, 176400.0, PushPullPentodeStage::Output::plate, false);
    // Walk from the operating point down to the grid's start, then along the grid, each solve
    // warm-started from the one before.
    PentodeNodeState s = stage.getOperatingPoint();
    for (int k = 1;; ++k)
    {
        const double x = BasePentodeStage::operatingPointInput - pentodeCurveStep * k;
        if (x < g.lower + 0.5 * pentodeCurveStep)
            break;
        stage.solveDriven(x, s);
    }
    const auto n = static_cast<std::size_t>(std::nearbyint((g.upper - g.lower) / pentodeCurveStep)) + 1;
    TubeCurves t;
    t.plate.firstX = t.screen.firstX = g.lower;
    std::vector<double> grid(n);
    for (std::size_t i = 0; i < n; ++i)
    {
        stage.solveDriven(g.lower + pentodeCurveStep * static_cast<double>(i), s);
        t.plate.y.push_back(s.vp);
        t.screen.y.push_back(s.screenCurrent);
        grid[i] = s.gridCurrent;
    }
    // The grid-current curve starts one step before the grid conducts (above 1e-18 A), at 0.
    std::size_t first = 1;
    while (first < n && !(grid[first] > 1e-18))
        ++first;
    t.grid.firstX = std::nearbyint((g.lower + pentodeCurveStep * static_cast<double>(first - 1)) * 10.0) / 10.0;
    t.grid.y.push_back(0.0);
    t.grid.y.insert(t.grid.y.end(), grid.begin() + static_cast<std::ptrdiff_t>(first), grid.end());
    return t;
}

std::vector<TypeCurves> generate(const Amplifier& a)
{
    std::vector<TypeCurves> out;
    for (const TypeGrid& g : a.types)
        out.push_back({g.type, solveTube(g.type, pushTubeSpread, a.circuit, g.push),
                       solveTube(g.type, pullTubeSpread, a.circuit, g.pull)});
    return out;
}

std::string number(double v)
{
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.17g", v);
    return buffer;
}

std::string arrayName(const Amplifier& a, int type, const char* tube, const char* curve)
{
    return std::string(a.symbol) + "Type" + std::to_string(type) + tube + curve;
}

void writeArray(std::ofstream& out, const std::string& name, const Curve& c)
{
    out << "const double " << name << "[] = {\n";
    for (std::size_t i = 0; i < c.y.size(); ++i)
        out << (i % 4 == 0 ? "    " : " ") << number(c.y[i]) << (i % 4 == 3 || i + 1 == c.y.size() ? ",\n" : ",");
    out << "};\n";
}

bool write(const Amplifier& a, const std::vector<TypeCurves>& curves, const std::string& folder)
{
    const std::string path = folder + "/" + a.file + ".inc";
    std::ofstream out(path);
    out << "// Power-tube curves of the " << a.title << " model, written by pyrane_curve_tables: do not edit.\n"
        << "// Per type and tube: grid current (A), plate voltage (V), screen current (A) on 0.1 V grids.\n";
    for (const TypeCurves& t : curves)
        for (const auto& [tube, c] : {std::pair{"Push", &t.push}, std::pair{"Pull", &t.pull}})
        {
            writeArray(out, arrayName(a, t.type, tube, "Grid"), c->grid);
            writeArray(out, arrayName(a, t.type, tube, "Plate"), c->plate);
            writeArray(out, arrayName(a, t.type, tube, "Screen"), c->screen);
        }
    out << "const PentodeTypeCurves " << a.symbol << "Curves[] = {\n";
    for (const TypeCurves& t : curves)
    {
        out << "    {" << t.type;
        for (const auto& [tube, c] : {std::pair{"Push", &t.push}, std::pair{"Pull", &t.pull}})
            out << ",\n     {{" << number(c->grid.firstX) << ", " << arrayName(a, t.type, tube, "Grid") << "}, {"
                << number(c->plate.firstX) << ", " << arrayName(a, t.type, tube, "Plate") << "}, {"
                << number(c->screen.firstX) << ", " << arrayName(a, t.type, tube, "Screen") << "}}";
        out << "},\n";
    }
    out << "};\n";
    out.close();
    if (!out)
    {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

// Within a few units in the ninth digit, with a floor far below any current the curves carry.
bool close(double generated, double committed)
{
    return std::abs(generated - committed) <= 1e-9 * std::max(std::abs(generated), std::abs(committed)) + 1e-24;
}

bool matches(const char* what, const Curve& generated, const PentodeCurve& committed)
{
    if (generated.y.size() != committed.y.size() || !close(generated.firstX, committed.firstX))
    {
        std::fprintf(stderr, "%s: generated %zu points from %g, committed %zu from %g\n", what, generated.y.size(),
                     generated.firstX, committed.y.size(), committed.firstX);
        return false;
    }
    for (std::size_t i = 0; i < generated.y.size(); ++i)
        if (!std::isfinite(generated.y[i]) || !close(generated.y[i], committed.y[i]))
        {
            std::fprintf(stderr, "%s at %g: generated %.17g, committed %.17g\n", what, committed.x(i),
                         generated.y[i], committed.y[i]);
            return false;
        }
    return true;
}

bool check(const Amplifier& a, const std::vector<TypeCurves>& curves)
{
    const std::span<const PentodeTypeCurves> committed = a.committed();
    if (committed.size() != curves.size())
    {
        std::fprintf(stderr, "%s: %zu types generated, %zu committed\n", a.title, curves.size(), committed.size());
        return false;
    }
    bool ok = true;
    for (std::size_t i = 0; i < curves.size(); ++i)
    {
        const TypeCurves& g = curves[i];
        const PentodeTypeCurves& c = committed[i];
        const std::string where = std::string(a.title) + " type " + std::to_string(g.type);
        if (g.type != c.type)
        {
            std::fprintf(stderr, "%s: committed type %d\n", where.c_str(), c.type);
            ok = false;
            continue;
        }
        ok = matches((where + " push grid current").c_str(), g.push.grid, c.push.gridCurrent) && ok;
        ok = matches((where + " push plate voltage").c_str(), g.push.plate, c.push.plateVoltage) && ok;
        ok = matches((where + " push screen current").c_str(), g.push.screen, c.push.screenCurrent) && ok;
        ok = matches((where + " pull grid current").c_str(), g.pull.grid, c.pull.gridCurrent) && ok;
        ok = matches((where + " pull plate voltage").c_str(), g.pull.plate, c.pull.plateVoltage) && ok;
        ok = matches((where + " pull screen current").c_str(), g.pull.screen, c.pull.screenCurrent) && ok;
    }
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    if (!((mode == "write" && argc == 3) || (mode == "check" && argc == 2)))
    {
        std::fprintf(stderr, "usage: pyrane_curve_tables write <folder> | check\n");
        return 2;
    }
    bool ok = true;
    for (const Amplifier& a : amplifiers())
    {
        const std::vector<TypeCurves> curves = generate(a);
        ok = (mode == "write" ? write(a, curves, argv[2]) : check(a, curves)) && ok;
    }
    if (mode == "check")
        std::printf(ok ? "the committed power-tube curves match\n" : "the committed power-tube curves differ\n");
    return ok ? 0 : 1;
}
