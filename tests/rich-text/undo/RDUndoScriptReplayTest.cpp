// A recorded editing session replayed from its step file (keys, clicks, the
// input method, pastes of text and RTF, tables inserted, styles applied) in
// the finished editor; then everything undone gives back the start and
// everything redone the edited document, RDF byte for byte, and nothing is
// reported on the way.

#include <gtest/gtest.h>

#include <QtCore/QFile>
#include <QtCore/QRegularExpression>
#include <QtCore/QStringList>

#include <string>
#include <vector>

#include "RDUndoReplaySupport.h"

namespace {

// One step of a step file: its number and its text.
struct TReplayStep {
    int Number = 0;
    QString Text;
};

std::vector<TReplayStep> ReadSteps(const QString& path)
{
    std::vector<TReplayStep> steps;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return steps;
    for (const QByteArray& raw : file.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        const qsizetype tab = line.indexOf(u'\t');
        if (tab < 0)
            continue;
        steps.push_back({line.left(tab).toInt(), line.mid(tab + 1).trimmed()});
    }
    return steps;
}

// The RTF of "paste RTF", and its plain-text form.
const char* const ReplayRtf =
    "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0 Alpha {\\b bold} omega \\u20013?\\u25991?\\par Second para}";

// A key name of a step ("Ctrl+Shift+Z", "Shift+Ctrl+Down", "Backspace").
bool ParseKey(const QString& text, Qt::Key& key, Qt::KeyboardModifiers& modifiers)
{
    static const std::pair<const char*, Qt::Key> Keys[] = {
        {"Backspace", Qt::Key_Backspace}, {"Delete", Qt::Key_Delete}, {"Enter", Qt::Key_Return},
        {"Left", Qt::Key_Left},           {"Right", Qt::Key_Right},   {"Up", Qt::Key_Up},
        {"Down", Qt::Key_Down},           {"Home", Qt::Key_Home},     {"End", Qt::Key_End},
        {"Tab", Qt::Key_Tab},             {"Z", Qt::Key_Z},           {"X", Qt::Key_X},
        {"C", Qt::Key_C},                 {"V", Qt::Key_V},           {"A", Qt::Key_A},
    };
    modifiers = Qt::NoModifier;
    const QStringList parts = text.split(u'+');
    for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
        if (parts[i] == u"Ctrl")
            modifiers |= Qt::ControlModifier;
        else if (parts[i] == u"Shift")
            modifiers |= Qt::ShiftModifier;
        else if (parts[i] == u"Alt")
            modifiers |= Qt::AltModifier;
        else
            return false;
    }
    for (const auto& [name, value] : Keys)
        if (parts.back() == QLatin1String(name)) {
            key = value;
            return true;
        }
    return false;
}

// Replays one step in the editor; false when the step is not understood.
bool ReplayStep(TReplayEditor& e, const QString& step)
{
    static const QRegularExpression TypeStep(QStringLiteral("^type \"(.*)\"$"));
    static const QRegularExpression CommitStep(QStringLiteral("^commit (.+)$"));
    static const QRegularExpression ClickStep(QStringLiteral("^click \\((\\d+), (\\d+)\\)$"));
    static const QRegularExpression StyleStep(QStringLiteral("^Apply(Text|Para)Style\\((\\d+)\\)$"));
    static const QRegularExpression PasteTextStep(QStringLiteral("^paste text \\[(.*)\\]$"));
    static const QRegularExpression TableStep(QStringLiteral("^insert table (\\d+)x(\\d+)$"));
    static const QRegularExpression KeyStep(QStringLiteral("^(\\S+)(?: x(\\d+))?$"));
    QRegularExpressionMatch m;
    if ((m = TypeStep.match(step)).hasMatch()) {
        e.Type(m.captured(1));
    } else if ((m = CommitStep.match(step)).hasMatch()) {
        e.Commit(m.captured(1));
    } else if ((m = ClickStep.match(step)).hasMatch()) {
        e.Click(QPoint(m.captured(1).toInt(), m.captured(2).toInt()));
    } else if ((m = StyleStep.match(step)).hasMatch()) {
        if (m.captured(1) == u"Text")
            e.Ed().ApplyTextStyle(m.captured(2).toInt());
        else
            e.Ed().ApplyParaStyle(m.captured(2).toInt());
        ReplaySettle();
    } else if ((m = PasteTextStep.match(step)).hasMatch()) {
        QString text = m.captured(1);
        text.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
        QApplication::clipboard()->setText(text);
        e.Key(Qt::Key_V, Qt::ControlModifier);
    } else if (step == u"paste RTF") {
        auto* mime = new QMimeData;
        mime->setData(QStringLiteral("text/rtf"), QByteArray(ReplayRtf));
        mime->setText(QStringLiteral("Alpha bold omega 中文\nSecond para"));
        QApplication::clipboard()->setMimeData(mime);
        e.Key(Qt::Key_V, Qt::ControlModifier);
    } else if ((m = TableStep.match(step)).hasMatch()) {
        e.InsertTable(m.captured(1).toInt(), m.captured(2).toInt());
    } else if ((m = KeyStep.match(step)).hasMatch()) {
        Qt::Key key = Qt::Key_unknown;
        Qt::KeyboardModifiers modifiers;
        if (!ParseKey(m.captured(1), key, modifiers))
            return false;
        const int times = m.captured(2).isEmpty() ? 1 : m.captured(2).toInt();
        for (int i = 0; i < times; ++i)
            e.Key(key, modifiers);
    } else {
        return false;
    }
    return true;
}

}  // namespace

// The 657 steps of a session with tables and pastes: undoing all of them
// gives the start back and redoing all of them the session's end; no undo
// step fails on the way.
TEST(RDUndoScriptReplay, TheSessionOf657StepsUndoesAndRedoesExactly)
{
    const std::vector<TReplayStep> steps =
        ReadSteps(QStringLiteral(PIBO_UNDO_FIXTURE_DIR "/steps-657.txt"));
    ASSERT_EQ(steps.size(), 657u);

    TReplayEditor e;
    e.Ed().ClearDocument();
    e.Ed().AddTextInNewParagraph(QStringLiteral("Start."), 0, 0);
    e.Ed().FormatDocument();
    e.Key(Qt::Key_End, Qt::ControlModifier);
    const std::string start = e.Rdf();
    ASSERT_EQ(e.Data().ItemCount(), 1);

    TReplayReports reports;
    for (const TReplayStep& step : steps) {
        SCOPED_TRACE("step " + std::to_string(step.Number) + ": " + step.Text.toStdString());
        ASSERT_TRUE(ReplayStep(e, step.Text));
    }
    e.RedoAll();
    const std::string after = e.Rdf();
    ASSERT_NE(after, start);

    e.ExpectUndoAllRedoAll(start, after);
    EXPECT_EQ(reports.Take(), std::string());
}
