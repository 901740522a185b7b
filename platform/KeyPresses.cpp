#include "KeyPresses.h"

#include <QtGui/QKeyEvent>

namespace {

// A key by its place on the keyboard where the system names it, else by
// Qt's key: the modifiers held may differ between press and release (Shift
// let go before Tab turns Backtab into Tab), the key pressed does not.
unsigned long long KeyIdentity(const QKeyEvent& e)
{
    if (e.nativeScanCode() != 0)
        return (1ULL << 32) | e.nativeScanCode();
    const int key = e.key() == Qt::Key_Backtab ? int(Qt::Key_Tab) : e.key();
    return static_cast<unsigned int>(key);
}

}  // namespace

void TKeyPresses::Pressed(const QKeyEvent& e)
{
    const unsigned long long key = KeyIdentity(e);
    if (!FKeys.contains(key))
        FKeys.append(key);
}

bool TKeyPresses::Released(const QKeyEvent& e)
{
    const unsigned long long key = KeyIdentity(e);
    if (e.isAutoRepeat())
        return FKeys.contains(key);
    return FKeys.removeAll(key) > 0;
}
