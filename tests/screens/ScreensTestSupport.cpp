/*
 * Builds the lessons, input and system conditions that the study-screen tests run on. Lessons are
 * synthesised as sine bursts with a matching subtitle file, so their times can be computed in
 * advance. An application-wide event filter answers folder pickers and message boxes as they are
 * shown, from queued data, and the audio clock is advanced by hand with a player timer tick after
 * each step. The fixture installs the test audio system before the test body runs and removes it
 * only after the screen is freed and pending events are handled.
 */
#include "ScreensTestSupport.h"

#include "AnsiText.h"
#include "HotKeys.h"
#include "Mp3Fixtures.h"
#include "ProgramFolder.h"
#include "SndWavOut.h"
#include "UCommonFun.h"
#include "UDataOperaterFun.h"
#include "UFrmSelectDir.h"
#include "UPiboComponent.h"
#include "UPiboAudioPlay.h"
#include "UStudyScreen.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QThreadPool>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtCore/QtEndian>
#include <QtGui/QMouseEvent>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QTreeWidget>

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstring>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

void WritePcmWave(const QString& path, int channels, int rate, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    Mp3Fixtures::WriteWave(path, channels, rate, 16, data, false);
}

// Start times are the running sum of the lengths: 600 and 600 ms give sentences at 0 and 600 ms,
// with tones of 300 and 400 Hz.
void WriteToneLesson(const QString& wavPath, const std::vector<int>& lengthsMs)
{
    const int rate = 8000;
    QByteArray data;
    QString plrc;
    int startMs = 0;
    for (std::size_t s = 0; s < lengthsMs.size(); ++s) {
        // At 8000 Hz, 600 ms make 4800 samples, which take 9600 bytes in burst.
        const int samples = rate * lengthsMs[s] / 1000;
        const double pitch = 300.0 + 100.0 * double(s);
        QByteArray burst(samples * 2, '\0');
        for (int i = 0; i < samples; ++i) {
            // A burst with 50 ms of quiet at each end.
            const bool quiet = i < rate / 20 || i >= samples - rate / 20;
            // rate / 20 is 400 samples, so a burst of 100 ms or less is silent from end to end.
            const auto v = qint16(quiet ? 0 : 9000 * std::sin(i * 2 * M_PI * pitch / rate));
            qToLittleEndian<qint16>(v, burst.data() + 2 * i);
        }
        data += burst;
        plrc += MSecToLrcTime(startMs) + QStringLiteral("\r\nSentence %1\r\n第%1句\r\n").arg(s + 1);
        startMs += lengthsMs[s];
    }
    WritePcmWave(wavPath, 1, rate, data);
    const QFileInfo info(wavPath);
    // completeBaseName drops only the last suffix: "a.b.wav" gets "a.b.plrc".
    QFile sub(info.absolutePath() + u'/' + info.completeBaseName() + QStringLiteral(".plrc"));
    ASSERT_TRUE(sub.open(QIODevice::WriteOnly | QIODevice::Truncate));
    sub.write(StringToAnsi(plrc));
}

TFolderAndBoxAnswers::TFolderAndBoxAnswers()
{
    qApp->installEventFilter(this);
}

TFolderAndBoxAnswers::~TFolderAndBoxAnswers()
{
    qApp->removeEventFilter(this);
}

namespace {
// The tree item of path below the folder picker's home node, expanding on the way.
QTreeWidgetItem* FindFolder(TFrmSelectDir* form, const QString& path)
{
    for (int top = 0; top < form->tvDir->topLevelItemCount(); ++top) {
        QTreeWidgetItem* node = form->tvDir->topLevelItem(top);
        const QString root = node->data(0, TFrmSelectDir::PathRole).toString();
        if (!path.startsWith(root))
            continue;
        // Goes down one level per pass. When no child leads towards path, node becomes null and
        // the next top-level node is tried.
        while (node && node->data(0, TFrmSelectDir::PathRole).toString() != path) {
            form->tvDir->expandItem(node);
            QTreeWidgetItem* next = nullptr;
            for (int c = 0; c < node->childCount() && !next; ++c) {
                const QString childPath = node->child(c)->data(0, TFrmSelectDir::PathRole).toString();
                // The added slash keeps a sibling with the same beginning out: "/a/bc" is not
                // below "/a/b".
                if (path == childPath || path.startsWith(childPath + u'/'))
                    next = node->child(c);
            }
            node = next;
        }
        if (node)
            return node;
    }
    return nullptr;
}
}  // namespace

bool TFolderAndBoxAnswers::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::Show)
        return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || !widget->isWindow())
        return false;
    QPointer<QWidget> window(widget);
    // Answering waits for the event loop, so the window has finished its show event first. By then
    // it may be hidden or deleted, which the QPointer and the visibility check catch; with this as
    // context, the call is dropped if the filter is destroyed.
    QTimer::singleShot(0, this, [this, window] {
        if (!window || !window->isVisible())
            return;
        if (auto* form = qobject_cast<TFrmSelectDir*>(window.data())) {
            ++FolderDialogs;
            const QString folder = Folders.isEmpty() ? QString() : Folders.takeFirst();
            // An exhausted queue, an empty entry and a folder that is not in the tree all end in
            // Cancel.
            QTreeWidgetItem* item = folder.isEmpty() ? nullptr : FindFolder(form, folder);
            if (item) {
                form->tvDir->setCurrentItem(item);
                form->ppsbOk->PerformClick();
            } else {
                form->ppsbCancel->PerformClick();
            }
        } else if (auto* box = qobject_cast<QMessageBox*>(window.data())) {
            Boxes << box->windowTitle() + u'|' + box->text();
            box->accept();
        }
    });
    return false;
}

