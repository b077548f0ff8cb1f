// Precision set as a person sets it: typed into Document Settings, then OK.
#pragma once

class MainWindowDriver;

// False (with the failure recorded) when the dialog did not come or the
// document did not take the digits.
bool SetDocumentPrecision(MainWindowDriver& window, int digits);
