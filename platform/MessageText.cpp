/*
 * Turns a numeric message code into its fixed UTF-16 text, and shows that text in a message box.
 * The rows of kMessages pair each code with its text in any order. BuildIndex lays them out at
 * compile time in an array indexed by code, so GetMessageText is one bounds check and one load,
 * and ShowMessageCode only adds the box. Every text is a string literal, so a returned pointer
 * stays valid for the whole run of the program and is never freed by a caller. Rows 50 to 59 hold
 * longer tab- and newline-separated scripts rather than sentences, and GetMessageText returns them
 * like any other text.
 */
#include "platform/MessageText.h"

#include "platform/MessageBox.h"

#include <array>

namespace {

// One row of the table: a code and the text shown for it. Rows need not be sorted or contiguous,
// because BuildIndex places each one by its code; a code absent from the table is left as a null
// slot.
struct MessageRow {
    // Used as an index into the array BuildIndex fills, so it must lie in 1..kLastCode; slot 0 is
    // never read, because GetMessageText rejects codes below 1 before indexing.
    int32_t code;
    // Points at a static string literal. A row whose text is empty still has a non-null pointer,
    // so GetMessageText returns that empty text and not the internal-error text. Texts may hold
    // placeholders such as %1 and control characters such as \r and \t, and GetMessageText hands
    // them back exactly as stored, with nothing filled in.
    const char16_t* text;
};

// Codes 60 and 70-73 have no text.
constexpr MessageRow kMessages[] = {
    {1, u"Undefined in the region shown"},
    {2, u"Undefined or infinite in the region shown"},
    {3, u"Undefined in the domain shown"},
    {4, u"Infinite in the domain shown"},
    {5, u"Curve is outside the region shown"},
    {6, u"Not satisfied anywhere"},
    {7, u"Not satisfied in the region shown"},
    {8, u"False everywhere"},
    {9, u"False in the region shown"},
    {10, u"Undefined or constant throughout the region shown"},
    {11, u"Undefined or infinite for the coordinate ranges given"},
    {12, u"Not satisfied in the coordinate ranges given"},
    {13, u"No surface found in the coordinate ranges given"},
    {14, u"Can't graph equations of this form"},
    {15, u"Can't graph equations with question marks"},
    {16, u"Parameter 't' can only be used in parametric curves"},
    {17, u"Parameters 'u' and 'v' can only be used in parametric surfaces"},
    {18, u"Can't graph equations using multiple coordinate systems"},
    {19, u"Can't graph 2D inequalities in 3D"},
    {20, u"Can't graph 2D vectors in 3D"},
    {21, u"A condition after the comma is not appropriate here"},
    {22, u"No equation to graph. Try 'y = x'"},
    {23, u"Can't parse condition after the comma"},
    {24, u"Can't graph this in 3D"},
    {25, u"Can't graph this in 4D"},
    {26, u"Thinking..."},
    {27, u"Graphing..."},
    {28, u"To exit the exponent, press the right arrow."},
    {29, u"To exit the fraction, press the right arrow."},
    {30, u"Use \"y\" instead of \"f(x)\"."},
    {31, u"false"},
    {32, u"true"},
    {33, u"infinity"},
    {34, u"not a number"},
    {35, u"[false, true]"},
    {36, u"There is not enough memory available to draw the requested graph. Quitting other "
         u"applications may enable the graph to be drawn."},
    {37, u"The graph cannot be drawn properly because the expression exceeds the limits of IEEE "
         u"double-precision 64-bit floating point values.\r\rChoose Reset Graph from the Graph menu."},
    {38, u"Vellumor tells apart at most 65,280 different names, its own function names included, and they are "
         u"all in use. Names past that, such as further table column headings, are not recognised."},
    {39, u"Can't create movie file."},
    {40, u"Sorry, there is not enough memory for rendering with transparency. Try quitting other "
         u"applications or reducing the resolution of the graph. Then choose \"Use Transparency\" "
         u"from the Graph Menu."},
    {41, u"Sorry, Vellumor does not recognize this file. It was either damaged or it is not a "
         u"Vellumor file."},
    {42, u"Sorry, Vellumor was unable to open this file."},
    {43, u"Vellumor was unable to save this file because the disk is full."},
    {44, u"Vellumor was unable to save this file because the disk is locked."},
    {45, u"Sorry, Vellumor was unable to save this file."},
    // A document whose read ran out of memory; the graph's memory message
    // would not be true for it.
    {46, u"Sorry, Vellumor was unable to open this file because there is not enough memory. Quitting "
         u"other applications may enable the file to be opened."},
    {47, u"This document cannot be opened because it was created by a newer version of Vellumor."
         u"\r\rPlease visit the Vellumor web site to download an update."},
    {48, u"This picture was created by a newer version of Vellumor.\r\rTo import it you would need "
         u"to use Vellumor Version 3 to read it and then save it out again."},
    {49, u"Rendering error."},
    // Demonstration scripts: 50 + the demonstration's type.
    {50, u"e\t'This is an example from the Examples menu.'\n"},
    {51, u"$\t''\nB\nA\t\t\t'Dragging the divider changes the graph size.'\nB\ny=cosx\t\nC\t\t\t"
         u"'Dragging the axes moves a 2D graph.'\nD\n$\ny=sinx\t'Clicking on the curve shows x and y "
         u"values.'\nE\nF\n$\nz=xy\t\t'Clicking on the 3D surface stops it from spinning.'\nG\nH\t\t\t"
         u"'Dragging the surface spins it.'\n$\t\t\t''\nA\nK\ny=ax+b\t'Selecting and dragging a term "
         u"does algebra.'\nI\nJ\nK\t\t\t''\nL\n$\n"},
    {52, u""},
    {53, u"y=x^2%\t\t\t'To graph a 2D curve, type a function of x, starting with y=.'\n"
         u"y=x^3%-3x\t'Powers and sums are typed as they are written. The right arrow leaves an exponent.'\n"
         u"y=x^3%-x\t'A cubic has up to three roots, where it crosses the x axis.'\n"
         u"y=sinx\t'Functions are typed by name: sin, cos, tan, ln, exp and many more.'\n"
         u"y=|x|\t'Vertical bars give the absolute value.'\n"
         u"y=1/x\t'A slash starts a fraction. This curve has two branches and an asymptote on each axis.'\n"
         u"y=tanx\t'Where a function jumps to infinity, its branches are drawn apart.'\n"
         u"y=nsinx\tn=-3,3,12\t'The letter n is a slider: the animation sweeps n from its minimum to its maximum.'\n"
         u"y=sinnx\tn=1,5,12\t'Here n sets the frequency of the wave.'\n"
         u"y=x^2%Ny=x^2%+nNy=x^2%-n\tn=0,3,12\t'Adding a number moves a curve up; subtracting moves it down.'\n"
         u"y=(x-n)^2%\tn=-3,3,12\t'Subtracting n from x slides the curve sideways.'\n"
         u"y=nx^2%\tn=-2,2,12\t'Multiplying by n stretches the parabola, and turns it over when n is negative.'\n"
         u"y=x^n%\tn=1,6,10\t'Powers of x, one after another: odd powers rise on both sides, even ones fold up.'\n"
         u"y=xNy=x^2%Ny=x^3%\t'Several equations graph together, each in its own color.'\n"
         u"y=sin(x+n)\tn=0,6,12\t'A moving wave: adding n inside the function moves it to the left.'\n"
         u"y=sinxNy=cosx\t'Where two curves cross, both are drawn.'\n"
         u"y=sinx+(sin3x)/3%+(sin5x)/5%\t'Sums of waves approach a square wave.'\n"
         u"y=(sinx)/x\t'Parentheses keep a function with its argument.'\n"
         u"y=xsinxZ\t'Zooming out shows more of the same curve.'\n"
         u"x^2%+y^2%=9\t\t'An equation in x and y need not be solved for y: this is a circle.'\n"
         u"x^2%/9%+y^2%/4%=1\t'Dividing by different numbers stretches the circle into an ellipse.'\n"
         u"x^2%-y^2%=1\t'Changing a sign makes a hyperbola.'\n"
         u"y^2%=x^3%-x+n\tn=-1,1,12\t'A cubic curve splits in two as n passes a critical value.'\n"
         u"sinx=cosy\t'Implicit curves can make intricate shapes.'\n"
         u"r=1+cos#\t'In polar coordinates r is a function of theta: this is a cardioid.'\n"
         u"r=#/4%\t'A spiral: r grows with theta.'\n"
         u"r=2sinn#\tn=1,6,10\t'Roses: the number of petals follows n.'\n"
         u"Vcos20tTsin30t\t'A vector of two functions of t is a parametric curve.'\n"
         u"y=x^2%,x>0\t'A condition after a comma graphs only part of a curve.'\n"},
    {54, u"Hz=xy\t\t\t\t\t\t\t'To graph a 3D surface, type a function of x and y, starting with z=.'\n"
         u"z=x^2%-y^2%\t'A saddle: it rises along x and falls along y.'\n"
         u"z=(sinx)(cosy)\t'Any function of x and y makes a surface.'\n"
         u"z=cos(x^2%+y^2%)\t'Ripples spread from the center.'\n"
         u"z=1/(x^2%+y^2%+1)\t'A smooth bump; fractions are typed with a slash, and the right arrow leaves them.'\n"
         u"z=x^2%+y^2%\t'A bowl: a paraboloid, made by turning a parabola about the z axis.'\n"
         u"z=|x|+|y|\t'Absolute values make sharp creases.'\n"
         u"z=ncosx\tn=-2,2,12\t'Sliders animate surfaces as well.'\n"
         u"z=sinx+n\tn=-2,2,12\t'Adding n lifts the whole surface.'\n"
         u"z=n(x^2%-y^2%)\tn=-1,1,12\t'When n changes sign the saddle turns the other way.'\n"
         u"Fz=x^2%+y^2%NGz=2\t'Two surfaces show where they cross.'\n"
         u"z=xyNz=-xy\t'Each surface of a document gets its own color.'\n"
         u"Iz=x^2%-y^2%\t'A color can be chosen for each surface.'\n"
         u"Sz=sinx+siny\t'Surfaces can be made translucent.'\n"
         u"?z=sin(xy)\t'A finer grain draws a surface in more detail.'\n"
         u"x^2%+y^2%+z^2%=4\t'An equation in x, y and z is an implicit surface: a sphere.'\n"
         u"x^2%+4y^2%+z^2%=4\t'Different coefficients stretch the sphere into an ellipsoid.'\n"
         u"z=-1Nx^2%+y^2%=1\t'With a plane, x and y alone make a cylinder along the z axis.'\n"
         u"z^2%=x^2%+y^2%\t'A double cone, meeting at its point.'\n"
         u"x^2%+y^2%-z^2%=1\t'A hyperboloid of one sheet.'\n"
         u"x^2%+y^2%-z^2%=n\tn=-1,1,12\t'As n passes zero, one sheet becomes two.'\n"
         u"x^4%+y^4%+z^4%=n\tn=1,16,12\t'A rounded cube, growing with n.'\n"
         u"sinx+siny+sinz=0\t'Implicit surfaces can be intricate, like this periodic one.'\n"
         u"WcosuTsinuTv\t'A vector of three functions of u and v is a parametric surface: a cylinder.'\n"
         u"W(cosu)sinvT(sinu)sinvTcosv\t'With u around and v from pole to pole, the same kind of vector makes a sphere.'\n"
         u"W(2+cosv)cosuT(2+cosv)sinuTsinv\t'A torus: a circle swept around the z axis.'\n"
         u"WucosvTusinvTv\t'A helicoid, like a spiral staircase.'\n"
         u"Wcos12tTsin12tT4t-2\t'A vector of three functions of t is a curve in space: a helix.'\n"},
    {55, u"x^2%+y^2%<2^2%\t\t\t'Inequalities are relations in x and y, like this circle.'\n"
         u"y>x\t'The region above the line y = x.'\n"
         u"y<sinx\t'The region below a curve.'\n"
         u"y>x^2%-2\t'The region above a parabola.'\n"
         u"y<x^3%-2x\t'Below a cubic: a region can have several pieces.'\n"
         u"y<x^2%,x>0\t'A condition after the comma limits a region too.'\n"
         u"|x|+|y|<2\t'Absolute values give corners: this is a square stood on its point.'\n"
         u"x^2%-y^2%<1\t'The region between the two branches of a hyperbola.'\n"
         u"x^2%+y^2%<n\tn=1,9,12\t'A disk that grows with n.'\n"
         u"siny<cosx\t'Inequalities between functions make patterns.'\n"
         u"sin(xy)>0\t'A product of x and y inside a function makes a checkered pattern.'\n"
         u"sinx+siny>n\tn=-2,2,12\t'A slider moves the boundary.'\n"
         u"Cz=x^2%+y^2%\t'The contours of a bowl are circles.'\n"
         u"Cz=x^2%-y^2%\t'Contours: the curves where a function of x and y is constant.'\n"
         u"Cz=(sinx)cosy\t'Contours of a wavy surface: the hills and the valleys are closed loops.'\n"
         u"Dz=(sinx)siny\t'A density plot shows the value as brightness.'\n"
         u"Dz=x^2%+y^2%\t'Brightness rises from the center outward.'\n"},
    {56, u""},
    {57, u"V1T1\t'A point is has zero dimensions: no length, no area, no volume.'\n"
         u"y=x\t'A line has one dimension: it has length, but no area.'\n"
         u"x^2%+y^2%<4\t'A disk has two dimensions: it has area, but not volume.'\n"
         u"x^2%+y^2%=4\t'A circle is a curve: one dimension, bent through two.'\n"
         u"W2cos12tT2sin12tT4t-2\t'A curve can wind through three dimensions, like this helix, and still have length only.'\n"
         u"z=x^2%-y^2%\t'A surface has two dimensions: a curved sheet in space.'\n"
         u"x^2%+y^2%+z^2%=4\t'A sphere is the surface of a ball: two dimensions curved through three.'\n"
         u"x^2%+y^2%+z^2%=n\tn=1,4,12\t'A 4D ball passing through our space would show as a sphere that grows and shrinks.'\n"
         u"x^2%+y^2%+z^2%+n^2%/4%=4\tn=-3,3,12\t'Sliced at w = n/2, a 4D ball is a sphere that swells, then shrinks.'\n"
         u"\x01w=z^2%\t'The graph of a complex function w = f(z) is a surface in four dimensions: two for z, two for w.'\n"
         u"\x02\x03\t\t'Turning it in the fourth dimension shows its other sides.'\n"
         u"\x06\x08\t''\n"
         u"\x01w=e^z\t'The exponential of a complex variable is another surface in four dimensions.'\n"
         u"\x04\x05\t''\n"
         u"\x07\x08\t'Each view of it is a shadow in three dimensions.'\n"
         u"\x01w=1/z\t'Inversion seen from four dimensions.'\n"
         u"\x10\x11\x12\t'Three fixed views, one after another.'\n"
         u"\x06\x08\t'A complex function needs all four dimensions to be seen whole.'\n"},
    {58, u"z=1+i\t\t\t'A complex number is a point of the plane: 1 across and i up.'\n"
         u"z=1+iNz=2-iNz=-1+2i\t'Each number is a point: the real part across and the imaginary part up.'\n"
         u"z=e^i#\t'e to the i theta runs round the unit circle as theta goes from 0 to 2 pi.'\n"
         u"z=ne^i#\tn=1,3,12\t'Multiplying by n resizes the circle.'\n"
         u"z=e^#/10%+i#\t'A real part in the exponent makes the circle grow into a spiral.'\n"
         u"w=z^2%\t'A complex function maps each point of the plane to another point.'\n"
         u"w=z^n%\tn=1,4,12\t'Powers of z wrap the plane round itself n times.'\n"
         u"w=1/z\t'Inversion turns the plane inside out.'\n"
         u"w=z+1/z\t'Adding z and 1 over z flattens circles into ellipses.'\n"
         u"w=e^z\t'The exponential wraps each vertical line round a circle.'\n"
         u"w=sinz\t'The sine of a complex variable grows without bound off the real axis.'\n"
         u"w=cosz\t'The cosine is the sine moved over by a quarter turn.'\n"
         u"w=z^3%\t'The cube of z wraps the plane round itself three times over.'\n"
         u"w=lnz\t'The logarithm undoes the exponential, one strip of the plane at a time.'\n"
         u"w=sinhz\t'The hyperbolic sine is the sine turned by a quarter.'\n"},
    {59, u"y=e^x\t'Here we have the familiar exponential function of a real variable.'\n"
         u"y=2^x%Ny=e^x%Ny=10^x%\t'Every exponential passes through (0, 1); e lies between 2 and 10.'\n"
         u"y=e^nx%\tn=-2,2,12\t'The rate n makes it grow or decay.'\n"
         u"y=e^x%+n\tn=-2,2,12\t'Adding n moves the curve and its asymptote up and down.'\n"
         u"y=2^-x%Ny=e^-x%\t'Negative exponents make curves decay toward zero.'\n"
         u"y=e^-x^2%%\t'A bell curve: e to the minus x squared.'\n"
         u"y=e^x%/(1+e^x%)\t'The logistic curve grows like an exponential, then levels off.'\n"
         u"y=coshx\t'The hanging chain: the average of e to the x and e to the minus x.'\n"
         u"y=lnx\t'The natural logarithm undoes the exponential.'\n"
         u"y=xe^-x%\t'Multiplied by x, the decay makes a single hump.'\n"
         u"y=e^x%Ny=lnxNy=x\t'The two are mirror images across the line y = x.'\n"
         u"y=(1+x/n)^n%Ny=e^x\tn=1,20,19\t'As n grows, (1 + x/n) to the n approaches e to the x.'\n"
         u"y=1+x+x^2%/2%+x^3%/6%Ny=e^x\t'So does the sum of the first terms of its power series.'\n"
         u"y=e^-x%sinnx\tn=1,8,14\t'A damped wave: its swing dies away.'\n"
         u"z=e^-x^2%-y^2%%\t'In two variables the bell becomes a hill.'\n"
         u"z=e^x%cosy\t'For z = x + iy, the real part of e to the z is e to the x times cos y...'\n"
         u"z=e^x%siny\t'... and the imaginary part is e to the x times sin y.'\n"
         u"z=e^i#\t'With a purely imaginary exponent, e to the i theta runs round the unit circle.'\n"
         u"w=e^z\t'The complex exponential maps the plane onto itself with 0 left out.'\n"
         u"w=e^nz\tn=1,2,8\t'Scaling z first wraps the lines faster.'\n"
         u"y=e^sinx%\t'The exponential of a wave is a wave of sharp peaks and flat valleys.'\n"},
    // Status hint under a formula typed as dy/dx.
    {61, u"dy/dx typed as letters is d times y over d times x. For a derivative choose Total Derivative "
         u"(Ctrl+Shift+D) and type y after d/dx."},
    // A line's status; %1 stands for the column's name.
    {62, u"Can't graph equations using the table column '%1' as a variable"},
    // A value too large or too small for the arithmetic to hold, in place
    // of a number.
    {63, u"out of range"},
    // Why a line with a sum or product shows no value.
    {64, u"Sums and products are computed over at most 100,000 terms"},
    {65, u"Sums and products to infinity are not computed; give a finite upper limit"},
    {66, u"The value is undefined: a function in this line has a pole at its argument"},
    {67, u"The value is undefined: an integral in this line diverges"},
    {68, u"The value is undefined: a matrix in this line is singular and has no inverse"},
    {69, u"Only the digits shown could be proven in the time allowed"},
    {70, u"No digit of the value could be proven; an interval shown in its place holds it"},
    // In place of a value none of whose digits could be proven.
    {71, u"not proven"},
    // Why a value shows that word in its place.
    {72, u"No digit of the value could be proven"},
    // A movie asked for while no graph is drawn that could move.
    {74, u"There is nothing to record. Draw the graphs of an equation that uses the slider variable, "
         u"or let a view spin, then save the movie."},
    // The hint under a number that takes no more digits.
    {75, u"This number is as long as a number may be: further digits are not typed."},
    // The hint beside a panel cell whose text is no number.
    {76, u"This cell's text is not a number: its value stays as it was, and the cell shows it again when you "
         u"leave it."},
    // The hint beside a range cell whose range no graph can be drawn over.
    {77, u"The graphs cannot be drawn over this range: its ends must differ by more than the precision of the "
         u"numbers allows. The range keeps its bounds, and the cell shows them again when you leave it."},
    // A graph's condition after the comma that could be neither proven nor
    // refuted: what the graph shows then.
    {78, u"The condition after the comma could not be decided: the graph is not drawn"},
    {79, u"The condition after the comma could not be decided: the graph is drawn light"},
    {80, u"The condition after the comma could not be decided at some points: the graph is not drawn there"},
    {81, u"The value is undefined: a function in this line has a kink or a jump at its argument, where it has no "
         u"derivative"},
};

// Must equal the highest code in kMessages. A row with a code above it would write past the end of
// the index during a constant evaluation, which the compiler rejects, so the build fails instead
// of losing the row. Raising it with no new row only adds a null slot, which GetMessageText
// answers with the internal-error text.
constexpr int32_t kLastCode = 81;

// Builds the code-to-text table once, at compile time, from the unordered rows: an array of
// kLastCode + 1 pointers, all null at first, with each row's text then stored in the slot of its
// code. With kLastCode at 81 the array has 82 slots, 0 through 81. If two rows shared a code, the
// later row in kMessages would overwrite the earlier one, so the last row wins.
constexpr std::array<const char16_t*, kLastCode + 1> BuildIndex()
{
    // Value-initialised, so every slot starts null; the slots no row fills, slot 0 and any code
    // left out of the table such as 60, stay null and mark a code with no text.
    std::array<const char16_t*, kLastCode + 1> index{};
    // Runs during constant evaluation, so it costs nothing at startup; each row is one store, and
    // the order of the rows matters only where two share a code.
    for (const MessageRow& row : kMessages)
        index[row.code] = row.text;
    return index;
}

// Constant-initialised, so it is filled before any dynamic initialisation runs, and GetMessageText
// can read it from any thread without a lock, even while other files' statics are being
// initialised.
constexpr auto kIndex = BuildIndex();

}  // namespace

