// A label's cursor reaches the viewer's widget.

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QPoint>
#include <QtGui/QCursor>
#include <QtGui/QMouseEvent>

#include "Cursors.h"
#include "RDViewerTestControls.h"
#include "items/RDLabelItems.h"
#include "layout/CRDFData.h"
#include "styles/RDStyle.h"
#include "viewer/RDRichDoc.h"

namespace {

// The label's cursor over a viewer shows on the viewer's widget.
TEST(RDHostViewerTest, LabelCursorShowsOnTheViewersWidget)
{
    TRDStyle sheet;
    sheet.TextStyles().Items(0)->FontName = QStringLiteral("Liberation Sans");
    TTestRichDoc viewer;
    viewer.SetStyle(&sheet);
    viewer.resize(300, 200);
    viewer.show();
    TRichDocRDData& data = *viewer.DocumentData();
    viewer.AddTextInNewParagraph(QStringLiteral("text"), 0, 0);
    auto* label = new TRDLabelItemInfo(&data, QStringLiteral("label"), 0);
    label->Cursor = crJump;
    data.AddItem("", label);
    viewer.FormatDocument();
    ASSERT_EQ(viewer.viewport()->cursor().shape(), Qt::ArrowCursor);

    label->MouseMove(1, 1, 1, &data);
    EXPECT_EQ(viewer.viewport()->cursor().shape(), Qt::PointingHandCursor);

    // So does it when the mouse moves over the label, and off it the normal cursor comes back.
    viewer.viewport()->setCursor(Qt::IBeamCursor);
    const TRDDrawLineInfo* d = data.DrawItems[label->FirstDrawItem];
    const QPoint over(d->Left + d->Width / 2 - data.GetHOffset(), d->Top + d->Height / 2 - data.GetVOffset());
    QMouseEvent move(QEvent::MouseMove, over, viewer.viewport()->mapToGlobal(over), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(viewer.viewport(), &move);
    EXPECT_EQ(viewer.viewport()->cursor().shape(), Qt::PointingHandCursor);
    const QPoint below(5, 190);
    QMouseEvent off(QEvent::MouseMove, below, viewer.viewport()->mapToGlobal(below), Qt::NoButton, Qt::NoButton,
                    Qt::NoModifier);
    QCoreApplication::sendEvent(viewer.viewport(), &off);
    EXPECT_EQ(viewer.viewport()->cursor().shape(), Qt::ArrowCursor);
}

} // namespace
