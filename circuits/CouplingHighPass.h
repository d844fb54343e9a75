#pragma once

namespace PyraneLib
{

// The coupling capacitor behind a valve or JFET table stage: a first-order high-pass (backward
// difference of an RC with RC = 1/(2*pi*fc)) that strips the stage's DC operating point. It keeps
// a saved state so a reset returns to the primed operating point instead of to zero.
struct CouplingHighPass
{
    CouplingHighPass(double cutoff, double rate) : fc(cutoff), fs(rate) { updateCoefficient(); }

    double processSample(double x) noexcept { return step(x, a, x1, y1); }

    // processSample on a loose coefficient and state, for block loops that keep them in registers.
    static double step(double x, double a, double& x1, double& y1) noexcept
    {
        const double y = (x - x1 + y1) * a;
        x1 = x;
        y1 = y;
        return y;
    }

    void setCutoff(double cutoff) noexcept
    {
        fc = cutoff;
        updateCoefficient();
    }

    void setSampleRate(double rate) noexcept
    {
        fs = rate;
        updateCoefficient();
    }

    // Priming with (Vdc, 0, true) makes a constant input Vdc give 0 now and after every restore.
    void setState(double previousInput, double previousOutput, bool alsoSave) noexcept
    {
        x1 = previousInput;
        y1 = previousOutput;
        if (alsoSave)
            saveState();
    }

    void saveState() noexcept
    {
        savedX1 = x1;
        savedY1 = y1;
    }

    void restoreState() noexcept
    {
        x1 = savedX1;
        y1 = savedY1;
    }

    double a = 0.0;
    double fc;
    double fs;
    double x1 = 0.0;
    double y1 = 0.0;
    double savedX1 = 0.0;
    double savedY1 = 0.0;

private:
    void updateCoefficient() noexcept
    {
        const double k = fs / (6.283185307179586 * fc);
        a = k / (k + 1.0);
    }
};

} // namespace PyraneLib
