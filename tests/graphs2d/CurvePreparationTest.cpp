// A curve whose formula asks the document nothing leaves compiling it,
// making its derivative and making its columns to the first of its parts,
// on a worker. Whatever the interface thread does to the curve while that
// preparation waits in the queue, runs or has ended (deletes it, edits it,
// changes its mode, resizes or scrolls its view, draws, traces, hit-tests
// it or asks its status, closes its document), nothing is
// freed under a reader, every tree goes back to the pools it came from, and
// the finished curve is the one a curve prepared on the interface thread
// draws. Run under the thread sanitizer too.
#include "graphs2d/AFunctionOf_XorY.h"

#include "CoreUtilities/FailureCodes.h"
#include "CoreUtilities/FailureRegister.h"
#include "CoreUtilities/GraphWorkerPool.h"
#include "CoreUtilities/MemoryBudget.h"
#include "document/DocState.h"
#include "document/DocumentTask.h"
#include "document/GraphOptions.h"
#include "evaluation/CompiledFormula.h"
#include "formula/CopyTree.h"
#include "formula/FormulaEngine.h"
#include "formula/FormulaNode.h"
#include "formula/NodePoolSet.h"
#include "formula/PrepareTreeForGraphing.h"
#include "graphmodel/AGraphColor.h"
#include "graphmodel/GraphCodes.h"
#include "graphs2d/A2DGraphView.h"
#include "graphs2d/GraphBuilders2D.h"
#include "graphs2d/GraphFactory.h"
#include "graphs2d/GraphSet.h"
#include "graphs2d/ViewMapping.h"
#include "support/FakeGraphServices.h"
#include "support/FormulaReader.h"
#include "support/PortFixture.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

namespace curve_preparation {

// Curves of every kind of column: smooth, poles, jumps, undefined
// stretches, and the long document's curve.
constexpr const char* kFormulas[] = {
    "sin(u+0.37)*u^2-sqrt(u^2+1)/(2+cos(u))",
    "1/(u-0.25)",
    "floor(2*u)",
    "sqrt(u)+ln(u)",
    "tan(3*u)*e^u/pi",
};

// Where the interface thread meets the preparation.
enum Stage {
    Queued,    // no worker has taken the curve's parts
    Starting,  // the workers have just been let go
    Prepared,  // the curve is complete
};

// What the interface thread does to the curve at that stage.
enum Action {
    Delete,
    Edit,       // a letter it reads changed
    Mode,       // its plotting mode set again
    Resize,
    Scroll,
    DrawIt,
    TraceIt,
    HitIt,
    StatusIt,
    Restart,
};

class CurvePreparation : public PortFixture {
protected:
    static void SetUpTestSuite() { StartWorkerThreads(); }
    static void TearDownTestSuite() { RestartGraphWorkers(0); }

    void SetUp() override
    {
        ASSERT_TRUE(InitFormulaEngine());
        ShortRect r;
        SetShortRect(r, 0, 0, 61, 101);
        mapping.Set(r, 50, 30, 32, -32, 1);
        mapping.doc = &doc;
        MakePort(101, 61);
    }
    void TearDown() override
    {
        RestartGraphWorkers(0);
        PortFixture::TearDown();
    }

    // bound: compiled with the document, and so prepared at once here.
    std::unique_ptr<AFunctionOf_XorY> Curve(const char* text, bool bound)
    {
        auto* colour = new AGraphColor(nullptr, &doc);
        colour->rgb = 0x0000FF;
        return std::make_unique<AFunctionOf_XorY>(new CompiledFormula(ReadFormula(text), bound ? &doc : nullptr),
                                                  true, colour, RefinedBounds, &mapping);
    }

    // The stage's workers: none while queued, all from the start on.
    static void Enter(Stage stage)
    {
        if (stage == Queued)
            StopWorkerPool();
    }
    static void Leave(Stage stage)
    {
        if (stage == Queued)
            RestartGraphWorkers(0);
    }

