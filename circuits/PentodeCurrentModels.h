/*
 * Describes the currents of a power pentode through three abstract interfaces, for plate, screen
 * and control grid, with one concrete law behind each. A caller takes a current and its four
 * partials together from evaluate, or a single value from the other methods. The concrete models
 * copy their parameters when constructed and their methods only read them, so calls may come in
 * any order and from several threads at once. The order of evaluate's outputs is not the same in
 * all three interfaces.
 */
#pragma once

namespace PyraneLib
{

// Current into one electrode of a power pentode as a function of the absolute control-grid, cathode,
// screen and plate voltages (always passed in that order), with its partial derivatives for the
// Newton solvers of the power stage. One model per electrode that draws current; immutable.
class PentodePlateCurrentModel
{
public:
    virtual ~PentodePlateCurrentModel() = default;
    virtual void getAmplificationFactor(double& mu) const noexcept = 0;
    // Takes node voltages, not differences: the law subtracts vk itself, so passing Vgk together
    // with a nonzero vk would count the cathode twice.
    virtual double current(double vg, double vk, double vs, double vp) const noexcept = 0;
    virtual double derivativeByPlate(double vg, double vk, double vs, double vp) const noexcept = 0;
    virtual double derivativeByScreen(double vg, double vk, double vs, double vp) const noexcept = 0;
    virtual double derivativeByGrid(double vg, double vk, double vs, double vp) const noexcept = 0;
    // Moving the cathode shifts Vgk, Vsk and Vpk together, so for a law that uses all three this
    // is more than minus the grid partial.
    virtual double derivativeByCathode(double vg, double vk, double vs, double vp) const noexcept = 0;
    // The partials come out as grid, cathode, plate, screen, whereas the screen and grid
    // interfaces put screen before plate. All are plain double references, so arguments in the
    // wrong order still compile and swap two partials.
    virtual void evaluate(double vg, double vk, double vs, double vp, double& current, double& dByGrid,
                          double& dByCathode, double& dByPlate, double& dByScreen) const noexcept = 0;
};

class PentodeScreenCurrentModel
{
public:
    // Lets an owner delete a concrete law through a pointer to this interface.
    virtual ~PentodeScreenCurrentModel() = default;
    // Leaves mu as it is: the screen law carries no amplification factor of its own.
    virtual void getAmplificationFactor(double& mu) const noexcept = 0;
    virtual double current(double vg, double vk, double vs, double vp) const noexcept = 0;
    virtual double derivativeByPlate(double vg, double vk, double vs, double vp) const noexcept = 0;
    virtual double derivativeByScreen(double vg, double vk, double vs, double vp) const noexcept = 0;
    virtual double derivativeByCathode(double vg, double vk, double vs, double vp) const noexcept = 0;
    virtual double derivativeByGrid(double vg, double vk, double vs, double vp) const noexcept = 0;
    // The screen partial comes before the plate partial here, the reverse of
    // PentodePlateCurrentModel::evaluate.
    virtual void evaluate(double vg, double vk, double vs, double vp, double& current, double& dByGrid,
                          double& dByCathode, double& dByScreen, double& dByPlate) const noexcept = 0;
};

class PentodeGridCurrentModel
{
public:
    virtual ~PentodeGridCurrentModel() = default;
    // Leaves mu as it is.
    virtual void getAmplificationFactor(double& mu) const noexcept = 0;
    // The screen and plate voltages must be passed even to a law that ignores them, as Zoelzer's
    // does.
    virtual double current(double vg, double vk, double vs, double vp) const noexcept = 0;
    virtual double derivativeByPlate(double vg, double vk, double vs, double vp) const noexcept = 0;
    virtual double derivativeByScreen(double vg, double vk, double vs, double vp) const noexcept = 0;
    virtual double derivativeByGrid(double vg, double vk, double vs, double vp) const noexcept = 0;
    virtual double derivativeByCathode(double vg, double vk, double vs, double vp) const noexcept = 0;
    // Outputs are ordered as in the screen interface, not as in the plate one.
    virtual void evaluate(double vg, double vk, double vs, double vp, double& current, double& dByGrid,
                          double& dByCathode, double& dByScreen, double& dByPlate) const noexcept = 0;
};

// Koren's pentode plate law: E1 = (Vsk/kp) ln(1 + exp(kp (1/mu + (Vgk + gridOffset)/Vsk))),
// Ip = 2 E1^Ex atan(Vpk/kvb) / kg1 for E1 > 0, else 0 (also for Vsk = 0).
class KorenPentodePlateCurrentModel final : public PentodePlateCurrentModel
{
public:
    struct Parameters
    {
        // PentodeTube fills these by position, so reordering the fields would change the law
        // without a compile error. mu, kg1, kp and kvb are divisors and must not be zero.
        // gridOffset is in volts and adds to Vgk.
        double mu, ex, kg1, kg2, kp, kvb, gridOffset;
    };
    // Copies the values, so a temporary braced list will do, which is how PentodeTube passes them.
    explicit KorenPentodePlateCurrentModel(const Parameters& parameters) noexcept : p(parameters) {}

