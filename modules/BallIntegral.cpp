// Definite integrals in ball arithmetic.
#include "modules/BallEvaluator.h"

BallStatus EvaluateIntegralBall(const FormulaNode*, BallScope&, acb_t, slong)
{
    return BallStatus::Unsupported;
}
