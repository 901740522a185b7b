// The RTF entry: the reader alone, or the import into an editor's document
// in one of its style modes, then laid out, written as RTF and read back.

#include "FuzzSupport.h"

#include "RichDocControls.h"
#include "core/RDFStream.h"
#include "editing/RDERDData.h"
#include "interchange/RDRTF.h"
#include "interchange/RDRTFProps.h"
#include "styles/RDStyle.h"

#include <QtCore/QBuffer>

#include <cstdio>
#include <cstdlib>

namespace PiboFuzz {

// The import's settings of a mode (1 to 3, below).
void RtfImportSettings(TRDRTFReaderProperties& props, int mode)
{
    props.TextStyleMode = props.ParaStyleMode = mode == 1 ? rdrsUseClosest : rdrsAddIfNeeded;
    props.UnicodeMode = mode == 2 ? rdruOnlyUnicode : rdruMixed;
    if (mode == 3) {
        props.SkipHiddenText = false;
        props.LineBreaksAsParagraphs = true;
        props.IgnorePictures = true;
        props.IgnoreTables = true;
    }
}

// Mode 0: the reader with every event hooked; 1: the import, closest styles;
// 2: added styles, Unicode runs; 3: added styles, hidden text, line breaks as
// paragraphs, pictures and tables ignored. A document the import read whole
// is written as RTF, and what we write must read back in the same mode: a
// failure there is a finding (written out, then abort).
void RunRtf(const std::uint8_t* data, std::size_t size)
{
    const TModeInput in = SplitMode(data, size, 4);
    QByteArray written;
    Guarded([&] {
        QBuffer buffer;
        buffer.setData(in.Body);
        buffer.open(QIODevice::ReadOnly);
        if (in.Mode == 0) {
            TRDRTFReader reader;
            reader.OnNewText = [](TRDRTFReader&, const QByteArray&, TRDRTFPosition) {};
            reader.OnNewUnicodeText = [](TRDRTFReader&, const QString&, TRDRTFPosition) {};
            reader.OnTable = [](TRDRTFReader&, TRDRTFTableEventKind, bool& processed) { processed = true; };
            reader.OnNewPicture = [](TRDRTFReader&, TRDRTFPicture*, std::unique_ptr<TGraphic>& graphic,
                                     TRDRTFPosition, const QString&, bool& inserted) {
                graphic.reset();
                inserted = true;
            };
            reader.OnNewObject = [](TRDRTFReader&, TRDRTFObject&, TRDRTFPosition, bool&) {};
            reader.OnNewSeq = [](TRDRTFReader&, TRDRTFPosition, const QByteArray&, TRDRTFSeqType, bool, int) {};
            reader.Read(buffer);
            return;
        }
        TRDStyle sheet;
        TRichDocEdit editor;
        editor.SetStyle(&sheet);
        editor.resize(320, 240);
        TRDRTFReaderProperties props;
        RtfImportSettings(props, in.Mode);
        int index = 0;
        if (props.ReadFromStream(buffer, editor.EditData(), index) != rtf_ec_OK)
            return;
        editor.FormatDocument();
        TRDMemoryStream out;
        if (editor.SaveRTFToStream(out, false))
            written = out.ToBytes();
    });
    if (written.isEmpty())
        return;
    int code = rtf_ec_OK;
    try {
        QBuffer buffer;
        buffer.setData(written);
        buffer.open(QIODevice::ReadOnly);
        TRDStyle sheet;
        TRichDocEdit editor;
        editor.SetStyle(&sheet);
        TRDRTFReaderProperties props;
        RtfImportSettings(props, in.Mode);
        int index = 0;
        code = props.ReadFromStream(buffer, editor.EditData(), index);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "rtf: reading back what we wrote: %s\n", e.what());
        code = -1;
    }
    if (code != rtf_ec_OK) {
        std::fprintf(stderr, "rtf: what we wrote of a document does not read back (code %d), %lld bytes\n", code,
                     static_cast<long long>(written.size()));
        std::abort();
    }
}

// Small files of the grammar's corners: groups, destinations, Unicode,
// tables, lists, pictures, fields.
QList<QByteArray> RtfSeeds()
{
    const QByteArray bodies[] = {
        "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss Arial;}{\\f1\\fnil\\fcharset134 SimSun;}}"
        "{\\colortbl;\\red255\\green0\\blue0;}\\pard\\f0\\fs24 Spring {\\b warm}\\cf1 red\\par\\f1 \\'b4\\'ba\\line x\\par}",
        "{\\rtf1\\ansi\\uc1 caf\\u233?\\uc2 \\u26149??\\u-10179?\\u-8704?\\tab end\\page next\\par}",
        "{\\rtf1\\trowd\\clvmgf\\cellx1000\\clmgf\\cellx2000\\clmrg\\cellx3000\\pard\\intbl a\\cell b\\cell\\cell\\row"
        "\\trowd\\clvmrg\\cellx1000\\cellx3000\\pard\\intbl\\cell\\itap2 n\\nestcell{\\*\\nesttableprops\\trowd\\cellx500"
        "\\nestrow}\\itap1 c\\cell\\row\\pard after\\par}",
        "{\\rtf1{\\*\\listtable{\\list\\listid1{\\listlevel\\levelnfc0\\levelstartat1{\\leveltext\\'02\\'00.;}"
        "{\\levelnumbers\\'01;}}}}{\\*\\listoverridetable{\\listoverride\\listid1\\ls1}}\\pard\\ls1\\ilvl0 item\\par"
        "{\\*\\pn\\pnlvlbody\\pndec{\\pntxta .}}old\\par}",
        "{\\rtf1{\\pict\\pngblip\\picw1\\pich1\\picwgoal15\\pichgoal15 89504e470d0a1a0a}{\\field{\\*\\fldinst SEQ A}"
        "{\\fldrslt 1}}{\\field{\\*\\fldinst HYPERLINK \"x\"}{\\fldrslt link}}{\\*\\bkmkstart m}t"
        "{\\footnote\\pard note\\par}{\\header h\\par}\\par}",
    };
    QList<QByteArray> seeds;
    for (const QByteArray& body : bodies)
        for (int mode = 0; mode < 4; ++mode)
            seeds.append(WithMode(mode, body));
    return seeds;
}

}  // namespace PiboFuzz
