#pragma once

// What the undo replays share: the finished editor over a sheet of their own,
// shown and focused offscreen; keys, clicks, the input method and the
// clipboard given to it as a user's session gives them (to the focused
// widget, a cell editor when one is open); its document as RDF; Undo and
// Redo pressed until nothing is left; and what the suite reported meanwhile.

#include <gtest/gtest.h>

#include <QtCore/QMimeData>
#include <QtCore/QStringList>
#include <QtGui/QClipboard>
#include <QtGui/QInputMethodEvent>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>

#include "RDEditScriptSupport.h"
#include "RDWindowClick.h"
#include "RichDocControls.h"
#include "core/RDFStream.h"
#include "editing/RDUndo.h"
#include "interchange/RDRTFProps.h"
#include "styles/RDListStyles.h"
#include "styles/RDStyle.h"
#include "table-editing/RDTableInplace.h"
#include "tables/RDTable.h"

// Posted events handled and closed editors freed, as the event loop would.
inline void ReplaySettle()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// The finished editor, width x height, shown, active and focused; pasted RTF
// reads "\u" runs.
class TReplayEditor {
public:
    explicit TReplayEditor(int width = 640, int height = 480)
    {
        Editor = std::make_unique<TRichDocEdit>();
        Editor->SetStyle(&Sheet);
        Editor->SetUndoLimit(-1);
        if (auto* props = dynamic_cast<TRDRTFReaderProperties*>(Editor->RTFReadProperties()))
            props->UnicodeMode = rdruMixed;
        Editor->resize(width, height);
        Editor->show();
        QApplication::setActiveWindow(Editor.get());
        EXPECT_TRUE(QTest::qWaitForWindowExposed(Editor.get()));
        Editor->setFocus(Qt::OtherFocusReason);
        ReplaySettle();
    }
    ~TReplayEditor()
    {
        Editor->DestroyInplaceEditor();
        ReplaySettle();
        Editor.reset();
        ReplaySettle();
    }
    TReplayEditor(const TReplayEditor&) = delete;
    TReplayEditor& operator=(const TReplayEditor&) = delete;

    TRichDocEdit& Ed() { return *Editor; }
    TRDEditRDData& Data() { return *Editor->EditData(); }

    // The widget a key goes to: the focused one (a cell editor when one is
    // open), the editor when nothing has the focus.
    QWidget* Focused()
    {
        QWidget* focused = QApplication::focusWidget();
        return focused ? focused : Editor.get();
    }
    // The editor that a user's edit reaches: the innermost open one.
    TCustomRichDocEdit& Innermost() { return *Editor->InnermostEditor(); }

    void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(Focused(), key, modifiers);
        ReplaySettle();
    }
    void Type(const QString& text)
    {
        // A key a character, each to the widget focused then.
        for (const QChar c : text) {
            QTest::keyClicks(Focused(), QString(c));
            ReplaySettle();
        }
    }
    // An input method's preedit, then its commit of text.
    void Commit(const QString& text)
    {
        QInputMethodEvent preedit(text, {});
        QApplication::sendEvent(Focused(), &preedit);
        QInputMethodEvent commit;
        commit.setCommitString(text);
        QApplication::sendEvent(Focused(), &commit);
        ReplaySettle();
    }
    // A left click at point of the editor's client area: the press to the
    // widget under it (a cell editor lying over a cell), the release to the
    // one that took the mouse.
    void Click(QPoint point)
    {
        ClickAsTheWindowSystemDoes(Editor->viewport(), point);
        ReplaySettle();
    }

    // The table at item itemNo of the document.
    TRDTableItemInfo& Table(int itemNo)
    {
        auto* table = dynamic_cast<TRDTableItemInfo*>(Data().ItemAt(itemNo));
        if (!table)
            throw std::runtime_error("no table at item " + std::to_string(itemNo));
        return *table;
    }
    // The centre of cell (row, col) of the table at item itemNo of the
    // document, in the editor's client area.
    QPoint CellPoint(int itemNo, int row, int col)
    {
        TRDTableCellData* cell = Table(itemNo).GetCell(row, col);
        int x = 0, y = 0;
        EXPECT_TRUE(cell && Data().GetItemClientCoords(itemNo, x, y));
        return cell ? QPoint(x + cell->Left + cell->Width / 2, y + cell->Top + cell->Height / 2) : QPoint();
    }
    // The open cell editor, if any.
    TRDTableInplaceEdit* CellEditor() { return dynamic_cast<TRDTableInplaceEdit*>(Editor->GetInplaceEditor()); }

    // A rows x cols table inserted at the caret of the innermost editor, as
    // the editor inserts an item: one insertion replacing the selection.
    bool InsertTable(int rows, int cols)
    {
        TCustomRichDocEdit& editor = Innermost();
        if (!editor.BeginInsertion())
            return false;
        TRDEditRDData* data = editor.EditData();
        QByteArray oldText;
        const bool inserted = data->InsertItemAndShow(std::make_unique<TRDTableItemInfo>(rows, cols, data),
                                                      QByteArray(), oldText, false, false, true);
        editor.EndInsertion();
        ReplaySettle();
        return inserted;
    }

    // The open cell editor closed, as a click outside the table closes it.
    void CloseCellEditors()
    {
        Editor->DestroyInplaceEditor();
        ReplaySettle();
    }
    // The document's RDF (text form), with no cell editor open.
    std::string Rdf()
    {
        CloseCellEditors();
        const TRDFOptions old = Editor->RDFOptions;
        Editor->RDFOptions &= ~rdfoSaveBinary;
        TRDMemoryStream stream;
        const bool ok = Data().SaveRDF(stream, 0, nullptr, nullptr, clNone);
        Editor->RDFOptions = old;
        EXPECT_TRUE(ok);
        return stream.ToBytes().toStdString();
    }

    // Something is left to undo (redo): in the document or in an open cell editor.
    bool CanUndo() { return Editor->UndoAction() != rdutNone; }
    bool CanRedo() { return Editor->RedoAction() != rdutNone; }
    // Undo pressed until nothing is left gives back start, then Redo pressed
    // until nothing is left gives back edited.
    void ExpectUndoAllRedoAll(const std::string& start, const std::string& edited)
    {
        UndoAll();
        EXPECT_EQ(Rdf(), start) << "everything undone";
        RedoAll();
        EXPECT_EQ(Rdf(), edited) << "everything redone";
    }
    // Undo (Redo) pressed until nothing is left; answers the presses.
    int UndoAll(int limit = 5000) { return PressAll(false, limit); }
    int RedoAll(int limit = 5000) { return PressAll(true, limit); }

    TEditScriptSheet Sheet;
    std::unique_ptr<TRichDocEdit> Editor;

