#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <stdexcept>
#include <vector>

#include "Pictures.h"
#include "RichDocControls.h"
#include "core/RDGraphUtils.h"
#include "core/RDHookGuard.h"
#include "core/RDStrUtils.h"
#include "document/RDItemKind.h"
#include "items/RDInlineKinds.h"
#include "tables/RDTableKinds.h"

// The routines that stay replaceable work before anyone sets them: graphics
// by their stored class name, addresses by the suite's own rules alone.
TEST(RichTextSuite, TheReplaceableRoutinesStartAsTheProgramsOwn)
{
    ASSERT_TRUE(CreateGraphicHook);
    EXPECT_EQ(CreateGraphicHook(QStringLiteral("TBitmap"))->ClassName(), QStringLiteral("TBitmap"));
    EXPECT_EQ(UrlCheckHook, nullptr);
}

namespace {

bool StandInUrlCheck(const QString& word) { return word == QStringLiteral("x"); }

}  // namespace

// Guards nest, and each gives back what was there before it, also when the
// test body leaves by an exception: the program's routine survives them all.
TEST(RichTextSuite, HookGuardsGiveTheInstalledRoutineBack)
{
    {
        TRDHookGuard outer(UrlCheckHook, &StandInUrlCheck);
        EXPECT_EQ(UrlCheckHook, &StandInUrlCheck);
        {
            TRDHookGuard inner(UrlCheckHook, nullptr);
            EXPECT_EQ(UrlCheckHook, nullptr);
        }
        EXPECT_EQ(UrlCheckHook, &StandInUrlCheck);
    }
    EXPECT_EQ(UrlCheckHook, nullptr);

    try {
        TRDHookGuard graphics(CreateGraphicHook, [](const QString&) { return std::unique_ptr<TGraphic>(); });
        EXPECT_EQ(CreateGraphicHook(QStringLiteral("TBitmap")), nullptr);
        throw std::runtime_error("leaves the scope");
    } catch (const std::runtime_error&) {
    }
    ASSERT_TRUE(CreateGraphicHook);
    EXPECT_EQ(CreateGraphicHook(QStringLiteral("TBitmap"))->ClassName(), QStringLiteral("TBitmap"));
}

// The finished controls make every kind of the suite by its number; a viewer
// of the viewer's layer alone makes the kinds of the layers below it.
TEST(RichTextSuite, TheControlsMakeEveryKindByItsNumber)
{
    TRichDoc viewer;
    TRichDocEdit editor;
    TCustomRichDoc plain;
    for (const TRDItemKind kind : SuiteItemKindNumbers) {
        for (TCustomRichDoc* control : {static_cast<TCustomRichDoc*>(&viewer), static_cast<TCustomRichDoc*>(&editor)}) {
            const auto item = CreateItemByStyleNo(kind, control->DocumentData());
            ASSERT_NE(item, nullptr) << kind;
            EXPECT_EQ(item->StyleNo, kind);
        }
        EXPECT_EQ(CreateItemByStyleNo(kind, plain.DocumentData()) != nullptr, kind != TableStyleNo) << kind;
    }
    // The kinds each layer makes are numbers of the suite, each made once.
    std::vector<int32_t> made;
    for (const auto kinds : {InlineItemKinds(), TableItemKinds()})
        for (const TRichDocItemTypeInfo& kind : kinds) {
            EXPECT_TRUE(IsSuiteItemKind(kind.StyleNo)) << kind.StyleNo;
            EXPECT_EQ(std::count(made.begin(), made.end(), kind.StyleNo), 0) << kind.StyleNo;
            made.push_back(kind.StyleNo);
        }
    // With breaks and tabs, which every document makes, that is all of them.
    EXPECT_EQ(made.size() + 2, std::size(SuiteItemKindNumbers));
}
