#include <gtest/gtest.h>

#include <stdexcept>

#include "Pictures.h"
#include "RichTextSuite.h"
#include "core/RDGraphUtils.h"
#include "core/RDHookGuard.h"
#include "core/RDStrUtils.h"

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
