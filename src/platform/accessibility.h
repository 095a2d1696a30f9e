#pragma once

// Lets assistive tools read the program's own controls, the memo and the
// image, as what they are rather than as the plain widgets they are built on.
// The application calls it once, before any control exists.
void InstallAccessibleInterfaces();
