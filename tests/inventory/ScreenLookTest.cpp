// Every window and dialog on the desktop as learners set it up: under a dark
// palette (as a platform theme gives every Qt program) each text reads at
// 4.5:1 or better against what it is drawn on wherever it does under the
// default palette; with the desktop's font at 14 and 18 points (set after
// start-up, as a platform theme does, and changed while the window shows)
// every label, button and check box stays whole, uncovered, and takes a click
// at its centre wherever it does with the program's own font.

#include "InventoryScenes.h"

#include "Graphics.h"
#include "RichDocControls.h"
#include "UFrmSingleCheck.h"
#include "UPiboComponent.h"

#include <QtCore/QHash>
#include <QtCore/QMap>
#include <QtGui/QFontMetrics>
#include <QtGui/QImage>
#include <QtGui/QPalette>
#include <QtGui/QPixmap>
#include <QtGui/QRegion>
#include <QtGui/QStyleHints>
#include <QtGui/QGuiApplication>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QSplitterHandle>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// Sets the application palette for a scope (the default one given back).
class TPaletteScope {
public:
    explicit TPaletteScope(const QPalette& palette) : FSaved(QApplication::palette()) { QApplication::setPalette(palette); }
    ~TPaletteScope() { QApplication::setPalette(FSaved); }
    TPaletteScope(const TPaletteScope&) = delete;
    TPaletteScope& operator=(const TPaletteScope&) = delete;

private:
    QPalette FSaved;
};

// What of the window's picture the widget paints itself: its rectangle as its
// parents show it, less its children and whatever lies above it.
QRegion OwnRegion(const QWidget* widget, const QWidget* window)
{
    QRegion region(InWindow(widget, window));
    for (const QWidget* level = widget; level != window; level = level->parentWidget()) {
        const QWidget* parent = level->parentWidget();
        region &= InWindow(parent, window);
        const QObjectList& siblings = parent->children();
        for (qsizetype i = siblings.indexOf(const_cast<QWidget*>(level)) + 1; i < siblings.size(); ++i)
            if (const auto* above = qobject_cast<const QWidget*>(siblings[i]); above && Drawn(above))
                region -= InWindow(above, window);
    }
    for (const QObject* child : widget->children())
        if (const auto* w = qobject_cast<const QWidget*>(child); w && Drawn(w))
            region -= InWindow(w, window);
    return region;
}

// How the ink of a part of a picture stands out from its ground: the ground is
// its commonest colour, the ink the colours that differ most from it, taken
// until they cover a few pixels (anti-aliased edges alone do not count).
double InkContrast(const QImage& image, const QRegion& region)
{
    QHash<QRgb, int> counts;
    int total = 0;
    for (const QRect& r : region)
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x) {
                ++counts[image.pixel(x, y) & 0xFFFFFF];
                ++total;
            }
    if (counts.size() < 2)
        return 1.0;
    QRgb ground = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            ground = it.key();
        }
    std::vector<std::pair<double, int>> inks;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.key() != ground)
            inks.emplace_back(ContrastRatio(QColor(ground), QColor(it.key())), it.value());
    std::sort(inks.begin(), inks.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    const int needed = std::max(4, total / 600);
    int covered = 0;
    for (const auto& [contrast, count] : inks) {
        covered += count;
        if (covered >= needed)
            return contrast;
    }
    return 1.0;
}

struct TInk {
    double Contrast = 1.0;
    QRect Rect;
};

// The ink contrast of every widget of the window that paints a part of it.
QMap<QString, TInk> MeasureInks(QWidget* window)
{
    ProcessEvents();
    const QImage image = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(image.size(), window->size()) << "the picture is not at one pixel per logical pixel";
    QMap<QString, TInk> inks;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (!w->isVisible() || w->isWindow() || w->window() != window)
            continue;
        const QRegion region = OwnRegion(w, window) & image.rect();
        if (region.isEmpty())
            continue;
        inks.insert(PathOf(w, window), TInk{InkContrast(image, region), region.boundingRect()});
    }
    return inks;
}

