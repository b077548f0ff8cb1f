// Expectations on what the real window shows, shared by the acceptance
// tests that type into it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

class QString;

class MainWindowDriver;
struct DocState;

// The linear text of an equation line's formula; "<no line>" or
// "<not an equation>" where there is none.
std::string EquationLineText(const DocState* doc, int32_t index);
// Once the graphs are complete, the graph pane shows y = f(x) across the
// first view as it is: within two pixels, at most 1% missing or extra.
void ExpectTrueCurve(MainWindowDriver& window, const std::string& step, const std::function<double(double)>& f);
// The value text line index shows, once the value task has brought it up
// to date (an empty text where the line shows none).
QString ShownLineResult(MainWindowDriver& window, int32_t index);
