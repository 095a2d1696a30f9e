#pragma once

class TApplication;

// Creates the program's windows, owned by the application, in the order that
// makes the first one the main window: the program's entry, its tests and its
// benchmarks all run the same program.
void CreateForms(TApplication& application);