// Every part that reads at 4.5:1 by default and no longer does.
QStringList Unreadable(const QMap<QString, TInk>& byDefault, const QMap<QString, TInk>& now)
{
    constexpr double Readable = 4.5;
    QStringList faults;
    for (auto it = byDefault.cbegin(); it != byDefault.cend(); ++it) {
        if (it->Contrast < Readable)
            continue;
        const auto other = now.constFind(it.key());
        if (other == now.cend())
            faults << QStringLiteral("%1: not shown").arg(it.key());
        else if (other->Contrast < Readable)
            faults << QStringLiteral("%1: %2:1, by default %3:1")
                          .arg(Where(it.key(), other->Rect))
                          .arg(other->Contrast, 0, 'f', 2)
                          .arg(it->Contrast, 0, 'f', 2);
    }
    return faults;
}

class DarkPaletteLook : public ::testing::TestWithParam<QString> {};

// The scene by default, then under the dark palette switched to while it
// shows, and made anew under the dark palette from the start.
TEST_P(DarkPaletteLook, EveryTextReadsWhereItDoesByDefault)
{
    // A caret that blinks would be in one picture and not in the other.
    QGuiApplication::styleHints()->setCursorFlashTime(0);
    QMap<QString, TInk> byDefault;
    QMap<QString, TInk> switched;
    {
        TSceneStage stage;
        const TSceneView view = stage.Show(GetParam());
        ASSERT_TRUE(view) << GetParam().toStdString() << " cannot be shown";
        byDefault = MeasureInks(view.Window);
        const TPaletteScope dark(DarkPalette());
        switched = MeasureInks(view.Window);
    }
    QMap<QString, TInk> fromStart;
    {
        const TPaletteScope dark(DarkPalette());
        TSceneStage stage;
        const TSceneView view = stage.Show(GetParam());
        ASSERT_TRUE(view) << GetParam().toStdString() << " cannot be shown under the dark palette";
        fromStart = MeasureInks(view.Window);
    }
    const QStringList whenSwitched = Unreadable(byDefault, switched);
    EXPECT_TRUE(whenSwitched.isEmpty()) << "the dark palette switched to while it shows:\n  "
                                        << whenSwitched.join(QStringLiteral("\n  ")).toStdString();
    const QStringList whenMade = Unreadable(byDefault, fromStart);
    EXPECT_TRUE(whenMade.isEmpty()) << "made under the dark palette:\n  "
                                    << whenMade.join(QStringLiteral("\n  ")).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Scenes, DarkPaletteLook, ::testing::ValuesIn(TSceneStage::SceneNames()), SceneTestName);

// A dictation result shows its words in several styles on one page: the
// picture's commonest ink says nothing of the others, so each style is
// measured on its ground (its own background, else the page).
TEST(DictationResultLook, EveryStyleReadsUnderADarkPaletteWhereItDoesByDefault)
{
    const std::unique_ptr<TRDStyle> sheet = NewCheckStyleSheet();
    const auto contrasts = [&sheet] {
        std::vector<double> all;
        for (int i = 0; i < sheet->TextStyles().Count(); ++i) {
            const TFontInfo* style = sheet->TextStyles().Items(i);
            const TColor ground = style->BackColor == clNone ? sheet->Color : style->BackColor;
            all.push_back(ContrastRatio(ToQColor(style->Color), ToQColor(ground)));
        }
        return all;
    };
    const std::vector<double> byDefault = contrasts();
    const TPaletteScope dark(DarkPalette());
    const std::vector<double> now = contrasts();
    ASSERT_EQ(now.size(), byDefault.size());
    for (std::size_t i = 0; i < now.size(); ++i) {
        if (byDefault[i] >= 4.5) {
            EXPECT_GE(now[i], 4.5) << sheet->TextStyles().Items(static_cast<int>(i))->StyleName.toStdString()
                                   << ": by default " << byDefault[i];
        }
    }
}

