/*
 * Maps RTF control words and symbols to entries that say whether a keyword stands for a character,
 * a special action, a destination or a property. The entries are written as a constexpr list in
 * loose groups, copied and sorted by bytes on first use, and a second table then records where
 * each first byte starts in the sorted copy. FindRTFKeyword takes the range of the keyword's first
 * byte, runs a binary search inside it and returns an index or -1, and RTFKeyword turns such an
 * index into its entry. Both tables are built on demand and only read afterwards, so no setup call
 * has to come first.
 */
#include "interchange/RDRTFKeywords.h"

#include <algorithm>
#include <array>
#include <mutex>

namespace {

// The Kw helpers fill the same six fields in the same order: keyword, value, fixed flag, kind,
// code or id, and affects. The kind decides how the fifth field is to be read, so an entry built
// with the wrong helper still compiles but means something else. Here the fifth field is the
// character code: "par", "sect" and a carriage return or line feed used as a keyword give 10,
// while "line" gives 13. Keywords are stored without their leading backslash, so the entry "\\" is
// the single character backslash.
constexpr TRDRTFsymbol KwChar(std::string_view k, int32_t code)
{
    return {k, 0, false, rtf_kwd_Char, code, rtf_af_None};
}
// Carries two forms of one character: the UTF-16 code in the second field, where properties keep
// their value, and the single-byte code in the fifth, where KwChar keeps its own. "endash" becomes
// 0x2013 with 150, and "emspace" becomes 0x2003 with 32, a plain space as its single-byte form.
// The parameters come in the order UTF-16, then ANSI; both are int32_t, so swapping them would not
// be caught by the compiler.
constexpr TRDRTFsymbol KwWide(std::string_view k, int32_t utf16, int32_t ansi)
{
    return {k, utf16, false, rtf_kwd_WideChar, ansi, rtf_af_None};
}
// Used for "bin", the apostrophe and the asterisk, whose fifth field names an action instead of a
// character, destination or property.
constexpr TRDRTFsymbol KwSpec(std::string_view k, TRDRTFSpecial s)
{
    return {k, 0, false, rtf_kwd_Spec, s, rtf_af_None};
}
// Several keywords may share one destination: the long run of rdsSkip entries differs in nothing
// but the keyword. To have another group skipped, add one more such entry and raise
// RTFKeywordCount with it.
constexpr TRDRTFsymbol KwDest(std::string_view k, TRDRTFDestination d)
{
    return {k, 0, false, rtf_kwd_Dest, d, rtf_af_None};
}
// A property with a default used when no parameter is given.
constexpr TRDRTFsymbol KwProp(std::string_view k, TRDRTFPropertyId id, int32_t def = 0,
                              TRDRTFAffects affects = rtf_af_None)
{
    // The false flag marks the second field as a mere default. "b" is stored with 1, so a bare \b
    // means 1 while \b0 brings its own 0; "fs" without a number falls back to 24. Entries that
    // leave out def fall back to 0.
    return {k, def, false, rtf_kwd_Prop, id, affects};
}
// A property whose value is fixed: the parameter is ignored.
constexpr TRDRTFsymbol KwFixed(std::string_view k, TRDRTFPropertyId id, int32_t value,
                               TRDRTFAffects affects = rtf_af_None)
{
    // The true flag turns the second field into the value itself, which lets a family of keywords
    // share one property id: "ql", "qr", "qc" and "qj" all name ipropJust and differ only in the
    // values 0, 1, 2 and 3.
    return {k, value, true, rtf_kwd_Prop, id, affects};
}

// Short names that keep the table rows readable. The tag is chosen entry by entry, and a property
// that names neither one gets rtf_af_None from the helpers' default argument, as "deff", "red" and
// "cellx" do.
constexpr TRDRTFAffects kwCh = rtf_af_CharProp;
constexpr TRDRTFAffects kwPa = rtf_af_ParaProp;

// In no particular order; sorted once on first use.
constexpr std::array<TRDRTFsymbol, RTFKeywordCount> RTFKeywordSource = {{
    // characters
    KwChar("par", 10), KwChar("sect", 10), KwChar("\r", 10), KwChar("\n", 10), KwChar("line", 13),
    KwChar("tab", 9), KwChar("{", 123), KwChar("}", 125), KwChar("\\", 92),
    // A bullet is a character like the dashes and quotes: U+2022, byte 149 of the Western code page.
    KwWide("bullet", 0x2022, 149),
    KwWide("ldblquote", 0x201C, 147), KwWide("rdblquote", 0x201D, 148), KwWide("lquote", 0x2018, 145),
    KwWide("rquote", 0x2019, 146), KwWide("endash", 0x2013, 150), KwWide("emdash", 0x2014, 151),
    KwWide("emspace", 0x2003, 32), KwWide("enspace", 0x2002, 32), KwWide("qmspace", 0x2005, 32),
    KwWide("-", 0x00AD, 173),
    // A non-breaking space whatever the code page; one without it has a space.
    KwWide("~", 0x00A0, 32),
    KwSpec("bin", rtf_spec_Bin), KwSpec("'", rtf_spec_Hex), KwSpec("*", rtf_spec_SkipDest),
    // destinations with their own handling
    KwDest("shppict", rdsShpPict), KwDest("nonshppict", rdsNonShpPict), KwDest("pict", rdsPict),
    KwDest("fonttbl", rdsFontTable), KwDest("stylesheet", rdsStyleSheet), KwDest("colortbl", rdsColorTable),
    KwDest("bkmkstart", rdsBmkStart), KwDest("field", rdsField), KwDest("fldinst", rdsFldInst),
    KwDest("fldrslt", rdsFldRslt), KwDest("nesttableprops", rdsNestTableProps), KwDest("header", rdsHeader),
    KwDest("footer", rdsFooter), KwDest("footnote", rdsFootnote), KwDest("pntxta", rdsPNTextAfter),
    KwDest("pntxtb", rdsPNTextBefore), KwDest("pn", rdsPN), KwDest("listtable", rdsListTable),
    KwDest("list", rdsList), KwDest("listname", rdsListName), KwDest("listlevel", rdsListLevel),
    KwDest("leveltext", rdsLevelText), KwDest("levelnumbers", rdsLevelNumbers),
    KwDest("listoverridetable", rdsListOverrideTable), KwDest("listoverride", rdsListOverride),
    KwDest("lfolevel", rdsLFOLevel), KwDest("object", rdsObject), KwDest("objdata", rdsObjData),
    KwDest("result", rdsObjResult),
    // destinations whose group is skipped
    KwDest("author", rdsSkip), KwDest("buptim", rdsSkip), KwDest("comment", rdsSkip),
    KwDest("creatim", rdsSkip), KwDest("doccomm", rdsSkip), KwDest("footerf", rdsSkip),
    KwDest("footerl", rdsSkip), KwDest("footerr", rdsSkip), KwDest("ftncn", rdsSkip),
    KwDest("ftnsep", rdsSkip), KwDest("ftnsepc", rdsSkip), KwDest("headerf", rdsSkip),
    KwDest("headerl", rdsSkip), KwDest("headerr", rdsSkip), KwDest("info", rdsSkip),
    KwDest("keywords", rdsSkip), KwDest("operator", rdsSkip), KwDest("printim", rdsSkip),
    KwDest("private1", rdsSkip), KwDest("revtim", rdsSkip), KwDest("rxe", rdsSkip),
    KwDest("subject", rdsSkip), KwDest("tc", rdsSkip), KwDest("title", rdsSkip), KwDest("txe", rdsSkip),
    KwDest("xe", rdsSkip), KwDest("pntext", rdsSkip), KwDest("listtext", rdsSkip),
    KwDest("nonesttables", rdsSkip),
    // Destinations that hold no text (data, names, addresses, tables of the
    // writer's own), skipped also when a writer leaves out the "\*" before them.
    KwDest("themedata", rdsSkip), KwDest("colorschememapping", rdsSkip), KwDest("xmlnstbl", rdsSkip),
    KwDest("datastore", rdsSkip), KwDest("latentstyles", rdsSkip), KwDest("lsdlockedexcept", rdsSkip),
    KwDest("rsidtbl", rdsSkip), KwDest("generator", rdsSkip), KwDest("mmathPr", rdsSkip),
    KwDest("revtbl", rdsSkip), KwDest("filetbl", rdsSkip), KwDest("listpicture", rdsSkip),
    KwDest("pgdsctbl", rdsSkip), KwDest("protusertbl", rdsSkip), KwDest("bkmkend", rdsSkip),
    KwDest("falt", rdsSkip), KwDest("panose", rdsSkip), KwDest("fontemb", rdsSkip),
    KwDest("fontfile", rdsSkip), KwDest("docvar", rdsSkip), KwDest("userprops", rdsSkip),
    KwDest("propname", rdsSkip), KwDest("staticval", rdsSkip), KwDest("wgrffmtfilter", rdsSkip),
    KwDest("defchp", rdsSkip), KwDest("defpap", rdsSkip), KwDest("xmlopen", rdsSkip),
    KwDest("xmlclose", rdsSkip), KwDest("xmlattrname", rdsSkip), KwDest("xmlattrvalue", rdsSkip),
    KwDest("template", rdsSkip), KwDest("company", rdsSkip), KwDest("manager", rdsSkip),
    KwDest("category", rdsSkip), KwDest("hlinkbase", rdsSkip), KwDest("nextfile", rdsSkip),
    KwDest("password", rdsSkip), KwDest("passwordhash", rdsSkip), KwDest("objclass", rdsSkip),
    KwDest("objname", rdsSkip), KwDest("objtime", rdsSkip), KwDest("objalias", rdsSkip),
    KwDest("blipuid", rdsSkip), KwDest("picprop", rdsSkip), KwDest("sp", rdsSkip), KwDest("sn", rdsSkip),
    KwDest("sv", rdsSkip), KwDest("background", rdsSkip), KwDest("annotation", rdsSkip),
    KwDest("atnid", rdsSkip), KwDest("atnauthor", rdsSkip), KwDest("atndate", rdsSkip),
    KwDest("atnref", rdsSkip), KwDest("atrfstart", rdsSkip), KwDest("atrfend", rdsSkip),
    KwDest("fldtype", rdsSkip), KwDest("formfield", rdsSkip), KwDest("datafield", rdsSkip),
    KwDest("aftncn", rdsSkip), KwDest("aftnsep", rdsSkip), KwDest("aftnsepc", rdsSkip),
    KwDest("fchars", rdsSkip), KwDest("lchars", rdsSkip), KwDest("oldcprops", rdsSkip),
    KwDest("oldpprops", rdsSkip), KwDest("oldsprops", rdsSkip), KwDest("oldtprops", rdsSkip),
    // character properties
    KwProp("b", ipropBold, 1, kwCh), KwProp("i", ipropItalic, 1, kwCh), KwProp("strike", ipropStrike, 1, kwCh),
    KwProp("ul", ipropUnderline, 1, kwCh), KwFixed("ulnone", ipropUnderline, 0, kwCh),
    KwProp("ulth", ipropUnderlineType, 1, kwCh), KwProp("uldb", ipropUnderlineType, 2, kwCh),
    KwProp("uld", ipropUnderlineType, 3, kwCh), KwProp("ulthd", ipropUnderlineType, 4, kwCh),
    KwProp("uldash", ipropUnderlineType, 5, kwCh), KwProp("ulthdash", ipropUnderlineType, 6, kwCh),
    KwProp("ulldash", ipropUnderlineType, 7, kwCh), KwProp("ulthldash", ipropUnderlineType, 8, kwCh),
    KwProp("uldashd", ipropUnderlineType, 9, kwCh), KwProp("ulthdashd", ipropUnderlineType, 10, kwCh),
    KwProp("uldashdd", ipropUnderlineType, 11, kwCh), KwProp("ulthdashdd", ipropUnderlineType, 12, kwCh),
    KwProp("ulc", ipropUnderlineColor, 0, kwCh), KwProp("charscalex", ipropCharScaleX, 100, kwCh),
    KwProp("expndtw", ipropCharSpacing, 0, kwCh),
    KwFixed("nosupersub", ipropSScript, 0, kwCh), KwFixed("sub", ipropSScript, 1, kwCh),
    KwFixed("super", ipropSScript, 2, kwCh),
    KwProp("up", ipropVShiftUp, 6, kwCh), KwProp("dn", ipropVShiftDown, 6, kwCh),
    KwProp("caps", ipropAllCaps, 1, kwCh), KwProp("fs", ipropFontSize, 24, kwCh),
    KwProp("cf", ipropTextColor, 0, kwCh), KwProp("chcbpat", ipropTextBackColor, 0, kwCh),
    KwProp("highlight", ipropHighlight, 0, kwCh), KwProp("lang", ipropLanguage, 0, kwCh),
    KwProp("v", ipropHidden, 1, kwCh), KwProp("plain", ipropPlain, 0, kwCh),
    KwProp("f", ipropFont, 0, kwCh), KwProp("af", ipropAFont, 0, kwCh),
    KwProp("fcharset", ipropFontCharset, 0, kwCh), KwProp("cpg", ipropFontCodePage),
    KwProp("deflang", ipropDefLanguage), KwProp("deff", ipropDefFont),
    // paragraph properties
    KwProp("sl", ipropSL, 240, kwPa), KwProp("slmult", ipropSLMult, 1, kwPa),
    KwProp("li", ipropLeftInd, 0, kwPa), KwProp("ri", ipropRightInd, 0, kwPa),
    KwProp("fi", ipropFirstInd, 0, kwPa), KwProp("sb", ipropSpaceBefore, 0, kwPa),
    KwProp("sa", ipropSpaceAfter, 0, kwPa),
    KwFixed("ql", ipropJust, 0, kwPa), KwFixed("qr", ipropJust, 1, kwPa), KwFixed("qc", ipropJust, 2, kwPa),
    KwFixed("qj", ipropJust, 3, kwPa),
    KwProp("pard", ipropPard, 0, kwPa),
    KwFixed("keep", ipropKeep, 1, kwPa), KwFixed("keepn", ipropKeepN, 1, kwPa),
    KwProp("cbpat", ipropParaBackColor, 0, kwPa), KwProp("cfpat", ipropParaPatternColor, 0, kwPa),
    KwProp("shading", ipropParaShading, 0, kwPa),
    KwFixed("brdrl", ipropBorderSide, 0, kwPa), KwFixed("brdrt", ipropBorderSide, 1, kwPa),
    KwFixed("brdrr", ipropBorderSide, 2, kwPa), KwFixed("brdrb", ipropBorderSide, 3, kwPa),
    KwFixed("chbrdr", ipropCharBorder, 0),
    KwFixed("brdrnone", ipropBorderType, 0, kwPa), KwFixed("brdrs", ipropBorderType, 1, kwPa),
    KwFixed("brdrth", ipropBorderType, 2, kwPa), KwFixed("brdrsh", ipropBorderType, 3, kwPa),
    KwFixed("brdrdb", ipropBorderType, 4, kwPa), KwFixed("brdrdot", ipropBorderType, 5, kwPa),
    KwFixed("brdrdash", ipropBorderType, 6, kwPa), KwFixed("brdrhair", ipropBorderType, 7, kwPa),
    KwFixed("brdrdashsm", ipropBorderType, 8, kwPa), KwFixed("brdrdashd", ipropBorderType, 9, kwPa),
    KwFixed("brdrdashdd", ipropBorderType, 10, kwPa), KwFixed("brdrtriple", ipropBorderType, 11, kwPa),
    KwFixed("brdrtnthsg", ipropBorderType, 12, kwPa), KwFixed("brdrthtnsg", ipropBorderType, 13, kwPa),
    KwFixed("brdrtnthtnsg", ipropBorderType, 14, kwPa), KwFixed("brdrtnthmg", ipropBorderType, 15, kwPa),
    KwFixed("brdrthtnmg", ipropBorderType, 16, kwPa), KwFixed("brdrtnthtnmg", ipropBorderType, 17, kwPa),
    KwFixed("brdrtnthlg", ipropBorderType, 18, kwPa), KwFixed("brdrthtnlg", ipropBorderType, 19, kwPa),
    KwFixed("brdrtnthtnlg", ipropBorderType, 20, kwPa), KwFixed("brdrwavy", ipropBorderType, 21, kwPa),
    KwFixed("brdrwavydb", ipropBorderType, 22, kwPa), KwFixed("brdrdashdotstr", ipropBorderType, 23, kwPa),
    KwFixed("brdremboss", ipropBorderType, 24, kwPa), KwFixed("brdrengrave", ipropBorderType, 24, kwPa),
    KwFixed("brdrinset", ipropBorderType, 26, kwPa), KwFixed("brdroutset", ipropBorderType, 27, kwPa),
    KwProp("brdrw", ipropBorderWidth, 1, kwPa), KwProp("brdrcf", ipropBorderColor, 0, kwPa),
    KwProp("brsp", ipropBorderSpace, 0, kwPa),
    KwProp("tx", ipropTabPos, 0, kwPa), KwFixed("tqr", ipropTabKind, 1, kwPa),
    KwFixed("tqc", ipropTabKind, 2, kwPa), KwFixed("tqdec", ipropTabKind, 3, kwPa),
    KwFixed("tldot", ipropTabLeader, 1, kwPa), KwFixed("tlmdot", ipropTabLeader, 2, kwPa),
    KwFixed("tlhyph", ipropTabLeader, 3, kwPa), KwFixed("tlul", ipropTabLeader, 4, kwPa),
    KwFixed("tlth", ipropTabLeader, 4, kwPa), KwFixed("tleq", ipropTabLeader, 5, kwPa),
    KwProp("jclisttab", ipropListTab, 0, kwPa),
    KwProp("ls", ipropLS, 1, kwPa), KwProp("ilvl", ipropILvl, 1, kwPa),
    KwProp("intbl", ipropInTbl), KwProp("itap", ipropItap, 1),
    KwProp("absnoovrlp", ipropNoOverlap, 0, kwPa),
    // section
    KwProp("sectd", ipropSectd), KwProp("cols", ipropCols, 1), KwProp("pgnx", ipropPgnX),
    KwProp("pgny", ipropPgnY), KwProp("headery", ipropHeaderY, 720), KwProp("footery", ipropFooterY, 720),
    KwFixed("sbknone", ipropSectBreak, 0), KwFixed("sbkcol", ipropSectBreak, 1),
    KwFixed("sbkeven", ipropSectBreak, 2), KwFixed("sbkodd", ipropSectBreak, 3),
    KwFixed("sbkpage", ipropSectBreak, 4),
    KwFixed("pgndec", ipropPgnFormat, 0), KwFixed("pgnucrm", ipropPgnFormat, 1),
    KwFixed("pgnlcrm", ipropPgnFormat, 2), KwFixed("pgnucltr", ipropPgnFormat, 3),
    KwFixed("pgnlcltr", ipropPgnFormat, 4),
    // document
    KwProp("paperw", ipropPaperWidth, 12240), KwProp("paperh", ipropPaperHeight, 15480),
    KwProp("margl", ipropLeftMargin, 1800), KwProp("margr", ipropRightMargin, 1800),
    KwProp("margt", ipropTopMargin, 1440), KwProp("margb", ipropBottomMargin, 1440),
    KwProp("pgnstart", ipropPgnStart, 1), KwFixed("facingp", ipropFacingPages, 1),
    KwFixed("margmirror", ipropMirrorMargins, 1), KwFixed("landscape", ipropLandscape, 1),
    KwProp("viewscale", ipropViewScale, 100), KwProp("viewzk", ipropViewZoomKind),
    KwProp("ansicpg", ipropAnsiCodePage), KwProp("u", ipropUnicode), KwProp("uc", ipropUnicodeSkip, 1),
    KwProp("page", ipropPage),
    // colour, font and style tables
    KwProp("red", ipropRed), KwProp("green", ipropGreen), KwProp("blue", ipropBlue),
    KwFixed("fnil", ipropFontFamily, 0), KwFixed("froman", ipropFontFamily, 1),
    KwFixed("fswiss", ipropFontFamily, 2), KwFixed("fmodern", ipropFontFamily, 3),
    KwFixed("fscript", ipropFontFamily, 4), KwFixed("fdecor", ipropFontFamily, 5),
    KwFixed("ftech", ipropFontFamily, 6), KwFixed("fbidi", ipropFontFamily, 7),
    KwProp("s", ipropStyleNo), KwProp("cs", ipropCharStyleNo), KwProp("ds", ipropSectStyleNo),
    KwProp("sbasedon", ipropStyleBasedOn), KwProp("snext", ipropStyleNext),
    KwProp("additive", ipropStyleAdditive), KwProp("shidden", ipropStyleHidden),
    // pictures
    KwProp("picw", ipropPicW), KwProp("pich", ipropPicH), KwProp("picscalex", ipropPicScaleX, 100),
    KwProp("picscaley", ipropPicScaleY, 100), KwProp("picwgoal", ipropPicWGoal),
    KwProp("pichgoal", ipropPicHGoal), KwProp("wbmwidthbytes", ipropWBMWidthBytes),
    KwProp("wbmbitspixel", ipropWBMBitsPixel, 1), KwProp("wbmplanes", ipropWBMPlanes, 1),
    KwFixed("emfblip", ipropPicType, 0), KwFixed("pngblip", ipropPicType, 1),
    KwFixed("jpegblip", ipropPicType, 2), KwFixed("macpict", ipropPicType, 3),
    KwFixed("pmmetafile", ipropPicType, 4), KwFixed("dibitmap", ipropPicType, 6),
    KwFixed("wbitmap", ipropPicType, 7), KwProp("wmetafile", ipropMetafile, 1),
    KwProp("picbmp", ipropPicBmp, 1),
    // objects
    KwFixed("objemb", ipropObjType, 0), KwFixed("objlink", ipropObjType, 1),
    KwFixed("objautlink", ipropObjType, 2), KwFixed("objsub", ipropObjType, 3),
    KwFixed("objpub", ipropObjType, 4), KwFixed("objicemb", ipropObjType, 5),
    KwFixed("objhtml", ipropObjType, 6), KwFixed("objocx", ipropObjType, 7),
    KwProp("objw", ipropObjWidth), KwProp("objh", ipropObjHeight),
    // old-style numbering ("pnuld" is present twice, with the same values)
    KwProp("pnlvl", ipropPNLevel, 1), KwFixed("pnlvlbody", ipropPNLevel, 10),
    KwFixed("pnlvlblt", ipropPNLevel, 11), KwProp("pnhang", ipropPNHang, 1),
    KwFixed("pndec", ipropPNType, 1), KwFixed("pnlcltr", ipropPNType, 2), KwFixed("pnucltr", ipropPNType, 3),
    KwFixed("pnlcrm", ipropPNType, 4), KwFixed("pnucrm", ipropPNType, 5),
    KwProp("pnb", ipropPNBold, 1), KwProp("pni", ipropPNItalic, 1),
    KwProp("pnul", ipropPNUnderline, 1), KwProp("pnuld", ipropPNUnderline, 1),
    KwProp("pnuldb", ipropPNUnderline, 1), KwProp("pnuldash", ipropPNUnderline, 1),
    KwProp("pnuldashd", ipropPNUnderline, 1), KwProp("pnuldashdd", ipropPNUnderline, 1),
    KwProp("pnulhair", ipropPNUnderline, 1), KwProp("pnulth", ipropPNUnderline, 1),
    KwProp("pnulwave", ipropPNUnderline, 1), KwProp("pnulw", ipropPNUnderline, 1),
    KwProp("pnuld", ipropPNUnderline, 1), KwFixed("pnulnone", ipropPNUnderline, 0),
    KwProp("pnstrike", ipropPNStrike, 1), KwProp("pncf", ipropPNColor), KwProp("pnf", ipropPNFont),
    KwProp("pnfs", ipropPNFontSize), KwProp("pnindent", ipropPNIndent), KwProp("pnsp", ipropPNSpace),
    KwFixed("pnql", ipropPNAlign, 0), KwFixed("pnqr", ipropPNAlign, 1), KwFixed("pnqc", ipropPNAlign, 2),
    KwProp("pnstart", ipropPNStart, 1), KwProp("pnseclvl", ipropPNSecLvl, 1),
    // list table
    KwProp("listid", ipropListId), KwProp("listsimple", ipropListSimple, 1),
    KwProp("levelstartat", ipropLevelStartAt, 1), KwProp("levelnfc", ipropLevelNumberType),
    KwProp("leveljc", ipropLevelJustify), KwProp("levelold", ipropLevelOld, 1),
    KwProp("levelindent", ipropLevelIndent), KwProp("levelspace", ipropLevelSpace),
    KwProp("levelfollow", ipropLevelFollow), KwProp("levellegal", ipropLevelLegal, 1),
    KwProp("levelnorestart", ipropLevelNoRestart, 1), KwProp("listoverridecount", ipropLOCount),
    KwProp("listoverridestartat", ipropLOStart, 1),
    // notes
    KwProp("ftnalt", ipropFtnAlt), KwProp("chftn", ipropNoteChar),
    // table rows and cells
    KwProp("trowd", ipropRowDefaults), KwFixed("row", ipropRowEnd, 0), KwFixed("nestrow", ipropRowEnd, 1),
    KwFixed("cell", ipropCellEnd, 0), KwFixed("nestcell", ipropCellEnd, 1), KwFixed("lastrow", ipropLastRow, 0),
    KwFixed("trql", ipropRowAlign, 0), KwFixed("trqr", ipropRowAlign, 1), KwFixed("trqc", ipropRowAlign, 2),
    KwProp("trgaph", ipropRowGap), KwProp("trleft", ipropRowLeft), KwProp("trrh", ipropRowHeight),
    KwProp("trhdr", ipropRowHeader, 1),
    KwProp("trpaddl", ipropRowPadL), KwProp("trpaddr", ipropRowPadR), KwProp("trpaddt", ipropRowPadT),
    KwProp("trpaddb", ipropRowPadB), KwProp("trpaddfl", ipropRowPadFL), KwProp("trpaddfr", ipropRowPadFR),
    KwProp("trpaddft", ipropRowPadFT), KwProp("trpaddfb", ipropRowPadFB),
    KwProp("trspdl", ipropRowSpcL), KwProp("trspdr", ipropRowSpcR), KwProp("trspdt", ipropRowSpcT),
    KwProp("trspdb", ipropRowSpcB), KwProp("trspdfl", ipropRowSpcFL), KwProp("trspdfr", ipropRowSpcFR),
    KwProp("trspdft", ipropRowSpcFT), KwProp("trspdfb", ipropRowSpcFB),
    KwProp("trwWidth", ipropRowWidth), KwProp("trftsWidth", ipropRowWidthUnits),
    KwFixed("clvmgf", ipropCellVMerge, 1), KwFixed("clvmrg", ipropCellVMerge, 2),
    KwFixed("clmgf", ipropCellHMerge, 1), KwFixed("clmrg", ipropCellHMerge, 2),
    KwProp("clwWidth", ipropCellWidth), KwProp("clftsWidth", ipropCellWidthUnits),
    KwProp("clcbpat", ipropCellColor), KwProp("clcbpatraw", ipropCellColor),
    KwProp("clcfpat", ipropCellPatternColor), KwProp("clshdng", ipropCellShading),
    KwFixed("clvertalt", ipropCellVertAlign, 0), KwFixed("clvertalb", ipropCellVertAlign, 1),
    KwFixed("clvertalc", ipropCellVertAlign, 2),
    KwProp("cellx", ipropCellX), KwProp("richdoctbw", ipropRichDocTableWidth),
    KwProp("richdoccbw", ipropRichDocCellWidth), KwProp("richdoccbh", ipropRichDocCellHeight),
    KwFixed("trbrdrl", ipropRowBorderSide, 0, kwPa), KwFixed("trbrdrt", ipropRowBorderSide, 1, kwPa),
    KwFixed("trbrdrr", ipropRowBorderSide, 2, kwPa), KwFixed("trbrdrb", ipropRowBorderSide, 3, kwPa),
    KwFixed("clbrdrl", ipropCellBorderSide, 0, kwPa), KwFixed("clbrdrt", ipropCellBorderSide, 1, kwPa),
    KwFixed("clbrdrr", ipropCellBorderSide, 2, kwPa), KwFixed("clbrdrb", ipropCellBorderSide, 3, kwPa),
}};

// std::string_view compares byte-wise: an ordinal, case-sensitive order.
const std::array<TRDRTFsymbol, RTFKeywordCount>& SortedRTFKeywords()
{
    // Built once, under the initialisation lock of the local static.
    static const std::array<TRDRTFsymbol, RTFKeywordCount> sorted = [] {
        // The source list is constexpr and cannot be reordered in place, so the sort works on a
        // copy. The keywords in the copy still point at the string literals, which live as long as
        // the program. RTFKeywordCount has to equal the number of entries written: one entry too
        // many does not compile, and one too few leaves an element with an empty keyword at the
        // front of the sorted table, where the range scan below would call front() on it.
        auto table = RTFKeywordSource;
        // Entries with equal keywords keep their source order, so the result does not depend on
        // the library's sorting method. The first-letter ranges and the binary search both rely on
        // this exact byte order; a comparison that ignored case, for example, would break them.
        std::stable_sort(table.begin(), table.end(),
                         [](const TRDRTFsymbol& a, const TRDRTFsymbol& b) { return a.Keyword < b.Keyword; });
        return table;
    }();
    // The reference stays valid for the rest of the run and the elements never move, so indexes
    // and entry references taken from it can be kept.
    return sorted;
}

}  // namespace