    void getAmplificationFactor(double& mu) const noexcept override { mu = p.mu; }
    double current(double vg, double vk, double vs, double vp) const noexcept override;
    double derivativeByPlate(double vg, double vk, double vs, double vp) const noexcept override;
    double derivativeByScreen(double vg, double vk, double vs, double vp) const noexcept override;
    double derivativeByGrid(double vg, double vk, double vs, double vp) const noexcept override;
    double derivativeByCathode(double vg, double vk, double vs, double vp) const noexcept override;
    void evaluate(double vg, double vk, double vs, double vp, double& current, double& dByGrid, double& dByCathode,
                  double& dByPlate, double& dByScreen) const noexcept override;

    // Refers into this model, so the reference must not outlive it.
    const Parameters& parameters() const noexcept { return p; }

private:
    Parameters p;
};

// Koren's screen law: Is = (Vsk/mu + Vgk)^Ex / kg2 where the base is positive, else 0.
class KorenPentodeScreenCurrentModel final : public PentodeScreenCurrentModel
{
public:
    struct Parameters
    {
        // Filled by position too; mu and kg2 are divisors. With type 0's 11, 1.35 and 4200, Vsk =
        // 250 and Vgk = -10 give the base 250/11 - 10 = 12.73 and a current of about 7.4 mA.
        double mu, ex, kg2;
    };
    explicit KorenPentodeScreenCurrentModel(const Parameters& parameters) noexcept : p(parameters) {}

    // Nothing is written, so a caller that reads mu afterwards must have set it beforehand.
    void getAmplificationFactor(double&) const noexcept override {}
    double current(double vg, double vk, double vs, double vp) const noexcept override;
    double derivativeByPlate(double vg, double vk, double vs, double vp) const noexcept override;
    double derivativeByScreen(double vg, double vk, double vs, double vp) const noexcept override;
    double derivativeByCathode(double vg, double vk, double vs, double vp) const noexcept override;
    double derivativeByGrid(double vg, double vk, double vs, double vp) const noexcept override;
    void evaluate(double vg, double vk, double vs, double vp, double& current, double& dByGrid, double& dByCathode,
                  double& dByScreen, double& dByPlate) const noexcept override;

    const Parameters& parameters() const noexcept { return p; }

private:
    Parameters p;
};

// Zoelzer's control-grid law: Ig = Gg (ln(1 + exp(Cg Vgk))/Cg)^xi + Ig0.
class ZoelzerPentodeGridCurrentModel final : public PentodeGridCurrentModel
{
public:
    struct Parameters
    {
        // cg sets how sharply the current turns on around Vgk = 0. It also divides the softplus
        // back to volts, so that for a large positive Vgk the base approaches Vgk itself; it must
        // not be zero. ig0 is added at every voltage and does not affect the partials.
        double gg, cg, xi, ig0;
    };
    explicit ZoelzerPentodeGridCurrentModel(const Parameters& parameters) noexcept : p(parameters) {}

    void getAmplificationFactor(double&) const noexcept override {}
    double current(double vg, double vk, double vs, double vp) const noexcept override;
    // Zero at every operating point, since neither the plate nor the screen voltage enters the
    // law.
    double derivativeByPlate(double, double, double, double) const noexcept override { return 0.0; }
    double derivativeByScreen(double, double, double, double) const noexcept override { return 0.0; }
    double derivativeByGrid(double vg, double vk, double vs, double vp) const noexcept override;
    double derivativeByCathode(double vg, double vk, double vs, double vp) const noexcept override;
    void evaluate(double vg, double vk, double vs, double vp, double& current, double& dByGrid, double& dByCathode,
                  double& dByScreen, double& dByPlate) const noexcept override;

    const Parameters& parameters() const noexcept { return p; }

private:
    Parameters p;
};

} // namespace PyraneLib
