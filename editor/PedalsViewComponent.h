#pragma once

#include "editor/PanelRowViewComponent.h"
#include "panels/PedalComponents.h"

class QZVCorvantaOTAudioProcessor;

// The page of the stomp boxes: the overdrive, the Malvorn distortion and the routing pedal.
class PedalsViewComponent : public PanelRowViewComponent
{
public:
    PedalsViewComponent(QZVCorvantaOTAudioProcessor& processor, const juce::String& name);

    OverdriveComponent& getOverdrive() { return overdrive; }
    MalvornComponent& getMalvorn() { return malvorn; }
    RoutingComponent& getRouting() { return routing; }

private:
    OverdriveComponent overdrive;
    MalvornComponent malvorn;
    RoutingComponent routing;
};