    static void Act(AFunctionOf_XorY& curve, Action action, Stage stage)
    {
        switch (action) {
        case Edit: curve.VariableChanged('u'); break;
        case Mode: curve.SetOption(OptionPlottingMode, RefinedBounds); break;
        case Resize: curve.ViewResized(); break;
        case Scroll: curve.ViewScrolled(0, 0); break;
        case DrawIt: curve.Draw(); break;
        case TraceIt: {
            // Not yet prepared, the curve shows nothing; prepared, its point.
            const TraceInfo trace = curve.Trace(0.5, 0);
            const NearestPointResult nearest = curve.NearestPoint(0.5, curve.Trace(0.5, 0).y, 0.1, -INFINITY, INFINITY);
            if (stage == Queued) {
                EXPECT_EQ(trace.kind, TraceNothing);
                EXPECT_EQ(nearest.found, 0);
            } else if (stage == Prepared) {
                EXPECT_NE(trace.kind, TraceNothing);
            }
            break;
        }
        case HitIt: {
            const bool hit = curve.HitTest(0.5, 0.2);
            if (stage == Queued) {
                EXPECT_FALSE(hit);
            }
            break;
        }
        case StatusIt: {
            const int32_t status = curve.GetStatus();
            if (stage == Queued) {
                EXPECT_EQ(status, MessageNone);
            }
            break;
        }
        case Restart: curve.Restart(); break;
        case Delete: break;
        }
    }

    static uint32_t BlocksInUse()
    {
        FlushNodePools();
        uint32_t n = 0;
        for (BlockPool& pool : CurrentNodePoolSet()->pools)
            n += pool.BlocksOutstanding();
        return n;
    }

    static std::string Differences(const AFunctionOf_XorY& curve, const AFunctionOf_XorY& reference)
    {
        if (curve.ColumnCount() != reference.ColumnCount())
            return "column counts differ";
        std::string out;
        const auto same = [](double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); };
        for (int32_t k = 0; k < curve.ColumnCount(); ++k) {
            const ColumnSample a = curve.Columns().At(k);
            const ColumnSample b = reference.Columns().At(k);
            if (a.state != b.state || !same(a.low, b.low) || !same(a.high, b.high))
                out += " column " + std::to_string(k);
        }
        return out;
    }

    FakeGraphServices services;
    DocState doc;
    ViewMapping mapping;
};

TEST_F(CurvePreparation, EveryActionAtEveryStageLeavesTheCurveAsPreparedHere)
{
    for (const char* text : kFormulas) {
        const auto reference = Curve(text, true);
        ASSERT_TRUE(WaitUntil([&] { return reference->IsComplete(); })) << text;
        for (Stage stage : {Queued, Starting, Prepared}) {
            for (Action action : {Delete, Edit, Mode, Resize, Scroll, DrawIt, TraceIt, HitIt, StatusIt, Restart}) {
                const uint32_t blocks = BlocksInUse();
                Enter(stage);
                auto curve = Curve(text, false);
                if (stage == Prepared) {
                    ASSERT_TRUE(WaitUntil([&] { return curve->IsComplete(); })) << text;
                }
                // The columns are the part's to make: none yet while it waits.
                if (stage == Queued) {
                    EXPECT_EQ(curve->ColumnCount(), 0) << text;
                }
                Act(*curve, action, stage);
                if (action == Delete)
                    curve.reset();
                Leave(stage);
                const auto at = std::string(text) + " stage " + std::to_string(stage) + " action " +
                                std::to_string(action);
                if (curve) {
                    ASSERT_TRUE(WaitUntil([&] { return curve->IsComplete(); })) << at;
                    // A scroll of no pixels keeps every column.
                    EXPECT_EQ(Differences(*curve, *reference), "") << at;
                    curve.reset();
                }
                // The derivative's trees were made and freed on the workers:
                // nothing of them is left in the interface thread's pools.
                EXPECT_EQ(BlocksInUse(), blocks) << at;
            }
        }
    }
}

