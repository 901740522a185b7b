// Every window and dialog on the smallest screens the program is made for:
// 800 x 500 logical pixels (a 1600 x 1000 screen at a scale of 200 %, as
// QT_SCALE_FACTOR gives it), and what a desktop's panel of 32 or of 44
// leaves of it, 800 x 468 (1600 x 936) and 800 x 456 (1600 x 912). The run
// names the screen it gives (PIBO_SMALL_SCREEN). Each window lies on the screen's free area, and every
// label, button, check box and field in it is whole, inside its window,
// under no other control, and takes a click at its centre.

#include "InventoryScenes.h"

#include <QtCore/QString>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

#include <string>

namespace {

class SmallScreen : public ::testing::TestWithParam<QString> {};

TEST_P(SmallScreen, TheSceneLiesOnTheScreenWithEveryControlWholeAndClickable)
{
    const QSize screen = QGuiApplication::primaryScreen()->size();
    const QString expected = qEnvironmentVariable("PIBO_SMALL_SCREEN");
    ASSERT_EQ(QStringLiteral("%1x%2").arg(screen.width()).arg(screen.height()), expected)
        << "the run names the screen it gives in PIBO_SMALL_SCREEN";
    TSceneStage stage;
    const TSceneView view = stage.Show(GetParam());
    ASSERT_TRUE(view) << GetParam().toStdString() << " cannot be shown";
    const QRect area = view.Window->screen()->availableGeometry();
    const QRect frame = view.Window->frameGeometry();
    EXPECT_TRUE(area.contains(frame)) << "the window, " << Where(QStringLiteral("at"), frame).toStdString()
                                      << ", passes the screen's free area";
    // Qt's own open dialog lays out its controls itself, the same on any
    // screen (its size grip lies over the corner of its last button): only
    // its place on the screen is the program's.
    if (GetParam() == QStringLiteral("QtOpenDialog"))
        return;
    // At a scale of 200 % a font's height is rounded to the next logical
    // pixel where the screen shows it at the half: a text may need one more.
    QStringList faults;
    const QMap<QString, QStringList> byControl = FaultsOfControls(view, 1);
    for (auto it = byControl.cbegin(); it != byControl.cend(); ++it)
        for (const QString& fault : it.value())
            faults << QStringLiteral("%1: %2").arg(it.key(), fault);
    EXPECT_TRUE(faults.isEmpty()) << faults.join(QStringLiteral("\n  ")).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Scenes, SmallScreen, ::testing::ValuesIn(TSceneStage::SceneNames()), SceneTestName);

}  // namespace
