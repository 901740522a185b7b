#pragma once

// Where copied selections go.

#include <functional>

class QMimeData;

// Puts a copy on the clipboard, which takes it: through RDClipboardSink when
// one is set (tests stand in for the clipboard with it), else on the
// application's clipboard.
void RDPutOnClipboard(QMimeData* data);
extern std::function<void(QMimeData* data)> RDClipboardSink;