private:
    int PressAll(bool redo, int limit)
    {
        int presses = 0;
        while ((redo ? CanRedo() : CanUndo()) && presses < limit) {
            Key(Qt::Key_Z, redo ? Qt::ControlModifier | Qt::ShiftModifier : Qt::ControlModifier);
            ++presses;
        }
        EXPECT_LT(presses, limit) << (redo ? "redo" : "undo") << " never ends";
        return presses;
    }
};

// The document: "a", a rows x cols table whose cells hold "r<row>c<col>", "b";
// with nestedAt set, the cell at that position also holds a 2 x 2 table and
// "after" in bold.
inline void FillWithTable(TReplayEditor& e, int rows, int cols, QPoint nestedAt = QPoint(-1, -1))
{
    TRDEditRDData& data = e.Data();
    e.Ed().ClearDocument();
    e.Ed().AddTextInNewParagraph(QStringLiteral("a"), 0, 0);
    auto table = std::make_unique<TRDTableItemInfo>(rows, cols, &data);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            TRDTableCellData* cell = table->GetCell(r, c);
            cell->Clear();
            cell->AddTextConverted(QStringLiteral("r%1c%2").arg(r).arg(c).toLatin1(), 0, 0, TRDTag());
            if (nestedAt == QPoint(c, r)) {
                cell->AddItem(QByteArray(), std::make_unique<TRDTableItemInfo>(2, 2, cell));
                cell->AddTextConverted("after", 1, 0, TRDTag());
            }
        }
    data.AddItem(QByteArray(), std::move(table));
    e.Ed().AddTextInNewParagraph(QStringLiteral("b"), 0, 0);
    e.Ed().FormatDocument();
}

// What the suite reports to the user on the error output while it lives.
class TReplayReports {
public:
    TReplayReports() { testing::internal::CaptureStderr(); }
    ~TReplayReports()
    {
        if (!FTaken)
            testing::internal::GetCapturedStderr();
    }
    TReplayReports(const TReplayReports&) = delete;
    TReplayReports& operator=(const TReplayReports&) = delete;
    // The lines the rich-text suite wrote (Qt's own notes left out).
    std::string Take()
    {
        FTaken = true;
        const QStringList lines = QString::fromStdString(testing::internal::GetCapturedStderr()).split(u'\n');
        std::string reported;
        int count = 0;
        for (const QString& line : lines)
            if (line.startsWith(QStringLiteral("rich-text")) && ++count <= 5)
                reported += line.toStdString() + '\n';
        if (count > 5)
            reported += "... " + std::to_string(count) + " lines\n";
        return reported;
    }

private:
    bool FTaken = false;
};