// ---------------------------------------------------------------------------
// The desktop's font.
// ---------------------------------------------------------------------------

// The faults that the program's own font does not have.
QStringList NewFaults(const QMap<QString, QStringList>& byDefault, const QMap<QString, QStringList>& now)
{
    const auto placeOf = [](const QString& key) { return key.section(u' ', 0, 0); };
    QHash<QString, QStringList> known;
    for (auto it = byDefault.cbegin(); it != byDefault.cend(); ++it)
        known[placeOf(it.key())] = it.value();
    QStringList faults;
    for (auto it = now.cbegin(); it != now.cend(); ++it)
        for (const QString& fault : it.value())
            if (!known.value(placeOf(it.key())).contains(fault))
                faults << QStringLiteral("%1: %2").arg(it.key(), fault);
    return faults;
}

QFont DesktopFont(int points)
{
    QFont font = QApplication::font();
    font.setPointSize(points);
    return font;
}

// Sets the application font for a scope (the one before given back).
class TFontScope {
public:
    explicit TFontScope(const QFont& font) : FSaved(QApplication::font()) { QApplication::setFont(font); }
    ~TFontScope() { QApplication::setFont(FSaved); }
    TFontScope(const TFontScope&) = delete;
    TFontScope& operator=(const TFontScope&) = delete;

private:
    QFont FSaved;
};

struct TFontCase {
    QString Scene;
    int Points;
};

void PrintTo(const TFontCase& c, std::ostream* os)
{
    *os << c.Scene.toStdString() << " at " << c.Points << " pt";
}

std::vector<TFontCase> FontCases()
{
    std::vector<TFontCase> cases;
    for (const QString& scene : TSceneStage::SceneNames())
        if (scene != QStringLiteral("QtOpenDialog") && scene != QStringLiteral("FrmMain-Settings"))
            for (const int points : {14, 18})
                cases.push_back({scene, points});
    return cases;
}

class LargeDesktopFont : public ::testing::TestWithParam<TFontCase> {};

// The scene with the program's own font, with the desktop's font set after
// start-up (before the scene shows), and with it set while the scene shows.
TEST_P(LargeDesktopFont, EveryControlStaysWholeAndTakesItsClick)
{
    const TFontCase& c = GetParam();
    QMap<QString, QStringList> byDefault;
    QMap<QString, QStringList> changed;
    {
        TSceneStage stage;
        const TSceneView view = stage.Show(c.Scene);
        ASSERT_TRUE(view) << c.Scene.toStdString() << " cannot be shown";
        byDefault = FaultsOfControls(view);
        const TFontScope large(DesktopFont(c.Points));
        changed = FaultsOfControls(view);
    }
    QMap<QString, QStringList> atStart;
    {
        TSceneStage stage;  // sets the layouts' font, as the program does at start-up
        const TFontScope large(DesktopFont(c.Points));
        const TSceneView view = stage.Show(c.Scene);
        ASSERT_TRUE(view) << c.Scene.toStdString() << " cannot be shown at " << c.Points << " pt";
        atStart = FaultsOfControls(view);
    }
    const QStringList whenChanged = NewFaults(byDefault, changed);
    EXPECT_TRUE(whenChanged.isEmpty()) << "the desktop font changed while it shows:\n  "
                                       << whenChanged.join(QStringLiteral("\n  ")).toStdString();
    const QStringList whenStarted = NewFaults(byDefault, atStart);
    EXPECT_TRUE(whenStarted.isEmpty()) << "the desktop font set after start-up:\n  "
                                       << whenStarted.join(QStringLiteral("\n  ")).toStdString();
}

std::string FontCaseName(const ::testing::TestParamInfo<TFontCase>& info)
{
    std::string name = info.param.Scene.toStdString() + "_" + std::to_string(info.param.Points) + "pt";
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Scenes, LargeDesktopFont, ::testing::ValuesIn(FontCases()), FontCaseName);

}  // namespace
