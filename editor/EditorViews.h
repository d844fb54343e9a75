#pragma once

// What the footers ask of the editor they lie on: which page it shows, and to show another.
// Message thread.
class EditorViews
{
public:
    // The pages, in the order of the footers' page buttons; mixer shows none.
    enum View
    {
        stompsView,
        ampAView,
        cabAView,
        ampBView,
        cabBView,
        effectsView,
        mixerView,
        numViews
    };

    virtual ~EditorViews() = default;

    virtual int getCurrentView() const = 0;
    virtual void showView(int view) = 0;
};