// Memory refused to the part that makes a curve's columns is posted as a
// refusal on the interface thread is, and the curve then shows nothing.
TEST_F(CurvePreparation, AColumnsRefusalOnAWorkerIsPosted)
{
    TakePendingFailure();
    RearmFailure(FailureOutOfMemory);
    Enter(Queued);
    auto curve = Curve(kFormulas[0], false);
    const double over = HeapBudgetLimit() + 1;
    AdjustMemoryBudgetCount(over);
    Leave(Queued);
    EXPECT_TRUE(WaitUntil([] { return IsFailurePending(); }));
    AdjustMemoryBudgetCount(-over);
    EXPECT_EQ(TakePendingFailure(), FailureOutOfMemory);
    // Reported: the computations may run again.
    EXPECT_TRUE(RecoverFromAbort());
    RearmFailure(FailureOutOfMemory);
    EXPECT_EQ(curve->Trace(0.5, 0).kind, TraceNothing);
    EXPECT_FALSE(curve->HitTest(0.5, 0.2));
    curve->Draw();
    // A new size makes the columns again, with the memory back.
    curve->ViewResized();
    ASSERT_TRUE(WaitUntil([&] { return curve->IsComplete(); }));
    EXPECT_EQ(curve->ColumnCount(), 101);
    EXPECT_EQ(TakePendingFailure(), 0);
}

// A document closed while thousands of its curves wait to be prepared, or
// are being prepared, takes them all down at once.
TEST_F(CurvePreparation, ADocumentClosedWithPreparationsPendingTakesThemDown)
{
    RegisterGraphBuilders2D();
    for (Stage stage : {Queued, Starting}) {
        const uint32_t blocks = BlocksInUse();
        Enter(stage);
        auto set = std::make_unique<GraphSet>(ShortRect{0, 0, 61, 101}, nullptr, &doc);
        for (int k = 0; k < 300; ++k) {
            const std::string text = "y=sin(x+" + std::to_string(k) + "/100)*x^2-sqrt(x^2+1)/(2+cos(x))";
            FormulaNode* statement = ReadFormula(text.c_str());
            ASSERT_NE(statement, nullptr);
            PrepareTreeForGraphing(&doc, statement);
            EXPECT_GE(set->BuildEquationGraphs(statement, false, false, &doc.transform, 1, 0.5, 1, 2, 1, nullptr), 0);
            FreeTree(statement);
        }
        set.reset();
        Leave(stage);
        EXPECT_EQ(BlocksInUse(), blocks) << stage;
    }
    for (int32_t code = kFirstFormCode; code <= kLastFormCode; ++code)
        SetFormBuilder(code, nullptr);
}

// Only a curve whose formula the document can give no other meaning is
// compiled without it; the others are prepared on the interface thread, as
// the document they read is changed there.
TEST_F(CurvePreparation, OnlyCurvesTheDocumentCannotChangeAreLeftToTheWorkers)
{
    RegisterGraphBuilders2D();
    struct Case {
        const char* statement;
        bool unbound;
    };
    const Case cases[] = {
        {"y=sin(x+1/100)*x^2-sqrt(x^2+1)/(2+cos(x))", true},
        {"x=cos(y)*e^y/pi", true},
        {"y=1/(x-1)", true},
        {"y=a*x", false},     // a parameter
        {"y=n*x", false},     // the slider's letter
        {"y=x+u", false},     // a letter beside the parameter
        {"y=g*(x+1)", false}, // a letter the document may define
        {"y=x_1+x", false},   // a subscript
        {"y=i*x", false},     // i, which the document may bind
    };
    auto set = std::make_unique<GraphSet>(ShortRect{0, 0, 61, 101}, nullptr, &doc);
    for (const Case& c : cases) {
        FormulaNode* statement = ReadFormula(c.statement);
        ASSERT_NE(statement, nullptr) << c.statement;
        PrepareTreeForGraphing(&doc, statement);
        const int32_t row =
            set->BuildEquationGraphs(statement, false, false, &doc.transform, 1, 0.5, 1, 2, 1, nullptr);
        FreeTree(statement);
        const auto& graphs = set->views2D[0]->graphs;
        auto* curve = row >= 0 && graphs.count ? dynamic_cast<AFunctionOf_XorY*>(graphs.storage[graphs.count - 1])
                                               : nullptr;
        if (!c.unbound && !curve)
            continue;  // not a curve of the parameter at all
        ASSERT_NE(curve, nullptr) << c.statement;
        EXPECT_EQ(curve->Formula()->doc == nullptr, c.unbound) << c.statement;
    }
    set.reset();
    for (int32_t code = kFirstFormCode; code <= kLastFormCode; ++code)
        SetFormBuilder(code, nullptr);
}

}  // namespace curve_preparation
