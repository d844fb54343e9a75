#pragma once

// What the footers ask of the editor they lie on: which page of the chain it shows, and to show
// another. Pages are numbered as the editor's views: 0 stomp boxes, 1 amplifier A, 2 cabinet A,
// 3 amplifier B, 4 cabinet B, 5 effects. Message thread.
class EditorViews
{
public:
    enum Page
    {
        stompsPage = 0,
        ampAPage = 1,
        cabAPage = 2,
        ampBPage = 3,
        cabBPage = 4,
        effectsPage = 5
    };

    virtual ~EditorViews() = default;

    virtual int getCurrentView() const = 0;
    virtual void showView(int view) = 0;
};
