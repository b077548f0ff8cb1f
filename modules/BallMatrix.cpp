// Matrix values in ball arithmetic.
#include "modules/BallEvaluator.h"

BallStatus EvaluateMatrixBall(const FormulaNode*, BallScope&, acb_t, slong)
{
    return BallStatus::Unsupported;
}
