// sestet._kernels' table: every function the extension binds, its
// arguments and its docstring. The sestet functions that call these
// document them for users; these say what each binds.
#include "kernels.h"
#include "cpu.h"

#include <pybind11/stl.h>

namespace py = pybind11;
using namespace sestet;

// The static is set on the first call, and C++ makes threads that arrive together wait for that
// one initialisation, so kernels started side by side read the same answer.
bool sestet::avx2Lanes() {
    static const bool has = cpuHasAvx2();
    return has;
}

namespace {

const char *module_doc = "The modules' kernels on numpy arrays; the functions of sestet call these.";

// g sits between y and zf only when return_backward is true, so a caller must unpack two or three
// values according to the flag it passed.
const char *lattice_filter_doc =
    "rungstack's lattice over numpy arrays: (y, zf) or (y, g, zf). sestet.lattice_filter documents it.";
// The name only picks the label and wording of a refusal; the conversion is the same for both. The
// result is a copy even when the input is already float64.
const char *lattice_coefficients_doc =
    "k (name 'k') or v (any other name) converted as lattice_filter converts them: a new float64 or "
    "complex128 array.";
// Asks the processor on each call, whereas lattice_filter keeps the answer from its first run.
const char *lattice_lanes_doc =
    "The widest lanes rungstack's real lattice kernels run in on this processor; sestet.lattice_lanes documents it.";
const char *dft_bins_doc = "binprobe over blocks along an axis; sestet.dft_bins documents it.";
const char *chebwin_doc = "equitaper's window; sestet.chebwin documents it.";
const char *solve_tridiagonal_doc = "bandsweep's solve, a column at a time; sestet.solve_tridiagonal documents it.";
const char *shortest_period_doc = "cyclefind's kernel along an axis; sestet.shortest_period documents it.";
const char *eigvalsh_by_index_doc =
    "specbisect's eigenvalues first..last (0-based); sestet.eigvalsh_tridiagonal documents it. "
    "pieces: the sizes of the pieces the range is cut into, from the top down.";
const char *eigvalsh_piece_doc =
    "One piece first..last (0-based) of an index range searched alone: (values, points, counts), the "
    "points it counted at and their Sturm counts; the values are the whole range's when the counts "
    "never decrease over the union of all pieces' points.";
// Equal as can be means sizes that differ by at most one: 10 eigenvalues in 3 pieces are one piece
// of 4 and two of 3.
const char *eigvalsh_piece_sizes_doc =
    "The sizes, from the top of the range down, of `pieces` pieces (at most `count`) of a range of "
    "`count` eigenvalues, as equal as can be.";
const char *eigvalsh_pieces_agree_doc =
    "Whether the pieces' values are the whole range's: the Sturm counts never decrease over the union "
    "of the points every piece counted at (eigvalsh_piece's points and counts, joined).";
const char *eigvalsh_by_value_doc =
    "specbisect's eigenvalues the counts place in [low, high); sestet.eigvalsh_tridiagonal documents it.";
const char *dft_bins_accurate_doc = "dft_bins by the accurate kernels; sestet.dft_bins documents it.";

}  // namespace

// Each py::arg names the C++ parameter at the same position, whatever that is called there (M is
// chebwin's length, return_backward is latticeFilter's backward). Most parameters are plain
// handles, so two names swapped here would still compile and send values to the wrong place.
PYBIND11_MODULE(_kernels, m) {
    m.doc() = module_doc;
    // Nothing has a default, so callers pass None explicitly: v None selects the FIR lattice, zi
    // None starts from zero delays, state or out None makes a new array. A given state is updated
    // in place and comes back as zf.
    m.def("lattice_filter", latticeFilter, lattice_filter_doc, py::arg("k"), py::arg("x"), py::arg("v"),
          py::arg("zi"), py::arg("axis"), py::arg("workers"), py::arg("return_backward"), py::arg("state"),
          py::arg("out"));
    m.def("lattice_coefficients", latticeCoefficients, lattice_coefficients_doc, py::arg("values"),
          py::arg("name"));
    m.def("lattice_lanes", latticeLanes, lattice_lanes_doc);
    m.def("dft_bins", dftBins, dft_bins_doc, py::arg("x"), py::arg("bins"), py::arg("axis"), py::arg("workers"));
    m.def("chebwin", chebwin, chebwin_doc, py::arg("M"), py::arg("at"), py::arg("sym"));
    m.def("solve_tridiagonal", solveTridiagonalOf, solve_tridiagonal_doc, py::arg("d"), py::arg("e"),
          py::arg("b"), py::arg("workers"));
    m.def("shortest_period", shortestPeriod, shortest_period_doc, py::arg("x"), py::arg("axis"),
          py::arg("workers"));
    // pieces may be left out and then arrives as None.
    m.def("eigvalsh_by_index", eigvalshByIndex, eigvalsh_by_index_doc, py::arg("d"), py::arg("e"),
          py::arg("first"), py::arg("last"), py::arg("tol"), py::arg("workers"), py::arg("pieces") = py::none());
    m.def("eigvalsh_piece", eigvalshPiece, eigvalsh_piece_doc, py::arg("d"), py::arg("e"), py::arg("first"),
          py::arg("last"), py::arg("tol"));
    // The returned std::vector becomes a Python list through pybind11/stl.h; without that include
    // the call would fail when converting its result.
    m.def("eigvalsh_piece_sizes", eigvalshPieceSizes, eigvalsh_piece_sizes_doc, py::arg("count"),
          py::arg("pieces"));
    // The array_t parameters convert what they are given to contiguous float64 points and int32
    // counts, casting other types rather than refusing them.
    m.def("eigvalsh_pieces_agree", eigvalshPiecesAgree, eigvalsh_pieces_agree_doc, py::arg("points"),
          py::arg("counts"));
    m.def("eigvalsh_by_value", eigvalshByValue, eigvalsh_by_value_doc, py::arg("d"), py::arg("e"), py::arg("low"),
          py::arg("high"), py::arg("tol"), py::arg("workers"));
    // Takes the same arguments in the same order as dft_bins, so a caller can switch between the
    // two by name alone.
    m.def("dft_bins_accurate", dftBinsAccurate, dft_bins_accurate_doc, py::arg("x"), py::arg("bins"),
          py::arg("axis"), py::arg("workers"));
}
