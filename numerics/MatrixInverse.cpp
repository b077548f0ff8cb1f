/*
 * Inverts real and complex square matrices in place and takes their determinants, through LAPACK's
 * LU factorisation from the module loaded at first use. Each entry refuses a matrix holding an
 * infinite or NaN element before LAPACK sees it, takes its pivot array from the memory budget and
 * frees it after the call. An inverse runs the factorisation and then the inversion on the same
 * buffer, so a false answer may leave the matrix overwritten. Determinants multiply the diagonal
 * of U that the factorisation leaves, flipping the sign at each row swap. Complex matrices hold
 * interleaved real and imaginary doubles.
 */
#include "numerics/MatrixInverse.h"

#include "CoreUtilities/MemoryBudget.h"
#include "numerics/LapackRoutines.h"

#include <cmath>
#include <limits>

namespace {

// Requests that do not fit the budget's 32-bit sizes are refused outright.
void* AllocArray(int64_t count, int64_t elementBytes)
{
    int64_t bytes = count * elementBytes;
    // Example: 100 ints of 4 bytes ask for 400 bytes; anything over 4294967295 bytes gives null,
    // which callers answer with false.
    if (count < 0 || bytes > std::numeric_limits<uint32_t>::max())
        return nullptr;
    return BudgetMalloc(static_cast<uint32_t>(bytes), false);
}

bool AllFinite(const double* values, int64_t count)
{
    for (int64_t i = 0; i < count; ++i) {
        if (!std::isfinite(values[i]))
            return false;
    }
    return true;
}

// values per element: 1 real, 2 complex.
bool InvertMatrix(int32_t n, double* matrix, int valuesPerElement, LapackFactorise LapackRoutines::*factoriseRoutine,
                  LapackInvert LapackRoutines::*invertRoutine)
{
    // Below 1 there is no matrix to invert.
    if (n < 1)
        return false;
    const int64_t elements = int64_t{n} * n;
    // A matrix with an undefined element has no inverse to show, even when the
    // factorisation does not notice.
    if (!AllFinite(matrix, elements * valuesPerElement))
        return false;
    const LapackRoutines* lapack = GetLapackRoutines();
    if (!lapack)
        return false;
    const LapackFactorise factorise = lapack->*factoriseRoutine;
    const LapackInvert invert = lapack->*invertRoutine;
    auto* pivots = static_cast<int*>(AllocArray(n, sizeof(int)));
    if (!pivots)
        return false;
    bool inverted = false;
    int info = 0;
    factorise(&n, &n, matrix, &n, pivots, &info);
    // A positive info is an exactly zero pivot, a singular matrix. The workspace length is passed
    // as an int, so n*n must fit one.
    if (info == 0 && elements <= std::numeric_limits<int>::max()) {
        auto* work = static_cast<double*>(AllocArray(elements, sizeof(double) * valuesPerElement));
        if (work) {
            // n*n elements is at least the n that getri's workspace needs for any n of 1 or more.
            const int lwork = static_cast<int>(elements);
            invert(&n, matrix, &n, pivots, work, &lwork, &info);
            // An inverse with an element that overflowed is refused, not shown.
            inverted = info == 0 && AllFinite(matrix, elements * valuesPerElement);
            BudgetFree(work);
        }
    }
    BudgetFree(pivots);
    return inverted;
}

}  // namespace

// The routines go in as member pointers, so one body serves the real and complex cases.
bool InvertRealMatrix(int32_t n, double* matrix)
{
    return InvertMatrix(n, matrix, 1, &LapackRoutines::dgetrf, &LapackRoutines::dgetri);
}

bool InvertComplexMatrix(int32_t n, double* matrix)
{
    return InvertMatrix(n, matrix, 2, &LapackRoutines::zgetrf, &LapackRoutines::zgetri);
}

bool RealDeterminant(int32_t n, double* matrix, double* det)
{
    // An empty matrix has the empty product, 1, as its determinant.
    if (n < 1) {
        *det = 1;
        return true;
    }
    const LapackRoutines* lapack = GetLapackRoutines();
    if (!lapack || !AllFinite(matrix, int64_t{n} * n))
        return false;
    auto* pivots = static_cast<int*>(AllocArray(n, sizeof(int)));
    if (!pivots)
        return false;
    int info = 0;
    lapack->dgetrf(&n, &n, matrix, &n, pivots, &info);
    // A negative info, an argument LAPACK rejected, leaves det unwritten and the answer false.
    bool written = false;
    if (info > 0) {  // a diagonal element of U is exactly zero
        *det = 0;
        written = true;
    } else if (info == 0) {
        double d = 1;
        // Pivots are 1-based, so pivots[i] != i + 1 marks a row swap. Example: diagonal 3 and 4
        // with pivots {2, 2} gives 3, flipped to -3, then -12.
        for (int i = 0; i < n; ++i) {
            d *= matrix[int64_t{i} * n + i];
            if (pivots[i] != i + 1)
                d = -d;
        }
        // An overflowed product leaves det unwritten and answers false.
        written = std::isfinite(d);
        if (written)
            *det = d;
    }
    BudgetFree(pivots);
    return written;
}

bool ComplexDeterminant(int32_t n, double* matrix, double* det)
{
    if (n < 1) {
        det[0] = 1;
        det[1] = 0;
        return true;
    }
    const LapackRoutines* lapack = GetLapackRoutines();
    if (!lapack || !AllFinite(matrix, int64_t{n} * n * 2))
        return false;
    auto* pivots = static_cast<int*>(AllocArray(n, sizeof(int)));
    if (!pivots)
        return false;
    int info = 0;
    lapack->zgetrf(&n, &n, matrix, &n, pivots, &info);
    bool written = false;
    // Only a full factorisation gives a value here; a positive info answers false with det
    // unwritten.
    if (info == 0) {
        double re = 1, im = 0;
        for (int i = 0; i < n; ++i) {
            // Element (i, i) starts at double 2(i n + i): real part, then imaginary.
            const double* u = matrix + 2 * (int64_t{i} * n + i);
            // The temporaries let the old re still feed the imaginary part.
            double nextRe = re * u[0] - im * u[1];
            double nextIm = re * u[1] + im * u[0];
            re = nextRe;
            im = nextIm;
            if (pivots[i] != i + 1) {
                re = -re;
                im = -im;
            }
        }
        written = std::isfinite(re) && std::isfinite(im);
        if (written) {
            det[0] = re;
            det[1] = im;
        }
    }
    BudgetFree(pivots);
    return written;
}
