#pragma once

namespace Pyrane
{

// Spectra here are packed real-FFT spectra of n + 2 floats: bins 0..n/2 as (real, imaginary) pairs
// in the conjugate convention of OouraFFTProcessor's packed layout. n is a power of two.

// Every bin's magnitude into its real part; the imaginary parts become 0.
void toMagnitudeSpectrum(float* spectrum, int n) noexcept;

// The minimum-phase spectrum with the magnitudes of q (bins 1..n/2; bin 0 becomes 0), its phase
// taken by the real-cepstrum method from q floored floorDecibels below q's peak.
void makeMinimumPhaseSpectrum(float* dst, const float* q, int n, float floorDecibels = 192.0f);

// The minimum-phase response of n samples whose magnitude is |T| / |R| in every bin but DC (0),
// T and R being the spectra of target and rendered. A bin where the rendered response vanishes is
// floored 192 dB below its peak, so the ratio stays finite.
void computeMinimumPhaseCorrection(float* out, const float* rendered, const float* target, int n);

} // namespace Pyrane