// Returns the text for a code, or the fixed internal-error text when the code has none; the
// pointer is never null and needs no freeing.
const char16_t* GetMessageText(int32_t code)
{
    // The bounds come first, so kIndex is never read outside its 82 slots. Traced: code 0 or -5
    // fails code < 1, code 82 fails code > kLastCode, and code 60 is in range but its slot is
    // null; each of these gives the internal-error text. Code 1 passes all three tests and reaches
    // the return below.
    if (code < 1 || code > kLastCode || !kIndex[code])
        return u"Internal Error";
    // A filled slot: the text of that code's row, such as "out of range" for code 63, or the empty
    // text for code 52.
    return kIndex[code];
}

// Shows a code's text with no icon, only an OK button and a fixed caption, and discards the
// answer, because a box with only OK offers no choice. An unknown code shows the internal-error
// text rather than nothing.
void ShowMessageCode(int32_t code)
{
    // The char16_t literals convert to std::u16string, which selects the UTF-16 overload of
    // ShowMessageBox and not the UTF-8 one, and the buttons argument takes its default. Through
    // that overload a hook, when one is set, receives the call in place of a box, and off the
    // interface thread the text goes to the terminal.
    ShowMessageBox(GetMessageText(code), u"Vellumor", MessageBoxIcon::None);
}