// Lets a caller pay for the sort at a time of its choosing. It is optional, since lookups reach
// the same local static themselves, and repeated calls do nothing more. The first-letter ranges
// are not built here but by the first lookup of a non-empty keyword.
void SortRTFKeywordsOnce()
{
    (void)SortedRTFKeywords();
}

namespace {

// The entries of each first letter, [first, end) in the sorted table: the
// binary search starts within them.
struct TRTFKeywordLetterRanges {
    // There is one slot for each byte value plus a closing one, so that the end of a range can be
    // read from the next slot even for byte 255. A byte that starts no keyword has the same number
    // in its own slot and the next. The slots are int16_t, so RTFKeywordCount must not exceed
    // 32767.
    std::array<int16_t, 257> First{};
};

// Derives the ranges from the sorted table, whose construction it triggers if that has not
// happened yet. The dependency runs one way only: SortedRTFKeywords must not call back into this
// function, or the two initialisations would wait on each other.
const TRTFKeywordLetterRanges& RTFKeywordLetterRanges()
{
    static const TRTFKeywordLetterRanges ranges = [] {
        TRTFKeywordLetterRanges r;
        const auto& table = SortedRTFKeywords();
        // This position runs on across all letters and is not reset, so the whole table is walked
        // just once. That works because the entries are ordered by unsigned first byte, the same
        // order in which the outer loop counts.
        int at = 0;
        for (int letter = 0; letter < 256; ++letter) {
            // Recorded before the entries of this letter are passed, so it is their start. The
            // sorted table begins with the line feed (10) at index 0, the carriage return (13) at
            // 1 and the apostrophe (39) at 2; slots 0 to 10 therefore hold 0, slots 11 to 13 hold
            // 1 and slots 14 to 39 hold 2.
            r.First[static_cast<size_t>(letter)] = static_cast<int16_t>(at);
            // The bound is tested first, so the table is not read past its end once the last entry
            // has been passed. The cast makes the byte unsigned to match the loop counter; a plain
            // char may be negative for values above 127 and would then match no letter.
            while (at < RTFKeywordCount && static_cast<uint8_t>(table[static_cast<size_t>(at)].Keyword.front()) == letter)
                ++at;
        }
        // Closes the range of byte 255. By now the position equals RTFKeywordCount, as the entries
        // of every byte value have been passed.
        r.First[256] = static_cast<int16_t>(at);
        return r;
    }();
    return ranges;
}

// Ordinal comparison as std::string_view's, inline: keywords are short, and
// a library call per step costs more than the bytes.
inline int RTFKeywordCompare(std::string_view a, std::string_view b)
{
    // Only the common length is compared byte by byte; the lengths decide afterwards.
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        // Bytes are compared as unsigned, as std::string_view does for char. The search must agree
        // with the order used by the sort, or it could turn to the wrong half and miss an entry
        // that is there.
        const auto x = static_cast<uint8_t>(a[i]);
        const auto y = static_cast<uint8_t>(b[i]);
        if (x != y)
            return x < y ? -1 : 1;
    }
    // When one keyword is the beginning of the other, the shorter sorts first: "fs" against
    // "fscript" agrees on two bytes and then gives -1.
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

}  // namespace

