// Arb's balls that clear themselves, for the evaluator and the integrator.
#pragma once

#include <acb.h>
#include <arb.h>

// Owns one complex ball for its whole life; copying is deleted so no two objects clear the same
// ball.
struct CBall {
    acb_t v;
    CBall() { acb_init(v); }
    ~CBall() { acb_clear(v); }
    CBall(const CBall&) = delete;
    CBall& operator=(const CBall&) = delete;
    // Lets the object be passed straight to Arb's acb functions.
    operator acb_ptr() { return v; }
    acb_struct* operator->() { return v; }
    // Points into this ball's real part, valid only while the object lives.
    arb_ptr re() { return acb_realref(v); }
    arb_ptr im() { return acb_imagref(v); }
};

// The real counterpart of CBall, with the same single ownership.
struct RBall {
    arb_t v;
    RBall() { arb_init(v); }
    ~RBall() { arb_clear(v); }
    RBall(const RBall&) = delete;
    RBall& operator=(const RBall&) = delete;
    operator arb_ptr() { return v; }
    arb_struct* operator->() { return v; }
};
