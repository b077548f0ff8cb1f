// A ball of the ball-arithmetic library that frees itself, for the tests
// that check the program's numbers against it (they link the library).
#pragma once

#include <arb.h>

struct ArbBall {
    arb_t v;
    ArbBall() { arb_init(v); }
    explicit ArbBall(double d)
    {
        arb_init(v);
        arb_set_d(v, d);
    }
    ~ArbBall() { arb_clear(v); }
    ArbBall(const ArbBall&) = delete;
    ArbBall& operator=(const ArbBall&) = delete;
};