// Returns the keyword's index in the sorted table, or -1 if it is not listed. The match is exact
// and case-sensitive, and the keyword must come without its backslash and its numeric parameter:
// "fs" is found, "fs24" is not.
int FindRTFKeyword(std::string_view keyword)
{
    // Has to come before front() is called below, which is undefined for an empty view.
    if (keyword.empty())
        return -1;
    const auto& table = SortedRTFKeywords();
    // The entries of the keyword's first letter; the search over them as
    // over the whole table.
    const auto& ranges = RTFKeywordLetterRanges();
    const auto letter = static_cast<uint8_t>(keyword.front());
    int lo = ranges.First[letter];
    // The range end is exclusive while hi is inclusive, hence the minus one. Adding 1u widens the
    // byte first, so 255 leads to slot 256 and does not wrap to 0.
    int hi = ranges.First[letter + 1u] - 1;
    // True when no keyword starts with this byte. For "Par" the letter is 80; slots 80 and 81 both
    // hold 5, so lo is 5 and hi is 4. Without this exit the code below would compare entries that
    // belong to other letters.
    if (hi < lo)
        return -1;
    // The loop narrows the range until at most two neighbouring entries remain. The two ends are
    // not compared here unless they were a midpoint before, which is why both are checked after
    // the loop.
    while (hi - lo > 1) {
        // With hi at least two above lo, the midpoint lies strictly between them. Setting lo or hi
        // to it therefore shrinks the range each time, and the loop ends without needing mid + 1
        // or mid - 1.
        const int mid = lo + (hi - lo) / 2;
        const int c = RTFKeywordCompare(table[static_cast<size_t>(mid)].Keyword, keyword);
        // For "pnuld", which is listed twice, either index may come back; the two entries hold the
        // same values, so the caller sees no difference.
        if (c == 0)
            return mid;
        if (c < 0)
            lo = mid;
        else
            hi = mid;
    }
    // Also the only comparison made when a letter has a single entry, such as the asterisk,
    // because the loop is then skipped.
    if (RTFKeywordCompare(table[static_cast<size_t>(lo)].Keyword, keyword) == 0)
        return lo;
    // Needed for the last entry of a letter, which a midpoint never reaches. The entries for x are
    // xe, xmlattrname, xmlattrvalue, xmlclose, xmlnstbl and xmlopen; looking up "xmlopen" moves lo
    // from offset 0 to 2, 3 and 4 while hi stays at 5, and the match is found here. The test hi !=
    // lo merely saves comparing a single entry twice.
    if (hi != lo && RTFKeywordCompare(table[static_cast<size_t>(hi)].Keyword, keyword) == 0)
        return hi;
    return -1;
}

// Takes an index from FindRTFKeyword, not a position in the source list. The access is checked: -1
// becomes a huge size_t and at() throws std::out_of_range, so callers should test the search
// result first. The returned entry belongs to the shared table and is not to be freed or changed.
const TRDRTFsymbol& RTFKeyword(int index)
{
    return SortedRTFKeywords().at(static_cast<size_t>(index));
}
