// A pole that no integral passes.
#pragma once

#include "modules/BallIntegrand.h"

// The node has a pole at c that makes an integral up to c diverge: u / h
// or h^-k (k >= 1), alone or beside terms and factors analytic at c, with
// h analytic, h(c) exactly 0 and u(c) not 0.
bool PoleAt(Integrand& f, const FormulaNode* node, const arb_t c, slong prec);
