#pragma once

// A layout test document (RDLayoutTestSupport.h) that a test can show on a
// widget: while it has an owner, the viewer's host over that widget is the
// host of the document.

#include <QtWidgets/QWidget>

#include "RDLayoutTestSupport.h"
#include "viewer/RDScroll.h"

class TOwnedLayoutData : public TLayoutData {
public:
    using TLayoutData::TLayoutData;
    QWidget* Owner = nullptr;
    TRDWidgetHost OwnerHost;
    TRDHost* GetHost() override
    {
        OwnerHost.Control = Owner;
        return Owner ? &OwnerHost : nullptr;
    }
};
