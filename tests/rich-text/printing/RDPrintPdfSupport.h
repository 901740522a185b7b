#pragma once

// Printing into a PDF through QPrinter in the tests, and reading the PDF back
// with pdfinfo (its page count) and pdftotext (the text of one page).

#include <vector>

#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtPrintSupport/QPrinter>

#include <gtest/gtest.h>

#include "RDPrintTestOwner.h"
#include "ToolProcess.h"
#include "printing/PtRDData.h"

// Whether the PDF reading tools can be run.
inline bool PdfToolsInstalled()
{
    return !QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty();
}

// The PDF to write: the file named by the environment variable keepVariable
// when it is set (kept for a person to look at), else name inside dir.
inline QString PdfOutputFile(const QTemporaryDir& dir, const char* keepVariable, const QString& name)
{
    return qEnvironmentVariableIsSet(keepVariable) ? qEnvironmentVariable(keepVariable) : dir.filePath(name);
}

// An A6 page at 300 dpi, the whole paper printable, written into file.
inline void SetUpPdfPrinter(QPrinter& printer, const QString& file)
{
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(file);
    printer.setResolution(300);
    printer.setPageSize(QPageSize(QPageSize::A6));
    printer.setFullPage(true);
}

// owner's paper is the printer's page, with margins of 100 device pixels.
inline void UsePdfPaper(TPrintOwnerViewer& owner, const QPrinter& printer)
{
    owner.PaperWidth = printer.width();
    owner.PaperHeight = printer.height();
    owner.MarginLeft = owner.MarginRight = owner.MarginTop = owner.MarginBottom = 100;
}

// Draws pages 1..pages of main, each on a new page of printer.
inline void DrawPdfPages(QPrinter& printer, TCustomMainPtblRDData& main, TCanvas& canvas, int pages)
{
    for (int p = 1; p <= pages; ++p) {
        if (p > 1)
            printer.newPage();
        main.DrawPage(p, canvas, false, false);
    }
}

// The standard output of a tool, empty when it fails.
inline QString PdfToolOutput(const QString& program, const QStringList& arguments)
{
    TToolProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(-1) || process.exitCode() != 0)
        return {};
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Whether pdfinfo counts exactly pages pages in file.
inline ::testing::AssertionResult PdfHasPages(const QString& file, int pages)
{
    const QString info = PdfToolOutput(QStringLiteral("pdfinfo"), {file});
    if (info.contains(QRegularExpression(QStringLiteral("Pages:\\s+%1\\n").arg(pages))))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << info.toStdString();
}

// The text of page (from 1) of file.
inline QString PdfPageText(const QString& file, int page)
{
    return PdfToolOutput(QStringLiteral("pdftotext"), {QStringLiteral("-f"), QString::number(page),
                                                       QStringLiteral("-l"), QString::number(page), file,
                                                       QStringLiteral("-")});
}

// The texts of pages 1..pages of file, page 1 first.
inline std::vector<QString> PdfPageTexts(const QString& file, int pages)
{
    std::vector<QString> texts;
    for (int p = 1; p <= pages; ++p)
        texts.push_back(PdfPageText(file, p));
    return texts;
}