void TAudioClock::Run(int ms, int step)
{
    // The last step is cut to what remains: 50 ms in steps of 20 advance by 20, 20 and 10. step
    // must be above zero or the loop does not end.
    for (int t = 0; t < ms; t += step) {
        FSystem.AdvanceMs(std::min(step, ms - t));
        // Events posted during the advance are delivered before the tick, so the tick already sees
        // their effect.
        QCoreApplication::sendPostedEvents();
        FPlayer->TimerTick();
    }
}

void TAudioClock::RunToStop(int limitMs, int step)
{
    // Ends when the device is no longer started or the limit is reached, without telling which; a
    // test that needs the stop must check it. The closing tick lets the player react to the last
    // state.
    for (int t = 0; t < limitMs && (FPlayer->WaveOut()->State() & dsStarted); t += step)
        Run(step, step);
    FPlayer->TimerTick();
}

void TScreenTest::SetUp()
{
    SetAudioSystem(&System);
    SetTestHotKeys();
}

void TScreenTest::TearDown()
{
    FreeScreen();
    ProcessEvents();
    SetAudioSystem(nullptr);
}

void SetTestHotKeys()
{
    SystemPara.HotKeyF5 = 0xC101;
    SystemPara.HotKeyF7 = 0xC102;
    SystemPara.HotKeyF8 = 0xC103;
    SystemPara.HotKeyF9 = 0xC104;
    SystemPara.HotKeyAltZ = 0xC105;
    SystemPara.HotKeyAltX = 0xC106;
}

bool DeviceStarted(TPiboAudioPlay* player)
{
    return player->WaveOut()->State() & dsStarted;
}

bool DeviceStartedOut(TSndWaveOut* device)
{
    return device->State() & dsStarted;
}

void DragSplitterHandle(QSplitter* splitter, int dy)
{
    // Handle 0 of a QSplitter is never visible; handle 1 lies between the first two panes. Only y
    // changes below, so the splitter must be a vertical one.
    QSplitterHandle* handle = splitter->handle(1);
    // Qt widens a thin handle around its place and moves the pane's edge to
    // where the widened handle's top is dragged: aim from the edge itself.
    const int widened = splitter->sizes().at(0) - handle->y();
    const QPointF from(handle->width() / 2.0, 0);
    const QPointF to = from + QPointF(0, dy + widened);
    QMouseEvent press(QEvent::MouseButtonPress, from, handle->mapToGlobal(from), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(handle, &press);
    // A move has no button of its own but reports the left one as held; the release then reports
    // none held.
    QMouseEvent move(QEvent::MouseMove, to, handle->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(handle, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, to, handle->mapToGlobal(to), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(handle, &release);
}

void AddLibraryRoots(QTreeWidget& tree)
{
    for (const char* part : {"audio", "video"}) {
        auto* root = new QTreeWidgetItem(&tree, QStringList{QString::fromLatin1(part)});
        TTreeNodeData data;
        data.IsVideo = part[0] == 'v';
        data.Path = ProgramFolder() + QLatin1String(part);
        SetTreeNodeData(root, data);
    }
}

TReadOnlyFolder::TReadOnlyFolder(const QString& folder)
{
    const auto refuse = [this](const char* step) {
        FRefusal = QString::fromLatin1(step) + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
    };
    // Opened before unshare, because afterwards the same path would name the new namespace and the
    // way back would be lost.
    FOldNamespace = ::open("/proc/thread-self/ns/mnt", O_RDONLY | O_CLOEXEC);
    if (FOldNamespace < 0) {
        refuse("open the mount namespace");
        return;
    }
    if (::unshare(CLONE_NEWNS) != 0) {
        // refuse reads errno, so it has to run before close, which may change it.
        refuse("unshare");
        ::close(FOldNamespace);
        FOldNamespace = -1;
        return;
    }
    // Private first, so that the bind stays in this namespace.
    const QByteArray path = QFile::encodeName(folder);
    // From here a failure leaves the thread in the new namespace with FActive false; FOldNamespace
    // stays open, so the destructor still takes it back. Read-only needs the second step because
    // Linux ignores that flag when a bind mount is first made.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        refuse("make the mounts private");
    else if (::mount(path.constData(), path.constData(), nullptr, MS_BIND, nullptr) != 0)
        refuse("bind");
    else if (::mount(nullptr, path.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
        refuse("remount read-only");
    else
        FActive = true;
}

TReadOnlyFolder::~TReadOnlyFolder()
{
    if (FOldNamespace < 0)
        return;
    // The namespace and its bind go with the last thread in it. A thread
    // this one started meanwhile shares its file system state, and the way
    // back is refused while one runs: Qt's pool (which scales and converts
    // pictures on threads of its own, kept idle for a while) lets its
    // threads go first.
    QThreadPool::globalInstance()->waitForDone();
    EXPECT_EQ(::setns(FOldNamespace, CLONE_NEWNS), 0) << std::strerror(errno);
    ::close(FOldNamespace);
}

void PressKey(QWidget* window, Qt::Key key)
{
    QTest::keyPress(window->windowHandle(), key);
    // Handled before the release is sent, so a focus change or a closing caused by the press has
    // already happened by then.
    ProcessEvents();
    QTest::keyRelease(window->windowHandle(), key);
    ProcessEvents();
}

bool THotKeyHost::event(QEvent* e)
{
    // The type check makes the cast below valid. The event counts as handled even when no Screen
    // is set.
    if (e->type() == THotKeyEvent::EventType()) {
        if (Screen)
            Screen->HandleHotKey(static_cast<THotKeyEvent*>(e)->Id());
        return true;
    }
    return QWidget::event(e);
}
