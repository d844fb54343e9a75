#pragma once

namespace PyraneLib
{

// One evaluation of a triode electrode's law: the current and its partials by Vgk = Vg - Vk and
// Vpk = Vp - Vk. The partials by the absolute voltages follow from the chain rule: by Vg = byVgk,
// by Vp = byVpk, by Vk = -(byVgk + byVpk).
struct TriodeCurrentTerms
{
    double current = 0.0;
    double byVgk = 0.0;
    double byVpk = 0.0;
};

// Implements the absolute-voltage operations of a triode model interface (Base) once, from the
// concrete law's terms(vgk, vpk); the law class derives from TriodeCurrentLaw<Base, Law>.
template <typename Base, typename Law> class TriodeCurrentLaw : public Base
{
public:
    double current(double vg, double vk, double vp) const noexcept override
    {
        return law().terms(vg - vk, vp - vk).current;
    }
    double derivativeByPlate(double vg, double vk, double vp) const noexcept override
    {
        return law().terms(vg - vk, vp - vk).byVpk;
    }
    double derivativeByGrid(double vg, double vk, double vp) const noexcept override
    {
        return law().terms(vg - vk, vp - vk).byVgk;
    }
    double derivativeByCathode(double vg, double vk, double vp) const noexcept override
    {
        const TriodeCurrentTerms t = law().terms(vg - vk, vp - vk);
        return -(t.byVgk + t.byVpk);
    }
    void evaluate(double vg, double vk, double vp, double& current, double& dByGrid, double& dByCathode,
                  double& dByPlate) const noexcept override
    {
        const TriodeCurrentTerms t = law().terms(vg - vk, vp - vk);
        current = t.current;
        dByGrid = t.byVgk;
        dByCathode = -(t.byVgk + t.byVpk);
        dByPlate = t.byVpk;
    }

private:
    const Law& law() const noexcept { return static_cast<const Law&>(*this); }
};

} // namespace PyraneLib
