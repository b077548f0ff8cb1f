// The LAPACK routines of the matrix inverse and determinant. They come from
// the module that links LAPACK, loaded when a matrix is first inverted or
// its determinant taken.
#pragma once

#include <cstdint>

using LapackFactorise = void (*)(const int* m, const int* n, double* a, const int* lda, int* ipiv, int* info);
using LapackInvert = void (*)(const int* n, double* a, const int* lda, const int* ipiv, double* work,
                              const int* lwork, int* info);

struct LapackRoutines {
    int32_t version;
    LapackFactorise dgetrf, zgetrf;
    LapackInvert dgetri, zgetri;
};
constexpr int32_t kLapackRoutinesVersion = 1;

// Null, reported once, when the module cannot be loaded.
const LapackRoutines* GetLapackRoutines();
