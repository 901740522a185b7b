#pragma once

// The keys pressed on a widget and not released yet. A key's release acts
// only where its press went: when a press moves the focus (Enter on a button
// that opens a screen whose editor takes the focus), its release reaches a
// widget that never saw the press, and that widget lets it pass.

#include <QtCore/QList>

class QKeyEvent;

class TKeyPresses {
public:
    // A press delivered to the widget (a repeat changes nothing).
    void Pressed(const QKeyEvent& e);
    // Whether the key's press went to the widget; the press is forgotten.
    // A repeat's release answers whether the key is still held here.
    bool Released(const QKeyEvent& e);
    // Forgets every press: the focus left, and a release that comes back
    // later belongs to no press of this widget.
    void Clear() { FKeys.clear(); }
    bool Empty() const { return FKeys.isEmpty(); }

private:
    QList<unsigned long long> FKeys;
};
