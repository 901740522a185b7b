/*
 * Reads the state of a courseware maker or a subtitle package into plain strings and lists, and
 * drives a maker with simulated clicks and drops to check what it refuses. The refusal checks take
 * one snapshot of the maker before the first file and compare it again after each one, so any
 * lasting change shows up. The small classes at the end change a widget or an application setting
 * in their constructor and undo it in their destructor, so their scope decides how long the change
 * lasts.
 */
#include "WordMakeTestSupport.h"

#include "ProgramFolder.h"
#include "ScreensTestSupport.h"

#include "UFrmWordMakeBase.h"
#include "UPiboComponent.h"
#include "UPiboDataPack.h"
#include "UWordMakeTags.h"

#include "RichDocControls.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QMimeData>
#include <QtCore/QUrl>
#include <QtGui/QDropEvent>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QScreen>
#include <QtGui/QStyleHints>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

#include <cstring>
#include <iostream>
#include <random>

// Joins everything into one string, so a failed comparison prints both states in full. The buttons
// report isVisible(), which is false while the maker itself is not shown, so two snapshots compare
// fairly only when both are taken with the maker on screen.
QString MakerFileState(TFrmWordMakeBase& maker, const QString& playerFile, qint64 playerLength)
{
    QStringList lines{QStringLiteral("file: ") + maker.MediaFile(),
                      QStringLiteral("seek bar: %1 of %2").arg(maker.piboProgress->Position()).arg(maker.piboProgress->Max()),
                      QStringLiteral("time: ") + maker.labTime->text()};
    for (TPiboSpeedButton* b : {maker.psbPlay, maker.psbPause, maker.psbStop, maker.psbQuick, maker.psbSlow})
        lines << b->objectName() + (b->isVisible() ? QStringLiteral(" shown") : QStringLiteral(" hidden")) +
                     (b->isEnabled() ? QStringLiteral(" enabled") : QStringLiteral(" disabled"));
    // value(i) gives an empty string past the end of the tags, so an edit with more lines than
    // there are tags still lists every line.
    const QStringList tags = StartTagsOf(maker.TagList());
    for (int i = 0; i < maker.rdeEdit->GetItemCount(); ++i)
        lines << QStringLiteral("line %1: %2 %3").arg(i).arg(tags.value(i), maker.rdeEdit->GetItemTextW(i));
    lines << QStringLiteral("player: ") + playerFile + QStringLiteral(", %1 ms").arg(playerLength);
    return lines.join(u'\n');
}

QByteArray NoMediaBytes()
{
    // The fixed seed and the generator's standardised sequence give the same bytes on each run and
    // platform; only the low 8 bits of each number are kept.
    std::mt19937 random(74);
    QByteArray bytes(64 * 1024, '\0');
    for (char& b : bytes)
        b = char(random() & 0xff);
    return bytes;
}

QStringList StartTagsOf(const TWordMakeTags& tags)
{
    QStringList column;
    for (const TWordMakeLine& line : tags.Lines())
        column << line.StartTag;
    return column;
}

QStringList EndTagsOf(const TWordMakeTags& tags)
{
    QStringList column;
    for (const TWordMakeLine& line : tags.Lines())
        column << line.EndTag;
    return column;
}

QStringList ChineseOf(const TWordMakeTags& tags)
{
    QStringList column;
    for (const TWordMakeLine& line : tags.Lines())
        column << line.China;
    return column;
}

// The system's reason comes from strerror in the local 8-bit encoding, so the expected text
// follows the language the process runs in.
QString SaveFailureText(const QString& file, int code)
{
    return QStringLiteral("课件文件保存失败：") + QDir::toNativeSeparators(file) + QStringLiteral("（") +
           QString::fromLocal8Bit(std::strerror(code)) + QStringLiteral("）");
}

// The subtitle is loaded only after the package has opened, since OpenPackage supplies the name in
// play that the loader needs.
bool ReadPackage(const QString& package, TAudioLrcItems& items)
{
    QString play;
    return OpenPackage(package, play) && LoadLrcFile(items, play);
}

bool ReadPackage(const QString& package, TVideoLrcItems& items)
{
    QString play;
    return OpenPackage(package, play) && LoadSrtFile(items, play);
}

void WithReadOnlyFolder(const QString& folder, const std::function<void()>& check)
{
    // The guard lives until the function returns, so check runs entirely while the folder is
    // read-only. When it is not active, check is not run and the test goes on without a failure.
    TReadOnlyFolder readOnly(folder);
    if (readOnly.Active())
        check();
    else
        std::cout << "No read-only folder here (" << readOnly.Refusal().toStdString() << ")\n";
}

void CheckSoundSwitch(TFrmWordMakeBase& maker, const std::function<int()>& playerVolume,
                      const std::function<void(QWidget*)>& click)
{
    ASSERT_TRUE(maker.ppsbSound->ButtonEnabled());
    // Read before the first click, as the value the player must come back to. It has to be above
    // 0, or the muted and the restored volume could not be told apart.
    const int volume = maker.PiboSoundVolume->Position();
    ASSERT_GT(volume, 0);
    click(maker.ppsbSound);
    EXPECT_FALSE(maker.ppsbSound->ButtonEnabled());
    EXPECT_EQ(playerVolume(), 0);
    click(maker.ppsbSound);
    EXPECT_TRUE(maker.ppsbSound->ButtonEnabled());
    EXPECT_EQ(playerVolume(), volume);
}

