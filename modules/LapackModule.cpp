// The module that links LAPACK: the matrix inverse and determinant load it
// when first needed (numerics/LapackRoutines.h).
#include "numerics/LapackRoutines.h"

extern "C" {
void dgetrf_(const int* m, const int* n, double* a, const int* lda, int* ipiv, int* info);
void dgetri_(const int* n, double* a, const int* lda, const int* ipiv, double* work, const int* lwork,
             int* info);
void zgetrf_(const int* m, const int* n, double* a, const int* lda, int* ipiv, int* info);
void zgetri_(const int* n, double* a, const int* lda, const int* ipiv, double* work, const int* lwork,
             int* info);

__attribute__((visibility("default"))) const void* VellumorModuleEntry()
{
    static const LapackRoutines routines{kLapackRoutinesVersion, dgetrf_, zgetrf_, dgetri_, zgetri_};
    return &routines;
}
}
