#pragma once

// The names of the 157 host parameters, in the parameter table's order (processor/ParameterTable.cpp
// keeps each name on its row and checks the order at compile time). The editor, its panels and the
// processor address parameters only by these names.
namespace HostParameter
{

enum Index : int
{
    inputLevel,
    tunerStatus,
    noiseGateStatus,
    noiseGateThreshold,
    stompsStatus,
    effectsStatus,
    delayStatus,
    delayDelayTime,
    delayDelayTempo,
    delayBpmSync,
    delayFeedback,
    delayMix,
    delayHpf,
    delayLpf,
    delayModRate,
    delayModDepth,
    delayPosition,
    reverbStatus,
    reverbWetLevel,
    reverbPreDelay,
    reverbTime,
    reverbHpf,
    reverbLpf,
    reverbModRate,
    reverbModDepth,
    reverbPosition,
    loFiStatus,
    loFiFrequency,
    loFiGain,
    odStatus,
    odModel,
    distStatus,
    distModel,
    ampAStatus,
    ampAModel,
    ampBStatus,
    ampBModel,
    od1Drive,
    od1Tone,
    od1Level,
    distGain,
    distFocus,
    distBass,
    distLoMids,
    distHiMids,
    distTreble,
    distShape,
    distVolume,
    pedalsRoutingMode,
    amp1AStatus,
    amp1AGain,
    amp1ABass,
    amp1AMids,
    amp1ATreble,
    amp1AResonance,
    amp1APresence,
    amp1AVolume,
    amp1ATubes,
    amp2AStatus,
    amp2AGain,
    amp2ABass,
    amp2AMids,
    amp2ATreble,
    amp2AFocus,
    amp2AResonance,
    amp2APresence,
    amp2AVolume,
    amp2ATubes,
    amp3AStatus,
    amp3AMode,
    amp3AGain,
    amp3ABass,
    amp3ATreble,
    amp3AToneCut,
    amp3AVolume,
    amp3ATremoloSpeed,
    amp3ATremoloDepth,
    amp1BStatus,
    amp1BGain,
    amp1BBass,
    amp1BMids,
    amp1BTreble,
    amp1BResonance,
    amp1BPresence,
    amp1BVolume,
    amp1BTubes,
    amp2BStatus,
    amp2BGain,
    amp2BBass,
    amp2BMids,
    amp2BTreble,
    amp2BFocus,
    amp2BResonance,
    amp2BPresence,
    amp2BVolume,
    amp2BTubes,
    amp3BStatus,
    amp3BMode,
    amp3BGain,
    amp3BBass,
    amp3BTreble,
    amp3BToneCut,
    amp3BVolume,
    amp3BTremoloSpeed,
    amp3BTremoloDepth,
    cabAStatus,
    cabAModel,
    cabBStatus,
    cabBModel,
    mixerMode,
    mixerChainALevel,
    mixerChainBLevel,
    mixerChainASolo,
    mixerChainBSolo,
    mixerLevel,
    routing,
    outputLevel,
    cabAMicX,
    cabAMicY,
    cabAMicZ,
    cabAMicW,
    cabAHpf,
    cabALpf,
    cabAResonance,
    cabBMicX,
    cabBMicY,
    cabBMicZ,
    cabBMicW,
    cabBHpf,
    cabBLpf,
    cabBResonance,
    cabAPhase,
    cabALevel,
    cabBPhase,
    cabBLevel,
    cabA2Model,
    cabA2MicX,
    cabA2MicY,
    cabA2MicZ,
    cabA2MicW,
    cabA2Hpf,
    cabA2Lpf,
    cabA2Resonance,
    cabA2Phase,
    cabA2Level,
    cabB2Model,
    cabB2MicX,
    cabB2MicY,
    cabB2MicZ,
    cabB2MicW,
    cabB2Hpf,
    cabB2Lpf,
    cabB2Resonance,
    cabB2Phase,
    cabB2Level,
    cabsABalance,
    cabsBBalance,
};

// The offset from a per-chain parameter of chain A to its twin of chain B; 0 for a parameter both
// chains share.
constexpr int chainBOffset(Index chainA)
{
    switch (chainA)
    {
    case ampAStatus:
    case ampAModel:
        return ampBStatus - ampAStatus;
    case cabAStatus:
    case cabAModel:
        return cabBStatus - cabAStatus;
    case mixerChainALevel:
    case mixerChainASolo:
        return mixerChainBLevel - mixerChainALevel;
    case cabAPhase:
    case cabALevel:
        return cabBPhase - cabAPhase;
    case cabsABalance:
        return cabsBBalance - cabsABalance;
    default:
        break;
    }
    if (chainA >= amp1AStatus && chainA <= amp3ATremoloDepth)
        return amp1BStatus - amp1AStatus;
    if (chainA >= cabAMicX && chainA <= cabAResonance)
        return cabBMicX - cabAMicX;
    if (chainA >= cabA2Model && chainA <= cabA2Level)
        return cabB2Model - cabA2Model;
    return 0;
}

// The parameter of chain 0 (A) or 1 (B) of a per-chain pair, named by its chain-A member.
constexpr Index forChain(Index chainA, int chain)
{
    return chain == 0 ? chainA : static_cast<Index>(chainA + chainBOffset(chainA));
}

} // namespace HostParameter