void CheckOtherKindsRefused(TFrmWordMakeBase& maker, TDialogRecorder& dialogs, const QStringList& files,
                            const std::function<QString()>& state, const std::function<void(QWidget*)>& click)
{
    // Taken once before the loop, so a change left by an early file also fails the later ones.
    const QString before = state();
    for (const QString& chosen : files) {
        SCOPED_TRACE(chosen.toStdString());
        // Only Infos is emptied for each file. Questions is not, so it has to be empty when the
        // caller passes dialogs in.
        dialogs.Infos.clear();
        dialogs.Files << chosen;
        click(maker.ppsbOpen);
        EXPECT_EQ(dialogs.Infos, QStringList{QStringLiteral("不支持此媒体文件格式，只能载入WAV、MP3音频文件和AVI、ASF、WMV视频文件！")});
        EXPECT_TRUE(dialogs.Questions.isEmpty());
        EXPECT_EQ(state(), before);
        EXPECT_FALSE(QFile::exists(ProgramFolder() + QStringLiteral("temp/") + QFileInfo(chosen).fileName()));
    }
}

// Sends the enter, move and drop events by hand and stops at the first of enter and move that is
// not accepted. The place has to be visible, because the target is looked up by the point at its
// centre.
bool DropFilesOnto(QWidget* place, const QStringList& files)
{
    QWidget* window = place->window();
    const QPoint at = place->mapTo(window, place->rect().center());
    QWidget* target = window->childAt(at);
    if (!target)
        target = window;
    // Climbs from the deepest widget at the point to the first one that accepts drops; the window
    // ends the climb even if it does not accept them.
    while (target != window && !target->acceptDrops())
        target = target->parentWidget();
    QMimeData data;
    QList<QUrl> urls;
    QStringList addresses;
    for (const QString& file : files) {
        urls << QUrl::fromLocalFile(file);
        addresses << urls.back().toString();
    }
    data.setUrls(urls);
    data.setText(addresses.join(u'\n'));
    // The events carry a position in the receiver's own coordinates, which can differ from the
    // place's once the climb has moved to a parent.
    const QPoint local = target->mapFrom(window, at);
    const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
    QDragEnterEvent enter(local, actions, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    if (!enter.isAccepted())
        return false;
    QDragMoveEvent move(local, actions, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &move);
    if (!move.isAccepted())
        return false;
    QDropEvent drop(QPointF(local), actions, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    ProcessEvents();
    return true;
}

void CheckDroppedKindsRefused(TDialogRecorder& dialogs, const QList<QWidget*>& places, const QStringList& files,
                              const std::function<QString()>& state, const std::function<QStringList()>& boxes)
{
    // One snapshot serves all pairs of place and file, so each drop has to leave the maker as it
    // was before the first.
    const QString before = state();
    for (QWidget* place : places)
        for (const QString& file : files) {
            SCOPED_TRACE(place->objectName().toStdString() + ": " + file.toStdString());
            dialogs.Infos.clear();
            EXPECT_TRUE(DropFilesOnto(place, {file}));
            EXPECT_EQ(dialogs.Infos, QStringList{QStringLiteral("不支持此媒体文件格式，只能载入WAV、MP3音频文件和AVI、ASF、WMV视频文件！")});
            EXPECT_TRUE(dialogs.Questions.isEmpty());
            EXPECT_EQ(state(), before);
            for (const QString& text : boxes())
                EXPECT_FALSE(text.contains(QFileInfo(file).fileName())) << text.toStdString();
            EXPECT_FALSE(QFile::exists(ProgramFolder() + QStringLiteral("temp/") + QFileInfo(file).fileName()));
        }
}

// The widget must outlive this object, because the destructor still calls it to remove the filter.
TMakerPaints::TMakerPaints(QWidget* widget) : FWidget(widget)
{
    widget->installEventFilter(this);
}

TMakerPaints::~TMakerPaints()
{
    FWidget->removeEventFilter(this);
}

bool TMakerPaints::eventFilter(QObject*, QEvent* e)
{
    if (e->type() == QEvent::Paint)
        ++Count;
    // False passes the event on, so the widget still paints while it is counted.
    return false;
}

bool ShowsAsPainted(QWidget* widget)
{
    QWidget* window = widget->window();
    // Compares the pixels on screen, cut to the widget's area, with a fresh rendering of the
    // widget. A region the widget failed to repaint keeps old pixels and makes the two differ.
    // Both are turned into RGB32 so that a different pixel format or alpha channel does not count
    // as a difference.
    const QImage shown = QGuiApplication::primaryScreen()->grabWindow(window->winId()).toImage();
    const QRect area(widget->mapTo(window, QPoint(0, 0)), widget->size());
    return shown.copy(area).convertToFormat(QImage::Format_RGB32) ==
           widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// The old flash time is read in the initialiser, before the body sets it to 0; the destructor
// needs that value to put it back.
TNoCaretBlink::TNoCaretBlink() : FFlashTime(QGuiApplication::styleHints()->cursorFlashTime())
{
    QGuiApplication::styleHints()->setCursorFlashTime(0);
}

TNoCaretBlink::~TNoCaretBlink()
{
    QGuiApplication::styleHints()->setCursorFlashTime(FFlashTime);
}

const TMakerKeyStep MakerKeySteps[10] = {{Qt::Key_A, 0},     {Qt::Key_B, 0}, {Qt::Key_Space, 0}, {Qt::Key_Backspace, 0},
                                         {Qt::Key_Right, 0}, {Qt::Key_Down, 1}, {Qt::Key_C, 0},  {Qt::Key_Up, 1},
                                         {Qt::Key_End, 0},   {Qt::Key_D, 0}};
